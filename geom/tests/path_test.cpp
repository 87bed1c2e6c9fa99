// The path model: conversion to and from Bézier elements, bounds, nearest
// points, anchor insertion and reversal.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geom/path.hpp"
#include "geom/path_bounds.hpp"

namespace velmora_geom::path {
namespace {

// Builds small paths by hand and checks what the path model does with them, each test standing
// alone with no shared state. The three helpers below only assemble values: they take handles and
// kind as given and compute nothing, so expected results do not depend on the code under test.
// Results that should come out exact are compared with ==, while evaluated curves and distances
// get a small tolerance. Several tests chain operations, converting to elements and back or
// splitting a segment and evaluating the halves, so a failure there can come from either step.
Anchor smooth(Point p, Point in, Point out) { return {p, in, out, AnchorKind::Smooth}; }

SubPath sub(std::vector<Anchor> anchors, bool closed) { return {std::move(anchors), closed}; }

PathData path_of(std::vector<SubPath> subs) { return {std::move(subs)}; }

TEST(PathModel, SmoothnessTest) {
    struct Case {
        Point in, out;
        AnchorKind expected;
    };
    // Two conditions give Smooth: the handles point to opposite sides, and their cross product is
    // small for their lengths. The last row has a cross product of magnitude 1000 × 0.5e-3 = 0.5,
    // far above 1e-6, yet is Smooth; divided by the product of the lengths, 1e6, it is 5e-7. The
    // row with 5e-10 is perfectly aligned, so only the handle's tiny length makes it a Corner.
    const Case cases[] = {
        {{-1, 0}, {1, 0}, AnchorKind::Smooth},
        {{-2, 0}, {3, 0}, AnchorKind::Smooth},
        {{-1, 0}, {1, 5e-7}, AnchorKind::Smooth},  // cross product within 1e-6
        {{-1, 0}, {1, 2e-6}, AnchorKind::Corner},
        {{-1, 0}, {-1, 1}, AnchorKind::Corner},  // same side
        {{0, 0}, {1, 0}, AnchorKind::Corner},    // retracted handle
        {{-1, 0}, {5e-10, 0}, AnchorKind::Corner},
        {{-1000, 0}, {1000, 0.5e-3}, AnchorKind::Smooth},  // tolerance grows with long handles
    };
    for (const Case& c : cases) {
        // With the anchor at the origin, the handle positions are also their offsets, so the table
        // can be read as vectors.
        EXPECT_EQ(Anchor::with_handles({0, 0}, c.in, c.out).kind, c.expected) << c.out.x << "," << c.out.y;
    }
    // Handles are absolute positions, not offsets: around (1, 2) these two lie at (-1, 0) and (2,
    // 0), and they must come back unchanged.
    const Anchor a = Anchor::with_handles({1, 2}, {0, 2}, {3, 2});
    EXPECT_EQ(a.p, (Point{1, 2}));
    EXPECT_EQ(a.in, (Point{0, 2}));
    EXPECT_EQ(a.out, (Point{3, 2}));
    EXPECT_EQ(Anchor::corner({4, 5}), (Anchor{{4, 5}, {4, 5}, {4, 5}, AnchorKind::Corner}));
}

TEST(PathModel, ToBezierElements) {
    // Retracted handles give lines; a closed sub-path writes its closing line
    // before the close element.
    const PathData tri = path_of({sub({Anchor::corner({0, 0}), Anchor::corner({10, 0}), Anchor::corner({10, 10})}, true)});
    EXPECT_EQ(tri.to_bezpath(), (BezierPath{PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::line_to({10, 10}),
                                            PathEl::line_to({0, 0}), PathEl::close_path()}));

    // 5e-10 counts as retracted, 2e-9 does not.
    const PathData near = path_of({sub({{{0, 0}, {0, 0}, {5e-10, 0}, AnchorKind::Corner}, Anchor::corner({10, 0})}, false)});
    // Element 0 is the move, so the first segment is element 1.
    EXPECT_EQ(near.to_bezpath()[1].kind, PathEl::Kind::LineTo);
    const PathData far = path_of({sub({{{0, 0}, {0, 0}, {2e-9, 0}, AnchorKind::Corner}, Anchor::corner({10, 0})}, false)});
    // One extended handle is enough for a cubic. Its control points are the first anchor's out and
    // the second anchor's in, and the latter sits on its anchor, hence (10, 0) twice.
    EXPECT_EQ(far.to_bezpath()[1], PathEl::curve_to({2e-9, 0}, {10, 0}, {10, 0}));

    // Empty sub-paths write nothing; a closed single anchor is a move and a close;
    // one buffer collects several sub-paths.
    BezierPath target{PathEl::move_to({-1, -1})};
    // The function appends: the move already in the buffer has to survive both calls.
    sub({}, true).to_bezpath_into(target);
    sub({Anchor::corner({3, 3})}, true).to_bezpath_into(target);
    EXPECT_EQ(target, (BezierPath{PathEl::move_to({-1, -1}), PathEl::move_to({3, 3}), PathEl::close_path()}));
}

TEST(PathModel, FromBezierElements) {
    struct Case {
        const char* name;
        BezierPath in;
        PathData expected;
    };
    const Anchor c00 = Anchor::corner({0, 0}), c100 = Anchor::corner({10, 0}), c1010 = Anchor::corner({10, 10});
    // Worked numbers for the last two rows. The quadratic from (0, 0) over (3, 3) to (6, 0) gets
    // the controls (0, 0) + 2/3 · (3, 3) = (2, 2) and (6, 0) + 2/3 · (-3, 3) = (4, 2). In the
    // closed cubic path the third curve ends on the start point, so no fourth anchor appears; its
    // second control (0, 5) becomes the in handle of the first anchor, which is then Smooth
    // opposite (0, -5).
    const std::vector<Case> cases = {
        {"closing line merged",
         {PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::line_to({10, 10}), PathEl::line_to({0, 0}),
          PathEl::close_path()},
         path_of({sub({c00, c100, c1010}, true)})},
        {"without the closing line",
         {PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::line_to({10, 10}), PathEl::close_path()},
         path_of({sub({c00, c100, c1010}, true)})},
        {"line without a move starts at the origin",
         {PathEl::line_to({10, 0})},
         path_of({sub({c00, c100}, false)})},
        {"after a close a line starts at the closed sub-path's start",
         {PathEl::move_to({10, 0}), PathEl::line_to({10, 10}), PathEl::close_path(), PathEl::line_to({0, 0})},
         path_of({sub({c100, c1010}, true), sub({c100, c00}, false)})},
        {"close without a sub-path is ignored", {PathEl::close_path()}, path_of({})},
        {"empty", {}, path_of({})},
        {"two moves and a trailing move leave single-anchor sub-paths",
         {PathEl::move_to({0, 0}), PathEl::move_to({10, 0}), PathEl::line_to({10, 10}), PathEl::move_to({0, 0})},
         path_of({sub({c00}, false), sub({c100, c1010}, false), sub({c00}, false)})},
        {"quadratic raised with 2/3",
         {PathEl::move_to({0, 0}), PathEl::quad_to({3, 3}, {6, 0})},
         path_of({sub({{{0, 0}, {0, 0}, {2, 2}, AnchorKind::Corner}, {{6, 0}, {4, 2}, {6, 0}, AnchorKind::Corner}}, false)})},
        {"cubic without a move; closing cubic lands on the first anchor; kinds recomputed",
         {PathEl::curve_to({0, -5}, {5, -10}, {10, -10}), PathEl::curve_to({15, -10}, {20, -5}, {20, 0}),
          PathEl::curve_to({20, 5}, {0, 5}, {0, 0}), PathEl::close_path()},
         path_of({sub({{{0, 0}, {0, 5}, {0, -5}, AnchorKind::Smooth}, smooth({10, -10}, {5, -10}, {15, -10}),
                       smooth({20, 0}, {20, -5}, {20, 5})},
                      true)})},
    };
    for (const Case& c : cases) EXPECT_EQ(PathData::from_bezpath(c.in), c.expected) << c.name;
}

TEST(PathModel, RoundTripThroughBezierElements) {
    // The input is chosen so that nothing is lost on the way. Elements carry no kinds, so each
    // kind here must match what the handles yield when it is recomputed. The open sub-path keeps
    // its first in and last out handle retracted, because no segment would carry them.
    const PathData p = path_of({sub({smooth({0, 0}, {-5, 5}, {5, -5}), Anchor::corner({20, 0}),
                                     Anchor::with_handles({20, 20}, {25, 15}, {15, 25})},
                                    true),
                                sub({Anchor::corner({50, 50}), {{60, 50}, {55, 45}, {60, 50}, AnchorKind::Corner}}, false)});
    EXPECT_EQ(PathData::from_bezpath(p.to_bezpath()), p);
}

TEST(PathModel, Bounds) {
    EXPECT_FALSE(path_of({}).bounds());
    EXPECT_FALSE(path_of({sub({}, false), sub({}, true)}).bounds());
    // A lone anchor gives a box of zero size at its point, which differs from the absent result
    // for paths without anchors.
    EXPECT_EQ(path_of({sub({}, false), sub({Anchor::corner({3, 4})}, true)}).bounds(), (Rect{3, 4, 3, 4}));
    // Extrema, not control points.
    const PathData arch = PathData::from_bezpath({PathEl::move_to({0, 0}), PathEl::curve_to({0, 100}, {100, 100}, {100, 0})});
    // The height follows y(t) = 300 · t(1 − t), which peaks at t = 0.5 with 75, while the control
    // points reach 100.
    EXPECT_EQ(arch.bounds(), (Rect{0, 0, 100, 75}));
    // A lone anchor beside a segment adds nothing.
    const PathData with_lone = path_of({arch.subpaths[0], sub({Anchor::corner({500, 500})}, false)});
    EXPECT_EQ(with_lone.bounds(), (Rect{0, 0, 100, 75}));
    // Isolated anchors only: the box of their points.
    EXPECT_EQ(path_of({sub({Anchor::corner({1, 2})}, false), sub({Anchor::corner({-3, 7})}, false)}).bounds(),
              (Rect{-3, 2, 1, 7}));
    // A closed sub-path's closing cubic counts.
    const PathData drop = path_of({sub({{{0, 0}, {-10, 10}, {0, 0}, AnchorKind::Corner}, Anchor::corner({10, 0})}, true)});
    // Without the closing segment the box would be the flat line from (0, 0) to (10, 0), and both
    // checks would fail. On the closing cubic, t = 2/3 already gives about x = -1.85 and y = 4.44.
    EXPECT_LT(drop.bounds()->x0, -1.0);
    EXPECT_GT(drop.bounds()->y1, 1.0);
}

// The bounds of a path as a transform places it equal those of the
// transformed copy, to the bit: a handle that the transform brings within the
// retracted distance (the tiny scale) makes its segment straight in both.
TEST(PathModel, TransformedBoundsMatchTheTransformedCopy) {
    const PathData arch = PathData::from_bezpath({PathEl::move_to({0, 0}), PathEl::curve_to({0, 100}, {100, 100}, {100, 0})});
    // The first two entries have no segments, so they exercise the absent result and the
    // lone-anchor box; the others mix curved, straight and closing segments.
    const PathData paths[] = {
        path_of({}),
        path_of({sub({}, true), sub({Anchor::corner({3, 4})}, true)}),
        arch,
        path_of({arch.subpaths[0], sub({Anchor::corner({500, 500})}, false)}),
        path_of({sub({{{0, 0}, {-10, 10}, {0, 0}, AnchorKind::Corner}, Anchor::corner({10, 0})}, true)}),
        path_of({sub({Anchor::corner({0, 0}), smooth({40, 30}, {20, 50}, {60, 10}), Anchor::corner({80, 0})}, true),
                 sub({Anchor::corner({-5, -5}), Anchor::corner({-1, -9})}, false)}),
    };
    // The last scale shows why transforming finished bounds is not enough. The arch's handles
    // shrink from 100 to 1e-10, which counts as retracted, so its box has height 0 and not 75e-12.
    // The scale by (0, 1) flattens every path onto a vertical line.
    const Affine transforms[] = {
        Affine::identity(),
        Affine::translate({12.5, -7}) * Affine::rotate(0.3),
        Affine::from_coeffs(1, 0.4, -0.2, 1.5, 3, 4),
        Affine::scale(0, 1),
        Affine::scale(1e-12),
    };
    for (std::size_t p = 0; p < std::size(paths); ++p)
        for (std::size_t t = 0; t < std::size(transforms); ++t)
            EXPECT_EQ(transformed_bounds(paths[p], transforms[t]), paths[p].transformed(transforms[t]).bounds())
                << "path " << p << ", transform " << t;
}

TEST(PathModel, NearestPoint) {
    // A hit needs a segment to lie on, and a single anchor has none even when its sub-path is
    // closed.
    EXPECT_FALSE(path_of({sub({Anchor::corner({0, 0})}, true), sub({}, false)}).nearest({1, 1}));

    // A straight segment is measured as its cubic, with the cubic's parameter.
    const PathData line = path_of({sub({Anchor::corner({0, 0}), Anchor::corner({10, 0})}, false)});
    const PathHit mid = *line.nearest({5, 3});
    EXPECT_EQ(mid.subpath, 0u);
    EXPECT_EQ(mid.segment, 0u);
    EXPECT_NEAR(mid.t, 0.5, 1e-12);
    EXPECT_NEAR(mid.distance, 3.0, 1e-12);
    const PathHit quarter = *line.nearest({2.5, 1});
    // The point itself is where a plain line would have it; only the parameter differs. Solving
    // 3t² − 2t³ = 0.25 gives t of about 0.326 where a linear parameter would be 0.25.
    EXPECT_NEAR(quarter.point.x, 2.5, 1e-9);
    EXPECT_GT(quarter.t, 0.3);  // x(t) = 10(3t² − 2t³), not 10t

    // Equal distances: the earliest sub-path and segment win.
    const PathData twins = path_of({sub({Anchor::corner({0, 0}), Anchor::corner({10, 0})}, false),
                                    sub({Anchor::corner({0, 10}), Anchor::corner({10, 10})}, false)});
    const PathHit tie = *twins.nearest({5, 5});
    EXPECT_EQ(tie.subpath, 0u);
    EXPECT_NEAR(tie.distance, 5.0, 1e-12);
    // The closing segment of a closed sub-path has index n − 1.
    const PathData square = path_of({sub({Anchor::corner({0, 0}), Anchor::corner({10, 0}), Anchor::corner({10, 10}),
                                          Anchor::corner({0, 10})},
                                         true)});
    const PathHit left = *square.nearest({-1, 5});
    // Segment 3 runs from the last anchor (0, 10) back to (0, 0), the left side.
    EXPECT_EQ(left.segment, 3u);
    EXPECT_NEAR(left.distance, 1.0, 1e-12);

    // Agreement with every segment measured alone.
    std::mt19937_64 rng(1);
    // No expected number depends on the values drawn: both sides of the comparison measure the
    // same random shape.
    std::uniform_real_distribution<double> u(-50, 50);
    SubPath curvy;
    curvy.closed = true;
    for (int i = 0; i < 12; ++i) curvy.anchors.push_back(Anchor::with_handles({u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}));
    const PathData p = path_of({curvy});
    for (int k = 0; k < 50; ++k) {
        const Point q{u(rng), u(rng)};
        double best = INFINITY;
        // The closing segment is part of the count, so 12 anchors give 12 segments. Squared
        // distances order the same way as distances, and the root is taken once, in the comparison
        // below.
        for (std::size_t i = 0; i < curvy.segment_count(); ++i) best = std::min(best, curvy.segment(i).nearest(q, 1e-6).distance_sq);
        const PathHit hit = *p.nearest(q);
        EXPECT_NEAR(hit.distance, std::sqrt(best), 1e-9);
        // The reported point and distance must also agree with each other, not just with the best
        // value.
        EXPECT_NEAR(distance(hit.point, q), hit.distance, 1e-9);
    }
}

TEST(PathModel, InsertAnchor) {
    // Straight: a corner at the split point, neighbours untouched.
    SubPath s = sub({Anchor::corner({0, 0}), Anchor::corner({10, 0})}, false);
    // The return value is the new anchor's index, one past the segment that was split.
    EXPECT_EQ(s.insert_anchor(0, 0.5), 1u);
    EXPECT_EQ(s, sub({Anchor::corner({0, 0}), Anchor::corner({5, 0}), Anchor::corner({10, 0})}, false));

    // Curved, on the closing segment: the drawn curve is unchanged.
    SubPath c = sub({Anchor::with_handles({0, 0}, {-5, 10}, {5, -10}), Anchor::corner({20, 0}),
                     {{10, 20}, {20, 25}, {10, 20}, AnchorKind::Corner}},
                    true);
    // Taken before the insertion, because afterwards index 2 names only the first 30 % of this
    // curve.
    const CubicBez before = c.segment(2);
    // Splitting the closing segment appends the anchor at the end, so the first anchor keeps index
    // 0. Keeping the curve's shape also means shortening a neighbour's handle: the first anchor's
    // in moves from (-5, 10) to 0.7 times that, (-3.5, 7).
    EXPECT_EQ(c.insert_anchor(2, 0.3), 3u);
    ASSERT_EQ(c.anchors.size(), 4u);
    // Both halves share the tangent of the original curve at the split, so the new handles lie on
    // one line on opposite sides.
    EXPECT_EQ(c.anchors[3].kind, AnchorKind::Smooth);
    const CubicBez first = c.segment(2);
    const CubicBez second = c.segment(3);
    EXPECT_EQ(first.p3, second.p0);
    for (double t : {0.0, 0.1, 0.2, 0.3}) {
        // The first half covers t from 0 to 0.3 of the original, so its own parameter is t / 0.3;
        // t = 0.1 is compared at 1/3.
        EXPECT_NEAR(distance(first.eval(t / 0.3), before.eval(t)), 0.0, 1e-12);
    }
    for (double t : {0.3, 0.6, 1.0}) {
        // The second half covers the remaining 0.7, so t = 0.6 is compared at 0.3 / 0.7, about
        // 0.43. The split point 0.3 is checked from both halves.
        EXPECT_NEAR(distance(second.eval((t - 0.3) / 0.7), before.eval(t)), 0.0, 1e-12);
    }

    // Outside the preconditions nothing changes.
    SubPath empty;
    // In both rejected calls the result equals the anchor count, 0 here and 2 below, so it is not
    // a valid index into the anchors.
    EXPECT_EQ(empty.insert_anchor(0, 0.5), 0u);
    EXPECT_TRUE(empty.anchors.empty());
    SubPath open = sub({Anchor::corner({0, 0}), Anchor::corner({1, 0})}, false);
    // An open sub-path of two anchors has just segment 0; index 1 would be the closing segment,
    // which exists only when the sub-path is closed.
    EXPECT_EQ(open.insert_anchor(1, 0.5), 2u);
    EXPECT_EQ(open.anchors.size(), 2u);
}

TEST(PathModel, ReverseAndTransform) {
    const Anchor a{{0, 0}, {-1, 0}, {1, 0}, AnchorKind::Smooth};
    const Anchor b{{5, 0}, {4, 1}, {6, 1}, AnchorKind::Corner};
    const Anchor c = Anchor::corner({9, 9});
    SubPath s = sub({a, b, c}, true);
    // Reversal works in place and has two parts: the anchor order is turned round, and in and out
    // are swapped within each anchor. Without the swap the curve would change shape. The closed
    // flag and the kinds stay.
    s.reverse();
    EXPECT_EQ(s, sub({Anchor::corner({9, 9}), {{5, 0}, {6, 1}, {4, 1}, AnchorKind::Corner},
                      {{0, 0}, {1, 0}, {-1, 0}, AnchorKind::Smooth}},
                     true));

    // Kinds are copied even when a shear breaks the handles' alignment.
    const PathData p = path_of({sub({a, b}, false)});
    // The coefficients give x' = x + 2y + 10 and y' = y + 20. The first anchor and its handles
    // have y = 0 and are merely shifted, while the handle (6, 1) shows the shear: 6 + 2 + 10 = 18
    // and 1 + 20 = 21.
    const PathData t = p.transformed(Affine::from_coeffs(1, 0, 2, 1, 10, 20));
    EXPECT_EQ(t.subpaths[0].anchors[0], (Anchor{{10, 20}, {9, 20}, {11, 20}, AnchorKind::Smooth}));
    EXPECT_EQ(t.subpaths[0].anchors[1].out, (Point{18, 21}));
    EXPECT_FALSE(t.subpaths[0].closed);
}

}  // namespace
}  // namespace velmora_geom::path
