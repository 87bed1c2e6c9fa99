// Changing a table's grid: inserting, deleting and moving rows and columns,
// merging, unmerging and splitting cells, and sorting the body rows.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <fmt/format.h>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/utf8.hpp"
#include "engine/cmd/table/table_ops.hpp"
#include "engine/reach.hpp"

namespace velmora_engine::cmd::table {

using base::json::Object;
using base::json::Value;
using velmora_doc::table::RowKind;

namespace {

// `count`: a non-negative whole number, 0 counting as 1, at most 1000; 1 otherwise.
std::uint64_t table_grid_count(const Value& params) {
    const auto n = params.is_object() ? id_param(params, "count") : std::nullopt;
    return n ? std::clamp<std::uint64_t>(*n, 1, 1000) : 1;
}

std::unexpected<EngineError> table_grid_error(std::string_view command, const velmora_doc::table::TableError& e) {
    return std::unexpected(bad(command, e.text()));
}

// `FromWhere` reads the `where` parameter: "above" for rows or "left" for columns means before,
// and anything else, or nothing, means after. For columns, `Before` is the left side on screen,
// which isn't always the lower index.
enum class TableSide : std::uint8_t { After, Before, FromWhere };

// Shifts the caret's cell and a cell selection of `table` at or past `index`
// by `count` rows (or columns), so that they stay on the same cells.
void table_shift_selection(Selection& sel, std::uint64_t table, std::uint64_t index, std::uint64_t count,
                           bool rows) {
    // Inserting 2 rows at index 3 turns row 3 into row 5 and leaves row 2 alone. A range from 1 to
    // 4 has only its end shifted, so it grows to 1 to 6 and takes in the new rows.
    auto shift = [&](std::uint64_t& v) {
        if (v >= index) v += count;
    };
    // Table ids are compared because the caret may be in a different table from the one changed,
    // whose rows haven't moved.
    if (sel.text && sel.text->cell && sel.text->cell->table == table) {
        shift(rows ? sel.text->cell->row : sel.text->cell->col);
    }
    if (sel.cells && sel.cells->table == table) {
        shift(rows ? sel.cells->range.r0 : sel.cells->range.c0);
        shift(rows ? sel.cells->range.r1 : sel.cells->range.c1);
    }
}

// Serves the three row commands, all of which report errors under the one name `table.insertRow`.
Result table_insert_rows(Session& session, const Value& params, TableSide side) {
    constexpr std::string_view kName = "table.insertRow";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    const bool above = side == TableSide::Before || (side == TableSide::FromWhere && str_param(params, "where") == "above");
    // New rows go next to the whole target range, not just one row: for rows 2 to 3, above means
    // index 2 and below means index 4.
    const std::uint64_t index = above ? t->range.r0 : t->range.r1 + 1;
    const std::uint64_t count = table_grid_count(params);
    // The first callback changes the table; the second then shifts the selection. Both use the
    // `index` and `count` fixed beforehand, so they agree on where the rows went in.
    return edit_table(
        session, *t, kName,
        [&](Table& table) -> Result {
            if (auto ok = table.insert_rows(index, count); !ok) return table_grid_error(kName, ok.error());
            return Value(Object{{"rows", table.row_count()}});
        },
        [&](Document&, Selection& sel, const Value&) { table_shift_selection(sel, t->table, index, count, true); });
}

// Works like `table_insert_rows`, but also has to find a width for the new columns and to turn
// left and right into column order. Both need the table as it is before the edit.
Result table_insert_cols(Session& session, const Value& params, TableSide side) {
    constexpr std::string_view kName = "table.insertColumn";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    const bool left = side == TableSide::Before || (side == TableSide::FromWhere && str_param(params, "where") == "left");
    bool right_to_left = false;
    std::optional<double> template_width;
    if (const DocState* state = session.active_doc()) {
        const auto* story = state->doc->story(t->story);
        const auto* found = story ? story->tables.find(t->table) : nullptr;
        if (found) {
            const Table& table = **found;
            right_to_left = table.options.direction == velmora_doc::attrs::TextDirection::RightToLeft;
            if (!table.columns.empty()) {
                // New columns take the width of the target's first column. The index is held to
                // the last column, so a range past the end still finds one.
                template_width = table.columns[std::min<std::uint64_t>(t->range.c0, table.columns.size() - 1)].width;
            }
        }
    }
    // "Before" is on the left in a left-to-right table and on the right in a
    // right-to-left one, where column 0 is the rightmost.
    const bool before = left != right_to_left;
    // For columns 1 to 2 of a right-to-left table, left gives index 3 and right gives index 1.
    const std::uint64_t index = before ? t->range.c0 : t->range.c1 + 1;
    const std::uint64_t count = table_grid_count(params);
    const Value* width_value = params.is_object() ? params.find("width") : nullptr;
    const bool width_given = width_value && width_value->is_number();
    // Any width the table takes, but none past reach: drawing adds them up.
    if (width_given && !reach::within(width_value->as_f64())) {
        return std::unexpected(bad(kName, std::string(reach::kCoordinateOutOfRange)));
    }
    // A `width` that isn't a number is treated as not given.
    const std::optional<double> width = width_given ? std::optional<double>(width_value->as_f64()) : template_width;
    return edit_table(
        session, *t, kName,
        [&](Table& table) -> Result {
            const double w = width.value_or(table.columns.empty() ? 0.0 : table.columns.front().width);
            if (auto ok = table.insert_cols(index, count, w); !ok) return table_grid_error(kName, ok.error());
            return Value(Object{{"columns", table.column_count()}});
        },
        [&](Document&, Selection& sel, const Value&) { table_shift_selection(sel, t->table, index, count, false); });
}

// Deletes the target's rows or columns. If they are all there are, the table itself is deleted,
// because an emptied grid would leave its mark in the text.
Result table_delete_band(Session& session, const Value& params, bool rows) {
    const std::string_view name = rows ? "table.deleteRow" : "table.deleteColumn";
    auto t = target(session, params, name);
    if (!t) return std::unexpected(t.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto* story = state->doc->story(t->story);
    const auto* found = story ? story->tables.find(t->table) : nullptr;
    const std::uint64_t lo = rows ? t->range.r0 : t->range.c0;
    const std::uint64_t hi = rows ? t->range.r1 : t->range.c1;
    if (found) {
        const std::uint64_t total = rows ? (*found)->row_count() : (*found)->column_count();
        // With 4 rows, the range 0 to 3 is the whole table, as 3 + 1 reaches 4; the range 1 to 3
        // isn't, since row 0 remains.
        if (lo == 0 && hi + 1 >= total) {
            // The target is resolved again under the name `table.delete`, so a failure is reported
            // as one of that command.
            auto whole = target(session, params, "table.delete");
            if (!whole) return std::unexpected(whole.error());
            return delete_target(session, *whole);
        }
    }
    return edit_table(session, *t, name, [&](Table& table) -> Result {
        if (rows) {
            // The range includes both ends, so rows 2 to 4 are 4 - 2 + 1 = 3 rows.
            table.delete_rows(lo, hi - lo + 1);
            return Value(Object{{"rows", table.row_count()}});
        }
        table.delete_cols(lo, hi - lo + 1);
        return Value(Object{{"columns", table.column_count()}});
    });
}

// Moves a single row or column. Without `from`, it's the first one of the target range, even if
// the range covers several; blocks are moved by `drop_cells`. `to` has no default.
Result table_move_band(Session& session, const Value& params, bool rows) {
    constexpr std::string_view kName = "table.move";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    const auto given_from = params.is_object() ? id_param(params, "from") : std::nullopt;
    const std::uint64_t from = given_from.value_or(rows ? t->range.r0 : t->range.c0);
    const auto to = params.is_object() ? id_param(params, "to") : std::nullopt;
    if (!to) return std::unexpected(bad(kName, "`to` required"));
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        auto moved = rows ? table.move_row(from, *to) : table.move_col(from, *to);
        if (!moved) return table_grid_error(kName, moved.error());
        return Value(Object{{"from", from}, {"to", *to}});
    });
}

// Both counts are in the reply whichever way the cells are split, so a caller needn't work out
// which of them changed.
Result table_split(Session& session, const Value& params, bool horizontal) {
    constexpr std::string_view kName = "table.split";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        if (auto ok = table.split_cells(t->range, horizontal); !ok) return table_grid_error(kName, ok.error());
        return Value(Object{{"rows", table.row_count()}, {"cols", table.column_count()}});
    });
}

// --- sorting ---

// A sort key: numeric when the text without commas reads as a number.
struct TableSortKey {
    // Decides the kind of the key: when it's set, `table_key_less` doesn't look at `lowered`.
    std::optional<double> number;
    std::string lowered;  // the trimmed text in lower case, commas kept
};

// Only `a` is folded, so `b` has to be in lower case already. Only the letters A to Z are changed;
// other bytes must match exactly.
bool table_ascii_equal_lower(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

// A decimal number: sign, digits with at most one point (a digit on at
// least one side), an optional exponent; or inf, infinity, nan in any case.
std::optional<double> table_read_number(std::string_view s) {
    // The sign is taken off by hand, because `std::from_chars` doesn't accept a leading plus. It's
    // put back at the end. A second sign, as in "--5", stops the scan below with no digits and
    // gives no number.
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (table_ascii_equal_lower(s, "inf") || table_ascii_equal_lower(s, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // The sign of a NaN is kept because the sort can see it: in the total order a negative NaN
    // comes before all other numbers and a positive one after them.
    if (table_ascii_equal_lower(s, "nan")) {
        return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    }
    // This scan settles what counts as a number before the conversion. "5." and ".5" pass, and "."
    // fails for want of a digit. In "1.2.3" it stops at the second point, and the check for
    // leftover characters then refuses the text.
    std::size_t i = 0;
    std::size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    bool exponent_negative = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            exponent_negative = s[j] == '-';
            ++j;
        }
        const std::size_t first_digit = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        // An exponent mark needs at least one digit after it, so "1e" and "1e+" are texts. Without
        // this check `from_chars` would read the 1 and leave the rest.
        if (j == first_digit) return std::nullopt;
        i = j;
    }
    if (i != s.size()) return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // On overflow or underflow `from_chars` leaves `value` as it was, so the result is chosen here
    // by the exponent's sign: "1e999" becomes infinity and "1e-999" becomes 0. Such texts still
    // sort among the numbers.
    if (ec == std::errc::result_out_of_range) {
        value = exponent_negative ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string table_lower_case(std::string_view text) {
    // ICU takes the length as a signed 32-bit number, hence the cap. The conversion uses the root
    // locale, so the order of rows doesn't depend on the user's language.
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(
                                                                                         std::min<std::size_t>(
                                                                                             text.size(), INT32_MAX))));
    std::string out;
    // `toLower` changes the string it's called on, so it works on a temporary copy of the constant
    // `unicode`.
    icu::UnicodeString(unicode).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

TableSortKey table_sort_key(const Table& table, std::uint64_t row, std::uint64_t column) {
    // Cells are stored row by row: with 3 columns, row 2, column 1 is cell 7. An index past the
    // stored cells gives an empty text, and so a text key.
    const std::uint64_t index = row * table.column_count() + column;
    const std::string text = index < table.cells.size() ? table.cells[index].text.text.str() : std::string();
    const std::string_view trimmed = base::utf8::trim_white_space(text);
    std::string digits;
    digits.reserve(trimmed.size());
    // Commas are dropped for the number only: "1,234" is compared as 1234, while "Smith, A" fails
    // as a number and is compared as "smith, a".
    for (char c : trimmed) {
        if (c != ',') digits.push_back(c);
    }
    return TableSortKey{table_read_number(digits), table_lower_case(trimmed)};
}

// A strict weak order on keys: numbers by the total order of doubles, texts
// byte by byte after lower-casing, and every text key before every number.
// (Comparing a number with a text as texts, key by key, would not be
// transitive; keeping the two kinds apart keeps an empty key before 5.)
bool table_key_less(const TableSortKey& a, const TableSortKey& b) {
    // Plain `<` on doubles gives no usable order once a NaN is among them, and `std::stable_sort`
    // needs a consistent one. `strong_order` gives each NaN a place and puts -0.0 before 0.0.
    if (a.number && b.number) return std::strong_order(*a.number, *b.number) < 0;
    if (a.number != std::nullopt || b.number != std::nullopt) return !a.number && b.number;
    return a.lowered < b.lowered;
}

}  // namespace

Result insert_row(Session& session, const Value& params) {
    return table_insert_rows(session, params, TableSide::FromWhere);
}
Result insert_row_above(Session& session, const Value& params) {
    return table_insert_rows(session, params, TableSide::Before);
}
Result insert_row_below(Session& session, const Value& params) {
    return table_insert_rows(session, params, TableSide::After);
}
Result insert_col(Session& session, const Value& params) {
    return table_insert_cols(session, params, TableSide::FromWhere);
}
Result insert_col_left(Session& session, const Value& params) {
    return table_insert_cols(session, params, TableSide::Before);
}
Result insert_col_right(Session& session, const Value& params) {
    return table_insert_cols(session, params, TableSide::After);
}
Result delete_rows(Session& session, const Value& params) { return table_delete_band(session, params, true); }
Result delete_cols(Session& session, const Value& params) { return table_delete_band(session, params, false); }
Result move_row(Session& session, const Value& params) { return table_move_band(session, params, true); }
Result move_col(Session& session, const Value& params) { return table_move_band(session, params, false); }
Result split_horizontally(Session& session, const Value& params) { return table_split(session, params, true); }
Result split_vertically(Session& session, const Value& params) { return table_split(session, params, false); }

// Merges the target's cells and leaves the caret in the merged cell. The table callback returns
// the merged range, which the selection callback then uses to place the caret.
Result merge(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.merge";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    CellLinkCarry links;
    auto merged = edit_table(
        session, *t, kName,
        [&](Table& table) -> std::expected<CellRange, EngineError> {
            // Must be worked out before the merge, while the cells still have their separate
            // texts. The range is expanded first, so that merged cells only partly inside the
            // target are covered in full.
            links.joins = merge_joins(table, table.expand_range(t->range));
            if (auto ok = table.merge(t->range); !ok) return table_grid_error(kName, ok.error());
            return table.expand_range(t->range);
        },
        [&](Document&, Selection& sel, const CellRange& range) {
            // Saved before the selection is cleared in the next statement, which would otherwise
            // lose the frame.
            const std::optional<ItemId> frame = sel.text ? sel.text->frame : std::nullopt;
            sel = Selection{};
            sel.text = TextSel{.story = t->story, .anchor = 0, .focus = 0, .frame = frame,
                               .cell = CellAddr{t->table, range.r0, range.c0}};
        },
        &links);
    if (!merged) return std::unexpected(merged.error());
    // The reply starts out as null, and the hyperlinks that the merge removed are added to it.
    Value reply;
    velmora_doc::name_removed_hyperlinks(reply, links.removed);
    return reply;
}

Result unmerge(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.unmerge";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        // Only the merged cells touching the range need dissolving.
        for (const auto& region : table.regions()) {
            // A region covers rows from `row` up to but not including `row + row_span`, while the
            // range includes its last row. A region at row 1 with span 2 touches a range starting
            // at row 2, as 3 > 2, but not one starting at row 3. Columns work the same way.
            const bool touches = region.row <= t->range.r1 && region.row + region.row_span > t->range.r0 &&
                                 region.col <= t->range.c1 && region.col + region.col_span > t->range.c0;
            if (touches) table.unmerge(region.row, region.col);
        }
        return Value();
    });
}

// Sorts the rows between the leading header rows and the trailing footer rows by the text of one
// column. Row records and cells are rearranged by the same order, so each row keeps its own
// settings.
Result sort_rows(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.sortRows";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    const std::uint64_t column = (params.is_object() ? id_param(params, "column") : std::nullopt).value_or(t->range.c0);
    const bool descending = params.is_object() && bool_param(params, "descending").value_or(false);
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        if (column >= table.column_count()) return std::unexpected(bad(kName, fmt::format("no column {}", column)));
        for (const auto& region : table.regions()) {
            // A cell spanning rows would be torn apart when its rows part. Any such cell in the
            // table stops the sort, even one in a header. Cells spanning only columns are allowed,
            // since they travel with their row.
            if (region.row_span > 1) return std::unexpected(bad(kName, "unmerge cells that span rows first"));
        }
        const std::size_t nrows = table.row_count();
        std::size_t header = 0;
        while (header < nrows && table.rows[header].kind == RowKind::Header) ++header;
        std::size_t footer = 0;
        while (footer < nrows && table.rows[nrows - 1 - footer].kind == RowKind::Footer) ++footer;
        // Compared as a sum, before the subtraction below, so that the unsigned `count` can't
        // wrap. A table of nothing but header rows ends here with 0 sorted.
        if (nrows <= footer + header) return Value(Object{{"sorted", std::uint64_t{0}}});
        const std::size_t first = header;
        const std::size_t count = nrows - footer - header;
        std::vector<TableSortKey> keys;
        keys.reserve(count);
        // Each key is built once per row, and not at each comparison, since it takes a number
        // parse and a lower-casing.
        for (std::size_t r = first; r < first + count; ++r) keys.push_back(table_sort_key(table, r, column));
        // Holds positions counted from `first`, not row numbers: after sorting, `order[0]` = 2
        // means that the third body row comes first.
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            // Descending swaps the arguments and doesn't negate the result. Negating would make
            // equal keys each come before the other, which the sort doesn't allow; this way equal
            // rows keep their present order in both directions.
            return descending ? table_key_less(keys[b], keys[a]) : table_key_less(keys[a], keys[b]);
        });
        const std::size_t ncols = table.column_count();
        if (table.cells.size() >= nrows * ncols) {
            // A copy of the body rows, because `table.rows` is overwritten from the top while
            // later rows still have to be read.
            std::vector<velmora_doc::table::Row> rows(table.rows.begin() + static_cast<std::ptrdiff_t>(first),
                                                      table.rows.begin() + static_cast<std::ptrdiff_t>(first + count));
            // The body rows' cells in their sorted order, written back in one splice.
            std::vector<velmora_doc::table::Cell> sorted;
            sorted.reserve(count * ncols);
            for (std::size_t i = 0; i < count; ++i) {
                table.rows[first + i] = rows[order[i]];
                for (std::size_t c = 0; c < ncols; ++c) {
                    // With one header row, 3 columns and `order[i]` = 2, this copies cells 9 to
                    // 11. `std::as_const` selects the container's constant access, as the cells
                    // are only read here.
                    sorted.push_back(std::as_const(table.cells)[(first + order[i]) * ncols + c]);
                }
            }
            // `sorted` is complete before anything is erased. As many cells go back in as are
            // taken out, at the same place, so header and footer cells keep their positions.
            table.cells.erase(first * ncols, (first + count) * ncols);
            table.cells.insert(first * ncols, std::span<const velmora_doc::table::Cell>(sorted));
        }
        return Value(Object{{"sorted", std::uint64_t{count}}});
    });
}

}  // namespace velmora_engine::cmd::table
