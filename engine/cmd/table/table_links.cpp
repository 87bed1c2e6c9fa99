// Hyperlinks on the words of table cells, carried through changes of the grid.
#include <algorithm>
#include <utility>

#include "engine/cmd/table/table_ops.hpp"

namespace velmora_engine::cmd::table {

namespace {

using velmora_doc::hyperlink::CellStep;
using velmora_doc::hyperlink::TextSource;

// The cell step of a text source into a cell of `table` of `story`, if it
// has one (const for a const link).
template <class Link>
auto* cell_step(Link& h, StoryId story, std::uint64_t table) {
    auto* src = std::get_if<TextSource>(&h.source);
    auto* step = src == nullptr || src->story != story || src->in.empty() ? nullptr
                                                                           : std::get_if<CellStep>(&src->in.front());
    return step != nullptr && step->table == table ? step : nullptr;
}

}  // namespace

void CellLinkCarry::mark(const Document& doc, StoryId story, Table& table) {
    story_ = story;
    table_ = table.id;
    marked_.clear();
    if (doc.hyperlinks->empty()) return;
    const std::uint64_t ncols = table.column_count();
    for (const velmora_doc::Hyperlink& h : *doc.hyperlinks) {
        const CellStep* step = cell_step(h, story, table.id);
        if (step == nullptr || step->row >= table.row_count() || step->col >= ncols) continue;
        const Slot slot{step->row, step->col};
        if (std::find(marked_.begin(), marked_.end(), slot) != marked_.end()) continue;
        const std::uint64_t index = step->row * ncols + step->col;
        if (index >= table.cells.size()) continue;
        marked_.push_back(slot);
        table.cells[index].text.id = marked_.size();
    }
}

void CellLinkCarry::follow(Document& doc, Table& table) {
    if (marked_.empty()) return;
    // Where each marked cell is now; a mark a change copied counts where it
    // first stands.
    const std::uint64_t ncols = table.column_count();
    std::vector<std::optional<Slot>> now(marked_.size());
    for (std::uint64_t i = 0; i < table.cells.size(); ++i) {
        const StoryId mark = std::as_const(table.cells)[i].text.id;
        if (mark == 0) continue;
        table.cells[i].text.id = 0;
        if (mark <= now.size() && !now[mark - 1] && ncols > 0) now[mark - 1] = Slot{i / ncols, i % ncols};
    }

    std::vector<velmora_doc::Hyperlink> kept;
    kept.reserve(doc.hyperlinks->size());
    bool changed = false;
    for (velmora_doc::Hyperlink h : *doc.hyperlinks) {
        CellStep* step = cell_step(h, story_, table_);
        const auto was = step == nullptr ? marked_.end() : std::find(marked_.begin(), marked_.end(), Slot{step->row, step->col});
        if (was == marked_.end()) {
            kept.push_back(std::move(h));
            continue;
        }
        if (const auto& at = now[static_cast<std::size_t>(was - marked_.begin())]) {
            changed = changed || step->row != at->first || step->col != at->second;
            step->row = at->first;
            step->col = at->second;
            kept.push_back(std::move(h));
            continue;
        }
        // The cell went. Its words stay when a merge joined them to another
        // cell, unless they lie deeper (a note of the cell, whose place in
        // the joined text is its own).
        auto& src = std::get<TextSource>(h.source);
        const auto join = std::find_if(joins.begin(), joins.end(),
                                       [&](const Join& j) { return j.row == step->row && j.col == step->col; });
        changed = true;
        if (join != joins.end() && src.in.size() == 1) {
            step->row = join->into_row;
            step->col = join->into_col;
            src.start += join->offset;
            src.end += join->offset;
            kept.push_back(std::move(h));
        } else {
            removed.push_back(std::move(h));
        }
    }
    marked_.clear();
    if (changed) doc.hyperlinks = base::Shared<std::vector<velmora_doc::Hyperlink>>(std::move(kept));
}

std::vector<CellLinkCarry::Join> merge_joins(const Table& table, const CellRange& e) {
    // The order and the separators the merge uses: the cells' texts in
    // row-major order, each that holds any after a line feed, the first
    // taking the place of an empty top-left text.
    std::vector<CellLinkCarry::Join> out;
    const std::uint64_t nrows = table.row_count(), ncols = table.column_count();
    if (e.r1 >= nrows || e.c1 >= ncols) return out;
    const std::size_t top_left = e.r0 * ncols + e.c0;
    if (top_left >= table.cells.size()) return out;
    const std::vector<Slot> own = table.owners();
    std::uint64_t length = table.cells[top_left].text.text.size();
    for (std::uint64_t r = e.r0; r <= e.r1; ++r) {
        for (std::uint64_t c = e.c0; c <= e.c1; ++c) {
            const std::size_t index = r * ncols + c;
            if ((r == e.r0 && c == e.c0) || index >= table.cells.size() || own[index] != Slot{r, c}) continue;
            const std::uint64_t size = table.cells[index].text.text.size();
            if (size == 0) continue;
            const std::uint64_t offset = length == 0 ? 0 : length + 1;
            out.push_back(CellLinkCarry::Join{r, c, e.r0, e.c0, offset});
            length = offset + size;
        }
    }
    return out;
}

void carry_links_into_text(Document& doc, StoryId story, const Table& table, std::uint64_t at) {
    if (doc.hyperlinks->empty()) return;
    // Where each cell's text begins in the table's plain text: cells apart
    // by tabs, rows by line feeds, a cell's own line feeds kept as spaces.
    const std::uint64_t nrows = table.row_count(), ncols = table.column_count();
    std::vector<std::uint64_t> starts(nrows * ncols, 0);
    std::uint64_t length = 0;
    for (std::uint64_t r = 0; r < nrows; ++r) {
        if (r > 0) ++length;
        for (std::uint64_t c = 0; c < ncols; ++c) {
            if (c > 0) ++length;
            const std::uint64_t index = r * ncols + c;
            starts[index] = length;
            if (index < table.cells.size()) length += table.cells[index].text.text.size();
        }
    }
    bool changed = false;
    std::vector<velmora_doc::Hyperlink> links = *doc.hyperlinks;
    for (velmora_doc::Hyperlink& h : links) {
        const CellStep* step = cell_step(h, story, table.id);
        if (step == nullptr || step->row >= nrows || step->col >= ncols) continue;
        auto& src = std::get<TextSource>(h.source);
        if (src.in.size() != 1) continue;
        const std::uint64_t begins = at + starts[step->row * ncols + step->col];
        src.in.clear();
        src.start += begins;
        src.end += begins;
        changed = true;
    }
    if (changed) doc.hyperlinks = base::Shared<std::vector<velmora_doc::Hyperlink>>(std::move(links));
}

}  // namespace velmora_engine::cmd::table
