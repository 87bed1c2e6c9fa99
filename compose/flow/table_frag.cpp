// A fragment's cells read row by row: relative rows are set where they stand
// with the very arithmetic the placer used when it built the fragment, so a
// row moved elsewhere reads as a row built there.
#include <algorithm>
#include <stdexcept>

#include "compose/flow/table_place.hpp"

namespace velmora_compose::table {

FragCells::FragCells(SharedList<FragRow> rows, double left) : left_(left), rows_(rows.size()) {
    for (const FragRow& row : rows) size_ += row.cells->size();
    if (!rows.empty()) runs_.push_back(RowRun{std::move(rows), 0, static_cast<std::uint32_t>(rows_), 0});
}

FragCells::FragCells(SharedList<RowRun> runs, SharedList<double> tops, double left, std::size_t cells)
    : runs_(std::move(runs)), tops_(std::move(tops)), left_(left), size_(cells) {
    for (const RowRun& run : runs_) rows_ += run.to - run.from;
}

FragCells::FragCells(const std::vector<PlacedCell>& cells) {
    for (const PlacedCell& cell : cells) push_back(cell);
}

void FragCells::own_rows() {
    if (runs_.empty()) return;
    if (runs_.size() == 1 && tops_.empty()) {
        const RowRun& run = runs_.front();
        if (run.from == 0 && run.to == run.rows.size() && run.renumber == 0) return;
    }
    std::vector<FragRow> rows;
    rows.reserve(rows_);
    for (std::size_t r = 0; r < rows_; ++r) rows.push_back(FragRow(row(r)));
    runs_ = std::vector<RowRun>{RowRun{SharedList<FragRow>(std::move(rows)), 0, static_cast<std::uint32_t>(rows_), 0}};
    tops_.clear();
}

void FragCells::push_back(const PlacedCell& cell) {
    own_rows();
    std::shared_ptr<const RowCells> last;
    if (rows_ > 0) {
        const FragRow& row = runs_.front().rows.back();
        if (!row.cells->relative && row.row == cell.row && row.repeated == cell.repeated) last = row.cells;
    }
    auto cells = last ? std::make_shared<RowCells>(*last) : std::make_shared<RowCells>();
    cells->placed.push_back(cell);
    if (runs_.empty()) runs_.push_back(RowRun{});
    RowRun& run = runs_.edit().front();
    if (last) {
        run.rows.edit().back().cells = std::move(cells);
    } else {
        run.rows.push_back(FragRow{std::move(cells), cell.cell_box.y0, cell.row, cell.repeated});
        run.to = static_cast<std::uint32_t>(++rows_);
    }
    ++size_;
}

FragCells FragCells::renumbered(std::span<const std::uint64_t> rows) const {
    // A run is cut where the rows' indices stop moving by the same amount.
    std::vector<RowRun> runs;
    std::size_t r = 0;
    for (const RowRun& run : runs_)
        for (std::size_t k = run.from; k < run.to; ++k, ++r) {
            const std::uint64_t shown = run.rows[k].row + run.renumber;
            const std::uint64_t renumber = run.renumber + (r < rows.size() ? rows[r] - shown : 0);
            if (!runs.empty() && runs.back().rows.shares(run.rows) && runs.back().to == k &&
                runs.back().renumber == renumber) {
                ++runs.back().to;
                continue;
            }
            runs.push_back(RowRun{run.rows, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k + 1), renumber});
        }
    FragCells out(SharedList<RowRun>(std::move(runs)), tops_, left_, size_);
    return out;
}

PlacedCell FragCells::cell(std::size_t r, std::size_t k) const {
    const RowAt shown = row(r);
    const RowCells& cells = *shown.cells;
    if (!cells.relative) {
        PlacedCell placed = cells.placed[k];
        placed.row = shown.row;
        placed.repeated = shown.repeated;
        return placed;
    }
    // As the placer sets a row at its top: the columns from the fragment's
    // left (mirrored in a right-to-left table), the content box within the
    // insets, the text set down by its vertical justification.
    const RowCell& cell = cells.cells[k];
    const double x0 = cells.rtl ? left_ + cells.total - cell.edge1 : left_ + cell.edge0;
    const double x1 = cells.rtl ? left_ + cells.total - cell.edge0 : left_ + cell.edge1;
    const double y0 = shown.top;
    const double y1 = y0 + cells.height;
    const table_detail::CellRise rise =
        table_detail::cell_rise(y0, y1, cell.inset_top, cell.inset_bottom, cell.height, cell.vj);
    PlacedCell placed;
    placed.fill = cell.fill;
    placed.fill_tint = cell.fill_tint;
    placed.graphic = cell.graphic;
    placed.story = cell.story;
    placed.text = cell.text;
    placed.row = shown.row;
    placed.column = cell.column;
    placed.cell_box = velmora_geom::Rect{x0, y0, x1, y1};
    placed.content_box = velmora_geom::Rect{x0 + cell.inset_left, rise.top, x1 - cell.inset_right, rise.bottom};
    placed.text_origin = velmora_geom::Point{placed.content_box.x0, rise.origin};
    placed.overset = false;
    placed.repeated = shown.repeated;
    return placed;
}

const PlacedCell FragCells::operator[](std::size_t i) const {
    for (std::size_t r = 0; r < rows_; ++r) {
        const std::size_t n = cells_of(r).size();
        if (i < n) return cell(r, i);
        i -= n;
    }
    return {};
}

const PlacedCell FragCells::front() const {
    if (size_ == 0) throw std::out_of_range("FragCells::front");
    std::size_t r = 0;
    while (cells_of(r).size() == 0) ++r;
    return cell(r, 0);
}

const PlacedCell FragCells::back() const {
    if (size_ == 0) throw std::out_of_range("FragCells::back");
    std::size_t r = rows_ - 1;
    while (cells_of(r).size() == 0) --r;
    return cell(r, cells_of(r).size() - 1);
}

const PlacedCell FragCells::at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("FragCells::at");
    return (*this)[i];
}

bool operator==(const FragCells& a, const FragCells& b) {
    if (a.shares(b)) return true;
    if (a.size_ != b.size_) return false;
    // Row by row while the rows hold as many cells: a row showing the very
    // same cells at the same place is equal unread.
    const bool same_left = a.left_ == b.left_;
    std::size_t r = 0;
    for (; r < a.rows_ && r < b.rows_; ++r) {
        const RowAt x = a.row(r);
        const RowAt y = b.row(r);
        const std::size_t n = x.cells->size();
        if (n != y.cells->size()) break;
        if (same_left && x.same(y)) continue;
        for (std::size_t k = 0; k < n; ++k)
            if (!(a.cell(r, k) == b.cell(r, k))) return false;
    }
    // The rest cell by cell: both stand at the same cell here.
    return std::equal(a.from_row(r), a.end(), b.from_row(r), b.end());
}

}  // namespace velmora_compose::table
