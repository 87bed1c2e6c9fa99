// The lists a table placement reads, made once per table version and carried
// over to the next version for the cells and rows an edit did not reach.
#include "compose/flow/table_place_rows.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <unordered_map>

namespace velmora_compose::table {

using velmora_doc::table::Cell;
using velmora_doc::table::RowHeightMode;
using velmora_doc::table::Slot;
using velmora_doc::table::Table;
using velmora_geom::Rect;

namespace table_detail {

const Cell& cell_at(const Table& t, Slot s);
std::vector<const Cell*> slot_cells(const Table& t);
std::pair<std::size_t, std::size_t> header_footer(const Table& t);

namespace {

// Row identities are unique in the process, so that rows of lists made apart
// (another width, a table made anew) never pass for each other.
std::atomic<std::uint64_t> next_row_id{1};

std::uint64_t take_row_ids(std::size_t count) { return next_row_id.fetch_add(count, std::memory_order_relaxed); }

}  // namespace

// Where the cells of an earlier version of a table are: an edit leaves the
// cells before it at their slots and those after it moved by as many slots as
// it added or took away, so those two places are tried before a lookup by
// address (made once, when many cells were not found there).
class EarlierCells {
public:
    EarlierCells(std::size_t slots, const TableRows* earlier, std::size_t ncols) {
        if (earlier && earlier->table->columns.size() == ncols && !earlier->cells.empty()) {
            old_ = earlier->cells;
            moved_ = static_cast<std::ptrdiff_t>(old_.size()) - static_cast<std::ptrdiff_t>(slots);
            ncols_ = ncols;
        }
    }

    // The earlier slot of `cell`, standing at slot i now, when it stood in the same column.
    std::optional<std::size_t> find(const Cell& cell, std::size_t i) {
        if (old_.empty()) return std::nullopt;
        std::optional<std::size_t> at;
        const auto j = static_cast<std::ptrdiff_t>(i) + moved_;
        const bool j_in = j >= 0 && static_cast<std::size_t>(j) < old_.size();
        if (i < old_.size() && old_[i] == &cell) at = i;
        else if (j_in && old_[static_cast<std::size_t>(j)] == &cell) at = static_cast<std::size_t>(j);
        else if (i < old_.size() && *old_[i] == cell) at = i;
        else if (j_in && *old_[static_cast<std::size_t>(j)] == cell) at = static_cast<std::size_t>(j);
        else if (++misses_ > kMissesBeforeLookup) {
            // Cells moved some other way (rows sorted or moved): found by address.
            if (!by_address_) {
                by_address_.emplace();
                by_address_->reserve(old_.size());
                for (std::size_t k = 0; k < old_.size(); ++k) by_address_->emplace(old_[k], k);
            }
            if (const auto it = by_address_->find(&cell); it != by_address_->end()) at = it->second;
        }
        if (!at || *at % ncols_ != i % ncols_) return std::nullopt;
        return at;
    }

private:
    // The cells of a few chunks an edit copied or made are compared without
    // the lookup, which reads every cell of the earlier version.
    static constexpr std::size_t kMissesBeforeLookup = 128;

    std::span<const Cell* const> old_;
    std::ptrdiff_t moved_ = 0;
    std::size_t ncols_ = 1;
    std::size_t misses_ = 0;
    std::optional<std::unordered_map<const Cell*, std::size_t>> by_address_;
};

// A cell's text composed into its column span's width.
std::shared_ptr<const CellZavedu> compose_cell(const velmora_doc::Document& doc, const Cell& cell, std::size_t c,
                                               std::size_t ncols, std::span<const double> edges, bool vertical,
                                               const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db) {
    const std::size_t e = std::min<std::size_t>(c + std::max<std::uint32_t>(cell.col_span, 1), ncols);
    FrameSpec spec;
    const double width = std::max(edges[e] - edges[c] - cell.insets[1] - cell.insets[3], 1.0);
    spec.area = Rect{0, 0, width, 1'000'000};
    spec.options.columns = 1;
    spec.vertical = vertical;
    const std::array<FrameSpec, 1> one{spec};
    CellZavedu layout;
    layout.story = std::make_shared<const ComposedStory>(compose_nested(doc, cell.text, one, options, db));
    layout.text = std::make_shared<const std::string>(cell.text.text.str());
    if (!layout.story->frames.empty()) {
        const FrameText& frame = layout.story->frames.front();
        for (std::size_t l = 0; l < frame.lines.size(); ++l) {
            const Line& line = frame.lines[l];
            double bottom = line.baseline + line.descent;
            for (const PlacedObject& o : frame.objects)
                if (o.line == l) bottom = std::max(bottom, o.pos.y + o.size.height);
            layout.needs.push_back(std::max(line.baseline, bottom - cell.insets[2]));
            layout.height = std::max(layout.height, layout.needs.back());
        }
    }
    return std::make_shared<const CellZavedu>(std::move(layout));
}

// The owner of every slot under the spans (as Table::owners reads them).
void fill_owners(TableRows& out, std::size_t nrows, std::size_t ncols) {
    out.owners.resize(nrows * ncols);
    for (std::size_t r = 0; r < nrows; ++r)
        for (std::size_t c = 0; c < ncols; ++c) out.owners[r * ncols + c] = Slot{r, c};
    for (std::size_t i = 0; i < out.owners.size(); ++i) {
        const std::size_t r = i / ncols, c = i % ncols;
        if (out.owners[i] != Slot{r, c}) continue;
        const std::size_t rs = std::max<std::uint32_t>(out.row_spans[i], 1);
        const std::size_t cs = std::max<std::uint32_t>(out.col_spans[i], 1);
        if (rs == 1 && cs == 1) continue;
        const std::size_t bottom = std::min(nrows, r + rs), right = std::min(ncols, c + cs);
        for (std::size_t rr = r; rr < bottom; ++rr)
            for (std::size_t cc = c; cc < right; ++cc) out.owners[rr * ncols + cc] = Slot{r, c};
    }
}

// Row heights, grown for the cells' texts and for cells spanning rows; row groups.
void fill_heights(TableRows& out, const Table& t, std::size_t ncols) {
    const std::size_t nrows = t.rows.size();
    out.heights.assign(nrows, 0.0);
    for (std::size_t r = 0; r < nrows; ++r) {
        const auto& row = t.rows[r];
        out.heights[r] = std::max(row.height, 0.0);
        if (row.mode == RowHeightMode::Exactly) continue;
        for (std::size_t c = 0; c < ncols; ++c) {
            const std::size_t i = r * ncols + c;
            if (!out.layouts[i] || out.row_spans[i] >= 2) continue;
            out.heights[r] = std::max(out.heights[r], out.needs[i]);
        }
    }
    for (std::size_t i = 0; i < out.layouts.size(); ++i) {
        if (!out.layouts[i] || out.row_spans[i] <= 1) continue;
        const std::size_t r = i / ncols;
        const std::size_t last = std::min<std::size_t>(r + out.row_spans[i], nrows);
        double spanned = 0.0;
        for (std::size_t k = r; k < last; ++k) spanned += out.heights[k];
        if (spanned >= out.needs[i]) continue;
        for (std::size_t k = last; k-- > r;)
            if (t.rows[k].mode == RowHeightMode::AtLeast) {
                out.heights[k] += out.needs[i] - spanned;
                break;
            }
    }
    out.group_end.assign(nrows, 0);
    for (std::size_t r = 0; r < nrows;) {
        std::size_t end = r + 1;
        for (std::size_t k = r; k < end; ++k)
            for (std::size_t c = 0; c < ncols; ++c) {
                const std::size_t i = k * ncols + c;
                if (out.owners[i] == Slot{k, c})
                    end = std::max(end, std::min<std::size_t>(k + std::max<std::uint32_t>(out.row_spans[i], 1), nrows));
            }
        for (std::size_t k = r; k < end; ++k) out.group_end[k] = end;
        r = end;
    }
}

// Whether new row r shows what earlier row q showed: the same cells from the
// same slots, the same owners as seen from the row, the same texts, record and height.
bool same_row(const TableRows& now, const Table& t, std::size_t r, const TableRows& before, std::size_t q,
              std::span<const std::size_t> from, std::span<const char> taken, std::size_t ncols) {
    if (q >= before.heights.size() || !(t.rows[r] == before.table->rows[q]) || now.heights[r] != before.heights[q])
        return false;
    for (std::size_t c = 0; c < ncols; ++c) {
        const std::size_t i = r * ncols + c, j = q * ncols + c;
        if (from[i] != j) return false;
        const Slot a = now.owners[i], b = before.owners[j];
        if (r - a.first != q - b.first || a.second != b.second) return false;
        // The owner is the same cell, or one holding what it held.
        if (from[a.first * ncols + a.second] != b.first * ncols + b.second) return false;
        // A layout taken over is the one the earlier slot had; one made anew is another text
        // (with the same owners, a slot has a layout in both versions or in neither).
        if (now.layouts[i] && !taken[i]) return false;
    }
    return true;
}

// A version with the grid of the earlier one and a few cells changed in
// place, none of them in its spans: the earlier lists taken over, with only
// the changed cells and the rows they show in read again. False (and
// `earlier` untouched) for any other change.
bool update_in_place(TableRows& out, const velmora_doc::Document& doc, const Table& t, TableRows& earlier,
                     const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db) {
    const std::size_t nrows = t.rows.size(), ncols = t.columns.size(), slots = nrows * ncols;
    const Table& old = *earlier.table;
    if (old.rows.size() != nrows || old.columns.size() != ncols || earlier.cells.size() != slots ||
        out.header != earlier.header || out.footer != earlier.footer)
        return false;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < slots; ++i) {
        if (out.cells[i] == earlier.cells[i]) continue;
        const Cell& now = *out.cells[i];
        const Cell& was = *earlier.cells[i];
        if (now.row_span != was.row_span || now.col_span != was.col_span) return false;
        changed.push_back(i);
        if (changed.size() > std::max<std::size_t>(slots / 4, 64)) return false;
    }
    // From here on the earlier lists are this version's.
    const base::Shared<Table> keep = earlier.table;  // its cells, for the comparisons below
    const std::vector<const Cell*> was = std::move(earlier.cells);
    out.layouts = std::move(earlier.layouts);
    out.owners = std::move(earlier.owners);
    out.row_spans = std::move(earlier.row_spans);
    out.col_spans = std::move(earlier.col_spans);
    out.needs = std::move(earlier.needs);
    out.heights = std::move(earlier.heights);
    out.group_end = std::move(earlier.group_end);
    out.ids = std::move(earlier.ids);
    out.spanning = earlier.spanning;
    earlier = TableRows{};

    std::vector<char> touched(nrows, 0);
    for (std::size_t r = 0; r < nrows; ++r)
        if (!(t.rows[r] == old.rows[r])) touched[r] = 1;
    for (const std::size_t i : changed) {
        const Cell& cell = *out.cells[i];
        if (cell == *was[i]) continue;  // a copy of what it was
        const std::size_t r = i / ncols, c = i % ncols;
        // The rows the cell's rectangle covers show it.
        const std::size_t last = std::min<std::size_t>(r + std::max<std::uint32_t>(cell.row_span, 1), nrows);
        for (std::size_t k = r; k < last; ++k) touched[k] = 1;
        if (out.owners[i] != Slot{r, c}) continue;
        out.layouts[i] = compose_cell(doc, cell, c, ncols, out.edges, out.vertical, options, db);
        out.needs[i] = out.layouts[i]->height + cell.insets[0] + cell.insets[2];
    }
    if (out.spanning > 0) {
        // Heights of rows spanned by cells depend on the rows around them: all made again.
        const std::vector<double> before = out.heights;
        fill_heights(out, t, ncols);
        for (std::size_t r = 0; r < nrows; ++r)
            if (out.heights[r] != before[r]) touched[r] = 1;
    } else {
        for (std::size_t r = 0; r < nrows; ++r) {
            if (!touched[r]) continue;
            const auto& row = t.rows[r];
            out.heights[r] = std::max(row.height, 0.0);
            if (row.mode == RowHeightMode::Exactly) continue;
            for (std::size_t c = 0; c < ncols; ++c) {
                const std::size_t i = r * ncols + c;
                if (out.layouts[i]) out.heights[r] = std::max(out.heights[r], out.needs[i]);
            }
        }
    }
    const auto count = static_cast<std::size_t>(std::count(touched.begin(), touched.end(), 1));
    std::uint64_t fresh = count > 0 ? take_row_ids(count) : 0;
    for (std::size_t r = 0; r < nrows; ++r)
        if (touched[r]) out.ids[r] = fresh++;
    return true;
}

}  // namespace table_detail

using namespace table_detail;

std::shared_ptr<TableRows> table_rows(const velmora_doc::Document& doc, const base::Shared<Table>& table,
                                      std::span<const double> edges, bool vertical, const ComposeOptions& options,
                                      velmora_fonts::fontdb::FontDb& db, TableRows* earlier) {
    const Table& t = *table;
    const std::size_t nrows = t.rows.size(), ncols = t.columns.size();
    const std::size_t slots = nrows * ncols;
    auto made = std::make_shared<TableRows>();
    TableRows& out = *made;
    out.table = table;
    out.edges.assign(edges.begin(), edges.end());
    out.vertical = vertical;
    std::tie(out.header, out.footer) = header_footer(t);
    if (earlier && (earlier->vertical != vertical || earlier->table->id != t.id ||
                    !std::equal(edges.begin(), edges.end(), earlier->edges.begin(), earlier->edges.end())))
        earlier = nullptr;

    // Each slot's cell, and where it stood in the earlier version.
    out.cells = slot_cells(t);
    if (earlier && update_in_place(out, doc, t, *earlier, options, db)) return made;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> from(slots, kNone);
    {
        EarlierCells before(slots, earlier, ncols);
        for (std::size_t i = 0; i < slots; ++i)
            if (const auto at = before.find(*out.cells[i], i)) from[i] = *at;
    }
    out.row_spans.resize(slots);
    out.col_spans.resize(slots);
    out.needs.assign(slots, 0.0);
    for (std::size_t i = 0; i < slots; ++i) {
        if (from[i] != kNone) {
            out.row_spans[i] = earlier->row_spans[from[i]];
            out.col_spans[i] = earlier->col_spans[from[i]];
        } else {
            out.row_spans[i] = out.cells[i]->row_span;
            out.col_spans[i] = out.cells[i]->col_span;
        }
    }
    out.spanning = static_cast<std::size_t>(
        std::count_if(out.row_spans.begin(), out.row_spans.end(), [](std::uint32_t s) { return s >= 2; }));
    fill_owners(out, nrows, ncols);

    // Cell texts: taken over from the slot the cell stood in when it owned it there.
    out.layouts.resize(slots);
    std::vector<char> taken(slots, 0);
    for (std::size_t i = 0; i < slots; ++i) {
        const std::size_t r = i / ncols, c = i % ncols;
        if (out.owners[i] != Slot{r, c}) continue;
        if (from[i] != kNone && earlier->layouts[from[i]]) {
            out.layouts[i] = std::move(earlier->layouts[from[i]]);
            out.needs[i] = earlier->needs[from[i]];
            taken[i] = 1;
            continue;
        }
        const Cell& cell = *out.cells[i];
        out.layouts[i] = compose_cell(doc, cell, c, ncols, edges, vertical, options, db);
        out.needs[i] = out.layouts[i]->height + cell.insets[0] + cell.insets[2];
    }
    fill_heights(out, t, ncols);

    // Row identities: kept where the row shows what it showed.
    out.ids.resize(nrows);
    std::uint64_t fresh = 0;
    std::size_t fresh_left = 0;
    for (std::size_t r = 0; r < nrows; ++r) {
        const std::size_t j = from[r * ncols];
        if (earlier && j != kNone && same_row(out, t, r, *earlier, j / ncols, from, taken, ncols)) {
            out.ids[r] = earlier->ids[j / ncols];
            continue;
        }
        if (fresh_left == 0) {
            fresh_left = std::max<std::size_t>(nrows - r, 1);
            fresh = take_row_ids(fresh_left);
        }
        out.ids[r] = fresh++;
        --fresh_left;
    }
    if (earlier) *earlier = TableRows{};
    return made;
}

}  // namespace velmora_compose::table
