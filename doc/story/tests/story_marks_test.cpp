// Inline objects placed explicitly, found by id, handed out, and the record
// lists repaired after wholesale text changes.
#include <gtest/gtest.h>

#include "doc/story/anchored.hpp"
#include "helpers.hpp"

namespace velmora_doc::story {
namespace {

using testing::ch;
using testing::check_text;
using testing::para_layout;

TEST(StoryMarks, InsertNote) {
    Story s = testing::story_with(1, ch(0xE00A) + "a" + ch(0xE00A) + "b");
    const std::uint64_t rev = s.rev;
    // The text already has two notes, so the new one gets rank 2 and id 3. Both paragraphs of
    // "one\ntwo" take the given format.
    auto id = s.insert_note(s.text.size(), "one\ntwo", testing::para_style("Note"));
    ASSERT_TRUE(id);
    ASSERT_EQ(s.notes.size(), 3u);
    EXPECT_EQ(s.notes[2]->id, *id);
    EXPECT_EQ(*id, 3u);
    EXPECT_EQ(para_layout(s.notes[2]->text), "Note,Note");
    EXPECT_EQ(s.notes[2]->text.id, 0u);
    EXPECT_EQ(s.rev, rev + 1);
    // The mark went in at the old end and takes three bytes, so it starts three before the new
    // end.
    EXPECT_EQ(s.note_anchor(*id), s.text.size() - 3);
    auto endnote = s.insert_endnote(0, "e", {});
    ASSERT_TRUE(endnote);
    EXPECT_EQ(s.endnotes[0]->text.text.str(), "e");
    EXPECT_EQ(check_text(s), "ok");
}

TEST(StoryMarks, InsertAnchorAndFind) {
    Story s(5);
    ASSERT_TRUE(s.insert(0, "abcdefghij"));
    auto first = s.insert_anchor(4, "Intro");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 83'886'081u);
    EXPECT_EQ(s.anchors[0]->name, "Intro");
    // Offset 10 counts in the text that already holds the first mark at bytes 4 to 6, so this one
    // lands before "h", not at the end.
    auto second = s.insert_anchor(10, "Later");
    ASSERT_TRUE(second);
    EXPECT_EQ(s.anchor_pos(*first), 4u);
    EXPECT_EQ(s.anchor_pos(*second), 10u);
    EXPECT_EQ(s.anchor_pos(12345), std::nullopt);
}

TEST(StoryMarks, InsertRecordsAtTheirRank) {
    Story s = testing::story_with(1, "a" + ch(0xE00C) + "b" + ch(0xE00C) + "c" + ch(0xE00C));
    xref::CrossRef mine{42, "Page Number"};
    // Byte 9 is where the third mark starts. The new record takes index 2 and pushes the old third
    // one, still with target 0, to index 3.
    s.insert_xref(9, mine);  // after two marks
    ASSERT_EQ(s.xrefs.size(), 4u);
    EXPECT_EQ(*s.xrefs[2], mine);
    EXPECT_EQ(s.xrefs[3]->target, 0u);
    index::IndexRef ref{{"Fruit", "Apple"}, {}, index::See{"Pears"}};
    s.insert_index_ref(0, ref);
    EXPECT_EQ(*s.index_refs[0], ref);
    anchored::AnchoredObject object;
    object.position = anchored::AboveLine{anchored::AnchorAlign::Right, 2, 3};
    s.insert_object(1, object);
    EXPECT_EQ(*s.objects[0], object);
    EXPECT_EQ(check_text(s), "ok");
}

TEST(StoryMarks, NoteMutRaisesRevOnlyWhenFound) {
    Story s = testing::story_with(1, ch(0xE00A));
    const Story snapshot = s;
    const std::uint64_t rev = s.rev;
    // An unknown id gives null and leaves rev alone. A found one raises rev at once, before the
    // caller changes anything through the pointer.
    EXPECT_EQ(s.note_mut(99), nullptr);
    EXPECT_EQ(s.rev, rev);
    notes::Footnote* note = s.note_mut(s.notes[0]->id);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(s.rev, rev + 1);
    ASSERT_TRUE(note->text.insert(0, "changed"));
    EXPECT_TRUE(snapshot.notes[0]->text.text.empty());  // the snapshot keeps its record
    // Footnotes and endnotes are looked up in separate lists, so a footnote's id finds no endnote.
    EXPECT_EQ(s.endnote_mut(1), nullptr);
}

TEST(StoryMarks, Repairs) {
    Story s = testing::story_with(1, "x");
    s.text = ChunkedText(ch(0xE00A) + ch(0xE00A) + ch(0xE00A));
    // Replacing the text directly leaves the runs behind, so the length is set by hand: three
    // marks of three bytes are 9.
    s.chars.set(0, base::Shared<CharRun>(CharRun(9, no_format())));
    s.notes_inserted(0, 1);
    // One record was made just before; the repair adds the other two, and further down it drops
    // records that have no mark left.
    s.fix_notes();
    EXPECT_EQ(s.notes.size(), 3u);
    EXPECT_EQ(s.notes[2]->id, 3u);
    s.text = ChunkedText(ch(0xE00A) + "ab" + ch(0xE00B) + ch(0xE00B));
    s.fix_notes();
    EXPECT_EQ(s.notes.size(), 1u);

    Story marks = testing::story_with(2, ch(0xE010));
    marks.text = ChunkedText(ch(0xE00B) + ch(0xE00B) + ch(0xE00E));
    // One editorial record faces two anchor marks and an object mark. The repair drops the first
    // and makes the other three, numbering the anchors from 2 * 2^24 + 1.
    ASSERT_TRUE(marks.fix_marks());
    ASSERT_EQ(marks.anchors.size(), 2u);
    EXPECT_EQ(marks.anchors[0]->id, 33'554'433u);
    EXPECT_EQ(marks.anchors[1]->id, 33'554'434u);
    EXPECT_EQ(marks.anchors[1]->name, "Anchor 2");
    EXPECT_TRUE(marks.editorial.empty());
    EXPECT_EQ(marks.objects.size(), 1u);
    EXPECT_TRUE(marks.check_marks());
}

}  // namespace
}  // namespace velmora_doc::story
