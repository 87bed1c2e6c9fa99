// The reuse of the earlier composition: the rules that decide whether a
// paragraph's lines from the last run may stand again in this one.
//
// The flow asks `Reuse` (reuse/reuse.hpp) at three points (flow.cpp `place_para`, `flow_para`):
//   - before a paragraph: can its earlier lines be taken? — as they stood
//     (the same start), under another paragraph number (`starts_renumbered`),
//     or moved up or down their column (`may_move_within`, `moved_baselines`);
//   - at a frame or column edge: can the rest be taken across? — the
//     paragraph's last placement split by an edge that moved
//     (`across_flow_allows`, `across_para_allows`, `may_move_across`,
//     `split_at_edge`), its lines then followed as setting would take them
//     (reuse/across.cpp);
//   - after a paragraph: what was set is recorded for the next run (reuse/take.cpp
//     `record_placement`, reuse/keep.cpp).
// Each rule here is a pure function of what it reads: the earlier
// composition (a placement, a content entry), the flow's cursor and fixed
// points, and the frame the paragraph stands in. They change nothing; what
// taking the lines over changes is done by `Reuse` once every rule held.
// A run that reuses gives exactly what a run that sets every paragraph gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "compose/flow/cursor.hpp"
#include "compose/flow/flow_state.hpp"
#include "compose/flow/frame_spec.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/para_prep.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/tail_guess.hpp"

namespace velmora_compose::run_detail {

// A line of a paragraph whose placement is moved across an edge, as setting
// would take it: the last placement's line `from` (when less than its count),
// or a line set before whose glyphs are in `glyphs`; with the items it holds
// and the measures its baseline is worked out from.
struct AcrossLine {
    std::size_t from = 0;
    SetLine* glyphs = nullptr;
    MeasuredLine here;
    double leading = 0.0;
    double leading_offset = 0.0;
    LineMetrics metrics;
};

// The prepared paragraphs of the run, in order, with their paragraph numbers.
// With the packed form each had then and its items, so that counting
// them reads no packed paragraph again.
struct Kept {
    std::shared_ptr<ContentEntry> entry;
    std::size_t para = 0;
    const PackedPara* packed = nullptr;
    std::size_t items = 0;
    // Prepared ahead in this run for the next edit to move an edge, and kept
    // through the bound at its end (see `Reuse::keep_untaken_ahead`).
    bool ahead = false;

    [[nodiscard]] std::size_t packed_items() const {
        return entry->packed.get() == packed ? items : entry->packed->items.size();
    }
};

// Where a line of a paragraph being set did not fit before an edge: the
// lines from there as broken (up to three), of which as many lines lost
// above bring back one or two to that column.
struct LinesBack {
    std::size_t placed = 0;  // lines before the edge
    std::size_t from = 0;    // first item of the part they were broken with
    Rect column;
    std::size_t frame = 0;
    std::vector<breaker::Break> lines;
};

// What the run let go of that a worker frees once the run ends: set lines
// and placements no longer wanted and the last run's frame lists.
struct LetGo {
    std::vector<std::multimap<std::size_t, SetLine>::node_type> lines;
    std::vector<Placement> placements;
    std::vector<LineList> frame_lists;
    [[nodiscard]] bool empty() const { return lines.empty() && placements.empty() && frame_lists.empty(); }
};

// The state the reuse keeps during one run, beside the flow's own (run.hpp):
// what it found and took of the last run, and what it gathers for the next.
struct ReuseState {
    // The style map the set lines and guesses last made hold, for those made next with the same to share.
    StyleMap style_map;
    // Whether the style table made so far begins the last run's, with no style twice, checked up to `styles_checked`.
    bool styles_as_before = true;
    std::size_t styles_checked = 0;
    std::vector<double> moved_baselines;   // of the placement `moved_placement` found last
    std::vector<AcrossLine> across_lines;  // of the placement `take_across_edge` moves
    // Room for that placement's lines, their leading offsets and items.
    std::tuple<std::vector<std::pair<std::size_t, Line>>, std::vector<double>, std::vector<Placement::SetItems>>
        across_room;
    // The number the paragraph had where `reusable` last found a placement that starts as it does under another.
    std::optional<std::size_t> renumbered;
    std::vector<PlacedAt> placed;  // per paragraph placed in this run
    bool taken_as_recorded = false;  // whether `take_over` last kept the placement's glyphs
    std::vector<Kept> kept;
    std::size_t kept_items = 0;  // their packed items, about
    std::vector<std::size_t> edge_lines;  // per paragraph, 0 when it crosses an edge, else 1 + lines to the nearer one
    // (before the first paragraph set, edge lines, index in kept)
    std::vector<std::tuple<bool, std::size_t, std::size_t>> kept_order;
    std::size_t first_set = std::numeric_limits<std::size_t>::max();  // the first paragraph the run set
    // That paragraph, when prepared in the run: typing goes on there, and makes
    // it a paragraph to prepare again, so it is left unpacked until a run sets
    // another one first.
    std::shared_ptr<ContentEntry> left_prepared;
    const std::size_t kept_bound = KEPT_ITEMS_BOUND.load(std::memory_order_relaxed);
    std::size_t trim_at = kept_bound + kept_bound / 8;  // kept items that apply the bound again
    std::uint64_t count_passes = 0;  // passes counting the kept items during the run
    std::vector<std::shared_ptr<ContentEntry>> order;  // the entry of each paragraph
    // Entries the run used (each counted once), and those of them that held more than one placement.
    std::size_t used_entries = 0;
    std::vector<ContentEntry*> several_placements;
    // While typing (not in a first run), split paragraphs have their next breakings guessed:
    // per paragraph being set, the first item of each line placed, and the edges it crossed
    // (lines before each, and the column after it).
    bool guessing = false;
    std::vector<std::shared_ptr<TailGuess>> spent_guesses;  // taken in, left for the workers to free
    std::vector<std::shared_ptr<TailGuess>> pending_guesses;  // made, for the workers' next batch
    std::vector<std::size_t> line_firsts;
    std::vector<std::tuple<std::size_t, Rect, std::size_t>> edges;  // and the frame after it
    std::vector<LinesBack> lines_back;  // and where a line did not fit before one
    bool edges_later = false;  // whether the last edge set fell later than when last set
    // The last run's flow, and where this run's may settle back into it (see `settles`).
    LastFlow last;
    bool may_settle = false;
    std::size_t frames_kept_from = 0;  // the last run's frames from this one on kept their lines as placed
    std::size_t frames_kept_to = 0;  // the last run's frames before this one kept their lines as placed
    std::size_t rest_same_from = std::numeric_limits<std::size_t>::max();
    std::size_t rest_differs_until = 0;
    std::vector<std::uint32_t> styles_at;
    // The format records this run resolved that the memo had not seen.
    std::vector<const velmora_doc::story::ParaFormat*> new_formats;
    LetGo let_go;
};

}  // namespace velmora_compose::run_detail

namespace velmora_compose::run_detail::reuse {

// Whether no wrap and no baseline grid of the frame reach the paragraph's
// lines: only then do its line breaks not depend on how far down it stands.
[[nodiscard]] bool plain_column(const FrameSpec& spec, const ParaProps& props);

// Whether the placement started where the cursor stands now but for how far
// down: the same frame, column and state; the paragraph's number aside, and
// the number of the one its frame's section began with where `any_section`.
[[nodiscard]] bool starts_at(const Placement& placement, const Cursor& cursor, bool any_section);

// Before a paragraph, under another number (a paragraph split or joined
// before it): whether the placement started where the cursor stands, with
// only the paragraph's number and its section's first paragraph changed.
[[nodiscard]] bool starts_renumbered(const Placement& placement, const Cursor& cursor, bool last_para);

// Before a paragraph that only moved up or down its column: whether the
// placement ended in the cursor's column with nothing the height could change
// (no keep event, anchored object or note; the same keep break limit).
[[nodiscard]] bool may_move_within(const Placement& placement, const Cursor& cursor, bool last_para,
                                   const std::optional<std::size_t>& break_after);

// The baselines of the placement's lines set from the cursor down, step by
// step as setting works them out, into `baselines`; false when a line is not
// in the cursor's column or does not fit above `bottom`.
[[nodiscard]] bool moved_baselines(const Placement& placement, const Cursor& cursor, double bottom,
                                   std::vector<double>& baselines);

// At an edge: whether the flow at the cursor lets a paragraph's rest be
// taken across (started in a frame of the thread, no split section, span,
// column limit, note or anchored object, no break after the paragraph) and
// the paragraph is prepared or packed.
[[nodiscard]] bool across_flow_allows(const Cursor& cursor, const flow::Ctx& fx, std::size_t frames, std::size_t p,
                                      const ContentEntry& entry);

// Whether the paragraph's own settings let it: no drop cap, not spanning,
// a plain column where it starts.
[[nodiscard]] bool across_para_allows(const PreparedPara& para, const FrameSpec& spec);

// Whether the placement may be moved across: not used in this run, set as
// the same last paragraph or not, not overset, with one keep event and
// nothing else recorded.
[[nodiscard]] bool may_move_across(const Placement& placement, std::uint64_t generation, bool last_para);

// A placement's lines split by one edge: `before` lines in the column the
// paragraph starts in, the rest all in one column after it.
struct EdgeSplit {
    std::size_t before = 0;
    std::size_t frame = 0;
    std::uint32_t column = 0;
};
[[nodiscard]] std::optional<EdgeSplit> split_at_edge(const Placement& placement, std::size_t frame,
                                                     std::uint32_t column);

}  // namespace velmora_compose::run_detail::reuse
