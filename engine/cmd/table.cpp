/*
 * Describes the table and table-style commands as data, decides from the selection whether a
 * command may run, and moves the caret from cell to cell. The three availability functions read
 * the active document and answer either an empty success or a short reason, and the spec entries
 * refer to them by address. The selection holds either a cell range or a text caret that may carry
 * a cell address, and the functions here differ in which of these they accept. step_cell is the
 * one function here that changes state: it replaces the selection and bumps the revision, and
 * leaves both alone when it fails or finds no cell.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/text.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::table {
namespace {

constexpr CommandSpec kTableSpecs[] = {
    {.name = "style.cell.create",
     .label = "New Cell Style…",
     .params = "{name, fromSelection?: bool (the target cell's look), fill?, tint?, insets?: n|[t,l,b,r], vj?: top|center|bottom|justify, stroke?: {weight, color, tint?}, paragraphStyle?} → {name}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "style.cell.apply",
     .label = "Apply Cell Style",
     .params = "{name, story?, table?} — the target cells (the whole table when the cursor is in it)",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "style.cell.edit",
     .label = "Cell Style Options…",
     .params = "{name, …same as style.cell.create} — cells using the style follow",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "style.table.create",
     .label = "New Table Style…",
     .params = "{name, header?, body?, footer?, leftColumn?, rightColumn?: cell style names, border?: {weight, color}, altRows?: {first, firstColor, next, nextColor}, spaceBefore?, spaceAfter?} → {name}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "style.table.apply",
     .label = "Apply Table Style",
     .params = "{name, story?, table?}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "style.table.edit",
     .label = "Table Style Options…",
     .params = "{name, …same as style.table.create} — tables using the style follow",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+Shift+T",
     .name = "table.insert",
     .label = "Create Table",
     .params = "{rows?: body rows (4), cols? (4), headerRows? (0), footerRows? (0), width?} — at the text insertion point",
     .enabled = &cmd::has_text,
     .record = true,
     .undo = true},
    {.name = "table.convertFromText",
     .label = "Convert Text to Table",
     .menu = menus::kMenuTable,
     .params = "{columnSeparator?: tab|comma} — selected paragraphs become rows",
     .enabled = &cmd::has_text,
     .record = true,
     .undo = true},
    {.name = "table.convertToText",
     .label = "Convert Table to Text",
     .menu = menus::kMenuTable,
     .params = "{} — cells separated by tabs, rows by paragraphs",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.insertRow",
     .label = "Insert Row",
     .params = "{where?: above|below, count? (1)}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.insertRowAbove",
     .label = "Insert Row Above",
     .menu = menus::kMenuTableInsert,
     .params = "{count?}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.insertRowBelow",
     .label = "Insert Row Below",
     .menu = menus::kMenuTableInsert,
     .params = "{count?}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.insertColumn",
     .label = "Insert Column",
     .params = "{where?: left|right, count? (1), width?}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.insertColumnLeft",
     .label = "Insert Column Left",
     .menu = menus::kMenuTableInsert,
     .params = "{count?}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.insertColumnRight",
     .label = "Insert Column Right",
     .menu = menus::kMenuTableInsert,
     .params = "{count?}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.deleteRow",
     .label = "Delete Row",
     .menu = menus::kMenuTableDelete,
     .params = "{} — the rows of the target cells",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.deleteColumn",
     .label = "Delete Column",
     .menu = menus::kMenuTableDelete,
     .params = "{} — the columns of the target cells",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.delete",
     .label = "Delete Table",
     .menu = menus::kMenuTableDelete,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.merge",
     .label = "Merge Cells",
     .menu = menus::kMenuTable,
     .params = "{} — merge the target cell range",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.dropCells",
     .label = "Drag Rows or Columns",
     .params = "{frame, from: [x, y], to: [x, y]} — selected whole rows (or columns) dragged from `from` move to the row (column) at `to`; otherwise a text drag",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "table.placeGraphic",
     .label = "Convert Cell to Graphic Cell",
     .menu = menus::kMenuTableConvertCellType,
     .params = "{path | base64+name, fit?: proportional|fill (default proportional)} — an image in the target cell (its text is kept but hidden)",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.textCell",
     .label = "Convert Cell to Text Cell",
     .menu = menus::kMenuTableConvertCellType,
     .params = "{} — drop the target cells' graphics",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.moveRow",
     .label = "Move Row",
     .params = "{from?, to} (0-based; from defaults to the target row) — like dragging a row",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.moveColumn",
     .label = "Move Column",
     .params = "{from?, to} (0-based; from defaults to the target column)",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.sortRows",
     .label = "Sort",
     .menu = menus::kMenuTable,
     .params = "{column?: 0-based (default: the target cell's), descending?: bool} — body rows by that column's text (numbers numerically)",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.unmerge",
     .label = "Unmerge Cells",
     .menu = menus::kMenuTable,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.splitHorizontally",
     .label = "Split Cell Horizontally",
     .menu = menus::kMenuTable,
     .params = "{} — each target cell becomes two, one above the other",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.splitVertically",
     .label = "Split Cell Vertically",
     .menu = menus::kMenuTable,
     .params = "{} — each target cell becomes two, side by side",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.setCell",
     .label = "Cell Options",
     .params = "{fill?: swatch, tint?, insets?: n | [t,l,b,r], vj?: top|center|bottom|justify, text?, stroke?: {weight?, color?, tint?, type?: solid|dashed|dotted, edges?: all|outer|inner|top|left|bottom|right}}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.setRowHeight",
     .label = "Row Height",
     .params = "{height, mode?: atLeast|exactly}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.setColumnWidth",
     .label = "Column Width",
     .params = "{width}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.distributeColumns",
     .label = "Distribute Columns Evenly",
     .menu = menus::kMenuTable,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.distributeRows",
     .label = "Distribute Rows Evenly",
     .menu = menus::kMenuTable,
     .params = "{story?, table?, rows?: [a,b]} — equal fixed heights preserving the selected rows' composed total height; may overset cell text; unmerge row-spanning cells first",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.options",
     .label = "Table Options",
     .params = "{direction?: leftToRight|rightToLeft, border?: {weight?, color?, tint?, type?}, spaceBefore?, spaceAfter?, headerRows?, footerRows?, repeatHeader?, repeatFooter?, altRows?: {first, firstColor, firstTint, next, nextColor, nextTint, skipFirst, skipLast} | null, altCols?: … | null}",
     .enabled = &cmd::table::in_table,
     .record = true,
     .undo = true},
    {.name = "table.select",
     .label = "Select Cells",
     .params = "{story?, table?, rows?: [a,b], cols?: [a,b], what?: cell|row|column|table}",
     .enabled = &cmd::table::in_table_or_ids,
     .record = true},
    {.name = "table.selectTable",
     .label = "Select Table",
     .menu = menus::kMenuTableSelect,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .record = true},
    {.name = "table.selectRow",
     .label = "Select Row",
     .menu = menus::kMenuTableSelect,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .record = true},
    {.name = "table.selectColumn",
     .label = "Select Column",
     .menu = menus::kMenuTableSelect,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .record = true},
    {.name = "table.nextCell",
     .label = "Next Cell",
     .params = "{}",
     .enabled = &cmd::table::in_cell,
     .record = true},
    {.name = "table.prevCell",
     .label = "Previous Cell",
     .params = "{}",
     .enabled = &cmd::table::in_cell,
     .record = true},
    {.name = "table.get",
     .label = "Get Table",
     .params = "{story?, table?} → rows, columns, cells (text, spans, fill), options",
     .enabled = &cmd::table::in_table_or_ids},
};

}  // namespace

// The span points at an array with static lifetime, so callers may keep it; it carries its own
// length, so a new entry needs no count changed elsewhere.
std::span<const CommandSpec> specs() { return kTableSpecs; }

namespace {
// Both availability tests below share this, so they agree on what counts as a caret in a cell. It
// looks at the text selection alone; a selected cell range has to be tested separately, as
// in_table does.
bool caret_in_table_cell(const Selection& sel) {
    // The order matters: each test guards the dereference after it. A cell address whose table is
    // kFootnoteTable stands for footnote text, so it is refused although the cell field is set.
    return sel.text && sel.text->cell && sel.text->cell->table != kFootnoteTable;
}
}  // namespace

// Accepts a selected range of cells or a caret inside one. A caret in the story text outside the
// cells has no cell address and gets the refusal, even when it stands next to a table.
Availability in_table(const Session& session) {
    const DocState* state = session.active_doc();
    // This has to come before the selection is read, as there is no state to read it from. It also
    // gives the user the reason that applies first.
    if (!state) return std::unexpected("no document open");
    if (state->selection.cells || caret_in_table_cell(state->selection)) return {};
    return std::unexpected("place the insertion point in a table");
}

// Asks only for an open document, because the table may be named by ids in the parameters, which
// an availability function does not receive. Whether those ids lead to a table can only be settled
// when the command runs.
Availability in_table_or_ids(const Session& session) { return cmd::has_doc(session); }

// Stricter than in_table: a selected cell range is not enough, because stepping starts from one
// cell address in the text selection. With only a range selected the answer is the refusal at the
// end.
Availability in_cell(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (caret_in_table_cell(state->selection)) return {};
    return std::unexpected("not in a table cell");
}

// The caret goes to the next (step > 0) or previous cell that owns its slot,
// in row-major grid order, with that cell's whole text selected. Stepping
// forward from the last cell answers null and changes nothing: appending a
// row there comes with the table editing commands.
Result step_cell(Session& session, int step) {
    // Only the sign of step counts: 3 moves one cell just as 1 does, and 0 takes the backward
    // path. The name chosen here is used in the error messages below, so they name the command the
    // user ran.
    const std::string_view command = step > 0 ? "table.nextCell" : "table.prevCell";
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // This is a reference into the live selection, not a copy. It must not be used for the old
    // caret once state->selection has been assigned further down.
    const auto& text = state->selection.text;
    if (!text) return std::unexpected(bad(command, "no caret"));
    // These tests repeat part of what in_cell asks, so a direct call without that gate gets an
    // error rather than dereferencing an unset cell.
    if (!text->cell) return std::unexpected(bad(command, "not in a cell"));
    const auto* story = state->doc->story(text->story);
    // The table id is looked up within the caret's own story. A story that is gone and an id that
    // the story does not hold both end in the same "no table" error.
    const auto* found = story ? story->tables.find(text->cell->table) : nullptr;
    if (!found) return std::unexpected(bad(command, "no table"));
    const auto& table = **found;
    const std::uint64_t columns = table.column_count();
    // Counts every grid position, including those a merged cell covers. A table without rows or
    // columns gives 0, and then neither loop below runs its body.
    const std::uint64_t slots = table.row_count() * columns;
    const auto owners = table.owners();
    // Tells whether slot i belongs to the cell that starts there. A slot covered by a merged
    // neighbour names another slot as its owner and is skipped. With 3 columns, slot 7 is row 7 /
    // 3 = 2, column 7 % 3 = 1. The division needs columns above 0, which holds because both loops
    // keep i below slots.
    auto owns_itself = [&](std::uint64_t i) {
        return i < owners.size() && owners[i] == velmora_doc::table::Slot{i / columns, i % columns};
    };
    // Flattens the address into one number, so that moving past a row's end needs no special case:
    // with 3 columns, row 1, column 2 is slot 5, and slot 6 is row 2, column 0.
    const std::uint64_t current = text->cell->row * columns + text->cell->col;
    std::optional<std::uint64_t> next;
    if (step > 0) {
        // Starts one past the caret's slot, so the current cell is never its own successor. The
        // !next condition ends the scan at the first owner; without it the last owner in the table
        // would win.
        for (std::uint64_t i = current + 1; i < slots && !next; ++i) {
            if (owns_itself(i)) next = i;
        }
    } else {
        // The decrement sits in the condition, so an unsigned i can count down to 0 without the
        // body ever seeing a wrapped value: from slot 5 the body tests 4, 3, 2, 1, 0. The min
        // keeps the start within the grid if the caret's address lies past its end, in which case
        // the scan begins at the last slot.
        for (std::uint64_t i = std::min(current, slots); i-- > 0 && !next;) {
            if (owns_itself(i)) next = i;
        }
    }
    // Stepping back from the first cell ends here too. Null is a success, not an error, so a
    // caller can tell "nowhere to go" from a failed command.
    if (!next) return base::json::Value();
    // Turns the slot number back into row and column. This is a copy, so it stays valid for the
    // answer after the old selection has been replaced.
    const CellAddr cell{text->cell->table, *next / columns, *next % columns};
    const auto* cell_story = text::text_story(*state->doc, text->story, cell);
    // Built from scratch rather than edited in place, so a cell range or other leftovers of the
    // old selection are not carried along.
    Selection selection;
    // Selects from 0 to the end of the cell's text. An empty cell, or one whose text is not found,
    // gives 0 to 0, a plain caret. Story and frame are taken from the old caret, as a step stays
    // within the same table.
    selection.text = TextSel{.story = text->story,
                             .anchor = 0,
                             .focus = cell_story ? cell_story->text.size() : 0,
                             .frame = text->frame,
                             .cell = cell};
    // Must come after the last read of text, which refers to the selection overwritten here.
    state->selection = std::move(selection);
    state->bump_revision();
    return base::json::Value(base::json::Object{{"col", cell.col}, {"row", cell.row}});
}

}  // namespace velmora_engine::cmd::table
