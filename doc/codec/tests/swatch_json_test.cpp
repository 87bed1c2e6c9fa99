/*
 * Checks that colour swatches survive being written to JSON and read back, and which other input
 * forms and errors the reader has. One test compares exact text and sends the default swatches
 * through compact and read_json; the other covers array forms, numbers for names and a table of
 * error messages.
 */
#include "color/swatch.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/json_testing.hpp"
#include "color/tests/color_printer.hpp"

namespace {

using velmora_color::Color;
using velmora_color::swatch::ColorType;
using velmora_color::swatch::Swatch;
using velmora_color::swatch::SwatchValue;
using base::json::testing::read_json;
using base::json::testing::compact;
namespace swatch = velmora_color::swatch;

TEST(SwatchJson, ReadsWithDefaultsAndWritesBack) {
    // The input puts color_type ahead of kind and leaves out the flags. The written text has kind
    // first and spells out locked and named as false.
    const auto s = read_json<Swatch>(R"({"name": "Red", "value": {"color_type": "spot", "kind": "color",
                                     "color": {"model": "rgb", "r": 1, "g": 0, "b": 0}}})");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(*s, (Swatch{"Red", SwatchValue{SwatchValue::Color{Color::rgb(1, 0, 0), ColorType::Spot}}}));
    EXPECT_EQ(compact(*s),
              R"({"name":"Red","value":{"kind":"color","color":{"model":"rgb","r":1.0,"g":0.0,"b":0.0},)"
              R"("color_type":"spot"},"locked":false,"named":false})");

    // A false hidden flag does not appear in the text above, so this round trip shows that a true
    // one is written.
    Swatch hidden = *s;
    hidden.hidden = true;
    EXPECT_EQ(read_json<Swatch>(compact(hidden)), hidden);

    for (const auto& original : swatch::default_swatches()) {
        EXPECT_EQ(read_json<Swatch>(compact(original)), original) << original.name;
    }
}

TEST(SwatchJson, OtherForms) {
    // Arrays of fields, the kind given as an array tag, and the colour model by number in buffered content.
    const auto tint = read_json<Swatch>(R"(["Tint", ["tint", "[Black]", 0.5]])");
    ASSERT_TRUE(tint) << tint.error();
    EXPECT_EQ(tint->value, (SwatchValue{SwatchValue::Tint{"[Black]", 0.5f}}));
    // The 2 selects the gray model and 0.25 is its value.
    const auto numbered = read_json<Swatch>(R"({"name": "N", "value": {"kind": "paper", "color": [2, 0.25]}})");
    ASSERT_TRUE(numbered) << numbered.error();
    EXPECT_EQ(numbered->value, (SwatchValue{SwatchValue::Paper{Color::gray(0.25f)}}));
    // Model 1 is cmyk, followed by its four components, so the final 1 is black. The spot name may
    // carry an empty map here.
    const auto typed = read_json<Swatch>(
        R"({"name": "S", "value": {"kind": "color", "color": [1, 0, 0, 0, 1], "color_type": {"spot": {}}}})");
    ASSERT_TRUE(typed) << typed.error();
    EXPECT_EQ(typed->value, (SwatchValue{SwatchValue::Color{Color::cmyk(0, 0, 0, 1), ColorType::Spot}}));
    // The none kind ignores color altogether, even with a value that is no colour.
    const auto none = read_json<Swatch>(R"({"name": "X", "value": {"kind": "none", "color": 5}, "extra": 1})");
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(none->value, SwatchValue{SwatchValue::None{}});

    struct Case {
        const char* text;
        const char* error;
    };
    // The flags have defaults, but name, value and each kind's own fields do not. A swatch has
    // five fields in array form, so the sixth value in the last row is one too many.
    const Case cases[] = {
        {R"({"value": {"kind": "none"}})", "missing field `name`"},
        {R"({"name": "A"})", "missing field `value`"},
        {R"({"name": "A", "value": {"color": [2, 0]}})", "missing field `kind`"},
        {R"({"name": "A", "value": {"kind": "colour"}})",
         "unknown variant `colour`, expected one of `none`, `paper`, `registration`, `color`, `tint`, `gradient`"},
        {R"({"name": "A", "value": {"kind": "color", "color": ["gray", 1]}})", "missing field `color_type`"},
        {R"({"name": "A", "value": {"kind": "tint", "base": "B"}})", "missing field `tint`"},
        {R"({"name": "A", "value": {"kind": "color", "color": ["gray", 1], "color_type": "global"}})",
         "unknown variant `global`, expected `process` or `spot`"},
        {R"({"name": "A", "value": "none"})", "invalid type: string \"none\", expected internally tagged enum SwatchValue"},
        {R"("A")", "invalid type: string \"A\", expected struct Swatch"},
        {R"(["A", ["none"], false, false, false, false])", "invalid length 6, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        const auto got = read_json<Swatch>(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.error) << c.text;
    }
}

}  // namespace
