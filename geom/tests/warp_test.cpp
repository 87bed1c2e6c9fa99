// Arc-length parametrisation of paths and the distance to an outline.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "geom/hit.hpp"
#include "geom/path.hpp"
#include "geom/shapes.hpp"
#include "geom/warp.hpp"

namespace velmora_geom {
namespace {

using warp::PathWarp;

BezierPath straight(Point a, Point b) { return {PathEl::move_to(a), PathEl::line_to(b)}; }

TEST(Warp, PointsAndDirectionsAlongAStraightPath) {
    const PathWarp w(straight({0, 0}, {100, 0}), false);
    EXPECT_DOUBLE_EQ(w.total(), 100.0);
    struct Case {
        double s;
        Point point;
    };
    for (const Case c : {Case{25, {25, 0}}, Case{-5, {0, 0}}, Case{1e9, {100, 0}}, Case{std::nan(""), {0, 0}}}) {
        const auto at = *w.at(c.s);
        EXPECT_NEAR(at.point.x, c.point.x, 1e-9);
        EXPECT_NEAR(at.point.y, c.point.y, 1e-9);
        EXPECT_EQ(at.angle, 0.0);
    }
    const PathWarp f(straight({0, 0}, {100, 0}), true);
    const auto at = *f.at(25);
    EXPECT_NEAR(at.point.x, 75, 1e-9);
    EXPECT_DOUBLE_EQ(at.angle, std::numbers::pi);

    EXPECT_NEAR(w.nearest({50, 7}), 50, 1e-9);
    EXPECT_NEAR(f.nearest({50, 7}), 50, 1e-9);
    EXPECT_NEAR(w.nearest({20, -3}), 20, 1e-9);
    EXPECT_NEAR(f.nearest({20, -3}), 80, 1e-9);
}

TEST(Warp, SegmentBoundariesClosedPathsAndEmptyPaths) {
    // Exactly at the end of the first line: that line and its direction.
    const BezierPath two{PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::line_to({10, 10})};
    const auto at = *PathWarp(two, false).at(10);
    EXPECT_NEAR(at.point.x, 10, 1e-12);
    EXPECT_NEAR(at.point.y, 0, 1e-12);
    EXPECT_EQ(at.angle, 0.0);

    // A closed square's closing side is walked.
    const PathWarp sq(shapes::rectangle({0, 0, 10, 10}).to_bezpath(), false);
    EXPECT_DOUBLE_EQ(sq.total(), 40.0);
    EXPECT_EQ(sq.segments().size(), 4u);
    const auto back = *sq.at(35);
    EXPECT_NEAR(back.point.x, 0, 1e-9);
    EXPECT_NEAR(back.point.y, 5, 1e-9);

    const PathWarp empty(BezierPath{PathEl::move_to({1, 1})}, false);
    EXPECT_FALSE(empty.at(0));
    EXPECT_FALSE(empty.at(5));
    EXPECT_EQ(empty.nearest({3, 3}), 0.0);
    EXPECT_EQ(PathWarp(BezierPath{}, true).nearest({3, 3}), 0.0);
}

TEST(Warp, NearestAndAtAgreeOnCurves) {
    // at(nearest(p)) is the point of the path nearest to p.
    const BezierPath curve = shapes::ellipse({0, 0, 200, 80}).to_bezpath();
    const PathWarp w(curve, false);
    const PathWarp f(curve, true);
    EXPECT_NEAR(w.total(), 460.27, 0.1);  // ellipse perimeter (Ramanujan), 200 × 80
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> u(-50, 250);
    for (int k = 0; k < 30; ++k) {
        const Point p{u(rng), u(rng)};
        const double s = w.nearest(p);
        const Point on = w.at(s)->point;
        EXPECT_NEAR(distance(on, p), hit::distance_to_outline(curve, p), 2e-3);
        EXPECT_NEAR(f.nearest(p), w.total() - s, 1e-9);
        const Point on_f = f.at(f.nearest(p))->point;
        EXPECT_NEAR(distance(on_f, on), 0.0, 2e-3);
    }
    // The direction follows the derivative: at the start of the ellipse (left
    // end, running upwards on the page) the angle is −π/2.
    EXPECT_NEAR(w.at(0)->angle, -std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(f.at(w.total())->angle, std::numbers::pi / 2, 1e-12);
}

TEST(Hit, DistanceToOutline) {
    const BezierPath rect = shapes::rectangle({0, 0, 100, 50}).to_bezpath();
    EXPECT_NEAR(hit::distance_to_outline(rect, {30, 20}), 20.0, 1e-12);  // inside: to the nearest side
    EXPECT_NEAR(hit::distance_to_outline(rect, {-3, -4}), 5.0, 1e-12);
    EXPECT_NEAR(hit::distance_to_outline(rect, {0, 25}), 0.0, 1e-12);   // the closing side counts
    EXPECT_EQ(hit::distance_to_outline(BezierPath{PathEl::move_to({1, 1})}, {0, 0}),
              std::numeric_limits<double>::infinity());
    const BezierPath circle = shapes::ellipse({-10, -10, 10, 10}).to_bezpath();
    EXPECT_NEAR(hit::distance_to_outline(circle, {0, 0}), 10.0, 3e-3);
    EXPECT_NEAR(hit::distance_to_outline(circle, {30, 0}), 20.0, 1e-9);
}

}  // namespace
}  // namespace velmora_geom
