// Text frames written as one text body that PowerPoint breaks again: the
// story's paragraph properties, the composed lines only for runs and line
// spacing.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "compose/flow/composed_story.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "doc/style/styles.hpp"
#include "pptx/slide.hpp"
#include "pptx/text.hpp"
#include "pptx/xml.hpp"

namespace velmora_pptx::text {
namespace {

using velmora_doc::attrs::Align;
using velmora_doc::item::VerticalJustification;

// NaN and infinities give 0. The clamp to ±9.0e18 keeps the cast inside the 64-bit range, which
// ends near 9.22e18.
std::int64_t reflow_round(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::round(v), -9.0e18, 9.0e18));
}

// The three justified kinds that differ in their last line share "just", so that difference is not
// carried over. FullyJustified becomes "dist", which spreads the last line too.
std::string_view reflow_align(Align a) {
    switch (a) {
        case Align::Center: return "ctr";
        case Align::Right: return "r";
        case Align::LeftJustified:
        case Align::CenterJustified:
        case Align::RightJustified: return "just";
        case Align::FullyJustified: return "dist";
        default: return "l";
    }
}

std::string_view reflow_anchor(VerticalJustification v) {
    switch (v) {
        case VerticalJustification::Center: return "ctr";
        case VerticalJustification::Bottom: return "b";
        case VerticalJustification::Justify: return "just";
        default: return "t";
    }
}

// The line's runs with neighbours of one look joined.
std::vector<Run> reflow_joined(std::vector<Run> runs) {
    std::vector<Run> out;
    for (Run& run : runs) {
        if (!out.empty()) {
            Run& prev = out.back();
            // Sizes are compared with the first run of the joined group, since prev keeps its own
            // size: 12.000 takes in 12.004, but a following 12.008 differs by 0.008 and starts a
            // new run.
            if (prev.label == run.label && prev.link == run.link && prev.style_index == run.style_index &&
                prev.face == run.face &&
                std::abs(prev.size - run.size) < 0.005 &&
                std::abs(prev.shift - run.shift) < 0.01) {
                prev.text += run.text;
                continue;
            }
        }
        out.push_back(std::move(run));
    }
    return out;
}

}  // namespace

// Builds the text body as one string, frame properties first and then the paragraphs that touch
// this frame, and hands it to the exporter with the shape. An item whose story is not found is
// still written, without a text body.
void reflow(slide::Exporter& exporter, const velmora_doc::item::Item& item, const velmora_doc::item::TextFrame& content,
            const velmora_compose::FrameText& frame_text, std::span<const velmora_compose::RunStyle> styles,
            std::string_view story_text, const velmora_geom::Affine& combined, bool vertical, double opacity) {
    const velmora_doc::story::Story* story = exporter.doc.story(content.story);
    if (story == nullptr) {
        exporter.shape(item, combined, std::nullopt, opacity);
        return;
    }
    // Document lengths and type sizes are multiplied by this scale on their way to the slide. The
    // line spacing percentage is a ratio of two unscaled values and does without it.
    const double s = frame_scale(exporter.page_xf * combined).scale;
    const auto length = [s](double v) { return std::max<std::int64_t>(emu(v * s), 0); };
    const auto& options = content.options;
    // The insets are stored as top, left, bottom, right, hence the index order 1, 0, 3, 2.
    // Negative ones are written as 0.
    std::string out = fmt::format(
        "<p:txBody><a:bodyPr wrap=\"square\" lIns=\"{}\" tIns=\"{}\" rIns=\"{}\" bIns=\"{}\" rtlCol=\"0\"",
        length(options.inset[1]), length(options.inset[0]), length(options.inset[3]), length(options.inset[2]));
    if (frame_text.columns.size() > 1) {
        out += fmt::format(" numCol=\"{}\" spcCol=\"{}\"",
                           std::clamp<std::int64_t>(static_cast<std::int64_t>(frame_text.columns.size()), 1, kMaxColumns),
                           length(options.gutter));
    }
    if (vertical) out += " vert=\"eaVert\"";
    out += fmt::format(" anchor=\"{}\"><a:noAutofit/></a:bodyPr><a:lstStyle/>",
                       reflow_anchor(options.vertical_justification));

    const auto ranges = story->para_ranges();
    // An empty frame still covers one position, so the paragraph starting there passes the range
    // test below and keeps its formatting.
    const std::size_t frame_end = std::max(frame_text.end, frame_text.start + 1);
    bool first_written = true;
    // Declared outside the loop so that its state carries from one paragraph to the next; every
    // frame starts with a fresh one.
    Bullets numbering;
    for (std::size_t i = 0; i < ranges.size() && i < story->paras.size(); ++i) {
        const auto [start, end] = ranges[i];
        // A paragraph that ends exactly at the frame's start is taken, one that starts at
        // frame_end is not. For a paragraph running on into other frames, the text comes from the
        // lines in frame_text alone.
        if (!(end >= frame_text.start && start < frame_end)) continue;
        const auto [props, chars] = exporter.doc.styles->resolve_para(*story->paras[i]);
        // At least 1 point, also when the size is NaN, because the line spacing below divides by
        // it.
        const double z = std::fmax(chars.size, 1.0);
        out += fmt::format("<a:p><a:pPr algn=\"{}\"", reflow_align(props.align));
        if (std::abs(props.left_indent) > 0.005) {
            out += fmt::format(" marL=\"{}\"", std::clamp(emu(props.left_indent * s), std::int64_t{0}, kMaxMargin));
        }
        if (std::abs(props.right_indent) > 0.005) {
            out += fmt::format(" marR=\"{}\"", std::clamp(emu(props.right_indent * s), std::int64_t{0}, kMaxMargin));
        }
        // Unlike the margins, this may be negative: a hanging indent starts the first line left of
        // marL.
        if (std::abs(props.first_line_indent) > 0.005) {
            out += fmt::format(" indent=\"{}\"", std::clamp(emu(props.first_line_indent * s), -kMaxMargin, kMaxMargin));
        }
        out += ">";

        std::vector<const velmora_compose::Line*> lines;
        for (const velmora_compose::Line& line : frame_text.lines) {
            if (line.para == i) lines.push_back(&line);
        }
        // The first positive baseline distance stands for the whole paragraph. A distance of zero
        // or less, as where the lines go on at the top of the next column, is passed over. A
        // single line falls back to its own leading, a paragraph without lines to its automatic
        // leading.
        std::optional<double> step;
        for (std::size_t k = 1; k < lines.size() && !step; ++k) {
            const double d = lines[k]->baseline - lines[k - 1]->baseline;
            if (d > 0.0) step = d;
        }
        if (!step) step = lines.empty() ? props.auto_leading * z : std::fmax(lines.front()->leading, 1.0);
        // Thousandths of a percent, with 1.2 times the type size as 100 %: 12 pt type stepping 18
        // pt gives 18 / 14.4, written as 125000. The schema fixes the order lnSpc, spcBef, spcAft,
        // then the bullet.
        out += fmt::format("<a:lnSpc><a:spcPct val=\"{}\"/></a:lnSpc>",
                           std::clamp(reflow_round(*step / (z * 1.2) * 100000.0), std::int64_t{0}, kMaxSpacingPercent));
        // The first paragraph written in the frame gets no space before it. Values are hundredths
        // of a point, so 6 pt at scale 1 is 600.
        if (!first_written && props.space_before > 0.0) {
            out += fmt::format("<a:spcBef><a:spcPts val=\"{}\"/></a:spcBef>",
                               std::clamp(reflow_round(props.space_before * s * 100.0), std::int64_t{0}, kMaxSpacingPoints));
        }
        if (props.space_after > 0.0) {
            out += fmt::format("<a:spcAft><a:spcPts val=\"{}\"/></a:spcAft>",
                               std::clamp(reflow_round(props.space_after * s * 100.0), std::int64_t{0}, kMaxSpacingPoints));
        }

        // Spacing is left to PowerPoint here, so the runs need no measuring.
        std::vector<OutLine> converted;
        // Stays parallel to lines: the loop that writes the runs reads both with the same index.
        for (const velmora_compose::Line* line : lines) {
            converted.push_back(out_line(exporter.fonts, styles, story_text, *line, false, exporter.links_of(story)));
        }
        // A label PowerPoint can draw goes into the properties instead of the text.
        if (!converted.empty()) out += numbering.bullet(exporter, props, converted.front().runs);
        out += "</a:pPr>";

        std::optional<double> last_size;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const velmora_compose::Line* line = lines[k];
            const OutLine& converted_line = converted[k];
            std::vector<Run> runs = reflow_joined(converted_line.runs);
            if (!runs.empty()) {
                std::string& tail = runs.back().text;
                // PowerPoint breaks the text anew, so a hyphen added at a composed line end would
                // be left standing inside a word. Lines not marked as hyphenated keep theirs.
                if (line->hyphenated) {
                    if (tail.ends_with("-")) {
                        tail.pop_back();
                    } else if (tail.ends_with("\u2010")) {
                        // U+2010 takes three bytes in UTF-8.
                        tail.resize(tail.size() - 3);
                    }
                }
                // The lines follow each other without a break element, so the space at the line
                // end has to be put back, or "one" and "two" would become "onetwo".
                if (converted_line.break_space && !ends_with_white_space(tail)) tail += ' ';
            }
            for (const Run& run : runs) {
                out += fmt::format("<a:r>{}<a:t>{}</a:t></a:r>", rpr(exporter, &run, "a:rPr", run.size, s, opacity),
                                   xml::esc(run.text));
                last_size = run.size;
            }
        }
        // An empty paragraph gets its height from this size: 12 pt at scale 0.5 is written as 600.
        // The limits are 1 and 4000 points.
        out += fmt::format("<a:endParaRPr lang=\"en-US\" sz=\"{}\" dirty=\"0\"/></a:p>",
                           std::clamp<std::int64_t>(reflow_round(last_size.value_or(z) * s * 100.0), 100, 400000));
        first_written = false;
    }
    // A text body must hold at least one paragraph, even when none fell into the frame.
    if (first_written) out += "<a:p><a:endParaRPr lang=\"en-US\" dirty=\"0\"/></a:p>";
    out += "</p:txBody>";
    exporter.shape(item, combined, out, opacity);
}

}  // namespace velmora_pptx::text
