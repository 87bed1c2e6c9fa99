// What the composition run keeps beside its cursor for the decisions that go
// past one line: keeps and their rewinds, spanning and split paragraphs and
// the balancing of the columns above them, tables and footnotes in the flow,
// the decorations drawn with each paragraph, and the finishing of the frames.
// The run calls these at fixed points of its paragraph loop (flow.cpp) and
// of the setting of each paragraph's lines (para_set.cpp); the functions here
// never set lines themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "compose/flow/compose_options.hpp"
#include "compose/flow/cursor.hpp"
#include "compose/flow/notes.hpp"
#include "compose/flow/para_prep.hpp"
#include "compose/flow/table_place.hpp"
#include "compose/flow/table_place_rows.hpp"
#include "doc/attrs/para_props.hpp"
#include "doc/style/styles.hpp"

namespace velmora_compose::flow {

using velmora_doc::attrs::ParaProps;

// A bisection of a column-bottom limit.
struct Balance {
    double lo = 0.0;
    double hi = 0.0;
    double tried = 0.0;
    int steps = 0;
    bool final_try = false;  // the attempt in hand is hi itself
};

// A line that did not fit (or had to move on): what the keep rules look at.
struct NoFitEvent {
    std::size_t placed = 0;        // L: the paragraph's lines so far
    std::size_t column_lines = 0;  // E: of them, in the current column
    std::size_t remaining = 0;     // R: still to place, this one included
    std::size_t frame = 0;
    std::size_t column = 0;
    bool at_top = false;  // the paragraph started at the top of its first column
    bool split_lines = false;  // an open split section holds a line

    friend bool operator==(const NoFitEvent&, const NoFitEvent&) = default;
};

// The notes that count for a paragraph's fit where it starts: those placed in
// its frame (from its column on, or all with spanning notes) with their
// numbers, and the span heights of its frame and later ones.
struct NotesKey {
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::uint32_t>> placed;  // index, frame, column, number
    std::vector<std::pair<std::size_t, double>> span_heights;
    friend bool operator==(const NotesKey&, const NotesKey&) = default;
};

// What a paragraph's placement depended on beyond its start cursor, and what
// it added to the notes: checked and replayed when the placement is reused.
struct Recorded {
    std::optional<std::size_t> break_after;  // the keep break limit it was set with
    std::vector<NoFitEvent> events;          // where keep rules were asked and declined
    NotesKey notes;
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> notes_added;  // index, frame, column
    std::vector<std::pair<std::size_t, PlacedObject>> objects;  // by the paragraph's n-th line
};

// Kept by a story's memo between compositions: the row lists of tables and
// composed notes.
struct Memo {
    struct TableEntry {
        std::shared_ptr<table::TableRows> rows;  // of one table version, width and direction
        std::uint64_t used = 0;
    };
    std::vector<TableEntry> tables;
    // The fragments of each table's last placement, with the table version
    // whose cells their keys point to, and those of the placement before it.
    struct FragmentEntry {
        base::Shared<velmora_doc::table::Table> table;
        std::shared_ptr<const table::KeptFragments> kept;
        std::uint64_t used = 0;
        std::shared_ptr<const table::KeptFragments> earlier;
    };
    std::vector<FragmentEntry> fragments;
    notes::NoteCache notes;
    std::uint64_t generation = 0;

    void clear() {
        tables.clear();
        fragments.clear();
        notes.clear();
    }
    // Drops what the run with `generation` did not use.
    void forget_unused(std::uint64_t generation);
};

// A rewind asked for by a keep rule: to paragraph `to`.
struct KeepRewind {
    std::size_t to = 0;
    std::optional<std::size_t> break_after;  // set on `to` when present
    bool flag = false;                       // `to` starts in the next column
};

// The lines a decoration's top and bottom edges follow when lines move, and
// whether it is shading (drawn beneath everything else of its frame).
struct DecoTie {
    std::size_t top_line = 0;
    std::size_t bottom_line = 0;
    bool shading = false;
};

struct Ctx {
    const velmora_doc::Document& doc;
    const velmora_doc::story::Story& story;
    std::span<const FrameSpec> specs;
    const std::vector<std::vector<velmora_geom::Rect>>& columns;
    ComposedStory& composed;
    Cursor& cursor;
    std::vector<ParaInfo>& infos;
    const std::vector<std::shared_ptr<const velmora_doc::styles::ParaResolution>>& props;
    const std::vector<std::pair<std::size_t, std::size_t>>& ranges;
    const std::string& text;
    const ComposeOptions& options;
    velmora_fonts::fontdb::FontDb& db;

    KeepState keeps;
    std::size_t keep_rewinds = 0;
    std::size_t pass = 0;  // span-balancing rewinds
    std::size_t span_budget = 0;
    std::size_t split_budget = 0;
    std::size_t split_rewinds = 0;
    std::map<SpanKey, Balance> span_balance;
    std::optional<SpanKey> span_pending;
    std::map<SplitKey, Balance> split_balance;
    std::optional<SplitKey> split_pending;
    std::optional<std::size_t> rewind_to;  // asked for; the run carries it out
    std::vector<std::vector<DecoTie>> deco_lines;  // per frame, one per deco
    std::vector<std::pair<std::size_t, std::size_t>> para_lines;  // (frame, line) of the paragraph in hand
    std::unique_ptr<notes::Notes> notes;
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> notes_added;  // by the paragraph in hand
    std::vector<std::pair<std::size_t, PlacedObject>> objects_added;  // by the paragraph in hand, per its n-th line
    std::vector<std::size_t> object_marks;  // offsets of the anchored-object markers of the story
    std::vector<bool> finish_changed;  // per frame: whether finishing moved or marked its lines
    Memo* memo = nullptr;

    Ctx(const velmora_doc::Document& d, const velmora_doc::story::Story& s, std::span<const FrameSpec> sp,
        const std::vector<std::vector<velmora_geom::Rect>>& c, ComposedStory& cs, Cursor& cu,
        std::vector<ParaInfo>& in,
        const std::vector<std::shared_ptr<const velmora_doc::styles::ParaResolution>>& pr,
        const std::vector<std::pair<std::size_t, std::size_t>>& ra, const std::string& t, const ComposeOptions& o,
        velmora_fonts::fontdb::FontDb& fdb);
    ~Ctx();
    Ctx(const Ctx&) = delete;
    Ctx& operator=(const Ctx&) = delete;
};

[[nodiscard]] bool is_spanning(const ParaProps& props);
[[nodiscard]] bool is_split(const ParaProps& props);
[[nodiscard]] bool is_table_para(const Ctx& ctx, std::size_t p);

// The room one segment of lines gets: its horizontal extent (column, union of
// spanned columns or sub-column) and the top and bottom its lines use.
struct Segment {
    velmora_geom::Rect rect;
    double top = 0.0;
    double bottom = 0.0;
};
[[nodiscard]] Segment segment(const Ctx& ctx, const ParaProps& props);

// Sub-column `i` of `n` in the horizontal range [x0, x1].
[[nodiscard]] std::pair<double, double> sub_column(double x0, double x1, std::size_t n, double inside, double outside,
                                                   std::size_t i);

// Set-up: the balancing budgets and the keep state for `paragraphs`.
void set_up(Ctx& ctx, std::size_t paragraphs, Memo* memo);

// What a placement of paragraph p starting now will depend on (taken before it is set).
[[nodiscard]] NotesKey notes_key(const Ctx& ctx);
// Whether a remembered placement of paragraph p still holds here.
[[nodiscard]] bool still_valid(const Ctx& ctx, std::size_t p, const ParaProps& props, const Recorded& recorded,
                               const NotesKey& key);
// Replays what a reused placement added to the notes.
void replay(Ctx& ctx, const Recorded& recorded);

// Before paragraph p's first line: breaks before it, keep flags, its start
// setting, space before, spanning and split sections. May ask for a rewind
// (column balancing).
void para_start(Ctx& ctx, std::size_t p, const ParaProps& props);
// A span-balancing attempt that ran past its frame is given up or bisected
// further (a rewind); true when it did so.
bool balance_overrun(Ctx& ctx);
// At a paragraph's start: whether the pending attempt has already run past its frame.
bool balance_overrun_at_start(Ctx& ctx);

// Outside split sections, whether the paragraph's break limit sends the coming line on.
[[nodiscard]] bool break_limit_reached(const Ctx& ctx, std::size_t p, std::size_t placed, std::size_t column_lines);

// What happens when a line does not fit.
enum class NoFit : std::uint8_t { MoveOn, SubColumn, Rewind };
NoFit no_fit(Ctx& ctx, std::size_t p, const ParaProps& props, const NoFitEvent& event, bool forced);
// The keep rule that would act on an event, without acting (also used to
// check that a remembered placement is still valid).
[[nodiscard]] std::optional<KeepRewind> keep_rule(const Ctx& ctx, std::size_t p, const ParaProps& props,
                                                  const NoFitEvent& event);
// Moves the cursor for a break character ending a line inside a paragraph.
void move_for_break(Ctx& ctx, char32_t mark, const ParaProps& props);
// Moves on to the next column or frame after a line that did not fit.
void move_on(Ctx& ctx, const ParaProps& props);

// A paragraph holding a table: moved to where it starts and its table placed.
enum class TableOutcome : std::uint8_t { Placed, Overset };
TableOutcome table_para(Ctx& ctx, std::size_t p, const ParaProps& props);

// The anchored objects of paragraph p for its preparation.
void object_marks(Ctx& ctx, std::size_t p, std::vector<ObjectMark>& out);
// The anchored objects riding on the line just placed.
void objects_of_line(Ctx& ctx, std::span<const shape::Glyph> items, std::int64_t shift, double font_size);
// Positions of the anchored objects, once the lines stand where they end up.
void position_objects(Ctx& ctx);

// After a line of paragraph p was appended to the current frame.
void line_placed(Ctx& ctx, std::size_t p);

// After paragraph p placed its lines: rules, shading and borders, the span
// section below a spanning paragraph, the end of a split section.
void para_end(Ctx& ctx, std::size_t p, const ParaProps& props);

// The rules, shading and borders of paragraph p once its lines are placed.
// A paragraph cut off by the end of the thread gets its shading and borders only.
void para_decorations(Ctx& ctx, std::size_t p, const ParaProps& props, bool boxes_only = false);

// Carries out a rewind that was asked for: returns the paragraph to go on from.
struct RewindInputs {
    std::span<const std::optional<Snapshot>> snapshots;
    std::uint32_t& list_number;
};
std::size_t do_rewind(Ctx& ctx, const RewindInputs& in);

// Finishing of the frames after the paragraph loop (without the text ranges,
// which the run works out itself first).
void finish(Ctx& ctx);

// Marks the lines of paragraphs whose keeps are not met.
void mark_keep_violations(Ctx& ctx);

}  // namespace velmora_compose::flow

namespace velmora_compose::run_detail {

// Whether the frame's baseline grid applies to a line of a paragraph.
[[nodiscard]] inline bool grid_applies(const FrameSpec& spec, const velmora_doc::attrs::ParaProps& props,
                                       bool first_line) {
    using velmora_doc::attrs::GridAlign;
    return spec.baseline_grid && spec.baseline_grid->second > 0 &&
           (props.grid_align == GridAlign::AllLines || (props.grid_align == GridAlign::FirstLineOnly && first_line));
}

}  // namespace velmora_compose::run_detail
