// An axis-aligned rectangle of four 64-bit floats (x0, y0, x1, y1).
//
// A rectangle built by the functions below is normalised (x0 ≤ x1, y0 ≤ y1);
// the aggregate itself keeps whatever it is given.
#pragma once

#include <algorithm>

#include "geom/point.hpp"

namespace velmora_geom {

struct Rect {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    // The rectangle spanned by two corners, in any order.
    [[nodiscard]] static constexpr Rect from_points(Point a, Point b) {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    // The zero-size rectangle at a point.
    [[nodiscard]] static constexpr Rect from_point(Point p) { return {p.x, p.y, p.x, p.y}; }

    [[nodiscard]] constexpr double width() const { return x1 - x0; }
    [[nodiscard]] constexpr double height() const { return y1 - y0; }
    [[nodiscard]] constexpr Point origin() const { return {x0, y0}; }
    [[nodiscard]] constexpr Point center() const { return {0.5 * (x0 + x1), 0.5 * (y0 + y1)}; }
    [[nodiscard]] constexpr double area() const { return width() * height(); }

    // Normalised copy: corners swapped as needed so that x0 ≤ x1 and y0 ≤ y1.
    [[nodiscard]] constexpr Rect abs() const { return from_points({x0, y0}, {x1, y1}); }

    // Smallest rectangle containing this one and the point (or the other rectangle).
    [[nodiscard]] constexpr Rect union_pt(Point p) const {
        return {std::min(x0, p.x), std::min(y0, p.y), std::max(x1, p.x), std::max(y1, p.y)};
    }
    [[nodiscard]] constexpr Rect union_with(const Rect& o) const {
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    // Grown by `d` on every side (shrunk when d is negative).
    [[nodiscard]] constexpr Rect inflate(double d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }

    // Whether the point lies inside or on the border.
    [[nodiscard]] constexpr bool contains(Point p) const {
        return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
    }
    // Squared distance from the point to the rectangle (0 inside).
    [[nodiscard]] constexpr double distance_squared_to(Point p) const {
        const double dx = std::max({x0 - p.x, 0.0, p.x - x1});
        const double dy = std::max({y0 - p.y, 0.0, p.y - y1});
        return dx * dx + dy * dy;
    }
};

}  // namespace velmora_geom
