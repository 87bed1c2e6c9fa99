// Selecting table cells, rows, columns and whole tables, and stepping the
// caret from cell to cell (also what a typed tab does in a cell).
#include <optional>
#include <string_view>

#include "engine/cmd/table/table_ops.hpp"
#include "engine/cmd/text/text.hpp"

namespace velmora_engine::cmd::table {

using base::json::Object;
using base::json::Value;

// Selects by position only: the document stays unedited, so the selection is written straight to
// the state and the revision bumped by hand. "row" spans all columns, "column" all rows, "table"
// both; any other "what" keeps the range target() resolved.
Result select(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.select";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto* story = state->doc->story(t->story);
    const auto* found = story ? story->tables.find(t->table) : nullptr;
    if (!found) return std::unexpected(bad(kName, "no table"));
    const Table& table = **found;
    CellRange range = t->range;
    const std::string_view what = str_param(params, "what").value_or("cell");
    // "table" passes through both tests. In a table of 3 rows and 4 columns, a target at row 1,
    // column 2 becomes row 1, columns 0 to 3 for "row", and rows 0 to 2, columns 0 to 3 for
    // "table".
    if (what == "row" || what == "table") {
        range.c0 = 0;
        range.c1 = table.column_count() - 1;
    }
    if (what == "column" || what == "table") {
        range.r0 = 0;
        range.r1 = table.row_count() - 1;
    }
    // Read before the selection is replaced below, so the new caret stays in the frame the old one
    // was in.
    const std::optional<ItemId> frame = state->selection.text ? state->selection.text->frame : std::nullopt;
    Selection sel;
    sel.cells = velmora_doc::selection::TableSel{.story = t->story, .table = t->table, .range = range};
    // A caret goes with the cell selection, at the start of the range's top left slot. step_cell
    // needs selection.text with a cell and would refuse to step without it.
    sel.text = TextSel{.story = t->story, .anchor = 0, .focus = 0, .frame = frame,
                       .cell = CellAddr{t->table, range.r0, range.c0}};
    state->selection = std::move(sel);
    state->bump_revision();
    return Value(Object{{"story", t->story}, {"table", t->table}, {"range", range_json(range)}});
}

Result select_table(Session& session, const Value& params) {
    return select(session, with_param(params, "what", Value("table")));
}
Result select_row(Session& session, const Value& params) {
    return select(session, with_param(params, "what", Value("row")));
}
Result select_column(Session& session, const Value& params) {
    return select(session, with_param(params, "what", Value("column")));
}

// The caret goes to the next (step > 0) or previous cell that owns its slot,
// in row-major grid order, with that cell's whole text selected. Stepping on
// from the last cell appends a row (kind and look taken from the last row)
// and goes to its first cell; stepping back from the first answers null.
Result step_cell(Session& session, int step) {
    const std::string_view command = step > 0 ? "table.nextCell" : "table.prevCell";
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text) return std::unexpected(bad(command, "no caret"));
    // A copy, because appending a row clamps the session's selection while the story, table and
    // frame are still needed afterwards.
    const TextSel text = *state->selection.text;
    if (!text.cell) return std::unexpected(bad(command, "not in a cell"));
    const auto* story = state->doc->story(text.story);
    const auto* found = story ? story->tables.find(text.cell->table) : nullptr;
    if (!found) return std::unexpected(bad(command, "no table"));
    const Table& table = **found;
    const std::uint64_t columns = table.column_count();
    // Counted before any row is added, so `rows` is also the index of the row appended below.
    const std::uint64_t rows = table.row_count();
    const std::uint64_t slots = rows * columns;
    const auto owners = table.owners();
    // Slot i is row i / columns, column i % columns. If owners[1] names {0, 0}, slot 1 is covered
    // by another cell and the caret passes over it.
    auto owns_itself = [&](std::uint64_t i) {
        return i < owners.size() && owners[i] == velmora_doc::table::Slot{i / columns, i % columns};
    };
    const std::uint64_t current = text.cell->row * columns + text.cell->col;
    std::optional<CellAddr> next;
    if (step > 0) {
        for (std::uint64_t i = current + 1; i < slots && !next; ++i) {
            if (owns_itself(i)) next = CellAddr{text.cell->table, i / columns, i % columns};
        }
        if (!next) {
            // edit_table reads only the story and table of this target; the range is there to fill
            // the struct.
            const TableTarget last{.story = text.story, .table = text.cell->table,
                                   .range = CellRange{rows - 1, 0, rows - 1, 0}};
            auto added = edit_table(session, last, command, [&](Table& grid) -> Result {
                if (auto ok = grid.insert_rows(rows, 1); !ok) return std::unexpected(bad(command, ok.error().text()));
                return Value();
            });
            if (!added) return std::unexpected(added.error());
            // The new row's first slot is taken directly, since `owners` was built before that row
            // existed.
            next = CellAddr{text.cell->table, rows, 0};
        }
    } else {
        // The test runs before the decrement, so the unsigned index stops at 0: from slot 3 it
        // visits 2, 1, 0. The min keeps a caret address beyond the grid from starting past the
        // last slot.
        for (std::uint64_t i = std::min(current, slots); i-- > 0 && !next;) {
            if (owns_itself(i)) next = CellAddr{text.cell->table, i / columns, i % columns};
        }
        if (!next) return Value();
    }
    // Looked up only now, through state->doc, so that a cell in a row just appended is found too.
    const auto* cell_story = text::text_story(*state->doc, text.story, next);
    Selection selection;
    selection.text = TextSel{.story = text.story,
                             .anchor = 0,
                             .focus = cell_story ? cell_story->text.size() : 0,
                             .frame = text.frame,
                             .cell = next};
    state->selection = std::move(selection);
    state->bump_revision();
    return Value(Object{{"row", next->row}, {"col", next->col}});
}

Result next_cell(Session& session, const Value&) { return step_cell(session, 1); }
Result prev_cell(Session& session, const Value&) { return step_cell(session, -1); }

}  // namespace velmora_engine::cmd::table
