/*
 * Checks how arrowheads are put on a path: apply() takes a path, a stroke and a closed flag, and
 * gives back the shortened path with one shape per head, or nothing. Small helpers build the
 * inputs and expected outlines, and same_path() compares them element by element. Expected sizes
 * are multiples of a unit u, which equals the weight in the ordinary cases and has a lower and an
 * upper limit. Trims on curves are checked against a separate numeric integration rather than the
 * geometry code's own arc length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "doc/item/arrow.hpp"
#include "geom/bezier.hpp"

namespace {

using velmora_doc::arrow::apply;
using velmora_doc::arrow::ArrowShape;
using velmora_doc::item::Arrowhead;
using velmora_doc::item::Stroke;
using velmora_geom::BezierPath;
using velmora_geom::CubicBez;
using velmora_geom::PathEl;
using velmora_geom::Point;

// The stroke's other fields keep their defaults, so a case depends only on the two heads and the
// weight.
Stroke stroke_with(Arrowhead start, Arrowhead end, double weight = 1.0) {
    Stroke s;
    s.start = start;
    s.end = end;
    s.weight = weight;
    return s;
}

BezierPath line(Point a, Point b) { return BezierPath{PathEl::move_to(a), PathEl::line_to(b)}; }

std::string describe(const BezierPath& path) {
    std::string out;
    for (const PathEl& el : path) {
        // Indexed by the numeric value of the element kind, so the letters must stay in the order
        // of that enum.
        const char* names = "MLQCZ";
        out += names[static_cast<int>(el.kind)];
        // Number of points the element really uses; the other slots of `p` are left out of the
        // text.
        const int n = el.kind == PathEl::Kind::ClosePath ? 0
                      : el.kind == PathEl::Kind::QuadTo  ? 2
                      : el.kind == PathEl::Kind::CurveTo ? 3
                                                         : 1;
        for (int i = 0; i < n; ++i) out += "(" + std::to_string(el.p[i].x) + "," + std::to_string(el.p[i].y) + ")";
        out += " ";
    }
    return out;
}

// Same elements, points within `tol`.
::testing::AssertionResult same_path(const BezierPath& got, const BezierPath& want, double tol = 1e-9) {
    // The size test comes first and `ok` guards both loops, so a length mismatch never leads to
    // indexing past the end of `want`.
    bool ok = got.size() == want.size();
    for (std::size_t i = 0; ok && i < got.size(); ++i) {
        ok = got[i].kind == want[i].kind;
        // Compares all three point slots whatever the kind, so slots an element does not use must
        // agree too. A NaN coordinate fails, because its comparison with `tol` is false.
        for (std::size_t j = 0; ok && j < 3; ++j) {
            ok = std::abs(got[i].p[j].x - want[i].p[j].x) <= tol && std::abs(got[i].p[j].y - want[i].p[j].y) <= tol;
        }
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got  " << describe(got) << "\nwant " << describe(want);
}

// With `close` false this gives an open polyline, which is what the chevron heads and the reopened
// rectangles are compared with.
BezierPath polygon(std::initializer_list<Point> points, bool close = true) {
    BezierPath p;
    bool first = true;
    for (Point q : points) {
        if (first) p.move_to(q);
        else p.line_to(q);
        first = false;
    }
    if (close) p.close_path();
    return p;
}

// Arc length by composite Simpson's rule on the speed, independent of the kernel.
double simpson_length(const CubicBez& c, double t0 = 0.0, double t1 = 1.0, int steps = 20000) {
    auto speed = [&](double t) {
        const double s = 1 - t;
        // The derivative of a cubic Bézier, built from the differences of its control points; its
        // length is the speed to integrate.
        const Point d = 3 * s * s * (c.p1 - c.p0) + 6 * s * t * (c.p2 - c.p1) + 3 * t * t * (c.p3 - c.p2);
        return std::hypot(d.x, d.y);
    };
    const double h = (t1 - t0) / steps;
    double sum = speed(t0) + speed(t1);
    // Simpson weights: 1 at both ends, 4 at odd and 2 at even interior points, scaled by h / 3.
    // The rule needs an even `steps`; an odd count would give the wrong weights near the end.
    for (int i = 1; i < steps; ++i) sum += speed(t0 + i * h) * (i % 2 == 1 ? 4 : 2);
    return sum * h / 3;
}

TEST(ArrowApply, HeadsOnAStraightLine) {
    // `shortened` is the path expected after trimming; `shapes` lists the start head before the
    // end head. Each shape holds whether it is stroked, its line width (0.9 u) and its outline.
    struct Case {
        const char* name;
        BezierPath path;
        Stroke stroke;
        BezierPath shortened;
        std::vector<ArrowShape> shapes;
    };
    // A triangle has its tip on the original path end, is 4.5 u long and 2 u to each side, and
    // trims 4 u, so the line still reaches 0.5 u into it. A trim is capped at 90 per cent of the
    // segment: a line of 3 loses 2.7 and keeps 0.3, while the head stays full size and reaches
    // back to -1.5. With heads at both ends of a line of 6, the start takes 4, and the end may
    // take only 0.9 * 2 = 1.8, which leaves 4 to 4.2. Weights below 0.5, and NaN, give u = 0.5.
    const Case cases[] = {
        {"end triangle",
         line({0, 0}, {100, 0}),
         stroke_with(Arrowhead::None, Arrowhead::Triangle),
         line({0, 0}, {96, 0}),
         {{false, 0.9, polygon({{100, 0}, {95.5, 2}, {95.5, -2}})}}},
        {"start triangle",
         line({0, 0}, {100, 0}),
         stroke_with(Arrowhead::Triangle, Arrowhead::None),
         line({4, 0}, {100, 0}),
         {{false, 0.9, polygon({{0, 0}, {4.5, -2}, {4.5, 2}})}}},
        {"short line trimmed by 90 per cent",
         line({0, 0}, {3, 0}),
         stroke_with(Arrowhead::None, Arrowhead::Triangle),
         line({0, 0}, {0.3, 0}),
         {{false, 0.9, polygon({{3, 0}, {-1.5, 2}, {-1.5, -2}})}}},
        {"thin weights size as 0.5",
         line({0, 0}, {100, 0}),
         stroke_with(Arrowhead::None, Arrowhead::Triangle, 0.25),
         line({0, 0}, {98, 0}),
         {{false, 0.45, polygon({{100, 0}, {97.75, 1}, {97.75, -1}})}}},
        {"weight 0",
         line({0, 0}, {100, 0}),
         stroke_with(Arrowhead::None, Arrowhead::Triangle, 0.0),
         line({0, 0}, {98, 0}),
         {{false, 0.45, polygon({{100, 0}, {97.75, 1}, {97.75, -1}})}}},
        {"weight not a number",
         line({0, 0}, {100, 0}),
         stroke_with(Arrowhead::None, Arrowhead::Triangle, std::numeric_limits<double>::quiet_NaN()),
         line({0, 0}, {98, 0}),
         {{false, 0.45, polygon({{100, 0}, {97.75, 1}, {97.75, -1}})}}},
        {"one segment, both ends: the end trim is capped by what the start left",
         line({0, 0}, {6, 0}),
         stroke_with(Arrowhead::Triangle, Arrowhead::Triangle),
         line({4, 0}, {4.2, 0}),
         {{false, 0.9, polygon({{0, 0}, {4.5, -2}, {4.5, 2}})}, {false, 0.9, polygon({{6, 0}, {1.5, 2}, {1.5, -2}})}}},
        {"simple and wide chevrons, stroked, trimmed by half a unit",
         line({0, 0}, {0, 50}),
         stroke_with(Arrowhead::SimpleWide, Arrowhead::Simple, 2),
         line({0, 1}, {0, 49}),
         {{true, 1.8, polygon({{7.2, 6}, {0, 1}, {-7.2, 6}}, false)},
          {true, 1.8, polygon({{-5, 42}, {0, 49}, {5, 42}}, false)}}},
        {"barbed and bar",
         line({0, 0}, {100, 0}),
         stroke_with(Arrowhead::Bar, Arrowhead::Barbed),
         line({0, 0}, {96.6, 0}),
         {{false, 0.9, polygon({{0.5, 3}, {-0.5, 3}, {-0.5, -3}, {0.5, -3}})},
          {false, 0.9, polygon({{100, 0}, {95, 2.6}, {96.6, 0}, {95, -2.6}})}}},
        {"square strokes and shortens, square solid does neither",
         line({0, 0}, {100, 0}),
         stroke_with(Arrowhead::SquareSolid, Arrowhead::Square, 3),
         line({0, 0}, {94, 0}),
         {{false, 2.7, polygon({{6, 6}, {-6, 6}, {-6, -6}, {6, -6}})},
          {true, 2.7, polygon({{94, -6}, {106, -6}, {106, 6}, {94, 6}})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the closed flag; false lets the heads apply.
        auto applied = apply(c.path, c.stroke, false);
        ASSERT_TRUE(applied);
        EXPECT_TRUE(same_path(applied->path, c.shortened));
        // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
        // `i`.
        ASSERT_EQ(applied->shapes.size(), c.shapes.size());
        for (std::size_t i = 0; i < c.shapes.size(); ++i) {
            EXPECT_EQ(applied->shapes[i].stroked, c.shapes[i].stroked);
            EXPECT_DOUBLE_EQ(applied->shapes[i].width, c.shapes[i].width);
            EXPECT_TRUE(same_path(applied->shapes[i].outline, c.shapes[i].outline));
        }
    }
}

// At weight 2 the radius is 2.2 * 2 = 4.4, so the line under the stroked circle stops at 95.6, on
// the circle's rim.
TEST(ArrowApply, CirclesAndTheCurvedHead) {
    // "circle" shortens by 2.2 u and is stroked; "circleSolid" is filled and
    // does not shorten. Both are centred on the path's end.
    auto applied = apply(line({0, 0}, {100, 0}), stroke_with(Arrowhead::CircleSolid, Arrowhead::Circle, 2), false);
    ASSERT_TRUE(applied);
    EXPECT_TRUE(same_path(applied->path, line({0, 0}, {95.6, 0})));
    ASSERT_EQ(applied->shapes.size(), 2u);
    EXPECT_FALSE(applied->shapes[0].stroked);
    EXPECT_TRUE(applied->shapes[1].stroked);
    EXPECT_DOUBLE_EQ(applied->shapes[1].width, 1.8);
    // Centres are the untrimmed ends: (100, 0) even though the line now stops short of it.
    const Point centres[] = {{0, 0}, {100, 0}};
    for (int i = 0; i < 2; ++i) {
        const BezierPath& outline = applied->shapes[i].outline;
        ASSERT_EQ(outline.size(), 6u);  // a move, four quarter arcs, a close
        EXPECT_EQ(outline[0].kind, PathEl::Kind::MoveTo);
        EXPECT_EQ(outline[5].kind, PathEl::Kind::ClosePath);
        Point last = outline[0].p[0];
        for (int k = 1; k <= 4; ++k) {
            ASSERT_EQ(outline[k].kind, PathEl::Kind::CurveTo);
            const CubicBez arc{last, outline[k].p[0], outline[k].p[1], outline[k].p[2]};
            // A step of 0.125 is exact in binary, so t reaches 1.0 and both ends of the arc are
            // sampled.
            for (double t = 0; t <= 1.0; t += 0.125) {
                // The tolerance is loose because a cubic only approximates a circular arc.
                EXPECT_NEAR(velmora_geom::distance(arc.eval(t), centres[i]), 4.4, 0.01);
            }
            // The handle's length is a fixed fraction of the radius, so this pins the
            // approximation used, which the loose radius test above would not.
            EXPECT_NEAR(velmora_geom::distance(arc.p1, arc.p0), 0.551915024494 * 4.4, 1e-9);
            // A curve element stores no start point; it begins where the previous one ended.
            last = arc.p3;
        }
        // The fourth arc must return to the first point, otherwise the close element would add a
        // visible straight side.
        EXPECT_NEAR(velmora_geom::distance(last, outline[0].p[0]), 0.0, 1e-12);
    }

    // The curved head: four quadratics, trimmed by 3.6 u, pointing up the page.
    auto curved = apply(line({0, 100}, {0, 0}), stroke_with(Arrowhead::None, Arrowhead::Curved), false);
    ASSERT_TRUE(curved);
    // The trimmed end (0, 3.6) is also the notch at the back of the head, so the line meets the
    // head there without a gap.
    EXPECT_TRUE(same_path(curved->path, line({0, 100}, {0, 3.6})));
    const BezierPath want{PathEl::move_to({0, 0}),         PathEl::quad_to({0.6, 2.2}, {2.8, 5}),
                          PathEl::quad_to({1, 3.8}, {0, 3.6}), PathEl::quad_to({-1, 3.8}, {-2.8, 5}),
                          PathEl::quad_to({-0.6, 2.2}, {0, 0}), PathEl::close_path()};
    ASSERT_EQ(curved->shapes.size(), 1u);
    EXPECT_TRUE(same_path(curved->shapes[0].outline, want));
}

// Four separate reasons for no result: the closed flag, even with heads set; no head at either
// end; an empty path; and a path of moves only, which has no segment to take a direction from.
TEST(ArrowApply, NothingAppliesToClosedPathsBareEndsOrPathsWithoutSegments) {
    const BezierPath open = line({0, 0}, {10, 0});
    EXPECT_FALSE(apply(open, stroke_with(Arrowhead::Triangle, Arrowhead::Triangle), true));
    EXPECT_FALSE(apply(open, stroke_with(Arrowhead::None, Arrowhead::None), false));
    EXPECT_FALSE(apply(BezierPath{}, stroke_with(Arrowhead::Bar, Arrowhead::Bar), false));
    EXPECT_FALSE(apply(BezierPath{PathEl::move_to({1, 1}), PathEl::move_to({5, 5})},
                       stroke_with(Arrowhead::Bar, Arrowhead::Bar), false));
}

TEST(ArrowApply, MixedSubPathsTakeTheVeryFirstAndLastSegments) {
    // A closed rectangle and an open line: the start head goes on the
    // rectangle's first side, the end head on the line; the rectangle comes
    // back open, its closing side an ordinary line.
    BezierPath path = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // After this the path has two sub-paths, so its first and last segments belong to different
    // ones.
    path.extend(line({20, 0}, {50, 0}));
    auto applied = apply(path, stroke_with(Arrowhead::Triangle, Arrowhead::Triangle), false);
    ASSERT_TRUE(applied);
    // The closing side becomes a line to the original corner (0, 0), not to the trimmed start (4,
    // 0), so a gap of 4 remains where the head sits.
    BezierPath want = polygon({{4, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false);
    want.extend(line({20, 0}, {46, 0}));
    EXPECT_TRUE(same_path(applied->path, want));
    ASSERT_EQ(applied->shapes.size(), 2u);
    EXPECT_TRUE(same_path(applied->shapes[0].outline, polygon({{0, 0}, {4.5, -2}, {4.5, 2}})));
    EXPECT_TRUE(same_path(applied->shapes[1].outline, polygon({{50, 0}, {45.5, 2}, {45.5, -2}})));

    // A closed rectangle passed as open with a bar at its end: no trim, the
    // head on the closing side (running up the page), no close element left.
    auto rect = apply(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), stroke_with(Arrowhead::None, Arrowhead::Bar),
                      false);
    ASSERT_TRUE(rect);
    // The bar trims nothing, so the corner points are unchanged and only the close element turns
    // into a line.
    EXPECT_TRUE(same_path(rect->path, polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false)));
    // The closing side runs from (0, 10) to (0, 0), so the bar lies across it: 3 to each side in x
    // and half a unit each way in y.
    EXPECT_TRUE(same_path(rect->shapes[0].outline, polygon({{-3, 0.5}, {-3, -0.5}, {3, -0.5}, {3, 0.5}})));
}

TEST(ArrowApply, DegenerateDirectionsFallBack) {
    // A cubic whose first handle lies on its first anchor points along its chord.
    const BezierPath cubic{PathEl::move_to({0, 0}), PathEl::curve_to({0, 0}, {10, 10}, {20, 0})};
    auto applied = apply(cubic, stroke_with(Arrowhead::Triangle, Arrowhead::None), false);
    ASSERT_TRUE(applied);
    EXPECT_TRUE(same_path(applied->shapes[0].outline, polygon({{0, 0}, {4.5, -2}, {4.5, 2}})));

    // A zero-length end segment points along +x and is not shortened.
    const BezierPath dot = line({5, 5}, {5, 5});
    auto still = apply(dot, stroke_with(Arrowhead::None, Arrowhead::Triangle), false);
    ASSERT_TRUE(still);
    EXPECT_TRUE(same_path(still->path, dot));
    EXPECT_TRUE(same_path(still->shapes[0].outline, polygon({{5, 5}, {0.5, 7}, {0.5, 3}})));

    // A quadratic's end direction is 2 (p2 − p1): here straight down the page.
    const BezierPath quad{PathEl::move_to({0, 0}), PathEl::quad_to({30, 0}, {30, 30})};
    auto down = apply(quad, stroke_with(Arrowhead::None, Arrowhead::Triangle), false);
    ASSERT_TRUE(down);
    EXPECT_TRUE(same_path(down->shapes[0].outline, polygon({{30, 30}, {28, 25.5}, {32, 25.5}}), 1e-9));
}

// Each case trims one cubic and compares the arc length lost with the head's trim times the
// weight.
TEST(ArrowApply, TrimsAgreeWithAnIndependentArcLength) {
    const CubicBez c{{0, 0}, {30, 80}, {70, -40}, {100, 20}};
    const double whole = simpson_length(c);
    const BezierPath path{PathEl::move_to(c.p0), PathEl::curve_to(c.p1, c.p2, c.p3)};
    struct Case {
        Arrowhead start, end;
        double weight;
        double removed;  // arc length expected to be cut off in all
    };
    // Triangle 4 * 2 = 8; curved 3.6 * 3 = 10.8; barbed 3.4 * 1.5 = 5.1 plus circle 2.2 * 1.5 =
    // 3.3. At weight 100 the triangle asks for 400, more than the whole curve, so the cap of 90
    // per cent applies.
    const Case cases[] = {
        {Arrowhead::None, Arrowhead::Triangle, 2, 8},
        {Arrowhead::Curved, Arrowhead::None, 3, 10.8},
        {Arrowhead::Barbed, Arrowhead::Circle, 1.5, 5.1 + 3.3},
        {Arrowhead::None, Arrowhead::Triangle, 100, 0.9 * whole},
    };
    for (const Case& k : cases) {
        auto applied = apply(path, stroke_with(k.start, k.end, k.weight), false);
        ASSERT_TRUE(applied);
        // Trimming must leave a single cubic, a move and a curve, not a chain of pieces.
        ASSERT_EQ(applied->path.size(), 2u);
        const PathEl& el = applied->path[1];
        ASSERT_EQ(el.kind, PathEl::Kind::CurveTo);
        const CubicBez cut{applied->path[0].p[0], el.p[0], el.p[1], el.p[2]};
        EXPECT_NEAR(whole - simpson_length(cut), k.removed, 0.001);
        // The kept part lies on the original curve, from its start or to its end.
        if (k.start == Arrowhead::None) {
            // Compared exactly, without a tolerance: an end that carries no head must keep its
            // point unchanged.
            EXPECT_EQ(cut.p0, c.p0);
        }
        if (k.end == Arrowhead::None) {
            EXPECT_EQ(cut.p3, c.p3);
        }
    }
}

// The two kinds of bad input are treated differently: an enormous or infinite weight is limited
// and still draws heads, while a path with non-finite geometry gets no result at all.
TEST(ArrowApply, HugeWeightsAndNonFiniteCoordinatesStayBounded) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    using velmora_doc::arrow::kMaxArrowUnit;
    using velmora_doc::arrow::kMaxCircleArcs;
    for (double weight : {1e60, inf, 1e308}) {
        auto applied = apply(line({0, 0}, {100, 0}), stroke_with(Arrowhead::Circle, Arrowhead::CircleSolid, weight),
                             false);
        ASSERT_TRUE(applied) << weight;
        ASSERT_EQ(applied->shapes.size(), 2u);
        for (const ArrowShape& shape : applied->shapes) {
            // The width shows that the unit was held at kMaxArrowUnit, for an infinite weight as
            // well.
            EXPECT_DOUBLE_EQ(shape.width, 0.9 * kMaxArrowUnit);
            // The two extra elements are the opening move and the close.
            EXPECT_LE(shape.outline.size(), kMaxCircleArcs + 2);
            EXPECT_GT(shape.outline.size(), 6u);  // more than four arcs at this radius
        }
    }
    // In the third path the NaN is in a middle segment, so looking at the two end segments alone
    // would not catch it. In the last the points are finite, but their difference, 2e308, is past
    // the double range.
    const BezierPath broken[] = {
        line({0, nan}, {100, 0}),
        line({0, 0}, {inf, 0}),
        BezierPath{PathEl::move_to({0, 0}), PathEl::line_to({50, 0}), PathEl::curve_to({60, 0}, {nan, 0}, {70, 0}),
                   PathEl::line_to({100, 0})},
        line({-1e308, 0}, {1e308, 0}),  // its direction overflows
    };
    for (const BezierPath& path : broken) {
        EXPECT_FALSE(apply(path, stroke_with(Arrowhead::Circle, Arrowhead::Triangle), false)) << describe(path);
    }
}

// The spelling of the variants matters here: the qualifier follows a hyphen with a space on each
// side.
TEST(ArrowLabels, PanelTexts) {
    EXPECT_EQ(velmora_doc::arrow::label(Arrowhead::None), "None");
    EXPECT_EQ(velmora_doc::arrow::label(Arrowhead::SimpleWide), "Simple - Wide");
    EXPECT_EQ(velmora_doc::arrow::label(Arrowhead::SquareSolid), "Square - Solid");
}

}  // namespace
