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
    const std::size_t then = reuse_.last.snapshots.size();
    reuse_.may_settle = reuse_.last.whole && then > 0 && memo_.order.size() == then && memo_.placed.size() == then &&
                  reuse_.last.styles_at.size() == then &&
                  static_cast<std::int64_t>(story_.paras.size()) - static_cast<std::int64_t>(reuse_.last.paras.size()) ==
                      paras_since_last() &&
                  memo_.frame_lists.size() == composed_.frames.size() &&
                  memo_.frame_lines.size() == composed_.frames.size() && !fx.notes && fx.object_marks.empty() &&
                  story_.tables.empty() && fx.span_budget == 0 && fx.split_budget == 0 && named_.empty();
    // A frame whose lines finishing changed keeps none of them.
    reuse_.frames_kept_to = composed_.frames.size();
    for (std::size_t f = 0; reuse_.may_settle && f < composed_.frames.size(); ++f)
        if (memo_.frame_lists[f].size() != memo_.frame_lines[f]) {
            reuse_.frames_kept_to = std::min(reuse_.frames_kept_to, f);
            reuse_.frames_kept_from = f + 1;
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
    reuse_.styles_at[p] = static_cast<std::uint32_t>(composed_.styles.size());
    if (!reuse_.may_settle || rewinds_ != 0 || p < reuse_.rest_differs_until) return false;
    // The paragraph's number in the last run.
    const std::int64_t renumber = paras_since_last();
    if (static_cast<std::int64_t>(p) < renumber) return false;
    const std::size_t was = static_cast<std::size_t>(static_cast<std::int64_t>(p) - renumber);
    if (was >= reuse_.last.snapshots.size() || !reuse_.last.snapshots[was]) return false;
    const Snapshot& now = *snapshots_[p];
    Snapshot then = *reuse_.last.snapshots[was];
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
    if (frame >= composed_.frames.size() || frame < reuse_.frames_kept_from || !same_start(now, then) ||
        reuse_.last.styles_at[was] != composed_.styles.size())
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
    if (infos_.size() != p || reuse_.last.infos.size() <= was) return false;
    for (std::size_t k = p; k-- > 0;) {
        if (static_cast<std::int64_t>(k) < renumber ||
            !(infos_[k] == reuse_.last.infos[static_cast<std::size_t>(static_cast<std::int64_t>(k) - renumber)]))
            return false;
        if (infos_[k].last_frame < frame) break;
    }
    if (reuse_.rest_same_from > p) {
        if (const auto differs = rest_differs(p)) {
            reuse_.rest_differs_until = *differs + 1;
            return false;
        }
        reuse_.rest_same_from = p;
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
        if (then < 0 || static_cast<std::size_t>(then) >= reuse_.last.paras.size() ||
            !story_.paras[q].ptr_eq(reuse_.last.paras[static_cast<std::size_t>(then)]))
            return std::max(q, p);
    }
    // The runs from the paragraph's start on, cut there, in both texts.
    const std::size_t start_then = static_cast<std::size_t>(static_cast<std::int64_t>(start) - shift_since_last());
    const auto now = std::partition_point(runs_.begin(), runs_.end(),
                                          [&](const shape::TextRun& run) { return run.start + run.len <= start; });
    const auto then = std::partition_point(reuse_.last.runs.begin(), reuse_.last.runs.end(),
                                           [&](const RunPiece& run) { return run.start + run.len <= start_then; });
    const std::size_t first = static_cast<std::size_t>(now - runs_.begin());
    if (runs_.end() - now != reuse_.last.runs.end() - then) return ranges_.size() - 1;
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
    infos_.insert(infos_.end(), reuse_.last.infos.begin() + static_cast<std::ptrdiff_t>(was), reuse_.last.infos.end());
    composed_.styles = memo_.styles;
    reuse_.styles_checked = composed_.styles.size();
    cursor_ = reuse_.last.end;
    renumber_cursor(cursor_, last_tail_para(), renumber);
    list_number_ = reuse_.last.list_number;
    if (reuse_.last.overset_at) composed_.overset_at = moved(*reuse_.last.overset_at);
    if (reuse_.kept_items > reuse_.trim_at) keep_prepared(true);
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
        snapshots_[q] = std::move(reuse_.last.snapshots[then(q)]);
        if (renumber != 0 && snapshots_[q]) renumber_cursor(snapshots_[q]->cursor, tail, renumber);
        reuse_.styles_at[q] = reuse_.last.styles_at[then(q)];
        PlacedAt at = memo_.placed[then(q)];
        if (at.id != 0) at.start = static_cast<std::size_t>(static_cast<std::int64_t>(at.start) + shift);
        reuse_.placed[q] = at;
        reuse_.order[q] = std::move(memo_.order[then(q)]);
        if (!reuse_.order[q]) continue;
        ContentEntry& entry = *reuse_.order[q];
        mark_used(entry);
        if (entry.placements.size() > 1)
            for (Placement& placement : entry.placements)
                if (placement.id == at.id) placement.used = memo_.generation;
        // Its style map holds for the same table.
        if (entry.style_map_run + 1 == memo_.generation) entry.style_map_run = memo_.generation;
        keep_packed(entry);
        if (entry.packed) {
            reuse_.kept.push_back({reuse_.order[q], q, entry.packed.get(), entry.packed->items.size()});
            reuse_.kept_items += reuse_.kept.back().items;
        }
    }
}

// The paragraphs before the first one an edit reached, as the last run
// placed them, when their text, formats and runs are unchanged and nothing in
// them depends on more than where they start (as for `settles`): the flow
// from the story's start to there goes as it went. The paragraph the run goes
// on from, in the state the last run started it in; 0 when none are taken.
std::size_t Run::take_unchanged_head() {
    if (!reuse_.may_settle) return 0;
    const std::size_t head = memo_.flat.same_head;
    // Each paragraph with its line feed in the unchanged bytes.
    std::size_t k = std::min(para_reaching(head), ranges_.size() - 1);
    k = std::min(k, decorated_begin_);
    if (!marker_bytes_.empty()) k = std::min(k, para_reaching(marker_bytes_.front()));
    for (std::size_t q = 0; q < k && q < story_.paras.size(); ++q)
        if (q >= reuse_.last.paras.size() || !story_.paras[q].ptr_eq(reuse_.last.paras[q])) k = q;
    if (k == 0 || k >= reuse_.last.snapshots.size() || !reuse_.last.snapshots[k] || reuse_.last.infos.size() < k || memo_.styles.size() < reuse_.last.styles_at[k]) return 0;
    const Snapshot& at = *reuse_.last.snapshots[k];
    if (at.cursor.frame >= reuse_.frames_kept_to || at.cursor.frame >= composed_.frames.size() ||
        memo_.frame_lists[at.cursor.frame].size() < at.lines)
        return 0;
    // The runs before the paragraph's start, cut there, in both texts.
    const std::size_t start = ranges_[k].first;
    const auto cut = [&](std::size_t run_start, std::size_t len) { return std::min(run_start + len, start); };
    std::size_t r = 0;
    for (; r < runs_.size() && runs_[r].start < start; ++r)
        if (r >= reuse_.last.runs.size() || reuse_.last.runs[r].start != runs_[r].start ||
            cut(reuse_.last.runs[r].start, reuse_.last.runs[r].len) != cut(runs_[r].start, runs_[r].len) ||
            reuse_.last.runs[r].format != run_format_ids_[r])
            return 0;
    if (r < reuse_.last.runs.size() && reuse_.last.runs[r].start < start) return 0;

    for (std::size_t f = 0; f < at.cursor.frame; ++f)
        composed_.frames[f].lines.share_prefix(memo_.frame_lists[f], memo_.frame_lists[f].size());
    composed_.frames[at.cursor.frame].lines.share_prefix(memo_.frame_lists[at.cursor.frame], at.lines);
    cursor_ = at.cursor;
    list_number_ = at.list_number;
    infos_.assign(reuse_.last.infos.begin(), reuse_.last.infos.begin() + static_cast<std::ptrdiff_t>(k));
    composed_.styles.assign(memo_.styles.begin(), memo_.styles.begin() + reuse_.last.styles_at[k]);
    take_paragraphs(0, k, 0);
    if (reuse_.kept_items > reuse_.trim_at) keep_prepared(true);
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
    last.styles_at = std::move(reuse_.styles_at);
    last.infos = std::move(infos_);
    last.end = cursor_;
    last.list_number = list_number_;
    last.overset_at = composed_.overset_at;
}

}  // namespace velmora_compose::run_detail
