// Story slices: extract, insert_story and append_story.
#include <gtest/gtest.h>

#include "helpers.hpp"

namespace velmora_doc::story {
namespace {

using testing::ch;
using testing::check_text;
using testing::para_layout;
using testing::raw_story;
using testing::run_layout;

// Run A covers bytes 0 to 3 and run B bytes 3 to 6, so the line feed at byte 3 belongs to B.
TEST(StorySlice, ExtractEmptyRanges) {
    Story s = raw_story(1, "aaa\nbb", {{3, "A"}, {3, "B"}});
    s.paras.set(1, base::Shared<ParaFormat>(testing::para_style("P1")));
    Story at = s.extract(3, 3);
    EXPECT_TRUE(at.text.empty());
    EXPECT_EQ(para_layout(at), "[Basic Paragraph]");
    // An empty slice keeps one run of length 0. At 3, the border of A and B, it takes the style of
    // the text before; at 0 nothing comes before and the first run gives the style.
    EXPECT_EQ(run_layout(at), "A:0");
    EXPECT_EQ(run_layout(s.extract(0, 0)), "A:0");
    EXPECT_EQ(run_layout(s.extract(5, 2)), "B:0");  // backwards: empty at start
    Story tail = s.extract(2, 4);  // ends right after the line feed
    EXPECT_EQ(tail.text.str(), "a\n");
    // A slice that ends just after a line feed has a second, empty paragraph, which takes the
    // format of the paragraph following in the source.
    EXPECT_EQ(para_layout(tail), "[Basic Paragraph],P1");
    EXPECT_EQ(run_layout(tail), "A:1,B:1");
    EXPECT_EQ(check_text(tail), "ok");
}

TEST(StorySlice, ExtractSharesRecords) {
    Story s = testing::story_with(1, "a" + ch(0xE00A) + "b" + ch(0xE00A) + "c");
    // The first mark fills bytes 1 to 4 and "b" byte 4, so the slice holds one of the two notes.
    // ptr_eq shows that it is the same record and not a copy.
    Story slice = s.extract(1, 5);
    ASSERT_EQ(slice.notes.size(), 1u);
    EXPECT_TRUE(slice.notes[0].ptr_eq(s.notes[0]));
    EXPECT_EQ(slice.id, 0u);
    EXPECT_EQ(check_text(slice), "ok");
}

TEST(StorySlice, InsertStorySeams) {
    Story slice = testing::story_with(0, "A\nB");
    slice.paras.set(0, base::Shared<ParaFormat>(testing::para_style("S0")));
    slice.paras.set(1, base::Shared<ParaFormat>(testing::para_style("S1")));
    Story s = testing::story_with(1, "p\nX");
    s.paras.set(1, base::Shared<ParaFormat>(testing::para_style("X")));
    const std::uint64_t rev = s.rev;
    auto end = s.insert_story(2, slice);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 5u);
    EXPECT_EQ(s.text.str(), "p\nA\nBX");
    // The paste happens at the start of paragraph X. Its first paragraph joins the one at the
    // insertion point and takes format X, so S0 is lost; the last one, now "BX", brings its own
    // format S1.
    EXPECT_EQ(para_layout(s), "[Basic Paragraph],X,S1");
    EXPECT_EQ(s.rev, rev + 2);  // one run inserted, then the merge itself
    auto nothing = s.insert_story(99, Story(0));
    ASSERT_TRUE(nothing);
    // Pasting an empty story changes nothing and does not raise the revision. The offset 99 comes
    // back cut to the text size.
    EXPECT_EQ(*nothing, s.text.size());
    EXPECT_EQ(s.rev, rev + 2);
}

TEST(StorySlice, InsertStoryGivesFreshIds) {
    Story source = testing::story_with(1, ch(0xE00A) + ch(0xE00A));
    ASSERT_TRUE(source.notes.mut(0).make_mut().text.insert(0, "first"));
    ASSERT_TRUE(source.notes.mut(1).make_mut().text.insert(0, "second"));
    Story slice = source.extract(0, source.text.size());
    Story s = testing::story_with(2, "a" + ch(0xE00A) + "b" + ch(0xE00A) + ch(0xE00A));
    // Offset 4 lies just after the first mark, so the two pasted notes must land at positions 1
    // and 2 of the list, ahead of the two old notes that follow.
    auto end = s.insert_story(4, slice);
    ASSERT_TRUE(end);
    ASSERT_EQ(s.notes.size(), 5u);
    EXPECT_EQ(s.notes[1]->text.text.str(), "first");
    EXPECT_EQ(s.notes[2]->text.text.str(), "second");
    // The pasted notes get the ids after those of the three notes already present, whatever ids
    // they had in the source.
    EXPECT_EQ(s.notes[1]->id, 4u);
    EXPECT_EQ(s.notes[2]->id, 5u);
    EXPECT_EQ(check_text(s), "ok");
}

TEST(StorySlice, InsertStoryCopiesTables) {
    Story source(1);
    ASSERT_TRUE(source.insert(0, "x"));
    source.insert_table(1, testing::plain_table(7, 1, 2));
    Story slice = source.extract(0, source.text.size());
    ASSERT_EQ(slice.tables.size(), 1u);
    Story s(2);
    ASSERT_TRUE(s.insert(0, "a"));
    s.insert_table(1, testing::plain_table(1, 1, 1));
    s.insert_table(s.text.size(), testing::plain_table(4, 1, 1));
    ASSERT_TRUE(s.insert_story(0, slice));
    // The story holds tables 1 and 4, so the pasted table 7 is renumbered to 5, one above the
    // highest. The key and the id stored in the table must change together.
    EXPECT_TRUE(s.tables.contains(5));
    EXPECT_EQ((*s.tables.find(5))->id, 5u);
    EXPECT_FALSE(s.tables.contains(7));
    EXPECT_EQ(check_text(s), "ok");
}

// Pasting a story's table into one of its own cells, again and again: each
// paste nests one level deeper, until the paste the file reader would refuse,
// which is refused with the reader's message and changes nothing.
TEST(StorySlice, EditsNeverNestDeeperThanTheReaderAccepts) {
    Story s = testing::story_with(1, "x");
    s.insert_table(s.text.size(), testing::plain_table(7, 1, 1));
    // A story with a plain table counts as two levels: the story itself and the text of the cell.
    EXPECT_EQ(nesting_depth(s), 2u);
    std::size_t pastes = 0;
    for (;; ++pastes) {
        // The slice is taken anew in each round, so it includes the earlier pastes; that is what
        // makes the depth grow with each paste.
        const Story slice = s.extract(0, s.text.size());
        Story& cell = s.table_mut(7)->cells[0].text;
        // The copy is taken before the paste, to prove that a refused one leaves the cell as it
        // was.
        const Story before = cell;
        auto pasted = cell.insert_story(0, slice, 2);  // a cell of a document's own story
        if (!pasted) {
            EXPECT_EQ(pasted.error().text(), "stories nested more than 16 deep");
            EXPECT_EQ(cell, before);
            break;
        }
        // Ends the loop with a failure if the limit never takes effect.
        ASSERT_LT(pastes, 40u);
    }
    // The last accepted paste fills the allowance exactly: the story fits when it stands at depth
    // 1 and no longer fits one level further down.
    EXPECT_EQ(nesting_depth(s), kMaxNesting + 1);
    EXPECT_TRUE(fits_nesting(s, 1));
    EXPECT_FALSE(fits_nesting(s, 2));

    // Notes and tables placed by an edit at a depth are held to the same limit.
    Story deepest = testing::story_with(0, "y");
    EXPECT_TRUE(deepest.insert_note(0, "n", {}, kMaxNesting));
    EXPECT_EQ(deepest.insert_note(0, "n", {}, kMaxNesting + 1).error().text(), "stories nested more than 16 deep");
    EXPECT_EQ(deepest.insert_endnote(0, "n", {}, kMaxNesting + 1).error().text(), "stories nested more than 16 deep");
    EXPECT_EQ(deepest.insert_table(0, testing::plain_table(3, 1, 1), kMaxNesting + 1).error().text(),
              "stories nested more than 16 deep");
    EXPECT_TRUE(deepest.insert_table(0, testing::plain_table(3, 1, 1), kMaxNesting));
    // Only the note placed at the permitted depth is there; the refused note left no record
    // behind.
    EXPECT_EQ(deepest.notes.size(), 1u);
}

TEST(StorySlice, AppendStory) {
    Story a = raw_story(1, "a", {{1, "A"}});
    Story b = raw_story(9, "b", {{1, "B"}});
    a.append_story(b);
    EXPECT_EQ(a.text.str(), "a\nb");
    // The line feed that joins the two stories takes the style of the last run before it, so A
    // grows from 1 to 2.
    EXPECT_EQ(run_layout(a), "A:2,B:1");
    EXPECT_EQ(a.id, 1u);
    EXPECT_EQ(check_text(a), "ok");

    Story empty(3);
    empty.frames = {10};
    empty.link = std::pair<std::uint64_t, std::uint64_t>(8, 2);
    Story full = testing::story_with(4, "text" + ch(0xE00A));
    full.frames = {20};
    // An empty story takes over the text with no line feed put in front, but keeps its own id,
    // frames and link; the frames of the appended story are not carried over.
    empty.append_story(full);
    EXPECT_EQ(empty.id, 3u);
    EXPECT_EQ(empty.frames, std::vector<std::uint64_t>{10});
    EXPECT_TRUE(empty.link.has_value());
    EXPECT_EQ(empty.text.str(), full.text.str());
    EXPECT_EQ(empty.notes.size(), 1u);

    Story notes = testing::story_with(1, ch(0xE00A) + ch(0xE00A) + ch(0xE00A));
    Story more = testing::story_with(2, ch(0xE00A) + ch(0xE00A));
    notes.append_story(more);
    ASSERT_EQ(notes.notes.size(), 5u);
    EXPECT_EQ(notes.notes[3]->id, 4u);
    EXPECT_EQ(notes.notes[4]->id, 5u);
    EXPECT_EQ(check_text(notes), "ok");

    Story tables = testing::story_with(1, "t");
    tables.insert_table(1, testing::plain_table(1, 1, 1));
    Story other = testing::story_with(2, "u");
    other.insert_table(0, testing::plain_table(1, 1, 1));
    tables.append_story(other);
    // Both stories number their table 1, so the appended one is renumbered to 2 and neither
    // replaces the other.
    EXPECT_EQ(tables.tables.keys(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(check_text(tables), "ok");
}

}  // namespace
}  // namespace velmora_doc::story
