/*
 * Turns a shaped paragraph into the box, glue and penalty items a line breaker weighs, and settles
 * where a line may end and how far each glyph may stretch, shrink or hang. The paragraph's
 * properties are first reduced to a Spacing, which the item builder then reads for every glyph.
 * Breaks ruled by the text itself are written into the glyphs' may_break marks, so that marking
 * has to run before the items are built, or the builder sees the old marks. The builder walks the
 * glyphs once in logical order and appends to two parallel lists, items and glyph indices, which
 * must stay the same length.
 */
#include "compose/breaker_items.hpp"

#include <algorithm>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "base/utf8.hpp"
#include "doc/attrs/language.hpp"
#include "doc/attrs/para_props.hpp"

namespace velmora_compose::breaker {

namespace {

// Shares of a glyph's own advance that may hang past the right and the left edge.
struct HangFactors {
    double right;
    double left;
};

// A comma 3 points wide may hang all 3 points on the right and nothing on the left; an A 10 points
// wide may hang 0.5 on either side. Characters not listed do not hang.
HangFactors hang_factors(char32_t c) {
    switch (c) {
        case 0x22: case 0x27: case 0xAB: case 0xBB: case 0x2018: case 0x2019: case 0x201A: case 0x201C:
        case 0x201D: case 0x201E: case 0x2039: case 0x203A:
            return {1.0, 1.0};
        case 0x2C: case 0x2E:
            return {1.0, 0.0};
        case 0x2D: case 0xAD: case 0x2010: case 0x2011:
            return {0.75, 0.75};
        case 0x3A: case 0x3B:
            return {0.5, 0.0};
        case 0x2013: case 0x2014:
            return {0.5, 0.5};
        case 0x2A:
            return {0.3, 0.3};
        case 0x21: case 0x3F:
            return {0.2, 0.0};
        case 0x29: case 0x5D: case 0x7D:
            return {0.1, 0.0};
        case 0x28: case 0x5B: case 0x7B:
            return {0.0, 0.1};
        case U'A': case U'T': case U'V': case U'W': case U'Y': case U'v': case U'w': case U'y':
            return {0.05, 0.05};
        case U'C': case U'G': case U'O': case U'Q': case U'c': case U'o':
            return {0.03, 0.03};
        default:
            return {0.0, 0.0};
    }
}

bool in_kinsoku_set(std::string_view set, char32_t c) {
    std::size_t offset = 0;
    while (offset < set.size()) {
        if (base::utf8::decode(set, offset) == c) {
            return true;
        }
    }
    return false;
}

// No character below this one is CJK.
constexpr char32_t kFirstCjk = 0x1100;

// Wider than the ideographs: kana, CJK punctuation, Hangul and fullwidth forms count too. The
// ranges of is_hangul and is_ideograph lie wholly inside these, and breakable_cjk relies on that
// when it takes them away again.
bool is_cjk(char32_t c) {
    if (c < kFirstCjk) return false;  // most text: no range below holds it
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x30FF) ||
           (c >= 0x3100 && c <= 0x31FF) || (c >= 0x3200 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE4F) ||
           (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool is_hangul(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0xAC00 && c <= 0xD7FF);
}

bool is_ideograph(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// A glyph with no language counts as not Korean.
bool is_korean(const shape::Glyph& glyph) {
    return glyph.language && velmora_doc::attrs::language_subtag(*glyph.language) == "ko";
}

// Hangul is ruled out whatever the language, ideographs just when the glyph's language is Korean.
// Kana stay breakable even in text marked as Korean.
bool breakable_cjk(const shape::Glyph& glyph) {
    const char32_t c = glyph.ch;
    return is_cjk(c) && !is_hangul(c) && !(is_ideograph(c) && is_korean(glyph));
}

// A letter of the Latin, Greek or Cyrillic script, whose words take a hyphen where they are cut.
bool hyphenated_script_letter(char32_t c) {
    // ASCII is answered here without a call into ICU.
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return c < 0x0530 && u_isalpha(static_cast<UChar32>(c)) != 0;
}

// The space a justified line of CJK characters may open after each character, in ems.
constexpr double kCjkStretch = 0.25;

// Unlike is_space_like, this takes in U+00A0: a no-break space stretches with the other word
// spaces but gives no place to end a line.
bool is_word_elastic_space(const shape::Glyph& glyph) {
    return glyph.ch == 0x20 || glyph.ch == 0xA0 || (glyph.ch == 0x3000 && glyph.ideographic_space);
}

// Placed before a forced break, its huge stretch fills whatever the line leaves empty, so a short
// last line is not judged as badly stretched.
Item forced_glue() {
    Item glue;
    glue.kind = ItemKind::Glue;
    glue.stretch[kWordSource] = 10000.0;
    return glue;
}

Item penalty_item(double penalty, double width, double hang) {
    Item item;
    item.kind = ItemKind::Penalty;
    item.penalty = penalty;
    item.width = width;
    item.hang = hang;
    return item;
}

// The hang is that of the added hyphen, 0.75 of its width as in hang_factors, and not that of the
// glyph before it, since the hyphen is what stands at the edge.
Item hyphen_item(double width, const Spacing& spacing, std::int64_t last_space) {
    Item item = penalty_item(spacing.hyphen_penalty, width, spacing.hanging ? 0.75 * width : 0.0);
    item.last_space = last_space;
    item.flagged = true;
    item.adds_hyphen = true;
    return item;
}

}  // namespace

// Leaves hyphens_before at 0, as it depends on the lines broken earlier and not on the properties.
Spacing Spacing::from_props(const velmora_doc::attrs::ParaProps& props, double char_size) {
    using velmora_doc::attrs::Align;
    using velmora_doc::attrs::Composer;
    Spacing spacing;
    spacing.word_space = {props.word_space_min, props.word_space_desired, props.word_space_max};
    // The limits are pulled out to include the desired value, so a minimum set above it or a
    // maximum set below it gives no elasticity. Word spacing is stored as given, and box_elastic
    // clamps its differences at 0.
    spacing.letter_space = {std::min(props.letter_space_min, props.letter_space_desired), props.letter_space_desired,
                            std::max(props.letter_space_max, props.letter_space_desired)};
    // The floor of 0.01 keeps the scale positive, since box_elastic divides by the desired one.
    spacing.glyph_scale = {std::max(0.01, std::min(props.glyph_scale_min, props.glyph_scale_desired)),
                           std::max(props.glyph_scale_desired, 0.01),
                           std::max(props.glyph_scale_max, props.glyph_scale_desired)};
    // Weight 0 gives 50, 0.5 gives 275 and 1 gives 500.
    spacing.hyphen_penalty = 50.0 + 450.0 * props.hyph_weight;
    spacing.ragged_stretch = 2.0 * char_size;
    spacing.justify = props.align == Align::LeftJustified || props.align == Align::CenterJustified ||
                      props.align == Align::RightJustified || props.align == Align::FullyJustified;
    spacing.zone = props.composer == Composer::SingleLine && !spacing.justify ? props.hyph_zone : 0.0;
    spacing.hyph_limit = props.hyph_limit;
    spacing.hanging = props.optical_margin;
    spacing.korean_breaks = props.korean_char_breaks;
    return spacing;
}

Spacing::BoxElastic Spacing::box_elastic(const shape::Glyph& glyph) const {
    BoxElastic elastic;
    if (!justify || glyph.fixed_width) {
        return elastic;
    }
    const char32_t c = glyph.ch;
    if (is_word_elastic_space(glyph)) {
        // With the default word spacing and a space 3 points wide, the stretch is (1.33 - 1.0) × 3
        // = 0.99 points and the shrink (1.0 - 0.8) × 3 = 0.6.
        elastic.stretch[kWordSource] = std::max(word_space.max - word_space.desired, 0.0) * glyph.space_width;
        elastic.shrink[kWordSource] = std::max(word_space.desired - word_space.min, 0.0) * glyph.space_width;
        return elastic;
    }
    // Spaces of a set width stay rigid, as does U+3000 when the glyph does not count it as a word
    // space; that case was taken above.
    if ((c >= 0x2002 && c <= 0x200A) || c == 0x3000) {
        return elastic;
    }
    elastic.stretch[kLetterSource] = std::max(letter_space.max - letter_space.desired, 0.0) * glyph.space_width;
    // Justified CJK opens the space between its characters: a line a character or two short
    // of the measure is that much worse than a full one, so lines are filled first.
    if (breakable_cjk(glyph)) elastic.stretch[kLetterSource] += kCjkStretch * glyph.size;
    elastic.shrink[kLetterSource] = std::max(letter_space.desired - letter_space.min, 0.0) * glyph.space_width;
    // Divides the desired scale out of the advance, because the scale limits are fractions of the
    // unscaled width. An advance of 6 at a desired 1.2 is 5 unscaled; with a maximum of 1.3 the
    // glyph may stretch by 0.1 × 5 = 0.5.
    const double natural = glyph.advance / std::max(glyph_scale.desired, 0.01);
    elastic.stretch[kGlyphSource] = std::max(glyph_scale.max - glyph_scale.desired, 0.0) * natural;
    elastic.shrink[kGlyphSource] = std::max(glyph_scale.desired - glyph_scale.min, 0.0) * natural;
    return elastic;
}

// The glyph's own hang counts even with hanging punctuation off; with it on, the larger of the two
// wins and they are not added.
double right_hang(const shape::Glyph& glyph, bool hanging) {
    if (!hanging) {
        return std::max(glyph.hang, 0.0);
    }
    return std::max(glyph.hang, hang_factors(glyph.ch).right * glyph.advance);
}

// Does not look at the hanging setting, so the caller has to test it first.
double hang_left(char32_t c, double advance) { return hang_factors(c).left * advance; }

// One CJK side is enough, so a line may also end between a Latin letter and an ideograph. With
// korean_breaks on, Hangul and Korean ideographs count as well.
bool cjk_pair(const shape::Glyph& glyph, const shape::Glyph& next, bool korean_breaks) {
    if (korean_breaks) {
        return is_cjk(glyph.ch) || is_cjk(next.ch);
    }
    return breakable_cjk(glyph) || breakable_cjk(next);
}

bool not_at_line_start(char32_t c) { return in_kinsoku_set(kNotAtLineStart, c); }
bool not_at_line_end(char32_t c) { return in_kinsoku_set(kNotAtLineEnd, c); }

bool is_space_like(const shape::Glyph& glyph) {
    const char32_t c = glyph.ch;
    return c == 0x20 || (c >= 0x2002 && c <= 0x200A) || (c == 0x3000 && glyph.ideographic_space);
}

double HyphenWidths::of(const shape::Glyph& glyph) {
    if (!glyph.face) {
        return 0.33 * glyph.size;
    }
    // Cached per face before x_scale is applied, so glyphs of one face at different scales share
    // an entry.
    const std::uint32_t id = glyph.face->id;
    for (const auto& [face, advance] : advances_) {
        if (face == id) {
            return advance * glyph.x_scale;
        }
    }
    const double advance = shape::hyphen_advance(*glyph.face);
    advances_.emplace_back(id, advance);
    return advance * glyph.x_scale;
}

void push_inword(ItemList& list, const Item& penalty, std::size_t glyph_index, bool justified, double ragged_stretch) {
    if (justified) {
        list.items.push_back(penalty);
        list.glyph_index.push_back(glyph_index);
        return;
    }
    // With a ragged stretch of 24, a line ending at the penalty has gained 24 points of stretch; a
    // line running on past it gets +24 and -24, so nothing changes. The forbidding penalty comes
    // first because a glue straight after a box would itself be a place to break.
    Item stretch;
    stretch.kind = ItemKind::Glue;
    stretch.stretch[kWordSource] = ragged_stretch;
    Item take_back = stretch;
    take_back.stretch[kWordSource] = -ragged_stretch;
    for (const Item& item : {penalty_item(kForbidBreak, 0.0, 0.0), stretch, penalty, take_back}) {
        list.items.push_back(item);
        list.glyph_index.push_back(glyph_index);
    }
}

ItemList items(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
               const std::vector<bool>& emergency_after, const Spacing& spacing) {
    ItemList list;
    items_into(list, glyphs, hyphenate_after, emergency_after, spacing);
    return list;
}

// Flattened: the item appends and the glyph tests of this loop, run for every glyph of
// every paragraph, are set inline.
[[gnu::flatten]] void items_into(ItemList& list, std::span<const shape::Glyph> glyphs,
                                 const std::vector<bool>& hyphenate_after, const std::vector<bool>& emergency_after,
                                 const Spacing& spacing) {
    const std::size_t n = glyphs.size();
    list.items.clear();
    list.glyph_index.clear();
    // Room for the usual case and not a bound: in ragged text a glyph with an in-word break after
    // it gives five items, its box and the four of push_inword.
    list.items.reserve(2 * n + 2);
    list.glyph_index.reserve(2 * n + 2);
    auto push = [&list](const Item& item, std::size_t glyph) {
        list.items.push_back(item);
        list.glyph_index.push_back(glyph);
    };

    // Trailing spaces of the paragraph and of each forced line give no items: a run of
    // spaces is trailing when the paragraph or a forced break follows it.
    std::size_t spaces_end = 0;  // end of the run of spaces last looked at
    bool spaces_trail = false;   // whether that run is trailing
    const auto trailing = [&](std::size_t i) {
        if (!is_space_like(glyphs[i])) return false;
        // Scans a run when its first space is met and reuses the answer for the rest, so long runs
        // stay linear. This depends on i never going back.
        if (i >= spaces_end) {
            spaces_end = i + 1;
            while (spaces_end < n && is_space_like(glyphs[spaces_end])) ++spaces_end;
            spaces_trail = spaces_end == n || is_forced_break(glyphs[spaces_end].ch);
        }
        return spaces_trail;
    };
    const auto hyphenate_at = [&](std::size_t i) { return i < hyphenate_after.size() && hyphenate_after[i]; };
    const auto emergency_at = [&](std::size_t i) { return i < emergency_after.size() && emergency_after[i]; };

    HyphenWidths hyphen_widths;
    // Index in list.items of the latest place to break at a word space, or -1 when the current
    // forced line has none yet.
    std::int64_t last_space = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (trailing(i)) {
            continue;
        }
        const shape::Glyph& glyph = glyphs[i];
        // A line that ends at this space or forced break shows the previous glyph last, so that
        // glyph's hang applies.
        const double h = i == 0 ? 0.0 : right_hang(glyphs[i - 1], spacing.hanging);
        const char32_t c = glyph.ch;

        if (is_forced_break(c)) {
            push(forced_glue(), i);
            // Maps to i + 1, so the break character belongs to the line it ends.
            push(penalty_item(kForceBreak, 0.0, h), i + 1);
            // Earlier spaces lie on a line already closed, so a later hyphen must not refer to
            // them.
            last_space = -1;
            continue;
        }
        // A space that may not end a line falls through and becomes a box, keeping its word-space
        // elasticity in justified text.
        if (is_space_like(glyph) && may_break_after(glyph)) {
            if (spacing.justify) {
                const Spacing::BoxElastic elastic = spacing.box_elastic(glyph);
                Item glue;
                glue.kind = ItemKind::Glue;
                glue.width = glyph.advance;
                glue.stretch[kWordSource] = elastic.stretch[kWordSource];
                glue.shrink[kWordSource] = elastic.shrink[kWordSource];
                glue.hang = h;
                last_space = static_cast<std::int64_t>(list.items.size());
                push(glue, i);
            } else {
                // Same scheme as push_inword: breaking at the penalty keeps the stretch, while
                // running on cancels it and leaves just the width of the space.
                Item stretch;
                stretch.kind = ItemKind::Glue;
                stretch.stretch[kWordSource] = spacing.ragged_stretch;
                push(stretch, i);
                // Read after the stretch is pushed, so it names the penalty, where the line can
                // end.
                last_space = static_cast<std::int64_t>(list.items.size());
                push(penalty_item(0.0, 0.0, h), i);
                Item space;
                space.kind = ItemKind::Glue;
                space.width = glyph.advance;
                space.stretch[kWordSource] = -spacing.ragged_stretch;
                push(space, i);
            }
            continue;
        }
        // A soft hyphen gives no box and so adds no width inside a line, just a hyphen penalty.
        // Neither its may_break mark nor the hyphenation flags are asked.
        if (c == 0xAD) {
            double width = 0.33 * glyph.size;
            // Steps back over a run of soft hyphens to the glyph the hyphen would follow; at the
            // paragraph's start there is none and 0.33 of the size stands.
            for (std::size_t k = i; k-- > 0;) {
                if (glyphs[k].ch != 0xAD) {
                    width = hyphen_widths.of(glyphs[k]);
                    break;
                }
            }
            push_inword(list, hyphen_item(width, spacing, last_space), i + 1, spacing.justify, spacing.ragged_stretch);
            continue;
        }

        const Spacing::BoxElastic elastic = spacing.box_elastic(glyph);
        Item box;
        box.width = glyph.advance;
        box.stretch = elastic.stretch;
        box.shrink = elastic.shrink;
        box.hang = spacing.hanging ? hang_left(c, glyph.advance) : 0.0;
        push(box, i);

        // Nothing is added before a space, which brings its own break, nor after the last glyph,
        // where the closing forced break follows. The tests below run in order and the first match
        // wins, so a glyph gets at most one in-word break.
        if (i + 1 >= n || is_space_like(glyphs[i + 1]) || !may_break_after(glyph)) {
            continue;
        }
        const shape::Glyph& next = glyphs[i + 1];
        if (c == U'-' || c == 0x2010) {
            // The hyphen is already in the box, so the penalty adds no width and adds_hyphen stays
            // false, but the line still counts as ending in a hyphen.
            Item item = penalty_item(50.0, 0.0, right_hang(glyph, spacing.hanging));
            item.flagged = true;
            push_inword(list, item, i + 1, spacing.justify, spacing.ragged_stretch);
        } else if (c == U'/' || c == 0x2013 || c == 0x2014 || word_break_after(glyph) ||
                   ((c >= kFirstCjk || next.ch >= kFirstCjk) && cjk_pair(glyph, next, spacing.korean_breaks) &&
                    !not_at_line_start(next.ch) && !not_at_line_end(c))) {
            // These breaks cost nothing and show no hyphen. The kinsoku sets restrict just the CJK
            // pairs, not slashes, dashes or dictionary words.
            push_inword(list, penalty_item(0.0, 0.0, right_hang(glyph, spacing.hanging)), i + 1, spacing.justify,
                        spacing.ragged_stretch);
        } else if (hyphenate_at(i)) {
            push_inword(list, hyphen_item(hyphen_widths.of(glyph), spacing, last_space), i + 1, spacing.justify,
                        spacing.ragged_stretch);
        } else if (emergency_at(i)) {
            // A word of a script written with hyphens, cut where no hyphenation point lies,
            // still shows that it goes on: the cut takes a hyphen.
            const bool marked = hyphenated_script_letter(c) && hyphenated_script_letter(next.ch);
            // Half of kForbidBreak, so the cut stays possible, yet far dearer than an ordinary
            // hyphen, which costs 500 at weight 1.
            Item item = penalty_item(5000.0, marked ? hyphen_widths.of(glyph) : 0.0, 0.0);
            item.emergency = true;
            push_inword(list, item, i + 1, spacing.justify, spacing.ragged_stretch);
        }
    }
    // Closes the last line as a forced break would. The hang reads glyph n - 1, which is why the
    // paragraph must not be empty.
    push(forced_glue(), n);
    push(penalty_item(kForceBreak, 0.0, right_hang(glyphs[n - 1], spacing.hanging)), n);
}

namespace {

// Scripts written without spaces between words, whose words a dictionary finds.
bool in_dictionary_script(char32_t c) {
    return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) ||
           (c >= 0x19E0 && c <= 0x19FF) || (c >= 0xA9E0 && c <= 0xA9FF) || (c >= 0xAA60 && c <= 0xAA7F);
}

// The boundaries an ICU break iterator finds in `text`, as flags by byte offset (0 to size).
std::vector<bool> text_boundaries(UBreakIteratorType type, std::string_view text) {
    // One flag more than there are bytes, since the end of the text is a boundary too.
    std::vector<bool> out(text.size() + 1, false);
    UErrorCode status = U_ZERO_ERROR;
    // Reading the UTF-8 through a UText makes ICU report byte offsets, which index the flags
    // directly.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    UBreakIterator* it = U_SUCCESS(status) ? ubrk_open(type, "", nullptr, 0, &status) : nullptr;
    if (it && U_SUCCESS(status)) ubrk_setUText(it, ut, &status);
    if (it && U_SUCCESS(status)) {
        for (std::int32_t at = ubrk_first(it); at != UBRK_DONE; at = ubrk_next(it)) {
            if (at >= 0 && static_cast<std::size_t>(at) <= text.size()) out[static_cast<std::size_t>(at)] = true;
        }
    } else {
        // Without the iterator every offset counts as a boundary: nothing changes.
        out.assign(text.size() + 1, true);
    }
    if (it) ubrk_close(it);
    if (ut) utext_close(ut);
    return out;
}

// The character that ends just before byte `at` of `text`.
char32_t char_before(std::string_view text, std::size_t at) {
    // Skips back over continuation bytes to the lead byte. For the three bytes E0 B8 81 and `at`
    // 3, `from` drops to 1 and then to 0, where U+0E01 is decoded. The answer is 0 when no
    // character comes before.
    std::size_t from = at;
    while (from > 0 && (static_cast<unsigned char>(text[from - 1]) & 0xC0) == 0x80) --from;
    if (from == 0) return 0;
    --from;
    return base::utf8::decode(text, from);
}

}  // namespace

void mark_text_breaks(std::string_view text, std::span<shape::Glyph> glyphs) {
    // Text of Latin letters alone has a character boundary at every cluster and no dictionary words.
    // (Dictionary scripts lie past U+0300 too: text without such a character is left as it is.)
    if (std::none_of(glyphs.begin(), glyphs.end(),
                     [](const shape::Glyph& g) { return !g.label && g.len != 0 && g.ch >= 0x0300; }))
        return;
    // Starts as an empty range, widened to the span of story text the glyphs cover, so ICU reads
    // that part and not the whole story.
    std::size_t lo = text.size();
    std::size_t hi = 0;
    bool dictionary = false;
    for (const shape::Glyph& g : glyphs) {
        if (g.label || g.len == 0) continue;
        dictionary = dictionary || in_dictionary_script(g.ch);
        lo = std::min<std::size_t>(lo, g.start);
        hi = std::max<std::size_t>(hi, std::size_t{g.start} + g.len);
    }
    if (lo >= hi || hi > text.size()) return;
    const std::string_view range = text.substr(lo, hi - lo);
    const std::vector<bool> clusters = text_boundaries(UBRK_CHARACTER, range);
    // Left empty without dictionary text; the test of `dictionary` before words[at] below keeps it
    // from being indexed then.
    const std::vector<bool> words = dictionary ? text_boundaries(UBRK_LINE, range) : std::vector<bool>();
    for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
        shape::Glyph& g = glyphs[i];
        const shape::Glyph& next = glyphs[i + 1];
        // Glyphs sharing a cluster start have no text boundary between them to look up, and a
        // break already forbidden is not opened again.
        if (g.label || next.label || next.start == g.start || g.may_break == 0) continue;
        // Keeps the unsigned subtraction from wrapping and `at` within the flag lists.
        if (next.start <= lo || next.start >= hi) continue;
        const std::size_t at = next.start - lo;
        // A virama before a letter joins the two into one conjunct, which older character rules still cut.
        const char32_t before = char_before(text, next.start);
        // Combining class 9 marks a virama. In U+0915 U+094D U+0937 the character before U+0937 is
        // the virama and U+0937 is a letter, so no line may end between them.
        const bool conjunct = u_getCombiningClass(static_cast<UChar32>(before)) == 9 && u_isalpha(static_cast<UChar32>(next.ch));
        // Tested before the word break, so a dictionary boundary cannot open a break inside a
        // cluster.
        if (!clusters[at] || conjunct) {
            g.may_break = 0;
            g.shaper_flags |= shape::kClusterGoesOn;
        } else if (dictionary && words[at] && in_dictionary_script(g.ch) && in_dictionary_script(next.ch)) {
            // Still non-zero, so may_break_after holds, while word_break_after now gives this
            // glyph a free break. Both neighbours must be in a dictionary script: a boundary
            // between Thai and Latin text is not marked.
            g.may_break = kWordBreak;
        }
    }
}

}  // namespace velmora_compose::breaker
