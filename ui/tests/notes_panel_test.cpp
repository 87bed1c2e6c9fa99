// The Notes panel: the new-note field and button, the listed notes and their buttons.
#include <gtest/gtest.h>

#include "ui/panels/notes/notes_panel.hpp"
#include "ui/tests/scripted_answers.hpp"

namespace {

using ui_test::Object;
using ui_test::PanelUnderTest;
using ui_test::Value;
using ui_test::json;

// Each call builds a panel of its own with its own harness, so a test can hold two side by side,
// each with its own document and selection.
PanelUnderTest notes_panel() {
    return PanelUnderTest([](velmora_ui::VelmoraApp& app) { velmora_ui::panels::notes::show(app); });
}

// A document whose text frame holds "Hello" with the caret after it; the story's id.
Value notes_caret_in_text(ui_test::PanelHarness& h) {
    h.open_document();
    auto frame = h.app.run("frame.create", json(R"({"rect": [36, 36, 300, 300], "content": "text", "text": "Hello"})"));
    EXPECT_TRUE(frame.has_value());
    // EXPECT does not stop the test, so a failed create must not be dereferenced here; an empty
    // Value stands in for the id.
    const Value story = frame ? *frame->find("story") : Value();
    // Anchor and focus are both 5, the length of "Hello": a caret behind the last letter, with no
    // range selected.
    EXPECT_TRUE(h.app.run("text.select", Object{{"story", story}, {"anchor", 5}, {"focus", 5}}).has_value());
    h.steps(2);
    // Forgets the setup's own commands, so that what a test reads as sent begins after this point.
    h.calls.clear();
    return story;
}

// The click comes first because typed characters go to the field that has the focus.
void notes_type(ui_test::PanelHarness& h, std::string_view text) {
    h.click("new_note_text");
    h.type(text);
}

TEST(NotesPanel, WithoutADocumentThePanelIsBlank) {
    auto p = notes_panel();
    EXPECT_FALSE(p.h.has("new_note_text"));
    EXPECT_FALSE(p.h.has("New Note at Cursor"));
}

// Two panels separate the button's conditions: the first has words but no caret, the second has a
// caret and gets first blank, then real text.
TEST(NotesPanel, TheButtonWantsACaretAndWordsAndSendsThemTrimmed) {
    auto p = notes_panel();
    p.h.open_document();
    notes_type(p.h, "draft");
    EXPECT_FALSE(p.h.item("New Note at Cursor").enabled) << "no insertion point";
    EXPECT_EQ(p.h.item("notes_none").text, "No notes in this document.");

    auto q = notes_panel();
    notes_caret_in_text(q.h);
    notes_type(q.h, "   ");
    EXPECT_FALSE(q.h.item("New Note at Cursor").enabled) << "spaces only";
    notes_type(q.h, "check this\n");
    ASSERT_TRUE(q.h.item("New Note at Cursor").enabled);
    q.h.click("New Note at Cursor");
    // Comparing the whole list also proves that one click sends one command. The text arrives
    // without the leading spaces and the final newline.
    EXPECT_EQ(q.sent("note.new"), std::vector<std::string>{R"({"text":"check this"})"});
    EXPECT_EQ(q.h.item("new_note_text").text, "") << "a made note empties the field";
    EXPECT_EQ(q.h.item("note_text:0").text, "check this");
    EXPECT_FALSE(q.h.has("notes_none"));
}

TEST(NotesPanel, AFailedNoteKeepsItsText) {
    // The field is emptied only after a note is made; when the command fails, the words stay for
    // another try and the status names the panel before the error.
    auto p = notes_panel();
    notes_caret_in_text(p.h);
    p.fail("note.new", "no room here");
    notes_type(p.h, "keep me");
    p.h.click("New Note at Cursor");
    EXPECT_EQ(p.h.app.ui.status, "Notes: no room here");
    EXPECT_EQ(p.h.item("new_note_text").text, "keep me");
}

TEST(NotesPanel, EntriesShowTheirAuthorAndSendTheirStoryAndId) {
    auto p = notes_panel();
    notes_caret_in_text(p.h);
    // The second entry is deliberately irregular: its story is a string, "at" is absent and its
    // text is a number. The panel must still list it and keep its buttons working.
    p.answer("note.list", R"([{"story": 7, "id": 2, "at": 10, "author": "Ann", "text": "first"},
                              {"story": "s", "id": 3, "author": "", "text": 5}])");
    EXPECT_EQ(p.h.item("note_author:0").text, "Ann");
    EXPECT_EQ(p.h.item("note_text:0").text, "first");
    EXPECT_FALSE(p.h.has("note_author:1")) << "an empty author shows nothing";
    EXPECT_EQ(p.h.item("note_text:1").text, "") << "a text that is no string counts as empty";
    p.h.click("Go To:0");
    p.h.click("Go To:1");
    p.h.click("Convert to Text:0");
    p.h.click("Delete:1");
    // The focus lies three past the anchor: 10 gives 13, and a missing "at" counts as 0 and gives
    // 3.
    EXPECT_EQ(json(p.sent("text.select").at(0)), json(R"({"story": 7, "anchor": 10, "focus": 13})"));
    EXPECT_EQ(json(p.sent("text.select").at(1)), json(R"({"story": "s", "anchor": 0, "focus": 3})"))
        << "an entry without \"at\" selects the start of its story";
    // The story goes back in the type it came in, the number 7 here and the string "s" below.
    EXPECT_EQ(json(p.sent("note.convertToText").at(0)), json(R"({"story": 7, "id": 2})"));
    EXPECT_EQ(json(p.sent("note.delete").at(0)), json(R"({"story": "s", "id": 3})"));
}

}  // namespace
