/*
 * Each rule is one pass over its input that copies the matches out, so an empty list gives an
 * empty result and no state is kept between calls. The geometric rules build on each other: extent
 * gives the horizontal range that stack and under_point test, stack decides for unstacked, and
 * glyph_top and glyph_bottom give under_point its vertical box.
 */
#include "compose/view/select.hpp"

#include <cmath>

#include "doc/document/records.hpp"

namespace velmora_compose::select {

std::vector<std::string> hidden_conditions(std::span<const velmora_doc::Condition> conditions) {
    std::vector<std::string> out;
    for (const auto& c : conditions)
        if (!c.visible) out.push_back(c.name);
    return out;
}

std::vector<velmora_geom::Rect> ruled_columns(std::span<const velmora_geom::Rect> columns) {
    std::vector<velmora_geom::Rect> out;
    for (const auto& r : columns)
        if (std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1)) out.push_back(r);
    return out;
}

std::vector<std::size_t> lines_of_para(std::span<const Line> lines, std::size_t para) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].para == para) out.push_back(i);
    return out;
}

std::vector<PlacedGlyph> text_glyphs(const GlyphList& glyphs) {
    std::vector<PlacedGlyph> out;
    out.reserve(glyphs.size());
    for (const PlacedGlyph g : glyphs)
        if (g.cluster_len != 0) out.push_back(g);
    return out;
}

// Only the cluster's start is tested: a glyph with cluster 4 and length 3 is in [4, 5) but not in
// [5, 7).
std::vector<PlacedGlyph> glyphs_in(const GlyphList& glyphs, std::size_t start, std::size_t end) {
    std::vector<PlacedGlyph> out;
    for (const PlacedGlyph g : glyphs)
        if (g.cluster_len != 0 && start <= g.cluster && g.cluster < end) out.push_back(g);
    return out;
}

std::vector<std::size_t> stop_offsets(const GlyphList& glyphs) {
    std::vector<std::size_t> out;
    for (const PlacedGlyph g : glyphs) {
        if (g.cluster_len == 0) continue;
        out.push_back(g.cluster);
        out.push_back(std::size_t{g.cluster} + g.cluster_len);
    }
    return out;
}

Extent extent(const PlacedGlyph& g) {
    const double a = g.x;
    const double b = g.x + g.advance;
    // A negative advance puts the pen left of x: x 10 with advance -4 gives {6, 10}.
    return a <= b ? Extent{a, b} : Extent{b, a};
}

bool stack(const PlacedGlyph& a, const PlacedGlyph& b) {
    const Extent ea = extent(a);
    const Extent eb = extent(b);
    // The row test is strict where on_baseline's is inclusive, so baselines exactly 0.25 apart are
    // one row for both. Ranges 0 to 5 and 4.9 to 9 overlap by only 0.1 and do not stack.
    return std::abs(a.y - b.y) > kRowTolerance && ea.hi - kStackOverlap > eb.lo && eb.hi - kStackOverlap > ea.lo;
}

std::vector<PlacedGlyph> on_baseline(std::span<const PlacedGlyph> glyphs, double y) {
    std::vector<PlacedGlyph> out;
    for (const auto& g : glyphs)
        if (std::abs(g.y - y) <= kRowTolerance) out.push_back(g);
    return out;
}

// Every member of a stack is dropped, not just the later one. A glyph meeting itself in the inner
// loop has no baseline difference, so it cannot stack with itself.
std::vector<PlacedGlyph> unstacked(std::span<const PlacedGlyph> glyphs) {
    std::vector<PlacedGlyph> out;
    for (const auto& g : glyphs) {
        bool stacked = false;
        for (const auto& h : glyphs) {
            if (stack(g, h)) {
                stacked = true;
                break;
            }
        }
        if (!stacked) out.push_back(g);
    }
    return out;
}

double glyph_top(const PlacedGlyph& g, double baseline) {
    const double ascent = g.face ? g.face->ascent : 0.0;
    // y grows downwards, so the ascent is subtracted. The absolute scale keeps the top above the
    // bottom for a flipped glyph; without a face the box has no height.
    return baseline + g.y - std::abs(g.y_scale) * ascent;
}

double glyph_bottom(const PlacedGlyph& g, double baseline) {
    const double descent = g.face ? g.face->descent : 0.0;
    return baseline + g.y + std::abs(g.y_scale) * descent;
}

std::vector<PlacedGlyph> under_point(std::span<const PlacedGlyph> glyphs, double baseline, double x, double y) {
    std::vector<PlacedGlyph> out;
    for (const auto& g : glyphs) {
        const Extent e = extent(g);
        if (x < e.lo - 0.01 || x > e.hi + 0.01) continue;
        if (y < glyph_top(g, baseline) || y > glyph_bottom(g, baseline)) continue;
        out.push_back(g);
    }
    return out;
}

}  // namespace velmora_compose::select
