#include "compose/flow/line_setting.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "compose/bidi.hpp"
#include "compose/flow/ruby.hpp"
#include "compose/flow/warichu.hpp"
#include "compose/breaker_items.hpp"
#include "compose/spacing.hpp"
#include "compose/tab_leader.hpp"
#include "doc/attrs/kinsoku.hpp"

namespace velmora_compose {

namespace setting_detail {

using velmora_doc::attrs::Align;
using velmora_doc::cjk::CharacterAlignment;
using velmora_doc::cjk::LeadingModel;

struct EmBox {
    double top = 0.0;
    double bottom = 0.0;
};

EmBox em_box_of(const shape::Glyph& g) {
    const double upm = g.face ? g.face->units_per_em : 1000.0;
    const double em = std::abs(g.y_scale) * upm;
    const double top = -em * g.ascent / std::max(g.ascent + g.descent, 1e-9);
    return {top, top + em};
}

bool is_word_space(const shape::Glyph& g) {
    return g.ch == U' ' || (g.ch >= 0x2002 && g.ch <= 0x200A) || (g.ch == 0x3000 && g.ideographic_space);
}

bool invisible_char(char32_t c) {
    switch (c) {
        case U'\t': case U'\n': case 0xE002: case 0xE003: case 0xE004: case 0xE005: case 0xE006: case 0xE009:
        case 0xE011: case 0xE012: case 0x00AD: case 0x2028: case 0x2060: return true;
        default: return false;
    }
}

// A shaped glyph placed at x on the line, at its own advance and scale.
PlacedGlyph placed_of(const shape::Glyph& g, double x) {
    PlacedGlyph p;
    p.extra = g.tcy;
    p.face = g.face;
    p.x = x;
    p.y = g.dy - g.baseline_shift;
    p.advance = g.advance;
    p.x_scale = g.x_scale;
    p.y_scale = g.y_scale;
    p.cluster = g.start;
    p.cluster_len = g.len;
    p.glyph = g.glyph;
    p.style = g.style;
    p.visible = !invisible_char(g.ch);
    p.upright = g.upright;
    return p;
}

bool justified_align(Align a) {
    return a == Align::LeftJustified || a == Align::CenterJustified || a == Align::RightJustified ||
           a == Align::FullyJustified;
}

// Optical-margin fractions at the line's start and end.
std::pair<double, double> hang_fractions(char32_t c) {
    switch (c) {
        case U'"': case U'\'': case 0xAB: case 0xBB: case 0x2018: case 0x2019: case 0x201A: case 0x201C:
        case 0x201D: case 0x201E: case 0x2039: case 0x203A: return {1.0, 1.0};
        case U',': case U'.': return {0.0, 1.0};
        case U'-': case 0xAD: case 0x2010: case 0x2011: return {0.75, 0.75};
        case 0x2013: case 0x2014: return {0.5, 0.5};
        case U':': case U';': return {0.0, 0.5};
        case U'*': return {0.3, 0.3};
        case U'!': case U'?': return {0.0, 0.2};
        case U'(': case U'[': case U'{': return {0.1, 0.0};
        case U')': case U']': case U'}': return {0.0, 0.1};
        case U'A': case U'T': case U'V': case U'W': case U'Y': case U'v': case U'w': case U'y': return {0.05, 0.05};
        case U'C': case U'G': case U'O': case U'Q': case U'c': case U'o': return {0.03, 0.03};
        default: return {0.0, 0.0};
    }
}

bool hangs_visibly(const shape::Glyph& g) {
    return g.advance > 0 && g.ch != U' ' && !(g.ch >= 0x2002 && g.ch <= 0x200A) &&
           !(g.ch == 0x3000 && g.ideographic_space);
}

// Arabic joining classes for kashida positions.
bool in_set_d(char32_t c) {
    return c == 0x0626 || c == 0x0628 || (c >= 0x062A && c <= 0x062E) || (c >= 0x0633 && c <= 0x063F) ||
           (c >= 0x0641 && c <= 0x0647) || (c >= 0x0649 && c <= 0x064A) || (c >= 0x066E && c <= 0x066F) ||
           (c >= 0x0678 && c <= 0x0687) || (c >= 0x069A && c <= 0x06BF) || c == 0x06C1 || c == 0x06CC ||
           c == 0x06CE || (c >= 0x06D0 && c <= 0x06D1) || (c >= 0x06FA && c <= 0x06FC);
}
bool in_set_r(char32_t c) {
    return (c >= 0x0622 && c <= 0x0625) || c == 0x0627 || c == 0x0629 || (c >= 0x062F && c <= 0x0632) ||
           c == 0x0648 || (c >= 0x0671 && c <= 0x0673) || (c >= 0x0675 && c <= 0x0677) ||
           (c >= 0x0688 && c <= 0x0699) || c == 0x06C0 || (c >= 0x06C3 && c <= 0x06CB) || c == 0x06CD ||
           c == 0x06CF || (c >= 0x06D2 && c <= 0x06D3);
}

bool face_has_tatweel(const shape::Glyph& g) { return g.face && g.face->covers(0x0640); }

// Kashida positions of a line: item index after which a kashida opens (the
// gap lies before the next item).
std::vector<std::size_t> kashida_positions(std::span<const shape::Glyph> items) {
    std::vector<std::size_t> out;
    std::optional<std::size_t> word_best;
    bool word_best_seen = false;
    const auto flush = [&] {
        if (word_best) out.push_back(*word_best);
        word_best.reset();
        word_best_seen = false;
    };
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        const shape::Glyph& a = items[i];
        const shape::Glyph& b = items[i + 1];
        if (is_word_space(a)) {
            flush();
            continue;
        }
        if (a.start == b.start) continue;
        // The shaper marks a cluster a tatweel may be put in front of: the two join there.
        const bool joins = (b.shaper_flags & shape::kSafeToInsertTatweel) != 0;
        if (!joins || !(a.face == b.face) || !face_has_tatweel(a)) continue;
        if (!in_set_d(a.ch) || !(in_set_d(b.ch) || in_set_r(b.ch))) continue;
        if (a.ch == 0x0644 && (b.ch == 0x0622 || b.ch == 0x0623 || b.ch == 0x0625 || b.ch == 0x0627)) continue;
        const bool preferred = a.ch >= 0x0633 && a.ch <= 0x0636;
        if (preferred || !word_best_seen) word_best = i;
        if (preferred) word_best_seen = true;
    }
    flush();
    return out;
}

}  // namespace setting_detail

LineMetrics line_metrics(std::span<const shape::Glyph> items, const PreparedPara& para) {
    using namespace setting_detail;
    LineMetrics m;
    if (items.empty()) {
        m.ascent = para.face.ascent;
        m.descent = para.face.descent;
        m.leading = std::max(para.leading, 0.0);
        m.typo_ascent = para.face.typo_ascent;
        m.em_top = para.face.em_top;
        m.cap_height = para.face.cap_height;
        m.x_height = para.face.x_height;
        return m;
    }
    std::size_t ref = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].size >= items[ref].size) ref = i;
    const EmBox ref_box = em_box_of(items[ref]);
    bool text_item = false;
    // The em top of the face of the glyph before, per em: the glyphs of a run share it.
    velmora_fonts::fontdb::FaceRef em_face;
    double face_em = 0.88;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const shape::Glyph& g = items[i];
        double align = 0.0;
        switch (g.char_alignment) {
            case CharacterAlignment::Baseline: break;
            case CharacterAlignment::EmTop: align = em_box_of(g).top - ref_box.top; break;
            case CharacterAlignment::EmCenter: {
                const EmBox box = em_box_of(g);
                align = 0.5 * (box.top + box.bottom - ref_box.top - ref_box.bottom);
                break;
            }
            case CharacterAlignment::EmBottom: align = em_box_of(g).bottom - ref_box.bottom; break;
            case CharacterAlignment::IcfTop: align = items[ref].ascent - g.ascent; break;
            case CharacterAlignment::IcfBottom: align = g.descent - items[ref].descent; break;
        }
        if (align != 0.0 || std::signbit(align)) {  // -0 too, which a baseline shift of -0 keeps
            m.shifts.resize(items.size());
            m.shifts[i] = align;
        }
        const double shift = align + g.baseline_shift;
        m.ascent = std::max(m.ascent, g.ascent + std::max(shift, 0.0));
        m.descent = std::max(m.descent, g.descent - std::min(shift, 0.0));
        m.leading = std::max(m.leading, g.leading);
        m.cap_height = std::max(m.cap_height, g.cap_height + std::max(shift, 0.0));
        m.x_height = std::max(m.x_height, g.x_height + std::max(shift, 0.0));
        if (!g.label) {
            text_item = true;
            m.typo_ascent = std::max(m.typo_ascent, g.typo_ascent + std::max(shift, 0.0));
            double em = 0.88;
            if (g.face) {
                if (!(g.face == em_face)) {
                    em_face = g.face;
                    face_em = g.face->em_box().top / g.face->units_per_em;
                    if (!std::isfinite(face_em)) face_em = 0.88;
                }
                em = face_em;
            }
            m.em_top = std::max(m.em_top, em * g.size + std::max(align, 0.0));
        }
    }
    if (!text_item) {
        m.typo_ascent = para.face.typo_ascent;
        m.em_top = para.face.em_top;
    }
    switch (items[ref].leading_model) {
        case LeadingModel::Roman: m.leading_offset = 0.0; break;
        case LeadingModel::AkiBelow: m.leading_offset = ref_box.bottom; break;
        case LeadingModel::AkiAbove: m.leading_offset = ref_box.top; break;
        case LeadingModel::Center:
        case LeadingModel::CenterDown: m.leading_offset = 0.5 * (ref_box.top + ref_box.bottom); break;
    }
    return m;
}

double first_baseline_offset(velmora_doc::item::FirstBaseline rule, const LineMetrics& line, bool vertical) {
    using velmora_doc::item::FirstBaseline;
    switch (rule) {
        case FirstBaseline::Ascent: return vertical ? line.ascent : line.typo_ascent;
        case FirstBaseline::CapHeight: return vertical ? 0.72 * line.ascent : line.cap_height;
        case FirstBaseline::Leading: return line.leading;
        case FirstBaseline::XHeight: return vertical ? 0.5 * line.ascent : line.x_height;
        case FirstBaseline::Fixed: return 0.0;
        case FirstBaseline::EmboxHeight: return vertical ? line.ascent : line.em_top;
    }
    return 0.0;
}

double snap_to_grid(double baseline, std::pair<double, double> grid) {
    return grid.first + grid.second * std::ceil((baseline - grid.first) / grid.second - 1e-6);
}

std::uint8_t hj_level(double word_space, double min, double max) {
    if (word_space >= min - 1e-6 && word_space <= max + 1e-6) return 0;
    const double excess =
        word_space > max ? word_space / std::max(max, 1e-6) : min / std::max(word_space, 1e-6);
    if (excess < 1.1) return 1;
    if (excess < 1.25) return 2;
    return 3;
}

// The most items of a line whose buffer is kept for the next line.
constexpr std::size_t kMostKeptLineItems = 4096;

// The buffers each thread keeps for setting one line after another.
struct LineRoom {
    std::vector<shape::Glyph> items;
    std::vector<double> extra;
    std::vector<double> scales;
    std::vector<double> kashida_before;
    std::vector<const velmora_doc::attrs::TabStop*> leaders;
    std::vector<std::size_t> spaces;
    std::vector<std::size_t> local;
    std::vector<std::size_t> item_of;
    ShareRoom shares;  // justification's
};
thread_local LineRoom line_setting_room;

void release_line_room() { line_setting_room = {}; }

namespace {

using namespace setting_detail;
using velmora_doc::attrs::ParaProps;

// One line being set: its items, what each gains (extra advance, scale), and
// where it starts and how wide it may run. The steps below each read and add to it.
struct LineWork {
    const LineGlyphsInput& in;
    const PreparedPara& para;
    const ParaProps& props;
    LineRoom& room;
    std::span<const shape::Glyph> para_items;
    std::span<const shape::Glyph> items;
    std::size_t n = 0;
    bool tabbed = false;
    double start_x = 0.0;
    double available = 0.0;
    double total = 0.0;  // the items' advances once the tabs are set
    std::optional<std::size_t> last_tab;
    bool tab_stops_justification = false;
    Align align = Align::Left;
    double offset = 0.0;  // where the items start after `start_x`
    std::vector<std::pair<std::size_t, double>> kashidas;  // item after which the gap opens, width
    std::vector<std::size_t> kashida_owner;                // the item in front of each gap
};

// Items of the line, with the hyphen when the break adds one. A line that
// changes its items (shifts them, sets a tab's advance or adds a hyphen)
// works on a copy in a buffer each thread keeps from one line to the next
// (one grown by a very long line is let go); the others read the
// paragraph's own. Adding no shift still makes a -0 shift +0, so a line
// holding one is copied as well.
void take_items(LineWork& w) {
    const LineGlyphsInput& in = w.in;
    const auto own = w.para_items.subspan(in.first, in.last - in.first);
    bool changed = in.hyphenated;
    for (std::size_t i = 0; i < own.size(); ++i) {
        const shape::Glyph& g = own[i];
        w.tabbed = w.tabbed || g.ch == U'\t' || g.ch == 0xE006;
        changed = changed || (i < in.shifts.size() && in.shifts[i] != 0.0) ||
                  (g.baseline_shift == 0.0 && std::signbit(g.baseline_shift));
    }
    w.items = own;
    if (changed || w.tabbed) {
        std::vector<shape::Glyph>& copy = w.room.items;
        copy.assign(own.begin(), own.end());
        std::vector<double> shifts(in.shifts.begin(), in.shifts.end());
        shifts.resize(copy.size(), 0.0);
        for (std::size_t i = 0; i < copy.size(); ++i) copy[i].baseline_shift += shifts[i];
        if (in.hyphenated && !copy.empty()) {
            shape::Glyph hyphen = copy.back();
            hyphen.start = copy.back().start + copy.back().len;
            hyphen.len = 0;
            hyphen.ch = hyphen.text_ch = U'-';
            hyphen.dx = hyphen.dy = 0;
            hyphen.tcy.reset();
            if (hyphen.face) {
                hyphen.glyph = shape::hyphen_glyph(*hyphen.face);
                hyphen.advance = shape::hyphen_advance(*hyphen.face) * hyphen.x_scale;
            }
            copy.push_back(hyphen);
        }
        w.items = copy;
    }
    w.n = w.items.size();
    w.room.extra.assign(w.n, 0.0);
    w.room.scales.assign(w.n, 1.0);
    w.room.leaders.assign(w.n, nullptr);
}

// Tabs, left to right: each tab's advance to its stop (a right-indent tab's
// to the line's end), and the leaders they draw. Only a copied line has tabs.
void set_tabs(LineWork& w) {
    const LineGlyphsInput& in = w.in;
    const ParaProps& props = w.props;
    double pen = 0.0;
    for (std::size_t i = 0; i < w.n; ++i) {
        shape::Glyph& g = w.room.items[i];
        if (g.ch == U'\t') {
            const double x = w.start_x - in.column_x0 + pen;
            const auto result = tab_advance(props.tabs, w.items.subspan(i + 1), props.left_indent, x);
            g.advance = result.advance;
            const velmora_doc::attrs::TabStop* stop = result.stop ? &props.tabs[*result.stop] : nullptr;
            if (stop && !stop->leader.empty()) w.room.leaders[i] = stop;
            w.last_tab = i;
            w.tab_stops_justification = stop && stop->align != velmora_doc::attrs::TabAlign::Left;
        } else if (g.ch == 0xE006) {
            double after = 0.0;
            for (std::size_t j = i + 1; j < w.n; ++j) after += w.items[j].advance;
            g.advance = std::max(0.0, w.available - pen - after);
            const double limit = in.start_x - in.column_x0 + w.available;
            const velmora_doc::attrs::TabStop* best = nullptr;
            for (const auto& stop : props.tabs)
                if (stop.position > limit && (!best || stop.position < best->position)) best = &stop;
            if (!best)
                for (const auto& stop : props.tabs)
                    if (!best || stop.position > best->position) best = &stop;
            if (best && !best->leader.empty()) w.room.leaders[i] = best;
            w.last_tab = i;
            w.tab_stops_justification = true;
        }
        pen += g.advance;
    }
}

// Hanging punctuation and hanging characters widen the line past its edges.
void hang(LineWork& w) {
    const ParaProps& props = w.props;
    if (!props.optical_margin && props.kinsoku_hang == velmora_doc::cjk::KinsokuHang::None) return;
    const auto items = w.items;
    double left_hang = 0.0;
    double right_hang = 0.0;
    double allowance = 0.0;
    const auto first_visible = std::find_if(items.begin(), items.end(), hangs_visibly);
    const auto last_visible = std::find_if(items.rbegin(), items.rend(), hangs_visibly);
    if (props.optical_margin && first_visible != items.end())
        left_hang = hang_fractions(first_visible->ch).first * first_visible->advance;
    if (props.optical_margin && last_visible != items.rend())
        right_hang = hang_fractions(last_visible->ch).second * last_visible->advance;
    if (props.kinsoku_hang != velmora_doc::cjk::KinsokuHang::None && last_visible != items.rend()) {
        allowance = last_visible->hang;
        if (props.kinsoku_hang == velmora_doc::cjk::KinsokuHang::Regular)
            allowance = std::min(allowance, std::max(w.total - w.available, 0.0));
    }
    w.start_x -= left_hang;
    w.available += left_hang + std::max(allowance, right_hang);
}

// Kashidas of a justified Arabic line after its last tab: the gaps they open
// take what they can of the free width, which is left for the spaces.
void open_kashidas(LineWork& w, std::size_t after_tab, double& free_width) {
    const auto positions = kashida_positions(w.items.subspan(after_tab));
    if (positions.empty()) return;
    double capacity = 0.0;
    for (std::size_t p : positions) capacity += 1.5 * w.items[after_tab + p].size;
    const double each = std::min(free_width, capacity) / static_cast<double>(positions.size());
    for (std::size_t p : positions) w.kashidas.emplace_back(after_tab + p, each);
    free_width -= each * static_cast<double>(positions.size());
}

// Spreads `width` evenly over the gaps between the character clusters of the
// items from `first` (never inside a cluster); answers whether there was a gap.
bool spread_between_clusters(LineWork& w, std::size_t first, double width) {
    std::size_t gaps = 0;
    for (std::size_t i = first; i + 1 < w.n; ++i) gaps += shape::same_cluster(w.items[i], w.items[i + 1]) ? 0 : 1;
    if (gaps == 0) return false;
    const double share = width / static_cast<double>(gaps);
    for (std::size_t i = first; i + 1 < w.n; ++i)
        if (!shape::same_cluster(w.items[i], w.items[i + 1])) w.room.extra[i] += share;
    return true;
}

// A line of a script written without word spaces (Thai, Lao, Khmer, Burmese)
// opens its free width at the word breaks the dictionary found, each as far as
// a word space could grow, and what is left between its clusters. Answers
// whether the items from `first` hold such a word break.
bool spread_at_word_breaks(LineWork& w, std::size_t first, double free_width) {
    std::vector<std::size_t>& breaks = w.room.local;
    breaks.clear();
    for (std::size_t i = first; i + 1 < w.n; ++i)
        if (breaker::word_break_after(w.items[i])) breaks.push_back(i);
    if (breaks.empty()) return false;
    const double each = free_width / static_cast<double>(breaks.size());
    double left = free_width;
    for (std::size_t i : breaks) {
        const double opened = std::min(each, w.items[i].space_width * std::max(w.props.word_space_max, 0.0));
        w.room.extra[i] += opened;
        left -= opened;
    }
    if (left > 1e-9) spread_between_clusters(w, first, left);
    return true;
}

// Justification and alignment: the free width shared among the word spaces
// after the last tab (or the words and clusters of a line without spaces), or
// the line moved by its alignment.
void justify(LineWork& w) {
    const LineGlyphsInput& in = w.in;
    const ParaProps& props = w.props;
    const std::size_t n = w.n;
    Align align = props.align;
    if (align == Align::TowardsSpine) align = in.left_page ? Align::Right : Align::Left;
    if (align == Align::AwayFromSpine) align = in.left_page ? Align::Left : Align::Right;
    w.align = align;
    const bool justify_kind = justified_align(align);
    const bool justified =
        justify_kind && !w.tab_stops_justification &&
        ((!in.last_line && !in.ends_with_break) || align == Align::FullyJustified);
    double free_width = w.available - w.total;
    const std::size_t after_tab = w.last_tab ? *w.last_tab + 1 : 0;
    if (justified && free_width > 0 && props.kashidas && props.arabic_justification != "DefaultJustification")
        open_kashidas(w, after_tab, free_width);

    std::vector<double>& extra = w.room.extra;
    std::vector<double>& scales = w.room.scales;
    std::vector<std::size_t>& spaces = w.room.spaces;
    spaces.clear();
    for (std::size_t i = after_tab; i < n; ++i)
        if (is_word_space(w.items[i])) spaces.push_back(i);
    bool distributed = false;
    bool single_word = false;
    const bool compress_only = !justified && justify_kind && !w.tab_stops_justification && free_width < 0;
    if ((justified || compress_only) && !spaces.empty()) {
        const auto span_items = w.items.subspan(after_tab);
        std::vector<std::size_t>& local = w.room.local;
        local.resize(spaces.size());
        for (std::size_t k = 0; k < spaces.size(); ++k) local[k] = spaces[k] - after_tab;
        distribute(span_items, local, props, free_width, std::span(extra).subspan(after_tab),
                   std::span(scales).subspan(after_tab), w.room.shares);
        distributed = true;
    } else if (justified && spaces.empty() && n - after_tab > 1 && !in.last_line && !in.ends_with_break) {
        if (free_width < 0) {
            distribute(w.items.subspan(after_tab), {}, props, free_width, std::span(extra).subspan(after_tab),
                       std::span(scales).subspan(after_tab), w.room.shares);
            distributed = true;
        } else if (spread_at_word_breaks(w, after_tab, free_width)) {
            distributed = true;
        } else {
            single_word = true;
            switch (props.single_word_justify) {
                case Align::Center:
                case Align::Right: {
                    const double move = props.single_word_justify == Align::Center ? 0.5 * free_width : free_width;
                    if (w.last_tab) extra[*w.last_tab] += move;
                    else w.offset = move;
                    break;
                }
                case Align::FullyJustified: single_word = spread_between_clusters(w, after_tab, free_width); break;
                default: break;
            }
        }
    }
    if (!distributed && !single_word) {
        if (align == Align::Center || align == Align::CenterJustified) w.offset = std::max(free_width * 0.5, 0.0);
        else if (align == Align::Right || align == Align::RightJustified) w.offset = std::max(free_width, 0.0);
    }
}

// The word-space ratio: the line's word spaces as set, against their natural width.
double word_space_ratio(const LineWork& w) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i : w.room.spaces) {
        const auto& g = w.items[i];
        if ((g.ch == U' ' || g.ch == 0xA0) && g.space_width > 0) {
            sum += (g.advance + w.room.extra[i]) / g.space_width;
            ++count;
        }
    }
    return count ? sum / static_cast<double>(count) : 1.0;
}

// The items placed left to right with what they gained, the kashida gaps
// opened; answers where the pen ends.
double place_items(LineWork& w, std::vector<PlacedGlyph>& placed) {
    const std::size_t n = w.n;
    const auto items = w.items;
    std::vector<double>& extra = w.room.extra;
    const std::vector<double>& scales = w.room.scales;
    placed.reserve(n + 4);
    std::vector<double>& kashida_before = w.room.kashida_before;  // gap opened in front of item i
    kashida_before.assign(n, 0.0);
    // The gap of a kashida position lies between the two joined letters as they are seen. Left to
    // right, that is in front of the item after the position, which moves right to open it. Right
    // to left, the letter before the position stands to the right of the one after it once the
    // line is reordered, so the gap opens in front of the first item of that letter's cluster.
    const auto gap_owner = [&](std::size_t after) {
        if (!w.para.has_rtl) return after + 1;
        const std::size_t at = bidi::bidi_start(items[after]);
        if (at >= w.para.levels.size() || (w.para.levels[at] & 1) == 0) return after + 1;
        std::size_t first = after;
        while (first > 0 && items[first - 1].start == items[after].start) --first;
        return first;
    };
    w.kashida_owner.reserve(w.kashidas.size());
    for (const auto& [after, width] : w.kashidas) {
        w.kashida_owner.push_back(after + 1 < n ? gap_owner(after) : n);
        if (after + 1 < n) {
            kashida_before[w.kashida_owner.back()] += width;
            extra[w.kashida_owner.back()] += width;
        }
    }
    double pen = w.start_x + w.offset;
    std::vector<std::size_t>& item_of = w.room.item_of;
    item_of.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const shape::Glyph& g = items[i];
        PlacedGlyph p = placed_of(g, pen + g.dx * scales[i]);
        p.advance = extra[i] + g.advance * scales[i];
        if (kashida_before[i] > 0) {
            p.x += kashida_before[i];
            p.advance -= kashida_before[i];
        }
        p.x_scale = g.x_scale * scales[i];
        item_of[i] = placed.size();
        placed.push_back(p);
        pen += extra[i] + g.advance * scales[i];
    }
    return pen;
}

// Bidirectional order: the clusters of the line regrouped by their
// embedding levels, highest first, and moved to their visual places.
void reorder(const LineWork& w, std::vector<PlacedGlyph>& placed) {
    const std::size_t n = w.n;
    const auto items = w.items;
    const std::vector<double>& scales = w.room.scales;
    const std::vector<double>& kashida_before = w.room.kashida_before;
    const std::vector<std::size_t>& item_of = w.room.item_of;
    struct Group {
        std::size_t first = 0;
        std::size_t last = 0;
        std::uint8_t level = 0;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < n; ++i) {
        if (!groups.empty() && items[groups.back().first].start == items[i].start) {
            groups.back().last = i + 1;
            continue;
        }
        const std::size_t at = bidi::bidi_start(items[i]);
        const std::uint8_t level = at < w.para.levels.size() ? w.para.levels[at] : 0;
        groups.push_back({i, i + 1, level});
    }
    std::vector<std::size_t> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    std::uint8_t highest = 0;
    std::uint8_t lowest_odd = 255;
    for (const Group& g : groups) {
        highest = std::max(highest, g.level);
        if (g.level & 1) lowest_odd = std::min(lowest_odd, g.level);
    }
    for (int level = highest; level >= lowest_odd && level > 0; --level) {
        for (std::size_t i = 0; i < order.size();) {
            if (groups[order[i]].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && groups[order[j]].level >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    double visual = w.start_x + w.offset;
    for (std::size_t k : order) {
        const Group& g = groups[k];
        const double logical = placed[item_of[g.first]].x - items[g.first].dx * scales[g.first] -
                               kashida_before[g.first];
        double width = 0.0;
        for (std::size_t i = g.first; i < g.last; ++i) width += placed[item_of[i]].advance + kashida_before[i];
        const double move = visual - logical;
        for (std::size_t i = g.first; i < g.last; ++i) {
            placed[item_of[i]].x += move;
            placed[item_of[i]].rtl = (g.level & 1) != 0;
        }
        visual += width;
    }
}

// Tatweels drawn in the kashida gaps, stretched to fill them.
void fill_kashidas(const LineWork& w, std::vector<PlacedGlyph>& placed) {
    for (std::size_t k = 0; k < w.kashidas.size(); ++k) {
        const std::size_t owner = w.kashida_owner[k];
        const double width = w.kashidas[k].second;
        if (owner >= w.n) continue;
        const shape::Glyph& g = w.items[owner];
        if (!g.face || !g.face->covers(0x0640)) continue;
        const std::uint32_t tatweel = g.face->glyph_for(0x0640);
        double natural = g.face->advance(tatweel);
        if (!(natural > 0)) natural = 0.5 * g.face->units_per_em;
        natural *= g.x_scale;
        if (!(natural > 0)) continue;
        const double gap_start = placed[w.room.item_of[owner]].x - width;
        PlacedGlyph t;
        t.face = g.face;
        t.x = gap_start - 0.2;
        t.y = -g.baseline_shift;
        t.x_scale = g.x_scale * (width + 0.4) / natural;
        t.y_scale = g.y_scale;
        t.cluster = g.start;
        t.cluster_len = 0;
        t.glyph = tatweel;
        t.style = g.style;
        t.advance = 0;
        t.visible = !invisible_char(g.ch);
        placed.push_back(t);
    }
}

// Trailing word spaces the breaker left between this line and the next, set
// invisibly after the text of a left-to-right line.
void trailing_spaces(const LineWork& w, double text_end_x, std::vector<PlacedGlyph>& placed) {
    double x = text_end_x;
    for (std::size_t i = w.in.last; i < w.in.next && i < w.para_items.size(); ++i) {
        const shape::Glyph& g = w.para_items[i];
        if (!is_word_space(g)) continue;
        PlacedGlyph p = placed_of(g, x + g.dx);
        p.extra.reset();
        p.visible = false;
        placed.push_back(p);
        x += g.advance;
    }
}

// The drop cap, in front of the line's glyphs, and the box it takes.
void place_drop_cap(const LineWork& w, bool rtl_para, LineGlyphs& out) {
    const LineGlyphsInput& in = w.in;
    const DropCap& cap = *w.para.drop_cap;
    const double cap_x = rtl_para ? in.line_x1 - w.props.right_indent - cap.width
                                  : in.line_x0 + w.props.left_indent - cap.left_shift;
    std::vector<PlacedGlyph> front;
    double cap_pen = cap_x;
    for (const shape::Glyph& g : cap.glyphs) {
        PlacedGlyph p = placed_of(g, rtl_para ? (2 * cap_x + cap.width - cap_pen - g.advance) + g.dx : cap_pen + g.dx);
        p.y += cap.depth;
        p.rtl = rtl_para;
        front.push_back(p);
        cap_pen += g.advance;
    }
    out.glyphs.insert(out.glyphs.begin(), front.begin(), front.end());
    out.drop_cap = DropCapBox{{cap_x, in.baseline - in.ascent, cap_x + cap.width, in.baseline + cap.depth + in.descent},
                              static_cast<std::size_t>(static_cast<std::int64_t>(cap.end) + in.offset_shift),
                              in.baseline + cap.depth};
}

}  // namespace

LineGlyphs set_line_glyphs(const LineGlyphsInput& in) {
    LineGlyphs out;
    set_line_glyphs(in, out);
    return out;
}

void set_line_glyphs(const LineGlyphsInput& in, LineGlyphs& out) {
    const PreparedPara& para = *in.para;
    out.glyphs.clear();
    out.text_end_x = 0.0;
    out.word_space = 1.0;
    out.drop_cap.reset();

    // The lists of the line's items are kept in the thread's room, as its copied items are.
    LineRoom& room = line_setting_room;
    struct ReleaseLineRoom {
        LineRoom& room;
        ~ReleaseLineRoom() {
            // (The shares are at most one a glyph of the line, as `extra` is.)
            if (room.items.capacity() > kMostKeptLineItems || room.extra.capacity() > kMostKeptLineItems) room = {};
        }
    } keep_or_release{room};
    LineWork w{in, para, para.props, room, in.items.empty() ? std::span<const shape::Glyph>(para.items) : in.items};
    w.start_x = in.start_x;
    w.available = in.available;
    take_items(w);
    if (w.tabbed) set_tabs(w);
    for (const auto& g : w.items) w.total += g.advance;
    hang(w);
    justify(w);
    out.word_space = word_space_ratio(w);

    std::vector<PlacedGlyph>& placed = out.glyphs;
    out.text_end_x = place_items(w, placed);
    // Warichu runs set as stacked blocks; the rest of the line moves along.
    out.text_end_x += warichu::place(para.styles, placed);
    if (para.has_rtl && w.n > 0) reorder(w, placed);
    // Tab leaders.
    for (std::size_t i = 0; i < w.n; ++i)
        if (room.leaders[i]) tab_leader(room.leaders[i]->leader, w.items[i], placed[room.item_of[i]], in.column_x0, placed);
    fill_kashidas(w, placed);
    const bool rtl_para = para.props.direction == velmora_doc::attrs::TextDirection::RightToLeft;
    const bool rtl_line = std::any_of(placed.begin(), placed.end(), [](const PlacedGlyph& p) { return p.rtl; });
    if (!rtl_para && !rtl_line) trailing_spaces(w, out.text_end_x, placed);
    if (in.with_drop_cap && para.drop_cap) place_drop_cap(w, rtl_para, out);
    // Ruby and emphasis marks over their base glyphs.
    if (in.fonts) ruby::annotate(*in.fonts, para.styles, placed, in.vertical);

    // Run styles and text offsets as the story has them now.
    for (PlacedGlyph& p : placed) {
        if (p.style < in.style_map.size()) p.style = in.style_map[p.style];
        p.cluster = static_cast<std::uint32_t>(static_cast<std::int64_t>(p.cluster) + in.offset_shift);
    }
}

MeasuredLine broken_line(std::size_t n, std::size_t from, std::span<const breaker::Break> breaks, std::size_t b) {
    MeasuredLine line;
    // A line of nothing but spaces may end before it starts once they are left out.
    line.first = std::min<std::size_t>(from + breaks[b].start, n);
    line.last = std::clamp<std::size_t>(from + breaks[b].end, line.first, n);
    line.next = std::clamp<std::size_t>(from + breaks[b].next, line.last, n);
    line.hyphenated = breaks[b].hyphen;
    line.last_line = b + 1 == breaks.size() && line.next >= n;
    return line;
}

LineGlyphsInput measured_line_input(const PreparedPara& para, const MeasuredLine& measured, double x0, double x1,
                                    double left, double right, bool left_page, bool vertical) {
    LineGlyphsInput input;
    input.para = &para;
    input.first = measured.first;
    input.last = measured.last;
    input.next = measured.next;
    input.hyphenated = measured.hyphenated;
    input.last_line = measured.last_line;
    input.ends_with_break = measured.last > measured.first && is_break_mark(para.items[measured.last - 1].ch);
    input.left_page = left_page;
    input.start_x = x0 + left;
    input.available = (x1 - right) - (x0 + left);
    input.column_x0 = x0;
    input.line_x0 = x0;
    input.line_x1 = x1;
    input.ascent = measured.metrics.ascent;
    input.descent = measured.metrics.descent;
    input.shifts = measured.metrics.shifts;
    input.vertical = vertical;
    return input;
}

MeasuredLine measured_line(const PreparedPara& para, std::size_t from, std::span<const breaker::Break> breaks,
                           std::size_t b) {
    MeasuredLine line = broken_line(para.items.size(), from, breaks, b);
    line.metrics = line_metrics(std::span<const shape::Glyph>(para.items).subspan(line.first, line.last - line.first), para);
    return line;
}

}  // namespace velmora_compose
