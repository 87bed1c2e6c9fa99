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

TEST(ColorFromHex, Texts) {
    const float ab = 0xab / 255.0f, cd = 0xcd / 255.0f, ef = 0xef / 255.0f;
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    const Case cases[] = {
        {"  #ABC ", Color::rgb(0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f)},
        {"abcdef", Color::rgb(ab, cd, ef)},
        {"#abcdef", Color::rgb(ab, cd, ef)},
        {"#abcdef80", Color::rgb(ab, cd, ef)},
        {"\u00A0#fff\u3000", Color::rgb(1, 1, 1)},
        {"Green", Color::rgb(0, 0.5019608f, 0)},
        {"GREEN", Color::rgb(0, 0.5019608f, 0)},
        {" red ", Color::rgb(1, 0, 0)},
        {"Blue", Color::rgb(0, 0, 1)},
        {"black", Color::rgb(0, 0, 0)},
        {"WHITE", Color::rgb(1, 1, 1)},
        {"#abcd", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"##abc", std::nullopt},
        {"#red", std::nullopt},
        {"gray", std::nullopt},
        {"#12345g", std::nullopt},
        {"#12\u00e9", std::nullopt},   // 4 bytes
    };
    for (const auto& c : cases) EXPECT_EQ(Color::from_hex(c.text), c.expected) << "'" << c.text << "'";
    // The alpha pair of eight digits is not read at all.
    EXPECT_EQ(Color::from_hex("#123456zz"), Color::rgb(0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f));
}

TEST(ColorJson, ReadsObjectAndArrayForms) {
    struct Case {
        const char* text;
        bool buffered;
        Color expected;
    };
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
        EXPECT_TRUE(got.error().starts_with("invalid value: ")) << got.error();
        EXPECT_TRUE(got.error().ends_with("expected f32")) << got.error();
    }
}

TEST(ColorJson, WritesModelFirstAndShortestFloats) {
    EXPECT_EQ(compact(Color::rgb(1, 0, 0)), R"({"model":"rgb","r":1.0,"g":0.0,"b":0.0})");
    EXPECT_EQ(compact(Color::gray(0.5f)), R"({"model":"gray","k":0.5})");
    EXPECT_EQ(compact(Color::rgb(0, 0.5019608f, 0)), R"({"model":"rgb","r":0.0,"g":0.5019608,"b":0.0})");
    EXPECT_EQ(compact(Color::cmyk(0.1f, 0, 0, 1)), R"({"model":"cmyk","c":0.1,"m":0.0,"y":0.0,"k":1.0})");
    // A value tree widens the floats and sorts the keys.
    const auto tree = base::json::to_value(Color::cmyk(0.1f, 0, 0, 1));
    ASSERT_TRUE(tree);
    EXPECT_EQ(base::json::to_compact(*tree).value(),
              R"({"c":0.10000000149011612,"k":1.0,"m":0.0,"model":"cmyk","y":0.0})");
    // What is written reads back.
    for (const Color& c : {Color::rgb(0.25f, 1e-7f, 3.4028234e38f), Color::cmyk(-1, 2, 0.3f, 0), Color::gray(0.7f)}) {
        EXPECT_EQ(read_json<Color>(compact(c)), c);
    }
}

// Restores the default colour settings when a test ends.
struct DefaultEngine : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(velmora_color::cms::set_active({})); }
    void TearDown() override { ASSERT_TRUE(velmora_color::cms::set_active({})); }
};

using ColorDisplay = DefaultEngine;

TEST_F(ColorDisplay, HexText) {
    EXPECT_EQ(Color::rgb(1.2f, -0.1f, 0.5f).to_hex(), "#ff0080");
    EXPECT_EQ(Color::gray(0.5f).to_hex(), "#808080");
    EXPECT_EQ(Color::from_hex("#1a2b3c")->to_hex(), "#1a2b3c");
    EXPECT_EQ(Color::rgb(NAN, 0, 1).to_hex(), "#0000ff");
}

TEST_F(ColorDisplay, ToRgb) {
    EXPECT_EQ(Color::gray(1.5f).to_rgb(), (std::array<float, 3>{-0.5f, -0.5f, -0.5f}));
    EXPECT_EQ(Color::gray(1.5f).to_hex(), "#000000");
    EXPECT_EQ(Color::rgb(1.5f, 0, -1).to_rgb(), (std::array<float, 3>{1.5f, 0, -1}));
    // Through the press model, blank paper is white and full black is dark.
    const auto paper = Color::cmyk(0, 0, 0, 0).to_rgb();
    for (float v : paper) EXPECT_NEAR(v, 1.0f, 1e-3f);
    EXPECT_LT(Color::cmyk(0, 0, 0, 1).to_rgb()[1], 0.3f);

    ASSERT_TRUE(velmora_color::cms::set_active({.cmyk = "Device CMYK (uncalibrated)"}));
    EXPECT_EQ(Color::cmyk(0, 0, 0, 1).to_rgb(), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(Color::cmyk(0.5f, 0, 0, 0).to_rgb(), (std::array<float, 3>{0.5f, 1, 1}));
}

TEST_F(ColorDisplay, ManagedCmyk) {
    using velmora_color::cms::Intent;
    EXPECT_EQ(Color::gray(0.4f).to_cmyk_managed(Intent::Perceptual), (std::array<float, 4>{0, 0, 0, 0.4f}));
    EXPECT_EQ(Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f).to_cmyk_managed(Intent::Perceptual),
              (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    ASSERT_TRUE(velmora_color::cms::set_active({.cmyk = "Device CMYK (uncalibrated)"}));
    EXPECT_EQ(Color::rgb(1, 0, 0).to_cmyk_managed(Intent::RelativeColorimetric), (std::array<float, 4>{0, 1, 1, 0}));
}

TEST_F(ColorDisplay, Lerp) {
    EXPECT_EQ(Color::lerp(Color::gray(0.2f), Color::cmyk(1, 0, 0, 0), 0.5f), Color::cmyk(0.5f, 0, 0, 0.1f));
    EXPECT_EQ(Color::lerp(Color::cmyk(1, 0, 0, 0), Color::gray(0.2f), 0.5f), Color::cmyk(0.5f, 0, 0, 0.1f));
    EXPECT_EQ(Color::lerp(Color::cmyk(0, 0, 0, 0), Color::cmyk(0.5f, 0, 0, 0), 2), Color::cmyk(1, 0, 0, 0));
    EXPECT_EQ(Color::lerp(Color::gray(0.25f), Color::gray(0.75f), 0.5f), Color::gray(0.5f));
    EXPECT_EQ(Color::lerp(Color::rgb(0, 0, 0), Color::gray(0), 0.5f), Color::rgb(0.5f, 0.5f, 0.5f));
}

}  // namespace
