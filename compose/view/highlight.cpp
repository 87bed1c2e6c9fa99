/*
 * Turns the selected byte range of one composed line into rectangles by one of three routes. If
 * selected glyphs are stacked above one another, touching extents in the same row share a quad.
 * Otherwise, a line with right-to-left glyphs gets a quad for each visually connected run, and a
 * line without them gets a single quad between two caret positions. The stacked test comes first,
 * so it also decides for right-to-left lines.
 */
#include "compose/view/highlight.hpp"

#include <algorithm>
#include <cmath>

#include "compose/view/caret.hpp"
#include "compose/view/select.hpp"

namespace velmora_compose {

namespace {

// Width of the block that shows a selected line break.
constexpr double kTrailingBlock = 3.0;

Quad quad_of(double a, double b, double top, double bottom) {
    return {velmora_geom::Point{a, top}, velmora_geom::Point{b, top}, velmora_geom::Point{b, bottom},
            velmora_geom::Point{a, bottom}};
}

// False for an empty list, which highlight_quads relies on before it takes the first piece.
// Compares ordered pairs, so the cost grows with the square of the selection.
bool any_stacked(const std::vector<PlacedGlyph>& glyphs) {
    for (const auto& g : glyphs)
        for (const auto& h : glyphs)
            if (select::stack(g, h)) return true;
    return false;
}

}  // namespace

std::vector<Quad> highlight_quads(const Line& line, std::size_t start, std::size_t end, bool trailing) {
    const auto selected = select::glyphs_in(line.glyphs, start, end);
    const double line_top = line.baseline - line.ascent;
    const double line_bottom = line.baseline + line.descent;
    std::vector<Quad> out;

    if (any_stacked(selected)) {
        struct Piece {
            double y, left, right, top, bottom;
        };
        std::vector<Piece> pieces;
        for (const auto& g : selected) {
            const auto e = select::extent(g);
            pieces.push_back({g.y, e.lo, e.hi, select::glyph_top(g, line.baseline),
                              select::glyph_bottom(g, line.baseline)});
        }
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
            if (a.y != b.y) return a.y < b.y;
            return a.left < b.left;
        });
        Piece group = pieces.front();
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            // group.y stays that of the first piece, so small steps in y cannot chain separate
            // rows together. With group.right at 20, a piece starting at 20.4 joins and one at
            // 20.6 opens a new quad.
            if (std::abs(p.y - group.y) <= select::kRowTolerance && p.left <= group.right + 0.5) {
                group.right = std::max(group.right, p.right);
                group.top = std::min(group.top, p.top);
                group.bottom = std::max(group.bottom, p.bottom);
            } else {
                out.push_back(quad_of(group.left, group.right, group.top, group.bottom));
                group = p;
            }
        }
        out.push_back(quad_of(group.left, group.right, group.top, group.bottom));
        if (trailing) out.push_back(quad_of(line.text_end_x, line.text_end_x + kTrailingBlock, line_top, line_bottom));
        return out;
    }

    bool rtl = false;
    // Looks at the whole line, not only the selection, so a left-to-right part of a mixed line is
    // measured by glyph ranges too.
    for (const PlacedGlyph g : line.glyphs) rtl = rtl || g.rtl;
    if (rtl) {
        if (selected.empty()) return out;
        std::vector<std::pair<double, double>> ranges;
        for (const auto& g : selected) ranges.emplace_back(g.x, g.x + g.advance);
        std::stable_sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto open = ranges.front();
        for (std::size_t i = 1; i < ranges.size(); ++i) {
            // Ranges are sorted by left edge, so only the open one can still grow: 0 to 10 and
            // 10.4 to 20 become 0 to 20.
            if (open.second + 0.5 >= ranges[i].first) {
                open.second = std::max(open.second, ranges[i].second);
            } else {
                out.push_back(quad_of(open.first, open.second, line_top, line_bottom));
                open = ranges[i];
            }
        }
        out.push_back(quad_of(open.first, open.second, line_top, line_bottom));
        return out;
    }

    const double a = caret_x(line, start);
    double b = caret_x(line, end);
    // Keeps a selected break visible: with the text ending at 100, a start at 100 gives b = 103,
    // while a start at 40 gives 100.
    if (trailing) b = std::isnan(a + kTrailingBlock) ? line.text_end_x : std::max(line.text_end_x, a + kTrailingBlock);
    out.push_back(quad_of(a, b, line_top, line_bottom));
    return out;
}

}  // namespace velmora_compose
