/*
 * Checks where tables land when a story is composed: placing, splitting over columns and frames,
 * strokes, fills, nesting, and finding cells again by index or point. A test typically builds a
 * document with TableStory, often around a table from uniform_table, runs compose_checked, and
 * reads fragments out of the resulting ComposedStory. Expected values are absolute page
 * coordinates, which is possible because the fixture pins the frame origin, leading and first
 * baseline. Fragments, cells and segments are reached by pointer or reference into the
 * ComposedStory, so a test that composes again into the same variable has to fetch them again.
 */
#include <gtest/gtest.h>

#include "compose/flow/compose.hpp"
#include "compose/flow/table_place.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "doc/story/table.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::item::FirstBaseline;
using velmora_doc::table::Cell;
using velmora_doc::table::CellStroke;
using velmora_doc::table::RowHeightMode;
using velmora_doc::table::Table;
using velmora_geom::Rect;

// A story "Before", the table, "After" in a frame of `columns` columns 400 pt wide and `height` tall.
struct TableStory {
    Document doc = blank_document(3);
    velmora_doc::ids::ItemId frame = 0;
    velmora_doc::ids::StoryId story = 0;

    // The frame's corner is at (36, 36), so its column area runs from x = 36 to 436 and down to 36
    // + height; the coordinates expected in the tests rest on these numbers. A table passed as an
    // lvalue is copied, so a test can go on changing its own and build a second story from it.
    TableStory(Table table, double height = 300, std::uint32_t columns = 1, std::size_t frames = 1) {
        std::tie(frame, story) = add_frame(doc, {36, 36, 436, 36 + height}, "Before\nAfter");
        auto& options = frame_options(doc, frame);
        options.columns = columns;
        options.first_baseline = FirstBaseline::Fixed;
        options.first_baseline_min = 0;
        // "Before" and its newline take offsets 0 to 6, so 7 is the start of the second paragraph.
        // The table therefore sits in paragraph 1, and 7 is the offset expected when none of it
        // can be placed.
        doc.story_mut(story)->insert_table(7, std::move(table));
        // Runs after the insertion, so the paragraph holding the table is already there. A fixed
        // 12 pt leading makes baselines computable without knowing the font's own line height.
        change_paras(doc, story, [](auto& f) { f.chars.leading = velmora_doc::attrs::Leading::points(12); });
        // The extra frames have the same rectangle, but the column count was set only on the first
        // frame's options, so they do not take over `columns`.
        if (frames > 1) thread_frames(doc, story, {36, 36, 436, 36 + height}, 1, frames - 1);
    }
    // Gathers the pieces in frame order, then in the order each frame lists them. The pointers aim
    // into `c`, which must outlive them and must not be reassigned while they are in use.
    std::vector<const table::TableFrag*> fragments(const ComposedStory& c) const {
        std::vector<const table::TableFrag*> out;
        for (const auto& f : c.frames)
            for (const auto& frag : f.tables) out.push_back(&frag);
        return out;
    }
};

// Every row, header and footer included, gets exactly `row_height`, so content cannot stretch it
// and the table's height is the row count times that value. The leading 1 passed to create() is
// the number the query tests later use to name the table.
Table uniform_table(std::size_t body, std::size_t cols, std::size_t header, std::size_t footer, double row_height,
                    double width = 200) {
    Table t = Table::create(1, body, cols, header, footer, width).value();
    for (auto& row : t.rows) {
        row.height = row_height;
        row.mode = RowHeightMode::Exactly;
    }
    return t;
}

TEST(TablePlacement, ScaledIntoTheColumnOrAlignedByItsParagraph) {
    // A 600 pt table meets a 400 pt column, so it is shrunk to run from 36 to 436.
    TableStory wide(uniform_table(2, 2, 0, 0, 20, 600));
    ComposedStory c = compose_checked(wide.doc, wide.story);
    auto frags = wide.fragments(c);
    ASSERT_EQ(frags.size(), 1u);
    EXPECT_DOUBLE_EQ(frags[0]->box.x0, 36);
    EXPECT_DOUBLE_EQ(frags[0]->box.x1, 436) << "scaled down to the column";
    EXPECT_TRUE(frags[0]->first && frags[0]->last);
    const Line& before = c.frames[0].lines[0];
    EXPECT_DOUBLE_EQ(frags[0]->box.y0, before.baseline + before.descent + 4) << "below the line before, with space before";

    TableStory narrow(uniform_table(2, 2, 0, 0, 20, 200));
    // Paragraph 1 is the table's own. Centring a 200 pt table in 400 pt leaves 100 pt on each
    // side, hence x from 136 to 336.
    change_para(narrow.doc, narrow.story, 1, [](auto& f) { f.para.align = velmora_doc::attrs::Align::Center; });
    c = compose_checked(narrow.doc, narrow.story);
    frags = narrow.fragments(c);
    ASSERT_EQ(frags.size(), 1u);
    EXPECT_DOUBLE_EQ(frags[0]->box.x0, 136);
    EXPECT_DOUBLE_EQ(frags[0]->box.x1, 336);
    // After the table the cursor carries its space after: "After" sits a leading below, less 4 pt.
    const Line& after = c.frames[0].lines.back();
    EXPECT_DOUBLE_EQ(after.baseline, frags[0]->box.y1 + 12 - 4);
}

TEST(TablePlacement, SplitsAcrossColumnsAndFramesWithRepeatedHeadersAndFooters) {
    // 1 header, 7 body rows and 1 footer of 20 pt; columns 100 pt tall hold the header, 3 rows and the footer
    // (2 in the first column, below "Before"); the second frame has one column.
    TableStory t(uniform_table(7, 2, 1, 1, 20), 100, 2, 2);
    const ComposedStory c = compose_checked(t.doc, t.story);
    EXPECT_FALSE(c.overset_at);
    const auto frags = t.fragments(c);
    // The seven body rows divide as 2 in the first column, 3 in the second and 2 in the second
    // frame, which makes three fragments.
    ASSERT_EQ(frags.size(), 3u);
    for (std::size_t i = 0; i < frags.size(); ++i) {
        const auto& frag = *frags[i];
        EXPECT_EQ(frag.first, i == 0);
        EXPECT_EQ(frag.last, i + 1 == frags.size());
        ASSERT_GE(frag.cells.size(), 4u);
        EXPECT_EQ(frag.cells.front().row, 0u) << "every fragment starts with the header";
        // Rows are numbered through the whole table: 0 is the header, 1 to 7 the body, 8 the
        // footer. The header counts as the original in the first fragment and as a copy
        // afterwards; the footer is the other way round, original only in the last fragment.
        EXPECT_EQ(frag.cells.front().repeated, i > 0);
        EXPECT_EQ(frag.cells.back().row, 8u) << "and ends with the footer";
        EXPECT_EQ(frag.cells.back().repeated, i + 1 < frags.size());
        // 136 is the bottom of the 100 pt frame that starts at 36; the small margin absorbs
        // rounding from adding up row heights.
        EXPECT_LE(frag.box.y1, 136 + 0.01);
    }
    EXPECT_EQ(check_invariants(c, 2), std::nullopt);
}

TEST(TablePlacement, RowSpansGrowTheLastAtLeastRowAndMoveTogether) {
    Table table = Table::create(1, 4, 2, 0, 0, 200).value();
    // Only the height is set here, not the mode, so 10 pt acts as a minimum and rows may grow past
    // it.
    for (auto& row : table.rows) row.height = 10;
    auto tall = Cell::with_text("one two three four five six seven eight nine ten eleven twelve", {});
    ASSERT_TRUE(tall.has_value());
    table.cells[0] = *tall;
    // The cell now covers rows 0 to 2 of column 0, and its wrapped text needs more height than
    // three empty rows offer.
    table.cells[0].row_span = 3;
    TableStory t(table);
    ComposedStory c = compose_checked(t.doc, t.story);
    auto frags = t.fragments(c);
    ASSERT_EQ(frags.size(), 1u);
    // Measures in column 1 because the box of the spanning cell in column 0 covers several rows
    // and says nothing about a single one. The result -1 marks a row that has no such cell, as no
    // real height is negative.
    const auto row_height = [&](std::size_t row) {
        for (const auto& cell : frags[0]->cells)
            if (cell.row == row && cell.column == 1) return cell.cell_box.height();
        return -1.0;
    };
    // The empty cells of column 1 make every row as tall as one empty line and the insets.
    const double empty = row_height(3);
    EXPECT_DOUBLE_EQ(row_height(0), empty);
    EXPECT_DOUBLE_EQ(row_height(1), empty);
    EXPECT_GT(row_height(2), empty + 1) << "only the last spanned row grows";

    // An exact row may not grow, so the extra height has to go to the nearest row above it within
    // the span that still can: row 1 instead of row 2.
    table.rows[2].mode = RowHeightMode::Exactly;
    TableStory exact(table);
    c = compose_checked(exact.doc, exact.story);
    frags = exact.fragments(c);
    const auto row2 = [&](std::size_t row) {
        for (const auto& cell : frags[0]->cells)
            if (cell.row == row && cell.column == 1) return cell.cell_box.height();
        return -1.0;
    };
    EXPECT_GT(row2(1), empty + 1) << "the second row grows when the third is exact";
    // The exact row keeps its 10 pt although an empty line with insets would need more.
    EXPECT_DOUBLE_EQ(row2(2), 10);
}

TEST(TablePlacement, OversetCellsAreCutAndUnplaceableTablesOverset) {
    Table table = uniform_table(1, 1, 0, 0, 30);
    // Five one-word paragraphs give one line each, more than an exact 30 pt row can show, so the
    // number of lines kept tells where the cut fell.
    auto text = Cell::with_text("alpha\nbeta\ngamma\ndelta\nepsilon", {});
    ASSERT_TRUE(text.has_value());
    table.cells[0] = *text;
    TableStory t(table);
    ComposedStory c = compose_checked(t.doc, t.story);
    auto frags = t.fragments(c);
    ASSERT_EQ(frags.size(), 1u);
    const auto& cell = frags[0]->cells[0];
    EXPECT_TRUE(cell.overset);
    ASSERT_TRUE(cell.story);
    const auto& lines = cell.story->frames[0].lines;
    ASSERT_GE(lines.size(), 1u);
    EXPECT_LT(lines.size(), 5u);
    ASSERT_TRUE(cell.story->overset_at);
    const std::string cell_text = text->text.text.str();
    // The search starts at the last kept line, finds the newline ending it and steps past it. If
    // "beta" were the last line kept, it starts at 6, its newline is at 10, and the expected
    // offset is 11, the start of "gamma".
    EXPECT_EQ(*cell.story->overset_at, cell_text.find('\n', lines.back().start) + 1) << "overset from the first cut line";

    // A table running out of frames after filling a column: the rows that found room are drawn, and the
    // story is overset from after the table's marker (at 7).
    TableStory longer(uniform_table(30, 1, 0, 0, 20), 100);
    c = compose_checked(longer.doc, longer.story);
    const auto kept = longer.fragments(c);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_GE(kept[0]->cells.size(), 3u);  // one column: a cell a row
    EXPECT_LT(kept[0]->cells.size(), 30u);
    // The last row was not reached, so the fragment must not claim to end the table.
    EXPECT_FALSE(kept[0]->last);
    EXPECT_EQ(c.overset_at, 10u);

    // A first body group taller than an empty column: nothing placed, overset at the table's paragraph.
    TableStory huge(uniform_table(1, 1, 0, 0, 1000));
    c = compose_checked(huge.doc, huge.story);
    EXPECT_TRUE(huge.fragments(c).empty());
    // With no row placed the offset is 7, the table's own position, so the whole table counts as
    // overset. Compare the 10 above, which lies behind the marker because some rows were drawn.
    EXPECT_EQ(c.overset_at, 7u);
}

// The segment of a fragment covering a point, if any.
const table::StrokeSeg* segment_at(const table::TableFrag& frag, double x, double y) {
    // Takes min and max because a segment may run in either direction. Bounds are inclusive, so a
    // point where two segments meet matches whichever is listed first; callers should probe away
    // from corners.
    for (const auto& s : frag.strokes)
        if (std::min(s.x0, s.x1) <= x && x <= std::max(s.x0, s.x1) && std::min(s.y0, s.y1) <= y &&
            y <= std::max(s.y0, s.y1))
            return &s;
    return nullptr;
}

TEST(TableStrokes, PriorityAlternationAndMerging) {
    // Composes the table and returns the stroke between its first two rows. It expects a single
    // column, where cell 1 is the start of row 1, and probes 10 pt in from the left to stay clear
    // of the vertical edge. The segment is returned by value because the composition it lives in
    // ends with the call.
    const auto middle = [](Table table) -> std::optional<table::StrokeSeg> {
        TableStory t(std::move(table));
        const ComposedStory c = compose_checked(t.doc, t.story);
        const auto& frag = c.frames[0].tables.at(0);
        const double y = frag.cells.at(1).cell_box.y0;
        const auto* seg = segment_at(frag, frag.box.x0 + 10, y);
        if (!seg) return std::nullopt;
        return *seg;
    };
    Table base = uniform_table(2, 1, 0, 0, 20);
    // Equal priorities, both sides defined: the upper wins only when it alone is visible.
    base.cells[0].stroke_defined[2] = true;
    base.cells[1].stroke_defined[0] = true;
    // Side 2 of the upper cell and side 0 of the lower one describe the same shared edge, so the
    // composer has to choose. The lower stroke has weight 0 and is invisible, which lets "Upper"
    // through.
    base.cells[0].strokes[2] = CellStroke{2, "Upper", 1, {}};
    base.cells[1].strokes[0] = CellStroke{0, "Lower", 1, {}};
    auto seg = middle(base);
    ASSERT_TRUE(seg);
    EXPECT_EQ(seg->color, "Upper");
    // Now both strokes are visible at equal priority, and the lower cell's wins. The changes to
    // `base` add up from step to step, since `middle` works on a copy.
    base.cells[1].strokes[0].weight = 1;
    seg = middle(base);
    ASSERT_TRUE(seg);
    EXPECT_EQ(seg->color, "Lower");
    // A higher priority wins regardless.
    base.cells[0].stroke_priorities[2] = 5;
    EXPECT_EQ(middle(base)->color, "Upper");

    // Unset sides in body rows take the uniform row stroke.
    Table alt = uniform_table(2, 1, 0, 0, 20);
    velmora_doc::table::AltStrokes strokes;
    strokes.first = 1;
    // With 1 row of the first stroke and 0 of the next, the pattern never switches, so "Alt"
    // applies to each row.
    strokes.next = 0;
    strokes.first_stroke = CellStroke{0.5, "Alt", 1, {}};
    alt.options.row_strokes = strokes;
    EXPECT_EQ(middle(alt)->color, "Alt");
    // Marking the side as defined is what makes the cell's own stroke override the alternating
    // one.
    alt.cells[0].stroke_defined[2] = true;
    alt.cells[0].strokes[2] = CellStroke{1, "Own", 1, {}};
    EXPECT_EQ(middle(alt)->color, "Own");

    // A cell spanning three rows: its left stroke is one segment.
    Table span = uniform_table(3, 2, 0, 0, 20);
    span.cells[0].row_span = 3;
    TableStory t(span);
    const ComposedStory c = compose_checked(t.doc, t.story);
    const auto& frag = c.frames[0].tables.at(0);
    int left_edges = 0;
    for (const auto& s : frag.strokes)
        if (s.x0 == frag.box.x0 && s.x1 == frag.box.x0) {
            ++left_edges;
            EXPECT_DOUBLE_EQ(std::abs(s.y1 - s.y0), 60);
        }
    EXPECT_EQ(left_edges, 1);
}

TEST(TableStrokes, RightToLeftTablesStartAtTheRight) {
    Table table = uniform_table(1, 2, 0, 0, 20, 200);
    table.options.direction = velmora_doc::attrs::TextDirection::RightToLeft;
    TableStory t(table);
    const ComposedStory c = compose_checked(t.doc, t.story);
    const auto& cells = c.frames[0].tables.at(0).cells;
    ASSERT_EQ(cells.size(), 2u);
    // The cell list stays in column order; only the boxes are mirrored, so the first cell has the
    // larger x.
    EXPECT_GT(cells[0].cell_box.x0, cells[1].cell_box.x0) << "column 0 at the right edge";
}

TEST(TablePlacement, NestingBeyondTheLimitIsOversetNotACrash) {
    // A table in a cell in a table … deeper than the limit.
    velmora_doc::story::Story inner = *velmora_doc::story::Story::with_text(0, "deepest", {});
    // Each turn wraps the story built so far in a one-cell table inside a new story. With `top`
    // added there are kMaxComposeNesting + 3 tables, two more than the walk below may find.
    for (std::size_t level = 0; level < kMaxComposeNesting + 2; ++level) {
        Table t = Table::create(1, 1, 1, 0, 0, 100).value();
        t.cells[0].text = inner;
        velmora_doc::story::Story outer(0);
        outer.insert_table(0, std::move(t));
        inner = std::move(outer);
    }
    Table top = Table::create(1, 1, 1, 0, 0, 100).value();
    top.cells[0].text = inner;
    TableStory t(top, 700);
    const ComposedStory c = compose_checked(t.doc, t.story);
    const ComposedStory* story = &c;
    std::size_t depth = 0;
    // Follows the first cell of the first table downwards until a composed story holds no table.
    // The pointer stays inside `c`, which owns the whole chain.
    while (!story->frames.empty() && !story->frames[0].tables.empty()) {
        story = story->frames[0].tables[0].cells.at(0).story.get();
        ++depth;
    }
    // The outer story, then kMaxComposeNesting levels composed, the next one refused.
    EXPECT_EQ(depth, kMaxComposeNesting + 1);
    // The refused level still yields a story, but an overset one, so the lost content is reported
    // rather than silently dropped.
    EXPECT_TRUE(story->overset_at.has_value());
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

TEST(TableQueries, HitAndCaretCellsPreferTheCopyThatIsNotRepeated) {
    TableStory t(uniform_table(7, 2, 1, 1, 20), 100, 2, 2);
    const ComposedStory c = compose_checked(t.doc, t.story);
    // The header cell (0, 0) is repeated in later fragments; the first, unrepeated copy is in frame 0.
    const auto found = table::find_cell(c, 1, 0, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, 0u);
    EXPECT_FALSE(found->second.repeated);
    // The table has rows 0 to 8, so row 99 finds nothing.
    EXPECT_FALSE(table::find_cell(c, 1, 99, 0));

    // The fragment in the second frame opens with two repeated header cells, one per column, so
    // index 2 is its first body cell.
    const auto& cell = c.frames[1].tables.at(0).cells.at(2);
    std::optional<std::pair<double, double>> asked;
    // The callback stands in for the text hit test: it records the point it is given and reports
    // no text position. The hit must still name the cell, with position 0 as the fallback.
    const auto hit = table::hit_cell_with(
        c, 1,
        [&](const ComposedStory&, std::size_t, double x, double y) -> std::optional<std::size_t> {
            asked = std::pair{x, y};
            return std::nullopt;
        },
        cell.cell_box.x0 + 5, cell.cell_box.y0 + 6);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->row, cell.row);
    EXPECT_EQ(hit->column, cell.column);
    EXPECT_EQ(hit->position, 0u);
    ASSERT_TRUE(asked);
    // The point reaches the callback relative to the cell's text origin, not in page coordinates.
    EXPECT_DOUBLE_EQ(asked->first, cell.cell_box.x0 + 5 - cell.text_origin.x);
    // No table here goes by 7, so the result is empty and the empty callback is not needed.
    EXPECT_FALSE(table::hit_cell_with(c, 7, {}, 0, 0));
}

TEST(TablePlacement, HeaderOnlyTablesAndTablesAtTheColumnTop) {
    // Only header rows: placed with no fit test, even taller than the column.
    Table headers = uniform_table(0, 1, 3, 0, 50);
    headers.rows.pop_back();  // create() always makes one body row
    // Rows and cells are separate lists that must shrink together; with one column, one row means
    // one cell. Three 50 pt header rows remain, 150 pt against a 100 pt column.
    headers.cells.pop_back();
    TableStory t(headers, 100);
    ComposedStory c = compose_checked(t.doc, t.story);
    ASSERT_EQ(c.frames[0].tables.size(), 1u);
    EXPECT_EQ(c.frames[0].tables[0].cells.size(), 3u);

    // At the top of a column a table gets no space before.
    Document doc = blank_document(1);
    auto [frame, story] = add_frame(doc, {36, 36, 436, 336}, "");
    doc.story_mut(story)->insert_table(0, uniform_table(2, 1, 0, 0, 20));
    c = compose_checked(doc, story);
    ASSERT_EQ(c.frames[0].tables.size(), 1u);
    // The story starts with the table, so its top is the frame's top at 36, without the 4 pt added
    // when it follows a line.
    EXPECT_DOUBLE_EQ(c.frames[0].tables[0].box.y0, 36);
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

TEST(TablePlacement, FragmentsFollowTheirLineUnderVerticalJustification) {
    TableStory top(uniform_table(2, 2, 0, 0, 20));
    const ComposedStory a = compose_checked(top.doc, top.story);
    // Changes the document in place; `a` still holds the earlier result to compare with.
    frame_options(top.doc, top.frame).vertical_justification = velmora_doc::item::VerticalJustification::Bottom;
    const ComposedStory b = compose_checked(top.doc, top.story);
    const auto& fa = a.frames[0].tables.at(0);
    const auto& fb = b.frames[0].tables.at(0);
    // Measures how far the line that carries the table has moved. Box, cells, text origins and
    // strokes must all move by this same amount, or the parts of the table would drift apart.
    const double d = b.frames[0].lines[fb.line].baseline - a.frames[0].lines[fa.line].baseline;
    EXPECT_GT(d, 10);
    EXPECT_DOUBLE_EQ(fb.box.y0 - fa.box.y0, d);
    for (std::size_t i = 0; i < fa.cells.size(); ++i) {
        EXPECT_DOUBLE_EQ(fb.cells[i].cell_box.y0 - fa.cells[i].cell_box.y0, d);
        EXPECT_DOUBLE_EQ(fb.cells[i].text_origin.y - fa.cells[i].text_origin.y, d);
    }
    ASSERT_EQ(fa.strokes.size(), fb.strokes.size());
    for (std::size_t i = 0; i < fa.strokes.size(); ++i) EXPECT_DOUBLE_EQ(fb.strokes[i].y1 - fa.strokes[i].y1, d);
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

TEST(TablePlacement, FirstGroupsMoveWholeOrArePlacedInAnEmptyColumn) {
    // Below "Before", a header and a 100 pt row do not fit: the whole table, header included, goes on.
    Table tall = uniform_table(1, 1, 1, 0, 20);
    tall.rows[1].height = 100;
    // Header and body row need 20 + 100 = 120 pt, exactly a full column, so they fit only where no
    // line stands above them.
    TableStory moved(tall, 120, 2);
    ComposedStory c = compose_checked(moved.doc, moved.story);
    auto frags = moved.fragments(c);
    ASSERT_EQ(frags.size(), 1u);
    EXPECT_EQ(frags[0]->column, 1u);
    EXPECT_TRUE(frags[0]->first);
    EXPECT_EQ(frags[0]->cells.front().row, 0u);
    // The header is not a repeat here, because no part of the table was left in the first column.
    EXPECT_FALSE(frags[0]->cells.front().repeated);

    // In an empty column, a group that fits only without the footer is placed anyway.
    Document doc = blank_document(1);
    auto [frame, story] = add_frame(doc, {36, 36, 436, 136}, "");
    Table footed = uniform_table(1, 1, 0, 1, 20);
    // The body row needs 90 of the 100 pt, and the 20 pt footer brings it to 110. Both are still
    // placed, because moving on would not find a roomier column. A body row that is itself too
    // tall, as in `huge` above, is not placed.
    footed.rows[0].height = 90;
    doc.story_mut(story)->insert_table(0, std::move(footed));
    c = compose_checked(doc, story);
    ASSERT_EQ(c.frames[0].tables.size(), 1u);
    EXPECT_EQ(c.frames[0].tables[0].cells.size(), 2u);
}

TEST(TablePlacement, RowsJoinedByASpanMoveTogether) {
    Table table = uniform_table(6, 2, 0, 0, 20);
    // Cells are stored row by row, so with two columns the index is row * 2 + column, and 8 is row
    // 4, column 0.
    table.cells[4 * 2].row_span = 2;  // rows 4 and 5 tied
    TableStory t(table, 100, 2);
    const ComposedStory c = compose_checked(t.doc, t.story);
    const auto frags = t.fragments(c);
    ASSERT_EQ(frags.size(), 2u);
    for (const auto& cell : frags[1]->cells) EXPECT_GE(cell.row, 4u) << "rows 4 and 5 moved on together";
}

TEST(TableFills, AlternatingRowsThenColumns) {
    Table table = uniform_table(4, 2, 1, 0, 20);
    velmora_doc::table::AltFills rows;
    rows.first = 1;
    rows.next = 1;
    rows.first_color = "RowA";
    rows.next_color = "[None]";
    table.options.alt_rows = rows;
    velmora_doc::table::AltFills cols;
    cols.first = 1;
    cols.next = 1;
    cols.first_color = "ColA";
    cols.next_color = "ColB";
    table.options.alt_cols = cols;
    TableStory t(table);
    const ComposedStory c = compose_checked(t.doc, t.story);
    const auto& cells = c.frames[0].tables.at(0).cells;
    // The result "missing" keeps a cell that was not found apart from one that was found without a
    // fill, which gives nullopt.
    const auto fill = [&](std::uint64_t row, std::uint64_t column) -> std::optional<std::string> {
        for (const auto& cell : cells)
            if (cell.row == row && cell.column == column) return cell.fill;
        return std::string("missing");
    };
    EXPECT_EQ(fill(0, 0), std::nullopt) << "header rows take no alternating fill";
    EXPECT_EQ(fill(1, 0), "RowA");
    EXPECT_EQ(fill(3, 1), "RowA") << "third body row: k = 2, 2 mod 2 = 0";
    // Row 2 is the second body row, k = 1, and falls on "[None]". The column pattern then decides:
    // column 0 gives "ColA" and column 1 gives "ColB".
    EXPECT_EQ(fill(2, 0), "ColA") << "a [None] row colour lets the columns decide";
    EXPECT_EQ(fill(2, 1), "ColB");
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

TEST(TablePlacement, ANarrowerLaterColumnKeepsTheFirstWidths) {
    TableStory t(uniform_table(8, 2, 0, 0, 20, 300), 100, 1, 1);
    // A second, narrower frame on the next page.
    thread_frames(t.doc, t.story, {36, 36, 236, 136}, 1, 1);
    const ComposedStory c = compose_checked(t.doc, t.story);
    const auto frags = t.fragments(c);
    ASSERT_EQ(frags.size(), 2u);
    EXPECT_DOUBLE_EQ(frags[1]->box.width(), frags[0]->box.width());
    // The width settled in the first column is kept rather than scaled again, so this fragment
    // reaches 100 pt past its column's right edge.
    EXPECT_DOUBLE_EQ(frags[1]->box.width(), 300);
    EXPECT_DOUBLE_EQ(frags[1]->box.x0, c.frames[1].columns[0].x0) << "only the left edge follows the new column";
}

}  // namespace
}  // namespace velmora_compose
