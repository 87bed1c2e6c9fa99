// A large table composed again through the story's memo after edits of its
// cells, rows and spans, and after going back to an earlier version (undo),
// gives what a fresh composition gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compose/flow/compose.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "doc/story/table.hpp"
#include "doc/style/cell_style.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::table::Table;
using velmora_doc::item::VerticalJustification;

// An edit of the table, named for the failure messages.
struct TableEdit {
    const char* what;
    std::function<void(Table&)> edit;
};

// A story threaded through frames of 300 × 500 points on pages 1 to `frames`
// of a document of `pages` pages, "before", a table of `rows` rows of the
// cells `row(r)` gives (the first a header row) and "after"; every frame
// justified as `vj`.
std::pair<Document, velmora_doc::ids::StoryId> table_memo_story(
    std::size_t pages, std::size_t frames, int rows, const std::function<std::vector<std::string>(int)>& row,
    VerticalJustification vj = VerticalJustification::Top) {
    Document doc = blank_document(pages);
    const auto story = add_frame(doc, {36, 36, 336, 536}, "before\nafter").second;
    thread_frames(doc, story, {36, 36, 336, 536}, 1, frames);
    for (const auto id : doc.story(story)->frames) frame_options(doc, id).vertical_justification = vj;
    std::vector<std::vector<std::string>> texts;
    for (int r = 0; r < rows; ++r) texts.push_back(row(r));
    auto made = Table::from_strings(1, texts, {}, {}, 240);
    EXPECT_TRUE(made.has_value());
    if (made) doc.story_mut(story)->insert_table(doc.story(story)->para_ranges()[1].first, std::move(*made));
    return {std::move(doc), story};
}

// 200 rows of three cells, the first two naming the row, over 11 frames.
std::pair<Document, velmora_doc::ids::StoryId> numbered_rows_story() {
    return table_memo_story(12, 11, 200, [](int r) -> std::vector<std::string> {
        return {"r" + std::to_string(r), std::to_string(r), "c"};
    });
}

TEST(TableMemo, EditsOfALargeTableComposedThroughTheMemoMatchFreshRuns) {
    // 160 rows of 3 cells: the cells fill several chunks, the rows several frames.
    auto [doc, story] = table_memo_story(12, 11, 160, [](int r) -> std::vector<std::string> {
        return {"r" + std::to_string(r), "cell " + std::to_string(r), std::to_string(r * 7)};
    });
    const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };

    FlowMemo memo;
    const ComposedStory first = compose_checked(doc, story, &memo);
    ASSERT_EQ(first, compose_checked(doc, story));
    ASSERT_FALSE(first.overset_at.has_value());
    const velmora_doc::story::Story original = *doc.story(story);

    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"a character typed in a cell", [&] { (void)table().cells[3 * 70 + 1].text.insert(2, "x"); }},
        {"a cell's text grown to three lines",
         [&] { (void)table().cells[3 * 71 + 2].text.insert(0, "a much longer text that needs more lines of a cell "); }},
        {"a cell's fill", [&] { table().cells[3 * 10].fill = "[Black]"; }},
        {"a cell's insets", [&] { table().cells[3 * 90 + 1].insets = {9, 9, 9, 9}; }},
        {"a row inserted", [&] { ASSERT_TRUE(table().insert_rows(40, 1).has_value()); }},
        {"two rows deleted", [&] { table().delete_rows(100, 2); }},
        {"two cells merged", [&] { ASSERT_TRUE(table().merge({50, 0, 51, 1}).has_value()); }},
        {"merged cells split again", [&] { table().unmerge(50, 0); }},
        {"rows moved", [&] {
             for (int k = 0; k < 60; ++k) ASSERT_TRUE(table().move_row(20, 150).has_value());
         }},
        {"back to the first version", [&] { *doc.story_mut(story) = original; }},
        {"a character typed after going back", [&] { (void)table().cells[3 * 150].text.insert(0, "y"); }},
    };
    for (const auto& [what, edit] : edits) {
        edit();
        const ComposedStory remembered = compose_checked(doc, story, &memo);
        EXPECT_EQ(remembered, compose_checked(doc, story)) << what;
    }
}

// The fragments a composition takes from its last one share their cells and
// strokes with it, and a fragment moved down a bottom-justified frame is the
// composition's own copy: the memo's fragment stays where it was placed.
TEST(TableMemo, FragmentsTakenAgainAreSharedAndMovedOnlyInTheirOwnCopy) {
    for (const auto vj : {VerticalJustification::Top, VerticalJustification::Bottom}) {
        auto [doc, story] = table_memo_story(8, 7, 90, [](int r) -> std::vector<std::string> {
            return {"r" + std::to_string(r), std::to_string(r), "c"};
        }, vj);
        const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };

        FlowMemo memo;
        const ComposedStory first = compose_checked(doc, story, &memo);
        ASSERT_EQ(first, compose_checked(doc, story));
        std::size_t fragments = 0;
        for (const FrameText& f : first.frames) fragments += f.tables.size();
        ASSERT_GE(fragments, 3u);
        // A cell of the last fragment changes; those before it are taken again.
        (void)table().cells[3 * 88 + 1].text.insert(0, "x");
        const ComposedStory second = compose_checked(doc, story, &memo);
        EXPECT_EQ(second, compose_checked(doc, story));
        (void)table().cells[3 * 88 + 1].text.insert(0, "y");
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
        const table::TableFrag& before = first.frames[0].tables.at(0);
        const table::TableFrag& after = second.frames[0].tables.at(0);
        if (vj == VerticalJustification::Top) {
            EXPECT_TRUE(after.cells.shares(before.cells));
            EXPECT_TRUE(after.strokes.shares(before.strokes));
        } else {
            EXPECT_GT(after.box.y1, 536 - 1) << "the fragment moved down its frame";
        }
    }
}

// Rows put in where a frame has room left at its foot (the next row is too
// tall for it) move no break: the fragments of the later frames show the same
// rows, taken again with their cells' row numbers moved on, and their strokes
// shared with the last composition.
TEST(TableMemo, RowsPutInWhereAFrameHasRoomLeaveLaterFragmentsRenumbered) {
    auto [doc, story] = table_memo_story(8, 7, 90, [](int r) -> std::vector<std::string> {
        return {"r" + std::to_string(r), std::to_string(r), "c"};
    });
    const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };
    table().rows[30].height = 400;
    FlowMemo memo;
    const ComposedStory first = compose_checked(doc, story, &memo);
    ASSERT_EQ(first, compose_checked(doc, story));
    ASSERT_TRUE(table().insert_rows(26, 1).has_value());
    const ComposedStory second = compose_checked(doc, story, &memo);
    ASSERT_EQ(second, compose_checked(doc, story));
    std::size_t renumbered = 0;
    for (std::size_t f = 2; f < first.frames.size(); ++f) {
        if (first.frames[f].tables.empty()) continue;
        const table::TableFrag& before = first.frames[f].tables.front();
        const table::TableFrag& after = second.frames.at(f).tables.at(0);
        ASSERT_FALSE(before.cells.empty());
        EXPECT_EQ(after.cells.front().row, before.cells.front().row + 1) << "frame " << f;
        EXPECT_EQ(after.box, before.box) << "frame " << f;
        if (after.strokes.shares(before.strokes)) ++renumbered;
    }
    EXPECT_GE(renumbered, 2u);
}

// A row put in or taken out moves the break of every later frame: each
// later fragment shows rows the last composition placed elsewhere, and is
// made of their cells set at their new tops, with the strokes of the
// fragment that stood in its frame before where its rows are alike.
TEST(TableMemo, RowsInOrOutMoveLaterBreaksAndTheirFragmentsAreMadeOfMovedCells) {
    const std::vector<TableEdit> cases = {
        {"a row inserted", [](Table& t) { ASSERT_TRUE(t.insert_rows(20, 1).has_value()); }},
        {"two rows inserted", [](Table& t) { ASSERT_TRUE(t.insert_rows(20, 2).has_value()); }},
        {"a row deleted", [](Table& t) { t.delete_rows(20, 1); }},
        {"two cells merged into a taller row", [](Table& t) {
             (void)t.cells[3 * 20].text.insert(0, "a text long enough to need more than one line of a cell ");
             ASSERT_TRUE(t.merge({20, 0, 20, 1}).has_value());
         }},
    };
    for (const TableEdit& c : cases) {
        auto [doc, story] = numbered_rows_story();
        const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };
        FlowMemo memo;
        const ComposedStory first = compose_checked(doc, story, &memo);
        ASSERT_EQ(first, compose_checked(doc, story));
        c.edit(table());
        const ComposedStory second = compose_checked(doc, story, &memo);
        ASSERT_EQ(second, compose_checked(doc, story)) << c.what;
        std::size_t shared = 0, later = 0;
        for (std::size_t f = 2; f < first.frames.size() && f < second.frames.size(); ++f) {
            if (first.frames[f].tables.empty() || second.frames[f].tables.empty()) continue;
            const table::TableFrag& before = first.frames[f].tables.front();
            const table::TableFrag& after = second.frames[f].tables.front();
            ++later;
            EXPECT_NE(after.cells.front().text, before.cells.front().text) << c.what << ": frame " << f << " shows other rows";
            if (after.strokes.shares(before.strokes)) ++shared;
        }
        EXPECT_GE(later, 3u) << c.what;
        EXPECT_GE(shared + 1, later) << c.what;
    }
}

// Rows put in, taken out and merged one after another, none gone back on,
// with a repeated header row and a row nearly as tall as a frame, then a
// row taller than a frame and lower again: each
// composition gives what a fresh one gives. The later fragments read the
// rows the first composition set through that composition's own lists of
// them, a few runs of them a fragment, and a fragment whose rows come from
// more places than that keeps them in a list of its own.
TEST(TableMemo, RowsMovedOneEditAfterAnotherAreReadThroughTheListsThatSetThem) {
    auto [doc, story] = numbered_rows_story();
    const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };
    table().rows.front().kind = velmora_doc::table::RowKind::Header;
    table().rows[150].height = 470;
    FlowMemo memo;
    const ComposedStory first = compose_checked(doc, story, &memo);
    ASSERT_EQ(first, compose_checked(doc, story));
    ASSERT_FALSE(first.overset_at.has_value());
    // The first body row of the fourth frame's fragment: edits about it move a break.
    ASSERT_GE(first.frames.size(), 4u);
    ASSERT_FALSE(first.frames[3].tables.empty());
    const auto& rows = first.frames[3].tables.front().cells.rows();
    ASSERT_GE(rows.size(), 3u);
    ASSERT_TRUE(rows[0].repeated);
    const std::size_t at = rows[1].row;
    std::vector<const void*> lists;
    for (const FrameText& frame : first.frames)
        for (const table::TableFrag& frag : frame.tables)
            for (const table::RowRun& run : frag.cells.runs()) lists.push_back(run.rows.data());

    const std::vector<TableEdit> edits = {
        {"a row put in before a break", [&](Table& t) { ASSERT_TRUE(t.insert_rows(at - 1, 1).has_value()); }},
        {"a row put in at a break", [&](Table& t) { ASSERT_TRUE(t.insert_rows(at + 1, 1).has_value()); }},
        {"a row put in far before", [&](Table& t) { ASSERT_TRUE(t.insert_rows(5, 2).has_value()); }},
        {"rows taken out at a break", [&](Table& t) { t.delete_rows(at + 2, 2); }},
        {"two cells merged into a taller row", [&](Table& t) {
             (void)t.cells[3 * (at + 1)].text.insert(0, "a text long enough to need more than one line of a cell ");
             ASSERT_TRUE(t.merge({at + 1, 0, at + 1, 1}).has_value());
         }},
    };
    ComposedStory last;
    for (const TableEdit& e : edits) {
        e.edit(table());
        last = compose_checked(doc, story, &memo);
        ASSERT_EQ(last, compose_checked(doc, story)) << e.what;
    }
    // A later fragment shows rows of two fragments of the first composition:
    // it reads them through both their lists.
    std::size_t read_through = 0;
    for (std::size_t f = 4; f < last.frames.size(); ++f)
        for (const table::TableFrag& frag : last.frames[f].tables) {
            std::vector<const void*> of_first;
            for (const table::RowRun& run : frag.cells.runs())
                if (std::find(lists.begin(), lists.end(), run.rows.data()) != lists.end())
                    of_first.push_back(run.rows.data());
            std::sort(of_first.begin(), of_first.end());
            if (std::unique(of_first.begin(), of_first.end()) - of_first.begin() >= 2) ++read_through;
        }
    EXPECT_GE(read_through, 2u) << "later fragments read the first composition's rows where they were set";

    // Every other row of the second frame's fragment taken out, one after
    // another: its rows come from more and more places.
    const std::size_t early = first.frames[1].tables.front().cells.row(1).row;
    for (std::size_t k = 0; k < 12; ++k) {
        table().delete_rows(early + 2 + k, 1);
        last = compose_checked(doc, story, &memo);
        ASSERT_EQ(last, compose_checked(doc, story)) << "row taken out, step " << k;
    }
    for (const FrameText& frame : last.frames)
        for (const table::TableFrag& frag : frame.tables) EXPECT_LE(frag.cells.runs().size(), table::kMostRowRuns);

    // A row taller than a frame leaves the rest of the table overset; made lower again, the rows come back.
    for (const double height : {600.0, 40.0}) {
        table().rows[120].height = height;
        last = compose_checked(doc, story, &memo);
        ASSERT_EQ(last, compose_checked(doc, story)) << "row 120 made " << height << " high";
        EXPECT_EQ(last.overset_at.has_value(), height > 500);
    }
}

// A row put in early moves every later row to another column or frame, at
// another left, top and index: the fragments made of the rows the last
// composition set give what a fresh composition gives, left to right and
// right to left, with the header row repeated in every column.
TEST(TableMemo, RowsMovedToOtherColumnsMatchFreshRuns) {
    for (const auto direction :
         {velmora_doc::attrs::TextDirection::LeftToRight, velmora_doc::attrs::TextDirection::RightToLeft}) {
        const bool rtl = direction == velmora_doc::attrs::TextDirection::RightToLeft;
        Document doc = blank_document(6);
        const auto story = add_frame(doc, {36, 36, 576, 536}, "before\nafter").second;
        thread_frames(doc, story, {36, 36, 576, 536}, 1, 5);
        for (const auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
        std::vector<std::vector<std::string>> texts;
        for (int r = 0; r < 200; ++r) texts.push_back({"r" + std::to_string(r), std::to_string(r), "c"});
        auto made = Table::from_strings(1, texts, {}, {}, 240);
        ASSERT_TRUE(made.has_value());
        made->rows.front().kind = velmora_doc::table::RowKind::Header;
        made->options.direction = direction;
        doc.story_mut(story)->insert_table(doc.story(story)->para_ranges()[1].first, std::move(*made));
        const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };

        FlowMemo memo;
        const ComposedStory first = compose_checked(doc, story, &memo);
        ASSERT_EQ(first, compose_checked(doc, story)) << "rtl " << rtl;
        ASSERT_FALSE(first.overset_at.has_value());
        // Where each row's cells stood: the left of their fragment.
        std::map<const table::RowCells*, double> lefts;
        for (const FrameText& frame : first.frames)
            for (const table::TableFrag& frag : frame.tables)
                for (const table::FragRow& row : frag.cells.rows()) lefts[row.cells.get()] = frag.cells.left();
        ASSERT_TRUE(table().insert_rows(10, 1).has_value());
        const ComposedStory second = compose_checked(doc, story, &memo);
        ASSERT_EQ(second, compose_checked(doc, story)) << "rtl " << rtl;
        std::size_t elsewhere = 0;
        for (const FrameText& frame : second.frames)
            for (const table::TableFrag& frag : frame.tables)
                for (const table::FragRow& row : frag.cells.rows())
                    if (const auto was = lefts.find(row.cells.get()); was != lefts.end() && was->second != frag.cells.left())
                        ++elsewhere;
        EXPECT_GE(elsewhere, 5u) << "rows of the first composition set in other columns, rtl " << rtl;
    }
}

// Edits of rows each gone back on, as undo and redo go: the version gone back
// to shows the rows of the version before the edit at the same places, and
// takes that composition's fragments again (sharing their cells) besides the
// last one's; an edit made then a few rows on shares the later fragments of
// the edit before it. Every version composes as a fresh composition does.
TEST(TableMemo, RowEditsGoneBackOnTakeTheFragmentsOfTheVersionBefore) {
    auto [doc, story] = numbered_rows_story();
    const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };
    FlowMemo memo;
    const ComposedStory first = compose_checked(doc, story, &memo);
    ASSERT_EQ(first, compose_checked(doc, story));
    const velmora_doc::story::Story original = *doc.story(story);
    const auto shared_later = [](const ComposedStory& a, const ComposedStory& b) {
        std::size_t shared = 0;
        for (std::size_t f = 3; f < a.frames.size() && f < b.frames.size(); ++f)
            if (!a.frames[f].tables.empty() && !b.frames[f].tables.empty() &&
                a.frames[f].tables.front().cells.shares(b.frames[f].tables.front().cells))
                ++shared;
        return shared;
    };
    const std::vector<TableEdit> cases = {
        {"a row inserted", [](Table& t) { ASSERT_TRUE(t.insert_rows(20, 1).has_value()); }},
        {"a row inserted a few rows on", [](Table& t) { ASSERT_TRUE(t.insert_rows(27, 1).has_value()); }},
        {"a row deleted", [](Table& t) { t.delete_rows(34, 1); }},
        {"a row deleted at a frame's last row", [](Table& t) { t.delete_rows(40, 1); }},
        {"two cells merged across rows", [](Table& t) { ASSERT_TRUE(t.merge({30, 0, 31, 0}).has_value()); }},
    };
    std::optional<ComposedStory> last_edit;
    for (const TableEdit& c : cases) {
        c.edit(table());
        const ComposedStory edited = compose_checked(doc, story, &memo);
        ASSERT_EQ(edited, compose_checked(doc, story)) << c.what;
        if (last_edit && std::string(c.what) == "a row inserted a few rows on") {
            EXPECT_GE(shared_later(*last_edit, edited), 3u) << c.what << ": the rows after both edits";
        }
        last_edit = edited;
        *doc.story_mut(story) = original;
        const ComposedStory undone = compose_checked(doc, story, &memo);
        ASSERT_EQ(undone, compose_checked(doc, story)) << c.what << ", gone back on";
        EXPECT_GE(shared_later(first, undone), 3u) << c.what << ", gone back on";
        // Done again (a redo): the rows of the edit at the same places once more.
        c.edit(table());
        const ComposedStory redone = compose_checked(doc, story, &memo);
        ASSERT_EQ(redone, compose_checked(doc, story)) << c.what << ", done again";
        EXPECT_GE(shared_later(edited, redone), 3u) << c.what << ", done again";
        *doc.story_mut(story) = original;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << c.what << ", gone back on again";
    }
}

// Fragments whose rows did not change are taken whole from the last
// composition, but only where they still break where they broke: a tall row
// pushed to the next frame and then made short enough to fit at the foot of
// the frame before moves that frame's break, and a row grown where its frame
// has room left moves no break, so every later fragment is the last one's.
TEST(TableMemo, UnchangedFragmentsAreTakenWholeOnlyWhereTheirBreaksStay) {
    auto [doc, story] = numbered_rows_story();
    const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };
    const auto fragments_of = [](const ComposedStory& composed) {
        std::vector<const table::TableFrag*> out;
        for (const FrameText& frame : composed.frames)
            for (const table::TableFrag& frag : frame.tables) out.push_back(&frag);
        return out;
    };
    table().rows[50].height = 480;
    FlowMemo memo;
    const ComposedStory tall = compose_checked(doc, story, &memo);
    ASSERT_EQ(tall, compose_checked(doc, story));
    const auto tall_fragments = fragments_of(tall);
    ASSERT_GE(tall_fragments.size(), 4u);
    // Row 50 starts a fragment: the one before it ends with room at its foot.
    std::size_t starts = 0;
    while (starts < tall_fragments.size() && tall_fragments[starts]->cells.front().row != 50) ++starts;
    ASSERT_LT(starts, tall_fragments.size());
    ASSERT_GT(starts, 0u);

    table().rows[50].height = 3;
    const ComposedStory short_row = compose_checked(doc, story, &memo);
    ASSERT_EQ(short_row, compose_checked(doc, story)) << "the row made short again";
    const auto short_fragments = fragments_of(short_row);
    ASSERT_GT(short_fragments.size(), starts);
    EXPECT_GT(short_fragments[starts - 1]->cells.back().row, 50u) << "row 50 and more in the fragment before";
    for (std::size_t k = 0; k + 1 < starts; ++k)
        EXPECT_TRUE(short_fragments[k]->cells.shares(tall_fragments[k]->cells)) << "fragment " << k;

    // Grown to two lines where the frame has room: no break moves.
    table().rows[50].height = 480;
    const ComposedStory again = compose_checked(doc, story, &memo);
    ASSERT_EQ(again, compose_checked(doc, story));
    (void)table().cells[3 * 48 + 2].text.insert(0, "a text long enough to need two lines of the cell ");
    const ComposedStory grown = compose_checked(doc, story, &memo);
    ASSERT_EQ(grown, compose_checked(doc, story)) << "a row grown in its fragment";
    const auto before = fragments_of(again), after = fragments_of(grown);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(after[k]->cells.shares(before[k]->cells), k + 1 != starts) << "fragment " << k;
}

// A cell style made (composition reads no cell styles) keeps the memo: the
// table is not composed again, its fragments are taken as they were.
TEST(TableMemo, ACellStyleMadeKeepsTheTablesFragments) {
    auto [doc, story] = table_memo_story(4, 3, 40, [](int r) -> std::vector<std::string> {
        return {"r" + std::to_string(r), std::to_string(r), "c"};
    });
    FlowMemo memo;
    const ComposedStory first = compose_checked(doc, story, &memo);
    velmora_doc::styles::CellStyle shaded;
    shaded.name = "Shaded";
    shaded.fill = "[Black]";
    doc.styles_mut().cell.push_back(shaded);
    const ComposedStory second = compose_checked(doc, story, &memo);
    ASSERT_EQ(second, compose_checked(doc, story));
    ASSERT_FALSE(first.frames[0].tables.empty());
    EXPECT_TRUE(second.frames[0].tables[0].cells.shares(first.frames[0].tables[0].cells));
}

// Rows put in, taken out and merged beside, inside and across cells that
// span rows, at the first and the last rows, and each edit gone back on: the
// rows before and after an edit are taken over from the last lists only when
// no span ties them to the edited rows, and every version composes as a fresh
// composition does.
TEST(TableMemo, RowEditsBesideCellsSpanningRowsMatchFreshRuns) {
    // Rows 10-12 and 30-31 are tied by cells spanning them; the last row's cell spans the two last rows.
    const std::vector<TableEdit> cases = {
        {"a row put in before a span", [](Table& t) { ASSERT_TRUE(t.insert_rows(10, 1).has_value()); }},
        {"a row put in after a span", [](Table& t) { ASSERT_TRUE(t.insert_rows(13, 2).has_value()); }},
        {"a row put in inside a span", [](Table& t) { ASSERT_TRUE(t.insert_rows(11, 1).has_value()); }},
        {"a spanned row taken out", [](Table& t) { t.delete_rows(12, 1); }},
        {"the rows of a span taken out", [](Table& t) { t.delete_rows(30, 2); }},
        {"rows put in at the start", [](Table& t) { ASSERT_TRUE(t.insert_rows(0, 2).has_value()); }},
        {"rows put in at the end", [](Table& t) { ASSERT_TRUE(t.insert_rows(t.rows.size(), 2).has_value()); }},
        {"the last row taken out", [](Table& t) { t.delete_rows(t.rows.size() - 1, 1); }},
        {"cells merged across a span's edge", [](Table& t) { ASSERT_TRUE(t.merge({12, 1, 13, 1}).has_value()); }},
        {"cells merged in one row", [](Table& t) { ASSERT_TRUE(t.merge({20, 0, 20, 2}).has_value()); }},
        {"a span split", [](Table& t) { t.unmerge(10, 0); }},
    };
    auto [doc, story] = table_memo_story(10, 9, 60, [](int r) -> std::vector<std::string> {
        return {"r" + std::to_string(r), std::to_string(r * 3), "c"};
    });
    const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };
    ASSERT_TRUE(table().merge({10, 0, 12, 0}).has_value());
    (void)table().cells[3 * 10].text.insert(0, "a text long enough to need more lines than the rows it spans hold ");
    ASSERT_TRUE(table().merge({30, 2, 31, 2}).has_value());
    ASSERT_TRUE(table().merge({58, 1, 59, 1}).has_value());
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    const velmora_doc::story::Story original = *doc.story(story);
    for (const TableEdit& c : cases) {
        c.edit(table());
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << c.what;
        *doc.story_mut(story) = original;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << c.what << ", gone back on";
    }
}

// Random runs of the edits a person makes in a table (typing, longer and
// shorter texts, fills, rows in and out, moved, made taller and shorter,
// merges and splits, going back to an earlier version), each composed through
// the memo and compared with a fresh composition: the fragments the memo
// keeps, those it takes with their rows renumbered and the rows it places
// again must give the same frames whatever order the edits come in, in tables
// with repeated header and footer rows, alternating row fills and strokes, and
// in bottom-justified frames.
TEST(TableMemo, RandomEditsComposedThroughTheMemoMatchFreshRuns) {
    struct Setup {
        unsigned seed;
        VerticalJustification vj;
        bool header_footer;  // the first row a header and the last a footer, both repeated
        bool alternating;    // alternating row fills and strokes
    };
    const Setup setups[] = {
        {1u, VerticalJustification::Top, false, false}, {2u, VerticalJustification::Top, true, false},
        {3u, VerticalJustification::Bottom, false, false}, {4u, VerticalJustification::Top, false, true},
        {5u, VerticalJustification::Bottom, true, true},
    };
    for (const Setup& setup : setups) {
        const unsigned seed = setup.seed;
        auto [doc, story] = table_memo_story(10, 9, 60, [](int r) -> std::vector<std::string> {
            return {"r" + std::to_string(r), std::to_string(r * 3), "c"};
        }, setup.vj);
        const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };
        if (setup.header_footer) {
            table().rows.front().kind = velmora_doc::table::RowKind::Header;
            table().rows.back().kind = velmora_doc::table::RowKind::Footer;
        }
        if (setup.alternating) {
            table().options.alt_rows = velmora_doc::table::AltFills{};
            table().options.row_strokes = velmora_doc::table::AltStrokes{1, 1, {}, {}, 0, 0};
        }

        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << "seed " << seed;
        std::vector<velmora_doc::story::Story> versions{*doc.story(story)};
        std::mt19937 random(seed);
        const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        for (int step = 0; step < 24; ++step) {
            const std::size_t rows = table().rows.size();
            const std::size_t cell = pick(rows * 3);
            // Rows put in, taken out or moved stay among the body rows.
            const std::size_t first_body = setup.header_footer ? 1 : 0;
            const std::size_t body = rows - 2 * first_body;
            const std::size_t body_row = first_body + pick(body);
            const std::size_t kind = pick(12);
            std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": ";
            if (kind == 0) {
                what += "typed in cell " + std::to_string(cell);
                (void)table().cells[cell].text.insert(0, "x");
            } else if (kind == 1) {
                what += "cell " + std::to_string(cell) + " grown to lines";
                (void)table().cells[cell].text.insert(0, "a text long enough to need more than one line here ");
            } else if (kind == 2) {
                what += "fill of cell " + std::to_string(cell);
                table().cells[cell].fill = "[Black]";
            } else if (kind == 3) {
                what += "row inserted at " + std::to_string(body_row);
                ASSERT_TRUE(table().insert_rows(body_row, 1 + pick(2)).has_value());
            } else if (kind == 4 && body > 20) {
                what += "rows deleted at " + std::to_string(body_row);
                table().delete_rows(body_row, std::min<std::size_t>(1 + pick(3), rows - first_body - body_row));
            } else if (kind == 5 && cell / 3 + 1 < rows) {
                what += "cells merged at row " + std::to_string(cell / 3);
                (void)table().merge({cell / 3, 0, cell / 3 + 1, 1});
            } else if (kind == 6) {
                what += "cell split at " + std::to_string(cell);
                table().unmerge(cell / 3, cell % 3);
            } else if (kind == 7) {
                // A taller row moves every row after it and the breaks of the frames after it.
                what += "row " + std::to_string(cell / 3) + " made taller";
                table().rows[cell / 3].height = 20.0 + 20.0 * static_cast<double>(pick(3));
            } else if (kind == 8 && !std::as_const(table()).cells[cell].text.text.empty()) {
                what += "text of cell " + std::to_string(cell) + " cut back";
                table().cells[cell].text.erase(0, std::as_const(table()).cells[cell].text.text.size() / 2 + 1);
            } else if (kind == 9) {
                what += "row " + std::to_string(cell / 3) + " made shorter";
                table().rows[cell / 3].height = 3.0;
            } else if (kind == 10) {
                const std::size_t to = first_body + pick(body);
                what += "row moved from " + std::to_string(body_row) + " to " + std::to_string(to);
                (void)table().move_row(body_row, to);
            } else {
                const std::size_t back = pick(versions.size());
                what += "back to version " + std::to_string(back);
                *doc.story_mut(story) = versions[back];
            }
            versions.push_back(*doc.story(story));
            const ComposedStory remembered = compose_checked(doc, story, &memo);
            ASSERT_EQ(remembered, compose_checked(doc, story)) << what;
        }
    }
}

}  // namespace
}  // namespace velmora_compose
