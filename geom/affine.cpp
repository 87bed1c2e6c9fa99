/*
 * Builds and inverts plane transforms kept as six numbers, the linear part in c[0] to c[3] and the
 * shift in c[4] and c[5], and bounds transformed rectangles.
 */
#include "geom/affine.hpp"

#include <cmath>

namespace velmora_geom {

Affine Affine::rotate(double radians) {
    const double s = std::sin(radians);
    const double co = std::cos(radians);
    return {{co, s, -s, co, 0.0, 0.0}};
}

std::optional<Affine> Affine::inverse() const {
    const double det = determinant();
    if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
    const double inv = 1.0 / det;
    const Affine r{{c[3] * inv, -c[1] * inv, -c[2] * inv, c[0] * inv, (c[2] * c[5] - c[3] * c[4]) * inv,
                    (c[1] * c[4] - c[0] * c[5]) * inv}};
    // A determinant of 1e-310 passes the check above, but its reciprocal overflows to infinity, so
    // the result is tested too.
    if (!r.is_finite()) return std::nullopt;
    return r;
}

Rect Affine::transform_rect_bbox(const Rect& r) const {
    // Under rotation any corner can become an extreme one, so all four are mapped.
    const Point p00 = apply({r.x0, r.y0});
    return Rect::from_point(p00)
        .union_pt(apply({r.x1, r.y0}))
        .union_pt(apply({r.x1, r.y1}))
        .union_pt(apply({r.x0, r.y1}));
}

bool Affine::is_finite() const {
    for (double v : c) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace velmora_geom
