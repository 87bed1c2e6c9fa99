// Freehand fitting: a smooth path through the points of a pointer drag.
#pragma once

#include <span>
#include <vector>

#include "geom/path.hpp"
#include "geom/point.hpp"

namespace velmora_geom::freehand {

// Ramer–Douglas–Peucker with an explicit stack: the points kept, in order (the
// first and the last always). A point is kept when it lies more than
// `tolerance` from the chord of the stretch it splits.
[[nodiscard]] std::vector<Point> simplify(std::span<const Point> points, double tolerance);

// Anchors through the points of a drag: near-duplicates (within 1e-6) dropped,
// the rest simplified with max(tolerance, 0.001); when closed, a last point
// less than 4·tolerance from the first is dropped. Interior points (all when
// closed) become smooth anchors whose handles follow the neighbours
// (Catmull–Rom-like, scaled by the neighbour distances); the ends of an open
// fit are corners. Fewer than two points give one corner per point.
[[nodiscard]] std::vector<path::Anchor> fit(std::span<const Point> points, bool closed, double tolerance);

}  // namespace velmora_geom::freehand
