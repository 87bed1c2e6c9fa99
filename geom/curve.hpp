// Bézier segments and their numeric kernel.
//
// `Line`, `QuadBez` and `CubicBez` are plain value types with the numeric kernel
// as member functions; `PathSegment` is one of the three. The numeric building
// blocks below them (stable quadratic roots, real roots of a polynomial of
// degree ≤ 5 in an interval, adaptive Gauss–Legendre quadrature of a cubic's
// speed) are public for the few callers that need a root or an integral of
// their own; none of them allocates.
//
// Accuracy of the numeric kernel (all lengths in the units of the coordinates):
// - `eval`, `deriv`, `subsegment`, `split`: closed form (de Casteljau); a
//   sub-segment from 0 or to 1 keeps the original end point bit for bit.
// - `arclen(accuracy)`: absolute error not above `accuracy` (adaptive
//   Gauss–Legendre quadrature of the speed; lines are exact).
// - `inv_arclen(length, accuracy)`: a parameter t whose arc length from 0 is
//   within `accuracy` of `length`; lengths ≤ 0 give 0, lengths at or beyond the
//   whole length give 1.
// - `nearest(p, accuracy)`: the parameter and squared distance of the point of
//   the segment nearest to p; the distance is within `accuracy` of the true
//   minimum (all stationary points of the distance are solved for, so the
//   answer is in practice correct to rounding). Ties go to the lower parameter.
// - `bounding_box`: tight box from the end points and the parametric extrema,
//   correct to rounding.
// - `winding(p)`: signed crossings of the ray from p towards +x; a crossing
//   counts +1 where the segment runs towards +y and −1 towards −y, with the
//   half-open rule (the segment's y range taken as [min, max)) so that joined
//   segments count a shared end point once. A closed outline whose shoelace
//   area is positive (clockwise on a y-down page) has winding +1 inside.
//
// None of these allocate. Non-finite coordinates give non-finite answers but
// never loop or allocate without bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "geom/affine.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_geom {

// Answer of a nearest-point query: the curve parameter and the squared distance.
struct Nearest {
    double t = 0.0;
    double distance_sq = 0.0;
};

struct CubicBez;

struct Line {
    Point p0;
    Point p1;

    friend constexpr bool operator==(const Line&, const Line&) = default;

    [[nodiscard]] constexpr Point eval(double t) const { return lerp(p0, p1, t); }
    [[nodiscard]] constexpr Point deriv(double /*t*/) const { return p1 - p0; }
    [[nodiscard]] constexpr Line subsegment(double t0, double t1) const { return {eval(t0), eval(t1)}; }
    [[nodiscard]] constexpr Line reversed() const { return {p1, p0}; }
    // The same line as a cubic with its controls at one third and two thirds.
    [[nodiscard]] CubicBez to_cubic() const;

    [[nodiscard]] double arclen(double accuracy = 0.0) const;
    [[nodiscard]] double inv_arclen(double length, double accuracy = 0.0) const;
    // Projection of p onto the line, its parameter clamped to [0, 1] (0 for a
    // line of zero length).
    [[nodiscard]] Nearest nearest(Point p, double accuracy = 0.0) const;
    [[nodiscard]] Rect bounding_box() const { return Rect::from_points(p0, p1); }
    [[nodiscard]] int winding(Point p) const;
};

struct QuadBez {
    Point p0;
    Point p1;
    Point p2;

    friend constexpr bool operator==(const QuadBez&, const QuadBez&) = default;

    [[nodiscard]] constexpr Point eval(double t) const { return lerp(lerp(p0, p1, t), lerp(p1, p2, t), t); }
    [[nodiscard]] constexpr Point deriv(double t) const { return 2.0 * lerp(p1 - p0, p2 - p1, t); }
    [[nodiscard]] QuadBez subsegment(double t0, double t1) const;
    [[nodiscard]] std::pair<QuadBez, QuadBez> split(double t) const;
    [[nodiscard]] constexpr QuadBez reversed() const { return {p2, p1, p0}; }
    // Degree elevation: the same curve, same parametrisation, as a cubic with
    // controls p0 + (2/3)(p1 − p0) and p2 + (2/3)(p1 − p2).
    [[nodiscard]] CubicBez raise() const;

    [[nodiscard]] double arclen(double accuracy) const;
    [[nodiscard]] double inv_arclen(double length, double accuracy) const;
    [[nodiscard]] Nearest nearest(Point p, double accuracy) const;
    [[nodiscard]] Rect bounding_box() const;
    [[nodiscard]] int winding(Point p) const;
};

struct CubicBez {
    Point p0;
    Point p1;
    Point p2;
    Point p3;

    friend constexpr bool operator==(const CubicBez&, const CubicBez&) = default;

    [[nodiscard]] Point eval(double t) const;
    // First derivative with respect to t.
    [[nodiscard]] Point deriv(double t) const;
    // Second derivative with respect to t.
    [[nodiscard]] Point deriv2(double t) const;
    // The part of the curve from t0 to t1 (t0 > t1 gives it reversed), by
    // de Casteljau's construction (blossoming); exact up to rounding.
    [[nodiscard]] CubicBez subsegment(double t0, double t1) const;
    // The two halves [0, t] and [t, 1], sharing the split point exactly.
    [[nodiscard]] std::pair<CubicBez, CubicBez> split(double t) const;
    [[nodiscard]] CubicBez reversed() const { return {p3, p2, p1, p0}; }

    [[nodiscard]] double arclen(double accuracy) const;
    // Arc length of the part from t0 to t1 (t0 ≤ t1), same accuracy rule.
    [[nodiscard]] double arclen_between(double t0, double t1, double accuracy) const;
    [[nodiscard]] double inv_arclen(double length, double accuracy) const;
    [[nodiscard]] Nearest nearest(Point p, double accuracy) const;
    [[nodiscard]] Rect bounding_box() const;
    [[nodiscard]] int winding(Point p) const;
    // Parameters in (0, 1) where x′ or y′ vanishes, ascending; returns the count (≤ 4).
    int extrema(std::array<double, 4>& out) const;
};

// One line, quadratic or cubic segment of a path.
class PathSegment {
public:
    enum class Kind : std::uint8_t { Line, Quad, Cubic };

    constexpr PathSegment() : kind_(Kind::Line), p_{} {}
    constexpr PathSegment(const Line& l) : kind_(Kind::Line), p_{l.p0, l.p1, {}, {}} {}
    constexpr PathSegment(const QuadBez& q) : kind_(Kind::Quad), p_{q.p0, q.p1, q.p2, {}} {}
    constexpr PathSegment(const CubicBez& c) : kind_(Kind::Cubic), p_{c.p0, c.p1, c.p2, c.p3} {}

    [[nodiscard]] constexpr Kind kind() const { return kind_; }
    [[nodiscard]] constexpr bool is_line() const { return kind_ == Kind::Line; }
    // Typed views; the caller checks the kind first.
    [[nodiscard]] constexpr Line line() const { return {p_[0], p_[1]}; }
    [[nodiscard]] constexpr QuadBez quad() const { return {p_[0], p_[1], p_[2]}; }
    [[nodiscard]] constexpr CubicBez cubic() const { return {p_[0], p_[1], p_[2], p_[3]}; }
    // The segment as a cubic of the same shape: a line with controls at one
    // third and two thirds, a quadratic raised (same parametrisation).
    [[nodiscard]] CubicBez to_cubic() const;
    // The control points in order (2, 3 or 4 of them).
    [[nodiscard]] std::span<const Point> points() const { return {p_.data(), point_count()}; }

    [[nodiscard]] constexpr Point start() const { return p_[0]; }
    [[nodiscard]] constexpr Point end() const { return p_[point_count() - 1]; }

    [[nodiscard]] Point eval(double t) const;
    [[nodiscard]] Point deriv(double t) const;
    [[nodiscard]] PathSegment subsegment(double t0, double t1) const;
    [[nodiscard]] PathSegment reversed() const;
    [[nodiscard]] double arclen(double accuracy) const;
    [[nodiscard]] double inv_arclen(double length, double accuracy) const;
    [[nodiscard]] Nearest nearest(Point p, double accuracy) const;
    [[nodiscard]] Rect bounding_box() const;
    [[nodiscard]] int winding(Point p) const;

    // Calls `f` with the segment as its own type (Line, QuadBez or CubicBez).
    template <class F>
    decltype(auto) visit(F&& f) const {
        switch (kind_) {
            case Kind::Line: return f(line());
            case Kind::Quad: return f(quad());
            case Kind::Cubic: break;
        }
        return f(cubic());
    }

    friend constexpr bool operator==(const PathSegment& a, const PathSegment& b) {
        if (a.kind_ != b.kind_) return false;
        for (std::size_t i = 0; i < a.point_count(); ++i) {
            if (!(a.p_[i] == b.p_[i])) return false;
        }
        return true;
    }

private:
    [[nodiscard]] constexpr std::size_t point_count() const {
        return kind_ == Kind::Line ? 2 : kind_ == Kind::Quad ? 3 : 4;
    }
    Kind kind_;
    std::array<Point, 4> p_;
};

inline constexpr std::uint32_t kMaxFlattenSteps = 1u << 16;

// Number of equal parameter steps after which the chords of the segment stay
// within `tolerance` of it (Wang's formula), between 1 and kMaxFlattenSteps.
[[nodiscard]] std::uint32_t flatten_steps(const QuadBez& q, double tolerance);
[[nodiscard]] std::uint32_t flatten_steps(const CubicBez& c, double tolerance);

namespace numeric {

// Real roots of a·x² + b·x + c, ascending, written to `out`; returns the count
// (0, 1 or 2). Degenerates gracefully: a = 0 gives the linear root, a = b = 0
// none. A discriminant that is negative only by rounding counts as a double
// root (reported once).
int solve_quadratic(double a, double b, double c, std::array<double, 2>& out);

// A polynomial of degree ≤ 5: c[i] is the coefficient of x^i.
struct Poly5 {
    std::array<double, 6> c{};
    int degree = 0;

    [[nodiscard]] double eval(double x) const;
    [[nodiscard]] Poly5 derivative() const;
};

// All real roots of `p` in [lo, hi], ascending, each found in an interval on
// which `p` is monotone (the intervals come from the roots of its derivatives)
// by safeguarded Newton steps, to about the last bit of the parameter.
// A root where `p` only touches zero without crossing may be missed; pass
// `turning` to receive the points where p′ changes sign in (lo, hi) (count in
// `turning_count`), which are the candidates for such roots. A polynomial that
// is zero everywhere has no reported roots. Returns the number of roots.
int roots_in(const Poly5& p, double lo, double hi, std::array<double, 5>& out,
             std::array<double, 4>* turning = nullptr, int* turning_count = nullptr);

// ∫ |c′(t)| dt from t0 to t1 (t0 ≤ t1): adaptive Gauss–Legendre quadrature
// whose estimated error is at most `error_per_unit` per unit of t (so the
// whole curve's error stays within `error_per_unit`). Subdivision depth is
// bounded; non-finite input ends at once with a non-finite answer.
double integrate_speed(const CubicBez& c, double t0, double t1, double error_per_unit);

}  // namespace numeric
}  // namespace velmora_geom
