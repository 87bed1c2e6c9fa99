// The IDML corner names of a path's four corners, in the model's corner
// order: which attribute prefix (TopLeft, TopRight, BottomRight, BottomLeft)
// speaks of each corner record.
#pragma once

#include <array>
#include <string_view>

#include "geom/path.hpp"

namespace velmora_idml::export_ {

// For a first sub-path of exactly four anchors, each anchor's place against
// the centre of the path's bounds; otherwise, and when two anchors fall on
// the same place, TopLeft, TopRight, BottomRight, BottomLeft.
[[nodiscard]] std::array<std::string_view, 4> corner_names(const velmora_geom::path::PathData& path);

}  // namespace velmora_idml::export_
