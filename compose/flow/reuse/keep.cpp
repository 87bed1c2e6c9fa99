// What the memo keeps from a run for the next: the prepared paragraphs kept
// within the bound, the breakings guessed ahead for the paragraphs that cross
// an edge, and the frames, entries and placements the run used (the rest
// forgotten).
#include <algorithm>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/reuse/reuse.hpp"

namespace velmora_compose::run_detail {

// (Placements are moved, not copied, when their vector is made to fit.)
static_assert(std::is_nothrow_move_constructible_v<Placement>);

// Paragraph p's entry, once its lines are placed, kept packed (but the
// first one the run set, which typing goes on in) and counted against the bound.
void Reuse::keep_para(const std::shared_ptr<ContentEntry>& entry, std::size_t p) {
    if (entry->prepared && p == state_.first_set && !entry->packed) {
        if (state_.left_prepared && state_.left_prepared != entry) keep_packed(*state_.left_prepared);
        state_.left_prepared = entry;
    } else {
        keep_packed(*entry);
    }
    if (entry->packed) {
        state_.kept.push_back({entry, p, entry->packed.get(), entry->packed->items.size()});
        state_.kept_items += state_.kept.back().items;
        if (state_.kept_items > state_.trim_at) keep_prepared(true);
    }
}

// Keeping prepared paragraphs costs memory: past a bound they are prepared
// again when needed. Those that cross a column or frame edge are kept first,
// since text above them gaining or losing a line sets them again, while the
// others then only move within their column; next the others by how few
// lines lie between them and their column's top or bottom, since typing that
// goes on moves every edge line by line towards them. Every paragraph before
// the first one the run set comes after those: an edit moves nothing above
// it, so typing there goes on without setting them again. A paragraph that lost
// its prepared form only gets it back when it is set again: one left with no
// room to move must still hold it when an edge reaches it.
//
// Those that cross an edge or lie next to one (within `kNearEdge`) count
// against the bound but are kept beyond it: a keystroke that adds or takes
// away a line sets each of them again, in a long story hundreds at once, so
// what they hold grows with the number of columns rather than with the text.
//
// During the run the bound is applied as the kept items pass it, to the
// paragraphs whose rank is settled (the flow has left their column): one
// beyond the bound then is beyond it at the end of the run too, since the
// paragraphs set later only add to those ranked before it.
void Reuse::keep_prepared(bool during_run) {
    const std::size_t count = run_.infos.size();
    const auto moved_on = [&](std::size_t p) {
        const ParaInfo& info = run_.infos[p];
        return info.first_frame != info.last_frame || info.first_column != info.last_column;
    };
    const auto crosses = [&](std::size_t p) { return moved_on(p) && run_.infos[p].lines > run_.infos[p].last_piece_lines; };
    // Whether paragraph q goes on in the column where p ended.
    const auto follows_in_column = [&](std::size_t p, std::size_t q) {
        return !run_.infos[q].at_column_top && run_.infos[q].first_frame == run_.infos[p].last_frame &&
               run_.infos[q].first_column == run_.infos[p].last_column;
    };
    // Lines of the column above each paragraph's first line and below its last.
    constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max() / 2;
    state_.edge_lines.assign(count, kFar);
    std::size_t above = 0;
    for (std::size_t p = 0; p < count; ++p) {
        const ParaInfo& info = run_.infos[p];
        const bool starts_column = info.at_column_top || (moved_on(p) && !crosses(p)) ||
                                   (p > 0 && !follows_in_column(p - 1, p));
        if (crosses(p)) {
            above = info.last_piece_lines;
            continue;
        }
        if (starts_column) above = 0;
        state_.edge_lines[p] = above;
        above += info.lines;
    }
    std::size_t below = kFar;  // the last paragraph's column may not be full yet
    for (std::size_t p = count; p-- > 0;) {
        // The crossing paragraphs come first, then the others by their distance.
        state_.edge_lines[p] = crosses(p) ? 0 : 1 + std::min(state_.edge_lines[p], below);
        // What lies below the paragraph before it in its column.
        const ParaInfo& info = run_.infos[p];
        if (info.at_column_top || (p > 0 && !follows_in_column(p - 1, p)) || (moved_on(p) && !crosses(p))) below = 0;
        else if (crosses(p)) below = info.lines - info.last_piece_lines;
        else below += info.lines;
    }
    // The paragraphs of the flow's present column may still gain lines below them.
    const auto settled = [&](std::size_t p) {
        return p + 1 < count && (run_.infos[p].last_frame != run_.infos.back().last_frame ||
                                 run_.infos[p].last_column != run_.infos.back().last_column);
    };
    state_.kept_order.clear();
    for (std::size_t i = 0; i < state_.kept.size(); ++i) {
        const std::size_t p = state_.kept[i].para;
        if (during_run && !settled(p)) continue;
        state_.kept_order.emplace_back(p < state_.first_set, p < count ? state_.edge_lines[p] : kFar, i);
    }
    std::stable_sort(state_.kept_order.begin(), state_.kept_order.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::size_t kept_items = 0;
    // Each entry is counted once a pass (an entry may hold several of the
    // run's paragraphs): marked with the pass, numbered within the run, the
    // last pass of a run being the one at its end.
    const auto first_count = [&](ContentEntry& entry, std::uint64_t pass) {
        const std::uint64_t mark = memo_.generation << 20 | pass;
        return std::exchange(entry.counted, mark) != mark;
    };
    constexpr std::uint64_t kEndPass = (std::uint64_t{1} << 20) - 1;
    std::uint64_t pass = during_run ? ++state_.count_passes : kEndPass;
    for (const auto& [before, distance, i] : state_.kept_order) {
        auto& entry = state_.kept[i].entry;
        if (!entry->packed || !first_count(*entry, pass)) continue;
        kept_items += state_.kept[i].packed_items();
        if (kept_items > state_.kept_bound && distance > kNearEdge && !state_.kept[i].ahead) entry->packed.reset();
    }
    if (!during_run) {
        state_.kept.clear();
        // Those the next edge to move reaches, when it moves by a line or two.
        memo_.prepare_next.clear();
        for (std::size_t p = state_.first_set < count ? state_.first_set + 1 : count; p < std::min(count, state_.order.size()); ++p)
            if (state_.edge_lines[p] <= kNearEdge && state_.order[p] && !state_.order[p]->packed && !state_.order[p]->prepared)
                memo_.prepare_next.push_back(p);
        return;
    }
    std::erase_if(state_.kept, [](const Kept& kept) { return !kept.entry->packed; });
    state_.kept_items = 0;
    pass = ++state_.count_passes;
    for (const Kept& kept : state_.kept)
        if (first_count(*kept.entry, pass)) state_.kept_items += kept.packed_items();
    // Applied again only once as many items more are kept as an eighth of the bound.
    state_.trim_at = std::max(state_.kept_items, state_.kept_bound) + state_.kept_bound / 8;
}

// The paragraphs the workers prepared ahead that the flow never came to (it
// settled into the last run's lines before them) keep what was made of them,
// packed, as taking them would have, and outlast the bound at the end of this
// run: else each run would have the same paragraphs next to an edge (the
// edge the next edit may move) prepared again, and drop them again.
void Reuse::keep_untaken_ahead() {
    const ForMemo kept;
    if (!run_.ahead) return;
    for (const std::size_t p : run_.ahead_some) {
        if (p >= state_.order.size() || p >= run_.ranges.size() || !state_.order[p]) continue;
        ContentEntry& entry = *state_.order[p];
        if (entry.prepared || entry.packed) continue;
        std::optional<PreparedAhead> ahead = run_.ahead->take_done(p, entry.context);
        if (!ahead) continue;
        entry.packed = std::make_shared<const PackedPara>(std::move(ahead->packed));
        entry.last_tab = ahead->last_tab;
        if (ahead->breaks) entry.breaks.push_back({0, 0, false, ahead->width, std::move(*ahead->breaks), 0, false});
        entry.styles = entry.packed->rest->styles;
        entry.style_map_run = 0;
        entry.start = run_.ranges[p].first;
        state_.kept.push_back({state_.order[p], p, entry.packed.get(), entry.packed->items.size(), true});
        state_.kept_items += state_.kept.back().items;
    }
}

// The guesses made when a paragraph was last set that are broken by now
// become breakings of it, older than any that setting used: the first to go
// when it keeps too many. The others are dropped.
void Reuse::take_guesses(ContentEntry& entry) {
    const std::uint64_t older = memo_.generation > 1 ? memo_.generation - 2 : 0;
    // Lines an earlier guess set ahead that no run has taken since were set
    // for an edge that has moved on: fresh guesses take their place.
    // They are looked for at the first items lines were taken in at as set
    // ahead, not over all the lines kept; their nodes are kept aside and
    // freed on a worker with the run's other leftovers.
    if (!entry.guesses.empty() && !entry.ahead_firsts.empty()) {
        std::vector<std::size_t>& firsts = entry.ahead_firsts;
        std::sort(firsts.begin(), firsts.end());
        firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
        std::size_t still = 0;  // firsts whose lines are still ahead
        for (const std::size_t first : firsts) {
            bool ahead = false;
            for (auto [it, hi] = entry.lines.equal_range(first); it != hi;) {
                const auto at = it++;
                if (!at->second.ahead) continue;
                if (at->second.used < memo_.generation) state_.let_go.lines.push_back(entry.lines.extract(at));
                else ahead = true;
            }
            if (ahead) firsts[still++] = first;
        }
        firsts.resize(still);
    }
    for (auto& guess : entry.guesses) {
        if (!guess->done.load(std::memory_order_acquire)) {
            guess->dropped.store(true, std::memory_order_relaxed);
            continue;
        }
        const double width = guess->x1 - guess->x0;
        if (!guess->broken && !find_breaks(entry, guess->from, guess->placed, true, width))
            add_breaks(entry, BreaksMemo{guess->from, guess->placed, true, width, std::move(guess->breaks), older, true});
        // The lines were filed by the worker; taking them relinks their nodes.
        for (auto& [first, line] : guess->lines) {
            line.used = memo_.generation;
            if (line.ahead) entry.ahead_firsts.push_back(first);
        }
        entry.lines.merge(guess->lines);
        // What is left of it is freed by a worker, with the next guesses handed over.
        guess->dropped.store(true, std::memory_order_relaxed);
        state_.spent_guesses.push_back(std::move(guess));
    }
    entry.guesses.clear();
}

// Hands guesses to the workers, with the finished ones taken since the last
// handing over, for the workers to free. They go in batches of
// `kGuessBatch` (the rest when `now`): a keystroke that moves every edge of a
// long story makes guesses for hundreds of paragraphs, and handing each
// paragraph's over alone would wake the workers and take their lock as often.
void Reuse::hand_over(std::vector<std::shared_ptr<TailGuess>> guesses, bool now) {
    if (state_.pending_guesses.empty()) state_.pending_guesses.swap(guesses);
    else state_.pending_guesses.insert(state_.pending_guesses.end(), std::make_move_iterator(guesses.begin()),
                                 std::make_move_iterator(guesses.end()));
    if (!now && state_.pending_guesses.size() < kGuessBatch) return;
    if (state_.pending_guesses.empty() && state_.spent_guesses.empty()) return;
    state_.pending_guesses.insert(state_.pending_guesses.end(), std::make_move_iterator(state_.spent_guesses.begin()),
                            std::make_move_iterator(state_.spent_guesses.end()));
    state_.spent_guesses.clear();
    guess_ahead(std::exchange(state_.pending_guesses, {}), kFirstBrokenLines);
}

// A guess of the breaking of a paragraph's part from item `from` on, in a
// column from x0 to x1, reading the paragraph as the entry holds it.
std::shared_ptr<TailGuess> guess_of(const ContentEntry& entry, std::size_t from, double x0, double x1) {
    const ForNextEdit guessed;
    auto guess = std::make_shared<TailGuess>();
    if (entry.prepared) guess->prepared = entry.prepared;
    else guess->packed = entry.packed;
    guess->from = from;
    guess->x0 = x0;
    guess->x1 = x1;
    return guess;
}

// The breakings of the parts after the edges paragraph p just crossed, were
// those edges to fall a line or two earlier or later, handed to the workers.
// Lines are set ahead for edges going on the way they went since the
// paragraph was last set (falling earlier when that is not known): typing
// goes on as it went.
void Reuse::guess_tails(ContentEntry& entry, const ParaInfo& info, std::span<const std::uint32_t> style_map,
                      std::size_t para_start, std::size_t n, const ParaProps& props) {
    const Placement* last = nullptr;
    for (const Placement& placement : entry.placements)
        if (!last || placement.used > last->used) last = &placement;
    const bool later = last && last->info.first_frame == info.first_frame &&
                       last->info.first_column == info.first_column &&
                       last->info.lines - last->info.last_piece_lines < info.lines - info.last_piece_lines;
    if (!state_.edges.empty()) state_.edges_later = later;
    // A guess whose first `lines` lines are set ahead too, as they would be in `frame`.
    const auto set_ahead = [&](TailGuess& guess, std::size_t lines, std::size_t frame) {
        guess.set_lines = lines;
        guess.left_page = run_.specs[frame].left_page;
        guess.vertical = run_.specs[frame].vertical;
        guess.style_map = shared_map(state_.style_map, style_map);
        guess.para_start = para_start;
    };
    std::vector<std::shared_ptr<TailGuess>> guesses;
    for (const auto& [before, column, frame] : state_.edges) {
        const auto back = std::find_if(state_.lines_back.begin(), state_.lines_back.end(),
                                       [&](const LinesBack& l) { return l.placed == before; });
        for (const std::size_t at : {before - 2, before - 1, before + 1, before + 2}) {
            if (at == 0 || at > before + 2 || at >= state_.line_firsts.size()) continue;
            std::size_t start = state_.line_firsts[at];
            // With lines brought back, the part starts where the breaking before the edge puts it.
            if (at > before && back != state_.lines_back.end() && at - before < back->lines.size())
                start = std::min(back->from + back->lines[at - before].start, n);
            if (start >= n || !guessable(props, n - start, has_tab_from(entry, start))) continue;
            if (find_breaks(entry, start, at, true, column.width())) continue;
            auto guess = guess_of(entry, start, column.x0, column.x1);
            guess->placed = at;
            guess->has_tab = has_tab_from(entry, start);
            // Its lines up to the edge come to stand at the top of the column after it.
            if (at < before && !later) set_ahead(*guess, before - at, frame);
            entry.guesses.push_back(guess);
            guesses.push_back(std::move(guess));
        }
    }
    for (LinesBack& back : state_.lines_back) {
        if (!later) break;
        auto guess = guess_of(entry, back.from, back.column.x0, back.column.x1);
        guess->breaks.lines = std::move(back.lines);
        guess->broken = true;
        set_ahead(*guess, std::min<std::size_t>(guess->breaks.lines.size(), 2), back.frame);
        entry.guesses.push_back(guess);
        guesses.push_back(std::move(guess));
    }
    // Handed over with the next batch: the workers have until the next run comes to the paragraph.
    hand_over(std::move(guesses));
}

// A paragraph set or taken over whose first line did not fit at the foot of
// the column it began in, while edges fall later: the next line lost above
// brings that line back there, and its part from the second line on is
// broken again in the column after. That breaking is guessed.
void Reuse::guess_from_top(ContentEntry& entry, const Placement& placement) {
    if (!state_.guessing || !state_.edges_later || placement.lines.size() < 2 ||
        placement.set_items.size() != placement.lines.size() || !(entry.prepared || entry.packed))
        return;
    const PreparedPara& para = entry.prepared ? *entry.prepared : *entry.packed->rest;
    const auto& [frame, line] = placement.lines.front();
    if ((placement.info.first_frame == frame && placement.info.first_column == line.column) || para.drop_cap ||
        flow::is_spanning(para.props) || frame >= run_.specs.size() ||
        !run_.specs[frame].exclusions.empty() || placement.lines[1].first != frame ||
        placement.lines[1].second.column != line.column)
        return;
    const std::size_t start = placement.set_items[1].first;
    const std::size_t n = entry.prepared ? entry.prepared->items.size() : entry.packed->items.size();
    const bool has_tab = has_tab_from(entry, start);
    if (start >= n || !guessable(para.props, n - start, has_tab) || find_breaks(entry, start, 1, true, line.x1 - line.x0))
        return;
    auto guess = guess_of(entry, start, line.x0, line.x1);
    guess->placed = 1;
    guess->has_tab = has_tab;
    entry.guesses.push_back(guess);
    hand_over({std::move(guess)});
}

// Every entry the memo holds was used by the last run, and nearly all of
// them by this one: those it did not use are looked for among the last run's
// entries that this run did not find in the same place (from the story's start
// or end), and forgotten. False when some other entry went unused: only a
// walk over them all finds it.
bool Reuse::forget_unused_of_last_run() {
    const std::size_t before = memo_.order.size(), now = state_.order.size();
    std::vector<ContentEntry*> unused;
    for (std::size_t q = 0; q < before; ++q) {
        ContentEntry* entry = memo_.order[q].get();
        if (!entry || (q < now && state_.order[q].get() == entry) || (q + now >= before && state_.order[q + now - before].get() == entry) ||
            entry->used == memo_.generation)
            continue;
        unused.push_back(entry);
    }
    std::sort(unused.begin(), unused.end());
    unused.erase(std::unique(unused.begin(), unused.end()), unused.end());
    if (state_.used_entries + unused.size() != memo_.entries.size()) return false;
    for (ContentEntry* entry : unused) {
        auto [lo, hi] = memo_.entries.equal_range(content_hash(entry->text, *entry->format));
        while (lo != hi && lo->second.get() != entry) ++lo;
        if (lo == hi) return false;  // not reached: every entry is held under its key
        forget_place(*entry);
        memo_.entries.erase(lo);
    }
    return true;
}

// What the run leaves in the memo for the next: the frames' lines, where
// each paragraph's placement went, the entries it used (the others
// forgotten), the text and the style table; and its result.
ComposedStory Reuse::remember_run() {
    const flow::Ctx& fx = *run_.flow;
    memo_.frame_lines.resize(run_.composed.frames.size());
    for (std::size_t f = 0; f < run_.composed.frames.size(); ++f) memo_.frame_lines[f] = run_.composed.frames[f].lines.size();
    // The frames' lines as placed are kept for the next run to share; not those finishing changed.
    // The last run's lists mostly hold the last references to their lines:
    // those of a long story are freed by a worker.
    std::size_t lines_before = 0;
    for (const LineList& list : memo_.frame_lists) lines_before += list.size();
    if (lines_before >= kFreedOnWorker) state_.let_go.frame_lists.swap(memo_.frame_lists);
    memo_.frame_lists.resize(run_.composed.frames.size());
    memo_.frame_depths.resize(run_.composed.frames.size());
    for (std::size_t f = 0; f < run_.composed.frames.size(); ++f) {
        const bool changed = f < fx.finish_changed.size() && fx.finish_changed[f];
        run_.composed.frames[f].lines.shrink_to_fit();
        memo_.frame_lists[f] = changed ? LineList() : run_.composed.frames[f].lines;
        memo_.frame_depths[f] = run_.composed.frames[f].text_depth;
    }
    memo_.placed.swap(state_.placed);
    keep_room(state_.placed, memo_.rooms.placed);
    memo_.flow.forget_unused(memo_.generation);
    memo_.stats.keep_rewinds = fx.keep_rewinds;
    memo_.stats.balance_passes = fx.pass;
    const std::size_t entries_before = memo_.entries.size();
    forget_unused();
    // The last run's order holds the last references to the entries forgotten:
    // many of them (a story set in new formats) are freed by a worker.
    if (entries_before - memo_.entries.size() >= kFreedOnWorker) {
        auto last_order = std::make_shared<std::vector<std::shared_ptr<ContentEntry>>>();
        last_order->swap(memo_.order);
        let_go_on_worker(std::move(last_order));
    }
    // Every entry left was matched in this run, at places in this text's chunks.
    memo_.text = run_.story.text;
    // The text goes back to the memo once no worker reads it.
    run_.ahead.reset();
    memo_.flat.text.swap(run_.text);
    memo_.flat.paras.swap(run_.ranges);
    memo_.flat.markers.swap(run_.marker_bytes);
    memo_.order.swap(state_.order);
    keep_room(state_.order, memo_.rooms.order);
    // The last run's flow is done with.
    keep_room(state_.last.snapshots, memo_.rooms.snapshots);
    keep_room(state_.last.styles_at, memo_.rooms.styles_at);
    keep_room(state_.last.infos, memo_.rooms.infos);
    const bool same_table = state_.styles_as_before && state_.styles_checked == run_.composed.styles.size() &&
                            run_.composed.styles.size() == memo_.styles.size();
    if (!same_table) memo_.styles = run_.composed.styles;
    return std::move(run_.composed);
}

// Forgets what this run did not use. When it used every entry, only those
// with several placements can hold something unused.
void Reuse::forget_unused() {
    // (Those forgotten are freed by a worker once the run ends.)
    const auto forget_placements = [&](ContentEntry& entry) {
        std::vector<Placement>& placements = entry.placements;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < placements.size(); ++i) {
            if (placements[i].used != memo_.generation) state_.let_go.placements.push_back(std::move(placements[i]));
            else if (kept++ != i) placements[kept - 1] = std::move(placements[i]);
        }
        placements.erase(placements.begin() + static_cast<std::ptrdiff_t>(kept), placements.end());
    };
    // An entry that held several placements in the run keeps no room for more:
    // most paragraphs go on with one.
    const auto fit = [](ContentEntry& entry) {
        if (entry.placements.capacity() > entry.placements.size()) entry.placements.shrink_to_fit();
    };
    if (state_.used_entries == memo_.entries.size() || forget_unused_of_last_run()) {
        for (ContentEntry* entry : state_.several_placements) {
            if (entry->placements.size() > 1) forget_placements(*entry);
            fit(*entry);
        }
        return;
    }
    for (auto it = memo_.entries.begin(); it != memo_.entries.end();) {
        if (it->second->used != memo_.generation) {
            forget_place(*it->second);
            it = memo_.entries.erase(it);
            continue;
        }
        // A single placement is left as it is: it was used unless a rewind cut the
        // paragraph short, and then it is all the paragraph keeps.
        if (it->second->placements.size() > 1) forget_placements(*it->second);
        fit(*it->second);
        ++it;
    }
}

// The paragraphs the workers prepare for a run that has a memo: those the
// last run found lying next to an edge unprepared, and those in a format
// record the memo had not seen (no entry can hold them: a style applied to
// many paragraphs), in story order.
std::vector<std::size_t> Reuse::to_prepare() const {
    std::vector<std::size_t> out;
    if (!state_.new_formats.empty()) {
        std::vector<const velmora_doc::story::ParaFormat*> fresh(state_.new_formats.begin(), state_.new_formats.end());
        std::sort(fresh.begin(), fresh.end());
        std::size_t p = 0;
        for (auto it = run_.story.paras.begin(); it != run_.story.paras.end() && p < run_.ranges.size(); ++it, ++p)
            if (std::binary_search(fresh.begin(), fresh.end(), &**it)) out.push_back(p);
    }
    // The last run numbered its paragraphs: those after the edit now carry
    // other numbers, and those the edit reached are prepared as it comes to them.
    std::vector<std::size_t> next;
    next.reserve(memo_.prepare_next.size());
    const std::int64_t renumber = paras_since_last();
    const std::size_t tail = last_tail_para();
    for (const std::size_t q : memo_.prepare_next) {
        if (q >= tail) {
            const std::int64_t now = static_cast<std::int64_t>(q) + renumber;
            if (now >= 0 && static_cast<std::size_t>(now) < run_.ranges.size()) next.push_back(static_cast<std::size_t>(now));
        } else if (q < run_.ranges.size() && run_.ranges[q].second < memo_.flat.same_head) {
            next.push_back(q);
        }
    }
    if (out.empty()) return next;
    std::vector<std::size_t> both;
    both.reserve(out.size() + next.size());
    std::set_union(out.begin(), out.end(), next.begin(), next.end(), std::back_inserter(both));
    both.erase(std::unique(both.begin(), both.end()), both.end());
    return both;
}

void Reuse::keep_for_next() {
    const ForMemo kept;
    // The guesses still pending go to the workers before the run finishes its frames.
    hand_over({}, true);
    keep_untaken_ahead();
    if (const auto before = memo_.left_prepared.lock(); before && before != state_.left_prepared) keep_packed(*before);
    memo_.left_prepared = state_.left_prepared;
    keep_prepared();
}

ComposedStory Reuse::record_run() {
    const ForMemo kept;
    remember_flow();
    return remember_run();
}

void Reuse::free_on_workers() {
    if (!state_.spent_guesses.empty() || !state_.pending_guesses.empty()) hand_over({}, true);
    if (!state_.let_go.empty()) let_go_on_worker(std::make_shared<LetGo>(std::move(state_.let_go)));
}

}  // namespace velmora_compose::run_detail
