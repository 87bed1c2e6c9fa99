// The application dialogs: Preferences (sections, opening, what OK sends and
// in which order), Keyboard Shortcuts (the list, recording), Print, Export PDF
// and the file and import confirmations.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/cmd/registry.hpp"
#include "engine/prefs.hpp"
#include "helpers.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/file_confirm.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/dialogs/pdf_export.hpp"
#include "ui/dialogs/preferences.hpp"
#include "ui/dialogs/print.hpp"
#include "ui/dialogs/shortcuts.hpp"
#include "ui/menus/openers.hpp"
#include "ui/menus/menus.hpp"
#include "compose/hyphen/letters.hpp"
#include "color/cms/cms.hpp"
#include <functional>

namespace {

using ui_test::compact;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;
using velmora_ui::dialogs::Dialog;
namespace dialogs = velmora_ui::dialogs;

Dialog appdlg_dialog(std::string_view kind, const char* fields) { return Dialog::create(kind, json(fields)); }

// --- Preferences ---------------------------------------------------------------

// A runner that records every call and fails the one named `failing`.
struct AppdlgRecorder {
    // Each call as command name and compact JSON parameters, in the order made.
    std::vector<std::pair<std::string, std::string>> calls;
    std::string failing;

    dialogs::CommandRunner runner() {
        // The runner keeps a pointer to this recorder, which must therefore outlive it.
        return [this](std::string_view name, Value params) -> std::expected<Value, std::string> {
            // Recorded before the failure check, so a failing command is still the last name in
            // the list.
            calls.emplace_back(std::string(name), compact(params));
            if (name == failing) return std::unexpected(std::string("it failed"));
            // The answer carries the command's name, so a test can tell which step's result was
            // handed back.
            return Value(Object{{"ran", std::string(name)}});
        };
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& call : calls) out.push_back(call.first);
        return out;
    }
    // Only the first call of a name is looked at; "<not run>" cannot be mistaken for JSON
    // parameters.
    [[nodiscard]] std::string params_of(std::string_view name) const {
        for (const auto& call : calls)
            if (call.first == name) return call.second;
        return "<not run>";
    }
};

TEST(PreferencesDialog, SectionsFollowTheDocumentAndUnknownIdsShowGeneral) {
    const Dialog without = appdlg_dialog("preferences", "{}");
    // The field horizontalUnits is what marks the dialog as opened on a document, and the six
    // document sections are listed only then.
    const Dialog with = appdlg_dialog("preferences", R"({"horizontalUnits": "points"})");
    EXPECT_EQ(dialogs::listed_preference_sections(without).size(), 11U);
    const auto all = dialogs::listed_preference_sections(with);
    ASSERT_EQ(all.size(), 17U);
    EXPECT_EQ(all[3], "advancedType");
    EXPECT_EQ(all[15], "black");
    for (std::string_view id : dialogs::listed_preference_sections(without))
        EXPECT_TRUE(id != "units" && id != "grids" && id != "dictionary" && id != "black") << id;

    EXPECT_EQ(dialogs::shown_preference_section(appdlg_dialog("preferences", R"({"section": "nope"})")), "general");
    EXPECT_EQ(dialogs::shown_preference_section(appdlg_dialog("preferences", R"({"section": ""})")), "general");
    // A document section is shown by id even while it is not listed.
    EXPECT_EQ(dialogs::shown_preference_section(appdlg_dialog("preferences", R"({"section": "grids"})")), "grids");
}

TEST(PreferencesDialog, LinesAndAutocorrectPairs) {
    using Lines = std::vector<std::string>;
    // A line break ends a line and does not start another, so "a\r\nb\n" gives two lines. Empty
    // lines in between stay, as do the blanks around a line.
    EXPECT_EQ(dialogs::field_lines(""), Lines{});
    EXPECT_EQ(dialogs::field_lines("a\r\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(dialogs::field_lines("a\n\n b "), (Lines{"a", "", " b "}));

    // Both sides are trimmed and only the left one is lowercased: "  Teh->The " gives teh and The.
    // A line without an arrow or with an empty side gives no pair.
    const std::pair<const char*, const char*> cases[] = {
        {"Teh \u2192 the", R"([["teh","the"]])"},
        {"  Teh->The ", R"([["teh","The"]])"},
        // The arrow goes first even with "->" before it.
        {"a->b \u2192 c", R"([["a->b","c"]])"},
        {"\u00C9TE \u2192 \u00E9t\u00E9", R"([["\u00e9te","\u00e9t\u00e9"]])"},
        {"word", "[]"},
        {" \u2192 the", "[]"},
        {"teh -> ", "[]"},
        {"x\u2192y\r\n\nq->r\n", R"([["x","y"],["q","r"]])"},
    };
    for (const auto& [text, pairs] : cases) {
        // Both sides go through the same JSON writer, so escapes and spacing cannot make equal
        // pairs differ.
        const Value expected = json(pairs);
        EXPECT_EQ(compact(dialogs::autocorrect_pairs(text)), compact(expected)) << text;
    }
}

TEST(PreferencesDialog, DocumentParametersReadTheFieldsWithTheirLimits) {
    // A field set on top of a minimal document dialog, and the parameter it gives ("-" when left out).
    struct Case {
        const char* field;
        const char* value;
        const char* path;  // member of the parameters, "a.b" for a nested one
        const char* sent;
    };
    // Some values are moved to the nearest limit: a threshold of 2 percent becomes 0.05 and 5000
    // becomes 40. Others are left out: unreadable text, a grid increment of zero, or a plain
    // number where the field holds text. Subdivisions are cut to whole numbers, so 4.7 gives 4.
    const Case cases[] = {
        {"bg.viewThreshold", R"("2")", "baselineGrid.viewThreshold", "0.05"},
        {"bg.viewThreshold", R"("5000")", "baselineGrid.viewThreshold", "40.0"},
        {"bg.viewThreshold", R"("")", "baselineGrid.viewThreshold", "-"},
        {"grid.subdivisions", R"("0")", "grid.subdivisions", "1"},
        {"grid.subdivisions", R"("500")", "grid.subdivisions", "100"},
        {"grid.subdivisions", R"("4.7")", "grid.subdivisions", "4"},
        {"keyboardIncrement", R"("0")", "keyboardIncrement", "0.001"},
        {"keyboardIncrement", R"("2")", "keyboardIncrement", "2.0"},
        {"keyboardIncrement", "5", "keyboardIncrement", "-"},
        {"keyboardIncrement", R"("soon")", "keyboardIncrement", "-"},
        {"bg.start", R"("-5pt")", "baselineGrid.start", "0.0"},
        {"bg.start", R"("later")", "baselineGrid.start", "-"},
        {"bg.increment", R"("0pt")", "baselineGrid.increment", "-"},
        {"bg.increment", R"("1p")", "baselineGrid.increment", "12.0"},
        {"grid.horizontal", R"("-1pt")", "grid.horizontal", "-"},
        {"adv.superscriptSize", R"("0")", "advancedType.superscriptSize", "1.0"},
        {"adv.subscriptPosition", R"("-900")", "advancedType.subscriptPosition", "-500.0"},
        {"adv.subscriptSize", R"("big")", "advancedType.subscriptSize", "-"},
        {"marginColor", "[1, 2, 3]", "marginColor", "[1,2,3]"},
        {"bg.color", "null", "baselineGrid.color", "null"},
    };
    for (const Case& c : cases) {
        Dialog dialog = appdlg_dialog("preferences", R"({"horizontalUnits": "points"})");
        // Lengths are sent in points, so "1p", one pica, comes out as 12.0.
        dialog.unit = velmora_geom::units::Unit::points;
        dialog.set_field(c.field, json(c.value));
        const Value params = dialogs::document_preference_params(dialog);
        const std::string_view path = c.path;
        const auto dot = path.find('.');
        const Value* found = dot == std::string_view::npos ? params.find(path) : nullptr;
        // For a path such as "grid.subdivisions" the part before the dot is looked up first and
        // the rest inside it; a missing group leaves the parameter counted as left out.
        if (dot != std::string_view::npos)
            if (const Value* group = params.find(path.substr(0, dot))) found = group->find(path.substr(dot + 1));
        // "-" stands for a parameter that is not sent, which differs from "null": the baseline
        // grid colour is sent as an explicit null.
        EXPECT_EQ(found != nullptr ? compact(*found) : std::string("-"), c.sent) << c.field << " = " << c.value;
    }

    Dialog plain = appdlg_dialog("preferences", R"({"horizontalUnits": "points", "pasteboard.h": "-3pt",
                                                    "pasteboard.v": "2pt"})");
    // The two sizes travel as one pair, with negative ones raised to 0: -3pt and 2pt give
    // [0.0,2.0].
    EXPECT_EQ(compact(*dialogs::document_preference_params(plain).find("pasteboard")), "[0.0,2.0]");
    // One unreadable half drops the whole pair, as a single size could not be sent alone.
    plain.set_field("pasteboard.v", Value("wide"));
    EXPECT_EQ(dialogs::document_preference_params(plain).find("pasteboard"), nullptr);
    // Absent colours get the grids' own; the guide colours stay out.
    const Value bare = dialogs::document_preference_params(appdlg_dialog("preferences", R"({"horizontalUnits": "q"})"));
    EXPECT_EQ(compact(*bare.find("baselineGrid")->find("color")), "[140,205,230]");
    EXPECT_EQ(compact(*bare.find("grid")->find("color")), "[200,200,200]");
    EXPECT_EQ(bare.find("marginColor"), nullptr);
    // Absent vertical units are sent as null, while an absent margin colour is not sent at all.
    EXPECT_EQ(compact(*bare.find("verticalUnits")), "null");
    EXPECT_EQ(compact(*bare.find("advancedType")), "{}");
}

TEST(PreferencesDialog, OkRunsTheStepsInOrderAndStoresTheInterfaceSettings) {
    Dialog dialog = appdlg_dialog("preferences", R"({"horizontalUnits": "points", "scaleStrokes": true,
        "autocorrectText": "Teh \u2192 the", "recoveryMinutes": "x", "dynamicSpelling": true, "userWords": "a\nb\n",
        "storyEditorSize": 4, "displayQuality": "typical", "richBlack": false, "uiScale": 150,
        "snap.alignEdges": true, "snap.zone": "2.5"})");
    velmora_ui::UiState ui;
    AppdlgRecorder recorder;
    // Apply works on a dialog, an interface state and a runner, so the whole sequence can be
    // followed here without an application or engine.
    auto done = dialogs::apply_preferences(dialog, ui, recorder.runner());
    ASSERT_TRUE(done.has_value()) << done.error();
    // The result handed back is that of the last step, here the document preferences.
    EXPECT_EQ(compact(*done), R"({"ran":"document.preferences"})");
    // The engine preferences come first and the document ones last. A change of order shows here
    // even if each step still gets the right parameters.
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string>{"prefs.set", "spelling.setWords", "view.typicalDisplay", "window.richBlack",
                                        "window.uiScale", "view.snapPreferences", "document.preferences"}));
    const Value engine = json(recorder.params_of("prefs.set"));
    EXPECT_TRUE(engine.find("scaleStrokes")->as_bool());
    EXPECT_FALSE(engine.find("linkTextFiles")->as_bool());
    // The text "x" cannot be read as minutes, so 0.5 is sent in its place.
    EXPECT_EQ(compact(*engine.find("recoveryMinutes")), "0.5");
    EXPECT_EQ(compact(*engine.find("autocorrectList")), R"([["teh","the"]])");
    EXPECT_EQ(recorder.params_of("spelling.setWords"), R"({"words":["a","b"]})");
    // The dialog holds the scale in percent, the command takes a factor: 150 becomes 1.5.
    EXPECT_EQ(recorder.params_of("window.uiScale"), R"({"scale":1.5})");
    // Snapping options missing from the dialog are sent as false, and the zone typed as text is
    // sent as a number.
    EXPECT_EQ(recorder.params_of("view.snapPreferences"),
              R"({"alignCenters":false,"alignEdges":true,"smartDimensions":false,"smartSpacing":false,"zone":2.5})");
    EXPECT_TRUE(ui.dynamic_spelling);
    // The story editor size is held between 8 and 36: 4 gives 8 here, and 50 gives 36 further
    // down.
    EXPECT_EQ(ui.story_editor_size, 8.0F);

    // Without a document: no words, no snapping, no document preferences; empty scale sends nothing.
    Dialog bare = appdlg_dialog("preferences", R"({"uiScale": "", "storyEditorSize": 50})");
    AppdlgRecorder second;
    auto result = dialogs::apply_preferences(bare, ui, second.runner());
    ASSERT_TRUE(result.has_value());
    // With no document step at the end there is no result to pass on, so success comes with null.
    EXPECT_TRUE(result->is_null());
    EXPECT_EQ(second.names(), (std::vector<std::string>{"prefs.set", "view.highQualityDisplay", "window.richBlack"}));
    EXPECT_EQ(ui.story_editor_size, 36.0F);
    // It was on after the first dialog. A missing check box counts as off and does not leave the
    // setting alone.
    EXPECT_FALSE(ui.dynamic_spelling);

    // An unreadable size leaves the stored one.
    bare.set_field("storyEditorSize", Value("big"));
    ASSERT_TRUE(dialogs::apply_preferences(bare, ui, second.runner()).has_value());
    EXPECT_EQ(ui.story_editor_size, 36.0F);
}

TEST(PreferencesDialog, AFailingStepEndsOk) {
    const Dialog dialog = appdlg_dialog("preferences", R"({"horizontalUnits": "points", "dynamicSpelling": true,
                                                           "uiScale": 120})");
    velmora_ui::UiState ui;
    AppdlgRecorder first;
    first.failing = "prefs.set";
    EXPECT_EQ(dialogs::apply_preferences(dialog, ui, first.runner()).error(), "it failed");
    EXPECT_EQ(first.names(), std::vector<std::string>{"prefs.set"});
    // The interface settings are stored only after the engine has accepted its preferences, so a
    // failure in this first step leaves them untouched.
    EXPECT_FALSE(ui.dynamic_spelling);

    AppdlgRecorder later;
    later.failing = "window.richBlack";
    EXPECT_EQ(dialogs::apply_preferences(dialog, ui, later.runner()).error(), "it failed");
    // The scale of 120 and the document preferences would come next, but nothing runs after the
    // step that failed.
    EXPECT_EQ(later.names(), (std::vector<std::string>{"prefs.set", "view.highQualityDisplay", "window.richBlack"}));
    EXPECT_TRUE(ui.dynamic_spelling);  // earlier steps stay applied
}

// An application over every command, drawing dialogs in a context of its own.
struct AppDialogsFixture : ::testing::Test {
    // Runs the engine's real commands. The services are empty, so a test that reaches a file
    // picker sets its own first.
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    kit_test::GuiContext gui;

    void new_document() {
        auto made = app.run("file.new", Value(Object{{"pages", Value(2)}}));
        // A failed ASSERT in a helper only leaves the helper; the calling test runs on.
        ASSERT_TRUE(made.has_value()) << made.error();
    }
    // One frame of the modal host with the open dialog.
    void frame() {
        // Only the dialog host is drawn, without the application's loop, so bars, canvas and
        // timers play no part.
        gui.begin_frame();
        dialogs::show(app, gui.get());
        gui.end_frame();
    }
};

TEST_F(AppDialogsFixture, PreferencesOpenFromTheSettingsAndCancelChangesNothing) {
    new_document();
    app.ui.ui_scale = 1.234F;
    ASSERT_TRUE(app.run("document.preferences", json(R"({"baselineGrid": {"viewThreshold": 0.755}})")));
    ASSERT_TRUE(app.run("app.preferences", Value()));
    ASSERT_TRUE(app.dialog && app.dialog->id == "preferences");
    // Opening rounds to whole percents: a scale of 1.234 shows as 123 and a threshold of 0.755 as
    // 76.
    EXPECT_EQ(compact(*app.dialog->fields.find("uiScale")), "123.0");
    EXPECT_EQ(compact(*app.dialog->fields.find("bg.viewThreshold")), "76.0");
    EXPECT_EQ(dialogs::listed_preference_sections(*app.dialog).size(), 17U);

    // Every section draws; edits stay in the fields until OK.
    const std::string prefs_before = velmora_engine::prefs_text(app.session.prefs);
    // Both states are compared as the text they are saved as, so a change in a field this test
    // does not name is noticed too, as long as it is saved.
    const auto ui_before = velmora_ui::ui_state_text(app.ui);
    for (std::string_view section : dialogs::listed_preference_sections(*app.dialog)) {
        // The section shown is a field of the dialog like the others, so setting it is enough to
        // switch for the next frame.
        app.dialog->set_field("section", Value(std::string(section)));
        frame();
        ASSERT_TRUE(app.dialog.has_value()) << section;
    }
    app.dialog->set_field("scaleStrokes", Value(true));
    app.dialog->set_field("storyEditorSize", Value(30));
    dialogs::cancel(app);
    EXPECT_EQ(velmora_engine::prefs_text(app.session.prefs), prefs_before);
    EXPECT_EQ(velmora_ui::ui_state_text(app.ui), ui_before);

    // Without a document the list is the eleven application sections.
    ASSERT_TRUE(app.run("file.close", Value(Object{})));
    ASSERT_TRUE(app.run("app.preferences", Value()));
    EXPECT_EQ(dialogs::listed_preference_sections(*app.dialog).size(), 11U);
    frame();
}

TEST_F(AppDialogsFixture, PreferencesOkAppliesTheEngineAndDocumentSettings) {
    new_document();
    ASSERT_TRUE(app.run("app.preferences", Value()));
    app.dialog->set_field("scaleStrokes", Value(false));
    app.dialog->set_field("autocorrectText", Value("Teh -> the"));
    app.dialog->set_field("bg.start", Value("30"));
    app.dialog->set_field("grid.subdivisions", Value("4.7"));
    // The engine preferences go first, whatever the view and window actions after them do.
    (void)dialogs::confirm(app);
    // The outcome of OK was ignored, but the dialog must have closed and the engine preferences
    // must be in place.
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_FALSE(app.session.prefs.scale_strokes);
    ASSERT_EQ(app.session.prefs.autocorrect_list.size(), 1U);
    // The pair typed as "Teh -> the" reaches the engine with its left side in lower case.
    EXPECT_EQ(app.session.prefs.autocorrect_list[0].first, "teh");
}

// --- Keyboard Shortcuts -----------------------------------------------------------

TEST_F(AppDialogsFixture, ShortcutListFiltersByLabelOrKeyAndSortsByLabel) {
    const auto all = dialogs::shortcut_rows(app, "");
    std::size_t actions = 0;
    // Counts the rows that are interface actions without a menu path; together they must be all
    // the actions there are, so that none is missing or listed twice unseen.
    for (const auto& row : all) actions += row.menu_path.empty() && velmora_ui::menus::find_ui_action(row.key) != nullptr;
    EXPECT_EQ(actions, velmora_ui::menus::ui_actions().size());
    for (const auto& spec : velmora_engine::cmd::command_specs()) {
        // Commands with neither a menu place nor a shortcut must not be listed; those with either
        // one are passed over here.
        if (!spec.menu.empty() || spec.shortcut) continue;
        for (const auto& row : all) EXPECT_NE(row.key, spec.name) << "listed without menu path or shortcut";
    }
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.label < b.label; }));

    // With another interface language the labels need not contain the English word, so a hit on
    // the key must count as well.
    app.ui.language = "de";
    for (std::string_view query : {"Save", "SAVE"}) {
        const auto found = dialogs::shortcut_rows(app, query);
        ASSERT_FALSE(found.empty()) << query;
        bool action = false;
        for (const auto& row : found) {
            // Lowercased as the comparison needs: either the label or the key has to contain the
            // query, whatever its case.
            const std::string label = velmora_compose::hyphen::lowercase(row.label);
            const std::string key = velmora_compose::hyphen::lowercase(row.key);
            EXPECT_TRUE(label.find("save") != std::string::npos || key.find("save") != std::string::npos) << row.key;
            action = action || row.key == "app.save";
        }
        EXPECT_TRUE(action) << query;
    }
    // Upper case without any separators still finds the key edit.stepAndRepeat, as a hit inside
    // the key is enough.
    const auto stepping = dialogs::shortcut_rows(app, "STEPANDREPEAT");
    ASSERT_FALSE(stepping.empty());
    EXPECT_EQ(stepping[0].key, "edit.stepAndRepeat");
    EXPECT_EQ(stepping[0].menu_path, "Edit");
    // Nested menu paths are joined with " \u203A ".
    for (const auto& spec : velmora_engine::cmd::command_specs()) {
        // The first command found two or more menus deep is enough to check the joining, so the
        // loop ends after it.
        if (spec.menu.size() < 2) continue;
        const auto nested = dialogs::shortcut_rows(app, spec.name);
        const auto row = std::find_if(nested.begin(), nested.end(), [&](const auto& r) { return r.key == spec.name; });
        ASSERT_NE(row, nested.end());
        EXPECT_TRUE(row->menu_path.starts_with(std::string(spec.menu[0]) + " \u203A " + std::string(spec.menu[1])))
            << row->menu_path;
        break;
    }

    // The body draws the whole list.
    app.dialog = appdlg_dialog("keyboardShortcuts", R"({"query": "", "message": "Also used by: x"})");
    // Drawn twice, so the list is also drawn in a frame that follows its first layout.
    frame();
    frame();
    EXPECT_TRUE(app.dialog.has_value());
}

TEST(KeyboardShortcutsDialog, RecordingTakesTheFirstKeyPress) {
    using velmora_ui::Key;
    using velmora_ui::KeyEvent;
    using velmora_ui::Modifiers;
    const Modifiers none{};
    // A press with Cmd held carries both ctrl and command here, yet it is written as a single
    // "Cmd" in the shortcut.
    const Modifiers cmd_alt{.alt = true, .ctrl = true, .command = true};
    const Modifiers shift{.shift = true};
    struct Case {
        std::vector<velmora_ui::InputEvent> events;
        // The index of the event that recording used up, or empty when it found no key press.
        std::optional<std::size_t> taken;
        const char* sent;  // parameters of the one call, "" for none
        const char* recording;
    };
    // Escape stops recording without a call. Backspace alone sends an empty shortcut, which clears
    // it, but Shift+Backspace is recorded as a shortcut. In the last case a release and a repeat
    // are passed over, so the press at index 2 is taken. Without events recording goes on.
    const Case cases[] = {
        {{}, std::nullopt, "", "app.save"},
        {{KeyEvent{Key::Escape, true, false, none}}, 0, "", ""},
        {{KeyEvent{Key::Backspace, true, false, none}}, 0, R"({"id":"app.save","shortcut":""})", ""},
        {{KeyEvent{Key::Backspace, true, false, shift}}, 0, R"({"id":"app.save","shortcut":"Shift+Backspace"})", ""},
        {{KeyEvent{Key::J, false, false, none}, KeyEvent{Key::J, true, true, none}, KeyEvent{Key::J, true, false, cmd_alt}},
         2, R"({"id":"app.save","shortcut":"Cmd+Alt+J"})", ""},
    };
    for (const Case& c : cases) {
        Dialog dialog = appdlg_dialog("keyboardShortcuts", R"({"recording": "app.save", "message": "old"})");
        AppdlgRecorder recorder;
        EXPECT_EQ(dialogs::record_shortcut(dialog, c.events, recorder.runner()), c.taken);
        // Escape and the empty case make no call, so an empty recorder is turned into the empty
        // text the table uses.
        EXPECT_EQ(recorder.calls.empty() ? std::string() : recorder.params_of("window.setShortcut"), c.sent);
        EXPECT_EQ(dialog.s("recording"), c.recording);
    }

    // The message: the other keys of the shortcut, the error, or nothing.
    const std::pair<std::expected<Value, std::string>, const char*> answers[] = {
        {Value(json(R"({"shortcut": "Cmd+S", "conflicts": ["file.save", "app.save"]})")), "Also used by: file.save, app.save"},
        {Value(json(R"({"shortcut": "Cmd+S", "conflicts": []})")), ""},
        {std::unexpected(std::string("unknown key")), "unknown key"},
    };
    // The press is the same each time and only the runner's answer differs, so the message can
    // come from nothing but the answer.
    for (const auto& [answer, message] : answers) {
        Dialog dialog = appdlg_dialog("keyboardShortcuts", R"({"recording": "app.open"})");
        const std::vector<velmora_ui::InputEvent> press{KeyEvent{Key::S, true, false, cmd_alt}};
        (void)dialogs::record_shortcut(dialog, press, [&](std::string_view, Value) { return answer; });
        EXPECT_EQ(dialog.s("message"), message);
    }
}

TEST(KeyboardShortcutsDialog, TheFramesKeyPressGoesToTheRecordingAlone) {
    ui_test::Fixture f;
    f.app.dialog = appdlg_dialog("keyboardShortcuts", R"({"recording": "app.save"})");
    f.frame.input = {velmora_ui::KeyEvent{velmora_ui::Key::Escape, true, false, {}}};
    dialogs::shortcut_keys(f.app, f.frame);
    // The index of the event is reported as consumed, so that the Escape which ends recording does
    // not also cancel the dialog.
    EXPECT_EQ(f.frame.consumed, std::vector<std::size_t>{0});
    ASSERT_TRUE(f.app.dialog.has_value());
    EXPECT_EQ(f.app.dialog->s("recording"), "");
    // Not recording: the keys stay for the dialog's own buttons.
    f.frame.consumed.clear();
    // The same Escape is still in the frame's input, but recording has ended, so it must be left
    // unconsumed this time.
    dialogs::shortcut_keys(f.app, f.frame);
    EXPECT_TRUE(f.frame.consumed.empty());
    // OK and Cancel only close.
    auto closed = dialogs::confirm(f.app);
    ASSERT_TRUE(closed.has_value());
    // Each shortcut was stored when it was recorded, so OK has nothing to send and gives null.
    EXPECT_TRUE(closed->is_null());
}

// --- Print ---------------------------------------------------------------------------

// What the stand-in spooler answers, and the last print it was asked for.
struct AppdlgSpooler {
    // An error here makes the printers command fail; a value is returned as its listing.
    std::expected<Value, std::string> printers = Value();
    Value print_result;
    std::string printed;
    // The thread "file.print" ran on, against the window's.
    std::thread::id printed_on;
    // Taken when the spooler object is made. The fixture makes a new one on the test's thread,
    // which plays the window's part.
    std::thread::id window = std::this_thread::get_id();
};
// The command stubs are plain functions, so what they answer and record is shared through this one
// static object.
AppdlgSpooler& appdlg_spooler() {
    static AppdlgSpooler spooler;
    return spooler;
}
velmora_engine::cmd::Result appdlg_printers_stub(velmora_engine::Session&, const Value&) {
    if (!appdlg_spooler().printers) return std::unexpected(velmora_engine::EngineError::doc("no spooler"));
    return *appdlg_spooler().printers;
}
velmora_engine::cmd::Result appdlg_print_stub(velmora_engine::Session& s, const Value& p) {
    // Parameters and thread are noted before the job is handed over, so they are there to check
    // after a refusal too.
    appdlg_spooler().printed = compact(p);
    appdlg_spooler().printed_on = std::this_thread::get_id();
    // The hook gets an empty PDF and a default job: the test is about who calls it and what
    // becomes of its answer. Its error turns into the command's error.
    if (s.hooks.submit_print) {
        if (auto sent = s.hooks.submit_print({}, velmora_engine::PrintJob{}); !sent)
            return std::unexpected(velmora_engine::EngineError::invalid_params("file.print", sent.error()));
    }
    return appdlg_spooler().print_result;
}
velmora_engine::cmd::Result appdlg_place_stub(velmora_engine::Session&, const Value& p) {
    return ui_test::record_call("file.place", p);
}
velmora_engine::cmd::Result appdlg_activate_stub(velmora_engine::Session& s, const Value& p) {
    ui_test::record_call("file.activate", p);
    // The document is really made active, beyond being recorded, so a test can check the session
    // afterwards. The index must be present in the parameters.
    s.set_active(static_cast<std::size_t>(p.find("index")->as_u64()));
    return Value();
}

std::span<const velmora_engine::cmd::CommandSpec> appdlg_registry() {
    // A copy of the engine's full command table in which four commands get the stubs above and the
    // rest stay real. It is static and built once, so the span returned stays valid.
    static const std::vector<velmora_engine::cmd::CommandSpec> specs = [] {
        auto all = velmora_engine::cmd::command_specs();
        std::vector<velmora_engine::cmd::CommandSpec> out(all.begin(), all.end());
        for (auto& spec : out) {
            if (spec.name == "file.printers") spec.run = appdlg_printers_stub;
            if (spec.name == "file.print") spec.run = appdlg_print_stub;
            if (spec.name == "file.place") spec.run = appdlg_place_stub;
            if (spec.name == "file.activate") spec.run = appdlg_activate_stub;
        }
        return out;
    }();
    return specs;
}

struct StubbedDialogsFixture : ::testing::Test {
    velmora_ui::VelmoraApp app{velmora_engine::Session(appdlg_registry()), velmora_ui::Services{}};
    StubbedDialogsFixture() {
        // The spooler and the call log are static and keep what the previous test left, so each
        // test starts by replacing and emptying them.
        appdlg_spooler() = AppdlgSpooler{};
        ui_test::calls().log.clear();
    }
    // Opens the Print dialog on the given listing and tells which printer it has chosen.
    std::string opened_printer(const char* listing) {
        appdlg_spooler().printers = json(listing);
        velmora_ui::dialogs::open_print(app);
        return app.dialog ? app.dialog->s("printer") : "<closed>";
    }
};

TEST_F(StubbedDialogsFixture, PrintOpensWithTheSpoolersDestination) {
    // A default that the spooler names is taken even when the list lacks it. Without one the first
    // printer is used, and an empty list gives an empty name, as does a first entry that is not
    // text.
    EXPECT_EQ(opened_printer(R"({"printers": ["A", "B"], "default": "Office"})"), "Office");
    EXPECT_EQ(opened_printer(R"({"printers": ["A", "B"]})"), "A");
    EXPECT_EQ(opened_printer(R"({"printers": []})"), "");
    EXPECT_EQ(opened_printer(R"({"printers": [3, "B"], "default": null})"), "");
    appdlg_spooler().printers = std::unexpected(std::string("down"));
    dialogs::open_print(app);
    // A failing printer query does not keep the dialog from opening: it shows its usual fields
    // with null as the list, and the status line stays empty.
    EXPECT_EQ(compact(app.dialog->fields),
              R"({"bleed":false,"copies":1,"marks":false,"pages":"1","printer":"","printers":null,"range":"all","spreads":false})");
    EXPECT_TRUE(app.ui.status.empty());
}

TEST(PrintDialog, CopiesPagesAndPrinter) {
    // Fractions are cut off, so "2.9" gives 2 and 3.7 gives 3, and blanks around a number are
    // ignored. Anything unreadable or below 1 gives one copy.
    const std::pair<const char*, std::uint64_t> copies[] = {
        {R"("0")", 1}, {R"("-2")", 1}, {R"("x")", 1}, {R"("")", 1}, {R"("2.9")", 2},
        {R"(" 4 ")", 4}, {"3.7", 3}, {"true", 1}, {"-5", 1},
    };
    for (const auto& [field, count] : copies) {
        Dialog dialog = appdlg_dialog("print", "{}");
        dialog.set_field("copies", json(field));
        EXPECT_EQ(dialogs::print_copies(dialog), count) << field;
    }
    EXPECT_EQ(dialogs::print_copies(appdlg_dialog("print", "{}")), 1U);

    // With the range on "all" the typed pages are ignored and null is sent. An empty printer name
    // becomes null too, and the text "yes" is no check box value, so marks stay off.
    const Dialog all = appdlg_dialog("print", R"({"range": "all", "pages": "2-4", "printer": "", "marks": "yes"})");
    EXPECT_EQ(compact(dialogs::print_params(all)),
              R"({"bleed":false,"copies":1,"marks":false,"pages":null,"printer":null,"spreads":false})");
    const Dialog some = appdlg_dialog("print", R"({"range": "range", "pages": "2-4", "printer": "Lab 2", "spreads": true})");
    EXPECT_EQ(compact(dialogs::print_params(some)),
              R"({"bleed":false,"copies":1,"marks":false,"pages":"2-4","printer":"Lab 2","spreads":true})");

    // The page value is shown as JSON, so a list or a missing value appears as it is; a missing or
    // null printer reads as the default one.
    EXPECT_EQ(dialogs::print_status(json(R"({"pages": 3, "printer": null})")), "Sent 3 page(s) to the default printer");
    EXPECT_EQ(dialogs::print_status(json(R"({"pages": [1, 2], "printer": "Lab"})")), "Sent [1,2] page(s) to Lab");
    EXPECT_EQ(dialogs::print_status(json("{}")), "Sent null page(s) to the default printer");
}

// OK prints beside the window: the PDF is made and handed to the spooler on
// a worker, and the status line says how the job went.
TEST_F(StubbedDialogsFixture, PrintOkPrintsBesideTheWindowAndReports) {
    kit_test::GuiContext gui;
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    app.session.set_active(0);
    const std::string title = app.session.active_doc()->doc->title;
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the spooler refuses the job" : "the spooler takes the job");
        // `refused` is captured by value because the hook is called from the worker's thread.
        app.session.hooks.submit_print = [refused](std::span<const std::uint8_t>,
                                                   const velmora_engine::PrintJob&) -> std::expected<void, std::string> {
            if (refused) return std::unexpected(std::string("lp: The printer or class does not exist."));
            return {};
        };
        appdlg_spooler().printers = json(R"({"printers": ["A"]})");
        appdlg_spooler().print_result = json(R"({"pages": 3})");
        dialogs::open_print(app);
        app.dialog->set_field("printer", Value(""));
        app.dialog->set_field("copies", Value("2.9"));
        gui.begin_frame();
        dialogs::show(app, gui.get());
        gui.end_frame();
        // OK succeeds and closes the dialog even for the job that will be refused: the answer
        // comes later and reaches the user through the status line.
        ASSERT_TRUE(dialogs::confirm(app).has_value());
        EXPECT_FALSE(app.dialog.has_value());
        // The task must be finished before the spooler's record is read, since the worker writes
        // it, and before the status line has its final text.
        app.tasks.wait_all(app);
        EXPECT_EQ(appdlg_spooler().printed,
                  R"({"bleed":false,"copies":2,"marks":false,"pages":null,"printer":null,"spreads":false})");
        // The stub noted the thread it ran on; if OK printed directly, this would be the test's
        // own thread.
        EXPECT_NE(appdlg_spooler().printed_on, appdlg_spooler().window) << "the PDF is made beside the window";
        EXPECT_EQ(app.ui.status, refused ? "Couldn't print \u201c" + title + "\u201d: lp: The printer or class does not exist."
                                         : "\u201c" + title + "\u201d was sent to the printer");
    }
}

// --- Export PDF --------------------------------------------------------------------------

// Each preset sets every option it defines, whatever the road taken to it
// (flatten included: Screen and Email's low flattening does not stay on).
TEST(PdfExportDialog, PresetsSetTheirOptionsOnly) {
    Dialog dialog = appdlg_dialog("pdfExport", R"({"pages": "2", "marksWeight": "1", "tagged": false, "flatten": ""})");
    // The options are listed in the order standard, image compression, crop marks, bleed marks,
    // page information, flattening. Presets are applied one after another to the same dialog, so
    // an option that one fails to set shows up in the next. Custom sets nothing and keeps the
    // values of PDF/A-2b.
    const std::pair<const char*, const char*> presets[] = {
        {"Commercial Printing", R"("none",true,true,true,false,"")"},
        {"Screen and Email", R"("none",true,false,false,false,"low")"},
        {"Desktop Printing", R"("none",false,false,false,false,"")"},
        {"Screen and Email", R"("none",true,false,false,false,"low")"},
        {"PDF/X-4", R"("x4",false,true,true,false,"")"},
        {"PDF/A-2b", R"("a2b",false,false,false,false,"")"},
        {"Custom", R"("a2b",false,false,false,false,"")"},
    };
    for (const auto& [preset, options] : presets) {
        dialogs::apply_pdf_preset(dialog, preset);
        std::string shown;
        for (const char* key : {"standard", "compressImages", "marksCrop", "marksBleed", "marksPageInfo", "flatten"})
            shown += (shown.empty() ? "" : ",") + compact(*dialog.fields.find(key));
        EXPECT_EQ(shown, options) << preset;
    }
    // Pages, mark weight and tagging belong to no preset and keep what they had at the start.
    EXPECT_EQ(dialog.s("pages"), "2");
    EXPECT_EQ(dialog.s("marksWeight"), "1");
    EXPECT_FALSE(dialog.b("tagged"));
}

TEST(PdfExportDialog, ParametersAndFileName) {
    const Dialog dialog = appdlg_dialog("pdfExport", R"({"standard": "x4", "compressImages": true, "bleed": "yes",
        "marksCrop": true, "marksWeight": "1mm", "marksOffset": "far", "flatten": "", "pages": "all", "title": ""})");
    const Value params = dialogs::pdf_export_params(dialog);
    // The offset "far" cannot be read, so 6 points are sent.
    EXPECT_EQ(compact(*params.find("marks")->find("offset")), "6.0");
    // One millimetre is 72 / 25.4 points, about 2.8346.
    EXPECT_NEAR(params.find("marks")->find("weight")->as_f64(), 2.834645669, 1e-6);
    EXPECT_FALSE(params.find("bleed")->as_bool());
    // An empty flattening or title and the page range "all" are left out of the parameters and not
    // sent as empty text.
    EXPECT_EQ(params.find("flatten"), nullptr);
    EXPECT_EQ(params.find("title"), nullptr);
    EXPECT_EQ(params.find("pages"), nullptr);
    EXPECT_EQ(dialogs::pdf_export_file_name(dialog), "Export.pdf");

    // Blank or empty pages mean the whole document, just as "all" does.
    for (const char* pages : {R"("   ")", R"("")"}) {
        Dialog other = dialog;
        other.set_field("pages", json(pages));
        EXPECT_EQ(dialogs::pdf_export_params(other).find("pages"), nullptr) << pages;
    }
    Dialog titled = dialog;
    titled.set_field("title", Value("Annual Report"));
    titled.set_field("pages", Value("1-3,5"));
    titled.set_field("marksWeight", Value("nothing"));
    const Value sent = dialogs::pdf_export_params(titled);
    EXPECT_EQ(compact(*sent.find("pages")), R"("1-3,5")");
    // An unreadable weight falls back to 0.25 points.
    EXPECT_EQ(compact(*sent.find("marks")->find("weight")), "0.25");
    // The title gives the suggested file name, and without a title it is "Export".
    EXPECT_EQ(dialogs::pdf_export_file_name(titled), "Annual Report.pdf");
}

// Draws the Export PDF body alone in a window; the last widget's box is kept.
struct AppdlgPdfBody {
    kit_test::GuiContext gui;
    ImVec2 last_min{}, last_max{};

    // The mouse button is let go at the start of each call, so a call that does not press it is a
    // release.
    void draw(velmora_ui::VelmoraApp& app, Dialog& dialog, const std::function<void(ImGuiIO&)>& input = {}) {
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[0] = false;
        // Input is set before the frame begins because ImGui reads the mouse state when a new
        // frame starts.
        if (input) input(io);
        gui.begin_frame();
        // Position and size are set in each frame, so a point measured in one frame still hits the
        // same widget in the next.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 600));
        ImGui::Begin("pdf", nullptr, ImGuiWindowFlags_NoDecoration);
        dialogs::pdf_export(app, dialog);
        // ImGui's item rectangle is that of the widget submitted last, so it is read right after
        // the body and before the window ends.
        last_min = ImGui::GetItemRectMin();
        last_max = ImGui::GetItemRectMax();
        ImGui::End();
        gui.end_frame();
    }
};

TEST_F(AppDialogsFixture, PdfExportEditsMakeThePresetCustomInTheSameFrame) {
    Dialog dialog = appdlg_dialog("pdfExport", R"({"preset": "Desktop Printing", "tagged": true})");
    AppdlgPdfBody body;
    body.draw(app, dialog);
    body.draw(app, dialog);
    EXPECT_EQ(dialog.s("preset"), "Desktop Printing");  // drawing alone changes nothing
    // A click on the last check box, "Tagged PDF".
    const ImVec2 at((body.last_min.x + 8), (body.last_min.y + body.last_max.y) / 2);
    // Three frames make one click: the pointer arrives, the button goes down, and the last call
    // releases it.
    body.draw(app, dialog, [&](ImGuiIO& io) { io.MousePos = at; });
    body.draw(app, dialog, [&](ImGuiIO& io) {
        io.MousePos = at;
        io.MouseDown[0] = true;
    });
    body.draw(app, dialog, [&](ImGuiIO& io) { io.MousePos = at; });
    EXPECT_FALSE(dialog.b("tagged"));
    // No further frame is drawn after the release, so the preset must have changed in the frame
    // that changed the check box.
    EXPECT_EQ(dialog.s("preset"), "Custom");
}

TEST_F(AppDialogsFixture, PdfExportOpensFromTheLastSettingsAndKeepsThemWhenCancelled) {
    // The flattening of the interface settings is used while the export settings have none of
    // their own; once "low" is stored there, it wins over "medium".
    app.ui.flattener = "medium";
    dialogs::open_pdf_export(app);
    EXPECT_EQ(app.dialog->s("flatten"), "medium");
    EXPECT_EQ(app.dialog->s("title"), "");
    EXPECT_EQ(app.dialog->s("pages"), "all");
    EXPECT_EQ(app.dialog->s("preset"), "Desktop Printing");
    app.ui.pdf_export.flatten = "low";
    dialogs::open_pdf_export(app);
    EXPECT_EQ(app.dialog->s("flatten"), "low");

    new_document();
    // The title is changed through make_mut, the document's way to write access.
    app.session.active_doc()->doc.make_mut().title = "Annual Report";
    dialogs::open_pdf_export(app);
    EXPECT_EQ(app.dialog->s("title"), "Annual Report");
    std::vector<std::string> suggested;
    // Notes the suggested name and returns no path, which stands for a cancelled picker.
    app.services.pick_save_path = [&](std::string_view name) -> std::optional<std::string> {
        suggested.emplace_back(name);
        return std::nullopt;
    };
    app.dialog->set_field("marksCrop", Value(true));
    app.dialog->set_field("preset", Value("Custom"));
    auto done = dialogs::confirm(app);
    ASSERT_TRUE(done.has_value());
    // A cancelled picker is no error: OK succeeds with null and the dialog closes.
    EXPECT_TRUE(done->is_null());
    EXPECT_EQ(suggested, std::vector<std::string>{"Annual Report.pdf"});
    // The choices made in the dialog are remembered although no file was written.
    EXPECT_TRUE(app.ui.pdf_export.marks_crop);
    EXPECT_EQ(app.ui.pdf_export.preset, "Custom");
    EXPECT_EQ(app.ui.pdf_export.flatten, "low");
    EXPECT_FALSE(app.dialog.has_value());
}

// A page range the document can't export is refused as typed, with the
// generic forms' message, and OK keeps the dialog open with its settings; a
// good range asks for the file.
TEST_F(AppDialogsFixture, PdfExportRefusesABadPageRangeAndKeepsItsSettings) {
    new_document();
    // Read from the document, so the range past its end and the message about it fit its real
    // length.
    const std::uint64_t pages = app.session.active_doc()->doc->page_count();
    std::vector<std::string> asked;
    app.services.pick_save_path = [&](std::string_view name) -> std::optional<std::string> {
        asked.emplace_back(name);
        return std::nullopt;
    };
    // For two pages the last case is "3-6", and the message names the first page that is missing:
    // there is no page 3.
    const std::pair<std::string, std::string> bad[] = {
        {"0", "Pages: \u201c0\u201d is not a page range; write all, or pages and ranges such as 1-3, 5"},
        {"abc", "Pages: \u201cabc\u201d is not a page range; write all, or pages and ranges such as 1-3, 5"},
        {"3-1", "Pages: the range \u201c3-1\u201d runs backwards; write the first page first"},
        {fmt::format("{}-{}", pages + 1, pages + 4),
         fmt::format("Pages: there is no page {} (the document has {} page{})", pages + 1, pages, pages == 1 ? "" : "s")},
    };
    for (const auto& [range, message] : bad) {
        SCOPED_TRACE(range);
        dialogs::open_pdf_export(app);
        app.dialog->set_field("preset", Value("PDF/X-4"));
        // Setting the preset field alone changes only its name; this call sets the options behind
        // it, among them the standard x4 checked below.
        dialogs::apply_pdf_preset(*app.dialog, "PDF/X-4");
        app.dialog->set_field("pages", Value(range));
        const auto refused = dialogs::confirm(app);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), message);
        ASSERT_TRUE(app.dialog.has_value());
        // The range stays as typed for the user to correct, and the other settings stay with it.
        EXPECT_EQ(app.dialog->s("pages"), range);
        EXPECT_EQ(app.dialog->s("standard"), "x4");
        EXPECT_EQ(app.dialog->s("preset"), "PDF/X-4");
    }
    // The range is checked before the picker opens, so none of the refused attempts has asked for
    // a file.
    EXPECT_TRUE(asked.empty());
    // The dialog of the last refused attempt is still open, so mending the range is enough to go
    // on.
    app.dialog->set_field("pages", Value("1"));
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    EXPECT_EQ(asked.size(), 1U);
}

// --- Other confirmations ---------------------------------------------------------------

TEST_F(StubbedDialogsFixture, PlacePdfReadsCropPageAndTarget) {
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    // The second document is active, so a switch to the first can be told apart from leaving
    // things as they are.
    app.session.set_active(1);
    const std::uint64_t first = app.session.docs[0].serial;

    // An empty crop becomes "crop", page "0" is raised to 1 and 3.9 is cut to 3. A target of -1 or
    // the text "0" names no document, so the PDF goes to the active one.
    const std::pair<std::string, const char*> cases[] = {
        {R"({"path": "/x.pdf", "crop": "", "page": "0", "target": -1})",
         R"({"loadCursor":true,"path":"/x.pdf","pdfCrop":"crop","pdfPage":1})"},
        {R"({"path": "/x.pdf", "crop": "media", "page": 3.9, "target": "0"})",
         R"({"loadCursor":true,"path":"/x.pdf","pdfCrop":"media","pdfPage":3})"},
    };
    for (const auto& [fields, placed] : cases) {
        ui_test::calls().log.clear();
        app.dialog = Dialog::create("pdfImport", json(fields));
        ASSERT_TRUE(dialogs::confirm(app).has_value()) << fields;
        app.tasks.wait_all(app);  // placed beside the window
        // A single entry in the log means that only file.place ran.
        ASSERT_EQ(ui_test::calls().log.size(), 1U) << fields;  // placed without activating
        EXPECT_EQ(ui_test::calls().log[0].second, placed);
    }
    ui_test::calls().log.clear();
    // The target is a document's serial, while file.activate takes an index, so OK has to look up
    // where that document stands.
    app.dialog = Dialog::create("pdfImport", Value(Object{{"path", "/y.pdf"}, {"target", Value(first)}}));
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    app.tasks.wait_all(app);
    ASSERT_EQ(ui_test::calls().log.size(), 2U);
    // Activation must come first, because file.place is given no document and works on the active
    // one.
    EXPECT_EQ(ui_test::calls().log[0].first, "file.activate");
    EXPECT_EQ(app.session.active, std::optional<std::size_t>(0));
}

TEST_F(AppDialogsFixture, UnsavedChangesClosesOrSavesByDocumentSerial) {
    new_document();
    const std::uint64_t serial = app.session.docs[0].serial;
    auto edited = app.session.edit([](velmora_engine::Document& d, velmora_engine::Selection&)
                                       -> std::expected<void, velmora_engine::EngineError> {
        // Any change to the document through edit will do: raising this counter is enough to make
        // it count as unsaved.
        ++d.next_id;
        return {};
    });
    ASSERT_TRUE(edited.has_value());
    ASSERT_TRUE(app.session.docs[0].dirty());

    // A document that has gone: nothing happens.
    app.dialog = Dialog::create("closeDocument", Value(Object{{"uid", Value(serial + 100)}}));
    auto gone = dialogs::confirm(app);
    ASSERT_TRUE(gone.has_value());
    EXPECT_TRUE(gone->is_null());
    EXPECT_EQ(app.session.docs.size(), 1U);

    // Save with a cancelled picker keeps it open.
    app.services.pick_save_path = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    app.dialog = Dialog::create("closeDocument", Value(Object{{"uid", Value(serial)}}));
    auto kept = dialogs::confirm(app);
    ASSERT_TRUE(kept.has_value()) << kept.error();
    // No path means no save, and without a save the document must not be closed; this counts as a
    // cancelled action and not as an error.
    EXPECT_TRUE(kept->is_null());
    EXPECT_EQ(app.session.docs.size(), 1U);

    // With discard set the changed document closes without a save, so the cancelled picker from
    // above no longer matters.
    app.dialog = Dialog::create("closeDocument", Value(Object{{"uid", Value(serial)}, {"discard", true}}));
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    EXPECT_TRUE(app.session.docs.empty());
}

TEST_F(AppDialogsFixture, ColorSettingsStoreTheActiveSettingsOnlyOnSuccess) {
    // Called without parameters, the command reports the current settings, which then serve as the
    // dialog's fields.
    auto shown = app.session.execute("color.settings", Value(Object{}));
    ASSERT_TRUE(shown.has_value());
    app.dialog = Dialog::create("colorSettings", *shown);
    app.dialog->set_field("intent", Value("no such intent"));
    EXPECT_FALSE(dialogs::confirm(app).has_value());
    // The refused intent must not be stored, or the interface would remember settings that the
    // engine never took.
    EXPECT_FALSE(app.ui.color_settings.has_value());
    // The dialog closes on this error, unlike Export PDF with a bad page range, which stays open.
    EXPECT_FALSE(app.dialog.has_value());

    app.dialog = Dialog::create("colorSettings", *shown);
    app.dialog->set_field("bpc", Value(false));
    auto done = dialogs::confirm(app);
    ASSERT_TRUE(done.has_value()) << done.error();
    ASSERT_TRUE(app.ui.color_settings.has_value());
    // What is stored are the settings the colour engine now reports as active, not a copy of the
    // dialog's fields.
    EXPECT_EQ(*app.ui.color_settings, velmora_color::cms::active_settings());
}

}  // namespace
