// The table module's shared operations: which table and cells a command acts
// on, running one change of a table as a document edit, and the command
// handlers, split by topic over table_create.cpp (creating, converting,
// deleting, reading), table_grid.cpp (rows, columns, merging, splitting,
// sorting) and table_select.cpp (selecting cells and stepping the caret).
//
// Row and column indices are 0-based grid indices: header and footer rows
// count as rows, and column 0 is the first column in the table's direction.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "base/json/value.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::table {

using velmora_doc::table::CellRange;
using velmora_doc::table::Table;

// The table a command acts on and the cells of it, bounds inclusive and
// ordered, inside the table.
struct TableTarget {
    StoryId story = 0;
    std::uint64_t table = 0;
    CellRange range;
    friend bool operator==(const TableTarget&, const TableTarget&) = default;
};

// The table from "story" and "table", else from the selection (a cell
// selection, the caret's cell, or the table anchored in the caret's
// paragraph), narrowed by "rows"/"row" and "cols"/"col". `command` names the
// errors.
std::expected<TableTarget, EngineError> target(const Session& session, const base::json::Value& params,
                                               std::string_view command);

// Runs `change(Table&)` on the target's table, made unique to a copy of the
// document, as one document edit; on success the selection is clamped to the
// changed grid and then `after(Document&, Selection&, const R&)` may adjust
// it, all inside the same edit. `change` answers std::expected<R, EngineError>.
template <class Change, class After>
auto edit_table(Session& session, const TableTarget& t, std::string_view command, Change&& change, After&& after)
    -> decltype(change(std::declval<Table&>())) {
    using R = decltype(change(std::declval<Table&>()));
    return session.edit([&](Document& doc, Selection& sel) -> R {
        auto* story = doc.story_mut(t.story);
        if (!story) return std::unexpected(bad(command, "no story"));
        Table* table = story->table_mut(t.table);
        if (!table) return std::unexpected(bad(command, "no table"));
        R result = change(*table);
        if (!result) return result;
        clamp_selection(doc, sel);
        after(doc, sel, *result);
        return result;
    });
}

template <class Change>
auto edit_table(Session& session, const TableTarget& t, std::string_view command, Change&& change)
    -> decltype(change(std::declval<Table&>())) {
    return edit_table(session, t, command, std::forward<Change>(change),
                      [](Document&, Selection&, const auto&) {});
}

// The range as {"r0", "c0", "r1", "c1"}.
base::json::Value range_json(const CellRange& range);

// Handlers of the command table.
Result insert(Session& session, const base::json::Value& params);
Result convert_from_text(Session& session, const base::json::Value& params);
Result convert_to_text(Session& session, const base::json::Value& params);
Result delete_table(Session& session, const base::json::Value& params);
Result get(Session& session, const base::json::Value& params);

Result insert_row(Session& session, const base::json::Value& params);
Result insert_row_above(Session& session, const base::json::Value& params);
Result insert_row_below(Session& session, const base::json::Value& params);
Result insert_col(Session& session, const base::json::Value& params);
Result insert_col_left(Session& session, const base::json::Value& params);
Result insert_col_right(Session& session, const base::json::Value& params);
Result delete_rows(Session& session, const base::json::Value& params);
Result delete_cols(Session& session, const base::json::Value& params);
Result move_row(Session& session, const base::json::Value& params);
Result move_col(Session& session, const base::json::Value& params);
Result merge(Session& session, const base::json::Value& params);
Result unmerge(Session& session, const base::json::Value& params);
Result split_horizontally(Session& session, const base::json::Value& params);
Result split_vertically(Session& session, const base::json::Value& params);
Result sort_rows(Session& session, const base::json::Value& params);

Result select(Session& session, const base::json::Value& params);
Result select_table(Session& session, const base::json::Value& params);
Result select_row(Session& session, const base::json::Value& params);
Result select_column(Session& session, const base::json::Value& params);
Result next_cell(Session& session, const base::json::Value& params);
Result prev_cell(Session& session, const base::json::Value& params);

// The edit of "table.delete" for a target, under the name "table.delete".
Result delete_target(Session& session, const TableTarget& t);

}  // namespace velmora_engine::cmd::table
