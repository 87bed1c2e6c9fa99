// The composition cursor: where in the thread the next line goes (frame,
// column, how far down, what space is pending, an open span or split
// section), its movements between columns, frames and pages, the
// per-paragraph snapshots the run keeps, and going back to the start of an
// earlier paragraph.
//
// Decisions that compose ahead and then retry (keeps, column balancing) record
// a limit and rewind. Limits live in the run's two limit tables, shared
// copy-on-write lists: the cursor and the snapshots hold the version they saw,
// `set_limit` copies a table that someone else still holds before changing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "compose/flow/frame_spec.hpp"
#include "doc/attrs/para_enums.hpp"

namespace velmora_doc {
struct Document;
}

namespace velmora_compose {

// The start of a span section below the spanning paragraph above it.
struct SpanStart {
    double bottom = 0.0;  // baseline plus descent of the spanning paragraph's last line
    double baseline = 0.0;
    double descent = 0.0;
    double leading_offset = 0.0;
    double space_after = 0.0;

    friend bool operator==(const SpanStart&, const SpanStart&) = default;
};

// The cursor values a split section began with; each sub-column starts from them.
struct SplitSaved {
    bool started = false;
    double y = 0.0;
    double descent = 0.0;
    double leading_offset = 0.0;
    double pending_space = 0.0;

    friend bool operator==(const SplitSaved&, const SplitSaved&) = default;
};

// A split-column section in progress.
struct SplitState {
    // Absent: prepared, no line placed yet; present: running, the position in
    // the frame's lines of the section's first line.
    std::optional<std::size_t> state;
    SplitSaved saved;
    std::optional<double> top;  // the top of the split area; absent at the column's top
    std::size_t count = 0;
    double inside_gutter = 0.0;
    double outside_gutter = 0.0;
    std::size_t subcolumn = 0;
    std::size_t subcolumn_lines = 0;
    std::size_t lines = 0;
    std::size_t first_para = 0;

    friend bool operator==(const SplitState&, const SplitState&) = default;
};

// Span limits by (frame, first paragraph of the section); split limits by
// (frame, column, first paragraph of the section).
using SpanKey = std::pair<std::size_t, std::size_t>;
using SplitKey = std::tuple<std::size_t, std::size_t, std::size_t>;
template <class Key>
using LimitTable = std::shared_ptr<const std::vector<std::pair<Key, double>>>;

struct Cursor {
    bool started = false;  // the current column already holds a line
    double y = 0.0;        // baseline of the last line placed in the column
    std::optional<SpanStart> span_start;
    std::size_t section_para = 0;
    std::size_t section_line = 0;
    std::optional<SplitState> split;
    LimitTable<SpanKey> limits;
    LimitTable<SplitKey> split_limits;
    std::size_t frame = 0;
    std::size_t column = 0;
    double descent = 0.0;
    double leading_offset = 0.0;
    double pending_space = 0.0;
    std::size_t para = 0;

    // Moves to the next column, or to the first column of the next frame.
    void next_column(std::span<const std::vector<velmora_geom::Rect>> columns);
    // Applies a paragraph's start setting.
    void start(velmora_doc::attrs::StartParagraph where, std::span<const std::vector<velmora_geom::Rect>> columns,
               std::span<const FrameSpec> specs, const velmora_doc::Document& doc);
    // Moves to the first frame of the next odd (or even) page.
    void next_page(std::span<const FrameSpec> specs, const velmora_doc::Document& doc, bool odd);

    // Into a new frame (`frame` already set): its first column, from the top.
    void frame_reset();
    // Into a further column of the same frame.
    void column_reset();

    // Limit tables compare by their entries: two runs that found the same limits are at the same place.
    friend bool operator==(const Cursor& a, const Cursor& b) {
        const auto same = [](const auto& x, const auto& y) {
            if (x == y) return true;
            const bool x_empty = !x || x->empty(), y_empty = !y || y->empty();
            if (x_empty || y_empty) return x_empty && y_empty;
            return *x == *y;
        };
        return a.started == b.started && a.y == b.y && a.span_start == b.span_start &&
               a.section_para == b.section_para && a.section_line == b.section_line && a.split == b.split &&
               same(a.limits, b.limits) && same(a.split_limits, b.split_limits) && a.frame == b.frame &&
               a.column == b.column && a.descent == b.descent && a.leading_offset == b.leading_offset &&
               a.pending_space == b.pending_space && a.para == b.para;
    }
};

// Removes every entry with the key and, when `add` is set, appends (key, value);
// a table someone else holds is copied first.
void set_limit(LimitTable<SpanKey>& table, const SpanKey& key, bool add, double value);
void set_limit(LimitTable<SplitKey>& table, const SplitKey& key, bool add, double value);

// The state at the start of a paragraph, for going back to it.
struct Snapshot {
    Cursor cursor;
    std::size_t lines = 0;   // of the cursor's current frame
    std::size_t decos = 0;
    std::size_t tables = 0;
    std::uint32_t list_number = 0;  // the unnamed numbered list's running number
};

// Stands for the paragraph before paragraph 0 in `rewind`.
inline constexpr std::size_t kBeforeFirstPara = std::numeric_limits<std::size_t>::max();

// Per-paragraph keep state: start in the next column, and break after so many
// lines in the current column.
struct KeepState {
    std::vector<bool> next_column;
    std::vector<std::optional<std::size_t>> break_after;
};

// Returns to the state at the start of paragraph `p`: clears the keep state of
// the paragraphs after it, cuts the composed frames back to the snapshot's
// counts, restores the cursor and the list number and clears the overset mark.
// (The footnote placer's counters are restored beside this, from its own marks.)
void rewind(std::size_t p, std::span<const std::optional<Snapshot>> snapshots, ComposedStory& composed,
            Cursor& cursor, std::uint32_t& list_number, KeepState& keeps);

}  // namespace velmora_compose
