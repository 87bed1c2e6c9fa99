/*
 * Reads and writes records whose JSON codecs come from the declare and define macros, and expects
 * the same texts, value trees and errors that an ordinary record gives. Types get their form from
 * a json_form overload picked by a Tag argument, except Note, whose form is handed straight to the
 * defining macro. Frame and Sheet have ordinary forms and reach the macro-made codecs through a
 * vector, an optional and a variant. The declarations stand before the enclosing forms and the
 * definitions after them, as a header and its source file would split them.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/record.hpp"
#include "base/testing/json_testing.hpp"

// Records whose codecs are compiled apart, nested in one that is not and
// reached through an adjacently tagged enumeration.
namespace record_apart_test {

using base::json::Tag;

// Member order differs from the field order in the form: Swatch{50, "Red"} puts tint first, while
// the JSON array form is ["Red", 50].
struct Swatch {
    double tint = 100;
    std::string name;
    friend bool operator==(const Swatch&, const Swatch&) = default;
};
struct Plain {
    friend bool operator==(const Plain&, const Plain&) = default;
};
using Fill = std::variant<Plain, Swatch>;

struct Frame {
    std::vector<Swatch> swatches;
    std::optional<Fill> fill;
    friend bool operator==(const Frame&, const Frame&) = default;
};

constexpr auto json_form(Tag<Swatch>) {
    using namespace base::json;
    // name has no default, so a swatch without it fails to read; tint may be absent and then comes
    // from the member initialiser, so [""] reads with tint 100.
    return record<Swatch>("Swatch", field("name", &Swatch::name), field("tint", &Swatch::tint).or_default());
}
constexpr auto json_form(Tag<Plain>) { return base::json::unit_variant<Plain>("Fill::Plain"); }
constexpr auto json_form(Tag<Fill>) {
    using namespace base::json;
    return adjacently_tagged<Fill>("Fill", "kind", "value", alt<Plain>("plain"), alt<Swatch>("swatch"));
}
BASE_JSON_DECLARE_CODEC(Swatch);
BASE_JSON_DECLARE_CODEC(Fill);

constexpr auto json_form(Tag<Frame>) {
    using namespace base::json;
    return record<Frame>("Frame", field("swatches", &Frame::swatches).or_default(),
                         field("fill", &Frame::fill).skip_if_none());
}

// A record whose form only its source file declares.
struct Note {
    std::string text;
    double size = 12;
    friend bool operator==(const Note&, const Note&) = default;
};
// No json_form overload exists for Note, so Declared<Note> is false while CompiledApart<Note> is
// true; the static_assert below holds both facts.
BASE_JSON_DECLARE_CODEC(Note);

struct Sheet {
    std::vector<Note> notes;
    friend bool operator==(const Sheet&, const Sheet&) = default;
};
constexpr auto json_form(Tag<Sheet>) {
    using namespace base::json;
    return record<Sheet>("Sheet", field("notes", &Sheet::notes));
}

// What a record's own source file holds.
BASE_JSON_DEFINE_CODEC(Swatch);
BASE_JSON_DEFINE_CODEC(Fill);
BASE_JSON_DEFINE_CODEC_AS(Note, base::json::record<Note>("Note", base::json::field("text", &Note::text),
                                                         base::json::field("size", &Note::size).or_default()));

}  // namespace record_apart_test

namespace base::json {
namespace {

using namespace record_apart_test;
using testing::compact;
using testing::read_error;
using testing::read_json;
using testing::tree;

static_assert(detail::CompiledApart<Swatch> && detail::CompiledApart<Fill> && !detail::CompiledApart<Frame>);
static_assert(detail::CompiledApart<Note> && !detail::Declared<Note>);

TEST(RecordApart, ReadsAndWritesLikeAnyRecord) {
    const Frame frame{{Swatch{50, "Red"}, Swatch{}}, Fill(Swatch{0.5, "Blue"})};
    const std::string text =
        R"({"swatches":[{"name":"Red","tint":50.0},{"name":"","tint":100.0}],)"
        R"("fill":{"kind":"swatch","value":{"name":"Blue","tint":0.5}}})";
    EXPECT_EQ(compact(frame), text);
    // The value tree orders keys by name, so fill comes before swatches although Frame declares
    // them the other way round.
    EXPECT_EQ(tree(frame), R"({"fill":{"kind":"swatch","value":{"name":"Blue","tint":0.5}},)"
                           R"("swatches":[{"name":"Red","tint":50.0},{"name":"","tint":100.0}]})");
    EXPECT_EQ(read_json<Frame>(text), frame);
    // Arrays stand for records by position and for the tagged variant as tag, then value; the
    // second swatch, [""], leaves tint to its default.
    EXPECT_EQ(read_json<Frame>(R"([[["Red", 50], [""]], ["swatch", {"name": "Blue", "tint": 0.5}]])"), frame);
    EXPECT_EQ(expecting<Swatch>(), "struct Swatch");
    EXPECT_EQ(expecting<std::vector<Swatch>>(), "a sequence");
}

TEST(RecordApart, ErrorsAndOptionsPassThrough) {
    EXPECT_EQ(read_error<Frame>(R"({"swatches": [{"tint": 5}]})"), "missing field `name`");
    EXPECT_EQ(read_error<Frame>(R"({"swatches": [7]})"), "invalid type: integer `7`, expected struct Swatch");
    // The buffered setting reaches the reader compiled apart: a tag by index.
    EXPECT_NE(read_error<Frame>(R"({"fill": {"kind": 0}})"), "(read)");
    // Index 0 picks plain, the first alternative listed; the argument true turns the buffered
    // setting on.
    EXPECT_EQ(read_json<Frame>(R"({"fill": {"kind": 0}})", true)->fill, Fill(Plain{}));

    Frame frame{{Swatch{}, Swatch{std::numeric_limits<double>::quiet_NaN(), "x"}}, std::nullopt};
    // Index 1 is the second swatch, counting from zero; the path joins the steps taken in Frame
    // with the one inside Swatch's own codec.
    const std::string nested = "cannot write a number that is not finite in `swatches.1.tint`";
    EXPECT_EQ(write_compact(frame).error().text(), nested);
    EXPECT_EQ(to_value(frame).error().text(), nested);
}

TEST(RecordApart, FormInTheSourceFileReadsAndWritesLikeAnyRecord) {
    // The second note's size equals the default 12, so the shorter ["b"] further down reads back
    // to the same sheet.
    const Sheet sheet{{Note{"a", 9}, Note{"b", 12}}};
    const std::string text = R"({"notes":[{"text":"a","size":9.0},{"text":"b","size":12.0}]})";
    EXPECT_EQ(compact(sheet), text);
    EXPECT_EQ(tree(sheet), R"({"notes":[{"size":9.0,"text":"a"},{"size":12.0,"text":"b"}]})");
    EXPECT_EQ(read_json<Sheet>(text), sheet);
    EXPECT_EQ(read_json<Sheet>(R"({"notes": [["a", 9], ["b"]]})"), sheet);
    EXPECT_EQ(read_error<Sheet>(R"({"notes": [{"size": 1}]})"), "missing field `text`");
    EXPECT_EQ(read_error<Sheet>(R"({"notes": [1]})"), "invalid type: integer `1`, expected struct Note");
    EXPECT_EQ(expecting<Note>(), "struct Note");

    // Both writers name the whole key path of a number that is not finite.
    const Sheet bad{{Note{}, Note{"x", std::numeric_limits<double>::infinity()}}};
    const std::string nested = "cannot write a number that is not finite in `notes.1.size`";
    EXPECT_EQ(write_compact(bad).error().text(), nested);
    EXPECT_EQ(to_value(bad).error().text(), nested);
}

}  // namespace
}  // namespace base::json
