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
//
// The rules that decide whether the move may be tried read only the flow's
// cursor and fixed points, the paragraph and its last placement (reuse/rules.hpp);
// `Reuse::Across` then follows setting line by line, one step a function.
#include <algorithm>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/reuse/reuse.hpp"
#include "compose/flow/reuse/rules.hpp"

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

// One paragraph's last placement moved across the edge, step by step as
// setting would take its lines; the run's cursor moves with it, and is put
// back by `give_up` once it has.
class Reuse::Across {
public:
    Across(Reuse& reuse, ContentEntry& entry, Placement& was, std::size_t p, const PreparedPara& para,
           std::span<const std::uint32_t> style_map, const reuse::EdgeSplit& split)
        : reuse_(reuse), fx_(*reuse.run_.flow), entry_(entry), was_(was), p_(p), props_(para.props),
          style_map_(style_map), split_(split), count_(was.lines.size()),
          n_(entry.prepared ? entry.prepared->items.size() : entry.packed->items.size()),
          shift_(static_cast<std::int64_t>(reuse.run_.ranges[p].first) - static_cast<std::int64_t>(para.start)),
          spec_a_(reuse.run_.specs[reuse.run_.cursor.frame]), taken_(reuse.state_.across_lines),
          baselines_(reuse.state_.moved_baselines), y_(reuse.run_.cursor.y),
          pending_(reuse.run_.cursor.pending_space), leading_offset_(reuse.run_.cursor.leading_offset) {
        input_.style_map = style_map;
        taken_.clear();
        baselines_.clear();
    }

    // Before the edge: the lines that fit, from the breaking of the whole
    // paragraph; false unless at least one stays and one moves on, and the
    // keep rules let it.
    bool before_edge();
    // After the edge: the column the flow moves on to, as setting moves there,
    // and the rest of the paragraph ending in it; false when any line is not
    // as setting would take it (the cursor is then as it was).
    bool after_edge();
    // The placement made of the lines taken, placed as setting would place them.
    void make_placement();
    // The placement taken into the run: the cursor below it, what the flow and
    // the keep rules read of it, the guesses for the next edit.
    ParaEnd take();

private:
    // The line `here` as setting would take it: below another line, the last
    // placement's line of the same items set at the same place (looked for in
    // item order, as setting looks); else a line set before at that place,
    // whose measures setting reads.
    std::optional<AcrossLine> source(const MeasuredLine& here, bool first_line, const SetPlace& place,
                                     bool below_line);
    // Below a line of the paragraph: its baseline as setting works it out; false when it does not fit.
    bool below(const AcrossLine& line, double bottom);
    // Where the item's text starts in the story now.
    [[nodiscard]] std::size_t item_offset(std::size_t i) const {
        const std::uint32_t at = entry_.prepared ? entry_.prepared->items[i].start : entry_.packed->items.start_at(i);
        return static_cast<std::size_t>(static_cast<std::int64_t>(at) + shift_);
    }
    bool give_up() {
        reuse_.run_.cursor = start_;
        return false;
    }
    // Line `i` of the placement made from a line set before.
    void set_line(std::size_t i, const AcrossLine& t, std::size_t frame, std::uint32_t column, std::int64_t back);
    ParaInfo info() const;

    Reuse& reuse_;
    flow::Ctx& fx_;
    ContentEntry& entry_;
    Placement& was_;
    const std::size_t p_;
    const ParaProps& props_;
    const std::span<const std::uint32_t> style_map_;
    const reuse::EdgeSplit split_;
    const std::size_t count_;  // the last placement's lines
    const std::size_t n_;      // the paragraph's items
    const std::int64_t shift_;
    const FrameSpec& spec_a_;
    std::size_t next_earlier_ = 0;
    LineGlyphsInput input_;
    std::vector<AcrossLine>& taken_;
    std::vector<double>& baselines_;
    double y_, pending_, leading_offset_;
    Cursor start_;  // the cursor at the edge, before moving on
    flow::Segment seg_a_{}, seg_b_{};
    BreaksMemo* breaks_a_ = nullptr;
    BreaksMemo* breaks_b_ = nullptr;
    std::size_t fit_ = 0;  // lines that fit before the edge
    flow::NoFitEvent event_{};
    SetPlace place_b_{};
};

std::optional<AcrossLine> Reuse::Across::source(const MeasuredLine& here, bool first_line, const SetPlace& place,
                                              bool below_line) {
    if (below_line) {
        while (next_earlier_ < count_ && was_.set_items[next_earlier_].first < here.first) ++next_earlier_;
        if (next_earlier_ < count_ && across_same_line(was_, next_earlier_, here, first_line) &&
            was_.set_items[next_earlier_].place(was_.lines[next_earlier_].second) == place) {
            const Line& line = was_.lines[next_earlier_].second;
            return AcrossLine{next_earlier_, nullptr, here, line.leading, was_.leading_offsets[next_earlier_], {}};
        }
    }
    SetLine* known = nullptr;
    const auto [lo, hi] = entry_.lines.equal_range(here.first);
    for (auto it = lo; it != hi && !known; ++it)
        if (it->second.same_items(here)) known = &it->second;
    if (!known || !known->set || known->ends_with_break) return std::nullopt;
    place.into(input_);
    SetLine* glyphs = known->sets(input_) ? known : set_here(entry_, *known, input_);
    if (!glyphs->sets(input_)) return std::nullopt;
    const LineMetrics& metrics = known->metrics;
    return AcrossLine{count_, glyphs, here, metrics.leading, metrics.leading_offset, metrics};
}

bool Reuse::Across::below(const AcrossLine& line, double bottom) {
    const double baseline = y_ + line.leading + pending_ + (leading_offset_ - line.leading_offset);
    if (!(baseline <= bottom + 0.01)) return false;
    baselines_.push_back(baseline);
    y_ = baseline;
    pending_ = 0.0;
    leading_offset_ = line.leading_offset;
    return true;
}

bool Reuse::Across::before_edge() {
    seg_a_ = flow::segment(fx_, props_);
    breaks_a_ = find_breaks(entry_, 0, 0, false, seg_a_.rect.width());
    if (!breaks_a_ || breaks_a_->breaks.lines.empty() || breaks_a_->breaks.more) return false;
    const std::vector<breaker::Break>& lines_a = breaks_a_->breaks.lines;
    for (; fit_ < lines_a.size(); ++fit_) {
        const MeasuredLine here = broken_line(n_, 0, lines_a, fit_);
        auto line = source(here, fit_ == 0, across_place(spec_a_, seg_a_.rect, props_, fit_ == 0), true);
        if (!line) return false;
        if (!below(*line, seg_a_.bottom)) break;
        taken_.push_back(*line);
    }
    if (fit_ == 0 || fit_ == lines_a.size()) return false;
    const Cursor& cursor = reuse_.run_.cursor;
    event_ = flow::NoFitEvent{fit_, fit_, lines_a.size() - fit_, cursor.frame, cursor.column, false, false};
    return !flow::keep_rule(fx_, p_, props_, event_);
}

bool Reuse::Across::after_edge() {
    start_ = reuse_.run_.cursor;
    Cursor& cursor = reuse_.run_.cursor;
    cursor.started = true;
    cursor.y = y_;
    cursor.descent = taken_.back().from < count_ ? was_.lines[taken_.back().from].second.descent
                                                 : taken_.back().metrics.descent;
    cursor.leading_offset = leading_offset_;
    cursor.pending_space = 0.0;
    flow::move_on(fx_, props_);
    if (cursor.frame != split_.frame || cursor.column != split_.column || cursor.frame >= reuse_.run_.specs.size() ||
        cursor.started)
        return give_up();
    const FrameSpec& spec_b = reuse_.run_.specs[cursor.frame];
    if (!reuse::plain_column(spec_b, props_)) return give_up();
    seg_b_ = flow::segment(fx_, props_);
    const std::vector<breaker::Break>& lines_a = breaks_a_->breaks.lines;
    const std::size_t from_b = broken_line(n_, 0, lines_a, fit_).first;
    std::uint32_t hyphens = 0;  // the hyphenated lines the part before the edge ends with
    for (std::size_t i = fit_; i > 0 && lines_a[i - 1].hyphen; --i) ++hyphens;
    breaks_b_ = find_breaks(entry_, from_b, fit_, true, seg_b_.rect.width(), hyphens);
    if (!breaks_b_ || breaks_b_->breaks.more || breaks_b_->breaks.lines.empty()) return give_up();
    const std::vector<breaker::Break>& lines_b = breaks_b_->breaks.lines;
    // The paragraph ends in that column.
    if (!broken_line(n_, from_b, lines_b, lines_b.size() - 1).last_line) return give_up();
    place_b_ = across_place(spec_b, seg_b_.rect, props_, false);
    for (std::size_t b = 0; b < lines_b.size(); ++b) {
        const MeasuredLine here = broken_line(n_, from_b, lines_b, b);
        auto line = source(here, false, place_b_, b > 0);
        if (!line) return give_up();
        if (b == 0) {
            // The column's first line stands where its measures put it.
            const double baseline =
                seg_b_.top + std::max(first_baseline_offset(spec_b.options.first_baseline, line->metrics, spec_b.vertical),
                                      spec_b.options.first_baseline_min);
            if (!(baseline <= seg_b_.bottom + 0.01)) return give_up();
            baselines_.push_back(baseline);
            y_ = baseline;
            leading_offset_ = line->leading_offset;
        } else if (!below(*line, seg_b_.bottom)) {
            return give_up();
        }
        taken_.push_back(*line);
    }
    return true;
}

void Reuse::Across::set_line(std::size_t i, const AcrossLine& t, std::size_t frame, std::uint32_t column,
                           std::int64_t back) {
    auto& [lines, offsets, items] = reuse_.state_.across_room;
    const auto& range = reuse_.run_.ranges[p_];
    const MeasuredLine& here = t.here;
    const SetPlace place = i < fit_ ? across_place(spec_a_, seg_a_.rect, props_, i == 0) : place_b_;
    Line& line = lines.emplace_back(frame, Line{}).second;
    line.glyphs = t.glyphs->glyphs.shifted(static_cast<std::int64_t>(was_.base) -
                                           static_cast<std::int64_t>(t.glyphs->para_start));
    line.x0 = place.line_x0;
    line.x1 = place.line_x1;
    line.ascent = t.metrics.ascent;
    line.descent = t.metrics.descent;
    line.leading = t.metrics.leading;
    const std::size_t end = here.last_line || here.next >= n_ ? range.second : item_offset(here.next);
    const std::size_t line_start = i == 0 ? range.first : std::min(end, here.first < n_ ? item_offset(here.first) : end);
    line.start = static_cast<std::size_t>(static_cast<std::int64_t>(line_start) + back);
    line.end = static_cast<std::size_t>(static_cast<std::int64_t>(end) + back);
    line.text_end_x = t.glyphs->text_end_x;
    line.word_space = t.glyphs->word_space;
    line.column = column;
    line.hyphenated = here.hyphenated;
    line.first_of_para = i == 0;
    line.ends_para = here.last_line;
    line.hj_level = hj_level(line.word_space, props_.word_space_min, props_.word_space_max);
    offsets.push_back(t.metrics.leading_offset);
    items.push_back({static_cast<std::uint32_t>(here.first), static_cast<std::uint32_t>(here.last),
                     static_cast<std::uint32_t>(here.next), place.left_page, place.vertical, place.start_x,
                     place.available, place.column_x0, false});
    MemoStats& stats = reuse_.memo_.stats;
    if (t.glyphs->ahead) stats.lines_guessed += 1;
    if (t.glyphs->set_by_worker) stats.lines_set_ahead += 1;
    t.glyphs->ahead = false;
    t.glyphs->set_by_worker = false;
    t.glyphs->used = reuse_.memo_.generation;
}

void Reuse::Across::make_placement() {
    const std::int64_t back = static_cast<std::int64_t>(was_.base) - static_cast<std::int64_t>(reuse_.run_.ranges[p_].first);
    // (Made in the room the last paragraph moved so left, and each line of the
    // placement moved out of it: it is read once, in order.)
    auto& [lines, offsets, items] = reuse_.state_.across_room;
    lines.clear();
    offsets.clear();
    items.clear();
    lines.reserve(taken_.size());
    offsets.reserve(taken_.size());
    items.reserve(taken_.size());
    std::size_t from_placement = 0;
    for (std::size_t i = 0; i < taken_.size(); ++i) {
        const AcrossLine& t = taken_[i];
        const bool in_a = i < fit_;
        const std::size_t frame = in_a ? start_.frame : split_.frame;
        const auto column = static_cast<std::uint32_t>(in_a ? start_.column : split_.column);
        if (t.from < count_) {
            lines.emplace_back(frame, std::move(was_.lines[t.from].second));
            lines.back().second.column = column;
            offsets.push_back(was_.leading_offsets[t.from]);
            items.push_back(was_.set_items[t.from]);
            ++from_placement;
            continue;
        }
        set_line(i, t, frame, column, back);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].second.baseline = baselines_[i];
        lines[i].second.keep_violation = false;
    }
    was_.lines.swap(lines);
    was_.leading_offsets.swap(offsets);
    was_.set_items.swap(items);
    MemoStats& stats = reuse_.memo_.stats;
    stats.lines_taken += from_placement;
    for (BreaksMemo* memo : {breaks_a_, breaks_b_}) {
        stats.breaks_reused += 1;
        if (memo->guessed) stats.breaks_guessed += 1;
        memo->guessed = false;
        memo->used = reuse_.memo_.generation;
    }
    stats.moved_across += 1;
}

ParaInfo Reuse::Across::info() const {
    ParaInfo info = was_.info;
    info.first_frame = start_.frame;
    info.first_column = start_.column;
    info.last_frame = split_.frame;
    info.last_column = split_.column;
    info.at_column_top = false;
    info.lines = was_.lines.size();
    info.last_piece_lines = breaks_b_->breaks.lines.size();
    info.keep_first = props_.keep_first;
    info.keep_last = props_.keep_last;
    info.keep_with_next = props_.keep_with_next;
    info.keep_lines_together = props_.keep_lines_together;
    info.keep_all_lines = props_.keep_all_lines;
    return info;
}

ParaEnd Reuse::Across::take() {
    Cursor& cursor = reuse_.run_.cursor;
    cursor.started = true;
    cursor.y = baselines_.back();
    cursor.descent = was_.lines.back().second.descent;
    cursor.leading_offset = leading_offset_;
    cursor.pending_space = 0.0;
    const ParaInfo info = this->info();
    // The guesses for the next edit, as setting makes them (and with the
    // placement's last info, which tells the way the edge went).
    if (reuse_.state_.guessing) {
        const std::vector<breaker::Break>& lines_a = breaks_a_->breaks.lines;
        reuse_.state_.line_firsts.clear();
        reuse_.state_.edges.clear();
        reuse_.state_.lines_back.clear();
        for (const auto& at : was_.set_items) reuse_.state_.line_firsts.push_back(at.first);
        reuse_.state_.edges.emplace_back(fit_, seg_b_.rect, split_.frame);
        reuse_.state_.lines_back.push_back({fit_, 0, seg_a_.rect, start_.frame,
                                    {lines_a.begin() + static_cast<std::ptrdiff_t>(fit_),
                                     lines_a.begin() + static_cast<std::ptrdiff_t>(std::min(fit_ + 3, lines_a.size()))}});
        reuse_.guess_tails(entry_, info, style_map_, reuse_.run_.ranges[p_].first, n_, props_);
    }
    was_.info = info;
    was_.flow.events.front() = event_;
    was_.start = start_;
    was_.end = cursor;
    was_.used = reuse_.memo_.generation;
    was_.id = 0;  // its lines now fall otherwise: where they go is recorded anew
    const std::int64_t back = static_cast<std::int64_t>(was_.base) - static_cast<std::int64_t>(reuse_.run_.ranges[p_].first);
    reuse_.take_over(was_, -back, p_, style_map_, baselines_);
    reuse_.placed_at(was_, p_, reuse_.state_.taken_as_recorded);
    reuse_.run_.infos.push_back(info);
    reuse_.guess_from_top(entry_, was_);
    return ParaEnd{std::nullopt, false};
}

std::optional<ParaEnd> Reuse::take_across_edge(ContentEntry& entry, std::size_t p, bool last_para) {
    if (!reuse::across_flow_allows(run_.cursor, *run_.flow, run_.specs.size(), p, entry)) return std::nullopt;
    // Setting reads the props the paragraph was prepared with.
    const PreparedPara& para = entry.prepared ? *entry.prepared : *entry.packed->rest;
    if (!reuse::across_para_allows(para, run_.specs[run_.cursor.frame])) return std::nullopt;
    const auto style_map = intern(entry);
    // The placement setting would take lines from.
    Placement* was = latest_recorded(entry.placements, style_map);
    if (!was || !reuse::may_move_across(*was, memo_.generation, last_para) || !reuse::starts_at(*was, run_.cursor, true))
        return std::nullopt;
    // Its lines: some in the paragraph's first column, the rest in the one after.
    const auto split = reuse::split_at_edge(*was, run_.cursor.frame, static_cast<std::uint32_t>(run_.cursor.column));
    if (!split) return std::nullopt;
    // The guesses made when it was last set, which may hold the breaking after the edge.
    take_guesses(entry);
    Across across(*this, entry, *was, p, para, style_map, *split);
    if (!across.before_edge() || !across.after_edge()) return std::nullopt;
    // Every check held.
    across.make_placement();
    return across.take();
}

}  // namespace velmora_compose::run_detail
