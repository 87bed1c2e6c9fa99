// Merging cells into one, unmerging, and splitting cells in two.
#include <algorithm>
#include <limits>
#include <tuple>

#include "doc/story/table.hpp"

namespace velmora_doc::table {

namespace {

// The regions of a list without the one whose top-left slot is (row, col).
std::vector<Region> regions_without(std::vector<Region> list, std::uint64_t row, std::uint64_t col) {
    std::erase_if(list, [&](const Region& r) { return r.row == row && r.col == col; });
    return list;
}

// Appends the text of a merged-away cell to the story of the cell it joins:
// a line feed, then the text with its formats and with the records of its
// marks (notes with their texts, anchors, cross-references, index marks,
// objects, editorial notes) and its tables; the paragraphs it brings keep
// their formats.
std::expected<void, TableError> append_cell_story(story::Story& into, const story::Story& appended) {
    // An empty target takes the whole appended story, without a leading line feed, but keeps its
    // own id. Its revision goes one past the appended one, and stays at the largest value instead
    // of wrapping to 0.
    if (into.text.empty()) {
        const ids::StoryId own = into.id;
        const std::uint64_t rev = appended.rev;
        into = appended;
        into.id = own;
        into.rev = rev == std::numeric_limits<std::uint64_t>::max() ? rev : rev + 1;
        return {};
    }
    if (auto ok = into.insert(into.text.size(), "\n"); !ok) return std::unexpected(TableError{ok.error().message});
    if (auto ok = into.insert_story(into.text.size(), appended); !ok) {
        return std::unexpected(TableError{ok.error().message});
    }
    // The last n paragraphs take the appended formats; the table each
    // paragraph anchors is the one the merge gave it.
    const std::size_t n = appended.paras.size();
    const std::size_t total = into.paras.size();
    for (std::size_t k = 0; k < n && k < total; ++k) {
        // Counts back from the end: 3 appended paragraphs in a story now of 5 give places 2, 3 and
        // 4.
        const std::size_t i = total - n + k;
        story::ParaFormat format = *appended.paras[k];
        format.table = into.paras[i]->table;
        into.paras.set(i, base::Shared<story::ParaFormat>(std::move(format)));
    }
    return {};
}

}  // namespace

// Grows the range to whole merged cells, blanks the other cells that own a slot in it, joins their
// texts to the top-left cell in row order, and replaces the regions inside by one.
std::expected<void, TableError> Table::merge(CellRange range) {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    if (range.r1 >= nrows || range.c1 >= ncols) return std::unexpected(TableError{"cell range out of bounds"});
    const CellRange e = expand_range(range);
    if (e.r0 == e.r1 && e.c0 == e.c1) return {};
    std::vector<Region> list = regions();
    std::erase_if(list, [&](const Region& r) { return r.row >= e.r0 && r.row <= e.r1 && r.col >= e.c0 && r.col <= e.c1; });
    const std::vector<Slot> own = owners();
    std::vector<story::Story> aside;
    const std::uint64_t last_row = std::min<std::uint64_t>(e.r1, nrows - 1);
    const std::uint64_t last_col = std::min<std::uint64_t>(e.c1, ncols - 1);
    for (std::uint64_t r = e.r0; r <= last_row; ++r) {
        for (std::uint64_t c = e.c0; c <= last_col; ++c) {
            if (r == e.r0 && c == e.c0) continue;
            const std::size_t index = r * ncols + c;
            if (index >= cells.size() || own[index] != Slot{r, c}) continue;
            // Taken before the text is moved out, as blank_like reads the formats of the first
            // paragraph and run from it.
            Cell blank = Cell::blank_like(cells[index]);
            // Empty cells are left out so that they add no blank paragraph: "a", an empty cell and
            // "b" merge to "a", a line feed and "b".
            if (!cells[index].text.text.empty()) aside.push_back(std::move(cells[index].text));
            cells[index] = std::move(blank);
        }
    }
    const std::size_t top_left = e.r0 * ncols + e.c0;
    if (top_left < cells.size()) {
        for (const story::Story& appended : aside) {
            if (auto ok = append_cell_story(cells[top_left].text, appended); !ok) return ok;
        }
    }
    list.push_back(Region{e.r0, e.c0, e.r1 - e.r0 + 1, e.c1 - e.c0 + 1});
    set_regions(list);
    return {};
}

// Any slot under a merged cell will do, as owners gives its top-left slot. The text stays in that
// cell, and a slot under no region changes nothing.
void Table::unmerge(std::uint64_t row, std::uint64_t col) {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    if (row < nrows && col < ncols) std::tie(row, col) = owners()[row * ncols + col];
    set_regions(regions_without(regions(), row, col));
}

// A cell with a span in the asked direction is divided in place; otherwise the grid gains a row or
// column and the neighbours grow over it, so that only this cell looks split. A position outside
// the grid is not an error and changes nothing.
std::expected<void, TableError> Table::split_cell(std::uint64_t row_in, std::uint64_t col_in, bool horizontal) {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    if (row_in >= nrows || col_in >= ncols) return {};
    const auto [row, col] = owners()[row_in * ncols + col_in];
    const std::size_t index = row * ncols + col;
    if (index >= cells.size()) return {};
    const std::uint64_t rs = std::max<std::uint32_t>(cells[index].row_span, 1);
    const std::uint64_t cs = std::max<std::uint32_t>(cells[index].col_span, 1);
    std::vector<Region> list = regions_without(regions(), row, col);

    if (horizontal && rs > 1) {
        list.push_back(Region{row, col, rs - rs / 2, cs});
        list.push_back(Region{row + rs - rs / 2, col, rs / 2, cs});
        set_regions(list);
        return {};
    }
    if (!horizontal && cs > 1) {
        list.push_back(Region{row, col, rs, cs - cs / 2});
        list.push_back(Region{row, col + cs - cs / 2, rs, cs / 2});
        set_regions(list);
        return {};
    }

    // The cell has no span to divide: a row (column) is added beside it, and
    // every other cell of its row (column) grows over the new one.
    if (horizontal) {
        const Row old = rows[row];
        if (auto grown = insert_rows(row + 1, 1); !grown) return grown;
        rows[row].height = old.height * 0.5;
        // insert_rows picks height, mode and kind from the neighbours, so splitting the last
        // header row above a body row would leave a body row here. The new row is set from the
        // split one instead, each with half the height.
        rows[row + 1] = Row{old.height * 0.5, old.mode, old.kind};
    } else {
        const double half = columns[col].width * 0.5;
        if (auto grown = insert_cols(col + 1, 1, half); !grown) return grown;
        columns[col].width = half;
    }
    const std::size_t grid_rows = rows.size(), grid_cols = columns.size();
    // Read again, as the insert has moved the regions further on and grown the ones that ran
    // across the new line.
    list = regions();
    std::vector<bool> covered(grid_rows * grid_cols, false);
    for (const Region& r : list) {
        for (std::uint64_t rr = r.row; rr < std::min<std::uint64_t>(grid_rows, r.row + r.row_span); ++rr) {
            for (std::uint64_t cc = r.col; cc < std::min<std::uint64_t>(grid_cols, r.col + r.col_span); ++cc) {
                covered[rr * grid_cols + cc] = true;
            }
        }
    }
    if (horizontal) {
        for (Region& r : list) {
            const bool holds_col = r.col <= col && col < r.col + r.col_span;
            // A region ending at the split row was not grown by the insert, as the new row lies
            // just past its end, so it grows here. The split cell's own region, which holds col,
            // stays one row high.
            if (r.row + r.row_span == row + 1 && !holds_col) ++r.row_span;
        }
        for (std::uint64_t j = 0; j < grid_cols; ++j) {
            if (j >= col && j < col + cs) continue;
            // A plain cell of the row becomes two rows high. Splitting the middle of 3 plain cells
            // in row 0 gives regions at columns 0 and 2, each 2 rows by 1 column, and leaves
            // column 1 with two cells.
            if (!covered[row * grid_cols + j]) list.push_back(Region{row, j, 2, 1});
        }
        if (cs > 1) list.push_back(Region{row + 1, col, 1, cs});
    } else {
        for (Region& r : list) {
            const bool holds_row = r.row <= row && row < r.row + r.row_span;
            if (r.col + r.col_span == col + 1 && !holds_row) ++r.col_span;
        }
        for (std::uint64_t j = 0; j < grid_rows; ++j) {
            if (j >= row && j < row + rs) continue;
            if (!covered[j * grid_cols + col]) list.push_back(Region{j, col, 1, 2});
        }
        if (rs > 1) list.push_back(Region{row, col + 1, rs, 1});
    }
    set_regions(list);
    return {};
}

std::expected<void, TableError> Table::split_cells(CellRange range, bool horizontal) {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    if (range.r0 > range.r1 || range.c0 > range.c1 || range.r1 >= nrows || range.c1 >= ncols) {
        return std::unexpected(TableError{"cell range out of bounds"});
    }
    struct Target {
        std::uint64_t row, col;
        bool spanning;
        std::uint64_t split;  // first row (column) of the second part
    };
    // The targets are gathered before the first split, each merged cell once, and the ones still
    // to come are shifted as the grid grows.
    std::vector<Target> targets;
    for (const Slot& owner : selected_owners(range)) {
        const std::size_t index = owner.first * ncols + owner.second;
        if (index >= cells.size()) return std::unexpected(TableError{"missing split cell"});
        const std::uint64_t span = horizontal ? cells[index].row_span : cells[index].col_span;
        const std::uint64_t base = horizontal ? owner.first : owner.second;
        // The first part takes the odd row or column: from row 2 with span 5 the second part
        // starts at 2 + 5 - 2 = 5.
        targets.push_back(Target{owner.first, owner.second, span >= 2, base + span - span / 2});
    }
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const Target target = targets[t];
        const std::size_t grid_cols = columns.size();
        if (target.row >= rows.size() || target.col >= grid_cols) {
            return std::unexpected(TableError{"missing split cell"});
        }
        const std::size_t index = target.row * grid_cols + target.col;
        if (index >= cells.size()) return std::unexpected(TableError{"missing split cell"});
        const std::uint64_t rs = cells[index].row_span, cs = cells[index].col_span;
        Cell blank = Cell::blank_like(cells[index]);
        blank.graphic.reset();
        const std::uint64_t base = horizontal ? target.row : target.col;
        const std::size_t before = horizontal ? rows.size() : columns.size();
        if (target.spanning) {
            const std::uint64_t span = horizontal ? rs : cs;
            const std::uint64_t k = target.split - base;
            if (k == 0 || k >= span) return std::unexpected(TableError{"invalid split boundary"});
            std::vector<Region> list = regions_without(regions(), target.row, target.col);
            if (horizontal) {
                list.push_back(Region{target.row, target.col, k, cs});
                list.push_back(Region{target.row + k, target.col, rs - k, cs});
            } else {
                list.push_back(Region{target.row, target.col, rs, k});
                list.push_back(Region{target.row, target.col + k, rs, cs - k});
            }
            set_regions(list);
        } else {
            // An earlier split may have given this cell a span, in which case split_cell only
            // divides it. In a row of two plain cells split horizontally, the first split adds a
            // row and makes the second cell 2 high; the second split adds none, and two rows of
            // two cells result.
            if (auto split = split_cell(target.row, target.col, horizontal); !split) return split;
        }
        // Cells missing from a short list count as plain 1 x 1 cells and are never written.
        const std::size_t now_cols = columns.size();
        // The column count may have grown, so the index is worked out again; the target's own
        // place has not moved, as the new row or column comes after it.
        const std::size_t at = target.row * now_cols + target.col;
        const std::uint64_t first_rows = at < cells.size() ? cells[at].row_span : 1;
        const std::uint64_t first_cols = at < cells.size() ? cells[at].col_span : 1;
        const std::uint64_t second_row = horizontal ? target.row + first_rows : target.row;
        const std::uint64_t second_col = horizontal ? target.col : target.col + first_cols;
        if (second_row >= rows.size() || second_col >= now_cols) {
            return std::unexpected(TableError{"missing split half"});
        }
        const std::size_t second_at = second_row * now_cols + second_col;
        if (second_at < cells.size()) {
            Cell& second = cells[second_at];
            // The spans the split just wrote are carried over, since the blank replaces the whole
            // cell.
            blank.row_span = second.row_span;
            blank.col_span = second.col_span;
            second = std::move(blank);
        }
        const std::size_t added = (horizontal ? rows.size() : columns.size()) - before;
        if (added > 0) {
            for (std::size_t later = t + 1; later < targets.size(); ++later) {
                Target& next = targets[later];
                std::uint64_t& place = horizontal ? next.row : next.col;
                // Targets in the same row or column stay, as the new one comes after it. For those
                // further on the boundary moves with the place, so the first part keeps its
                // length: row 3 with split 5 becomes row 4 with split 6.
                if (place >= base + 1) {
                    place += added;
                    if (next.spanning && next.split >= base + 1) next.split += added;
                }
            }
        }
    }
    return {};
}

}  // namespace velmora_doc::table
