// The story record, its queries, run normalisation and the check.
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "doc/story/local_ids.hpp"

#include "helpers.hpp"

namespace velmora_doc::story {
namespace {

using testing::ch;
using testing::check_text;
using testing::para_layout;
using testing::raw_story;
using testing::run_layout;

TEST(StoryModel, NewAndWithText) {
    // Even an empty story has one paragraph and one run of length 0, so code that needs a format
    // finds one.
    Story s(7);
    EXPECT_TRUE(s.text.empty());
    EXPECT_EQ(para_layout(s), "[Basic Paragraph]");
    EXPECT_EQ(run_layout(s), "[None]:0");
    EXPECT_EQ(s.rev, 0u);
    EXPECT_EQ(check_text(s), "ok");
    EXPECT_EQ(s.para_ranges(), (std::vector<ByteRange>{{0, 0}}));

    const ParaFormat f = testing::para_style("F");
    Story t = testing::story_with(3, "a\nb", f);
    EXPECT_EQ(para_layout(t), "F,F");
    EXPECT_EQ(run_layout(t), "[None]:3");
    EXPECT_EQ(t.rev, 1u);
    // A paragraph's range leaves out the line feed that ends it: byte 1 belongs to neither range.
    EXPECT_EQ(t.para_ranges(), (std::vector<ByteRange>{{0, 1}, {2, 3}}));
    // Empty text is no insertion, so rev stays 0 where "a\nb" raised it to 1.
    EXPECT_EQ(testing::story_with(3, "", f).rev, 0u);
}

TEST(StoryModel, ParagraphAndMarkQueries) {
    // The bytes are "ab" at 0 and 1, a line feed at 2, the two-byte letter at 3, the mark at 5 to
    // 7 and a line feed at 8. That last line feed opens an empty paragraph at 9.
    const std::string text = "ab\n\u00e9" + ch(0xE00A) + "\n";
    Story s = testing::story_with(1, text);
    EXPECT_EQ(s.para_ranges(), (std::vector<ByteRange>{{0, 2}, {3, 8}, {9, 9}}));
    EXPECT_EQ(s.para_range(1), ByteRange(3, 8));
    EXPECT_EQ(s.para_range(2), ByteRange(9, 9));
    struct Case {
        std::size_t offset;
        std::size_t paragraph;
    };
    // A line feed belongs to the paragraph it ends, so offset 2 is in paragraph 0 and 8 in
    // paragraph 1. An offset past the end gives the last paragraph.
    for (const Case c : {Case{2, 0}, Case{3, 1}, Case{4, 1}, Case{8, 1}, Case{9, 2}, Case{100, 2}}) {
        EXPECT_EQ(s.para_at(c.offset), c.paragraph) << c.offset;
    }
    // An offset inside the mark moves back to its first byte, so the mark does not count.
    EXPECT_EQ(s.marks_before(0xE00A, 5), 0u);
    EXPECT_EQ(s.marks_before(0xE00A, 6), 0u);
    EXPECT_EQ(s.marks_before(0xE00A, 7), 0u);
    // Only from byte 8 on does the whole mark lie before the offset.
    EXPECT_EQ(s.marks_before(0xE00A, 8), 1u);
    auto runs = s.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].start, 0u);
    EXPECT_EQ(runs[0].run->len, text.size());
}

TEST(StoryModel, Normalize) {
    Story s = raw_story(1, "abcdef", {{0, "A"}, {3, "B"}, {2, "B"}, {0, "C"}, {1, "D"}});
    // Empty runs are dropped and neighbours of one format joined: 3 + 2 gives B:5. With nothing
    // but empty runs one of them stays, and with no runs at all a plain one is made.
    s.normalize();
    EXPECT_EQ(run_layout(s), "B:5,D:1");
    Story e = raw_story(1, "", {{0, "A"}, {0, "A"}});
    e.normalize();
    EXPECT_EQ(run_layout(e), "A:0");
    Story none = raw_story(1, "", {});
    none.normalize();
    EXPECT_EQ(run_layout(none), "[None]:0");
    EXPECT_EQ(none.rev, 0u);
}

TEST(StoryModel, CheckFailures) {
    struct Case {
        Story story;
        std::string expected;
    };
    Story note_outer = testing::story_with(1, "x" + ch(0xE00A));
    // The outer story is consistent; the mismatch sits in its note, with two formats for one
    // paragraph. The check goes down into notes, and its message names the note's story, 0.
    note_outer.notes.mut(0).make_mut().text = raw_story(0, "n", {{1, "[None]"}}, 2);
    Story table_mark_gone = testing::story_with(4, "ab");
    table_mark_gone.insert_table(1, testing::plain_table(1, 1, 1));
    const std::size_t mark = *table_mark_gone.table_anchor(1);
    table_mark_gone.text.erase(mark, mark + 3);
    // The run is shortened by the three bytes of the erased mark. Otherwise the check would stop
    // at the run lengths and not get to the anchoring.
    table_mark_gone.chars.update(0, [](auto& run) { run.make_mut().len -= 3; });
    Story table_unnamed = testing::story_with(5, "ab");
    // The table is stored without a paragraph that names it, so one table faces no anchors.
    table_unnamed.tables.insert_or_assign(2, base::Shared<table::Table>(testing::plain_table(2, 1, 1)));
    Case cases[] = {
        {raw_story(5, "abcd", {{1, "A"}, {2, "A"}}), "story 5: runs cover 3 bytes, text has 4"},
        {raw_story(5, "a", {{1, "A"}, {0, "A"}}), "empty run in non-empty story"},
        {raw_story(5, "\u00e9", {{1, "A"}, {1, "A"}}), "run boundary 1 splits a character"},
        {raw_story(5, "", {}), "no char runs"},
        {raw_story(3, ch(0xE00F), {{3, "A"}}), "story 3: 1 endnote references, 0 endnotes"},
        {raw_story(2, "a\nb", {{3, "A"}}, 1), "story 2: 1 paragraph formats for 2 paragraphs"},
        {raw_story(2, ch(0xE00B) + ch(0xE00C), {{6, "A"}}), "story 2: 1 anchor / 1 xref marks for 0 anchors / 0 xrefs"},
        {raw_story(2, ch(0xE00E), {{3, "A"}}), "story 2: 1 object marks for 0 anchored objects"},
        {raw_story(2, ch(0xE010), {{3, "A"}}), "story 2: 1 note marks for 0 notes"},
        {raw_story(2, ch(0xE00D), {{3, "A"}}), "story 2: 1 index marks for 0 references"},
        {raw_story(2, ch(0xE00A), {{3, "A"}}), "story 2: 1 footnote references, 0 footnotes"},
        {std::move(note_outer), "story 0: 2 paragraph formats for 1 paragraphs"},
        {std::move(table_mark_gone), "story 4: table 1 paragraph must hold exactly one anchor"},
        {std::move(table_unnamed), "story 5: 1 tables but 0 anchored"},
    };
    for (const Case& c : cases) EXPECT_EQ(check_text(c.story), c.expected);
}

TEST(StoryModel, CheckOfTablesAndNotes) {
    Story s = testing::story_with(9, "ab");
    s.insert_table(2, testing::plain_table(1, 2, 2));
    EXPECT_EQ(check_text(s), "ok");
    // Each kind of damage is done to its own copy, so one does not hide another.
    Story wrong_key = s;
    wrong_key.tables.insert_or_assign(1, base::Shared<table::Table>(testing::plain_table(3, 2, 2)));
    EXPECT_EQ(check_text(wrong_key), "story 9: table key 1 != id 3");
    Story missing = s;
    // The paragraph still names table 1 after the map is emptied, the reverse of a stored table
    // that no paragraph names.
    missing.tables.clear();
    EXPECT_EQ(check_text(missing), "story 9: paragraph 1 points at missing table 1");
    Story bad_table = s;
    // A 2 by 2 table needs 4 cells. The check goes down into the tables and passes on their own
    // message.
    bad_table.table_mut(1)->cells.pop_back();
    EXPECT_EQ(check_text(bad_table), "table 1: 3 cells for 2\u00d72");

    Story notes = testing::story_with(6, ch(0xE00A) + ch(0xE00A));
    EXPECT_EQ(check_text(notes), "ok");
    // Marks and records still agree in number, so only the comparison of the ids can find this.
    notes.notes.mut(1).make_mut().id = notes.notes[0]->id;
    EXPECT_EQ(check_text(notes), "story 6: footnote id 1 used twice");
}

}  // namespace
}  // namespace velmora_doc::story

namespace velmora_doc::ids {
namespace {

// A new story-local record takes the largest identifier plus one; once the
// largest 64-bit value is taken it falls back on the smallest free value from
// 1 up, so a list never wraps onto an identifier in use.
TEST(LocalIds, LargestPlusOneThenSmallestFree) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::vector<std::uint64_t> ids;
        std::uint64_t next;
    } cases[] = {
        {{}, 1},         {{1, 2, 3}, 4},      {{3, 1, 2}, 4},         {{2, 3}, 4},
        {{5}, 6},        {{kMax}, 1},         {{1, kMax}, 2},         {{1, 2, 4, kMax}, 3},
        {{kMax - 1}, kMax},
    };
    // Order does not matter and gaps are not filled early: {2, 3} gives 4, not 1. {1, 2, 4, kMax}
    // falls back on 3, while {kMax - 1} can still take kMax.
    for (const auto& c : cases) EXPECT_EQ(next_local_id(c.ids), c.next) << ::testing::PrintToString(c.ids);
}

}  // namespace
}  // namespace velmora_doc::ids
