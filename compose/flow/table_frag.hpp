// The part of a table placed in one column of a frame: its placed cells and
// its stroke segments. The table placer fills these records; the composed
// frame keeps them in placement order, and the renderer, the exporters, the
// canvas and the table commands read them. A fragment taken again by a later
// composition shares its cells and strokes with the one it was taken from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/cow_vec.hpp"
#include "doc/item/content.hpp"
#include "doc/item/frame_options.hpp"
#include "doc/item/stroke_type.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_compose {
struct ComposedStory;
}

namespace velmora_compose::table {

// A list of a fragment shared by the compositions that placed the same
// fragment: copying it copies a handle, and changing it (moving a fragment
// down its frame) first copies the list when another composition holds it.
template <class T>
class SharedList : public base::CowVec<T> {
public:
    using base::CowVec<T>::CowVec;

    // Whether both hold the very same list: the same contents without comparing them.
    [[nodiscard]] bool shares(const SharedList& other) const { return this->ptr_eq(other); }
};

// One stroke segment of a fragment's grid, in frame coordinates.
struct StrokeSeg {
    velmora_doc::item::StrokeType kind;
    std::string color;
    double weight = 0.0;
    float tint = 1.0f;
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    friend bool operator==(const StrokeSeg&, const StrokeSeg&) = default;
};

// The picture of a graphic cell as its placed cells show it, read like the
// optional graphic it stands for. The copies of a placed cell share it: its
// readers are handed copies, and most have none.
class CellGraphic {
public:
    using Graphic = velmora_doc::item::Graphic;

    CellGraphic() = default;
    CellGraphic(const std::optional<Graphic>& graphic)  // NOLINT: implicit, like the optional it stands for
        : graphic_(graphic ? std::make_shared<const Graphic>(*graphic) : nullptr) {}
    CellGraphic(Graphic graphic)  // NOLINT: implicit, like the optional it stands for
        : graphic_(std::make_shared<const Graphic>(std::move(graphic))) {}

    [[nodiscard]] bool has_value() const { return graphic_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const Graphic& operator*() const { return *graphic_; }
    const Graphic* operator->() const { return graphic_.get(); }
    void reset() { graphic_.reset(); }

    friend bool operator==(const CellGraphic& a, const CellGraphic& b) {
        return a.graphic_ == b.graphic_ || (a.graphic_ && b.graphic_ && *a.graphic_ == *b.graphic_);
    }

private:
    std::shared_ptr<const Graphic> graphic_;
};

// A cell whose first row lies in a fragment, as its readers see it: its
// boxes in frame coordinates.
struct PlacedCell {
    std::optional<std::string> fill;  // swatch of the cell's fill
    float fill_tint = 1.0f;
    // The picture of a graphic cell, shown in the content box in place of the
    // text; its transform is relative to the content box's top-left corner.
    CellGraphic graphic;
    std::shared_ptr<const ComposedStory> story;  // the composed cell text
    std::shared_ptr<const std::string> text;     // a copy of the cell's text
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    velmora_geom::Rect cell_box;
    velmora_geom::Point text_origin;
    velmora_geom::Rect content_box;  // the cell box less its insets
    bool overset = false;
    bool repeated = false;  // belongs to a repeated header or footer row

    friend bool operator==(const PlacedCell& a, const PlacedCell& b);
};

// A cell of a row that can stand at any top, set relative to the row: its
// sides as running column edges from the table's start edge, its insets and
// the height of its text. Its boxes are worked out where the row stands.
struct RowCell {
    std::optional<std::string> fill;
    float fill_tint = 1.0f;
    CellGraphic graphic;
    std::shared_ptr<const ComposedStory> story;
    std::shared_ptr<const std::string> text;
    std::uint64_t column = 0;
    double edge0 = 0.0;  // running edge of its start side
    double edge1 = 0.0;  // and of its end side
    double inset_top = 0.0;
    double inset_bottom = 0.0;
    double inset_left = 0.0;
    double inset_right = 0.0;
    double height = 0.0;  // of its composed text
    velmora_doc::item::VerticalJustification vj{};
};

// The cells of one row of a fragment, shared by every fragment that shows the
// row, at whatever top, index or fragment: a row moved elsewhere copies a
// handle to them. A row whose cells hold only to its own slots, none spanning
// rows or columns and none overset, is set relative to its top (`cells`);
// any other row keeps its cells as placed where it stands (`placed`).
struct RowCells {
    std::vector<RowCell> cells;
    std::vector<PlacedCell> placed;
    double height = 0.0;  // the row's
    double total = 0.0;   // the table's width, from which right-to-left columns are set
    bool rtl = false;
    bool relative = false;
    // The least room the texts of `cells` leave in their content boxes.
    double least_room = 0.0;

    [[nodiscard]] std::size_t size() const { return relative ? cells.size() : placed.size(); }
};

// A row of a fragment: its cells, its top, its index in the table, and
// whether it is a repeated header or footer copy.
struct FragRow {
    std::shared_ptr<const RowCells> cells;
    double top = 0.0;
    std::uint64_t row = 0;
    bool repeated = false;

    // Whether both show the very same cells at the same place.
    [[nodiscard]] bool same(const FragRow& other) const {
        return cells == other.cells && top == other.top && row == other.row && repeated == other.repeated;
    }
};

// A row of a fragment as its readers read it: its cells where its list holds
// them, its top, index and copy as the fragment shows it.
struct RowAt {
    const std::shared_ptr<const RowCells>& cells;
    double top = 0.0;
    std::uint64_t row = 0;
    bool repeated = false;

    [[nodiscard]] bool same(const RowAt& other) const {
        return cells == other.cells && top == other.top && row == other.row && repeated == other.repeated;
    }
    operator FragRow() const { return FragRow{cells, top, row, repeated}; }  // NOLINT: a row read as a copy
};

// A run of a fragment's rows: rows [from, to) of a list of rows, which the
// fragments showing the same rows elsewhere share, each row's index moved
// by `renumber` (added, wrapping).
struct RowRun {
    SharedList<FragRow> rows;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint64_t renumber = 0;
};

class FragCells;

// The rows of a fragment, read one by one (RowAt).
class FragRows {
public:
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = RowAt;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = RowAt;

        iterator() = default;
        RowAt operator*() const;
        RowAt operator[](difference_type n) const { return *(*this + n); }
        iterator& operator++() { ++at_; return *this; }
        iterator operator++(int) { iterator was = *this; ++at_; return was; }
        iterator& operator--() { --at_; return *this; }
        iterator operator--(int) { iterator was = *this; --at_; return was; }
        iterator& operator+=(difference_type n) { at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n); return *this; }
        iterator& operator-=(difference_type n) { return *this += -n; }
        friend iterator operator+(iterator i, difference_type n) { return i += n; }
        friend iterator operator+(difference_type n, iterator i) { return i += n; }
        friend iterator operator-(iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

    private:
        friend class FragRows;
        iterator(const FragCells* cells, std::size_t at) : cells_(cells), at_(at) {}
        const FragCells* cells_ = nullptr;
        std::size_t at_ = 0;
    };

    explicit FragRows(const FragCells& cells) : cells_(&cells) {}
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] RowAt operator[](std::size_t r) const;
    [[nodiscard]] RowAt front() const { return (*this)[0]; }
    [[nodiscard]] RowAt back() const { return (*this)[size() - 1]; }
    [[nodiscard]] iterator begin() const { return iterator(cells_, 0); }
    [[nodiscard]] iterator end() const { return iterator(cells_, size()); }

private:
    const FragCells* cells_;
};

// A fragment's placed cells, row by row, read as a list of cells with their
// boxes in frame coordinates. Each row's cells are shared (FragRow), and the
// rows come in runs of lists shared with the fragments that showed them
// first, so setting rows at other tops, indices or fragments costs a handle
// a run, and the tops of the rows.
class FragCells {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PlacedCell;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = const PlacedCell;

        iterator() = default;
        const PlacedCell operator*() const { return list_->cell(row_, at_); }
        iterator& operator++() {
            ++at_;
            settle();
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++*this;
            return was;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.row_ == b.row_ && a.at_ == b.at_; }

    private:
        friend class FragCells;
        iterator(const FragCells* list, std::size_t row) : list_(list), row_(row) { settle(); }
        // Steps over the end of a row and over rows without cells.
        void settle() {
            const std::size_t rows = list_->row_count();
            while (row_ < rows && at_ >= list_->cells_of(row_).size()) {
                ++row_;
                at_ = 0;
            }
        }
        const FragCells* list_ = nullptr;
        std::size_t row_ = 0;
        std::size_t at_ = 0;
    };

    FragCells() = default;
    FragCells(SharedList<FragRow> rows, double left);
    // Rows in runs of other lists, at these tops (one a row), holding `cells` cells in all.
    FragCells(SharedList<RowRun> runs, SharedList<double> tops, double left, std::size_t cells);
    // Cells as placed, in row order; consecutive cells of the same row (and
    // the same copy) make one row.
    FragCells(const std::vector<PlacedCell>& cells);  // NOLINT: implicit, like the list it stands for
    FragCells(std::initializer_list<PlacedCell> cells) : FragCells(std::vector<PlacedCell>(cells)) {}

    [[nodiscard]] iterator begin() const { return iterator(this, 0); }
    [[nodiscard]] iterator end() const { return iterator(this, row_count()); }
    // The first cell of the r-th row or of a later one.
    [[nodiscard]] iterator from_row(std::size_t r) const { return iterator(this, std::min(r, row_count())); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    // The i-th cell, read through the rows before it. Cells are read as
    // copies, which cannot be changed in place.
    [[nodiscard]] const PlacedCell operator[](std::size_t i) const;
    [[nodiscard]] const PlacedCell at(std::size_t i) const;
    // The first and the last cell, read from the first and the last rows holding cells.
    [[nodiscard]] const PlacedCell front() const;
    [[nodiscard]] const PlacedCell back() const;
    // Appends a cell as placed: to the last row when it is of the same row
    // and was appended so, else as a row of its own.
    void push_back(const PlacedCell& cell);

    [[nodiscard]] FragRows rows() const { return FragRows(*this); }
    [[nodiscard]] std::size_t row_count() const { return rows_; }
    // The r-th row.
    [[nodiscard]] RowAt row(std::size_t r) const;
    // The cells of the r-th row.
    [[nodiscard]] const RowCells& cells_of(std::size_t r) const { return *locate(r).first->cells; }
    // Where the r-th row is kept: its run and its place in the run's list.
    [[nodiscard]] std::pair<const RowRun*, std::size_t> source(std::size_t r) const {
        const auto [row, run] = locate(r);
        return {run, static_cast<std::size_t>(row - run->rows.data())};
    }
    [[nodiscard]] const SharedList<RowRun>& runs() const { return runs_; }
    // The left edge of the fragment, from which relative rows are set.
    [[nodiscard]] double left() const { return left_; }
    // The k-th cell of the r-th row.
    [[nodiscard]] PlacedCell cell(std::size_t r, std::size_t k) const;
    // The same rows with other indices in the table (one a row).
    [[nodiscard]] FragCells renumbered(std::span<const std::uint64_t> rows) const;

    // Whether both hold the very same rows: the same cells without reading them.
    [[nodiscard]] bool shares(const FragCells& other) const {
        return runs_.shares(other.runs_) && tops_.shares(other.tops_) && left_ == other.left_;
    }

    friend bool operator==(const FragCells& a, const FragCells& b);

private:
    // The list entry of the r-th row and its run.
    [[nodiscard]] std::pair<const FragRow*, const RowRun*> locate(std::size_t r) const {
        for (const RowRun& run : runs_) {
            const std::size_t n = run.to - run.from;
            if (r < n) return {&run.rows[run.from + r], &run};
            r -= n;
        }
        return {nullptr, nullptr};
    }
    // Keeps the rows in one list of their own, read as they read now.
    void own_rows();

    SharedList<RowRun> runs_;
    SharedList<double> tops_;  // per row when set; else each row's top in its list
    double left_ = 0.0;
    std::size_t size_ = 0;
    std::size_t rows_ = 0;
};

inline RowAt FragCells::row(std::size_t r) const {
    const auto [at, run] = locate(r);
    return RowAt{at->cells, tops_.empty() ? at->top : tops_[r], at->row + run->renumber, at->repeated};
}

inline std::size_t FragRows::size() const { return cells_->row_count(); }
inline RowAt FragRows::operator[](std::size_t r) const { return cells_->row(r); }
inline RowAt FragRows::iterator::operator*() const { return cells_->row(at_); }

// One table's fragment in one column.
struct TableFrag {
    FragCells cells;  // row order, then column order
    SharedList<StrokeSeg> strokes;  // ascending priority
    std::uint64_t table = 0;         // the table's story-local identifier
    std::size_t position = 0;        // byte offset of the table's marker
    velmora_geom::Rect box;
    std::size_t line = 0;  // index of the fragment's placeholder line in the frame's lines
    std::uint32_t column = 0;
    bool first = false;
    bool last = false;

    friend bool operator==(const TableFrag&, const TableFrag&) = default;
};

}  // namespace velmora_compose::table
