/*
 * Reads scale and rotation from the matrix's first column, then vertical scale and shear from its
 * determinant.
 */
#include "geom/decompose.hpp"

#include <cmath>

namespace velmora_geom::decompose {

Decomposition decompose(const Affine& m) {
    constexpr double kRadToDeg = 57.29577951308232;
    const auto [a, b, c, d, e, f] = m.c;
    (void)e;
    (void)f;
    const double sx = std::hypot(a, b);
    if (sx < 1e-12) return {};
    double rotation = std::atan2(-b, a) * kRadToDeg;
    // With b = 0 and a = −1, atan2 receives −0.0 and yields −180, outside the documented range.
    if (rotation <= -179.999999999) rotation = 180.0;
    const double det = a * d - b * c;
    const double sy = det / sx;
    double shear = std::atan((a * c + b * d) / det) * kRadToDeg;
    if (std::isnan(shear)) shear = 0.0;
    return {sx, sy, rotation, shear};
}

}  // namespace velmora_geom::decompose
