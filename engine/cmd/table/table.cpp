/*
 * Lists the table and table-style commands with their handlers, answers whether each may run, and
 * works out which table and cells a command is meant for. The availability functions judge the
 * selection alone, while target combines the selection with the command's parameters into story
 * id, table id and an inclusive cell range. Ids in the parameters win over the selection, and row
 * and column parameters then replace the range on their axis. Both sides share the caret test for
 * cells and use the same lookup for a caret at a table's anchor, so they have to be changed
 * together. Nothing here changes the document or the selection.
 */
#include "engine/cmd/table/table_ops.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "engine/cmd/modules.hpp"
#include "engine/cmd/text/text.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::table {
namespace {

// Each entry ties a command name to its gate in .enabled and its handler in .run. The initializers
// must keep the member order of CommandSpec, so .run goes between .enabled and .record. Variants
// such as table.insertRow and table.insertRowAbove have separate handlers, and only the variants
// with a fixed side carry a menu. An entry without .undo moves the selection or, for table.get,
// just reads; a new command that edits the document needs both .record and .undo, like the other
// editing entries.
constexpr CommandSpec kTableSpecs[] = {
    {.name = "style.cell.create",
     .label = "New Cell Style…",
     .params = "{name, fromSelection?: bool (the target cell's look), fill?, tint?, insets?: n|[t,l,b,r], vj?: top|center|bottom|justify, stroke?: {weight, color, tint?}, paragraphStyle?} → {name}",
     .enabled = &cmd::has_doc,
     .run = &cell_style_create,
     .record = true,
     .undo = true},
    {.name = "style.cell.apply",
     .label = "Apply Cell Style",
     .params = "{name, story?, table?} — the target cells (the whole table when the cursor is in it)",
     .enabled = &cmd::table::in_table,
     .run = &cell_style_apply,
     .record = true,
     .undo = true},
    {.name = "style.cell.edit",
     .label = "Cell Style Options…",
     .params = "{name, …same as style.cell.create} — cells using the style follow",
     .enabled = &cmd::has_doc,
     .run = &cell_style_edit,
     .record = true,
     .undo = true},
    {.name = "style.table.create",
     .label = "New Table Style…",
     .params = "{name, header?, body?, footer?, leftColumn?, rightColumn?: cell style names, border?: {weight, color}, altRows?: {first, firstColor, next, nextColor}, spaceBefore?, spaceAfter?} → {name}",
     .enabled = &cmd::has_doc,
     .run = &table_style_create,
     .record = true,
     .undo = true},
    {.name = "style.table.apply",
     .label = "Apply Table Style",
     .params = "{name, story?, table?}",
     .enabled = &cmd::table::in_table,
     .run = &table_style_apply,
     .record = true,
     .undo = true},
    {.name = "style.table.edit",
     .label = "Table Style Options…",
     .params = "{name, …same as style.table.create} — tables using the style follow",
     .enabled = &cmd::has_doc,
     .run = &table_style_edit,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+Shift+T",
     .name = "table.insert",
     .label = "Create Table",
     .params = "{rows?: body rows (4), cols? (4), headerRows? (0), footerRows? (0), width?} — at the text insertion point",
     .enabled = &cmd::has_text,
     .run = &insert,
     .record = true,
     .undo = true},
    {.name = "table.convertFromText",
     .label = "Convert Text to Table",
     .menu = menus::kMenuTable,
     .params = "{columnSeparator?: tab|comma} — selected paragraphs become rows",
     .enabled = &cmd::has_text,
     .run = &convert_from_text,
     .record = true,
     .undo = true},
    {.name = "table.convertToText",
     .label = "Convert Table to Text",
     .menu = menus::kMenuTable,
     .params = "{} — cells separated by tabs, rows by paragraphs",
     .enabled = &cmd::table::in_table,
     .run = &convert_to_text,
     .record = true,
     .undo = true},
    {.name = "table.insertRow",
     .label = "Insert Row",
     .params = "{where?: above|below, count? (1)}",
     .enabled = &cmd::table::in_table,
     .run = &insert_row,
     .record = true,
     .undo = true},
    {.name = "table.insertRowAbove",
     .label = "Insert Row Above",
     .menu = menus::kMenuTableInsert,
     .params = "{count?}",
     .enabled = &cmd::table::in_table,
     .run = &insert_row_above,
     .record = true,
     .undo = true},
    {.name = "table.insertRowBelow",
     .label = "Insert Row Below",
     .menu = menus::kMenuTableInsert,
     .params = "{count?}",
     .enabled = &cmd::table::in_table,
     .run = &insert_row_below,
     .record = true,
     .undo = true},
    {.name = "table.insertColumn",
     .label = "Insert Column",
     .params = "{where?: left|right, count? (1), width?}",
     .enabled = &cmd::table::in_table,
     .run = &insert_col,
     .record = true,
     .undo = true},
    {.name = "table.insertColumnLeft",
     .label = "Insert Column Left",
     .menu = menus::kMenuTableInsert,
     .params = "{count?}",
     .enabled = &cmd::table::in_table,
     .run = &insert_col_left,
     .record = true,
     .undo = true},
    {.name = "table.insertColumnRight",
     .label = "Insert Column Right",
     .menu = menus::kMenuTableInsert,
     .params = "{count?}",
     .enabled = &cmd::table::in_table,
     .run = &insert_col_right,
     .record = true,
     .undo = true},
    {.name = "table.deleteRow",
     .label = "Delete Row",
     .menu = menus::kMenuTableDelete,
     .params = "{} — the rows of the target cells",
     .enabled = &cmd::table::in_table,
     .run = &delete_rows,
     .record = true,
     .undo = true},
    {.name = "table.deleteColumn",
     .label = "Delete Column",
     .menu = menus::kMenuTableDelete,
     .params = "{} — the columns of the target cells",
     .enabled = &cmd::table::in_table,
     .run = &delete_cols,
     .record = true,
     .undo = true},
    {.name = "table.delete",
     .label = "Delete Table",
     .menu = menus::kMenuTableDelete,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .run = &delete_table,
     .record = true,
     .undo = true},
    {.name = "table.merge",
     .label = "Merge Cells",
     .menu = menus::kMenuTable,
     .params = "{} — merge the target cell range",
     .enabled = &cmd::table::in_table,
     .run = &merge,
     .record = true,
     .undo = true},
    {.name = "table.dropCells",
     .label = "Drag Rows or Columns",
     .params = "{frame, from: [x, y], to: [x, y]} — selected whole rows (or columns) dragged from `from` move to the row (column) at `to`; otherwise a text drag",
     .enabled = &cmd::has_doc,
     .run = &drop_cells,
     .record = true,
     .undo = true},
    {.name = "table.placeGraphic",
     .label = "Convert Cell to Graphic Cell",
     .menu = menus::kMenuTableConvertCellType,
     .params = "{path | base64+name, fit?: proportional|fill (default proportional)} — an image in the target cell (its text is kept but hidden)",
     .enabled = &cmd::table::in_table,
     .run = &place_graphic,
     .record = true,
     .undo = true},
    {.name = "table.textCell",
     .label = "Convert Cell to Text Cell",
     .menu = menus::kMenuTableConvertCellType,
     .params = "{} — drop the target cells' graphics",
     .enabled = &cmd::table::in_table,
     .run = &text_cell,
     .record = true,
     .undo = true},
    {.name = "table.moveRow",
     .label = "Move Row",
     .params = "{from?, to} (0-based; from defaults to the target row) — like dragging a row",
     .enabled = &cmd::table::in_table,
     .run = &move_row,
     .record = true,
     .undo = true},
    {.name = "table.moveColumn",
     .label = "Move Column",
     .params = "{from?, to} (0-based; from defaults to the target column)",
     .enabled = &cmd::table::in_table,
     .run = &move_col,
     .record = true,
     .undo = true},
    {.name = "table.sortRows",
     .label = "Sort",
     .menu = menus::kMenuTable,
     .params = "{column?: 0-based (default: the target cell's), descending?: bool} — body rows by that column's text (numbers numerically)",
     .enabled = &cmd::table::in_table,
     .run = &sort_rows,
     .record = true,
     .undo = true},
    {.name = "table.unmerge",
     .label = "Unmerge Cells",
     .menu = menus::kMenuTable,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .run = &unmerge,
     .record = true,
     .undo = true},
    {.name = "table.splitHorizontally",
     .label = "Split Cell Horizontally",
     .menu = menus::kMenuTable,
     .params = "{} — each target cell becomes two, one above the other",
     .enabled = &cmd::table::in_table,
     .run = &split_horizontally,
     .record = true,
     .undo = true},
    {.name = "table.splitVertically",
     .label = "Split Cell Vertically",
     .menu = menus::kMenuTable,
     .params = "{} — each target cell becomes two, side by side",
     .enabled = &cmd::table::in_table,
     .run = &split_vertically,
     .record = true,
     .undo = true},
    {.name = "table.setCell",
     .label = "Cell Options",
     .params = "{fill?: swatch, tint?, insets?: n | [t,l,b,r], vj?: top|center|bottom|justify, text?, stroke?: {weight?, color?, tint?, type?: solid|dashed|dotted, edges?: all|outer|inner|top|left|bottom|right}}",
     .enabled = &cmd::table::in_table,
     .run = &set_cell,
     .record = true,
     .undo = true},
    {.name = "table.setRowHeight",
     .label = "Row Height",
     .params = "{height, mode?: atLeast|exactly}",
     .enabled = &cmd::table::in_table,
     .run = &set_row_height,
     .record = true,
     .undo = true},
    {.name = "table.setColumnWidth",
     .label = "Column Width",
     .params = "{width}",
     .enabled = &cmd::table::in_table,
     .run = &set_column_width,
     .record = true,
     .undo = true},
    {.name = "table.distributeColumns",
     .label = "Distribute Columns Evenly",
     .menu = menus::kMenuTable,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .run = &distribute_columns,
     .record = true,
     .undo = true},
    {.name = "table.distributeRows",
     .label = "Distribute Rows Evenly",
     .menu = menus::kMenuTable,
     .params = "{story?, table?, rows?: [a,b]} — equal fixed heights preserving the selected rows' composed total height; may overset cell text; unmerge row-spanning cells first",
     .enabled = &cmd::table::in_table,
     .run = &distribute_rows,
     .record = true,
     .undo = true},
    {.name = "table.options",
     .label = "Table Options",
     .params = "{direction?: leftToRight|rightToLeft, border?: {weight?, color?, tint?, type?}, spaceBefore?, spaceAfter?, headerRows?, footerRows?, repeatHeader?, repeatFooter?, altRows?: {first, firstColor, firstTint, next, nextColor, nextTint, skipFirst, skipLast} | null, altCols?: … | null}",
     .enabled = &cmd::table::in_table,
     .run = &options,
     .record = true,
     .undo = true},
    {.name = "table.select",
     .label = "Select Cells",
     .params = "{story?, table?, rows?: [a,b], cols?: [a,b], what?: cell|row|column|table}",
     .enabled = &cmd::table::in_table_or_ids,
     .run = &select,
     .record = true},
    {.name = "table.selectTable",
     .label = "Select Table",
     .menu = menus::kMenuTableSelect,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .run = &select_table,
     .record = true},
    {.name = "table.selectRow",
     .label = "Select Row",
     .menu = menus::kMenuTableSelect,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .run = &select_row,
     .record = true},
    {.name = "table.selectColumn",
     .label = "Select Column",
     .menu = menus::kMenuTableSelect,
     .params = "{}",
     .enabled = &cmd::table::in_table,
     .run = &select_column,
     .record = true},
    {.name = "table.nextCell",
     .label = "Next Cell",
     .params = "{}",
     .enabled = &cmd::table::in_cell,
     .run = &next_cell,
     .record = true},
    {.name = "table.prevCell",
     .label = "Previous Cell",
     .params = "{}",
     .enabled = &cmd::table::in_cell,
     .run = &prev_cell,
     .record = true},
    {.name = "table.get",
     .label = "Get Table",
     .params = "{story?, table?} → rows, columns, cells (text, spans, fill), options",
     .enabled = &cmd::table::in_table_or_ids,
     .run = &get},
};

}  // namespace

// The array lives as long as the program, so the span stays valid for any holder.
std::span<const CommandSpec> specs() { return kTableSpecs; }

namespace {

// A caret or text range in a table cell (a footnote's text is not a cell).
bool table_sel_caret_in_cell(const Selection& sel) {
    // Each part guards the next dereference. Comparing with kFootnoteTable comes last because it
    // needs a cell address to look at.
    return sel.text && sel.text->cell && sel.text->cell->table != kFootnoteTable;
}

// A caret outside cells in the paragraph that anchors a table.
bool table_sel_caret_at_anchor(const Document& doc, const Selection& sel) {
    // A caret with a cell address is refused here, footnote text included, so this test and the
    // one above never both hold.
    if (!sel.text || sel.text->cell) return false;
    const auto* story = doc.story(sel.text->story);
    // For a text range the focus decides, not the anchor. The position goes through adjust before
    // table_at sees it, and target does exactly the same; if the two differed, a command could be
    // enabled and then fail to find its table, or the reverse.
    return story && story->table_at(story->adjust(sel.text->focus)).has_value();
}

// A parameter that counts as an index: a non-negative whole JSON number.
std::optional<std::uint64_t> table_index_of(const base::json::Value* v) {
    // Anything but an unsigned number counts as absent, and no error is raised: a table given as
    // the string "3" or as -1 behaves as if the key had been left out. The null test lets callers
    // pass the result of find directly.
    if (!v || v->kind() != base::json::Kind::U64) return std::nullopt;
    return v->as_u64();
}

// Narrows [lo, hi] by an array key ([a] or [a, b]) or else a single-index key.
void table_narrow_range(const base::json::Value& params, std::string_view list_key, std::string_view one_key,
                        std::uint64_t& lo, std::uint64_t& hi) {
    // The array key has precedence: once it holds an array, the single key is not read, even if
    // the array turns out unusable. A value that is not an array falls through to the single key.
    const auto* list = params.find(list_key);
    if (list && list->is_array()) {
        const auto& items = list->as_array();
        const auto a = items.empty() ? std::nullopt : table_index_of(&items[0]);
        // An empty array, or one whose first item is not an index, leaves lo and hi as the caller
        // set them.
        if (!a) return;
        const auto b = items.size() > 1 ? table_index_of(&items[1]) : std::nullopt;
        // The ends may come in either order: [5, 2] gives 2 to 5. With one item, or an unusable
        // second one, the first serves as both ends, so [3] gives 3 to 3. Further items are
        // ignored.
        lo = std::min(*a, b.value_or(*a));
        hi = std::max(*a, b.value_or(*a));
        return;
    }
    // Despite the word narrows, both ends are overwritten, not intersected with the old range:
    // with rows 4 to 5 selected, a row of 0 gives 0 to 0. Bounds are not looked at here; target
    // tests them afterwards.
    if (const auto n = table_index_of(params.find(one_key))) lo = hi = *n;
}

}  // namespace

// Accepts the three selections from which target can find a table without parameters: a cell
// range, a caret in a cell, and a caret at a table's anchor. It does not see the parameters, so
// ids given there cannot make up for a caret elsewhere.
Availability in_table(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    const Selection& sel = state->selection;
    // The anchor test comes last because it has to look into the story, while the other two read
    // only the selection.
    if (sel.cells || table_sel_caret_in_cell(sel) || table_sel_caret_at_anchor(*state->doc, sel)) return {};
    return std::unexpected("place the insertion point in a table");
}

// A command that takes ids can work with the caret anywhere, so only an open document is asked
// for; target reports a missing or unknown table later.
Availability in_table_or_ids(const Session& session) { return cmd::has_doc(session); }

// Leaves out both the cell range and the anchor caret that in_table accepts, since stepping to a
// neighbour needs one cell to start from.
Availability in_cell(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (table_sel_caret_in_cell(state->selection)) return {};
    return std::unexpected("not in a table cell");
}

// Works in four steps: pick the table, set a starting range, replace parts of it from the
// parameters, then test the bounds. The result holds ids and indices rather than pointers into the
// document. On success the range has inclusive ends that lie inside the grid. The command name is
// used only in error messages.
std::expected<TableTarget, EngineError> target(const Session& session, const base::json::Value& params,
                                               std::string_view command) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    TableTarget t;
    bool named = false;
    // Stays true for a table named by id or reached through its anchor, where no particular cell
    // is meant. It is cleared when the selection supplies cells.
    bool whole = true;
    // Parameters that are not an object are treated as empty, so the selection alone decides.
    if (params.is_object()) {
        const auto table = table_index_of(params.find("table"));
        const auto story = table_index_of(params.find("story"));
        // The pair is taken as given here; the lookup further down reports it if no such table
        // exists. A story without a table names nothing, and the selection is used instead.
        if (table && story) {
            t.story = *story;
            t.table = *table;
            named = true;
        } else if (table) {
            // Table ids are unique only within a story: the lowest story id wins.
            for (const auto& entry : doc.stories) {
                if (entry.value->tables.find(*table)) {
                    t.story = entry.id;
                    named = true;
                    break;
                }
            }
            // Fails at once instead of falling back to the selection, so a mistyped id cannot make
            // the command act on the table under the caret.
            if (!named) return std::unexpected(bad(command, fmt::format("no table {}", *table)));
            t.table = *table;
        }
    }
    // Skipped entirely when ids were given. A caret in row 1 of table 3 therefore has no effect on
    // a call with table 3: it covers the whole grid unless rows or columns are given too.
    if (!named) {
        const Selection& sel = state->selection;
        // A cell range is preferred over a text caret if both are set.
        if (sel.cells) {
            t.story = sel.cells->story;
            t.table = sel.cells->table;
            t.range = sel.cells->range;
            whole = false;
        } else if (!sel.text) {
            return std::unexpected(bad(command, "place the insertion point in a table"));
        } else if (sel.text->cell) {
            t.story = sel.text->story;
            t.table = sel.text->cell->table;
            // A caret stands for a range of one cell, so both corners are the same: row 2, column
            // 1 gives 2, 1, 2, 1.
            t.range = CellRange{sel.text->cell->row, sel.text->cell->col, sel.text->cell->row, sel.text->cell->col};
            whole = false;
        } else {
            const auto* story = doc.story(sel.text->story);
            // The same lookup as in the anchor test used by in_table. The range is left for later,
            // because whole is still true and the table's size is not known yet.
            const auto anchored = story ? story->table_at(story->adjust(sel.text->focus)) : std::nullopt;
            if (!anchored) return std::unexpected(bad(command, "the insertion point is not in a table"));
            t.story = sel.text->story;
            t.table = *anchored;
        }
    }
    const auto* story = doc.story(t.story);
    const auto* found = story ? story->tables.find(t.table) : nullptr;
    // Every path meets here, so an id pair from the parameters and a selection that still names a
    // removed table are caught by the same test before the table is dereferenced.
    if (!found) return std::unexpected(bad(command, fmt::format("no table {}", t.table)));
    const Table& table = **found;
    const std::uint64_t rows = table.row_count();
    const std::uint64_t cols = table.column_count();
    // Ends are inclusive, so a 4×3 table gives 0, 0 to 3, 2. The zero cases keep the unsigned
    // subtraction from wrapping to a huge index; such an empty table is then refused by the bounds
    // test.
    if (whole) t.range = CellRange{0, 0, rows == 0 ? 0 : rows - 1, cols == 0 ? 0 : cols - 1};
    if (params.is_object()) {
        // Must run after the starting range is set, since an axis without a parameter keeps it:
        // with the caret in row 2, column 1, cols [0, 2] gives row 2, columns 0 to 2.
        table_narrow_range(params, "rows", "row", t.range.r0, t.range.r1);
        table_narrow_range(params, "cols", "col", t.range.c0, t.range.c1);
    }
    // Testing the upper ends is enough for ranges from the parameters, whose ends were put in
    // order above. In a 4×3 table rows [2, 4] is refused because 4 is not below 4. The request is
    // rejected, not clipped, and a selected range that no longer fits the table is refused as
    // well.
    if (t.range.r1 >= rows || t.range.c1 >= cols) {
        return std::unexpected(bad(command, fmt::format("cell range out of bounds ({}×{} table)", rows, cols)));
    }
    return t;
}

// The ends stay inclusive and 0-based in the answer, so a single cell shows equal pairs: row 1,
// column 2 gives r0 1, c0 2, r1 1, c1 2.
base::json::Value range_json(const CellRange& range) {
    return base::json::Value(
        base::json::Object{{"r0", range.r0}, {"c0", range.c0}, {"r1", range.r1}, {"c1", range.c1}});
}

}  // namespace velmora_engine::cmd::table
