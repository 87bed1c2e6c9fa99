/*
 * Checks the JSON of colours, where a model tag decides which components are expected. The reader
 * is run both plainly and on buffered content, because the two differ in the tags they accept.
 * Most failures are compared by their exact message. The writing test covers direct output and a
 * value tree, then reads its direct output back to show that no float changes on the way.
 */
#include "color/color.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/json_testing.hpp"
#include "color/cms/cms.hpp"
#include "color/tests/color_printer.hpp"

namespace {

using velmora_color::Color;
using base::json::testing::read_json;
using base::json::testing::compact;

TEST(ColorJson, ReadsObjectAndArrayForms) {
    struct Case {
        const char* text;
        bool buffered;
        Color expected;
    };
    // The tag may stand anywhere in an object, and keys the model does not use are ignored, such
    // as `c` in a gray. Components are not clamped: 255 and -2 come through as given. Buffered
    // content also takes the tag as an index in the order rgb, cmyk, gray, so `[2, 0.5]` is a gray
    // of 0.5.
    const Case cases[] = {
        {R"(["cmyk", 0, 1, 1, 0])", false, Color::cmyk(0, 1, 1, 0)},
        {R"({"k": 0.3, "model": "gray"})", false, Color::gray(0.3f)},
        {R"({"model": "gray", "k": 0.3, "c": 1})", false, Color::gray(0.3f)},
        {R"({"model": "rgb", "r": 255, "g": -2, "b": 0.5})", false, Color::rgb(255, -2, 0.5f)},
        {R"({"model": 1, "c": 0, "m": 1, "y": 1, "k": 0})", true, Color::cmyk(0, 1, 1, 0)},
        {R"([2, 0.5])", true, Color::gray(0.5f)},
        {R"({"model": "rgb", "r": 3.4028234e38, "g": 0, "b": 0})", false, Color::rgb(3.4028234e38f, 0, 0)},
    };
    for (const auto& c : cases) {
        const auto got = read_json<Color>(c.text, c.buffered);
        ASSERT_TRUE(got) << c.text << ": " << got.error();
        EXPECT_EQ(*got, c.expected) << c.text;
    }
}

TEST(ColorJson, ReadingErrors) {
    struct Case {
        const char* text;
        bool buffered;
        const char* error;
    };
    // An index as the tag is refused without buffering, and with it 3 is out of range because
    // there are three models. Model names are case sensitive. A short array is measured without
    // its tag: `["rgb", 1, 0]` has length 2, not 3.
    const Case cases[] = {
        {R"({"r": 1, "g": 0, "b": 0})", false, "missing field `model`"},
        {R"([])", false, "missing field `model`"},
        {R"({"model": "RGB", "r": 1, "g": 0, "b": 0})", false,
         "unknown variant `RGB`, expected one of `rgb`, `cmyk`, `gray`"},
        {R"({"model": 1, "c": 0, "m": 1, "y": 1, "k": 0})", false,
         "invalid type: integer `1`, expected variant identifier"},
        {R"({"model": 3, "k": 0})", true, "invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {R"({"model": true, "k": 0})", true, "invalid type: boolean `true`, expected variant identifier"},
        {R"("#ff0000")", false, "invalid type: string \"#ff0000\", expected internally tagged enum Color"},
        {R"(5)", false, "invalid type: integer `5`, expected internally tagged enum Color"},
        {R"({"model": "rgb", "r": 1, "g": 0})", false, "missing field `b`"},
        {R"({"model": "cmyk", "c": 1, "m": "0", "y": 0, "k": 0})", false,
         "invalid type: string \"0\", expected f32"},
        {R"(["gray"])", false, "invalid length 0, expected struct variant Color::Gray with 1 element"},
        {R"(["rgb", 1, 0])", false, "invalid length 2, expected struct variant Color::Rgb with 3 elements"},
        {R"(["cmyk", 1])", false, "invalid length 1, expected struct variant Color::Cmyk with 4 elements"},
    };
    for (const auto& c : cases) {
        const auto got = read_json<Color>(c.text, c.buffered);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.error) << c.text;
    }
    // Too many components count the components given, from a value tree and
    // from buffered content alike.
    const Case too_long[] = {
        {R"(["gray", 0.2, 0.3])", false, "invalid length 2, expected 1 element in sequence"},
        {R"(["rgb", 1, 0, 0, 0])", false, "invalid length 4, expected 3 elements in sequence"},
        {R"(["cmyk", 0, 0, 0, 0, 1, 1])", false, "invalid length 6, expected 4 elements in sequence"},
        {R"([2, 0.2, 0.3])", true, "invalid length 2, expected 1 element in sequence"},
        {R"(["rgb", 1, 0, 0, 0])", true, "invalid length 4, expected 3 elements in sequence"},
    };
    // The wording differs from that for short arrays: a short one names the struct variant, a long
    // one gives just the number of elements expected.
    for (const auto& c : too_long) {
        const auto got = read_json<Color>(c.text, c.buffered);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.error) << c.text;
    }
}

TEST(ColorJson, NumbersBeyondTheFloatRangeAreRefused) {
    // They would become infinity and could not be written again.
    for (const char* text : {R"({"model": "gray", "k": 1e39})", R"(["rgb", 0, -4e38, 0])",
                             R"({"model": "gray", "k": 100000000000000000000000000000000000000000})"}) {
        const auto got = read_json<Color>(text);
        ASSERT_FALSE(got) << text;
        // Only the two ends of the message are compared, so the way the number itself is printed
        // is left open.
        EXPECT_TRUE(got.error().starts_with("invalid value: ")) << got.error();
        EXPECT_TRUE(got.error().ends_with("expected f32")) << got.error();
    }
}

TEST(ColorJson, WritesModelFirstAndShortestFloats) {
    EXPECT_EQ(compact(Color::rgb(1, 0, 0)), R"({"model":"rgb","r":1.0,"g":0.0,"b":0.0})");
    EXPECT_EQ(compact(Color::gray(0.5f)), R"({"model":"gray","k":0.5})");
    // The shortest digits that give back the same float are written, not the longer expansion of
    // its value as a double.
    EXPECT_EQ(compact(Color::rgb(0, 0.5019608f, 0)), R"({"model":"rgb","r":0.0,"g":0.5019608,"b":0.0})");
    EXPECT_EQ(compact(Color::cmyk(0.1f, 0, 0, 1)), R"({"model":"cmyk","c":0.1,"m":0.0,"y":0.0,"k":1.0})");
    // A value tree widens the floats and sorts the keys.
    const auto tree = base::json::to_value(Color::cmyk(0.1f, 0, 0, 1));
    ASSERT_TRUE(tree);
    // 0.1f is not exactly 0.1, and once widened to a double it needs the digits
    // 0.10000000149011612. Here `model` is sorted in among the components instead of coming first.
    EXPECT_EQ(base::json::to_compact(*tree).value(),
              R"({"c":0.10000000149011612,"k":1.0,"m":0.0,"model":"cmyk","y":0.0})");
    // What is written reads back.
    for (const Color& c : {Color::rgb(0.25f, 1e-7f, 3.4028234e38f), Color::cmyk(-1, 2, 0.3f, 0), Color::gray(0.7f)}) {
        // The comparison uses the colour's own equality, and the samples include a tiny value, one
        // close to the float limit, and components outside 0 to 1.
        EXPECT_EQ(read_json<Color>(compact(c)), c);
    }
}

}  // namespace
