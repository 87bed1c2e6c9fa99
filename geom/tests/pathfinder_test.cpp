#include "geom/pathfinder.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <numbers>
#include <vector>

#include "geom/shapes.hpp"
#include "geom/tests/helpers.hpp"

namespace {

using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Point;
using velmora_geom::Rect;
using velmora_geom::path::Anchor;
using velmora_geom::path::AnchorKind;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;
using velmora_geom::pathfinder::combine;
using velmora_geom::pathfinder::PathfinderOp;
namespace shapes = velmora_geom::shapes;

constexpr PathfinderOp kAllOps[] = {PathfinderOp::add, PathfinderOp::subtract, PathfinderOp::intersect,
                                    PathfinderOp::exclude, PathfinderOp::minusBack};

// Signed shoelace area of one sub-path's densely flattened outline.
double area_of(const SubPath& sp) {
    PathData one{{sp}};
    double sum = 0;
    Point start{}, last{};
    one.to_bezpath().flatten(1e-4, [&](const PathEl& el) {
        if (el.kind == PathEl::Kind::MoveTo) {
            start = last = el.p[0];
        } else if (el.kind == PathEl::Kind::LineTo) {
            sum += last.x * el.p[0].y - last.y * el.p[0].x;
            last = el.p[0];
        }
    });
    sum += last.x * start.y - last.y * start.x;
    return sum / 2;
}

double total_area(const PathData& p) {
    double sum = 0;
    for (const SubPath& sp : p.subpaths) sum += area_of(sp);
    return std::abs(sum);
}

void expect_clean(const PathData& p) {
    for (const SubPath& sp : p.subpaths) {
        EXPECT_TRUE(sp.closed);
        ASSERT_GE(sp.anchors.size(), 2u);
        if (sp.anchors.size() > 2) {
            EXPECT_GT(velmora_geom::distance(sp.anchors.back().p, sp.anchors.front().p), 1e-6);
        }
        for (const Anchor& a : sp.anchors) EXPECT_EQ(a.kind, velmora_geom::path::smoothness(a.p, a.in, a.out));
    }
}

PathData rect(double x0, double y0, double x1, double y1) { return shapes::rectangle({x0, y0, x1, y1}); }

TEST(Pathfinder, SinglePathComesBackAsItsOwnShape) {
    const PathData r = rect(0, 0, 10, 20);
    PathData open_triangle{{SubPath{{Anchor::corner({0, 0}), Anchor::corner({10, 0}), Anchor::corner({5, 8})}, false}}};
    PathData closed_triangle = open_triangle;
    closed_triangle.subpaths[0].closed = true;
    // An input anchor repeating the first stays (its closing piece has no
    // extent); only the anchor the closing piece ends on is folded away.
    PathData repeated{{SubPath{{Anchor::corner({0, 0}), Anchor::corner({10, 0}), Anchor::corner({5, 8}),
                                Anchor::corner({0, 0})},
                               false}}};
    PathData repeated_closed = repeated;
    repeated_closed.subpaths[0].closed = true;
    const PathData ellipse = shapes::ellipse({0, 0, 40, 20});
    for (const PathfinderOp op : kAllOps) {
        EXPECT_EQ(combine(op, std::vector{r}), r);
        EXPECT_EQ(combine(op, std::vector{open_triangle}), closed_triangle);
        EXPECT_EQ(combine(op, std::vector{repeated}), repeated_closed);
        EXPECT_EQ(combine(op, std::vector{ellipse}), ellipse);  // smooth kinds recomputed, curves kept
    }
}

TEST(Pathfinder, NothingToCombine) {
    const PathData dots{{SubPath{{Anchor::corner({1, 1})}, true}, SubPath{{}, false}}};
    for (const PathfinderOp op : kAllOps) {
        EXPECT_EQ(combine(op, std::vector<PathData>{}), std::nullopt);
        EXPECT_EQ(combine(op, std::vector{dots, PathData{}}), std::nullopt);
    }
    // A path of single-anchor sub-paths is left out: the next path becomes the backmost.
    const PathData a = rect(0, 0, 10, 10), b = rect(5, 5, 15, 15);
    EXPECT_EQ(combine(PathfinderOp::subtract, std::vector{dots, a, b}), combine(PathfinderOp::subtract, std::vector{a, b}));
}

TEST(Pathfinder, TwoOverlappingSquares) {
    const std::vector<PathData> ab{rect(0, 0, 10, 10), rect(5, 5, 15, 15)};
    struct Case {
        PathfinderOp op;
        std::size_t subpaths;
        double area;
        Rect bounds;
    } cases[] = {
        {PathfinderOp::add, 1, 175, {0, 0, 15, 15}},
        {PathfinderOp::subtract, 1, 75, {0, 0, 10, 10}},
        {PathfinderOp::minusBack, 1, 75, {5, 5, 15, 15}},
        {PathfinderOp::intersect, 1, 25, {5, 5, 10, 10}},
        {PathfinderOp::exclude, 2, 150, {0, 0, 15, 15}},
    };
    for (const Case& c : cases) {
        const auto got = combine(c.op, ab);
        ASSERT_TRUE(got.has_value()) << static_cast<int>(c.op);
        expect_clean(*got);
        EXPECT_EQ(got->subpaths.size(), c.subpaths) << static_cast<int>(c.op);
        EXPECT_NEAR(total_area(*got), c.area, 1e-2) << static_cast<int>(c.op);
        const Rect box = *got->bounds();
        EXPECT_NEAR(box.x0, c.bounds.x0, 1e-3);
        EXPECT_NEAR(box.y0, c.bounds.y0, 1e-3);
        EXPECT_NEAR(box.x1, c.bounds.x1, 1e-3);
        EXPECT_NEAR(box.y1, c.bounds.y1, 1e-3);
    }
    // exclude: each part on its own.
    const auto x = combine(PathfinderOp::exclude, ab);
    EXPECT_NEAR(std::abs(area_of(x->subpaths[0])), 75, 1e-2);
    EXPECT_NEAR(std::abs(area_of(x->subpaths[1])), 75, 1e-2);
}

TEST(Pathfinder, DisjointAndThreeShapes) {
    const std::vector<PathData> apart{rect(0, 0, 10, 10), rect(20, 0, 30, 10)};
    EXPECT_EQ(combine(PathfinderOp::intersect, apart), std::nullopt);
    const auto back = combine(PathfinderOp::subtract, apart);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, apart[0]);

    // The second and third are united, then removed from the first: two pieces remain.
    const std::vector<PathData> three{rect(0, 0, 30, 10), rect(5, -5, 15, 15), rect(10, -5, 20, 15)};
    const auto cut = combine(PathfinderOp::subtract, three);
    ASSERT_TRUE(cut);
    expect_clean(*cut);
    EXPECT_EQ(cut->subpaths.size(), 2u);
    EXPECT_NEAR(total_area(*cut), 150, 1e-2);
    // minusBack removes the first two from the frontmost.
    const auto front = combine(PathfinderOp::minusBack, three);
    ASSERT_TRUE(front);
    EXPECT_NEAR(total_area(*front), 200 - 150, 1e-2);  // the front 10 × 20 less the 150 the others cover
}

// Sutherland–Hodgman clip of a convex polygon by an axis-aligned rectangle.
std::vector<Point> clip(std::vector<Point> poly, const Rect& r) {
    auto pass = [&](auto inside, auto cut) {
        std::vector<Point> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point a = poly[i], b = poly[(i + 1) % poly.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) out.push_back(cut(a, b));
        }
        poly = out;
    };
    auto at_x = [](double x) { return [x](Point a, Point b) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; }; };
    auto at_y = [](double y) { return [y](Point a, Point b) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; }; };
    pass([&](Point p) { return p.x >= r.x0; }, at_x(r.x0));
    pass([&](Point p) { return p.x <= r.x1; }, at_x(r.x1));
    pass([&](Point p) { return p.y >= r.y0; }, at_y(r.y0));
    pass([&](Point p) { return p.y <= r.y1; }, at_y(r.y1));
    return poly;
}

double shoelace(const std::vector<Point>& poly) {
    double s = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Point a = poly[i], b = poly[(i + 1) % poly.size()];
        s += a.x * b.y - a.y * b.x;
    }
    return std::abs(s) / 2;
}

TEST(Pathfinder, SquareAndCircleUnionKeepsCurves) {
    const Rect sq{0, 0, 100, 100};
    const Rect circle_box{60, 45, 150, 135};  // radius 45 around (105, 90)
    const PathData circle = shapes::ellipse(circle_box);
    const auto got = combine(PathfinderOp::add, std::vector{shapes::rectangle(sq), circle});
    ASSERT_TRUE(got);
    expect_clean(*got);
    ASSERT_EQ(got->subpaths.size(), 1u);
    int curves = 0;
    for (const PathEl& el : got->to_bezpath()) curves += el.kind == PathEl::Kind::CurveTo;
    EXPECT_GE(curves, 3);

    // Oracle: the circle's own cubics flattened into a fine polygon, clipped by the square.
    std::vector<Point> disc;
    circle.to_bezpath().flatten(1e-5, [&](const PathEl& el) {
        if (el.kind != PathEl::Kind::ClosePath) disc.push_back(el.p[0]);
    });
    disc.pop_back();  // the last line returns to the start
    const double oracle = sq.area() + shoelace(disc) - shoelace(clip(disc, sq));
    EXPECT_NEAR(total_area(*got), oracle, oracle * 0.001);
}

TEST(Pathfinder, CurvedShapesWithHoles) {
    // A ring from a large minus a small circle, then the ring intersected with a square.
    const PathData outer = shapes::ellipse({0, 0, 100, 100});
    const PathData inner = shapes::ellipse({30, 30, 70, 70});
    const auto ring = combine(PathfinderOp::subtract, std::vector{outer, inner});
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->subpaths.size(), 2u);
    const double r_out = total_area(outer), r_in = total_area(inner);
    // Hole orientation is left to the caller; the larger contour is the outer one.
    const double a0 = std::abs(area_of(ring->subpaths[0])), a1 = std::abs(area_of(ring->subpaths[1]));
    EXPECT_NEAR(std::max(a0, a1) - std::min(a0, a1), r_out - r_in, 0.05);
    // The box's corner sits on the circle's centre, its sides cross the circle
    // at the ends of its curves.
    const auto quarter = combine(PathfinderOp::intersect, std::vector{outer, rect(50, 50, 200, 200)});
    ASSERT_TRUE(quarter);
    EXPECT_NEAR(total_area(*quarter), r_out / 4, 0.05);
}

TEST(Pathfinder, SharedEdges) {
    // Adjacent boxes, a shape with itself and boxes on common lines:
    // coincident edges, right to well within the accuracy.
    const PathData a = rect(0, 0, 10, 10);
    const auto merged = combine(PathfinderOp::add, std::vector{a, rect(10, 0, 20, 10)});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->subpaths.size(), 1u);
    EXPECT_NEAR(total_area(*merged), 200, 1e-2);

    EXPECT_EQ(combine(PathfinderOp::subtract, std::vector{a, a}), std::nullopt);
    const auto same = combine(PathfinderOp::intersect, std::vector{a, a});
    ASSERT_TRUE(same);
    EXPECT_NEAR(total_area(*same), 100, 1e-2);
    EXPECT_EQ(combine(PathfinderOp::intersect, std::vector{a, rect(10, 0, 20, 10)}), std::nullopt);

    const auto corner = combine(PathfinderOp::subtract, std::vector{a, rect(0, 0, 5, 5)});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->subpaths.size(), 1u);
    EXPECT_NEAR(total_area(*corner), 75, 1e-2);
}

// Area of the region a result describes, whatever the direction of its
// contours: a contour inside an odd number of others is a hole.
double region_area(const PathData& p) {
    double sum = 0;
    for (std::size_t i = 0; i < p.subpaths.size(); ++i) {
        const Point probe = p.subpaths[i].anchors[0].p;
        int depth = 0;
        for (std::size_t j = 0; j < p.subpaths.size(); ++j) {
            if (j != i && PathData{{p.subpaths[j]}}.to_bezpath().winding(probe) != 0) ++depth;
        }
        sum += (depth % 2 ? -1 : 1) * std::abs(area_of(p.subpaths[i]));
    }
    return sum;
}

TEST(Pathfinder, RandomShapesKeepTheAreaIdentities) {
    // |A ∪ B| + |A ∩ B| = |A| + |B| and |A − B| = |A| − |A ∩ B| on random
    // ellipses, boxes and stars, some sharing sides or centres.
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 10000) / 100.0;  // 0 … 100
    };
    auto shape = [&](int kind) {
        const double x = next(), y = next(), w = 5 + next(), h = 5 + next();
        switch (kind % 3) {
            case 0: return shapes::ellipse({x, y, x + w, y + h});
            case 1: return shapes::rectangle({x, y, x + w, y + h});
            default: return shapes::star(5, x, y, w, w / 2, next());
        }
    };
    for (int round = 0; round < 60; ++round) {
        const PathData a = shape(round);
        const PathData b = round % 7 == 0 ? shapes::rectangle(*a.bounds()) : shape(round / 3);
        const double area_a = region_area(a), area_b = region_area(b);
        const auto u = combine(PathfinderOp::add, std::vector{a, b});
        const auto i = combine(PathfinderOp::intersect, std::vector{a, b});
        const auto d = combine(PathfinderOp::subtract, std::vector{a, b});
        ASSERT_TRUE(u) << round;
        const double au = region_area(*u), ai = i ? region_area(*i) : 0.0, ad = d ? region_area(*d) : 0.0;
        const double scale = area_a + area_b;
        EXPECT_NEAR(au + ai, scale, 1e-3 * scale) << round;
        EXPECT_NEAR(ad, area_a - ai, 1e-3 * scale) << round;
        expect_clean(*u);
    }
}

// Corner points of a result's only sub-path, in order.
std::vector<Point> corners_of(const PathData& p) {
    std::vector<Point> out;
    for (const Anchor& a : p.subpaths.at(0).anchors) out.push_back(a.p);
    return out;
}

int cubic_pieces(const PathData& p) {
    int n = 0;
    for (const PathEl& el : p.to_bezpath()) n += el.kind == PathEl::Kind::CurveTo;
    return n;
}

// Shapes a layout tool lines up: shared sides, repeats, touching corners.
TEST(Pathfinder, AlignedAndTouchingShapes) {
    // Three frames in a row sharing their top and bottom edges.
    const std::vector<PathData> row{rect(0, 0, 100, 50), rect(80, 0, 180, 50), rect(160, 0, 260, 50)};
    const auto joined = combine(PathfinderOp::add, row);
    ASSERT_TRUE(joined);
    expect_clean(*joined);
    ASSERT_EQ(joined->subpaths.size(), 1u);
    EXPECT_EQ(corners_of(*joined), (std::vector<Point>{{0, 0}, {260, 0}, {260, 50}, {0, 50}}));
    const auto first_part = combine(PathfinderOp::subtract, row);
    ASSERT_TRUE(first_part);
    EXPECT_EQ(corners_of(*first_part), (std::vector<Point>{{0, 0}, {80, 0}, {80, 50}, {0, 50}}));
    EXPECT_EQ(combine(PathfinderOp::intersect, row), std::nullopt);

    // A grid of 6 × 6 touching squares adds up to one square.
    std::vector<PathData> grid;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) grid.push_back(rect(10 * i, 10 * j, 10 * i + 10, 10 * j + 10));
    }
    const auto whole = combine(PathfinderOp::add, grid);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->subpaths.size(), 1u);
    EXPECT_EQ(corners_of(*whole), (std::vector<Point>{{0, 0}, {60, 0}, {60, 60}, {0, 60}}));

    // A square minus its left half, which shares three of its sides.
    const auto right_half = combine(PathfinderOp::subtract, std::vector{rect(0, 0, 10, 10), rect(0, 0, 5, 10)});
    ASSERT_TRUE(right_half);
    ASSERT_EQ(right_half->subpaths.size(), 1u);
    EXPECT_NEAR(velmora_geom::testing::signed_area(*right_half), 50, 1e-9);
    EXPECT_EQ(right_half->bounds(), (Rect{5, 0, 10, 10}));
    EXPECT_EQ(right_half->subpaths[0].anchors.size(), 4u);

    // Squares sharing only a corner stay two outlines; they have no area in common.
    const std::vector<PathData> corner{rect(0, 0, 10, 10), rect(10, 10, 20, 20)};
    const auto both = combine(PathfinderOp::add, corner);
    ASSERT_TRUE(both);
    ASSERT_EQ(both->subpaths.size(), 2u);
    EXPECT_EQ(corners_of(*both), (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_NEAR(velmora_geom::testing::signed_area(*both), 200, 1e-9);
    EXPECT_EQ(combine(PathfinderOp::intersect, corner), std::nullopt);
    EXPECT_EQ(combine(PathfinderOp::subtract, corner), corner[0]);
}

TEST(Pathfinder, RepeatedSquaresGiveTheSquare) {
    const PathData square = rect(10, 20, 40, 50);
    for (std::size_t n = 2; n <= 8; ++n) {
        const std::vector<PathData> copies(n, square);
        for (const PathfinderOp op : {PathfinderOp::add, PathfinderOp::intersect}) {
            const auto got = combine(op, copies);
            ASSERT_TRUE(got) << n;
            EXPECT_EQ(*got, square) << n << " copies, op " << static_cast<int>(op);
        }
        EXPECT_EQ(combine(PathfinderOp::subtract, copies), std::nullopt) << n;
        EXPECT_EQ(combine(PathfinderOp::minusBack, copies), std::nullopt) << n;
    }
}

TEST(Pathfinder, TouchingCirclesKeepTheirCurves) {
    // Touching at one point (the right anchor of one, the left of the other).
    const PathData left = shapes::ellipse({0, 0, 10, 10});
    const PathData right = shapes::ellipse({10, 0, 20, 10});
    const auto both = combine(PathfinderOp::add, std::vector{left, right});
    ASSERT_TRUE(both);
    expect_clean(*both);
    EXPECT_EQ(both->subpaths.size(), 2u);
    EXPECT_NEAR(velmora_geom::testing::signed_area(*both), 2 * velmora_geom::testing::signed_area(left), 1e-6);
    EXPECT_EQ(cubic_pieces(*both), 8);
    EXPECT_EQ(combine(PathfinderOp::intersect, std::vector{left, right}), std::nullopt);
    EXPECT_EQ(combine(PathfinderOp::subtract, std::vector{left, right}), left);

    // A circle inside another touching it, and overlapping circles: curved
    // results stay curved.
    const PathData inner = shapes::ellipse({0, 2.5, 5, 7.5});
    const auto crescent = combine(PathfinderOp::subtract, std::vector{left, inner});
    ASSERT_TRUE(crescent);
    EXPECT_NEAR(velmora_geom::testing::signed_area(*crescent),
                velmora_geom::testing::signed_area(left) - velmora_geom::testing::signed_area(inner), 1e-3);
    EXPECT_EQ(cubic_pieces(*crescent), 8);
    const auto lens = combine(PathfinderOp::intersect, std::vector{left, shapes::ellipse({5, 0, 15, 10})});
    ASSERT_TRUE(lens);
    ASSERT_EQ(lens->subpaths.size(), 1u);
    EXPECT_EQ(cubic_pieces(*lens), 4);
    for (const PathEl& el : lens->to_bezpath()) EXPECT_NE(el.kind, PathEl::Kind::LineTo);
}

TEST(Pathfinder, UnusableCoordinatesNeverCrash) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const PathData square = rect(0, 0, 10, 10);
    PathData handle_nan = square;
    handle_nan.subpaths[0].anchors[1].out = {nan, 0};
    for (const double bad : {nan, inf, -inf}) {
        PathData broken = square;
        broken.subpaths[0].anchors[2].p.x = bad;
        for (const PathfinderOp op : kAllOps) {
            EXPECT_EQ(combine(op, std::vector{square, broken}), std::nullopt);
            EXPECT_EQ(combine(op, std::vector{broken}), std::nullopt);
            EXPECT_EQ(combine(op, std::vector{handle_nan, square}), std::nullopt);
        }
    }
    // Huge coordinates (a transform gone wild): absent, or finite throughout.
    for (const double big : {1e300, -1e300, 1e200, 1e12}) {
        PathData far = square;
        far.subpaths[0].anchors[2].p = {big, big};
        for (const PathfinderOp op : kAllOps) {
            for (const auto& paths : {std::vector{square, far}, std::vector{far, square}, std::vector{far, far}}) {
                const auto got = combine(op, paths);
                if (!got) continue;
                for (const SubPath& sp : got->subpaths) {
                    for (const Anchor& a : sp.anchors) EXPECT_TRUE(a.p.is_finite() && a.in.is_finite() && a.out.is_finite());
                }
            }
        }
    }
}

}  // namespace
