// Inserting, deleting and moving rows and columns while keeping merged cells
// whole: cells, rows and columns move, and every span is written back from
// the table's region list.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "doc/story/table.hpp"

namespace velmora_doc::table {

// Reads the regions, shifts or grows them in a list, moves rows and cells, and has set_regions
// write the spans last. The checks come before the first change, so a refused insert leaves the
// table as it was.
std::expected<void, TableError> Table::insert_rows(std::uint64_t at, std::uint64_t count) {
    if (count == 0) return {};
    const std::size_t nrows = rows.size(), ncols = columns.size();
    // A count over the limit is refused before it is added to the row count, so the sum cannot
    // wrap; with one column grid_fits then returns its error.
    if (count > story::kMaxTableCells) return grid_fits(count, 1);
    if (auto fits = grid_fits(nrows + count, ncols); !fits) return fits;
    const std::size_t p = std::min<std::uint64_t>(at, nrows);
    std::optional<std::size_t> model;  // the template row
    // The row pushed down lends its height, mode and cell look; when appending, the last row does.
    if (at < nrows) model = p;
    else if (nrows > 0) model = nrows - 1;

    Row row;
    if (model) {
        row.height = rows[*model].height;
        row.mode = rows[*model].mode;
    }
    // Header rows must stay at the top and footer rows at the bottom. Between two rows of one kind
    // the new rows take that kind; on the border of two kinds, ahead of a leading footer or after
    // a closing header, they are body rows.
    if (nrows == 0) {
        row.kind = RowKind::Body;
    } else if (at == 0) {
        row.kind = rows[0].kind == RowKind::Footer ? RowKind::Body : rows[0].kind;
    } else if (at >= nrows) {
        row.kind = rows[nrows - 1].kind == RowKind::Header ? RowKind::Body : rows[nrows - 1].kind;
    } else {
        row.kind = rows[at - 1].kind == rows[at].kind ? rows[at].kind : RowKind::Body;
    }

    std::vector<Cell> fresh;
    fresh.reserve(ncols);
    for (std::size_t c = 0; c < ncols; ++c) {
        const std::size_t index = model ? *model * ncols + c : cells.size();
        fresh.push_back(index < cells.size() ? Cell::blank_like(cells[index]) : Cell{});
    }

    std::vector<Region> list = regions();
    for (Region& region : list) {
        // A region the insert cuts through grows, one starting at or after p moves, and one ending
        // at p stays. For a region at row 1 with span 2, three rows at p = 2 make the span 5,
        // while at p = 1 the region moves to row 4.
        if (region.row < p && p < region.row + region.row_span) region.row_span += count;
        else if (region.row >= p) region.row += count;
    }
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(p), count, row);
    std::vector<Cell> inserted;
    inserted.reserve(count * ncols);
    for (std::uint64_t k = 0; k < count; ++k) inserted.insert(inserted.end(), fresh.begin(), fresh.end());
    const std::size_t at_cell = std::min(p * ncols, cells.size());
    cells.insert(at_cell, std::span<const Cell>(inserted));
    set_regions(list);
    return {};
}

std::expected<void, TableError> Table::insert_cols(std::uint64_t at, std::uint64_t count, double width) {
    // The width is checked ahead of the count, so a bad width fails even when nothing is inserted.
    if (!std::isfinite(width) || width < 0) {
        return std::unexpected(TableError{fmt::format("column width {} is negative or not finite", width)});
    }
    if (count == 0) return {};
    const std::size_t nrows = rows.size(), ncols = columns.size();
    if (count > story::kMaxTableCells) return grid_fits(1, count);
    if (auto fits = grid_fits(nrows, ncols + count); !fits) return fits;
    const std::size_t p = std::min<std::uint64_t>(at, ncols);
    std::optional<std::size_t> model;
    if (at < ncols) model = p;
    else if (ncols > 0) model = ncols - 1;

    std::vector<Region> list = regions();
    for (Region& region : list) {
        if (region.col < p && p < region.col + region.col_span) region.col_span += count;
        else if (region.col >= p) region.col += count;
    }
    std::vector<Cell> grid;
    grid.reserve(nrows * (ncols + count));
    for (std::size_t r = 0; r < nrows; ++r) {
        const std::size_t model_index = model ? r * ncols + *model : cells.size();
        // Made once for each row from that row's own template cell, so the row keeps its look in
        // the new columns.
        const Cell blank = model_index < cells.size() ? Cell::blank_like(cells[model_index]) : Cell{};
        // Runs one step past the last column so that p == ncols adds the blanks at the end of the
        // row.
        for (std::size_t c = 0; c <= ncols; ++c) {
            if (c == p) {
                for (std::uint64_t k = 0; k < count; ++k) grid.push_back(blank);
            }
            if (c < ncols && r * ncols + c < cells.size()) grid.push_back(std::as_const(cells)[r * ncols + c]);
        }
    }
    cells = CellList(grid);
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(p), count, Column{width});
    set_regions(list);
    return {};
}

void Table::delete_rows(std::uint64_t at, std::uint64_t count) {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    if (nrows == 0) return;
    const std::size_t s = std::min<std::uint64_t>(at, nrows);
    // At least one row stays. Of 3 rows, deleting 5 from row 0 gives min(5, 3, 2) = 2, and from
    // row 1 min(5, 2, 2) = 2.
    const std::size_t k = std::min<std::uint64_t>({count, nrows - s, nrows - 1});
    if (k == 0) return;
    const std::size_t e = s + k;
    std::vector<Region> kept;
    for (Region region : regions()) {
        const std::uint64_t bottom = region.row + region.row_span;  // one past the last row
        if (region.row >= s && bottom <= e) continue;
        if (region.row < s) {
            // The overlap with the deleted rows: deleting rows 2 and 3 (s = 2, e = 4) from a
            // region at row 1 with span 4 takes min(5, 4) - 2 = 2 and leaves span 2. A region
            // ending at or above s loses nothing, and the test keeps the unsigned subtraction from
            // wrapping.
            const std::uint64_t gone = bottom > s ? std::min<std::uint64_t>(bottom, e) - s : 0;
            region.row_span -= gone;
        } else if (region.row >= e) {
            region.row -= k;
        } else {
            // Starts inside the deleted rows and reaches below: the merged cell
            // moves to the first row that stays, text and formatting with it.
            const std::size_t from = region.row * ncols + region.col, to = e * ncols + region.col;
            if (from < cells.size() && to < cells.size()) {
                // Done before the erase below, while both indexes still count in the old grid.
                Cell moved = std::as_const(cells)[from];
                cells[to] = std::move(moved);
            }
            // With rows 1 and 2 deleted (s = 1, e = 3), a region at row 2 with span 3 ends at 5
            // and becomes row 1 with span 2.
            region = Region{s, region.col, bottom - e, region.col_span};
        }
        kept.push_back(region);
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(s), rows.begin() + static_cast<std::ptrdiff_t>(e));
    const std::size_t first = std::min(s * ncols, cells.size()), last = std::min(e * ncols, cells.size());
    cells.erase(first, last);
    set_regions(kept);
}

void Table::delete_cols(std::uint64_t at, std::uint64_t count) {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    if (ncols == 0) return;
    const std::size_t s = std::min<std::uint64_t>(at, ncols);
    const std::size_t k = std::min<std::uint64_t>({count, ncols - s, ncols - 1});
    if (k == 0) return;
    const std::size_t e = s + k;
    std::vector<Region> kept;
    for (Region region : regions()) {
        const std::uint64_t right = region.col + region.col_span;  // one past the last column
        if (region.col >= s && right <= e) continue;
        if (region.col < s) {
            const std::uint64_t gone = right > s ? std::min<std::uint64_t>(right, e) - s : 0;
            region.col_span -= gone;
        } else if (region.col >= e) {
            region.col -= k;
        } else {
            // The cell that owns the region goes to the first kept column e of its top row, which
            // becomes column s once the grid is rebuilt.
            const std::size_t from = region.row * ncols + region.col, to = region.row * ncols + e;
            if (from < cells.size() && to < cells.size()) {
                Cell moved = std::as_const(cells)[from];
                cells[to] = std::move(moved);
            }
            region = Region{region.row, s, region.row_span, right - e};
        }
        kept.push_back(region);
    }
    std::vector<Cell> grid;
    grid.reserve(nrows * (ncols - k));
    for (std::size_t r = 0; r < nrows; ++r) {
        for (std::size_t c = 0; c < ncols; ++c) {
            if ((c < s || c >= e) && r * ncols + c < cells.size()) grid.push_back(std::as_const(cells)[r * ncols + c]);
        }
    }
    cells = CellList(grid);
    columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(s),
                  columns.begin() + static_cast<std::ptrdiff_t>(e));
    set_regions(kept);
}

// The index to is the row's place after the move: of rows a, b, c, moving 0 to 2 gives b, c, a.
// Spans across columns are allowed, since they lie within one row and travel in its cells, so
// set_regions is not needed.
std::expected<void, TableError> Table::move_row(std::uint64_t from, std::uint64_t to) {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    if (from >= nrows || to >= nrows) return std::unexpected(TableError{"no such row"});
    for (const Region& region : regions()) {
        if (region.row_span > 1) return std::unexpected(TableError{"unmerge cells that span rows first"});
    }
    // The loop and the erase below index a whole row without bounds tests, so a short cell list is
    // refused.
    if (cells.size() < nrows * ncols) return std::unexpected(TableError{"no such row"});
    // The kinds after the move: header rows first, then body rows, then footer rows.
    std::vector<RowKind> kinds;
    kinds.reserve(nrows);
    for (const Row& r : rows) kinds.push_back(r.kind);
    const RowKind moving = kinds[from];
    kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(from));
    kinds.insert(kinds.begin() + static_cast<std::ptrdiff_t>(to), moving);
    // Relies on RowKind ordering header, body, footer. The move is tried on a copy of the kinds
    // first, so a refusal changes nothing.
    if (!std::is_sorted(kinds.begin(), kinds.end())) {
        return std::unexpected(TableError{"header rows stay at the top and footer rows at the bottom"});
    }
    const Row row = rows[from];
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(from));
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(to), row);
    std::vector<Cell> moved;
    moved.reserve(ncols);
    for (std::size_t c = 0; c < ncols; ++c) moved.push_back(std::as_const(cells)[from * ncols + c]);
    cells.erase(from * ncols, (from + 1) * ncols);
    cells.insert(to * ncols, std::span<const Cell>(moved));
    return {};
}

std::expected<void, TableError> Table::move_col(std::uint64_t from, std::uint64_t to) {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    if (from >= ncols || to >= ncols) return std::unexpected(TableError{"no such column"});
    for (const Region& region : regions()) {
        if (region.col_span > 1) return std::unexpected(TableError{"unmerge cells that span columns first"});
    }
    if (cells.size() < nrows * ncols) return std::unexpected(TableError{"no such column"});
    const Column column = columns[from];
    columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(from));
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(to), column);
    // Each row's cells in their new order, then the grid written back once.
    std::vector<Cell> grid;
    grid.reserve(nrows * ncols);
    std::vector<std::size_t> order(ncols);
    for (std::size_t c = 0; c < ncols; ++c) order[c] = c;
    // Becomes the old column for each new place: with 4 columns, moving 0 to 2 gives 1, 2, 0, 3.
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), from);
    for (std::size_t r = 0; r < nrows; ++r) {
        for (const std::size_t c : order) grid.push_back(std::as_const(cells)[r * ncols + c]);
    }
    cells = CellList(grid);
    return {};
}

}  // namespace velmora_doc::table
