/*
 * Prepares a paragraph for line breaking and runs the breaking itself. Preparation shapes the text
 * into glyphs, splits off a drop cap, puts labels in front, resolves text direction, and then sets
 * break marks, spacing and hyphenation flags on the final glyph list. The breaking functions take
 * such glyphs with their flags, pick one of three breakers from the paragraph's properties, and
 * can go on later from a given glyph. Preparation calls them too when nested line styles make the
 * shaping depend on where lines end. Prepared paragraphs can also be stored with their glyphs
 * packed and restored into an existing object.
 */
#include "compose/flow/para_prep.hpp"

#include <algorithm>
#include <cmath>

#include "compose/bidi.hpp"
#include "compose/breaker_items.hpp"
#include "compose/overlay.hpp"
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

// Without a usable face the metrics are fixed shares of the size: size 10 gives ascent 7.5,
// descent 2.5 and cap height 5.4. The negated comparison also catches a units_per_em of zero or
// NaN before it is divided by.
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
    // Fonts usually store the descent as a negative number; the absolute value makes it a positive
    // distance whichever sign the face uses.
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
    // Finds the first run that ends after start, which relies on the runs being in text order.
    // With runs [0, 10) and [10, 30) and start 10 that is the second run, since the first one ends
    // exactly there.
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
        // run_formats runs parallel to the story's runs. Where there is no resolver or no format
        // for the run, the paragraph's own language applies.
        if (in.resolve == nullptr || r >= in.run_formats.size()) return chars.language;
        return in.resolve->resolve_char(chars, *in.run_formats[r]).language;
    };
    std::vector<HyphRange> ranges;
    for (LangRange& range : foreign_ranges(refs, start, end, chars.language, language_of)) {
        // The language has to be looked up before the range is moved into the list, as the move
        // may empty its string.
        const auto lang = hyphen::Lang::for_language(range.language);
        ranges.emplace_back(std::move(range), lang);
    }
    return ranges;
}

// The character style ranges of `nested` over the lines `breaks` made of
// `items` (the paragraph [start, end) without its drop cap): each entry covers
// the next lines by its count, up to an entry of 0 lines or the last line; an
// entry without a style covers its lines and gives no range.
std::vector<overlay::Overlay> nested_line_ranges(std::span<const velmora_doc::attrs::NestedLineStyle> nested,
                                                 std::span<const shape::Glyph> items,
                                                 std::span<const breaker::Break> breaks, std::size_t start,
                                                 std::size_t end) {
    const auto line_start = [&](std::size_t line) -> std::size_t {
        if (line == 0) return start;
        if (line >= breaks.size()) return end;
        const auto first = static_cast<std::size_t>(breaks[line].start);
        return first < items.size() ? std::clamp<std::size_t>(items[first].start, start, end) : end;
    };
    std::vector<overlay::Overlay> ranges;
    std::size_t line = 0;
    for (const auto& entry : nested) {
        if (entry.lines == 0 || line >= breaks.size()) break;
        const std::size_t after = std::min<std::size_t>(line + entry.lines, breaks.size());
        if (!entry.style.empty() && entry.style != "[None]")
            ranges.push_back({line_start(line), line_start(after), entry.style});
        line = after;
    }
    return ranges;
}

}  // namespace prep_detail

double line_width(const velmora_doc::attrs::ParaProps& props, double extent, const DropCap* cap, std::size_t index,
                  bool continued) {
    double width = extent - props.left_indent - props.right_indent;
    if (cap && index < cap->lines && !continued) width -= cap->width - cap->left_shift;
    else if (index == 0) width -= props.first_line_indent;
    return std::max(width, 1.0);
}

std::vector<breaker::Break> break_items(const velmora_doc::attrs::ParaProps& props, std::span<const shape::Glyph> items,
                                        const std::vector<bool>& hyphenate_after, const breaker::Spacing& spacing,
                                        const breaker::LineWidth& width_of,
                                        const std::function<double(std::size_t line)>& tab_origin) {
    switch (choose_breaker(props, items)) {
        case BreakerKind::FirstFit: {
            // A tab's width depends on where it stands in the column, so the line's origin is
            // added to x, and on the glyphs that follow it, which are passed along.
            const auto tab = [&](std::size_t line, double x, std::size_t glyph) {
                return tab_advance(props.tabs, items.subspan(glyph + 1), props.left_indent, tab_origin(line) + x)
                    .advance;
            };
            return breaker::greedy(items, hyphenate_after, spacing, width_of, tab);
        }
        case BreakerKind::Balanced: return breaker::balanced(items, hyphenate_after, spacing, width_of);
        case BreakerKind::TotalFit: break;
    }
    return breaker::knuth_plass(items, hyphenate_after, spacing, width_of);
}

// Looks through the glyphs for a tab; start_breaking uses the other overload with a flag from its
// caller and so needs no scan.
BreakerKind choose_breaker(const velmora_doc::attrs::ParaProps& props, std::span<const shape::Glyph> items) {
    return choose_breaker(props, items.size(),
                          std::any_of(items.begin(), items.end(), [](const shape::Glyph& g) { return g.ch == U'\t'; }));
}

// The tests run in order of precedence. A tab leads to first fit even in a balanced paragraph,
// because that breaker alone is given a tab callback, and so does a glyph count above the limit.
// Balancing applies to unjustified text, where line ends are free to differ.
BreakerKind choose_breaker(const velmora_doc::attrs::ParaProps& props, std::size_t count, bool has_tab) {
    if (props.composer == velmora_doc::attrs::Composer::SingleLine || count > kMaxTotalFitItems || has_tab)
        return BreakerKind::FirstFit;
    if (props.balance_ragged && !prep_detail::justified(props.align)) return BreakerKind::Balanced;
    return BreakerKind::TotalFit;
}

// Breaks the glyphs from index from on. First fit can stop after some lines and keeps its state in
// more, while the other two breakers return all their lines at once and leave more empty. The
// breaker is chosen by the size of the rest, so the rest of a paragraph above the limit may get a
// different one than the whole.
ItemBreaks start_breaking(const velmora_doc::attrs::ParaProps& props, std::span<const shape::Glyph> items,
                          std::size_t from, bool has_tab, const std::vector<bool>& hyphenate_after,
                          const breaker::Spacing& spacing, const breaker::LineWidth& width_of,
                          const std::function<double(std::size_t line)>& tab_origin, std::size_t lines) {
    const auto rest = items.subspan(std::min(from, items.size()));
    ItemBreaks out;
    const BreakerKind kind = choose_breaker(props, rest.size(), has_tab);
    if (kind == BreakerKind::FirstFit) {
        out.more.emplace();
        // The count of hyphenated lines before this rest is carried over, so a limit on
        // consecutive hyphens holds across the join.
        out.more->hyphenated_run = spacing.hyphens_before;
        break_more(props, items, from, hyphenate_after, spacing, width_of, tab_origin, out, lines);
        return out;
    }
    // A whole paragraph takes its flags as they are; a rest takes those from its first glyph.
    std::vector<bool> rest_flags;
    if (from > 0) {
        // The two breakers below see the rest alone, so flag 0 has to belong to its first glyph.
        // The bound keeps the iterator within the vector when from lies past the flags.
        rest_flags.assign(hyphenate_after.begin() + static_cast<std::ptrdiff_t>(std::min(from, hyphenate_after.size())),
                          hyphenate_after.end());
    }
    const std::vector<bool>& hyph = from > 0 ? rest_flags : hyphenate_after;
    out.lines = kind == BreakerKind::Balanced ? breaker::balanced(rest, hyph, spacing, width_of)
                                              : breaker::knuth_plass(rest, hyph, spacing, width_of);
    return out;
}

// Continues a first-fit run. An empty more means there is nothing to continue, either because the
// breaking is done or because another breaker was used, and the call then does nothing. Calls for
// one paragraph have to pass the same items and from, as the kept state belongs to that rest.
void break_more(const velmora_doc::attrs::ParaProps& props, std::span<const shape::Glyph> items, std::size_t from,
                const std::vector<bool>& hyphenate_after, const breaker::Spacing& spacing,
                const breaker::LineWidth& width_of, const std::function<double(std::size_t line)>& tab_origin,
                ItemBreaks& breaks, std::size_t lines) {
    if (!breaks.more) return;
    const auto rest = items.subspan(std::min(from, items.size()));
    const auto tab = [&](std::size_t line, double x, std::size_t glyph) {
        return tab_advance(props.tabs, rest.subspan(glyph + 1), props.left_indent, tab_origin(line) + x).advance;
    };
    // Unlike the other breakers, this one gets the full flags together with from, so no copy is
    // made on each call.
    breaker::greedy_lines(rest, hyphenate_after, from, spacing, width_of, tab, *breaks.more, lines, breaks.lines);
    if (breaks.more->done) breaks.more.reset();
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
    // The context counts offsets from the paragraph start, while shaping works with story offsets:
    // a note at 5 in a paragraph starting at 100 is entered at 105. Objects and cross-reference
    // texts below are shifted in the same way.
    for (const auto& [at, label] : context.note_numbers) subst.note_numbers[start + at] = label;
    subst.footnote_position = context.footnote_position;
    subst.footnote_style = context.footnote_style;
    for (const ObjectMark& o : context.objects)
        subst.objects[start + o.at] = shape::ObjectSpec{o.in_line, o.y_offset, o.index, o.width, o.height, o.above_space,
                                                        o.custom};
    if (!context.variables.empty())
        subst.variables = std::make_shared<const std::vector<std::string>>(context.variables);
    for (const auto& [at, text] : context.xref_texts) subst.xref_texts.emplace(start + at, text);

    // A story offset, where any value not above start means no drop cap; later steps test cap_end
    // > start. Vertical text gets none.
    std::size_t cap_end = 0;
    if (props.drop_cap_lines != 0 && props.drop_cap_chars != 0 && !context.vertical)
        cap_end = start + drop_cap_extent(in.story.text.substr(start, end - start), props.drop_cap_chars);

    // Shapes the whole paragraph anew from the story text, with the given styles laid over it. It
    // can therefore be called again with other ranges, without traces of an earlier result.
    const auto shape_with = [&](std::span<const overlay::Overlay> styled) {
        return shape::shape_para(*in.fonts, *in.char_styles, in.story, start, end, chars, in.shaping, subst, table,
                                 props.nested_styles, props.grep_styles, styled, {cap_end, props.drop_cap_style})
            .glyphs;
    };
    para.items = shape_with({});

    // Leading: the run holding the paragraph's end, else the paragraph's own characters.
    velmora_doc::attrs::CharProps end_chars = chars;
    for (std::size_t r = 0; r < in.story.runs.size(); ++r) {
        const auto& run = in.story.runs[r];
        // end is one past the paragraph's text, so the run looked for may start right there: for
        // [0, 10) with runs [0, 10) and [10, 25) it is the second. At the end of the story no run
        // may match, and the paragraph's characters stay in use.
        if (run.start <= end && end < run.start + run.len) {
            end_chars = in.resolve->resolve_char(chars, *in.run_formats[r]);
            break;
        }
    }
    const auto fixed = end_chars.leading.fixed();
    // Automatic leading scales the size found at the paragraph's end, not the paragraph's own:
    // size 20 there with a factor of 1.2 gives 24.
    para.leading = fixed ? *fixed : end_chars.size * props.auto_leading;
    para.face = prep_detail::face_metrics(*in.fonts, chars);

    const bool rtl = props.direction == velmora_doc::attrs::TextDirection::RightToLeft;
    // Leading and cap height are copied in here, so both have to be worked out before this point.
    DropCapParams cap_params;
    cap_params.end = cap_end;
    cap_params.lines = props.drop_cap_lines;
    cap_params.snap_to_grid = context.grid_increment > 0;
    cap_params.grid_increment = context.grid_increment;
    cap_params.leading = para.leading;
    cap_params.cap_height = para.face.cap_height;
    cap_params.align_left = props.drop_cap_align_left && !rtl;
    cap_params.tabs = props.tabs;
    cap_params.start_indent = rtl ? props.right_indent : props.left_indent;

    // Nested line styles: break the lines in the column, style the lines each
    // entry covers and shape again, until the styled lines stay the same.
    if (!props.nested_line_styles.empty() && context.column_width) {
        const auto hyph_ranges = prep_detail::hyphenation_ranges(in, start, end, chars);
        const auto spacing = breaker::Spacing::from_props(props, chars.size);
        std::vector<overlay::Overlay> styled;
        // New styles can move the line ends that decide where the styles go, so the loop may not
        // settle; three passes bound it, and the last shaping then stands. When no entry yields a
        // range, the first pass ends without shaping again.
        for (int pass = 0; pass < 3; ++pass) {
            // The steps below change the glyphs, so each pass works on a copy. para.items stays as
            // shaped, ready for the same steps after the loop.
            std::vector<shape::Glyph> items = para.items;
            std::optional<DropCap> cap;
            if (cap_end > start) cap = split_drop_cap(*in.db, items, cap_params);
            breaker::mark_text_breaks(in.story.text, items);
            apply_desired_spacing(items, props);
            const auto hyph = hyphenation_points(in.story.text, items, props, *in.exceptions, hyph_ranges);
            const double extent = *context.column_width;
            const auto width_of = [&](std::size_t line) {
                // The trial takes one column width for all lines and treats the paragraph as
                // starting here, not as continued. Its breaks serve to find the ranges and are
                // then dropped.
                return line_width(props, extent, cap ? &*cap : nullptr, line, false);
            };
            const auto tab_origin = [&](std::size_t line) {
                return props.left_indent + (line == 0 ? props.first_line_indent : 0.0);
            };
            const auto breaks = break_items(props, items, hyph, spacing, width_of, tab_origin);
            auto ranges = prep_detail::nested_line_ranges(props.nested_line_styles, items, breaks, start, end);
            if (ranges == styled) break;
            styled = std::move(ranges);
            para.items = shape_with(styled);
        }
    }

    // Done before any label is put in front, so the cap is taken from the paragraph's own glyphs.
    if (cap_end > start) para.drop_cap = split_drop_cap(*in.db, para.items, cap_params);

    if (end > start) {
        // Labels in a paragraph with text use these superscript and subscript values instead of
        // the shaping options passed in; an empty paragraph keeps the passed ones and gets no list
        // label.
        shape::ShapeOptions label_options = in.shaping;
        label_options.superscript_size = 58.3;
        label_options.superscript_position = 33.3;
        label_options.subscript_size = 58.3;
        label_options.subscript_position = 33.3;
        if (context.list_label)
            prepend_label(*in.fonts, para.items, *context.list_label, start, chars, label_options, table, true);
        // Added after the list label and also at the front, so it ends up before it.
        if (context.label) prepend_label(*in.fonts, para.items, *context.label, start, chars, label_options, table, false);
    } else if (context.label) {
        prepend_label(*in.fonts, para.items, *context.label, start, chars, in.shaping, table, false);
    }

    // Runs after the labels are in, so their text takes part in the direction levels. An odd level
    // means right to left.
    const std::string bidi_text = bidi::paragraph_text(para.items, in.story.text);
    para.levels = bidi::levels(bidi_text, props.direction);
    para.has_rtl = std::any_of(para.levels.begin(), para.levels.end(), [](std::uint8_t l) { return (l & 1) != 0; });
    bidi::resolve_mirroring(para.items, para.levels);

    breaker::mark_text_breaks(in.story.text, para.items);
    apply_desired_spacing(para.items, props);
    // The flags belong to glyph positions in para.items, so no glyph may be added or removed after
    // this step.
    para.hyphenate_after = hyphenation_points(in.story.text, para.items, props, *in.exceptions,
                                              prep_detail::hyphenation_ranges(in, start, end, chars));
    para.spacing = breaker::Spacing::from_props(props, chars.size);
    return out;
}

// Copies field by field to leave out the glyphs, which go into the packed form instead. A field
// added to PreparedPara has to be added here too, or it comes back with its default value.
PackedPara pack_para(const PreparedPara& para) {
    auto rest = std::make_shared<PreparedPara>();
    rest->props = para.props;
    rest->chars = para.chars;
    rest->hyphenate_after = para.hyphenate_after;
    rest->drop_cap = para.drop_cap;
    rest->levels = para.levels;
    rest->has_rtl = para.has_rtl;
    rest->styles = para.styles;
    rest->spacing = para.spacing;
    rest->face = para.face;
    rest->leading = para.leading;
    rest->start = para.start;
    rest->end = para.end;
    return {std::move(rest), shape::PackedGlyphs(para.items)};
}

// The assignment would replace the glyph vector with the empty one in rest, so the vector is moved
// out first and put back, which keeps its memory for reuse. Afterwards it has the right length but
// not the packed glyph values: the caller still has to unpack those.
void unpack_para_rest(const PackedPara& packed, PreparedPara& into) {
    std::vector<shape::Glyph> items = std::move(into.items);
    into = *packed.rest;
    items.resize(packed.items.size());
    into.items = std::move(items);
}

}  // namespace velmora_compose
