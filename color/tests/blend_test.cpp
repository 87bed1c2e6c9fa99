/*
 * Checks the text forms of blend modes in both directions. A table of free spellings goes through
 * BlendMode::parse, and then each mode's own label and JSON name is parsed back to the mode it
 * came from.
 */
#include "color/blend.hpp"

#include <gtest/gtest.h>

#include "color/tests/color_printer.hpp"

namespace {

using velmora_color::blend::BlendMode;

TEST(BlendModeParse, FreeText) {
    struct Case {
        const char* text;
        std::optional<BlendMode> expected;
    };
    // Case, spaces, hyphens and underscores are ignored, even between letters. A tab or a full
    // stop makes the text unknown, and so does half of a name such as "burn".
    const Case cases[] = {
        {"Color Burn", BlendMode::ColorBurn}, {"color-burn", BlendMode::ColorBurn}, {"COLOR_BURN", BlendMode::ColorBurn},
        {"colorburn", BlendMode::ColorBurn},  {"ColorBurn", BlendMode::ColorBurn},  {"hard light", BlendMode::HardLight},
        {"Hard-Light", BlendMode::HardLight}, {"  normal ", BlendMode::Normal},     {"n o r m a l", BlendMode::Normal},
        {"color", BlendMode::Color},          {"", std::nullopt},                   {"colour", std::nullopt},
        {"multiply.", std::nullopt},          {"\tmultiply", std::nullopt},         {"burn", std::nullopt},
        {"dodge", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BlendMode::parse(c.text), c.expected) << "'" << c.text << "'";
}

TEST(BlendModeParse, EveryLabelAndJsonNameParsesBack) {
    // The cast covers the values 0 to 15, so a mode numbered 16 or higher goes untested until this
    // bound is raised.
    for (int i = 0; i < 16; ++i) {
        const BlendMode mode(static_cast<BlendMode::Value>(i));
        EXPECT_EQ(BlendMode::parse(mode.label()), mode) << mode.label();
        EXPECT_EQ(BlendMode::parse(mode.json_name()), mode) << mode.json_name();
    }
    EXPECT_EQ(BlendMode(BlendMode::SoftLight).label(), "Soft Light");
}

}  // namespace
