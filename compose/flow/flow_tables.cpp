// The flow's fixed point for a table: the paragraph holding a table placed
// from the cursor on, its rows' lists taken from the memo where they hold.
#include <algorithm>
#include <cmath>
#include <limits>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/notes.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/table_place.hpp"
#include "compose/flow/table_place_rows.hpp"
#include "doc/story/story.hpp"

namespace velmora_compose::flow {

TableOutcome table_para(Ctx& ctx, std::size_t p, const ParaProps& props) {
    para_start(ctx, p, props);
    if (ctx.rewind_to) return TableOutcome::Placed;
    const auto [start, end] = ctx.ranges[p];
    const std::size_t mark = ctx.text.substr(start, end - start).find("\xEE\x80\x89");
    const std::size_t anchor = mark == std::string::npos ? start : start + mark;
    const auto& format = p < ctx.story.paras.size() ? ctx.story.paras[p] : ctx.story.paras.back();
    const auto* table = ctx.story.tables.find(*format->table);
    Cursor& c = ctx.cursor;
    ParaInfo info;
    info.first_frame = c.frame;
    info.first_column = c.column;
    info.at_column_top = !c.started;
    // What the frames held before, to take back a table that does not fit after all.
    std::vector<std::pair<std::size_t, std::size_t>> held;
    for (std::size_t f = c.frame; f < ctx.composed.frames.size(); ++f)
        held.emplace_back(ctx.composed.frames[f].lines.size(), ctx.composed.frames[f].tables.size());
    const std::size_t first_frame = c.frame;
    // The row lists of a table that did not change are taken from the memo;
    // those of a table that did are made from its lists there, which the memo
    // then lets go of.
    table::RowsSource source;
    if (ctx.memo && table)
        source = [&](std::span<const double> edges, bool vertical) -> std::shared_ptr<const table::TableRows> {
            Memo::TableEntry* earlier = nullptr;
            for (auto& entry : ctx.memo->tables) {
                const table::TableRows& lists = *entry.rows;
                if (lists.vertical != vertical ||
                    !std::equal(lists.edges.begin(), lists.edges.end(), edges.begin(), edges.end()))
                    continue;
                if (lists.table.ptr_eq(*table)) {
                    entry.used = ctx.memo->generation;
                    return entry.rows;
                }
                if (lists.table->id == (*table)->id) earlier = &entry;
            }
            std::shared_ptr<table::TableRows> from;
            if (earlier)
                from = earlier->rows.use_count() == 1 ? earlier->rows
                                                      : std::make_shared<table::TableRows>(*earlier->rows);
            auto made = table::table_rows(ctx.doc, *table, edges, vertical, ctx.options, ctx.db, from.get());
            if (earlier) *earlier = Memo::TableEntry{made, ctx.memo->generation};
            else ctx.memo->tables.push_back({made, ctx.memo->generation});
            return made;
        };
    // Rows stay clear of the footnotes already placed at the column's foot.
    table::BottomLimit notes_limit;
    if (ctx.notes)
        notes_limit = [&](std::size_t frame, std::size_t column) -> std::optional<double> {
            if (frame >= ctx.specs.size() || frame != c.frame || column != c.column) return std::nullopt;
            const double room = note_room(ctx, {}, 0, props);
            if (!(room > 0)) return std::nullopt;
            const auto& cols = ctx.columns[frame];
            const double bottom =
                cols.empty() ? ctx.specs[frame].area.y1 : cols[std::min(column, cols.size() - 1)].y1;
            return bottom - room;
        };
    // Fragments built from the same rows at the same places as in the last
    // placement of the table are taken from it: after an edit of one cell,
    // only the fragments from its row on that moved are built again.
    Memo::FragmentEntry* kept = nullptr;
    if (ctx.memo && table)
        for (auto& entry : ctx.memo->fragments)
            if (entry.table->id == (*table)->id) kept = &entry;
    auto placed_fragments = std::make_shared<table::KeptFragments>();
    table::RowPlaces places;
    const table::FragmentMemo fragments{kept ? kept->kept.get() : nullptr, ctx.memo ? placed_fragments.get() : nullptr,
                                        &places, kept ? kept->earlier.get() : nullptr};
    const bool placed = c.frame < ctx.specs.size() && table &&
                        table::place_table(ctx.doc, **table, anchor, p, props, ctx.options, ctx.specs, ctx.columns, c,
                                           ctx.composed, ctx.db, source, notes_limit, fragments);
    if (ctx.memo && table) {
        if (!kept) kept = &ctx.memo->fragments.emplace_back();
        std::shared_ptr<const table::KeptFragments> last = std::move(kept->kept);
        std::shared_ptr<const table::KeptFragments> dropped = std::move(kept->earlier);
        *kept = Memo::FragmentEntry{*table, std::move(placed_fragments), ctx.memo->generation, std::move(last)};
        // The fragments of the placement before the last: what this one does not share of them is freed on a worker.
        if (dropped) let_go_on_worker(std::make_shared<decltype(dropped)>(std::move(dropped)));
    }
    if (!placed) {
        // A table that ran out of frames keeps the rows that found room, and
        // the text is overset from after its marker; one that placed no row
        // keeps nothing, and the text is overset from its paragraph on.
        bool some_rows = false;
        for (std::size_t k = 0; k < held.size(); ++k)
            some_rows = some_rows || ctx.composed.frames[first_frame + k].tables.size() > held[k].second;
        for (std::size_t k = 0; k < held.size() && !some_rows; ++k) {
            FrameText& frame = ctx.composed.frames[first_frame + k];
            frame.lines.resize(std::min(frame.lines.size(), held[k].first));
            frame.tables.resize(std::min(frame.tables.size(), held[k].second));
        }
        if (balance_overrun(ctx)) return TableOutcome::Placed;
        ctx.composed.overset_at = some_rows ? anchor + 3 : start;
        return TableOutcome::Overset;
    }
    info.last_frame = c.frame;
    info.last_column = c.column;
    info.lines = 1;
    info.last_piece_lines = 1;
    info.keep_first = 1;
    info.keep_last = 1;
    ctx.infos.push_back(info);
    return TableOutcome::Placed;
}

}  // namespace velmora_compose::flow
