// The glyph cache: composed frames turned into glyph outlines in frame
// coordinates, runs of one style per line, and merged decoration bars.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fonts/fontdb.hpp"
#include "render/text.hpp"

namespace velmora_render::text {

namespace {

using velmora_compose::PlacedGlyph;
using velmora_compose::RunStyle;
using velmora_geom::Point;
using velmora_geom::Rect;

// Adds the glyph's bar to the line's bars: the last bar grows when it has the
// same colour, tint and vertical extent and the glyph starts close to its end.
void add_bar(std::vector<Bar>& bars, const std::string& swatch, float tint, double x, double advance, double yc,
             double weight) {
    const double y0 = yc - weight / 2.0;
    const double y1 = yc + weight / 2.0;
    if (!bars.empty()) {
        Bar& last = bars.back();
        if (last.swatch == swatch && last.tint == tint && std::abs(last.rect.y0 - y0) <= kBarTolerance &&
            std::abs(last.rect.y1 - y1) <= kBarTolerance && std::abs(x - last.rect.x1) < kBarGap) {
            last.rect.x1 = std::max(last.rect.x1, x + advance);
            return;
        }
    }
    bars.push_back({swatch, tint, {x, y0, x + advance, y1}});
}

// Where a glyph stands upright in a vertical frame; the composition records
// carry no vertical metrics of their own, so the horizontal mapping stands.
std::optional<velmora_geom::Affine> vertical_xf(const PlacedGlyph&, double) { return std::nullopt; }

}  // namespace

LineGlyphs build_line(velmora_fonts::fontdb::FontDb& db, const ComposedStory& story, const Line& line, bool vertical) {
    LineGlyphs out;
    const double base = line.baseline;
    for (const PlacedGlyph& g : line.glyphs) {
        if (!g.visible || g.style >= story.styles.size()) continue;
        const RunStyle& s = story.styles[g.style];
        const double lift = s.warichu ? g.y : 0.0;
        if (s.underline) add_bar(out.underlines, s.underline_color, s.underline_tint, g.x, g.advance, base + s.underline_offset + lift, s.underline_weight);
        if (s.strikethrough) add_bar(out.strikes, s.strike_color, s.strike_tint, g.x, g.advance, base + s.strike_offset + lift, s.strike_weight);
        if (!g.face) continue;
        const velmora_fonts::fontdb::OutlinePtr outline = db.outline(*g.face, g.glyph);
        if (!outline || outline->empty()) continue;

        const double t = s.skew == 0.0 ? 0.0 : std::tan(s.skew * std::numbers::pi / 180.0);
        const double sx = g.x_scale;
        const double sy = g.y_scale;
        const std::optional<velmora_geom::Affine> upright = vertical ? vertical_xf(g, base) : std::nullopt;
        const auto map = [&](Point p) {
            const Point q{sx * p.x - t * sy * p.y + g.x, sy * p.y + base + g.y};
            return upright ? upright->apply(q) : q;
        };
        auto run = std::find_if(out.runs.begin(), out.runs.end(), [&](const GlyphRun& r) { return r.style == g.style; });
        if (run == out.runs.end()) {
            out.runs.push_back({g.style, {}});
            run = std::prev(out.runs.end());
        }
        std::vector<velmora_geom::PathEl>& els = run->path.elements_mut();
        els.reserve(els.size() + outline->size());
        for (velmora_geom::PathEl el : *outline) {
            for (Point& p : el.p) p = map(p);
            els.push_back(el);
        }
        ++out.glyph_count;
    }

    std::optional<Rect> bounds;
    const auto unite = [&](const Rect& r) { bounds = bounds ? bounds->union_with(r) : r; };
    for (const GlyphRun& run : out.runs) {
        const RunStyle& s = story.styles[run.style];
        Rect r = run.path.bounding_box();
        if (s.stroke != "[None]") r = r.inflate(s.stroke_weight);
        unite(r);
    }
    for (const Bar& bar : out.underlines) unite(bar.rect);
    for (const Bar& bar : out.strikes) unite(bar.rect);
    out.bounds = bounds;
    return out;
}

FrameGlyphs build(velmora_fonts::fontdb::FontDb& db, const ComposedStory& story, const FrameText& frame) {
    FrameGlyphs out;
    out.lines.reserve(frame.lines.size());
    for (const Line& line : frame.lines) {
        out.lines.push_back(build_line(db, story, line, frame.vertical));
        for (const GlyphRun& run : out.lines.back().runs) out.cost += run.path.size();
    }
    return out;
}

std::shared_ptr<const FrameGlyphs> GlyphCache::get(const std::shared_ptr<const ComposedStory>& story,
                                                   const FrameText& frame) {
    const Key key{reinterpret_cast<std::uintptr_t>(story.get()), frame.item};
    if (const auto found = map_.find(key); found != map_.end()) {
        found->second.used = tick;
        return found->second.glyphs;
    }
    velmora_fonts::fontdb::FontDb& db = velmora_fonts::fontdb::FontDb::global();
    auto glyphs = std::make_shared<const FrameGlyphs>(build(db, *story, frame));
    total += glyphs->cost;
    map_.emplace(key, Entry{story, glyphs, tick});
    if (total > evict_above_) evict();
    return glyphs;
}

void GlyphCache::evict() {
    struct Aged {
        std::uint64_t used;
        std::uint64_t cost;
        Key key;
    };
    std::vector<Aged> aged;
    aged.reserve(map_.size());
    for (const auto& [key, entry] : map_) aged.push_back({entry.used, entry.glyphs->cost, key});
    std::sort(aged.begin(), aged.end(), [](const Aged& a, const Aged& b) { return a.used < b.used; });
    for (const Aged& a : aged) {
        if (total <= evict_to_ || a.used >= tick) break;
        map_.erase(a.key);
        total -= std::min(total, a.cost);
    }
}

}  // namespace velmora_render::text
