/*
 * Resolves the alternating fills and strokes of a table and checks a table's structure. A cell's
 * own fill comes first, then the row pattern, then the column pattern, and a pattern colour of
 * "[None]" lets the next source decide. The check stops at the first broken rule, and its order
 * matters: the later steps index the cells by row and column and rely on the size tests before
 * them.
 */
#include "doc/story/table.hpp"

#include <fmt/format.h>

#include <cmath>
#include <vector>

namespace velmora_doc::table {

std::optional<std::pair<std::string, float>> AltFills::fill_at(std::uint64_t index, std::uint64_t count) const {
    if (index < skip_first) return std::nullopt;
    // Testing skip_last against count first keeps the subtraction from wrapping. With count 10,
    // skip_first 1 and skip_last 2, indexes 1 to 7 take part.
    if (skip_last >= count || index >= count - skip_last) return std::nullopt;
    std::uint64_t period = std::uint64_t{first} + std::uint64_t{next};
    if (period == 0) period = 1;
    // The pattern starts at the first index not skipped: with skip_first 1, first 2 and next 1,
    // index 3 gives place 2 and so the next colour.
    const std::uint64_t place = (index - skip_first) % period;
    if (place < first) return std::pair(first_color, first_tint);
    return std::pair(next_color, next_tint);
}

// The result points into this object, so it must not outlive it. Skipped rows or columns rule out
// a single stroke, as does a pattern with both counts 0.
const CellStroke* AltStrokes::uniform_stroke() const {
    if (skip_first != 0 || skip_last != 0) return nullptr;
    if (first == 0) return next != 0 ? &next_stroke : nullptr;
    if (next == 0) return &first_stroke;
    if (first_stroke == next_stroke) return &first_stroke;
    // Two strokes that draw nothing look the same even when their fields differ, so either can
    // stand for both.
    if (!first_stroke.visible() && !next_stroke.visible()) return &first_stroke;
    return nullptr;
}

std::optional<std::pair<std::string, float>> Table::alternating_fill(std::size_t row, std::size_t col) const {
    if (row >= rows.size() || col >= columns.size()) return std::nullopt;
    const std::size_t index = row * columns.size() + col;
    if (index < cells.size() && cells[index].fill != no_fill()) return std::nullopt;
    // Body rows: all but the leading run of header rows and the trailing run of footer rows.
    std::size_t header = 0;
    while (header < rows.size() && rows[header].kind == RowKind::Header) ++header;
    // Bounded by the rows left after the header, so no row is counted in both runs.
    std::size_t footer = 0;
    while (footer < rows.size() - header && rows[rows.size() - 1 - footer].kind == RowKind::Footer) ++footer;
    if (row < header || row >= rows.size() - footer) return std::nullopt;
    const std::size_t body_rows = rows.size() - header - footer;
    if (options.alt_rows) {
        // Rows are counted from the first body row, whereas columns below count across the whole
        // grid.
        auto by_row = options.alt_rows->fill_at(row - header, body_rows);
        if (by_row && by_row->first != no_fill()) return by_row;
    }
    if (options.alt_cols) {
        auto by_col = options.alt_cols->fill_at(col, columns.size());
        if (by_col && by_col->first != no_fill()) return by_col;
    }
    return std::nullopt;
}

std::expected<void, TableError> Table::check() const {
    const std::size_t nrows = rows.size();
    const std::size_t ncols = columns.size();
    if (nrows == 0 || ncols == 0) return std::unexpected(TableError{fmt::format("table {}: no rows or columns", id)});
    // Comes before any use of nrows * ncols, so the product is known to be within the limit.
    if (!grid_fits(nrows, ncols)) {
        return std::unexpected(
            TableError{fmt::format("table {}: {}\u00d7{} is more than {} cells", id, nrows, ncols, story::kMaxTableCells)});
    }
    for (std::size_t c = 0; c < ncols; ++c) {
        // NaN passes a plain `< 0` test, hence the separate finiteness test.
        if (!std::isfinite(columns[c].width) || columns[c].width < 0) {
            return std::unexpected(
                TableError{fmt::format("table {}: column {} width {} is negative or not finite", id, c, columns[c].width)});
        }
    }
    if (cells.size() != nrows * ncols) {
        return std::unexpected(
            TableError{fmt::format("table {}: {} cells for {}\u00d7{}", id, cells.size(), nrows, ncols)});
    }
    std::size_t header = 0;
    while (header < nrows && rows[header].kind == RowKind::Header) ++header;
    std::size_t footer = 0;
    while (footer < nrows - header && rows[nrows - 1 - footer].kind == RowKind::Footer) ++footer;
    // For Header, Body, Header, Footer both runs are 1 long, and the Header at row 2 is refused.
    for (std::size_t r = header; r < nrows - footer; ++r) {
        if (rows[r].kind != RowKind::Body) {
            return std::unexpected(TableError{fmt::format("table {}: header/footer rows out of order", id)});
        }
    }
    std::vector<bool> marked(nrows * ncols, false);
    for (std::size_t r = 0; r < nrows; ++r) {
        for (std::size_t c = 0; c < ncols; ++c) {
            const Cell& cell = cells[r * ncols + c];
            if (cell.row_span == 0 || cell.col_span == 0) {
                return std::unexpected(TableError{fmt::format("table {}: zero span at {},{}", id, r, c)});
            }
            // Plain cells are not marked, since one may lie under a merged cell.
            if (cell.row_span == 1 && cell.col_span == 1) continue;
            // Must precede the marking: with 3 columns, a span of 2 at column 2 would run into the
            // next row's first slot.
            if (r + cell.row_span > nrows || c + cell.col_span > ncols) {
                return std::unexpected(TableError{fmt::format("table {}: span out of bounds at {},{}", id, r, c)});
            }
            for (std::size_t rr = r; rr < r + cell.row_span; ++rr) {
                for (std::size_t cc = c; cc < c + cell.col_span; ++cc) {
                    if (marked[rr * ncols + cc]) {
                        return std::unexpected(
                            TableError{fmt::format("table {}: overlapping merged cells at {},{}", id, rr, cc)});
                    }
                    marked[rr * ncols + cc] = true;
                }
            }
        }
    }
    for (const Cell& cell : cells) {
        if (auto ok = cell.text.check(); !ok) return std::unexpected(TableError{ok.error().message});
    }
    return {};
}

}  // namespace velmora_doc::table
