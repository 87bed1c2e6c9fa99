// The table grid read under the spans: owners of slots, merged regions,
// writing regions back, growing a range to whole merged cells, and the owners
// a range selects.
#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "doc/story/table.hpp"

namespace velmora_doc::table {

std::vector<Slot> Table::owners() const {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    std::vector<Slot> own(nrows * ncols);
    for (std::size_t r = 0; r < nrows; ++r) {
        for (std::size_t c = 0; c < ncols; ++c) own[r * ncols + c] = Slot{r, c};
    }
    // Cells are read in order through the list's iterator (indexing finds
    // each cell's chunk anew).
    std::size_t index = 0;
    for (auto it = cells.begin(); it != cells.end() && index < nrows * ncols; ++it, ++index) {
        const std::size_t r = index / ncols, c = index % ncols;
        if (own[index] != Slot{r, c}) continue;
        const std::size_t rs = std::max<std::uint32_t>(it->row_span, 1);
        const std::size_t cs = std::max<std::uint32_t>(it->col_span, 1);
        if (rs == 1 && cs == 1) continue;
        const std::size_t bottom = std::min(nrows, r + rs), right = std::min(ncols, c + cs);
        for (std::size_t rr = r; rr < bottom; ++rr) {
            for (std::size_t cc = c; cc < right; ++cc) own[rr * ncols + cc] = Slot{r, c};
        }
    }
    return own;
}

std::vector<Region> Table::regions() const {
    const std::size_t ncols = columns.size();
    const std::vector<Slot> own = owners();
    std::vector<Region> out;
    for (std::size_t index = 0; index < own.size() && index < cells.size(); ++index) {
        const std::size_t r = index / ncols, c = index % ncols;
        if (own[index] != Slot{r, c}) continue;
        const Cell& cell = cells[index];
        if (cell.row_span >= 2 || cell.col_span >= 2) out.push_back(Region{r, c, cell.row_span, cell.col_span});
    }
    return out;
}

void Table::set_regions(std::span<const Region> list) {
    // Only the cells whose spans change are written, so that the chunks of
    // cells a snapshot shares stay shared.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = std::as_const(cells)[i];
        if (cell.row_span == 1 && cell.col_span == 1) continue;
        cells[i].row_span = 1;
        cells[i].col_span = 1;
    }
    const std::size_t nrows = rows.size(), ncols = columns.size();
    constexpr std::uint64_t kMaxSpan = std::numeric_limits<std::uint32_t>::max();
    for (const Region& region : list) {
        if (region.row_span == 0 || region.col_span == 0 || region.row >= nrows || region.col >= ncols) continue;
        const std::size_t index = region.row * ncols + region.col;
        if (index >= cells.size()) continue;
        const auto row_span = static_cast<std::uint32_t>(std::min(region.row_span, kMaxSpan));
        const auto col_span = static_cast<std::uint32_t>(std::min(region.col_span, kMaxSpan));
        const Cell& cell = std::as_const(cells)[index];
        if (cell.row_span == row_span && cell.col_span == col_span) continue;
        cells[index].row_span = row_span;
        cells[index].col_span = col_span;
    }
}

CellRange Table::expand_range(CellRange range) const {
    const std::vector<Region> list = regions();
    for (;;) {
        CellRange grown = range;
        for (const Region& region : list) {
            // A zero span (a table the check refuses) counts as one.
            const std::uint64_t bottom = region.row + std::max<std::uint64_t>(region.row_span, 1) - 1;
            const std::uint64_t right = region.col + std::max<std::uint64_t>(region.col_span, 1) - 1;
            if (region.row <= range.r1 && bottom >= range.r0 && region.col <= range.c1 && right >= range.c0) {
                grown.r0 = std::min(grown.r0, region.row);
                grown.c0 = std::min(grown.c0, region.col);
                grown.r1 = std::max(grown.r1, bottom);
                grown.c1 = std::max(grown.c1, right);
            }
        }
        if (grown == range) return range;
        range = grown;
    }
}

std::vector<Slot> Table::selected_owners(CellRange range) const {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    if (range.r0 >= nrows || range.c0 >= ncols || range.r1 < range.r0 || range.c1 < range.c0) return {};
    const std::uint64_t r1 = std::min<std::uint64_t>(range.r1, nrows - 1);
    const std::uint64_t c1 = std::min<std::uint64_t>(range.c1, ncols - 1);
    // The merged cells as `owners` finds them (one whose own slot an earlier
    // one covers is no cell of its own; a later one wins a slot two cover),
    // read without the owner of every slot while there are few of them.
    constexpr std::size_t kFewMerged = 64;
    std::vector<Region> merged;
    bool few = true;
    std::size_t index = 0;
    const auto covers = [](const Region& m, std::uint64_t r, std::uint64_t c) {
        return m.row <= r && r < m.row + m.row_span && m.col <= c && c < m.col + m.col_span;
    };
    for (auto it = cells.begin(); it != cells.end() && index < nrows * ncols && few; ++it, ++index) {
        if (it->row_span <= 1 && it->col_span <= 1) continue;
        const std::uint64_t r = index / ncols, c = index % ncols;
        if (std::any_of(merged.begin(), merged.end(), [&](const Region& m) { return covers(m, r, c); })) continue;
        merged.push_back(Region{r, c, std::min<std::uint64_t>(std::max<std::uint32_t>(it->row_span, 1), nrows - r),
                                std::min<std::uint64_t>(std::max<std::uint32_t>(it->col_span, 1), ncols - c)});
        few = merged.size() <= kFewMerged;
    }
    std::set<Slot> found;
    if (few) {
        for (std::uint64_t r = range.r0; r <= r1; ++r) {
            for (std::uint64_t c = range.c0; c <= c1; ++c) {
                Slot owner{r, c};
                for (const Region& m : merged)
                    if (covers(m, r, c)) owner = Slot{m.row, m.col};
                found.insert(owner);
            }
        }
        return std::vector<Slot>(found.begin(), found.end());
    }
    const std::vector<Slot> own = owners();
    for (std::uint64_t r = range.r0; r <= r1; ++r) {
        for (std::uint64_t c = range.c0; c <= c1; ++c) found.insert(own[r * ncols + c]);
    }
    return std::vector<Slot>(found.begin(), found.end());
}

}  // namespace velmora_doc::table
