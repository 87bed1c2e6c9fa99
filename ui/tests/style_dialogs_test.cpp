// The style dialogs: the settings gathered from their fields, the commands
// their OK runs (create, edit, rename, based-on, export tag, delete, rules),
// and a failed character style kept open on its General section.
#include <limits>

#include "engine/cmd/registry.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/style/style_confirm.hpp"
#include "ui/dialogs/style/char_sections.hpp"
#include "ui/dialogs/style/char_widgets.hpp"
#include "ui/dialogs/style/delete_style.hpp"
#include "ui/dialogs/style/para_sections.hpp"
#include "ui/dialogs/style/style_options.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using ui_test::compact;
using ui_test::json;
using velmora_ui::dialogs::Dialog;
namespace dialogs = velmora_ui::dialogs;

// Builds the dialog straight from its fields without an app, so the gathering functions can be
// tried on exactly the JSON a row gives.
Dialog style_dialog(std::string_view kind, const char* fields) { return Dialog::create(kind, json(fields)); }

// Joins the command and its parameters into one text, so a comparison also catches a parameter too
// many. The expected texts list keys in alphabetical order, whatever order the dialog fields came
// in.
std::string request_text(const dialogs::StyleRequest& request) {
    return request.command + " " + compact(request.params);
}

// The prefix decides where a field goes: "p." to the paragraph settings, "c." to the character
// settings, and "x.tag" to neither, since export tagging has a request of its own. The last
// argument says whether the dialog is a paragraph one.
TEST(StyleConfirm, ParagraphGroupsMergeOrDropTheirMembers) {
    // "p.g" sorts before "p.g.k": an object takes the member, anything else drops it.
    auto merged = dialogs::gather_style_settings(
        style_dialog("paragraphStyleOptions", R"({"p.g": {"a": 1}, "p.g.k": true, "c.size.x": 3, "x.tag": "h1"})"),
        true);
    // "p.g" first stores {"a":1}; "p.g.k" then splits at its dot and adds k to that object.
    EXPECT_EQ(compact(Value(merged.para)), R"({"g":{"a":1,"k":true}})");
    // Character names are not split at dots: "c.size.x" loses only its "c." and stays one flat
    // key.
    EXPECT_EQ(compact(Value(merged.chars)), R"({"size.x":3})");
    auto dropped =
        dialogs::gather_style_settings(style_dialog("paragraphStyleOptions", R"({"p.g": 4, "p.g.k": true})"), true);
    // Here g already holds the number 4, which has no room for a member k, so the 4 stays and k is
    // lost.
    EXPECT_EQ(compact(Value(dropped.para)), R"({"g":4})");
    // A character dialog has no paragraph settings.
    auto character = dialogs::gather_style_settings(style_dialog("characterStyleOptions", R"({"p.align": "left"})"), false);
    // The "p.align" field is present but ignored, because the false flag marks a character dialog.
    EXPECT_TRUE(character.para.empty());
}

// A field counts as an edit only when it begins with a rule's name and a dot. "rule" merely tells
// which rule is shown, "ruleAboveX.on" has no dot after "ruleAbove", and a bare "ruleBelow" is not
// taken even though it holds an object.
TEST(StyleConfirm, RuleEditsTakeOnlyTheRulePrefixes) {
    struct Case {
        const char* fields;
        const char* edits;
    };
    // Values pass through as given: "2 pt" and "1p0" stay texts here. In the last row nothing
    // follows the dot, so the member name is empty and is still kept.
    const Case cases[] = {
        {R"({"ruleAbove.on": true, "ruleAbove.weight": "2 pt", "rule": "ruleAbove"})",
         R"({"ruleAbove":{"on":true,"weight":"2 pt"}})"},
        {R"({"ruleAboveX.on": true, "ruleBelow": {"on": true}})", "{}"},
        {R"({"ruleBelow.": 1, "ruleBelow.offset": "1p0"})", R"({"ruleBelow":{"":1,"offset":"1p0"}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compact(Value(dialogs::rule_edits(style_dialog("paragraphRules", c.fields)))), c.edits) << c.fields;
}

// The "new" field chooses between create and edit. In an edit "name" finds the style and "rename"
// holds the name wanted. Both commands carry "chars" and "para" even when these are empty.
TEST(StyleConfirm, ParagraphStyleRequests) {
    struct Case {
        const char* fields;
        const char* request;
    };
    // In the third row "p.ruleBelow.weight" becomes the nested {"ruleBelow":{"weight":2}}, while
    // "c.size" lands in the character settings of the same request. A create trims the name, so "
    // Body " is sent as "Body".
    const Case cases[] = {
        // A blank name creates the first default name; "[No Paragraph Style]" is no parent.
        {R"({"new": true, "rename": "   ", "basedOn": "[No Paragraph Style]"})",
         R"(style.paragraph.create {"chars":{},"name":"Paragraph Style 1","para":{}})"},
        {R"({"new": true, "rename": " Body ", "basedOn": "[Basic Paragraph]", "p.leftIndent": 18})",
         R"(style.paragraph.create {"basedOn":"[Basic Paragraph]","chars":{},"name":"Body","para":{"leftIndent":18}})"},
        // Editing: untouched parent and same name send neither; none is null; spaces stay.
        {R"({"name": "Body", "rename": "Body", "p.ruleBelow.weight": 2, "c.size": 11})",
         R"(style.paragraph.edit {"chars":{"size":11},"name":"Body","para":{"ruleBelow":{"weight":2}}})"},
        {R"({"name": "Body", "rename": "  ", "basedOn": "[No Paragraph Style]"})",
         R"(style.paragraph.edit {"basedOn":null,"chars":{},"name":"Body","para":{},"rename":"  "})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(request_text(dialogs::paragraph_style_request(style_dialog("paragraphStyleOptions", c.fields))),
                  c.request)
            << c.fields;
}

// Character requests differ from paragraph ones in two ways: they have no "para" member, and an
// edit trims the new name as a create does.
TEST(StyleConfirm, CharacterStyleRequests) {
    struct Case {
        const char* fields;
        const char* request;
    };
    // In the last row " A" trims to "A", the name the style already has, so no rename is sent. A
    // null size is dropped from a create but kept in an edit, where it has a stored setting to
    // clear.
    const Case cases[] = {
        // New: cleared settings and "[None]" or an empty parent go unsent.
        {R"({"new": true, "rename": "", "c.size": null, "c.underline": true, "basedOn": "[None]"})",
         R"(style.character.create {"chars":{"underline":true},"name":"Character Style 1"})"},
        {R"({"new": true, "rename": " Em ", "basedOn": ""})", R"(style.character.create {"chars":{},"name":"Em"})"},
        {R"({"new": true, "rename": "Em", "basedOn": "Strong"})",
         R"(style.character.create {"basedOn":"Strong","chars":{},"name":"Em"})"},
        // Edit: null settings clear; "[None]" is null; a parent that is no text is not sent.
        {R"({"name": "A", "rename": " B ", "c.size": null, "basedOn": "[None]"})",
         R"(style.character.edit {"basedOn":null,"chars":{"size":null},"name":"A","rename":"B"})"},
        {R"({"name": "A", "rename": " A", "basedOn": 3})", R"(style.character.edit {"chars":{},"name":"A"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(request_text(dialogs::character_style_request(style_dialog("characterStyleOptions", c.fields))),
                  c.request)
            << c.fields;
}

// The style's name is an argument and not read from the dialog, so the caller can pass the name
// the style has after a rename.
TEST(StyleConfirm, ExportTagAndDeleteRequests) {
    // With no tagging fields the result is empty, which lets OK leave an existing tag alone.
    EXPECT_FALSE(dialogs::export_tag_request(style_dialog("paragraphStyleOptions", "{}"), "Body").has_value());
    auto tag = dialogs::export_tag_request(style_dialog("paragraphStyleOptions", R"({"x.tag": "[Automatic]"})"), "Body");
    ASSERT_TRUE(tag.has_value());
    // "[Automatic]" is only the label shown; the command gets an empty tag for it, and a missing
    // class is sent as an empty text.
    EXPECT_EQ(request_text(*tag), R"(style.exportTag {"class":"","style":"Body","tag":""})");
    auto h2 = dialogs::export_tag_request(style_dialog("paragraphStyleOptions", R"({"x.tag": "h2", "x.class": "C"})"), "B");
    EXPECT_EQ(request_text(*h2), R"(style.exportTag {"class":"C","style":"B","tag":"h2"})");

    // With no "replaceWith" field the request falls back to a style that fits the kind: "[None]"
    // for character styles, "[Basic Paragraph]" for paragraph styles. The flag chooses both the
    // command and this fallback.
    EXPECT_EQ(request_text(dialogs::delete_style_request(style_dialog("deleteCharacterStyle", R"({"name": "A"})"), false)),
              R"(style.character.delete {"name":"A","replaceWith":"[None]"})");
    EXPECT_EQ(request_text(dialogs::delete_style_request(style_dialog("deleteParagraphStyle", R"({"name": "P"})"), true)),
              R"(style.paragraph.delete {"name":"P","replaceWith":"[Basic Paragraph]"})");
}

// An application over every command with one new document.
struct StyleOkFixture : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so documents, styles and undo steps don't
    // carry over from one test to the next.
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};

    // The helpers below dereference the active document without a check. A fatal failure here
    // keeps the test body from running, so they are not reached without one.
    void SetUp() override {
        auto made = app.run("file.new", Value(Object{{"pages", Value(1)}}));
        ASSERT_TRUE(made.has_value()) << made.error();
    }
    // Goes from the session to the styles on every call, so a call made after a command reads the
    // document as it is then.
    [[nodiscard]] const velmora_doc::styles::Styles& styles() const { return *app.session.active_doc()->doc->styles; }
    // Matches the exact name and gives null when there is none. The pointer leads into the style
    // list itself, so look the style up again after a command that may change the list.
    [[nodiscard]] const velmora_doc::styles::ParagraphStyle* para_style(std::string_view name) const {
        for (const auto& style : styles().paragraph)
            if (style.name == name) return &style;
        return nullptr;
    }
    // Comparing this number before and after an action shows whether the action left an undo step.
    [[nodiscard]] std::size_t undo_depth() const { return app.session.active_doc()->history->undo.size(); }
    // Opens the dialog in the app and presses OK at once, with no frame drawn between, so fields
    // that drawing would seed stay absent. Gives back what confirm returns; app.dialog then tells
    // whether the dialog closed.
    std::expected<Value, std::string> ok(std::string_view kind, const char* fields) {
        dialogs::open(app, style_dialog(kind, fields));
        return dialogs::confirm(app);
    }
};

// Runs the requests against a real document: first a create, then one OK that edits, renames and
// tags the same style.
TEST_F(StyleOkFixture, ParagraphStyleIsCreatedEditedAndTagged) {
    auto made = ok("paragraphStyleOptions", R"({"new": true, "rename": "Body", "p.leftIndent": 18, "c.size": 11})");
    ASSERT_TRUE(made.has_value()) << made.error();
    // A successful OK closes the dialog.
    EXPECT_FALSE(app.dialog.has_value());
    const auto* body = para_style("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->para.left_indent, 18.0);

    // Renamed and tagged under the new name, in one OK.
    auto edited = ok("paragraphStyleOptions",
                     R"({"name": "Body", "rename": "Text", "p.leftIndent": 24, "x.tag": "p", "x.class": "lead"})");
    ASSERT_TRUE(edited.has_value()) << edited.error();
    // The old name must be gone, which proves a rename and not a second style. The new lookup
    // below also avoids the pointer taken before the edit.
    EXPECT_EQ(para_style("Body"), nullptr);
    const auto* text = para_style("Text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->para.left_indent, 24.0);
    // The edit has to come before the tagging, and the tagging has to use "Text": a tag recorded
    // under "Body" would make this lookup null.
    const auto* tag = styles().export_tag("Text", false);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->tag + "." + tag->class_name, "p.lead");
}

// Both dialogs name a style that the document lacks, so their edit commands fail. What differs is
// the dialog afterwards: the paragraph one is gone, the character one stays with what was typed.
TEST_F(StyleOkFixture, FailuresCloseParagraphDialogsButKeepCharacterDialogs) {
    auto para = ok("paragraphStyleOptions", R"({"name": "Missing", "p.leftIndent": 4})");
    EXPECT_FALSE(para.has_value());
    EXPECT_FALSE(app.dialog.has_value());

    auto chars = ok("characterStyleOptions",
                    R"({"name": "Missing", "rename": "M", "c.size": 9, "section": "color", "colorTarget": "fill"})");
    ASSERT_FALSE(chars.has_value());
    ASSERT_TRUE(app.dialog.has_value());
    // The error returned to the caller is also put in the dialog's "status" field, so the open
    // dialog can show it.
    EXPECT_EQ(app.dialog->s("status"), chars.error());
    // The dialog was on Color and is moved to General, while the other fields keep their values.
    // The number 9 reads back as the text "9" because s() gives texts.
    EXPECT_EQ(app.dialog->s("section"), "general");
    EXPECT_EQ(app.dialog->s("c.size"), "9");
    EXPECT_EQ(app.dialog->s("colorTarget"), "fill");
}

// "rule" alone is no edit, so OK has nothing to send. That counts as success with a null value,
// not as an error, and the dialog closes without leaving an undo step.
TEST_F(StyleOkFixture, RulesWithoutFieldsRunNothing) {
    const std::size_t before = undo_depth();
    auto done = ok("paragraphRules", R"({"rule": "ruleAbove"})");
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(done->is_null());
    EXPECT_EQ(undo_depth(), before);
    EXPECT_FALSE(app.dialog.has_value());
}

// Follows a rule from the paragraph into the dialog and back: the command opens the dialog on the
// stored rule, OK writes one member, and a second opening reads the result.
TEST_F(StyleOkFixture, RulesOpenOnTheParagraphsCurrentRule) {
    // The caret is placed in the new frame's text because the paragraph command that follows works
    // on the text at the caret.
    auto made = app.run("frame.create", json(R"({"rect": [72, 72, 300, 200], "content": "text", "text": "Ruled",
        "caret": true})"));
    ASSERT_TRUE(made.has_value()) << made.error();
    ASSERT_TRUE(app.run("type.para", json(R"({"attrs": {"ruleAbove": {"on": true, "weight": 3, "offset": 4}}})")));
    // The dialog is opened by its command and not by dialogs::open, since the command fills the
    // "current" field that the checks below read.
    ASSERT_TRUE(app.run("app.paragraphRulesDialog", json(R"({"rule": "ruleAbove"})")));
    ASSERT_TRUE(app.dialog.has_value());
    const Value* current = app.dialog->fields.find("current");
    ASSERT_NE(current, nullptr);
    // The prefix is empty because this dialog names its fields "ruleAbove.weight", without the
    // "p." that the style dialog puts in front.
    const Object merged = dialogs::merged_rule(*app.dialog, "", *current);
    ASSERT_NE(merged.find("on"), nullptr);
    EXPECT_EQ(compact(*merged.find("on")), "true");
    // The weight was sent as 3 and comes back as 3.0: it is read from the document, which holds it
    // as a floating-point number.
    EXPECT_EQ(compact(*merged.find("weight")), "3.0");

    // OK changes only the member typed; the others stay as they were.
    app.dialog->set_field("ruleAbove.weight", Value(5.0));
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    // Opening the dialog again gives it a fresh "current", so the values below come from the
    // document and not from the field set above.
    ASSERT_TRUE(app.run("app.paragraphRulesDialog", json(R"({"rule": "ruleAbove"})")));
    const Object after = dialogs::merged_rule(*app.dialog, "", *app.dialog->fields.find("current"));
    EXPECT_EQ(compact(*after.find("weight")), "5.0");
    EXPECT_EQ(compact(*after.find("offset")), "4.0");
    EXPECT_EQ(compact(*after.find("on")), "true");
}

}  // namespace

namespace {

// Section names must match exactly, case included, and must belong to the dialog's kind: "indents"
// is a paragraph section, so a character dialog falls back to "general".
TEST(StyleOptions, SectionsAlignmentsAndCounts) {
    EXPECT_EQ(dialogs::shown_section(style_dialog("paragraphStyleOptions", R"({"section": "rules"})"), true), "rules");
    EXPECT_EQ(dialogs::shown_section(style_dialog("paragraphStyleOptions", R"({"section": "Rules"})"), true), "general");
    EXPECT_EQ(dialogs::shown_section(style_dialog("characterStyleOptions", R"({"section": "Chars"})"), false), "general");
    EXPECT_EQ(dialogs::shown_section(style_dialog("characterStyleOptions", R"({"section": "indents"})"), false),
              "general");
    EXPECT_EQ(dialogs::alignment_label(Value("fullyJustified")), "Justify all lines");
    // An unknown name and a value that is no text both get the label of the default alignment.
    EXPECT_EQ(dialogs::alignment_label(Value("sideways")), "Align left");
    EXPECT_EQ(dialogs::alignment_label(Value(3)), "Align left");
    // A negative count becomes 0 and a fraction is cut off, so 2.7 gives 2. 1e30 is far above the
    // largest 64-bit number and stops at that limit; casting it directly would be undefined
    // behaviour in C++.
    EXPECT_EQ(dialogs::hyphenation_count(-3), 0u);
    EXPECT_EQ(dialogs::hyphenation_count(2.7), 2u);
    EXPECT_EQ(dialogs::hyphenation_count(1e30), std::numeric_limits<std::uint64_t>::max());
}

// Builds the chain A, B based on A, C based on B, and a separate D with a size of its own.
TEST_F(StyleOkFixture, CharacterBasedOnLeavesOutTheStyleAndItsDescendants) {
    for (const char* made : {R"({"name": "A"})", R"({"name": "B", "basedOn": "A"})", R"({"name": "C", "basedOn": "B"})",
                             R"({"name": "D", "chars": {"size": 12}})"}) {
        auto done = app.run("style.character.create", json(made));
        ASSERT_TRUE(done.has_value()) << done.error();
    }
    const auto edit_a = style_dialog("characterStyleOptions", R"({"name": "A"})");
    // Basing A on B or C would close a loop in the parents, so A and everything below it are left
    // out and only D remains beside "[None]".
    EXPECT_EQ(dialogs::character_based_on_choices(styles(), edit_a), (std::vector<std::string>{"[None]", "D"}));
    const auto fresh = style_dialog("characterStyleOptions", R"({"new": true})");
    // A new style has no descendants yet, so all four styles and "[None]" are offered, which makes
    // five.
    EXPECT_EQ(dialogs::character_based_on_choices(styles(), fresh).size(), 5u);

    // The summary follows the dialog's edits over the style's own settings.
    auto edit_d = style_dialog("characterStyleOptions", R"({"name": "D"})");
    // The summary begins with the parent's name and adds one part for each setting.
    EXPECT_EQ(dialogs::character_summary("en", styles(), edit_d), "[None] + Size: 12");
    edit_d.set_field("c.underline", Value(true));
    EXPECT_EQ(dialogs::character_summary("en", styles(), edit_d), "[None] + Size: 12 + Underline: on");
    // A null in the dialog hides the style's stored size of 12, so that part disappears although
    // no command has run.
    edit_d.set_field("c.size", Value());
    EXPECT_EQ(dialogs::character_summary("en", styles(), edit_d), "[None] + Underline: on");

    // The values shown follow an unsaved parent at once.
    auto new_over_d = style_dialog("characterStyleOptions", R"({"new": true, "basedOn": "D"})");
    // The new style sets no size itself; the 12 comes from D, found through the dialog's "basedOn"
    // field.
    EXPECT_EQ(dialogs::character_effective(styles(), new_over_d).find("size")->as_f64(), 12.0);
}

}  // namespace

namespace {

// Adds a GUI to the app so the dialog bodies can be drawn. Opening a dialog only sets its state;
// default names and similar fields appear once a frame is drawn.
struct StyleBodyFixture : StyleOkFixture {
    kit_test::GuiContext gui;
    // ImGui needs its drawing calls between the beginning and the end of a frame, so the dialog is
    // shown inside that pair.
    void frame() {
        gui.begin_frame();
        dialogs::show(app, gui.get());
        gui.end_frame();
    }
};

TEST_F(StyleBodyFixture, BodiesSeedTheNameAndDrawEverySection) {
    // Takes the first default name, so the dialog opened next has to seed the second.
    ASSERT_TRUE(app.run("style.paragraph.create", json(R"({"name": "Paragraph Style 1"})")).has_value());
    dialogs::open(app, style_dialog("paragraphStyleOptions", R"({"new": true})"));
    frame();
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->s("rename"), "Paragraph Style 2");
    // "x" is no section and must still draw without closing the dialog. The field is set directly,
    // as a click in the section list would leave it.
    for (const char* section : {"chars", "indents", "rules", "hyph", "justify", "nested", "grep", "color", "export", "x"}) {
        app.dialog->set_field("section", Value(section));
        frame();
        ASSERT_TRUE(app.dialog.has_value()) << section;
    }
    // An existing style starts with its own name; drawing edits no setting.
    dialogs::open(app, style_dialog("paragraphStyleOptions", R"({"name": "Paragraph Style 1", "section": "justify"})"));
    frame();
    // Drawn on Justify, the dialog leaves "rename" empty; drawing General below is what seeds it
    // with the style's name.
    EXPECT_EQ(app.dialog->s("rename"), "");
    app.dialog->set_field("section", Value("general"));
    frame();
    EXPECT_EQ(app.dialog->s("rename"), "Paragraph Style 1");
    // The three fields are name, section and rename. A fourth would mean that drawing had stored a
    // setting, which OK would then send as an edit.
    EXPECT_EQ(app.dialog->fields.as_object().size(), 3u);

    dialogs::open(app, style_dialog("characterStyleOptions", R"({"new": true})"));
    frame();
    EXPECT_EQ(app.dialog->s("rename"), "Character Style 1");
    for (const char* section : {"chars", "advanced", "color", "openType", "underline", "strikethrough"}) {
        app.dialog->set_field("section", Value(section));
        frame();
        ASSERT_TRUE(app.dialog.has_value()) << section;
    }
    EXPECT_EQ(app.dialog->fields.as_object().size(), 3u);  // new, rename, section: drawing stores no setting
    // "[None]" and unknown names show only that the style is missing.
    for (const char* name : {R"({"name": "[None]"})", R"({"name": "Nope"})"}) {
        dialogs::open(app, style_dialog("characterStyleOptions", name));
        frame();
        // The field must be absent, not just empty, so find is used here and not s().
        EXPECT_EQ(app.dialog->fields.find("rename"), nullptr) << name;
    }
}

}  // namespace

namespace {

// These helpers turn a click or a typed number into the value to store. The sparse flag marks
// fields that may stay unset: with it null is a valid state, without it a switch is only on or
// off.
TEST(CharWidgets, SwitchesNumbersAndChoices) {
    // Sparse switches cycle unset → on → off → unset; a text counts as unset.
    Value shown;
    std::string cycle;
    // Each result is fed back in as the next input, so three steps must pass through every state
    // and end at null, where the loop started.
    for (int i = 0; i < 3; ++i) {
        shown = dialogs::char_check_next(shown, true);
        cycle += compact(shown) + " ";
    }
    EXPECT_EQ(cycle, "true false null ");
    EXPECT_EQ(compact(dialogs::char_check_next(Value("yes"), true)), "true");
    EXPECT_EQ(compact(dialogs::char_check_next(Value(false), false)), "true");
    EXPECT_EQ(compact(dialogs::char_check_next(Value(true), false)), "false");
    // A plain switch treats a missing value as off, so one click turns it on.
    EXPECT_EQ(compact(dialogs::char_check_next(Value(), false)), "true");

    using Kind = velmora_ui::widgets::NumOutcome::Kind;
    // Keeps two outcomes apart: "none" means that nothing is to be stored, "null" that a null is
    // stored and clears the setting.
    const auto stored = [](Kind kind, double value, double scale, bool sparse) {
        auto out = dialogs::char_number_stored({kind, value}, scale, sparse);
        return out ? compact(*out) : std::string("none");
    };
    // The typed number is divided by the scale: 80 percent over 100 is stored as 0.8.
    EXPECT_EQ(stored(Kind::Set, 80, 100, false), "0.8");
    EXPECT_EQ(stored(Kind::Set, 1000, 100, true), "10.0");
    // Emptying the box clears a sparse setting. A plain one can't be unset, so the same action
    // stores nothing.
    EXPECT_EQ(stored(Kind::Cleared, 0, 1, true), "null");
    EXPECT_EQ(stored(Kind::Cleared, 0, 1, false), "none");
    EXPECT_EQ(stored(Kind::Unchanged, 5, 1, true), "none");
    // Dividing by a scale of 0 gives no finite number, and the stored value is null.
    EXPECT_EQ(stored(Kind::Set, 1, 0, true), "null");

    const dialogs::CharChoice kerning[] = {{json(R"({"kind": "metrics"})"), "Metrics"}, {json(R"({"kind": "none"})"), "0"}};
    EXPECT_EQ(dialogs::char_choice_label(json(R"({"kind": "none"})"), kerning), "0");
    // The label belongs to a whole value, so a manual kerning matches neither entry and gets an
    // empty label, as an unset value does.
    EXPECT_EQ(dialogs::char_choice_label(json(R"({"kind": "manual", "value": 20})"), kerning), "");
    EXPECT_EQ(dialogs::char_choice_label(Value(), kerning), "");
}

}  // namespace

namespace {

// The merged rule begins with the stored members of the rule shown and lays the dialog's fields
// over them. With no "rule" field the rule above is shown: its weight 1 gives way to the typed 2,
// and "on" stays.
TEST(ParagraphRules, MergedRuleAndStoredValues) {
    const Value current = json(R"({"ruleAbove": {"on": true, "weight": 1}, "ruleBelow": {"weight": 3}})");
    auto dialog = style_dialog("paragraphStyleOptions", R"({"p.ruleAbove.weight": 2, "p.ruleBelow.offset": 4})");
    EXPECT_EQ(compact(Value(dialogs::merged_rule(dialog, "p.", current))), R"({"on":true,"weight":2})");
    dialog.set_field("rule", Value("ruleBelow"));
    // For the rule below the stored weight 3 stays and the typed offset 4 is added; the weight
    // typed for the rule above doesn't leak in.
    EXPECT_EQ(compact(Value(dialogs::merged_rule(dialog, "p.", current))), R"({"offset":4,"weight":3})");
    dialog.set_field("rule", Value("RuleBelow"));
    // The rule's name is matched with its case, so "RuleBelow" falls back to the rule above.
    EXPECT_EQ(dialogs::shown_rule(dialog), "ruleAbove");
    EXPECT_TRUE(dialogs::merged_rule(style_dialog("paragraphRules", "{}"), "", Value()).empty());

    // Weights are held between 0 and 1000. Tints are typed in percent and stored as a fraction of
    // at most 1, so 40 becomes 0.4 and 150 becomes 1.0. Offsets may be negative, and an infinite
    // one is stored as null.
    EXPECT_EQ(compact(dialogs::rule_member_stored("weight", 2000)), "1000.0");
    EXPECT_EQ(compact(dialogs::rule_member_stored("weight", -1)), "0.0");
    EXPECT_EQ(compact(dialogs::rule_member_stored("tint", 150)), "1.0");
    EXPECT_EQ(compact(dialogs::rule_member_stored("tint", 40)), "0.4");
    EXPECT_EQ(compact(dialogs::rule_member_stored("offset", -5000)), "-5000.0");
    EXPECT_EQ(compact(dialogs::rule_member_stored("offset", std::numeric_limits<double>::infinity())), "null");
}

// Drawing the Export section seeds the tag and class fields, so OK sends them even if nothing was
// typed. What is seeded must therefore equal what the document holds, or just looking at the
// section would change the tagging.
TEST_F(StyleBodyFixture, OpeningExportTaggingSendsTheSeededTagging) {
    ASSERT_TRUE(app.run("style.paragraph.create", json(R"({"name": "Head"})")).has_value());
    ASSERT_TRUE(app.run("style.exportTag", json(R"({"style": "Head", "tag": "h2", "class": "C"})")).has_value());
    // One style has a tag and the other has none, so both the stored values and the "[Automatic]"
    // default go through OK.
    for (const char* name : {"Head", "[Basic Paragraph]"}) {
        // The joined text lives until the end of the full expression, so its c_str() stays valid
        // during the call. The names contain no quote or backslash and need no escaping.
        dialogs::open(app, style_dialog("paragraphStyleOptions", (std::string(R"({"name": ")") + name + "\"}").c_str()));
        app.dialog->set_field("section", Value("export"));
        frame();
        ASSERT_TRUE(app.dialog.has_value());
        const std::string tagging = app.dialog->s("x.tag") + "/" + app.dialog->s("x.class");
        EXPECT_EQ(tagging, std::string(name) == "Head" ? "h2/C" : "[Automatic]/") << name;
        auto done = dialogs::confirm(app);
        ASSERT_TRUE(done.has_value()) << done.error();
    }
    const auto* head = styles().export_tag("Head", false);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->tag + "/" + head->class_name, "h2/C");
    const auto* basic = styles().export_tag("[Basic Paragraph]", false);
    // No entry and an entry with an empty tag both mean automatic tagging, so either is accepted.
    EXPECT_TRUE(basic == nullptr || basic->tag.empty());
}

}  // namespace

namespace {

// Covers the choices for the style that takes over, then a delete from the opened dialog to the
// changed document.
TEST_F(StyleBodyFixture, DeleteDialogsOfferTheTakeOverStyles) {
    for (const char* made : {R"({"name": "A"})", R"({"name": "B"})"})
        ASSERT_TRUE(app.run("style.character.create", json(made)).has_value());
    const auto& doc = *app.session.active_doc()->doc;
    EXPECT_EQ(dialogs::replacement_styles(doc, "A", false), (std::vector<std::string>{"[None]", "[None]", "B"}));
    const auto paragraphs = dialogs::replacement_styles(doc, "[Basic Paragraph]", true);
    // A style can't replace itself, so the name passed in is missing from its own list of choices.
    EXPECT_EQ(std::count(paragraphs.begin(), paragraphs.end(), "[Basic Paragraph]"), 0);
    // A was created but applied to no text, so it isn't in use.
    EXPECT_FALSE(dialogs::style_in_use(doc, "A", false));

    dialogs::open(app, style_dialog("deleteCharacterStyle", R"({"name": "A"})"));
    frame();
    ASSERT_TRUE(app.dialog.has_value());
    // Drawing the dialog seeds the replacement, so OK has a value to send although nothing was
    // chosen.
    EXPECT_EQ(app.dialog->s("replaceWith"), "[None]");
    auto done = dialogs::confirm(app);
    ASSERT_TRUE(done.has_value()) << done.error();
    // An empty name leaves no style out, so A is missing here because it was really deleted. The
    // document is fetched again and not read through the reference taken before the command.
    EXPECT_EQ(dialogs::replacement_styles(*app.session.active_doc()->doc, "", false),
              (std::vector<std::string>{"[None]", "[None]", "B"}));
}

}  // namespace

namespace {

// The arguments are the swatch clicked, the one shown and the sparse flag. Clicking the shown
// swatch again clears a sparse setting; a plain one keeps its colour. Another swatch, or no colour
// shown, takes the one clicked.
TEST(CharSections, ClickingTheShownSwatch) {
    EXPECT_EQ(compact(dialogs::clicked_swatch("[Black]", Value("[Black]"), true)), "null");
    EXPECT_EQ(compact(dialogs::clicked_swatch("[Black]", Value("[Black]"), false)), R"("[Black]")");
    EXPECT_EQ(compact(dialogs::clicked_swatch("Red", Value("[Black]"), true)), R"("Red")");
    EXPECT_EQ(compact(dialogs::clicked_swatch("Red", Value(), true)), R"("Red")");
}

}  // namespace

namespace {

// The list comes from the dialog's own field: the number 3 is skipped and the texts keep their
// order. A value that is no list, such as the bare text "liga", gives an empty result and isn't
// read as one feature.
TEST(CharSections, ShownFeatureListKeepsTextsOnly) {
    const Value none;
    auto dialog = style_dialog("characterStyleOptions", R"({"c.otfFeatures": ["liga", 3, "tnum", "onum"]})");
    const dialogs::CharFields group{none, true};
    EXPECT_EQ(dialogs::shown_features(dialog, group), (std::vector<std::string>{"liga", "tnum", "onum"}));
    dialog.set_field("c.otfFeatures", Value("liga"));
    EXPECT_TRUE(dialogs::shown_features(dialog, group).empty());
}

}  // namespace

namespace {

TEST(NestedStyles, CountsNewElementsAndDelimiters) {
    // The second argument is the upper limit, and it varies: 40 stops at 25 in one call, while 200
    // stops at 150 in the next. Negative input gives 0, and 3.9 is cut to 3.
    EXPECT_EQ(dialogs::drop_cap_count(40, 25), 25u);
    EXPECT_EQ(dialogs::drop_cap_count(200, 150), 150u);
    EXPECT_EQ(dialogs::drop_cap_count(-1, 25), 0u);
    EXPECT_EQ(dialogs::drop_cap_count(3.9, 25), 3u);
    const std::vector<std::string> with_e{"[None]", "E"};
    // A new element takes the first real style after "[None]", here E. If "[None]" is the only
    // choice, its style is an empty text.
    EXPECT_EQ(compact(dialogs::new_list_element("nestedStyles", with_e)),
              R"({"count":1,"style":"E","through":true,"until":{"kind":"words"}})");
    EXPECT_EQ(compact(dialogs::new_list_element("nestedLineStyles", {"[None]"})), R"({"lines":1,"style":""})");
    // The doubled backslash is JSON escaping; the pattern itself is \d+.
    EXPECT_EQ(compact(dialogs::new_list_element("grepStyles", with_e)), R"({"pattern":"\\d+","style":"E"})");
    // Only the "chars" kind needs its delimiter characters and starts with a colon; "tab" needs no
    // more than its name.
    EXPECT_EQ(compact(dialogs::nested_until("chars")), R"({"chars":":","kind":"chars"})");
    EXPECT_EQ(compact(dialogs::nested_until("tab")), R"({"kind":"tab"})");
}

// The lists hold entries that drawing must survive: a 7 where an object belongs, and the pattern
// "(", which is no complete regular expression.
TEST_F(StyleBodyFixture, NestedAndGrepListsDrawTheirRows) {
    ASSERT_TRUE(app.run("style.character.create", json(R"({"name": "E"})")).has_value());
    dialogs::open(app, style_dialog("paragraphStyleOptions", R"({"name": "[Basic Paragraph]", "section": "nested",
        "p.nestedStyles": [{"style": "E", "through": false, "count": 2, "until": {"kind": "chars", "chars": ";"}}, 7],
        "p.nestedLineStyles": [{"style": "E", "lines": 3}], "p.grepStyles": [{"style": "E", "pattern": "("}]})"));
    // The copy includes the "section" field, so the section is set back to "nested" before the
    // comparison at the end.
    const std::string before = compact(app.dialog->fields);
    frame();
    app.dialog->set_field("section", Value("grep"));
    frame();
    ASSERT_TRUE(app.dialog.has_value());
    app.dialog->set_field("section", Value("nested"));
    EXPECT_EQ(compact(app.dialog->fields), before);  // drawing alone stores nothing
}

}  // namespace
