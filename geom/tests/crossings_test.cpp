#include "geom/crossings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using velmora_geom::CubicBez;
using velmora_geom::Line;
using velmora_geom::PathSegment;
using velmora_geom::Point;
using velmora_geom::crossings::find_meetings;
using velmora_geom::crossings::Meeting;

std::vector<Meeting> meetings_of(const PathSegment& a, const PathSegment& b) {
    std::vector<Meeting> out;
    find_meetings(a, b, 0.01, out);
    std::sort(out.begin(), out.end(), [](const Meeting& x, const Meeting& y) { return x.ta < y.ta; });
    return out;
}

TEST(Crossings, SharedStretchesReportTheirEnds) {
    // Collinear lines overlapping from x = 5 to x = 10.
    const auto lines = meetings_of(Line{{0, 0}, {10, 0}}, Line{{5, 0}, {15, 0}});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (Meeting{0.5, 0.0}));
    EXPECT_EQ(lines[1], (Meeting{1.0, 0.5}));

    // A cubic and a part of it (as a previous result holds it): only the ends
    // of the part, not a crossing everywhere along it.
    const CubicBez c{{0, 0}, {30, 40}, {70, -40}, {100, 0}};
    const auto part = meetings_of(c, c.subsegment(0.25, 0.6));
    ASSERT_EQ(part.size(), 2u);
    EXPECT_NEAR(part[0].ta, 0.25, 1e-9);
    EXPECT_NEAR(part[0].tb, 0.0, 1e-9);
    EXPECT_NEAR(part[1].ta, 0.6, 1e-9);
    EXPECT_NEAR(part[1].tb, 1.0, 1e-9);
}

TEST(Crossings, CrossingsAndTouches) {
    // Two arcs crossing once, transversally: refined to rounding.
    const CubicBez a{{0, 0}, {10, 20}, {20, 20}, {30, 0}};
    const CubicBez b{{0, 15}, {10, 5}, {20, 5}, {30, 20}};
    const auto crossing = meetings_of(a, b);
    ASSERT_FALSE(crossing.empty());
    for (const Meeting& m : crossing) EXPECT_LT(velmora_geom::distance(a.eval(m.ta), b.eval(m.tb)), 1e-9);

    // A line touching the top of an arc without crossing it, and one passing
    // just above within the tolerance: both meet the arc at its top.
    const CubicBez arc{{0, 0}, {0, 10}, {20, 10}, {20, 0}};  // top at (10, 7.5)
    for (const double y : {7.5, 7.505}) {
        const auto touch = meetings_of(Line{{0, y}, {20, y}}, arc);
        ASSERT_FALSE(touch.empty()) << y;
        for (const Meeting& m : touch) {
            EXPECT_NEAR(m.ta, 0.5, 1e-6);
            EXPECT_NEAR(m.tb, 0.5, 1e-6);
        }
    }
    EXPECT_TRUE(meetings_of(Line{{0, 7.6}, {20, 7.6}}, arc).empty());
}

}  // namespace
