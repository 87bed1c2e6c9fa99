/*
 * Sets shaped glyphs to their desired widths before a paragraph is broken, then works out how a
 * line's surplus or shortfall is shared and how far a tab moves the pen. The first step also
 * settles which glyphs act as word spaces and where breaks stay allowed. Justification depends on
 * that state, because it measures its room from the desired values to the limits.
 */
#include "compose/spacing.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <unicode/uchar.h>

#include "base/utf8.hpp"
#include "compose/breaker_items.hpp"
#include "doc/attrs/para_props.hpp"
#include "doc/attrs/tabs.hpp"

namespace velmora_compose {

namespace {

constexpr double kTabEpsilon = 0.01;
constexpr double kDefaultTabInterval = 36.0;
constexpr std::uint8_t kMayBreak = 2;

bool text_holds(std::string_view text, char32_t c) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (base::utf8::decode(text, offset) == c) {
            return true;
        }
    }
    return false;
}

bool is_fixed_space(char32_t c) { return c >= 0x2002 && c <= 0x200A; }

// U+3000 counts only once its flag is set, which the first loop of apply_desired_spacing does from
// the paragraph's properties.
bool is_word_space(const shape::Glyph& glyph) {
    return glyph.ch == 0x20 || glyph.ch == 0xA0 || (glyph.ch == 0x3000 && glyph.ideographic_space);
}

bool is_numeric(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return true;
    }
    if (c < 0xB2) {
        return false;
    }
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool unsplittable_repeat(char32_t c) {
    return c == 0x2014 || c == 0x2015 || c == 0x2025 || c == 0x2026 || c == U'-' || c == U'.';
}

bool ends_tab_segment(char32_t c) {
    return c == U'\t' || c == 0x2028 || c == 0xE002 || c == 0xE003 || c == 0xE004 || c == 0xE011 || c == 0xE012;
}

}  // namespace

void apply_desired_spacing(std::span<shape::Glyph> glyphs, const velmora_doc::attrs::ParaProps& props) {
    using velmora_doc::cjk::KinsokuHang;
    const auto& kinsoku = props.kinsoku;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        shape::Glyph& glyph = glyphs[k];
        // The hang is taken while the advance is still as shaped; the spacing pass further down
        // changes the advance but not the hang.
        if (kinsoku && props.kinsoku_hang != KinsokuHang::None && text_holds(kinsoku->hanging, glyph.ch)) {
            glyph.hang = glyph.advance;
        }
        glyph.ideographic_space = props.treat_ideographic_space_as_space;
        if (glyph.ch == 0x3000 && glyph.ideographic_space) {
            glyph.space_width = glyph.advance;
        }
        if (k + 1 >= glyphs.size() || glyph.may_break == 0) {
            continue;
        }
        const char32_t a = glyph.ch;
        const char32_t b = glyphs[k + 1].ch;
        if (kinsoku) {
            if (text_holds(kinsoku->no_end, a) || text_holds(kinsoku->no_start, b)) {
                glyph.may_break = 0;
            } else {
                // Two equal characters from the inseparable set lose their break and a CJK pair is
                // set to kMayBreak; other pairs keep the mark they came with.
                const bool separable = !(a == b && text_holds(kinsoku->inseparable, a));
                if (!separable || breaker::cjk_pair(glyph, glyphs[k + 1], props.korean_char_breaks)) {
                    glyph.may_break = separable ? kMayBreak : 0;
                }
            }
        }
        // Comes after the kinsoku step so that it can withdraw a break granted there, and applies
        // without a kinsoku set too: rensuuji closes the break inside 12.
        if ((props.bunri_kinshi && a == b && unsplittable_repeat(a)) ||
            (props.rensuuji && is_numeric(a) && is_numeric(b))) {
            glyph.may_break = 0;
        }
    }

    const double g = std::max(props.glyph_scale_desired, 0.01);
    if (std::abs(props.word_space_desired - 1.0) < 1e-9 && std::abs(props.letter_space_desired) < 1e-9 &&
        std::abs(g - 1.0) < 1e-9) {
        return;
    }
    for (shape::Glyph& glyph : glyphs) {
        if (glyph.fixed_width || is_fixed_space(glyph.ch)) {
            continue;
        }
        if (is_word_space(glyph)) {
            // Only the difference from 1 is added, as the advance already holds the space itself:
            // space_width 3 at a desired 1.2 grows by 0.6.
            glyph.advance += glyph.space_width * (props.word_space_desired - 1.0);
        } else if (glyph.advance > 0) {
            // Letter spacing is a share of space_width and is not scaled: advance 10, space_width
            // 3, letter spacing 0.1 and scale 0.9 give 0.3 + 9 = 9.3.
            glyph.advance = glyph.space_width * props.letter_space_desired + glyph.advance * g;
            glyph.dx *= g;
            glyph.x_scale *= g;
        }
    }
}

void distribute(std::span<const shape::Glyph> glyphs, std::span<const std::size_t> word_spaces,
                const velmora_doc::attrs::ParaProps& props, double delta, std::span<double> extra,
                std::span<double> scales) {
    ShareRoom room;
    distribute(glyphs, word_spaces, props, delta, extra, scales, room);
}

void distribute(std::span<const shape::Glyph> glyphs, std::span<const std::size_t> word_spaces,
                const velmora_doc::attrs::ParaProps& props, double delta, std::span<double> extra,
                std::span<double> scales, ShareRoom& room) {
    const bool stretching = delta >= 0;
    const double s = stretching ? 1.0 : -1.0;
    const double D = std::abs(delta);
    auto is_space = [](const shape::Glyph& glyph) { return is_word_space(glyph) || is_fixed_space(glyph.ch); };

    // Letter spacing goes between letters, so the last glyph with width takes none. If there is no
    // such glyph the index stays 0 and no letter gets a share. The bound also keeps the look at
    // glyphs[i + 1] within range.
    std::size_t last_letter = 0;
    for (std::size_t i = glyphs.size(); i-- > 0;) {
        if (!is_space(glyphs[i]) && glyphs[i].advance > 0) {
            last_letter = i;
            break;
        }
    }
    const double word_room = stretching ? std::max(props.word_space_max - props.word_space_desired, 0.0)
                                        : std::max(props.word_space_desired - props.word_space_min, 0.0);
    const double letter_room = stretching ? std::max(props.letter_space_max - props.letter_space_desired, 0.0)
                                          : std::max(props.letter_space_desired - props.letter_space_min, 0.0);
    const double e = props.glyph_scale_desired;
    const double scale_room =
        stretching ? std::max(props.glyph_scale_max - e, 0.0) : std::max(e - props.glyph_scale_min, 0.0);

    std::vector<double>& w = room.word;
    w.assign(word_spaces.size(), 0.0);
    double W = 0.0;
    for (std::size_t j = 0; j < word_spaces.size(); ++j) {
        const shape::Glyph& glyph = glyphs[word_spaces[j]];
        w[j] = is_word_space(glyph) ? glyph.space_width * word_room : 0.0;
        W += w[j];
    }
    std::vector<double>& l = room.letter;
    l.assign(glyphs.size(), 0.0);
    std::vector<double>& c = room.scale;
    c.assign(glyphs.size(), 0.0);
    double L = 0.0;
    double C = 0.0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const shape::Glyph& glyph = glyphs[i];
        if (is_space(glyph) || glyph.advance <= 0) {
            continue;
        }
        // A fixed-width glyph takes letter spacing only where a break may follow it, and glyphs of
        // one cluster are not spread apart.
        if (i < last_letter && !(glyph.fixed_width && glyph.may_break == 0) &&
            !shape::same_cluster(glyph, glyphs[i + 1])) {
            l[i] = glyph.space_width * letter_room;
            L += l[i];
        }
        if (!glyph.fixed_width) {
            // The advance already includes the desired scale, so it is divided out first: advance
            // 9, e 0.9 and a room of 0.05 allow a change of 0.5.
            c[i] = scale_room * glyph.advance / std::max(e, 0.01);
            C += c[i];
        }
    }
    // Each level takes what the one before could not hold: D 10 with W 4, L 3 and C 2 gives r 4, u
    // 3 and v 2, leaving 1.
    const double r = std::min(D, W);
    const double t = D - r;
    const double u = std::min(t, L);
    const double v = std::min(t - u, C);

    // Over two word spaces that 1 adds 0.5 each, beyond their maximum. When shrinking, or with no
    // word spaces, the rest is not handed out and the line misses its width.
    const double equal =
        stretching && !word_spaces.empty() ? (t - u - v) / static_cast<double>(word_spaces.size()) : 0.0;
    for (std::size_t j = 0; j < word_spaces.size(); ++j) {
        const double share = W > 1e-9 ? s * w[j] * r / W : 0.0;
        extra[word_spaces[j]] += share + equal;
    }
    if (L > 1e-9 && u > 0) {
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            extra[i] += s * l[i] * u / L;
        }
    }
    if (C > 1e-9 && v > 0) {
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            if (c[i] > 0) {
                // The factor is relative to the current advance: 10 widened by 0.5 gives 1.05.
                // Entries not reached here keep the caller's value.
                scales[i] = (c[i] * s * v / C + glyphs[i].advance) / glyphs[i].advance;
            }
        }
    }
}

// Takes the first stop in list order that lies beyond the pen, so the stops must be in ascending
// order.
TabResult tab_advance(std::span<const velmora_doc::attrs::TabStop> stops, std::span<const shape::Glyph> after,
                      double left_indent, double x) {
    using velmora_doc::attrs::TabAlign;
    for (std::size_t k = 0; k < stops.size(); ++k) {
        const velmora_doc::attrs::TabStop& stop = stops[k];
        if (!(stop.position > x + kTabEpsilon)) {
            continue;
        }
        if (left_indent > x + kTabEpsilon && left_indent < stop.position) {
            break;  // the indent comes first: a default stop
        }
        const double d = stop.position - x;
        const char32_t align_char = stop.alignment_char();
        double segment = 0.0;   // up to the next tab or break
        double to_char = 0.0;   // up to the alignment character as well
        bool char_seen = false;
        for (const shape::Glyph& glyph : after) {
            if (ends_tab_segment(glyph.ch)) {
                break;
            }
            if (glyph.ch == align_char) {
                char_seen = true;
            }
            segment += glyph.advance;
            // The alignment character itself is not counted, so it starts at the stop. If it does
            // not occur, to_char equals the segment and the text is set as if right-aligned.
            if (!char_seen) {
                to_char += glyph.advance;
            }
        }
        double advance = d;
        switch (stop.align) {
            case TabAlign::Left:
                break;
            case TabAlign::Center:
                // With the stop at 100, the pen at 40 and 30 of text, centring gives 45 and right
                // alignment 30.
                advance = d - segment / 2.0;
                break;
            case TabAlign::Right:
                advance = d - segment;
                break;
            case TabAlign::Char:
                advance = d - to_char;
                break;
        }
        return {k, std::max(advance, 0.0)};
    }
    // Default stops are multiples of 36 strictly beyond the pen: 40 leads to 72, and so does
    // exactly 36.
    const double target =
        left_indent > x + kTabEpsilon ? left_indent : (std::floor(x / kDefaultTabInterval) + 1.0) * kDefaultTabInterval;
    return {std::nullopt, std::max(target - x, 0.0)};
}

}  // namespace velmora_compose
