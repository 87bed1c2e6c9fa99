/*
 * Moves a composition cursor through a thread of frames and takes it back again. Going forward,
 * each movement changes the column or frame index and then calls one of two resets, which decide
 * where the next line may start. Going back, a rewind copies a paragraph's snapshot over the
 * cursor and trims the composed output to match. The limit tables are replaced, not edited, so
 * cursors and snapshots can share them.
 */
#include "compose/flow/cursor.hpp"

#include <algorithm>

#include "doc/document/document.hpp"

namespace velmora_compose {

// Expects `frame` to be set already. An open split section carries on into the new frame: its
// count and gutters stay, while its progress starts over from the current paragraph. The limit
// tables are left alone.
void Cursor::frame_reset() {
    column = 0;
    span_start.reset();
    section_para = para;
    section_line = 0;
    started = false;
    pending_space = 0.0;
    if (split) {
        split->state.reset();
        split->saved = SplitSaved{false, y, descent, leading_offset, 0.0};
        split->top.reset();
        split->subcolumn = 0;
        split->subcolumn_lines = 0;
        split->lines = 0;
        split->first_para = para;
    }
}

// Below a span section the column doesn't begin empty: it takes over the spanning paragraph's last
// baseline and counts as started, so the next line follows that paragraph. Without a span,
// `started` is false and no space is pending.
void Cursor::column_reset() {
    if (span_start) {
        y = span_start->baseline;
        descent = span_start->descent;
        leading_offset = span_start->leading_offset;
        started = true;
        pending_space = span_start->space_after;
    } else {
        started = false;
        pending_space = 0.0;
    }
    if (split) {
        split->state.reset();
        split->saved = SplitSaved{started, y, descent, leading_offset, pending_space};
        // With a span baseline at 100 and a descent of 3, the split area begins at 103.
        split->top = started ? std::optional<double>(y + descent) : std::nullopt;
        split->subcolumn = 0;
        split->subcolumn_lines = 0;
        split->lines = 0;
        split->first_para = para;
    }
}

// With two columns, moving on from column 1 gives 2, which is past the end, so the next frame
// begins at column 0. Past the last frame only the column index grows.
void Cursor::next_column(std::span<const std::vector<velmora_geom::Rect>> columns) {
    column += 1;
    if (frame < columns.size() && column >= columns[frame].size()) {
        frame += 1;
        frame_reset();
    } else {
        column_reset();
    }
}

void Cursor::start(velmora_doc::attrs::StartParagraph where, std::span<const std::vector<velmora_geom::Rect>> columns,
                   std::span<const FrameSpec> specs, const velmora_doc::Document& doc) {
    using velmora_doc::attrs::StartParagraph;
    switch (where) {
        case StartParagraph::Anywhere: return;
        case StartParagraph::NextColumn: next_column(columns); return;
        case StartParagraph::NextFrame:
            frame += 1;
            frame_reset();
            return;
        case StartParagraph::NextPage: {
            const std::optional<std::size_t> page = frame < specs.size() ? specs[frame].page_index : std::nullopt;
            // If frames 0 and 1 are on one page and frame 2 on another, a start from frame 0 lands
            // on 2. A frame with no page index just moves on by one.
            std::size_t next = frame + 1;
            if (page)
                while (next < specs.size() && specs[next].page_index == page) ++next;
            frame = next;
            frame_reset();
            return;
        }
        case StartParagraph::NextOddPage: next_page(specs, doc, true); return;
        case StartParagraph::NextEvenPage: next_page(specs, doc, false); return;
    }
}

void Cursor::next_page(std::span<const FrameSpec> specs, const velmora_doc::Document& doc, bool odd) {
    const std::optional<std::size_t> current = frame < specs.size() ? specs[frame].page_index : std::nullopt;
    std::size_t next = frame + 1;
    for (; next < specs.size(); ++next) {
        const auto& page = specs[next].page_index;
        if (!page) break;
        // Without this skip, a further frame on the current page would satisfy the parity test
        // when that page already has the wanted parity.
        if (current && page == current) continue;
        if ((doc.page_number(*page) % 2 == 1) == odd) break;
    }
    // When the cursor is already past the last frame, `next` begins beyond the size; the clamp
    // keeps `frame` at one past the end.
    frame = std::min(next, specs.size());
    frame_reset();
}

namespace cursor_detail {

// Leaves at most one entry per key, the newest last. Removing the last entry gives an empty table,
// not a null one, which is why cursor equality treats the two alike.
template <class Key>
void set_limit_in(LimitTable<Key>& table, const Key& key, bool add, double value) {
    std::vector<std::pair<Key, double>> entries;
    if (table) entries.reserve(table->size() + 1);
    if (table)
        for (const auto& entry : *table)
            if (!(entry.first == key)) entries.push_back(entry);
    if (add) entries.emplace_back(key, value);
    // A table only the run holds could be changed in place; the copy keeps it simple and tables stay short.
    table = std::make_shared<const std::vector<std::pair<Key, double>>>(std::move(entries));
}

}  // namespace cursor_detail

void set_limit(LimitTable<SpanKey>& table, const SpanKey& key, bool add, double value) {
    cursor_detail::set_limit_in(table, key, add, value);
}

void set_limit(LimitTable<SplitKey>& table, const SplitKey& key, bool add, double value) {
    cursor_detail::set_limit_in(table, key, add, value);
}

void rewind(std::size_t p, std::span<const std::optional<Snapshot>> snapshots, ComposedStory& composed,
            Cursor& cursor, std::uint32_t& list_number, KeepState& keeps) {
    // Paragraph `p` keeps its own flags, so a keep decision just recorded for it still applies
    // when it is composed again.
    const std::size_t first_cleared = p == kBeforeFirstPara ? 0 : p + 1;
    for (std::size_t q = first_cleared; q < keeps.next_column.size(); ++q) keeps.next_column[q] = false;
    for (std::size_t q = first_cleared; q < keeps.break_after.size(); ++q) keeps.break_after[q].reset();
    // Without a snapshot only the keep state changes; cursor and output stay as they are.
    if (p == kBeforeFirstPara || p >= snapshots.size() || !snapshots[p]) return;
    const Snapshot& snap = *snapshots[p];
    const std::size_t f = snap.cursor.frame;
    for (std::size_t g = f; g < composed.frames.size(); ++g) {
        FrameText& frame = composed.frames[g];
        const std::size_t lines = g == f ? snap.lines : 0;
        if (frame.lines.size() > lines) frame.lines.resize(lines);
        if (frame.decos.size() > (g == f ? snap.decos : 0)) frame.decos.resize(g == f ? snap.decos : 0);
        if (frame.tables.size() > (g == f ? snap.tables : 0)) frame.tables.resize(g == f ? snap.tables : 0);
        // The snapshot holds no object count, so objects go by the line they belong to; in later
        // frames `lines` is 0 and all of them go.
        std::erase_if(frame.objects, [&](const PlacedObject& o) { return o.line >= lines; });
    }
    // This also brings back the limit tables as the snapshot saw them, dropping limits set only on
    // the cursor since then.
    cursor = snap.cursor;
    list_number = snap.list_number;
    composed.overset_at.reset();
}

}  // namespace velmora_compose
