/*
 * Tests Color as a value type: reading hex text and names, writing hex, converting to RGB and
 * CMYK, and interpolating. Conversions that involve CMYK depend on the active engine, so those
 * tests use a fixture that restores the default, and they switch to device CMYK where they need
 * exact numbers.
 */
#include "color/color.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "color/cms/cms.hpp"
#include "color/tests/color_printer.hpp"

namespace {

using velmora_color::Color;

TEST(ColorFromHex, Texts) {
    // Colours are compared exactly, so the expected values use the same division by 255.
    const float ab = 0xab / 255.0f, cd = 0xcd / 255.0f, ef = 0xef / 255.0f;
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    // Outer white space is trimmed, including the Unicode spaces U+00A0 and U+3000. Three digits
    // are doubled, so A becomes AA, and only 3, 6 or 8 digits are accepted. A name must come
    // without "#", and "gray" is not among the known ones.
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

// Restores the default colour settings when a test ends.
struct DefaultEngine : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(velmora_color::cms::set_active({})); }
    void TearDown() override { ASSERT_TRUE(velmora_color::cms::set_active({})); }
};

using ColorDisplay = DefaultEngine;

TEST_F(ColorDisplay, HexText) {
    // Each channel is clamped and then rounded: 1.2 gives ff, -0.1 gives 00, and 0.5 * 255 = 127.5
    // rounds up to 128, which is 80 in hex.
    EXPECT_EQ(Color::rgb(1.2f, -0.1f, 0.5f).to_hex(), "#ff0080");
    EXPECT_EQ(Color::gray(0.5f).to_hex(), "#808080");
    EXPECT_EQ(Color::from_hex("#1a2b3c")->to_hex(), "#1a2b3c");
    // NaN has no place in a byte and is written as 00.
    EXPECT_EQ(Color::rgb(NAN, 0, 1).to_hex(), "#0000ff");
}

TEST_F(ColorDisplay, ToRgb) {
    // Gray becomes 1 - k without clamping, so 1.5 gives -0.5. Clamping is left to to_hex, which
    // writes the same colour as 000000.
    EXPECT_EQ(Color::gray(1.5f).to_rgb(), (std::array<float, 3>{-0.5f, -0.5f, -0.5f}));
    EXPECT_EQ(Color::gray(1.5f).to_hex(), "#000000");
    EXPECT_EQ(Color::rgb(1.5f, 0, -1).to_rgb(), (std::array<float, 3>{1.5f, 0, -1}));
    // Through the press model, blank paper is white and full black is dark.
    const auto paper = Color::cmyk(0, 0, 0, 0).to_rgb();
    for (float v : paper) EXPECT_NEAR(v, 1.0f, 1e-3f);
    // Only an upper bound, as solid black ink in the press model still reflects some light.
    EXPECT_LT(Color::cmyk(0, 0, 0, 1).to_rgb()[1], 0.3f);

    ASSERT_TRUE(velmora_color::cms::set_active({.cmyk = "Device CMYK (uncalibrated)"}));
    EXPECT_EQ(Color::cmyk(0, 0, 0, 1).to_rgb(), (std::array<float, 3>{0, 0, 0}));
    // Device CMYK gives exact values: half cyan leaves red at 1 - 0.5 and the other channels at 1.
    EXPECT_EQ(Color::cmyk(0.5f, 0, 0, 0).to_rgb(), (std::array<float, 3>{0.5f, 1, 1}));
}

TEST_F(ColorDisplay, ManagedCmyk) {
    using velmora_color::cms::Intent;
    // Gray goes to black ink alone and CMYK passes through unchanged, so both results are exact
    // even with the press model active.
    EXPECT_EQ(Color::gray(0.4f).to_cmyk_managed(Intent::Perceptual), (std::array<float, 4>{0, 0, 0, 0.4f}));
    EXPECT_EQ(Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f).to_cmyk_managed(Intent::Perceptual),
              (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    ASSERT_TRUE(velmora_color::cms::set_active({.cmyk = "Device CMYK (uncalibrated)"}));
    EXPECT_EQ(Color::rgb(1, 0, 0).to_cmyk_managed(Intent::RelativeColorimetric), (std::array<float, 4>{0, 1, 1, 0}));
}

TEST_F(ColorDisplay, Lerp) {
    // Gray 0.2 counts as CMYK with K 0.2 when mixed with CMYK, so halfway gives C 0.5 and K 0.1,
    // in either argument order.
    EXPECT_EQ(Color::lerp(Color::gray(0.2f), Color::cmyk(1, 0, 0, 0), 0.5f), Color::cmyk(0.5f, 0, 0, 0.1f));
    EXPECT_EQ(Color::lerp(Color::cmyk(1, 0, 0, 0), Color::gray(0.2f), 0.5f), Color::cmyk(0.5f, 0, 0, 0.1f));
    // The parameter is not limited to 0..1: at 2 the step from 0 to 0.5 is taken twice and gives
    // 1.
    EXPECT_EQ(Color::lerp(Color::cmyk(0, 0, 0, 0), Color::cmyk(0.5f, 0, 0, 0), 2), Color::cmyk(1, 0, 0, 0));
    EXPECT_EQ(Color::lerp(Color::gray(0.25f), Color::gray(0.75f), 0.5f), Color::gray(0.5f));
    // RGB and gray meet in RGB. Gray 0 is white there, so halfway from black is 0.5.
    EXPECT_EQ(Color::lerp(Color::rgb(0, 0, 0), Color::gray(0), 0.5f), Color::rgb(0.5f, 0.5f, 0.5f));
}

}  // namespace
