// Line setting of one paragraph: from where the flow's cursor stands, the
// paragraph's lines broken part by part — a part is the lines in one column,
// sub-column or union of spanned columns, up to where a line does not fit or
// a break character sends the rest on — and each line measured, fitted,
// given its glyphs and appended to its frame. Where a line goes when it does
// not fit is for the flow's keep rules (flow_state.hpp); which lines and
// breakings may be taken from an earlier setting is for the memo (memo.hpp).
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "compose/breaker.hpp"
#include "compose/flow/flow_state.hpp"
#include "compose/flow/frame_spec.hpp"
#include "compose/flow/line_setting.hpp"
#include "compose/flow/notes.hpp"
#include "compose/flow/para_prep.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/run.hpp"

namespace velmora_compose::run_detail {

namespace {
// The list made again in the heap the calling thread makes in now.
template <class T>
void made_here(std::vector<T>& list) {
    list = std::vector<T>(list);
}
}  // namespace

// The setting of one paragraph's lines into the flow, into `out`.
class Run::Setting {
public:
    Setting(Run& run, std::size_t p, ContentEntry& entry, const PreparedPara& para,
            std::span<const shape::Glyph> items, std::span<const std::uint32_t> style_map);
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    // Sets the paragraph's lines; false when a rewind was asked for, with the lines set so far.
    bool set();
    // The paragraph's lines all set: the block of the glyphs set here sealed, or, where the lines taken
    // as set before spread them over more (`gather_glyphs`), the glyphs of all put in one block: a
    // paragraph at an edge that moves with each keystroke would otherwise come to read a block or
    // more for each of its lines.
    void finish_block(bool done);

    Placement out;

private:
    // The part in hand: its room, the room of its coming lines around wraps, and its breaking.
    struct Part {
        const FrameSpec& spec;
        Rect column;
        double top = 0.0;
        double bottom = 0.0;
        std::vector<std::pair<double, double>> slots;  // estimated before breaking; empty without wraps
        // The breaking may go on while its lines are placed: it sees the
        // lines placed and the column as they were when it began.
        std::size_t placed_before = 0;
        bool continued_before = false;
        ItemBreaks unkept;                // the breaking when the paragraph keeps none for the part
        ItemBreaks* breaking = nullptr;  // the part's breaking, kept or not
    };
    enum class PartEnd : std::uint8_t { Done, Rebreak, Rewind };
    enum class Step : std::uint8_t { Next, Rewind };  // after a line
    // A line's baseline and horizontal extent.
    struct LinePos {
        double baseline = 0.0;
        double x0 = 0.0;
        double x1 = 0.0;
    };

    PartEnd set_part();
    void wrap_slots(Part& part);
    void break_part(Part& part);
    void break_on(Part& part);
    [[nodiscard]] double width_of(const Part& part, std::size_t line) const;
    [[nodiscard]] double tab_origin(const Part& part, std::size_t line) const;
    Step set_line(Part& part, std::size_t b);
    std::optional<Step> take_earlier(const Part& part, const MeasuredLine& here, bool first_line,
                                     std::span<const shape::Glyph> line_items);
    SetLine* known_line(const MeasuredLine& here);
    [[nodiscard]] LinePos line_position(const Part& part, const LineMetrics& metrics, bool first_line) const;
    Step no_fit(Part& part, std::size_t b, std::size_t first, bool forced);
    [[nodiscard]] LineGlyphsInput line_input(const Part& part, const MeasuredLine& here, bool hyphen,
                                             const LinePos& pos, const LineMetrics& metrics, bool first_line,
                                             bool ends_with_break) const;
    void line_glyphs(SetLine* known, const MeasuredLine& here, const LineGlyphsInput& input, Line& line,
                     LineGlyphs& set);
    bool put_line(Line&& line, const MeasuredLine& here, const Placement::SetItems& at, double leading_offset,
                  bool ends_with_break, std::span<const shape::Glyph> line_items);

    // A paragraph set from its packed form has items [from, to) unpacked before
    // they are read: one set again mostly reuses its breaks and lines, and
    // reads only the items of a few of them.
    void need(std::size_t from, std::size_t to) {
        const shape::PackedGlyphs* packed = run_.packed_items_;
        if (!packed) return;
        to = std::min(to, n_);
        while (from < to) {
            while (from < to && run_.unpacked_items_[from]) ++from;
            std::size_t end = from;
            while (end < to && !run_.unpacked_items_[end]) run_.unpacked_items_[end++] = 1;
            if (end > from) packed->unpack_range(from, end, run_.unpacked_);
            from = end;
        }
    }
    [[nodiscard]] std::size_t item_offset(std::size_t i) const {
        const std::uint32_t start = run_.packed_items_ ? run_.packed_items_->start_at(i) : items_[i].start;
        return static_cast<std::size_t>(static_cast<std::int64_t>(start) + shift_);
    }
    // The paragraph's spacing for breaking on from `from_`: the hyphenated
    // lines it ended its earlier column or frame with count against the limit.
    [[nodiscard]] breaker::Spacing spacing() const {
        breaker::Spacing out = para_.spacing;
        out.hyphens_before = hyphens_;
        return out;
    }

    [[nodiscard]] char32_t item_ch(std::size_t i) const {
        return run_.packed_items_ ? run_.packed_items_->ch_at(i) : items_[i].ch;
    }

    Run& run_;
    const std::size_t p_;
    ContentEntry& entry_;
    const PreparedPara& para_;
    const std::span<const shape::Glyph> items_;
    const std::span<const std::uint32_t> style_map_;
    const ParaProps& props_;
    const std::size_t para_start_;
    const std::size_t para_end_;
    const std::int64_t shift_;  // the paragraph's start now less its start when prepared
    const bool rtl_;
    const std::size_t n_;
    const DropCap* const cap_;
    const double cap_indent_;
    ParaInfo& info_;
    // Lines set as before are taken from the latest placement, except where a
    // drop cap, notes or anchored objects read more than the line.
    EarlierLines earlier_;

    std::size_t from_ = 0;  // first item still to place
    std::size_t placed_ = 0;
    std::uint32_t hyphens_ = 0;  // consecutive hyphenated lines at the end of those placed
    std::shared_ptr<GlyphList::Block> block_;
    // For each line of `out`: its place in its frame's list, and the set line that keeps its glyphs.
    std::vector<std::size_t> frame_places_;
    std::vector<SetLine*> kept_by_line_;
    SetLine* kept_by_ = nullptr;  // the set line keeping the glyphs of the line being placed, if any
    bool continued_ = false;  // the paragraph went on from an earlier column
    std::size_t column_lines_ = 0;
    bool edge_pending_ = false;  // a line did not fit and the paragraph moved on
    bool rebreak_ = false;       // the part in hand ends: the rest is broken again from `from_`
};

Run::Setting::Setting(Run& run, std::size_t p, ContentEntry& entry, const PreparedPara& para,
                      std::span<const shape::Glyph> items, std::span<const std::uint32_t> style_map)
    : run_(run), p_(p), entry_(entry), para_(para), items_(items), style_map_(style_map), props_(para.props),
      para_start_(run.ranges_[p].first), para_end_(run.ranges_[p].second),
      shift_(static_cast<std::int64_t>(para_start_) - static_cast<std::int64_t>(para.start)),
      rtl_(props_.direction == velmora_doc::attrs::TextDirection::RightToLeft), n_(items.size()),
      cap_(para.drop_cap ? &*para.drop_cap : nullptr), cap_indent_(cap_ ? cap_->width - cap_->left_shift : 0.0),
      info_(out.info), earlier_(entry, style_map, !cap_ && !run.flow_->notes && run.flow_->object_marks.empty()) {
    const Cursor& cursor = run.cursor_;
    info_.first_frame = cursor.frame;
    info_.first_column = cursor.column;
    info_.at_column_top = !cursor.started;
    info_.keep_first = props_.keep_first;
    info_.keep_last = props_.keep_last;
    info_.keep_with_next = props_.keep_with_next;
    info_.keep_lines_together = props_.keep_lines_together;
    info_.keep_all_lines = props_.keep_all_lines;
    // Room for as many lines as the paragraph had when last set, made once.
    if (!entry.placements.empty()) {
        const std::size_t had = entry.placements.back().lines.size();
        out.lines.reserve(had);
        out.leading_offsets.reserve(had);
        out.set_items.reserve(had);
    }
}

bool Run::Setting::set() {
    while (true) {
        if (run_.cursor_.frame >= run_.specs_.size()) {
            // Past the last frame: overset, except for an empty last paragraph.
            if (n_ == 0 && p_ + 1 == run_.ranges_.size()) {
                out.finished = true;
            } else {
                out.overset = (from_ < n_ ? item_offset(from_) : para_start_) - para_start_;
            }
            break;
        }
        const PartEnd end = set_part();
        if (end == PartEnd::Rewind) return false;
        if (end == PartEnd::Done) break;
        if (from_ >= n_ && !(n_ == 0 && placed_ == 0)) break;
    }
    info_.lines = placed_;
    info_.last_piece_lines = column_lines_;
    // Kept with the placement, which every paragraph has: without the room grown for more.
    out.lines.shrink_to_fit();
    out.leading_offsets.shrink_to_fit();
    out.set_items.shrink_to_fit();
    return true;
}

// The lines of the part the cursor stands in, until one does not fit or a
// break character ends the part.
Run::Setting::PartEnd Run::Setting::set_part() {
    const FrameSpec& spec = run_.specs_[run_.cursor_.frame];
    // The room of this part: column, spanned columns or sub-column, and its top and bottom.
    const flow::Segment segment = flow::segment(*run_.flow_, props_);
    Part part{spec, segment.rect, segment.top, segment.bottom};
    if (edge_pending_ && spec.exclusions.empty()) run_.reuse_.crossed_edge(placed_, part.column, run_.cursor_.frame);
    edge_pending_ = false;
    wrap_slots(part);
    part.placed_before = placed_;
    part.continued_before = continued_;
    break_part(part);
    if (part.breaking->lines.empty()) return PartEnd::Done;
    rebreak_ = false;
    for (std::size_t b = 0; b < part.breaking->lines.size() && !rebreak_; ++b) {
        if (b + 1 == part.breaking->lines.size() && part.breaking->more) break_on(part);
        if (set_line(part, b) == Step::Rewind) return PartEnd::Rewind;
    }
    return rebreak_ ? PartEnd::Rebreak : PartEnd::Done;
}

// Room of the coming lines around wrap rectangles, estimated before breaking.
void Run::Setting::wrap_slots(Part& part) {
    const FrameSpec& spec = part.spec;
    if (spec.exclusions.empty() || from_ >= n_) return;
    need(from_, n_);
    const Cursor& cursor = run_.cursor_;
    const double size = para_.chars.size;
    double remaining = 0.0;
    for (std::size_t i = from_; i < n_; ++i) remaining += items_[i].advance;
    const std::size_t count = std::min<std::size_t>(
        static_cast<std::size_t>(std::ceil(remaining / (std::max(part.column.width(), 10.0) * 0.5))) + 2, 2000);
    double baseline = cursor.started ? cursor.y + para_.leading + cursor.pending_space
                                     : part.top + std::max(0.75 * size, spec.options.first_baseline_min);
    for (std::size_t i = 0; i < count; ++i) {
        const auto slot = wrap_slot(spec.exclusions, part.column, baseline, 0.8 * size, 0.25 * size, 0, 0, size);
        part.slots.emplace_back(slot ? slot->x0 : part.column.x0, slot ? slot->x1 : part.column.x1);
        baseline += para_.leading;
    }
}

double Run::Setting::width_of(const Part& part, std::size_t line) const {
    const std::size_t index = line + part.placed_before;
    double x0 = part.column.x0, x1 = part.column.x1;
    if (line < part.slots.size()) std::tie(x0, x1) = part.slots[line];
    return line_width(props_, x1 - x0, cap_, index, part.continued_before);
}

double Run::Setting::tab_origin(const Part& part, std::size_t line) const {
    return (line < part.slots.size() ? part.slots[line].first - part.column.x0 : 0.0) + props_.left_indent +
           (line + part.placed_before == 0 ? props_.first_line_indent : 0.0);
}

// Breaks in a column without wraps are looked up first: a paragraph split
// by a column edge is broken again at each of its parts. They are read (and
// made, and broken on) where the paragraph keeps them.
void Run::Setting::break_part(Part& part) {
    BreaksMemo* memo_breaks = nullptr;
    bool broken_ahead = false;  // by a worker, for the edge the flow was expected to meet here
    if (from_ < n_ && part.slots.empty()) {
        const double width = part.column.width();
        memo_breaks = find_breaks(entry_, from_, placed_, continued_, width, hyphens_);
        if (!memo_breaks) {
            memo_breaks = &add_breaks(entry_, BreaksMemo{from_, placed_, continued_, width, {}, 0, false, hyphens_});
            // The rests broken ahead start from no hyphenated line.
            broken_ahead =
                continued_ && hyphens_ == 0 && run_.take_rest_ahead(from_, placed_, width, memo_breaks->breaks);
        }
        memo_breaks->used = run_.memo_.generation;
    }
    part.breaking = memo_breaks ? &memo_breaks->breaks : &part.unkept;
    ItemBreaks& breaking = *part.breaking;
    if (broken_ahead) {
        run_.memo_.stats.rests_ahead += 1;
    } else if (memo_breaks && !breaking.lines.empty()) {
        run_.memo_.stats.breaks_reused += 1;
        if (memo_breaks->guessed) run_.memo_.stats.breaks_guessed += 1;
        memo_breaks->guessed = false;
    } else if (from_ < n_) {
        need(from_, n_);
        breaking = start_breaking(
            props_, items_, from_, has_tab_from(entry_, from_), para_.hyphenate_after, spacing(),
            [this, &part](std::size_t line) { return width_of(part, line); },
            [this, &part](std::size_t line) { return tab_origin(part, line); }, kFirstBrokenLines);
        // (A breaking made whole is kept for some runs: without the room the breaker grew for more lines.)
        if (memo_breaks && !breaking.more) breaking.lines.shrink_to_fit();
    } else if (n_ == 0 && placed_ == 0) {
        breaking.lines.push_back({0, 0, 0, false, true});
    }
}

// The lines of the part not made yet, twice as many at a time.
void Run::Setting::break_on(Part& part) {
    need(from_, n_);
    break_more(
        props_, items_, from_, para_.hyphenate_after, para_.spacing,
        [this, &part](std::size_t line) { return width_of(part, line); },
        [this, &part](std::size_t line) { return tab_origin(part, line); }, *part.breaking,
        part.breaking->lines.size());
}

// Line b of the part's breaking: taken as set before, or measured, fitted and set.
Run::Setting::Step Run::Setting::set_line(Part& part, std::size_t b) {
    const std::vector<breaker::Break>& breaks = part.breaking->lines;
    const breaker::Break br = breaks[b];
    MeasuredLine here = broken_line(n_, from_, breaks, b);
    const std::size_t first = here.first, last = here.last, next = here.next;
    const bool first_line = placed_ == 0;
    const auto line_items = items_.subspan(first, last - first);
    if (run_.cursor_.started && part.spec.exclusions.empty() && !grid_applies(part.spec, props_, first_line))
        if (const auto step = take_earlier(part, here, first_line, line_items)) return *step;
    SetLine* known = known_line(here);
    // Everything but a known line set at the same place reads the line's items.
    if (!known || run_.flow_->notes || !run_.flow_->object_marks.empty()) need(first, last);
    if (!known) here.metrics = line_metrics(line_items, para_);
    const LineMetrics& metrics = known ? known->metrics : here.metrics;
    const LinePos pos = line_position(part, metrics, first_line);

    // Fit: only the baseline counts, but for notes at the column's foot, which the line's
    // descenders stay clear of too. A keep's break limit may send the line on anyway.
    const bool forced = flow::break_limit_reached(*run_.flow_, p_, placed_, column_lines_);
    const double note_height = run_.flow_->notes ? flow::note_room(*run_.flow_, line_items, shift_, props_) : 0.0;
    const double below = note_height > 0 ? std::max(metrics.descent, 0.0) : 0.0;
    if (forced || !(pos.baseline + below <= part.bottom - note_height + 0.01)) return no_fit(part, b, first, forced);

    // (A line set before tells without a look at the items, which lie further away.)
    const bool ends_with_break =
        known && known->set ? known->ends_with_break : last > first && is_break_mark(item_ch(last - 1));
    const LineGlyphsInput input = line_input(part, here, br.hyphen, pos, metrics, first_line, ends_with_break);
    Line line;
    LineGlyphs set;
    line_glyphs(known, here, input, line, set);
    line.baseline = pos.baseline;
    line.x0 = pos.x0;
    line.x1 = pos.x1;
    line.ascent = metrics.ascent;
    line.descent = metrics.descent;
    line.leading = metrics.leading;
    line.end = here.last_line || next >= n_ ? para_end_ : item_offset(next);
    line.start = first_line ? para_start_ : std::min(line.end, first < n_ ? item_offset(first) : line.end);
    line.para = p_;
    line.text_end_x = set.text_end_x;
    line.word_space = set.word_space;
    line.column = static_cast<std::uint32_t>(run_.cursor_.column);
    line.hyphenated = br.hyphen;
    line.first_of_para = first_line;
    line.ends_para = here.last_line;
    line.hj_level = hj_level(set.word_space, props_.word_space_min, props_.word_space_max);
    const Placement::SetItems at{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
                                 static_cast<std::uint32_t>(next), input.left_page,
                                 input.vertical,                    input.start_x,
                                 input.available,                   input.column_x0,
                                 ends_with_break};
    if (!put_line(std::move(line), here, at, metrics.leading_offset, ends_with_break, line_items)) return Step::Rewind;
    return Step::Next;
}

// Below a line, without wraps or the grid, a line the latest placement set
// from these items in this column is taken as it was there when it fits (one
// that does not is left to the rules that follow). None when it is not taken.
std::optional<Run::Setting::Step> Run::Setting::take_earlier(const Part& part, const MeasuredLine& here,
                                                             bool first_line,
                                                             std::span<const shape::Glyph> line_items) {
    const Rect& column = part.column;
    const double left = props_.left_indent + (first_line ? props_.first_line_indent : 0.0);
    const SetPlace place{part.spec.left_page,
                         part.spec.vertical,
                         column.x0 + left,
                         (column.x1 - props_.right_indent) - (column.x0 + left),
                         column.x0,
                         column.x0,
                         column.x1};
    const auto j = earlier_.find(here, first_line, place);
    if (!j) return std::nullopt;
    const Cursor& cursor = run_.cursor_;
    const Placement& before = earlier_.placement();
    const Line& was = before.lines[*j].second;
    const Placement::SetItems& at = before.set_items[*j];
    const double leading_offset = before.leading_offsets[*j];
    const double baseline =
        cursor.y + was.leading + cursor.pending_space + (cursor.leading_offset - leading_offset);
    if (flow::break_limit_reached(*run_.flow_, p_, placed_, column_lines_) || !(baseline <= part.bottom + 0.01))
        return std::nullopt;
    const std::int64_t moved = static_cast<std::int64_t>(para_start_) - static_cast<std::int64_t>(before.base);
    Line line = was;
    line.move_offsets(moved);
    line.baseline = baseline;
    line.para = p_;
    line.column = static_cast<std::uint32_t>(cursor.column);
    line.keep_violation = false;
    run_.memo_.stats.lines_taken += 1;
    if (!put_line(std::move(line), here, at, leading_offset, at.ends_with_break, line_items)) return Step::Rewind;
    return Step::Next;
}

// A line set before from the same items keeps its measures, and its glyphs
// where it is set at the same place (one measured ahead has measures only).
// Not with a drop cap, whose box follows the baseline.
SetLine* Run::Setting::known_line(const MeasuredLine& here) {
    if (cap_) return nullptr;
    const auto [lo, hi] = entry_.lines.equal_range(here.first);
    for (auto it = lo; it != hi; ++it)
        if (SetLine& line = it->second; line.same_items(here)) return &line;
    return nullptr;
}

// The line's baseline, on the grid where it applies, and its extent around wraps.
Run::Setting::LinePos Run::Setting::line_position(const Part& part, const LineMetrics& metrics,
                                                  bool first_line) const {
    const FrameSpec& spec = part.spec;
    const Cursor& cursor = run_.cursor_;
    const bool grid = grid_applies(spec, props_, first_line);
    const double first_offset = std::max(first_baseline_offset(spec.options.first_baseline, metrics, spec.vertical),
                                         spec.options.first_baseline_min);
    LinePos pos{cursor.started ? cursor.y + metrics.leading + cursor.pending_space +
                                     (cursor.leading_offset - metrics.leading_offset)
                               : part.top + first_offset,
                part.column.x0, part.column.x1};
    if (grid) pos.baseline = snap_to_grid(pos.baseline, *spec.baseline_grid);
    if (spec.exclusions.empty()) return pos;
    const double gap = cursor.started ? metrics.leading : first_offset;
    const double step = cursor.started ? metrics.leading : 0.0;
    auto slot = wrap_slot(spec.exclusions, part.column, pos.baseline, metrics.ascent, metrics.descent, gap, step,
                          para_.chars.size);
    for (int tries = 0; grid && slot && slot->baseline > pos.baseline && tries < kMaxWrapPasses; ++tries) {
        pos.baseline = snap_to_grid(slot->baseline, *spec.baseline_grid);
        slot = wrap_slot(spec.exclusions, part.column, pos.baseline, metrics.ascent, metrics.descent, gap, step,
                         para_.chars.size);
    }
    if (slot) {
        pos.baseline = slot->baseline;
        pos.x0 = slot->x0;
        pos.x1 = slot->x1;
    } else {
        pos.baseline = std::max(pos.baseline, part.bottom) + 1;
    }
    return pos;
}

// Line b, from item `first`, does not fit (or is sent on): the keep rules
// say whether the paragraph moves on, takes a sub-column or rewinds.
Run::Setting::Step Run::Setting::no_fit(Part& part, std::size_t b, std::size_t first, bool forced) {
    std::vector<breaker::Break>& breaks = part.breaking->lines;
    // The keep rules ask whether fewer lines are left than the paragraph
    // keeps together at its end: enough are made to tell.
    while (part.breaking->more && breaks.size() - b <= std::max<std::size_t>(props_.keep_last, 1)) break_on(part);
    const Cursor& cursor = run_.cursor_;
    const flow::NoFitEvent event{placed_,      column_lines_, breaks.size() - b,
                                 cursor.frame, cursor.column, info_.at_column_top,
                                 cursor.split && cursor.split->lines > 0};
    const flow::NoFit action = flow::no_fit(*run_.flow_, p_, props_, event, forced);
    if (action == flow::NoFit::Rewind) return Step::Rewind;
    if (!forced) out.flow.events.push_back(event);
    if (placed_ > 0) continued_ = true;
    if (action == flow::NoFit::MoveOn && placed_ > 0 && part.spec.exclusions.empty())
        run_.reuse_.did_not_fit(
            placed_, from_, part.column, cursor.frame,
            std::span<const breaker::Break>(breaks).subspan(b, std::min<std::size_t>(3, breaks.size() - b)));
    if (action == flow::NoFit::MoveOn) flow::move_on(*run_.flow_, props_);
    edge_pending_ = action == flow::NoFit::MoveOn && placed_ > 0;
    column_lines_ = 0;
    from_ = first;
    rebreak_ = true;
    return Step::Next;
}

// What setting the line's glyphs reads: its items, indents, extent and measures.
LineGlyphsInput Run::Setting::line_input(const Part& part, const MeasuredLine& here, bool hyphen, const LinePos& pos,
                                         const LineMetrics& metrics, bool first_line, bool ends_with_break) const {
    const bool cap_here = cap_ && placed_ < cap_->lines && !continued_;
    double left = props_.left_indent;
    double right = props_.right_indent;
    if (cap_here) (rtl_ ? right : left) += cap_indent_;
    else if (first_line) left += props_.first_line_indent;
    LineGlyphsInput input;
    input.para = &para_;
    input.items = items_;
    input.first = here.first;
    input.last = here.last;
    input.next = here.next;
    input.hyphenated = hyphen;
    input.last_line = here.last_line;
    input.ends_with_break = ends_with_break;
    input.left_page = part.spec.left_page;
    input.with_drop_cap = cap_ && first_line;
    input.start_x = pos.x0 + left;
    input.available = (pos.x1 - right) - (pos.x0 + left);
    input.column_x0 = part.column.x0;
    input.line_x0 = pos.x0;
    input.line_x1 = pos.x1;
    input.baseline = pos.baseline;
    input.ascent = metrics.ascent;
    input.descent = metrics.descent;
    input.shifts = metrics.shifts;
    input.style_map = style_map_;
    input.offset_shift = shift_;
    input.fonts = &run_.fonts_;
    input.vertical = part.spec.vertical;
    return input;
}

// The line's glyphs: those of a known line set at the same place, those of
// an earlier placement's line set there, or set now.
void Run::Setting::line_glyphs(SetLine* known, const MeasuredLine& here, const LineGlyphsInput& input, Line& line,
                               LineGlyphs& set) {
    if (known && !known->sets(input)) known = set_here(entry_, *known, input);
    if (known && known->sets(input)) {
        if (known->ahead) run_.memo_.stats.lines_guessed += 1;
        if (known->set_by_worker) run_.memo_.stats.lines_set_ahead += 1;
        known->ahead = false;
        known->set_by_worker = false;
        line.glyphs = known->glyphs.shifted(static_cast<std::int64_t>(para_start_) -
                                            static_cast<std::int64_t>(known->para_start));
        set.text_end_x = known->text_end_x;
        set.word_space = known->word_space;
        known->used = run_.memo_.generation;
        kept_by_ = known;
    } else if (const auto before = cap_ ? std::nullopt : set_before(entry_, here, input)) {
        // Set in an earlier placement at the same place (one the paragraph
        // left when it came to cross an edge): its glyphs, as setting gives them.
        line.glyphs = before->first->glyphs.shifted(static_cast<std::int64_t>(para_start_) -
                                                    static_cast<std::int64_t>(before->second));
        set.text_end_x = before->first->text_end_x;
        set.word_space = before->first->word_space;
        run_.reuse_.remember_set(entry_, known, here, input, style_map_, para_start_, line.glyphs, set);
        kept_by_ = known;
    } else {
        need(here.first, here.next);
        set.glyphs = std::move(run_.line_room_);
        set_line_glyphs(input, set);
        line.drop_cap = set.drop_cap;
        // The paragraph's lines hold slices of one block of glyphs.
        if (!block_) {
            // Room for the glyphs of the lines still to set: a paragraph
            // set again from a column edge on keeps its earlier lines' glyphs.
            // One that crossed an edge before mostly finds its lines after the
            // edge set already, so its block starts with room for this line
            // and grows with the lines that are not.
            block_ = std::make_shared<GlyphList::Block>();
            const bool none_set = std::none_of(entry_.lines.begin(), entry_.lines.end(),
                                               [](const auto& kept) { return kept.second.set; });
            block_->reserve(none_set ? n_ - here.first + 16 : set.glyphs.size() + 16);
        }
        line.glyphs = GlyphList::slice(block_, block_->size(), set.glyphs.size());
        block_->append(set.glyphs);
        run_.line_room_ = std::move(set.glyphs);
        if (!cap_) run_.reuse_.remember_set(entry_, known, here, input, style_map_, para_start_, line.glyphs, set);
        kept_by_ = cap_ ? nullptr : known;
    }
}

// A line placed at its baseline: into the frame and the placement, and the
// paragraph goes on below it. False when its notes asked for a rewind.
bool Run::Setting::put_line(Line&& line, const MeasuredLine& here, const Placement::SetItems& at,
                            double leading_offset, bool ends_with_break, std::span<const shape::Glyph> line_items) {
    Cursor& cursor = run_.cursor_;
    flow::Ctx& fx = *run_.flow_;
    const double baseline = line.baseline, descent = line.descent;
    const bool hyphenated = line.hyphenated;
    LineList& frame_lines = run_.composed_.frames[cursor.frame].lines;
    frame_lines.push_back(line);
    frame_places_.push_back(frame_lines.size() - 1);
    kept_by_line_.push_back(std::exchange(kept_by_, nullptr));
    out.lines.emplace_back(cursor.frame, std::move(line));
    if (!cap_) out.set_items.push_back(at);
    out.leading_offsets.push_back(leading_offset);
    flow::line_placed(fx, p_);
    if (!fx.object_marks.empty()) flow::objects_of_line(fx, line_items, shift_, para_.chars.size);
    if (fx.notes) {
        flow::notes_of_line(fx, line_items, shift_, props_);
        if (fx.rewind_to) return false;
    }

    cursor.started = true;
    cursor.y = baseline;
    cursor.descent = descent;
    cursor.leading_offset = leading_offset;
    cursor.pending_space = 0.0;
    run_.reuse_.line_placed(here.first);
    ++placed_;
    hyphens_ = hyphenated ? hyphens_ + 1 : 0;
    ++column_lines_;
    info_.last_frame = cursor.frame;
    info_.last_column = cursor.column;

    if (ends_with_break && !here.last_line) {
        flow::move_for_break(fx, item_ch(here.last - 1), props_);
        column_lines_ = 0;
        from_ = here.next;
        rebreak_ = true;
    }
    if (here.last_line) from_ = n_;
    return true;
}

void Run::Setting::finish_block(bool done) {
    if (!block_) return;
    // The glyphs of a paragraph across an edge are kept with the other
    // records of such paragraphs (sealing makes their blocks anew).
    std::optional<ForEdge> at_edge;
    if (done && crosses_an_edge(info_)) at_edge.emplace();
    // (A setting cut short by a rewind is set again.)
    if (done && gather_glyphs(out.lines, kept_by_line_, para_start_, run_.gather_room_,
                              most_glyph_blocks(run_.reuse_.first_run()))) {
        for (std::size_t i = 0; i < out.lines.size(); ++i)
            run_.composed_.frames[out.lines[i].first].lines[frame_places_[i]].glyphs = out.lines[i].second.glyphs;
        block_.reset();  // read by none of them now
        return;
    }
    block_->seal();
}

Placement Run::set_para(std::size_t p, ContentEntry& entry, const PreparedPara& para,
                        std::span<const shape::Glyph> items, std::span<const std::uint32_t> style_map) {
    // Setting a paragraph makes its placement, glyphs, breakings and set
    // lines for the memo, and little else but its lines in the frames.
    const ForMemo kept;
    reuse_.start_setting(p, entry);
    Setting setting(*this, p, entry, para, items, style_map);
    const bool done = setting.set();
    setting.finish_block(done);
    if (!done) return std::move(setting.out);
    Placement& out = setting.out;
    reuse_.set_done(p, entry, para, items.size(), style_map, out);
    // Only a paragraph crossing an edge is set again when text above it gains
    // or loses a line; and one that crossed when last placed, since the edge
    // that just left it comes back when that line is taken away again.
    if (!crosses_an_edge(out.info) &&
        std::none_of(entry.placements.begin(), entry.placements.end(),
                     [&](const Placement& placement) { return crosses_an_edge(placement.info); }))
        entry.lines.clear();
    if (crosses_an_edge(out.info)) {
        // Set again with the paragraph, its placement goes with its other records at the edge.
        const ForEdge at_edge;
        made_here(out.lines);
        made_here(out.leading_offsets);
        made_here(out.style_map);
        made_here(out.set_items);
    }
    return std::move(out);
}

}  // namespace velmora_compose::run_detail
