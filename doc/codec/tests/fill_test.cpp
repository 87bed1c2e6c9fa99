/*
 * Checks how fills and text wraps are read from JSON and written back, mostly by passing a literal
 * through the reader and comparing the text that comes out. Going through text shows what the
 * reader normalizes: integers come back as floats, unknown keys vanish and keys take a fixed
 * order. The two types differ in what they omit: a fill leaves out absent gradient fields, while a
 * text wrap writes all its keys. Refused input is compared by its full error message.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "base/testing/json_testing.hpp"
#include "doc/item/fill.hpp"

namespace {

using namespace velmora_doc::item;
using base::json::testing::compact;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;

TEST(FillJson, EmptyFillAndSwatchFills) {
    EXPECT_EQ(Fill::none(), Fill{});
    EXPECT_EQ(compact(Fill::none()), R"({"swatch":"[None]","tint":1.0,"overprint":false})");
    for (bool buffered : {false, true}) EXPECT_EQ(read_json<Fill>("{}", buffered), Fill::none());

    // The name is stored as given, with no check that such a swatch exists; tint and overprint
    // stay at their defaults.
    const Fill named = Fill::from_swatch("No Such Swatch");
    EXPECT_EQ(named.swatch, "No Such Swatch");
    EXPECT_EQ(compact(named), R"({"swatch":"No Such Swatch","tint":1.0,"overprint":false})");
}

TEST(FillJson, GradientFieldsAreWrittenOnlyWhenPresent) {
    struct Case {
        std::string_view text;
        std::string_view written;
    };
    // A null angle reads as absent and is not written, whereas 0 is a real angle and comes back as
    // 0.0. Presence decides, not the value. The last case fills swatch and tint by position and
    // leaves the rest at default.
    const Case cases[] = {
        {R"({"gradientAngle": null})", R"({"swatch":"[None]","tint":1.0,"overprint":false})"},
        {R"({"gradientAngle": 0})", R"({"swatch":"[None]","tint":1.0,"gradientAngle":0.0,"overprint":false})"},
        // Both are kept; the vector wins when drawn.
        {R"({"gradientVector": [0, 0, 100, 50], "gradientAngle": 45, "swatch": "G", "overprint": true})",
         R"({"swatch":"G","tint":1.0,"gradientAngle":45.0,"gradientVector":[0.0,0.0,100.0,50.0],"overprint":true})"},
        {R"({"tint": 1})", R"({"swatch":"[None]","tint":1.0,"overprint":false})"},
        {R"({"tint": 0.3, "x": [1]})", R"({"swatch":"[None]","tint":0.3,"overprint":false})"},
        {R"(["[Black]", 0.5])", R"({"swatch":"[Black]","tint":0.5,"overprint":false})"},
    };
    for (const Case& c : cases) EXPECT_EQ(reread<Fill>(c.text), c.written) << c.text;
}

TEST(FillJson, RefusedFills) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // The six-element array has valid values in its first five places, including null for both
    // optional gradient fields, so only the extra element can cause the error. The swatch is not
    // optional, so null is refused there.
    const Case cases[] = {
        {R"({"gradientVector": [0, 0, 100]})", "invalid length 3, expected an array of length 4"},
        {R"({"swatch": null})", "invalid type: null, expected a string"},
        {R"(["a", 1, null, null, false, 6])", "invalid length 6, expected fewer elements in array"},
        {"true", "invalid type: boolean `true`, expected struct Fill"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<Fill>(c.text), c.error) << c.text;
}

TEST(TextWrapJson, DefaultsNamesAndErrors) {
    EXPECT_EQ(read_json<TextWrap>("{}"), TextWrap{});
    EXPECT_EQ(compact(TextWrap{}), R"({"mode":"none","offsets":[0.0,0.0,0.0,0.0],"invert":false,"side":"bothSides"})");
    // The input order is mode, side, invert, offsets; the output order is the record's own, and
    // the unknown "q" is gone.
    EXPECT_EQ(reread<TextWrap>(R"({"mode": "jumpToNextColumn", "side": "largestArea", "invert": true, "q": 1,)"
                               R"( "offsets": [1, 2, 3, 4]})"),
              R"({"mode":"jumpToNextColumn","offsets":[1.0,2.0,3.0,4.0],"invert":true,"side":"largestArea"})");
    // A mode may also be given as an object with one key and a null value. It is written back as a
    // plain string.
    EXPECT_EQ(reread<TextWrap>(R"({"mode": {"contour": null}, "side": "towardsSpine"})"),
              R"({"mode":"contour","offsets":[0.0,0.0,0.0,0.0],"invert":false,"side":"towardsSpine"})");

    // Names match by exact case, and the message lists the accepted ones in order, so adding or
    // renaming a mode changes this text.
    EXPECT_EQ(read_error<TextWrap>(R"({"mode": "Contour"})"),
              "unknown variant `Contour`, expected one of `none`, `boundingBox`, `contour`, `jumpObject`, "
              "`jumpToNextColumn`");
    EXPECT_EQ(read_error<TextWrap>(R"({"side": "both"})"),
              "unknown variant `both`, expected one of `bothSides`, `rightSide`, `leftSide`, `towardsSpine`, "
              "`awayFromSpine`, `largestArea`");
    EXPECT_EQ(read_error<TextWrap>(R"({"offsets": 4})"), "invalid type: integer `4`, expected an array of length 4");
    EXPECT_EQ(read_error<TextWrap>(R"(["none", [0, 0, 0, 0], false, "bothSides", 1])"),
              "invalid length 5, expected fewer elements in array");
}

}  // namespace
