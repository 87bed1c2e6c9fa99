// Where a run's flow joins the last run's: the head of the story before the
// first paragraph an edit reached, taken as the last run placed it, and the
// rest once the flow settles back into the last run's (a paragraph starting
// in the state the last run started it in, with nothing from there on
// changed); and what a run leaves for the next to compare its flow with.
#include <algorithm>
#include <limits>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/run.hpp"

namespace velmora_compose::run_detail {

// Whether the run may settle back into the last run's flow at all, and the
// last run's frames whose lines finishing left as placed. A story that gained
// or lost paragraphs settles too: the paragraphs after the edit are the last
// run's under other numbers.
void Run::start_settling() {
    const flow::Ctx& fx = *flow_;
    const std::size_t then = last_.snapshots.size();
    may_settle_ = last_.whole && then > 0 && memo_.order.size() == then && memo_.placed.size() == then &&
                  last_.styles_at.size() == then &&
                  static_cast<std::int64_t>(story_.paras.size()) - static_cast<std::int64_t>(last_.paras.size()) ==
                      paras_since_last() &&
                  memo_.frame_lists.size() == composed_.frames.size() &&
                  memo_.frame_lines.size() == composed_.frames.size() && !fx.notes && fx.object_marks.empty() &&
                  story_.tables.empty() && fx.span_budget == 0 && fx.split_budget == 0 && named_.empty();
    // A frame whose lines finishing changed keeps none of them.
    frames_kept_to_ = composed_.frames.size();
    for (std::size_t f = 0; may_settle_ && f < composed_.frames.size(); ++f)
        if (memo_.frame_lists[f].size() != memo_.frame_lines[f]) {
            frames_kept_to_ = std::min(frames_kept_to_, f);
            frames_kept_from_ = f + 1;
        }
}

// Whether two paragraph starts are in the same state.
bool same_start(const Snapshot& a, const Snapshot& b) {
    return a.cursor == b.cursor && a.lines == b.lines && a.decos == b.decos && a.tables == b.tables &&
           a.list_number == b.list_number;
}

// A cursor of the last run with its paragraph numbers as this run gives them:
// those from paragraph `from` (numbered as then) on count `renumber` more.
void renumber_cursor(Cursor& cursor, std::size_t from, std::int64_t renumber) {
    const auto moved = [&](std::size_t para) {
        return para >= from ? static_cast<std::size_t>(static_cast<std::int64_t>(para) + renumber) : para;
    };
    cursor.para = moved(cursor.para);
    cursor.section_para = moved(cursor.section_para);
}

// Whether paragraph p starts where the flow settles back into the last
// run's: in the state the last run started it in, with the same style table
// so far, the same frames ahead as far as their lines go, and the same
// paragraphs before it in its frame and later ones, as the keep rules read
// them; and with nothing changed from it on (`rest_differs`). Stories with
// what this does not follow (notes, anchored objects, tables, spanning and
// split paragraphs, named lists, rewinds) never settle. Called at every
// paragraph's start, once its snapshot is taken.
bool Run::settles(std::size_t p) {
    styles_at_[p] = static_cast<std::uint32_t>(composed_.styles.size());
    if (!may_settle_ || rewinds_ != 0 || p < rest_differs_until_) return false;
    // The paragraph's number in the last run.
    const std::int64_t renumber = paras_since_last();
    if (static_cast<std::int64_t>(p) < renumber) return false;
    const std::size_t was = static_cast<std::size_t>(static_cast<std::int64_t>(p) - renumber);
    if (was >= last_.snapshots.size() || !last_.snapshots[was]) return false;
    const Snapshot& now = *snapshots_[p];
    Snapshot then = *last_.snapshots[was];
    if (renumber != 0) {
        // The section the paragraph is in began with one of the paragraphs
        // after the edit (numbered as then from `tail` on), or with one before
        // it, numbered alike in both runs (its line feeds unchanged before it).
        const std::size_t tail = last_tail_para();
        if (const std::size_t begun = then.cursor.section_para;
            begun < tail && (begun >= ranges_.size() || ranges_[begun].first > memo_.flat.same_head))
            return false;
        renumber_cursor(then.cursor, tail, renumber);
    }
    const std::size_t frame = now.cursor.frame;
    if (frame >= composed_.frames.size() || frame < frames_kept_from_ || !same_start(now, then) ||
        last_.styles_at[was] != composed_.styles.size())
        return false;
    // Only text in the chunks the last run's text ended with is known unchanged.
    if (ranges_[p].first + memo_.flat.same_tail <= text_.size()) return false;
    if (memo_.styles.size() < composed_.styles.size() ||
        !std::equal(composed_.styles.begin(), composed_.styles.end(), memo_.styles.begin()))
        return false;
    const std::int64_t shift = shift_since_last();
    // The frame's lines so far are the first of the last run's (the later frames hold none yet).
    // (Renumbered, they are copied rather than shared.)
    const LineList& before = memo_.frame_lists[frame];
    const LineList& lines = composed_.frames[frame].lines;
    if (before.size() < lines.size() ||
        (renumber == 0 && before.size() > lines.size() &&
         !lines.can_take_moved(before, before.size() - lines.size(), shift)) ||
        (frame + 1 < composed_.frames.size() && !composed_.frames[frame + 1].lines.empty()))
        return false;
    // The keep rules look back along the paragraphs ending in the frames from here on.
    if (infos_.size() != p || last_.infos.size() <= was) return false;
    for (std::size_t k = p; k-- > 0;) {
        if (static_cast<std::int64_t>(k) < renumber ||
            !(infos_[k] == last_.infos[static_cast<std::size_t>(static_cast<std::int64_t>(k) - renumber)]))
            return false;
        if (infos_[k].last_frame < frame) break;
    }
    if (rest_same_from_ > p) {
        if (const auto differs = rest_differs(p)) {
            rest_differs_until_ = *differs + 1;
            return false;
        }
        rest_same_from_ = p;
    }
    return true;
}

// The first paragraph from p on that may come out other than in the last
// run, whatever the state it starts in: with decorations (whose ties this
// does not keep), with markers (whose texts come from outside the story), or
// with a format or character runs that changed. None when there is none.
std::optional<std::size_t> Run::rest_differs(std::size_t p) const {
    if (p < decorated_end_) return decorated_end_ - 1;
    const std::size_t start = ranges_[p].first;
    if (!marker_bytes_.empty() && marker_bytes_.back() >= start) return para_reaching(marker_bytes_.back());
    const std::size_t formats = story_.paras.size();
    const std::int64_t renumber = paras_since_last();
    for (std::size_t q = formats == 0 ? 0 : std::min(p, formats - 1); q < formats; ++q) {
        const std::int64_t then = static_cast<std::int64_t>(q) - renumber;
        if (then < 0 || static_cast<std::size_t>(then) >= last_.paras.size() ||
            !story_.paras[q].ptr_eq(last_.paras[static_cast<std::size_t>(then)]))
            return std::max(q, p);
    }
    // The runs from the paragraph's start on, cut there, in both texts.
    const std::size_t start_then = static_cast<std::size_t>(static_cast<std::int64_t>(start) - shift_since_last());
    const auto now = std::partition_point(runs_.begin(), runs_.end(),
                                          [&](const shape::TextRun& run) { return run.start + run.len <= start; });
    const auto then = std::partition_point(last_.runs.begin(), last_.runs.end(),
                                           [&](const RunPiece& run) { return run.start + run.len <= start_then; });
    const std::size_t first = static_cast<std::size_t>(now - runs_.begin());
    if (runs_.end() - now != last_.runs.end() - then) return ranges_.size() - 1;
    for (std::size_t r = first; r < runs_.size(); ++r) {
        const RunPiece& old = *(then + static_cast<std::ptrdiff_t>(r - first));
        const shape::TextRun& run = runs_[r];
        if (std::max(run.start, start) - start != std::max(old.start, start_then) - start_then ||
            run.start + run.len - start != old.start + old.len - start_then || run_format_ids_[r] != old.format)
            return ranges_.size() - 1;
    }
    return std::nullopt;
}

// Paragraph p and all after it as the last run placed them (`settles` holds
// for p): their lines are the last run's, read with their offsets moved, and
// what the run keeps of each paragraph is taken from the last run's.
void Run::take_settled_rest(std::size_t p) {
    const std::int64_t shift = shift_since_last();
    const std::int64_t renumber = paras_since_last();
    const std::size_t was = static_cast<std::size_t>(static_cast<std::int64_t>(p) - renumber);
    const auto moved = [&](std::size_t offset) {
        return static_cast<std::size_t>(static_cast<std::int64_t>(offset) + shift);
    };
    for (std::size_t f = cursor_.frame; f < composed_.frames.size(); ++f) {
        LineList& lines = composed_.frames[f].lines;
        const LineList& before = memo_.frame_lists[f];
        if (before.size() <= lines.size()) continue;
        if (renumber == 0) {
            (void)lines.take_moved(before, before.size() - lines.size(), shift);
            continue;
        }
        lines.reserve(before.size());
        for (std::size_t i = lines.size(); i < before.size(); ++i) {
            // (The list reads its lines with its own move applied: only this run's is left to add.)
            Line line = before.line(i);
            line.move_offsets(shift);
            line.para = static_cast<std::size_t>(static_cast<std::int64_t>(line.para) + renumber);
            lines.push_back(std::move(line));
        }
    }
    take_paragraphs(p, ranges_.size(), shift, renumber);
    infos_.insert(infos_.end(), last_.infos.begin() + static_cast<std::ptrdiff_t>(was), last_.infos.end());
    composed_.styles = memo_.styles;
    styles_checked_ = composed_.styles.size();
    cursor_ = last_.end;
    renumber_cursor(cursor_, last_tail_para(), renumber);
    list_number_ = last_.list_number;
    if (last_.overset_at) composed_.overset_at = moved(*last_.overset_at);
    if (kept_items_ > trim_at_) keep_prepared(true);
    memo_.stats.settled += ranges_.size() - p;
}

// What the run keeps of paragraphs [from, to), taken from the last run's
// (where they were numbered `renumber` less) with their offsets moved by
// `shift`: their snapshots, where their lines went, their entries (used in
// this run, with the placement they used), and their prepared forms counted
// against the bound.
void Run::take_paragraphs(std::size_t from, std::size_t to, std::int64_t shift, std::int64_t renumber) {
    const auto then = [&](std::size_t q) { return static_cast<std::size_t>(static_cast<std::int64_t>(q) - renumber); };
    const std::size_t tail = renumber != 0 ? last_tail_para() : 0;
    for (std::size_t q = from; q < to; ++q) {
        snapshots_[q] = std::move(last_.snapshots[then(q)]);
        if (renumber != 0 && snapshots_[q]) renumber_cursor(snapshots_[q]->cursor, tail, renumber);
        styles_at_[q] = last_.styles_at[then(q)];
        PlacedAt at = memo_.placed[then(q)];
        if (at.id != 0) at.start = static_cast<std::size_t>(static_cast<std::int64_t>(at.start) + shift);
        placed_[q] = at;
        order_[q] = std::move(memo_.order[then(q)]);
        if (!order_[q]) continue;
        ContentEntry& entry = *order_[q];
        mark_used(entry);
        if (entry.placements.size() > 1)
            for (Placement& placement : entry.placements)
                if (placement.id == at.id) placement.used = memo_.generation;
        // Its style map holds for the same table.
        if (entry.style_map_run + 1 == memo_.generation) entry.style_map_run = memo_.generation;
        keep_packed(entry);
        if (entry.packed) {
            kept_.push_back({order_[q], q, entry.packed.get(), entry.packed->items.size()});
            kept_items_ += kept_.back().items;
        }
    }
}

// The paragraphs before the first one an edit reached, as the last run
// placed them, when their text, formats and runs are unchanged and nothing in
// them depends on more than where they start (as for `settles`): the flow
// from the story's start to there goes as it went. The paragraph the run goes
// on from, in the state the last run started it in; 0 when none are taken.
std::size_t Run::take_unchanged_head() {
    if (!may_settle_) return 0;
    const std::size_t head = memo_.flat.same_head;
    // Each paragraph with its line feed in the unchanged bytes.
    std::size_t k = std::min(para_reaching(head), ranges_.size() - 1);
    k = std::min(k, decorated_begin_);
    if (!marker_bytes_.empty()) k = std::min(k, para_reaching(marker_bytes_.front()));
    for (std::size_t q = 0; q < k && q < story_.paras.size(); ++q)
        if (q >= last_.paras.size() || !story_.paras[q].ptr_eq(last_.paras[q])) k = q;
    if (k == 0 || k >= last_.snapshots.size() || !last_.snapshots[k] || last_.infos.size() < k || memo_.styles.size() < last_.styles_at[k]) return 0;
    const Snapshot& at = *last_.snapshots[k];
    if (at.cursor.frame >= frames_kept_to_ || at.cursor.frame >= composed_.frames.size() ||
        memo_.frame_lists[at.cursor.frame].size() < at.lines)
        return 0;
    // The runs before the paragraph's start, cut there, in both texts.
    const std::size_t start = ranges_[k].first;
    const auto cut = [&](std::size_t run_start, std::size_t len) { return std::min(run_start + len, start); };
    std::size_t r = 0;
    for (; r < runs_.size() && runs_[r].start < start; ++r)
        if (r >= last_.runs.size() || last_.runs[r].start != runs_[r].start ||
            cut(last_.runs[r].start, last_.runs[r].len) != cut(runs_[r].start, runs_[r].len) ||
            last_.runs[r].format != run_format_ids_[r])
            return 0;
    if (r < last_.runs.size() && last_.runs[r].start < start) return 0;

    for (std::size_t f = 0; f < at.cursor.frame; ++f)
        composed_.frames[f].lines.share_prefix(memo_.frame_lists[f], memo_.frame_lists[f].size());
    composed_.frames[at.cursor.frame].lines.share_prefix(memo_.frame_lists[at.cursor.frame], at.lines);
    cursor_ = at.cursor;
    list_number_ = at.list_number;
    infos_.assign(last_.infos.begin(), last_.infos.begin() + static_cast<std::ptrdiff_t>(k));
    composed_.styles.assign(memo_.styles.begin(), memo_.styles.begin() + last_.styles_at[k]);
    take_paragraphs(0, k, 0);
    if (kept_items_ > trim_at_) keep_prepared(true);
    memo_.stats.settled += k;
    return k;
}

// What the next run compares its flow with.
void Run::remember_flow() {
    LastFlow& last = memo_.last_flow;
    last.whole = rewinds_ == 0;
    last.text_size = text_.size();
    last.paras = story_.paras;
    last.runs.clear();
    for (std::size_t r = 0; r < runs_.size(); ++r) last.runs.push_back({runs_[r].start, runs_[r].len, run_format_ids_[r]});
    last.snapshots = std::move(snapshots_);
    last.styles_at = std::move(styles_at_);
    last.infos = std::move(infos_);
    last.end = cursor_;
    last.list_number = list_number_;
    last.overset_at = composed_.overset_at;
}

}  // namespace velmora_compose::run_detail
