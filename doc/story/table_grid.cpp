// The table grid read under the spans: owners of slots, merged regions,
// writing regions back, growing a range to whole merged cells, and the owners
// a range selects.
#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "doc/story/table.hpp"

namespace velmora_doc::table {

std::shared_ptr<const std::vector<CellList::Spanning>> CellList::spanning() const {
    std::shared_ptr<const SpanMemo> kept = spans_.load();
    if (kept && kept->cells.shares_all(items_)) return {kept, &kept->all};
    auto made = std::make_shared<SpanMemo>();
    made->cells = items_;
    made->chunks.reserve(items_.chunk_count());
    // An edit keeps the chunks before and after it in order: each is looked
    // for a few places on from where the last one was found.
    constexpr std::size_t kLookAhead = 8;
    std::size_t next = 0;
    items_.for_each_chunk([&](const void* chunk, std::size_t first, std::span<const Cell> items) {
        SpanMemo::ChunkSpans spans{chunk, {}};
        bool found = false;
        if (kept)
            for (std::size_t k = next; k < kept->chunks.size() && k < next + kLookAhead; ++k)
                if (kept->chunks[k].chunk == chunk) {
                    spans.cells = kept->chunks[k].cells;
                    next = k + 1;
                    found = true;
                    break;
                }
        if (!found)
            for (std::size_t k = 0; k < items.size(); ++k)
                if (items[k].row_span != 1 || items[k].col_span != 1)
                    spans.cells.push_back(Spanning{k, items[k].row_span, items[k].col_span});
        for (const Spanning& cell : spans.cells)
            made->all.push_back(Spanning{first + cell.index, cell.row_span, cell.col_span});
        made->chunks.push_back(std::move(spans));
    });
    spans_.store(made);
    return {made, &made->all};
}

std::vector<Slot> Table::owners() const {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    std::vector<Slot> own(nrows * ncols);
    for (std::size_t r = 0; r < nrows; ++r) {
        for (std::size_t c = 0; c < ncols; ++c) own[r * ncols + c] = Slot{r, c};
    }
    // Only cells with other spans than 1 × 1 cover other slots; in order, as
    // a cell covers only slots at or after its own.
    for (const CellList::Spanning& cell : *cells.spanning()) {
        const std::size_t index = cell.index;
        if (index >= nrows * ncols) break;
        const std::size_t r = index / ncols, c = index % ncols;
        if (own[index] != Slot{r, c}) continue;
        const std::size_t rs = std::max<std::uint32_t>(cell.row_span, 1);
        const std::size_t cs = std::max<std::uint32_t>(cell.col_span, 1);
        if (rs == 1 && cs == 1) continue;
        const std::size_t bottom = std::min(nrows, r + rs), right = std::min(ncols, c + cs);
        for (std::size_t rr = r; rr < bottom; ++rr) {
            for (std::size_t cc = c; cc < right; ++cc) own[rr * ncols + cc] = Slot{r, c};
        }
    }
    return own;
}

std::vector<Region> Table::regions() const { return *merged(); }

std::shared_ptr<const std::vector<Region>> Table::merged() const {
    const std::size_t nrows = rows.size(), ncols = columns.size();
    return cells.merged_regions(nrows, ncols, [&] {
        std::vector<Region> out;
        // Few cells hold spans: the slots of the others are read only when one does.
        const auto spanning = cells.spanning();
        std::vector<Slot> own;
        for (const CellList::Spanning& cell : *spanning) {
            const std::size_t index = cell.index;
            if (index >= nrows * ncols) break;
            if (own.empty()) own = owners();
            const std::size_t r = index / ncols, c = index % ncols;
            if (own[index] != Slot{r, c}) continue;
            if (cell.row_span >= 2 || cell.col_span >= 2) out.push_back(Region{r, c, cell.row_span, cell.col_span});
        }
        return out;
    });
}

void Table::set_regions(std::span<const Region> list) {
    // Only the cells whose spans change are written, so that the chunks of
    // cells a snapshot shares stay shared; they are found through the list of
    // the cells with spans, read again only in the chunks changed since.
    std::vector<std::size_t> spanning;
    for (const CellList::Spanning& cell : *cells.spanning()) spanning.push_back(cell.index);
    for (const std::size_t i : spanning) {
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
    // The merged cells reaching into the range, as `owners` reads them: a
    // zero span counts as one, spans are cut at the grid's edge, and a later
    // one wins a slot two cover.
    std::vector<Region> reaching;
    for (const Region& m : *merged()) {
        const std::uint64_t bottom = std::min<std::uint64_t>(m.row + std::max<std::uint64_t>(m.row_span, 1), nrows);
        const std::uint64_t right = std::min<std::uint64_t>(m.col + std::max<std::uint64_t>(m.col_span, 1), ncols);
        if (m.row <= r1 && bottom > range.r0 && m.col <= c1 && right > range.c0)
            reaching.push_back(Region{m.row, m.col, bottom - m.row, right - m.col});
    }
    const std::uint64_t slots = (r1 - range.r0 + 1) * (c1 - range.c0 + 1);
    std::set<Slot> found;
    // Many merged cells over a large range: the owner of every slot, read once.
    constexpr std::uint64_t kMostChecks = 1'000'000;
    if (!reaching.empty() && slots > kMostChecks / reaching.size()) {
        const std::vector<Slot> own = owners();
        for (std::uint64_t r = range.r0; r <= r1; ++r) {
            for (std::uint64_t c = range.c0; c <= c1; ++c) found.insert(own[r * ncols + c]);
        }
        return std::vector<Slot>(found.begin(), found.end());
    }
    for (std::uint64_t r = range.r0; r <= r1; ++r) {
        for (std::uint64_t c = range.c0; c <= c1; ++c) {
            Slot owner{r, c};
            for (const Region& m : reaching)
                if (m.row <= r && r < m.row + m.row_span && m.col <= c && c < m.col + m.col_span) owner = Slot{m.row, m.col};
            found.insert(owner);
        }
    }
    return std::vector<Slot>(found.begin(), found.end());
}

}  // namespace velmora_doc::table
