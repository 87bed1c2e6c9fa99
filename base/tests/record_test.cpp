/*
 * Declares small types, gives them JSON forms, and checks how they are read, refused and written.
 * A form describes a type once, and reading, text writing and value-tree building all follow it,
 * so a change to a field's order or rules shows up in all three. Reading tests run rows of text,
 * reader and expected message through one checking function, with a buffered reader for the looser
 * rules; writing tests compare exact text and often read it back. The last tests read a long
 * sequence on several threads, where items of the source tree may be replaced by null once read.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/record.hpp"
#include "base/json/writer.hpp"
#include "base/shared.hpp"
#include "base/testing/json_testing.hpp"

// Small records declared only for these tests.
namespace record_test {

using base::json::Tag;

// The four enumerations here have three, two, one and no names because the unknown-variant message
// is worded differently for each: "expected one of ...", "expected `left` or `right`", "expected
// `one`" and "there are no variants".
enum class Blend { Normal, Multiply, Screen };
enum class Side { Left, Right };
enum class Single { One };
enum class Nothing {};

constexpr auto json_form(Tag<Blend>) {
    using namespace base::json;
    // The names are matched exactly, so "Multiply" is refused. A Blend holding a number outside
    // this list can be read from no text and makes the writers fail.
    return enumeration<Blend>("Blend", value("normal", Blend::Normal), value("multiply", Blend::Multiply),
                              value("screen", Blend::Screen));
}
constexpr auto json_form(Tag<Side>) {
    using namespace base::json;
    return enumeration<Side>("Side", value("left", Side::Left), value("right", Side::Right));
}
constexpr auto json_form(Tag<Single>) {
    using namespace base::json;
    return enumeration<Single>("Single", value("one", Single::One));
}
constexpr auto json_form(Tag<Nothing>) { return base::json::enumeration<Nothing>("Nothing"); }

struct Inner {
    std::uint32_t count = 0;
    std::string label;
    bool operator==(const Inner&) const = default;
};
constexpr auto json_form(Tag<Inner>) {
    using namespace base::json;
    // count is required and label is not: {"count": 4} and [4] both read with an empty label,
    // while {} fails naming count.
    return record<Inner>("Inner", field("count", &Inner::count), field("label", &Inner::label).or_default());
}

// A required field after one with a default.
struct Tail {
    std::string note;
    std::uint32_t count = 0;
    bool operator==(const Tail&) const = default;
};
constexpr auto json_form(Tag<Tail>) {
    using namespace base::json;
    // With [] the first position falls back to its default and the second cannot, so the error
    // reports length 1, the position of count, and not the real length 0.
    return record<Tail>("Tail", field("note", &Tail::note).or_default(), field("count", &Tail::count));
}

struct Holder {
    // Deliberately unlike Inner's own defaults of 0 and an empty label, so a result shows whether
    // a default came from the holder or from Inner.
    Inner inner = Inner{5, "preset"};
};
constexpr auto json_form(Tag<Holder>) {
    using namespace base::json;
    // or_default() covers the whole member: only a missing inner key gives {5, "preset"}. Once the
    // key is there, Inner's form alone decides what its missing fields become.
    return record<Holder>("Holder", field("inner", &Holder::inner).or_default());
}

inline std::uint16_t two_columns() { return 2; }
// Passed to skip_if for Page::note, where true means the field is left out of the output. It
// matches the member's initial value, so a skipped note reads back unchanged through or_default().
inline bool is_dash(const std::string& s) { return s == "-"; }

// Carries one field for each kind of default and skip rule. The member initialisers are what
// or_default() falls back to, so changing one changes both what sparse input reads as and, for
// skip_if_default fields, what is written.
struct Page {
    double width = 0;
    float tint = 1.0f;
    std::optional<std::string> name;
    std::vector<std::uint64_t> ids;
    bool locked = false;
    std::int32_t offset = 0;
    Blend blend = Blend::Normal;
    // Has to agree with two_columns, or a default-made Page would no longer survive being written
    // with columns left out and read back.
    std::uint16_t columns = 2;
    Inner inner;
    std::string note = "-";
    bool operator==(const Page&) const = default;
};
constexpr auto json_form(Tag<Page>) {
    using namespace base::json;
    // This order sets the order of written keys and the positions of the ten array elements. Only
    // width is required: name has no or_default(), yet as an optional it reads as empty when its
    // key is missing.
    return record<Page>("Page", field("width", &Page::width),                      //
                        field("tint", &Page::tint).or_default().skip_if_default(),  //
                        field("name", &Page::name).skip_if_none(),                  //
                        field("ids", &Page::ids).or_default().skip_if_empty(),      //
                        field("locked", &Page::locked).or_default().skip_if_false(),
                        field("offset", &Page::offset).or_default().skip_if_zero(),  //
                        field("blend", &Page::blend).or_default(),                   //
                        field("columns", &Page::columns).defaults_to(&two_columns).skip_if_default(),
                        field("inner", &Page::inner).or_default(),  //
                        field("note", &Page::note).or_default().skip_if(&is_dash));
}

// An enumeration with data tagged beside its fields.
struct Unassigned {
    // The type has no members, so two of them compare equal; the operator is still needed because
    // comparing Content values requires one on each alternative.
    bool operator==(const Unassigned&) const = default;
};
struct Graphic {
    std::uint64_t asset = 0;
    double scale = 1.0;
    bool operator==(const Graphic&) const = default;
};

// Adjacently tagged: kind and value.
struct Metrics {
    bool operator==(const Metrics&) const = default;
};
struct Optical {
    bool operator==(const Optical&) const = default;
};
struct Manual {
    // The form is a newtype over this member, so Manual{1.5} is written as the bare number 1.5 and
    // not as an object with a key.
    double value = 0;
    bool operator==(const Manual&) const = default;
};
using Kerning = std::variant<Metrics, Optical, Manual>;

struct Mark {
    Blend blend = Blend::Normal;
    // Two things can be absent here: an empty optional drops the kern key, while a present Kerning
    // may itself hold an alternative without a value, written as {"kind":"metrics"}.
    std::optional<Kerning> kern;
    float weight = 1.0f;
    bool operator==(const Mark&) const = default;
};
struct Group {
    std::vector<Mark> marks;
    bool operator==(const Group&) const = default;
};
using Content = std::variant<Unassigned, Graphic, Group>;

constexpr auto json_form(Tag<Unassigned>) { return base::json::unit_variant<Unassigned>("Content::Unassigned"); }
constexpr auto json_form(Tag<Graphic>) {
    using namespace base::json;
    // As a plain record inside a variant, it keeps its own name in errors: "struct Graphic", where
    // Group, declared with struct_variant, appears as "struct variant Content::Group".
    return record<Graphic>("Graphic", field("asset", &Graphic::asset), field("scale", &Graphic::scale).or_default());
}
constexpr auto json_form(Tag<Group>) {
    using namespace base::json;
    return struct_variant<Group>("Content::Group", field("marks", &Group::marks));
}
constexpr auto json_form(Tag<Metrics>) { return base::json::unit_variant<Metrics>("Kerning::Metrics"); }
constexpr auto json_form(Tag<Optical>) { return base::json::unit_variant<Optical>("Kerning::Optical"); }
constexpr auto json_form(Tag<Manual>) { return base::json::newtype(&Manual::value); }
constexpr auto json_form(Tag<Kerning>) {
    using namespace base::json;
    // The order of alternatives matters beyond the error text: buffered content may give the tag
    // as an index, so metrics is 0, optical 1 and manual 2. Reordering them would change what such
    // input means.
    return adjacently_tagged<Kerning>("Kerning", "kind", "value", alt<Metrics>("metrics"), alt<Optical>("optical"),
                                      alt<Manual>("manual"));
}
constexpr auto json_form(Tag<Mark>) {
    using namespace base::json;
    return record<Mark>("Mark", field("blend", &Mark::blend).or_default(), field("kern", &Mark::kern).skip_if_none(),
                        field("weight", &Mark::weight).or_default());
}
constexpr auto json_form(Tag<Content>) {
    using namespace base::json;
    // The tag is a key among the record's own keys, as in
    // {"type":"graphic","asset":3,"scale":1.0}. In array form it is the first element and the
    // fields follow it.
    return internally_tagged<Content>("Content", "type", alt<Unassigned>("unassigned"), alt<Graphic>("graphic"),
                                      alt<Group>("group"));
}

// Externally tagged, serde's default form.
struct Circle {
    double radius = 0;
    bool operator==(const Circle&) const = default;
};
struct Empty {
    bool operator==(const Empty&) const = default;
};
struct Label {
    std::string text;
    bool operator==(const Label&) const = default;
};
using Shape = std::variant<Circle, Empty, Label>;
constexpr auto json_form(Tag<Circle>) {
    using namespace base::json;
    // The content of a struct variant may also come as an array, so {"circle": [3]} and {"circle":
    // {"radius": 3}} read alike.
    return struct_variant<Circle>("Shape::Circle", field("radius", &Circle::radius));
}
constexpr auto json_form(Tag<Empty>) { return base::json::unit_variant<Empty>("Shape::Empty"); }
constexpr auto json_form(Tag<Label>) { return base::json::newtype(&Label::text); }
constexpr auto json_form(Tag<Shape>) {
    using namespace base::json;
    // The variant name is the single key around the content. An alternative without data is
    // written as the bare string "empty", and {"empty": null} reads as the same value.
    return externally_tagged<Shape>("Shape", alt<Circle>("circle"), alt<Empty>("empty"), alt<Label>("label"));
}

// Types without ==: only a skip_if_default field needs to compare.
struct Bare {
    double x = 0;
};
// Neither this type nor Bare can be compared, so the form below compiles only as long as
// or_default() and skip_if_none() ask for no operator==.
struct HoldsBare {
    // A default-made variant holds its first alternative, here Bare with x at 0, which is why an
    // untouched HoldsBare writes {"v":{"bare":0.0}}.
    std::variant<Bare> v;
    std::optional<Bare> o;
};
constexpr auto json_form(Tag<Bare>) { return base::json::newtype(&Bare::x); }
constexpr auto json_form(Tag<std::variant<Bare>>) {
    using namespace base::json;
    return externally_tagged<std::variant<Bare>>("Bare", alt<Bare>("bare"));
}
constexpr auto json_form(Tag<HoldsBare>) {
    using namespace base::json;
    return record<HoldsBare>("HoldsBare", field("v", &HoldsBare::v).or_default(),
                             field("o", &HoldsBare::o).skip_if_none());
}

// A field read as buffered content.
struct TextRun {
    Blend over = Blend::Normal;
    bool operator==(const TextRun&) const = default;
};
constexpr auto json_form(Tag<TextRun>) {
    using namespace base::json;
    // buffered() switches this one field to the looser rules even when the record around it is
    // read directly, so {"over": {"screen": {}}} is accepted. There is no default, so the key
    // itself stays required.
    return record<TextRun>("TextRun", field("over", &TextRun::over).buffered());
}

// A custom codec: [r, g, b], also read from "#rrggbb".
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
// The three functions are declared ahead because the form takes their addresses, while the
// reader's body asks for expecting<Rgb>(), which needs the form. The definitions can therefore
// only follow it.
std::expected<Rgb, base::json::Error> read_rgb(const base::json::Value& v, const base::json::ReadOptions& options);
void write_rgb(base::json::Writer& w, const Rgb& c);
std::expected<base::json::Value, base::json::Error> rgb_value(const Rgb& c);
// The text is what errors say was expected, as in "invalid type: boolean `true`, expected a
// colour". The three functions serve reading, text writing and value-tree building, in that order.
constexpr auto json_form(Tag<Rgb>) { return base::json::custom<Rgb>("a colour", &read_rgb, &write_rgb, &rgb_value); }

// Picks the notation by the kind of value: a string is taken as hexadecimal, an array goes to the
// ordinary array reader, and the rest is a type error. Failures come back as an Error in the
// result.
std::expected<Rgb, base::json::Error> read_rgb(const base::json::Value& v, const base::json::ReadOptions& options) {
    using namespace base::json;
    if (const auto* s = v.if_string()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(s->data() + 1, s->data() + s->size(), value, 16);
        if (s->size() != 7 || (*s)[0] != '#' || ec != std::errc() || end != s->data() + s->size())
            return std::unexpected(invalid_value(v, expecting<Rgb>()));
        // The casts keep the low eight bits of each shift. For "#ff8000" the number is 0xff8000:
        // shifted by 16 it gives 0xff, 255; shifted by 8 it gives 0xff80, cut to 0x80, 128;
        // unshifted it is cut to 0.
        return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                   static_cast<std::uint8_t>(value)};
    }
    if (!v.is_array()) return std::unexpected(invalid_type(v, expecting<Rgb>()));
    // The array reader checks both the length and the range of each part, so [1, 2, 256] fails
    // with "expected u8" and that error is passed on unchanged. The options go along so that the
    // caller's settings still hold.
    auto parts = read<std::array<std::uint8_t, 3>>(v, options);
    if (!parts) return std::unexpected(parts.error());
    return Rgb{(*parts)[0], (*parts)[1], (*parts)[2]};
}
// Writes the array form whichever notation was read: "#ff8000" comes back as [255,128,0].
void write_rgb(base::json::Writer& w, const Rgb& c) { base::json::write(w, std::array<std::uint8_t, 3>{c.r, c.g, c.b}); }
// Has to build the same shape as write_rgb, since a value must read back equal from the text and
// from the tree.
std::expected<base::json::Value, base::json::Error> rgb_value(const Rgb& c) {
    return base::json::to_value(std::array<std::uint8_t, 3>{c.r, c.g, c.b});
}

// Containers, shared records and raw values.
struct Doc {
    // JSON keys are strings, so the numbers are written in quotes. Text output follows this map's
    // numeric order, while the value tree sorts the same keys as text.
    std::map<std::uint64_t, base::Shared<Inner>> stories;
    std::map<std::string, std::int64_t> counters;
    std::vector<Content> items;
    std::pair<std::string, std::string> names;
    // The braces set the four doubles to zero; without them a default-made Doc would hold
    // indeterminate values that could neither be compared nor written.
    std::array<double, 4> margins{};
    Rgb paper;
    base::json::Value extra;
    std::vector<Shape> shapes;
    bool operator==(const Doc&) const = default;
};
constexpr auto json_form(Tag<Doc>) {
    using namespace base::json;
    // Each field has a default, so a test can give just the one it is about: {"paper": false} goes
    // straight to the colour reader's error instead of failing on a missing key.
    return record<Doc>("Doc", field("stories", &Doc::stories).or_default(),
                       field("counters", &Doc::counters).or_default(), field("items", &Doc::items).or_default(),
                       field("names", &Doc::names).or_default(), field("margins", &Doc::margins).or_default(),
                       field("paper", &Doc::paper).or_default(), field("extra", &Doc::extra).or_default(),
                       field("shapes", &Doc::shapes).or_default());
}

// Three-state members.
struct Overrides {
    // Tells three states apart: not set, when the key is missing; none, when it is null; and a
    // number.
    base::json::Nullable<double> width;
    // Holds the same three states with nested optionals: an empty outer one means no key, a set
    // outer one with an empty inner one means null, and both set means a string.
    std::optional<std::optional<std::string>> label;
    std::uint32_t count = 0;
    bool operator==(const Overrides&) const = default;
};
constexpr auto json_form(Tag<Overrides>) {
    using namespace base::json;
    // width needs no rule of its own: a missing key reads as not set, and a width that is not set
    // is left out on writing. For label, skip_if_none() looks at the outer optional, so a null
    // label is still written.
    return record<Overrides>("Overrides", field("width", &Overrides::width),
                             field("label", &Overrides::label).skip_if_none(),
                             field("count", &Overrides::count).or_default().skip_if_zero());
}

// Records whose over-long arrays count their elements in buffered content.
struct Span {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    bool operator==(const Span&) const = default;
};
struct Point1 {
    double x = 0;
    bool operator==(const Point1&) const = default;
};
constexpr auto json_form(Tag<Span>) {
    using namespace base::json;
    // Both fields have defaults, so arrays of up to two elements read. The last call changes only
    // how a longer one is refused in buffered content: "expected 2 elements in sequence" instead
    // of "expected fewer elements in array".
    return record<Span>("Span", field("from", &Span::from).or_default(), field("to", &Span::to).or_default())
        .in_sequence_when_buffered();
}
constexpr auto json_form(Tag<Point1>) {
    using namespace base::json;
    // A single field brings out the singular wording, "expected 1 element in sequence".
    return record<Point1>("Point1", field("x", &Point1::x)).in_sequence_when_buffered();
}

// A record form that lives in the source file, reached through a custom codec.
struct Interval {
    double lo = 0;
    double hi = 0;
    bool operator==(const Interval&) const = default;
};
// An ordinary record form held in a constant instead of being returned by json_form. It must stand
// before the three functions below, which pass it to read_as, write_as and to_value_as.
constexpr auto kIntervalForm =
    base::json::record<Interval>("Interval", base::json::field("lo", &Interval::lo),
                                 base::json::field("hi", &Interval::hi))
        .in_sequence_when_buffered();
// Handing the options on is what lets the buffered setting reach the form: without it, [1, 2, 3]
// under the range key of Spans would be refused with the other message.
std::expected<Interval, base::json::Error> read_interval(const base::json::Value& v,
                                                         const base::json::ReadOptions& options) {
    return base::json::read_as<Interval>(kIntervalForm, v, options);
}
void write_interval(base::json::Writer& w, const Interval& x) { base::json::write_as(kIntervalForm, w, x); }
std::expected<base::json::Value, base::json::Error> interval_value(const Interval& x) {
    return base::json::to_value_as(kIntervalForm, x);
}
constexpr auto json_form(Tag<Interval>) {
    // Spelled the way record forms describe themselves, so errors for an Interval look no
    // different from those of a record with a form of its own.
    return base::json::custom<Interval>("struct Interval", &read_interval, &write_interval, &interval_value);
}
struct Spans {
    Span plain;
    Span held;
    Interval range;
    bool operator==(const Spans&) const = default;
};
constexpr auto json_form(Tag<Spans>) {
    using namespace base::json;
    // plain and held have the same type and differ only in buffered(), so the same three-element
    // array gives two different errors. range repeats the buffered case through a custom codec.
    return record<Spans>("Spans", field("plain", &Spans::plain).or_default(),
                         field("held", &Spans::held).or_default().buffered(),
                         field("range", &Spans::range).or_default().buffered());
}

// A class derived from a std::variant, with a default of its own, whose tag
// may also be given as a plain name.
struct Auto {
    bool operator==(const Auto&) const = default;
};
struct Points {
    double value = 0;
    bool operator==(const Points&) const = default;
};
// Inheriting the variant's constructors allows Leading(Auto{}) and Leading(Points{3}), and
// comparison works through the base class.
struct Leading : std::variant<Auto, Points> {
    using variant::variant;
    // The variant alone would start with its first alternative, Auto. Inherited constructors do
    // not include the default one, so it is written out to start with 12 points.
    Leading() : variant(Points{12}) {}
};
constexpr auto json_form(Tag<Auto>) { return base::json::unit_variant<Auto>("Leading::Auto"); }
constexpr auto json_form(Tag<Points>) { return base::json::newtype(&Points::value); }
constexpr auto json_form(Tag<Leading>) {
    using namespace base::json;
    // With the last call the tag in the object form may also be a one-key object, {"kind":
    // {"auto": null}}. The array form still takes only a name there, and writing still produces
    // the plain name.
    return adjacently_tagged<Leading>("Leading", "kind", "value", alt<Auto>("auto"), alt<Points>("points"))
        .tag_as_enumeration();
}

}  // namespace record_test

namespace base::json {
namespace {

using namespace record_test;
using testing::parse_json;

// Each instantiation is a plain function taking one string_view, which is the type ErrorCase
// stores, so a single table can mix many target types.
template <class T>
std::string error_of(std::string_view text) {
    return testing::read_error<T>(text);
}

// The same with the buffered setting on, under which {} may stand for null in a unit and a tag may
// be given as an index.
template <class T>
std::string buffered_error_of(std::string_view text) {
    return testing::read_error<T>(text, true);
}

// Text that should be accepted fits in the same table: its expected string is "(read)", which the
// reader helpers return when there is no error.
struct ErrorCase {
    const char* json;
    std::string (*error_of)(std::string_view);
    const char* expected;
};

// Uses EXPECT and prints the row's JSON text, so one wrong row does not hide the ones after it and
// can be found without counting.
void check_errors(std::span<const ErrorCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(c.error_of(c.json), c.expected) << c.json;
}

TEST(RecordRead, NumberTextAndContainerErrors) {
    // Map keys go through two checks. The quoted text must be a number as JSON writes it, so "01"
    // and "1 " fail at once; the number is then read like any other, so "-1" and "300" fail on
    // range and "1.5" on its kind.
    const ErrorCase cases[] = {
        {"2.0", error_of<std::uint32_t>, "invalid type: floating point `2.0`, expected u32"},
        {"-1", error_of<std::uint32_t>, "invalid value: integer `-1`, expected u32"},
        {"70000", error_of<std::uint16_t>, "invalid value: integer `70000`, expected u16"},
        {"200", error_of<std::int8_t>, "invalid value: integer `200`, expected i8"},
        {"-129", error_of<std::int8_t>, "invalid value: integer `-129`, expected i8"},
        {"9223372036854775808", error_of<std::int64_t>,
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"\"5\"", error_of<std::uint64_t>, "invalid type: string \"5\", expected u64"},
        {"1e39", error_of<float>, "invalid value: floating point `1e39`, expected f32"},
        {"-3.5e38", error_of<float>, "invalid value: floating point `-3.5e38`, expected f32"},
        {"true", error_of<double>, "invalid type: boolean `true`, expected f64"},
        {"1", error_of<bool>, "invalid type: integer `1`, expected a boolean"},
        {"null", error_of<std::string>, "invalid type: null, expected a string"},
        {"{}", error_of<std::vector<int>>, "invalid type: map, expected a sequence"},
        {"[1, \"x\"]", error_of<std::vector<int>>, "invalid type: string \"x\", expected i32"},
        {"[1, 2, 3]", error_of<std::array<double, 4>>, "invalid length 3, expected an array of length 4"},
        {"[1, 2, 3, 4, 5]", error_of<std::array<double, 4>>, "invalid length 5, expected fewer elements in array"},
        {"null", error_of<std::array<double, 4>>, "invalid type: null, expected an array of length 4"},
        {"[\"a\"]", error_of<std::pair<std::string, std::string>>, "invalid length 1, expected a tuple of size 2"},
        {"[\"a\", \"b\", \"c\"]", error_of<std::pair<std::string, std::string>>,
         "invalid length 3, expected fewer elements in array"},
        {"[]", error_of<std::map<std::uint64_t, int>>, "invalid type: sequence, expected a map"},
        {"{\"x\": 1}", error_of<std::map<std::uint64_t, int>>,
         "invalid value: expected key to be a number in quotes"},
        {"{\"01\": 1}", error_of<std::map<std::uint64_t, int>>,
         "invalid value: expected key to be a number in quotes"},
        {"{\"1 \": 1}", error_of<std::map<std::uint64_t, int>>,
         "invalid value: expected key to be a number in quotes"},
        {"{\"-1\": 1}", error_of<std::map<std::uint64_t, int>>, "invalid value: integer `-1`, expected u64"},
        {"{\"1.5\": 1}", error_of<std::map<std::uint64_t, int>>,
         "invalid type: floating point `1.5`, expected u64"},
        {"{\"300\": 1}", error_of<std::map<std::uint8_t, int>>, "invalid value: integer `300`, expected u8"},
        {"{\"7\": true}", error_of<std::map<std::uint64_t, int>>, "invalid type: boolean `true`, expected i32"},
    };
    check_errors(cases);
}

TEST(RecordRead, NumbersAtTheEdges) {
    // The text lies slightly above the largest float but rounds to it, so it must be accepted,
    // whereas 1e39 in the test before is refused.
    EXPECT_EQ(*read<float>(parse_json("3.4028235e38")), std::numeric_limits<float>::max());
    // Too small for a float is not an error: the number becomes zero.
    EXPECT_EQ(*read<float>(parse_json("1e-50")), 0.0f);
    EXPECT_EQ(*read<float>(parse_json("7")), 7.0f);
    EXPECT_EQ(*read<double>(parse_json("-12")), -12.0);
    // The lowest and highest 64-bit integers must arrive exactly; passing through a double would
    // lose digits of the second, which needs all 64 bits.
    EXPECT_EQ(*read<std::int64_t>(parse_json("-9223372036854775808")), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(*read<std::uint64_t>(parse_json("18446744073709551615")), std::numeric_limits<std::uint64_t>::max());
    // Reads negative keys too, and the keys end up in numeric order, -5, 2, 10, whatever order the
    // text gives them in.
    auto m = read<std::map<std::int32_t, int>>(parse_json(R"({"-5": 1, "10": 2, "2": 3})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (std::map<std::int32_t, int>{{-5, 1}, {2, 3}, {10, 2}}));
}

TEST(RecordRead, RecordErrors) {
    // Several rows have more than one fault, and the expected text fixes which one wins. For
    // Inner, [1, 2, 3] is too long, but the wrong type at its second element is reported first.
    // {"Width": 1} shows that keys are case-sensitive: it is skipped as unknown and width is then
    // missing.
    const ErrorCase cases[] = {
        {"5", error_of<Page>, "invalid type: integer `5`, expected struct Page"},
        {"null", error_of<Page>, "invalid type: null, expected struct Page"},
        {"{}", error_of<Page>, "missing field `width`"},
        {"{\"Width\": 1}", error_of<Page>, "missing field `width`"},
        {"{\"width\": null}", error_of<Page>, "invalid type: null, expected f64"},
        // The first missing key in declaration order, after the values that are there.
        {"{}", error_of<Inner>, "missing field `count`"},
        {"{\"label\": 5}", error_of<Inner>, "invalid type: integer `5`, expected a string"},
        // A nested failure fails the whole record.
        {"{\"width\": 1, \"inner\": {\"count\": -1}}", error_of<Page>, "invalid value: integer `-1`, expected u32"},
        {"{\"width\": 1, \"inner\": {}}", error_of<Page>, "missing field `count`"},
        {"{\"width\": 1, \"inner\": 3}", error_of<Page>, "invalid type: integer `3`, expected struct Inner"},
        {"{\"width\": 1, \"blend\": \"darken\"}", error_of<Page>,
         "unknown variant `darken`, expected one of `normal`, `multiply`, `screen`"},
        // Array form.
        {"[]", error_of<Page>, "invalid length 0, expected struct Page with 10 elements"},
        {"[]", error_of<Inner>, "invalid length 0, expected struct Inner with 2 elements"},
        {"[1, 1, null, [], false, 0, \"normal\", 2, [0], \"\", 9]", error_of<Page>,
         "invalid length 11, expected fewer elements in array"},
        {"[\"x\"]", error_of<Inner>, "invalid type: string \"x\", expected u32"},
        // An array that ends early names the position of the missing required field.
        {"[]", error_of<Tail>, "invalid length 1, expected struct Tail with 2 elements"},
        {"[1, 2, 3]", error_of<Inner>, "invalid type: integer `2`, expected a string"},
        {"{\"width\": 1, \"inner\": []}", error_of<Page>, "invalid length 0, expected struct Inner with 2 elements"},
    };
    check_errors(cases);
}

TEST(RecordRead, ObjectAndArrayFormsWithDefaults) {
    // Starts from the defaults in the class, so comparing whole pages also catches a field that
    // was changed when it should have been left alone.
    Page expected;
    expected.width = 5;
    // Keys in any order, unknown keys skipped, defaults taken, optional missing → none.
    auto page = read<Page>(parse_json(R"({"zzz": [1, 2], "width": 5, "aaa": null})"));
    ASSERT_TRUE(page) << page.error().text();
    EXPECT_EQ(*page, expected);
    EXPECT_EQ(page->columns, 2);  // from the default function
    EXPECT_EQ(page->tint, 1.0f);  // from the default record

    // A trailing field with a default may be left off the array form.
    auto short_form = read<Page>(parse_json("[5]"));
    ASSERT_TRUE(short_form) << short_form.error().text();
    EXPECT_EQ(*short_form, expected);

    // Each of these values differs from its default, so an array element that landed in the wrong
    // field or was ignored would make the comparison fail.
    expected.tint = 0.5f;
    expected.name = "body";
    expected.ids = {3, 4};
    expected.locked = true;
    expected.offset = -2;
    expected.blend = Blend::Screen;
    expected.columns = 3;
    expected.inner = Inner{7, "x"};
    expected.note = "n";
    auto full = read<Page>(parse_json(R"([5, 0.5, "body", [3, 4], true, -2, "screen", 3, [7, "x"], "n"])"));
    ASSERT_TRUE(full) << full.error().text();
    EXPECT_EQ(*full, expected);

    // An explicit null gives an empty optional, the same as leaving the key out; an ordinary field
    // such as width refuses null.
    auto nulled = read<Page>(parse_json(R"({"width": 5, "name": null})"));
    ASSERT_TRUE(nulled);
    EXPECT_FALSE(nulled->name.has_value());

    // A missing key takes the default of its own record, whatever the enclosing
    // record starts its member with; a missing member takes the enclosing default.
    auto holder = read<Holder>(parse_json(R"({"inner": {"count": 4}})"));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->inner, (Inner{4, ""}));
    EXPECT_EQ(read<Holder>(parse_json("{}"))->inner, (Inner{5, "preset"}));
}

// Fields are found however the object's members interleave with them: keys
// before, between and after the fields' keys, and objects with far more
// unknown members than the record has fields. The first missing required
// field is still the one named.
TEST(RecordRead, FieldsAmongManyUnknownMembers) {
    Page expected;
    expected.width = 5;
    expected.note = "n";
    expected.blend = Blend::Multiply;
    auto few = read<Page>(parse_json(R"({"a": 1, "blend": "multiply", "c": 2, "note": "n", "o": 3, "width": 5,
                                         "zz": 4})"));
    ASSERT_TRUE(few) << few.error().text();
    EXPECT_EQ(*few, expected);

    // Left without its closing brace so that it can be finished two ways: once with width added,
    // and once without it, to see the missing field named among 200 unknown keys.
    std::string many = R"({"note": "n", "blend": "multiply")";
    for (int i = 0; i < 200; ++i) many += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
    auto crowded = read<Page>(parse_json(many + R"(, "width": 5})"));
    ASSERT_TRUE(crowded) << crowded.error().text();
    EXPECT_EQ(*crowded, expected);
    EXPECT_EQ(error_of<Page>(many + "}"), "missing field `width`");
    // The wrong type of note is reported although width is missing too: values that are present
    // are read before missing keys are looked at.
    EXPECT_EQ(error_of<Page>(R"({"aaa": 0, "note": 1, "zzz": 2})"), "invalid type: integer `1`, expected a string");
}

TEST(RecordRead, PlainEnumerations) {
    // A name may come as a string or as the only key of an object whose value is null. The number
    // of keys is checked before the name, so {} and two valid names give the same message. Blend,
    // Side, Single and Nothing cover the four wordings for an unknown name.
    const ErrorCase cases[] = {
        {"\"multiply\"", error_of<Blend>, "(read)"},
        {"{\"multiply\": null}", error_of<Blend>, "(read)"},
        {"\"Multiply\"", error_of<Blend>, "unknown variant `Multiply`, expected one of `normal`, `multiply`, `screen`"},
        {"\"up\"", error_of<Side>, "unknown variant `up`, expected `left` or `right`"},
        {"\"two\"", error_of<Single>, "unknown variant `two`, expected `one`"},
        {"\"x\"", error_of<Nothing>, "unknown variant `x`, there are no variants"},
        {"5", error_of<Blend>, "invalid type: integer `5`, expected string or map"},
        {"null", error_of<Blend>, "invalid type: null, expected string or map"},
        {"{}", error_of<Blend>, "invalid value: map, expected map with a single key"},
        {"{\"normal\": null, \"screen\": null}", error_of<Blend>, "invalid value: map, expected map with a single key"},
        {"{\"bogus\": 1}", error_of<Blend>, "unknown variant `bogus`, expected one of `normal`, `multiply`, `screen`"},
        {"{\"normal\": 1}", error_of<Blend>, "invalid type: integer `1`, expected unit"},
        {"{\"normal\": {}}", error_of<Blend>, "invalid type: map, expected unit"},
        // Buffered content: {} stands for null, but nothing else does.
        {"{\"normal\": {}}", buffered_error_of<Blend>, "(read)"},
        {"{\"normal\": {\"a\": 1}}", buffered_error_of<Blend>, "invalid type: map, expected unit"},
        {"1", buffered_error_of<Blend>, "invalid type: integer `1`, expected string or map"},
        // A field declared buffered.
        {"{\"over\": {\"screen\": {}}}", error_of<TextRun>, "(read)"},
    };
    check_errors(cases);
    EXPECT_EQ(*read<Blend>(parse_json(R"({"screen": null})")), Blend::Screen);
}

TEST(RecordRead, InternallyTagged) {
    // The tag comes last and an unknown key stands between, so the reader must find the tag before
    // it can tell which record the other keys belong to.
    auto graphic = read<Content>(parse_json(R"({"asset": 3, "zzz": 1, "type": "graphic"})"));
    ASSERT_TRUE(graphic) << graphic.error().text();
    EXPECT_EQ(*graphic, Content(Graphic{3, 1.0}));
    // A unit variant ignores every other key; the array form puts the tag first.
    EXPECT_EQ(*read<Content>(parse_json(R"({"type": "unassigned", "asset": "x"})")), Content(Unassigned{}));
    EXPECT_EQ(*read<Content>(parse_json(R"(["graphic", 4, 0.5])")), Content(Graphic{4, 0.5}));
    // Trailing defaults work after the tag as well: the array ends after asset, and scale becomes
    // 1.0.
    EXPECT_EQ(*read<Content>(parse_json(R"(["graphic", 4])")), Content(Graphic{4, 1.0}));
    EXPECT_EQ(*read<Content>(parse_json(R"(["unassigned"])")), Content(Unassigned{}));

    // The two length errors count differently. An array that ends too early is counted without its
    // tag, so ["graphic"] has length 0; one that is too long is counted whole, so ["graphic", 1,
    // 2, 3] has length 4. As an index, 3 is out of range, while -1 and 1.0 are not taken as
    // indices at all and give a type error.
    const ErrorCase cases[] = {
        {"5", error_of<Content>, "invalid type: integer `5`, expected internally tagged enum Content"},
        {"\"graphic\"", error_of<Content>, "invalid type: string \"graphic\", expected internally tagged enum Content"},
        {"{\"asset\": 3}", error_of<Content>, "missing field `type`"},
        {"[]", error_of<Content>, "missing field `type`"},
        {"{\"type\": \"video\"}", error_of<Content>,
         "unknown variant `video`, expected one of `unassigned`, `graphic`, `group`"},
        {"{\"type\": 1, \"asset\": 3}", error_of<Content>, "invalid type: integer `1`, expected variant identifier"},
        {"{\"type\": null}", error_of<Content>, "invalid type: null, expected variant identifier"},
        {"{\"type\": \"graphic\"}", error_of<Content>, "missing field `asset`"},
        {"[\"graphic\"]", error_of<Content>, "invalid length 0, expected struct Graphic with 2 elements"},
        {"[\"graphic\", 1, 2, 3]", error_of<Content>, "invalid length 4, expected fewer elements in array"},
        {"[\"unassigned\", 1]", error_of<Content>, "invalid length 2, expected fewer elements in array"},
        {"[\"group\"]", error_of<Content>, "invalid length 0, expected struct variant Content::Group with 1 element"},
        {"{\"type\": \"group\"}", error_of<Content>, "missing field `marks`"},
        {"{\"type\": \"group\", \"marks\": [5]}", error_of<Content>, "invalid type: integer `5`, expected struct Mark"},
        // Buffered content: the kind may be its index.
        {"{\"type\": 1, \"asset\": 3}", buffered_error_of<Content>, "(read)"},
        {"[2, []]", buffered_error_of<Content>, "(read)"},
        {"{\"type\": 3}", buffered_error_of<Content>, "invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {"{\"type\": -1}", buffered_error_of<Content>, "invalid type: integer `-1`, expected variant identifier"},
        {"{\"type\": 1.0}", buffered_error_of<Content>,
         "invalid type: floating point `1.0`, expected variant identifier"},
    };
    check_errors(cases);
    // Index 1 stands for graphic, so 9 is its asset and scale takes its default.
    EXPECT_EQ(*read<Content>(parse_json("[1, 9]"), ReadOptions{.buffered = true}), Content(Graphic{9, 1.0}));
}

TEST(RecordRead, ContentOfAnInternallyTaggedEnumerationIsBuffered) {
    // Read directly, a mark refuses the buffered forms...
    const char* mark = R"({"blend": {"multiply": {}}, "kern": {"kind": 2, "value": 1.5}})";
    // Both the blend and the kern in this text use buffered notation; the blend is the one
    // reported because it comes first in Mark's form.
    EXPECT_EQ(error_of<Mark>(mark), "invalid type: map, expected unit");
    EXPECT_EQ(error_of<Kerning>(R"({"kind": 2, "value": 1.5})"),
              "invalid type: integer `2`, expected variant identifier");
    // ...and accepts them inside a group's content, or when asked to.
    auto group = read<Content>(parse_json(std::string(R"({"type": "group", "marks": [)") + mark + "]}"));
    ASSERT_TRUE(group) << group.error().text();
    // Index 2 in the text picks manual, and the weight, which the text leaves out, is 1.
    Mark expected{Blend::Multiply, Kerning(Manual{1.5}), 1.0f};
    EXPECT_EQ(*group, Content(Group{{expected}}));
    EXPECT_EQ(*read<Mark>(parse_json(mark), ReadOptions{.buffered = true}), expected);
}

TEST(RecordRead, AdjacentlyTagged) {
    // A unit alternative may do without its value key or give it as null. In array form the second
    // element must be there, so ["metrics", null] reads and ["metrics"] is refused with length 1.
    EXPECT_EQ(*read<Kerning>(parse_json(R"({"kind": "metrics"})")), Kerning(Metrics{}));
    EXPECT_EQ(*read<Kerning>(parse_json(R"({"value": null, "kind": "optical"})")), Kerning(Optical{}));
    EXPECT_EQ(*read<Kerning>(parse_json(R"({"value": 2, "other": 1, "kind": "manual"})")), Kerning(Manual{2}));
    EXPECT_EQ(*read<Kerning>(parse_json(R"(["manual", -0.5])")), Kerning(Manual{-0.5}));
    EXPECT_EQ(*read<Kerning>(parse_json(R"(["metrics", null])")), Kerning(Metrics{}));

    // A missing value and a null one are different faults for manual: the first is a missing
    // field, the second reaches the number reader and fails as "invalid type: null, expected f64".
    const ErrorCase cases[] = {
        {"\"manual\"", error_of<Kerning>, "invalid type: string \"manual\", expected adjacently tagged enum Kerning"},
        {"{\"value\": 1}", error_of<Kerning>, "missing field `kind`"},
        {"{\"kind\": \"manual\"}", error_of<Kerning>, "missing field `value`"},
        {"{\"kind\": \"manual\", \"value\": \"x\"}", error_of<Kerning>, "invalid type: string \"x\", expected f64"},
        {"{\"kind\": \"manual\", \"value\": null}", error_of<Kerning>, "invalid type: null, expected f64"},
        {"{\"kind\": \"metrics\", \"value\": 2}", error_of<Kerning>,
         "invalid type: integer `2`, expected unit variant Kerning::Metrics"},
        {"{\"kind\": \"Metrics\"}", error_of<Kerning>,
         "unknown variant `Metrics`, expected one of `metrics`, `optical`, `manual`"},
        {"[]", error_of<Kerning>, "invalid length 0, expected adjacently tagged enum Kerning"},
        {"[\"metrics\"]", error_of<Kerning>, "invalid length 1, expected adjacently tagged enum Kerning"},
        {"[\"manual\", 1, 2]", error_of<Kerning>, "invalid length 3, expected fewer elements in array"},
        {"[1, 2]", error_of<Kerning>, "invalid type: integer `1`, expected variant identifier"},
        {"[2, 2]", buffered_error_of<Kerning>, "(read)"},
        {"{\"kind\": 4}", buffered_error_of<Kerning>, "invalid value: integer `4`, expected variant index 0 <= i < 3"},
    };
    check_errors(cases);
}

TEST(RecordRead, ExternallyTagged) {
    EXPECT_EQ(*read<Shape>(parse_json(R"("empty")")), Shape(Empty{}));
    EXPECT_EQ(*read<Shape>(parse_json(R"({"empty": null})")), Shape(Empty{}));
    EXPECT_EQ(*read<Shape>(parse_json(R"({"circle": {"radius": 2}})")), Shape(Circle{2}));
    EXPECT_EQ(*read<Shape>(parse_json(R"({"circle": [3]})")), Shape(Circle{3}));
    EXPECT_EQ(*read<Shape>(parse_json(R"({"label": "x"})")), Shape(Label{"x"}));
    // A bare string names an alternative without content, so "circle" fails as a unit variant
    // where a struct variant is needed. With two keys the count is at fault before the names are
    // looked at, although neither a nor b is known.
    const ErrorCase cases[] = {
        {"\"circle\"", error_of<Shape>, "invalid type: unit variant, expected struct variant Shape::Circle"},
        {"{\"circle\": 5}", error_of<Shape>, "invalid type: integer `5`, expected struct variant Shape::Circle"},
        {"{\"circle\": {}}", error_of<Shape>, "missing field `radius`"},
        {"{\"label\": 5}", error_of<Shape>, "invalid type: integer `5`, expected a string"},
        {"5", error_of<Shape>, "invalid type: integer `5`, expected string or map"},
        {"{\"a\": 1, \"b\": 2}", error_of<Shape>, "invalid value: map, expected map with a single key"},
        {"{\"empty\": {}}", error_of<Shape>, "invalid type: map, expected unit"},
        {"{\"empty\": {}}", buffered_error_of<Shape>, "(read)"},
        {"\"square\"", error_of<Shape>, "unknown variant `square`, expected one of `circle`, `empty`, `label`"},
    };
    check_errors(cases);
}

TEST(RecordRead, CustomCodec) {
    // Hexadecimal ff, 80 and 00 are 255, 128 and 0.
    EXPECT_EQ(*read<Rgb>(parse_json(R"("#ff8000")")), (Rgb{255, 128, 0}));
    EXPECT_EQ(*read<Rgb>(parse_json("[1, 2, 3]")), (Rgb{1, 2, 3}));
    EXPECT_EQ(error_of<Rgb>("true"), "invalid type: boolean `true`, expected a colour");
    // The message depends on the kind of value: a string that is not a colour is an invalid value,
    // since strings are allowed, while a boolean is an invalid type.
    EXPECT_EQ(error_of<Rgb>(R"("red")"), "invalid value: string \"red\", expected a colour");
    EXPECT_EQ(error_of<Rgb>("[1, 2, 256]"), "invalid value: integer `256`, expected u8");
    EXPECT_EQ(error_of<Doc>(R"({"paper": false})"), "invalid type: boolean `false`, expected a colour");
}

TEST(RecordRead, ThreeStateFields) {
    using Width = Nullable<double>;
    using Label = std::optional<std::optional<std::string>>;
    struct Case {
        const char* json;
        Width width;
        Label label;
    };
    // Label() stands for a missing key and Label(std::optional<std::string>()) for null: the
    // second sets the outer optional and leaves the inner one empty.
    const Case cases[] = {
        {"{}", Width(), Label()},
        {R"({"width": null, "label": "x"})", Width::none(), Label("x")},
        {R"({"width": 2, "label": null})", Width(2.0), Label(std::optional<std::string>())},
        // The array form: null is none, a missing trailing element not set.
        {"[]", Width(), Label()},
        {"[1.5]", Width(1.5), Label()},
        {R"([null, "a"])", Width::none(), Label("a")},
    };
    for (const Case& c : cases) {
        auto got = read<Overrides>(parse_json(c.json));
        ASSERT_TRUE(got) << c.json << ": " << got.error().text();
        EXPECT_EQ(got->width, c.width) << c.json;
        EXPECT_EQ(got->label, c.label) << c.json;
    }
    // Asks for the state directly, so the result does not depend on how Nullable compares not set
    // with none.
    EXPECT_TRUE(read<Overrides>(parse_json(R"({"width": null})"))->width.is_none());
    const ErrorCase errors[] = {
        {R"({"width": "x"})", error_of<Overrides>, "invalid type: string \"x\", expected f64"},
        {R"({"label": 5})", error_of<Overrides>, "invalid type: integer `5`, expected a string"},
        {"[1, \"a\", 0, 4]", error_of<Overrides>, "invalid length 4, expected fewer elements in array"},
    };
    check_errors(errors);
}

TEST(RecordRead, LongArraysInSequenceWhenBuffered) {
    // The elements that fit are read before the length is judged, so a wrong type at the second
    // position hides the surplus third. The Page row has buffered content and eleven elements but
    // keeps the usual message, since its form does not ask for the other one.
    const ErrorCase cases[] = {
        {"[1, 2, 3]", error_of<Span>, "invalid length 3, expected fewer elements in array"},
        {"[1, 2, 3]", buffered_error_of<Span>, "invalid length 3, expected 2 elements in sequence"},
        {"[1, 2]", buffered_error_of<Point1>, "invalid length 2, expected 1 element in sequence"},
        {"[1, 2]", buffered_error_of<Span>, "(read)"},
        // An element that does not read is reported first.
        {"[1, \"x\", 3]", buffered_error_of<Span>, "invalid type: string \"x\", expected u32"},
        // Only records that ask for it.
        {"[5, 1, null, [], false, 0, \"normal\", 2, [0], \"\", 9]", buffered_error_of<Page>,
         "invalid length 11, expected fewer elements in array"},
        // A buffered field, also through a custom codec's form.
        {R"({"plain": [1, 2, 3]})", error_of<Spans>, "invalid length 3, expected fewer elements in array"},
        {R"({"held": [1, 2, 3]})", error_of<Spans>, "invalid length 3, expected 2 elements in sequence"},
        {R"({"range": [1, 2, 3]})", error_of<Spans>, "invalid length 3, expected 2 elements in sequence"},
        {"[1, 2, 3]", error_of<Interval>, "invalid length 3, expected fewer elements in array"},
        {"true", error_of<Interval>, "invalid type: boolean `true`, expected struct Interval"},
    };
    check_errors(cases);
}

TEST(RecordRead, TagAsEnumeration) {
    EXPECT_EQ(*read<Leading>(parse_json(R"({"kind": {"auto": null}})")), Leading(Auto{}));
    EXPECT_EQ(*read<Leading>(parse_json(R"({"value": 3, "kind": {"points": null}})")), Leading(Points{3}));
    EXPECT_EQ(*read<Leading>(parse_json(R"({"kind": "points", "value": 4})")), Leading(Points{4}));
    // A tag given as an object follows the rules of a plain enumeration: one key, and null as its
    // value, or {} in buffered content. The alternative's own rules come after that, so {"points":
    // null} is a valid tag and the error is about the missing value.
    const ErrorCase cases[] = {
        {R"({"kind": {"auto": {}}})", buffered_error_of<Leading>, "(read)"},
        {R"({"kind": {"auto": {}}})", error_of<Leading>, "invalid type: map, expected unit"},
        {R"({"kind": {"auto": 1}})", error_of<Leading>, "invalid type: integer `1`, expected unit"},
        {R"({"kind": {}})", error_of<Leading>, "invalid value: map, expected map with a single key"},
        {R"({"kind": {"auto": null, "points": null}})", error_of<Leading>,
         "invalid value: map, expected map with a single key"},
        {R"({"kind": {"fixed": null}})", error_of<Leading>, "unknown variant `fixed`, expected `auto` or `points`"},
        {R"({"kind": {"points": null}})", error_of<Leading>, "missing field `value`"},
        {R"({"kind": {"auto": null}, "value": 1})", error_of<Leading>,
         "invalid type: integer `1`, expected unit variant Leading::Auto"},
        {R"({"kind": 1, "value": 2})", buffered_error_of<Leading>, "(read)"},
        {R"({"kind": 1, "value": 2})", error_of<Leading>, "invalid type: integer `1`, expected variant identifier"},
        // The array form's tag stays a name.
        {R"([{"auto": null}, null])", error_of<Leading>, "invalid type: map, expected variant identifier"},
        // Without .tag_as_enumeration().
        {R"({"kind": {"manual": null}, "value": 1})", error_of<Kerning>,
         "invalid type: map, expected variant identifier"},
    };
    check_errors(cases);
}

TEST(RecordWrite, OmissionRules) {
    // Only width, blend and inner lack a skip rule, so they are all that a default page writes.
    // or_default() by itself concerns reading and leaves nothing out.
    Page page;
    EXPECT_EQ(*write_compact(page),
              R"({"width":0.0,"blend":"normal","inner":{"count":0,"label":""}})");

    // Moves the skippable fields off the values that hide them, one condition each: not the
    // default, not empty, not false, not zero, not a dash. All ten keys then appear in the order
    // of the form.
    page.tint = 0.25f;
    page.name = "n";
    page.ids = {1};
    page.locked = true;
    page.offset = -1;
    page.columns = 1;
    page.note = "x";
    EXPECT_EQ(*write_compact(page),
              R"({"width":0.0,"tint":0.25,"name":"n","ids":[1],"locked":true,"offset":-1,"blend":"normal",)"
              R"("columns":1,"inner":{"count":0,"label":""},"note":"x"})");

    // What the writers leave out reads back as the same record.
    EXPECT_EQ(*read<Page>(*to_value(Page{})), Page{});
}

TEST(RecordWrite, PrettyTextKeepsDeclarationOrderAndValueTreeSortsKeys) {
    Content group = Group{{Mark{Blend::Screen, Kerning(Metrics{}), 0.5f}}, };
    EXPECT_EQ(*write_pretty(group), R"({
  "type": "group",
  "marks": [
    {
      "blend": "screen",
      "kern": {
        "kind": "metrics"
      },
      "weight": 0.5
    }
  ]
})");
    // marks has no skip rule, so an empty list is written, as [] on one line even in the indented
    // form.
    EXPECT_EQ(*write_pretty(Content(Group{})), "{\n  \"type\": \"group\",\n  \"marks\": []\n}");
    // The tree sorts its keys, so marks comes before type here, while the text writer above puts
    // the tag first.
    auto tree = to_value(group);
    ASSERT_TRUE(tree);
    EXPECT_EQ(*to_compact(*tree), R"({"marks":[{"blend":"screen","kern":{"kind":"metrics"},"weight":0.5}],"type":"group"})");
}

TEST(RecordWrite, TaggedForms) {
    EXPECT_EQ(*write_compact(Content(Unassigned{})), R"({"type":"unassigned"})");
    // scale is written although it equals its default, since Graphic's form gives it no skip rule.
    EXPECT_EQ(*write_compact(Content(Graphic{3, 1.0})), R"({"type":"graphic","asset":3,"scale":1.0})");
    EXPECT_EQ(*write_compact(Kerning(Optical{})), R"({"kind":"optical"})");
    EXPECT_EQ(*write_compact(Kerning(Manual{-1.5})), R"({"kind":"manual","value":-1.5})");
    EXPECT_EQ(*write_compact(Shape(Empty{})), R"("empty")");
    EXPECT_EQ(*write_compact(Shape(Circle{2})), R"({"circle":{"radius":2.0}})");
    EXPECT_EQ(*write_compact(Shape(Label{"a"})), R"({"label":"a"})");
    EXPECT_EQ(*write_compact(Blend::Multiply), R"("multiply")");
    // The empty optional o is left out, and v is written under the key bare.
    EXPECT_EQ(*write_compact(HoldsBare{}), R"({"v":{"bare":0.0}})");
}

TEST(RecordWrite, ThreeStateFieldsLeaveNotSetOut) {
    using LabelSetting = std::optional<std::optional<std::string>>;
    Overrides x;
    EXPECT_EQ(testing::compact(x), "{}");
    // Setting none is an explicit choice and writes null, unlike the untouched width above, which
    // writes nothing.
    x.width = Nullable<double>::none();
    EXPECT_EQ(testing::compact(x), R"({"width":null})");
    EXPECT_EQ(testing::tree(x), R"({"width":null})");
    x.width = 2.5;
    // Assigns an empty inner optional, so the outer one is set and the key appears with null;
    // assigning std::nullopt would clear the outer one and drop the key.
    x.label = std::optional<std::string>();
    x.count = 1;
    EXPECT_EQ(testing::compact(x), R"({"width":2.5,"label":null,"count":1})");
    x.label = "a";
    EXPECT_EQ(testing::pretty(x), "{\n  \"width\": 2.5,\n  \"label\": \"a\",\n  \"count\": 1\n}");
    // The four states cover nothing set, an explicit none, a width of minus zero beside a null
    // label, and ordinary values. Each must come back in the same state, or null and a missing key
    // would have been mixed up.
    const Overrides states[] = {Overrides{}, Overrides{Nullable<double>::none(), std::nullopt, 0},
                                Overrides{Nullable<double>::set(-0.0), LabelSetting(std::optional<std::string>()), 3},
                                x};
    for (const Overrides& o : states) testing::expect_round_trip(o);
    // Outside a record, not set and none are both null.
    EXPECT_EQ(testing::compact(Nullable<double>()), "null");
    EXPECT_EQ(testing::compact(std::vector<Nullable<double>>{Nullable<double>::none(), 1.0}), "[null,1.0]");
}

TEST(RecordWrite, VariantDerivedClassAndCustomCodecForms) {
    // The value 12 comes from Leading's own default constructor; the variant's would have given
    // auto, as on the next line.
    EXPECT_EQ(testing::compact(Leading{}), R"({"kind":"points","value":12.0})");
    EXPECT_EQ(testing::compact(Leading(Auto{})), R"({"kind":"auto"})");
    testing::expect_round_trip(Leading{});
    testing::expect_round_trip(Leading(Auto{}));

    // held and range are buffered fields, but that setting concerns reading alone, so they are
    // written just like plain.
    Spans spans{Span{1, 2}, Span{3, 4}, Interval{-1.5, 2}};
    EXPECT_EQ(testing::compact(spans),
              R"({"plain":{"from":1,"to":2},"held":{"from":3,"to":4},"range":{"lo":-1.5,"hi":2.0}})");
    testing::expect_round_trip(spans);
}

TEST(RecordWrite, MapsWithIntegerKeysInNumericOrder) {
    Doc doc;
    // Given out of order and with different digit counts, so numeric order (2, 10, 100) and text
    // order ("10", "100", "2") can be told apart.
    doc.stories = {{10, Inner{1, "a"}}, {2, Inner{2, "b"}}, {100, Inner{3, "c"}}};
    auto text = write_compact(doc);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("stories":{"2":{"count":2,"label":"b"},"10":{"count":1,"label":"a"},"100":)"),
              std::string::npos)
        << *text;
    // The value tree keeps its own byte order.
    auto tree = to_value(doc);
    ASSERT_TRUE(tree);
    // A reference into the tree, so the tree has to stay alive while the keys are collected.
    const Object& stories = tree->find("stories")->as_object();
    std::vector<std::string> keys;
    for (const auto& [k, v] : stories) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"10", "100", "2"}));
}

TEST(RecordWrite, RoundTripsThroughAllThreeWriters) {
    // Gathers values that are easy to damage on the way: quotes and a line break in a string, the
    // largest signed and unsigned 64-bit integers, text outside ASCII, and doubles from 5e-324 to
    // 1e300. The comparison cannot see the sign of -0.0, since == treats both zeros as equal.
    Doc doc;
    doc.stories = {{7, Inner{1, "a\"b\n"}}, {3, Inner{0, ""}}};
    doc.counters = {{"b", -4}, {"a", 9223372036854775807}};
    doc.items = {Content(Unassigned{}), Content(Graphic{18446744073709551615u, 0.1}),
                 Content(Group{{Mark{}, Mark{Blend::Multiply, Kerning(Manual{1e-7}), 0.3f}}})};
    doc.names = {"x", "ÿ€"};
    doc.margins = {1.5, -0.0, 1e300, 5e-324};
    doc.paper = Rgb{1, 2, 250};
    doc.extra = parse_json(R"({"free": [1, -2, 2.5, null, {"x": "y"}]})");
    doc.shapes = {Shape(Circle{4}), Shape(Empty{}), Shape(Label{""})};

    // Both texts are parsed again from scratch, so each must hold the whole document by itself.
    for (auto text : {write_pretty(doc), write_compact(doc)}) {
        ASSERT_TRUE(text) << text.error().text();
        auto back = read<Doc>(parse_json(*text));
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, doc) << *text;
    }
    // The third way skips text: the value tree goes directly to the reader and must give the same
    // document.
    auto tree = to_value(doc);
    ASSERT_TRUE(tree) << tree.error().text();
    auto back = read<Doc>(*tree);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, doc);
}

TEST(RecordWrite, FloatsAtTheirOwnWidth) {
    Page page;
    // 0.3f is not exactly 0.3. The text shows the short form that gives this float back, while the
    // tree holds the float widened to a double, 0.30000001192092896; written from that double, the
    // text would carry all those digits.
    page.tint = 0.3f;
    auto text = write_compact(page);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("tint":0.3,)"), std::string::npos) << *text;
    auto tree = to_value(page);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->find("tint")->as_f64_exact(), 0.30000001192092896);
    // Narrowing the widened double gives the original float again, so nothing is lost through the
    // tree.
    EXPECT_EQ(*read<Page>(*tree), page);
}

TEST(RecordWrite, NonFiniteNumbersFailNamingTheField) {
    Page page;
    page.width = std::numeric_limits<double>::quiet_NaN();
    const std::string top = "cannot write a number that is not finite in `width`";
    EXPECT_EQ(write_pretty(page).error().text(), top);
    EXPECT_EQ(write_compact(page).error().text(), top);
    EXPECT_EQ(to_value(page).error().text(), top);

    // Only the second mark is at fault, hence index 1 in the path. The path consists of keys and
    // positions alone; the tag "group" does not appear in it.
    Content group = Group{{Mark{}, Mark{Blend::Normal, std::nullopt, -std::numeric_limits<float>::infinity()}}};
    const std::string nested = "cannot write a number that is not finite in `marks.1.weight`";
    EXPECT_EQ(write_pretty(group).error().text(), nested);
    EXPECT_EQ(to_value(group).error().text(), nested);

    Doc doc;
    // The raw value is not described by a form, yet the path still goes on into it and names its
    // second item.
    doc.extra = Value(Array{Value(1), Value(std::numeric_limits<double>::infinity())});
    EXPECT_EQ(write_compact(doc).error().text(), "cannot write a number that is not finite in `extra.1`");
    EXPECT_EQ(to_value(doc).error().text(), "cannot write a number that is not finite in `extra.1`");
}

TEST(RecordWrite, UndeclaredEnumerationValueFails) {
    Page page;
    // An enum class without a stated underlying type uses int, so 9 is a valid value to hold, just
    // one without a name. The writers must report it, since there is no text that would read back
    // to it.
    page.blend = static_cast<Blend>(9);
    const std::string text = "no name is declared for the value 9 of the enumeration Blend";
    EXPECT_EQ(write_compact(page).error().text(), text);
    EXPECT_EQ(to_value(page).error().text(), text);
}

// A long sequence read in runs on threads gives the items, or the first failing
// item's error, that reading it one by one gives; read from a tree handed over,
// the items it read are let go of.
TEST(RecordRead, SequenceOnThreadsAsOneByOne) {
    // 5000 lies beyond the 1000 items, so nothing fails in that round. The others put the failing
    // item first, inside and last; a second bad item 100 places later exists for 0 and 700 but
    // would fall past the end for 999.
    for (const std::size_t bad : {std::size_t{5000}, std::size_t{0}, std::size_t{700}, std::size_t{999}}) {
        SCOPED_TRACE(bad);
        Array items;
        for (std::size_t i = 0; i < 1000; ++i) items.push_back(i == bad || i == bad + 100 ? Value("x") : Value(i));
        const Value tree(items);
        // The ordinary reader sets the result that the threaded one must match, both in its items
        // and in its error text.
        const auto one_by_one = read<std::vector<std::uint64_t>>(tree);
        for (const bool let_go : {false, true}) {
            // A new copy for each round, because a read that lets go of items changes the value it
            // is given.
            Value handed = tree;
            const auto threaded = read_sequence<std::uint64_t>(handed, {.threads = 3, .let_go_of_items = let_go});
            ASSERT_EQ(threaded.has_value(), one_by_one.has_value());
            if (!one_by_one) {
                EXPECT_EQ(threaded.error().text(), one_by_one.error().text());
                // After a failure only the error is compared; which items have been let go of by
                // then is left open.
                continue;
            }
            EXPECT_EQ(*threaded, *one_by_one);
            const Array& left = handed.as_array();
            // Letting go replaces an item with null in its place and does not shorten the array,
            // so positions stay valid.
            EXPECT_EQ(left.size(), 1000u);
            EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const Value& v) { return v.is_null(); }),
                      let_go ? 1000 : 0);
        }
    }
}

// Asked before each item is let go of, on the reading threads, the hook sees
// every item once with its sequence, and the items it answers false for stay.
TEST(RecordRead, SequenceOnThreadsAsksBeforeLettingGo) {
    Array items;
    for (std::uint64_t i = 0; i < 1000; ++i) items.push_back(Value(i));
    // Built from a copy of the array, so that items keeps the original values for the comparison
    // at the end.
    Value handed{Array(items)};
    std::mutex mutex;
    std::vector<std::uint64_t> seen;
    bool other_list = false;
    // A named object because the options take only its address; it has to outlive the read.
    const std::function<bool(const Array&, const Value&)> keep_multiples_of_seven =
        [&](const Array& list, const Value& item) {
            // The hook runs on the reading threads, possibly several at once, and both the vector
            // and the flag are shared between those calls.
            const std::lock_guard lock(mutex);
            // Compares addresses, not contents: the hook must be given the very array inside
            // handed, not a copy with equal items.
            other_list = other_list || &list != &handed.as_array();
            seen.push_back(item.as_u64());
            // false keeps the item: 14 is divisible by seven and stays, 15 is not and is replaced
            // with null.
            return item.as_u64() % 7 != 0;
        };
    ReadOptions options{.threads = 3, .let_go_of_items = true};
    options.before_letting_go = &keep_multiples_of_seven;
    const auto read = read_sequence<std::uint64_t>(handed, options);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(other_list);
    // The threads call the hook in no fixed order, so the numbers are sorted before comparing.
    // Equality with 0 to 999 then shows both that no item was missed and that none was asked about
    // twice.
    std::ranges::sort(seen);
    std::vector<std::uint64_t> all(1000);
    std::iota(all.begin(), all.end(), std::uint64_t{0});
    EXPECT_EQ(seen, all);
    for (std::uint64_t i = 0; i < 1000; ++i) {
        // 0 counts as a multiple of seven, so the very first item is among those that stay.
        EXPECT_EQ(handed.as_array()[i], i % 7 == 0 ? items[i] : Value()) << i;
    }
}

}  // namespace
}  // namespace base::json
