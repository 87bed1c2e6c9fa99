// Tab leaders: the leader text of a tab stop (dots, say) repeated across the
// space a tab opened on a composed line, on a grid counted from the line's tab
// origin so that leaders on different lines line up.
#pragma once

#include <string_view>
#include <vector>

#include "compose/composed.hpp"
#include "compose/glyph.hpp"

namespace velmora_compose {

// The most repetitions of a leader in one tab's space.
inline constexpr int kMaxLeaderRepeats = 2000;

// Appends the leader glyphs of a tab to a line's placed glyphs. `tab` is the
// tab's shaped glyph, `placed` the same glyph as placed (its x and advance are
// the space the tab opened), `origin` the x tab positions count from.
void tab_leader(std::string_view leader, const shape::Glyph& tab, const PlacedGlyph& placed, double origin,
                std::vector<PlacedGlyph>& line);

}  // namespace velmora_compose
