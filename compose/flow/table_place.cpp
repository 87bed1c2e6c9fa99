/*
 * Breaks a table into fragments across frame columns and finds cells again in the placed result.
 * place_table fits the column widths, obtains the row lists, then stacks body groups and moves the
 * shared cursor on when a group does not fit, passing each stretch of rows on as a FragmentInput.
 * emit turns one such input into a TableFrag: cells per row, relative to the row's top where
 * relative_row allows it and absolute through placed_row otherwise, then the grid's strokes, then
 * a placeholder line that ties the fragment to its frame. hit_cell_with and find_cell read those
 * fragments back.
 */
#include "compose/flow/table_place.hpp"
#include "compose/flow/table_place_rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "doc/story/story.hpp"


namespace velmora_compose::table {

using velmora_doc::table::Cell;
using velmora_doc::table::CellStroke;
using velmora_doc::table::RowKind;
using velmora_doc::table::Slot;
using velmora_doc::table::Table;
using velmora_geom::Point;
using velmora_geom::Rect;

// Adds one boundary piece to segs, or lengthens the last segment when the piece continues it.
// Callers must feed the pieces of a boundary in page order and reset state between boundaries,
// because only the last segment is compared.
void push_boundary_stroke(std::vector<RankedSeg>& segs, std::optional<MergeState>& state, const StrokeChoice& choice,
                          Point from, Point to) {
    // An undrawn piece also clears the state, so the next drawn piece starts a segment of its own
    // and does not bridge the gap.
    if (choice.kind == ChoiceKind::None || choice.stroke == nullptr || !choice.stroke->visible()) {
        state.reset();
        return;
    }
    const CellStroke& s = *choice.stroke;
    // Alternating strokes merge across cells, since they belong to no cell; a cell's own stroke
    // merges only along the same side of the same owner, as with a cell spanning several columns.
    if (state && state->kind == choice.kind &&
        (choice.kind == ChoiceKind::Alternating || (state->owner == choice.owner && state->side == choice.side)) &&
        !segs.empty()) {
        auto& [last, priority] = segs.back();
        // The new piece must start exactly where the last one ended and look the same. Pieces from
        // x 0 to 30 and 30 to 70 at one y become a single segment from 0 to 70.
        if (last.x1 == from.x && last.y1 == from.y && last.weight == s.weight && last.tint == s.tint &&
            last.color == s.color && last.kind == s.kind && priority == choice.priority) {
            last.x1 = to.x;
            last.y1 = to.y;
            state = MergeState{choice.kind, choice.side, choice.owner};
            return;
        }
    }
    segs.push_back({StrokeSeg{s.kind, s.color, s.weight, s.tint, from.x, from.y, to.x, to.y}, choice.priority});
    state = MergeState{choice.kind, choice.side, choice.owner};
}

namespace table_detail {

// The header rows lead, the footer rows trail; the rest are body rows.
std::pair<std::size_t, std::size_t> header_footer(const Table& t) {
    // Counts only unbroken runs at the two ends: kinds Header, Header, Body, Footer give {2, 1}. A
    // Header row after the first body row is not counted.
    std::size_t header = 0;
    while (header < t.rows.size() && t.rows[header].kind == RowKind::Header) ++header;
    // The limit of rows left after the header keeps the two counts from overlapping, so header +
    // footer never exceeds the row count and the subtraction in is_body cannot wrap.
    std::size_t footer = 0;
    while (footer < t.rows.size() - header && t.rows[t.rows.size() - 1 - footer].kind == RowKind::Footer) ++footer;
    return {header, footer};
}

// Finds a slot's cell in the row-major list: with 4 columns, slot {2, 1} is index 9. An index past
// the list gives a shared blank cell, static so that the returned reference outlives the call.
const Cell& cell_at(const Table& t, Slot s) {
    static const Cell blank{};
    const std::size_t i = s.first * t.columns.size() + s.second;
    return i < t.cells.size() ? t.cells[i] : blank;
}

// Every slot's cell, row-major, read chunk by chunk (indexing finds each
// cell's chunk anew); slots past a short list get the blank cell.
std::vector<const Cell*> slot_cells(const Table& t) {
    const std::size_t slots = t.rows.size() * t.columns.size();
    // Index rows * columns lies just past the last slot, so a list no longer than the grid yields
    // the blank cell as the filler. With a longer list the loop below overwrites the entries.
    std::vector<const Cell*> out(slots, &cell_at(t, {t.rows.size(), 0}));
    const Cell** to = out.data();
    t.cells.for_each_chunk([&](const void*, std::size_t first, std::span<const Cell> cells) {
        if (first >= slots) return;
        // The list may hold more cells than the grid has slots; the clamp stops a chunk that
        // straddles the end from writing past out.
        const std::size_t n = std::min(cells.size(), slots - first);
        const Cell* from = cells.data();
        for (std::size_t k = 0; k < n; ++k) to[first + k] = from + k;
    });
    return out;
}

// The chunks of the table's cells that hold slots, in order.
std::vector<CellChunk> cell_chunks(const Table& t) {
    const std::size_t slots = t.rows.size() * t.columns.size();
    std::vector<CellChunk> out;
    out.reserve(t.cells.chunk_count());
    t.cells.for_each_chunk_start([&](const void* chunk, std::size_t first) {
        // A chunk counts by where it starts, even if it runs past the grid: with 10 slots and
        // chunks starting at 0, 8 and 12, the first two are listed.
        if (first < slots) out.push_back({chunk, first});
    });
    return out;
}

// Tells whether a cell says anything about a side, whether or not the stroke there is visible.
// choose relies on this: a side set to an invisible stroke still beats an unset neighbour at equal
// priority, and so leaves the boundary undrawn.
bool side_set(const Cell& c, std::size_t side) {
    return c.stroke_defined[side] || c.border_overrides[side] || c.stroke_priorities[side] != 0;
}

// The table's border for one outer side, with the general border standing in where that side has
// none of its own.
const CellStroke& border_of(const Table& t, std::size_t side) {
    return t.options.borders[side] ? *t.options.borders[side] : t.options.border;
}

// The cell of a slot, through the input's list of cells when it has one (table_keep.cpp).
const Cell& input_cell(const FragmentInput& in, Slot s);

// The stroke one boundary piece draws between `first` (above or left) and `second` (below or right).
StrokeChoice choose(const FragmentInput& in, std::optional<Slot> first, std::optional<Slot> second,
                    std::size_t first_side, std::size_t second_side, const CellStroke* alternating) {
    // No stroke where both slots lie outside the grid, or where both belong to one cell: such a
    // boundary runs through the inside of a spanning cell. Callers pass owner slots, so equality
    // is enough to tell.
    if ((!first && !second) || (first && second && *first == *second)) return {};
    const Table& t = *in.table;
    // Sides are indexed 0 top, 1 left, 2 bottom, 3 right, as the calls in grid_strokes and the
    // insets show.
    const auto own = [&](Slot s, std::size_t side) {
        const Cell& c = input_cell(in, s);
        return StrokeChoice{&c.strokes[side], c.stroke_priorities[side], ChoiceKind::CellSide, side, s};
    };
    // On the outer edge of a fragment there is no neighbour to compete with: the cell's stroke is
    // used if it is defined, else the table's border at priority 0. The alternating strokes play
    // no part here.
    const auto edge = [&](Slot s, std::size_t side) {
        if (input_cell(in, s).stroke_defined[side]) return own(s, side);
        return StrokeChoice{&border_of(t, side), 0, ChoiceKind::CellSide, side, s};
    };
    if (!first) return edge(*second, second_side);
    if (!second) return edge(*first, first_side);
    const Cell& a = input_cell(in, *first);
    const Cell& b = input_cell(in, *second);
    const bool set_a = side_set(a, first_side), set_b = side_set(b, second_side);
    // Alternating strokes show only where neither cell has set its side. They carry an empty owner
    // so that push_boundary_stroke can join them over many cells.
    if (!set_a && !set_b && alternating) return StrokeChoice{alternating, 0, ChoiceKind::Alternating, 0, {}};
    const std::int32_t pa = a.stroke_priorities[first_side], pb = b.stroke_priorities[second_side];
    // Higher priority wins, then the side that was set. If that ties too, the second cell (below
    // or right) wins unless its stroke is invisible and the first one's is visible. Priorities 2
    // and 1 pick the first cell even when its stroke is invisible.
    bool first_wins = false;
    if (pa > pb) first_wins = true;
    else if (pa == pb) {
        if (set_a != set_b) first_wins = set_a;
        else first_wins = a.strokes[first_side].visible() && !b.strokes[second_side].visible();
    }
    return first_wins ? own(*first, first_side) : own(*second, second_side);
}

// Gives a stroke only when one can stand for the boundaries between body rows or columns alike.
// With some skipped at either end the result is null, and choose then compares the cells' own
// sides.
const CellStroke* uniform(const std::optional<velmora_doc::table::AltStrokes>& strokes) {
    if (!strokes || strokes->skip_first != 0 || strokes->skip_last != 0) return nullptr;
    return strokes->uniform_stroke();
}

// A copy of a cell's composed text keeping only the lines that fit in `room`.
SharedComposed cut_story(const CellZavedu& layout, double room) {
    // Works on a copy because the layout's story is shared. Needs a story with at least one frame,
    // which placed_row checks before calling.
    ComposedStory copy = *layout.story;
    FrameText& frame = copy.frames.front();
    // needs[k] is compared as the room that the lines up to k take. With needs of 12, 24 and 36
    // and a room of 30, keep becomes 2. The 0.01 absorbs rounding, and lines without an entry in
    // needs are not kept.
    std::size_t keep = 0;
    while (keep < frame.lines.size() && keep < layout.needs.size() && layout.needs[keep] <= room + 0.01) ++keep;
    if (keep < frame.lines.size()) {
        // Read before the resize, while the first dropped line still exists; it becomes the
        // position where the text is overset.
        const std::size_t cut_at = frame.lines[keep].start;
        frame.lines.resize(keep);
        // Objects and nested tables name their line by index, so those on dropped lines must go
        // too or they would point past the end of lines.
        std::erase_if(frame.objects, [&](const PlacedObject& o) { return o.line >= keep; });
        std::erase_if(frame.tables, [&](const TableFrag& f) { return f.line >= keep; });
        // With no line kept the frame becomes an empty range at its start, as there is no last
        // line to take the end from.
        frame.end = keep > 0 ? frame.lines.back().end : frame.start;
        copy.overset_at = cut_at;
        // Later frames are emptied and set to the cut, so none of them claims text beyond it.
        for (std::size_t f = 1; f < copy.frames.size(); ++f) {
            copy.frames[f].lines.clear();
            copy.frames[f].start = copy.frames[f].end = frame.end;
        }
    }
    return std::make_shared<const ComposedStory>(std::move(copy));
}

// What a fragment's strokes and cells read of its table's grid: the counts, the
// body rows, the direction and the columns' edges placed in the frame.
struct FragmentGrid {
    // Keeps references to the fragment and its table, so both must outlive the grid, and
    // fragment.table must not be null.
    explicit FragmentGrid(const FragmentInput& fragment)
        : in(fragment),
          t(*fragment.table),
          ncols(t.columns.size()),
          nrows(t.rows.size()),
          rtl(t.options.direction == velmora_doc::attrs::TextDirection::RightToLeft),
          total(fragment.edges.empty() ? 0.0 : fragment.edges.back()) {
        std::tie(header, footer) = header_footer(t);
    }
    [[nodiscard]] bool is_body(std::size_t r) const { return r >= header && r < nrows - footer; }
    // The frame's x of the columns from c up to e, mirrored in a right-to-left table.
    [[nodiscard]] std::pair<double, double> x_range(std::size_t c, std::size_t e) const {
        // With edges 0, 30, 100 and left 10, column 0 runs from 10 to 40, but from 80 to 110 when
        // mirrored. The first value is the smaller one either way.
        return rtl ? std::pair{in.left + total - in.edges[e], in.left + total - in.edges[c]}
                   : std::pair{in.left + in.edges[c], in.left + in.edges[e]};
    }

    const FragmentInput& in;
    const Table& t;
    std::size_t ncols;
    std::size_t nrows;
    bool rtl;
    double total;
    std::size_t header = 0;
    std::size_t footer = 0;
};

// The stroke segments of a fragment's grid: the horizontal boundaries, then the vertical ones.
SharedList<StrokeSeg> grid_strokes(const FragmentInput& in) {
    const FragmentGrid grid(in);
    const Table& t = grid.t;
    const std::size_t ncols = grid.ncols, nrows = grid.nrows;
    // The slot of the cell covering row r and column c, which differs from {r, c} under a span.
    // Positions outside the grid give none, and choose treats those as the outer edge.
    const auto owner = [&](std::size_t r, std::size_t c) -> std::optional<Slot> {
        const std::size_t i = r * ncols + c;
        if (r >= nrows || c >= ncols || i >= in.owners.size()) return std::nullopt;
        return in.owners[i];
    };
    std::vector<RankedSeg> segs;
    segs.reserve(in.rows.size() + 2 * ncols + 2);
    std::optional<MergeState> state;
    const CellStroke* row_alt = uniform(t.options.row_strokes);
    const CellStroke* col_alt = uniform(t.options.column_strokes);
    const std::size_t n = in.rows.size();
    // n rows have n + 1 horizontal boundaries; the last one lies at the fragment's bottom.
    // Neighbours are taken from the placed rows and not from row numbers, so after a repeated
    // header, body row 7 may border header row 0.
    for (std::size_t k = 0; k <= n; ++k) {
        const double y = k < n ? in.rows[k].top : in.bottom;
        const std::optional<std::size_t> above = k > 0 ? std::optional(in.rows[k - 1].row) : std::nullopt;
        const std::optional<std::size_t> below = k < n ? std::optional(in.rows[k].row) : std::nullopt;
        // Row alternation applies only between two body rows, leaving out the boundaries next to
        // header or footer rows and the fragment's top and bottom.
        const CellStroke* alt = above && below && grid.is_body(*above) && grid.is_body(*below) ? row_alt : nullptr;
        state.reset();
        for (std::size_t i = 0; i < ncols; ++i) {
            // Columns are visited from left to right on the page in both directions. Without the
            // reversal, right-to-left pieces would never start where the last one ended and could
            // not merge.
            const std::size_t c = grid.rtl ? ncols - 1 - i : i;
            const auto [xa, xb] = grid.x_range(c, c + 1);
            const auto first = above ? owner(*above, c) : std::nullopt;
            const auto second = below ? owner(*below, c) : std::nullopt;
            push_boundary_stroke(segs, state, choose(in, first, second, 2, 0, alt), Point{std::min(xa, xb), y},
                                 Point{std::max(xa, xb), y});
        }
    }
    for (std::size_t b = 0; b <= ncols; ++b) {
        const double x = grid.rtl ? in.left + grid.total - in.edges[b] : in.left + in.edges[b];
        state.reset();
        for (const PlacedRow& pr : in.rows) {
            if (pr.row >= in.heights.size()) continue;
            auto left_cell = b > 0 ? owner(pr.row, b - 1) : std::nullopt;
            auto right_cell = b < ncols ? owner(pr.row, b) : std::nullopt;
            // In a right-to-left table column b - 1 lies to the right of edge b, so the owners
            // swap to match the sides 3 and 1 passed to choose.
            if (grid.rtl) std::swap(left_cell, right_cell);
            const CellStroke* alt = grid.is_body(pr.row) ? col_alt : nullptr;
            push_boundary_stroke(segs, state, choose(in, left_cell, right_cell, 3, 1, alt), Point{x, pr.top},
                                 Point{x, pr.top + in.heights[pr.row]});
        }
    }
    // Most grids draw every piece at one priority: already in order, and left so.
    const auto by_priority = [](const RankedSeg& a, const RankedSeg& b) { return a.second < b.second; };
    // Higher priorities end up later in the list. The stable sort keeps pieces of equal priority
    // in the order they were made, horizontal before vertical.
    if (!std::is_sorted(segs.begin(), segs.end(), by_priority)) std::stable_sort(segs.begin(), segs.end(), by_priority);
    std::vector<StrokeSeg> strokes;
    strokes.reserve(segs.size());
    for (auto& [seg, priority] : segs) strokes.push_back(std::move(seg));
    return strokes;
}

// The placeholder line standing for a fragment in the frame's lines.
Line placeholder_line(const FragmentInput& in) {
    const double total = in.edges.empty() ? 0.0 : in.edges.back();
    Line line;
    line.start = in.position;
    line.end = in.position + 3;
    line.baseline = in.bottom;
    // The fragment's whole height counts as ascent above a baseline at its bottom, with no
    // descent, so the line covers exactly the table's vertical extent.
    line.ascent = in.bottom - in.top;
    line.leading = in.bottom - in.top;
    line.descent = 0.0;
    line.x0 = in.column_x0;
    line.x1 = in.column_x1;
    line.para = in.para;
    line.text_end_x = in.left + total;
    line.column = static_cast<std::uint32_t>(in.column);
    line.first_of_para = in.first;
    line.ends_para = in.last;
    return line;
}

// Finds where a cell's text starts between y0 and y1. For y0 100, y1 150, insets of 4 and text 20
// high, top is 104, bottom 146 and free 22; centred text starts at 115, bottom-aligned at 126, and
// other justifications at 104.
CellRise cell_rise(double y0, double y1, double inset_top, double inset_bottom, double height,
                   velmora_doc::item::VerticalJustification vj) {
    using velmora_doc::item::VerticalJustification;
    CellRise rise;
    rise.top = y0 + inset_top;
    rise.bottom = y1 - inset_bottom;
    // Left negative when the text is too tall, since both row builders test it for overset text.
    // Only the offset is clamped, so such text starts at the top inset and does not rise above it.
    rise.free = rise.bottom - rise.top - height;
    const double offset = vj == VerticalJustification::Center   ? std::max(rise.free, 0.0) * 0.5
                          : vj == VerticalJustification::Bottom ? std::max(rise.free, 0.0)
                                                                : 0.0;
    rise.origin = rise.top + offset;
    return rise;
}

// A fragment's own values besides its cells, strokes and line.
TableFrag fragment_head(const FragmentInput& in) {
    // The table's width is its last column edge; an empty edge list counts as zero width. The line
    // index is left for emit to set once the placeholder exists.
    const double total = in.edges.empty() ? 0.0 : in.edges.back();
    TableFrag frag;
    frag.table = in.table->id;
    frag.position = in.position;
    frag.column = static_cast<std::uint32_t>(in.column);
    frag.first = in.first;
    frag.last = in.last;
    frag.box = Rect{in.left, in.top, in.left + total, in.bottom};
    return frag;
}

}  // namespace table_detail

using namespace table_detail;

namespace table_detail {

// The fill a cell shows, on a placed cell or a row's cell: its own, else the
// table's alternating fill where the cell lies in a body row.
template <class Shown>
void set_shown_fill(Shown& placed, const FragmentGrid& grid, const Cell& cell, std::size_t row, std::size_t c) {
    const Table& t = grid.t;
    // If neither branch applies, the fill members keep their defaults. The row passed is the
    // table's row number, so alternation does not restart with each fragment.
    if (cell.fill != velmora_doc::table::no_fill()) {
        placed.fill = cell.fill;
        placed.fill_tint = cell.fill_tint;
    } else if (grid.is_body(row) && (t.options.alt_rows || t.options.alt_cols)) {
        if (auto alt = t.alternating_fill(row, c)) {
            placed.fill = alt->first;
            placed.fill_tint = alt->second;
        }
    }
}

// The cells of a row set relative to its top, when every slot of the row
// holds its own cell, none spanning rows or columns, and none is overset at
// the row's place; none otherwise.
std::shared_ptr<const RowCells> relative_row(const FragmentGrid& grid, const PlacedRow& pr) {
    const FragmentInput& in = grid.in;
    const std::size_t ncols = grid.ncols;
    // The loop below reads in.edges[c + 1] for the last column, hence one edge more than there are
    // columns.
    if (pr.row >= in.heights.size() || in.edges.size() != ncols + 1) return nullptr;
    for (std::size_t c = 0; c < ncols; ++c) {
        const std::size_t index = pr.row * ncols + c;
        // An owner other than the slot itself means a cell from elsewhere covers it. Returning
        // null sends the row to placed_row, which handles spans by absolute position.
        if (index >= in.owners.size() || in.owners[index] != Slot{pr.row, c}) return nullptr;
        const Cell& cell = input_cell(in, {pr.row, c});
        if (cell.row_span > 1 || cell.col_span > 1) return nullptr;
    }
    auto row = std::make_shared<RowCells>();
    row->relative = true;
    row->height = in.heights[pr.row];
    row->total = grid.total;
    row->rtl = grid.rtl;
    row->cells.reserve(ncols);
    const double y0 = pr.top;
    const double y1 = y0 + row->height;
    double least_room = 0.0;
    for (std::size_t c = 0; c < ncols; ++c) {
        const std::size_t index = pr.row * ncols + c;
        const Cell& cell = input_cell(in, {pr.row, c});
        const CellZavedu* layout = index < in.layouts.size() ? in.layouts[index].get() : nullptr;
        // Overset text needs the cutting that only placed_row does, so a single such cell gives up
        // the relative form for the whole row.
        if (layout && layout->story && layout->story->overset_at.has_value()) return nullptr;
        RowCell placed;
        placed.height = layout ? layout->height : 0.0;
        placed.inset_top = cell.insets[0];
        placed.inset_bottom = cell.insets[2];
        placed.inset_left = cell.insets[1];
        placed.inset_right = cell.insets[3];
        placed.vj = cell.vj;
        const CellRise rise = cell_rise(y0, y1, placed.inset_top, placed.inset_bottom, placed.height, placed.vj);
        if (rise.free < -0.01) return nullptr;
        // Worked out from the row's height alone, free of the rounding that y0 brings into
        // rise.free. It is never above 0: a row 30 high with insets of 4 and text 20 high has 2 to
        // spare and leaves 0, while text 22.005 high gives about -0.005.
        least_room = std::min(least_room, row->height - placed.inset_bottom - placed.inset_top - placed.height);
        set_shown_fill(placed, grid, cell, pr.row, c);
        if (layout && layout->story) placed.story = layout->story;
        placed.graphic = cell.graphic;
        placed.text =
            layout && layout->text ? layout->text : std::make_shared<const std::string>(cell.text.text.str());
        placed.column = c;
        // These edges are not mirrored; the row's rtl and total hold what is needed to turn them
        // into page positions.
        placed.edge0 = in.edges[c];
        placed.edge1 = in.edges[c + 1];
        row->cells.push_back(std::move(placed));
    }
    row->least_room = least_room;
    return row;
}

// The cells of a row as placed where it stands.
std::shared_ptr<const RowCells> placed_row(const FragmentGrid& grid, const PlacedRow& pr) {
    const FragmentInput& in = grid.in;
    const std::size_t ncols = grid.ncols, nrows = grid.nrows;
    auto row = std::make_shared<RowCells>();
    for (std::size_t c = 0; c < ncols; ++c) {
        const std::size_t index = pr.row * ncols + c;
        // Slots covered by another cell are skipped, so a row can hold fewer placed cells than the
        // table has columns.
        if (index >= in.owners.size() || in.owners[index] != Slot{pr.row, c}) continue;
        const Cell& cell = input_cell(in, {pr.row, c});
        // A span of 0 counts as 1, and one running off the table is cut at its edge: column 2 with
        // a span of 5 in a table of 4 columns ends at edge 4.
        const std::size_t e = std::min<std::size_t>(c + std::max<std::uint32_t>(cell.col_span, 1), ncols);
        const auto [x0, x1] = grid.x_range(c, e);
        const double y0 = pr.top;
        const std::size_t last_row =
            std::min<std::size_t>(pr.row + std::max<std::uint32_t>(cell.row_span, 1) - 1, nrows - 1);
        // Starts as the bottom of the cell's first row and moves down only when the span's last
        // row is found in this fragment. A cell in row 3 spanning 2 rows ends with row 4.
        double y1 = y0 + in.heights[pr.row];
        // A cell spanning rows ends with its last row (a fragment holds each row once).
        if (last_row != pr.row)
            for (const PlacedRow& other : in.rows)
                if (other.row == last_row) y1 = other.top + in.heights[last_row];
        PlacedCell placed;
        set_shown_fill(placed, grid, cell, pr.row, c);
        const CellZavedu* layout = index < in.layouts.size() ? in.layouts[index].get() : nullptr;
        const CellRise rise =
            cell_rise(y0, y1, cell.insets[0], cell.insets[2], layout ? layout->height : 0.0, cell.vj);
        const Rect content{x0 + cell.insets[1], rise.top, x1 - cell.insets[3], rise.bottom};
        const double free = rise.free;
        placed.text_origin = Point{content.x0, rise.origin};
        // A cell is overset either because its text is taller than the room left or because its
        // story had already run out of space when composed.
        placed.overset = free < -0.01 || (layout && layout->story && layout->story->overset_at.has_value());
        if (layout && layout->story) {
            // Cut to the height between the insets: a row 40 high with insets of 4 leaves a room
            // of 32. Text that fits shares the layout's story without a copy.
            placed.story = placed.overset && !layout->story->frames.empty()
                               ? cut_story(*layout, content.y1 - content.y0)
                               : layout->story;
        }
        placed.graphic = cell.graphic;
        placed.text = layout && layout->text ? layout->text
                                             : std::make_shared<const std::string>(cell.text.text.str());
        placed.row = pr.row;
        placed.column = c;
        placed.cell_box = Rect{x0, y0, x1, y1};
        placed.content_box = content;
        placed.repeated = pr.repeated;
        row->placed.push_back(std::move(placed));
    }
    return row;
}

}  // namespace table_detail

void emit(const FragmentInput& in, std::vector<FrameText>& frames) {
    // Must come before the grid is built, because FragmentGrid dereferences the table. Nothing is
    // added to frames in this case.
    if (in.frame >= frames.size() || in.table == nullptr) return;
    const FragmentGrid grid(in);

    TableFrag frag = fragment_head(in);

    // Cells whose first row is in the fragment, row by row.
    std::vector<FragRow> rows;
    rows.reserve(in.rows.size());
    for (const PlacedRow& pr : in.rows) {
        // The relative form is tried first; null means that a span, overset text or missing data
        // calls for absolute cells.
        std::shared_ptr<const RowCells> cells = relative_row(grid, pr);
        if (!cells) cells = placed_row(grid, pr);
        rows.push_back(FragRow{std::move(cells), pr.top, pr.row, pr.repeated});
    }
    frag.cells = FragCells(std::move(rows), in.left);

    frag.strokes = grid_strokes(in);

    FrameText& frame = frames[in.frame];
    frame.lines.push_back(placeholder_line(in));
    // Taken right after the push, so that it names the placeholder line. cut_story uses this index
    // to drop a nested table together with its line.
    frag.line = frame.lines.size() - 1;
    frame.tables.push_back(std::move(frag));
}

// Finds the cell under a point in frame coordinates and, through hit, the text position within it.
// Returns none when no cell's box holds the point.
std::optional<CellHit> hit_cell_with(const ComposedStory& story, std::size_t frame, const TextHit& hit, double x,
                                     double y) {
    if (frame >= story.frames.size()) return std::nullopt;
    // Left and top edges count as inside, right and bottom edges do not, so a point on the border
    // between two neighbouring cells belongs to just one of them.
    const auto inside = [&](const Rect& r) { return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1; };
    for (const TableFrag& frag : story.frames[frame].tables) {
        if (!inside(frag.box)) continue;
        for (const PlacedCell& cell : frag.cells) {
            if (!inside(cell.cell_box)) continue;
            std::optional<std::size_t> at;
            // The cell's story has its own coordinates, so the point is shifted by the text
            // origin. A cell without a story, or a hit that finds nothing, gives position 0.
            if (cell.story) at = hit(*cell.story, 0, x - cell.text_origin.x, y - cell.text_origin.y);
            return CellHit{frag.table, cell.row, cell.column, at.value_or(0)};
        }
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, PlacedCell>> find_cell(const ComposedStory& story, std::uint64_t table,
                                                            std::uint64_t row, std::uint64_t column) {
    // First repeated copy seen, returned only when the search finds no original. For a header row
    // whose original stands in frame 0 and whose copies stand in frames 1 and 2, the result is
    // frame 0.
    std::optional<std::pair<std::size_t, PlacedCell>> repeated;
    for (std::size_t f = 0; f < story.frames.size(); ++f)
        for (const TableFrag& frag : story.frames[f].tables) {
            if (frag.table != table) continue;
            const FragRows rows = frag.cells.rows();
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const RowAt at = rows[r];
                // Once a repeated copy is held, another one cannot improve the answer, so only
                // original rows are still searched.
                if (at.row != row || (repeated && at.repeated)) continue;
                for (std::size_t k = 0; k < at.cells->size(); ++k) {
                    PlacedCell cell = frag.cells.cell(r, k);
                    if (cell.column != column) continue;
                    if (!cell.repeated) return std::pair{f, std::move(cell)};
                    if (!repeated) repeated = std::pair{f, std::move(cell)};
                }
            }
        }
    return repeated;
}

namespace table_detail {

// Emits a fragment, or takes the one the last placement emitted at the same
// turn when it was built from the same things (table_keep.cpp).
void emit_or_keep(const FragmentInput& in, std::vector<FrameText>& frames, const FragmentMemo& memo);

// The column a table's rows go into at the cursor: its sides, top and bottom, and
// where the table may start (below a spanning paragraph), its bottom lowered to
// the limits the cursor and the caller set.
struct TableColumnBox {
    double x0, x1, top, bottom, start;
};
TableColumnBox table_column_box(const Cursor& cursor, std::span<const FrameSpec> specs,
                                std::span<const std::vector<Rect>> columns, const BottomLimit& bottom_limit) {
    const auto& cols = columns[cursor.frame];
    // A frame without columns uses its whole area, and a cursor past the last column uses the last
    // one.
    const Rect r = cols.empty() ? specs[cursor.frame].area : cols[std::min(cursor.column, cols.size() - 1)];
    TableColumnBox box{r.x0, r.x1, r.y0, r.y1, r.y0};
    // The start is held within the column, so a spanning paragraph reaching below it leaves an
    // empty box and not one of negative height.
    if (cursor.span_start) box.start = std::clamp(cursor.span_start->bottom, r.y0, std::max(r.y0, r.y1));
    if (cursor.limits)
        for (const auto& [key, value] : *cursor.limits)
            if (key == SpanKey{cursor.frame, cursor.section_para} && std::isfinite(value))
                box.bottom = std::max(std::min(box.bottom, value), box.start);
    if (bottom_limit)
        if (const auto limit = bottom_limit(cursor.frame, cursor.column))
            box.bottom = std::max(std::min(box.bottom, *limit), box.start);
    return box;
}

// The edges of a table's columns (from 0), their widths scaled down to fit a
// column `width` wide less the paragraph's indents, and how far from the
// column's left the table starts by the paragraph's alignment.
std::pair<std::vector<double>, double> table_fitted_edges(const Table& t, const velmora_doc::attrs::ParaProps& props,
                                                          double width) {
    // At least 1 wide, so indents that use up the column cannot produce zero or negative widths
    // when scaling.
    const double available = std::max(width - props.left_indent - props.right_indent, 1.0);
    std::vector<double> widths;
    double total = 0.0;
    for (const auto& c : t.columns) {
        widths.push_back(c.width);
        total += c.width;
    }
    // Tables are only shrunk, never stretched. Widths 150 and 250 in 200 available become 75 and
    // 125, with edges 0, 75 and 200. The total is summed again so that the alignment below uses
    // the scaled widths.
    if (total > 0 && total > available) {
        for (double& w : widths) w *= available / total;
        total = 0.0;
        for (double w : widths) total += w;
    }
    using velmora_doc::attrs::Align;
    double offset = 0.0;
    if (props.align == Align::Center || props.align == Align::CenterJustified) offset = (available - total) * 0.5;
    else if (props.align == Align::Right || props.align == Align::RightJustified) offset = available - total;
    // Rounding can leave the scaled total slightly above the space available; the clamp keeps the
    // table from starting left of the indent.
    offset = std::max(offset, 0.0);
    // Gives one edge more than there are columns, starting at 0, as grid_strokes and relative_row
    // expect.
    std::vector<double> edges{0.0};
    for (double w : widths) edges.push_back(edges.back() + w);
    return {std::move(edges), props.left_indent + offset};
}

}  // namespace table_detail

// Returns true with the cursor set below the table. Returns false for an empty grid, for a cursor
// past the frames, when the frames run out, or when a group is too tall for a fresh column.
// Fragments emitted before a failure stay in composed.
bool place_table(const velmora_doc::Document& doc, const Table& t, std::size_t position, std::size_t para,
                 const velmora_doc::attrs::ParaProps& props, const ComposeOptions& options,
                 std::span<const FrameSpec> specs, std::span<const std::vector<Rect>> columns, Cursor& cursor,
                 ComposedStory& composed, velmora_fonts::fontdb::FontDb& db, const RowsSource& rows_from,
                 const BottomLimit& bottom_limit, const FragmentMemo& fragments) {
    const std::size_t nrows = t.rows.size(), ncols = t.columns.size();
    if (cursor.frame >= specs.size() || cursor.frame >= composed.frames.size() || nrows == 0 || ncols == 0)
        return false;

    // Reads the cursor by reference, so calling it again after the cursor moves gives the new
    // column's box.
    const auto box_of = [&] { return table_column_box(cursor, specs, columns, bottom_limit); };
    TableColumnBox box = box_of();

    // Widths, fitted into the column once.
    const auto [edges, left_in_column] = table_fitted_edges(t, props, box.x1 - box.x0);

    // Cell texts, owners, row heights and row groups.
    const bool vertical = specs[cursor.frame].vertical;
    // The references below point into these lists, so this pointer must live until the end of the
    // function. Row heights depend on the edges, which is why both are made once and reused in
    // later columns, whatever their width.
    const std::shared_ptr<const TableRows> made =
        rows_from ? rows_from(edges, vertical)
                  : table_rows(doc, base::Shared<Table>(t), edges, vertical, options, db, nullptr);
    const TableRows& lists = *made;
    // The record for the next placement is reset before any fragment is emitted. The row count is
    // stored only when rows alternate their fill, and is 0 otherwise.
    if (fragments.after)
        *fragments.after =
            KeptFragments{t.id, ncols, lists.header, lists.footer, t.options.alt_rows ? nrows : 0, t.options, {}, 0,
                          lists.serial};
    const CellLayouts& layouts = lists.layouts;
    const std::vector<Slot>& owners = lists.owners;
    const std::vector<const Cell*>& slot = lists.cells;
    const std::vector<double>& heights = lists.heights;
    const std::vector<std::size_t>& group_end = lists.group_end;

    const std::size_t header = lists.header, footer = lists.footer;
    const std::size_t body_end = nrows - footer;
    // Footer height is held back by the fits test below, so that footer rows can follow the last
    // body group placed in a column.
    double footer_height = 0.0;
    for (std::size_t r = body_end; r < nrows; ++r) footer_height += heights[r];

    // Below earlier content the table adds that line's descent, the pending space and its own
    // space before: 200 + 3 + 6 + 10 starts it at 219. At the head of a column the space before is
    // dropped.
    double y = cursor.started ? cursor.y + cursor.descent + cursor.pending_space + t.options.space_before : box.start;
    double fragment_top = y;
    bool first_fragment = true;
    bool emitted = false;
    std::vector<PlacedRow> rows;
    std::size_t body_rows = 0;
    // Reads the current rows, y, box and cursor, so it must be called after the fragment's last
    // rows are placed and before to_next_column changes them.
    const auto fragment_input = [&](bool last) {
        FragmentInput in;
        in.table = &t;
        in.position = position;
        in.para = para;
        in.rows = rows;
        in.heights = heights;
        in.left = box.x0 + left_in_column;
        in.edges = edges;
        in.top = fragment_top;
        in.bottom = y;
        in.column_x0 = box.x0;
        in.column_x1 = box.x1;
        in.first = first_fragment;
        in.last = last;
        in.layouts = layouts;
        in.owners = owners;
        in.cells = slot;
        in.ids = lists.ids;
        in.frame = cursor.frame;
        in.column = cursor.column;
        return in;
    };
    const auto place_rows = [&](std::size_t from, std::size_t to, bool repeated) {
        for (std::size_t r = from; r < to; ++r) {
            rows.push_back({r, y, repeated});
            y += heights[r];
        }
    };

    // The rows of a group from r, and their height.
    const auto group_from = [&](std::size_t r) {
        // A group stops at the footer and holds at least the row r itself, which guarantees that
        // the main loop advances. With a group end of 8 and body_end 7, a group from row 5 covers
        // rows 5 and 6.
        const std::size_t end = std::max(std::min(group_end[r], body_end), r + 1);
        double R = 0.0;
        for (std::size_t k = r; k < end; ++k) R += heights[k];
        return std::pair{end, R};
    };
    // Goes on to the next column, with the header rows that start it; false when the frames ran out.
    const auto to_next_column = [&] {
        cursor.next_column(columns);
        if (cursor.frame >= specs.size() || cursor.frame >= composed.frames.size()) return false;
        box = box_of();
        // Also drops header rows that were placed in the column being left but never emitted, so a
        // header is not stranded without body rows.
        rows.clear();
        body_rows = 0;
        y = box.start;
        fragment_top = y;
        // Until a fragment has been emitted, the header moved here is still the original and is
        // not marked as repeated. find_cell depends on that mark to prefer originals.
        if (!emitted) place_rows(0, header, false);
        else if (t.options.repeat_header && header > 0) place_rows(0, header, true);
        return true;
    };

    place_rows(0, header, false);
    for (std::size_t r = header; r < body_end;) {
        // A fragment of the last placement starting here with rows that did
        // not change, whose rows all fit and which breaks where it broke then,
        // is taken whole.
        if (body_rows == 0 && fragments.before && fragments.after)
            if (const auto same = unchanged_fragment(fragment_input(false), fragments, lists, r);
                same && std::min(group_end[same->end - 1], body_end) <= same->end) {
                // Height of the group after the kept fragment, needed to tell whether the break
                // would still fall in the same place.
                const double next = group_from(same->end).second;
                // The kept rows must fit and the next group must not. With a kept bottom of 300, a
                // next group of 40 and a footer of 20, the column's bottom has to lie between
                // about 320 and 360; at 360 another group would fit and the fragment has to be
                // built anew.
                if (box.bottom + 0.01 >= same->bottom + footer_height &&
                    box.bottom + 0.01 < same->bottom + next + footer_height) {
                    take_unchanged(*same, cursor.frame, composed.frames, fragments);
                    emitted = true;
                    first_fragment = false;
                    r = same->end;
                    if (!to_next_column()) return false;
                    continue;
                }
            }
        const auto [end, R] = group_from(r);
        const bool fits = box.bottom + 0.01 >= y + R + footer_height;
        // The fragment starts at the head of a column with nothing set above it, so moving on
        // would gain no room.
        const bool fresh = std::abs(fragment_top - box.start) <= 1e-6 && !cursor.started;
        if (fits || (body_rows == 0 && fresh)) {
            // Fails only when the group itself is too tall. One that fits without the footer is
            // still placed: with bottom 500, y 100, a group of 390 and a footer of 20, it ends at
            // 490.
            if (!fits && body_rows == 0 && fresh && box.bottom + 0.01 < y + R) return false;
            place_rows(r, end, false);
            body_rows += end - r;
            r = end;
            continue;
        }
        // Without body rows nothing is emitted here; the header is set again in the next column
        // instead.
        if (body_rows > 0) {
            // Placed before the fragment is emitted, since y then includes the footer and becomes
            // the fragment's bottom.
            if (t.options.repeat_footer && footer > 0) place_rows(body_end, nrows, true);
            emit_or_keep(fragment_input(false), composed.frames, fragments);
            emitted = true;
            first_fragment = false;
        }
        if (!to_next_column()) return false;
    }
    // The original footer closes the last fragment and is not marked as repeated, even if copies
    // ended earlier ones. A table with no body rows skips the loop and arrives here with its
    // header alone.
    place_rows(body_end, nrows, false);
    emit_or_keep(fragment_input(true), composed.frames, fragments);
    cursor.started = true;
    cursor.y = y;
    // Y already is the table's bottom edge, so no descent is left to add; the space after is left
    // pending for whatever follows.
    cursor.descent = 0.0;
    cursor.leading_offset = 0.0;
    cursor.pending_space = t.options.space_after;
    return true;
}

}  // namespace velmora_compose::table
