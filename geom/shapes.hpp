// Builders of the outlines of new frames, shapes and lines. Each answers a
// path of exactly one sub-path. Angles are in degrees; with rotation 0 the
// first vertex of a polygon or star lies straight above the centre on a page
// whose y axis points down (at angle −90°), and the vertices follow in the
// direction of increasing angle.
#pragma once

#include <cstdint>

#include "geom/path.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_geom::shapes {

// Largest number of polygon sides and of star points built; larger requests
// are built with this many (a star has twice as many anchors).
inline constexpr std::uint32_t kMaxPolygonSides = 10'000;
inline constexpr std::uint32_t kMaxStarPoints = 10'000;

// Closed: (x0, y0), (x1, y0), (x1, y1), (x0, y1) of the normalised rectangle
// (a NaN coordinate yields to the other one); four corners even when empty.
[[nodiscard]] path::PathData rectangle(const Rect& r);

// Closed: four smooth anchors (left, top, right, bottom of the normalised
// rectangle) with the circle handle factor 0.5522847498307936.
[[nodiscard]] path::PathData ellipse(const Rect& r);

// Closed: min(max(sides, 3), kMaxPolygonSides) corners on the circle of
// `radius` around (cx, cy).
[[nodiscard]] path::PathData polygon(std::uint32_t sides, double cx, double cy, double radius,
                                     double rotation);

// Closed: 2·min(max(points, 2), kMaxStarPoints) corners alternating between
// the outer radius (even indices, first) and the inner radius.
[[nodiscard]] path::PathData star(std::uint32_t points, double cx, double cy, double outer_radius,
                                  double inner_radius, double rotation);

// Open: two corners at a and b (also when equal).
[[nodiscard]] path::PathData line(Point a, Point b);

}  // namespace velmora_geom::shapes
