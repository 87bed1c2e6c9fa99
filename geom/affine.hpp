// A 2-D affine transform of six 64-bit floats [a, b, c, d, e, f] that maps
// (x, y) to (a·x + c·y + e, b·x + d·y + f).
#pragma once

#include <array>
#include <optional>

#include "base/json/record_form.hpp"

#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_geom {

struct Affine {
    std::array<double, 6> c{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

    friend constexpr bool operator==(const Affine&, const Affine&) = default;

    [[nodiscard]] static constexpr Affine identity() { return {}; }
    [[nodiscard]] static constexpr Affine from_coeffs(double a, double b, double c, double d, double e,
                                                      double f) {
        return {{a, b, c, d, e, f}};
    }
    [[nodiscard]] static constexpr Affine translate(Point v) { return {{1.0, 0.0, 0.0, 1.0, v.x, v.y}}; }
    [[nodiscard]] static constexpr Affine scale(double s) { return {{s, 0.0, 0.0, s, 0.0, 0.0}}; }
    [[nodiscard]] static constexpr Affine scale(double sx, double sy) { return {{sx, 0.0, 0.0, sy, 0.0, 0.0}}; }
    // Rotation by an angle in radians, counter-clockwise in a y-up frame
    // (clockwise on a page whose y axis points down).
    [[nodiscard]] static Affine rotate(double radians);

    [[nodiscard]] constexpr Point apply(Point p) const {
        return {c[0] * p.x + c[2] * p.y + c[4], c[1] * p.x + c[3] * p.y + c[5]};
    }
    // Maps a vector: the linear part only, without the translation.
    [[nodiscard]] constexpr Point apply_vector(Point v) const {
        return {c[0] * v.x + c[2] * v.y, c[1] * v.x + c[3] * v.y};
    }
    [[nodiscard]] constexpr double determinant() const { return c[0] * c[3] - c[1] * c[2]; }
    [[nodiscard]] constexpr Point translation() const { return {c[4], c[5]}; }

    // The inverse transform; none when the determinant is zero or the result is
    // not finite.
    [[nodiscard]] std::optional<Affine> inverse() const;

    // Bounding box of the rectangle's four mapped corners.
    [[nodiscard]] Rect transform_rect_bbox(const Rect& r) const;

    [[nodiscard]] bool is_finite() const;

    // Composition: (m * n).apply(p) == m.apply(n.apply(p)), i.e. n first.
    friend constexpr Affine operator*(const Affine& m, const Affine& n) {
        const auto& a = m.c;
        const auto& b = n.c;
        return {{a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1], a[0] * b[2] + a[2] * b[3],
                 a[1] * b[2] + a[3] * b[3], a[0] * b[4] + a[2] * b[5] + a[4],
                 a[1] * b[4] + a[3] * b[5] + a[5]}};
    }
    friend constexpr Point operator*(const Affine& m, Point p) { return m.apply(p); }
};

// JSON: an array of the six numbers [a, b, c, d, e, f].
constexpr auto json_form(base::json::Tag<Affine>) { return base::json::newtype(&Affine::c); }
BASE_JSON_DECLARE_CODEC(Affine);

}  // namespace velmora_geom
