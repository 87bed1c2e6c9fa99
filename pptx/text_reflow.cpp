// Text frames written as one text body that PowerPoint breaks again: the
// story's paragraph properties, the composed lines only for runs and line
// spacing.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "compose/flow/composed_story.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "doc/style/styles.hpp"
#include "pptx/fonts.hpp"
#include "pptx/slide.hpp"
#include "pptx/text.hpp"
#include "pptx/xml.hpp"

namespace velmora_pptx::text {
namespace {

using velmora_doc::attrs::Align;
using velmora_doc::item::VerticalJustification;

std::int64_t reflow_round(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::round(v), -9.0e18, 9.0e18));
}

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
            if (prev.label == run.label && prev.style_index == run.style_index && prev.face == run.face &&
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

// A label PowerPoint draws itself: the bullet element of the paragraph's
// properties, in place of the label the composer drew.
struct ReflowLabel {
    std::string scheme;  // an automatic numbering scheme; empty for a bullet
    std::uint32_t value = 0;
    std::string bullet;  // the bullet character
};

// The value of `digits` in the number style, when it writes it so (and PowerPoint can start there).
std::optional<std::uint32_t> reflow_number(std::string_view digits, velmora_doc::attrs::NumberStyle style) {
    using velmora_doc::attrs::NumberStyle;
    constexpr std::uint32_t kMaxStart = 32767;
    if (digits.empty() || digits.size() > 16) return std::nullopt;
    std::uint32_t value = 0;
    if (style == NumberStyle::Arabic) {
        if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
    } else if (style == NumberStyle::UpperLetters || style == NumberStyle::LowerLetters) {
        // a … z, then aa … zz: one letter repeated.
        const char base = style == NumberStyle::UpperLetters ? 'A' : 'a';
        if (digits[0] < base || digits[0] > base + 25 || digits.find_first_not_of(digits[0]) != std::string_view::npos) {
            return std::nullopt;
        }
        value = static_cast<std::uint32_t>(digits.size() - 1) * 26 + static_cast<std::uint32_t>(digits[0] - base) + 1;
    } else if (style == NumberStyle::UpperRoman || style == NumberStyle::LowerRoman) {
        const bool upper = style == NumberStyle::UpperRoman;
        const auto of = [&](char c) -> std::uint32_t {
            switch (upper ? c : static_cast<char>(c - 'a' + 'A')) {
                case 'I': return 1;
                case 'V': return 5;
                case 'X': return 10;
                case 'L': return 50;
                case 'C': return 100;
                case 'D': return 500;
                case 'M': return 1000;
                default: return 0;
            }
        };
        for (std::size_t i = 0; i < digits.size(); ++i) {
            const std::uint32_t v = of(digits[i]);
            if (v == 0 || (upper ? digits[i] < 'A' || digits[i] > 'Z' : digits[i] < 'a' || digits[i] > 'z')) {
                return std::nullopt;
            }
            const std::uint32_t next = i + 1 < digits.size() ? of(digits[i + 1]) : 0;
            value = next > v ? value - v : value + v;
        }
        // Only the usual form: written back, the value gives the same letters.
        static constexpr std::pair<std::uint32_t, std::string_view> kRoman[] = {
            {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
            {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},   {4, "IV"},  {1, "I"}};
        std::string written;
        for (std::uint32_t rest = value; const auto& [v, letters] : kRoman) {
            for (; rest >= v && written.size() < 32; rest -= v) written += letters;
        }
        if (!upper) {
            for (char& c : written) c = static_cast<char>(c - 'A' + 'a');
        }
        if (written != digits) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (value < 1 || value > kMaxStart) return std::nullopt;
    return value;
}

// The label of a list paragraph's first line, when PowerPoint can draw it
// itself: a bullet of one character, or a number in one of PowerPoint's
// numbering schemes (a plain number, "1.", "1)", "(1)") followed by a tab or
// nothing. Other labels stay drawn text.
std::optional<ReflowLabel> reflow_label(const velmora_doc::attrs::ParaProps& props, std::string_view drawn) {
    using velmora_doc::attrs::ListType;
    using velmora_doc::attrs::NumberStyle;
    while (!drawn.empty() && (drawn.back() == ' ' || drawn.back() == '\t')) drawn.remove_suffix(1);
    if (drawn.empty()) return std::nullopt;
    if (props.list_type == ListType::Bullets) {
        if (props.list_separator != "\t" && !props.list_separator.empty()) return std::nullopt;
        std::size_t at = 0;
        (void)base::utf8::decode(drawn, at);
        if (at != drawn.size() || drawn != props.bullet_char) return std::nullopt;
        return ReflowLabel{{}, 0, std::string(drawn)};
    }
    if (props.list_type != ListType::Numbers) return std::nullopt;
    std::string_view expression = props.number_expression;
    if (expression.ends_with("^t")) expression.remove_suffix(2);
    static constexpr std::array<std::array<std::string_view, 3>, 4> kForms = {{
        {"^#", "", "Plain"}, {"^#.", ".", "Period"}, {"^#)", ")", "ParenR"}, {"(^#)", ")", "ParenBoth"}}};
    const auto form = std::ranges::find_if(kForms, [&](const auto& f) { return f[0] == expression; });
    if (form == kForms.end()) return std::nullopt;
    std::string_view kind;
    switch (props.number_style) {
        case NumberStyle::Arabic: kind = "arabic"; break;
        case NumberStyle::UpperRoman: kind = "romanUc"; break;
        case NumberStyle::LowerRoman: kind = "romanLc"; break;
        case NumberStyle::UpperLetters: kind = "alphaUc"; break;
        case NumberStyle::LowerLetters: kind = "alphaLc"; break;
        default: return std::nullopt;
    }
    if ((*form)[2] == "Plain" && kind != "arabic") return std::nullopt;
    const std::string_view prefix = expression.starts_with('(') ? "(" : "";
    if (!drawn.starts_with(prefix) || !drawn.ends_with((*form)[1])) return std::nullopt;
    drawn.remove_prefix(prefix.size());
    drawn.remove_suffix((*form)[1].size());
    const auto value = reflow_number(drawn, props.number_style);
    if (!value) return std::nullopt;
    return ReflowLabel{fmt::format("{}{}", kind, (*form)[2]), *value, {}};
}

}  // namespace

void reflow(slide::Exporter& exporter, const velmora_doc::item::Item& item, const velmora_doc::item::TextFrame& content,
            const velmora_compose::FrameText& frame_text, std::span<const velmora_compose::RunStyle> styles,
            std::string_view story_text, const velmora_geom::Affine& combined, bool vertical, double opacity) {
    const velmora_doc::story::Story* story = exporter.doc.story(content.story);
    if (story == nullptr) {
        exporter.shape(item, combined, std::nullopt, opacity);
        return;
    }
    const double s = frame_scale(exporter.page_xf * combined).scale;
    const auto length = [s](double v) { return std::max<std::int64_t>(emu(v * s), 0); };
    const auto& options = content.options;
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
    const std::size_t frame_end = std::max(frame_text.end, frame_text.start + 1);
    bool first_written = true;
    // The numbered paragraphs just written: their scheme, the number they
    // started at and the number the next one would show.
    std::string numbering_scheme;
    std::uint32_t numbering_start = 0;
    std::uint32_t numbering_next = 0;
    for (std::size_t i = 0; i < ranges.size() && i < story->paras.size(); ++i) {
        const auto [start, end] = ranges[i];
        if (!(end >= frame_text.start && start < frame_end)) continue;
        const auto [props, chars] = exporter.doc.styles->resolve_para(*story->paras[i]);
        const double z = std::fmax(chars.size, 1.0);
        out += fmt::format("<a:p><a:pPr algn=\"{}\"", reflow_align(props.align));
        if (std::abs(props.left_indent) > 0.005) {
            out += fmt::format(" marL=\"{}\"", std::clamp(emu(props.left_indent * s), std::int64_t{0}, kMaxMargin));
        }
        if (std::abs(props.right_indent) > 0.005) {
            out += fmt::format(" marR=\"{}\"", std::clamp(emu(props.right_indent * s), std::int64_t{0}, kMaxMargin));
        }
        if (std::abs(props.first_line_indent) > 0.005) {
            out += fmt::format(" indent=\"{}\"", std::clamp(emu(props.first_line_indent * s), -kMaxMargin, kMaxMargin));
        }
        out += ">";

        std::vector<const velmora_compose::Line*> lines;
        for (const velmora_compose::Line& line : frame_text.lines) {
            if (line.para == i) lines.push_back(&line);
        }
        std::optional<double> step;
        for (std::size_t k = 1; k < lines.size() && !step; ++k) {
            const double d = lines[k]->baseline - lines[k - 1]->baseline;
            if (d > 0.0) step = d;
        }
        if (!step) step = lines.empty() ? props.auto_leading * z : std::fmax(lines.front()->leading, 1.0);
        out += fmt::format("<a:lnSpc><a:spcPct val=\"{}\"/></a:lnSpc>",
                           std::clamp(reflow_round(*step / (z * 1.2) * 100000.0), std::int64_t{0}, kMaxSpacingPercent));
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
        for (const velmora_compose::Line* line : lines) {
            converted.push_back(out_line(exporter.fonts, styles, story_text, *line, false));
        }
        // A label PowerPoint can draw goes into the properties instead of the text.
        std::optional<ReflowLabel> label;
        if (!converted.empty() && !converted.front().runs.empty() && converted.front().runs.front().label) {
            std::string drawn;
            for (const Run& run : converted.front().runs) {
                if (!run.label) break;
                drawn += run.text;
            }
            label = reflow_label(props, drawn);
        }
        if (label && !label->scheme.empty()) {
            if (label->scheme != numbering_scheme || label->value != numbering_next) numbering_start = label->value;
            numbering_scheme = label->scheme;
            numbering_next = label->value + 1;
        } else {
            numbering_scheme.clear();
        }
        if (label) {
            const Run& mark = converted.front().runs.front();
            if (mark.face) {
                const velmora_fonts::fontdb::FacePtr face(velmora_fonts::fontdb::FacePtr{}, mark.face.get());
                out += fmt::format("<a:buFont typeface=\"{}\"/>", xml::esc(exporter.fonts.use_face(face).typeface));
            }
            if (label->scheme.empty()) {
                out += fmt::format("<a:buChar char=\"{}\"/>", xml::esc(label->bullet));
            } else if (numbering_start != 1) {
                out += fmt::format("<a:buAutoNum type=\"{}\" startAt=\"{}\"/>", label->scheme, numbering_start);
            } else {
                out += fmt::format("<a:buAutoNum type=\"{}\"/>", label->scheme);
            }
            std::erase_if(converted.front().runs, [](const Run& run) { return run.label; });
        }
        out += "</a:pPr>";

        std::optional<double> last_size;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const velmora_compose::Line* line = lines[k];
            const OutLine& converted_line = converted[k];
            std::vector<Run> runs = reflow_joined(converted_line.runs);
            if (!runs.empty()) {
                std::string& tail = runs.back().text;
                if (line->hyphenated) {
                    if (tail.ends_with("-")) {
                        tail.pop_back();
                    } else if (tail.ends_with("\u2010")) {
                        tail.resize(tail.size() - 3);
                    }
                }
                if (converted_line.break_space && !ends_with_white_space(tail)) tail += ' ';
            }
            for (const Run& run : runs) {
                out += fmt::format("<a:r>{}<a:t>{}</a:t></a:r>", rpr(exporter, &run, "a:rPr", run.size, s, opacity),
                                   xml::esc(run.text));
                last_size = run.size;
            }
        }
        out += fmt::format("<a:endParaRPr lang=\"en-US\" sz=\"{}\" dirty=\"0\"/></a:p>",
                           std::clamp<std::int64_t>(reflow_round(last_size.value_or(z) * s * 100.0), 100, 400000));
        first_written = false;
    }
    if (first_written) out += "<a:p><a:endParaRPr lang=\"en-US\" dirty=\"0\"/></a:p>";
    out += "</p:txBody>";
    exporter.shape(item, combined, out, opacity);
}

}  // namespace velmora_pptx::text
