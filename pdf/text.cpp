// Composed text on PDF pages: frames (backgrounds, tables, rules, runs and
// footnotes), glyph runs with their fonts, paints and the text they stand
// for, and the structure tree made from the marks the runs left.
#include "pdf/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/threads.hpp"
#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/path_text.hpp"
#include "doc/document/document.hpp"
#include "fonts/color_bitmap.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"
#include "pdf/export.hpp"

namespace velmora_pdf::text {

using velmora_compose::PlacedGlyph;
using velmora_geom::Rect;

std::vector<std::pair<Rule, Rect>> text_rules(const velmora_compose::ComposedStory& story,
                                              const velmora_compose::FrameText& frame, bool underlines) {
    std::vector<std::pair<Rule, Rect>> out;
    for (const velmora_compose::Line& line : frame.lines) {
        for (const PlacedGlyph& g : line.glyphs) {
            if (!g.visible || g.style >= story.styles.size()) continue;
            const velmora_compose::RunStyle& s = story.styles[g.style];
            if (underlines ? !s.underline : !s.strikethrough) continue;
            const Rule rule = underlines ? Rule{s.underline_color, s.underline_offset, s.underline_weight, s.underline_tint}
                                         : Rule{s.strike_color, s.strike_offset, s.strike_weight, s.strike_tint};
            // Warichu lines carry their rules with them.
            const double y = line.baseline + (s.warichu ? g.y : 0.0) + rule.offset;
            const Rect rect{g.x, y - rule.weight / 2.0, g.x + g.advance, y + rule.weight / 2.0};
            if (!out.empty()) {
                auto& [last_rule, last] = out.back();
                if (last_rule == rule && std::abs(last.y0 - rect.y0) < 1e-6 && std::abs(last.x1 - g.x) <= 0.5) {
                    last.x1 = rect.x1;
                    continue;
                }
            }
            out.emplace_back(rule, rect);
        }
    }
    return out;
}

std::optional<Rect> lines_area(const velmora_compose::FrameText& frame) {
    std::optional<Rect> out;
    for (const velmora_compose::Line& line : frame.lines) {
        if (line.glyphs.empty()) continue;
        const double p = std::max(line.ascent, 1.0);
        double left = INFINITY;
        double right = -INFINITY;
        for (const PlacedGlyph& g : line.glyphs) {
            left = std::min(left, g.x);
            right = std::max(right, g.x + std::max(g.advance, 0.0));
        }
        double bottom = line.baseline + std::max(line.descent, 0.0);
        if (line.drop_cap) bottom = std::max(bottom, line.drop_cap->rect.y1);
        const Rect r{left - p, line.baseline - line.ascent - p, std::max(line.x0, right) + p, bottom + p};
        out = out ? out->union_with(r) : r;
    }
    return out;
}

velmora_geom::BezierPath glyph_outlines(double font_size, std::span<const PlacedGlyph> glyphs) {
    velmora_geom::BezierPath out;
    if (glyphs.empty() || !glyphs.front().face) return out;
    const PlacedGlyph& g0 = glyphs.front();
    const double scale = font_size / std::max(g0.face->units_per_em, 1.0);
    const double r = g0.y_scale != 0.0 ? g0.x_scale / g0.y_scale : 1.0;
    auto& db = velmora_fonts::fontdb::FontDb::global();
    for (const PlacedGlyph& g : glyphs) {
        if (!g.face) continue;
        const auto outline = db.outline(*g.face, g.glyph);
        if (!outline || outline->empty()) continue;
        const velmora_geom::Affine xf{{scale, 0.0, 0.0, scale, (g.x - g0.x) / (r != 0.0 ? r : 1.0), 0.0}};
        out.extend(outline->transformed(xf));
    }
    return out;
}

}  // namespace velmora_pdf::text

namespace velmora_pdf::export_ {

namespace {

using velmora_compose::PlacedGlyph;
using velmora_geom::Affine;
using velmora_geom::Rect;

tovel_pdf::Transform text_writer_transform(const Affine& a) {
    const auto& c = a.c;
    return tovel_pdf::Transform::from_row(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                          static_cast<float>(c[3]), static_cast<float>(c[4]), static_cast<float>(c[5]));
}

bool holds_marker_char(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = base::utf8::decode(text, at);
        if (c >= 0xE000 && c <= 0xE1FF) return true;
    }
    return false;
}

// The story text a missing glyph stands for; empty when its cluster is not a
// whole range of the text or holds paragraph markers.
std::string_view missing_glyph_text(std::string_view text, const PlacedGlyph& g) {
    const std::size_t cs = g.cluster;
    const std::size_t ce = cs + g.cluster_len;
    if (g.cluster_len == 0 || ce > text.size() || !base::utf8::is_boundary(text, cs) ||
        !base::utf8::is_boundary(text, ce)) {
        return {};
    }
    const std::string_view range = text.substr(cs, ce - cs);
    return holds_marker_char(range) ? std::string_view() : range;
}

// Whether the story text of some glyph holds a character other than white space.
bool shows_characters(std::string_view text, std::span<const PlacedGlyph> glyphs) {
    for (const PlacedGlyph& g : glyphs) {
        const std::size_t from = std::min<std::size_t>(g.cluster, text.size());
        const std::string_view range = text.substr(from, std::min<std::size_t>(g.cluster_len, text.size() - from));
        if (!base::utf8::trim_white_space(range).empty()) return true;
    }
    return false;
}

tovel_pdf::Stroke table_rule_stroke(const velmora_compose::table::StrokeSeg& seg, tovel_pdf::Paint paint) {
    using velmora_doc::item::StrokeType;
    tovel_pdf::Stroke s{std::move(paint)};
    s.width = static_cast<float>(seg.weight);
    s.miter_limit = 10.0f;
    s.join = tovel_pdf::LineJoin::Miter;
    s.cap = tovel_pdf::LineCap::Square;
    if (const auto* dashed = seg.kind.get_if<StrokeType::Dashed>()) {
        std::vector<float> pattern;
        for (const double v : dashed->pattern) pattern.push_back(static_cast<float>(std::max(v, 0.0)));
        if (pattern.size() % 2 == 1) {
            const std::vector<float> once = pattern;
            pattern.insert(pattern.end(), once.begin(), once.end());
        }
        if (std::any_of(pattern.begin(), pattern.end(), [](float v) { return v > 0.0f; })) {
            s.cap = tovel_pdf::LineCap::Butt;
            s.dash = tovel_pdf::Dash{std::move(pattern), 0.0f};
        }
    } else if (seg.kind.get_if<StrokeType::Dotted>() != nullptr) {
        s.cap = tovel_pdf::LineCap::Round;
        s.dash = tovel_pdf::Dash{{0.0f, static_cast<float>(2.0 * seg.weight)}, 0.0f};
    }
    return s;
}

// Splits glyphs [from, glyphs.size()) of a line into the runs the writer
// draws, appended to `runs`: glyphs of one face, style, scale and baseline
// shift (a missing glyph alone), skipping the hidden ones; in vertical text a
// turned glyph is a run of its own.
void split_runs(const std::vector<PlacedGlyph>& glyphs, std::size_t from, bool vertical, double baseline,
                std::vector<PreparedRun>& runs) {
    std::size_t i = from;
    while (i < glyphs.size()) {
        const PlacedGlyph& g = glyphs[i];
        if (!g.visible || g.x_scale <= 0.0 || g.y_scale <= 0.0 || !g.face) {
            ++i;
            continue;
        }
        if (vertical) {
            if (std::optional<Affine> xf = velmora_compose::vertical_xf(g, baseline)) {
                PreparedRun& run = runs.emplace_back();
                run.begin = static_cast<std::uint32_t>(i);
                run.end = static_cast<std::uint32_t>(i + 1);
                run.turned = *xf;
                ++i;
                continue;
            }
        }
        std::size_t j = i + 1;
        if (g.glyph != 0) {
            while (j < glyphs.size()) {
                const PlacedGlyph& h = glyphs[j];
                if (!h.visible || h.glyph == 0 || !h.face || h.face->id != g.face->id || h.style != g.style ||
                    std::abs(h.x_scale - g.x_scale) >= 1e-9 || std::abs(h.y_scale - g.y_scale) >= 1e-9 ||
                    std::abs(h.y - g.y) >= 1e-6) {
                    break;
                }
                if (vertical && (h.upright || h.extra)) break;
                ++j;
            }
        }
        PreparedRun& run = runs.emplace_back();
        run.begin = static_cast<std::uint32_t>(i);
        run.end = static_cast<std::uint32_t>(j);
        i = j;
    }
}

// Right to left, the gap a kashida (or letter spacing) opens between two
// letters of a word counted, for readers, in the letter after it (whose text
// box then reaches the letter before): readers that part words at gaps read
// the word whole. `writer`: the run's writer glyphs; `k`: points to font-size units.
void bridge_gaps_in_words(std::span<const PlacedGlyph> placed, std::string_view text, double k,
                          std::span<tovel_pdf::Glyph> writer) {
    const auto is_space = [&](const PlacedGlyph& g) {
        if (g.cluster >= text.size()) return false;
        std::size_t at = g.cluster;
        const char32_t c = base::utf8::decode(text, at);
        return c == U' ' || c == U'\t' || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000;
    };
    std::optional<std::size_t> before;  // the last letter with an advance
    for (std::size_t i = 0; i < placed.size() && i < writer.size(); ++i) {
        const PlacedGlyph& g = placed[i];
        if (!g.rtl || g.cluster_len == 0 || is_space(g)) {
            before.reset();
            continue;
        }
        if (!(g.advance > 0.0)) continue;
        if (before && placed[*before].cluster != g.cluster) {
            const double gap = placed[*before].x - (g.x + g.advance);
            if (gap > 0.05 * std::abs(g.advance) && std::isfinite(gap)) writer[i].reader_space = static_cast<float>(gap * k);
        }
        before = i;
    }
}

// The text a run of glyphs stands for and its glyphs as the writer takes
// them, appended to `run_text` and `writer_glyphs`: each glyph's range of that
// text (its story text where its cluster is a whole range of it, else the
// character its face maps to it), counted from where the run's text starts,
// and its advance to the next glyph in units of the font size.
void writer_run(std::span<const PlacedGlyph> glyphs, const GlyphChars& chars, std::string_view text,
                std::string& run_text, std::vector<tovel_pdf::Glyph>& writer_glyphs) {
    const PlacedGlyph& g0 = glyphs.front();
    const double size = g0.face->units_per_em * g0.y_scale;
    const double r = g0.x_scale / g0.y_scale;
    const std::size_t text_base = run_text.size();
    const auto text_size = [&] { return static_cast<std::uint32_t>(run_text.size() - text_base); };
    bool previous_from_story = false;
    const double k = 1.0 / (r * size);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const PlacedGlyph& g = glyphs[i];
        std::uint32_t start = text_size();
        std::uint32_t end = start;
        bool from_story = false;
        const std::size_t cs = g.cluster;
        const std::size_t ce = cs + g.cluster_len;
        const char32_t mapped = g.glyph < chars.size() ? chars[g.glyph] : kNoChar;
        if (g.cluster_len == 0 && mapped == 0x0640) {
            // A kashida fill stretches its neighbours and stands for no text: it reads as nothing.
        } else if (g.cluster_len == 0 && i > 0 && previous_from_story && g.cluster == glyphs[i - 1].cluster) {
            start = writer_glyphs.back().text_start;
            end = writer_glyphs.back().text_end;
            from_story = true;
        } else if (g.cluster_len > 0 && ce <= text.size() && base::utf8::is_boundary(text, cs) &&
                   base::utf8::is_boundary(text, ce) && !holds_marker_char(text.substr(cs, ce - cs))) {
            run_text.append(text.substr(cs, ce - cs));
            end = text_size();
            from_story = true;
        } else if (mapped != kNoChar) {
            base::utf8::append(run_text, mapped);
            end = text_size();
        } else if (i == 0) {
            base::utf8::append(run_text, U'\uFFFD');
            end = text_size();
        } else {
            start = writer_glyphs.back().text_start;
            end = writer_glyphs.back().text_end;
        }
        previous_from_story = from_story;
        // The advance: to the next glyph, the last one its own.
        const double advance = i + 1 < glyphs.size() ? (glyphs[i + 1].x - g.x) * k : g.advance * k;
        writer_glyphs.push_back({static_cast<std::uint16_t>(std::min<std::uint32_t>(g.glyph, 0xFFFF)), start, end,
                                 static_cast<float>(advance)});
    }
    if (g0.rtl) bridge_gaps_in_words(glyphs, text, k, std::span(writer_glyphs).subspan(writer_glyphs.size() - glyphs.size()));
}

// The presentation form of the lam-alef ligature `letters` (lam and an
// alef) spell; 0 for any other text.
char32_t lam_alef_form(std::string_view letters) {
    std::size_t at = 0;
    if (letters.empty() || base::utf8::decode(letters, at) != 0x0644 || at >= letters.size()) return 0;
    const char32_t alef = base::utf8::decode(letters, at);
    if (at != letters.size()) return 0;
    switch (alef) {
        case 0x0622: return 0xFEF5;
        case 0x0623: return 0xFEF7;
        case 0x0625: return 0xFEF9;
        case 0x0627: return 0xFEFB;
        default: return 0;
    }
}

// A stretch [first, end) of a run's writer glyphs whose text the setting
// changed, and the text it stands for.
struct ChangedText {
    std::size_t first = 0;
    std::size_t end = 0;
    std::string text;
};

// The stretches of a run's writer glyphs written standing for a text other
// than theirs: right to left, each lam-alef ligature, as its presentation form
// (one glyph, or a lam and an alef drawn as a pair, crossed, the alef on the
// lam's right); and each hyphen the composer added at a line's end, as the
// soft hyphen it stands for. `story` is the text the glyphs' clusters index.
std::vector<ChangedText> changed_texts(std::span<const PlacedGlyph> placed, std::span<const tovel_pdf::Glyph> glyphs,
                                       std::string_view text, std::string_view story) {
    std::vector<ChangedText> out;
    const auto range_of = [&](std::size_t i) {
        const tovel_pdf::Glyph& g = glyphs[i];
        return g.text_end > g.text_start && g.text_end <= text.size()
                   ? text.substr(g.text_start, g.text_end - g.text_start)
                   : std::string_view();
    };
    const auto as_text = [](char32_t c) {
        std::string out;
        base::utf8::append(out, c);
        return out;
    };
    const std::size_t n = std::min(placed.size(), glyphs.size());
    for (std::size_t i = 0; i < n; ++i) {
        const PlacedGlyph& g = placed[i];
        if (g.cluster_len == 0) {
            // An added hyphen stands in front of the next line's text, in no cluster of its own
            // (a leader's glyphs share the tab's).
            const std::string_view shown = range_of(i);
            const bool hyphen = shown == "-" || shown == "\u2010";
            const bool own_place = (i == 0 || placed[i - 1].cluster != g.cluster) && g.cluster < story.size() &&
                                   story[g.cluster] != '\t';
            if (hyphen && own_place) out.push_back({i, i + 1, "\u00AD"});
            continue;
        }
        if (!g.rtl) continue;
        const std::string_view here = range_of(i);
        std::size_t end = i + 1;
        while (end < n && placed[end].cluster == g.cluster) ++end;
        if (const char32_t form = lam_alef_form(here)) {
            out.push_back({i, end, as_text(form)});
        } else if (here == "\u0644" && end < n && placed[end].cluster_len > 0) {
            std::size_t after = end + 1;
            while (after < n && placed[after].cluster == placed[end].cluster) ++after;
            const std::string pair = std::string(here).append(range_of(end));
            if (const char32_t form = lam_alef_form(pair)) out.push_back({i, after, as_text(form)});
        }
        if (!out.empty() && out.back().first == i) i = out.back().end - 1;
    }
    return out;
}

// Draws a run's writer glyphs, those whose text the setting changed standing
// for their real text. (Right to left, readers lay the characters that glyphs
// drawn together stand for from left to right, turning a lam-alef round and
// parting its word: its presentation form, one character, keeps it whole.) A
// run of kashida fills alone (tatweels drawn over the gaps they stretch,
// standing for no text) is written standing for nothing, so that no reader
// makes up a character for them.
bool kashida_fills(std::span<const PlacedGlyph> placed, std::span<const tovel_pdf::Glyph> glyphs) {
    return !glyphs.empty() && placed.size() == glyphs.size() &&
           std::all_of(placed.begin(), placed.end(), [](const PlacedGlyph& g) { return g.cluster_len == 0; }) &&
           std::all_of(glyphs.begin(), glyphs.end(), [](const tovel_pdf::Glyph& g) { return g.text_start == g.text_end; });
}

// Whether a run's writer glyphs are drawn as they stand: no stretch of them stands for another text.
bool plain_run(std::span<const PlacedGlyph> placed, std::span<const tovel_pdf::Glyph> glyphs, std::string_view text,
               std::string_view story) {
    return !kashida_fills(placed, glyphs) && changed_texts(placed, glyphs, text, story).empty();
}

// `plain`: the run is known to be plain (`plain_run`), as the frames set out ahead tell.
void draw_run_glyphs(tovel_pdf::Surface& surface, std::span<const PlacedGlyph> placed,
                     std::span<const tovel_pdf::Glyph> glyphs, const tovel_pdf::FontRef& font, std::string_view text,
                     float size, std::string_view story, bool plain) {
    if (plain) {
        surface.draw_glyphs({0.0f, 0.0f}, glyphs, font, text, size);
        return;
    }
    if (kashida_fills(placed, glyphs)) {
        surface.draw_glyphs_as({0.0f, 0.0f}, glyphs, font, text, size, {});
        return;
    }
    const std::vector<ChangedText> changed = changed_texts(placed, glyphs, text, story);
    if (changed.empty()) {
        surface.draw_glyphs({0.0f, 0.0f}, glyphs, font, text, size);
        return;
    }
    double pen = 0.0;
    std::size_t at = 0;
    const auto move_to = [&](std::size_t end) {
        for (; at < end; ++at) pen += static_cast<double>(glyphs[at].x_advance) * size;
    };
    struct UnitGlyph {
        double x = 0.0;
        double advance = 0.0;
        tovel_pdf::Glyph glyph;
    };
    std::vector<UnitGlyph> unit;
    std::vector<tovel_pdf::Glyph> drawn;
    for (const auto& [first, end, actual] : changed) {
        if (first > at)
            surface.draw_glyphs({static_cast<float>(pen), 0.0f}, glyphs.subspan(at, first - at), font, text, size);
        move_to(first);
        // The glyphs from left to right (at one place, the one reaching furthest right last), so that
        // readers take the span's extent from its first glyph's left to its last one's right.
        unit.clear();
        double x = pen;
        for (std::size_t k = first; k < end; ++k) {
            unit.push_back({x, placed[k].advance, glyphs[k]});
            x += static_cast<double>(glyphs[k].x_advance) * size;
        }
        std::stable_sort(unit.begin(), unit.end(), [](const UnitGlyph& a, const UnitGlyph& b) {
            return a.x != b.x ? a.x < b.x : a.advance < b.advance;
        });
        drawn.clear();
        for (std::size_t k = 0; k < unit.size(); ++k) {
            drawn.push_back(unit[k].glyph);
            if (k + 1 < unit.size()) drawn.back().x_advance = static_cast<float>((unit[k + 1].x - unit[k].x) / size);
        }
        surface.draw_glyphs_as({static_cast<float>(unit.front().x), 0.0f}, drawn, font, text, size, actual);
        move_to(end);
    }
    if (at < glyphs.size())
        surface.draw_glyphs({static_cast<float>(pen), 0.0f}, glyphs.subspan(at), font, text, size);
}

// A frame's lines set out: their glyphs, runs and, for the runs the writer
// may draw as text, that text and the writer glyphs.
PreparedFrame prepare_frame(const velmora_compose::ComposedStory& story, const velmora_compose::FrameText& frame,
                            std::string_view text, TextPrep& prep) {
    PreparedFrame out;
    std::size_t glyphs = 0;
    for (const velmora_compose::Line& line : frame.lines) glyphs += line.glyphs.size();
    out.glyphs.reserve(glyphs);
    out.writer.reserve(glyphs);
    out.lines.reserve(frame.lines.size());
    for (const velmora_compose::Line& line : frame.lines) {
        const std::size_t from = out.glyphs.size();
        line.glyphs.append_to(out.glyphs);
        const auto first_run = static_cast<std::uint32_t>(out.runs.size());
        split_runs(out.glyphs, from, frame.vertical, line.baseline, out.runs);
        out.lines.push_back({first_run, static_cast<std::uint32_t>(out.runs.size()) - first_run});
    }
    for (PreparedRun& run : out.runs) {
        if (run.turned) continue;
        const PlacedGlyph& g0 = out.glyphs[run.begin];
        if (g0.glyph == 0 || g0.style >= story.styles.size()) continue;
        const double size = g0.face->units_per_em * g0.y_scale;
        if (!std::isfinite(size) || !std::isfinite(g0.x_scale / g0.y_scale) || size <= 0.0) continue;
        const std::shared_ptr<const GlyphChars> chars = prep.chars(*g0.face);
        run.text_begin = static_cast<std::uint32_t>(out.text.size());
        run.writer_begin = static_cast<std::uint32_t>(out.writer.size());
        const std::span<const PlacedGlyph> placed = std::span(out.glyphs).subspan(run.begin, run.end - run.begin);
        writer_run(placed, *chars, text, out.text, out.writer);
        run.text_end = static_cast<std::uint32_t>(out.text.size());
        run.writer_end = static_cast<std::uint32_t>(out.writer.size());
        run.written = true;
        run.plain = plain_run(placed, std::span(out.writer).subspan(run.writer_begin, run.writer_end - run.writer_begin),
                              std::string_view(out.text).substr(run.text_begin, run.text_end - run.text_begin), text);
    }
    return out;
}

}  // namespace

// --- frames set out ahead ------------------------------------------------------------

namespace {

std::size_t default_text_workers() { return base::workers_beside_caller(3, 1); }

}  // namespace

TextPrep::TextPrep(std::size_t workers) {
    // The writer waits on these frames in turn: the workers stand behind it when it hands them some.
    if (workers > 0) pool_ = std::make_unique<base::TaskPool>(workers, "velmora-pdftext", base::TaskPool::Workers::Batch);
}

TextPrep::TextPrep(const PdfOptions& options) : TextPrep(options.text_workers.value_or(default_text_workers())) {}

TextPrep::~TextPrep() {
    // The workers end before what they read.
    pool_.reset();
}

std::shared_ptr<const GlyphChars> TextPrep::chars(const velmora_fonts::fontdb::FontFace& face) {
    const std::lock_guard lock(mutex_);
    std::shared_ptr<const GlyphChars>& slot = chars_[face.id];
    if (!slot) {
        auto made = std::make_shared<GlyphChars>();
        for (const auto& [ch, glyph] : face.chars()) {
            if (glyph >= made->size()) made->resize(std::size_t{glyph} + 1, kNoChar);
            if ((*made)[glyph] == kNoChar) (*made)[glyph] = ch;
        }
        slot = std::move(made);
    }
    return slot;
}

void TextPrep::set_out_whole(std::size_t at, const velmora_compose::SharedComposed& story,
                             std::shared_ptr<const std::string> text) {
    if (!pool_ || !story || !text || story->frames.empty() || story->frames.size() > kWholeFrames) return;
    if (const std::size_t writer = writer_at_.load(std::memory_order_relaxed); at < writer || at - writer < kWholeLead) {
        return;
    }
    Whole whole{story, text, {}, story->frames.size()};
    whole.frames.reserve(story->frames.size());
    for (const velmora_compose::FrameText& frame : story->frames) {
        whole.frames.push_back(std::make_shared<const PreparedFrame>(prepare_frame(*story, frame, *text, *this)));
    }
    std::vector<std::shared_ptr<const void>> spent;
    {
        const std::lock_guard lock(whole_mutex_);
        whole_.insert_or_assign(at, std::move(whole));
        spent.swap(spent_);
    }
}

std::shared_ptr<const std::string> TextPrep::text_of(const velmora_compose::SharedComposed& story) {
    if (!pool_ || !story) return nullptr;
    const std::lock_guard lock(whole_mutex_);
    for (const auto& [at, whole] : whole_) {
        if (whole.story == story) return whole.text;
    }
    return nullptr;
}

void TextPrep::written_text(std::shared_ptr<const std::string> text) { let_go_later(std::move(text)); }

void TextPrep::set_out_chapter(const void* chapter, const velmora_compose::SharedComposed& story,
                               std::string_view text) {
    if (!pool_ || !story || story->frames.empty()) return;
    auto entry = std::make_shared<Chapter>();
    entry->chapter = chapter;
    entry->story = story;
    entry->frames.resize(std::min(story->frames.size(), kChapterLead));
    // The frames written meanwhile go here, on a thread that sets out, not on the writer.
    std::vector<std::shared_ptr<const void>> spent;
    {
        const std::lock_guard lock(whole_mutex_);
        chapters_.push_back(entry);
        spent.swap(spent_);
    }
    for (;;) {
        std::size_t at = 0;
        {
            const std::lock_guard lock(whole_mutex_);
            if (entry->closed || entry->next >= entry->frames.size()) return;
            at = entry->next++;
        }
        auto made = std::make_shared<const PreparedFrame>(prepare_frame(*story, story->frames[at], text, *this));
        const std::lock_guard lock(whole_mutex_);
        if (entry->closed) {
            spent_.push_back(std::move(made));
            return;
        }
        entry->frames[at] = std::move(made);
    }
}

void TextPrep::close_chapter(Chapter& entry) {
    entry.closed = true;
    for (std::shared_ptr<const PreparedFrame>& frame : entry.frames) {
        if (frame) spent_.push_back(std::move(frame));
    }
}

void TextPrep::let_go_of_chapter(const void* chapter) {
    const std::lock_guard lock(whole_mutex_);
    std::erase_if(chapters_, [&](const std::shared_ptr<Chapter>& entry) {
        if (entry->chapter != chapter) return false;
        close_chapter(*entry);
        return true;
    });
}

void TextPrep::passed(std::size_t at) {
    writer_at_.store(at, std::memory_order_relaxed);
    const std::lock_guard lock(whole_mutex_);
    for (auto whole = whole_.begin(); whole != whole_.end() && whole->first < at; whole = whole_.erase(whole)) {
        for (std::shared_ptr<const PreparedFrame>& frame : whole->second.frames) {
            if (frame) spent_.push_back(std::move(frame));
        }
    }
}

void TextPrep::written(std::shared_ptr<const PreparedFrame> frame) { let_go_later(std::move(frame)); }

void TextPrep::let_go_later(std::shared_ptr<const void> held) {
    if (!held) return;
    std::vector<std::shared_ptr<const void>> spent;
    const std::lock_guard lock(whole_mutex_);
    spent_.push_back(std::move(held));
    // No worker setting stories out comes for them (a long story's frames, set out by the pool): let go here.
    if (spent_.size() > kSpent) spent.swap(spent_);
}

std::shared_ptr<const PreparedFrame> TextPrep::take(const velmora_compose::SharedComposed& story, std::size_t index,
                                                    const std::shared_ptr<const std::string>& text) {
    if (!pool_ || !story || !text || index >= story->frames.size()) return nullptr;
    std::shared_ptr<const PreparedFrame> from_chapter;
    std::size_t chapter_lead = 0;  // the first frame the pool sets out of a chapter's story, when it is one
    {
        // Set out whole on the worker that composed it, when the writer found that very composition.
        const std::lock_guard lock(whole_mutex_);
        for (auto whole = whole_.begin(); whole != whole_.end(); ++whole) {
            if (whole->second.story != story || index >= whole->second.frames.size()) continue;
            std::shared_ptr<const PreparedFrame> out = std::exchange(whole->second.frames[index], nullptr);
            if (!out) break;
            if (--whole->second.left == 0) whole_.erase(whole);
            return out;
        }
        // Its first frames set out by the worker that composed its chapter ahead; the pool sets out
        // those after them as the writer comes near, and from the first frame that worker has not
        // set out yet on when the writer comes to one.
        const auto chapter = std::find_if(chapters_.begin(), chapters_.end(),
                                          [&](const std::shared_ptr<Chapter>& c) { return c->story == story; });
        if (chapter != chapters_.end()) {
            Chapter& entry = **chapter;
            if (index < entry.frames.size()) from_chapter = std::exchange(entry.frames[index], nullptr);
            chapter_lead = from_chapter ? entry.frames.size() : index + 1;
            if (!from_chapter || index + 1 == entry.frames.size()) {
                close_chapter(entry);
                chapters_.erase(chapter);
            }
        }
    }
    auto found = std::find_if(stories_.begin(), stories_.end(), [&](const Ahead& a) { return a.story == story; });
    if (found == stories_.end()) {
        if (stories_.size() >= kStories) stories_.erase(stories_.begin());
        // A composition met for the first time may be met only once (a story
        // composed for one page): its later frames are set out ahead from
        // its second frame met on, or after those its chapter's worker sets out.
        stories_.push_back({story, text, chapter_lead != 0 ? chapter_lead : index + 1, {}});
        if (chapter_lead == 0) return nullptr;
        found = stories_.end() - 1;
    } else if (chapter_lead != 0 && !from_chapter && found->frames.empty()) {
        // Its chapter's worker is behind: the pool sets out the frames after this one.
        found->until = std::min(found->until, chapter_lead);
    }
    // The most recently met last.
    std::rotate(found, found + 1, stories_.end());
    Ahead& ahead = stories_.back();
    std::shared_ptr<const PreparedFrame> out = std::move(from_chapter);
    if (auto ready = ahead.frames.find(index); !out && ready != ahead.frames.end()) {
        out = ready->second.first->get()[ready->second.second];
    }
    // Those before it were passed over.
    ahead.frames.erase(ahead.frames.begin(), ahead.frames.upper_bound(index));
    ahead.until = std::max(ahead.until, index + 1);
    if (ahead.until > index + kAhead / 2) return out;
    while (ahead.until < story->frames.size() && ahead.until <= index + kAhead) {
        const std::size_t first = ahead.until;
        const std::size_t last = std::min({story->frames.size(), first + kBatch, index + kAhead + 1});
        // The writer sets the frames out itself when it comes to them before a worker has begun.
        const Batch batch = std::make_shared<Batch::element_type>([this, story = ahead.story, text = ahead.text, first, last] {
            std::vector<std::shared_ptr<const PreparedFrame>> made;
            for (std::size_t n = first; n < last; ++n) {
                made.push_back(std::make_shared<const PreparedFrame>(prepare_frame(*story, story->frames[n], *text, *this)));
            }
            return made;
        });
        if (!pool_->submit([batch] { batch->run_on_worker(); })) break;
        for (std::size_t n = first; n < last; ++n) ahead.frames.emplace(n, std::pair{batch, n - first});
        ahead.until = last;
    }
    return out;
}

void Exporter::story_frame_text(tovel_pdf::Surface& surface, const velmora_compose::SharedComposed& story,
                                const velmora_compose::FrameText& frame, const std::shared_ptr<const std::string>& text) {
    std::shared_ptr<const PreparedFrame> prepared;
    const velmora_compose::FrameText* first = story->frames.data();
    if (text_prep && &frame >= first && &frame < first + story->frames.size()) {
        prepared = text_prep->take(story, static_cast<std::size_t>(&frame - first), text);
    }
    frame_text(surface, *story, frame, *text, prepared.get());
    if (text_prep) text_prep->written(std::move(prepared));
}

std::shared_ptr<const std::string> Exporter::story_text(velmora_doc::ids::StoryId id) {
    if (auto found = story_texts.find(id); found != story_texts.end()) return found->second;
    const velmora_doc::story::Story* story = document.story(id);
    std::shared_ptr<const std::string> text = story != nullptr ? std::make_shared<const std::string>(story->text.str()) : nullptr;
    story_texts.emplace(id, text);
    return text;
}

std::optional<tovel_pdf::write::Font> Exporter::font(const velmora_fonts::fontdb::FontFace& face) {
    if (auto found = fonts.find(face.id); found != fonts.end()) return found->second;
    std::vector<std::pair<std::uint32_t, float>> coordinates;
    for (const velmora_fonts::fontdb::Variation& v : face.variations) coordinates.emplace_back(v.tag, v.value);
    auto made = coordinates.empty()
                    ? tovel_pdf::write::font(face.data.bytes(), face.index)
                    : tovel_pdf::write::font(face.data.bytes(), face.index,
                                             std::span<const std::pair<std::uint32_t, float>>(coordinates));
    std::optional<tovel_pdf::write::Font> out;
    if (made) {
        out = std::move(*made);
    } else {
        base::log::warn("velmora_pdf::text", "PDF font `{} {}` could not be embedded: {}", face.family, face.style,
                        made.error().text());
    }
    fonts.emplace(face.id, out);
    return out;
}

std::optional<tovel_pdf::Paint> Exporter::text_paint(std::string_view swatch, const Affine& run_transform,
                                                     const Rect& box, float tint) {
    if (std::abs(run_transform.determinant()) > 1e-12) {
        if (const std::optional<Affine> inverse = run_transform.inverse()) {
            return fill_paint_in(FillRef{swatch, tint}, text_box.value_or(box), *inverse);
        }
    }
    if (auto colour = swatch_color(swatch, tint)) return tovel_pdf::Paint{std::move(*colour)};
    return std::nullopt;
}

// A frame's lines as glyph runs, from the runs set out ahead where they are.
void Exporter::frame_glyph_runs(tovel_pdf::Surface& surface, const velmora_compose::ComposedStory& story,
                                const velmora_compose::FrameText& frame, std::string_view text,
                                const PreparedFrame* prepared) {
    PreparedFrame here;
    for (std::size_t l = 0; l < frame.lines.size(); ++l) {
        const velmora_compose::Line& line = frame.lines[l];
        const PreparedFrame* set = prepared;
        PreparedLine runs;
        if (set != nullptr && l < set->lines.size()) {
            runs = set->lines[l];
        } else {
            here.glyphs.clear();
            line.glyphs.append_to(here.glyphs);
            here.runs.clear();
            split_runs(here.glyphs, 0, frame.vertical, line.baseline, here.runs);
            set = &here;
            runs = {0, static_cast<std::uint32_t>(here.runs.size())};
        }
        const std::span<const PlacedGlyph> glyphs(set->glyphs);
        for (std::size_t r = runs.first_run; r < runs.first_run + runs.runs; ++r) {
            const PreparedRun& run = set->runs[r];
            const std::span<const PlacedGlyph> part = glyphs.subspan(run.begin, run.end - run.begin);
            WrittenRun written;
            if (run.written) {
                written.text = std::string_view(set->text).substr(run.text_begin, run.text_end - run.text_begin);
                written.glyphs = std::span(set->writer).subspan(run.writer_begin, run.writer_end - run.writer_begin);
                written.plain = run.plain;
            }
            if (run.turned) surface.push_transform(text_writer_transform(*run.turned));
            tagged_run(surface, story.styles, part, line.baseline, text, run.written ? &written : nullptr);
            if (run.turned) surface.pop();
        }
    }
}

void Exporter::frame_text(tovel_pdf::Surface& surface, const velmora_compose::ComposedStory& story,
                          const velmora_compose::FrameText& frame, std::string_view text,
                          const PreparedFrame* prepared) {
    const std::optional<velmora_doc::ids::StoryId> tagging = tag_story;
    const auto artifact = [&](auto&& draw) {
        if (tagging) {
            tag_story.reset();
            surface.start_tagged({tovel_pdf::ContentTag::Kind::Artifact, std::nullopt});
        }
        draw();
        if (tagging) {
            surface.end_tagged();
            tag_story = tagging;
        }
    };
    const auto nested = [&](const velmora_compose::ComposedStory& inner, std::string_view inner_text,
                            velmora_geom::Point origin) {
        if (inner.frames.empty()) return;
        surface.push_transform(text_writer_transform(Affine::translate(origin)));
        const std::optional<Rect> saved = text_box;
        text_box = text::lines_area(inner.frames.front());
        frame_text(surface, inner, inner.frames.front(), inner_text);
        text_box = saved;
        surface.pop();
    };
    const auto fill_rules = [&](bool underlines) {
        for (const auto& [rule, rect] : text::text_rules(story, frame, underlines)) {
            if (auto colour = swatch_color(rule.color, rule.tint)) fill_rect(surface, rect, *colour);
        }
    };

    // 1. Background: decorations and tables.
    const auto draw_cell = [&](const velmora_compose::table::PlacedCell& cell) {
        if (cell.graphic) {
            // A graphic cell shows its picture, clipped to the content box, in place of its text.
            const Rect& box = cell.content_box;
            const std::optional<tovel_pdf::Path> clip = tovel_pdf::PathBuilder::rect(
                {static_cast<float>(box.x0), static_cast<float>(box.y0), static_cast<float>(box.x1),
                 static_cast<float>(box.y1)});
            if (!clip) return;
            surface.push_clip_path(*clip, tovel_pdf::FillRule::NonZero);
            surface.push_transform(text_writer_transform(Affine::translate(velmora_geom::Point{box.x0, box.y0})));
            graphic(surface, *cell.graphic);
            surface.pop();
            surface.pop();
        } else if (cell.story) {
            nested(*cell.story, cell.text ? std::string_view(*cell.text) : std::string_view(), cell.text_origin);
        }
    };
    if (!frame.decos.empty() || !frame.tables.empty()) {
        artifact([&] {
            for (const velmora_compose::Deco& deco : frame.decos) {
                if (auto colour = swatch_color(deco.color, deco.tint)) fill_rect(surface, deco.rect, *colour);
            }
            for (const velmora_compose::table::TableFrag& table : frame.tables) {
                for (const velmora_compose::table::PlacedCell& cell : table.cells) {
                    if (!cell.fill) continue;
                    if (auto colour = swatch_color(*cell.fill, cell.fill_tint)) fill_rect(surface, cell.cell_box, *colour);
                }
                // In a tagged file the cells' contents follow as the table's structure.
                if (!tagging) std::for_each(table.cells.begin(), table.cells.end(), draw_cell);
                for (const velmora_compose::table::StrokeSeg& seg : table.strokes) {
                    auto colour = swatch_color(seg.color, seg.tint);
                    if (!colour) continue;
                    tovel_pdf::PathBuilder b;
                    b.move_to(static_cast<float>(seg.x0), static_cast<float>(seg.y0));
                    b.line_to(static_cast<float>(seg.x1), static_cast<float>(seg.y1));
                    const std::optional<tovel_pdf::Path> line = std::move(b).finish();
                    if (!line) continue;
                    surface.set_fill(std::nullopt);
                    surface.set_stroke(table_rule_stroke(seg, tovel_pdf::Paint{std::move(*colour)}));
                    surface.draw_path(*line);
                    surface.set_stroke(std::nullopt);
                }
            }
        });
    }
    if (tagging) {
        // Each cell's content is one marked sequence; repeated header and
        // footer rows are artifacts.
        const velmora_doc::story::Story* tagged_story = document.story(*tagging);
        for (const velmora_compose::table::TableFrag& table : frame.tables) {
            TableEntry entry;
            std::optional<std::uint64_t> row;
            const base::Shared<velmora_doc::table::Table>* model =
                tagged_story != nullptr ? tagged_story->tables.find(table.table) : nullptr;
            const auto header_row = [&](std::uint64_t r) {
                return model != nullptr && r < (*model)->rows.size() &&
                       (*model)->rows[r].kind == velmora_doc::table::RowKind::Header;
            };
            for (const velmora_compose::table::PlacedCell& cell : table.cells) {
                if (cell.repeated) {
                    artifact([&] { draw_cell(cell); });
                    continue;
                }
                tag_story.reset();
                const std::optional<tovel_pdf::ContentId> id =
                    surface.start_tagged({tovel_pdf::ContentTag::Kind::Other, std::nullopt});
                draw_cell(cell);
                surface.end_tagged();
                tag_story = tagging;
                if (!row || *row != cell.row) {
                    entry.rows.emplace_back();
                    entry.header.push_back(header_row(cell.row));
                    row = cell.row;
                }
                entry.rows.back().push_back(id ? std::vector<tovel_pdf::ContentId>{*id}
                                               : std::vector<tovel_pdf::ContentId>{});
            }
            if (!entry.rows.empty()) tags.emplace_back(std::move(entry));
        }
    }

    // 2. Underlines.
    const bool any_underline = std::any_of(story.styles.begin(), story.styles.end(),
                                           [](const velmora_compose::RunStyle& s) { return s.underline; });
    if (any_underline) artifact([&] { fill_rules(true); });

    // 3. Glyph runs.
    frame_glyph_runs(surface, story, frame, text, prepared);

    // 4. Strikethroughs and footnotes.
    const bool any_strike = std::any_of(story.styles.begin(), story.styles.end(),
                                        [](const velmora_compose::RunStyle& s) { return s.strikethrough; });
    if (any_strike || !frame.notes.empty()) {
        artifact([&] {
            fill_rules(false);
            for (const velmora_compose::PlacedNote& note : frame.notes) {
                if (!note.text) continue;
                nested(*note.text, note.source ? std::string_view(*note.source) : std::string_view(), note.origin);
            }
        });
    }
}

void Exporter::tagged_run(tovel_pdf::Surface& surface, const std::vector<velmora_compose::RunStyle>& styles,
                          std::span<const PlacedGlyph> glyphs, double baseline, std::string_view text,
                          const WrittenRun* written) {
    if (!tag_story || glyphs.empty()) {
        run(surface, styles, glyphs, baseline, text, written);
        return;
    }
    std::size_t paragraph = 0;
    if (const velmora_doc::story::Story* story = document.story(*tag_story)) {
        paragraph = story->para_at(story->adjust(glyphs.front().cluster));
    }
    const std::optional<tovel_pdf::ContentId> id = surface.start_tagged({tovel_pdf::ContentTag::Kind::Span, std::nullopt});
    run(surface, styles, glyphs, baseline, text, written);
    surface.end_tagged();
    if (id) paragraph_content[{*tag_story, paragraph}].push_back(*id);
}

tovel_pdf::ImageRef Exporter::color_glyph_image(const velmora_fonts::fontdb::ColorBitmap& bitmap) const {
    // Premultiplied RGBA into colour samples and their alpha.
    auto made = std::make_shared<tovel_pdf::ImageData>();
    made->width = bitmap.width;
    made->height = bitmap.height;
    made->components = 3;
    // The standards forbid asking readers to smooth images; a picture of sRGB colours says so under
    // PDF/X-4's CMYK intent, where device RGB would not print.
    made->interpolate = interpolate && options.standard == Standard::None;
    if (options.standard == Standard::PdfX4) made->icc = tovel_pdf::write::srgb_profile();
    const std::size_t n = std::size_t{bitmap.width} * bitmap.height;
    if (bitmap.pixels.size() < 4 * n) return nullptr;
    made->data.resize(3 * n);
    made->alpha.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = bitmap.pixels.data() + 4 * i;
        const unsigned a = p[3];
        for (std::size_t c = 0; c < 3; ++c) {
            made->data[3 * i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
        }
        made->alpha[i] = p[3];
    }
    return made;
}

bool Exporter::color_glyphs(tovel_pdf::Surface& surface, std::span<const PlacedGlyph> glyphs, double baseline,
                            double shear, std::string_view text) {
    // Each picture's characters as an invisible glyph of the last-resort face over it: a glyph
    // that maps no character, so its text is written as /ActualText for search and copying.
    const velmora_fonts::fontdb::FacePtr& text_face = velmora_fonts::fontdb::last_resort_face();
    const std::optional<tovel_pdf::write::Font> text_font = text_face ? font(*text_face) : std::nullopt;
    bool all = true;
    for (const PlacedGlyph& g : glyphs) {
        if (!g.face) continue;
        const velmora_fonts::fontdb::FontFace& face = *g.face;
        const velmora_fonts::fontdb::ColorBitmapPtr bitmap = velmora_fonts::fontdb::color_bitmap(face, g.glyph);
        if (!bitmap) {
            if (shows_characters(text, std::span<const PlacedGlyph>(&g, 1))) all = false;
            continue;
        }
        tovel_pdf::ImageRef& image = color_glyph_images[{face.id, g.glyph}];
        if (!image) image = color_glyph_image(*bitmap);
        const tovel_pdf::Rect into{static_cast<float>(g.x + bitmap->x0 * g.x_scale),
                                   static_cast<float>(baseline + g.y + bitmap->y0 * g.y_scale),
                                   static_cast<float>(g.x + bitmap->x1 * g.x_scale),
                                   static_cast<float>(baseline + g.y + bitmap->y1 * g.y_scale)};
        if (image && into.x1 > into.x0 && into.y1 > into.y0) {
            // A skewed run slants its pictures as the screen does, about the glyph's origin.
            const velmora_geom::Point origin{g.x, baseline + g.y};
            const bool slanted = shear != 0.0 && std::isfinite(shear);
            if (slanted)
                surface.push_transform(text_writer_transform(Affine::translate(origin) *
                                                             Affine::from_coeffs(1.0, 0.0, shear, 1.0, 0.0, 0.0) *
                                                             Affine::translate({-origin.x, -origin.y})));
            surface.draw_image(image, into);
            if (slanted) surface.pop();
        }

        const std::string_view characters = missing_glyph_text(text, g);
        const double size = face.units_per_em * g.y_scale;
        if (characters.empty() || !text_font || !(size > 0.0) || !std::isfinite(size)) continue;
        const tovel_pdf::Glyph stand_in{0, 0, static_cast<std::uint32_t>(characters.size()),
                                        static_cast<float>(g.advance / size), 0.0f, 0.0f, 0.0f};
        surface.push_transform(text_writer_transform(Affine::translate(velmora_geom::Point{g.x, baseline + g.y})));
        surface.set_text_invisible(true);
        surface.draw_glyphs({0.0f, 0.0f}, std::span(&stand_in, 1), text_font->program(), characters,
                            static_cast<float>(size));
        surface.set_text_invisible(false);
        surface.pop();
    }
    return all;
}

void Exporter::run(tovel_pdf::Surface& surface, const std::vector<velmora_compose::RunStyle>& styles,
                   std::span<const PlacedGlyph> glyphs, double baseline, std::string_view text,
                   const WrittenRun* written) {
    if (glyphs.empty() || !glyphs.front().face || glyphs.front().style >= styles.size()) return;
    const PlacedGlyph& g0 = glyphs.front();
    const velmora_compose::RunStyle& style = styles[g0.style];
    const velmora_fonts::fontdb::FontFace& face = *g0.face;

    // 1.–2. Size, transform and box.
    const double size = face.units_per_em * g0.y_scale;
    const double r = g0.x_scale / g0.y_scale;
    const double c = style.skew != 0.0 ? -std::tan(style.skew * std::numbers::pi / 180.0) : 0.0;
    const Affine transform{{r, 0.0, c, 1.0, g0.x, g0.y + baseline}};
    const PlacedGlyph& last = glyphs.back();
    const Rect box{g0.x, baseline - size, std::max(last.x + last.advance, g0.x + 1.0), baseline + 0.25 * size};
    if (!std::isfinite(size) || !std::isfinite(r) || size <= 0.0) return;

    // 3. Paints.
    std::optional<tovel_pdf::Paint> fill = text_paint(style.fill, transform, box, style.fill_tint);
    std::optional<tovel_pdf::Paint> stroke;
    if (style.stroke != "[None]" && style.stroke_weight > 0.0) {
        stroke = text_paint(style.stroke, transform, box, style.stroke_tint);
    }
    if (!fill && !stroke) return;
    if (fill) knocked_out(style.fill, style.fill_tint, false);
    float width = static_cast<float>(style.stroke_weight);

    // 4. A stroke behind the fill: doubled, its inner half hidden by the
    // fill or, without one, clipped away.
    bool clipped = false;
    std::optional<velmora_geom::BezierPath> outlines;
    if (style.stroke_behind_fill && stroke) {
        width *= 2.0f;
        outlines = text::glyph_outlines(size, glyphs);
        if (fill) {
            paint_outlines(surface, *outlines, transform, std::nullopt, stroke, width);
            stroke.reset();
        } else {
            const velmora_geom::BezierPath placed = outlines->transformed(transform);
            const Rect bounds = placed.bounding_box().inflate(2.0 * width + 10.0);
            velmora_geom::BezierPath clip;
            clip.move_to({bounds.x0, bounds.y0});
            clip.line_to({bounds.x1, bounds.y0});
            clip.line_to({bounds.x1, bounds.y1});
            clip.line_to({bounds.x0, bounds.y1});
            clip.close_path();
            clip.extend(placed);
            if (auto drawn = to_path(clip)) {
                surface.push_clip_path(*drawn, tovel_pdf::FillRule::EvenOdd);
                clipped = true;
            }
        }
    }
    const auto as_outlines = [&] {
        if (!outlines) outlines = text::glyph_outlines(size, glyphs);
        paint_outlines(surface, *outlines, transform, fill, stroke, width);
        if (clipped) surface.pop();
    };

    // 5.–6. The missing glyph and faces that can't be embedded: outlines.
    // A missing glyph that stands for characters of the text is also written
    // as text (its outline drawn by hand where the face's own is empty), so
    // the characters stay searchable and copyable; the export names them.
    const std::string_view missing = g0.glyph == 0 ? missing_glyph_text(text, g0) : std::string_view();
    if (g0.glyph == 0 && missing.empty()) {
        as_outlines();
        return;
    }
    const std::optional<tovel_pdf::write::Font> writer_font = font(face);
    if (g0.glyph == 0) {
        note_missing_glyphs(missing);
        if (!writer_font) {
            surface.start_actual_text(missing);
            as_outlines();
            surface.end_tagged();
            return;
        }
        if (velmora_fonts::fontdb::FontDb::missing_box(face)) {
            if (!outlines) outlines = text::glyph_outlines(size, glyphs);
            paint_outlines(surface, *outlines, transform, fill, stroke, width);
        }
    }
    // A face of colour pictures (an emoji face) whose glyphs here have no outlines, embedded or not: its
    // pictures as images, as the screen draws them; what has none is left out.
    if (g0.glyph != 0 && velmora_fonts::fontdb::has_color_bitmaps(face)) {
        if (!outlines) outlines = text::glyph_outlines(size, glyphs);
        if (outlines->empty() && shows_characters(text, glyphs)) {
            if (!color_glyphs(surface, glyphs, baseline, c, text))
                warn(fmt::format("font `{} {}` has no outlines{}: its characters without a picture were left out",
                                 face.family, face.style, writer_font ? "" : " and could not be embedded"));
            if (clipped) surface.pop();
            return;
        }
    }
    if (!writer_font) {
        if (!outlines) outlines = text::glyph_outlines(size, glyphs);
        if (outlines->empty() && shows_characters(text, glyphs)) {
            warn(fmt::format("font `{} {}` could not be embedded and has no outlines: its characters were left out",
                             face.family, face.style));
            if (clipped) surface.pop();
            return;
        }
        warn(fmt::format("font `{} {}` could not be embedded; its text was drawn as outlines", face.family, face.style));
        as_outlines();
        return;
    }

    // 7.–8. The run text, each glyph's range of it and its advance, in the
    // room the run before left (given back when done).
    struct Room {
        Exporter& owner;
        std::string text = std::exchange(owner.run_text_room, {});
        std::vector<tovel_pdf::Glyph> glyphs = std::exchange(owner.run_glyphs_room, {});
        ~Room() {
            text.clear();
            glyphs.clear();
            owner.run_text_room = std::move(text);
            owner.run_glyphs_room = std::move(glyphs);
        }
    } room{*this};
    std::string& run_text = room.text;
    std::vector<tovel_pdf::Glyph>& writer_glyphs = room.glyphs;
    std::string_view shown_text;
    std::span<const tovel_pdf::Glyph> shown_glyphs;
    if (written != nullptr) {
        shown_text = written->text;
        shown_glyphs = written->glyphs;
    } else {
        writer_run(glyphs, *text_prep->chars(face), text, run_text, writer_glyphs);
        shown_text = run_text;
        shown_glyphs = writer_glyphs;
    }

    // 9. The glyphs as text.
    surface.push_transform(text_writer_transform(transform));
    surface.set_fill(fill ? std::optional(tovel_pdf::Fill{std::move(*fill), 1.0f, tovel_pdf::FillRule::NonZero})
                          : std::nullopt);
    if (stroke) {
        tovel_pdf::Stroke s{std::move(*stroke)};
        s.width = width;
        s.miter_limit = 10.0f;
        surface.set_stroke(std::move(s));
    } else {
        surface.set_stroke(std::nullopt);
    }
    draw_run_glyphs(surface, glyphs, shown_glyphs, writer_font->program(), shown_text, static_cast<float>(size), text,
                    written != nullptr && written->plain);
    surface.set_fill(std::nullopt);
    surface.set_stroke(std::nullopt);
    surface.pop();
    if (clipped) surface.pop();
}

bool Exporter::plain_text(tovel_pdf::Surface& surface, const velmora_fonts::fontdb::FontFace& face,
                          std::string_view text, velmora_geom::Point origin, double size) {
    const std::optional<tovel_pdf::write::Font> writer_font = font(face);
    if (!writer_font) return false;
    // The shaped runs in text order; each glyph stands for the text up to the
    // next cluster.
    std::vector<velmora_fonts::ShapedGlyph> shaped;
    for (const velmora_fonts::DirectionRun& piece : velmora_fonts::direction_runs(text)) {
        std::vector<velmora_fonts::ShapedGlyph> part = velmora_fonts::shape_with_context(
            face, text.substr(piece.start, piece.end - piece.start), {}, velmora_fonts::identity_map, {});
        for (velmora_fonts::ShapedGlyph& g : part) g.cluster += piece.start;
        shaped.insert(shaped.end(), part.begin(), part.end());
    }
    std::stable_sort(shaped.begin(), shaped.end(),
                     [](const auto& a, const auto& b) { return a.cluster < b.cluster; });
    const double upem = std::max(face.units_per_em, 1.0);
    std::vector<tovel_pdf::Glyph> glyphs;
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        const auto& g = shaped[i];
        std::size_t end = text.size();
        for (std::size_t j = i + 1; j < shaped.size(); ++j) {
            if (shaped[j].cluster != g.cluster) {
                end = shaped[j].cluster;
                break;
            }
        }
        glyphs.push_back({static_cast<std::uint16_t>(std::min<std::uint32_t>(g.glyph_id, 0xFFFF)),
                          static_cast<std::uint32_t>(g.cluster), static_cast<std::uint32_t>(end),
                          static_cast<float>(g.x_advance / upem), static_cast<float>(g.x_offset / upem),
                          static_cast<float>(g.y_offset / upem), static_cast<float>(g.y_advance / upem)});
    }
    surface.draw_glyphs({static_cast<float>(origin.x), static_cast<float>(origin.y)}, glyphs, writer_font->program(),
                        text, static_cast<float>(size));
    return true;
}

// --- the structure tree -----------------------------------------------------------

std::vector<tovel_pdf::StructNode> Exporter::tag_tree() {
    std::vector<tovel_pdf::StructNode> out;
    for (TagEntry& entry : tags) {
        if (const TableEntry* table = std::get_if<TableEntry>(&entry)) {
            tovel_pdf::StructNode node;
            node.type = "Table";
            for (std::size_t r = 0; r < table->rows.size(); ++r) {
                const auto& cells = table->rows[r];
                const bool header = r < table->header.size() && table->header[r];
                tovel_pdf::StructNode row;
                row.type = "TR";
                for (const std::vector<tovel_pdf::ContentId>& content : cells) {
                    tovel_pdf::StructNode cell;
                    // Header rows head the columns below them.
                    cell.type = header ? "TH" : "TD";
                    if (header) cell.scope = "Column";
                    for (const tovel_pdf::ContentId& id : content) {
                        tovel_pdf::StructNode leaf;
                        leaf.content = id;
                        cell.children.push_back(std::move(leaf));
                    }
                    row.children.push_back(std::move(cell));
                }
                node.children.push_back(std::move(row));
            }
            out.push_back(std::move(node));
            continue;
        }
        if (FigureEntry* figure = std::get_if<FigureEntry>(&entry)) {
            tovel_pdf::StructNode node;
            node.type = "Figure";
            node.alt = figure->alt;
            for (const tovel_pdf::ContentId& id : figure->content) {
                tovel_pdf::StructNode leaf;
                leaf.content = id;
                node.children.push_back(std::move(leaf));
            }
            out.push_back(std::move(node));
            continue;
        }
        const velmora_doc::ids::StoryId id = std::get<StoryEntry>(entry).story;
        const velmora_doc::story::Story* story = document.story(id);
        auto it = paragraph_content.lower_bound({id, 0});
        while (it != paragraph_content.end() && it->first.first == id) {
            const std::size_t p = it->first.second;
            std::string style;
            std::optional<std::string> title;
            if (story != nullptr && p < story->paragraph_count()) {
                style = story->paras[p]->style;
                const auto [a, b] = story->para_range(p);
                const std::string paragraph = story->text.substr(a, std::min(b + 1, story->text.size()));
                title = std::string(base::utf8::trim_white_space(paragraph));
            }
            const velmora_doc::styles::ExportTag* tag = document.styles->export_tag(style, false);
            const std::string tag_text = tag != nullptr ? tag->tag : std::string();
            tovel_pdf::StructNode node;
            node.type = "P";
            if (tag_text.size() == 2 && tag_text[0] == 'h') {
                int level = 1;
                if (tag_text[1] >= '0' && tag_text[1] <= '9') level = std::clamp(tag_text[1] - '0', 1, 6);
                node.type = fmt::format("H{}", level);
                node.title = title;
            } else if (tag_text == "blockquote") {
                node.type = "BlockQuote";
            }
            for (const tovel_pdf::ContentId& content : it->second) {
                tovel_pdf::StructNode leaf;
                leaf.content = content;
                node.children.push_back(std::move(leaf));
            }
            out.push_back(std::move(node));
            it = paragraph_content.erase(it);
        }
    }
    return out;
}

}  // namespace velmora_pdf::export_
