// The application bar, the document tabs and the status bar, driven through
// the panel harness.
#include <gtest/gtest.h>
#include <imgui_internal.h>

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
    // The record has not been cleared since the start, so this also shows that the home and share
    // buttons only set the status text and send no command.
    EXPECT_TRUE(h.calls.empty()) << "the search field does nothing";
    h.open_document();
    EXPECT_FALSE(h.item("home").selected);
    // rfind with position 0 can match only at the start, so this is a prefix test; the document's
    // own title follows the dash.
    EXPECT_EQ(h.item("title").text.rfind("Ambrel Zavedu \u2014 ", 0), 0U) << h.item("title").text;
}

TEST(AppBar, ARightToLeftTitleIsIsolatedAndANarrowBarDropsTheTitle) {
    PanelHarness h;
    h.app.session.add_document(velmora_engine::DocState(ui_test::document_of({1}, "\u0643\u062A\u0627\u0628")));
    h.app.session.set_active(0);
    h.steps(2);
    // U+2068 and U+2069 isolate the Arabic title, so that its direction cannot reorder the product
    // name and the dash around it.
    EXPECT_EQ(h.item("title").text, "Ambrel Zavedu \u2014 \u2068\u0643\u062A\u0627\u0628\u2069");
    // The title must clear both groups by 12 points.
    for (const float width : {1440.0F, 720.0F}) {
        // The display size is changed on the running harness; the frames after it lay the bar out
        // again at the new width.
        ImGui::GetIO().DisplaySize = ImVec2(width, 900);
        h.steps(2);
        const bool shown = h.has("title");
        EXPECT_EQ(shown, width > 1000) << width;
        // A title that was not drawn has no rectangle to measure.
        if (!shown) continue;
        const auto& title = h.item("title").rect;
        EXPECT_GT(title.min_x, h.item("Help").rect.max_x + 12);
        EXPECT_LT(title.max_x, h.item("language").rect.min_x - 12);
    }
}

TEST(AppBar, TheLanguageToggleSwitchesArabicAndEnglish) {
    // The toggle does not step through a list of languages: from German it goes to Arabic as well.
    const std::pair<const char*, const char*> cases[] = {{"", "ar"}, {"de", "ar"}, {"ar", ""}};
    for (const auto& [from, to] : cases) {
        // A new harness for each case means the single expected call can only come from this
        // click.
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

    // Puts the current workspace back after the choice of Book, then adds two saved ones, the
    // first sharing its name with a built-in workspace.
    h.app.ui.workspace = "Essentials";
    h.app.ui.custom_workspaces = {{.name = "Essentials"}, {.name = "Mine"}};
    h.click("workspace");
    // The built-in entry and its saved namesake are both listed; neither hides the other. Entries
    // are matched by name alone, so both carry the selection.
    EXPECT_EQ(h.drawn.count("Essentials"), 2U);
    for (const auto& item : h.drawn.items) {
        if (item.id == "Essentials") {
            EXPECT_TRUE(item.selected) << "a saved namesake of the current one is selected too";
        }
    }
    // Hovering opens the submenu, and its entries can be clicked only after it has been drawn.
    h.hover("Delete Workspace");
    h.steps(2);
    h.click("delete:Mine");
    EXPECT_EQ(h.calls_of("window.deleteWorkspace").at(0).params, "{\"name\":\"Mine\"}");
}

TEST(DocTabs, TabsShowTitleMarkAndTheActiveZoom) {
    PanelHarness h;
    h.open_document();
    // The first tab is at least 210 wide, while the second, with a title of 120 characters, must
    // stay between 150 and 260. The cut title is then given in full by the tooltip.
    EXPECT_GE(h.item("doctab:0").rect.max_x - h.item("doctab:0").rect.min_x, 210.0F);
    h.app.session.add_document(velmora_engine::DocState(ui_test::document_of({1}, std::string(120, 'x'))));
    h.app.session.set_active(0);
    h.steps(2);
    // The zoom goes to the active document, the first one, yet the label of the second tab must
    // show it too.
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
        // The zoom text is 7 characters long and must survive at the end even when the title
        // before it is cut.
        EXPECT_EQ(text.substr(text.size() - 7), " @ 150%") << tab;
    }
    h.app.ui.screen_mode = velmora_ui::ScreenMode::Preview;
    h.step();
    EXPECT_NE(h.item("doctab:0").text.find(" @ 150% [Preview]"), std::string::npos);
    EXPECT_EQ(h.item("doctab:1").text.find("[Preview]"), std::string::npos) << "only the active tab";
    EXPECT_EQ(velmora_ui::chrome::tab_zoom_text(150, false), " @ 150%");
    // The tab rounds the zoom to a whole percent: 12.5 becomes 13.
    EXPECT_EQ(velmora_ui::chrome::tab_zoom_text(12.5, true), " @ 13% [Preview]");
}

// Tabs that do not fit their strip shrink, the active one last, and past their least width the strip scrolls to
// show the active tab; none is drawn over the dock.
TEST(DocTabs, ManyTabsShrinkOrScrollInsideTheirStrip) {
    std::vector<float> fit{210, 150, 150};
    // 210 + 150 + 150 = 510 fits into 600, so the widths stay and there is no scroll offset. The
    // last argument is the index of the active tab.
    EXPECT_EQ(velmora_ui::chrome::fitted_tab_widths(fit, 600, 0), 0.0F);
    EXPECT_EQ(fit, (std::vector<float>{210, 150, 150})) << "tabs that fit keep their widths";
    std::vector<float> shrunk{210, 150, 150, 150};
    // The four tabs need 660 and get 560. The active one keeps its 210, and the other three share
    // the remaining 350, about 116.7 each.
    EXPECT_EQ(velmora_ui::chrome::fitted_tab_widths(shrunk, 560, 0), 0.0F);
    EXPECT_EQ(shrunk[0], 210.0F) << "the others shrink first";
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(shrunk[i], 350.0F / 3, 0.01F);
    std::vector<float> scrolled(12, 150);
    // Twelve tabs of 150 need 1800 and get 500, which is too little even at the least width. Each
    // tab, the active one included, takes that width, and the returned offset scrolls by what
    // still sticks out.
    const float offset = velmora_ui::chrome::fitted_tab_widths(scrolled, 500, 11);
    for (float w : scrolled) EXPECT_EQ(w, velmora_ui::chrome::kShrunkTabLeast);
    EXPECT_EQ(offset, 12 * velmora_ui::chrome::kShrunkTabLeast - 500) << "the last (active) tab ends at the strip's end";

    PanelHarness h(1440, 900);
    for (int i = 0; i < 9; ++i) h.open_document();
    h.steps(2);
    const auto& dock = h.item("dock").rect;
    // The active tab is tried at the far end, at the start and in the middle, so the strip has to
    // scroll both ways to bring it into view.
    for (std::size_t active : {std::size_t{8}, std::size_t{0}, std::size_t{4}}) {
        h.app.session.set_active(active);
        h.steps(2);
        for (std::size_t i = 0; i < 9; ++i) {
            const auto* tab = h.drawn.find(velmora_ui::kit::probe::indexed("doctab", i));
            if (tab == nullptr) continue;  // scrolled out of the strip
            EXPECT_LE(tab->rect.max_x, dock.min_x + 0.5F) << "tab " << i << " ends before the dock";
        }
        EXPECT_NE(h.drawn.find(velmora_ui::kit::probe::indexed("doctab", active)), nullptr) << "the active tab shows";
    }
}

TEST(DocTabs, TheUnsavedMarkFollowsTheSavedSnapshot) {
    PanelHarness h;
    h.open_document();
    // The title begins with a U, so a first character of U means there is no mark in front of it.
    EXPECT_EQ(h.item("doctab:0").text.substr(0, 1), "U") << h.item("doctab:0").text;
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [0, 0, 10, 10]})")));
    h.step();
    EXPECT_EQ(h.item("doctab:0").text.substr(0, 1), "*");
    // The mark depends on comparing the document with its saved state, not on whether edits were
    // made, so undoing the only edit removes it.
    ASSERT_TRUE(h.app.run("edit.undo", json("{}")));
    h.step();
    EXPECT_NE(h.item("doctab:0").text.substr(0, 1), "*") << "undone back to the saved snapshot";
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [0, 0, 10, 10]})")));
    const auto path = std::filesystem::temp_directory_path() / "velmora-tabs-test.velmora";
    // The request is built as an object instead of parsed from text, so a path with backslashes or
    // quotes needs no escaping.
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
    // The click is carried out, not only recorded: the session's active document has changed.
    EXPECT_EQ(h.app.session.active, 0U);
    // The × of the inactive tab asks about that document, which has an unsaved change.
    h.app.session.set_active(1);
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [0, 0, 10, 10]})")));
    h.app.session.set_active(0);
    h.steps(2);
    // The activation recorded by the first click has to go, or the check that the close button
    // does not activate its tab would find it.
    h.calls.clear();
    h.click("docclose:1");
    EXPECT_TRUE(h.calls_of("file.activate").empty());
    // With an unsaved change the close button only raises a question; both documents stay open
    // until it is answered.
    ASSERT_TRUE(h.app.dialog.has_value());
    EXPECT_EQ(h.app.session.docs.size(), 2U);
}

TEST(StatusBar, ZoomPagesPreflightAndTheMessage) {
    // The status bar shows two decimals throughout, while the menu's step labels drop zeros that
    // add nothing: 0.125 reads 12.50% in the one and 12.5% in the other.
    EXPECT_EQ(velmora_ui::chrome::zoom_label(0.125), "12.50% \u25BE");
    EXPECT_EQ(velmora_ui::chrome::zoom_label(1), "100.00% \u25BE");
    EXPECT_EQ(velmora_ui::chrome::zoom_step_label(0.125), "12.5%");
    EXPECT_EQ(velmora_ui::chrome::zoom_step_label(0.05), "5%");
    EXPECT_EQ(velmora_ui::chrome::preflight_label("", 0), "No errors \u25BE");
    EXPECT_EQ(velmora_ui::chrome::preflight_label("", 1), "1 error \u25BE");
    EXPECT_EQ(velmora_ui::chrome::preflight_label("", 3), "3 errors \u25BE");
    // For Ukrainian the expected text is taken from the translation table, so this checks that the
    // label uses the table's count form, not the wording itself.
    EXPECT_EQ(velmora_ui::chrome::preflight_label("uk", 1),
              velmora_ui::i18n::count_label("uk", "errors", 1) + " \u25BE");
}

TEST(StatusBar, TheZoomMenuAndThePageButtons) {
    PanelHarness h;
    // Spreads of one, two and two pages make five pages, with indexes 0 to 4.
    h.app.session.add_document(velmora_engine::DocState(ui_test::document_of({1, 2, 2})));
    h.app.session.set_active(0);
    h.steps(3);
    h.app.view_mut()->zoom = 0.125;
    h.step();
    EXPECT_EQ(h.item("zoom").text, "12.50% \u25BE");
    h.click("zoom");
    h.click("1600%");
    ASSERT_EQ(h.calls_of("view.zoom").size(), 1U);
    // The menu entry is a percentage but the command takes a factor, so 1600% is sent as 16.0.
    EXPECT_EQ(h.calls_of("view.zoom")[0].params, "{\"zoom\":16.0}");
    EXPECT_DOUBLE_EQ(h.app.view()->zoom, 16);

    // Going to a page centres it; prev and first stay on page 0 at the start.
    h.click("last");
    h.step();
    EXPECT_EQ(velmora_ui::canvas::current_page(h.app), 4U);
    // On the last page next has nowhere to go and must stay on 4, without wrapping round to 0.
    h.click("next");
    EXPECT_EQ(velmora_ui::canvas::current_page(h.app), 4U);
    h.click("first");
    EXPECT_EQ(velmora_ui::canvas::current_page(h.app), 0U);
    h.click("prev");
    EXPECT_EQ(velmora_ui::canvas::current_page(h.app), 0U);
    const std::string name = h.app.session.active_doc()->doc->page_name(0);
    EXPECT_EQ(h.item("page_field").text, name);
    // With absolute numbers the field counts from 1 through the document instead of showing the
    // page's own name.
    h.app.session.prefs.absolute_page_numbers = true;
    h.step();
    EXPECT_EQ(h.item("page_field").text, "1");
    h.click("page_field");
    // The entries of the page menu are identified by index from 0, so page:2 is the third page.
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
    // The message must end 8 short of the window's right edge, at 592, with half a unit allowed
    // for rounding.
    EXPECT_LE(message.max_x, 600.0F - 8 + 0.5F);
    h.hover("status");
    ASSERT_FALSE(h.drawn.tooltips.empty());
    EXPECT_EQ(h.drawn.tooltips.back(), std::string(300, 'm'));
    // Without a document the message is all the bar shows.
    EXPECT_FALSE(h.has("zoom"));
    EXPECT_FALSE(h.has("page_field"));
}

}  // namespace

namespace mirrored_chrome {

// A plain copy of a drawn rectangle. Copies keep their values when later frames replace the
// harness's record of what was drawn.
struct Box {
    float min_x, min_y, max_x, max_y;
};

Box box_of(const velmora_ui::kit::Rect& r) { return {r.min_x, r.min_y, r.max_x, r.max_y}; }

// The window's chrome in one frame, as a reader of either direction meets it.
void expect_chrome(PanelHarness& h, bool mirrored, float width, float height) {
    // Names the direction and width in each failure message, since the same checks run many times
    // over.
    const std::string where = std::string(mirrored ? "mirrored " : "") + std::to_string(width);
    const Box tools = box_of(h.item("tools").rect);
    const Box dock = box_of(h.item("dock").rect);
    const Box file = box_of(h.item("File").rect);
    const Box help = box_of(h.item("Help").rect);
    const Box home = box_of(h.item("home").rect);
    const Box toggle = box_of(h.item("language").rect);
    const Box search = box_of(h.item("search").rect);
    const Box zoom = box_of(h.item("zoom").rect);
    const Box preflight = box_of(h.item("preflight").rect);
    const Box first = box_of(h.item("first").rect);
    const Box status = box_of(h.item("status").rect);
    // Each part must lie inside the window and have a width above zero, so one that was squeezed
    // to nothing fails here as well.
    for (const Box& b : {tools, dock, file, help, home, toggle, search, zoom, preflight, first}) {
        EXPECT_GE(b.min_x, 0) << where;
        EXPECT_GE(b.min_y, 0) << where;
        EXPECT_LE(b.max_x, width) << where;
        EXPECT_LE(b.max_y, height) << where;
        EXPECT_LT(b.min_x, b.max_x) << where;
    }
    // (A right-to-left message is set in the labels' face, taller than the bar: only its width is checked.)
    EXPECT_GE(status.min_x, 0) << where;
    EXPECT_LE(status.max_x, width) << where;
    // Ends this helper early if the canvas has no rectangle, since the next line reads it. The
    // calling test goes on after such a failure.
    ASSERT_TRUE(h.app.canvas_rect) << where;
    const velmora_ui::WindowRect canvas = *h.app.canvas_rect;
    // The Tools panel and the dock at the window's edges, the canvas between them.
    if (!mirrored) {
        // Left to right, the edge parts must touch the window exactly, while the canvas may leave
        // a gap to its neighbours but not overlap them.
        EXPECT_EQ(tools.min_x, 0) << where;
        EXPECT_EQ(dock.max_x, width) << where;
        EXPECT_GE(canvas.min_x, tools.max_x) << where;
        EXPECT_LE(canvas.max_x, dock.min_x) << where;
        // Home and the menus from the left, File first; the language toggle and the search field at the right.
        EXPECT_LT(home.max_x, file.min_x) << where;
        EXPECT_LT(file.max_x, help.min_x) << where;
        EXPECT_LT(home.min_x, 12) << where;
        EXPECT_GT(toggle.min_x, width / 2) << where;
        EXPECT_LT(toggle.max_x, search.min_x) << where;
        // The status bar's parts from the left: the zoom, the pages, the preflight.
        EXPECT_EQ(zoom.min_x, 8) << where;
        EXPECT_LT(zoom.max_x, first.min_x) << where;
        EXPECT_LT(first.max_x, preflight.min_x) << where;
        // The message starts 12 after the preflight indicator. The mirrored branch measures the
        // same gap from the other side.
        EXPECT_NEAR(status.min_x, preflight.max_x + 12, 0.5) << where;
    } else {
        // The same relations with left and right exchanged: what was measured from 0 is now
        // measured from the window's width, so the zoom ends 8 before the right edge instead of
        // starting at 8.
        EXPECT_EQ(tools.max_x, width) << where;
        EXPECT_EQ(dock.min_x, 0) << where;
        EXPECT_GE(canvas.min_x, dock.max_x) << where;
        EXPECT_LE(canvas.max_x, tools.min_x) << where;
        EXPECT_LT(file.max_x, home.min_x) << where;
        EXPECT_LT(help.max_x, file.min_x) << where;
        EXPECT_GT(home.max_x, width - 12) << where;
        EXPECT_LT(toggle.max_x, width / 2) << where;
        EXPECT_LT(search.max_x, toggle.min_x) << where;
        EXPECT_EQ(zoom.max_x, width - 8) << where;
        EXPECT_LT(first.max_x, zoom.min_x) << where;
        EXPECT_LT(preflight.max_x, first.min_x) << where;
        EXPECT_NEAR(status.max_x, preflight.min_x - 12, 0.5) << where;
    }
    // The first menu opens under its button, from the button's leading edge, inside the window.
    h.click("File");
    // The popup's position is read from the library's internal context; the last entry of the open
    // popup stack is the menu that was just opened.
    const ImGuiContext& g = *GImGui;
    ASSERT_FALSE(g.OpenPopupStack.empty()) << where;
    const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr) << where;
    // Looked up again, because the click has drawn new frames since the first boxes were taken.
    const Box button = box_of(h.item("File").rect);
    EXPECT_NEAR(popup->Pos.y, button.max_y, 1) << where;
    if (mirrored) {
        // Mirrored, the leading edge is the right one, so the popup's right side must meet the
        // button's right side and the menu grows to the left.
        EXPECT_NEAR(popup->Pos.x + popup->Size.x, button.max_x, 1) << where;
    } else {
        EXPECT_NEAR(popup->Pos.x, button.min_x, 1) << where;
    }
    EXPECT_GE(popup->Pos.x, 0) << where;
    EXPECT_LE(popup->Pos.x + popup->Size.x, width) << where;
    // The second click closes the menu again, so that the next call of this function starts with
    // no popup open.
    h.click("File");
}

TEST(MirroredChrome, ArabicMirrorsTheBarsToolsAndDockFromTheFirstFrameAndEnglishRestoresThem) {
    // Runs in a wide and in a narrow window, since the parts are most likely to collide or leave
    // the window where space is short.
    for (const auto& [width, height] : {std::pair{1440.0F, 900.0F}, std::pair{900.0F, 560.0F}}) {
        PanelHarness h(width, height);
        h.app.session.add_document(velmora_engine::DocState(ui_test::document_of({1, 2})));
        h.app.session.set_active(0);
        // A right-to-left status message, which stands after the preflight indicator in either direction.
        const std::string message = "\u062A\u0645 \u0627\u0644\u062D\u0641\u0638";
        h.app.ui.status = message;
        h.steps(2);
        expect_chrome(h, false, width, height);
        // The switch through the action, then one frame: that frame is laid out mirrored already.
        ASSERT_TRUE(h.app.run("app.language", json(R"({"lang": "ar"})")));
        // The message is set again after each switch, so that the status checks measure the same
        // right-to-left text in each layout.
        h.app.ui.status = message;
        // Exactly one frame: a second one would hide a part that takes up the new direction a
        // frame late.
        h.step();
        expect_chrome(h, true, width, height);
        ASSERT_TRUE(h.app.run("app.language", json(R"({"lang": ""})")));
        h.app.ui.status = message;
        h.step();
        expect_chrome(h, false, width, height);
        // The toggle itself, clicked in the bar: the frame after the click is mirrored whole.
        h.click("language");
        // The click alone must already have changed the language; otherwise the mirrored checks
        // below would fail for another reason than the layout.
        ASSERT_EQ(h.app.ui.language, "ar");
        h.app.ui.status = message;
        h.step();
        expect_chrome(h, true, width, height);
    }
}

}  // namespace mirrored_chrome
