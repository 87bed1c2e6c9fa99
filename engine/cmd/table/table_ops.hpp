// The table module's shared operations: which table and cells a command acts
// on, running one change of a table as a document edit, and the command
// handlers, split by topic over table_create.cpp (creating, converting,
// deleting, reading), table_grid.cpp (rows, columns, merging, splitting,
// sorting), table_select.cpp (selecting cells and stepping the caret),
//
// table_cells.cpp (cell options and strokes, graphic cells, row heights and
// column widths), table_styles.cpp (table options, cell and table styles)
// and table_drag.cpp (dragging rows and columns).
//
// Row and column indices are 0-based grid indices: header and footer rows
// count as rows, and column 0 is the first column in the table's direction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "doc/document/link_follow.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::table {

using velmora_doc::table::CellRange;
using velmora_doc::table::CellStroke;
using velmora_doc::table::Slot;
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

// Keeps the hyperlinks whose words lie in cells of one table on their words
// while a change moves, joins or removes cells: `mark` before the change
// marks the cells that hold such words (by their stories' ids, which cell
// stories otherwise leave 0), `follow` after it finds each marked cell where
// the change put it, addresses its links there and clears the marks. A link
// whose cell went, and that no join names, leaves the document and is kept
// in `removed`.
class CellLinkCarry {
public:
    // Where a merge put the text of a cell it joined to another: the cell
    // (row, col) that held it, the cell (into_row, into_col) that holds it
    // now, and the byte at which it begins there.
    struct Join {
        std::uint64_t row = 0;
        std::uint64_t col = 0;
        std::uint64_t into_row = 0;
        std::uint64_t into_col = 0;
        std::uint64_t offset = 0;
    };
    std::vector<Join> joins;
    std::vector<velmora_doc::Hyperlink> removed;

    void mark(const Document& doc, StoryId story, Table& table);
    void follow(Document& doc, Table& table);
    // Whether `mark` found any cell to mark.
    [[nodiscard]] bool any() const { return !marked_.empty(); }

private:
    StoryId story_ = 0;
    std::uint64_t table_ = 0;
    // The marked cells by their grid slots before the change; the mark of
    // the one at index i is i + 1.
    std::vector<Slot> marked_;
};

// Where a merge of `range` (already grown to whole merged cells) will put
// the texts of the cells it joins to the top-left one.
[[nodiscard]] std::vector<CellLinkCarry::Join> merge_joins(const Table& table, const CellRange& range);

// Gives the hyperlinks on the words of cells of `table` (of story `story`)
// the places of those words in the text the table becomes at byte `at` of
// the story (Table::plain_text). Links that lie deeper, in a cell's notes or
// tables, are left for the edit to remove.
void carry_links_into_text(Document& doc, StoryId story, const Table& table, std::uint64_t at);

// Runs `change(Table&)` on the target's table, made unique to a copy of the
// document, as one document edit; on success the selection is clamped to the
// changed grid and then `after(Document&, Selection&, const R&)` may adjust
// it, all inside the same edit. `change` answers std::expected<R, EngineError>.
// The hyperlinks on the words of cells the change moves go with them
// (`carry`, when given, may hold the joins of a merge and is handed the
// links whose cells went); a reply that is a JSON value names the links
// removed under "removedHyperlinks".
template <class Change, class After>
auto edit_table(Session& session, const TableTarget& t, std::string_view command, Change&& change, After&& after,
                CellLinkCarry* carry = nullptr) -> decltype(change(std::declval<Table&>())) {
    using R = decltype(change(std::declval<Table&>()));
    CellLinkCarry own;
    CellLinkCarry& links = carry != nullptr ? *carry : own;
    R result = session.edit([&](Document& doc, Selection& sel) -> R {
        auto* story = doc.story_mut(t.story);
        if (!story) return std::unexpected(bad(command, "no story"));
        Table* table = story->table_mut(t.table);
        if (!table) return std::unexpected(bad(command, "no table"));
        links.removed.clear();
        links.mark(doc, t.story, *table);
        R changed = change(*table);
        if (!changed) return changed;
        links.follow(doc, *table);
        clamp_selection(doc, sel);
        after(doc, sel, *changed);
        return changed;
    });
    if constexpr (std::is_same_v<R, Result>) {
        if (result) velmora_doc::name_removed_hyperlinks(*result, links.removed);
    }
    return result;
}

template <class Change>
auto edit_table(Session& session, const TableTarget& t, std::string_view command, Change&& change)
    -> decltype(change(std::declval<Table&>())) {
    return edit_table(session, t, command, std::forward<Change>(change),
                      [](Document&, Selection&, const auto&) {});
}

// The range as {"r0", "c0", "r1", "c1"}.
base::json::Value range_json(const CellRange& range);

// --- cell strokes ---

// A stroke object laid over `base`: "weight" (at least 0), "color"
// (unchecked), "tint" (clamped to 0..1) and "type" ("solid", "dashed" with
// dashes of 3 and gaps of 2 times the weight, at least 1, "dotted"; any other
// text keeps the kind). Anything but an object leaves `base` as it is.
[[nodiscard]] CellStroke parse_stroke(CellStroke base, const base::json::Value& value);
// A new solid stroke from an object: weight 1, "[Black]" and tint 1 unless
// given; none for anything but an object.
[[nodiscard]] std::optional<CellStroke> stroke_param(const base::json::Value* value);
// The priority for sides stroked now: one above every side's so far. When the
// largest is already the largest 32-bit number, the positive priorities are
// first renumbered 1, 2, 3, … in their order.
std::int32_t next_cell_stroke_priority(Table& table);
// Cell insets as given: a number n as max(n, 0) on all four sides, or
// [t, l, b, r] with each element that is no number as 0; none for anything
// else; refused past reach::kCellInset.
std::expected<std::optional<std::array<double, 4>>, std::string> cell_insets_param(const base::json::Value* value);
// Copies side `side` of the cell at (row, col) (stroke, override, defined
// flag and priority) into side `side2` of the cell at (row2, col2), unless
// either slot is covered by or holds a merged cell.
void mirror_cell_edge(Table& table, std::span<const Slot> owners, std::uint64_t row, std::uint64_t col,
                      std::size_t side, std::uint64_t row2, std::uint64_t col2, std::size_t side2);

// --- styles based on one another ---

// The names of the styles of the list, in list order, whose based-on chain
// (each name's parent taken from the first style of that name, at most 32
// names) reaches `name`; the style `name` itself among them.
template <class Style>
[[nodiscard]] std::vector<std::string> dependent_styles(std::string_view name, std::span<const Style> styles) {
    auto parent_of = [&](std::string_view of) -> const std::optional<std::string>* {
        for (const Style& style : styles) {
            if (style.name == of) return &style.based_on;
        }
        return nullptr;
    };
    std::vector<std::string> out;
    for (const Style& style : styles) {
        std::string_view current = style.name;
        for (int step = 0; step < 32; ++step) {
            if (current == name) {
                out.push_back(style.name);
                break;
            }
            const std::optional<std::string>* parent = parent_of(current);
            if (parent == nullptr || !parent->has_value()) break;
            current = **parent;
        }
    }
    return out;
}

// Gives every cell of the document whose style is one of `names` that style
// again, resolved anew; every story's revision rises by one.
void reapply_cell_styles(Document& doc, std::span<const std::string> names);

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

Result set_cell(Session& session, const base::json::Value& params);
Result place_graphic(Session& session, const base::json::Value& params);
Result text_cell(Session& session, const base::json::Value& params);
Result set_row_height(Session& session, const base::json::Value& params);
Result set_column_width(Session& session, const base::json::Value& params);
Result distribute_columns(Session& session, const base::json::Value& params);
Result distribute_rows(Session& session, const base::json::Value& params);

Result options(Session& session, const base::json::Value& params);
Result cell_style_create(Session& session, const base::json::Value& params);
Result cell_style_edit(Session& session, const base::json::Value& params);
Result cell_style_apply(Session& session, const base::json::Value& params);
Result table_style_create(Session& session, const base::json::Value& params);
Result table_style_edit(Session& session, const base::json::Value& params);
Result table_style_apply(Session& session, const base::json::Value& params);

Result drop_cells(Session& session, const base::json::Value& params);

// The edit of "table.delete" for a target, under the name "table.delete".
Result delete_target(Session& session, const TableTarget& t);

}  // namespace velmora_engine::cmd::table
