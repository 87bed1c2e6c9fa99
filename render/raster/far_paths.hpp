// Device paths that reach past what the rasteriser can hold. cairo keeps
// coordinates in 24.8 fixed point, so a point millions of pixels away wraps
// around and draws lines across the page (or makes the fill's scan run for
// minutes). Such a path is cut to a box around what is drawn first: curves
// that stay outside the box become straight lines, the others are halved
// until they are small and then flattened, and every sub-path is clipped to
// the box. Inside the box the fill and the stroke are the same as before.
#pragma once

#include "geom/bezier.hpp"
#include "geom/rect.hpp"

namespace velmora_render::raster {

// The farthest a device coordinate may be from the origin and go to cairo as it is.
inline constexpr double kFarthestDevicePoint = 4'194'304.0;

// How far past the area drawn a cut path's box reaches (beside a stroke's own reach).
inline constexpr double kFarMargin = 4096.0;

// Whether a path with this box (device pixels) must go through within_reach.
[[nodiscard]] bool beyond_reach(const velmora_geom::Rect& box);

// The path cut to `keep` (a box of device pixels within reach, larger than
// the area drawn by at least what a stroke reaches): the same winding at
// every point of `keep`, and no point outside it. Sub-paths stay open or
// closed as they were.
[[nodiscard]] velmora_geom::BezierPath within_reach(const velmora_geom::BezierPath& path, const velmora_geom::Rect& keep);

}  // namespace velmora_render::raster
