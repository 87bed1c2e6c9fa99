// A paragraph crossing a column or frame edge whose edge moved since it was
// last set (text above it gained or lost a line or more). Where it fell
// earlier, its lines before the edge stand lower and those that no longer fit
// there move to the top of the column after it; where it fell later, lines
// after the edge come back to the foot of the column before it, and the rest
// stand higher. When setting it again would give just that — the breaking of
// the whole paragraph before the edge, a breaking after it (kept or
// guessed), each line either the last placement's line of the same items at
// the same place, taken below another line as setting takes it, or one set
// before at its new place, every line fitting and no keep rule acting — its
// placement is made of those lines rather than set again. Everything is
// checked before anything changes; where any check fails the paragraph is
// set as before.
#include <algorithm>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/run.hpp"

namespace velmora_compose::run_detail {

namespace {

// The place a line is set at in a column without wraps, as setting works it out.
SetPlace across_place(const FrameSpec& spec, const Rect& column, const ParaProps& props, bool first_line) {
    const double left = props.left_indent + (first_line ? props.first_line_indent : 0.0);
    return {spec.left_page, spec.vertical,    column.x0 + left, (column.x1 - props.right_indent) - (column.x0 + left),
            column.x0,      column.x0,        column.x1};
}

// Whether the placement's line `i` is the measured line `here`, as a line
// taken from an earlier placement must be.
bool across_same_line(const Placement& placement, std::size_t i, const MeasuredLine& here, bool first_line) {
    const Placement::SetItems& at = placement.set_items[i];
    const Line& line = placement.lines[i].second;
    return at.first == here.first && at.last == here.last && at.next == here.next &&
           line.hyphenated == here.hyphenated && line.ends_para == here.last_line && line.first_of_para == first_line &&
           !line.drop_cap && !at.ends_with_break;
}

}  // namespace

std::optional<Run::ParaEnd> Run::take_across_edge(ContentEntry& entry, std::size_t p, bool last_para) {
    flow::Ctx& fx = *flow_;
    if (!cursor_.started || cursor_.split || fx.notes || !fx.object_marks.empty() || cursor_.span_start ||
        (cursor_.limits && !cursor_.limits->empty()))
        return std::nullopt;
    if (cursor_.frame >= specs_.size() || p >= fx.keeps.break_after.size() || fx.keeps.break_after[p] ||
        !(entry.prepared || entry.packed))
        return std::nullopt;
    const PreparedPara& para = entry.prepared ? *entry.prepared : *entry.packed->rest;
    // Setting reads the props the paragraph was prepared with.
    const ParaProps& props = para.props;
    if (para.drop_cap || flow::is_spanning(props)) return std::nullopt;
    const FrameSpec& spec_a = specs_[cursor_.frame];
    if (!spec_a.exclusions.empty() || grid_applies(spec_a, props, true) || grid_applies(spec_a, props, false))
        return std::nullopt;
    const auto style_map = intern(entry);
    // The placement setting would take lines from: the latest one whose lines all have their items recorded.
    Placement* last = nullptr;
    for (Placement& placement : entry.placements)
        if (placement.set_items.size() == placement.lines.size() &&
            placement.leading_offsets.size() == placement.lines.size() && !placement.lines.empty() &&
            (!last || placement.used > last->used) &&
            std::equal(placement.style_map.begin(), placement.style_map.end(), style_map.begin(), style_map.end()))
            last = &placement;
    if (!last || last->used == memo_.generation || last->last_para != last_para || last->overset || last->finished || last->flow.events.size() != 1 ||
        !last->flow.objects.empty() || !last->flow.notes_added.empty() || last->flow.break_after)
        return std::nullopt;
    Placement& was = *last;
    {
        Cursor start = was.start;
        start.y = cursor_.y;
        start.para = cursor_.para;
        start.section_para = cursor_.section_para;
        if (!(start == cursor_)) return std::nullopt;
    }
    // Its lines: `before` in the paragraph's first column, the rest in the one after.
    const std::size_t count = was.lines.size();
    std::size_t before = 0;
    while (before < count && was.lines[before].first == cursor_.frame &&
           was.lines[before].second.column == cursor_.column)
        ++before;
    if (before == 0 || before == count) return std::nullopt;
    const std::size_t frame_b = was.lines[before].first;
    const std::uint32_t column_b = was.lines[before].second.column;
    for (std::size_t i = before; i < count; ++i)
        if (was.lines[i].first != frame_b || was.lines[i].second.column != column_b) return std::nullopt;

    // The guesses made when it was last set, which may hold the breaking after the edge.
    take_guesses(entry);
    const std::size_t n = entry.prepared ? entry.prepared->items.size() : entry.packed->items.size();
    const std::int64_t shift = static_cast<std::int64_t>(ranges_[p].first) - static_cast<std::int64_t>(para.start);
    const auto item_offset = [&](std::size_t i) {
        const std::uint32_t at = entry.prepared ? entry.prepared->items[i].start : entry.packed->items.start_at(i);
        return static_cast<std::size_t>(static_cast<std::int64_t>(at) + shift);
    };

    // Each line as setting would take it: below another line, the last
    // placement's line of the same items set at the same place (looked for in
    // item order, as setting looks); else a line set before at that place,
    // whose measures setting reads.
    std::size_t next_earlier = 0;
    LineGlyphsInput input;
    input.style_map = style_map;
    const auto source = [&](const MeasuredLine& here, bool first_line, const SetPlace& place,
                            bool below_line) -> std::optional<AcrossLine> {
        if (below_line) {
            while (next_earlier < count && was.set_items[next_earlier].first < here.first) ++next_earlier;
            if (next_earlier < count && across_same_line(was, next_earlier, here, first_line) &&
                was.set_items[next_earlier].place(was.lines[next_earlier].second) == place) {
                const Line& line = was.lines[next_earlier].second;
                return AcrossLine{next_earlier, nullptr, here, line.leading, was.leading_offsets[next_earlier], {}};
            }
        }
        SetLine* known = nullptr;
        const auto [lo, hi] = entry.lines.equal_range(here.first);
        for (auto it = lo; it != hi && !known; ++it)
            if (it->second.same_items(here)) known = &it->second;
        if (!known || !known->set || known->ends_with_break) return std::nullopt;
        place.into(input);
        SetLine* glyphs = known->sets(input) ? known : set_here(entry, *known, input);
        if (!glyphs->sets(input)) return std::nullopt;
        const LineMetrics& metrics = known->metrics;
        return AcrossLine{count, glyphs, here, metrics.leading, metrics.leading_offset, metrics};
    };
    std::vector<AcrossLine>& taken = across_lines_;
    taken.clear();
    std::vector<double>& baselines = moved_baselines_;
    baselines.clear();
    double y = cursor_.y, pending = cursor_.pending_space, leading_offset = cursor_.leading_offset;
    // Below a line of the paragraph: its baseline as setting works it out; false when it does not fit.
    const auto below = [&](const AcrossLine& line, double bottom) {
        const double baseline = y + line.leading + pending + (leading_offset - line.leading_offset);
        if (!(baseline <= bottom + 0.01)) return false;
        baselines.push_back(baseline);
        y = baseline;
        pending = 0.0;
        leading_offset = line.leading_offset;
        return true;
    };

    // Before the edge: the lines that fit, from the breaking of the whole paragraph.
    const flow::Segment seg_a = flow::segment(fx, props);
    BreaksMemo* breaks_a = find_breaks(entry, 0, 0, false, seg_a.rect.width());
    if (!breaks_a || breaks_a->breaks.lines.empty() || breaks_a->breaks.more) return std::nullopt;
    const std::vector<breaker::Break>& lines_a = breaks_a->breaks.lines;
    std::size_t fit = 0;  // lines that fit before the edge
    for (; fit < lines_a.size(); ++fit) {
        const MeasuredLine here = broken_line(n, 0, lines_a, fit);
        auto line = source(here, fit == 0, across_place(spec_a, seg_a.rect, props, fit == 0), true);
        if (!line) return std::nullopt;
        if (!below(*line, seg_a.bottom)) break;
        taken.push_back(*line);
    }
    // At least one line stays and at least one moves on; the keep rules let it.
    if (fit == 0 || fit == lines_a.size()) return std::nullopt;
    const flow::NoFitEvent event{fit, fit, lines_a.size() - fit, cursor_.frame, cursor_.column, false, false};
    if (flow::keep_rule(fx, p, props, event)) return std::nullopt;

    // After the edge: the column the flow moves on to, as setting moves there.
    const Cursor start = cursor_;
    Cursor& cursor = cursor_;
    cursor.started = true;
    cursor.y = y;
    cursor.descent = taken.back().from < count ? was.lines[taken.back().from].second.descent
                                               : taken.back().metrics.descent;
    cursor.leading_offset = leading_offset;
    cursor.pending_space = 0.0;
    flow::move_on(fx, props);
    const auto give_up = [&] {
        cursor_ = start;
        return std::nullopt;
    };
    if (cursor.frame != frame_b || cursor.column != column_b || cursor.frame >= specs_.size() || cursor.started)
        return give_up();
    const FrameSpec& spec_b = specs_[cursor.frame];
    if (!spec_b.exclusions.empty() || grid_applies(spec_b, props, true) || grid_applies(spec_b, props, false))
        return give_up();
    const flow::Segment seg_b = flow::segment(fx, props);
    const std::size_t from_b = broken_line(n, 0, lines_a, fit).first;
    std::uint32_t hyphens = 0;  // the hyphenated lines the part before the edge ends with
    for (std::size_t i = fit; i > 0 && lines_a[i - 1].hyphen; --i) ++hyphens;
    BreaksMemo* breaks_b = find_breaks(entry, from_b, fit, true, seg_b.rect.width(), hyphens);
    if (!breaks_b || breaks_b->breaks.more || breaks_b->breaks.lines.empty()) return give_up();
    const std::vector<breaker::Break>& lines_b = breaks_b->breaks.lines;
    // The paragraph ends in that column.
    if (!broken_line(n, from_b, lines_b, lines_b.size() - 1).last_line) return give_up();
    const SetPlace place_b = across_place(spec_b, seg_b.rect, props, false);
    for (std::size_t b = 0; b < lines_b.size(); ++b) {
        const MeasuredLine here = broken_line(n, from_b, lines_b, b);
        auto line = source(here, false, place_b, b > 0);
        if (!line) return give_up();
        if (b == 0) {
            // The column's first line stands where its measures put it.
            const double baseline =
                seg_b.top + std::max(first_baseline_offset(spec_b.options.first_baseline, line->metrics, spec_b.vertical),
                                     spec_b.options.first_baseline_min);
            if (!(baseline <= seg_b.bottom + 0.01)) return give_up();
            baselines.push_back(baseline);
            y = baseline;
            leading_offset = line->leading_offset;
        } else if (!below(*line, seg_b.bottom)) {
            return give_up();
        }
        taken.push_back(*line);
    }

    // Every check held: the placement is made of those lines, placed as setting would place them.
    const std::int64_t back = static_cast<std::int64_t>(was.base) - static_cast<std::int64_t>(ranges_[p].first);
    // (Made in the room the last paragraph moved so left, and each line of the
    // placement moved out of it: it is read once, in order.)
    auto& [lines, offsets, items] = across_room_;
    lines.clear();
    offsets.clear();
    items.clear();
    lines.reserve(taken.size());
    offsets.reserve(taken.size());
    items.reserve(taken.size());
    std::size_t from_placement = 0;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const AcrossLine& t = taken[i];
        const bool in_a = i < fit;
        const std::size_t frame = in_a ? start.frame : frame_b;
        const auto column = static_cast<std::uint32_t>(in_a ? start.column : column_b);
        if (t.from < count) {
            lines.emplace_back(frame, std::move(was.lines[t.from].second));
            lines.back().second.column = column;
            offsets.push_back(was.leading_offsets[t.from]);
            items.push_back(was.set_items[t.from]);
            ++from_placement;
            continue;
        }
        const MeasuredLine& here = t.here;
        const SetPlace place = in_a ? across_place(spec_a, seg_a.rect, props, i == 0) : place_b;
        Line& line = lines.emplace_back(frame, Line{}).second;
        line.glyphs = t.glyphs->glyphs.shifted(static_cast<std::int64_t>(was.base) -
                                               static_cast<std::int64_t>(t.glyphs->para_start));
        line.x0 = place.line_x0;
        line.x1 = place.line_x1;
        line.ascent = t.metrics.ascent;
        line.descent = t.metrics.descent;
        line.leading = t.metrics.leading;
        const std::size_t end = here.last_line || here.next >= n ? ranges_[p].second : item_offset(here.next);
        const std::size_t line_start =
            i == 0 ? ranges_[p].first : std::min(end, here.first < n ? item_offset(here.first) : end);
        line.start = static_cast<std::size_t>(static_cast<std::int64_t>(line_start) + back);
        line.end = static_cast<std::size_t>(static_cast<std::int64_t>(end) + back);
        line.text_end_x = t.glyphs->text_end_x;
        line.word_space = t.glyphs->word_space;
        line.column = column;
        line.hyphenated = here.hyphenated;
        line.first_of_para = i == 0;
        line.ends_para = here.last_line;
        line.hj_level = hj_level(line.word_space, props.word_space_min, props.word_space_max);
        offsets.push_back(t.metrics.leading_offset);
        items.push_back({static_cast<std::uint32_t>(here.first), static_cast<std::uint32_t>(here.last),
                         static_cast<std::uint32_t>(here.next), place.left_page, place.vertical, place.start_x,
                         place.available, place.column_x0, false});
        if (t.glyphs->ahead) memo_.stats.lines_guessed += 1;
        if (t.glyphs->set_by_worker) memo_.stats.lines_set_ahead += 1;
        t.glyphs->ahead = false;
        t.glyphs->set_by_worker = false;
        t.glyphs->used = memo_.generation;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].second.baseline = baselines[i];
        lines[i].second.keep_violation = false;
    }
    was.lines.swap(lines);
    was.leading_offsets.swap(offsets);
    was.set_items.swap(items);
    memo_.stats.lines_taken += from_placement;
    for (BreaksMemo* memo : {breaks_a, breaks_b}) {
        memo_.stats.breaks_reused += 1;
        if (memo->guessed) memo_.stats.breaks_guessed += 1;
        memo->guessed = false;
        memo->used = memo_.generation;
    }
    memo_.stats.moved_across += 1;

    // The cursor below the last line, and what the flow and the keep rules read of the paragraph.
    cursor.started = true;
    cursor.y = baselines.back();
    cursor.descent = was.lines.back().second.descent;
    cursor.leading_offset = leading_offset;
    cursor.pending_space = 0.0;
    ParaInfo info = was.info;
    info.first_frame = start.frame;
    info.first_column = start.column;
    info.last_frame = frame_b;
    info.last_column = column_b;
    info.at_column_top = false;
    info.lines = was.lines.size();
    info.last_piece_lines = lines_b.size();
    info.keep_first = props.keep_first;
    info.keep_last = props.keep_last;
    info.keep_with_next = props.keep_with_next;
    info.keep_lines_together = props.keep_lines_together;
    info.keep_all_lines = props.keep_all_lines;
    // The guesses for the next edit, as setting makes them (and with the
    // placement's last info, which tells the way the edge went).
    if (guessing_) {
        line_firsts_.clear();
        edges_.clear();
        lines_back_.clear();
        for (const auto& at : was.set_items) line_firsts_.push_back(at.first);
        edges_.emplace_back(fit, seg_b.rect, frame_b);
        lines_back_.push_back({fit, 0, seg_a.rect, start.frame,
                               {lines_a.begin() + static_cast<std::ptrdiff_t>(fit),
                                lines_a.begin() + static_cast<std::ptrdiff_t>(std::min(fit + 3, lines_a.size()))}});
        guess_tails(entry, info, style_map, ranges_[p].first, n, props);
    }
    was.info = info;
    was.flow.events.front() = event;
    was.start = start;
    was.end = cursor;
    was.used = memo_.generation;
    was.id = 0;  // its lines now fall otherwise: where they go is recorded anew
    take_over(was, -back, p, style_map, baselines);
    placed_at(was, p, taken_as_recorded_);
    infos_.push_back(info);
    guess_from_top(entry, was);
    return ParaEnd{std::nullopt, false};
}

}  // namespace velmora_compose::run_detail
