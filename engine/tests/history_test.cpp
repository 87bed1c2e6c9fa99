/*
 * Exercises undo and redo, the snapshots behind them and the selection that goes with them, mostly
 * by running the test commands through Session::execute. An undoable command pushes the document
 * as it was before the command, and next_id, which starts at 10, shows how old a snapshot is.
 * Comparing with ptr_eq tells whether two snapshots are the same object, while `==` compares their
 * content.
 */
#include "engine/tests/helpers.hpp"

namespace engine_test {
namespace {

TEST(HistoryTest, AThousandAndOneCommandsKeepAThousandEntries) {
    Session s = session_with_document();
    const auto first = s.active_doc()->doc;
    for (int i = 0; i < 1001; ++i) ASSERT_TRUE(s.execute("test.edit", Value()));
    const auto& undo = s.active_doc()->history->undo;
    ASSERT_EQ(undo.size(), 1000u);
    EXPECT_FALSE(undo.at(0).doc.ptr_eq(first));  // the oldest went
    // Entry n, counted from 0, held the document before command n+1, so its next_id was 10+n. The
    // entry with 10 was dropped, which leaves 11 to 1010, while the live document stands at 1011.
    EXPECT_EQ(undo.at(0).doc->next_id, 11u);
    EXPECT_EQ(undo.back().doc->next_id, 1010u);
    EXPECT_THROW((void)undo.at(1000), std::out_of_range);
}

TEST(HistoryTest, LimitZeroBehavesAsOne) {
    Session s = session_with_document();
    // make_mut gives write access to a shared value, so the limit is changed for this document's
    // history.
    s.active_doc()->history.make_mut().limit = 0;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.execute("test.edit", Value()));
    EXPECT_EQ(s.active_doc()->history->undo.size(), 1u);
}

TEST(HistoryTest, RedoIsEmptiedByAnUndoableCommandButNotBySelecting) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("test.edit", Value()));
    ASSERT_TRUE(s.execute("test.edit", Value()));
    auto undone = s.execute("edit.undo", Value());
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, json(R"({"undone": "Test Edit"})"));
    EXPECT_EQ(s.active_doc()->doc->next_id, 11u);

    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [3]})")));
    // `selection.set` is not flagged undoable in the command table, so the pending redo outlives
    // it.
    EXPECT_EQ(s.active_doc()->history->redo.size(), 1u);
    auto redone = s.execute("edit.redo", Value());
    ASSERT_TRUE(redone);
    EXPECT_EQ(*redone, json(R"({"redone": "Test Edit"})"));
    EXPECT_EQ(s.active_doc()->doc->next_id, 12u);
    EXPECT_EQ(s.active_doc()->history->undo.size(), 2u);  // redo itself pushes nothing

    ASSERT_TRUE(s.execute("edit.undo", Value()));
    // The same undo as before, but followed by an undoable command: the branch that could have
    // been redone is gone.
    ASSERT_TRUE(s.execute("test.edit", Value()));
    EXPECT_TRUE(s.active_doc()->history->redo.empty());
    EXPECT_EQ(error_text(s.execute("edit.redo", Value())),
              "command `edit.redo` is not available right now: nothing to redo");
}

TEST(HistoryTest, UndoKeepsTheSelectionInsideTheRestoredText) {
    Session s = session_with_document();
    auto& sel = s.active_doc()->selection;
    sel.text = velmora_engine::TextSel{.story = 2, .anchor = 5, .focus = 5};
    ASSERT_TRUE(s.execute("text.insert", json(R"({"text": "—ok"})")));  // the dash is three bytes
    // The caret moved from 5 by the five bytes of the dash and `ok`.
    ASSERT_EQ(s.active_doc()->selection.text->focus, 10u);
    // The entry keeps the selection the command left: offset 10, past "hello".
    ASSERT_TRUE(s.execute("edit.undo", Value()));
    EXPECT_EQ(s.active_doc()->selection.text->focus, 5u);
    EXPECT_EQ(s.active_doc()->selection.text->anchor, 5u);

    // Inside a character: back to its first byte.
    Document doc = sample_document();
    ASSERT_TRUE(doc.set_story_text(2, "a—b"));
    // In `a—b` the dash takes bytes 1 to 3, so offsets 2 and 3 both fall inside it and move back
    // to 1.
    Selection inside{.text = velmora_engine::TextSel{.story = 2, .anchor = 2, .focus = 3}};
    velmora_engine::clamp_selection(doc, inside);
    EXPECT_EQ(inside.text->anchor, 1u);
    EXPECT_EQ(inside.text->focus, 1u);
}

TEST(HistoryTest, AFailedEditLeavesTheSnapshotAndRevision) {
    Session s = session_with_document();
    const auto before = s.active_doc()->doc;
    // The title is set before the error is returned, yet the change doesn't reach the session: the
    // edit works on a draft that is kept only on success.
    auto r = s.edit([](Document& d, Selection&) -> std::expected<int, EngineError> {
        d.title = "changed";
        return std::unexpected(EngineError::doc("no"));
    });
    EXPECT_FALSE(r);
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    EXPECT_EQ(s.active_doc()->revision, 1u);

    auto same = s.edit([](Document&, Selection&) -> std::expected<int, EngineError> { return 7; });
    EXPECT_EQ(same.value(), 7);
    EXPECT_FALSE(s.active_doc()->doc.ptr_eq(before));  // a new snapshot even when nothing changed
    EXPECT_EQ(s.active_doc()->revision, 2u);
    EXPECT_EQ(*s.active_doc()->doc, *before);
}

TEST(HistoryTest, CopiesShareTheirEntries) {
    velmora_engine::EntryList list;
    Document doc = sample_document();
    for (int i = 0; i < 100; ++i) list.push_back({{}, std::to_string(i), base::Shared<Document>(doc)});
    velmora_engine::EntryList copy = list;
    list.pop_front();
    list.push_back({{}, "new", base::Shared<Document>(doc)});
    EXPECT_EQ(copy.size(), 100u);
    EXPECT_EQ(copy.at(0).label, "0");
    EXPECT_EQ(copy.back().label, "99");
    EXPECT_EQ(list.at(0).label, "1");
    EXPECT_EQ(list.back().label, "new");
    // After the pop and the push the list runs from `1` to `99` and then `new`, one step ahead of
    // the copy. Index 50 here and 51 there are both entry `51` and share one document.
    EXPECT_TRUE(list.at(50).doc.ptr_eq(copy.at(51).doc));
    EXPECT_EQ(copy.pop_back().label, "99");
    EXPECT_EQ(list.at(97).label, "98");
}

TEST(HistoryTest, AnEditBringsTheEndnoteStoryUpToDate) {
    Session s(kTestSpecs);
    Document doc = sample_document();
    // The sample has only stories 2 and 9. The edit that follows touches nothing but next_id, so
    // it is the edit path itself that clears the stale reference.
    doc.endnote_story = 77;  // names a story the document lacks
    s.add_document(DocState(std::move(doc)));
    ASSERT_TRUE(s.execute("test.edit", Value()));
    EXPECT_FALSE(s.active_doc()->doc->endnote_story);
}

}  // namespace
}  // namespace engine_test
