// Tables in the flow: a story's table placed from the composition cursor down
// its columns and frames, split between columns at row groups with repeated
// header and footer rows, each column's share built into a table fragment
// (placed cells with their fills and texts, merged stroke segments in
// priority order) inside the frame's composed text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/flow/compose_options.hpp"
#include "compose/flow/frame_spec.hpp"
#include "compose/flow/cursor.hpp"
#include "compose/flow/table_cell.hpp"
#include "doc/attrs/para_props.hpp"
#include "doc/story/table.hpp"

namespace velmora_compose::table {

// A row of a fragment.
struct PlacedRow {
    std::size_t row = 0;
    double top = 0.0;
    bool repeated = false;
};

// Whose stroke a boundary piece draws.
enum class ChoiceKind : std::uint8_t { None, CellSide, Alternating };

struct StrokeChoice {
    const velmora_doc::table::CellStroke* stroke = nullptr;
    std::int32_t priority = 0;
    ChoiceKind kind = ChoiceKind::None;
    std::size_t side = 0;
    velmora_doc::table::Slot owner{};
};

struct MergeState {
    ChoiceKind kind = ChoiceKind::None;
    std::size_t side = 0;
    velmora_doc::table::Slot owner{};
};

// A stroke segment with its priority, while a fragment is built.
using RankedSeg = std::pair<StrokeSeg, std::int32_t>;

// Appends a boundary piece from `from` to `to`, or extends the last segment.
void push_boundary_stroke(std::vector<RankedSeg>& segs, std::optional<MergeState>& state, const StrokeChoice& choice,
                          velmora_geom::Point from, velmora_geom::Point to);

// One column's share of a table.
struct FragmentInput {
    const velmora_doc::table::Table* table = nullptr;
    std::size_t position = 0;  // of the table's marker
    std::size_t para = 0;
    std::span<const PlacedRow> rows;
    std::span<const double> heights;  // every row's height
    double left = 0.0;
    std::span<const double> edges;  // running column edges, from 0
    double top = 0.0;
    double bottom = 0.0;
    double column_x0 = 0.0;
    double column_x1 = 0.0;
    bool first = false;
    bool last = false;
    std::span<const std::shared_ptr<const CellZavedu>> layouts;  // per grid slot
    std::span<const velmora_doc::table::Slot> owners;     // per grid slot
    std::span<const velmora_doc::table::Cell* const> cells;  // per grid slot when given: its cell
    std::span<const std::uint64_t> ids;  // per row when given: what it shows (TableRows::ids)
    std::size_t frame = 0;
    std::size_t column = 0;
};

// Builds the fragment and appends its placeholder line and the fragment to the frame.
void emit(const FragmentInput& in, std::vector<FrameText>& frames);

// Per slot: the composed text of the cell it owns, handed on to the lists of
// later versions of the table that keep the cell.

struct TableRows;

// What a fragment was built from: where it stands, and for each of its rows
// what the row shows (its identity in the table's row lists), its index and
// whether it is a repeated copy. Equal keys within a table whose table-wide
// values (KeptFragments) are equal give equal fragments; keys that differ
// only in the rows' indices give fragments that differ only in the placed
// cells' row numbers.
struct FragmentKey {
    struct KeyRow {
        std::uint64_t id = 0;
        std::size_t index = 0;
        bool repeated = false;
        bool body = false;  // between the header and the footer rows
        friend bool operator==(const KeyRow&, const KeyRow&) = default;
    };
    std::size_t frame = 0;
    std::size_t column = 0;
    std::size_t position = 0;
    std::size_t para = 0;
    double left = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    double column_x0 = 0.0;
    double column_x1 = 0.0;
    bool first = false;
    bool last = false;
    std::vector<double> edges;
    std::vector<KeyRow> rows;
    friend bool operator==(const FragmentKey&, const FragmentKey&) = default;
};

// A row of a kept fragment, as setting it again at another top reads it.
struct KeptRow {
    double top = 0.0;
    double height = 0.0;
    // Its cells are set relative to its top (RowCells::relative): they can
    // be set at another top.
    bool movable = false;
    // Besides, every cell has the sides of a default cell: the row's strokes
    // follow from its place, its height and whether it is a body row.
    bool plain_sides = false;
    // Of a movable row, the least room its texts leave in their content boxes (RowCells::least_room).
    double least_room = -std::numeric_limits<double>::infinity();
};

// The most runs of other fragments' rows a fragment made of moved rows reads
// its rows through (FragCells::runs); one showing rows of more places keeps
// them in a list of its own.
inline constexpr std::size_t kMostRowRuns = 8;

// One fragment as a placement emitted it, with its rows as setting them
// again elsewhere reads them (empty when not worked out).
struct KeptFragment {
    FragmentKey key;
    Line line;
    TableFrag frag;
    std::vector<KeptRow> rows;  // per key row, as the fragment's rows
};

// The fragments one placement of a table emitted, in order, with the
// table-wide values they depended on besides their keys.
struct KeptFragments {
    std::uint64_t table = 0;
    std::size_t columns = 0;
    std::size_t header = 0;
    std::size_t footer = 0;
    std::size_t rows = 0;  // with alternating row fills, which count the body rows; else 0
    velmora_doc::table::TableOptions options;
    std::vector<std::shared_ptr<const KeptFragment>> fragments;
    std::uint64_t top_id = 0;  // the highest row identity the fragments show
    std::uint64_t lists = 0;   // the number of the row lists they were placed from (TableRows::serial)
};

// Where the rows of the last placement stood, found by their identities: read
// on from after the last row found (rows come in the order they stood), and
// else through a map of them all, made when first needed.
struct RowPlaces {
    std::uint32_t fragment = 0;  // where reading on starts
    std::uint32_t row = 0;
    bool made = false;
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> at;  // (id, repeated) → (fragment, row)
};

// The fragments of the table's last placement, to take those whose keys are
// unchanged, and where this placement's go; with `places`, fragments showing
// rows of the last placement at other tops are made from its cells. The
// fragments of the placement before the last one (`earlier`) are taken too
// where their keys are unchanged: an edit undone shows the rows it showed
// before the edit, at the same places.
struct FragmentMemo {
    const KeptFragments* before = nullptr;
    KeptFragments* after = nullptr;
    RowPlaces* places = nullptr;
    const KeptFragments* earlier = nullptr;
};

namespace table_detail {

// The fragment of the last placement at a placement's turn, taken whole
// without reading its rows: its body rows end at `end`, where they reach
// `bottom`; `top_id`, the highest identity of the rows it shows.
struct UnchangedFragment {
    std::shared_ptr<const KeptFragment> kept;
    std::size_t end = 0;
    double bottom = 0.0;
    std::uint64_t top_id = 0;
};

// The last placement's fragment at this placement's turn, when it starts
// where the fragment `in` starts (`in` holding the rows placed so far: the
// header rows, or none), with its body rows from `from`, and none of the
// rows it shows changed since, as `lists` tells (TableRows::made_from):
// where it breaks is for the caller to check. None otherwise.
[[nodiscard]] std::optional<UnchangedFragment> unchanged_fragment(const FragmentInput& in, const FragmentMemo& memo,
                                                                  const TableRows& lists, std::size_t from);
// Adds it to the frame and to the fragments kept for the next placement.
void take_unchanged(const UnchangedFragment& unchanged, std::size_t frame, std::vector<FrameText>& frames,
                    const FragmentMemo& memo);

}  // namespace table_detail

// Where place_table takes the table's row lists from when given: (edges, vertical) → lists.
using RowsSource = std::function<std::shared_ptr<const TableRows>(std::span<const double>, bool)>;

// The lowest y rows may reach in a column besides its bottom (room kept for footnotes): (frame, column) → y.
using BottomLimit = std::function<std::optional<double>(std::size_t, std::size_t)>;

namespace table_detail {

// Where a cell's content box and text stand in a row from y0 to y1, and the
// room its text leaves (below 0 when the text does not fit).
struct CellRise {
    double top = 0.0;
    double bottom = 0.0;
    double origin = 0.0;
    double free = 0.0;
};
[[nodiscard]] CellRise cell_rise(double y0, double y1, double inset_top, double inset_bottom, double height,
                                 velmora_doc::item::VerticalJustification vj);

// The parts of a fragment the placement builds: its own values, its grid's
// strokes and its placeholder line.
[[nodiscard]] TableFrag fragment_head(const FragmentInput& in);
[[nodiscard]] SharedList<StrokeSeg> grid_strokes(const FragmentInput& in);
[[nodiscard]] Line placeholder_line(const FragmentInput& in);

}  // namespace table_detail

// Places the table from the cursor; false when it does not fit in the frames
// left (fragments of earlier columns stay).
[[nodiscard]] bool place_table(const velmora_doc::Document& doc, const velmora_doc::table::Table& table,
                               std::size_t position, std::size_t para, const velmora_doc::attrs::ParaProps& props,
                               const ComposeOptions& options, std::span<const FrameSpec> specs,
                               std::span<const std::vector<velmora_geom::Rect>> columns, Cursor& cursor,
                               ComposedStory& composed, velmora_fonts::fontdb::FontDb& db,
                               const RowsSource& rows = {}, const BottomLimit& bottom_limit = {},
                               const FragmentMemo& fragments = {});

// A point inside a placed cell: the table, the cell's slot and the byte
// position in the cell's text that the caller's hit test found (0 for none).
struct CellHit {
    std::uint64_t table = 0;
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    std::size_t position = 0;
    friend bool operator==(const CellHit&, const CellHit&) = default;
};

// The caller's hit test on composed text: (composed story, frame index, x, y) → byte offset.
using TextHit = std::function<std::optional<std::size_t>(const ComposedStory&, std::size_t, double, double)>;

// The cell under a point of a frame (fragments, then cells, in order; half-open boxes).
[[nodiscard]] std::optional<CellHit> hit_cell_with(const ComposedStory& story, std::size_t frame, const TextHit& hit,
                                                   double x, double y);

// The placed cell showing (table, row, column) for a caret: the first that is
// not a repeated copy, else the first repeated one; with its frame index.
[[nodiscard]] std::optional<std::pair<std::size_t, PlacedCell>> find_cell(const ComposedStory& story,
                                                                         std::uint64_t table, std::uint64_t row,
                                                                         std::uint64_t column);

}  // namespace velmora_compose::table

namespace velmora_compose {

// The deepest nesting of compositions (table cells, footnotes, in each other):
// the story reader's own limit. A story nested deeper is set as overset.
inline constexpr std::size_t kMaxComposeNesting = velmora_doc::story::kMaxNesting;

}  // namespace velmora_compose
