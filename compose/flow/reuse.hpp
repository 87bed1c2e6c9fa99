// The reuse of the earlier composition: the rules that decide whether a
// paragraph's lines from the last run may stand again in this one.
//
// The flow asks at three points (compose.cpp `place_para`, `flow_para`):
//   - before a paragraph: can its earlier lines be taken? — as they stood
//     (the same start), under another paragraph number (`starts_renumbered`),
//     or moved up or down their column (`may_move_within`, `moved_baselines`);
//   - at a frame or column edge: can the rest be taken across? — the
//     paragraph's last placement split by an edge that moved
//     (`across_flow_allows`, `across_para_allows`, `may_move_across`,
//     `split_at_edge`), its lines then followed as setting would take them
//     (memo_across.cpp);
//   - after a paragraph: what was set is recorded for the next run (memo.cpp
//     `record_placement`, memo_keep.cpp).
// Each rule here is a pure function of what it reads: the earlier
// composition (a placement, a content entry), the flow's cursor and fixed
// points, and the frame the paragraph stands in. They change nothing; what
// taking the lines over changes is done by the run once every rule held.
// A run that reuses gives exactly what a run that sets every paragraph gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compose/flow/cursor.hpp"
#include "compose/flow/flow_state.hpp"
#include "compose/flow/frame_spec.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/para_prep.hpp"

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
