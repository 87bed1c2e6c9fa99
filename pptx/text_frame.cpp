// Text frames with their composed lines kept: lines grouped into segments by
// column box, each segment a text box (or the frame's own shape when the
// whole text fits it), paragraphs with the composer's alignment, indents,
// line spacing and tab stops, then shading, footnotes, tables and anchored
// objects.
#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include <fmt/format.h>

#include "compose/flow/composed_story.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "doc/story/anchored.hpp"
#include "doc/style/styles.hpp"
#include "pptx/slide.hpp"
#include "pptx/table.hpp"
#include "pptx/text.hpp"
#include "pptx/xml.hpp"

namespace velmora_pptx::text {
namespace {

using velmora_geom::Affine;
using velmora_geom::Rect;

// Rounds to the nearest whole number, halves away from zero, and turns a non-finite value into 0.
// The clamp comes before the cast because converting a double outside the 64-bit range is
// undefined; 9.0e18 lies just inside it.
std::int64_t pptx_frame_round(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::round(v), -9.0e18, 9.0e18));
}

// "l", "ctr" or "r" from where the lines sit in the segment's box.
std::string_view pptx_alignment(const Segment& segment, std::span<const OutLine> lines) {
    // The verdict comes from the slack on each side of every line: l is the gap from the box's
    // left edge, r the gap to its right edge. One pass gathers the flags, and the tests after the
    // loop then run in a fixed order, because a line can satisfy several of them.
    bool all_flush = true;
    bool all_centred = true;
    bool any_indented = false;
    bool any_ragged = false;
    std::size_t indented = 0;
    for (const OutLine& line : lines) {
        const double l = line.left - segment.left;
        const double r = segment.right - line.right;
        // The comparisons are negated so that a NaN counts as not flush. Slack below zero, where a
        // line overhangs the box, still counts as flush.
        if (!(l <= 1.0) || !(r <= 1.0)) all_flush = false;
        if (!(std::abs(l - r) < 0.75)) all_centred = false;
        if (l > 1.0) {
            any_indented = true;
            ++indented;
        }
        if (r >= 0.75) any_ragged = true;
    }
    // In a box from 0 to 200, lines at 50..150 and 20..180 have equal slack on both sides and give
    // "ctr". Lines at 40..200 and 90..200 have no slack on the right and two indents, so they
    // reach the last test and give "r".
    if (all_flush) return "l";
    if (all_centred && any_indented) return "ctr";
    if (any_ragged) return "l";
    // Two indented lines are needed in a longer paragraph so that a justified one with a
    // first-line indent stays left: lines at 12..200 and 0..200 count one indent and fall through
    // to "l". A single line has no second one to compare, so its own indent decides.
    if (indented >= 2 || (lines.size() == 1 && indented == 1)) return "r";
    return "l";
}

}  // namespace

// Turns the matrix back by the angle of its x axis. What is then left of the y axis is its upright
// part sy and a sideways part, and the sideways part is the shear. A mirrored frame has a negative
// sy, which the absolute values accept.
FrameScale frame_scale(const Affine& transform) {
    const auto& m = transform.c;
    const double theta = std::atan2(m[1], m[0]);
    const double sx = std::hypot(m[0], m[1]);
    const double sy = m[3] * std::cos(theta) - m[2] * std::sin(theta);
    FrameScale out;
    // The shear is measured relative to sy, so the tolerance does not depend on the frame's size;
    // a sy near zero skips the division.
    out.skewed = (std::abs(sy) > 1e-12 && std::abs((m[3] * std::sin(theta) + m[2] * std::cos(theta)) / sy) > 1e-6) ||
                 !std::isfinite(sx) || !std::isfinite(sy);
    // The geometric mean gives one factor for type sizes when the axes differ: 2 across and 0.5
    // down give 1. A skewed transform reports 1.0, so callers must look at the flag before using
    // the scale.
    out.scale = out.skewed ? 1.0 : std::sqrt(std::abs(sx * sy));
    return out;
}

// Walks the frame's lines in order and either adds each to the last segment or opens a new one,
// comparing it only with the line just before. Segments therefore keep the composer's order, and
// none is ever empty.
std::vector<Segment> segments(slide::Exporter& exporter, std::span<const velmora_compose::RunStyle> styles,
                              const velmora_compose::FrameText& frame, std::string_view story_text,
                              std::span<const std::size_t> skip, const velmora_doc::story::Story* story) {
    std::vector<Segment> out;
    const velmora_compose::Line* previous = nullptr;
    for (std::size_t i = 0; i < frame.lines.size(); ++i) {
        if (std::find(skip.begin(), skip.end(), i) != skip.end()) {
            // Forgetting the line before makes the text after a skipped line open a new box, so no
            // text box runs across the place of a table.
            previous = nullptr;
            continue;
        }
        const velmora_compose::Line& line = frame.lines[i];
        OutLine converted = out_line(exporter.fonts, styles, story_text, line, true, exporter.links_of(story));
        bool joins = false;
        if (previous != nullptr && !out.empty()) {
            const double step = line.baseline - previous->baseline;
            const double largest = std::fmax(std::fmax(previous->leading, line.leading), converted.size);
            // Lines join when they share the column and its edges to within half a point and the
            // baseline moves down by less than 2.5 times the largest of both leadings and the new
            // line's size. With a largest value of 14, a step of 34 joins and a step of 35 starts
            // a new box.
            joins = previous->column == line.column && std::abs(previous->x0 - line.x0) < 0.5 &&
                    std::abs(previous->x1 - line.x1) < 0.5 && line.baseline > previous->baseline &&
                    step < 2.5 * largest;
        }
        if (joins) {
            out.back().lines.push_back(std::move(converted));
        } else {
            Segment segment;
            segment.story = story;
            segment.left = line.x0;
            segment.right = line.x1;
            segment.lines.push_back(std::move(converted));
            out.push_back(std::move(segment));
        }
        previous = &line;
    }
    return out;
}

// The top lies 0.75 of a line height above the first baseline, the same share that paragraphs()
// assumes above a baseline, so the two must change together. With a baseline at 100 and a height
// of 12 the box starts at 91. Width and height are at least 1.
Rect seg_rect(const Segment& segment) {
    Rect r;
    r.x0 = segment.left;
    r.x1 = std::fmax(segment.left + 1.0, segment.right);
    if (segment.lines.empty()) {
        r.y0 = 0.0;
        r.y1 = 1.0;
        return r;
    }
    r.y0 = segment.lines.front().baseline - 0.75 * line_height(segment.lines, 0);
    r.y1 = std::fmax(r.y0 + 1.0, segment.lines.back().baseline + segment.lines.back().descent);
    return r;
}

// Takes the median of the downward baseline steps between lines of the same paragraph, so one odd
// step does not set the height: 12, 12 and 18 give 12. With an even count the upper middle one
// wins. A paragraph without such steps uses its leading, then 1.2 times its size.
double line_height(std::span<const OutLine> lines, std::size_t index) {
    if (index >= lines.size()) return 12.0;
    const OutLine& at = lines[index];
    std::vector<double> steps;
    const OutLine* last = nullptr;
    for (const OutLine& line : lines) {
        if (line.para != at.para) continue;
        if (last != nullptr) {
            const double d = line.baseline - last->baseline;
            if (d > 0.0) steps.push_back(d);
        }
        last = &line;
    }
    if (!steps.empty()) {
        std::sort(steps.begin(), steps.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
        return steps[steps.size() / 2];
    }
    return at.leading > 0.0 ? at.leading : at.size * 1.2;
}

std::string paragraphs(slide::Exporter& exporter, const Segment& segment, double origin_x, double scale,
                       double opacity) {
    std::string out;
    const std::span<const OutLine> all(segment.lines);
    std::optional<std::pair<double, double>> previous;  // last baseline and line height
    Bullets numbering;
    std::size_t first = 0;
    while (first < all.size()) {
        // A paragraph here is a stretch of lines with the same index, closed early by a line
        // marked as its end. A paragraph split between two segments thus gives an element in each.
        std::size_t last = first;
        while (!all[last].ends_para && last + 1 < all.size() && all[last + 1].para == all[first].para) ++last;
        const std::span<const OutLine> lines = all.subspan(first, last - first + 1);
        const OutLine& head = lines.front();

        double h = line_height(all, first);
        if (lines.size() == 1 && previous) {
            const double gap = head.baseline - previous->first;
            const double hp = previous->second;
            // A lone line has no steps to measure, so its leading may ask for more room than the
            // composer used. The height is then cut until 0.75 of it plus 0.25 of the previous
            // height equals the gap: with heights 20 and 12 and a gap of 14, it becomes (14 - 3) /
            // 0.75 = 14.67. The floor of 0.2 of the size keeps it positive when lines nearly
            // coincide.
            if (0.75 * h + 0.25 * hp > gap) h = std::fmax((gap - 0.25 * hp) / 0.75, 0.2 * head.size);
        }
        const std::string_view align = pptx_alignment(segment, lines);
        // A label PowerPoint can draw hangs from the margin the text starts at.
        std::vector<Run> head_runs = head.runs;
        std::string bullet;
        {
            const velmora_doc::story::Story* story = segment.story;
            // A second line that does not start where the text after the label starts would be
            // moved by a hanging margin, so such a paragraph keeps its label as text.
            const bool hangs = story != nullptr && align == "l" && head.text_left && head.para < story->paras.size() &&
                               (lines.size() < 2 || std::abs(lines[1].left - *head.text_left) < 0.5);
            std::vector<Run> none;
            // The numbering is told about every paragraph, even one without a usable label,
            // because a paragraph in between has to end a running count. The empty run list makes
            // sure nothing is removed in that case.
            bullet = hangs ? numbering.bullet(exporter, exporter.doc.styles->resolve_para(*story->paras[head.para]).first,
                                              head_runs)
                           : numbering.bullet(exporter, velmora_doc::attrs::ParaProps{}, none);
        }
        out += fmt::format("<a:p><a:pPr algn=\"{}\"", align);
        if (align == "l" && !bullet.empty()) {
            // The margin is where the text starts and the indent leads back to the label. With the
            // origin at 50, the label at 50 and the text at 68, the margin is 18 and the indent
            // -18. Values within 0.005 are left out, since both attributes default to zero.
            const double m = *head.text_left - origin_x;
            if (std::abs(m) > 0.005) out += fmt::format(" marL=\"{}\"", std::clamp(emu(m * scale), std::int64_t{0}, kMaxMargin));
            const double i = head.left - *head.text_left;
            if (std::abs(i) > 0.005) {
                out += fmt::format(" indent=\"{}\"", std::clamp(emu(i * scale), -kMaxMargin, kMaxMargin));
            }
        } else if (align == "l") {
            // The second line shows the paragraph's real margin, as the first may be indented.
            // With the origin at 50 and lines starting at 62 and 50, the margin is 0 and the
            // indent 12. Centred and right-aligned paragraphs get neither.
            const double m = (lines.size() >= 2 ? lines[1].left : head.left) - origin_x;
            if (std::abs(m) > 0.005) out += fmt::format(" marL=\"{}\"", std::clamp(emu(m * scale), std::int64_t{0}, kMaxMargin));
            const double i = (head.left - origin_x) - m;
            if (std::abs(i) > 0.005) {
                out += fmt::format(" indent=\"{}\"", std::clamp(emu(i * scale), -kMaxMargin, kMaxMargin));
            }
        }
        out += ">";
        // 100 percent is taken as 1.2 times the type size, so a height of 14 on 10 point type
        // gives 116667. The frame's scale is left out because it would cancel; a size of zero
        // makes the quotient non-finite, which rounds to 0.
        const double pct = h / (head.size * 1.2) * 100000.0;
        out += fmt::format("<a:lnSpc><a:spcPct val=\"{}\"/></a:lnSpc>",
                           std::clamp(pptx_frame_round(pct), std::int64_t{0}, kMaxSpacingPercent));
        if (previous) {
            // Only the distance that the two line heights do not already cover becomes space
            // before. Baselines at 100 and 118 with heights of 12 leave 18 - 12 = 6 points,
            // written as 600 at scale 1. This is an absolute length, so unlike the percentage it
            // takes the scale.
            const double gap = head.baseline - previous->first - (0.75 * h + 0.25 * previous->second);
            if (gap > 0.005) {
                out += fmt::format("<a:spcBef><a:spcPts val=\"{}\"/></a:spcBef>",
                                   std::clamp(pptx_frame_round(gap * scale * 100.0), std::int64_t{0}, kMaxSpacingPoints));
            }
        }
        // The schema fixes the order of these children: line spacing, space before, bullet, then
        // tab list.
        out += bullet;
        // PowerPoint has one tab list per paragraph, so the stops of all its lines are merged.
        // Non-finite values go first because a NaN would break the sort's ordering, and stops
        // closer than 0.01 to the last kept one are dropped as duplicates.
        std::vector<double> stops;
        for (const OutLine& line : lines) stops.insert(stops.end(), line.tabs.begin(), line.tabs.end());
        std::erase_if(stops, [](double v) { return !std::isfinite(v); });
        std::sort(stops.begin(), stops.end());
        std::vector<double> kept;
        for (const double v : stops) {
            if (kept.empty() || std::abs(v - kept.back()) >= 0.01) kept.push_back(v);
        }
        if (!kept.empty()) {
            out += "<a:tabLst>";
            for (const double v : kept) out += fmt::format("<a:tab pos=\"{}\" algn=\"l\"/>", emu((v - origin_x) * scale));
            out += "</a:tabLst>";
        }
        out += "</a:pPr>";
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const OutLine& line = lines[k];
            // The first line uses the copy from which a label may have been removed; otherwise the
            // label would appear twice, as a bullet and as text.
            const std::vector<Run>& line_runs = k == 0 ? head_runs : line.runs;
            if (k > 0) {
                // The break takes the look of the line it opens, and that line's size even when it
                // has no runs.
                out += fmt::format("<a:br>{}</a:br>",
                                   rpr(exporter, line.runs.empty() ? nullptr : &line.runs.front(), "a:rPr", line.size,
                                       scale, opacity));
            }
            for (std::size_t r = 0; r < line_runs.size(); ++r) {
                const Run& run = line_runs[r];
                std::string_view suffix;
                // The space goes after the last run only, and only in left-aligned text: in a
                // centred or right-aligned line the extra width could shift the glyphs.
                if (r + 1 == line_runs.size() && line.break_space && align == "l" &&
                    !ends_with_white_space(run.text)) {
                    suffix = " ";
                }
                out += fmt::format("<a:r>{}<a:t>{}{}</a:t></a:r>",
                                   rpr(exporter, &run, "a:rPr", run.size, scale, opacity), xml::esc(run.text), suffix);
            }
        }
        const OutLine& tail = lines.back();
        // Reads the tail's own runs, not the stripped copy, so a paragraph that consists of
        // nothing but its label still ends with that label's properties.
        out += rpr(exporter, tail.runs.empty() ? nullptr : &tail.runs.back(), "a:endParaRPr", tail.size, scale, opacity);
        out += "</a:p>";
        // Keeps the height as adjusted above, so the next paragraph's gap is worked out from what
        // was really written.
        previous = std::pair{tail.baseline, h};
        first = last + 1;
    }
    return out;
}

std::string body(slide::Exporter& exporter, const Segment& segment, double origin_x, const std::array<double, 4>& insets,
                 double scale, double opacity) {
    // Insets are scaled like the text. Small negative ones, which frame() tolerates down to -0.01,
    // become 0.
    const auto inset = [scale](double v) { return std::max<std::int64_t>(emu(v * scale), 0); };
    // With wrapping off PowerPoint adds no breaks of its own, so the breaks written by
    // paragraphs() are the only ones.
    return fmt::format(
        "<p:txBody><a:bodyPr wrap=\"none\" lIns=\"{}\" tIns=\"{}\" rIns=\"{}\" bIns=\"{}\" rtlCol=\"0\" anchor=\"t\">"
        "<a:noAutofit/></a:bodyPr><a:lstStyle/>{}</p:txBody>",
        inset(insets[0]), inset(insets[1]), inset(insets[2]), inset(insets[3]),
        paragraphs(exporter, segment, origin_x, scale, opacity));
}

void text_box(slide::Exporter& exporter, const Segment& segment, const Affine& transform, std::string_view prefix,
              double scale, double opacity) {
    const Rect r = seg_rect(segment);
    const auto placed = slide::box_of(r, transform);
    if (!placed) return;
    const std::uint32_t id = exporter.take_id();
    // The box starts exactly at the segment's left edge, so the insets are zero and margins count
    // from that edge.
    const std::string text = body(exporter, segment, r.x0, {0.0, 0.0, 0.0, 0.0}, scale, opacity);
    exporter.xml += fmt::format(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"{0}\" name=\"{1} {0}\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>{2}"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>{3}</p:sp>",
        id, xml::esc(prefix), placed->box.xml(), text);
}

// Callers run this before they write the text boxes, because later shapes lie on top and the
// shading would otherwise cover the text. A decoration without a colour or a box is passed over.
void decos(slide::Exporter& exporter, std::span<const velmora_compose::Deco> decorations, const Affine& transform,
           double opacity) {
    for (const velmora_compose::Deco& deco : decorations) {
        const auto colour = exporter.color(deco.color, deco.tint, opacity);
        if (!colour) continue;
        const auto placed = slide::box_of(deco.rect, transform);
        if (!placed) continue;
        exporter.rect_shape(placed->box, fmt::format("<a:solidFill>{}</a:solidFill>", *colour), "Paragraph Shading");
    }
}

void anchored(slide::Exporter& exporter, std::uint64_t story, std::span<const velmora_compose::PlacedObject> objects,
              const Affine& combined, double opacity) {
    const velmora_doc::story::Story* source = exporter.doc.story(story);
    if (source == nullptr) return;
    for (const velmora_compose::PlacedObject& placed : objects) {
        if (placed.object >= source->objects.size()) continue;
        const velmora_doc::item::Item copy = source->objects[placed.object]->item;
        // Takes the item's transform without the page transform, which frame() multiplies in
        // itself; passing the product here would apply it twice to an anchored text frame.
        exporter.item(copy, combined * Affine::translate(placed.pos), opacity);
    }
}

void placed_notes(slide::Exporter& exporter, const velmora_compose::FrameText& frame_text, const Affine& transform,
                  double s, double opacity, const velmora_doc::story::Story* story) {
    for (const velmora_compose::PlacedNote& note : frame_text.notes) {
        if (!note.text || note.text->frames.empty()) continue;
        const velmora_compose::FrameText& note_text = note.text->frames.front();
        const std::string_view source = note.source ? std::string_view(*note.source) : std::string_view();
        // Note lines are placed relative to the note's origin, so this shift comes first and the
        // frame's transform after it.
        const Affine at = transform * Affine::translate(note.origin);
        // The note's own text in the document, whose offsets its links name.
        const velmora_doc::story::Story* note_story = nullptr;
        if (story != nullptr) {
            const auto& held = story->notes;
            // The recorded index is only a shortcut and counts only if the id there matches;
            // otherwise the notes are searched by id. If neither finds the note, its text is still
            // written, with no story passed on.
            if (note.index < held.size() && held[note.index]->id == note.note) {
                note_story = &held[note.index]->text;
            } else if (const auto it = std::ranges::find_if(held, [&](const auto& n) { return n->id == note.note; });
                       it != held.end()) {
                note_story = &(*it)->text;
            }
        }
        decos(exporter, note_text.decos, at, opacity);
        for (const Segment& segment : segments(exporter, note.text->styles, note_text, source, {}, note_story)) {
            text_box(exporter, segment, at, "Footnote", s, opacity);
        }
    }
}

void frame(slide::Exporter& exporter, const velmora_doc::item::Item& item, const velmora_doc::item::TextFrame& content,
           const Affine& combined, double opacity) {
    // This handle must stay alive to the end of the function, since the frame text found below
    // points into what it holds.
    const velmora_compose::SharedComposed composed = exporter.cache.get(exporter.doc, content.story, exporter.parent_page);
    const velmora_compose::FrameText* found = nullptr;
    if (composed) {
        for (const velmora_compose::FrameText& f : composed->frames) {
            if (f.item == item.id) {
                found = &f;
                break;
            }
        }
    }
    // Without composed text for this item only the shape is written, and the story is not marked
    // as shown.
    if (found == nullptr) {
        exporter.shape(item, combined, std::nullopt, opacity);
        return;
    }
    const velmora_compose::FrameText& frame_text = *found;
    const velmora_doc::story::Story* story = exporter.doc.story(content.story);
    exporter.stories_shown.insert(content.story);
    // The story's text is extracted on first use and kept, so several frames showing one story
    // share the same string. A missing story leaves it empty.
    auto [cached, fresh] = exporter.story_texts.try_emplace(content.story);
    if (fresh && story != nullptr) cached->second = story->text.str();
    const std::string& story_text = cached->second;
    const bool vertical = !content.options.path && story != nullptr && story->vertical;
    if (vertical) {
        exporter.warn("vertical text frames are exported with PowerPoint's vertical text (line breaks may differ)");
    }
    const Affine transform = exporter.page_xf * combined;
    // Vertical text goes this way in either mode, so everything below deals with horizontal or
    // path text whose lines are kept.
    if (vertical || exporter.options.reflow) {
        reflow(exporter, item, content, frame_text, composed->styles, story_text, combined, vertical, opacity);
        // A text body has no footnotes: they keep the lines the composer set, in boxes of their own.
        if (!vertical) placed_notes(exporter, frame_text, transform, frame_scale(transform).scale, opacity, story);
        return;
    }
    const FrameScale fs = frame_scale(transform);
    if (fs.skewed) {
        exporter.warn("skewed text frames are exported unskewed");
        // The skew is replaced by a plain shift that puts the corner of the item's bounds at the
        // upper left of where its four transformed corners lie. If those have a smallest x of 10
        // and the bounds start at 0, the shift is 10. The frame is then written again with that
        // shift as its whole transform.
        const Rect b = item.path.bounds().value_or(Rect{});
        double min_x = std::numeric_limits<double>::infinity();
        double min_y = std::numeric_limits<double>::infinity();
        for (const velmora_geom::Point p : {velmora_geom::Point{b.x0, b.y0}, velmora_geom::Point{b.x1, b.y0},
                                            velmora_geom::Point{b.x0, b.y1}, velmora_geom::Point{b.x1, b.y1}}) {
            const velmora_geom::Point q = combined.apply(p);
            min_x = std::fmin(min_x, q.x);
            min_y = std::fmin(min_y, q.y);
        }
        double tx = min_x - b.x0;
        double ty = min_y - b.y0;
        // Non-finite corners can leave the minimum at infinity; a zero shift keeps the item at its
        // own coordinates.
        if (!std::isfinite(tx)) tx = 0.0;
        if (!std::isfinite(ty)) ty = 0.0;
        velmora_doc::item::Item copy = item;
        copy.xf = Affine::translate({tx, ty});
        frame(exporter, copy, content, copy.xf, opacity);
        return;
    }

    // Lines that stand for tables are left out of the text, as the table code below writes them.
    std::vector<std::size_t> skip;
    for (const auto& table : frame_text.tables) skip.push_back(table.line);
    const std::vector<Segment> segs = segments(exporter, composed->styles, frame_text, story_text, skip, story);
    const double s = fs.scale;

    // The whole text in the frame's own shape when one box holds it and nothing else goes with it.
    if (segs.size() == 1 && frame_text.tables.empty() && frame_text.notes.empty() && frame_text.decos.empty() &&
        frame_text.objects.empty()) {
        const Rect b = item.path.bounds().value_or(Rect{});
        const Rect r = seg_rect(segs.front());
        // The insets are the distances from the shape's bounds to the text: bounds of 0..200 and
        // text at 10..190 give 10 on both sides. Text that sticks out gives a negative inset, and
        // a NaN fails the test as well; both fall through to separate boxes.
        const std::array<double, 4> insets{r.x0 - b.x0, r.y0 - b.y0, b.x1 - r.x1, b.y1 - r.y1};
        if (std::all_of(insets.begin(), insets.end(), [](double v) { return v >= -0.01; })) {
            // The origin is the text's left edge and not the shape's, because the left inset
            // already covers the distance between them.
            exporter.shape(item, combined, body(exporter, segs.front(), r.x0, insets, s, opacity), opacity);
            return;
        }
    }

    // The order of these calls is the stacking order on the slide: the shape at the back, then
    // shading, text, footnotes, tables, and anchored objects in front.
    exporter.shape(item, combined, std::nullopt, opacity);
    decos(exporter, frame_text.decos, transform, opacity);
    for (const Segment& segment : segs) text_box(exporter, segment, transform, "Text", s, opacity);
    placed_notes(exporter, frame_text, transform, s, opacity, story);
    table::tables(exporter, frame_text, transform, s, opacity, story);
    anchored(exporter, content.story, frame_text.objects, combined, opacity);
}

}  // namespace velmora_pptx::text
