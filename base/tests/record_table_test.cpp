/*
 * Reads and writes two records whose fields are less regular than usual: one takes them from two
 * base classes and from itself, the other makes its keys from member names and gives each field a
 * default. The order of fields in a form fixes both the order of written keys and the positions in
 * the array form. The tests compare whole objects, exact text and error messages, and compile-time
 * checks pin the rule that turns a member name into a key.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/record.hpp"
#include "base/testing/json_testing.hpp"

// Records whose fields lie at every kind of place: in a second base class, in
// a derived class beside them, and next to members of other types.
namespace record_table_test {

using base::json::Tag;

struct Padding {
    char flag = 'p';
    std::uint64_t wide = 7;
    friend bool operator==(const Padding&, const Padding&) = default;
};
struct Named {
    std::string name = "anonymous";
    std::vector<int> marks;
    friend bool operator==(const Named&, const Named&) = default;
};
// Both bases hold data, so they cannot both start at the address of the Derived object, and a
// field must be reached through the right one.
struct Derived : Padding, Named {
    bool on = false;
    std::optional<double> ratio;
    friend bool operator==(const Derived&, const Derived&) = default;
};
constexpr auto json_form(Tag<Derived>) {
    using namespace base::json;
    // &Derived::name has the type of a pointer to a member of Named, not of Derived, so the form
    // has to accept members of a base class.
    return record<Derived>("Derived", field("name", &Derived::name).or_default(),
                           field("marks", &Derived::marks).or_default().skip_if_empty(),
                           field("wide", &Derived::wide).or_default().skip_if_default(),
                           field("on", &Derived::on), field("ratio", &Derived::ratio).skip_if_none());
}

// A record whose fields all take their defaults, keys made from the names.
inline std::uint16_t three_columns() { return 3; }

struct Margins {
    double top_inset = 1;
    std::string unit = "pt";
    std::optional<std::int32_t> count;
    // A missing key gives 3 through three_columns, not this 2, so the two sources of a default can
    // be told apart.
    std::uint16_t columns = 2;
    std::vector<int> marks;
    bool default_ = false;
    friend bool operator==(const Margins&, const Margins&) = default;
};
constexpr auto json_form(Tag<Margins>) {
    using namespace base::json;
    // No field needs or_default() here, and both {} and [] read. Skip rules are still given field
    // by field, so unit and columns are written even at their defaults.
    return defaulted_record<Margins>("Margins", BASE_JSON_FIELD(Margins, top_inset).skip_if_default(),
                                     BASE_JSON_FIELD(Margins, unit), BASE_JSON_FIELD(Margins, count).skip_if_none(),
                                     BASE_JSON_FIELD(Margins, columns).defaults_to(&three_columns),
                                     BASE_JSON_FIELD(Margins, marks).skip_if_empty(),
                                     BASE_JSON_FIELD(Margins, default_).skip_if_false());
}

}  // namespace record_table_test

namespace base::json {
namespace {

using namespace record_table_test;
using testing::compact;
using testing::read_error;
using testing::read_json;

// An underscore is dropped and the letter after it raised; in level_2_name the digit stays as it
// is, and the n after the second underscore becomes N.
static_assert(detail::CamelKey<"first_line_indent">::key == "firstLineIndent");
static_assert(detail::CamelKey<"h_scale">::key == "hScale");
static_assert(detail::CamelKey<"tate_chu_yoko_x_offset">::key == "tateChuYokoXOffset");
static_assert(detail::CamelKey<"size">::key == "size");
static_assert(detail::CamelKey<"level_2_name">::key == "level2Name");
static_assert(detail::CamelKey<"default_">::key == "default");        // a keyword's trailing underscore
static_assert(detail::CamelKey<"_hidden">::key == "hidden");

TEST(RecordTable, DefaultedRecordTakesEveryDefaultAndNamesKeysFromMembers) {
    const Margins defaults{1, "pt", std::nullopt, 3, {}, false};
    EXPECT_EQ(read_json<Margins>("{}"), defaults);
    EXPECT_EQ(read_json<Margins>("[]"), defaults);
    EXPECT_EQ(compact(defaults), R"({"unit":"pt","columns":3})");

    const Margins set{2.5, "mm", 4, 2, {1}, true};
    const std::string text = R"({"topInset":2.5,"unit":"mm","count":4,"columns":2,"marks":[1],"default":true})";
    EXPECT_EQ(compact(set), text);
    EXPECT_EQ(read_json<Margins>(text), set);
    EXPECT_EQ(read_json<Margins>(R"([2.5, "mm", 4, 2, [1], true])"), set);
    EXPECT_EQ(read_error<Margins>(R"({"topInset": "wide"})"), R"(invalid type: string "wide", expected f64)");
    // Six fields, seven elements: the surplus is refused although the first six would read.
    EXPECT_EQ(read_error<Margins>("[1, \"pt\", null, 3, [], false, 0]"),
              "invalid length 7, expected fewer elements in array");
}

TEST(RecordTable, FieldsOfBaseClassesReadAndWriteInPlace) {
    Derived d;
    d.name = "x";
    d.marks = {1, 2};
    d.wide = 9;
    d.on = true;
    d.ratio = 0.5;
    const std::string text = R"({"name":"x","marks":[1,2],"wide":9,"on":true,"ratio":0.5})";
    EXPECT_EQ(compact(d), text);
    const auto back = read_json<Derived>(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, d);
    EXPECT_EQ(back->flag, 'p');  // members without a field keep their default

    // Defaults come from the right members too.
    const auto sparse = read_json<Derived>(R"({"on": false})");
    ASSERT_TRUE(sparse.has_value()) << sparse.error();
    EXPECT_EQ(*sparse, Derived{});
    // wide is 7 here and marks is empty, so both are skipped; on has no skip rule and appears even
    // when false.
    EXPECT_EQ(compact(*sparse), R"({"name":"anonymous","on":false})");
    EXPECT_EQ(read_error<Derived>(R"({"name": "y"})"), "missing field `on`");
    // The three elements end before on, the fourth field, which has no default; the message gives
    // the length reached, 3.
    EXPECT_EQ(read_error<Derived>(R"(["y", [], 3])"), "invalid length 3, expected struct Derived with 5 elements");
}

}  // namespace
}  // namespace base::json
