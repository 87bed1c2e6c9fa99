// The Bézier kernel against independent oracles (dense sampling refined by
// Newton steps, fine polylines) and its exact cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/curve.hpp"
#include "geom/stroke.hpp"

namespace velmora_geom {
namespace {

// A fixed seed repeats the same curves on every run with one standard library; the distribution's
// algorithm is not standardised, so another library may give others. Braced lists are evaluated
// left to right, which fixes the order of the draws.
std::vector<CubicBez> random_cubics(int count, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    std::vector<CubicBez> out;
    for (int i = 0; i < count; ++i) out.push_back({{u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}});
    return out;
}

// ---- oracles ----------------------------------------------------------------

// Extreme of one coordinate (axis 0 = x, 1 = y; sign +1 max, −1 min): the best
// of 4001 samples, refined by Newton steps on the coordinate's derivative.
double oracle_extreme(const CubicBez& c, int axis, double sign) {
    // Also applied to derivatives, which are Points too, so one lambda serves the value and both
    // Newton terms.
    auto coord = [&](Point p) { return axis == 0 ? p.x : p.y; };
    double best_t = 0.0;
    double best = -std::numeric_limits<double>::infinity();
    constexpr int kN = 4000;
    for (int i = 0; i <= kN; ++i) {
        const double t = static_cast<double>(i) / kN;
        // The sign turns a search for the minimum into one for the maximum of the negated
        // coordinate; the return statement multiplies by it again to undo this.
        const double v = sign * coord(c.eval(t));
        if (v > best) {
            best = v;
            best_t = t;
        }
    }
    double t = best_t;
    // Newton runs only from an interior sample. At t = 0 or 1 the extreme may be the end point
    // itself, where the derivative need not vanish, so the sampled value stands.
    for (int k = 0; k < 50 && t > 0.0 && t < 1.0; ++k) {
        const double d1 = coord(c.deriv(t));
        const double d2 = coord(c.deriv2(t));
        if (d2 == 0.0) break;
        t = std::clamp(t - d1 / d2, 0.0, 1.0);
    }
    // Every point of the curve is a lower bound for the maximum, so keeping the larger value means
    // a Newton run that went astray cannot worsen the sampled result.
    return std::max(best, sign * coord(c.eval(t))) * sign;
}

// Nearest distance: 4001 samples, Newton on (B − p)·B′ from the best sample.
double oracle_distance(const CubicBez& c, Point p) {
    double best_t = 0.0;
    double best = std::numeric_limits<double>::infinity();
    constexpr int kN = 4000;
    for (int i = 0; i <= kN; ++i) {
        const double t = static_cast<double>(i) / kN;
        const double d = distance_squared(c.eval(t), p);
        if (d < best) {
            best = d;
            best_t = t;
        }
    }
    double t = best_t;
    for (int k = 0; k < 50; ++k) {
        const Point r = c.eval(t) - p;
        const Point d1 = c.deriv(t);
        // g is half the derivative of the squared distance, and dg is the derivative of g: |B′|² +
        // (B − p)·B″.
        const double g = dot(r, d1);
        const double dg = d1.hypot2() + dot(r, c.deriv2(t));
        // Where dg is not positive the squared distance is not convex, and a Newton step would
        // divide by zero or head for a maximum.
        if (dg <= 0.0) break;
        t = std::clamp(t - g / dg, 0.0, 1.0);
    }
    // Both candidates lie on the curve, so the smaller one is the better estimate even if the
    // iteration left the right valley.
    return std::sqrt(std::min(best, distance_squared(c.eval(t), p)));
}

// Arc length: polylines of N and 2N chords with Richardson extrapolation.
double oracle_length(const CubicBez& c, double t1 = 1.0) {
    // Sums n chords over [0, t1], so the same oracle also measures partial lengths. The product t1
    // * i is formed first and is a double, so i / n never becomes an integer division.
    auto poly = [&](int n) {
        double sum = 0.0;
        Point prev = c.eval(0.0);
        for (int i = 1; i <= n; ++i) {
            const Point q = c.eval(t1 * i / n);
            sum += distance(prev, q);
            prev = q;
        }
        return sum;
    };
    const double a = poly(20000);
    const double b = poly(40000);
    // The chord error falls to a quarter when the chords double, so a third of the last gain is
    // still missing. With a = 99.996 and b = 99.999 the result is 99.999 + 0.003 / 3 = 100.
    return b + (b - a) / 3.0;
}

// ---- agreement with the oracles ---------------------------------------------

TEST(KernelOracle, BoundsNearestAndArcLengthOfRandomCubics) {
    std::mt19937_64 rng(7);
    // Wider than the ±100 of the control points, so query points also fall outside the curves'
    // hulls.
    std::uniform_real_distribution<double> u(-150.0, 150.0);
    for (const CubicBez& c : random_cubics(150, 42)) {
        const Rect box = c.bounding_box();
        EXPECT_NEAR(box.x0, oracle_extreme(c, 0, -1.0), 1e-9);
        EXPECT_NEAR(box.x1, oracle_extreme(c, 0, 1.0), 1e-9);
        EXPECT_NEAR(box.y0, oracle_extreme(c, 1, -1.0), 1e-9);
        EXPECT_NEAR(box.y1, oracle_extreme(c, 1, 1.0), 1e-9);

        for (int k = 0; k < 4; ++k) {
            const Point p{u(rng), u(rng)};
            const Nearest n = c.nearest(p, 1e-6);
            EXPECT_NEAR(std::sqrt(n.distance_sq), oracle_distance(c, p), 1e-6);
            // The reported parameter and the reported distance must describe the same point.
            EXPECT_NEAR(distance_squared(c.eval(n.t), p), n.distance_sq, 1e-9);
        }

        EXPECT_NEAR(c.arclen(1e-3), oracle_length(c), 1e-3);
        // The total is taken at a finer accuracy than the inverse is asked for, so its own error
        // hardly counts in the comparison below.
        const double total = c.arclen(1e-6);
        for (double frac : {0.1, 0.5, 0.93}) {
            const double t = c.inv_arclen(frac * total, 1e-3);
            // The inverse is checked by the oracle's length of [0, t], not by arclen, so an error
            // shared by arclen and inv_arclen would still show.
            EXPECT_NEAR(oracle_length(c, t), frac * total, 1e-3);
        }
    }
}

// On the point curve both derivatives vanish, so the oracle stops at dg = 0 and returns the
// sampled distance. The first case has zero speed at t = 0.5, and the third at both ends.
TEST(KernelOracle, NearestOnCurvesWithCuspsLoopsAndDegenerateShapes) {
    const std::vector<CubicBez> cases = {
        {{0, 0}, {100, 100}, {0, 100}, {100, 0}},    // cusp-like crossing
        {{0, 0}, {150, 100}, {-50, 100}, {100, 0}},  // loop
        {{0, 0}, {0, 0}, {100, 0}, {100, 0}},        // straight, uneven speed
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}},            // a point
        {{0, 0}, {30, 0}, {60, 0}, {90, 0}},         // a line as a cubic
    };
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-20.0, 120.0);
    for (const CubicBez& c : cases) {
        for (int k = 0; k < 40; ++k) {
            const Point p{u(rng), u(rng)};
            EXPECT_NEAR(std::sqrt(c.nearest(p, 1e-6).distance_sq), oracle_distance(c, p), 1e-6);
        }
        // The margin is ten times the accuracy asked for. It also has to cover the oracle, whose
        // extrapolation assumes a smooth speed that a cusp does not have.
        EXPECT_NEAR(c.arclen(1e-4), oracle_length(c), 1e-3);
    }
}

TEST(KernelOracle, WindingMatchesAFinePolygon) {
    // A closed path of random cubics; the winding of points away from the
    // outline must match the crossing count of a fine flattening.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    for (int round = 0; round < 20; ++round) {
        BezierPath path;
        const Point start{u(rng), u(rng)};
        path.move_to(start);
        for (int i = 0; i < 3; ++i) path.curve_to({u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)});
        // The last curve ends exactly at the start, so closing the path adds no line.
        path.curve_to({u(rng), u(rng)}, {u(rng), u(rng)}, start);
        path.close_path();
        std::vector<Point> poly;
        for (const PathSegment& seg : path.segments()) {
            // Stops short of t = 1, because that point is the first sample of the next segment;
            // the last edge of the polygon wraps to index 0.
            for (int i = 0; i < 4000; ++i) poly.push_back(seg.eval(i / 4000.0));
        }
        for (int k = 0; k < 50; ++k) {
            const Point p{u(rng), u(rng)};
            double dmin = std::numeric_limits<double>::infinity();
            for (const PathSegment& seg : path.segments()) dmin = std::min(dmin, seg.nearest(p, 1e-6).distance_sq);
            // Within a distance of 1 from the outline the point is skipped: there it could lie
            // between the curve and its polygon, and the two windings could rightly differ.
            if (dmin < 1.0) continue;
            int w = 0;
            for (std::size_t i = 0; i < poly.size(); ++i) w += Line{poly[i], poly[(i + 1) % poly.size()]}.winding(p);
            EXPECT_EQ(path.winding(p), w) << "round " << round << " point " << p.x << "," << p.y;
        }
    }
}

// ---- exact cases ------------------------------------------------------------

TEST(Kernel, TightBoundsUseExtremaNotControlPoints) {
    // By symmetry the top is at t = 0.5, where y = 0.375 · 100 + 0.375 · 100 = 75, although the
    // control points reach 100. The quadratic below peaks at 0.5 · 100 = 50.
    const CubicBez c{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    EXPECT_EQ(c.bounding_box(), (Rect{0, 0, 100, 75}));
    const QuadBez q{{0, 0}, {50, 100}, {100, 0}};
    EXPECT_EQ(q.bounding_box(), (Rect{0, 0, 100, 50}));
    BezierPath empty;
    empty.move_to({5, 5});
    // A lone move draws no segment, so the box is the default Rect and not the point (5, 5).
    EXPECT_EQ(empty.bounding_box(), Rect{});
}

TEST(Kernel, SubdivisionKeepsEndsAndSharesTheSplitPoint) {
    for (const CubicBez& c : random_cubics(20, 5)) {
        const auto [a, b] = c.split(0.3);
        EXPECT_EQ(a.p0, c.p0);
        EXPECT_EQ(b.p3, c.p3);
        // Compared without a tolerance: halves that differed by rounding would leave a gap between
        // neighbouring pieces.
        EXPECT_EQ(a.p3, b.p0);
        // A subsegment reaching an end of the curve must equal the matching half of split exactly,
        // not merely approximate it.
        EXPECT_EQ(c.subsegment(0.0, 0.3), a);
        EXPECT_EQ(c.subsegment(0.3, 1.0), b);
        const CubicBez mid = c.subsegment(0.2, 0.7);
        for (double s : {0.0, 0.25, 0.5, 1.0}) {
            // The piece covers [0.2, 0.7], so its own s stands for 0.2 + 0.5 s on the whole curve;
            // s = 0.25 is t = 0.325.
            const Point expect = c.eval(0.2 + 0.5 * s);
            EXPECT_NEAR(mid.eval(s).x, expect.x, 1e-12);
            EXPECT_NEAR(mid.eval(s).y, expect.y, 1e-12);
            // The derivative scales with the parameter range.
            EXPECT_NEAR(mid.deriv(s).x, 0.5 * c.deriv(0.2 + 0.5 * s).x, 1e-9);
        }
        const QuadBez q{c.p0, c.p1, c.p2};
        // Raising the degree keeps the parametrisation as well as the shape, so both forms are
        // compared at the same t.
        const CubicBez raised = q.raise();
        EXPECT_NEAR(raised.eval(0.37).x, q.eval(0.37).x, 1e-12);
        // The middle of [0.1, 0.6] is 0.1 + 0.5 · 0.5 = 0.35.
        EXPECT_NEAR(q.subsegment(0.1, 0.6).eval(0.5).y, q.eval(0.35).y, 1e-12);
    }
}

// Lengths outside the curve are limited to its ends: zero or less gives 0, more than the total
// gives 1.
TEST(Kernel, InverseArcLengthEdges) {
    const CubicBez c{{0, 0}, {10, 20}, {30, 20}, {40, 0}};
    EXPECT_EQ(c.inv_arclen(-1.0, 1e-3), 0.0);
    EXPECT_EQ(c.inv_arclen(0.0, 1e-3), 0.0);
    EXPECT_EQ(c.inv_arclen(1e9, 1e-3), 1.0);
    const Line l{{0, 0}, {10, 0}};
    EXPECT_DOUBLE_EQ(l.inv_arclen(2.5, 1e-3), 0.25);
    // A line of no length returns 0 even for a positive length, where the plain quotient would
    // divide by zero.
    EXPECT_EQ(Line({{1, 1}, {1, 1}}).inv_arclen(1.0, 1e-3), 0.0);
    // Non-finite input returns without looping.
    const CubicBez bad{{0, 0}, {std::nan(""), 0}, {1, 1}, {2, 2}};
    (void)bad.arclen(1e-3);
    (void)bad.inv_arclen(1.0, 1e-3);
    (void)bad.nearest({1, 1}, 1e-6);
}

// Each expected list also fixes where the next segment starts, because every segment carries its
// own first point.
TEST(Kernel, SegmentWalkClosesOnlyWhenAwayFromTheStart) {
    struct Case {
        BezierPath path;
        std::vector<PathSegment> expected;
    };
    const std::vector<Case> cases = {
        // The close adds a line back to the start.
        {{PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::line_to({10, 10}), PathEl::close_path()},
         {Line{{0, 0}, {10, 0}}, Line{{10, 0}, {10, 10}}, Line{{10, 10}, {0, 0}}}},
        // Already back at the start: no closing segment.
        {{PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::line_to({0, 0}), PathEl::close_path()},
         {Line{{0, 0}, {10, 0}}, Line{{10, 0}, {0, 0}}}},
        // No move: starts at (0, 0); after a close the current point is the start.
        {{PathEl::quad_to({1, 1}, {2, 0}), PathEl::close_path(), PathEl::curve_to({1, 1}, {2, 2}, {3, 3})},
         {QuadBez{{0, 0}, {1, 1}, {2, 0}}, Line{{2, 0}, {0, 0}}, CubicBez{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}},
        // Moves alone give nothing.
        {{PathEl::move_to({1, 1}), PathEl::move_to({2, 2}), PathEl::close_path()}, {}},
    };
    for (const Case& c : cases) {
        std::vector<PathSegment> got;
        for (const PathSegment& s : c.path.segments()) got.push_back(s);
        EXPECT_EQ(got, c.expected);
    }
}

// Running from +x towards +y counts as +1, and the reversed outline as −1.
TEST(Kernel, WindingOfASquareBothWaysAndAtVertices) {
    BezierPath sq{PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::line_to({10, 10}),
                  PathEl::line_to({0, 10}), PathEl::close_path()};
    EXPECT_EQ(sq.winding({5, 5}), 1);
    EXPECT_EQ(sq.reversed().winding({5, 5}), -1);
    EXPECT_EQ(sq.winding({15, 5}), 0);
    EXPECT_EQ(sq.winding({-5, 5}), 0);
    // A ray through a vertex counts once.
    EXPECT_EQ(sq.winding({5, 0}), 1);
    // Level with two vertices but outside: both upright sides lie to the right of the point, so
    // their contributions must cancel or both be absent.
    EXPECT_EQ(sq.winding({-1, 0}), 0);
    // A circle of cubics.
    const BezierPath c = circle({0, 0}, 10, 0.01);
    // The direction of the circle is left open here; the next check only demands the same sign
    // near the rim as in the centre.
    EXPECT_EQ(std::abs(c.winding({0, 0})), 1);
    EXPECT_EQ(c.winding({0, 9.9}), c.winding({0, 0}));
    EXPECT_EQ(c.winding({10.1, 0}), 0);
}

TEST(Kernel, FlatteningStaysWithinTolerance) {
    for (const CubicBez& c : random_cubics(20, 9)) {
        for (double tol : {1.0, 0.1, 0.01}) {
            BezierPath p;
            p.move_to(c.p0);
            p.curve_to(c.p1, c.p2, c.p3);
            const BezierPath flat = p.flattened(tol);
            ASSERT_GE(flat.size(), 2u);
            // The ends are compared exactly, since flattened pieces join up only if the curve's
            // own end points are kept.
            EXPECT_EQ(flat[0], PathEl::move_to(c.p0));
            EXPECT_EQ(flat[flat.size() - 1], PathEl::line_to(c.p3));
            // Measured from the curve to the polyline, so a chord that cuts off a bulge shows up
            // as a large distance.
            for (int i = 0; i <= 200; ++i) {
                const Point q = c.eval(i / 200.0);
                double best = std::numeric_limits<double>::infinity();
                for (const PathSegment& s : flat.segments()) best = std::min(best, s.nearest(q, 0).distance_sq);
                // The factor leaves a little room for rounding when the deviation comes very close
                // to the tolerance.
                EXPECT_LE(std::sqrt(best), tol * 1.0001);
            }
        }
    }
    // A tolerance far below the curve's size is capped, not followed.
    const CubicBez huge{{0, 0}, {1e12, 0}, {1e12, 1e12}, {0, 1e12}};
    // Memory and time depend on this limit: a tolerance of zero could not be met by any finite
    // number of steps on a curved cubic.
    EXPECT_EQ(flatten_steps(huge, 1e-9), kMaxFlattenSteps);
    EXPECT_EQ(flatten_steps(huge, 0.0), kMaxFlattenSteps);
    // Evenly spaced control points on a line have no second difference, so a single chord is
    // exact.
    EXPECT_EQ(flatten_steps(CubicBez{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0.1), 1u);
}

// At radius 50 the usual cubic per quarter is off by about 0.014, so a tolerance of 1e-5 needs
// more than four pieces.
TEST(Kernel, CircleArcsStayWithinTolerance) {
    for (double tol : {1.0, 0.01, 1e-5}) {
        const BezierPath c = circle({3, 4}, 50, tol);
        for (const PathSegment& s : c.segments()) {
            for (int i = 0; i <= 20; ++i) EXPECT_NEAR(distance(s.eval(i / 20.0), {3, 4}), 50.0, tol);
        }
    }
    EXPECT_EQ(circle({0, 0}, 1, 1.0).size(), 6u);  // move, four quarters, close
}

// In a product the right-hand factor acts first: (1, 1) is scaled to (2, 3) and then moved to (12,
// 23). In the other order it is moved to (11, 21) and then scaled to (22, 63).
TEST(Kernel, AffineComposesInverseAndMapsPaths) {
    const Affine t = Affine::translate({10, 20});
    const Affine s = Affine::scale(2, 3);
    EXPECT_EQ((t * s).apply({1, 1}), (Point{12, 23}));  // scale first
    EXPECT_EQ((s * t).apply({1, 1}), (Point{22, 63}));
    const Affine m = Affine::from_coeffs(2, 1, -1, 3, 5, 7);
    const Affine inv = *m.inverse();
    const Point p = (inv * m).apply({3, -4});
    EXPECT_NEAR(p.x, 3, 1e-12);
    EXPECT_NEAR(p.y, -4, 1e-12);
    // Scaling x by 0 maps many points to one, so there is no inverse and the optional is empty.
    EXPECT_FALSE(Affine::scale(0, 1).inverse());
    // A quarter turn takes +x to +y. The cosine of the rounded π/2 is not exactly zero, hence the
    // small tolerance.
    const Point r = Affine::rotate(std::numbers::pi / 2).apply({1, 0});
    EXPECT_NEAR(r.x, 0, 1e-15);
    EXPECT_NEAR(r.y, 1, 1e-15);
    BezierPath path{PathEl::move_to({0, 0}), PathEl::quad_to({1, 0}, {1, 1}), PathEl::close_path()};
    const BezierPath moved = path.transformed(t);
    // The control point has to move along with the end point, or the curve would change its shape.
    EXPECT_EQ(moved[1], PathEl::quad_to({11, 20}, {11, 21}));
    EXPECT_EQ(moved[2], PathEl::close_path());
}

// The order of the sub-paths is reversed too, so the open one comes first. The closed one starts
// at (3, 2), its last drawn point, and the side that its close implied remains implied, now
// running from (0, 0) to (3, 2). Control points of cubics swap places.
TEST(Kernel, ReversedPathTracesBackwards) {
    const BezierPath p{PathEl::move_to({0, 0}),        PathEl::line_to({1, 0}),
                       PathEl::curve_to({2, 0}, {3, 1}, {3, 2}), PathEl::close_path(),
                       PathEl::move_to({5, 5}),        PathEl::quad_to({6, 5}, {6, 6})};
    const BezierPath expected{PathEl::move_to({6, 6}),         PathEl::quad_to({6, 5}, {5, 5}),
                              PathEl::move_to({3, 2}),         PathEl::curve_to({3, 1}, {2, 0}, {1, 0}),
                              PathEl::line_to({0, 0}),         PathEl::close_path()};
    EXPECT_EQ(p.reversed(), expected);
}

TEST(Numeric, QuadraticAndPolynomialRoots) {
    std::array<double, 2> r{};
    // x² − 3x + 2 has the roots 1 and 2, expected in ascending order.
    ASSERT_EQ(numeric::solve_quadratic(1, -3, 2, r), 2);
    EXPECT_DOUBLE_EQ(r[0], 1.0);
    EXPECT_DOUBLE_EQ(r[1], 2.0);
    // With a zero leading coefficient the equation is linear: 2x − 1 = 0 gives the one root 0.5.
    ASSERT_EQ(numeric::solve_quadratic(0, 2, -1, r), 1);
    EXPECT_DOUBLE_EQ(r[0], 0.5);
    EXPECT_EQ(numeric::solve_quadratic(1, 0, 1, r), 0);
    EXPECT_EQ(numeric::solve_quadratic(0, 0, 1, r), 0);
    // The double root of (x − 1)² is reported once.
    ASSERT_EQ(numeric::solve_quadratic(1, -2, 1, r), 1);
    // Tiny leading coefficient: the finite root stays accurate.
    ASSERT_EQ(numeric::solve_quadratic(1e-20, 1, -0.25, r), 2);
    // The other root is near −1e20. The textbook formula would compute −1 + √(1 + 1e-20), which
    // rounds to 0, and lose the root at 0.25.
    EXPECT_NEAR(r[1], 0.25, 1e-15);

    // (x − 0.1)(x − 0.5)(x − 0.9)(x − 0.95)(x + 3)
    numeric::Poly5 p;
    p.degree = 1;
    // Coefficients are stored from the constant term upwards, so this is x − 0.1.
    p.c = {-0.1, 1, 0, 0, 0, 0};
    for (double root : {0.5, 0.9, 0.95, -3.0}) {
        numeric::Poly5 q;
        q.degree = p.degree + 1;
        for (int i = 0; i <= p.degree; ++i) {
            // Multiplies p by (x − root): the x part shifts each coefficient up one place and the
            // other part subtracts root times it. The first round gives 0.05 − 0.6x + x². The sums
            // rely on a new Poly5 starting with zero coefficients.
            q.c[static_cast<std::size_t>(i + 1)] += p.c[static_cast<std::size_t>(i)];
            q.c[static_cast<std::size_t>(i)] -= root * p.c[static_cast<std::size_t>(i)];
        }
        p = q;
    }
    std::array<double, 5> roots{};
    // The degree is 5, but −3 lies outside [0, 1], so four roots remain.
    ASSERT_EQ(numeric::roots_in(p, 0.0, 1.0, roots), 4);
    const double expected[] = {0.1, 0.5, 0.9, 0.95};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(roots[static_cast<std::size_t>(i)], expected[i], 1e-12);
    numeric::Poly5 zero;
    zero.degree = 5;
    // A polynomial that is zero everywhere has no separate roots, so the count is 0 whatever
    // degree it declares.
    EXPECT_EQ(numeric::roots_in(zero, 0.0, 1.0, roots), 0);
}

// ---- offsets and strokes ----------------------------------------------------

// Largest distance from the true offset c(t) + d·n(t) to the approximation.
double offset_error(const CubicBez& c, double d, const BezierPath& approx) {
    // Measures one way only, from samples of the true offset to the approximation; stray extra
    // pieces in approx would not raise the result.
    double worst = 0.0;
    for (int i = 0; i <= 100; ++i) {
        const double t = i / 100.0;
        const Point v = c.deriv(t);
        // Without a derivative there is no normal to offset along, so such a sample is skipped, as
        // at the start of the curve whose first two points coincide.
        if (v.hypot() < 1e-6) continue;
        const Point target = c.eval(t) + d * turn_90(v / v.hypot());
        double best = std::numeric_limits<double>::infinity();
        for (const PathSegment& s : approx.segments()) best = std::min(best, s.nearest(target, 1e-9).distance_sq);
        worst = std::max(worst, std::sqrt(best));
    }
    return worst;
}

TEST(Offset, CubicOffsetsStayWithinTolerance) {
    const std::vector<CubicBez> cases = {
        {{0, 0}, {30, 60}, {70, 60}, {100, 0}},
        {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
        {{0, 0}, {50, 80}, {50, -80}, {100, 0}},  // inflection
        {{0, 0}, {0, 0}, {50, 50}, {100, 0}},     // vanishing derivative at the start
    };
    for (const CubicBez& c : cases) {
        for (double d : {-10.0, -2.0, 3.0, 12.0}) {
            for (double tol : {0.1, 0.01}) {
                BezierPath out;
                offset_cubic(c, d, tol, out);
                ASSERT_FALSE(out.empty());
                EXPECT_EQ(out[0].kind, PathEl::Kind::MoveTo);
                // Allows 5 % over the tolerance: for 0.01 the measured error may reach 0.0105.
                EXPECT_LE(offset_error(c, d, out), tol * 1.05) << "d " << d << " tol " << tol << " c " << c.p1.x << "," << c.p1.y << " pieces " << out.size();
            }
        }
    }
    // Direction: a positive offset moves along (−ty, tx).
    BezierPath out;
    offset_cubic(Line{{0, 0}, {10, 0}}.to_cubic(), 2.0, 0.01, out);
    // The tangent is (1, 0), so the normal is (0, 1) and the start moves from y = 0 to y = 2.
    EXPECT_NEAR(out[0].p[0].y, 2.0, 1e-12);
}

TEST(Stroke, CoverageOfCapsJoinsAndClosedOutlines) {
    // Nonzero winding, so places where parts of the outline overlap still count as covered.
    auto filled = [](const BezierPath& outline, Point p) { return outline.winding(p) != 0; };
    const BezierPath line{PathEl::move_to({0, 0}), PathEl::line_to({100, 0})};

    // Half the width is 5, so the probes at 4.9 and 5.1 bracket the edge. Without caps the stroke
    // ends flush at x = 0 and x = 100.
    StrokeStyle butt{.width = 10};
    const BezierPath b = stroke(line, butt, 0.01);
    EXPECT_TRUE(filled(b, {50, 4.9}));
    EXPECT_TRUE(filled(b, {50, -4.9}));
    EXPECT_FALSE(filled(b, {50, 5.1}));
    EXPECT_FALSE(filled(b, {-0.1, 0}));
    EXPECT_FALSE(filled(b, {100.1, 0}));

    StrokeStyle square{.width = 10, .start_cap = Cap::Square, .end_cap = Cap::Square};
    const BezierPath s = stroke(line, square, 0.01);
    // A square cap adds half the width, which puts the outer corners at (−5, 5) and (105, −5).
    EXPECT_TRUE(filled(s, {-4.9, 4.9}));
    EXPECT_TRUE(filled(s, {104.9, -4.9}));
    EXPECT_FALSE(filled(s, {105.1, 0}));

    StrokeStyle round{.width = 10, .start_cap = Cap::Round, .end_cap = Cap::Butt};
    const BezierPath r = stroke(line, round, 0.01);
    EXPECT_TRUE(filled(r, {-4.9, 0}));
    // The distance from the end point is √32 ≈ 5.66, more than the cap's radius 5.
    EXPECT_FALSE(filled(r, {-4, 4}));  // outside the half disc, inside its square
    EXPECT_FALSE(filled(r, {100.5, 0}));

    // A right-angle turn: miter fills the corner, bevel cuts it, round rounds it.
    const BezierPath ell{PathEl::move_to({0, 0}), PathEl::line_to({100, 0}), PathEl::line_to({100, 100})};
    // The miter's tip is at (105, −5) and the bevel runs along x − y = 105. For the three probes x
    // − y is 109.8, 104 and 106, so only the second lies behind the bevel; the first is also about
    // 6.9 from the corner, beyond the round join.
    const Point corner_tip{104.9, -4.9};     // inside the miter only
    const Point bevel_side{102.0, -2.0};     // inside every join
    const Point round_only{103.0, -3.0};     // inside round (√18 < 5), inside miter, outside bevel
    const BezierPath miter = stroke(ell, {.width = 10, .join = Join::Miter}, 0.01);
    const BezierPath bevel = stroke(ell, {.width = 10, .join = Join::Bevel}, 0.01);
    const BezierPath rnd = stroke(ell, {.width = 10, .join = Join::Round}, 0.01);
    EXPECT_TRUE(filled(miter, corner_tip));
    EXPECT_FALSE(filled(bevel, corner_tip));
    EXPECT_FALSE(filled(rnd, corner_tip));
    EXPECT_TRUE(filled(bevel, bevel_side));
    EXPECT_TRUE(filled(rnd, round_only));
    EXPECT_FALSE(filled(bevel, round_only));
    EXPECT_TRUE(filled(miter, {95, 5}));  // the inner corner is covered
    // A miter limit below √2 turns the right-angle miter into a bevel.
    EXPECT_FALSE(filled(stroke(ell, {.width = 10, .join = Join::Miter, .miter_limit = 1.3}, 0.01), corner_tip));

    // A closed square becomes a ring.
    const BezierPath sq{PathEl::move_to({0, 0}), PathEl::line_to({100, 0}), PathEl::line_to({100, 100}),
                        PathEl::line_to({0, 100}), PathEl::close_path()};
    const BezierPath ring = stroke(sq, {.width = 10}, 0.01);
    // The outer and inner outlines must cancel to winding 0 here; if both ran the same way, the
    // hole would be filled.
    EXPECT_FALSE(filled(ring, {50, 50}));
    EXPECT_TRUE(filled(ring, {50, 4}));
    EXPECT_TRUE(filled(ring, {-4.9, -4.9}));  // mitered outer corner
    EXPECT_FALSE(filled(ring, {50, 5.5}));

    // A curve: points at distance < h from the curve are covered, > h are not.
    const BezierPath curve{PathEl::move_to({0, 0}), PathEl::curve_to({30, 80}, {70, 80}, {100, 0})};
    const BezierPath cs = stroke(curve, {.width = 8, .join = Join::Round}, 0.01);
    const CubicBez c{{0, 0}, {30, 80}, {70, 80}, {100, 0}};
    // Leaves out t = 0 and t = 1, where the butt caps end the stroke and a probe would lie right
    // on its edge.
    for (int i = 1; i < 20; ++i) {
        const double t = i / 20.0;
        const Point n = turn_90(normalized_or_zero(c.deriv(t)));
        // Half the width is 4, so 3.9 along the unit normal is still inside and 4.1 is outside.
        EXPECT_TRUE(filled(cs, c.eval(t) + 3.9 * n));
        EXPECT_TRUE(filled(cs, c.eval(t) - 3.9 * n));
        EXPECT_FALSE(filled(cs, c.eval(t) + 4.1 * n));
    }

    // Degenerate input ends promptly with bounded output.
    BezierPath zero_tol;
    offset_cubic({{0, 0}, {30, 60}, {70, 60}, {100, 0}}, 5, 0.0, zero_tol);
    // No piece can meet a tolerance of zero, so only the limit on pieces ends the subdivision; the
    // extra 1 is the opening move.
    EXPECT_LE(zero_tol.size(), 1u + kMaxOffsetPieces);
    const double nan = std::nan("");
    const BezierPath broken{PathEl::move_to({0, 0}), PathEl::curve_to({nan, 1}, {2, 2}, {3, 0}), PathEl::line_to({nan, nan})};
    // NaN makes every tolerance test false, so a loop that waits for one to succeed would run on.
    // The bound on the output size shows that the work ends early.
    EXPECT_LE(stroke(broken, {.width = 2, .join = Join::Round, .end_cap = Cap::Round}, 0.01).size(), 64u);

    // Nothing to stroke.
    EXPECT_TRUE(stroke(line, {.width = 0}, 0.01).empty());
    // A line back to its own start has no direction to offset along, so nothing is drawn.
    EXPECT_TRUE(stroke(BezierPath{PathEl::move_to({1, 1}), PathEl::line_to({1, 1})}, {.width = 2}, 0.01).empty());
}

}  // namespace
}  // namespace velmora_geom
