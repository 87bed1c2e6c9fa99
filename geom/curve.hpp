// Numeric building blocks of the Bézier kernel: stable quadratic roots, all
// real roots of a polynomial of degree ≤ 5 in an interval, and adaptive
// Gauss–Legendre quadrature of a cubic's speed. The segment types in
// geom/bezier.hpp use them; they are public for the few callers that need a
// root or an integral of their own. None of them allocates.
#pragma once

#include <array>
#include <cstddef>

#include "geom/bezier.hpp"

namespace velmora_geom::numeric {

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

}  // namespace velmora_geom::numeric
