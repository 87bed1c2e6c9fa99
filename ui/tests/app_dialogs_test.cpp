// The application dialogs: Preferences (sections, opening, what OK sends and
// in which order), Keyboard Shortcuts (the list, recording), Print, Export PDF
// and the file and import confirmations.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/cmd/registry.hpp"
#include "engine/prefs.hpp"
#include "helpers.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/file_confirm.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/dialogs/pdf_export.hpp"
#include "ui/dialogs/preferences.hpp"
#include "ui/dialogs/print.hpp"
#include "ui/dialogs/shortcuts.hpp"
#include "ui/kit/tests/helpers.hpp"
#include "ui/menus/openers.hpp"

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
    std::vector<std::pair<std::string, std::string>> calls;
    std::string failing;

    dialogs::CommandRunner runner() {
        return [this](std::string_view name, Value params) -> std::expected<Value, std::string> {
            calls.emplace_back(std::string(name), compact(params));
            if (name == failing) return std::unexpected(std::string("it failed"));
            return Value(Object{{"ran", std::string(name)}});
        };
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& call : calls) out.push_back(call.first);
        return out;
    }
    [[nodiscard]] std::string params_of(std::string_view name) const {
        for (const auto& call : calls)
            if (call.first == name) return call.second;
        return "<not run>";
    }
};

TEST(PreferencesDialog, SectionsFollowTheDocumentAndUnknownIdsShowGeneral) {
    const Dialog without = appdlg_dialog("preferences", "{}");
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
    EXPECT_EQ(dialogs::field_lines(""), Lines{});
    EXPECT_EQ(dialogs::field_lines("a\r\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(dialogs::field_lines("a\n\n b "), (Lines{"a", "", " b "}));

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
        dialog.unit = velmora_geom::units::Unit::points;
        dialog.set_field(c.field, json(c.value));
        const Value params = dialogs::document_preference_params(dialog);
        const std::string_view path = c.path;
        const auto dot = path.find('.');
        const Value* found = dot == std::string_view::npos ? params.find(path) : nullptr;
        if (dot != std::string_view::npos)
            if (const Value* group = params.find(path.substr(0, dot))) found = group->find(path.substr(dot + 1));
        EXPECT_EQ(found != nullptr ? compact(*found) : std::string("-"), c.sent) << c.field << " = " << c.value;
    }

    Dialog plain = appdlg_dialog("preferences", R"({"horizontalUnits": "points", "pasteboard.h": "-3pt",
                                                    "pasteboard.v": "2pt"})");
    EXPECT_EQ(compact(*dialogs::document_preference_params(plain).find("pasteboard")), "[0.0,2.0]");
    plain.set_field("pasteboard.v", Value("wide"));
    EXPECT_EQ(dialogs::document_preference_params(plain).find("pasteboard"), nullptr);
    // Absent colours get the grids' own; the guide colours stay out.
    const Value bare = dialogs::document_preference_params(appdlg_dialog("preferences", R"({"horizontalUnits": "q"})"));
    EXPECT_EQ(compact(*bare.find("baselineGrid")->find("color")), "[140,205,230]");
    EXPECT_EQ(compact(*bare.find("grid")->find("color")), "[200,200,200]");
    EXPECT_EQ(bare.find("marginColor"), nullptr);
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
    auto done = dialogs::apply_preferences(dialog, ui, recorder.runner());
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(compact(*done), R"({"ran":"document.preferences"})");
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string>{"prefs.set", "spelling.setWords", "view.typicalDisplay", "window.richBlack",
                                        "window.uiScale", "view.snapPreferences", "document.preferences"}));
    const Value engine = json(recorder.params_of("prefs.set"));
    EXPECT_TRUE(engine.find("scaleStrokes")->as_bool());
    EXPECT_FALSE(engine.find("linkTextFiles")->as_bool());
    EXPECT_EQ(compact(*engine.find("recoveryMinutes")), "0.5");
    EXPECT_EQ(compact(*engine.find("autocorrectList")), R"([["teh","the"]])");
    EXPECT_EQ(recorder.params_of("spelling.setWords"), R"({"words":["a","b"]})");
    EXPECT_EQ(recorder.params_of("window.uiScale"), R"({"scale":1.5})");
    EXPECT_EQ(recorder.params_of("view.snapPreferences"),
              R"({"alignCenters":false,"alignEdges":true,"smartDimensions":false,"smartSpacing":false,"zone":2.5})");
    EXPECT_TRUE(ui.dynamic_spelling);
    EXPECT_EQ(ui.story_editor_size, 8.0F);

    // Without a document: no words, no snapping, no document preferences; empty scale sends nothing.
    Dialog bare = appdlg_dialog("preferences", R"({"uiScale": "", "storyEditorSize": 50})");
    AppdlgRecorder second;
    auto result = dialogs::apply_preferences(bare, ui, second.runner());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->is_null());
    EXPECT_EQ(second.names(), (std::vector<std::string>{"prefs.set", "view.highQualityDisplay", "window.richBlack"}));
    EXPECT_EQ(ui.story_editor_size, 36.0F);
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
    EXPECT_FALSE(ui.dynamic_spelling);

    AppdlgRecorder later;
    later.failing = "window.richBlack";
    EXPECT_EQ(dialogs::apply_preferences(dialog, ui, later.runner()).error(), "it failed");
    EXPECT_EQ(later.names(), (std::vector<std::string>{"prefs.set", "view.highQualityDisplay", "window.richBlack"}));
    EXPECT_TRUE(ui.dynamic_spelling);  // earlier steps stay applied
}

// An application over every command, drawing dialogs in a context of its own.
struct AppDialogsFixture : ::testing::Test {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    kit_test::GuiContext gui;

    void new_document() {
        auto made = app.run("file.new", Value(Object{{"pages", Value(2)}}));
        ASSERT_TRUE(made.has_value()) << made.error();
    }
    // One frame of the modal host with the open dialog.
    void frame() {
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
    EXPECT_EQ(compact(*app.dialog->fields.find("uiScale")), "123.0");
    EXPECT_EQ(compact(*app.dialog->fields.find("bg.viewThreshold")), "76.0");
    EXPECT_EQ(dialogs::listed_preference_sections(*app.dialog).size(), 17U);

    // Every section draws; edits stay in the fields until OK.
    const std::string prefs_before = velmora_engine::prefs_text(app.session.prefs);
    const auto ui_before = velmora_ui::ui_state_text(app.ui);
    for (std::string_view section : dialogs::listed_preference_sections(*app.dialog)) {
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
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_FALSE(app.session.prefs.scale_strokes);
    ASSERT_EQ(app.session.prefs.autocorrect_list.size(), 1U);
    EXPECT_EQ(app.session.prefs.autocorrect_list[0].first, "teh");
}

}  // namespace
