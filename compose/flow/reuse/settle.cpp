// Where a run's flow joins the last run's: the head of the story before the
// first paragraph an edit reached, taken as the last run placed it, and the
// rest once the flow settles back into the last run's (a paragraph starting
// in the state the last run started it in, with nothing from there on
// changed); and what a run leaves for the next to compare its flow with.
#include <algorithm>
#include <limits>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/reuse/reuse.hpp"

namespace velmora_compose::run_detail {

// Whether the run may settle back into the last run's flow at all, and the
// last run's frames whose lines finishing left as placed. A story that gained
// or lost paragraphs settles too: the paragraphs after the edit are the last
// run's under other numbers.
void Reuse::start_settling() {
    const flow::Ctx& fx = *run_.flow;
    const std::size_t then = state_.last.snapshots.size();
    state_.may_settle = state_.last.whole && then > 0 && memo_.order.size() == then && memo_.placed.size() == then &&
                  state_.last.styles_at.size() == then &&
                  static_cast<std::int64_t>(run_.story.paras.size()) - static_cast<std::int64_t>(state_.last.paras.size()) ==
                      paras_since_last() &&
                  memo_.frame_lists.size() == run_.composed.frames.size() &&
                  memo_.frame_lines.size() == run_.composed.frames.size() && !fx.notes && fx.object_marks.empty() &&
                  run_.story.tables.empty() && fx.span_budget == 0 && fx.split_budget == 0 && run_.named.empty();
    // A frame whose lines finishing changed keeps none of them.
    state_.frames_kept_to = run_.composed.frames.size();
    for (std::size_t f = 0; state_.may_settle && f < run_.composed.frames.size(); ++f)
        if (memo_.frame_lists[f].size() != memo_.frame_lines[f]) {
            state_.frames_kept_to = std::min(state_.frames_kept_to, f);
            state_.frames_kept_from = f + 1;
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
bool Reuse::settles(std::size_t p) {
    state_.styles_at[p] = static_cast<std::uint32_t>(run_.composed.styles.size());
    if (!state_.may_settle || run_.rewinds != 0 || p < state_.rest_differs_until) return false;
    // The paragraph's number in the last run.
    const std::int64_t renumber = paras_since_last();
    if (static_cast<std::int64_t>(p) < renumber) return false;
    const std::size_t was = static_cast<std::size_t>(static_cast<std::int64_t>(p) - renumber);
    if (was >= state_.last.snapshots.size() || !state_.last.snapshots[was]) return false;
    const Snapshot& now = *run_.snapshots[p];
    Snapshot then = *state_.last.snapshots[was];
    if (renumber != 0) {
        // The section the paragraph is in began with one of the paragraphs
        // after the edit (numbered as then from `tail` on), or with one before
        // it, numbered alike in both runs (its line feeds unchanged before it).
        const std::size_t tail = last_tail_para();
        if (const std::size_t begun = then.cursor.section_para;
            begun < tail && (begun >= run_.ranges.size() || run_.ranges[begun].first > memo_.flat.same_head))
            return false;
        renumber_cursor(then.cursor, tail, renumber);
    }
    const std::size_t frame = now.cursor.frame;
    if (frame >= run_.composed.frames.size() || frame < state_.frames_kept_from || !same_start(now, then) ||
        state_.last.styles_at[was] != run_.composed.styles.size())
        return false;
    // Only text in the chunks the last run's text ended with is known unchanged.
    if (run_.ranges[p].first + memo_.flat.same_tail <= run_.text.size()) return false;
    if (memo_.styles.size() < run_.composed.styles.size() ||
        !std::equal(run_.composed.styles.begin(), run_.composed.styles.end(), memo_.styles.begin()))
        return false;
    const std::int64_t shift = shift_since_last();
    // The frame's lines so far are the first of the last run's (the later frames hold none yet).
    // (Renumbered, they are copied rather than shared.)
    const LineList& before = memo_.frame_lists[frame];
    const LineList& lines = run_.composed.frames[frame].lines;
    if (before.size() < lines.size() ||
        (renumber == 0 && before.size() > lines.size() &&
         !lines.can_take_moved(before, before.size() - lines.size(), shift)) ||
        (frame + 1 < run_.composed.frames.size() && !run_.composed.frames[frame + 1].lines.empty()))
        return false;
    // The keep rules look back along the paragraphs ending in the frames from here on.
    if (run_.infos.size() != p || state_.last.infos.size() <= was) return false;
    for (std::size_t k = p; k-- > 0;) {
        if (static_cast<std::int64_t>(k) < renumber ||
            !(run_.infos[k] == state_.last.infos[static_cast<std::size_t>(static_cast<std::int64_t>(k) - renumber)]))
            return false;
        if (run_.infos[k].last_frame < frame) break;
    }
    if (state_.rest_same_from > p) {
        if (const auto differs = rest_differs(p)) {
            state_.rest_differs_until = *differs + 1;
            return false;
        }
        state_.rest_same_from = p;
    }
    return true;
}

// The first paragraph from p on that may come out other than in the last
// run, whatever the state it starts in: with decorations (whose ties this
// does not keep), with markers (whose texts come from outside the story), or
// with a format or character runs that changed. None when there is none.
std::optional<std::size_t> Reuse::rest_differs(std::size_t p) const {
    if (p < run_.decorated_end) return run_.decorated_end - 1;
    const std::size_t start = run_.ranges[p].first;
    if (!run_.marker_bytes.empty() && run_.marker_bytes.back() >= start) return para_reaching(run_.marker_bytes.back());
    const std::size_t formats = run_.story.paras.size();
    const std::int64_t renumber = paras_since_last();
    for (std::size_t q = formats == 0 ? 0 : std::min(p, formats - 1); q < formats; ++q) {
        const std::int64_t then = static_cast<std::int64_t>(q) - renumber;
        if (then < 0 || static_cast<std::size_t>(then) >= state_.last.paras.size() ||
            !run_.story.paras[q].ptr_eq(state_.last.paras[static_cast<std::size_t>(then)]))
            return std::max(q, p);
    }
    // The runs from the paragraph's start on, cut there, in both texts.
    const std::size_t start_then = static_cast<std::size_t>(static_cast<std::int64_t>(start) - shift_since_last());
    const auto now = std::partition_point(run_.runs.begin(), run_.runs.end(),
                                          [&](const shape::TextRun& run) { return run.start + run.len <= start; });
    const auto then = std::partition_point(state_.last.runs.begin(), state_.last.runs.end(),
                                           [&](const RunPiece& run) { return run.start + run.len <= start_then; });
    const std::size_t first = static_cast<std::size_t>(now - run_.runs.begin());
    if (run_.runs.end() - now != state_.last.runs.end() - then) return run_.ranges.size() - 1;
    for (std::size_t r = first; r < run_.runs.size(); ++r) {
        const RunPiece& old = *(then + static_cast<std::ptrdiff_t>(r - first));
        const shape::TextRun& run = run_.runs[r];
        if (std::max(run.start, start) - start != std::max(old.start, start_then) - start_then ||
            run.start + run.len - start != old.start + old.len - start_then || run_.run_format_ids[r] != old.format)
            return run_.ranges.size() - 1;
    }
    return std::nullopt;
}

// Paragraph p and all after it as the last run placed them (`settles` holds
// for p): their lines are the last run's, read with their offsets moved, and
// what the run keeps of each paragraph is taken from the last run's.
void Reuse::take_settled_rest(std::size_t p) {
    const std::int64_t shift = shift_since_last();
    const std::int64_t renumber = paras_since_last();
    const std::size_t was = static_cast<std::size_t>(static_cast<std::int64_t>(p) - renumber);
    const auto moved = [&](std::size_t offset) {
        return static_cast<std::size_t>(static_cast<std::int64_t>(offset) + shift);
    };
    for (std::size_t f = run_.cursor.frame; f < run_.composed.frames.size(); ++f) {
        LineList& lines = run_.composed.frames[f].lines;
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
    take_paragraphs(p, run_.ranges.size(), shift, renumber);
    run_.infos.insert(run_.infos.end(), state_.last.infos.begin() + static_cast<std::ptrdiff_t>(was), state_.last.infos.end());
    run_.composed.styles = memo_.styles;
    state_.styles_checked = run_.composed.styles.size();
    run_.cursor = state_.last.end;
    renumber_cursor(run_.cursor, last_tail_para(), renumber);
    run_.list_number = state_.last.list_number;
    if (state_.last.overset_at) run_.composed.overset_at = moved(*state_.last.overset_at);
    if (state_.kept_items > state_.trim_at) keep_prepared(true);
    memo_.stats.settled += run_.ranges.size() - p;
}

// What the run keeps of paragraphs [from, to), taken from the last run's
// (where they were numbered `renumber` less) with their offsets moved by
// `shift`: their snapshots, where their lines went, their entries (used in
// this run, with the placement they used), and their prepared forms counted
// against the bound.
void Reuse::take_paragraphs(std::size_t from, std::size_t to, std::int64_t shift, std::int64_t renumber) {
    const auto then = [&](std::size_t q) { return static_cast<std::size_t>(static_cast<std::int64_t>(q) - renumber); };
    const std::size_t tail = renumber != 0 ? last_tail_para() : 0;
    for (std::size_t q = from; q < to; ++q) {
        run_.snapshots[q] = std::move(state_.last.snapshots[then(q)]);
        if (renumber != 0 && run_.snapshots[q]) renumber_cursor(run_.snapshots[q]->cursor, tail, renumber);
        state_.styles_at[q] = state_.last.styles_at[then(q)];
        PlacedAt at = memo_.placed[then(q)];
        if (at.id != 0) at.start = static_cast<std::size_t>(static_cast<std::int64_t>(at.start) + shift);
        state_.placed[q] = at;
        state_.order[q] = std::move(memo_.order[then(q)]);
        if (!state_.order[q]) continue;
        ContentEntry& entry = *state_.order[q];
        mark_used(entry);
        if (entry.placements.size() > 1)
            for (Placement& placement : entry.placements)
                if (placement.id == at.id) placement.used = memo_.generation;
        // Its style map holds for the same table.
        if (entry.style_map_run + 1 == memo_.generation) entry.style_map_run = memo_.generation;
        keep_packed(entry);
        if (entry.packed) {
            state_.kept.push_back({state_.order[q], q, entry.packed.get(), entry.packed->items.size()});
            state_.kept_items += state_.kept.back().items;
        }
    }
}

// The paragraphs before the first one an edit reached, as the last run
// placed them, when their text, formats and runs are unchanged and nothing in
// them depends on more than where they start (as for `settles`): the flow
// from the story's start to there goes as it went. The paragraph the run goes
// on from, in the state the last run started it in; 0 when none are taken.
std::size_t Reuse::take_unchanged_head() {
    if (!state_.may_settle) return 0;
    const std::size_t head = memo_.flat.same_head;
    // Each paragraph with its line feed in the unchanged bytes.
    std::size_t k = std::min(para_reaching(head), run_.ranges.size() - 1);
    k = std::min(k, run_.decorated_begin);
    if (!run_.marker_bytes.empty()) k = std::min(k, para_reaching(run_.marker_bytes.front()));
    for (std::size_t q = 0; q < k && q < run_.story.paras.size(); ++q)
        if (q >= state_.last.paras.size() || !run_.story.paras[q].ptr_eq(state_.last.paras[q])) k = q;
    if (k == 0 || k >= state_.last.snapshots.size() || !state_.last.snapshots[k] || state_.last.infos.size() < k || memo_.styles.size() < state_.last.styles_at[k]) return 0;
    const Snapshot& at = *state_.last.snapshots[k];
    if (at.cursor.frame >= state_.frames_kept_to || at.cursor.frame >= run_.composed.frames.size() ||
        memo_.frame_lists[at.cursor.frame].size() < at.lines)
        return 0;
    // The runs before the paragraph's start, cut there, in both texts.
    const std::size_t start = run_.ranges[k].first;
    const auto cut = [&](std::size_t run_start, std::size_t len) { return std::min(run_start + len, start); };
    std::size_t r = 0;
    for (; r < run_.runs.size() && run_.runs[r].start < start; ++r)
        if (r >= state_.last.runs.size() || state_.last.runs[r].start != run_.runs[r].start ||
            cut(state_.last.runs[r].start, state_.last.runs[r].len) != cut(run_.runs[r].start, run_.runs[r].len) ||
            state_.last.runs[r].format != run_.run_format_ids[r])
            return 0;
    if (r < state_.last.runs.size() && state_.last.runs[r].start < start) return 0;

    for (std::size_t f = 0; f < at.cursor.frame; ++f)
        run_.composed.frames[f].lines.share_prefix(memo_.frame_lists[f], memo_.frame_lists[f].size());
    run_.composed.frames[at.cursor.frame].lines.share_prefix(memo_.frame_lists[at.cursor.frame], at.lines);
    run_.cursor = at.cursor;
    run_.list_number = at.list_number;
    run_.infos.assign(state_.last.infos.begin(), state_.last.infos.begin() + static_cast<std::ptrdiff_t>(k));
    run_.composed.styles.assign(memo_.styles.begin(), memo_.styles.begin() + state_.last.styles_at[k]);
    take_paragraphs(0, k, 0);
    if (state_.kept_items > state_.trim_at) keep_prepared(true);
    memo_.stats.settled += k;
    return k;
}

// What the next run compares its flow with.
void Reuse::remember_flow() {
    LastFlow& last = memo_.last_flow;
    last.whole = run_.rewinds == 0;
    last.text_size = run_.text.size();
    last.paras = run_.story.paras;
    last.runs.clear();
    for (std::size_t r = 0; r < run_.runs.size(); ++r) last.runs.push_back({run_.runs[r].start, run_.runs[r].len, run_.run_format_ids[r]});
    last.snapshots = std::move(run_.snapshots);
    last.styles_at = std::move(state_.styles_at);
    last.infos = std::move(run_.infos);
    last.end = run_.cursor;
    last.list_number = run_.list_number;
    last.overset_at = run_.composed.overset_at;
}

std::size_t Reuse::start() {
    state_.guessing = !memo_.entries.empty();
    start_settling();
    return take_unchanged_head();
}

bool Reuse::settle(std::size_t p) {
    if (!settles(p)) return false;
    take_settled_rest(p);
    return true;
}

}  // namespace velmora_compose::run_detail
