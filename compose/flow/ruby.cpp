/*
 * Sets small glyphs above the base glyphs of a finished line. annotate walks the line once,
 * sending single base glyphs to kenten for marks and whole groups to set for ruby, and collects
 * the results in a list of its own that it appends last. set lays its glyphs out from x 0, so
 * kenten and annotate must each move them over the base afterwards. Heights are negative y values,
 * measured upward from the line's baseline.
 */
#include "compose/flow/ruby.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "base/utf8.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"

namespace velmora_compose::ruby {

namespace {

// The emphasis mark used when a run names none: U+FE45 SESAME DOT.
constexpr std::string_view kDefaultMark = "\xEF\xB9\x85";
// The mark set when the face has no glyph for the chosen one: U+2022 BULLET.
constexpr std::string_view kBulletMark = "\xE2\x80\xA2";

// The style test also guards the indexing of the style table that follows in annotate.
bool is_base(const PlacedGlyph& g, std::size_t style_count) {
    return g.cluster_len > 0 && g.visible && g.style < style_count;
}

// An offset past the end reads as a space, which upright_char puts in none of its ranges.
char32_t char_at_offset(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return U' ';
    return base::utf8::decode(text, offset);
}

}  // namespace

bool upright_char(char32_t c) {
    // Both ends of a range are included. The default mark U+FE45 falls in 0xFE10 to 0xFE4F and
    // stands upright; the bullet U+2022 lies below the first East Asian range and does not.
    constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x1100, 0x11FF}, {0x2E80, 0x2FFF}, {0x3000, 0x30FF}, {0x3100, 0x31FF}, {0x3200, 0x9FFF},
        {0xA960, 0xA97F}, {0xAC00, 0xD7FF}, {0xF900, 0xFAFF}, {0xFE10, 0xFE4F}, {0xFF01, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFF}};
    for (const auto& [lo, hi] : kRanges)
        if (lo <= c && c <= hi) return true;
    return false;
}

SetText set(const PlacedGlyph& base, std::string_view text, double size, double base_size) {
    SetText out;
    // Without a face the result is empty with advance 0, which both callers accept.
    if (!base.face) return out;
    const auto& face = *base.face;
    const auto shaped =
        velmora_fonts::shape_with_context(face, text, {}, velmora_fonts::identity_map, velmora_fonts::ShapeContext{});
    const double scale = size / face.units_per_em;
    // With base size 10 and size 5 this is -(8.8 + 1.0) = -9.8.
    const double baseline = -(0.88 * base_size + 0.2 * size);
    double pen = 0.0;
    for (const auto& s : shaped) {
        PlacedGlyph g;
        g.face = base.face;
        g.x = pen + s.x_offset * scale;
        g.y = baseline - s.y_offset * scale;
        g.advance = s.x_advance * scale;
        g.x_scale = scale;
        g.y_scale = scale;
        g.cluster = base.cluster;
        // Zero length keeps these glyphs from being taken as base text by is_base or measured in a
        // ruby group.
        g.cluster_len = 0;
        g.glyph = s.glyph_id;
        g.style = base.style;
        g.visible = true;
        g.upright = upright_char(char_at_offset(text, static_cast<std::size_t>(s.cluster)));
        out.glyphs.push_back(g);
        pen += g.advance;
    }
    out.advance = pen;
    return out;
}

std::vector<PlacedGlyph> kenten(const velmora_fonts::fontdb::ScopedFonts& fonts, const PlacedGlyph& base,
                                std::string_view mark, bool check, double base_size) {
    const std::string_view text = mark.empty() ? kDefaultMark : mark;
    // A copy takes the fallback face, so base still has its own face for the bullet below.
    PlacedGlyph from = base;
    if (check && from.face) {
        std::size_t at = 0;
        const char32_t first = base::utf8::decode(text, at);
        if (!from.face->covers(first)) {
            if (auto fallback = fonts.fallback_for(first, from.face->id, std::nullopt))
                from.face = velmora_fonts::fontdb::FaceRef::of(fallback);
        }
    }
    SetText marks = set(from, text, kRubyScale * base_size, base_size);
    if (marks.glyphs.empty()) return {};
    // Glyph 0 is a font's missing-glyph slot. This also catches the case where no fallback was
    // found.
    if (check && marks.glyphs.front().glyph == 0) {
        marks = set(base, kBulletMark, kRubyScale * base_size, base_size);
        if (marks.glyphs.empty()) return {};
    }
    const PlacedGlyph& first = marks.glyphs.front();
    const auto outline = velmora_fonts::fontdb::FontDb::global().outline(*first.face, first.glyph);
    std::optional<velmora_geom::Rect> box;
    if (outline && !outline->empty()) box = outline->bounding_box();
    // Centres the ink, not the advance, since a mark's ink may sit off centre in its cell. With
    // base x 100, advance 10, scale 0.005 and ink from 200 to 800, x becomes 105 - 2.5 = 102.5,
    // and the ink runs from 103.5 to 106.5, around 105.
    if (box && box->x1 > box->x0) {
        for (auto& g : marks.glyphs) {
            g.x = base.x + base.advance * 0.5 - g.x_scale * (box->x0 + box->x1) * 0.5;
            g.y = -0.92 * base_size - g.y_scale * box->y1;
        }
    } else {
        // With no ink width to go by, the mark is centred by its advance and keeps the height set
        // gave it.
        const double shift = base.x + (base.advance - marks.advance) * 0.5;
        for (auto& g : marks.glyphs) g.x += shift;
    }
    return marks.glyphs;
}

void annotate(const velmora_fonts::fontdb::ScopedFonts& fonts, std::span<const RunStyle> styles,
              std::vector<PlacedGlyph>& glyphs, bool vertical) {
    const std::size_t n_styles = styles.size();
    // (A paragraph's few styles tell first, for most lines, that none has marks.)
    if (n_styles <= glyphs.size() &&
        std::none_of(styles.begin(), styles.end(), [](const RunStyle& style) { return style.ruby || style.kenten; }))
        return;
    // The table can hold styles this line never uses, so the glyphs themselves decide.
    const bool wanted = std::any_of(glyphs.begin(), glyphs.end(), [&](const PlacedGlyph& g) {
        return g.style < n_styles && (styles[g.style].ruby || styles[g.style].kenten);
    });
    if (!wanted) return;
    // Kept apart because growing glyphs during the walk would bring the new glyphs into the scan
    // and could invalidate references into it.
    std::vector<PlacedGlyph> added;
    auto mark_over = [&](const PlacedGlyph& base, const RunStyle& style) {
        const bool check = vertical || style.missing_font;
        auto marks = kenten(fonts, base, style.kenten_char, check, style.size);
        added.insert(added.end(), marks.begin(), marks.end());
    };
    std::size_t i = 0;
    while (i < glyphs.size()) {
        const PlacedGlyph base = glyphs[i];
        if (!is_base(base, n_styles)) {
            ++i;
            continue;
        }
        const RunStyle& style = styles[base.style];
        // Marks the group's first glyph too, which is why the later loop over the group starts at
        // i + 1.
        if (style.kenten && base.advance > 0) mark_over(base, style);
        if (!style.ruby) {
            ++i;
            continue;
        }
        // The group: this glyph and what follows up to the first text glyph
        // whose style carries no ruby or another ruby text.
        std::size_t j = i + 1;
        while (j < glyphs.size()) {
            const PlacedGlyph& g = glyphs[j];
            if (g.cluster_len > 0 && (g.style >= n_styles || styles[g.style].ruby != style.ruby)) break;
            ++j;
        }
        double left = 0.0;
        double right = 0.0;
        bool first = true;
        // Glyph i has text length, so left and right are always set. Minimum and maximum are used
        // so that the extent does not depend on glyphs being in x order.
        for (std::size_t k = i; k < j; ++k) {
            const PlacedGlyph& g = glyphs[k];
            if (g.cluster_len == 0) continue;
            left = first ? g.x : std::min(left, g.x);
            right = first ? g.x + g.advance : std::max(right, g.x + g.advance);
            first = false;
        }
        const double width = right - left;
        SetText text = set(base, *style.ruby, kRubyScale * style.size, style.size);
        const double u = text.advance;
        const std::size_t count = text.glyphs.size();
        // Ruby at least as wide as its base is centred and overhangs equally: base 0 to 20 with
        // ruby 30 wide shifts by -5 and spans -5 to 25.
        if (width <= u) {
            const double shift = (left + right - u) * 0.5;
            for (auto& g : text.glyphs) g.x += shift;
        } else {
            // Spare width is shared out with half a gap at each end: width 40, ruby 20 and 4
            // glyphs give a gap of 5 and added shifts of 2.5, 7.5, 12.5 and 17.5. A count of 0
            // would otherwise divide by zero.
            const double gap = (width - u) / static_cast<double>(count == 0 ? 1 : count);
            for (std::size_t k = 0; k < count; ++k) text.glyphs[k].x += left + (static_cast<double>(k) + 0.5) * gap;
        }
        added.insert(added.end(), text.glyphs.begin(), text.glyphs.end());
        if (style.kenten) {
            for (std::size_t k = i + 1; k < j; ++k) {
                const PlacedGlyph& g = glyphs[k];
                if (g.cluster_len > 0 && g.advance > 0) mark_over(g, style);
            }
        }
        // j is at least i + 1, so the walk always advances, and the glyph that ended this group is
        // examined next as a possible base.
        i = j;
    }
    // Appending at the end leaves the indexes of the line's existing glyphs unchanged.
    glyphs.insert(glyphs.end(), added.begin(), added.end());
}

}  // namespace velmora_compose::ruby
