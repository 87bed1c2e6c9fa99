// The text and reference dialogs: Find/Change and its buttons, New Document's
// presets, the Table of Contents rows and opener, New Cross-Reference
// destinations, Footnote Options parameters, Find/Replace Font, the User
// Dictionary, and what OK runs for each (Ruby and Create Table included).
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "engine/cmd/registry.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/body.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/find_change.hpp"
#include "ui/dialogs/find_font.hpp"
#include "ui/dialogs/footnotes.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/dialogs/new_document.hpp"
#include "ui/dialogs/text_confirm.hpp"
#include "ui/dialogs/toc.hpp"
#include "ui/dialogs/user_dictionary.hpp"
#include "ui/dialogs/xref.hpp"
#include "ui/menus/openers.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using ui_test::compact;
using ui_test::json;
using velmora_ui::dialogs::Dialog;
using velmora_ui::dialogs::TocRow;
namespace dialogs = velmora_ui::dialogs;

// The fields are given as JSON text, so a test can leave keys out or give them the wrong type and
// see how the readers cope.
Dialog text_dialog(std::string_view kind, const char* fields) { return Dialog::create(kind, json(fields)); }

// An application over every command, with a document whose story 2 holds
// `text` (paragraphs split at line feeds), and a context to draw bodies in.
struct TextFixture : ::testing::Test {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()),
                               velmora_ui::Services{}};
    kit_test::GuiContext gui;

    // Makes a document of two pages and puts the text in story 2. A failed ASSERT in here returns
    // from this helper alone, so the calling test goes on.
    void document(std::string_view text = "cat and cat") {
        auto made = app.run("file.new", Value(Object{{"pages", Value(std::uint64_t{2})}}));
        ASSERT_TRUE(made.has_value()) << made.error();
        add_story(2, text);
    }
    // Writes the story straight into the document, with no frame to show it and no undo step. A
    // story already under this id is replaced.
    void add_story(std::uint64_t id, std::string_view text, std::string_view style = "[Basic Paragraph]") {
        velmora_doc::story::ParaFormat format;
        format.style = std::string(style);
        auto story = velmora_doc::story::Story::with_text(id, text, format);
        ASSERT_TRUE(story.has_value());
        velmora_engine::Document& doc = app.session.active_doc()->doc.make_mut();
        doc.stories.insert_or_assign(id, base::Shared<velmora_doc::story::Story>(std::move(*story)));
        // Keeps the id counter past the new story, so that later commands do not hand out its id
        // again: adding story 5 leaves next_id at 6 or more.
        doc.next_id = std::max<std::uint64_t>(doc.next_id, id + 1);
    }
    [[nodiscard]] const velmora_engine::Document& doc() const { return *app.session.active_doc()->doc; }
    // Dereferences the result of find, so the story must exist.
    [[nodiscard]] std::string story_text(std::uint64_t id) const { return (*doc().stories.find(id))->text.str(); }

    // One frame drawing the open dialog's body in a window of its own;
    // `id_of` names items (by their label, at the window's top level) to
    // activate, as a click would, on the next frame.
    void frame(const std::vector<std::string>& activate = {}) {
        // The window has a fixed name, place and size, so item ids are the same from one frame to
        // the next and an activation queued in one frame finds its item in the following one.
        gui.begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(780, 580));
        ImGui::Begin("text dialog", nullptr, ImGuiWindowFlags_NoDecoration);
        // Ids are computed inside the window but outside the body, so a label is found only if the
        // body draws that item without an ID pushed around it. Nested items need the PushID used
        // in some tests below.
        for (const std::string& label : activate) ImGui::ActivateItem(ImGui::GetID(label.c_str()));
        if (app.dialog) dialogs::dialog_body(app, *app.dialog, 500, 1);
        ImGui::End();
        gui.end_frame();
    }
    // Presses a top-level item of the body by its label: queued, then acted on.
    void press(const std::string& label) {
        // Two frames are needed because ActivateItem takes effect in the frame after the call; the
        // second one draws the body again and lets the item act.
        frame({label});
        frame();
    }
    // A closed dialog gives "<closed>", so a check on a field fails with a readable value instead
    // of dereferencing an empty optional.
    [[nodiscard]] std::string field(std::string_view key) const { return app.dialog ? app.dialog->s(key) : "<closed>"; }
};

// --- Find/Change -------------------------------------------------------------

TEST(FindChangeParams, FieldsAndObjectSearch) {
    // The string "yes" is not a boolean and reads as false. Fields left out get their defaults,
    // and keys come out in alphabetical order, which is what makes the text comparison stable.
    EXPECT_EQ(compact(dialogs::find_change_params(text_dialog("findChange", R"({"find": "a", "grep": "yes"})"))),
              R"({"caseSensitive":false,"change":"","find":"a","grep":false,"scope":"document","wholeWord":false})");
    // A story rides along as it is, and makes the domain that story.
    Dialog story = text_dialog("findChange", R"({"story": 7})");
    EXPECT_EQ(compact(*dialogs::find_change_params(story).find("story")), "7");
    // set_field tells whether the value changed. The scope is already "story" because a story was
    // given, so setting it again returns false, while story 7 to 8 returns true.
    EXPECT_FALSE(story.set_field("scope", Value("story")));
    EXPECT_TRUE(story.set_field("story", Value(8)));

    // Empty choices are left out of the search instead of being sent as empty strings.
    EXPECT_EQ(compact(dialogs::find_object_params(text_dialog("findChange", R"({"objFill": "", "objKind": ""})"))),
              "{}");
    EXPECT_EQ(compact(dialogs::find_object_params(text_dialog("findChange", R"({"objFill": "Red", "objKind": "line"})"))),
              R"({"fill":"Red","kind":"line"})");
}

TEST_F(TextFixture, FindChangeButtonsReportInTheStatus) {
    document();
    // The text is "cat and cat", which gives the 2 matches and 2 replacements below.
    app.dialog = text_dialog("findChange", R"({"find": "cat", "change": "dog"})");
    frame();
    press("Count");
    EXPECT_EQ(field("status"), "2 match(es)");
    press("Find Next");
    EXPECT_EQ(field("status"), "Found");
    // Find Next stores its search in the session, and the checks after it tell which dialog
    // changes keep or drop it.
    ASSERT_TRUE(app.session.find.has_value());

    // Text ↔ GREP keeps the remembered search; Object and a new scope drop it.
    press("GREP");
    EXPECT_TRUE(app.dialog->b("grep"));
    EXPECT_TRUE(app.session.find.has_value());
    press("Text");
    EXPECT_FALSE(app.dialog->b("grep"));
    EXPECT_TRUE(app.session.find.has_value());
    // Setting the scope it already has is no change and keeps the search; the switch to "story" on
    // the next call does drop it.
    dialogs::find_change_set(app, *app.dialog, "scope", Value("document"));
    EXPECT_TRUE(app.session.find.has_value());
    dialogs::find_change_set(app, *app.dialog, "scope", Value("story"));
    EXPECT_FALSE(app.session.find.has_value());
    // Back to the whole document, so that Change All reaches story 2.
    dialogs::find_change_set(app, *app.dialog, "scope", Value("document"));

    press("Change All");
    EXPECT_EQ(field("status"), "2 replacement(s) made");
    EXPECT_EQ(story_text(2), "dog and dog");
    press("Count");
    EXPECT_EQ(field("status"), "0 match(es)");
    press("Find Next");
    EXPECT_EQ(field("status"), "No matches");

    // An error of the command is the status.
    app.dialog->set_field("grep", Value(true));
    // An unclosed group is not a valid pattern, so Count fails. The test asks for a status that is
    // not blank and is not a count, leaving the wording of the error open.
    app.dialog->set_field("find", Value("("));
    press("Count");
    EXPECT_NE(field("status").find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(field("status").find("match(es)"), std::string::npos);

    // Object mode: "(unchanged)" runs nothing and leaves the status; Find All counts.
    press("Object");
    EXPECT_TRUE(app.dialog->b("objectMode"));
    // A marker value: if Change All wrote any status at all in object mode, "kept" would be gone.
    app.dialog->set_field("status", Value("kept"));
    press("Change All");
    EXPECT_EQ(field("status"), "kept");
    press("Find All");
    EXPECT_EQ(field("status"), "0 found");
}

TEST_F(TextFixture, FindChangeOkReplacesOrRunsNothingAndForgetsTheSearch) {
    document();
    app.dialog = text_dialog("findChange", R"({"find": "cat", "change": "dog"})");
    // Plants a remembered search, so the check after OK shows that it was cleared and not merely
    // absent.
    app.session.find.emplace();
    auto done = dialogs::confirm(app);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(compact(*done), R"({"count":2})");
    EXPECT_EQ(story_text(2), "dog and dog");
    EXPECT_FALSE(app.session.find.has_value());
    EXPECT_FALSE(app.dialog.has_value());

    // "dog" occurs twice in the text, so an unchanged story shows that OK in object mode ran no
    // text replacement; its result is null, not a count.
    app.dialog = text_dialog("findChange", R"({"find": "dog", "change": "cat", "objectMode": true})");
    app.session.find.emplace();
    done = dialogs::confirm(app);
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->is_null());
    EXPECT_EQ(story_text(2), "dog and dog");
    EXPECT_FALSE(app.session.find.has_value());

    // Cancel forgets it too.
    app.dialog = text_dialog("findChange", "{}");
    app.session.find.emplace();
    dialogs::cancel(app);
    EXPECT_FALSE(app.session.find.has_value());
}

// --- New Document ------------------------------------------------------------

TEST(NewDocumentPresets, SizeUnitAndFacingPagesOnly) {
    // The top margin is set beforehand to a value of its own, to show that picking a preset leaves
    // margins alone.
    Dialog d = text_dialog("newDocument", R"({"marginTop": "2p0"})");
    // Looks the preset up by name, so the test does not depend on the order of the list. An
    // unknown name gives the list's size, an index out of range, which the pick ignores and the
    // checks after it then report.
    const auto index_of = [](std::string_view name) {
        const auto presets = velmora_doc::build::presets();
        for (std::size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == name) return i;
        return presets.size();
    };
    dialogs::pick_new_document_preset(d, index_of("A4"));
    EXPECT_EQ(d.s("preset"), "A4");
    EXPECT_EQ(d.s("width"), "210 mm");
    EXPECT_EQ(d.s("height"), "297 mm");
    EXPECT_TRUE(d.b("facingPages"));
    EXPECT_EQ(d.s("marginTop"), "2p0");
    dialogs::pick_new_document_preset(d, index_of("Web 1920 \u00d7 1080"));
    EXPECT_EQ(d.s("width"), "1920 px");
    EXPECT_FALSE(d.b("facingPages"));
    EXPECT_EQ(d.s("marginTop"), "2p0");
    // A typed width keeps the preset's name; a preset out of range changes nothing.
    d.set_field("width", Value("40p"));
    // With the index out of range, both the preset name and the width typed just before must stay.
    dialogs::pick_new_document_preset(d, 99);
    EXPECT_EQ(d.s("preset"), "Web 1920 \u00d7 1080");
    EXPECT_EQ(d.s("width"), "40p");

    d.set_field("pages", Value("2.7"));
    // The page count is cut to a whole number, not rounded: "2.7" gives 2.
    EXPECT_EQ(compact(*dialogs::new_document_params(d)->find("pages")), "2");
}

TEST_F(TextFixture, NewDocumentLaysItsRowsOutRightToLeftInArabic) {
    // Where a text field of the body stands: it is given the keyboard, and
    // the caret position it reports is read back.
    const auto field_x = [&](const char* key) {
        // The first frame queues the activation, the second gives the field the keyboard, and the
        // third leaves it time to report its caret.
        for (int f = 0; f < 3; ++f) {
            gui.begin_frame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(780, 580));
            ImGui::Begin("text dialog", nullptr, ImGuiWindowFlags_NoDecoration);
            if (f == 0) {
                ImGui::PushID(key);
                // An ImGui text field starts editing on an activation when the input source is the
                // keyboard, so the source is set before the activation is queued.
                GImGui->NavInputSource = ImGuiInputSource_Keyboard;
                // Each field is a "##text" item inside an ID named after its key, so the id has to
                // be computed with that key pushed.
                ImGui::ActivateItem(ImGui::GetID("##text"));
                ImGui::PopID();
            }
            dialogs::dialog_body(app, *app.dialog, 500, 1);
            ImGui::End();
            gui.end_frame();
        }
        const float x = GImGui->PlatformImePos.x;
        // Releases the field so that the next measurement starts without a field holding the
        // keyboard.
        ImGui::ClearActiveID();
        return x;
    };
    for (const char* language : {"", "ar"}) {
        app.ui.language = language;
        app.dialog = text_dialog("newDocument", "{}");
        frame();
        const float width = field_x("width");
        const float height = field_x("height");
        const float top = field_x("marginTop");
        const float bottom = field_x("marginBottom");
        // A position inside the 780 wide window shows that a caret was really reported, before the
        // two are compared.
        ASSERT_LT(width, 780.0F) << language;
        ASSERT_LT(height, 780.0F) << language;
        const bool rtl = std::string_view(language) == "ar";
        // Left to right the width stands before the height, so its x is the smaller one; in Arabic
        // the row is mirrored and the comparison must turn round. The same goes for the top and
        // bottom margins.
        EXPECT_EQ(width > height, rtl) << language << " " << width << " " << height;
        EXPECT_EQ(top > bottom, rtl) << language << " " << top << " " << bottom;
        // Giving the fields the keyboard must not have edited them: the width still has the
        // default that the body filled in.
        EXPECT_EQ(field("width"), "51p0");
    }
}

// --- Table of Contents -------------------------------------------------------

TEST(TocRows, SeparatorsEntriesAndReading) {
    // Shown, a tab is ^t, an em space ^m and an en space ^>; other characters pass through. Typing
    // turns these codes back, and a code it does not know, such as ^x, stays as typed.
    EXPECT_EQ(dialogs::toc_separator_shown("\t\u2003\u2002x"), "^t^m^>x");
    EXPECT_EQ(dialogs::toc_separator_typed("^t^m"), "\t\u2003");
    EXPECT_EQ(dialogs::toc_separator_typed("^>"), "\u2002");
    EXPECT_EQ(dialogs::toc_separator_typed("\t^x"), "\t^x");

    // The members are style, level, entry style, page number and separator. In the parameters an
    // empty entry style or page number is left out, while the separator is sent even when empty.
    const std::vector<TocRow> rows{{"Heading", 2, "", "", "^t^m"}, {"Sub", 3, "Mine", "none", ""}};
    EXPECT_EQ(compact(dialogs::toc_params(rows)),
              "[{\"level\":2,\"separator\":\"\\t\u2003\",\"style\":\"Heading\"},"
              R"({"entryStyle":"Mine","level":3,"pageNumber":"none","separator":"","style":"Sub"}])");

    // Round trip, and extra keys dropped.
    EXPECT_EQ(dialogs::toc_rows(Value(Object{{"included", dialogs::toc_rows_value(rows)}})), rows);
    const auto read = [](const char* included) {
        return dialogs::toc_rows(json((std::string(R"({"included": )") + included + "}").c_str()));
    };
    // Missing keys are tolerated: the empty object becomes a row with level 0 and empty strings.
    EXPECT_EQ(read(R"([{"style": "A", "x": 1}, {}])"),
              (std::vector<TocRow>{{"A", 0, "", "", ""}, {"", 0, "", "", ""}}));
    // A single malformed entry discards the whole list. In the first case the entry "A" is fine by
    // itself, but level 300 after it is out of range, so nothing is read.
    for (const char* bad : {R"([{"style": "A"}, {"level": 300}])", R"([{"level": "1"}])", R"([{"style": 5}])",
                            R"([{"level": 1.5}])", R"({"style": "A"})", "3"})
        EXPECT_TRUE(read(bad).empty()) << bad;
    EXPECT_TRUE(dialogs::toc_rows(json("{}")).empty());

    // A style is on offer as long as no row uses it: the rows hold "Heading" and "Sub", so
    // "Heading" goes and "B" stays.
    EXPECT_EQ(dialogs::toc_other_styles({"A", "B", "C"}, rows), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(dialogs::toc_other_styles({"Heading", "B"}, rows), (std::vector<std::string>{"B"}));
    // The level is held to 1 to 9 for the placeholder, so 0 shows as level 1 and 12 as level 9.
    EXPECT_EQ(dialogs::toc_level_placeholder(0), "TOC Level 1");
    EXPECT_EQ(dialogs::toc_level_placeholder(12), "TOC Level 9");
}

TEST(TocRows, AddAndRemove) {
    // Ten styles are on offer, one more than the highest level, so that the last row added can
    // show where the level stops rising.
    Dialog d = text_dialog("cmd:toc.generate", R"({"styles": ["A", "B", "C", "D", "E", "F", "G", "H", "I", "J"],
        "included": [], "selected": 0})");
    EXPECT_FALSE(dialogs::toc_add_row(d));  // nothing chosen
    d.set_field("other", Value("Z"));
    EXPECT_FALSE(dialogs::toc_add_row(d));  // not a style on offer
    for (const char* style : {"C", "A", "B"}) {
        d.set_field("other", Value(style));
        ASSERT_TRUE(dialogs::toc_add_row(d));
    }
    auto rows = dialogs::toc_rows(d.fields);
    ASSERT_EQ(rows.size(), 3U);
    // A new row starts with a page number after the entry and a tab before it, and the first row
    // has level 1.
    EXPECT_EQ(rows[0], (TocRow{"C", 1, "", "after", "^t"}));
    EXPECT_EQ(rows[2].level, 3);
    // The row just added becomes the selected one, index 2 of three, and the choice in "other" is
    // cleared so that a second press adds nothing.
    EXPECT_EQ(d.s("selected"), "2");
    EXPECT_EQ(d.s("other"), "");
    d.set_field("other", Value("A"));
    EXPECT_FALSE(dialogs::toc_add_row(d));  // already a row
    for (const char* style : {"D", "E", "F", "G", "H", "I", "J"}) {
        d.set_field("other", Value(style));
        ASSERT_TRUE(dialogs::toc_add_row(d));
    }
    // This is the tenth row; counting on from 1 would give level 10, but it stays at 9.
    EXPECT_EQ(dialogs::toc_rows(d.fields).back().level, 9);

    // Removing the selected third of three selects the second.
    Dialog three = text_dialog("cmd:toc.generate", R"({"included": [{"style": "A"}, {"style": "B"}, {"style": "C"}],
        "selected": 2})");
    // With the last row gone, index 2 would point past the end, so the selection moves to 1. The
    // removed style returns to "other", ready to be added again.
    ASSERT_TRUE(dialogs::toc_remove_row(three));
    EXPECT_EQ(three.s("selected"), "1");
    EXPECT_EQ(three.s("other"), "C");
    // The selected index is read from a string as well as from a number.
    Dialog one = text_dialog("cmd:toc.generate", R"({"included": [{"style": "A"}], "selected": "0"})");
    ASSERT_TRUE(dialogs::toc_remove_row(one));
    EXPECT_EQ(one.s("included"), "[]");
    EXPECT_EQ(one.s("selected"), "0");
    EXPECT_EQ(one.s("other"), "A");
    // With no rows left there is nothing to remove, and the call reports that by returning false.
    EXPECT_FALSE(dialogs::toc_remove_row(one));
}

TEST_F(TextFixture, TocOpensFromTheStoredTable) {
    document();
    dialogs::open_toc(app);
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->id, "cmd:toc.generate");
    Value fields = app.dialog->fields;
    // Taken from a copy of the fields: the style list comes from the document, so it is left out
    // of the exact comparison and checked by itself below.
    fields.as_object().erase("styles");
    EXPECT_EQ(compact(fields),
              R"({"hasToc":false,"included":[],"replace":false,"selected":0,"title":"Contents","titleStyle":""})");
    for (const std::string& style : dialogs::field_strings(*app.dialog, "styles"))
        EXPECT_NE(style, "[No Paragraph Style]");

    // A stored table: page numbers off make every row "none"; no separator shows a tab.
    velmora_engine::Document& doc = app.session.active_doc()->doc.make_mut();
    // The first entry has no separator and the second an en space, and page numbers are off for
    // the table as a whole, which overrides the Before and After kept in the entries.
    doc.toc = velmora_doc::Toc{.story = 2,
                               .title = "",
                               .entries = {{"Heading", 1, "Entry", velmora_doc::TocPageNumber::Before, std::nullopt},
                                           {"Sub", 2, std::nullopt, velmora_doc::TocPageNumber::After, "\u2002"}},
                               .page_numbers = false,
                               .title_style = "T"};
    const Value stored = dialogs::toc_dialog_fields(app.session);
    EXPECT_EQ(compact(*stored.find("included")),
              R"([{"entryStyle":"Entry","level":1,"pageNumber":"none","separator":"^t","style":"Heading"},)"
              R"({"entryStyle":"","level":2,"pageNumber":"none","separator":"^>","style":"Sub"}])");
    // A stored empty title stays empty; the default "Contents" is for a document without a table.
    EXPECT_EQ(compact(*stored.find("title")), R"("")");
    EXPECT_EQ(compact(*stored.find("titleStyle")), R"("T")");
    EXPECT_EQ(compact(*stored.find("hasToc")), "true");
    // With page numbers on again, the first entry's own Before shows up: the switch hides the
    // entry's setting without overwriting it.
    app.session.active_doc()->doc.make_mut().toc->page_numbers = true;
    EXPECT_EQ(compact(*dialogs::toc_dialog_fields(app.session).find("included")->as_array()[0].find("pageNumber")),
              R"("before")");
    // Its story deleted: as if there were none.
    app.session.active_doc()->doc.make_mut().toc->story = 99;
    // No story 99 exists, so the table counts as missing and the dialog opens with the defaults,
    // although doc.toc still has a value.
    const Value gone = dialogs::toc_dialog_fields(app.session);
    EXPECT_EQ(compact(*gone.find("hasToc")), "false");
    EXPECT_EQ(compact(*gone.find("title")), R"("Contents")");

    // Opening over Find/Change gives way as Cancel does.
    app.dialog = text_dialog("findChange", "{}");
    app.session.find.emplace();
    // Replacing an open Find/Change has to clear its remembered search, which would otherwise
    // outlive the dialog.
    dialogs::open_toc(app);
    EXPECT_FALSE(app.session.find.has_value());
}

TEST_F(TextFixture, TocOkMatchesTheCommandAndStaysOpenOnFailure) {
    document();
    dialogs::open_toc(app);
    ASSERT_TRUE(app.dialog.has_value());
    // No rows: the command fails and the dialog comes back with its message.
    auto failed = dialogs::confirm(app);
    ASSERT_FALSE(failed.has_value());
    ASSERT_TRUE(app.dialog.has_value());
    // The dialog shows the error in its displayed form, so the expected text goes through
    // app.shown as well.
    EXPECT_EQ(field("status"), app.shown(failed.error()));

    // The separator is given as the dialog shows it, ^t^>, and must reach the document as a tab
    // and an en space.
    app.dialog->set_field("included", json(R"([{"style": "[Basic Paragraph]", "level": 1, "pageNumber": "after",
        "separator": "^t^>"}])"));
    app.dialog->set_field("titleStyle", Value(""));
    auto made = dialogs::confirm(app);
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_FALSE(app.dialog.has_value());
    ASSERT_TRUE(doc().toc.has_value());
    // A copy, because the direct command below writes the stored table again.
    const velmora_doc::Toc from_dialog = *doc().toc;
    EXPECT_FALSE(from_dialog.title_style.has_value());  // an empty title style is not sent
    ASSERT_EQ(from_dialog.entries.size(), 1U);
    EXPECT_EQ(from_dialog.entries[0].separator, std::optional<std::string>("\t\u2002"));

    // The same entries sent straight to the command give the same settings.
    auto direct = app.run("toc.generate", json(R"({"title": "Contents", "replace": true, "entries": [{"style":
        "[Basic Paragraph]", "level": 1, "pageNumber": "after", "separator": "\t\u2002"}]})"));
    ASSERT_TRUE(direct.has_value()) << direct.error();
    // Compares the whole stored table, so a setting that the dialog dropped or altered on its way
    // to the command would show up here.
    EXPECT_EQ(*doc().toc, from_dialog);
}

TEST_F(TextFixture, TocBodyAddsFromOtherStylesAndWritesBack) {
    document();
    dialogs::open_toc(app);
    ASSERT_TRUE(app.dialog.has_value());
    frame();
    // Sets the choice directly instead of opening the list of styles; the button then acts on it
    // as on a choice made by hand.
    app.dialog->set_field("other", Value(dialogs::field_strings(*app.dialog, "styles").front()));
    press("\u00ab Add");
    EXPECT_EQ(dialogs::toc_rows(app.dialog->fields).size(), 1U);
    press("\u00ab Add");  // nothing chosen any more
    EXPECT_EQ(dialogs::toc_rows(app.dialog->fields).size(), 1U);
    // Replace is there only to replace a stored table.
    const auto toggle_replace = [&] {
        gui.begin_frame();
        ImGui::Begin("text dialog");
        ImGui::PushID("replace");
        ImGui::ActivateItem(ImGui::GetID("Replace Existing Table of Contents##check"));
        ImGui::PopID();
        ImGui::End();
        gui.end_frame();
        frame();
    };
    toggle_replace();
    // Without a stored table the checkbox does not react, so the field stays false; once hasToc is
    // set, the same activation turns it on.
    EXPECT_FALSE(app.dialog->b("replace"));
    app.dialog->set_field("hasToc", Value(true));
    toggle_replace();
    EXPECT_TRUE(app.dialog->b("replace"));

    // Malformed fields are written back well formed.
    app.dialog->set_field("selected", Value("x"));
    app.dialog->set_field("included", Value(3));
    frame();
    EXPECT_EQ(field("included"), "[]");
    EXPECT_EQ(field("selected"), "0");
}

// --- New Cross-Reference -----------------------------------------------------

TEST(XrefParams, TargetsReadAsNumbers) {
    // A target is either "a:" with an anchor id or a story and a paragraph index. A part that is
    // not a number reads as 0. The split is at the first colon, so "5:1:2" gives story 5 and the
    // unreadable paragraph "1:2", hence 0.
    const std::pair<const char*, const char*> cases[] = {
        {"a:12", R"({"anchor":12,"format":"F"})"},
        {"7:3", R"({"format":"F","para":3,"story":7})"},
        {"x:3", R"({"format":"F","para":3,"story":0})"},
        {"a:b", R"({"anchor":0,"format":"F"})"},
        {"5:1:2", R"({"format":"F","para":0,"story":5})"},
    };
    for (const auto& [target, params] : cases) {
        auto made = dialogs::xref_params(target, "F");
        ASSERT_TRUE(made.has_value()) << target;
        EXPECT_EQ(compact(*made), params) << target;
    }
    // An empty target or one without a colon is an error, not a destination with zeros.
    EXPECT_FALSE(dialogs::xref_params("", "F").has_value());
    EXPECT_FALSE(dialogs::xref_params("12", "F").has_value());
}

TEST_F(TextFixture, XrefListsDestinationsAndNeedsOne) {
    // The middle paragraph holds nothing but a line separator and counts as empty.
    document("First\n\u2028\nSecond");
    // 60 characters, longer than the 52 that the list shows of a paragraph.
    const std::string long_text(60, 'x');
    add_story(5, long_text + "\nHead", "Heading");
    velmora_engine::Document& d = app.session.active_doc()->doc.make_mut();
    (*d.stories.find_mut(5)).make_mut().anchors.push_back(base::Shared<velmora_doc::xref::TextAnchor>(
        velmora_doc::xref::TextAnchor{5 * (1ULL << 24) + 1, "later"}));
    (*d.stories.find_mut(2)).make_mut().anchors.push_back(base::Shared<velmora_doc::xref::TextAnchor>(
        velmora_doc::xref::TextAnchor{2 * (1ULL << 24) + 1, "early"}));

    const auto all = dialogs::xref_paragraphs(doc(), dialogs::kXrefAllParagraphs);
    ASSERT_EQ(all.size(), 4U);  // the empty paragraph is not listed
    EXPECT_EQ(all[0], (dialogs::XrefDestination{"2:0", "First"}));
    // Paragraphs that are not listed still count in the index: "Second" is the third paragraph, so
    // its target is 2:2 and not 2:1.
    EXPECT_EQ(all[1], (dialogs::XrefDestination{"2:2", "Second"}));
    EXPECT_EQ(all[2].target, "5:0");
    EXPECT_EQ(all[2].shown, std::string(52, 'x'));
    const auto headings = dialogs::xref_paragraphs(doc(), "Heading");
    // Story 5 is the one in the style "Heading", and both of its paragraphs are listed.
    ASSERT_EQ(headings.size(), 2U);
    EXPECT_EQ(headings[1].shown, "Head");
    EXPECT_TRUE(dialogs::xref_paragraphs(doc(), "Unused").empty());
    const auto anchors = dialogs::xref_anchors(doc());
    ASSERT_EQ(anchors.size(), 2U);
    // The anchor of story 5 was added first, yet story 2's comes out first: the list follows the
    // stories, not the order in which anchors were made.
    EXPECT_EQ(anchors[0].shown, "early");
    EXPECT_EQ(anchors[1].shown, "later");

    // The body fills in the first format; OK without a target stays open.
    app.dialog = text_dialog("insertXref", "{}");
    frame();
    // Drawing the body writes the first format into the empty field, so OK has a format even if
    // the list is never touched.
    EXPECT_EQ(field("format"), doc().xref_formats->front().name);
    auto refused = dialogs::confirm(app);
    ASSERT_FALSE(refused.has_value());
    // The returned error is short, while the dialog's status tells the user what to do; the two
    // texts are separate on purpose of display and are checked separately.
    EXPECT_EQ(refused.error(), "no destination chosen");
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(field("status"), "Choose a destination paragraph or text anchor.");
}

// --- Footnote Options --------------------------------------------------------

TEST(FootnoteParams, EscapesCountsAndPrunedMeasures) {
    // Returns one parameter as text, with "<absent>" for a key that was not sent, which sets it
    // apart from a key sent with an empty value.
    const auto sent = [](const char* fields, std::string_view key) {
        const Value params = dialogs::footnote_options_params(text_dialog("footnoteOptions", fields));
        const Value* found = params.find(key);
        return found != nullptr ? compact(*found) : std::string("<absent>");
    };
    // A stored tab shows as "^t" and comes back as a tab.
    EXPECT_EQ(sent("{\"separator\": \"\\t\"}", "separator"), R"("\t")");
    EXPECT_EQ(sent(R"({"separator": "^t^>"})", "separator"), "\"\\t\u2002\"");
    // Numbers below zero become 0, fractions are cut, and 1e12 is held to 4294967295, the largest
    // 32-bit unsigned value. Empty, unreadable or missing input gives 1, so 0 is sent only when
    // asked for or reached by the lower limit.
    const std::pair<const char*, const char*> starts[] = {
        {R"({"startAt": "0"})", "0"},   {R"({"startAt": "abc"})", "1"}, {R"({"startAt": -4})", "0"},
        {R"({"startAt": ""})", "1"},    {"{}", "1"},                   {R"({"startAt": 1e12})", "4294967295"},
        {R"({"startAt": "3.9"})", "3"},
    };
    for (const auto& [fields, value] : starts) EXPECT_EQ(sent(fields, "startAt"), value) << fields;
    EXPECT_EQ(sent(R"({"spaceBetween": ""})", "spaceBetween"), "<absent>");
    // A measure that cannot be read is left out, so the command does not receive a made-up 0.
    EXPECT_EQ(sent(R"({"spaceBefore": "wide"})", "spaceBefore"), "<absent>");
    // One pica is 12 points; a plain number, as in the next check, is taken as points already.
    EXPECT_EQ(sent(R"({"spaceBefore": "1p"})", "spaceBefore"), "12.0");
    EXPECT_EQ(sent(R"({"firstBaselineMin": 4})", "firstBaselineMin"), "4.0");
    // Pruning works inside the rule too: the unreadable weight goes, while "2" becomes 2.0 and the
    // colour and switch stay.
    EXPECT_EQ(sent(R"({"rule": {"on": true, "weight": "x", "width": "2", "color": "Red"}})", "rule"),
              R"({"color":"Red","on":true,"width":2.0})");
    // The string "true" is not a boolean and reads as false.
    EXPECT_EQ(sent(R"({"spanColumns": "true"})", "spanColumns"), "false");
}

TEST_F(TextFixture, FootnoteTabsFollowOnlyTheirValues) {
    document();
    // Drawing must not change the stored tab: each value, including one that is not the first tab,
    // has to survive two frames, and only a press moves it.
    for (const char* tab : {"numbering", "zavedu", "other"}) {
        app.dialog = text_dialog("footnoteOptions", (std::string(R"({"tab": ")") + tab + "\"}").c_str());
        frame();
        frame();
        EXPECT_EQ(field("tab"), tab);
    }
    press("Zavedu");
    EXPECT_EQ(field("tab"), "zavedu");
    press("Numbering and Formatting");
    EXPECT_EQ(field("tab"), "numbering");
}

// --- Find/Replace Font -------------------------------------------------------

TEST(FindFontList, EntriesSummaryAndCaptions) {
    // Four entries, two of them with a warning: one lacks the family, the other just the style,
    // and either is enough. The last entry has a number for its family and is still counted.
    const Dialog d = text_dialog("findFont", R"({"_fonts": [
        {"family": "Gone Sans", "style": "Bold", "missing": true, "styleMissing": false},
        {"family": "Source Serif 4", "style": "Black", "missing": false, "styleMissing": true},
        {"family": "Source Serif 4", "style": "Regular", "missing": false},
        {"family": 3}]})");
    const auto entries = dialogs::find_font_entries(d);
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(dialogs::find_font_caption(entries[0]), "\u26a0 Gone Sans Bold");
    EXPECT_EQ(dialogs::find_font_caption(entries[1]), "\u26a0 Source Serif 4 Black");
    EXPECT_EQ(dialogs::find_font_caption(entries[2]), "Source Serif 4 Regular");
    EXPECT_EQ(dialogs::find_font_summary("", entries), "Fonts in Document: 4    Missing: 2");
    // A null list reads as empty, giving zeros in the summary.
    EXPECT_EQ(dialogs::find_font_summary("", dialogs::find_font_entries(text_dialog("findFont", R"({"_fonts": null})"))),
              "Fonts in Document: 0    Missing: 0");
}

// Commands that only record what they were sent.
velmora_engine::cmd::Result text_font_list(velmora_engine::Session&, const Value& p) {
    // Recorded like the other commands, so a test can count how often the body asks for the fonts.
    ui_test::record_call("font.list", p);
    return json(R"([{"family": "Gone", "style": "Regular", "missing": true, "styleMissing": false}])");
}
// Records under one name for several commands; the tests here look at the parameters, not at the
// name.
velmora_engine::cmd::Result text_record(velmora_engine::Session&, const Value& p) {
    return ui_test::record_call("recorded", p);
}
velmora_engine::cmd::Registry text_recording_registry() {
    // Static, so the specs outlive the call even if the registry merely refers to them.
    static const velmora_engine::cmd::CommandSpec specs[] = {
        {.name = "font.list", .run = text_font_list}, {.name = "font.replace", .run = text_record},
        {.name = "type.ruby", .run = text_record},    {.name = "table.insert", .run = text_record},
        {.name = "footnote.options", .run = text_record}, {.name = "toc.generate", .run = text_record},
    };
    return specs;
}

struct RecordingFixture : ::testing::Test {
    // Only the recording commands are registered. There is no file.new among them, so a test that
    // needs a document adds it to the session directly.
    velmora_ui::VelmoraApp app{velmora_engine::Session(text_recording_registry()), velmora_ui::Services{}};
    kit_test::GuiContext gui;
    // The log is shared by all tests in the program, so it is emptied before each one.
    void SetUp() override { ui_test::calls().log.clear(); }
    // What OK of `kind` with `fields` sent: the last call, or "" when none.
    std::string ok_sends(std::string_view kind, const char* fields) {
        // Emptied again for each call, so the result cannot be left over from an earlier OK in the
        // same test.
        ui_test::calls().log.clear();
        app.dialog = text_dialog(kind, fields);
        auto done = dialogs::confirm(app);
        EXPECT_TRUE(done.has_value()) << kind;
        EXPECT_FALSE(app.dialog.has_value()) << kind;
        // An empty string means that OK succeeded without running a command; parameters would be
        // JSON text and never empty.
        return ui_test::calls().log.empty() ? std::string() : ui_test::calls().log.back().second;
    }
    void draw() {
        gui.begin_frame();
        ImGui::Begin("find font");
        if (app.dialog) dialogs::dialog_body(app, *app.dialog, 500, 1);
        ImGui::End();
        gui.end_frame();
    }
};

TEST_F(RecordingFixture, FindFontListsOncePerOpeningAndReplacesOnlyWithBothFamilies) {
    app.dialog = text_dialog("findFont", "{}");
    draw();
    draw();
    // The first frame stores the list in the dialog's fields, and the second finds it there and
    // does not ask again.
    EXPECT_EQ(ui_test::calls().log.size(), 1U);
    EXPECT_EQ(dialogs::find_font_entries(*app.dialog).size(), 1U);
    // The missing font is drawn in red.
    bool red = false;
    // Looks through every window, since a list may be drawn in a child window with a draw list of
    // its own.
    for (ImGuiWindow* window : GImGui->Windows)
        red = red || ui_test::window_drawn(window->DrawList).has_colour(IM_COL32(0xE5, 0x4B, 0x4B, 0xFF));
    EXPECT_TRUE(red);
    // A new dialog has no stored list, so it asks again and picks up fonts changed since the last
    // opening.
    app.dialog = text_dialog("findFont", "{}");  // opened again
    draw();
    EXPECT_EQ(ui_test::calls().log.size(), 2U);

    EXPECT_EQ(ok_sends("findFont", "{}"), "");
    EXPECT_EQ(ok_sends("findFont", R"({"family": "Gone", "style": "Regular", "toFamily": ""})"), "");
    // With both families given the command runs, and a target style that was not chosen is sent as
    // an empty string.
    EXPECT_EQ(ok_sends("findFont", R"({"family": "Gone", "style": "Regular", "toFamily": "Inter"})"),
              R"({"family":"Gone","style":"Regular","toFamily":"Inter","toStyle":""})");
}

TEST_F(RecordingFixture, RubyTableAndFootnoteOkSendTheirParameters) {
    // Empty ruby text is sent as it is, not skipped.
    EXPECT_EQ(ok_sends("ruby", R"({"text": ""})"), R"({"text":""})");
    // Too small a number of body rows is raised to 1 and of header rows to 0, while an empty
    // column count falls back to 4.
    EXPECT_EQ(ok_sends("insertTable", R"({"bodyRows": 0, "headerRows": -1, "columns": ""})"),
              R"({"cols":4,"footerRows":0,"headerRows":0,"rows":1})");
    // Strings are read as numbers and cut to whole ones, so "3.5" gives 3 rows.
    EXPECT_EQ(ok_sends("insertTable", R"({"bodyRows": "3.5", "columns": 2, "footerRows": "2"})"),
              R"({"cols":2,"footerRows":2,"headerRows":0,"rows":3})");
    EXPECT_EQ(ok_sends("footnoteOptions", "{\"separator\": \"\\t\", \"spaceBetween\": \"\"}").find("spaceBetween"),
              std::string::npos);
}

TEST_F(RecordingFixture, TocSendsThePageInViewAndOnlyATitleStyleGiven) {
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1, 1})));
    // Set by hand, because a document added this way does not come from a command that would open
    // it.
    app.session.set_active(0);
    const char* fields = R"({"title": "T", "included": [{"style": "A", "level": 2}], "replace": "yes",
        "titleStyle": ""})";
    // No page is sent yet, as the canvas has no rectangle. "yes" is not a boolean, so replace is
    // false, and the empty title style is left out.
    EXPECT_EQ(ok_sends("cmd:toc.generate", fields),
              R"({"entries":[{"level":2,"separator":"","style":"A"}],"replace":false,"title":"T"})");
    // The page in view can be worked out only once the canvas has a size; going to page index 0 is
    // then sent as page 1.
    app.canvas_rect = velmora_ui::WindowRect{0, 0, 1000, 800};
    velmora_ui::canvas::go_to_page(app, 0);
    EXPECT_EQ(ok_sends("cmd:toc.generate", R"({"titleStyle": "Big", "replace": true})"),
              R"({"entries":[],"page":1,"replace":true,"title":"","titleStyle":"Big"})");
}

// --- User Dictionary ---------------------------------------------------------

TEST_F(TextFixture, UserDictionaryAddsTrimmedWordsAndListsThemNextFrame) {
    document();
    // Spaces at the ends are trimmed, while the tildes inside the word are kept as typed.
    app.dialog = text_dialog("userDictionary", R"({"word": " ex~am~ple "})");
    frame();
    press("Add");
    EXPECT_EQ(field("word"), "");
    EXPECT_EQ(dialogs::user_dictionary_words(app), std::vector<std::string>{"ex~am~ple"});

    app.dialog->set_field("word", Value("   "));
    // The length of the undo list shows whether the blank word ran a command that changed the
    // document; it must stay the same.
    const std::size_t undo = app.session.active_doc()->history->undo.size();
    dialogs::user_dictionary_add(app, *app.dialog);
    // The field keeps its blanks, whereas a word that was added clears it.
    EXPECT_EQ(field("word"), "   ");
    EXPECT_EQ(app.session.active_doc()->history->undo.size(), undo);

    // The kind has no OK of its own.
    auto done = dialogs::confirm(app);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), "unknown dialog userDictionary");
    // Unlike the Table of Contents and the cross-reference dialog, which come back with a message
    // when OK fails, this one is closed despite the error.
    EXPECT_FALSE(app.dialog.has_value());
}

TEST_F(TextFixture, UserDictionaryReportsAFailedAdd) {
    app.dialog = text_dialog("userDictionary", R"({"word": "word"})");  // no document
    // Without a document the command fails. The word stays in the field to be tried again, and the
    // message goes to the application's status line, not to a field of the dialog.
    dialogs::user_dictionary_add(app, *app.dialog);
    EXPECT_EQ(field("word"), "word");
    EXPECT_TRUE(app.ui.status.starts_with("User Dictionary: ")) << app.ui.status;
    // Asking for the words without a document gives an empty list and does not fail.
    EXPECT_TRUE(dialogs::user_dictionary_words(app).empty());
}

}  // namespace
