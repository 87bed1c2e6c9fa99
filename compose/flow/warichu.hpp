// Warichu: a run of text set inside a line as a small block of two or more
// stacked lines at reduced size, like an inline note. Applied to a line after
// it has been set; the rest of the line moves to make room.
//
// A character of a run is a glyph that starts a cluster (cluster length above
// 0) and is visible; tate-chu-yoko glyphs carry `extra`; a glyph of a
// right-to-left paragraph carries `rtl`.
#pragma once

#include <span>
#include <vector>

#include "compose/composed.hpp"

namespace velmora_compose::warichu {

// The most lines a warichu block is set in.
inline constexpr std::uint32_t kMaxLines = 16;

// Sets every warichu run of the line's glyphs (changed in place) and returns
// the change of the line's width in points (0 when nothing changes).
double place(std::span<const RunStyle> styles, std::vector<PlacedGlyph>& glyphs);

}  // namespace velmora_compose::warichu
