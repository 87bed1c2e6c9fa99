/*
 * Turns the bytes [start, end) of a story into one list of glyphs in text order. Style ranges are
 * gathered first, and the runs are cut at their edges into pieces with one set of properties each.
 * Pieces are then cut again by composite font entry, marks at their starts are handed back to the
 * piece before, and what results is shaped piece by piece, with note markers and hidden text
 * treated apart. A last pass over the glyphs lays out tate-chu-yoko groups. Pieces point into the
 * story's runs and share property objects, so they are valid only during the call.
 */
#include "compose/shape_para.hpp"

#include <algorithm>
#include <memory>

#include <unicode/uchar.h>

#include "base/utf8.hpp"
#include "compose/next_char.hpp"
#include "compose/shape_run.hpp"

namespace velmora_compose::shape {

namespace {

using velmora_doc::attrs::CharAttrs;
using velmora_doc::attrs::CharProps;
using velmora_doc::cjk::CompositeFontEntry;
namespace until = velmora_doc::attrs::nested_until;

constexpr std::string_view kCompositePrefix = "CompositeFont/";

// A stretch of the paragraph with one set of properties.
struct ShapePiece {
    // Byte offsets into the story text, with `hi` exclusive. Pieces are not empty when they are
    // made, and the later steps drop one that becomes empty.
    std::size_t lo = 0;
    std::size_t hi = 0;
    std::shared_ptr<const CharProps> props;  // for shaping
    const TextRun* run = nullptr;
    std::shared_ptr<const CharProps> base;  // the paragraph's properties with the overlay style: for reference markers
};

// Functions here return references to this object, so it has to outlive the call; a temporary
// would dangle.
const CharAttrs& no_overrides() {
    static const CharAttrs none;
    return none;
}

const CharAttrs& overrides_of(const TextRun& run) { return run.overrides ? *run.overrides : no_overrides(); }

// The two joiners U+200C and U+200D are named because their bidirectional class is not that of a
// non-spacing mark, as it is for U+0301.
bool joins_mark(char32_t c) {
    return c == 0x200C || c == 0x200D || u_charDirection(static_cast<UChar32>(c)) == U_DIR_NON_SPACING_MARK;
}

// Whether a mark may join the character before it across a piece boundary.
bool carries_marks(char32_t c) {
    // Controls and white space give a mark nothing to sit on, and the two note markers are shaped
    // apart from the text around them.
    return !(c <= 0x20 || u_isUWhiteSpace(static_cast<UChar32>(c)) || (c >= 0x7F && c <= 0x9F) || c == 0xE00A ||
             c == 0xE00F);
}

// Needs a character before `end`. The one caller passes the end of a piece that is not empty.
char32_t char_before(std::string_view text, std::size_t end) {
    std::size_t at = base::utf8::prev_boundary(text, end);
    return base::utf8::decode(text, at);
}

// The last entry that lists the character wins. Failing that, the first entry with an empty list
// serves as the default, and null means the piece keeps its own properties.
const CompositeFontEntry* entry_for(const velmora_doc::cjk::CompositeFont& font, char32_t c) {
    for (auto it = font.entries.rbegin(); it != font.entries.rend(); ++it) {
        for (std::size_t at = 0; at < it->characters.size();) {
            if (base::utf8::decode(it->characters, at) == c) return &*it;
        }
    }
    for (const CompositeFontEntry& entry : font.entries) {
        if (entry.characters.empty()) return &entry;
    }
    return nullptr;
}

// Entries are compared by value as well, so two equal ones at different places in the list cause
// no cut. Null equals only null.
bool same_entry(const CompositeFontEntry* a, const CompositeFontEntry* b) {
    return a == b || (a && b && *a == *b);
}

// Splits a piece by the entries of its composite font, when its family names one.
void split_composite(const velmora_fonts::fontdb::ScopedFonts& fonts, const CharStyles& styles, std::string_view text,
                     ShapePiece piece, std::vector<ShapePiece>& out) {
    // The prefix is taken off as often as it occurs, so "CompositeFont/CompositeFont/A" asks for
    // the same font as "CompositeFont/A".
    std::string_view name = piece.props->font_family;
    while (name.starts_with(kCompositePrefix)) name.remove_prefix(kCompositePrefix.size());
    const velmora_doc::cjk::CompositeFont* font = styles.composite_font(name);
    if (!font) {
        out.push_back(std::move(piece));
        return;
    }
    // Each part is a copy, so it keeps the piece's run and `base`. Only `props` takes the entry's
    // settings, which is why note markers, resolved from `base`, do not get them from here.
    const auto emit = [&](std::size_t lo, std::size_t hi, const CompositeFontEntry* entry) {
        ShapePiece part = piece;
        part.lo = lo;
        part.hi = hi;
        if (entry) part.props = std::make_shared<const CharProps>(composite_props(fonts, *piece.props, entry));
        out.push_back(std::move(part));
    };
    std::size_t from = piece.lo;
    const CompositeFontEntry* current = nullptr;
    for (std::size_t at = piece.lo; at < piece.hi;) {
        const std::size_t p = at;
        const CompositeFontEntry* entry = entry_for(*font, base::utf8::decode(text, at));
        // The first character only sets the current entry, as there is nothing before it to emit.
        // If bytes 0 to 3 belong to entry A and 3 to 6 to entry B, the loop emits 0 to 3 at offset
        // 3, and the call after it emits 3 to 6.
        if (p == piece.lo) {
            current = entry;
        } else if (!same_entry(entry, current)) {
            emit(from, p, current);
            from = p;
            current = entry;
        }
    }
    emit(from, piece.hi, current);
}

// Leading marks of a piece join the piece before it when both have equal properties.
void move_leading_marks(std::string_view text, std::vector<ShapePiece>& pieces) {
    // Pieces are shaped separately, so a mark left at the start of one would be cut off from its
    // base character. For "e" at 0 to 1 and a piece at 1 to 4 holding U+0301 (two bytes) and "x",
    // the result is 0 to 3 and 3 to 4.
    std::vector<ShapePiece> kept;
    kept.reserve(pieces.size());
    for (ShapePiece& piece : pieces) {
        if (!kept.empty()) {
            ShapePiece& before = kept.back();
            std::size_t marks_end = piece.lo;
            for (std::size_t at = piece.lo; at < piece.hi;) {
                if (!joins_mark(base::utf8::decode(text, at))) break;
                marks_end = at;
            }
            // The pieces must touch, since runs may leave gaps. The pointers are compared first
            // because pieces often share one property object, which saves the full comparison.
            if (marks_end > piece.lo && before.hi == piece.lo && carries_marks(char_before(text, before.hi)) &&
                (before.props == piece.props || *before.props == *piece.props)) {
                before.hi = marks_end;
                piece.lo = marks_end;
                // A piece made up of marks alone vanishes. The piece before now ends where this
                // one did, so marks at the start of the next piece can still join it.
                if (piece.lo == piece.hi) continue;
            }
        }
        kept.push_back(std::move(piece));
    }
    pieces = std::move(kept);
}

bool hidden_text(const CharProps& props, const SubstCtx& context) {
    if (props.change == velmora_doc::attrs::ChangeMark::Deleted) return true;
    // Needed because all_of is true for an empty list, which would hide all unconditional text.
    // With conditions present, a single visible one keeps the text shown.
    if (props.conditions.empty()) return false;
    return std::all_of(props.conditions.begin(), props.conditions.end(), [&](const std::string& c) {
        return std::find(context.hidden_conditions.begin(), context.hidden_conditions.end(), c) !=
               context.hidden_conditions.end();
    });
}

// Shapes a footnote or endnote reference marker at `at` with its own properties.
void shape_marker(const velmora_fonts::fontdb::ScopedFonts& fonts, const CharStyles& styles, std::string_view text,
                  const ShapePiece& piece, std::size_t at, std::size_t next, bool footnote, const ShapeOptions& options,
                  const SubstCtx& context, StyleTable& table, std::vector<Glyph>& out) {
    // A copy, because the position is overwritten below and the run's overrides must stay as they
    // are.
    CharAttrs overrides = overrides_of(*piece.run);
    std::string_view style = piece.run->style;
    if (footnote) {
        if (context.footnote_style) style = *context.footnote_style;
        overrides.position = context.footnote_position;
    } else {
        overrides.position = velmora_doc::attrs::Position::Superscript;
    }
    // Starts from `base` and not from `props`, which already has the run's style and perhaps a
    // composite entry in it. A footnote style then replaces the run's style instead of being laid
    // over it.
    const CharProps props = styles.resolve_char(*piece.base, style, overrides);
    const std::uint32_t index = table.intern(fonts, props);
    ShapeOptions marker_options = options;
    marker_options.glyph_fallback = marker_options.glyph_fallback || table.styles()[index].missing_font;
    shape_run(fonts, text, at, next, props, marker_options, index, context, out);
}

}  // namespace

CharStyles::~CharStyles() = default;

CharProps composite_props(const velmora_fonts::fontdb::ScopedFonts& fonts, const CharProps& props,
                          const CompositeFontEntry* entry) {
    if (!entry) return props;
    CharProps out = props;
    out.font_family = entry->family;
    out.font_style = entry->style;
    // Scales are relative to the piece's own values: size 10 with a relative size of 0.8 gives 8.
    // The clamp keeps a zero or negative factor from the document from producing a size without
    // extent.
    out.size = props.size * std::clamp(entry->relative_size, 0.01, 100.0);
    out.h_scale = props.h_scale * std::clamp(entry->horizontal_scale, 0.01, 100.0);
    out.v_scale = props.v_scale * std::clamp(entry->vertical_scale, 0.01, 100.0);
    // The entry's shift is a fraction of the size before scaling, so 0.1 at size 10 moves the
    // baseline by 1 whatever the relative size is.
    out.baseline_shift += entry->baseline_shift * props.size;
    // Lines up the middle of the scaled glyph's ascent-to-descent box with that of the unscaled
    // one. With ascent 0.88, descent 0.12, and size 10 reduced to 8 at full vertical scale, the
    // shift is 2 * 0.76 / 2 = 0.76. The small lower bound in the divisor guards against a face
    // whose ascent and descent add up to nothing.
    if (entry->scale_option) {
        const velmora_fonts::fontdb::FacePtr face = fonts.face(entry->family, entry->style);
        const double a = face->ascent;
        const double d = face->descent;
        out.baseline_shift +=
            (props.size * props.v_scale - out.size * out.v_scale) * (a - d) / (2 * std::max(a + d, 1e-9));
    }
    return out;
}

ShapedPara shape_para(const velmora_fonts::fontdb::ScopedFonts& fonts, const CharStyles& styles,
                      const StoryText& story, std::size_t start, std::size_t end, const CharProps& para_props,
                      const ShapeOptions& options, const SubstCtx& context, StyleTable& table,
                      std::span<const velmora_doc::attrs::NestedStyle> nested,
                      std::span<const velmora_doc::attrs::GrepStyle> grep, std::span<const overlay::Overlay> extra,
                      const DropCapStyle& drop_cap) {
    ShapedPara result;
    result.start = start;
    result.end = end;
    const std::string_view text = story.text;
    if (start >= end) return result;

    // 1. Style ranges: the caller's, the overlays, the drop cap's.
    std::vector<overlay::Overlay> ranges(extra.begin(), extra.end());
    const bool has_drop_cap = !drop_cap.style.empty() && drop_cap.style != "[None]";
    std::vector<velmora_doc::attrs::NestedStyle> effective(nested.begin(), nested.end());
    // A leading nested style that already covers the drop cap takes the drop cap's style.
    // Otherwise one is put in front, so that the paragraph's nested styles begin after the drop
    // cap. Without nested styles nothing is added here, and the range pushed below does the work.
    if (!effective.empty() && std::holds_alternative<until::Dropcap>(effective.front().until) &&
        effective.front().count == 1 && effective.front().through) {
        effective.front().style = std::string(drop_cap.style);
    } else if (!effective.empty() && has_drop_cap) {
        effective.insert(effective.begin(), {std::string(drop_cap.style), true, 1, until::Dropcap{}});
    }
    if (!effective.empty() || !grep.empty()) {
        for (overlay::Overlay& o : overlay::overlays(text, start, end, effective, grep, drop_cap.end)) {
            ranges.push_back(std::move(o));
        }
    }
    // Order in `ranges` is priority, because the search below runs from the back: the drop cap
    // beats the overlays, and those beat the caller's ranges.
    if (has_drop_cap && start < drop_cap.end) ranges.push_back({start, drop_cap.end, std::string(drop_cap.style)});

    // 2 and 3. Pieces of one run and one overlay style, with their properties.
    std::vector<ShapePiece> pieces;
    // The names are views into the strings of `ranges`, so that vector must not change from here
    // on.
    std::vector<std::pair<std::string_view, std::shared_ptr<const CharProps>>> bases;  // by overlay style
    const auto para_base = std::make_shared<const CharProps>(para_props);
    // Gives the same object for the same style each time. The loop below relies on this, as it
    // compares bases by pointer.
    const auto base_for = [&](const std::string* overlay) -> std::shared_ptr<const CharProps> {
        if (!overlay) return para_base;
        for (const auto& [name, base] : bases) {
            if (name == *overlay) return base;
        }
        bases.emplace_back(*overlay, std::make_shared<const CharProps>(styles.resolve_char(para_props, *overlay, no_overrides())));
        return bases.back().second;
    };
    std::vector<ShapePiece> whole;
    // Finds the first run that starts after `start`; the one before it may contain `start`. With
    // runs at 0, 10 and 20 and a start of 12, the search gives 20 and the loop begins at 10. The
    // runs must be sorted by start.
    const auto first_run = std::upper_bound(story.runs.begin(), story.runs.end(), start,
                                            [](std::size_t at, const TextRun& run) { return at < run.start; });
    for (auto it = first_run == story.runs.begin() ? first_run : std::prev(first_run); it != story.runs.end(); ++it) {
        const TextRun& run = *it;
        if (run.start >= end) break;
        const std::size_t lo = std::max(run.start, start);
        const std::size_t hi = std::min(run.start + run.len, end);
        // Skips empty runs and a first run that ends before the paragraph begins.
        if (lo >= hi) continue;
        // A run from 10 to 30 with a range from 15 to 20 gives the bounds 10, 15, 20 and 30, so
        // three pieces. Ranges that share an edge repeat it, and the duplicates are removed
        // because they would make empty pieces.
        std::vector<std::size_t> bounds{lo, hi};
        for (const overlay::Overlay& r : ranges) {
            if (r.start > lo && r.start < hi) bounds.push_back(r.start);
            if (r.end > lo && r.end < hi) bounds.push_back(r.end);
        }
        std::sort(bounds.begin(), bounds.end());
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
        std::shared_ptr<const CharProps> last_base;
        std::shared_ptr<const CharProps> last_props;
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            const std::string* overlay = nullptr;
            for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
                if (r->start <= bounds[b] && bounds[b] < r->end) {
                    overlay = &r->style;
                    break;
                }
            }
            const std::shared_ptr<const CharProps> base = base_for(overlay);
            // The run's style and overrides are resolved on top of the overlay's result.
            // Neighbours with the same base keep one property object, which saves resolving it
            // again.
            if (base != last_base) {
                last_base = base;
                last_props = std::make_shared<const CharProps>(styles.resolve_char(*base, run.style, overrides_of(run)));
            }
            whole.push_back({bounds[b], bounds[b + 1], last_props, &run, base});
        }
    }

    // 4. Composite fonts.
    for (ShapePiece& piece : whole) split_composite(fonts, styles, text, std::move(piece), pieces);

    // 5. Marks at the start of a piece stay with the character before them.
    move_leading_marks(text, pieces);

    // 6. Shaping.
    std::vector<Glyph>& out = result.glyphs;
    // A glyph or fewer for each byte, but for the texts shown in place of a note's or a
    // cross-reference's marker, which may take more than the marker's bytes: room for
    // those too, so that the glyphs of a long paragraph are not moved as its last ones come.
    std::size_t shown = 0;
    for (const auto* texts : {&context.note_numbers, &context.xref_texts})
        for (auto it = texts->lower_bound(start); it != texts->end() && it->first < end; ++it) shown += it->second.size();
    out.reserve(end - start + shown);
    for (const ShapePiece& piece : pieces) {
        const CharProps& props = *piece.props;
        const std::uint32_t style = table.intern(fonts, props);
        // A copy for each piece, so that a missing font in one does not turn fallback on for the
        // others.
        ShapeOptions piece_options = options;
        piece_options.glyph_fallback = piece_options.glyph_fallback || table.styles()[style].missing_font;
        if (hidden_text(props, context)) {
            const velmora_fonts::fontdb::FacePtr face = fonts.face(props.font_family, props.font_style);
            // Hidden characters still get a glyph each, except line feeds, so their text offsets
            // stay present in the glyph list.
            for (std::size_t at = piece.lo; at < piece.hi;) {
                const std::size_t p = at;
                const char32_t c = base::utf8::decode(text, at);
                if (c == U'\n') continue;
                Glyph g = control_glyph(face, props, piece_options, style, p, c);
                // U+2060 is the word joiner, which is invisible and allows no line break beside
                // it. The vertical metrics are cleared so that hidden text adds no height.
                g.ch = U'\u2060';
                g.ascent = g.typo_ascent = g.descent = g.leading = g.cap_height = g.x_height = 0;
                out.push_back(g);
            }
            continue;
        }
        // `from` is where the text not yet shaped begins. For "ab", a three-byte marker and "c",
        // the calls cover 0 to 2, the marker at 2 to 5, and after the loop 5 to 6.
        std::size_t from = piece.lo;
        for (std::size_t at = piece.lo; at < piece.hi;) {
            const std::size_t p = at;
            const char32_t c = next_char(text, at);
            if (c != 0xE00A && c != 0xE00F) continue;
            if (from < p) shape_run(fonts, text, from, p, props, piece_options, style, context, out);
            shape_marker(fonts, styles, text, piece, p, at, c == 0xE00A, options, context, table, out);
            from = at;
        }
        if (from < piece.hi) shape_run(fonts, text, from, piece.hi, props, piece_options, style, context, out);
    }

    // 7. Tate-chu-yoko groups.
    for (std::size_t i = 0; i < out.size();) {
        if (!out[i].tcy) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < out.size() && out[j].tcy) ++j;
        if (!context.vertical) {
            // In horizontal text the glyphs already run the right way, so the group is dissolved
            // and they keep their advances.
            for (std::size_t k = i; k < j; ++k) out[k].tcy.reset();
        } else {
            // The width must be summed before the next loop overwrites the advances. The largest
            // size in the group becomes its extent along the column.
            double total = 0;
            double em = 0;
            for (std::size_t k = i; k < j; ++k) {
                total += out[k].advance;
                em = std::max(em, out[k].size);
            }
            const double count = static_cast<double>(j - i);
            double before = 0;
            for (std::size_t k = i; k < j; ++k) {
                Glyph& g = out[k];
                // The group takes one em of the column, shared evenly, and `along` cancels the
                // advances already made so that the glyphs sit side by side. Two digits of size 10
                // and width 5 get advances of 5 and `along` values of 5 and 0, so both land at 5.
                // Their `across` values are -5 and 0, which centres the pair on the column.
                const double along = em / 2 - em / count * static_cast<double>(k - i) + g.tcy_offset[1];
                const double across = g.dx - total / 2 + before + g.tcy_offset[0];
                // Uses the glyph's original advance, so it has to come before the line that
                // replaces it; `dx` is likewise read above before it is cleared.
                before += g.advance;
                g.tcy = std::array<double, 3>{along, across, em};
                g.advance = em / count;
                g.dx = 0;
            }
        }
        i = j;
    }
    return result;
}

}  // namespace velmora_compose::shape
