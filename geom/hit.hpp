// Distance from a point to an outline, for hit testing against a tolerance.
#pragma once

#include "geom/bezier.hpp"

namespace velmora_geom::hit {

// The shortest distance from p to the segments of the path's segment walk
// (lines by projection, curves by nearest-point search with accuracy 1e-6);
// +infinity for a path without segments. A point inside a closed outline is
// measured to the outline too, not 0.
[[nodiscard]] double distance_to_outline(const BezierPath& path, Point p);

}  // namespace velmora_geom::hit
