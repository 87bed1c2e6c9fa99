// The bounds of a path as a transform places it, found without building the
// transformed path.
#pragma once

#include <optional>

#include "geom/affine.hpp"
#include "geom/path.hpp"

namespace velmora_geom::path {

// Exactly `path.transformed(m).bounds()`, every point mapped as it is read.
[[nodiscard]] std::optional<Rect> transformed_bounds(const PathData& path, const Affine& m);

}  // namespace velmora_geom::path
