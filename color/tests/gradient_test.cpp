/*
 * Tests gradients from editing to display. Reversing and sorting change the stops in place, while
 * sample, expanded_stops and display_stops compute from them. A stop's midpoint shapes the segment
 * that follows it: sampling bends the blend there, and expansion turns an uneven midpoint into an
 * extra stop. Display stops then subdivide segments whose colours do not blend evenly on screen.
 */
#include "color/gradient.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "color/cms/cms.hpp"
#include "color/tests/color_printer.hpp"

namespace {

using velmora_color::Color;
using velmora_color::gradient::Gradient;
using velmora_color::gradient::GradientKind;
using velmora_color::gradient::GradientStop;

// Takes the midpoint before the opacity, the reverse of GradientStop's field order, so arguments
// must not be copied between the two forms.
GradientStop stop(float offset, Color color, float midpoint = 0.5f, float opacity = 1) {
    return GradientStop{offset, color, opacity, midpoint};
}

TEST(Gradient, ReverseMirrorsOffsetsAndMidpoints) {
    Gradient g{GradientKind::Linear,
               {stop(0, Color::gray(0), 0.2f), stop(0.25f, Color::gray(0.5f), 0.7f), stop(1, Color::gray(1), 0.9f)}};
    const Gradient original = g;
    g.reverse();
    ASSERT_EQ(g.stops.size(), 3u);
    EXPECT_EQ(g.stops[0].color, Color::gray(1));
    EXPECT_FLOAT_EQ(g.stops[0].offset, 0);
    // Offsets become 1 - offset, so 0.25 turns into 0.75, and the order of the stops is reversed
    // to keep them ascending.
    EXPECT_FLOAT_EQ(g.stops[1].offset, 0.75f);
    EXPECT_FLOAT_EQ(g.stops[0].midpoint, 0.3f);  // the old segment 1..2 mirrored
    EXPECT_FLOAT_EQ(g.stops[1].midpoint, 0.8f);  // the old segment 0..1 mirrored
    // No segment follows the last stop, so its midpoint is reset to 0.5 and the old 0.9 is
    // dropped.
    EXPECT_EQ(g.stops[2].midpoint, 0.5f);
    g.reverse();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(g.stops[i].offset, original.stops[i].offset, 1e-6f);
        // The last midpoint is left out because reversing twice does not bring its 0.9 back.
        if (i < 2) {
            EXPECT_NEAR(g.stops[i].midpoint, original.stops[i].midpoint, 1e-6f);
        }
    }
    EXPECT_EQ(g.stops[2].midpoint, 0.5f);

    // A single stop still has its offset mirrored, and its unused midpoint goes to the default.
    Gradient one{GradientKind::Radial, {stop(0.25f, Color::gray(1), 0.1f)}};
    one.reverse();
    EXPECT_EQ(one.stops[0].offset, 0.75f);
    EXPECT_EQ(one.stops[0].midpoint, 0.5f);
    Gradient none;
    none.reverse();
    EXPECT_TRUE(none.stops.empty());
}

TEST(Gradient, SortIsStableUnderTheTotalOrder) {
    // The gray values identify the stops. Negative zero sorts before positive zero, the two stops
    // at 0.5 keep their order (0.1 before 0.4), and -1 is not clamped.
    Gradient g{GradientKind::Linear,
               {stop(0.5f, Color::gray(0.1f)), stop(0.0f, Color::gray(0.2f)), stop(-0.0f, Color::gray(0.3f)),
                stop(0.5f, Color::gray(0.4f)), stop(-1, Color::gray(0.5f))}};
    g.sort();
    const float expected_k[] = {0.5f, 0.3f, 0.2f, 0.1f, 0.4f};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(g.stops[i].color, Color::gray(expected_k[i])) << i;
    // -0 and +0 compare equal, so only the sign bit shows which offset is here.
    EXPECT_TRUE(std::signbit(g.stops[1].offset));
}

// Display stops depend on the active colour engine, so each test starts from the default one.
struct GradientSampling : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(velmora_color::cms::set_active({})); }
};

TEST_F(GradientSampling, Sample) {
    const Gradient empty;
    // A gradient without stops samples as opaque black, but expands to no stops at all.
    EXPECT_EQ(empty.sample(0.3f).color, Color::rgb(0, 0, 0));
    EXPECT_EQ(empty.sample(0.3f).opacity, 1.0f);
    EXPECT_TRUE(empty.expanded_stops().empty());
    EXPECT_TRUE(empty.display_stops().empty());

    const Gradient one{GradientKind::Linear, {stop(0.4f, Color::gray(0.3f), 0.5f, 0.8f)}};
    // One stop applies everywhere: before it, on it and past it.
    for (float t : {-1.0f, 0.4f, 2.0f}) {
        EXPECT_EQ(one.sample(t).color, Color::gray(0.3f));
        EXPECT_EQ(one.sample(t).opacity, 0.8f);
    }
    EXPECT_EQ(one.expanded_stops().size(), 1u);

    const Gradient g{GradientKind::Linear,
                     {stop(0, Color::cmyk(0, 0, 0, 0), 0.25f, 0), stop(0.5f, Color::cmyk(1, 0, 0, 0)),
                      stop(1, Color::cmyk(0, 0, 0, 1))}};
    EXPECT_EQ(g.sample(0).color, Color::cmyk(0, 0, 0, 0));
    EXPECT_EQ(g.sample(0.125f).color, Color::cmyk(0.5f, 0, 0, 0));  // u = 0.25 at the midpoint
    // The midpoint bends opacity as well as colour: u = 0.125 / 0.5 = 0.25 sits on the midpoint,
    // so opacity is halfway from 0 to 1.
    EXPECT_EQ(g.sample(0.125f).opacity, 0.5f);
    EXPECT_EQ(g.sample(0.5f).color, Color::cmyk(1, 0, 0, 0));
    EXPECT_EQ(g.sample(0.75f).color, Color::cmyk(0.5f, 0, 0, 0.5f));

    // Two stops at one offset: past them the later segment applies, without dividing by zero.
    const Gradient step{GradientKind::Linear,
                        {stop(0, Color::gray(0)), stop(0.5f, Color::gray(0.2f)), stop(0.5f, Color::gray(0.8f)),
                         stop(1, Color::gray(1))}};
    // Halfway through the last segment, 0.8 + 0.5 * (1 - 0.8) = 0.9.
    EXPECT_EQ(step.sample(0.75f).color, Color::gray(0.9f));
    // The two segments with width gain 15 inner stops each. The one of zero width gains none.
    EXPECT_EQ(step.display_stops().size(), step.expanded_stops().size() + 2 * 15);
}

TEST_F(GradientSampling, MidpointExpansion) {
    auto two = [](float midpoint) {
        return Gradient{GradientKind::Linear, {stop(0.2f, Color::gray(0), midpoint), stop(0.6f, Color::gray(1))}};
    };
    // A midpoint 0.0004 from the centre counts as even and adds no stop, while 0.002 away adds
    // one.
    EXPECT_EQ(two(0.5004f).expanded_stops().size(), 2u);
    const auto uneven = two(0.502f).expanded_stops();
    ASSERT_EQ(uneven.size(), 3u);
    // The added stop sits at the midpoint within the segment, 0.2 + 0.502 * 0.4 = 0.4008, and
    // holds the halfway colour.
    EXPECT_NEAR(uneven[1].offset, 0.2f + 0.502f * 0.4f, 1e-6f);
    EXPECT_NEAR(uneven[1].color.if_gray()->k, 0.5f, 1e-5f);
    // A midpoint of 0 or 1 puts the extra stop on the segment's own end. It is kept, which makes
    // the halfway colour appear at once there.
    const auto at_left = two(0).expanded_stops();
    ASSERT_EQ(at_left.size(), 3u);
    EXPECT_EQ(at_left[1].offset, 0.2f);
    const auto at_right = two(1).expanded_stops();
    ASSERT_EQ(at_right.size(), 3u);
    EXPECT_FLOAT_EQ(at_right[1].offset, 0.6f);
}

TEST_F(GradientSampling, DisplayStops) {
    const Gradient rgb{GradientKind::Linear, {stop(0, Color::rgb(1, 0, 0)), stop(1, Color::rgb(0, 0, 1))}};
    // With sRGB as the working space, RGB blends directly on screen and needs no inner stops.
    EXPECT_EQ(rgb.display_stops().size(), 2u);
    const Gradient cmyk{GradientKind::Linear, {stop(0, Color::cmyk(1, 0, 0, 0)), stop(1, Color::cmyk(0, 1, 0, 0))}};
    const auto stops = cmyk.display_stops();
    // Sixteen steps need 17 stops, 1/16 = 0.0625 apart, so stop 8 is the middle one. The colours
    // stay in CMYK.
    ASSERT_EQ(stops.size(), 17u);
    EXPECT_FLOAT_EQ(stops[1].offset, 0.0625f);
    EXPECT_EQ(stops[8].color, Color::cmyk(0.5f, 0.5f, 0, 0));
    EXPECT_EQ(stops[16].offset, 1.0f);
}

}  // namespace
