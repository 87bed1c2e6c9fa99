#include "geom/tests/helpers.hpp"
#include "geom/freehand.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geom/edit_path.hpp"

namespace {

using velmora_geom::CubicBez;
using velmora_geom::Point;
using velmora_geom::edit_path::erase;
using velmora_geom::edit_path::PathPosition;
using velmora_geom::edit_path::prefix;
using velmora_geom::edit_path::smooth;
using velmora_geom::edit_path::suffix;
using velmora_geom::freehand::fit;
using velmora_geom::freehand::simplify;
using velmora_geom::path::Anchor;
using velmora_geom::path::AnchorKind;
using velmora_geom::path::SubPath;

using velmora_geom::testing::expect_point;

TEST(Freehand, SimplifyKeepsFarPointsAndSplitsTiesAtTheFirst) {
    EXPECT_TRUE(simplify({}, 1).empty());
    const std::vector<Point> collinear{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(simplify(collinear, 0.5), (std::vector<Point>{{0, 0}, {3, 0}}));
    // (1, 1) and (3, 1) are equally far from the chord: the split is at (1, 1),
    // after which (3, 1) lies 0.63 from (1, 1)–(4, 0), under the tolerance.
    const std::vector<Point> tie{{0, 0}, {1, 1}, {2, 0.5}, {3, 1}, {4, 0}};
    EXPECT_EQ(simplify(tie, 0.9), (std::vector<Point>{{0, 0}, {1, 1}, {4, 0}}));
    EXPECT_EQ(simplify(tie, 0.1), tie);
    // Coincident ends: distance from the first point.
    const std::vector<Point> loop{{0, 0}, {5, 0}, {0, 0}};
    EXPECT_EQ(simplify(loop, 1), loop);
}

TEST(Freehand, FitDegenerateInput) {
    EXPECT_TRUE(fit({}, false, 1).empty());
    const std::vector<Point> still{{1, 1}, {1, 1 + 1e-7}, {1 + 5e-7, 1}};
    const auto one = fit(still, true, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], Anchor::corner({1, 1}));
    const std::vector<Point> collinear{{0, 0}, {5, 0}, {10, 0}};
    EXPECT_EQ(fit(collinear, false, 1), (std::vector<Anchor>{Anchor::corner({0, 0}), Anchor::corner({10, 0})}));
}

TEST(Freehand, FitHandlesFollowTheNeighbours) {
    // Interior point with neighbours at equal distances: handles are ±(next − prev)/6.
    const std::vector<Point> arch{{0, 0}, {10, 10}, {20, 0}};
    const auto a = fit(arch, false, 1);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], Anchor::corner({0, 0}));
    EXPECT_EQ(a[2], Anchor::corner({20, 0}));
    EXPECT_EQ(a[1].kind, AnchorKind::Smooth);
    expect_point(a[1].out, {10 + 20.0 / 6, 10});
    expect_point(a[1].in, {10 - 20.0 / 6, 10});

    // Unequal distances scale each handle by its own side.
    const std::vector<Point> uneven{{0, 0}, {10, 0}, {10, 30}};
    const auto u = fit(uneven, false, 0.001);
    ASSERT_EQ(u.size(), 3u);
    const Point m = (Point{10, 30} - Point{0, 0}) / 6;
    expect_point(u[1].out, Point{10, 0} + m * (2 * 30.0 / 40));
    expect_point(u[1].in, Point{10, 0} - m * (2 * 10.0 / 40));
}

TEST(Freehand, ClosedFitDropsALastPointNearTheStart) {
    // Kept after simplification: (0,0), (20,0), (20,20), (0,20), (0,3); the last
    // lies 3 < 4·1 from the start and goes, so (0,20) is anchor 0's neighbour.
    const std::vector<Point> stroke{{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 3}};
    const auto a = fit(stroke, true, 1);
    ASSERT_EQ(a.size(), 4u);
    for (const Anchor& x : a) EXPECT_EQ(x.kind, AnchorKind::Smooth);
    const Point m = (Point{20, 0} - Point{0, 20}) / 6;  // (next − prev)/6 at anchor 0, equal distances
    expect_point(a[0].out, m);
    expect_point(a[0].in, -m);
    // With the open flag nothing is dropped.
    EXPECT_EQ(fit(stroke, false, 1).size(), 5u);
}

// An open path of four anchors with curved and straight segments.
SubPath four() {
    return SubPath{{Anchor::corner({0, 0}), Anchor::with_handles({10, 0}, {7, -3}, {13, 3}),
                    Anchor::corner({20, 0}), Anchor::corner({30, 0})},
                   false};
}

TEST(EditPath, PrefixAndSuffixSplitTheSegment) {
    const SubPath sp = four();
    const CubicBez seg1 = sp.segment(1);
    const auto [first, second] = seg1.split(0.25);
    const auto pre = prefix(sp.anchors, {1, 0.25});
    ASSERT_EQ(pre.size(), 3u);
    EXPECT_EQ(pre[1].out, first.p1);
    EXPECT_EQ(pre[2], (Anchor{first.p3, first.p2, first.p3, AnchorKind::Corner}));
    const auto suf = suffix(sp.anchors, {1, 0.25});
    ASSERT_EQ(suf.size(), 3u);
    EXPECT_EQ(suf[0], (Anchor{second.p0, second.p0, second.p1, AnchorKind::Corner}));
    EXPECT_EQ(suf[1].in, second.p2);
    EXPECT_EQ(suf[2], sp.anchors[3]);
    // Out-of-range positions are limited rather than read past the end.
    EXPECT_EQ(prefix(sp.anchors, {99, 7}).back().p, (Point{30, 0}));
    EXPECT_EQ(suffix(sp.anchors, {2, std::nan("")}).front().p, (Point{20, 0}));
}

TEST(EditPath, EraseOpen) {
    const SubPath sp = four();
    for (const auto& [a, b] : {std::pair{PathPosition{0, 0.5}, PathPosition{2, 0.5}},
                               std::pair{PathPosition{2, 0.5}, PathPosition{0, 0.5}}}) {
        const auto pieces = erase(sp, a, b);
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_FALSE(pieces[0].closed);
        EXPECT_FALSE(pieces[1].closed);
        ASSERT_EQ(pieces[0].anchors.size(), 2u);
        EXPECT_EQ(pieces[0].anchors[0].p, (Point{0, 0}));
        expect_point(pieces[0].anchors[1].p, sp.segment(0).eval(0.5));
        ASSERT_EQ(pieces[1].anchors.size(), 2u);
        expect_point(pieces[1].anchors[0].p, sp.segment(2).eval(0.5));
        EXPECT_EQ(pieces[1].anchors[1].p, (Point{30, 0}));
    }
    // From the very start: only the second piece remains.
    const auto tail = erase(sp, {0, 0}, {1, 0.5});
    ASSERT_EQ(tail.size(), 1u);
    expect_point(tail[0].anchors[0].p, sp.segment(1).eval(0.5));
    // A piece spanning 0.001 or less is dropped.
    const SubPath tiny{{Anchor::corner({0, 0}), Anchor::corner({0.0015, 0}), Anchor::corner({10, 0})}, false};
    EXPECT_EQ(erase(tiny, {0, 0.5}, {1, 0.5}).size(), 1u);
    // Erasing everything leaves nothing.
    EXPECT_TRUE(erase(sp, {0, 0}, {2, 1}).empty());
}

TEST(EditPath, EraseClosedRunsFromTheEndOfTheStretchToItsStart) {
    const SubPath square{{Anchor::corner({0, 0}), Anchor::corner({10, 0}), Anchor::corner({10, 10}),
                          Anchor::corner({0, 10})},
                         true};
    const auto result = erase(square, {0, 0.5}, {1, 0.5});
    ASSERT_EQ(result.size(), 1u);
    const SubPath& open = result[0];
    EXPECT_FALSE(open.closed);
    std::vector<Point> pts;
    for (const Anchor& a : open.anchors) pts.push_back(a.p);
    EXPECT_EQ(pts, (std::vector<Point>{{10, 5}, {10, 10}, {0, 10}, {0, 0}, {5, 0}}));
    // Positions in either order: the stretch from 0.5 to 3.5 goes, the corner
    // at anchor 0 (through the closing segment) remains.
    const auto corner = erase(square, {3, 0.5}, {0, 0.5});
    ASSERT_EQ(corner.size(), 1u);
    pts.clear();
    for (const Anchor& a : corner[0].anchors) pts.push_back(a.p);
    EXPECT_EQ(pts, (std::vector<Point>{{0, 5}, {0, 0}, {5, 0}}));
}

TEST(EditPath, SmoothWithinOneSegmentKeepsTheRest) {
    // A wobbly curve as segment 1 between straight segments.
    const SubPath sp{{Anchor::corner({0, 0}), Anchor::with_handles({10, 0}, {5, 0}, {12, 30}),
                      Anchor::with_handles({20, 0}, {18, -30}, {25, 0}), Anchor::corner({30, 0})},
                     false};
    const SubPath out = smooth(sp, {1, 0.8}, {1, 0.2}, 0.1);
    const auto [left, rest] = sp.segment(1).split(0.2);
    const auto [mid, right] = rest.split((0.8 - 0.2) / 0.8);
    // Untouched ends: the first anchor, the start of the split segment (with its
    // shortened handle) and the last two anchors keep their exact shape.
    ASSERT_GE(out.anchors.size(), 5u);
    EXPECT_EQ(out.anchors[0], sp.anchors[0]);
    EXPECT_EQ(out.anchors[1].p, sp.anchors[1].p);
    EXPECT_EQ(out.anchors[1].out, left.p1);
    EXPECT_EQ(out.anchors[2].p, left.p3);
    EXPECT_EQ(out.anchors[2].in, left.p2);
    const std::size_t n = out.anchors.size();
    EXPECT_EQ(out.anchors[n - 1], sp.anchors[3]);
    EXPECT_EQ(out.anchors[n - 2].p, sp.anchors[2].p);
    expect_point(out.anchors[n - 3].p, right.p0);
    expect_point(out.anchors[n - 2].in, right.p2);
    EXPECT_FALSE(out.closed);
    // A tolerance below 0.5 fits as 0.5 does (both at 1).
    EXPECT_EQ(smooth(sp, {1, 0.2}, {1, 0.8}, 0.01), smooth(sp, {1, 0.2}, {1, 0.8}, 0.5));
}

TEST(EditPath, SmoothClosedAndDegenerate) {
    const SubPath square{{Anchor::corner({0, 0}), Anchor::corner({10, 0}), Anchor::corner({10, 10}),
                          Anchor::corner({0, 10})},
                         true};
    const SubPath out = smooth(square, {0, 0.5}, {2, 0.5}, 0.5);
    EXPECT_TRUE(out.closed);
    EXPECT_GT(velmora_geom::distance(out.anchors.back().p, out.anchors.front().p), 1e-6);
    // Nothing to smooth: a stretch of no length gives one fitted anchor.
    EXPECT_EQ(smooth(square, {1, 0.5}, {1, 0.5}, 1), square);
    EXPECT_EQ(smooth(SubPath{}, {0, 0}, {1, 0}, 1), SubPath{});
    // Positions far past the end are limited to the last segment.
    const SubPath far = smooth(square, {0, 0}, {1'000'000'000, std::numeric_limits<double>::infinity()}, 1);
    EXPECT_TRUE(far.closed);
}

}  // namespace
