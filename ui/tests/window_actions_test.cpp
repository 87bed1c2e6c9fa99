// Panels, bars and windows, workspaces, interface settings, shortcut
// overrides and the Help menu.
#include <gtest/gtest.h>

#include "engine/cmd/registry.hpp"
#include "engine/web_links.hpp"
#include "helpers.hpp"
#include "ui/menu_tables/shortcuts.hpp"
#include "ui/menus/menus.hpp"

namespace {

using ui_test::compact;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;

// GoogleTest builds a new fixture for each test, so each one starts from a new app and state
// carries over only between the calls within one test.
struct WindowActions : ::testing::Test {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};

    // Folds both outcomes into one string, so a single EXPECT_EQ can check a result or a failure.
    // Results are compact JSON, so a string result keeps its quotes (`"de"`), while a failure
    // reads `error: ` and then the message.
    std::string run(std::string_view key, const char* params = "{}") {
        const auto done = app.run(key, json(params));
        return done ? compact(*done) : "error: " + done.error();
    }
};

// Where a panel goes depends on the layout: into the dock, out as a flyout, or nowhere new when it
// already floats.
TEST_F(WindowActions, PanelsDockFlyOrStay) {
    auto& ui = app.ui;
    ui.dock_expanded = false;
    run("window.panel", R"({"panel": "pages"})");
    // The repeat is deliberate: showing a docked panel twice must leave it shown, unlike the
    // flyout below, which the second call closes.
    run("window.panel", R"({"panel": "pages"})");
    EXPECT_EQ(ui.dock_tab, "pages");
    EXPECT_TRUE(ui.dock_expanded);
    EXPECT_FALSE(ui.open_panel);
    // In an icon group, a dock tab panel is a flyout that toggles.
    ui.icon_groups = velmora_ui::IconGroups{{"pages", "layers"}};
    run("window.panel", R"({"panel": "pages"})");
    EXPECT_EQ(ui.open_panel, "pages");
    run("window.panel", R"({"panel": "pages"})");
    EXPECT_FALSE(ui.open_panel);
    ui.floating = {{"swatches", {10, 10}}};
    run("window.panel", R"({"panel": "swatches"})");
    EXPECT_FALSE(ui.open_panel);
    // The panel shortcuts go the same way.
    run("app.characterPanel");
    EXPECT_EQ(ui.open_panel, "character");
    run("app.tablePanel");
    EXPECT_EQ(ui.open_panel, "table");
    run("app.tablePanel");
    EXPECT_FALSE(ui.open_panel);

    // The hidden state holds one mode at a time: from 1, hiding all but the tools replaces it with
    // 2, the same command again returns to 0, and hiding everything gives 1.
    ui.hidden_panels = 1;
    EXPECT_EQ(run("window.hidePanelsExceptTools"), "2");
    EXPECT_EQ(run("window.hidePanelsExceptTools"), "0");
    EXPECT_EQ(run("window.hidePanels"), "1");
    ui.control_bar = false;
    EXPECT_EQ(run("window.controlBar"), "true");
}

// The rows run in order against one app, so each outcome depends on the pin left by the rows
// before it.
TEST_F(WindowActions, TaskBarPin) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"on": true})", "error: window.taskBarPin: the Contextual Task Bar isn't showing; give `at`"},
        {R"({"at": [10, 20]})", "[10.0,20.0]"},
        {R"({"at": [10]})", "error: window.taskBarPin: `at` is [x, y] in points"},
        {R"({"at": [1, "2"]})", "error: window.taskBarPin: `at` is [x, y] in points"},
        {R"({"at": [1, 2, 3]})", "error: window.taskBarPin: `at` is [x, y] in points"},
        {"{}", "null"},
        {R"({"at": [-5e9, 5e9]})", "[-1000000.0,1000000.0]"},
        {R"({"on": true, "at": null})", "[-1000000.0,1000000.0]"},
    };
    // The pin set at [10, 20] survives the three malformed `at` values, which is why the bare `{}`
    // can then turn it off and give null. The huge coordinates are clamped to a million either
    // way, and a null `at` with `on` keeps that pin.
    for (const auto& [params, outcome] : cases) EXPECT_EQ(run("window.taskBarPin", params), outcome) << params;
    run("window.taskBarReset");
    EXPECT_FALSE(app.ui.task_bar_pin);
    // With no pin and no `at`, the place where the bar was last shown becomes the pin.
    app.ui.task_bar_shown = velmora_ui::FloatPair{3, 4};
    EXPECT_EQ(run("window.taskBarPin"), "[3.0,4.0]");
}

// The second window and the split view exclude each other, and turning the new window off also
// ends a split.
TEST_F(WindowActions, SecondViews) {
    EXPECT_EQ(run("window.newWindow"), "true");
    // Without `on` the command turns the window on rather than toggling it, so a repeat still
    // gives true.
    EXPECT_EQ(run("window.newWindow"), "true");
    EXPECT_TRUE(app.second_window);
    EXPECT_EQ(run("window.split"), "true");
    EXPECT_FALSE(app.second_window);
    EXPECT_TRUE(app.split_view);
    EXPECT_EQ(run("window.newWindow", R"({"on": false})"), "false");
    EXPECT_FALSE(app.split_view);
}

// One long sequence: built-in workspaces first, then saving, resetting and deleting saved ones.
// Later steps rely on the arrangement that earlier ones leave.
TEST_F(WindowActions, Workspaces) {
    auto& ui = app.ui;
    ui.control_bar = true;
    ui.open_panel = "links";
    ui.floating = {{"swatches", {10, 10}}};
    run("window.workspace");
    EXPECT_EQ(ui.workspace, "Essentials");
    EXPECT_FALSE(ui.control_bar);
    EXPECT_FALSE(ui.open_panel);
    EXPECT_EQ(ui.floating.size(), 1U);  // no docking layout: the floating panels stay
    EXPECT_EQ(ui.docking_generation, 1U);

    // Typography over a docking layout drops the layout and its floating panels.
    ui.docking = velmora_ui::DockingLayout{};
    // A focused panel belongs to the old layout, so the switch must clear it too.
    ui.panel_focus = "pages";
    run("window.workspace", R"({"name": "Typography"})");
    EXPECT_FALSE(ui.docking);
    EXPECT_TRUE(ui.floating.empty());
    EXPECT_FALSE(ui.panel_focus);
    EXPECT_EQ(ui.dock_tab, "properties");
    EXPECT_EQ(ui.open_panel, "paragraphStyles");
    EXPECT_TRUE(ui.control_bar);
    run("window.workspace", R"({"name": "Essentials Classic"})");
    ASSERT_TRUE(ui.icon_groups);
    EXPECT_EQ(ui.icon_groups->size(), 8U);
    EXPECT_FALSE(ui.dock_expanded);

    // Saving trims the name; saving again moves it last; a saved one wins over a built-in.
    ui.dock_tab = "layers";
    // The saves run Mine, Typography, Mine. The last one replaces the first entry instead of
    // adding a third, which leaves Typography, Mine.
    run("window.newWorkspace", R"({"name": " Mine "})");
    run("window.newWorkspace", R"({"name": "Typography"})");
    run("window.newWorkspace", R"({"name": "Mine"})");
    ASSERT_EQ(ui.custom_workspaces.size(), 2U);
    EXPECT_EQ(ui.custom_workspaces[0].name, "Typography");
    EXPECT_EQ(ui.custom_workspaces[1].name, "Mine");
    EXPECT_EQ(ui.workspace, "Mine");
    // Disturbs the arrangement after the save, so the reset has something to restore: the tab goes
    // back to layers and the icon groups return.
    ui.dock_tab = "pages";
    ui.icon_groups.reset();
    run("window.resetWorkspace");
    EXPECT_EQ(ui.dock_tab, "layers");
    EXPECT_TRUE(ui.icon_groups);
    run("window.workspace", R"({"name": "Typography"})");
    EXPECT_EQ(ui.dock_tab, "layers");  // the saved arrangement, not the built-in one

    // The name is trimmed to nothing, so the command asks for one in a dialog and saves no
    // workspace.
    EXPECT_EQ(run("window.newWorkspace", R"({"name": "   "})"), "null");
    ASSERT_TRUE(app.dialog);
    EXPECT_EQ(app.dialog->id, "newWorkspace");
    EXPECT_EQ(ui.custom_workspaces.size(), 2U);

    // Deleting the workspace in use moves the name back to Essentials but leaves the panels as
    // they are, so the dock tab is still layers.
    EXPECT_EQ(run("window.deleteWorkspace", R"({"name": "Typography"})"), "null");
    EXPECT_EQ(ui.workspace, "Essentials");
    EXPECT_EQ(ui.dock_tab, "layers");
    // The entry is already gone, so a second delete is an error and not a silent success.
    EXPECT_EQ(run("window.deleteWorkspace", R"({"name": "Typography"})"), "error: no saved workspace `Typography`");
}

// Covers clamping and defaults of the scale, the language choice, and hiding menu items.
TEST_F(WindowActions, InterfaceSettings) {
    const std::pair<const char*, const char*> scales[] = {
        {R"({"scale": 0.25})", R"({"scale":0.5})"}, {"{}", R"({"scale":1.0})"},
        {R"({"scale": 1e300})", R"({"scale":3.0})"}, {R"({"scale": 1.25})", R"({"scale":1.25})"},
    };
    // The scale is held between 0.5 and 3.0: 0.25 rises to 0.5, 1e300 drops to 3.0, and a missing
    // value means 1.0.
    for (const auto& [params, outcome] : scales) EXPECT_EQ(run("window.uiScale", params), outcome) << params;

    EXPECT_EQ(run("app.language", R"({"lang": "de"})"), R"("de")");
    EXPECT_EQ(run("app.language", R"({"lang": "pt-BR"})"), "error: unknown language `pt-BR`");
    // The rejected code must leave the earlier language in place.
    EXPECT_EQ(app.ui.language, "de");
    EXPECT_EQ(run("app.language"), R"("")");

    // A reference, so the checks below see the list as each command changes it.
    auto& hidden = app.ui.hidden_menu_items;
    app.ui.show_full_menus = true;
    EXPECT_EQ(run("window.hideMenuItem"), "error: missing item");
    // A call that fails for want of an item must not switch full menus off, though a successful
    // hide does.
    EXPECT_TRUE(app.ui.show_full_menus);
    run("window.hideMenuItem", R"({"item": "Type/Glyphs"})");
    // Only a real false unhides. The string "no" counts as hiding, and hiding the same item twice
    // keeps a single entry.
    run("window.hideMenuItem", R"({"item": "Type/Glyphs", "hidden": "no"})");
    EXPECT_EQ(hidden, std::vector<std::string>{"Type/Glyphs"});
    EXPECT_FALSE(app.ui.show_full_menus);
    run("window.hideMenuItem", R"({"item": "Type/Glyphs", "hidden": false})");
    EXPECT_TRUE(hidden.empty());

    run("app.menus");
    ASSERT_TRUE(app.dialog);
    EXPECT_EQ(app.dialog->id, "menus");
}

TEST_F(WindowActions, ShortcutOverrides) {
    const std::string stored = run("window.setShortcut", R"({"id": "text.insert", "shortcut": "Cmd+Alt+J"})");
    EXPECT_EQ(app.ui.shortcuts.at("text.insert"), "Cmd+Alt+J");
    std::string expected = R"({"conflicts":[)";
    bool first = true;
    // Works out the expected conflicts from the effective shortcuts instead of fixed ids, so the
    // test holds whichever commands use these keys. The reply must list them in the same order.
    for (const auto& [id, text] : velmora_ui::menus::effective_shortcuts(app.ui)) {
        if (id == "text.insert" || text != "Cmd+Alt+J") continue;
        expected += (first ? "\"" : ",\"") + id + "\"";
        first = false;
    }
    EXPECT_EQ(stored, expected + R"(],"shortcut":"Cmd+Alt+J"})");
    // Another id on the same keys names the first as its conflict.
    EXPECT_NE(run("window.setShortcut", R"({"id": "view.zoomIn", "shortcut": "Cmd+Alt+J"})").find("\"text.insert\""),
              std::string::npos);

    EXPECT_EQ(run("window.setShortcut", R"({"id": "view.zoomIn", "shortcut": ""})"), R"({"conflicts":[],"shortcut":null})");
    for (const char* params : {R"({"id": "view.zoomIn", "shortcut": null})", R"({"id": "view.zoomIn"})"}) {
        // Each pass first stores an override that leaves the command without keys. A null or
        // absent shortcut must then remove that override, which brings the default Cmd+= back.
        run("window.setShortcut", R"({"id": "view.zoomIn", "shortcut": ""})");
        EXPECT_NE(run("window.setShortcut", params).find(R"("shortcut":"Cmd+=")"), std::string::npos) << params;
        EXPECT_FALSE(app.ui.shortcuts.contains("view.zoomIn"));
    }
    // A copy of the overrides, to show that none of the four rejected calls below changes them.
    const auto before = app.ui.shortcuts;
    EXPECT_EQ(run("window.setShortcut", R"({"id": "no.such", "shortcut": "J"})"), "error: unknown command `no.such`");
    EXPECT_EQ(run("window.setShortcut", R"({"id": "view.zoomIn", "shortcut": 5})"), "error: shortcut: a string or null");
    EXPECT_EQ(run("window.setShortcut", R"({"id": "view.zoomIn", "shortcut": "Cmd+"})"),
              "error: can't read shortcut `Cmd+`");
    EXPECT_EQ(run("window.setShortcut", R"({"shortcut": "J"})"), "error: missing id");
    EXPECT_EQ(app.ui.shortcuts, before);

    run("window.resetShortcuts");
    EXPECT_TRUE(app.ui.shortcuts.empty());
    run("app.keyboardShortcuts");
    ASSERT_TRUE(app.dialog);
    EXPECT_EQ(app.dialog->id, "keyboardShortcuts");
    EXPECT_EQ(compact(*app.dialog->fields.find("recording")), R"("")");
}

TEST_F(WindowActions, HelpAndAbout) {
    std::string site(*velmora_engine::links::get("website"));
    while (site.ends_with('/')) site.pop_back();
    // The trailing slashes came off the site address above, so joining the path gives exactly one
    // slash.
    EXPECT_EQ(run("help.app", R"({"app": "lindle"})"), R"({"url":")" + site + R"(/apps/lindle"})");
    EXPECT_EQ(app.ui.pending_urls, std::vector<std::string>{site + "/apps/lindle"});
    for (const char* params : {R"({"app": "my app"})", "{}", R"({"app": ""})"})
        EXPECT_EQ(run("help.app", params), R"(error: help.app: give `app` (e.g. "lindle"))") << params;

    // Tab names match in any case, and the stored value is the position in about, contributors,
    // models, so models is 2.
    EXPECT_EQ(run("help.about", R"({"tab": "MODELS"})"), "true");
    EXPECT_EQ(app.ui.about_tab, 2);
    // The tab is checked before `open` is applied, so the bad name leaves the window open.
    EXPECT_EQ(run("help.about", R"({"tab": "Credits", "open": false})"),
              "error: help.about: unknown tab `Credits` (about, contributors, models)");
    EXPECT_TRUE(app.ui.about);
    EXPECT_EQ(run("help.about", R"({"tab": "about", "open": false})"), "false");
    EXPECT_EQ(app.ui.about_tab, 0);

    // Drops the address queued by help.app, so the emptiness check below concerns help.github
    // alone.
    app.ui.pending_urls.clear();
    EXPECT_EQ(run("help.github"), R"({"download":false,"updates":"Ambrel Launcher"})");
    EXPECT_TRUE(app.ui.pending_urls.empty());
    EXPECT_FALSE(app.ui.status.empty());
}

}  // namespace
