// The View menu's actions, the display and proofing settings, and the page
// and fitting entries that take the page or spread in view.
#include <gtest/gtest.h>

#include "engine/cmd/registry.hpp"
#include "helpers.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/menus/menus.hpp"

namespace {

using ui_test::compact;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;

// Each test starts with a fresh app that has no document, canvas or view, and adds what it needs
// through open() and canvas(). Several tests run a command before that step to pin down its answer
// in the bare state.
struct ViewActions : ::testing::Test {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};

    // A document of spreads with these page counts, made active.
    void open(std::vector<std::size_t> spreads, std::string title = "Doc") {
        app.session.add_document(velmora_engine::DocState(ui_test::document_of(std::move(spreads), std::move(title))));
        // The new document is taken to be the last in the list, so it becomes the active one even
        // when others are open.
        app.session.set_active(app.session.docs.size() - 1);
    }
    // The zoom and fit commands depend on this rectangle; while it is unset there is no area to
    // fit a page into.
    void canvas() { app.canvas_rect = velmora_ui::WindowRect{0, 0, 800, 600}; }
    // Zero stands for a missing view, so a comparison fails with a readable value instead of
    // dereferencing null.
    double zoom() const { return app.view() != nullptr ? app.view()->zoom : 0.0; }
    // Folds success and failure into one string, compact JSON or "error: " and the message, so a
    // single comparison covers either outcome.
    std::string run(std::string_view key, const char* params) {
        const auto done = app.run(key, json(params));
        return done ? compact(*done) : "error: " + done.error();
    }
};

TEST_F(ViewActions, ZoomWaitsForTheCanvas) {
    open({1, 2});
    // These run before view.zoom because that command creates a view. Without a canvas they answer
    // null, ignore the zoom they are given and leave the app without a view.
    for (const char* key : {"view.zoomIn", "view.zoomOut", "view.fitPage"}) {
        EXPECT_EQ(run(key, R"({"zoom": 3})"), "null") << key;
        EXPECT_EQ(app.view(), nullptr) << key;
    }
    // A zoom asked for before any canvas: the canvas's first fit gives it, about the spread's middle.
    EXPECT_EQ(run("view.zoom", R"({"zoom": 3})"), "null");
    // The request creates a view that is not fitted yet and keeps the zoom asked for until there
    // is a canvas.
    ASSERT_NE(app.view(), nullptr);
    EXPECT_FALSE(app.view()->fitted);
    canvas();
    // Plays the canvas's first layout: the requested 3 wins over a computed fit, and the request
    // is then cleared so that it does not apply again.
    velmora_ui::canvas::fit_new_view(app, *app.canvas_rect);
    EXPECT_DOUBLE_EQ(zoom(), 3.0);
    EXPECT_TRUE(app.view()->fitted);
    EXPECT_FALSE(app.view()->zoom_asked);
    // Drops the first view; view_mut then makes a new one, which is marked as fitted so that the
    // commands below act at once.
    app.views.clear();
    app.view_mut()->zoom = 1;
    app.view_mut()->fitted = true;  // as the canvas showed it
    // From 1, zooming in gives 1.5 and zooming out returns to 1, so the two steps undo each other.
    EXPECT_EQ(run("view.zoomIn", "{}"), "null");
    EXPECT_DOUBLE_EQ(zoom(), 1.5);
    run("view.zoomOut", "{}");
    EXPECT_DOUBLE_EQ(zoom(), 1.0);
    run("view.zoom", R"({"zoom": 2})");
    EXPECT_DOUBLE_EQ(zoom(), 2.0);
    run("view.actualSize", "{}");
    EXPECT_DOUBLE_EQ(zoom(), 1.0);
}

TEST_F(ViewActions, GoToPage) {
    // Five pages in three spreads. Commands count pages from 1 across the spreads while
    // current_page counts from 0, so page 4 is index 3.
    open({1, 2, 2});
    canvas();
    // Numbers below 1 go to the first page. So does 2.0, although page 5 was in view before it: a
    // float is not read as a page number, nor is it ignored. The string "+2" means page 2, index
    // 1, and not two pages forward from index 0.
    const std::pair<const char*, std::size_t> cases[] = {
        {R"({"page": 4})", 3}, {R"({"page": 0})", 0}, {R"({"page": 3})", 2},
        {R"({"page": 1})", 0}, {R"({"page": 5})", 4}, {R"({"page": 2.0})", 0},
        {R"({"page": -3})", 0}, {R"({"page": "+2"})", 1},
    };
    for (const auto& [params, page] : cases) {
        EXPECT_EQ(run("view.goToPage", params), "null") << params;
        EXPECT_EQ(velmora_ui::canvas::current_page(app), page) << params;
    }
    // Text that names no page is an error and opens no dialog. A value that is neither a number
    // nor text, such as true, opens the dialog as if no page had been given.
    EXPECT_EQ(run("view.goToPage", R"({"page": "xiv"})"), "error: no page \"xiv\"");
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(run("view.goToPage", R"({"page": true})"), "null");
    ASSERT_TRUE(app.dialog);
    EXPECT_EQ(app.dialog->id, "goToPage");
}

TEST_F(ViewActions, ScreenModes) {
    using velmora_ui::ScreenMode;
    // Mode names are compared with their case, so "Preview" is unknown. An unknown name, a missing
    // mode and a number all give Normal.
    const std::pair<const char*, ScreenMode> cases[] = {
        {R"({"mode": "bleed"})", ScreenMode::Bleed},     {R"({"mode": "Preview"})", ScreenMode::Normal},
        {R"({"mode": "presentation"})", ScreenMode::Presentation}, {"{}", ScreenMode::Normal},
        {R"({"mode": 1})", ScreenMode::Normal},
    };
    for (const auto& [params, mode] : cases) {
        // No case expects Slug, so a command that left the mode as it was would fail every one of
        // them.
        app.ui.screen_mode = ScreenMode::Slug;
        run("view.screenMode", params);
        EXPECT_EQ(app.ui.screen_mode, mode) << params;
    }
    // Toggling from Bleed leads to Normal, not to Preview; Preview is reached from Normal.
    app.ui.screen_mode = ScreenMode::Bleed;
    run("view.togglePreview", "{}");
    EXPECT_EQ(app.ui.screen_mode, ScreenMode::Normal);
    run("view.togglePreview", "{}");
    EXPECT_EQ(app.ui.screen_mode, ScreenMode::Preview);
}

TEST_F(ViewActions, RotateSpread) {
    EXPECT_EQ(run("view.rotateSpread", "{}"), "error: no document");
    open({1, 2});
    // A document alone is not enough: the spread comes from the view, which does not exist yet.
    EXPECT_EQ(run("view.rotateSpread", "{}"), "error: no spread");
    canvas();
    // Called for its side effect of creating the view.
    app.view_mut();
    // Anything but an integer turns by a quarter.
    EXPECT_EQ(run("view.rotateSpread", R"({"angle": 45.0})"), "90");
    // Turns add up: 45.0 made it 90, 180.0 counts as another quarter and makes it 180, and -90
    // takes it back to 90. An angle of 0 sets the view upright instead of adding nothing.
    EXPECT_EQ(run("view.rotateSpread", R"({"angle": 180.0})"), "180");
    EXPECT_EQ(run("view.rotateSpread", R"({"angle": -90})"), "90");
    EXPECT_EQ(run("view.rotateSpread", R"({"angle": 0})"), "0");
    // This number does not fit a signed 64-bit integer, so it counts as no integer and turns by a
    // quarter from 0. Wrapped to -1 it would be refused, as 45 is below.
    EXPECT_EQ(run("view.rotateSpread", R"({"angle": 18446744073709551615})"), "90");
    EXPECT_EQ(run("view.rotateSpread", R"({"angle": 45})"),
              "error: invalid parameters for `zavedu.rotateSpreadView`: angle must be an integer multiple of 90 degrees");
}

TEST_F(ViewActions, CyclingDocuments) {
    EXPECT_EQ(run("window.nextDocument", "{}"), "null");
    open({1}, "A");
    // With one document the next one is itself. With three, C at index 2 is active, so next wraps
    // to 0, previous wraps back to 2, and previous again gives 1.
    EXPECT_EQ(run("window.nextDocument", "{}"), "0");
    open({1}, "B");
    open({1}, "C");
    EXPECT_EQ(run("window.nextDocument", "{}"), "0");
    EXPECT_EQ(run("window.previousDocument", "{}"), "2");
    EXPECT_EQ(run("window.previousDocument", "{}"), "1");
}

TEST_F(ViewActions, DisplaySwitchesAndSnapping) {
    // Switches that read no parameters toggle even when given `on`.
    for (const char* key : {"view.tagMarkers", "edit.dynamicSpelling", "view.hiddenCharacters", "view.smartGuides"}) {
        const std::string first = run(key, R"({"on": true})");
        // The same call twice has to give two different answers; a switch that obeyed `on` would
        // repeat the first.
        EXPECT_NE(first, run(key, R"({"on": true})")) << key;
    }
    // These two do read `on`, so repeating the call changes nothing. The first answers with a bare
    // value and the second with an object.
    EXPECT_EQ(run("view.proofColors", R"({"on": true})"), "true");
    EXPECT_EQ(run("view.proofColors", R"({"on": true})"), "true");
    EXPECT_EQ(run("window.richBlack", R"({"on": false})"), R"({"on":false})");
    run("view.fastDisplay", "{}");
    EXPECT_EQ(app.ui.display_quality, velmora_ui::DisplayQuality::Fast);

    const std::string current = run("view.snapPreferences", "{}");
    EXPECT_EQ(current, R"({"alignCenters":true,"alignEdges":true,"smartDimensions":true,"smartSpacing":true,"zone":4.0})");
    // Values are taken one by one: alignEdges is set, the number 1 is no boolean and leaves
    // smartSpacing as it was, and the negative zone is raised to 0.
    EXPECT_EQ(run("view.snapPreferences", R"({"alignEdges": false, "smartSpacing": 1, "zone": -5})"),
              R"({"alignCenters":true,"alignEdges":false,"smartDimensions":true,"smartSpacing":true,"zone":0.0})");
}

TEST_F(ViewActions, ProofSetupAndSeparations) {
    EXPECT_EQ(run("view.proofSetup", R"({"target": "cmyk-ish"})"), "error: unknown proof target `cmyk-ish`");
    // An unknown target is refused before proofing is switched on.
    EXPECT_FALSE(app.ui.proof_colors);
    EXPECT_EQ(run("view.proofSetup", R"({"target": "srgb", "intent": "sharpest"})"), "error: unknown intent `sharpest`");
    // The target is applied before the intent is looked at, so srgb stays set and proofing is on
    // even though the command answered with an error.
    EXPECT_EQ(app.ui.proof_setup.target.id(), "srgb");
    EXPECT_TRUE(app.ui.proof_colors);
    // The string "toggle" flips the setting from false to true; "yes" in the next call does not
    // flip it back.
    EXPECT_EQ(run("view.proofSetup", R"({"simulatePaper": "toggle"})"),
              R"({"on":true,"simulatePaper":true,"target":"srgb"})");
    EXPECT_EQ(run("view.proofSetup", R"({"simulatePaper": "yes"})"),
              R"({"on":true,"simulatePaper":true,"target":"srgb"})");

    run("view.separations", R"({"plate": "cyan", "inkLimit": 280})");
    // Cyan is plate 0, so the optional has to be compared as a whole: a set plate 0 differs from
    // no plate. The ink limit is given in percent and stored as a factor, 280 becoming 2.8.
    EXPECT_EQ(app.ui.separation_plate, std::optional<std::uint8_t>(0));
    EXPECT_FLOAT_EQ(app.ui.ink_limit.value_or(0), 2.8F);
    // A missing plate keeps the current one while an explicit null clears it. The ink limit is
    // named in neither call and survives both.
    run("view.separations", "{}");
    EXPECT_EQ(app.ui.separation_plate, std::optional<std::uint8_t>(0));
    run("view.separations", R"({"plate": null})");
    EXPECT_FALSE(app.ui.separation_plate);
    EXPECT_TRUE(app.ui.ink_limit);
}

// The page and spread in view fill in the page commands.
TEST_F(ViewActions, PageCommandsTakeThePageInView) {
    EXPECT_EQ(run("app.deletePage", "{}"), "error: no document open");
    EXPECT_EQ(run("app.duplicateSpread", "{}"), "error: no document open");
    EXPECT_EQ(run("app.deleteAllGuides", "{}"), "error: no document open");
    open({1, 2, 2});
    // Nothing in view: the first page goes.
    const auto first = app.session.active_doc()->doc->spreads[0]->pages[0].id;
    // Searching backwards from position 0 matches at the start alone, so npos means the answer
    // does not begin with "error".
    ASSERT_EQ(run("app.deletePage", "{}").rfind("error", 0), std::string::npos);
    // Compared by id, since a page count would not show which page was removed.
    EXPECT_NE(app.session.active_doc()->doc->spreads[0]->pages[0].id, first);

    // Page 2, 3 and 5 (past the end) in view: spreads 1, 2 and 0 are copied,
    // the copy's first page following its spread.
    const std::pair<std::size_t, std::string> cases[] = {{2, R"({"page":3})"}, {3, R"({"page":5})"}, {5, R"({"page":1})"}};
    // With pages 0, then 1 and 2, then 3 and 4 in the three spreads, index 2 lies in spread 1,
    // whose copy starts at index 3. Index 3 lies in spread 2 and its copy starts at 5.
    for (const auto& [page, copy] : cases) {
        // A new document each time, because the copy made in the previous round shifts the page
        // numbers.
        open({1, 2, 2});
        canvas();
        velmora_ui::canvas::go_to_page(app, page);
        EXPECT_EQ(run("app.duplicateSpread", "{}"), copy) << page;
    }
}

TEST_F(ViewActions, GuidesOfTheFirstParentWhileParentsShow) {
    ASSERT_TRUE(app.run("file.new", Object{}));
    // The two guides differ in their spread alone, so what remains afterwards shows which spread
    // the command cleared.
    ASSERT_TRUE(app.run("guide.add", json(R"({"orientation": "vertical", "position": 100, "spread": {"kind": "parent", "index": 0}})")));
    ASSERT_TRUE(app.run("guide.add", json(R"({"orientation": "vertical", "position": 100, "spread": 0})")));
    // This flag turns the command from the spread in view to the first parent; the guide on the
    // page spread has to remain.
    app.session.active_doc()->show_parents = true;
    run("app.deleteAllGuides", "{}");
    EXPECT_EQ(run("guide.list", R"({"spread": {"kind": "parent", "index": 0}})"), "[]");
    EXPECT_NE(run("guide.list", R"({"spread": 0})"), "[]");
}

TEST_F(ViewActions, FormattingAffectsTextAndFitting) {
    // An explicit `on` is obeyed, and without it the setting toggles, here from false back to
    // true.
    EXPECT_EQ(run("app.formattingAffectsText", R"({"on": false})"), R"({"on":false})");
    EXPECT_EQ(run("app.formattingAffectsText", "{}"), R"({"on":true})");
    // The fitting entries hand the engine its own error without a selection.
    ASSERT_TRUE(app.run("file.new", Object{}));
    // The expected text is taken from the engine command itself, so the check holds whatever the
    // engine's wording is.
    const std::string direct = [&] {
        const auto done = app.run("object.fit", json(R"({"mode": "centerContent"})"));
        return done ? compact(*done) : "error: " + done.error();
    }();
    EXPECT_EQ(run("fit.centerContent", "{}"), direct);
    // Compared in the same way with inserting the single character U+E000 with `raw` set.
    EXPECT_EQ(run("app.insertCurrentPageNumber", "{}"), [&] {
        const auto done = app.run("text.insert", Object{{"text", "\uE000"}, {"raw", true}});
        return done ? compact(*done) : "error: " + done.error();
    }());
}

}  // namespace
