/*
 * Prepares the glyphs that open a paragraph: enlarged initial characters and list labels. A drop
 * cap's byte extent is measured on the text, then the glyphs below that offset are cut from the
 * shaped paragraph, scaled to span several lines and given a width. Labels are shaped on their own
 * and put in front of the paragraph's glyphs with zero source length, which lets later steps tell
 * them from text. Numbers come from two sources: a running counter for unnamed lists, and a table
 * worked out in one pass over the story for named ones.
 */
#include "compose/flow/drop_cap.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "base/utf8.hpp"
#include "compose/breaker_items.hpp"
#include "compose/shape_para.hpp"
#include "compose/spacing.hpp"
#include "doc/attrs/lists.hpp"
#include "doc/attrs/para_props.hpp"
#include "doc/document/document.hpp"
#include "doc/story/story.hpp"
#include "doc/text/story_order.hpp"

namespace velmora_compose {

namespace drop_cap_detail {

bool is_word_space(const shape::Glyph& g) {
    // The ideographic space counts only when the glyph is flagged for it. A no-break space is not
    // in the set, so it stays with the body text.
    return g.ch == U' ' || (g.ch >= 0x2002 && g.ch <= 0x200A) || (g.ch == 0x3000 && g.ideographic_space);
}

// The character styles of a scratch story: nothing applies.
class NoStyles final : public shape::CharStyles {
public:
    // The style name is ignored, so a label takes its look from the base properties and the run's
    // own overrides alone.
    velmora_doc::attrs::CharProps resolve_char(const velmora_doc::attrs::CharProps& base, std::string_view,
                                               const velmora_doc::attrs::CharAttrs& overrides) const override {
        velmora_doc::attrs::CharProps out = base;
        out.apply(overrides);
        return out;
    }
    const velmora_doc::cjk::CompositeFont* composite_font(std::string_view) const override { return nullptr; }
};

}  // namespace drop_cap_detail

// Takes the cap's glyphs out of `glyphs`, together with the word spaces right after them, and
// leaves the rest as body text. Returns nothing, with `glyphs` untouched, when no glyph starts
// before `params.end`. Label glyphs already prepended start at the paragraph's start, so they can
// become part of the cap.
std::optional<DropCap> split_drop_cap(velmora_fonts::fontdb::FontDb& db, std::vector<shape::Glyph>& glyphs,
                                      const DropCapParams& params) {
    using drop_cap_detail::is_word_space;
    std::size_t count = 0;
    while (count < glyphs.size() && glyphs[count].start < params.end) ++count;
    if (count == 0) return std::nullopt;

    DropCap cap;
    cap.lines = std::clamp<std::uint32_t>(params.lines, 1, kMaxDropCapLines);
    cap.glyphs.assign(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(count));
    std::size_t spaces = count;
    while (spaces < glyphs.size() && is_word_space(glyphs[spaces])) ++spaces;
    std::vector<shape::Glyph> trailing(glyphs.begin() + static_cast<std::ptrdiff_t>(count),
                                       glyphs.begin() + static_cast<std::ptrdiff_t>(spaces));
    glyphs.erase(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(spaces));
    cap.end = params.end;
    // The cap's source range grows over the spaces taken with it: with an end of 1 and one space
    // of length 1 at offset 1, it becomes 2.
    if (!trailing.empty()) cap.end = std::max<std::size_t>(cap.end, trailing.back().start + trailing.back().len);

    // Reference metrics: the first remaining text glyph with a cap height, else the paragraph's.
    double advance = params.leading;
    double cap_height = params.cap_height;
    for (const shape::Glyph& g : glyphs) {
        // Zero-length glyphs such as list labels are passed over, so the body text sets the size.
        if (g.len > 0 && g.cap_height > 0) {
            advance = g.leading;
            cap_height = g.cap_height;
            break;
        }
    }
    // The line advance is rounded up to whole grid steps: 14 on a grid of 12 becomes 24. The small
    // tolerance keeps a value a hair above 12 from jumping to 24.
    if (params.snap_to_grid && params.grid_increment > 0) {
        const double snapped =
            std::max(std::ceil(advance / params.grid_increment - 1e-6), 1.0) * params.grid_increment;
        if (std::isfinite(snapped) && snapped > 0) advance = snapped;
    }
    // The distance from the first baseline to the last one the cap reaches; zero for a one-line
    // cap.
    cap.depth = advance * (cap.lines - 1);

    double h = 0.0;
    for (const shape::Glyph& g : cap.glyphs) h = std::max(h, g.cap_height);
    // The tallest cap glyph must reach from the last baseline up to the cap height of the first
    // line. With 3 lines, an advance of 12 and cap heights of 8, the depth is 24 and the scale (8
    // + 24) / 8 = 4.
    double k = h > 0 ? (cap_height + cap.depth) / h : 1.0;
    // A one-line cap may shrink to match the text but never grows.
    if (cap.lines == 1) k = std::min(k, 1.0);
    k = std::min(k, 1000.0);
    // Catches a NaN or a scale that isn't positive, which would spoil all the metrics below.
    if (!std::isfinite(k) || k <= 0) k = 1.0;
    for (shape::Glyph& g : cap.glyphs) {
        g.advance *= k;
        g.dx *= k;
        g.dy *= k;
        g.x_scale *= k;
        g.y_scale *= k;
        g.ascent *= k;
        g.descent *= k;
        g.x_height *= k;
        g.cap_height *= k;
        g.em_box *= k;
        g.size *= k;
        g.space_width *= k;
    }

    // Runs after the scaling, since the shift uses the first glyph's scaled `x_scale` and `dx`. It
    // measures how far the ink lies from the glyph's origin, so that the ink and not the side
    // bearing can meet the indent.
    if (params.align_left && cap.glyphs.front().face) {
        const shape::Glyph& first = cap.glyphs.front();
        const auto outline = db.outline(*first.face, first.glyph);
        if (outline && !outline->empty()) {
            const velmora_geom::Rect box = outline->bounding_box();
            if (box.width() > 0) {
                const double shift = box.x0 * first.x_scale + first.dx;
                cap.left_shift = std::isfinite(shift) ? shift : 0.0;
            }
        }
    }

    double pen = params.start_indent - cap.left_shift;
    for (std::size_t i = 0; i < cap.glyphs.size(); ++i) {
        shape::Glyph& g = cap.glyphs[i];
        // A tab's width depends on where the pen stands and on the glyphs after it, so its scaled
        // advance is replaced here, once the earlier advances are final.
        if (g.ch == U'\t') {
            const auto after = std::span<const shape::Glyph>(cap.glyphs).subspan(i + 1);
            g.advance = tab_advance(params.tabs, after, params.start_indent, pen).advance;
        }
        pen += g.advance;
    }
    for (const shape::Glyph& g : cap.glyphs) cap.width += g.advance;
    // The spaces go back in only after the width is summed, so they are kept, unscaled, without
    // widening the cap.
    cap.glyphs.insert(cap.glyphs.end(), trailing.begin(), trailing.end());
    return cap;
}

// Returns a byte offset into `text`, not a character count. Trailing newlines are dropped first,
// so the cap can't swallow the paragraph's end.
std::size_t drop_cap_extent(std::string_view text, std::uint32_t chars) {
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const std::uint32_t wanted = std::min(chars, kMaxDropCapChars);
    std::size_t at = 0;
    for (std::uint32_t n = 0; n < wanted && at < text.size(); ++n) (void)base::utf8::decode(text, at);
    if (at == 0 || at >= text.size()) return at;
    // Extend to the end of the grapheme cluster the last character belongs to.
    UErrorCode status = U_ZERO_ERROR;
    // Text opened this way is indexed by UTF-8 bytes, so `at` can be passed straight to the
    // iterator. For an "e" followed by a two-byte combining accent and one wanted character, `at`
    // is 1, which is no boundary, and the end moves to 3. If ICU fails, the unextended offset is
    // returned.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    std::size_t end = at;
    if (U_SUCCESS(status)) {
        ubrk_setUText(it, ut, &status);
        if (U_SUCCESS(status) && !ubrk_isBoundary(it, static_cast<std::int32_t>(at))) {
            const std::int32_t next = ubrk_following(it, static_cast<std::int32_t>(at));
            if (next != UBRK_DONE) end = static_cast<std::size_t>(next);
        }
    }
    ubrk_close(it);
    utext_close(ut);
    return end;
}

// Returns how many glyphs were put in front, which need not equal the number of characters in the
// label.
std::size_t prepend_label(const velmora_fonts::fontdb::ScopedFonts& fonts, std::vector<shape::Glyph>& glyphs,
                          std::string_view label, std::size_t para_start, const velmora_doc::attrs::CharProps& props,
                          const shape::ShapeOptions& options, shape::StyleTable& table, bool mark) {
    if (label.empty()) return 0;
    const drop_cap_detail::NoStyles styles;
    const shape::TextRun run{0, label.size(), "[None]", nullptr};
    auto shaped = shape::shape_para(fonts, styles, {label, std::span(&run, 1)}, 0, label.size(), props, options,
                                    shape::SubstCtx{}, table, {}, {}, {}, {});
    for (shape::Glyph& g : shaped.glyphs) {
        // The shaped offsets refer to the label string and mean nothing in the story, so each
        // glyph is pinned to the paragraph's start and covers no text.
        g.start = static_cast<std::uint32_t>(para_start);
        g.len = 0;
        g.label = mark;
    }
    glyphs.insert(glyphs.begin(), shaped.glyphs.begin(), shaped.glyphs.end());
    return shaped.glyphs.size();
}

// A start value replaces the count and is raised to at least 1; otherwise 4 gives 5, and the
// largest value stays put instead of wrapping to 0.
std::uint32_t next_list_number(std::uint32_t counter, std::optional<std::uint32_t> start_at) {
    if (start_at) return std::max<std::uint32_t>(*start_at, 1);
    return counter == std::numeric_limits<std::uint32_t>::max() ? counter : counter + 1;
}

// `counter` carries over from paragraph to paragraph, so calls must follow story order. Bullets
// and empty numbered paragraphs leave it alone, while a paragraph outside any list resets it: 1,
// 2, bullet, 3, plain, 1. Named lists read their number from `named` and don't touch it.
std::optional<std::string> list_label(const velmora_doc::attrs::ParaProps& props, std::size_t p, bool has_text,
                                      std::span<const ListNumber> named, std::uint32_t& counter) {
    using velmora_doc::attrs::ListType;
    if (props.list_type == ListType::Numbers) {
        std::uint32_t number = 0;
        if (!props.list_name.empty() && p < named.size()) {
            number = named[p].number;
        } else {
            if (has_text) counter = next_list_number(counter, props.start_at);
            number = counter;
        }
        if (has_text)
            return velmora_doc::attrs::expand_list_text(props.number_expression,
                                                        velmora_doc::attrs::format(props.number_style, number));
    } else if (props.list_type == ListType::Bullets) {
        if (has_text) return props.bullet_label();
    } else {
        counter = 0;
    }
    return std::nullopt;
}

// Keeps one counter per list name, so lists that alternate in the story each continue their own
// count. Empty paragraphs don't advance it.
std::vector<ListNumber> named_list_numbers(const velmora_doc::Document& doc, const velmora_doc::story::Story& story,
                                           std::span<const std::pair<std::size_t, std::size_t>> ranges,
                                           std::span<const velmora_doc::attrs::ParaProps* const> props) {
    std::vector<ListNumber> out(ranges.size());
    std::map<std::string, std::uint32_t, std::less<>> counters;
    std::uint32_t last = 0;
    for (std::size_t p = 0; p < ranges.size() && p < props.size(); ++p) {
        const auto& para = *props[p];
        if (para.list_type == velmora_doc::attrs::ListType::Numbers && !para.list_name.empty() &&
            ranges[p].second > ranges[p].first) {
            auto it = counters.find(para.list_name);
            // The first use of a name seeds its counter with the number before the first item: a
            // seed of 3 makes the first paragraph 4, unless it sets its own start.
            if (it == counters.end())
                it = counters.emplace(para.list_name, velmora_doc::notes::list_start(doc, story.id, para.list_name))
                         .first;
            it->second = next_list_number(it->second, para.start_at);
            last = it->second;
            out[p] = {true, last};
        } else {
            // Other paragraphs carry the latest number given by any named list, with the flag
            // false to show it isn't their own.
            out[p] = {false, last};
        }
    }
    return out;
}

}  // namespace velmora_compose
