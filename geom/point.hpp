// A 2-D point or vector of two 64-bit floats, in points unless stated otherwise.
//
// The same type serves as a position and as a displacement: the difference of
// two points is a vector, and a point plus a vector is a point.
#pragma once

#include <cmath>

namespace velmora_geom {

struct Point {
    double x = 0.0;
    double y = 0.0;

    friend constexpr bool operator==(Point, Point) = default;

    constexpr Point& operator+=(Point o) { x += o.x; y += o.y; return *this; }
    constexpr Point& operator-=(Point o) { x -= o.x; y -= o.y; return *this; }
    constexpr Point& operator*=(double s) { x *= s; y *= s; return *this; }

    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Point operator-(Point a) { return {-a.x, -a.y}; }
    friend constexpr Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
    friend constexpr Point operator*(double s, Point a) { return {a.x * s, a.y * s}; }
    friend constexpr Point operator/(Point a, double s) { return {a.x / s, a.y / s}; }

    // Euclidean length of the vector, and its square. (√(x² + y²) without
    // std::hypot's overflow guard: coordinates beyond 1e150 are not geometry.)
    [[nodiscard]] double hypot() const { return std::sqrt(x * x + y * y); }
    [[nodiscard]] constexpr double hypot2() const { return x * x + y * y; }
    [[nodiscard]] bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
};

[[nodiscard]] constexpr double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
// z component of the 3-D cross product: positive when b turns counter-clockwise
// from a in a y-up frame (clockwise on a y-down page).
[[nodiscard]] constexpr double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
[[nodiscard]] inline double distance(Point a, Point b) { return (b - a).hypot(); }
[[nodiscard]] constexpr double distance_squared(Point a, Point b) { return (b - a).hypot2(); }

// The vector turned a quarter turn: (x, y) → (−y, x).
[[nodiscard]] constexpr Point turn_90(Point v) { return {-v.y, v.x}; }

// Linear interpolation written as (1 − t)·a + t·b, so that t = 0 gives a and
// t = 1 gives b exactly (the subdivision code relies on that).
[[nodiscard]] constexpr Point lerp(Point a, Point b, double t) {
    const double s = 1.0 - t;
    return {s * a.x + t * b.x, s * a.y + t * b.y};
}

[[nodiscard]] constexpr Point midpoint(Point a, Point b) { return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)}; }

// The unit vector of v, or (0, 0) when v's length is not greater than `min_length`.
[[nodiscard]] inline Point normalized_or_zero(Point v, double min_length = 0.0) {
    const double len = v.hypot();
    if (!(len > min_length)) return {};
    return v / len;
}

}  // namespace velmora_geom
