#include <gtest/gtest.h>

#include <memory>

#include "compose/view/nested_carets.hpp"
#include "compose/view/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace view_testing;

// A cell or note text of one line "abc" at baseline 10 in its own frame.
std::shared_ptr<const ComposedStory> nested_text() {
    return std::make_shared<const ComposedStory>(story_of({frame_of({line(run(0, 3), 0, 3, 10, 30)})}));
}

// Two frames: the first shows a repeated header copy of cell (0, 0) of table 1,
// the second its own copy and a cell with no composed text; the second frame
// also shows footnote 7.
ComposedStory with_nested() {
    table::PlacedCell repeated;
    repeated.story = nested_text();
    repeated.row = 0;
    repeated.column = 0;
    repeated.cell_box = {0, 0, 100, 20};
    repeated.text_origin = {5, 2};
    repeated.repeated = true;
    table::PlacedCell own = repeated;
    own.repeated = false;
    own.cell_box = {0, 100, 100, 120};
    own.text_origin = {5, 102};
    table::PlacedCell empty;
    empty.row = 0;
    empty.column = 1;
    empty.cell_box = {100, 100, 200, 120};
    empty.text_origin = {105, 102};

    table::TableFrag first;
    first.table = 1;
    first.box = {0, 0, 200, 20};
    first.cells = {repeated};
    table::TableFrag second;
    second.table = 1;
    second.box = {0, 100, 200, 120};
    second.cells = {own, empty};

    PlacedNote note;
    note.note = 7;
    note.text = nested_text();
    note.origin = {0, 150};
    note.rect = {0, 150, 200, 170};

    FrameText a = frame_of({}, 1);
    a.tables = {first};
    FrameText b = frame_of({}, 2);
    b.tables = {second};
    b.notes = {note};
    return story_of({a, b});
}

TEST(NestedCarets, CellsPreferTheirOwnCopyAndFallBackBelowTheOrigin) {
    const ComposedStory story = with_nested();
    const auto own = table::cell_caret(story, 1, 0, 0, 1);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->first, 1u);  // not the repeated copy in the first frame
    EXPECT_DOUBLE_EQ(own->second.x, 15);
    EXPECT_DOUBLE_EQ(own->second.baseline, 112);

    const auto none = table::cell_caret(story, 1, 0, 1, 0);  // no composed text
    ASSERT_TRUE(none);
    EXPECT_EQ(none->second, (Caret{1, 105, 112, 9, 3}));
    EXPECT_FALSE(table::cell_caret(story, 1, 5, 0, 0));
    EXPECT_FALSE(table::cell_caret(story, 2, 0, 0, 0));
}

TEST(NestedCarets, HitsInCellsAndCaretsInNotes) {
    const ComposedStory story = with_nested();
    const auto hit = table::hit_cell(story, 1, 27, 110);  // in "abc" of the own copy, right of "b"'s middle
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (table::CellHit{1, 0, 0, 2}));
    EXPECT_FALSE(table::hit_cell(story, 1, 50, 50));  // between the fragments
    EXPECT_FALSE(table::hit_cell(story, 9, 5, 5));    // no such frame

    const auto note = notes::note_caret(story, 7, 3);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->first, 1u);
    EXPECT_DOUBLE_EQ(note->second.x, 30);
    EXPECT_DOUBLE_EQ(note->second.baseline, 160);
    EXPECT_FALSE(notes::note_caret(story, 8, 0));
}

}  // namespace
}  // namespace velmora_compose
