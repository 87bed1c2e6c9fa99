// The numeric kernel of the Bézier segment types: evaluation, subdivision,
// arc length and its inverse, nearest points, tight bounds and winding.
#include "geom/curve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numeric.hpp"

namespace velmora_geom {
namespace numeric {

// Writes the finite real roots in ascending order and returns their count. With a = 0 the equation
// is linear, and with b = 0 as well it reports none, even when c is zero too.
int solve_quadratic(double a, double b, double c, std::array<double, 2>& out) {
    int n = 0;
    auto put = [&](double r) {
        // A tiny a can make q / a overflow; that root is dropped and the finite one is kept.
        if (std::isfinite(r)) out[static_cast<std::size_t>(n++)] = r;
    };
    if (a == 0.0) {
        if (b != 0.0) put(-c / b);
        return n;
    }
    double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) {
        // A double root nudged below zero by rounding still counts.
        if (disc > -1e-14 * (b * b + std::abs(4.0 * a * c))) {
            disc = 0.0;
        } else {
            return 0;
        }
    }
    if (disc == 0.0) {
        put(-b / (2.0 * a));
        return n;
    }
    // Giving the square root the sign of b makes the two terms add up instead of cancelling; the
    // other root follows from the product of the roots, c / a. For x² − 3x + 2, q = −0.5·(−3 − 1)
    // = 2, giving 2 / 1 = 2 and 2 / 2 = 1, which are then swapped into order.
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    put(q / a);
    if (q != 0.0) put(c / q);
    if (n == 2 && out[0] > out[1]) std::swap(out[0], out[1]);
    return n;
}

// Horner's scheme over coefficients stored from the constant term upwards: {1, 2, 3} at x = 2 goes
// 3, 8, 17.
double Poly5::eval(double x) const {
    double r = c[static_cast<std::size_t>(degree)];
    for (int i = degree - 1; i >= 0; --i) r = r * x + c[static_cast<std::size_t>(i)];
    return r;
}

Poly5 Poly5::derivative() const {
    Poly5 d;
    d.degree = degree > 0 ? degree - 1 : 0;
    for (int i = 1; i <= degree; ++i) {
        d.c[static_cast<std::size_t>(i - 1)] = c[static_cast<std::size_t>(i)] * i;
    }
    return d;
}

namespace {

// The root of a polynomial that is monotone on [a, b] and changes sign there
// (Newton steps, falling back to bisection whenever a step would leave the
// bracket or converge too slowly).
double solve_monotone(const Poly5& p, const Poly5& dp, double a, double b, double fa) {
    // xl and xh name the sides by the sign of p, not by position: on a falling polynomial xl is
    // the larger parameter. The steps below work with either order.
    double xl = a;
    double xh = b;
    if (fa > 0.0) std::swap(xl, xh);  // p(xl) < 0 < p(xh)
    double x = 0.5 * (a + b);
    double dxold = std::abs(b - a);
    double dx = dxold;
    double f = p.eval(x);
    double df = dp.eval(x);
    for (int iter = 0; iter < 100; ++iter) {
        if (f == 0.0) return x;
        if (f < 0.0) {
            xl = x;
        } else {
            xh = x;
        }
        // The product is positive when the Newton step would land outside the bracket. The second
        // test catches a step longer than half of the one before last, so slow progress also
        // switches to bisection.
        if (((x - xh) * df - f) * ((x - xl) * df - f) > 0.0 || std::abs(2.0 * f) > std::abs(dxold * df)) {
            dxold = dx;
            dx = 0.5 * (xh - xl);
            x = xl + dx;
            // The midpoint equals an end once no double lies between them, so the bracket cannot
            // shrink further.
            if (x == xl || x == xh) return x;
        } else {
            dxold = dx;
            dx = f / df;
            const double prev = x;
            x -= dx;
            if (prev == x) return x;
        }
        // An absolute floor for roots near zero, where doubles are so dense that x could keep
        // changing long after the step has stopped mattering.
        if (std::abs(dx) <= 1e-17 * std::max(1.0, std::abs(x))) return x;
        f = p.eval(x);
        df = dp.eval(x);
    }
    return x;
}

}  // namespace

int roots_in(const Poly5& poly, double lo, double hi, std::array<double, 5>& out,
             std::array<double, 4>* turning, int* turning_count) {
    if (turning_count) *turning_count = 0;
    Poly5 p = poly;
    while (p.degree > 0 && p.c[static_cast<std::size_t>(p.degree)] == 0.0) --p.degree;
    // A constant has no isolated roots, so even the zero polynomial reports none. The negated
    // comparison also turns away NaN bounds.
    if (p.degree == 0 || !(lo <= hi)) return 0;
    int n = 0;
    auto push = [&](double r) {
        // Roots arrive in ascending order, so comparing with the last one is enough to drop an
        // exact repeat.
        if (n > 0 && out[static_cast<std::size_t>(n - 1)] == r) return;
        if (n < 5) out[static_cast<std::size_t>(n++)] = r;
    };
    if (p.degree == 1) {
        const double r = -p.c[0] / p.c[1];
        if (r >= lo && r <= hi) push(r);
        return n;
    }
    const Poly5 dp = p.derivative();
    std::array<double, 5> crit{};
    const int ncrit = roots_in(dp, lo, hi, crit);
    // A double root that rounding lifts just off zero shows no sign change and is missed below.
    // The interior turning points are handed out so that a caller can test such touches itself.
    if (turning && turning_count) {
        for (int i = 0; i < ncrit && i < 4; ++i) {
            const double t = crit[static_cast<std::size_t>(i)];
            if (t > lo && t < hi) (*turning)[static_cast<std::size_t>((*turning_count)++)] = t;
        }
    }
    double a = lo;
    double fa = p.eval(a);
    for (int i = 0; i <= ncrit; ++i) {
        const double b = i < ncrit ? crit[static_cast<std::size_t>(i)] : hi;
        const double fb = p.eval(b);
        // A zero at the start of a piece is taken as it stands; a zero at its end is left to the
        // next piece, or to the check after the loop, so a root on a boundary is not solved for
        // twice.
        if (fa == 0.0) {
            push(a);
        } else if (fb != 0.0 && ((fa < 0.0) != (fb < 0.0))) {
            push(solve_monotone(p, dp, a, b, fa));
        }
        a = b;
        fa = fb;
    }
    if (fa == 0.0) push(a);
    return n;
}

namespace {

// Gauss–Legendre abscissae and weights of order 8 on [−1, 1] (positive half).
constexpr std::array<double, 4> kGlX{0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                     0.9602898564975363};
constexpr std::array<double, 4> kGlW{0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                     0.1012285362903763};

// The derivative is expanded once in the constructor, so the many speed samples of the quadrature
// cost a few multiplications and a square root apiece.
struct SpeedFn {
    // c′(t) = 3·((1−t)²·d0 + 2(1−t)t·d1 + t²·d2), in power form a·t² + b·t + c.
    Point a, b, c;
    explicit SpeedFn(const CubicBez& cb) {
        const Point d0 = cb.p1 - cb.p0;
        const Point d1 = cb.p2 - cb.p1;
        const Point d2 = cb.p3 - cb.p2;
        a = 3.0 * (d0 - 2.0 * d1 + d2);
        b = 6.0 * (d1 - d0);
        c = 3.0 * d0;
    }
    [[nodiscard]] double operator()(double t) const {
        const Point d = (a * t + b) * t + c;
        return std::sqrt(d.hypot2());
    }
    // Eight samples, taken as four pairs mirrored about the midpoint. The four weights sum to 1,
    // so a constant speed v gives 2v · half, which is v · (t1 − t0).
    [[nodiscard]] double gl8(double t0, double t1) const {
        const double half = 0.5 * (t1 - t0);
        const double mid = 0.5 * (t0 + t1);
        double sum = 0.0;
        for (std::size_t i = 0; i < 4; ++i) {
            const double dx = half * kGlX[i];
            sum += kGlW[i] * ((*this)(mid - dx) + (*this)(mid + dx));
        }
        return sum * half;
    }
};

constexpr int kMaxQuadratureDepth = 30;

}  // namespace

namespace {

// Adaptive quadrature: an interval is accepted when its estimate agrees with the sum over its two
// halves, and is split otherwise. The allowance shrinks with the width of the interval, so the
// allowances of the accepted pieces add up to about error_per_unit · (t1 − t0).
double integrate_smooth(const SpeedFn& speed, double t0, double t1, double error_per_unit) {
    struct Item {
        double a, b, est;
        int depth;
    };
    // Depth-first order leaves at most one waiting sibling per level, so the pending items stay
    // within the depth limit plus one and the fixed array suffices.
    std::array<Item, kMaxQuadratureDepth + 2> stack{};
    std::size_t n = 0;
    stack[n++] = {t0, t1, speed.gl8(t0, t1), 0};
    double total = 0.0;
    while (n > 0) {
        const Item it = stack[--n];
        const double m = 0.5 * (it.a + it.b);
        const double l = speed.gl8(it.a, m);
        const double r = speed.gl8(m, it.b);
        const double fine = l + r;
        // The relative floor stops splitting once the difference is down at rounding level, which
        // a very small error_per_unit would otherwise never accept.
        const double tol = std::max(error_per_unit * (it.b - it.a), 1e-13 * std::abs(fine));
        // Written as a negation so that a NaN estimate is accepted and ends the work at once; the
        // plain comparison would split it down to the depth limit.
        if (!(std::abs(fine - it.est) > tol) || it.depth >= kMaxQuadratureDepth) {
            total += fine;
        } else {
            // The right half goes on first, so the left one is taken next. Both carry the estimate
            // just computed, which saves sampling them again as wholes.
            stack[n++] = {m, it.b, r, it.depth + 1};
            stack[n++] = {it.a, m, l, it.depth + 1};
        }
    }
    return total;
}

}  // namespace

double integrate_speed(const CubicBez& cb, double t0, double t1, double error_per_unit) {
    // Empty, reversed and NaN ranges have length zero.
    if (!(t1 > t0)) return 0.0;
    const SpeedFn speed(cb);
    // The speed has a kink where it nearly vanishes (a cusp); quadrature
    // converges far better with such points at interval ends, so the range is
    // cut at the minima of |c′|², the roots of c′·c″ in (t0, t1).
    Poly5 g;
    g.degree = 3;
    // With c′ = a·t² + b·t + c and c″ = 2a·t + b, these are the coefficients of the product c′·c″
    // from the constant term upwards.
    g.c = {dot(speed.b, speed.c), dot(speed.b, speed.b) + 2.0 * dot(speed.a, speed.c),
           3.0 * dot(speed.a, speed.b), 2.0 * dot(speed.a, speed.a), 0.0, 0.0};
    std::array<double, 5> cuts{};
    const int ncuts = roots_in(g, t0, t1, cuts);
    double total = 0.0;
    double a = t0;
    for (int i = 0; i <= ncuts; ++i) {
        const double b = i < ncuts ? cuts[static_cast<std::size_t>(i)] : t1;
        if (b > a) total += integrate_smooth(speed, a, b, error_per_unit);
        a = std::max(a, b);
    }
    return total;
}

}  // namespace numeric

using numeric::Poly5;

// ----- Line -----------------------------------------------------------------

CubicBez Line::to_cubic() const { return {p0, lerp(p0, p1, 1.0 / 3.0), lerp(p0, p1, 2.0 / 3.0), p1}; }

double Line::arclen(double /*accuracy*/) const { return distance(p0, p1); }

// Speed along a line is constant, so the parameter is the share of the length: 3 on a line of
// length 10 gives 0.3. Lengths past the end give 1; a zero-length line gives 0.
double Line::inv_arclen(double length, double /*accuracy*/) const {
    const double len = arclen();
    if (!(length > 0.0) || !(len > 0.0)) return 0.0;
    return std::min(length / len, 1.0);
}

// Projects p on the line and clamps to the ends. From (0,0) to (10,0) with p = (12,5), the raw
// parameter 120 / 100 = 1.2 becomes 1 and the squared distance is 4 + 25 = 29. A line without
// length answers its start.
Nearest Line::nearest(Point p, double /*accuracy*/) const {
    const Point d = p1 - p0;
    const double len2 = d.hypot2();
    double t = 0.0;
    if (len2 > 0.0) t = std::clamp(dot(p - p0, d) / len2, 0.0, 1.0);
    if (std::isnan(t)) t = 0.0;
    return {t, distance_squared(p, eval(t))};
}

namespace {

// Half-open crossing rule shared by all segment kinds: the y range [min, max).
int crossing_direction(double ya, double yb, double py) {
    // Leaving out the upper end makes a shared vertex count once. For y running 0, 5, 10 and py =
    // 5, the first segment gives 0 and the second 1. At a lowest vertex the two segments give −1
    // and 1, which cancel; a horizontal segment gives 0.
    if (ya <= py && py < yb) return 1;
    if (yb <= py && py < ya) return -1;
    return 0;
}

}  // namespace

// Casts a ray from p towards larger x. A nonzero direction implies that the ends differ in y, so
// the division below has a nonzero denominator. A crossing exactly at p.x is not counted.
int Line::winding(Point p) const {
    const int dir = crossing_direction(p0.y, p1.y, p.y);
    if (dir == 0) return 0;
    const double x = p0.x + (p.y - p0.y) * (p1.x - p0.x) / (p1.y - p0.y);
    return x > p.x ? dir : 0;
}

// ----- QuadBez --------------------------------------------------------------

QuadBez QuadBez::subsegment(double t0, double t1) const {
    // Blossoms B(t0, t0), B(t0, t1), B(t1, t1).
    auto blossom = [&](double u, double v) { return lerp(lerp(p0, p1, u), lerp(p1, p2, u), v); };
    return {blossom(t0, t0), blossom(t0, t1), blossom(t1, t1)};
}

// De Casteljau's construction; both halves take the same computed point m, so no gap opens between
// them.
std::pair<QuadBez, QuadBez> QuadBez::split(double t) const {
    const Point a = lerp(p0, p1, t);
    const Point b = lerp(p1, p2, t);
    const Point m = lerp(a, b, t);
    return {{p0, a, m}, {m, b, p2}};
}

// The controls sit two thirds of the way from the ends to p1. This cubic traces the same points at
// the same parameters, which is why the methods below can pass on its parameters and lengths
// unchanged.
CubicBez QuadBez::raise() const {
    constexpr double k = 2.0 / 3.0;
    return {p0, p0 + k * (p1 - p0), p2 + k * (p1 - p2), p2};
}

double QuadBez::arclen(double accuracy) const { return raise().arclen(accuracy); }
double QuadBez::inv_arclen(double length, double accuracy) const { return raise().inv_arclen(length, accuracy); }
Nearest QuadBez::nearest(Point p, double accuracy) const { return raise().nearest(p, accuracy); }

// A coordinate can turn only where its derivative vanishes, at t = (p0 − p1) / (p0 − 2p1 + p2).
// For y values 0, 10, 0 that is −10 / −20 = 0.5, where y = 5. A zero denominator means the
// coordinate changes linearly and the ends bound it.
Rect QuadBez::bounding_box() const {
    Rect r = Rect::from_points(p0, p2);
    const Point den = p0 - 2.0 * p1 + p2;
    if (den.x != 0.0) {
        const double t = (p0.x - p1.x) / den.x;
        if (t > 0.0 && t < 1.0) r = r.union_pt(eval(t));
    }
    if (den.y != 0.0) {
        const double t = (p0.y - p1.y) / den.y;
        if (t > 0.0 && t < 1.0) r = r.union_pt(eval(t));
    }
    return r;
}

int QuadBez::winding(Point p) const { return raise().winding(p); }

// ----- CubicBez -------------------------------------------------------------

Point CubicBez::eval(double t) const {
    // Bernstein weights: at t = 0 and t = 1 three of them are exactly zero and the fourth is one,
    // so finite control points give the end points without rounding.
    const double mt = 1.0 - t;
    const double a = mt * mt * mt;
    const double b = 3.0 * mt * mt * t;
    const double c = 3.0 * mt * t * t;
    const double d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

Point CubicBez::deriv(double t) const {
    const double mt = 1.0 - t;
    return 3.0 * (mt * mt * (p1 - p0) + 2.0 * mt * t * (p2 - p1) + t * t * (p3 - p2));
}

Point CubicBez::deriv2(double t) const {
    return 6.0 * ((1.0 - t) * (p2 - 2.0 * p1 + p0) + t * (p3 - 2.0 * p2 + p1));
}

// Both cuts refer to the original control points, so t1 needs no rescaling as it would after two
// successive splits.
CubicBez CubicBez::subsegment(double t0, double t1) const {
    // The control points of the part are the blossoms B(t0,t0,t0),
    // B(t0,t0,t1), B(t0,t1,t1), B(t1,t1,t1): de Casteljau's steps with one
    // parameter per level.
    auto blossom = [&](double u, double v, double w) {
        const Point a = lerp(p0, p1, u);
        const Point b = lerp(p1, p2, u);
        const Point c = lerp(p2, p3, u);
        return lerp(lerp(a, b, v), lerp(b, c, v), w);
    };
    return {blossom(t0, t0, t0), blossom(t0, t0, t1), blossom(t0, t1, t1), blossom(t1, t1, t1)};
}

std::pair<CubicBez, CubicBez> CubicBez::split(double t) const {
    const Point a = lerp(p0, p1, t);
    const Point b = lerp(p1, p2, t);
    const Point c = lerp(p2, p3, t);
    const Point ab = lerp(a, b, t);
    const Point bc = lerp(b, c, t);
    const Point m = lerp(ab, bc, t);
    return {{p0, a, ab, m}, {m, bc, c, p3}};
}

double CubicBez::arclen(double accuracy) const { return numeric::integrate_speed(*this, 0.0, 1.0, accuracy); }

double CubicBez::arclen_between(double t0, double t1, double accuracy) const {
    return numeric::integrate_speed(*this, t0, t1, accuracy);
}

// Lengths of zero or less, and NaN, map to 0; lengths at or past the total map to 1. In between,
// the parameter returned is one whose arc length matches within the accuracy, unless the bracket
// or the iteration limit runs out first.
double CubicBez::inv_arclen(double length, double accuracy) const {
    if (!(length > 0.0)) return 0.0;
    // Integrating more finely than asked leaves room for the 0.5 · accuracy allowed to the
    // iteration itself below.
    const double density = 0.25 * accuracy;
    const double total = arclen(density);
    if (!(length < total)) return 1.0;
    // Bracketed Newton iteration on L(t) − length. L at the lower end of the
    // bracket is built from disjoint forward integrals, so its error stays
    // below density · t.
    double lo = 0.0, l_lo = 0.0, hi = 1.0, l_hi = total;
    double t = length / total;
    for (int iter = 0; iter < 100; ++iter) {
        // Integrates just the stretch from lo, adding to the length already known there, so the
        // work shrinks as the bracket closes.
        const double lt = l_lo + numeric::integrate_speed(*this, lo, t, density);
        const double err = lt - length;
        if (std::abs(err) <= 0.5 * accuracy) return t;
        if (err < 0.0) {
            lo = t;
            l_lo = lt;
        } else {
            hi = t;
            l_hi = lt;
        }
        if (!(hi - lo > 1e-16)) return t;
        // The derivative of arc length is the speed, hence this Newton step. At zero speed the
        // result is infinite or NaN and fails the bracket test below.
        double next = t - err / deriv(t).hypot();
        if (!(next > lo && next < hi)) {
            // Interpolates between the known lengths: with lo = 0.2 at length 3, hi = 0.6 at
            // length 11 and a target of 5, next is 0.2 + 0.4 · 2 / 8 = 0.3. Bisection steps in if
            // rounding puts even this on an end.
            next = lo + (hi - lo) * (length - l_lo) / (l_hi - l_lo);
            if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        }
        t = next;
    }
    return t;
}

Nearest CubicBez::nearest(Point p, double /*accuracy*/) const {
    // Stationary points of |B(t) − p|² are the roots of (B(t) − p)·B′(t), a
    // quintic; the minimum is at one of them or at an end.
    const Point a = (p3 - p0) + 3.0 * (p1 - p2);
    const Point b = 3.0 * (p0 - 2.0 * p1 + p2);
    const Point c = 3.0 * (p1 - p0);
    const Point d = p0 - p;
    Poly5 g;
    g.degree = 5;
    // B(t) − p is a·t³ + b·t² + c·t + d; these are the coefficients of its dot product with B′(t),
    // from the constant term upwards.
    g.c = {dot(c, d),
           dot(c, c) + 2.0 * dot(b, d),
           3.0 * (dot(a, d) + dot(b, c)),
           4.0 * dot(a, c) + 2.0 * dot(b, b),
           5.0 * dot(a, b),
           3.0 * dot(a, a)};
    std::array<double, 5> roots{};
    std::array<double, 4> turning{};
    int nturn = 0;
    const int nroots = numeric::roots_in(g, 0.0, 1.0, roots, &turning, &nturn);

    Nearest best{0.0, distance_squared(p, p0)};
    // A NaN distance would lose no comparison and stay the best; infinity lets a later finite
    // candidate replace it.
    if (std::isnan(best.distance_sq)) best.distance_sq = std::numeric_limits<double>::infinity();
    auto consider = [&](double t) {
        const double d2 = distance_squared(p, eval(t));
        // On equal distances the smaller parameter wins, so the answer does not depend on the
        // order of the candidates.
        if (d2 < best.distance_sq || (d2 == best.distance_sq && t < best.t)) best = {t, d2};
    };
    for (int i = 0; i < nroots; ++i) consider(roots[static_cast<std::size_t>(i)]);
    // Turning points of the quintic stand in for double roots that the sign test can miss. Extra
    // candidates do no harm, since a point is kept only when it is nearer or wins the tie.
    for (int i = 0; i < nturn; ++i) consider(turning[static_cast<std::size_t>(i)]);
    consider(1.0);
    return best;
}

// Solves x and y separately and merges the interior parameters in ascending order. Two roots per
// axis at most fill the four slots; a parameter where both coordinates turn appears twice.
int CubicBez::extrema(std::array<double, 4>& out) const {
    // c′/3 = (1−t)²·d0 + 2(1−t)t·d1 + t²·d2 = (d0 − 2d1 + d2)t² + 2(d1 − d0)t + d0.
    const Point d0 = p1 - p0;
    const Point d1 = p2 - p1;
    const Point d2 = p3 - p2;
    const Point qa = d0 - 2.0 * d1 + d2;
    const Point qb = 2.0 * (d1 - d0);
    int n = 0;
    std::array<double, 2> r{};
    const int nx = numeric::solve_quadratic(qa.x, qb.x, d0.x, r);
    for (int i = 0; i < nx; ++i) {
        if (r[static_cast<std::size_t>(i)] > 0.0 && r[static_cast<std::size_t>(i)] < 1.0) {
            out[static_cast<std::size_t>(n++)] = r[static_cast<std::size_t>(i)];
        }
    }
    const int ny = numeric::solve_quadratic(qa.y, qb.y, d0.y, r);
    for (int i = 0; i < ny; ++i) {
        if (r[static_cast<std::size_t>(i)] > 0.0 && r[static_cast<std::size_t>(i)] < 1.0) {
            out[static_cast<std::size_t>(n++)] = r[static_cast<std::size_t>(i)];
        }
    }
    std::sort(out.begin(), out.begin() + n);
    return n;
}

Rect CubicBez::bounding_box() const {
    Rect r = Rect::from_points(p0, p3);
    // Controls inside the end points' box: the curve is inside it too.
    if (r.contains(p1) && r.contains(p2)) return r;
    // The box follows the curve, not its controls: with y values 0, 4, 4, 0 the turn at t = 0.5
    // gives y = 3, not 4.
    std::array<double, 4> ts{};
    const int n = extrema(ts);
    for (int i = 0; i < n; ++i) r = r.union_pt(eval(ts[static_cast<std::size_t>(i)]));
    return r;
}

int CubicBez::winding(Point p) const {
    const double ymin = std::min({p0.y, p1.y, p2.y, p3.y});
    const double ymax = std::max({p0.y, p1.y, p2.y, p3.y});
    // The upper bound is excluded to match crossing_direction; the negation also sends NaN to 0.
    if (!(p.y >= ymin && p.y < ymax)) return 0;
    const double xmin = std::min({p0.x, p1.x, p2.x, p3.x});
    const double xmax = std::max({p0.x, p1.x, p2.x, p3.x});
    if (!(p.x < xmax)) return 0;
    // Entirely to the right of p: only the end points matter.
    if (p.x < xmin) return crossing_direction(p0.y, p3.y, p.y);

    // Split into pieces monotone in y and count each crossing to the right.
    const Point d0 = p1 - p0;
    const Point d1 = p2 - p1;
    const Point d2 = p3 - p2;
    std::array<double, 2> r{};
    const int nr = numeric::solve_quadratic(d0.y - 2.0 * d1.y + d2.y, 2.0 * (d1.y - d0.y), d0.y, r);
    // Holds the piece boundaries 0, up to two interior turning points and 1. solve_quadratic
    // returns its roots in ascending order, so the pieces follow the curve.
    std::array<double, 4> ts{0.0};
    int nt = 1;
    for (int i = 0; i < nr; ++i) {
        const double t = r[static_cast<std::size_t>(i)];
        if (t > 0.0 && t < 1.0) ts[static_cast<std::size_t>(nt++)] = t;
    }
    ts[static_cast<std::size_t>(nt++)] = 1.0;

    // y(t) − p.y and x(t) in power form.
    Poly5 py;
    py.degree = 3;
    py.c = {p0.y - p.y, 3.0 * d0.y, 3.0 * (d1.y - d0.y), p3.y - p0.y - 3.0 * d1.y, 0.0, 0.0};
    const Poly5 dpy = py.derivative();

    int w = 0;
    double ta = 0.0;
    double ya = p0.y;
    for (int i = 1; i < nt; ++i) {
        const double tb = ts[static_cast<std::size_t>(i)];
        // The end takes p3.y as stored, so a following segment that starts at that point compares
        // the same number and the half-open rule counts the joint once.
        const double yb = tb == 1.0 ? p3.y : eval(tb).y;
        const int dir = crossing_direction(ya, yb, p.y);
        if (dir != 0) {
            double t;
            const double fa = py.eval(ta);
            const double fb = py.eval(tb);
            if (fa == 0.0) {
                t = ta;
            } else if (fb == 0.0 || (fa < 0.0) == (fb < 0.0)) {
                // The direction was decided from evaluated points, while fa and fb come from the
                // power form, and rounding can make the two disagree about the signs. With no
                // bracket to solve in, the end that is zero or nearer to zero serves as the
                // crossing.
                t = (fb == 0.0) ? tb : (std::abs(fa) < std::abs(fb) ? ta : tb);
            } else {
                t = numeric::solve_monotone(py, dpy, ta, tb, fa);
            }
            if (eval(t).x > p.x) w += dir;
        }
        ta = tb;
        ya = yb;
    }
    return w;
}

// ----- PathSegment ----------------------------------------------------------

CubicBez PathSegment::to_cubic() const {
    // Lines and quadratics are raised without changing their shape; a cubic leaves the switch and
    // is returned as it is.
    switch (kind_) {
        case Kind::Line: return line().to_cubic();
        case Kind::Quad: return quad().raise();
        case Kind::Cubic: break;
    }
    return cubic();
}

// Here and in the methods below, visit passes the stored segment to the lambda, so the work is
// done by that kind's own method.
Point PathSegment::eval(double t) const {
    return visit([&](const auto& s) { return s.eval(t); });
}

Point PathSegment::deriv(double t) const {
    return visit([&](const auto& s) { return s.deriv(t); });
}

PathSegment PathSegment::subsegment(double t0, double t1) const {
    return visit([&](const auto& s) { return PathSegment(s.subsegment(t0, t1)); });
}

PathSegment PathSegment::reversed() const {
    return visit([](const auto& s) { return PathSegment(s.reversed()); });
}

double PathSegment::arclen(double accuracy) const {
    return visit([&](const auto& s) { return s.arclen(accuracy); });
}

double PathSegment::inv_arclen(double length, double accuracy) const {
    return visit([&](const auto& s) { return s.inv_arclen(length, accuracy); });
}

Nearest PathSegment::nearest(Point p, double accuracy) const {
    return visit([&](const auto& s) { return s.nearest(p, accuracy); });
}

Rect PathSegment::bounding_box() const {
    return visit([](const auto& s) { return s.bounding_box(); });
}

int PathSegment::winding(Point p) const {
    return visit([&](const auto& s) { return s.winding(p); });
}

// ----- Flattening step counts ---------------------------------------------

namespace {

// A tolerance that is zero, negative or NaN asks for the finest division. Otherwise the count is
// rounded up, and saturated before clamping, so that a huge quotient ends at the maximum and a
// flat curve still gets one step.
std::uint32_t steps_from(double k_times_dd, double tolerance) {
    if (!(tolerance > 0.0)) return kMaxFlattenSteps;
    const double n = std::ceil(std::sqrt(k_times_dd / tolerance));
    return std::clamp<std::uint32_t>(base::saturating_cast<std::uint32_t>(n), 1u, kMaxFlattenSteps);
}

}  // namespace

std::uint32_t flatten_steps(const QuadBez& q, double tolerance) {
    // Wang: n = √(d(d−1)/8 · max‖Δ²P‖ / tol), d = 2.
    return steps_from(0.25 * (q.p0 - 2.0 * q.p1 + q.p2).hypot(), tolerance);
}

// Wang's bound for degree 3: the factor is 3 · 2 / 8 = 0.75, applied to the larger of the two
// second differences. With m = 12 and tolerance 0.25, √(9 / 0.25) = 6 steps.
std::uint32_t flatten_steps(const CubicBez& c, double tolerance) {
    const double m = std::max((c.p0 - 2.0 * c.p1 + c.p2).hypot(), (c.p1 - 2.0 * c.p2 + c.p3).hypot());
    return steps_from(0.75 * m, tolerance);
}

}  // namespace velmora_geom
