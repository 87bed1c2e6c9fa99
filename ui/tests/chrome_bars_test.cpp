// The application bar, the document tabs and the status bar, driven through
// the panel harness.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ui/canvas/navigation.hpp"
#include "ui/chrome.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;

TEST(AppBar, WithoutADocumentHomeIsSelectedAndTheTitleIsTheProducts) {
    PanelHarness h;
    EXPECT_TRUE(h.item("home").selected);
    EXPECT_EQ(h.item("title").text, "Ambrel Zavedu");
    h.click("home");
    EXPECT_EQ(h.app.ui.status, "Home");
    h.click("share");
    EXPECT_EQ(h.app.ui.status, "Export a PDF, IDML or package to share \u2014 no cloud account needed.");
    h.click("search");
    EXPECT_TRUE(h.calls.empty()) << "the search field does nothing";
    h.open_document();
    EXPECT_FALSE(h.item("home").selected);
    EXPECT_EQ(h.item("title").text.rfind("Ambrel Zavedu \u2014 ", 0), 0U) << h.item("title").text;
}

TEST(AppBar, ARightToLeftTitleIsIsolatedAndANarrowBarDropsTheTitle) {
    PanelHarness h;
    h.app.session.add_document(velmora_engine::DocState(ui_test::document_of({1}, "\u0643\u062A\u0627\u0628")));
    h.app.session.set_active(0);
    h.steps(2);
    EXPECT_EQ(h.item("title").text, "Ambrel Zavedu \u2014 \u2068\u0643\u062A\u0627\u0628\u2069");
    // The title must clear both groups by 12 points.
    for (const float width : {1440.0F, 720.0F}) {
        ImGui::GetIO().DisplaySize = ImVec2(width, 900);
        h.steps(2);
        const bool shown = h.has("title");
        EXPECT_EQ(shown, width > 1000) << width;
        if (!shown) continue;
        const auto& title = h.item("title").rect;
        EXPECT_GT(title.min_x, h.item("Help").rect.max_x + 12);
        EXPECT_LT(title.max_x, h.item("language").rect.min_x - 12);
    }
}

TEST(AppBar, TheLanguageToggleSwitchesArabicAndEnglish) {
    const std::pair<const char*, const char*> cases[] = {{"", "ar"}, {"de", "ar"}, {"ar", ""}};
    for (const auto& [from, to] : cases) {
        PanelHarness h;
        h.app.ui.language = from;
        h.steps(2);
        h.click("language");
        ASSERT_EQ(h.calls_of("app.language").size(), 1U) << from;
        EXPECT_EQ(h.calls_of("app.language")[0].params, std::string("{\"lang\":\"") + to + "\"}") << from;
    }
}

TEST(AppBar, TheWorkspaceMenuSwitchesResetsAndDeletesOnlySavedWorkspaces) {
    PanelHarness h;
    h.click("workspace");
    EXPECT_TRUE(h.item("Essentials").selected);
    EXPECT_FALSE(h.item("Book").selected);
    EXPECT_EQ(h.item("Reset").text, "Reset Essentials");
    EXPECT_FALSE(h.has("Delete Workspace")) << "no saved workspaces";
    h.click("Book");
    EXPECT_EQ(h.calls_of("window.workspace").at(0).params, "{\"name\":\"Book\"}");

    h.app.ui.workspace = "Essentials";
    h.app.ui.custom_workspaces = {{.name = "Essentials"}, {.name = "Mine"}};
    h.click("workspace");
    EXPECT_EQ(h.drawn.count("Essentials"), 2U);
    for (const auto& item : h.drawn.items) {
        if (item.id == "Essentials") {
            EXPECT_TRUE(item.selected) << "a saved namesake of the current one is selected too";
        }
    }
    h.hover("Delete Workspace");
    h.steps(2);
    h.click("delete:Mine");
    EXPECT_EQ(h.calls_of("window.deleteWorkspace").at(0).params, "{\"name\":\"Mine\"}");
}

TEST(DocTabs, TabsShowTitleMarkAndTheActiveZoom) {
    PanelHarness h;
    h.open_document();
    EXPECT_GE(h.item("doctab:0").rect.max_x - h.item("doctab:0").rect.min_x, 210.0F);
    h.app.session.add_document(velmora_engine::DocState(ui_test::document_of({1}, std::string(120, 'x'))));
    h.app.session.set_active(0);
    h.steps(2);
    ASSERT_TRUE(h.app.run("view.zoom", json(R"({"zoom": 1.5})")));
    h.steps(2);
    ASSERT_DOUBLE_EQ(h.app.view()->zoom, 1.5);
    // The first document is active; every tab shows its zoom.
    const auto& long_tab = h.item("doctab:1").rect;
    EXPECT_LE(long_tab.max_x - long_tab.min_x, 260.0F);
    EXPECT_GE(long_tab.max_x - long_tab.min_x, 150.0F);
    h.hover("doctab:1");
    ASSERT_FALSE(h.drawn.tooltips.empty());
    EXPECT_EQ(h.drawn.tooltips.back(), std::string(120, 'x'));
    for (const char* tab : {"doctab:0", "doctab:1"}) {
        const std::string& text = h.item(tab).text;
        EXPECT_EQ(text.substr(text.size() - 7), " @ 150%") << tab;
    }
    h.app.ui.screen_mode = velmora_ui::ScreenMode::Preview;
    h.step();
    EXPECT_NE(h.item("doctab:0").text.find(" @ 150% [Preview]"), std::string::npos);
    EXPECT_EQ(h.item("doctab:1").text.find("[Preview]"), std::string::npos) << "only the active tab";
    EXPECT_EQ(velmora_ui::chrome::tab_zoom_text(150, false), " @ 150%");
    EXPECT_EQ(velmora_ui::chrome::tab_zoom_text(12.5, true), " @ 13% [Preview]");
}

TEST(DocTabs, TheUnsavedMarkFollowsTheSavedSnapshot) {
    PanelHarness h;
    h.open_document();
    EXPECT_EQ(h.item("doctab:0").text.substr(0, 1), "U") << h.item("doctab:0").text;
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [0, 0, 10, 10]})")));
    h.step();
    EXPECT_EQ(h.item("doctab:0").text.substr(0, 1), "*");
    ASSERT_TRUE(h.app.run("edit.undo", json("{}")));
    h.step();
    EXPECT_NE(h.item("doctab:0").text.substr(0, 1), "*") << "undone back to the saved snapshot";
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [0, 0, 10, 10]})")));
    const auto path = std::filesystem::temp_directory_path() / "velmora-tabs-test.velmora";
    ASSERT_TRUE(h.app.run("file.save", base::json::Value(base::json::Object{{"path", path.string()}})));
    h.step();
    EXPECT_NE(h.item("doctab:0").text.substr(0, 1), "*") << "saved";
    std::filesystem::remove(path);
}

TEST(DocTabs, ClickingATabActivatesItAndItsCloseButtonClosesThatOne) {
    PanelHarness h;
    h.open_document();
    h.open_document("A4");
    ASSERT_EQ(h.app.session.active, 1U);
    h.click("doctab:0");
    ASSERT_EQ(h.calls_of("file.activate").size(), 1U);
    EXPECT_EQ(h.calls_of("file.activate")[0].params, "{\"index\":0}");
    EXPECT_EQ(h.app.session.active, 0U);
    // The × of the inactive tab asks about that document, which has an unsaved change.
    h.app.session.set_active(1);
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [0, 0, 10, 10]})")));
    h.app.session.set_active(0);
    h.steps(2);
    h.calls.clear();
    h.click("docclose:1");
    EXPECT_TRUE(h.calls_of("file.activate").empty());
    ASSERT_TRUE(h.app.dialog.has_value());
    EXPECT_EQ(h.app.session.docs.size(), 2U);
}

TEST(StatusBar, ZoomPagesPreflightAndTheMessage) {
    EXPECT_EQ(velmora_ui::chrome::zoom_label(0.125), "12.50% \u25BE");
    EXPECT_EQ(velmora_ui::chrome::zoom_label(1), "100.00% \u25BE");
    EXPECT_EQ(velmora_ui::chrome::zoom_step_label(0.125), "12.5%");
    EXPECT_EQ(velmora_ui::chrome::zoom_step_label(0.05), "5%");
    EXPECT_EQ(velmora_ui::chrome::preflight_label("", 0), "No errors \u25BE");
    EXPECT_EQ(velmora_ui::chrome::preflight_label("", 1), "1 error \u25BE");
    EXPECT_EQ(velmora_ui::chrome::preflight_label("", 3), "3 errors \u25BE");
    EXPECT_EQ(velmora_ui::chrome::preflight_label("uk", 1),
              velmora_ui::i18n::count_label("uk", "errors", 1) + " \u25BE");
}

TEST(StatusBar, TheZoomMenuAndThePageButtons) {
    PanelHarness h;
    h.app.session.add_document(velmora_engine::DocState(ui_test::document_of({1, 2, 2})));
    h.app.session.set_active(0);
    h.steps(3);
    h.app.view_mut()->zoom = 0.125;
    h.step();
    EXPECT_EQ(h.item("zoom").text, "12.50% \u25BE");
    h.click("zoom");
    h.click("1600%");
    ASSERT_EQ(h.calls_of("view.zoom").size(), 1U);
    EXPECT_EQ(h.calls_of("view.zoom")[0].params, "{\"zoom\":16.0}");
    EXPECT_DOUBLE_EQ(h.app.view()->zoom, 16);

    // Going to a page centres it; prev and first stay on page 0 at the start.
    h.click("last");
    h.step();
    EXPECT_EQ(velmora_ui::canvas::current_page(h.app), 4U);
    h.click("next");
    EXPECT_EQ(velmora_ui::canvas::current_page(h.app), 4U);
    h.click("first");
    EXPECT_EQ(velmora_ui::canvas::current_page(h.app), 0U);
    h.click("prev");
    EXPECT_EQ(velmora_ui::canvas::current_page(h.app), 0U);
    const std::string name = h.app.session.active_doc()->doc->page_name(0);
    EXPECT_EQ(h.item("page_field").text, name);
    h.app.session.prefs.absolute_page_numbers = true;
    h.step();
    EXPECT_EQ(h.item("page_field").text, "1");
    h.click("page_field");
    h.click("page:2");
    EXPECT_EQ(velmora_ui::canvas::current_page(h.app), 2U);
    // The story without frames is overset: the document's one error, counted on another thread.
    for (int i = 0; i < 500 && h.item("preflight").text != "1 error \u25BE"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.step();
    }
    EXPECT_EQ(h.item("preflight").text, "1 error \u25BE");
}

TEST(StatusBar, ALongMessageIsCutAndShownWholeOnHover) {
    PanelHarness h(600, 400);
    h.app.ui.status = std::string(300, 'm');
    h.step();
    const auto& message = h.item("status").rect;
    EXPECT_LE(message.max_x, 600.0F - 8 + 0.5F);
    h.hover("status");
    ASSERT_FALSE(h.drawn.tooltips.empty());
    EXPECT_EQ(h.drawn.tooltips.back(), std::string(300, 'm'));
    // Without a document the message is all the bar shows.
    EXPECT_FALSE(h.has("zoom"));
    EXPECT_FALSE(h.has("page_field"));
}

}  // namespace
