// Splitting a transform into the scale, rotation and shear values that the
// interactive tools snap to.
#pragma once

#include "geom/affine.hpp"

namespace velmora_geom::decompose {

struct Decomposition {
    double sx = 0.0;        // horizontal scale
    double sy = 0.0;        // vertical scale, negative when the transform mirrors
    double rotation = 0.0;  // degrees, in (−180, 180]
    double shear = 0.0;     // shear angle in degrees

    friend bool operator==(const Decomposition&, const Decomposition&) = default;
};

// The translation plays no part. A transform whose first column is shorter
// than 1e-12 gives (0, 0, 0, 0).
[[nodiscard]] Decomposition decompose(const Affine& m);

}  // namespace velmora_geom::decompose
