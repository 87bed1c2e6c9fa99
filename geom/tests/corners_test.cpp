/*
 * Checks how the corner records in a CornerOptions reshape the closed sub-paths of a PathData when
 * it is turned into a BezierPath. Most tests cut the corners of a rectangle and compare the
 * emitted elements with points worked out by hand. They lean on one element order: the move goes
 * to the end of anchor 0's cut, then sides and corner pieces alternate, and the piece of anchor 0
 * comes last before the close. Inputs with nothing to cut are compared with the plain to_bezpath
 * conversion, and curved sides with a densely sampled polyline.
 */
#include "geom/tests/helpers.hpp"
#include "geom/corners.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geom/shapes.hpp"

namespace {

using velmora_geom::BezierPath;
using velmora_geom::CubicBez;
using velmora_geom::PathEl;
using velmora_geom::Point;
using velmora_geom::Rect;
using velmora_geom::corners::apply;
using velmora_geom::corners::Corner;
using velmora_geom::corners::CornerOptions;
using velmora_geom::corners::CornerShape;
using velmora_geom::corners::is_corner;
using velmora_geom::path::Anchor;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;
namespace shapes = velmora_geom::shapes;

// Handle length of a cubic quarter circle as a fraction of its radius: at radius 25 each handle is
// about 13.807 long.
constexpr double kF = 0.5522847498307936;
using K = PathEl::Kind;

// Records repeat every four anchors, so filling the four slots gives every corner of a path the
// same shape and size.
CornerOptions all(CornerShape shape, double size) { return {{{{shape, size}, {shape, size}, {shape, size}, {shape, size}}}}; }

// Drops the points, so that the order of elements can be compared exactly while coordinates are
// checked with a tolerance.
std::vector<K> kinds(const BezierPath& p) {
    std::vector<K> out;
    for (const PathEl& el : p) out.push_back(el.kind);
    return out;
}

using velmora_geom::testing::expect_point;

// A NaN size has to count as inactive, like zero and negative ones. Ordered comparisons with NaN
// are false, so a guard written as size <= 0 would let it through.
TEST(Corners, InactiveOptionsGiveThePlainConversion) {
    PathData path = shapes::rectangle({0, 0, 100, 50});
    // An open sub-path beside the closed one, so the comparison covers both kinds.
    path.subpaths.push_back(shapes::line({0, 0}, {5, 5}).subpaths[0]);
    const double nan = std::nan("");
    for (const CornerOptions& o : {CornerOptions{}, all(CornerShape::none, 10), all(CornerShape::rounded, 0),
                                   all(CornerShape::fancy, -3), all(CornerShape::bevel, nan)}) {
        EXPECT_EQ(apply(path, o), path.to_bezpath());
    }
}

TEST(Corners, OnlyClosedSubPathsWithTwoAnchorsChange) {
    PathData path;
    path.subpaths.push_back(SubPath{{Anchor::corner({0, 0}), Anchor::corner({10, 0}), Anchor::corner({10, 10})}, false});
    path.subpaths.push_back(SubPath{{Anchor::corner({3, 3})}, true});
    path.subpaths.push_back(shapes::rectangle({0, 0, 20, 20}).subpaths[0]);
    const BezierPath out = apply(path, all(CornerShape::bevel, 2));
    BezierPath expect_prefix;
    path.subpaths[0].to_bezpath_into(expect_prefix);
    path.subpaths[1].to_bezpath_into(expect_prefix);
    // Guards the indexing of out below and keeps the unsigned subtraction at the end from
    // wrapping.
    ASSERT_GT(out.size(), expect_prefix.size());
    for (std::size_t i = 0; i < expect_prefix.size(); ++i) EXPECT_EQ(out[i], expect_prefix[i]);
    // The square: move, then line + bevel line per side, close.
    EXPECT_EQ(out.size() - expect_prefix.size(), 10u);
}

// The dot product of the unit directions decides: the limit lies between 0.99985 and 0.99975, that
// is, between turns of about 0.99 and 1.28 degrees.
TEST(Corners, IsCornerThreshold) {
    const CubicBez incoming{{-10, 0}, {-10, 0}, {0, 0}, {0, 0}};  // end direction falls back to p3 − p1
    // The incoming direction is (1, 0), so the x component of the unit vector d is itself the
    // cosine of the turn.
    auto outgoing_at = [](double dot) {
        const Point d{dot, std::sqrt(1 - dot * dot)};
        return CubicBez{{0, 0}, d * 5, d * 10, d * 15};
    };
    EXPECT_FALSE(is_corner(incoming, outgoing_at(1.0)));
    EXPECT_FALSE(is_corner(incoming, outgoing_at(0.99985)));
    EXPECT_TRUE(is_corner(incoming, outgoing_at(0.99975)));
    EXPECT_TRUE(is_corner(incoming, outgoing_at(-1.0)));
    // A curve collapsed to a point has no direction, so it makes no corner on either side of an
    // anchor.
    const CubicBez point{{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    EXPECT_FALSE(is_corner(incoming, point));
    EXPECT_FALSE(is_corner(point, outgoing_at(0.0)));
}

TEST(Corners, SmoothAnchorKeepsItsShape) {
    // An ellipse has only smooth anchors: nothing to round, plain conversion.
    const PathData e = shapes::ellipse({0, 0, 100, 50});
    EXPECT_EQ(apply(e, all(CornerShape::rounded, 10)), e.to_bezpath());
}

// The shorter sides are 50 long, so the requested 40 is cut to 25, where two cuts meet in the
// middle; 10 fits and stays.
TEST(Corners, RoundedRectangleRadiusIsLimitedByHalfTheSide) {
    struct Case {
        double size, radius;
    } cases[] = {{40, 25}, {10, 10}};
    for (const Case& c : cases) {
        const BezierPath out = apply(shapes::rectangle({0, 0, 100, 50}), all(CornerShape::rounded, c.size));
        ASSERT_EQ(out.size(), 10u);
        EXPECT_EQ(kinds(out), (std::vector<K>{K::MoveTo, K::LineTo, K::CurveTo, K::LineTo, K::CurveTo, K::LineTo,
                                              K::CurveTo, K::LineTo, K::CurveTo, K::ClosePath}));
        const double r = c.radius;
        expect_point(out[0].p[0], {r, 0});
        expect_point(out[1].p[0], {100 - r, 0});
        // With r = 25 the handles are at (88.807, 0) and (100, 11.193), each on the side it
        // leaves, so the arc is tangent to both.
        expect_point(out[2].p[0], {100 - r + kF * r, 0});
        expect_point(out[2].p[1], {100, r - kF * r});
        expect_point(out[2].p[2], {100, r});
        expect_point(out[8].p[2], {r, 0});  // the corner of anchor 0 comes last
    }
}

// The size 15 is limited to 10, half of the side, so neighbouring cuts meet at the side midpoints.
TEST(Corners, BevelSquareBecomesDiamond) {
    const BezierPath out = apply(shapes::rectangle({0, 0, 20, 20}), all(CornerShape::bevel, 15));
    ASSERT_EQ(out.size(), 10u);
    const Point mids[] = {{10, 0}, {20, 10}, {10, 20}, {0, 10}};
    expect_point(out[0].p[0], mids[0]);
    // Element 1 + 2k is side k, shrunk to the single point mids[k], and 2 + 2k is the bevel to the
    // next midpoint; for k = 3 the index wraps to the starting point.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out[1 + 2 * k].kind, K::LineTo);
        expect_point(out[1 + 2 * k].p[0], mids[k]);  // zero-length side still emitted
        expect_point(out[2 + 2 * k].p[0], mids[(k + 1) % 4]);
    }
}

// Only record 0 is set, so the other three anchors stay sharp. The inset runs (0, 5), (5, 5), (5,
// 0) and ends where the path began.
TEST(Corners, PerRecordSizesAndInset) {
    CornerOptions o;
    o.corners[0] = {CornerShape::inset, 5};
    const BezierPath out = apply(shapes::rectangle({0, 0, 100, 50}), o);
    const BezierPath want{PathEl::move_to({5, 0}),   PathEl::line_to({100, 0}), PathEl::line_to({100, 50}),
                          PathEl::line_to({0, 50}),  PathEl::line_to({0, 5}),   PathEl::line_to({5, 5}),
                          PathEl::line_to({5, 0}),   PathEl::close_path()};
    EXPECT_EQ(out, want);
}

TEST(Corners, RecordsRepeatEveryFourAnchors) {
    CornerOptions o;
    o.corners[0] = {CornerShape::rounded, 0.1};
    const BezierPath out = apply(shapes::polygon(5, 0, 0, 10, 0), o);
    int cubics = 0;
    // The polygon's sides are straight, so each cubic is one rounded corner.
    for (const PathEl& el : out) cubics += el.kind == K::CurveTo;
    EXPECT_EQ(cubics, 2);  // anchors 0 and 4
}

TEST(Corners, InverseRoundedIsAQuarterCircleAroundTheAnchor) {
    CornerOptions o;
    o.corners[1] = {CornerShape::inverseRounded, 10};
    const BezierPath out = apply(shapes::rectangle({0, 0, 100, 50}), o);
    // Anchor 1 is (100, 0); its piece follows the first side.
    ASSERT_EQ(out[2].kind, K::CurveTo);
    const CubicBez arc{out[1].p[0], out[2].p[0], out[2].p[1], out[2].p[2]};
    expect_point(arc.p0, {90, 0});
    expect_point(arc.p3, {100, 10});
    // A single cubic quarter circle strays from its radius by about 0.027 %, or 0.0027 at radius
    // 10, hence 0.003. The step 0.125 is exact in binary, so t reaches 1.
    for (double t = 0; t <= 1; t += 0.125) EXPECT_NEAR(velmora_geom::distance(arc.eval(t), {100, 0}), 10, 0.003);
}

// The points are laid out in thirds of the size: with 9, the ornament steps by 3 and 6 from the
// anchor along the two sides.
TEST(Corners, FancyCorner) {
    CornerOptions o;
    o.corners[1] = {CornerShape::fancy, 9};
    const BezierPath out = apply(shapes::rectangle({0, 0, 200, 100}), o);
    // A = (200, 0), d_in = (1, 0), d_out = (0, 1).
    ASSERT_GE(out.size(), 7u);
    expect_point(out[1].p[0], {191, 0});                  // side cut 9 before the anchor
    expect_point(out[2].p[0], {194, 3});                  // 6 back, 3 across
    EXPECT_EQ(out[3].kind, K::CurveTo);
    expect_point(out[3].p[2], {194, 6});                  // 6 back, 6 across
    // The factor equals 1 − kF, which puts the handle at about (195.343, 6), level with the end
    // point.
    expect_point(out[3].p[1], {194 + 0.44771525016920644 * 3, 6});
    EXPECT_EQ(out[4].kind, K::CurveTo);
    expect_point(out[4].p[2], {197, 6});                  // 6 along the outgoing side, 3 across
    expect_point(out[5].p[0], {200, 9});                  // back onto the outgoing side
}

TEST(Corners, CurvedSidesAreTrimmedByArcLength) {
    // A lens: two arcs meeting at sharp points (0, 0) and (100, 0).
    const CubicBez upper{{0, 0}, {30, -40}, {70, -40}, {100, 0}};
    const CubicBez lower{{100, 0}, {70, 40}, {30, 40}, {0, 0}};
    PathData lens;
    lens.subpaths.push_back(SubPath{{Anchor::with_handles({0, 0}, lower.p2, upper.p1),
                                     Anchor::with_handles({100, 0}, upper.p2, lower.p1)},
                                    true});
    const BezierPath out = apply(lens, all(CornerShape::rounded, 10));
    ASSERT_EQ(kinds(out), (std::vector<K>{K::MoveTo, K::CurveTo, K::CurveTo, K::CurveTo, K::CurveTo, K::ClosePath}));
    // Oracle: the point at arc length s from the start (or the end) of a finely
    // sampled polyline of the curve.
    auto at_length = [](const CubicBez& c, double s, bool from_end) {
        // The longest possible step is 150 / 200000 = 0.00075, so returning the first sample at or
        // past s stays within the 0.002 allowed below.
        const int n = 200'000;
        Point last = c.eval(from_end ? 1.0 : 0.0);
        double run = 0;
        for (int i = 1; i <= n; ++i) {
            const double t = from_end ? 1.0 - double(i) / n : double(i) / n;
            const Point p = c.eval(t);
            run += velmora_geom::distance(last, p);
            if (run >= s) return p;
            last = p;
        }
        return last;
    };
    // Elements 0 and 1 bound what is left of the upper arc, 2 and 3 what is left of the lower one;
    // the odd ones end 10 before the next anchor.
    expect_point(out[0].p[0], at_length(upper, 10, false), 0.002);
    expect_point(out[1].p[2], at_length(upper, 10, true), 0.002);
    expect_point(out[2].p[2], at_length(lower, 10, false), 0.002);
    expect_point(out[3].p[2], at_length(lower, 10, true), 0.002);
    // The trimmed pieces follow the original curves.
    const CubicBez kept{out[0].p[0], out[1].p[0], out[1].p[1], out[1].p[2]};
    for (double t = 0; t <= 1; t += 0.25) {
        const Point q = kept.eval(t);
        double best = 1e9;
        // Samples of the original are at most 0.0075 apart, so their spacing alone cannot use up
        // the 0.01 limit.
        for (int i = 0; i <= 20'000; ++i) best = std::min(best, velmora_geom::distance(q, upper.eval(i / 20'000.0)));
        EXPECT_LT(best, 0.01);
    }
}

}  // namespace
