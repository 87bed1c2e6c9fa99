/*
 * Fills the space a tab opened with whole copies of its leader text. The pattern is measured once
 * in the tab's own face and scale, then appended glyph by glyph from the first grid point inside
 * the space until the next copy would overrun it.
 */
#include "compose/tab_leader.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/utf8.hpp"

namespace velmora_compose {

void tab_leader(std::string_view leader, const shape::Glyph& tab, const PlacedGlyph& placed, double origin,
                std::vector<PlacedGlyph>& line) {
    if (!tab.face || leader.empty()) return;
    std::vector<std::pair<std::uint32_t, double>> pattern;  // glyph id, advance in points
    double width = 0;
    for (std::size_t at = 0; at < leader.size();) {
        const std::uint32_t glyph = tab.face->glyph_for(base::utf8::decode(leader, at));
        const double advance = tab.face->advance(glyph) * tab.x_scale;
        pattern.emplace_back(glyph, advance);
        width += advance;
    }
    // A pattern without width would make the grid division below meaningless.
    if (!(width > 0.01) || width > placed.advance) return;
    // Rounding up keeps copies off the text before the tab: origin 0, width 5 and x 12 start at
    // 15.
    double x = origin + width * std::ceil((placed.x - origin) / width);
    const double limit = placed.x + placed.advance + 0.01;
    for (int repeat = 0; repeat < kMaxLeaderRepeats && x + width <= limit; ++repeat) {
        for (const auto& [glyph, advance] : pattern) {
            PlacedGlyph g;
            g.face = tab.face;
            g.x = x;
            g.y = tab.dy - tab.baseline_shift;
            g.x_scale = tab.x_scale;
            g.y_scale = tab.y_scale;
            g.cluster = tab.start;
            g.cluster_len = 0;
            g.glyph = glyph;
            g.style = tab.style;
            g.advance = 0;
            g.visible = true;
            line.push_back(g);
            x += advance;
        }
    }
}

}  // namespace velmora_compose
