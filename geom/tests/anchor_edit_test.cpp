// Anchor kinds by their three rules, automatic smooth handles, signed areas
// and the winding given to compound outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geom/edit_path.hpp"
#include "geom/path.hpp"
#include "geom/shapes.hpp"
#include "geom/tests/helpers.hpp"

namespace velmora_geom {
namespace {

using path::Anchor;
using path::AnchorKind;
using path::PathData;
using path::SubPath;

constexpr AnchorKind S = AnchorKind::Smooth;
constexpr AnchorKind C = AnchorKind::Corner;

struct KindCase {
    const char* what;
    Point in;   // relative to the anchor at (5, 5)
    Point out;
    AnchorKind presence;
    AnchorKind handles;
    AnchorKind set_anchor;
};

// One table for the three rules, so that where they part is plain to see.
TEST(AnchorKinds, EachRuleDecidesItsOwnCases) {
    const KindCase cases[] = {
        {"no handles", {0, 0}, {0, 0}, C, C, S},
        {"only an out handle", {0, 0}, {5, 0}, S, C, S},
        {"only an in handle", {-5, 0}, {0, 0}, S, C, S},
        {"opposite and collinear", {-10, 0}, {10, 0}, S, S, S},
        {"opposite, unequal lengths", {-3, 0}, {30, 0}, S, S, S},
        {"bent by one point in ten", {-10, 0}, {10, 1}, S, C, C},
        {"at a right angle", {-10, 0}, {0, 10}, S, C, C},
        {"both on one side", {-10, 0}, {-5, 0}, S, C, C},
        {"a handle 1e-10 off the point", {1e-10, 0}, {0, 0}, C, C, S},
    };
    const Point p{5, 5};
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(path::kind_from_presence(p, p + c.in, p + c.out), c.presence);
        EXPECT_EQ(path::kind_from_handles(p, p + c.in, p + c.out), c.handles);
        EXPECT_EQ(path::kind_for_set_anchor(p, p + c.in, p + c.out), c.set_anchor);
    }
}

TEST(SmoothAuto, HandlesFollowTheNeighbours) {
    const std::vector<Anchor> open = {Anchor::corner({0, 0}), Anchor::corner({30, 0}), Anchor::corner({30, 60})};
    // A middle anchor: in a third of the way back, out a third of the way on,
    // along the line from the previous to the next point.
    const Anchor mid = edit_path::smooth_auto(open, 1, false);
    EXPECT_EQ(mid.kind, AnchorKind::Smooth);
    const Point u = Point{30, 60} * (1.0 / std::hypot(30.0, 60.0));
    testing::expect_point(mid.in, Point{30, 0} - u * 10.0);
    testing::expect_point(mid.out, Point{30, 0} + u * 20.0);
    // The first anchor of an open path: equal lengths, the in handle pointing away.
    const Anchor first = edit_path::smooth_auto(open, 0, false);
    testing::expect_point(first.in, {-10, 0});
    testing::expect_point(first.out, {10, 0});
    // The last anchor takes the in length for its out handle.
    const Anchor last = edit_path::smooth_auto(open, 2, false);
    testing::expect_point(last.in, {30, 40});
    testing::expect_point(last.out, {30, 80});
    // Closed: anchor 0 looks back to the last anchor; the direction runs from
    // (30, 60) to (30, 0), straight up the page.
    const Anchor round = edit_path::smooth_auto(open, 0, true);
    testing::expect_point(round.in, {0, std::hypot(30.0, 60.0) / 3});
    testing::expect_point(round.out, {0, -10});
    // A lone anchor has no direction: unchanged.
    const std::vector<Anchor> lone = {Anchor::corner({4, 4})};
    EXPECT_EQ(edit_path::smooth_auto(lone, 0, true), lone[0]);
}

TEST(SignedArea, IsExactForLinesAndCubics) {
    const PathData square = shapes::rectangle({10, 10, 20, 30});
    EXPECT_DOUBLE_EQ(square.subpaths[0].signed_area(), 200.0);
    SubPath back = square.subpaths[0];
    back.reverse();
    EXPECT_DOUBLE_EQ(back.signed_area(), -200.0);
    // The cubic circle encloses πr² within its known 0.03 % excess.
    const PathData circle = shapes::ellipse({0, 0, 200, 200});
    EXPECT_NEAR(circle.subpaths[0].signed_area() / (std::numbers::pi * 100 * 100), 1.0, 3e-4);
    // An open sub-path counts only its drawn segments: without the closing
    // edge's −½·(10·30 − 10·10).
    SubPath open = square.subpaths[0];
    open.closed = false;
    EXPECT_DOUBLE_EQ(open.signed_area(), 300.0);
}

TEST(OrientHoles, OuterOutlinesRunForwardAndHolesBack) {
    PathData path;
    path.subpaths.push_back(shapes::ellipse({0, 0, 100, 100}).subpaths[0]);  // outer, positive
    path.subpaths.push_back(shapes::ellipse({40, 40, 60, 60}).subpaths[0]);  // inside: a hole
    path.subpaths.push_back(shapes::ellipse({200, 0, 220, 20}).subpaths[0]);  // outside: outer
    SubPath backwards = shapes::rectangle({300, 0, 310, 10}).subpaths[0];
    backwards.reverse();
    path.subpaths.push_back(backwards);  // outer but negative: turned round
    SubPath flat = {{Anchor::corner({500, 0}), Anchor::corner({510, 0})}, true};
    path.subpaths.push_back(flat);  // zero area at even depth: reversed too
    path.subpaths.push_back({});    // no anchors: left alone
    const PathData before = path;
    path::orient_holes(path);
    EXPECT_EQ(path.subpaths[0], before.subpaths[0]);
    EXPECT_LT(path.subpaths[1].signed_area(), 0.0);
    EXPECT_EQ(path.subpaths[2], before.subpaths[2]);
    EXPECT_GT(path.subpaths[3].signed_area(), 0.0);
    EXPECT_EQ(path.subpaths[4].anchors[0].p, (Point{510, 0}));
    EXPECT_TRUE(path.subpaths[5].anchors.empty());
    // A ring inside the hole is at depth two: an outer outline again.
    PathData nested = before;
    nested.subpaths.resize(2);
    SubPath island = shapes::ellipse({45, 45, 55, 55}).subpaths[0];
    island.reverse();
    nested.subpaths.push_back(island);
    path::orient_holes(nested);
    EXPECT_GT(nested.subpaths[2].signed_area(), 0.0);
}

}  // namespace
}  // namespace velmora_geom
