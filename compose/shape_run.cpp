#include "compose/shape_run.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include <unicode/uchar.h>

#include "base/utf8.hpp"
#include "compose/next_char.hpp"
#include "compose/shape_segment.hpp"
#include "doc/attrs/language.hpp"

namespace velmora_compose::shape {

namespace {

using velmora_doc::attrs::CharProps;
using velmora_doc::attrs::Digits;
using velmora_fonts::fontdb::FacePtr;

// What the last strong character before a digit was.
enum class DigitContext : std::uint8_t { None, Latin, Arabic };

DigitContext digit_context_before(std::string_view text, std::size_t start) {
    for (std::size_t at = start; at > 0;) {
        at = base::utf8::prev_boundary(text, at);
        std::size_t next = at;
        const char32_t c = base::utf8::decode(text, next);
        if (c == U'\n' || c == U'\r') return DigitContext::None;
        const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
        if (d == U_RIGHT_TO_LEFT_ARABIC) return DigitContext::Arabic;
        if (d == U_LEFT_TO_RIGHT || d == U_RIGHT_TO_LEFT) return DigitContext::Latin;
    }
    return DigitContext::None;
}

bool run_special(char32_t c) {
    return c == 0x0009 || c == 0x2028 || (c >= 0xE000 && c <= 0xE012) || (c >= 0xE100 && c <= 0xE1FF);
}

bool is_c1_control(char32_t c) { return c >= 0x7F && c <= 0x9F; }

// ICU's bidirectional class and white-space property of the ASCII characters, read once:
// most text asks only for these.
struct AsciiRunProps {
    std::array<UCharDirection, 0x80> direction{};
    std::array<bool, 0x80> white_space{};
};

const AsciiRunProps& ascii_run_props() {
    static const AsciiRunProps props = [] {
        AsciiRunProps p;
        for (UChar32 c = 0; c < 0x80; ++c) {
            p.direction[static_cast<std::size_t>(c)] = u_charDirection(c);
            p.white_space[static_cast<std::size_t>(c)] = u_isUWhiteSpace(c) != 0;
        }
        return p;
    }();
    return props;
}

UCharDirection run_direction(const AsciiRunProps& ascii, char32_t c) {
    return c < 0x80 ? ascii.direction[c] : u_charDirection(static_cast<UChar32>(c));
}

bool run_white_space(const AsciiRunProps& ascii, char32_t c) {
    return c < 0x80 ? ascii.white_space[c] : u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

// Whether character `c`, whose text goes on at `after`, begins an emoji
// presentation sequence: a keycap (a digit, "#" or "*", variation selector 16
// if any, and the combining enclosing keycap) or an emoji followed by variation
// selector 16.
bool emoji_presentation_at(std::string_view text, std::size_t after, char32_t c) {
    if (after >= text.size()) return false;
    std::size_t at = after;
    char32_t next = next_char(text, at);
    const bool keycap_base = (c >= U'0' && c <= U'9') || c == U'#' || c == U'*';
    if (next == 0xFE0F) {
        if (!keycap_base) return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI) != 0;
        if (at >= text.size()) return false;
        next = next_char(text, at);
    }
    return keycap_base && next == 0x20E3;
}

// The glyph of an anchored object's marker: an inline object's width and height
// (with its offset), an object above the line the height it takes above it.
Glyph object_marker_glyph(const FacePtr& primary, const CharProps& props, const ShapeOptions& options,
                          std::uint32_t style, std::size_t p, const SubstCtx& context) {
    Glyph g = control_glyph(primary, props, options, style, p, 0xE00E);
    const auto described = context.objects.find(p);
    if (described != context.objects.end() && !described->second.custom) {
        const ObjectSpec& o = described->second;
        if (o.in_line) {
            g.advance = o.width;
            const double top = o.height + o.y_offset;
            for (double* v : {&g.ascent, &g.typo_ascent, &g.cap_height, &g.x_height}) *v = std::fmax(*v, top);
            g.descent = std::fmax(g.descent, -o.y_offset);
            if (props.leading.is_auto()) g.leading = std::fmax(g.leading, g.descent + g.ascent);
        } else {
            const double grow = o.height + o.above_space;
            for (double* v : {&g.ascent, &g.typo_ascent, &g.cap_height, &g.x_height}) *v += grow;
            g.leading = std::fmax(g.leading, g.descent + g.ascent);
        }
    }
    return g;
}

// Aki and tsume: the space before and after each character, and the share of
// its side bearings taken off.
void spread_by_aki_and_tsume(const velmora_fonts::fontdb::ScopedFonts& fonts, const CharProps& props,
                             std::vector<Glyph>& out, std::size_t first) {
    const double em = props.size * props.h_scale;
    const double lead_aki = std::clamp(props.leading_aki.value_or(0.0), 0.0, 100.0) * em;
    const double trail_aki = std::clamp(props.trailing_aki.value_or(0.0), 0.0, 100.0) * em;
    const double tsume = std::clamp(props.tsume, 0.0, 1.0);
    if (lead_aki != 0 || trail_aki != 0 || props.tsume > 0) {
        for (std::size_t i = first; i < out.size(); ++i) {
            Glyph& g = out[i];
            if (!(g.advance > 0) || g.ch <= 0x1F || is_c1_control(g.ch)) continue;
            double left = 0;
            double total = 0;
            if (props.tsume > 0 && !u_isUWhiteSpace(static_cast<UChar32>(g.ch)) && g.face) {
                const auto outline = fonts.db().outline(*g.face, g.glyph);
                if (outline && !outline->empty()) {
                    const velmora_geom::Rect ink = outline->bounding_box();
                    left = std::min(g.advance, std::max(0.0, g.x_scale * ink.x0 + g.dx));
                    const double right = std::max(0.0, g.advance - g.dx - g.x_scale * ink.x1);
                    total = std::min(g.advance - left, right) + left;
                }
            }
            g.dx += lead_aki - left * tsume;
            g.advance += lead_aki + trail_aki - total * tsume;
        }
    }
}

// Jidori: the characters fill a whole number of em boxes.
void fill_jidori_boxes(const CharProps& props, std::vector<Glyph>& out, std::size_t first) {
    const double em = props.size * props.h_scale;
    if (props.jidori != 0 && out.size() > first &&
        std::none_of(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                     [](const Glyph& g) { return g.ch < 0x20 || is_c1_control(g.ch); })) {
        double sum = 0;
        std::vector<std::size_t> clusters;
        for (std::size_t i = first; i < out.size(); ++i) {
            sum += out[i].advance;
            if (out[i].len > 0) clusters.push_back(i);
        }
        const double extra = std::min<double>(props.jidori, 10000) * em - sum;
        if (clusters.size() == 1) {
            out[first].advance += extra;
            out[first].dx += extra / 2;
        } else if (clusters.size() > 1) {
            const double share = extra / static_cast<double>(clusters.size() - 1);
            for (std::size_t k = 1; k < clusters.size(); ++k) out[clusters[k] - 1].advance += share;
        }
        for (std::size_t i = first; i + 1 < out.size(); ++i) out[i].may_break = 0;
    }
}

// The glyphs of a marker character the composer gives a text (page numbers,
// sections, note numbers, cross-references, variables), an anchored object's
// marker, or a control glyph where it gives none.
void shape_marker(std::string_view text, std::size_t p, std::size_t at, char32_t c, const CharProps& props,
                  const FacePtr& primary, const ShapeOptions& options, std::uint32_t style, const SubstCtx& context,
                  std::vector<Glyph>& out) {
    const auto replace = [&](std::size_t from, std::size_t next, std::string_view replacement) {
        shape_segment(text, from, next, replacement, props, primary, options, style, out, context.vertical);
    };
    const auto control = [&](std::size_t from, char32_t ch) {
        out.push_back(control_glyph(primary, props, options, style, from, ch));
    };
    // The composer's text for a marker: present and not empty replaces it.
    const auto supplied = [](const std::optional<std::string>& t, std::string_view absent) {
        return t ? std::string_view(*t) : absent;
    };
    if (c == 0xE000 || c == 0xE007 || c == 0xE008 || c == 0xE001) {
        const std::string_view shown =
            c == 0xE001 ? supplied(context.section, "Section") : supplied(context.page_number, "#");
        if (shown.empty()) {
            control(p, c);
        } else {
            replace(p, at, shown);
        }
    } else if (c == 0xE00A || c == 0xE00F) {
        const auto number = context.note_numbers.find(p);
        replace(p, at, number == context.note_numbers.end() ? std::string_view("#") : number->second);
    } else if (c == 0xE00C) {
        const auto shown = context.xref_texts.find(p);
        if (shown == context.xref_texts.end() || shown->second.empty()) {
            control(p, c);
        } else {
            replace(p, at, shown->second);
        }
    } else if (c >= 0xE100) {
        const std::size_t n = c - 0xE100;
        if (!context.variables || n >= context.variables->size() || (*context.variables)[n].empty()) {
            control(p, c);
        } else {
            replace(p, at, (*context.variables)[n]);
        }
    } else if (c == 0xE00E) {
        out.push_back(object_marker_glyph(primary, props, options, style, p, context));
    } else {
        control(p, c);
    }
}

}  // namespace

Glyph control_glyph(const FacePtr& face, const CharProps& props, const ShapeOptions& options, std::uint32_t style,
                    std::size_t at, char32_t c) {
    const velmora_fonts::fontdb::FontFace& f = *face;
    const SizeShift sized = size_and_shift(props, options);
    const double k = sized.size / f.units_per_em;
    Glyph g;
    g.face = FaceRef::of(face);
    g.glyph = f.glyph_for(U' ');
    g.start = static_cast<std::uint32_t>(at);
    std::string encoded;
    base::utf8::append(encoded, c);
    g.len = static_cast<std::uint32_t>(encoded.size());
    g.ch = c;
    g.text_ch = c;
    g.x_scale = k * props.h_scale;
    g.y_scale = k * props.v_scale;
    g.baseline_shift = sized.shift;
    g.ascent = f.ascent * k * props.v_scale;
    g.typo_ascent = f.typo_ascent * k;
    g.descent = f.descent * k * props.v_scale;
    g.cap_height = f.cap_height * k * props.v_scale;
    g.x_height = f.x_height * k * props.v_scale;
    g.size = sized.size;
    g.leading = char_leading(props, options);
    g.tcy_offset = {props.tate_chu_yoko_x_offset, props.tate_chu_yoko_y_offset};
    g.space_width = f.advance(g.glyph) * k * props.h_scale;
    g.language = velmora_doc::attrs::language_tag(props.language);
    g.style = style;
    g.no_break = props.no_break;
    g.fixed_width = props.jidori != 0;
    g.kashidas = props.allow_kashidas;
    g.may_break = 2;
    g.char_direction = props.character_direction;
    g.leading_model = props.leading_model;
    g.char_alignment = props.character_alignment;
    if (props.tate_chu_yoko) g.tcy = std::array<double, 3>{};
    return g;
}

Glyph hyphen_after(const Glyph& glyph) {
    Glyph h = glyph;
    h.glyph = glyph.face ? hyphen_glyph(*glyph.face) : 0;
    h.advance = glyph.face ? glyph.face->advance(h.glyph) * glyph.x_scale : 0;
    h.dx = 0;
    h.dy = 0;
    h.start = glyph.start + glyph.len;
    h.len = 0;
    h.ch = U'-';
    return h;
}

void shape_run(const velmora_fonts::fontdb::ScopedFonts& fonts, std::string_view text, std::size_t start,
               std::size_t end, const CharProps& props, const ShapeOptions& options, std::uint32_t style,
               const SubstCtx& context, std::vector<Glyph>& out) {
    const FacePtr primary = fonts.face(props.font_family, props.font_style);
    const std::optional<std::string_view> language = velmora_doc::attrs::language_tag(props.language);
    const std::size_t first = out.size();
    FacePtr current = primary;
    std::size_t pending = start;
    const auto flush = [&](std::size_t to) {
        if (pending < to) shape_segment(text, pending, to, std::nullopt, props, current, options, style, out, context.vertical);
    };
    // Faces of characters the primary face lacks, as the fallback search gave them (the map's
    // entries stay where they are: a face is handed out by address, its count left alone, since
    // every composing thread counts the same faces).
    std::unordered_map<char32_t, FacePtr> fallbacks;
    const auto fallback = [&](char32_t c) -> const FacePtr& {
        if (!options.glyph_fallback) return primary;
        auto [it, added] = fallbacks.try_emplace(c);
        if (added) {
            it->second = fonts.fallback_for(c, primary->id, language);
            if (!it->second) it->second = primary;
        }
        return it->second;
    };

    // The colour emoji face of characters that begin an emoji presentation sequence.
    std::unordered_map<char32_t, FacePtr> emoji_faces;
    const auto emoji_face = [&](char32_t c) -> const FacePtr& {
        auto [it, added] = emoji_faces.try_emplace(c);
        if (added) it->second = fonts.color_emoji_for(c);
        return it->second;
    };

    DigitContext digits_after = digit_context_before(text, start);
    std::optional<bool> native_digits;  // whether the language has digits of its own
    const auto arabic_digits = [&]() -> Digits {
        if (!native_digits) native_digits = Digits(Digits::Native).map(U'0', props.language) != U'0';
        return *native_digits ? Digits::Native : Digits::Hindi;
    };

    // Marks after one base character, counted to cut the run before the one past the bound.
    std::size_t marks_in_cluster = 0;
    // Whether the primary face has each ASCII character (0: not asked yet, 1: it has, 2: it lacks):
    // most of a run's characters are asked for again and again.
    std::array<std::uint8_t, 0x80> ascii_covered{};
    const AsciiRunProps& ascii = ascii_run_props();
    const auto primary_covers = [&](char32_t c) {
        if (c >= 0x80) return primary->covers(c);
        if (ascii_covered[c] == 0) ascii_covered[c] = primary->covers(c) ? 1 : 2;
        return ascii_covered[c] == 1;
    };

    for (std::size_t at = start; at < end;) {
        const std::size_t p = at;
        const char32_t c = next_char(text, at);
        const UCharDirection d = run_direction(ascii, c);
        if (c < 0x300 || u_getCombiningClass(static_cast<UChar32>(c)) == 0) {
            marks_in_cluster = 0;
        } else if (++marks_in_cluster > kMaxMarksPerCluster) {
            flush(p);
            pending = p;
            marks_in_cluster = 1;
        }

        // An emoji presentation sequence (a keycap, a character asking for its emoji form) draws
        // as the colour picture whole, its selector and keycap mark following it into that face.
        if (options.glyph_fallback && emoji_presentation_at(text, at, c)) {
            if (const FacePtr& face = emoji_face(c); face && face->id != current->id) {
                flush(p);
                pending = p;
                current = face;
            }
            if (emoji_face(c)) continue;
        }

        Digits set = props.digits;
        if (d == U_LEFT_TO_RIGHT || d == U_RIGHT_TO_LEFT) {
            digits_after = DigitContext::Latin;
            if (set == Digits::Default) set = Digits::Arabic;
        } else if (d == U_RIGHT_TO_LEFT_ARABIC) {
            digits_after = DigitContext::Arabic;
            if (set == Digits::Default) set = arabic_digits();
        } else if (set == Digits::Default) {
            set = digits_after == DigitContext::Latin    ? Digits(Digits::Arabic)
                  : digits_after == DigitContext::Arabic ? arabic_digits()
                                                         : Digits(Digits::Native);
        }
        // (Only digits are substituted.)
        const char32_t substitute = c < U'0' || (c > U'9' && c < 0x0660) ? c : set.map(c, props.language);
        if (substitute != c) {
            flush(p);
            const FacePtr& face = primary->covers(substitute) || !options.glyph_fallback ? primary : fallback(substitute);
            std::string replacement;
            base::utf8::append(replacement, substitute);
            shape_segment(text, p, at, replacement, props, face, options, style, out, context.vertical);
            pending = at;
            continue;
        }

        if (run_special(c)) {
            flush(p);
            pending = at;
            shape_marker(text, p, at, c, props, primary, options, style, context, out);
            continue;
        }

        const bool joiner = c == 0x200C || c == 0x200D || d == U_DIR_NON_SPACING_MARK;
        const FacePtr* chosen = nullptr;
        if (c <= 0x20 || run_white_space(ascii, c)) {
            chosen = joiner ? &current : &primary;
        } else if (!is_c1_control(c) && c != 0x00AD && !joiner && !primary_covers(c)) {
            chosen = &fallback(c);
        } else {
            chosen = joiner ? &current : &primary;
        }
        if ((*chosen)->id != current->id) {
            flush(p);
            pending = p;
            current = *chosen;
        }
    }
    flush(end);

    spread_by_aki_and_tsume(fonts, props, out, first);
    fill_jidori_boxes(props, out, first);
}

}  // namespace velmora_compose::shape
