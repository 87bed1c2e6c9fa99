// Paths in cairo's form, for the replay and for whatever compares with it.
#pragma once

#include <cairo.h>

#include <vector>

#include "geom/bezier.hpp"

namespace velmora_render::raster {

// The path as cairo's path data: quadratic curves raised to cubic ones, a
// drawing element without a move first starting from the current point.
[[nodiscard]] std::vector<cairo_path_data_t> cairo_path_of(const velmora_geom::BezierPath& path);

// Appends the path data to the current path of `cr`.
void append_path(cairo_t* cr, const std::vector<cairo_path_data_t>& data);

}  // namespace velmora_render::raster
