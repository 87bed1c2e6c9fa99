// The Scripts, Book and Library panels: the script list and its runs, the
// book's document rows and actions, the Conveyor and the object library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ui/panels/library/library_panels.hpp"
#include "ui/tests/scripted_answers.hpp"

namespace {

using ui_test::Object;
using ui_test::PanelUnderTest;
using ui_test::Value;
using ui_test::json;

// This and the two factories below wrap one panel function in a lambda for the fixture. A test
// then changes app state or sets command answers, draws, and finds items by identity, so the
// strings passed to item() and click() must match what the panel draws.
PanelUnderTest scripts_panel() {
    return PanelUnderTest([](velmora_ui::VelmoraApp& app) { velmora_ui::panels::library::scripts(app); });
}
PanelUnderTest book_panel() {
    return PanelUnderTest([](velmora_ui::VelmoraApp& app) { velmora_ui::panels::library::book(app); });
}
PanelUnderTest library_panel() {
    return PanelUnderTest([](velmora_ui::VelmoraApp& app) { velmora_ui::panels::library::show(app); });
}

// Services that pick `path` and read `bytes` (or fail with the text), counting the reads.
void scripts_load_answers(velmora_ui::VelmoraApp& app, std::string path, std::expected<std::string, std::string> bytes,
                  int* reads = nullptr) {
    // The path is captured by value because the service is called on a later click, after this
    // helper has returned.
    app.services.pick_file = [path](std::string_view kind) -> std::optional<std::string> {
        EXPECT_EQ(kind, "script");
        return path;
    };
    // The bytes are copied into the closure, but the counter is held by pointer, so a caller that
    // passes one must keep it alive while the panel can still read.
    app.services.read_file = [bytes, reads](std::string_view) {
        if (reads != nullptr) ++*reads;
        return bytes;
    };
}

TEST(ScriptsPanel, AnEmptyListOffersNewOnly) {
    auto p = scripts_panel();
    // The fixture starts with two scripts, so the empty state has to be made by hand and then
    // drawn before its items can be looked up.
    p.h.app.ui.scripts.clear();
    p.h.steps(2);
    EXPECT_EQ(p.h.item("scripts_none").text, "No scripts. Add one below.");
    // The buttons are still drawn with no script to act on; they are disabled rather than left
    // out.
    EXPECT_FALSE(p.h.item("Run").enabled);
    EXPECT_FALSE(p.h.item("Delete").enabled);
    p.h.click("New");
    ASSERT_EQ(p.h.app.ui.scripts.size(), 1U);
    EXPECT_EQ(p.h.app.ui.scripts[0].first, "Script 1");
    EXPECT_EQ(p.h.app.ui.scripts[0].second, "# command.id {json} per line\n");
    // The size counts 28 visible characters and the closing newline, so a step typed after the
    // template starts on its own line.
    EXPECT_EQ(p.h.app.ui.scripts[0].second.size(), 29U);
    EXPECT_TRUE(p.h.item("script:0").selected);
    EXPECT_EQ(p.h.item("script_name").text, "Script 1");
    p.h.click("New");
    // New appends, so the second script is at the back, and its number goes on from the first:
    // "Script 1", then "Script 2".
    EXPECT_EQ(p.h.app.ui.scripts.back().first, "Script 2");
}

TEST(ScriptsPanel, DeletingTheFirstKeepsTheSelectionAtTheTop) {
    auto p = scripts_panel();
    ASSERT_EQ(p.h.app.ui.scripts.size(), 2U);
    // No row was clicked before, so this also shows that the first script starts out selected.
    // After the deletion index 0 stands for what was the second script, and the name field must
    // follow it.
    p.h.click("Delete");
    ASSERT_EQ(p.h.app.ui.scripts.size(), 1U);
    EXPECT_EQ(p.h.app.ui.scripts[0].first, "Two-column grid");
    EXPECT_TRUE(p.h.item("script:0").selected);
    EXPECT_EQ(p.h.item("script_name").text, "Two-column grid");
}

TEST(ScriptsPanel, LoadingTakesTheFileStemOrReportsTheFault) {
    auto p = scripts_panel();
    // The script's text comes from the answer given here and not from the disk; the path supplies
    // the name, "notes.txt" giving "notes".
    scripts_load_answers(p.h.app, "/tmp/velmora-none/notes.txt", std::string("grid.make {}\n"));
    p.h.click("Load…");
    ASSERT_EQ(p.h.app.ui.scripts.size(), 3U);
    // A loaded script goes after the two that were there and becomes the selected one.
    EXPECT_EQ(p.h.app.ui.scripts[2], (std::pair<std::string, std::string>{"notes", "grid.make {}\n"}));
    EXPECT_TRUE(p.h.item("script:2").selected);

    struct Case {
        std::expected<std::string, std::string> bytes;
        std::string status;
    };
    // The index is the offset of the first bad byte. In "ab\xFF" two good bytes precede it, and FF
    // can't begin a sequence, so one byte is invalid at 2. E2 82 begins a three-byte sequence:
    // followed by "b" it is invalid, two bytes long, while at the end of the text it is
    // incomplete. The literals are split because a hex escape would take a following "c", "d" or
    // "b" as more digits. The last case is 5 << 20 = 5242880 bytes against a limit of 4 << 20 =
    // 4194304.
    const Case cases[] = {
        {std::string("ab\xFF" "cd"), "Scripts: invalid utf-8 sequence of 1 bytes from index 2"},
        {std::string("a\xE2\x82" "b"), "Scripts: invalid utf-8 sequence of 2 bytes from index 1"},
        {std::string("ab\xE2\x82"), "Scripts: incomplete utf-8 byte sequence from index 2"},
        {std::unexpected(std::string("permission denied")), "Scripts: permission denied"},
        {std::string(5U << 20, 'x'), "Scripts: the file holds 5242880 bytes; a script may hold at most 4194304 bytes"},
    };
    for (const Case& c : cases) {
        // Cleared so that the message of the previous case can't satisfy this one. The list must
        // stay at three, since a refused load adds nothing.
        p.h.app.ui.status.clear();
        scripts_load_answers(p.h.app, "/tmp/velmora-none/bad.txt", c.bytes);
        p.h.click("Load…");
        EXPECT_EQ(p.h.app.ui.status, c.status);
        EXPECT_EQ(p.h.app.ui.scripts.size(), 3U) << c.status;
    }
    // An app may come without a reader. The pick still succeeds here, so the fault reported is the
    // missing file access.
    p.h.app.services.read_file = nullptr;
    p.h.click("Load…");
    EXPECT_EQ(p.h.app.ui.status, "Scripts: no file access");
    // The reader is still null, yet no message appears, so a cancelled pick has to end the load
    // before the reader is looked at.
    p.h.app.services.pick_file = [](std::string_view) { return std::optional<std::string>(); };
    p.h.app.ui.status.clear();
    p.h.click("Load…");
    EXPECT_EQ(p.h.app.ui.status, "") << "a cancelled pick does nothing";
}

// A script file on disk larger than the limit is refused before it is read.
TEST(ScriptsPanel, AnOversizedFileIsNeverRead) {
    // This test needs a real file, because the size is taken from the disk before the read service
    // is called.
    const auto path = std::filesystem::temp_directory_path() / "velmora-scripts-panel-big.vmscript";
    {
        std::ofstream out(path, std::ios::binary);
        // Seeking to the last byte and writing one gives a file of exactly 5 << 20 bytes without
        // writing the rest. The block closes the stream, so the full size is on disk before the
        // panel looks.
        out.seekp((5 << 20) - 1);
        out.put('\n');
    }
    auto p = scripts_panel();
    int reads = 0;
    // These bytes would make a valid script, so if the size check were skipped the load would
    // succeed, with one read counted and a third script in the list.
    scripts_load_answers(p.h.app, path.string(), std::string("never"), &reads);
    p.h.click("Load…");
    std::filesystem::remove(path);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(p.h.app.ui.scripts.size(), 2U);
    EXPECT_EQ(p.h.app.ui.status, "Scripts: the file holds 5242880 bytes; a script may hold at most 4194304 bytes");
}

TEST(ScriptsPanel, ADoubleClickSelectsAndRunsAndTheStatusCountsSteps) {
    auto p = scripts_panel();
    p.h.app.ui.scripts = {{"First", "a"}, {"Grid", "frame.grid {}"}};
    p.answer("script.run", R"({"results": [], "steps": 3})");
    // The second row is used because the first starts out selected: the text sent proves that the
    // double click moved the selection before the run.
    p.h.double_click("script:1");
    EXPECT_TRUE(p.h.item("script:1").selected);
    EXPECT_EQ(p.sent("script.run"), std::vector<std::string>{R"({"text":"frame.grid {}"})"});
    EXPECT_EQ(p.h.app.ui.status, "Grid: 3 step(s) done");
    // The script's name stays in front of the status on failure too; the error text takes the
    // place of the step count.
    p.fail("script.run", "step 1 (frame.grid): no document");
    p.h.click("Run");
    EXPECT_EQ(p.h.app.ui.status, "Grid: step 1 (frame.grid): no document");
    // An answer without "steps" is still a success, and the absent value is printed as null, not
    // as 0.
    p.answer("script.run", R"({"results": []})");
    p.h.click("Run");
    EXPECT_EQ(p.h.app.ui.status, "Grid: null step(s) done");
}

// The sample grid script run from the panel makes its four text frames.
TEST(ScriptsPanel, TheSampleGridScriptMakesFourFrames) {
    auto p = scripts_panel();
    p.h.open_document();
    // Counted first, so the test asks for four more items and does not depend on what a new
    // document holds. No answer is set for script.run, so the command really works on the
    // document: one step makes all four frames.
    const auto before = p.h.app.session.active_doc()->doc->all_items().size();
    p.h.double_click("script:1");
    EXPECT_EQ(p.h.app.ui.status, "Two-column grid: 1 step(s) done");
    EXPECT_EQ(p.h.app.session.active_doc()->doc->all_items().size(), before + 4);
}

TEST(BookPanel, WithoutABookOnlyTheFirstRowAndTheHint) {
    auto p = book_panel();
    EXPECT_EQ(p.h.item("book_none").text, "No book open.");
    EXPECT_FALSE(p.h.has("Add Document…"));
    p.h.app.services.pick_save_path = [](std::string_view suggested) -> std::optional<std::string> {
        EXPECT_EQ(suggested, "Book.vmbook");
        return std::string("/nowhere/ro/Book.vmbook");
    };
    p.h.click("New Book…");
    ASSERT_EQ(p.sent("book.new"), std::vector<std::string>{R"({"path":"/nowhere/ro/Book.vmbook"})"});
    // A test for a prefix: rfind from position 0 can match nowhere else. The rest of the text is
    // left open because it holds the command's own error for a path it can't write.
    EXPECT_EQ(p.h.app.ui.status.rfind("Book: ", 0), 0U) << p.h.app.ui.status;
}

TEST(BookPanel, RowsShowNamesAndPageRanges) {
    auto p = book_panel();
    // One ordinary row, one document without pages and one with fields of the wrong type. A range
    // ends at firstPage + pages - 1, so 1 and 12 give "1–12". With no pages 5 + 0 - 1 would be 4,
    // and the end is held at the start: "5–5". Unreadable numbers fall back to "1–1", and a path
    // that isn't text leaves the name empty.
    p.answer("book.list", R"({"styleSource": 1, "documents": [
        {"path": "/b/Chapter 1.final.velmora", "pages": 12, "firstPage": 1},
        {"path": "/b/.hidden", "pages": 0, "firstPage": 5},
        {"path": 7, "pages": "x"}]})");
    // Just the last extension is dropped, so a dot inside the name survives; a leading dot, as in
    // ".hidden", doesn't begin an extension.
    EXPECT_EQ(p.h.item("book_doc:0").text, "Chapter 1.final");
    EXPECT_EQ(p.h.item("book_pages:0").text, "1–12");
    EXPECT_EQ(p.h.item("book_doc:1").text, ".hidden");
    EXPECT_EQ(p.h.item("book_pages:1").text, "5–5");
    EXPECT_EQ(p.h.item("book_doc:2").text, "");
    EXPECT_EQ(p.h.item("book_pages:2").text, "1–1");
    // styleSource is a row index counted from 0, so the filled mark belongs to the second
    // document.
    EXPECT_EQ(p.h.item("book_source:1").text, "◆");
    EXPECT_TRUE(p.h.item("book_source:1").selected);
    EXPECT_EQ(p.h.item("book_source:0").text, "◇");
    // This row is already the style source, and the click sends the command all the same.
    p.h.click("book_source:1");
    p.h.click("book_remove:2");
    p.h.click("book_doc:0");
    EXPECT_EQ(p.sent("book.styleSource"), std::vector<std::string>{R"({"index":1})"});
    EXPECT_EQ(p.sent("book.remove"), std::vector<std::string>{R"({"index":2})"});
    EXPECT_EQ(p.sent("file.open"), std::vector<std::string>{R"({"path":"/b/Chapter 1.final.velmora"})"});
}

TEST(BookPanel, AnEmptyBookShowsTheActionsAndAFailedAddNamesTheBook) {
    auto p = book_panel();
    // An open book with no documents differs from no book: the actions are there though no row is.
    p.answer("book.list", R"({"styleSource": 0, "documents": []})");
    EXPECT_FALSE(p.h.has("book_doc:0"));
    EXPECT_TRUE(p.h.has("Update Numbering"));
    p.h.click("Update Numbering");
    p.h.click("Synchronize");
    // The whole list is compared in order, so an extra command would fail the test. The book.list
    // query that feeds the rows isn't among the names.
    EXPECT_EQ(p.h.call_names(), (std::vector<std::string>{"book.paginate", "book.syncStyles"}));
    p.h.app.services.pick_file = [](std::string_view kind) -> std::optional<std::string> {
        EXPECT_EQ(kind, "open");
        return std::string("/b/picture.png");
    };
    p.fail("book.add", "not a document");
    p.h.click("Add Document…");
    EXPECT_EQ(p.sent("book.add"), std::vector<std::string>{R"({"path":"/b/picture.png"})"});
    EXPECT_EQ(p.h.app.ui.status, "Book: not a document");
}

TEST(LibraryPanel, TheConveyorListsWhatWasCollected) {
    auto p = library_panel();
    EXPECT_EQ(p.h.item("conveyor_count").text, "Conveyor (0)");
    EXPECT_TRUE(p.h.has("conveyor_hint"));
    EXPECT_FALSE(p.h.has("Clear"));
    EXPECT_EQ(p.h.item("library_none").text, "No library open.");
    // The entries go straight into the session with no bytes, as the panel needs just their names
    // and number.
    for (const char* name : {"A", "B", "C"}) p.h.app.session.conveyor.emplace_back(name, std::vector<std::uint8_t>{});
    p.h.steps(2);
    EXPECT_EQ(p.h.item("conveyor_count").text, "Conveyor (3)");
    EXPECT_EQ(p.h.item("conveyor_names").text, "A, B, C");
    p.h.click("Clear");
    EXPECT_EQ(p.h.call_names(), std::vector<std::string>{"conveyor.clear"});
    // The conveyor.clear command has no set answer here, so it runs and empties the session's
    // list.
    EXPECT_TRUE(p.h.app.session.conveyor.empty());
}

TEST(LibraryPanel, ItemsSendTheirIndexAsListed) {
    auto p = library_panel();
    p.answer("library.list", "[]");
    EXPECT_FALSE(p.h.item("Add Selection").enabled) << "no document";
    EXPECT_TRUE(p.h.has("library_empty"));
    // The index 5 on row 0 shows that the list's own index is sent, not the row number. The second
    // entry has no index and a name that isn't text.
    p.answer("library.list", R"([{"index": 5, "name": "Logo"}, {"name": 3}])");
    EXPECT_EQ(p.h.item("library_item:0").text, "Logo");
    EXPECT_EQ(p.h.item("library_item:1").text, "");
    p.fail("library.place", "the page is locked");
    p.h.click("library_delete:0");
    // Place is clicked after Delete, so the status read next is the one left by the refused
    // placement.
    p.h.click("library_place:0");
    EXPECT_EQ(p.h.app.ui.status, "Library: the page is locked");
    p.h.click("library_delete:1");
    p.h.click("library_place:1");
    // An entry without an index still sends its command, with null, and leaves it to the command
    // to judge.
    EXPECT_EQ(p.sent("library.remove"), (std::vector<std::string>{R"({"index":5})", R"({"index":null})"}));
    EXPECT_EQ(p.sent("library.place"), (std::vector<std::string>{R"({"index":5})", R"({"index":null})"}));
}

TEST(LibraryPanel, AddSelectionWantsSelectedObjectsAndOpenReportsItsFault) {
    auto p = library_panel();
    p.h.open_document();
    p.answer("library.list", "[]");
    EXPECT_FALSE(p.h.item("Add Selection").enabled) << "nothing selected";
    ASSERT_TRUE(p.h.app.run("frame.create", json(R"({"rect": [36, 36, 100, 100], "content": "text"})")).has_value());
    auto* state = p.h.app.session.active_doc();
    state->selection = {};
    // Selecting the items directly makes the selection non-empty without going through the canvas;
    // the button follows at the next drawing.
    state->selection.items = state->doc->all_items();
    p.h.steps(2);
    EXPECT_TRUE(p.h.item("Add Selection").enabled);
    p.h.app.services.pick_file = [](std::string_view kind) -> std::optional<std::string> {
        EXPECT_EQ(kind, "library");
        return std::string("/l/notes.txt");
    };
    p.fail("library.open", "not an object library");
    p.h.click("Open…");
    EXPECT_EQ(p.h.app.ui.status, "Library: not an object library");
}

}  // namespace
