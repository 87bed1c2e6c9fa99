// The areas to paint for the part of a text selection that lies on one
// composed line, in frame coordinates.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "geom/point.hpp"

namespace velmora_compose {

// Four corners: top left, top right, bottom right, bottom left. The left x
// may exceed the right one (a range running right to left is kept so).
using Quad = std::array<velmora_geom::Point, 4>;

// The selection [start, end) clipped to the line; `trailing` when the
// selection goes on past the line's end (a selected line break).
[[nodiscard]] std::vector<Quad> highlight_quads(const Line& line, std::size_t start, std::size_t end, bool trailing);

}  // namespace velmora_compose
