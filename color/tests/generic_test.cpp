/*
 * Tests the built-in press model against fixed numbers and against itself. The forward direction,
 * inks to XYZ or paper-relative Lab, is checked first, and then serves as the reference for the
 * separation back to inks. Gamut mapping and the gamut error are checked against the model's black
 * point and its table of largest chroma by lightness and hue. The tests read one shared model
 * through G() and change nothing in it.
 */
#include "color/cms/generic.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using velmora_color::cms::Intent;
using velmora_color::cms::generic::G;
using velmora_color::cms::generic::Gbd;
using velmora_color::cms::generic::GenericCmyk;
namespace lab = velmora_color::cms::lab;

// Compares channel by channel. A tolerance of 0 asks for equal values.
void expect_xyz_near(const lab::Xyz& got, const lab::Xyz& want, float tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

TEST(GenericCmyk, PrimariesAndOverprintsMatchTheModel) {
    const GenericCmyk& g = *G();
    expect_xyz_near(g.paper(), {0.7974f, 0.8297f, 0.6577f}, 1e-4f);
    // Entry 0 is solid black on bare paper: its L of 19 gives Y = ((19 + 16) / 116)^3 = 0.02747.
    expect_xyz_near(g.primaries_black_xyz()[0], {0.02675f, 0.02747f, 0.02211f}, 1e-5f);
    expect_xyz_near(g.primaries_black_xyz()[1], {0.01038f, 0.01288f, 0.01914f}, 1e-5f);
    // Blank paper and solid black alone.
    expect_xyz_near(g.to_xyz(0, 0, 0, 0), g.paper(), 0);
    // Lab is relative to the paper, so blank paper is L 100 although its Y is only 0.8297.
    const auto paper = g.to_lab_rel(0, 0, 0, 0);
    EXPECT_NEAR(paper[0], 100.0f, 1e-4f);
    EXPECT_NEAR(paper[1], 0.0f, 1e-4f);
    EXPECT_NEAR(paper[2], 0.0f, 1e-4f);
    expect_xyz_near(g.to_xyz(0, 0, 0, 1), lab::lab_to_xyz({19, 0.5f, 0.5f}), 1e-6f);
}

TEST(GenericCmyk, DotGainRaisesMidtones) {
    const GenericCmyk& g = *G();
    // 50 % cyan prints as 70 %: a Demichel mix of paper and cyan at 0.7.
    const auto half = g.to_xyz(0.5f, 0, 0, 0);
    // In the table of primaries, entry 0 is bare paper and entry 1 solid cyan.
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(half[ch], 0.3f * g.primaries_xyz()[0][ch] + 0.7f * g.primaries_xyz()[1][ch], 1e-6f);
    }
    // 50 % black prints as 72 %.
    const auto black = g.to_xyz(0, 0, 0, 0.5f);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(black[ch], 0.28f * g.primaries_xyz()[0][ch] + 0.72f * g.primaries_black_xyz()[0][ch], 1e-6f);
    }
    // Out-of-range components are clamped.
    expect_xyz_near(g.to_xyz(-1, 2, -3, 0), g.to_xyz(0, 1, 0, 0), 0);
}

TEST(GenericCmyk, SeparatesPaperWithoutSolving) {
    const GenericCmyk& g = *G();
    EXPECT_EQ(g.separate({100, 0, 0}), (std::array<float, 4>{0, 0, 0, 0}));
    // A target this close to paper white also counts as paper and gets exact zeros, not traces of
    // ink.
    EXPECT_EQ(g.separate({99.99f, 0.009f, 0}), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(GenericCmyk, SeparationsRespectTheInkLimitAndReproduceInGamutColours) {
    const GenericCmyk& g = *G();
    // The last two mixes add up to 3.6 and 4, above the ink limit of 3. The others lie below it.
    const std::array<float, 4> inks[] = {
        {0.2f, 0.4f, 0.1f, 0}, {0.8f, 0.1f, 0.6f, 0.1f}, {0.05f, 0.9f, 0.7f, 0}, {0.5f, 0.5f, 0.5f, 0.3f},
        {0, 0, 0.3f, 0},       {0.9f, 0.9f, 0.9f, 0.9f}, {1, 1, 1, 1},
    };
    for (const auto& cmyk : inks) {
        const auto target = g.to_lab_rel(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        const auto sep = g.separate(target);
        const float total = sep[0] + sep[1] + sep[2] + sep[3];
        // The ink limit is 300 %. The small allowance covers rounding in the sum.
        EXPECT_LE(total, 3.0f + 1e-5f);
        for (float v : sep) {
            // An ink is either left out completely or at least 1e-4, so no vanishing traces
            // remain.
            EXPECT_TRUE(v == 0 || (v >= 1e-4f && v <= 1)) << v;
        }
        const auto back = g.to_lab_rel(sep[0], sep[1], sep[2], sep[3]);
        // A mix above the limit may print a colour that no permitted mix reaches, so only its
        // total and ranges are checked.
        const bool within_limit = cmyk[0] + cmyk[1] + cmyk[2] + cmyk[3] <= 3.0f;
        if (within_limit) {
            // Compares the printed colours and not the inks, because different mixes can print the
            // same colour.
            EXPECT_LT(lab::delta_e2000(target, back), 1.0f) << cmyk[0] << " " << cmyk[3];
        }
    }
}

TEST(GenericCmyk, LightNeutralsGetNoBlack) {
    const GenericCmyk& g = *G();
    // Black ink must start somewhere between L 95, which gets exactly none, and L 30, which gets
    // some.
    const auto sep = g.separate({95, 0, 0});
    EXPECT_EQ(sep[3], 0.0f);
    const auto dark = g.separate({30, 0, 0});
    EXPECT_GT(dark[3], 0.0f);
}

TEST(GenericCmyk, GamutMapping) {
    const GenericCmyk& g = *G();
    const lab::Lab colour = {63.2f, 41.7f, -12.9f};
    // Relative colorimetric without compensation hands the colour back unchanged, even bit for
    // bit.
    EXPECT_EQ(g.gamut_map(colour, Intent::RelativeColorimetric, false), colour);

    // With compensation, black lands on the press's black point.
    const auto black = g.gamut_map({0, 0, 0}, Intent::RelativeColorimetric, true);
    // This is the L formula 116 f(Y) - 16 applied to the black point's Y, so L 0 is raised to the
    // darkest lightness the press reaches.
    EXPECT_NEAR(black[0], 116.0f * lab::lab_f(g.black_point()[1]) - 16.0f, 1e-3f);

    // Colours that are neutral after compensation (white stays white) keep it.
    const lab::Lab grey = {100, 0, 0};
    const auto compensated = g.gamut_map(grey, Intent::RelativeColorimetric, true);
    EXPECT_EQ(g.gamut_map(grey, Intent::Perceptual, true), compensated);
    // The flag is off here, yet the result must match, as compensation does not move white.
    EXPECT_EQ(g.gamut_map(grey, Intent::Saturation, false), compensated);

    // Perceptual mapping pulls a far out-of-gamut colour inside the boundary.
    const lab::Lab vivid = {50, 100, -100};
    const auto mapped = g.gamut_map(vivid, Intent::Perceptual, true);
    // atan2 returns -180 to 180 degrees after scaling. Adding 360 and taking the remainder brings
    // that into 0 to 360 for the lookup, so -45 becomes 315.
    const float hue = std::atan2(mapped[2], mapped[1]) * 57.29578f + 360.0f;
    EXPECT_LE(std::hypot(mapped[1], mapped[2]), g.max_chroma(mapped[0], std::fmod(hue, 360.0f)) + 1e-3f);

    // Absolute colorimetry: the D50 white becomes paper-relative, i.e. brighter than paper.
    const auto absolute = g.gamut_map({100, 0, 0}, Intent::AbsoluteColorimetric, false);
    // The paper's Y of 0.8297 lies below the white's 1, so the white measured relative to the
    // paper exceeds L 100.
    EXPECT_GT(absolute[0], 100.0f);
}

TEST(GenericCmyk, BoundaryLookupInterpolatesAcrossHueAndLightness) {
    const GenericCmyk& g = *G();
    // Rows are 2 L apart and sectors 5 degrees, so L 60 is row 30 and sector 71 sits at 355. Hue
    // 359 is (359 - 355) / 5 = 0.8 of the way to sector 0, and hue 2.5 lies halfway between
    // sectors 0 and 1.
    const Gbd& t = g.gbd();
    // Hue 359: four fifths of the way from sector 71 to sector 0 (wrapping).
    EXPECT_NEAR(g.max_chroma(60, 359), 0.2f * t.at(30, 71) + 0.8f * t.at(30, 0), 1e-4f);
    // L 100 reads row 50 only.
    EXPECT_NEAR(g.max_chroma(100, 2.5f), 0.5f * t.at(50, 0) + 0.5f * t.at(50, 1), 1e-5f);
    // Lightness above 100 is clamped to the last row.
    EXPECT_EQ(g.max_chroma(150, 2.5f), g.max_chroma(100, 2.5f));
    // Rows beyond the darkest and lightest reached rows of a sector stay empty.
    EXPECT_EQ(t.at(0, 0), 0.0f);
    for (int s = 0; s < Gbd::kSectors; ++s) {
        EXPECT_GE(t.cusp_lightness[s], 0.0f);
        EXPECT_LE(t.cusp_lightness[s], 100.0f);
    }
}

TEST(GenericCmyk, GamutErrorIsSmallInsideAndLargeOutside) {
    const GenericCmyk& g = *G();
    // The target is computed from real inks, so it is certain to be printable.
    EXPECT_LT(g.gamut_error(g.to_lab_rel(0.3f, 0.2f, 0.1f, 0)), 1.0f);
    EXPECT_GT(g.gamut_error({50, 100, -100}), 10.0f);
}

}  // namespace
