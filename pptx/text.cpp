// Composed lines as runs of PowerPoint text, and the runs' character properties.
#include "pptx/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "compose/flow/composed_story.hpp"
#include "fonts/text.hpp"
#include "pptx/fonts.hpp"
#include "pptx/slide.hpp"
#include "pptx/xml.hpp"

namespace velmora_pptx::text {
namespace {

using velmora_compose::PlacedGlyph;

// Marker characters of story text: composer-made texts, notes, anchors and breaks.
bool pptx_is_marker(char32_t c) { return c >= 0xE000 && c <= 0xE1FF; }

// decode moves the position on past each character, which is why the loop has no step of its own.
bool pptx_has_marker(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        if (pptx_is_marker(base::utf8::decode(s, at))) return true;
    }
    return false;
}

// The one character of `s`, when it holds exactly one.
std::optional<char32_t> pptx_single_char(std::string_view s) {
    std::size_t at = 0;
    const char32_t c = base::utf8::decode(s, at);
    // One decoded character has to use up the whole string: "é" passes with its two bytes, the
    // text of an "fi" ligature does not.
    if (s.empty() || at != s.size()) return std::nullopt;
    return c;
}

// White space at which the composer breaks a line and leaves the character
// out; line feeds, carriage returns and the line and paragraph separators
// are forced breaks.
bool pptx_breaks_at(char32_t c) {
    return c != U'\n' && c != U'\r' && c != 0x2028 && c != 0x2029 && base::utf8::is_white_space(c);
}

std::string pptx_utf8(char32_t c) {
    std::string out;
    base::utf8::append(out, c);
    return out;
}

std::int64_t pptx_round(double v) {
    // Infinities and NaN become 0. The clamp then keeps the value inside 64 bits, since converting
    // a larger double to an integer is undefined.
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::round(v), -9.0e18, 9.0e18));
}

// The glyph's text when its byte range is a whole, valid piece of the story text.
std::optional<std::string_view> pptx_range_text(std::string_view text, const PlacedGlyph& g) {
    const std::size_t start = g.cluster;
    const std::size_t len = g.cluster_len;
    // The start is checked first, so the subtraction cannot wrap below zero, and comparing with
    // what remains avoids a sum that might overflow.
    if (len == 0 || start > text.size() || len > text.size() - start) return std::nullopt;
    if (!base::utf8::is_boundary(text, start) || !base::utf8::is_boundary(text, start + len)) return std::nullopt;
    return text.substr(start, len);
}

bool pptx_is_tab(std::string_view text, const PlacedGlyph& g) {
    // What counts is the character in the story and not the glyph, so a tab is found whatever its
    // glyph looks like or whether it is drawn.
    const auto s = pptx_range_text(text, g);
    return s && *s == "\t";
}

double pptx_unit_size(const PlacedGlyph& g) {
    if (!g.face) return 0.0;
    // The vertical scale gives the size, with the horizontal one as a fallback when it is 0. The
    // sign is dropped so that a mirrored glyph still has a positive size.
    const double scale = g.y_scale != 0.0 ? g.y_scale : g.x_scale;
    return std::abs(scale) * g.face->units_per_em;
}

}  // namespace

bool ends_with_white_space(std::string_view text) {
    if (text.empty()) return false;
    // Steps back to the start of the last character, as white space such as U+3000 takes more than
    // one byte.
    std::size_t at = base::utf8::prev_boundary(text, text.size());
    return base::utf8::is_white_space(base::utf8::decode(text, at));
}

// Works in three passes: glyphs are sorted into those that begin a unit and those that don't,
// units get their text and width, and neighbouring units are joined into runs. The glyphs'
// clusters must be byte offsets into this very text, and the styles must outlive the result,
// because runs point into them. Without `measured`, no widths are computed and all spacing is 0.
OutLine out_line(fonts::Fonts& fonts, std::span<const velmora_compose::RunStyle> styles, std::string_view text,
                 const velmora_compose::Line& line, bool measured, std::span<const LinkSpan> links) {
    OutLine out;
    out.baseline = line.baseline;
    out.descent = line.descent;
    out.leading = line.leading;
    out.para = line.para;
    out.ends_para = line.ends_para;

    // The copy is contiguous, which starts_cluster relies on: it tells whether a glyph comes
    // before the first text glyph by comparing addresses. It may therefore only be called with
    // elements of this vector.
    const std::vector<PlacedGlyph> glyphs(line.glyphs.begin(), line.glyphs.end());
    const std::size_t n = glyphs.size();
    // Our composer marks a cluster's first glyph by its length. Glyphs of no
    // length still start a unit of their own when they belong to a text the
    // composer made (the further digits of a page number) or lie past the
    // line's text (an added hyphen); leaders and tatweels only widen. Glyphs
    // it keeps but does not draw (the word spaces at a break, forced breaks,
    // soft hyphens, markers) are no text of the line.
    std::size_t text_end = 0;
    for (const PlacedGlyph& g : glyphs) {
        // Undrawn glyphs are left out, so the space at a break does not move the end of the text
        // and an added hyphen still counts as lying past it.
        if (g.visible && g.cluster_len > 0) {
            text_end = std::max<std::size_t>(text_end, std::size_t{g.cluster} + g.cluster_len);
        }
    }
    // Glyphs of no length before the line's first glyph of story text are a
    // list or note label the composer set in front of its paragraph: each
    // stands for its own character.
    std::size_t first_text = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (glyphs[i].visible && glyphs[i].cluster_len > 0) {
            first_text = i;
            break;
        }
    }
    const auto starts_cluster = [&](const PlacedGlyph& g) {
        if (!g.visible) return false;
        if (g.cluster_len > 0) return true;
        // A label glyph carries the cluster of the text it stands before. Asking for the same
        // cluster keeps other glyphs of no length from being taken for a label.
        if (&g < glyphs.data() + first_text && first_text < n && g.cluster == glyphs[first_text].cluster) return true;
        if (g.cluster < text.size() && base::utf8::is_boundary(text, g.cluster)) {
            std::size_t at = g.cluster;
            // This is what lets the "2" of page 12 stand as a character: it has no length, but its
            // cluster points at the marker.
            if (pptx_is_marker(base::utf8::decode(text, at))) return true;
        }
        return std::size_t{g.cluster} >= text_end && text_end > 0;
    };

    std::optional<std::size_t> last_start;
    for (std::size_t i = 0; i < n; ++i) {
        // Tabs count even when they are not drawn. Past this index only undrawn or purely widening
        // glyphs remain, so white space there belongs to the break and not to the line.
        if (starts_cluster(glyphs[i]) || pptx_is_tab(text, glyphs[i])) last_start = i;
    }

    std::vector<Unit> units;
    units.reserve(n);
    // Per unit: the byte its glyph starts at and whether its text came from the story.
    std::vector<std::pair<std::uint32_t, bool>> unit_source;
    const auto widen = [&](double right) {
        if (units.empty()) return;
        // A unit only ever grows, and fmax passes over a position that is not a number.
        units.back().right = std::fmax(units.back().right, right);
    };
    const auto natural_of = [&](const PlacedGlyph& g, std::string_view s) {
        double total = 0.0;
        if (!g.face) return total;
        for (std::size_t at = 0; at < s.size();) {
            const char32_t c = base::utf8::decode(s, at);
            const auto adv = fonts.advance(*g.face, c);
            // A character the face lacks is taken as half an em wide, so the run still gets a
            // plausible width and spacing.
            total += (adv ? static_cast<double>(*adv) : 0.5 * g.face->units_per_em) * g.x_scale;
        }
        return total;
    };
    const auto add_unit = [&](const PlacedGlyph& g, double right, std::string s, bool tab, bool from_story,
                              bool label = false) {
        Unit u;
        u.text = std::move(s);
        // A style index out of range leaves the pointer null, for which rpr writes neither line
        // nor fill.
        if (g.style < styles.size()) u.style = &styles[g.style];
        u.face = g.face;
        u.size = pptx_unit_size(g);
        u.shift = g.y;
        u.left = g.x;
        u.right = right;
        u.natural = tab || !measured ? 0.0 : natural_of(g, u.text);
        u.style_index = g.style;
        u.tab = tab;
        u.label = label;
        if (from_story && !label) {
            // The first span that covers the glyph's start byte wins, with the span's end
            // excluded. Labels and composer-made text are no part of the story and get no link.
            const auto covering = std::ranges::find_if(
                links, [&](const LinkSpan& l) { return l.start <= g.cluster && g.cluster < l.end; });
            if (covering != links.end()) u.link = covering->link;
        }
        units.push_back(std::move(u));
        unit_source.emplace_back(g.cluster, from_story);
    };

    for (std::size_t i = 0; i < n; ++i) {
        const PlacedGlyph& g = glyphs[i];
        // The width runs to the next glyph and not just over the advance, so justification and
        // kerning are part of it and later turn into spacing.
        const double right = i + 1 < n ? glyphs[i + 1].x : g.x + g.advance;
        if (pptx_is_tab(text, g)) {
            add_unit(g, right, "\t", true, true);
            continue;
        }
        if (!starts_cluster(g)) {
            // Before the last unit, an undrawn glyph still takes up room, which goes to the unit
            // before it. After that point it adds no width and is only looked at as a possible
            // break space.
            if (last_start && i < *last_start) {
                widen(right);
            } else if (const auto s = pptx_range_text(text, g)) {
                for (std::size_t at = 0; at < s->size();) {
                    if (pptx_breaks_at(base::utf8::decode(*s, at))) out.break_space = true;
                }
            }
            continue;
        }
        const auto range = pptx_range_text(text, g);
        if (range && !pptx_has_marker(*range)) {
            const auto single = pptx_single_char(*range);
            // A ligature stands for several characters, so its story text is taken as it is; there
            // is no single drawn character to compare it with.
            if (!single || !g.face) {
                add_unit(g, right, std::string(*range), false, true);
                continue;
            }
            const char32_t c = *single;
            const auto drawn = fonts.char_of(*g.face, g.glyph);
            std::string chosen(*range);
            // Story "a" drawn as "A": the font's glyph for "a" is another one and both agree in
            // lower case, so "A" is written. If the font uses this glyph for the story's character
            // too, the story's character stays.
            if (drawn && *drawn != c && fonts.glyph(*g.face, c) != std::optional<std::uint32_t>(g.glyph)) {
                const std::string shown = pptx_utf8(*drawn);
                if (velmora_fonts::text::to_lower(shown) == velmora_fonts::text::to_lower(chosen)) chosen = shown;
            }
            add_unit(g, right, std::move(chosen), false, true);
            continue;
        }
        // No text of its own in the story, or a text the composer made.
        if (g.cluster_len == 0 && !units.empty() && unit_source.back().first == g.cluster && unit_source.back().second) {
            // A glyph of no length at the byte of a story unit only stretches it. In a page number
            // the first digit is not from the story, so the second digit gets past this test and
            // becomes a unit.
            widen(right);
            continue;
        }
        const auto drawn = g.face ? fonts.char_of(*g.face, g.glyph) : std::nullopt;
        if (!drawn) {
            // A glyph that the font ties to no character cannot be written as text, but its width
            // is kept so that what follows stays in place.
            widen(right);
            continue;
        }
        add_unit(g, right, pptx_utf8(*drawn), false, false, i < first_text);
    }

    // Runs.
    double pen = units.empty() ? 0.0 : units.front().left;
    for (const Unit& u : units) {
        if (u.tab) {
            out.tabs.push_back(u.right);
            out.runs.push_back({"\t", u.style, u.face, u.size, u.shift, u.style_index, 0.0, false, u.link});
            // The pen jumps to the stop, so any drift from before the tab ends here.
            pen = u.right;
            continue;
        }
        // At least 1, because the spacing below is divided by it.
        const double count = static_cast<double>(std::max<std::size_t>(base::utf8::count_chars(u.text), 1));
        if (!out.runs.empty()) {
            Run& prev = out.runs.back();
            // A unit joins only if the run's spacing still brings it within 0.3 points of its
            // place. With the pen at 10, a width of 5 and spacing 0.1, a right edge of 15.2 joins,
            // but 15.6 is 0.5 off and opens a run with spacing 0.6.
            const bool joins = !prev.text.ends_with('\t') && prev.label == u.label && prev.link == u.link &&
                               prev.style_index == u.style_index && prev.face == u.face &&
                               std::abs(prev.size - u.size) < 0.005 && std::abs(prev.shift - u.shift) < 0.01 &&
                               (!measured || std::abs(u.natural + pen + prev.spacing * count - u.right) <= 0.3);
            if (joins) {
                prev.text += u.text;
                // The pen follows the written widths, not the composer's edge, so small errors add
                // up and in the end force a new run instead of going unseen.
                pen += prev.spacing * count + u.natural;
                continue;
            }
        }
        double spacing = measured ? (u.right - pen - u.natural) / count : 0.0;
        // Rounded to hundredths of a point, the unit in which spc is written, so the pen moves by
        // the same amount as PowerPoint's text at scale 1.
        spacing = std::isfinite(spacing) ? std::clamp(std::round(spacing * 100.0) / 100.0, -100.0, 100.0) : 0.0;
        out.runs.push_back({u.text, u.style, u.face, u.size, u.shift, u.style_index, spacing, u.label, u.link});
        pen += spacing * count + u.natural;
    }

    if (!units.empty() && units.front().label) {
        const auto text_unit = std::ranges::find_if(units, [](const Unit& u) { return !u.label; });
        // Stays unset when the line holds nothing but a label.
        if (text_unit != units.end()) out.text_left = text_unit->left;
    }
    out.left = units.empty() ? line.x0 : units.front().left;
    out.right = units.empty() ? line.x0 : units.back().right;
    double largest = std::numeric_limits<double>::quiet_NaN();
    // Starting from NaN works because fmax prefers the real number. With no units it stays NaN,
    // fails the comparison below, and the size comes from the line's height.
    for (const Unit& u : units) largest = std::fmax(largest, u.size);
    out.size = largest > 0.0 ? largest : std::max(line.ascent + line.descent, 1.0) / 1.2;
    // Written as a negated test so that it also catches NaN, which line metrics could pass on.
    if (!(out.size > 0.0)) out.size = 1.0 / 1.2;

    // The character after the line's text: where the composer broke it.
    std::optional<std::size_t> end;
    for (const PlacedGlyph& g : glyphs) {
        if (g.cluster_len == 0 || !g.visible) continue;
        const std::size_t e = std::size_t{g.cluster} + g.cluster_len;
        end = end ? std::max(*end, e) : e;
    }
    // A line without drawn text falls back on the end the composer recorded.
    const std::size_t at_end = end.value_or(line.end);
    if (at_end < text.size() && !line.ends_para && base::utf8::is_boundary(text, at_end)) {
        std::size_t at = at_end;
        const char32_t c = base::utf8::decode(text, at);
        if (pptx_breaks_at(c)) out.break_space = true;
    }
    return out;
}

std::string rpr(slide::Exporter& exporter, const Run* run, std::string_view element, double size, double scale,
                double opacity) {
    const bool raised = run != nullptr && std::abs(run->shift) > 0.01 && run->size > 0.0;
    // Offset text is written half as large again, since PowerPoint shrinks text that has a
    // baseline shift to about two thirds.
    const double written = raised ? 1.5 * size : size;
    const std::int64_t sz = std::clamp<std::int64_t>(pptx_round(scale * written * 100.0), 100, 400000);
    if (run == nullptr) return fmt::format("<{} lang=\"en-US\" sz=\"{}\" dirty=\"0\"/>", element, sz);

    std::string out = fmt::format("<{} lang=\"en-US\" sz=\"{}\"", element, sz);
    fonts::RunFont font;
    if (run->face) {
        // The face registry keeps every face for the rest of the process, so a
        // handle without ownership is safe to hand on.
        const velmora_fonts::fontdb::FacePtr face(velmora_fonts::fontdb::FacePtr{}, run->face.get());
        font = exporter.fonts.use_face(face);
    }
    if (font.bold) out += " b=\"1\"";
    if (font.italic || (run->style && std::abs(run->style->skew) > 0.01)) out += " i=\"1\"";
    if (run->style) {
        if (run->style->underline) out += " u=\"sng\"";
        if (run->style->strikethrough) out += " strike=\"sngStrike\"";
    }
    // The value is the smallest size at which kerning sets in, 4000 points, so in effect there is
    // none. The spacing was worked out from plain advances, and kerning on top would move the text
    // off its place.
    out += " kern=\"400000\"";
    if (element == "a:rPr") {
        const std::int64_t spc = pptx_round(run->spacing * scale * 100.0);
        if (spc != 0) out += fmt::format(" spc=\"{}\"", std::clamp(spc, -kMaxCharSpacing, kMaxCharSpacing));
    }
    if (raised) {
        // Upward shifts are negative here but positive in the file, hence the sign. The share is
        // taken of the enlarged size: -4 at size 8 gives 4 / 12, or 33333.
        const double v = -run->shift / (1.5 * run->size) * 100000.0;
        out += fmt::format(" baseline=\"{}\"", std::isfinite(v) ? std::clamp(pptx_round(v), std::int64_t{-100'000'000},
                                                                             std::int64_t{100'000'000})
                                                                : 0);
    }
    out += " dirty=\"0\">";
    if (run->style) {
        const velmora_compose::RunStyle& s = *run->style;
        // The order of line, fill, fonts and link is fixed by the DrawingML schema, so a new child
        // element must go in at its proper place.
        if (s.stroke != "[None]" && s.stroke_weight > 0) {
            if (const auto colour = exporter.color(s.stroke, s.stroke_tint, opacity)) {
                out += fmt::format("<a:ln w=\"{}\"><a:solidFill>{}</a:solidFill></a:ln>",
                                   std::clamp<std::int64_t>(emu(s.stroke_weight * scale), 0, slide::kMaxLineWidth),
                                   *colour);
            }
        }
        if (const auto colour = exporter.color(s.fill, s.fill_tint, opacity)) {
            out += fmt::format("<a:solidFill>{}</a:solidFill>", *colour);
        } else {
            // Written out because a run without any fill element would take on the inherited text
            // colour and become visible.
            out += "<a:noFill/>";
        }
    }
    const std::string typeface = xml::esc(font.typeface);
    // Links belong to runs only; the paragraph's end properties never ask the exporter for one.
    const std::string link = element == "a:rPr" && run->link ? exporter.hlink_click(*run->link) : std::string();
    out += fmt::format("<a:latin typeface=\"{0}\"/><a:ea typeface=\"{0}\"/><a:cs typeface=\"{0}\"/>{2}</{1}>",
                       typeface, element, link);
    return out;
}

}  // namespace velmora_pptx::text
