#include "compose/flow/para_prep.hpp"

#include <algorithm>
#include <cmath>

#include "compose/bidi.hpp"
#include "compose/spacing.hpp"
#include "doc/attrs/lists.hpp"
#include "doc/style/resolve_cache.hpp"

namespace velmora_compose {

namespace prep_detail {

bool justified(velmora_doc::attrs::Align align) {
    using velmora_doc::attrs::Align;
    return align == Align::LeftJustified || align == Align::CenterJustified || align == Align::RightJustified ||
           align == Align::FullyJustified;
}

FaceMetrics face_metrics(const velmora_fonts::fontdb::ScopedFonts& fonts, const velmora_doc::attrs::CharProps& chars) {
    FaceMetrics m;
    const auto face = fonts.face(chars.font_family, chars.font_style);
    if (!face || !(face->units_per_em > 0)) {
        m.ascent = m.typo_ascent = 0.75 * chars.size;
        m.descent = 0.25 * chars.size;
        m.em_top = 0.88 * chars.size;
        m.cap_height = 0.54 * chars.size;
        m.x_height = 0.375 * chars.size;
        return m;
    }
    const double k = chars.size / face->units_per_em;
    m.ascent = face->ascent * k;
    m.descent = std::abs(face->descent) * k;
    m.typo_ascent = face->typo_ascent * k;
    const double em = face->em_box().top / face->units_per_em;
    m.em_top = (std::isfinite(em) ? em : 0.88) * chars.size;
    m.cap_height = face->cap_height * k * chars.v_scale;
    m.x_height = face->x_height * k;
    return m;
}

// The runs of [start, end) in other languages than English, each with its
// hyphenation language (none: not hyphenated). Only the runs that overlap the
// paragraph are looked at: a run elsewhere in the story never changes them.
std::vector<HyphRange> hyphenation_ranges(const PrepInputs& in, std::size_t start, std::size_t end,
                                          const velmora_doc::attrs::CharProps& chars) {
    const auto& runs = in.story.runs;
    auto first = std::upper_bound(runs.begin(), runs.end(), start,
                                  [](std::size_t at, const shape::TextRun& run) { return at < run.start + run.len; });
    std::vector<RunRef> refs;
    for (auto it = first; it != runs.end() && it->start < end; ++it)
        refs.push_back({it->start, it->start + it->len, it->style, it->overrides});
    const RunLanguage language_of = [&](const RunRef& ref) {
        // The run that starts where the reference starts: runs are in text order.
        const auto at = std::lower_bound(first, runs.end(), ref.start,
                                         [](const shape::TextRun& run, std::size_t s) { return run.start < s; });
        const auto r = static_cast<std::size_t>(at - runs.begin());
        if (in.resolve == nullptr || r >= in.run_formats.size()) return chars.language;
        return in.resolve->resolve_char(chars, *in.run_formats[r]).language;
    };
    std::vector<HyphRange> ranges;
    for (LangRange& range : foreign_ranges(refs, start, end, chars.language, language_of)) {
        const auto lang = hyphen::Lang::for_language(range.language);
        ranges.emplace_back(std::move(range), lang);
    }
    return ranges;
}

}  // namespace prep_detail

BreakerKind choose_breaker(const velmora_doc::attrs::ParaProps& props, std::span<const shape::Glyph> items) {
    if (props.composer == velmora_doc::attrs::Composer::SingleLine || items.size() > kMaxTotalFitItems ||
        std::any_of(items.begin(), items.end(), [](const shape::Glyph& g) { return g.ch == U'\t'; }))
        return BreakerKind::FirstFit;
    if (props.balance_ragged && !prep_detail::justified(props.align)) return BreakerKind::Balanced;
    return BreakerKind::TotalFit;
}

SharedPrepared prepare_para(const PrepInputs& in, std::size_t start, std::size_t end,
                            const velmora_doc::attrs::ParaProps& props, const velmora_doc::attrs::CharProps& chars,
                            const PrepContext& context) {
    auto out = std::make_shared<PreparedPara>();
    PreparedPara& para = *out;
    para.props = props;
    para.chars = chars;
    para.start = start;
    para.end = end;
    std::map<std::string, bool, std::less<>> missing;
    shape::StyleTable table(para.styles, missing);

    shape::SubstCtx subst;
    subst.hidden_conditions = in.hidden_conditions;
    subst.page_number = context.page_name;
    subst.section = context.section_marker;
    subst.vertical = context.vertical;
    for (const auto& [at, label] : context.note_numbers) subst.note_numbers[start + at] = label;
    subst.footnote_position = context.footnote_position;
    subst.footnote_style = context.footnote_style;
    for (const ObjectMark& o : context.objects)
        subst.objects[start + o.at] = shape::ObjectSpec{o.in_line, o.y_offset, o.index, o.width, o.height, o.above_space,
                                                        o.custom};
    if (!context.variables.empty())
        subst.variables = std::make_shared<const std::vector<std::string>>(context.variables);
    for (const auto& [at, text] : context.xref_texts) subst.xref_texts.emplace(start + at, text);

    std::size_t cap_end = 0;
    if (props.drop_cap_lines != 0 && props.drop_cap_chars != 0 && !context.vertical)
        cap_end = start + drop_cap_extent(in.story.text.substr(start, end - start), props.drop_cap_chars);

    auto shaped = shape::shape_para(*in.fonts, *in.char_styles, in.story, start, end, chars, in.shaping, subst, table,
                                    props.nested_styles, props.grep_styles, {}, {cap_end, props.drop_cap_style});
    para.items = std::move(shaped.glyphs);

    // Leading: the run holding the paragraph's end, else the paragraph's own characters.
    velmora_doc::attrs::CharProps end_chars = chars;
    for (std::size_t r = 0; r < in.story.runs.size(); ++r) {
        const auto& run = in.story.runs[r];
        if (run.start <= end && end < run.start + run.len) {
            end_chars = in.resolve->resolve_char(chars, *in.run_formats[r]);
            break;
        }
    }
    const auto fixed = end_chars.leading.fixed();
    para.leading = fixed ? *fixed : end_chars.size * props.auto_leading;
    para.face = prep_detail::face_metrics(*in.fonts, chars);

    if (cap_end > start) {
        const bool rtl = props.direction == velmora_doc::attrs::TextDirection::RightToLeft;
        DropCapParams params;
        params.end = cap_end;
        params.lines = props.drop_cap_lines;
        params.snap_to_grid = context.grid_increment > 0;
        params.grid_increment = context.grid_increment;
        params.leading = para.leading;
        params.cap_height = para.face.cap_height;
        params.align_left = props.drop_cap_align_left && !rtl;
        params.tabs = props.tabs;
        params.start_indent = rtl ? props.right_indent : props.left_indent;
        para.drop_cap = split_drop_cap(*in.db, para.items, params);
    }

    if (end > start) {
        shape::ShapeOptions label_options = in.shaping;
        label_options.superscript_size = 58.3;
        label_options.superscript_position = 33.3;
        label_options.subscript_size = 58.3;
        label_options.subscript_position = 33.3;
        if (context.list_label)
            prepend_label(*in.fonts, para.items, *context.list_label, start, chars, label_options, table, true);
        if (context.label) prepend_label(*in.fonts, para.items, *context.label, start, chars, label_options, table, false);
    } else if (context.label) {
        prepend_label(*in.fonts, para.items, *context.label, start, chars, in.shaping, table, false);
    }

    const std::string bidi_text = bidi::paragraph_text(para.items, in.story.text);
    para.levels = bidi::levels(bidi_text, props.direction);
    para.has_rtl = std::any_of(para.levels.begin(), para.levels.end(), [](std::uint8_t l) { return (l & 1) != 0; });
    bidi::resolve_mirroring(para.items, para.levels);

    apply_desired_spacing(para.items, props);
    para.hyphenate_after = hyphenation_points(in.story.text, para.items, props, *in.exceptions,
                                              prep_detail::hyphenation_ranges(in, start, end, chars));
    para.spacing = breaker::Spacing::from_props(props, chars.size);
    return out;
}

}  // namespace velmora_compose
