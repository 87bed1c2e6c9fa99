/*
 * Checks the built-in swatch list, the names made from CMYK amounts, tinting, and finding a
 * swatch's colour by name. The resolution tests build lists in which a tint swatch refers to its
 * base by name, then check how a lookup follows those names and multiplies the tints on the way.
 * An empty optional is the expected answer when a name leads to no colour.
 */
#include "color/swatch.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "color/tests/color_printer.hpp"

namespace {

using velmora_color::Color;
using velmora_color::swatch::ColorType;
using velmora_color::swatch::Swatch;
using velmora_color::swatch::SwatchValue;
namespace swatch = velmora_color::swatch;

Swatch tint_swatch(std::string name, std::string base, float tint) {
    return Swatch{std::move(name), SwatchValue{SwatchValue::Tint{std::move(base), tint}}};
}

Swatch colour_swatch(std::string name, Color color) {
    return Swatch{std::move(name), SwatchValue{SwatchValue::Color{color, ColorType::Process}}};
}

TEST(Swatch, DefaultSwatches) {
    const auto all = swatch::default_swatches();
    ASSERT_EQ(all.size(), 13u);
    EXPECT_EQ(all.front().name, "[None]");
    EXPECT_EQ(all.back().name, "C=100 M=90 Y=10 K=0");
    EXPECT_EQ(all[10].name, "C=15 M=100 Y=100 K=0");
    EXPECT_EQ(all[11].name, "C=75 M=5 Y=100 K=0");
    // Indices 0 to 3 must be both locked and named, and from index 4 on neither, so the order of
    // the list matters as well as its content.
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].locked, i < 4) << all[i].name;
        EXPECT_EQ(all[i].named, i < 4) << all[i].name;
        EXPECT_FALSE(all[i].hidden);
    }
}

TEST(Swatch, CmykNames) {
    // 12.5 becomes 13 here and -12.5 becomes -13 below, so halves round away from zero; rounding
    // to even would give 12.
    EXPECT_EQ(swatch::cmyk_name(0.125f, 0.375f, 0, 1), "C=13 M=38 Y=0 K=100");
    // Amounts above 1 are not clamped to 100.
    EXPECT_EQ(swatch::cmyk_name(1.5f, 0, 0, 0), "C=150 M=0 Y=0 K=0");
    // NaN is written as 0, and a value too large for a 32-bit int stops at its maximum.
    EXPECT_EQ(swatch::cmyk_name(-0.125f, NAN, 1e30f, 0.005f), "C=-13 M=0 Y=2147483647 K=1");
}

TEST(Swatch, ApplyTint) {
    // RGB moves towards white: 1 - (1 - 0.2) * 0.5 = 0.6. CMYK and gray amounts are multiplied by
    // the tint instead.
    EXPECT_EQ(swatch::apply_tint(Color::rgb(0.2f, 0.4f, 1), 0.5f), Color::rgb(0.6f, 0.7f, 1));
    EXPECT_EQ(swatch::apply_tint(Color::cmyk(1, 0.5f, 0, 1), 0.5f), Color::cmyk(0.5f, 0.25f, 0, 0.5f));
    EXPECT_EQ(swatch::apply_tint(Color::gray(0.8f), 0.5f), Color::gray(0.4f));
    // Tints are limited to 0..1, so 3 acts as 1 and -1 as 0; NaN also acts as 0.
    EXPECT_EQ(swatch::apply_tint(Color::rgb(0.2f, 0.4f, 1), 3), Color::rgb(0.2f, 0.4f, 1));
    EXPECT_EQ(swatch::apply_tint(Color::rgb(0.2f, 0.4f, 1), -1), Color::rgb(1, 1, 1));
    EXPECT_EQ(swatch::apply_tint(Color::cmyk(1, 1, 1, 1), NAN), Color::cmyk(0, 0, 0, 0));
}

TEST(Swatch, Resolution) {
    auto list = swatch::default_swatches();
    list.push_back(tint_swatch("Half Black", "[Black]", 0.5f));
    list.push_back(tint_swatch("Self", "Self", 0.5f));
    list.push_back(tint_swatch("Ring A", "Ring B", 0.5f));
    list.push_back(tint_swatch("Ring B", "Ring A", 0.5f));
    list.push_back(tint_swatch("Orphan", "Nowhere", 0.5f));
    list.push_back(Swatch{"Empty Gradient", SwatchValue{SwatchValue::Gradient{}}});
    velmora_color::gradient::Gradient g;
    // The first stop stands for the gradient: blue at tint 0.5 is (0.5, 0.5, 1), the result
    // expected below.
    g.stops = {{0.0f, Color::rgb(0, 0, 1), 1, 0.5f}, {1.0f, Color::rgb(1, 0, 0), 1, 0.5f}};
    list.push_back(Swatch{"Blue to Red", SwatchValue{SwatchValue::Gradient{g}}});
    // With a duplicate name the earlier entry wins, so red is expected.
    list.push_back(colour_swatch("Twice", Color::rgb(1, 0, 0)));
    list.push_back(colour_swatch("Twice", Color::rgb(0, 1, 0)));

    struct Case {
        const char* name;
        float tint;
        std::optional<Color> expected;
    };
    // Tints multiply along the chain before the limit applies: 0.5 x 0.5 gives 0.25, while
    // limiting 4 to 1 first would give 0.5 instead of 1. Names match by exact case.
    const Case cases[] = {
        {"[None]", 1, std::nullopt},
        {"[Paper]", 0.5f, Color::rgb(1, 1, 1)},
        {"[Registration]", 0.5f, Color::cmyk(0.5f, 0.5f, 0.5f, 0.5f)},
        {"[Black]", 0.25f, Color::cmyk(0, 0, 0, 0.25f)},
        {"Half Black", 0.5f, Color::cmyk(0, 0, 0, 0.25f)},
        {"Half Black", 4, Color::cmyk(0, 0, 0, 1)},  // 4 x 0.5 is clamped to 1
        {"[Black]", -2, Color::cmyk(0, 0, 0, 0)},
        {"Self", 1, std::nullopt},
        {"Ring A", 1, std::nullopt},
        {"Orphan", 1, std::nullopt},
        {"Empty Gradient", 1, std::nullopt},
        {"Blue to Red", 0.5f, Color::rgb(0.5f, 0.5f, 1)},
        {"Twice", 1, Color::rgb(1, 0, 0)},
        {"no such swatch", 1, std::nullopt},
        {"[black]", 1, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(swatch::resolve(list, c.name, c.tint), c.expected) << c.name;
}

// T1 is one link from Base, so T8 needs eight links and T9 nine. Each tint is 1.0, which leaves
// the colour unchanged and makes depth the sole difference.
TEST(Swatch, EightTintLinksResolveNineDoNot) {
    std::vector<Swatch> list = {colour_swatch("Base", Color::cmyk(0, 0, 0, 1))};
    std::string previous = "Base";
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "T" + std::to_string(i);
        list.push_back(tint_swatch(name, previous, 1.0f));
        previous = name;
    }
    EXPECT_EQ(swatch::resolve(list, "T8", 1), Color::cmyk(0, 0, 0, 1));
    EXPECT_EQ(swatch::resolve(list, "T9", 1), std::nullopt);
}

}  // namespace
