/*
 * Exercises the state that moves a composition forward and back, without composing any text. A
 * Cursor steps through columns and frames, or jumps to the frame a paragraph start asks for,
 * reading frame specs and a parallel table of their columns. Limit tables are copied into
 * snapshots and must not change under them. A rewind ties these together: it restores the cursor
 * from a snapshot and cuts the composed story and the keep flags back to match.
 */
#include <gtest/gtest.h>

#include "compose/flow/cursor.hpp"
#include "compose/flow/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using velmora_doc::attrs::StartParagraph;

// Frames on the given page indices (none: a parent-spread frame), two columns each.
std::vector<FrameSpec> frames_on(std::vector<std::optional<std::size_t>> pages) {
    std::vector<FrameSpec> specs;
    for (const auto& page : pages) {
        FrameSpec spec;
        spec.page_index = page;
        spec.area = {0, 0, 200, 400};
        spec.options.columns = 2;
        specs.push_back(spec);
    }
    return specs;
}

// Indexed by frame, then by column, in the order of the specs; the cursor's frame and column
// numbers are used against this table, so both must come from the same specs.
std::vector<std::vector<velmora_geom::Rect>> columns_of(const std::vector<FrameSpec>& specs) {
    std::vector<std::vector<velmora_geom::Rect>> out;
    for (const auto& spec : specs) out.push_back(spec.columns());
    return out;
}

TEST(CursorMoves, ColumnsFramesAndSpanStarts) {
    const auto specs = frames_on({0, 1});
    const auto columns = columns_of(specs);
    Cursor cursor;
    cursor.span_start = SpanStart{.bottom = 53, .baseline = 50, .descent = 3, .leading_offset = 0, .space_after = 6};
    cursor.started = true;
    cursor.y = 120;
    // The second column starts at the span's baseline, 50, not at its bottom, 53, and the span's
    // space after, 6, is carried as pending space. The old y of 120 belonged to the first column
    // and is dropped.
    cursor.next_column(columns);  // below the spanning paragraph
    EXPECT_EQ(cursor.column, 1u);
    EXPECT_TRUE(cursor.started);
    EXPECT_EQ(cursor.y, 50);
    EXPECT_EQ(cursor.pending_space, 6);
    // Set to a value other than the default so that the check of section_para below shows it was
    // taken from the current paragraph.
    cursor.para = 4;
    cursor.next_column(columns);  // the last column: on to the next frame, the span forgotten
    EXPECT_EQ(cursor.frame, 1u);
    EXPECT_EQ(cursor.column, 0u);
    EXPECT_FALSE(cursor.started);
    EXPECT_FALSE(cursor.span_start);
    EXPECT_EQ(cursor.section_para, 4u);
    EXPECT_EQ(cursor.pending_space, 0);
}

TEST(CursorMoves, PageStartsSkipFramesOfTheSamePage) {
    velmora_doc::Document doc = flow_testing::blank_document(6);
    const struct {
        std::vector<std::optional<std::size_t>> pages;
        std::size_t from;
        StartParagraph where;
        std::size_t expected;
    } cases[] = {
        {{0, 0, 0, 1}, 0, StartParagraph::NextPage, 3},            // three frames on the page
        {{2, 3, 3, 4}, 0, StartParagraph::NextOddPage, 3},         // page 3 → skips page 4 → page 5
        {{1, 2}, 0, StartParagraph::NextOddPage, 1},               // page 2 → page 3
        {{2, std::nullopt, 4}, 0, StartParagraph::NextOddPage, 1},  // a parent-spread frame stops the search
        {{0, 2}, 0, StartParagraph::NextEvenPage, 2},              // no even page left: past the last frame
        {{0, 1}, 0, StartParagraph::NextFrame, 1},
    };
    for (const auto& c : cases) {
        const auto specs = frames_on(c.pages);
        Cursor cursor;
        cursor.frame = c.from;
        // Page indices count from 0, so index 2 is page 3, an odd page. When no frame fits, the
        // cursor ends at the number of frames, which is not a valid index: the case {0, 2} ends at
        // 2.
        cursor.start(c.where, columns_of(specs), specs, doc);
        EXPECT_EQ(cursor.frame, c.expected) << static_cast<int>(c.where);
    }
}

TEST(CursorLimits, SetLimitReplacesAndSnapshotsKeepTheirVersion) {
    LimitTable<SpanKey> table;
    set_limit(table, {0, 1}, true, 100);
    set_limit(table, {0, 2}, true, 80);
    const LimitTable<SpanKey> seen = table;  // as a snapshot holds it
    // The replaced entry moves to the back, leaving {0, 2} before {0, 1}, while the copy in `seen`
    // keeps 100 for the same key.
    set_limit(table, {0, 1}, true, 90);
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ(table->back(), (std::pair<SpanKey, double>{{0, 1}, 90}));
    EXPECT_EQ(seen->front().second, 100);
    // Passing false removes the entry for the key, so just {0, 1} remains.
    set_limit(table, {0, 2}, false, 0);
    EXPECT_EQ(table->size(), 1u);
}

TEST(CursorRewind, CutsFramesBackAndClearsOverset) {
    ComposedStory composed;
    composed.frames.resize(2);
    composed.frames[0].lines.resize(5);
    composed.frames[1].lines.resize(3);
    composed.frames[0].objects = {PlacedObject{.line = 1}, PlacedObject{.line = 3}};
    composed.overset_at = 99;
    std::vector<std::optional<Snapshot>> snapshots(3);
    snapshots[2] = Snapshot{.cursor = Cursor{}, .lines = 2, .list_number = 7};
    snapshots[2]->cursor.y = 42;
    KeepState keeps{{true, true, true, true}, {1, 1, 1, 1}};
    Cursor cursor;
    std::uint32_t list = 0;
    rewind(2, snapshots, composed, cursor, list, keeps);
    EXPECT_EQ(composed.frames[0].lines.size(), 2u);
    EXPECT_TRUE(composed.frames[1].lines.empty());
    ASSERT_EQ(composed.frames[0].objects.size(), 1u);
    EXPECT_EQ(composed.frames[0].objects[0].line, 1u);
    EXPECT_FALSE(composed.overset_at);
    EXPECT_EQ(cursor.y, 42);
    EXPECT_EQ(list, 7u);
    // Index 2, the one rewound to, keeps its flags; those after it are cleared.
    EXPECT_EQ(keeps.next_column, (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE(keeps.break_after[2]);
    EXPECT_FALSE(keeps.break_after[3]);
}

}  // namespace
}  // namespace velmora_compose
