// The flow's fixed points for notes: the room the notes of a line take at
// the column's foot, their numbers, and what a placement taken over replays.
#include <algorithm>
#include <cmath>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/notes.hpp"
#include "doc/document/document.hpp"

namespace velmora_compose::flow {

namespace notes_flow_detail {

// The width notes get: the column's, or the frame's columns' when they span them.
double note_width(const Ctx& ctx) {
    // Indexes by the cursor's frame with no bounds check, so callers must first make sure the
    // frame is below `specs.size()`.
    const auto& cols = ctx.columns[ctx.cursor.frame];
    if (cols.empty()) return ctx.specs[ctx.cursor.frame].area.width();
    if (ctx.notes->span_columns()) {
        // Takes the union of the columns' extents, gutters included: columns 0–100 and 112–212
        // give 212, not 200.
        double x0 = cols[0].x0, x1 = cols[0].x1;
        for (const auto& c : cols) {
            x0 = std::min(x0, c.x0);
            x1 = std::max(x1, c.x1);
        }
        return x1 - x0;
    }
    // The column is clamped to the last one. `size() - 1` cannot wrap here because an empty list
    // has already returned.
    return cols[std::min(ctx.cursor.column, cols.size() - 1)].width();
}

}  // namespace notes_flow_detail

// Without notes the output arguments are left as the caller passed them.
void number_notes(Ctx& ctx, std::size_t p, std::vector<std::pair<std::size_t, std::string>>& numbers,
                  std::optional<velmora_doc::attrs::Position>& position, std::optional<std::string>& style) {
    if (!ctx.notes) return;
    // A cursor past the last frame has no page, so the numbering is asked for without one.
    const auto page = ctx.cursor.frame < ctx.specs.size() ? ctx.specs[ctx.cursor.frame].page_index : std::nullopt;
    ctx.notes->number_refs(ctx.doc, ctx.ranges[p].first, ctx.ranges[p].second, page, numbers, position, style);
}

// Works out the foot room if the line were set in the cursor's column. It places nothing;
// `notes_of_line` does that for the line.
double note_room(Ctx& ctx, std::span<const shape::Glyph> items, std::int64_t shift,
                 const velmora_doc::attrs::ParaProps& props) {
    (void)props;
    if (!ctx.notes || ctx.cursor.frame >= ctx.specs.size()) return 0.0;
    // The first line of a column is never pushed out by its own notes.
    const std::vector<std::size_t> refs =
        ctx.cursor.started ? ctx.notes->refs_in(items, shift) : std::vector<std::size_t>{};
    // Only references not yet placed are passed on as new: with references 4 and 5 and note 4
    // already placed, `fresh` is just 5.
    std::vector<std::size_t> fresh;
    for (std::size_t index : refs)
        if (std::none_of(ctx.notes->placed().begin(), ctx.notes->placed().end(),
                         [&](const notes::Placed& pl) { return pl.index == index; }))
            fresh.push_back(index);
    return ctx.notes->reserve(ctx.doc, ctx.cursor.frame, ctx.cursor.column, fresh, notes_flow_detail::note_width(ctx),
                              ctx.specs[ctx.cursor.frame], ctx.options, ctx.db);
}

void notes_of_line(Ctx& ctx, std::span<const shape::Glyph> items, std::int64_t shift,
                   const velmora_doc::attrs::ParaProps& props) {
    (void)props;
    if (!ctx.notes || ctx.cursor.frame >= ctx.specs.size()) return;
    const auto refs = ctx.notes->refs_in(items, shift);
    if (refs.empty()) return;
    // A reference numbered for another page under a restart rule sets its paragraph again.
    const auto page = ctx.specs[ctx.cursor.frame].page_index;
    bool renumbered = false;
    // `renumber_on` stands left of `||` so that it runs for every reference, even after one has
    // already returned true.
    for (std::size_t index : refs) renumbered = ctx.notes->renumber_on(ctx.doc, index, page) || renumbered;
    if (renumbered) {
        // Returns before anything is placed, since the paragraph is to be set again with its new
        // numbers.
        ctx.rewind_to = ctx.cursor.para;
        return;
    }
    const std::size_t before = ctx.notes->placed().size();
    const double width = notes_flow_detail::note_width(ctx);
    const FrameSpec& spec = ctx.specs[ctx.cursor.frame];
    ctx.notes->place(ctx.doc, refs, ctx.cursor.frame, ctx.cursor.column, width, spec, ctx.options, ctx.db);
    if (ctx.notes->placed().size() == before) return;
    // Relies on `place` appending: entries from `before` on are this line's. They are recorded so
    // that `replay` can place them again.
    for (std::size_t i = before; i < ctx.notes->placed().size(); ++i) {
        const notes::Placed& pl = ctx.notes->placed()[i];
        ctx.notes_added.emplace_back(pl.index, pl.frame, pl.column);
    }
    // Asked again after placing, with no new notes, to get the height the column's notes now take.
    const double height =
        ctx.notes->reserve(ctx.doc, ctx.cursor.frame, ctx.cursor.column, {}, width, spec, ctx.options, ctx.db);
    const FrameText& frame = ctx.composed.frames[ctx.cursor.frame];
    const auto& cols = ctx.columns[ctx.cursor.frame];
    // The notes' height can reach into columns already filled, so the frame is set again from the
    // paragraph of its first line. A frame without lines has nothing to redo.
    if (ctx.notes->earlier_columns_collide(frame.lines, ctx.cursor.frame, ctx.cursor.column, cols, height,
                                           cols.size()) &&
        !frame.lines.empty())
        ctx.rewind_to = frame.lines.front().para;
}

}  // namespace velmora_compose::flow

namespace velmora_compose::flow {

// Without notes the key stays empty, so two such keys compare equal.
NotesKey notes_key(const Ctx& ctx) {
    NotesKey key;
    if (!ctx.notes) return key;
    const Cursor& c = ctx.cursor;
    const bool span = ctx.notes->span_columns();
    // With the cursor at frame 2, column 1, a note in frame 2, column 0 counts only when notes
    // span; one in frame 3, column 0 always counts. The number is part of the key, so a renumbered
    // note makes it differ.
    for (const notes::Placed& pl : ctx.notes->placed())
        if (pl.frame > c.frame || (pl.frame == c.frame && (span || pl.column >= c.column)))
            key.placed.emplace_back(pl.index, pl.frame, pl.column, ctx.notes->number_of(pl.index));
    for (const auto& [frame, height] : ctx.notes->span_heights())
        if (frame >= c.frame) key.span_heights.emplace_back(frame, height);
    return key;
}

// Needs `para_lines` to hold the reused paragraph's lines already, as objects are tied to them by
// position.
void replay(Ctx& ctx, const Recorded& recorded) {
    // `object` is a copy, so setting its line leaves the recording unchanged for another reuse.
    for (auto [nth, object] : recorded.objects) {
        if (nth >= ctx.para_lines.size()) continue;
        const auto [frame, line] = ctx.para_lines[nth];
        object.line = line;
        ctx.composed.frames[frame].objects.push_back(object);
    }
    if (!ctx.notes) return;
    for (const auto& [index, frame, column] : recorded.notes_added) {
        if (frame >= ctx.specs.size()) continue;
        const auto& cols = ctx.columns[frame];
        // The width comes from the recorded frame and column, not the cursor's, because the
        // paragraph's notes may lie in different columns.
        double width = cols.empty() ? ctx.specs[frame].area.width() : cols[std::min(column, cols.size() - 1)].width();
        if (ctx.notes->span_columns() && !cols.empty()) {
            double x0 = cols[0].x0, x1 = cols[0].x1;
            for (const auto& c : cols) {
                x0 = std::min(x0, c.x0);
                x1 = std::max(x1, c.x1);
            }
            width = x1 - x0;
        }
        const std::array<std::size_t, 1> one{index};
        ctx.notes->place(ctx.doc, one, frame, column, width, ctx.specs[frame], ctx.options, ctx.db);
    }
}

}  // namespace velmora_compose::flow
