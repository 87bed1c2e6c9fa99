// Menu actions that open a dialog after checking the selection.
#include <gtest/gtest.h>

#include "engine/cmd/registry.hpp"
#include "helpers.hpp"
#include "ui/menus/menus.hpp"

namespace {

using ui_test::compact;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;

// Runs the menu actions that open dialogs and checks what each one answers: an error text when the
// selection or document does not suit it, or a dialog whose fields are filled from the current
// state. Set-up gives every test a new document, and the actions go through the app's command
// entry. The dialog lands in one slot on the app, which the next successful action replaces, so
// fields have to be read before another dialog is opened. The field helper returns a pointer into
// that slot and must not be kept across actions.
struct DialogActions : ::testing::Test {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};

    void SetUp() override { ASSERT_TRUE(app.run("file.new", Object{})); }
    // Takes the id from the creating command's result and selects the frame as an object, which
    // leaves no insertion point in its text.
    void select_text_frame() {
        auto made = app.run("frame.create", json(R"({"rect": [72, 72, 216, 144], "content": "text"})"));
        ASSERT_TRUE(made);
        ASSERT_TRUE(app.run("selection.set", Object{{"ids", base::json::Array{*made->find("id")}}}));
    }
    // Gives null both when no dialog is open and when the open one lacks the key, so a null result
    // alone does not tell the two apart.
    const Value* field(std::string_view key) const { return app.dialog ? app.dialog->fields.find(key) : nullptr; }
};

TEST_F(DialogActions, PreconditionsAndFields) {
    // Objects selected, no text selection: these need text.
    select_text_frame();
    EXPECT_EQ(app.run("app.insertXrefDialog", Value()).error(),
              "place the insertion point in text to insert a cross-reference");
    EXPECT_EQ(app.run("app.insertTableDialog", Value()).error(),
              "place the insertion point in a text frame to create a table");
    // A refused action leaves the slot empty; it does not open a dialog that shows the error.
    EXPECT_FALSE(app.dialog.has_value());

    // Only exactly "ruleBelow" edits the rule below.
    ASSERT_TRUE(app.run("app.paragraphRulesDialog", json(R"({"rule": "RuleBelow"})")));
    // The capital R in "RuleBelow" does not match, so the dialog falls back to the rule above
    // without an error.
    ASSERT_NE(field("rule"), nullptr);
    EXPECT_EQ(compact(*field("rule")), R"("ruleAbove")");
    ASSERT_NE(field("current"), nullptr);
    EXPECT_TRUE(field("current")->find("ruleAbove") != nullptr);
    ASSERT_TRUE(app.run("app.paragraphRulesDialog", json(R"({"rule": "ruleBelow"})")));
    EXPECT_EQ(compact(*field("rule")), R"("ruleBelow")");

    ASSERT_TRUE(app.run("app.userDictionary", Value()));
    EXPECT_EQ(app.dialog->id, "userDictionary");
    // No word was passed, so the field is present as an empty text.
    EXPECT_EQ(compact(*field("word")), R"("")");
    ASSERT_TRUE(app.run("app.footnoteOptionsDialog", Value()));
    EXPECT_EQ(app.dialog->id, "footnoteOptions");
}

TEST_F(DialogActions, WithoutADocument) {
    ASSERT_TRUE(app.run("file.close", Object{}));
    // The actions differ in what they check: Find Font asks for a document, Paragraph Rules
    // complains about the selection, and Find/Change opens with no document at all.
    EXPECT_EQ(app.run("app.findFontDialog", Value()).error(), "no document open");
    EXPECT_EQ(app.run("app.paragraphRulesDialog", Value()).error(), "select text or a text frame");
    ASSERT_TRUE(app.run("app.findChange", Value()));
    EXPECT_EQ(app.dialog->id, "findChange");
}

TEST_F(DialogActions, PreferenceFields) {
    app.ui.ui_scale = 1.25F;
    app.session.prefs.autocorrect_list = {{"teh", "the"}, {"(c)", "\u00a9"}};
    ASSERT_TRUE(app.run("app.preferences", Value()));
    ASSERT_EQ(app.dialog->id, "preferences");
    // The scale is shown in percent, so 1.25 becomes 125.0. The autocorrect pairs become one text
    // with a line per pair and an arrow between its two sides.
    EXPECT_EQ(compact(*field("uiScale")), "125.0");
    EXPECT_EQ(field("autocorrectText")->as_string(), "teh \u2192 the\n(c) \u2192 \u00a9");
    EXPECT_NE(field("horizontalUnits"), nullptr);
    EXPECT_EQ(field("section")->as_string(), "general");

    ASSERT_TRUE(app.run("file.close", Object{}));
    // With the document closed, the keys below are left out of the fields altogether and are not
    // given empty values.
    const Value fields = velmora_ui::menus::preference_fields(app);
    for (const char* key : {"horizontalUnits", "bg.start", "grid.color", "userWords"})
        EXPECT_EQ(fields.find(key), nullptr) << key;
}

// Frame Fitting Options takes the placed graphic's fitting and crop; Ruby takes
// the reading of the run at the selection.
TEST_F(DialogActions, FittingAndRubyFields) {
    select_text_frame();
    // The selected text frame holds no graphic, so the selection alone is not enough for this
    // action.
    EXPECT_EQ(app.run("app.fittingOptions", Value()).error(), "select a frame with a placed graphic");
    EXPECT_FALSE(app.dialog.has_value());

    // A one-pixel PNG placed into a new frame, which placing selects.
    auto placed = app.run("file.place", json(R"({"base64": "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "name": "dot.png", "x": 100, "y": 100, "width": 50})"));
    ASSERT_TRUE(placed) << placed.error();
    ASSERT_TRUE(app.run("app.fittingOptions", Value()));
    ASSERT_EQ(app.dialog->id, "fittingOptions");
    EXPECT_EQ(compact(*field("autoFit")), "false");
    EXPECT_EQ(compact(*field("fitting")), R"("none")");
    EXPECT_EQ(compact(*field("align")), "4");
    // Only the first character is compared, so the check does not depend on how the rest of the
    // measure is written.
    EXPECT_EQ(field("cropTop")->as_string().substr(0, 1), "0");
    // The object is changed by its command and the dialog opened again, which shows that the
    // fields come from the frame and not from the dialog opened before.
    ASSERT_TRUE(app.run("object.fittingOptions", json(R"({"autoFit": true, "fitting": "fitProportionally", "align": 0})")));
    ASSERT_TRUE(app.run("app.fittingOptions", Value()));
    EXPECT_EQ(compact(*field("autoFit")), "true");
    EXPECT_EQ(compact(*field("fitting")), R"("fitProportionally")");
    EXPECT_EQ(compact(*field("align")), "0");

    // Ruby: the reading of the run under the selection; none at a plain caret.
    ASSERT_TRUE(app.run("frame.create", json(R"({"rect": [72, 300, 300, 400], "content": "text", "text": "kanji", "caret": true})")));
    ASSERT_TRUE(app.run("app.rubyDialog", Value()));
    ASSERT_EQ(app.dialog->id, "ruby");
    EXPECT_EQ(compact(*field("text")), R"("")");
    // The ruby command needs a range of text, so the whole text is selected before the reading is
    // set and read back.
    ASSERT_TRUE(app.run("edit.selectAll", Object{}));
    ASSERT_TRUE(app.run("type.ruby", Object{{"text", "かんじ"}}));
    ASSERT_TRUE(app.run("app.rubyDialog", Value()));
    EXPECT_EQ(field("text")->as_string(), "かんじ");
}

}  // namespace
