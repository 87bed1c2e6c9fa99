/*
 * Checks the CIEDE2000 colour difference and the conversions between sRGB, XYZ and Lab. The
 * difference is compared with a published table and with a case worked out by hand. The
 * conversions are checked at black and white, outside the sRGB gamut, and by a round trip inside
 * it. The functions are called with plain values and the tests share only constant data, so their
 * order does not matter.
 */
#include "color/cms/lab.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace lab = velmora_color::cms::lab;

namespace {

// The CIEDE2000 test data of Sharma, Wu and Dalal (2005).
struct De2000Case {
    lab::Lab first;
    lab::Lab second;
    // Given to four decimals, which is why the comparison allows 1e-4.
    double expected;
};

constexpr De2000Case kSharma[] = {
    {{50.0000f, 2.6772f, -79.7751f}, {50.0000f, 0.0000f, -82.7485f}, 2.0425},
    {{50.0000f, 3.1571f, -77.2803f}, {50.0000f, 0.0000f, -82.7485f}, 2.8615},
    {{50.0000f, 2.8361f, -74.0200f}, {50.0000f, 0.0000f, -82.7485f}, 3.4412},
    {{50.0000f, -1.3802f, -84.2814f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
    {{50.0000f, -1.1848f, -84.8006f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
    {{50.0000f, -0.9009f, -85.5211f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
    {{50.0000f, 0.0000f, 0.0000f}, {50.0000f, -1.0000f, 2.0000f}, 2.3669},
    {{50.0000f, -1.0000f, 2.0000f}, {50.0000f, 0.0000f, 0.0000f}, 2.3669},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0009f}, 7.1792},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0010f}, 7.1792},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0011f}, 7.2195},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0012f}, 7.2195},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0009f, -2.4900f}, 4.8045},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0010f, -2.4900f}, 4.8045},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0011f, -2.4900f}, 4.7461},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 0.0000f, -2.5000f}, 4.3065},
    {{50.0000f, 2.5000f, 0.0000f}, {73.0000f, 25.0000f, -18.0000f}, 27.1492},
    {{50.0000f, 2.5000f, 0.0000f}, {61.0000f, -5.0000f, 29.0000f}, 22.8977},
    {{50.0000f, 2.5000f, 0.0000f}, {56.0000f, -27.0000f, -3.0000f}, 31.9030},
    {{50.0000f, 2.5000f, 0.0000f}, {58.0000f, 24.0000f, 15.0000f}, 19.4535},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.1736f, 0.5854f}, 1.0000},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.2972f, 0.0000f}, 1.0000},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 1.8634f, 0.5757f}, 1.0000},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.2592f, 0.3350f}, 1.0000},
    {{60.2574f, -34.0099f, 36.2677f}, {60.4626f, -34.1751f, 39.4387f}, 1.2644},
    {{63.0109f, -31.0961f, -5.8663f}, {62.8187f, -29.7946f, -4.0864f}, 1.2630},
    {{61.2901f, 3.7196f, -5.3901f}, {61.4292f, 2.2480f, -4.9620f}, 1.8731},
    {{35.0831f, -44.1164f, 3.7933f}, {35.0232f, -40.0716f, 1.5901f}, 1.8645},
    {{22.7233f, 20.0904f, -46.6940f}, {23.0331f, 14.9730f, -42.5619f}, 2.0373},
    {{36.4612f, 47.8580f, 18.3852f}, {36.2715f, 50.5065f, 21.2231f}, 1.4146},
    {{90.8027f, -2.0831f, 1.4410f}, {91.1528f, -1.6435f, 0.0447f}, 1.4441},
    {{90.9257f, -0.5406f, -0.9208f}, {88.6381f, -0.8985f, -0.7239f}, 1.5381},
    {{6.7747f, -0.2908f, -2.4247f}, {5.8714f, -0.0985f, -2.2286f}, 0.6377},
    {{2.0776f, 0.0795f, -1.1350f}, {0.9033f, -0.0636f, -0.5514f}, 0.9082},
};

TEST(DeltaE2000, MatchesThePublishedTestPairs) {
    // Counts from 1 so that a failure message names the row as it stands in the table.
    int pair = 1;
    for (const auto& c : kSharma) {
        EXPECT_NEAR(lab::delta_e2000(c.first, c.second), c.expected, 1e-4) << "pair " << pair;
        // The difference must not depend on which colour comes first, including where the hue
        // wraps around.
        EXPECT_NEAR(lab::delta_e2000(c.second, c.first), c.expected, 1e-4) << "pair " << pair << " swapped";
        ++pair;
    }
}

TEST(DeltaE2000, ZeroForEqualColoursAndLightnessOnlyForNeutrals) {
    EXPECT_EQ(lab::delta_e2000({40, 12, -7}, {40, 12, -7}), 0.0f);
    // For neutrals only the lightness term is left: dL / SL.
    const double dl = 20.0;
    // The weight grows with the distance of the mean lightness from 50. Here (40 + 60) / 2 is
    // exactly 50, so the zero factor leaves sl at 1 and the expected difference is 20 / 1 = 20.
    const double sl = 1.0 + 0.015 * 0.0 / std::sqrt(20.0);  // mean L is 50
    EXPECT_NEAR(lab::delta_e2000({40, 0, 0}, {60, 0, 0}), dl / sl, 1e-5);
    EXPECT_NEAR(lab::delta_e2000({60, 0, 0}, {40, 0, 0}), dl / sl, 1e-5);
}

TEST(SrgbToLab, WhiteAndBlack) {
    const auto white = lab::srgb_to_lab({1, 1, 1});
    // The elements are L, a and b in that order. The neutral axes get a wider tolerance than L.
    EXPECT_NEAR(white[0], 100.0f, 1e-3f);
    EXPECT_NEAR(white[1], 0.0f, 1e-2f);
    EXPECT_NEAR(white[2], 0.0f, 1e-2f);
    EXPECT_NEAR(lab::srgb_to_lab({0, 0, 0})[0], 0.0f, 1e-6f);
}

TEST(LabToSrgb, SnapsAtTheEndsAndClampsOutOfGamutColours) {
    // Compared exactly: at the ends of the scale, results must be 1 and 0 themselves, not values a
    // rounding error away.
    EXPECT_EQ(lab::lab_to_srgb({100, 0, 0}), (lab::Rgb{1, 1, 1}));
    EXPECT_EQ(lab::lab_to_srgb({0, 0, 0}), (lab::Rgb{0, 0, 0}));
    // This is the D50 white point, so XYZ here is relative to D50 and not to sRGB's own D65 white.
    EXPECT_EQ(lab::xyz_to_srgb({0.96422f, 1.0f, 0.82521f}), (lab::Rgb{1, 1, 1}));
    // The exact colour is left open for a Lab value this saturated; only the range of each
    // component is fixed.
    for (float v : lab::lab_to_srgb({50, 120, 0})) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST(LabToSrgb, InvertsSrgbToLabInsideTheGamut) {
    // Runs 18 colours, with green also at both ends, 0 and 1. The tolerance of 1e-3 is about a
    // quarter of an 8-bit step (1 / 255 is about 0.0039).
    for (float r : {0.1f, 0.5f, 0.9f}) {
        for (float g : {0.0f, 0.3f, 1.0f}) {
            for (float b : {0.2f, 0.7f}) {
                const auto back = lab::lab_to_srgb(lab::srgb_to_lab({r, g, b}));
                EXPECT_NEAR(back[0], r, 1e-3f);
                EXPECT_NEAR(back[1], g, 1e-3f);
                EXPECT_NEAR(back[2], b, 1e-3f);
            }
        }
    }
}

}  // namespace
