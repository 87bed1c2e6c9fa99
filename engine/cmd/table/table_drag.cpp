// Dragging with the type tool inside a text frame: selected whole rows (or
// columns) dragged onto another row (column) of their table move there as a
// block; every other drag selects text from where it began to where it ended.
#include <algorithm>
#include <optional>
#include <string>

#include "compose/view/caret.hpp"
#include "engine/cmd/table/table_ops.hpp"
#include "engine/cmd/text/text.hpp"

namespace velmora_engine::cmd::table {

using base::json::Array;
using base::json::Object;
using base::json::Value;

namespace {

struct DragCellHit {
    StoryId story = 0;
    CellAddr cell;
};

// The table cell under a point of a text frame (spread coordinates), or none.
std::optional<DragCellHit> cell_at(const Session& session, ItemId frame, Point point) {
    const auto found = text::hit_byte_with(session, frame, &velmora_compose::hit, point.x, point.y);
    // A hit can carry `kFootnoteTable` in place of a table's id. It's treated as no cell, so a
    // drag that touches one selects text and never moves rows.
    if (!found || !found->cell || found->cell->table == kFootnoteTable) return std::nullopt;
    return DragCellHit{found->story, *found->cell};
}

// [x, y]: an element that is no number, or a missing one, counts as 0.
std::optional<Point> drag_point(const Value& params, std::string_view key) {
    const Value* v = params.find(key);
    const auto* list = v ? v->if_array() : nullptr;
    if (!list) return std::nullopt;
    // [7] gives the point (7, 0). Only a value that isn't a list at all, or is missing, gives
    // none, which `drop_cells` reports as a missing parameter.
    auto coordinate = [&](std::size_t i) { return i < list->size() && (*list)[i].is_number() ? (*list)[i].as_f64() : 0.0; };
    return Point{coordinate(0), coordinate(1)};
}

Value drag_point_params(ItemId frame, Point point) {
    return Value(Object{{"frame", frame}, {"point", Value(Array{Value(point.x), Value(point.y)})}});
}

}  // namespace

// Decides between moving a block and selecting text. The decision is made on the document as it
// stands, before any edit, and every condition that fails leads to text selection and not to an
// error.
Result drop_cells(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.dropCells";
    const auto frame = id_param(params, "frame");
    if (!frame) return std::unexpected(bad(kName, "`frame` required"));
    const auto from = drag_point(params, "from");
    if (!from) return std::unexpected(bad(kName, "`from` required"));
    const auto to = drag_point(params, "to");
    if (!to) return std::unexpected(bad(kName, "`to` required"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());

    // A copy: the edit below assigns `sel.cells` while `range`, which refers into this copy, is
    // still in use.
    const std::optional<velmora_doc::selection::TableSel> cells = state->selection.cells;
    const auto start = cell_at(session, *frame, *from);
    const auto end = cell_at(session, *frame, *to);
    bool rows_mode = false;
    // A move needs selected cells, and both ends of the drag must lie in that same table. Leaving
    // the table turns the drag into text selection.
    bool moves = cells && start && end && start->story == cells->story && start->cell.table == cells->table &&
                 end->cell.table == cells->table;
    if (moves) {
        const auto* story = state->doc->story(cells->story);
        const auto* found = story ? story->tables.find(cells->table) : nullptr;
        moves = found != nullptr;
        if (moves) {
            const Table& table = **found;
            // The drag has to begin on one of the selected cells. The list holds owning slots, so
            // a merged cell is found by the slot that owns it.
            const auto owners = table.selected_owners(cells->range);
            const Slot hit{start->cell.row, start->cell.col};
            moves = std::find(owners.begin(), owners.end(), hit) != owners.end();
            const auto& r = cells->range;
            const bool whole_rows = r.c0 == 0 && r.c1 + 1 == table.column_count();
            const bool whole_cols = r.r0 == 0 && r.r1 + 1 == table.row_count();
            // When the whole table is selected both tests hold and rows win. The drop then always
            // lands inside the block and moves nothing.
            rows_mode = whole_rows;
            moves = moves && (whole_rows || whole_cols);
        }
    }
    if (!moves) {
        // The order matters: the first command sets the caret where the drag began, and the second
        // extends the selection from there. If the first fails, the second isn't run.
        auto placed = session.execute("text.placeCaret", drag_point_params(*frame, *from));
        if (!placed) return std::unexpected(placed.error());
        return session.execute("text.extendTo", drag_point_params(*frame, *to));
    }

    const auto& range = cells->range;
    const std::uint64_t first = rows_mode ? range.r0 : range.c0;
    const std::uint64_t last = rows_mode ? range.r1 : range.c1;
    const std::uint64_t onto = rows_mode ? end->cell.row : end->cell.col;
    const std::uint64_t count = last - first + 1;
    // Dropping the block on itself opens no edit at all, so the document stays untouched.
    if (onto >= first && onto <= last) return Value(Object{{"moved", 0}});
    // Moving towards the end, the block's last row lands on the target; moving towards the start,
    // its first row does. Rows 1 to 2 dropped on row 5 begin at 5 + 1 - 2 = 4; rows 4 to 5 dropped
    // on row 1 begin at 1.
    const std::uint64_t new_first = onto > last ? onto + 1 - count : onto;
    const StoryId story_id = cells->story;
    const std::uint64_t table_id = cells->table;
    // Declared outside the edit, because `links.removed` is read after the edit has ended.
    CellLinkCarry links;
    auto dropped = session.edit([&](Document& doc, Selection& sel) -> Result {
        auto* story = doc.story_mut(story_id);
        Table* table = story ? story->table_mut(table_id) : nullptr;
        if (!table) return std::unexpected(bad(kName, "no table"));
        // Marking comes before the first move and `follow` after the last, so that links are
        // matched to their cells across the whole move and not at each step.
        links.mark(doc, story_id, *table);
        auto move = [&](std::uint64_t a, std::uint64_t b) {
            return rows_mode ? table->move_row(a, b) : table->move_col(a, b);
        };
        for (std::uint64_t i = 0; i < count; ++i) {
            // Towards the end, each move closes the gap, so the next row is again at `first`: rows
            // 1 and 2 going to 5 are two moves from 1 to 5. Towards the start, source and target
            // both advance: 4 to 1, then 5 to 2. Either way the block keeps its inner order.
            auto ok = onto > last ? move(first, onto) : move(first + i, onto + i);
            if (!ok) return std::unexpected(bad(kName, ok.error().text()));
        }
        links.follow(doc, *table);
        // Only the moved axis changes; the other still spans the whole table, so the same cells
        // stay selected and can be dragged again.
        CellRange moved = range;
        if (rows_mode) {
            moved.r0 = new_first;
            moved.r1 = new_first + count - 1;
        } else {
            moved.c0 = new_first;
            moved.c1 = new_first + count - 1;
        }
        sel.cells = velmora_doc::selection::TableSel{story_id, table_id, moved};
        return Value(Object{{"moved", count}, {"to", new_first}});
    });
    if (dropped) velmora_doc::name_removed_hyperlinks(*dropped, links.removed);
    return dropped;
}

}  // namespace velmora_engine::cmd::table
