#include "compose/shape_segment.hpp"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "base/utf8.hpp"
#include "compose/next_char.hpp"
#include "compose/word_cache.hpp"
#include "doc/attrs/language.hpp"
#include "doc/attrs/otf.hpp"

namespace velmora_compose::shape {

namespace {

using velmora_doc::attrs::CharProps;
using velmora_doc::attrs::Capitalization;
using velmora_doc::attrs::Position;

// Bytes of story text handed to the shaper as context on each side: more than
// the shaper reads (a few characters).
constexpr std::size_t kSegmentContextBytes = 32;

bool upright_in_vertical(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x31FF) ||
           (c >= 0x3200 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool joins_previous(char32_t c) {
    return c == 0x200C || c == 0x200D || u_charDirection(static_cast<UChar32>(c)) == U_DIR_NON_SPACING_MARK;
}

bool right_to_left(char32_t c) {
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

bool segment_digit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}

char32_t char_at(std::string_view text, std::size_t at) {
    if (at >= text.size()) return U' ';
    return next_char(text, at);
}

// The story text on either side of [from, to), cut to whole characters.
std::string context_before(std::string_view text, std::size_t from) {
    const std::size_t begin = from > kSegmentContextBytes ? base::utf8::ceil_boundary(text, from - kSegmentContextBytes) : 0;
    return std::string(text.substr(begin, from - begin));
}
std::string context_after(std::string_view text, std::size_t to) {
    const std::size_t end = base::utf8::floor_boundary(text, std::min(text.size(), to + kSegmentContextBytes));
    return std::string(text.substr(to, end > to ? end - to : 0));
}

// The flags of glyph i of text shown in place of a mark (`shown`, shaped into
// `glyphs`): shown for a mark; its cluster going on into the next glyph; its
// cluster holding more than one character.
std::uint16_t shown_mark_flags(std::string_view shown, const ShapedList& glyphs, std::size_t i) {
    std::uint16_t flags = kShownForMark;
    const std::uint32_t cluster = glyphs[i].cluster;
    if (i + 1 < glyphs.size() && glyphs[i + 1].cluster == cluster) flags |= kClusterGoesOn;
    // The glyphs come in logical order: the cluster ends where a later one starts.
    std::size_t end = shown.size();
    for (std::size_t j = i + 1; j < glyphs.size(); ++j) {
        if (glyphs[j].cluster > cluster) {
            end = glyphs[j].cluster;
            break;
        }
    }
    std::size_t at = std::min<std::size_t>(cluster, shown.size());
    if (at < end) {
        base::utf8::decode(shown, at);
        if (at < end) flags |= kShownCharsJoined;
    }
    return flags;
}

bool cacheable(std::string_view sub) {
    if (sub.size() <= 1 || sub.find(' ') == std::string_view::npos) return false;
    for (std::size_t at = 0; at < sub.size();) {
        // No ASCII character is right-to-left.
        if (static_cast<unsigned char>(sub[at]) < 0x80) {
            ++at;
            continue;
        }
        if (right_to_left(base::utf8::decode(sub, at))) return false;
    }
    return true;
}

}  // namespace

SizeShift size_and_shift(const CharProps& props, const ShapeOptions& options) {
    switch (props.position) {
        case Position::Superscript:
            return {props.size * options.superscript_size / 100,
                    props.size * options.superscript_position / 100 + props.baseline_shift};
        case Position::Subscript:
            return {props.size * options.subscript_size / 100,
                    props.baseline_shift - props.size * options.subscript_position / 100};
        default: return {props.size, props.baseline_shift};
    }
}

double char_leading(const CharProps& props, const ShapeOptions& options) {
    return props.leading.fixed().value_or(options.auto_leading * props.size);
}

void FeatureList::add(std::string_view tag, std::uint32_t value) {
    settings.push_back({velmora_fonts::sfnt::tag(tag), value, 0, 0xFFFFFFFF});
    text.append(tag);
    text.push_back('=');
    text.push_back(static_cast<char>('0' + value));
    text.push_back(';');
}

FeatureList features(const CharProps& props) {
    FeatureList out;
    if (props.kerning.is<velmora_doc::attrs::Kerning::None>() || props.kerning.is<velmora_doc::attrs::Kerning::Manual>()) {
        out.add("kern", 0);
    }
    if (std::abs(props.tracking) > 1e-9 || !props.ligatures) {
        out.add("liga", 0);
        out.add("clig", 0);
    }
    switch (props.capitalization) {
        case Capitalization::AllCaps: out.add("case", 1); break;
        case Capitalization::SmallCaps: out.add("smcp", 1); break;
        case Capitalization::OpenTypeAllSmallCaps:
            out.add("smcp", 1);
            out.add("c2sc", 1);
            break;
        case Capitalization::Normal: break;
    }
    switch (props.position) {
        case Position::OtSuperscript: out.add("sups", 1); break;
        case Position::OtSubscript: out.add("subs", 1); break;
        case Position::OtNumerator: out.add("numr", 1); break;
        case Position::OtDenominator: out.add("dnom", 1); break;
        default: break;
    }
    static constexpr std::pair<std::string_view, std::string_view> kGlyphForms[] = {
        {"JIS78Form", "jp78"}, {"JIS83Form", "jp83"},    {"JIS90Form", "jp90"},      {"JIS04Form", "jp04"},
        {"ExpertForm", "expt"}, {"SimplifiedForm", "smpl"}, {"TraditionalForm", "trad"}};
    for (const auto& [form, tag] : kGlyphForms) {
        if (props.glyph_form == form) out.add(tag, 1);
    }
    // A tag is four bytes; four characters that are not four bytes cannot name a feature.
    for (const std::string& item : props.otf_features) {
        if (item.size() == 5 && item[0] == '+') {
            out.add(std::string_view(item).substr(1), 1);
        } else if (item.size() == 5 && item[0] == '-') {
            out.add(std::string_view(item).substr(1), 0);
        } else if (item.size() == 4 && base::utf8::count_chars(item) == 4 && item[0] != '-') {
            out.add(item, 1);
        }
    }
    static constexpr std::pair<std::string_view, std::string_view> kPositionalForms[] = {
        {"Isolated", "isol"}, {"Initial", "init"}, {"Medial", "medi"}, {"Final", "fina"}};
    const auto chosen = std::find_if(std::begin(kPositionalForms), std::end(kPositionalForms),
                                     [&](const auto& f) { return f.first == props.positional_form; });
    if (chosen != std::end(kPositionalForms)) {
        for (const auto& [form, tag] : kPositionalForms) out.add(tag, form == chosen->first ? 1 : 0);
    }
    return out;
}

FeatureList vertical_features(const FeatureList& horizontal, const CharProps& props) {
    FeatureList out = horizontal;
    if (velmora_doc::otf::is_on(props.otf_features, "hkna")) {
        out.add("hkna", 0);
        out.add("vkna", 1);
    }
    return out;
}

std::vector<SubRun> sub_runs(std::string_view text, bool vertical, bool tate_chu_yoko) {
    std::vector<SubRun> runs;
    if (text.empty()) return runs;
    if (!vertical || tate_chu_yoko) return {{0, text.size(), false}};
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const char32_t c = base::utf8::decode(text, at);
        const bool upright = upright_in_vertical(c);
        if (!runs.empty() && (runs.back().upright == upright || joins_previous(c))) {
            runs.back().end = at;
        } else {
            runs.push_back({from, at, upright});
        }
    }
    return runs;
}

void shape_segment(std::string_view text, std::size_t start, std::size_t end,
                   std::optional<std::string_view> replacement, const CharProps& props,
                   const velmora_fonts::fontdb::FacePtr& face, const ShapeOptions& options, std::uint32_t style,
                   std::vector<Glyph>& out, bool vertical) {
    const std::string_view shaped = replacement ? *replacement : text.substr(start, end - start);
    if (shaped.empty() || !face) return;
    const velmora_fonts::fontdb::FontFace& f = *face;
    const SizeShift sized = size_and_shift(props, options);
    const double k = sized.size / f.units_per_em;
    const double hk = k * props.h_scale;
    const double vk = k * props.v_scale;
    const double leading = char_leading(props, options);
    double tracking = props.tracking / 1000 * props.size;
    if (const auto manual = props.kerning.manual_amount()) tracking += *manual / 1000 * props.size;
    const bool all_caps = props.capitalization == Capitalization::AllCaps;
    const velmora_fonts::CharMap char_map = all_caps ? velmora_fonts::all_caps_map : velmora_fonts::identity_map;
    const std::optional<std::string_view> language = velmora_doc::attrs::language_tag(props.language);

    const FeatureList horizontal = features(props);
    std::optional<FeatureList> upright_features;
    const std::vector<SubRun> runs = sub_runs(shaped, vertical, props.tate_chu_yoko);
    const auto shape_sub_run = [&](const SubRun& run) {
        if (run.upright && !upright_features) upright_features = vertical_features(horizontal, props);
        const FeatureList& list = run.upright ? *upright_features : horizontal;
        const std::string_view sub = shaped.substr(run.start, run.end - run.start);
        if (cacheable(sub)) {
            WordKey key{f.id, run.upright, all_caps, list.text,
                        language ? std::optional<std::string>(*language) : std::nullopt};
            return shape_cached(WORD_CACHE, key, {&f, &list.settings, char_map, run.upright}, sub);
        }
        velmora_fonts::ShapeContext context;
        if (!replacement) {
            context.before = context_before(text, start + run.start);
            context.after = context_after(text, start + run.end);
        }
        if (language) context.language = std::string(*language);
        return run.upright ? velmora_fonts::shape_vertical(f, sub, list.settings, char_map, context)
                           : velmora_fonts::shape_with_context(f, sub, list.settings, char_map, context);
    };
    ShapedList shaped_glyphs;
    std::vector<bool> upright_glyphs;
    if (runs.size() == 1) {
        // One sub-run over the whole text (all horizontal text): its clusters need no moving.
        shaped_glyphs = shape_sub_run(runs.front());
        upright_glyphs.assign(shaped_glyphs.size(), runs.front().upright);
    } else {
        for (const SubRun& run : runs) {
            for (velmora_fonts::ShapedGlyph& g : shape_sub_run(run)) {
                g.cluster += run.start;
                shaped_glyphs.push_back(g);
                upright_glyphs.push_back(run.upright);
            }
        }
    }

    const double space_width = f.advance(f.glyph_for(U' ')) * hk;
    const velmora_fonts::fontdb::EmBox& em = f.em_box();
    const char32_t stretch_ch = char_at(text, start);
    const char32_t replacement_first = replacement ? char_at(*replacement, 0) : U' ';
    // Text shown in place of a mark (not a substituted digit): its glyphs take the shown characters.
    const bool for_mark = replacement && stretch_ch >= 0xE000 && stretch_ch <= 0xE1FF;
    const double diacritic_x = std::clamp(props.diacritic_x_offset, -1000.0, 1000.0) / 1000 * props.size * props.h_scale;
    const double diacritic_y = std::clamp(props.diacritic_y_offset, -1000.0, 1000.0) / 1000 * props.size * props.v_scale;
    const std::size_t n = shaped_glyphs.size();
    // Only marks move by the diacritic offsets; with none set, no glyph needs the mark test.
    const bool moves_marks = diacritic_x != 0 || diacritic_y != 0;

    // What every glyph of the segment shares.
    Glyph common;
    common.face = FaceRef::of(face);
    common.x_scale = hk;
    common.y_scale = vk;
    common.baseline_shift = sized.shift;
    common.typo_ascent = f.typo_ascent * k;
    common.cap_height = f.cap_height * vk;
    common.x_height = f.x_height * vk;
    common.leading = leading;
    common.size = sized.size;
    common.tcy_offset = {props.tate_chu_yoko_x_offset, props.tate_chu_yoko_y_offset};
    common.space_width = space_width;
    common.language = language;
    common.style = style;
    common.no_break = props.no_break;
    common.fixed_width = props.jidori != 0;
    common.kashidas = props.allow_kashidas;
    common.may_break = 2;
    common.char_direction = props.character_direction;
    common.leading_model = props.leading_model;
    common.char_alignment = props.character_alignment;
    if (props.tate_chu_yoko) common.tcy = std::array<double, 3>{};

    for (std::size_t i = 0; i < n; ++i) {
        const velmora_fonts::ShapedGlyph& s = shaped_glyphs[i];
        Glyph& g = out.emplace_back(common);
        std::uint16_t shown_flags = 0;
        if (for_mark) {
            g.start = static_cast<std::uint32_t>(start);
            g.len = i == 0 ? static_cast<std::uint32_t>(end - start) : 0;
            g.ch = char_at(shaped, s.cluster);
            g.text_ch = g.ch;
            shown_flags = shown_mark_flags(shaped, shaped_glyphs, i);
            // No line ends inside a cluster of the shown text.
            if ((shown_flags & kClusterGoesOn) != 0) g.may_break = 0;
        } else if (replacement) {
            g.start = static_cast<std::uint32_t>(start);
            g.len = i == 0 ? static_cast<std::uint32_t>(end - start) : 0;
            g.ch = stretch_ch;
            g.text_ch = segment_digit(g.ch) ? replacement_first : g.ch;
        } else {
            const std::size_t at = start + s.cluster;
            g.start = static_cast<std::uint32_t>(at);
            if (i == 0 || shaped_glyphs[i - 1].cluster != s.cluster) {
                std::size_t next = end;
                for (std::size_t j = i + 1; j < n; ++j) {
                    if (shaped_glyphs[j].cluster > s.cluster) {
                        next = start + shaped_glyphs[j].cluster;
                        break;
                    }
                }
                g.len = static_cast<std::uint32_t>(next - at);
            }
            g.ch = char_at(text, at);
            g.text_ch = g.ch;
        }
        g.upright = upright_glyphs[i];
        if (g.upright) {
            g.advance = -s.y_advance * vk;
            g.dx = -s.y_offset * vk;
            g.dy = -(s.x_offset * hk);
            g.ascent = em.top * vk;
            g.descent = -em.bottom * vk;
        } else {
            g.advance = s.x_advance * hk;
            g.dx = s.x_offset * hk;
            g.dy = -(s.y_offset * vk);
            g.ascent = f.ascent * vk;
            g.descent = f.descent * vk;
        }
        if (i + 1 == n || shaped_glyphs[i + 1].cluster != s.cluster) g.advance += tracking;
        if (g.ch == 0x00AD) g.advance = 0;
        if (moves_marks && f.glyph_is_mark(s.glyph_id)) {
            g.dx += diacritic_x;
            g.dy -= diacritic_y;
        }
        g.glyph = s.glyph_id;
        // The shaper shows the mirrored form of a character it set right to left; the
        // paragraph's levels decide later which form stays.
        g.mirrored = s.rtl && !replacement && !g.upright && u_charMirror(static_cast<UChar32>(g.ch)) != static_cast<UChar32>(g.ch);
        g.shaper_flags = (s.safe_to_insert_tatweel ? kSafeToInsertTatweel : 0) | shown_flags;
    }
}

}  // namespace velmora_compose::shape
