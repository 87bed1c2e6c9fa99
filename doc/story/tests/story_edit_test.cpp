// Text edits: insertion, deletion, replacement, run splits and break endings.
#include <gtest/gtest.h>

#include "helpers.hpp"

namespace velmora_doc::story {
namespace {

using testing::ch;
using testing::char_style;
using testing::check_text;
using testing::para_layout;
using testing::raw_story;
using testing::run_layout;

// A story "aaabb" with runs A:3, B:2, normalised.
Story two_runs() {
    // Both parts are non-empty and differ in style, so normalising keeps both. Neither step raises
    // rev, and the tests below count their edits from 0.
    Story s = raw_story(1, "aaabb", {{3, "A"}, {2, "B"}});
    s.normalize();
    return s;
}

TEST(StoryEdit, InsertTakesTheFormatOnTheLeft) {
    Story s(1);
    // A new story holds one empty run. The first text replaces it, so the layout is F:1 with no
    // empty run left in front.
    ASSERT_TRUE(s.insert_with(0, "x", char_style("F")));
    EXPECT_EQ(run_layout(s), "F:1");
    EXPECT_EQ(s.rev, 1u);

    struct Case {
        std::size_t offset;
        std::string layout;
    };
    // A covers bytes 0 to 3 and B bytes 3 to 5. Offset 3 lies on the boundary and joins A on its
    // left; offset 0 has nothing on its left and joins the first run.
    for (const Case& c : {Case{3, "A:4,B:2"}, Case{0, "A:4,B:2"}, Case{5, "A:3,B:3"}, Case{4, "A:3,B:3"}}) {
        Story t = two_runs();
        ASSERT_TRUE(t.insert(c.offset, "z"));
        EXPECT_EQ(run_layout(t), c.layout) << c.offset;
        EXPECT_EQ(check_text(t), "ok");
    }
    // A different format splits the run it lands in.
    Story t = two_runs();
    // A is cut at byte 1 into 1 and 2, with the new run of 2 between them.
    ASSERT_TRUE(t.insert_with(1, "zz", char_style("C")));
    EXPECT_EQ(run_layout(t), "A:1,C:2,A:2,B:2");
    // All runs empty: the last run's format.
    Story empty = raw_story(1, "", {{0, "A"}, {0, "B"}});
    ASSERT_TRUE(empty.insert(0, "q"));
    EXPECT_EQ(run_layout(empty), "B:1");
}

TEST(StoryEdit, LineFeedsCopyTheParagraphFormat) {
    Story s = testing::story_with(1, "p0\np1\np2\np3\np4");
    for (std::size_t i = 0; i < 5; ++i) {
        s.paras.set(i, base::Shared<ParaFormat>(testing::para_style("P" + std::to_string(i))));
    }
    // Offset 7 lies between the "p" and the "2" of the third paragraph. The two line feeds cut it
    // into three, and all three keep P2, while P3 and P4 move along unchanged.
    ASSERT_TRUE(s.insert(7, "x\ny\nz"));
    EXPECT_EQ(para_layout(s), "P0,P1,P2,P2,P2,P3,P4");
    EXPECT_EQ(check_text(s), "ok");
    const std::uint64_t rev = s.rev;
    // Inserting nothing succeeds but is no edit, so rev stays where it was.
    ASSERT_TRUE(s.insert(3, ""));
    EXPECT_EQ(s.rev, rev);
}

TEST(StoryEdit, InsertedMarksGetRecords) {
    Story s = testing::story_with(1, "a" + ch(0xE00A) + "b");
    // A private-use mark in inserted text stands for an inline object, so each one needs a record
    // at the same rank in its list. New ids continue from the largest in use, here 1, giving 2 and
    // 3.
    ASSERT_TRUE(s.insert(s.text.size(), ch(0xE00A) + ch(0xE00A)));
    ASSERT_EQ(s.notes.size(), 3u);
    EXPECT_EQ(s.notes[1]->id, 2u);
    EXPECT_EQ(s.notes[2]->id, 3u);
    EXPECT_TRUE(s.notes[2]->text == Story(0));

    Story anchors(3);
    ASSERT_TRUE(anchors.insert(0, ch(0xE00B) + ch(0xE00B)));
    ASSERT_EQ(anchors.anchors.size(), 2u);
    // Anchor ids carry the story's id in their upper bits: 3 * 2^24 + 1 = 50331649.
    EXPECT_EQ(anchors.anchors[0]->id, 50'331'649u);
    EXPECT_EQ(anchors.anchors[1]->id, 50'331'650u);
    EXPECT_EQ(anchors.anchors[0]->name, "Anchor 1");
    EXPECT_EQ(anchors.anchors[1]->name, "Anchor 2");

    Story notes = testing::story_with(1, ch(0xE010) + ch(0xE010));
    notes.editorial.mut(0).make_mut().id = 4;
    notes.editorial.mut(1).make_mut().id = 9;
    // Each mark takes three bytes, so offset 3 lies between the two and the new record gets rank
    // 1. Its id is the largest plus one, 9 + 1 = 10, whatever its place in the list.
    ASSERT_TRUE(notes.insert(3, ch(0xE010)));
    EXPECT_EQ(notes.editorial[1]->id, 10u);

    for (char32_t mark : {0xE00C, 0xE00D, 0xE00E, 0xE00F}) {
        Story m(1);
        ASSERT_TRUE(m.insert(0, "x" + ch(mark) + ch(mark)));
        // The check compares the number of marks with the number of records, so it fails if a kind
        // of mark is inserted without its records.
        EXPECT_EQ(check_text(m), "ok") << static_cast<std::uint32_t>(mark);
    }
}

TEST(StoryEdit, AnchorIdentifiersNeverLeaveTheirStory) {
    Story s(5);
    ASSERT_TRUE(s.insert(0, ch(0xE00B)));
    // The last identifier of story 5 is taken: no further anchor can be made.
    s.anchors.mut(0).make_mut().id = 6 * kAnchorIdsPerStory - 1;
    // A refused insertion must leave text, runs, records and rev as they were, so the whole story
    // is compared with this copy. Not even the "x" before the mark may go in.
    const Story before = s;
    auto refused = s.insert(0, "x" + ch(0xE00B));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "story 5: no text anchor identifiers left");
    EXPECT_TRUE(s == before);
    EXPECT_FALSE(s.insert_anchor(0, "name"));
    // A story whose id leaves no room above 2^64 cannot hold anchors.
    Story huge(std::uint64_t{1} << 40);
    // 2^40 times 2^24 is 2^64, which no longer fits in 64 bits. One story id less is the last that
    // still has room for its anchors.
    EXPECT_FALSE(huge.insert(0, ch(0xE00B)));
    Story largest((std::uint64_t{1} << 40) - 1);
    ASSERT_TRUE(largest.insert(0, ch(0xE00B)));
    EXPECT_EQ(largest.anchors[0]->id, (((std::uint64_t{1} << 40) - 1) << 24) + 1);
    // Anchors made elsewhere (other upper bits) do not take this story's numbers.
    Story mixed(2);
    ASSERT_TRUE(mixed.insert(0, ch(0xE00B)));
    // This id belongs to the range of story 9. Counting on from it would give story 2 a foreign
    // number, so the next anchor starts at the first number of story 2.
    mixed.anchors.mut(0).make_mut().id = 9 * kAnchorIdsPerStory + 40;
    ASSERT_TRUE(mixed.insert(0, ch(0xE00B)));
    EXPECT_EQ(mixed.anchors[0]->id, 2 * kAnchorIdsPerStory + 1);
}

TEST(StoryEdit, Erase) {
    Story s = testing::story_with(1, "ab\ncd");
    s.paras.set(1, base::Shared<ParaFormat>(testing::para_style("Second")));
    // The end is exclusive: bytes 1 to 3, "b", the line feed and "c", go. The two paragraphs
    // become one, which keeps the format of the first and drops "Second".
    s.erase(1, 4);
    EXPECT_EQ(s.text.str(), "ad");
    EXPECT_EQ(para_layout(s), "[Basic Paragraph]");
    EXPECT_EQ(s.rev, 2u);

    Story notes = testing::story_with(1, ch(0xE00A) + "x" + ch(0xE00A) + "y" + ch(0xE00A));
    const std::uint64_t first = notes.notes[0]->id, last = notes.notes[2]->id;
    // The marks start at bytes 0, 4 and 8, so this range takes "x" and the middle mark. The record
    // of that rank must go, and the outer two keep their ids.
    notes.erase(3, 7);
    ASSERT_EQ(notes.notes.size(), 2u);
    EXPECT_EQ(notes.notes[0]->id, first);
    EXPECT_EQ(notes.notes[1]->id, last);
    EXPECT_EQ(check_text(notes), "ok");

    Story same = testing::story_with(1, "\u00e9t\u00e9");
    const std::uint64_t rev = same.rev;
    // An end before the start is an empty range and leaves rev alone.
    same.erase(2, 1);
    same.erase(0, 1);  // inside one character: nothing
    EXPECT_EQ(same.rev, rev);
    EXPECT_EQ(same.text.str(), "\u00e9t\u00e9");

    Story whole = raw_story(1, "aaabb\ncc", {{3, "A"}, {5, "B"}});
    // The end is cut back to the length of the text. An emptied story still needs one run and one
    // paragraph format, and it keeps those of the first.
    whole.erase(0, 99);
    EXPECT_EQ(run_layout(whole), "A:0");
    EXPECT_EQ(para_layout(whole), "[Basic Paragraph]");
    EXPECT_EQ(check_text(whole), "ok");
}

TEST(StoryEdit, Replace) {
    Story s = two_runs();
    ASSERT_TRUE(s.replace(3, 4, "XY"));  // starts at the run boundary: B's format
    EXPECT_EQ(s.text.str(), "aaaXYb");
    EXPECT_EQ(run_layout(s), "A:3,B:3");
    // Replacing a non-empty range raises rev by 2, replacing an empty one by 1.
    EXPECT_EQ(s.rev, 2u);
    Story t = two_runs();
    ASSERT_TRUE(t.replace(3, 3, "Z"));  // empty range: as an insertion
    EXPECT_EQ(run_layout(t), "A:4,B:2");
    EXPECT_EQ(t.rev, 1u);
}

TEST(StoryEdit, SplitAt) {
    Story s = two_runs();
    s.split_at(1);
    EXPECT_EQ(run_layout(s), "A:1,A:2,B:2");
    // Offset 3 is already a boundary, 0 is the start and 99 is past the end, so none of these may
    // add a run.
    s.split_at(3);
    s.split_at(0);
    s.split_at(99);
    EXPECT_EQ(run_layout(s), "A:1,A:2,B:2");
    // Splitting changes neither text nor formats, so it does not count as an edit.
    EXPECT_EQ(s.rev, 0u);
}

// An undo snapshot holds a copy of the story; typing into the story, or
// erasing or splitting inside a run, must leave the copy as it was and keep
// the runs on the copy's format records rather than copies of them.
TEST(StoryEdit, EditsKeepSharingRunFormatsWithACopy) {
    struct Case {
        const char* edit;
        void (*apply)(Story&);
        std::string text;
        std::string layout;
    };
    const Case cases[] = {
        {"insert inside a run", [](Story& s) { EXPECT_TRUE(s.insert(1, "z")); }, "azaabb", "A:4,B:2"},
        {"type inside a run", [](Story& s) { EXPECT_TRUE(s.replace(4, 4, "z")); }, "aaabzb", "A:3,B:3"},
        {"erase inside a run", [](Story& s) { s.erase(1, 2); }, "aabb", "A:2,B:2"},
        {"split a run", [](Story& s) { s.split_at(1); }, "aaabb", "A:1,A:2,B:2"},
    };
    for (const Case& c : cases) {
        Story s = two_runs();
        // The size override gives A's record content beyond its style name, which the copy must
        // still show after the edit.
        s.chars.update(0, [](base::Shared<CharRun>& run) { run.make_mut().format_mut().over.size = 9.0; });
        const Story copy = s;
        const base::Shared<CharFormat> a = copy.chars[0]->shared_format();
        const base::Shared<CharFormat> b = copy.chars[1]->shared_format();
        c.apply(s);
        EXPECT_EQ(s.text.str(), c.text) << c.edit;
        EXPECT_EQ(run_layout(s), c.layout) << c.edit;
        for (const auto& run : s.chars) {
            // ptr_eq compares identity, not content: a run with an equal but separately made
            // record fails here.
            EXPECT_TRUE(run->shared_format().ptr_eq(run->format().style == "A" ? a : b)) << c.edit;
        }
        EXPECT_EQ(copy.text.str(), "aaabb") << c.edit;
        EXPECT_EQ(run_layout(copy), "A:3,B:2") << c.edit;
        EXPECT_EQ(copy.chars[0]->format().over.size.value_or(0.0), 9.0) << c.edit;
        EXPECT_TRUE(copy.chars[0]->shared_format().ptr_eq(a) && copy.chars[1]->shared_format().ptr_eq(b)) << c.edit;
    }
}

TEST(StoryEdit, BreakEndings) {
    Story s = testing::story_with(1, "a" + ch(0xE004) + "b");
    // A break mark must be the last thing in its paragraph, so a line feed goes in behind it and
    // "b" starts a new paragraph.
    s.end_paragraphs_at_breaks();
    EXPECT_EQ(s.text.str(), "a" + ch(0xE004) + "\nb");
    EXPECT_EQ(para_layout(s), "[Basic Paragraph],[Basic Paragraph]");
    Story trailing = testing::story_with(1, "a" + ch(0xE011));
    trailing.end_paragraphs_at_breaks();
    EXPECT_EQ(trailing.text.str(), "a" + ch(0xE011) + "\n");
    Story followed = testing::story_with(1, "a" + ch(0xE004) + "\nb");
    const std::uint64_t rev = followed.rev;
    // The break is followed by a line feed already, so nothing is inserted and rev stays.
    followed.end_paragraphs_at_breaks();
    EXPECT_EQ(followed.rev, rev);

    const std::string tail = "x" + ch(0xE002);
    // The second argument is the character that will follow the text. If that is a line feed, a
    // break at the end needs none of its own; with nothing following, one is added.
    EXPECT_EQ(end_paragraphs_at_breaks(tail, U'\n'), tail);
    EXPECT_EQ(end_paragraphs_at_breaks(tail, std::nullopt), tail + "\n");
    EXPECT_EQ(end_paragraphs_at_breaks(ch(0xE003) + "y", std::nullopt), ch(0xE003) + "\ny");
}

}  // namespace
}  // namespace velmora_doc::story
