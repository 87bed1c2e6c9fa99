// Tables: a full grid of cells anchored in a story.
//
// A table sits in its story as a paragraph holding one U+E009 mark whose
// format names the table's id; the story keeps the record in its table map
// under that id. Cells are stored in row-major order, one per grid slot, also
// where a merged cell covers the slot; merging is held only in the row and
// column spans of the cells. Four-sided values (insets, strokes and their
// per-side settings, table borders) are in the order top, left, bottom, right.
//
// JSON: records are objects of their keys in field order (omissions noted on
// each form) or arrays of their values; a table is written only as text,
// never into a value tree. Native files write tables in a compact form of
// their own (kCompactTablesVersion).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/record_form.hpp"
#include "doc/attrs/char_enums.hpp"
#include "doc/item/content.hpp"
#include "doc/item/frame_options.hpp"
#include "doc/item/stroke_type.hpp"
#include "doc/story/story.hpp"

namespace velmora_doc::table {

// Sides of four-element lists.
inline constexpr std::size_t kTop = 0;
inline constexpr std::size_t kLeft = 1;
inline constexpr std::size_t kBottom = 2;
inline constexpr std::size_t kRight = 3;

// The failure of a grid operation or of the table check: its display text.
struct TableError {
    std::string message;
    [[nodiscard]] const std::string& text() const { return message; }
    friend bool operator==(const TableError&, const TableError&) = default;
};

// The stroke of a cell side, of the table border or of alternating strokes.
struct CellStroke {
    double weight = 1.0;  // points; 0 draws nothing
    std::string color = "[Black]";
    float tint = 1.0f;
    item::StrokeType kind;

    // Weight 1, "[Black]", tint 1, solid.
    static CellStroke make_default() { return CellStroke{}; }
    // Weight 0: invisible, though it still names a colour.
    static CellStroke none() { return CellStroke{0.0, "[Black]", 1.0f, {}}; }
    // Drawn at all: a weight above 0 and a colour other than "[None]".
    [[nodiscard]] bool visible() const { return weight > 0.0 && color != "[None]"; }

    // Numbers compare numerically: a NaN equals nothing, 0 equals -0.
    friend bool operator==(const CellStroke&, const CellStroke&);
};

using Strokes = std::array<CellStroke, 4>;
using SideFlags = std::array<bool, 4>;

// The swatch name of an unfilled cell.
inline std::string no_fill() { return "[None]"; }

// A field added here goes into the compact form's cell forms too (doc/codec/table_json.cpp).
struct Cell {
    std::uint32_t row_span = 1;
    std::uint32_t col_span = 1;
    story::Story text;  // owned by the cell (id 0), not one of the document's stories
    std::string fill = "[None]";
    float fill_tint = 1.0f;
    std::array<double, 4> insets{4.0, 4.0, 4.0, 4.0};
    item::VerticalJustification vj = item::VerticalJustification::Top;
    double rotation = 0.0;  // degrees
    Strokes strokes{};
    SideFlags border_overrides{};  // the cell's stroke replaces the table border on that side
    SideFlags stroke_defined{};    // the stroke was set on this cell explicitly
    std::array<std::int32_t, 4> stroke_priorities{};  // precedence on a shared edge; 0 = none
    std::string style;  // cell style; empty = none
    std::optional<item::Graphic> graphic;  // the graphic of a graphic cell

    // A copy with spans 1 × 1 and an empty text that keeps the first
    // paragraph's and the first run's formats.
    static Cell blank_like(const Cell& source);
    // A default cell whose text is `text`, every paragraph in `format`.
    static std::expected<Cell, TableError> with_text(std::string_view text, const story::ParaFormat& format);

    friend bool operator==(const Cell&, const Cell&);
};

// A grid slot (row, column), and a merged cell: the slot of its top-left
// cell with the spans stored there.
using Slot = std::pair<std::uint64_t, std::uint64_t>;
struct Region {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    std::uint64_t row_span = 1;
    std::uint64_t col_span = 1;
    friend bool operator==(const Region&, const Region&) = default;
};

// The cells of a table, row-major, in shared chunks: copying a table copies
// one handle per chunk, and changing a cell copies only the chunk that holds
// it, so that an edit of one cell of a large table still shared with the undo
// history costs in proportion to that cell, not to the table. Const access
// reads; `operator[]` on a list that is not const makes the cell's chunk
// private first, and so does `for_each_mut` for every chunk.
class CellList {
public:
    using value_type = Cell;
    using const_iterator = story::ChunkedVec<Cell>::const_iterator;

    // The members that copy, build or change cells are defined out of line (cell_list.cpp): inline,
    // every source including this header would instantiate the cells' copies and the chunk operations.
    CellList();
    CellList(const std::vector<Cell>& cells);  // NOLINT: implicit
    CellList(std::vector<Cell>&& cells);       // NOLINT: implicit
    CellList(std::initializer_list<Cell> cells);
    CellList(const CellList& other);
    CellList(CellList&& other) noexcept;
    CellList& operator=(const CellList& other);
    CellList& operator=(CellList&& other) noexcept;
    ~CellList();

    [[nodiscard]] std::size_t size() const { return items_.size(); }
    [[nodiscard]] bool empty() const { return items_.empty(); }
    [[nodiscard]] const Cell& operator[](std::size_t i) const { return items_[i]; }
    [[nodiscard]] Cell& operator[](std::size_t i);
    [[nodiscard]] const Cell& front() const { return items_.front(); }
    [[nodiscard]] Cell& front();
    [[nodiscard]] const Cell& back() const { return items_.back(); }
    [[nodiscard]] Cell& back();
    [[nodiscard]] const_iterator begin() const { return items_.begin(); }
    [[nodiscard]] const_iterator end() const { return items_.end(); }

    // Calls fn(Cell&) for every cell in order.
    template <class Fn>
    void for_each_mut(Fn&& fn) {
        for (std::size_t i = 0; i < items_.size(); ++i) fn(items_.mut(i));
    }

    void push_back(const Cell& cell);
    void assign(std::size_t count, const Cell& cell);
    // Cut to `count` cells, or grown with default cells.
    void resize(std::size_t count);
    void pop_back();
    void clear();
    void insert(std::size_t at, const Cell& cell);
    void insert(std::size_t at, std::span<const Cell> cells);
    // Removes the cells [first, last).
    void erase(std::size_t first, std::size_t last);
    [[nodiscard]] std::vector<Cell> to_vector() const;
    // How many chunks this list shares with another (an unchanged copy shares all).
    [[nodiscard]] std::size_t shared_chunks(const CellList& other) const { return items_.shared_chunks(other.items_); }
    [[nodiscard]] std::size_t chunk_count() const { return items_.chunk_count(); }
    // Calls fn(chunk, first, cells) for each chunk in order: an address that
    // stands for the chunk as long as some list holds it, the index of its
    // first cell and its cells.
    template <class Fn>
    void for_each_chunk(Fn&& fn) const {
        items_.for_each_chunk(fn);
    }
    // Calls fn(chunk, first) for each chunk in order, reading the list of chunks alone.
    template <class Fn>
    void for_each_chunk_start(Fn&& fn) const {
        items_.for_each_chunk_start(fn);
    }

    // The merged cells of a grid of `columns` columns over these cells, as
    // `make()` finds them, kept with the chunks they were read from: asked
    // again before any cell changes (in this list or a copy sharing its
    // chunks), they are not read again.
    template <class Make>
    [[nodiscard]] std::shared_ptr<const std::vector<Region>> merged_regions(std::uint64_t rows, std::uint64_t columns,
                                                                            Make&& make) const {
        std::shared_ptr<const RegionMemo> kept = regions_.load();
        if (kept && kept->rows == rows && kept->columns == columns && kept->cells.shares_all(items_))
            return {kept, &kept->regions};
        auto made = std::make_shared<RegionMemo>(RegionMemo{items_, rows, columns, make()});
        regions_.store(made);
        return {made, &made->regions};
    }

    // A cell whose spans are other than 1 × 1, by its index.
    struct Spanning {
        std::size_t index = 0;
        std::uint32_t row_span = 1;
        std::uint32_t col_span = 1;
    };
    // The cells whose spans are other than 1 × 1, in order, read chunk by
    // chunk: a chunk read by an earlier call on this list or a copy sharing
    // it is not read again, so after an edit only the chunks it changed are.
    [[nodiscard]] std::shared_ptr<const std::vector<Spanning>> spanning() const;

    // The cells alone: what was kept about them takes no part.
    friend bool operator==(const CellList& a, const CellList& b);

    // JSON: the array of the cells.
    friend constexpr auto json_form(base::json::Tag<CellList>) { return base::json::newtype(&CellList::items_); }

private:
    struct RegionMemo {
        story::ChunkedVec<Cell> cells;  // the chunks read, shared
        std::uint64_t rows = 0;
        std::uint64_t columns = 0;
        std::vector<Region> regions;
    };

    // The cells with other spans than 1 × 1, and per chunk read those of
    // that chunk by their place in it.
    struct SpanMemo {
        struct ChunkSpans {
            const void* chunk = nullptr;
            std::vector<Spanning> cells;  // index within the chunk
        };
        story::ChunkedVec<Cell> cells;  // the chunks read, shared
        std::vector<ChunkSpans> chunks;
        std::vector<Spanning> all;
    };

    story::ChunkedVec<Cell> items_;
    // Read and written by any thread that reads the table.
    mutable std::atomic<std::shared_ptr<const RegionMemo>> regions_;
    mutable std::atomic<std::shared_ptr<const SpanMemo>> spans_;
};

enum class RowHeightMode : std::uint8_t { AtLeast, Exactly };
enum class RowKind : std::uint8_t { Header, Body, Footer };

struct Row {
    double height = 3.0;
    RowHeightMode mode = RowHeightMode::AtLeast;
    RowKind kind = RowKind::Body;
    friend bool operator==(const Row&, const Row&) = default;
};

struct Column {
    double width = 0.0;
    friend bool operator==(const Column&, const Column&) = default;
};

// Alternating fills: `first` rows (columns) in the first appearance, `next`
// in the next, repeating, with some left out at the start and the end.
struct AltFills {
    std::uint32_t first = 1;
    std::string first_color = "[Black]";
    float first_tint = 0.2f;
    std::uint32_t next = 1;
    std::string next_color = "[None]";
    float next_tint = 1.0f;
    std::uint32_t skip_first = 0;
    std::uint32_t skip_last = 0;

    // The colour and tint for row (column) `index` of `count`, or none when
    // it takes no part in the pattern. The period first + next is taken in
    // 64 bits (1 when both are 0), so no count makes it wrap to 0.
    [[nodiscard]] std::optional<std::pair<std::string, float>> fill_at(std::uint64_t index, std::uint64_t count) const;

    friend bool operator==(const AltFills&, const AltFills&);
};

// Alternating strokes between rows (columns).
struct AltStrokes {
    std::uint32_t first = 0;
    std::uint32_t next = 0;
    CellStroke first_stroke;
    CellStroke next_stroke{0.25, "[Black]", 1.0f, {}};
    std::uint32_t skip_first = 0;
    std::uint32_t skip_last = 0;

    // The one stroke that serves every row (column) of the pattern, or null.
    [[nodiscard]] const CellStroke* uniform_stroke() const;

    friend bool operator==(const AltStrokes&, const AltStrokes&);
};

struct TableOptions {
    attrs::TextDirection direction = attrs::TextDirection::LeftToRight;
    CellStroke border;
    std::array<std::optional<CellStroke>, 4> borders{};  // a set side replaces `border`
    double space_before = 4.0;
    double space_after = -4.0;
    bool repeat_header = true;
    bool repeat_footer = true;
    std::optional<AltFills> alt_rows;
    std::optional<AltFills> alt_cols;
    std::optional<AltStrokes> row_strokes;
    std::optional<AltStrokes> column_strokes;
    friend bool operator==(const TableOptions&, const TableOptions&);
};

// A range of cells, all bounds inclusive.
struct CellRange {
    std::uint64_t r0 = 0;
    std::uint64_t c0 = 0;
    std::uint64_t r1 = 0;
    std::uint64_t c1 = 0;
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

struct Table {
    std::uint64_t id = 0;  // equal to the key of the story's table map
    std::vector<Row> rows;
    std::vector<Column> columns;
    CellList cells;  // row-major: row r, column c at r × columns + c
    TableOptions options;
    std::string style;  // table style; empty = none

    [[nodiscard]] std::size_t row_count() const { return rows.size(); }
    [[nodiscard]] std::size_t column_count() const { return columns.size(); }

    // The first invariant the table breaks (grid, spans, row kinds, cell stories).
    [[nodiscard]] std::expected<void, TableError> check() const;

    // --- the grid under the spans ---
    // Operations other than `check` expect rows × columns cells; cells
    // missing from a shorter list count as plain 1 × 1 cells and are never
    // touched.

    // The owner of every slot, row-major: the top-left slot of the cell
    // whose rectangle covers it (spans cut at the grid's edge).
    [[nodiscard]] std::vector<Slot> owners() const;
    // The merged cells, in row-major order of their top-left slots, with the
    // spans as stored.
    [[nodiscard]] std::vector<Region> regions() const;
    // Sets every cell's spans to 1 × 1, then writes the usable regions in order.
    void set_regions(std::span<const Region> regions);
    // The smallest range holding `range` that cuts through no merged cell.
    [[nodiscard]] CellRange expand_range(CellRange range) const;
    // The distinct owners of the slots in a range (cut to the grid), ascending.
    [[nodiscard]] std::vector<Slot> selected_owners(CellRange range) const;
    // The merged cells as `regions` lists them, read once until a cell changes.
    [[nodiscard]] std::shared_ptr<const std::vector<Region>> merged() const;

    // Whether a grid of rows × columns stays within story::kMaxTableCells
    // (the product taken without wrapping); the error says how many it may hold.
    [[nodiscard]] static std::expected<void, TableError> grid_fits(std::uint64_t rows, std::uint64_t columns);

    // --- rows and columns ---
    // Refused when the table would hold more than story::kMaxTableCells cells;
    // a column width must be finite and not negative.
    std::expected<void, TableError> insert_rows(std::uint64_t at, std::uint64_t count);
    std::expected<void, TableError> insert_cols(std::uint64_t at, std::uint64_t count, double width);
    // At least one row (column) always stays.
    void delete_rows(std::uint64_t at, std::uint64_t count);
    void delete_cols(std::uint64_t at, std::uint64_t count);
    // Header rows stay at the top and footer rows at the bottom: a move that
    // would put one among the body rows is refused.
    std::expected<void, TableError> move_row(std::uint64_t from, std::uint64_t to);
    std::expected<void, TableError> move_col(std::uint64_t from, std::uint64_t to);

    // --- merging and splitting ---
    // Joins a range (grown to whole merged cells) into one cell holding the
    // texts of all its cells, records and nested tables included.
    std::expected<void, TableError> merge(CellRange range);
    void unmerge(std::uint64_t row, std::uint64_t col);
    // Splits a cell in two, one part above the other (`horizontal`) or side by side.
    std::expected<void, TableError> split_cell(std::uint64_t row, std::uint64_t col, bool horizontal);
    std::expected<void, TableError> split_cells(CellRange range, bool horizontal);

    // --- construction ---
    // header rows, max(body, 1) body rows and footer rows of 3 pt; max(cols, 1)
    // columns sharing `width`, none narrower than 3 pt; default cells. Refused
    // beyond story::kMaxTableCells cells.
    static std::expected<Table, TableError> create(std::uint64_t id, std::uint64_t body, std::uint64_t cols,
                                                   std::uint64_t header, std::uint64_t footer, double width);
    // One body row per list of texts, each text a cell story in the given formats.
    static std::expected<Table, TableError> from_strings(std::uint64_t id,
                                                         const std::vector<std::vector<std::string>>& texts,
                                                         const story::ParaFormat& para,
                                                         const story::CharFormat& chars, double width);
    // Cells separated by tabs, rows by line feeds; line feeds inside cells become spaces.
    [[nodiscard]] std::string plain_text() const;

    // The alternating fill of the cell at (row, col) under the table's row and
    // column patterns, or none (own fill, header or footer row, no pattern).
    [[nodiscard]] std::optional<std::pair<std::string, float>> alternating_fill(std::size_t row,
                                                                                 std::size_t col) const;

    friend bool operator==(const Table&, const Table&);
};

// --- JSON forms ---

constexpr auto json_form(base::json::Tag<CellStroke>) {
    using namespace base::json;
    using S = CellStroke;
    return record<S>("CellStroke", field("weight", &S::weight).or_default(), field("color", &S::color).or_default(),
                     field("tint", &S::tint).or_default(), field("kind", &S::kind).or_default());
}
BASE_JSON_DECLARE_CODEC(CellStroke);

constexpr auto json_form(base::json::Tag<RowHeightMode>) {
    using namespace base::json;
    return enumeration<RowHeightMode>("RowHeightMode", value("atLeast", RowHeightMode::AtLeast),
                                      value("exactly", RowHeightMode::Exactly));
}

constexpr auto json_form(base::json::Tag<RowKind>) {
    using namespace base::json;
    return enumeration<RowKind>("RowKind", value("header", RowKind::Header), value("body", RowKind::Body),
                                value("footer", RowKind::Footer));
}

constexpr auto json_form(base::json::Tag<Row>) {
    using namespace base::json;
    return record<Row>("Row", field("height", &Row::height).or_default(), field("mode", &Row::mode).or_default(),
                       field("kind", &Row::kind).or_default());
}

constexpr auto json_form(base::json::Tag<Column>) {
    using namespace base::json;
    return record<Column>("Column", field("width", &Column::width));
}

constexpr auto json_form(base::json::Tag<Cell>) {
    using namespace base::json;
    return record<Cell>(
        "Cell", field("rowSpan", &Cell::row_span).or_default(), field("colSpan", &Cell::col_span).or_default(),
        field("text", &Cell::text), field("fill", &Cell::fill).or_default(),
        field("fillTint", &Cell::fill_tint).or_default(), field("insets", &Cell::insets).or_default(),
        field("vj", &Cell::vj).or_default(), field("rotation", &Cell::rotation).or_default(),
        field("strokes", &Cell::strokes).or_default(), field("borderOverrides", &Cell::border_overrides).or_default(),
        field("strokeDefined", &Cell::stroke_defined).or_default().skip_if_default(),
        field("strokePriorities", &Cell::stroke_priorities).or_default().skip_if_default(),
        field("style", &Cell::style).or_default().skip_if_empty(), field("graphic", &Cell::graphic).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(Cell);

constexpr auto json_form(base::json::Tag<AltFills>) {
    using namespace base::json;
    using F = AltFills;
    return record<F>("AltFills", field("first", &F::first).or_default(),
                     field("firstColor", &F::first_color).or_default(),
                     field("firstTint", &F::first_tint).or_default(), field("next", &F::next).or_default(),
                     field("nextColor", &F::next_color).or_default(), field("nextTint", &F::next_tint).or_default(),
                     field("skipFirst", &F::skip_first).or_default(), field("skipLast", &F::skip_last).or_default());
}
BASE_JSON_DECLARE_CODEC(AltFills);

constexpr auto json_form(base::json::Tag<AltStrokes>) {
    using namespace base::json;
    using S = AltStrokes;
    return record<S>("AltStrokes", field("first", &S::first).or_default(), field("next", &S::next).or_default(),
                     field("firstStroke", &S::first_stroke).or_default(),
                     field("nextStroke", &S::next_stroke).or_default(),
                     field("skipFirst", &S::skip_first).or_default(), field("skipLast", &S::skip_last).or_default());
}
BASE_JSON_DECLARE_CODEC(AltStrokes);

constexpr auto json_form(base::json::Tag<TableOptions>) {
    using namespace base::json;
    using O = TableOptions;
    return record<O>(
        "TableOptions", field("direction", &O::direction).or_default(), field("border", &O::border).or_default(),
        field("borders", &O::borders).or_default().skip_if_default(),
        field("spaceBefore", &O::space_before).or_default(), field("spaceAfter", &O::space_after).or_default(),
        field("repeatHeader", &O::repeat_header).or_default(), field("repeatFooter", &O::repeat_footer).or_default(),
        field("altRows", &O::alt_rows).skip_if_none(), field("altCols", &O::alt_cols).skip_if_none(),
        field("rowStrokes", &O::row_strokes).skip_if_none(),
        field("columnStrokes", &O::column_strokes).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(TableOptions);

constexpr auto json_form(base::json::Tag<CellRange>) {
    using namespace base::json;
    return record<CellRange>("CellRange", field("r0", &CellRange::r0), field("c0", &CellRange::c0),
                             field("r1", &CellRange::r1), field("c1", &CellRange::c1));
}

// The first native file version whose tables are written in the compact form
// (doc/codec/table_json.cpp): with a writer or reader of that form version or a later one,
// a table is written compact, and read compact when it has a "grid". The full
// form below holds everywhere else (value trees, other writers).
inline constexpr std::uint32_t kCompactTablesVersion = 3;

constexpr auto json_form(base::json::Tag<Table>) {
    using namespace base::json;
    return record<Table>("Table", field("id", &Table::id), field("rows", &Table::rows),
                         field("columns", &Table::columns), field("cells", &Table::cells),
                         field("options", &Table::options).or_default(),
                         field("style", &Table::style).or_default().skip_if_empty());
}
BASE_JSON_DECLARE_CODEC(Table);

}  // namespace velmora_doc::table
