// The application's frame loop: scale, fonts and theme, recovery
// checkpoints, the drawing order of bars and panels, the two panes, and the menu bar's boxes in the
// inspection report.
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string_view>

#include "ui-kit/tests/helpers.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/show.hpp"
#include "ui/chrome.hpp"
#include "ui/toolbar/tools_panel.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::json;
using ui_test::Object;
using ui_test::Value;
using velmora_ui::WindowRect;

TEST(AppLoop, TheUiScaleReachesTheToolkitWithinItsLimits) {
    struct Case {
        float stored;
        float current;
        // The zoom the frame was last asked to set, or empty when it was not asked at all.
        std::optional<float> set;
    };
    // The stored scale is held between 0.5 and 3: 0.2 gives 0.5 and 7 gives 3. Nothing is sent
    // when the result is already in force, and 1.0005 counts as equal to 1.
    const Case cases[] = {
        {0.2F, 1.0F, 0.5F},  {7.0F, 1.0F, 3.0F},      {1.5F, 1.0F, 1.5F},
        {1.0005F, 1.0F, {}}, {3.0F, 3.0F, {}},        {0.5F, 0.5F, {}},
    };
    for (const Case& c : cases) {
        ui_test::Fixture f;
        f.app.ui.ui_scale = c.stored;
        f.frame.zoom = c.current;
        f.app.logic(f.frame);
        // The limits apply only to what is sent; the check after this one makes sure that the
        // user's stored value is not overwritten by the limited one.
        EXPECT_EQ(f.frame.zooms_set.empty() ? std::optional<float>() : f.frame.zooms_set.back(), c.set) << c.stored;
        EXPECT_EQ(f.app.ui.ui_scale, c.stored) << "the stored scale stays";
    }
}

// Recovery checkpoints go to this stand-in.
int& recovery_saves() {
    // The command stub is a plain function without access to the test's locals, so its counters
    // are statics reached by reference. They outlive a case and must be reset for each one.
    static int saves = 0;
    return saves;
}
bool& recovery_fails() {
    static bool fails = false;
    return fails;
}
// Saves that were asked to leave their files to the background writer.
int& background_saves() {
    static int saves = 0;
    return saves;
}
// Counts the call before it fails, so an attempt that ends in an error counts as a save too. The
// background flag is read during the call because the loop clears it again afterwards.
velmora_engine::cmd::Result recovery_stub(velmora_engine::Session& session, const Value&) {
    ++recovery_saves();
    if (session.checkpoints_in_background) ++background_saves();
    if (recovery_fails()) return std::unexpected(velmora_engine::EngineError::doc("disk full"));
    return Value();
}

velmora_engine::cmd::Registry recovery_registry() {
    // Static, so the specifications are still there after the function has returned.
    static const velmora_engine::cmd::CommandSpec specs[] = {
        {.name = "test.touch", .run = ui_test::touch_stub, .undo = true},
        {.name = "file.recovery.save", .run = recovery_stub},
    };
    return specs;
}

TEST(AppLoop, RecoveryCheckpointsComeAtMostEveryFiveSecondsAndOnlyForChanges) {
    struct Case {
        const char* what;
        int changed;  // documents with changes
        bool fails;
        // The clock value of each frame, in seconds; one call of the loop is made for each.
        std::vector<double> times;
        int saves;
        const char* status;
    };
    // In the second case 3.1 and 4.9 come before five seconds have passed, so 5.1 saves first. At
    // 8.2 only 3.1 s have gone by since then, and 10.2 saves again: two saves.
    const Case cases[] = {
        {"nothing changed", 0, false, {0, 5.1, 10.2, 15.3}, 0, ""},
        {"3 s asked, 5 s kept", 1, false, {0, 3.1, 4.9, 5.1, 8.2, 10.2}, 2, ""},
        {"two changed documents, one save", 2, false, {0, 5.1}, 1, ""},
        {"a failure shows", 1, true, {0, 5.1}, 1, "Couldn't write recovery data: disk full"},
    };
    for (const Case& c : cases) {
        ui_test::Fixture f;
        f.app.session = velmora_engine::Session(recovery_registry());
        f.app.session.recovery_dir = std::filesystem::temp_directory_path();
        // In minutes: 0.05 is 3 s, below the five seconds the loop keeps between checkpoints.
        f.app.session.prefs.recovery_minutes = 0.05;
        // Two documents are open in each case and the first `changed` of them are touched right
        // after opening, while they are the active one.
        for (int i = 0; i < 2; ++i) {
            f.open({1});
            if (i < c.changed) {
                ASSERT_TRUE(f.app.run("test.touch", Object{}));
            }
        }
        recovery_saves() = 0;
        background_saves() = 0;
        recovery_fails() = c.fails;
        for (double t : c.times) {
            f.frame.now = t;
            f.app.logic(f.frame);
        }
        EXPECT_EQ(recovery_saves(), c.saves) << c.what;
        // The timer's checkpoints are written behind the frames; any other save is written at once.
        EXPECT_EQ(background_saves(), c.saves) << c.what;
        // The flag must be down again after the loop, also when the save failed, or a later save
        // by command would be left to the background writer as well.
        EXPECT_FALSE(f.app.session.checkpoints_in_background) << c.what;
        EXPECT_EQ(f.app.ui.status, c.status) << c.what;
    }
    // The flag is static and would make the stub fail in later tests too.
    recovery_fails() = false;
}

// An application drawn into a toolkit context of 800 x 600 without a window.
struct DrawnApp {
    kit_test::GuiContext gui;
    ui_test::Fixture f;

    // Logic runs before drawing within the same frame, so a state change made by a test is already
    // handled when the bars and panes are drawn.
    void frame() {
        gui.begin_frame();
        f.app.logic(f.frame);
        f.app.ui_frame(f.frame);
        gui.end_frame();
    }
    // A frame with the primary button going down at a point, then one with it released.
    void click(float x, float y) {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        ImGui::GetIO().MouseDown[0] = false;
        frame();
    }
    // Needs an open document: the active one is dereferenced without a check.
    [[nodiscard]] std::uint64_t uid() const { return f.app.session.active_doc()->serial; }
    // `at` throws when the pane has no view yet, so draw the pane before asking for it. The
    // reference shows later changes; copy it to compare before and after.
    const velmora_ui::View& view_of(std::uint8_t pane) { return f.app.views.at(velmora_ui::view_key(uid(), pane)); }
};

TEST(AppLoop, TheFirstFrameInstallsFontsAndThemeButDrawsNothing) {
    DrawnApp d;
    d.f.app.ui.brightness = velmora_ui::theme::Brightness::MediumDark;
    d.frame();
    EXPECT_TRUE(d.f.app.fonts_installed);
    EXPECT_FALSE(d.f.app.started);
    // ImGui has no window of this name until it is first drawn, so null means that the main window
    // was never begun.
    EXPECT_EQ(ImGui::FindWindowByName("##velmora-main"), nullptr);
    EXPECT_EQ(velmora_ui::theme::Tokens::get(d.gui.get()),
              velmora_ui::theme::Tokens::for_brightness(velmora_ui::theme::Brightness::MediumDark));
    // The first frame must ask for another one, or the window would stay empty until some input
    // came.
    EXPECT_GT(d.f.frame.repaints, 0);
    EXPECT_EQ(d.f.app.context, d.gui.get());

    d.frame();
    EXPECT_TRUE(d.f.app.started);
    EXPECT_NE(ImGui::FindWindowByName("##velmora-main"), nullptr);

    ASSERT_TRUE(d.f.app.run("window.brightness", json(R"({"brightness": "light"})")));
    d.frame();
    EXPECT_EQ(velmora_ui::theme::Tokens::get(d.gui.get()),
              velmora_ui::theme::Tokens::for_brightness(velmora_ui::theme::Brightness::Light));

    // Queued web addresses are opened in order and the list is emptied.
    d.f.app.ui.pending_urls = {"https://a.example/", "https://b.example/"};
    d.frame();
    EXPECT_EQ(d.f.frame.urls, (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
    EXPECT_TRUE(d.f.app.ui.pending_urls.empty());
}

TEST(AppLoop, BarsAndPanelsLeaveTheCanvasItsPlace) {
    using velmora_ui::chrome::kStatusBarHeight;
    using velmora_ui::dock::kDockWidth;
    // 600 points leave too little height for one column of tools.
    const float kToolPanelWidth = velmora_ui::toolbar::panel_width(2);
    // The canvas area starts below the application bar and the document tabs, which are stacked.
    const float top = velmora_ui::chrome::kAppBarHeight + velmora_ui::chrome::kDocTabsHeight;
    struct Case {
        const char* what;
        // The hidden state as the window actions store it: 0 shows everything, 1 hides panels and
        // tools, 2 hides the panels but keeps the tools.
        std::uint8_t hidden;
        velmora_ui::ScreenMode mode;
        WindowRect area;  // what the bars and panels leave; the canvas takes its rulers and scrollbars from it
    };
    const Case cases[] = {
        {"everything shown", 0, velmora_ui::ScreenMode::Normal,
         {kToolPanelWidth, top, 800 - kDockWidth, 600 - kStatusBarHeight}},
        {"panels and tools hidden", 1, velmora_ui::ScreenMode::Normal, {0, top, 800, 600 - kStatusBarHeight}},
        {"panels hidden, tools kept", 2, velmora_ui::ScreenMode::Normal,
         {kToolPanelWidth, top, 800, 600 - kStatusBarHeight}},
        {"presentation", 0, velmora_ui::ScreenMode::Presentation, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        DrawnApp d;
        d.f.open({1});
        d.f.app.ui.hidden_panels = c.hidden;
        d.f.app.ui.screen_mode = c.mode;
        // The second window is asked for in each case, so that presentation mode can be seen to
        // suppress it.
        d.f.app.second_window = true;
        d.frame();
        // The first frame only installs fonts and theme; the second is the first to lay out the
        // canvas.
        d.frame();
        ASSERT_TRUE(d.f.app.canvas_rect) << c.what;
        // The expected rectangle comes from canvas_frame itself, so the test checks which area the
        // loop passes on and not the sizes of rulers and scrollbars.
        EXPECT_EQ(*d.f.app.canvas_rect, velmora_ui::canvas::canvas_frame(c.area, c.mode, true, 0, true).logical)
            << c.what;
        const ImGuiWindow* second = ImGui::FindWindowByName("###velmora_second_window");
        const bool second_drawn = second != nullptr && second->Active;
        EXPECT_EQ(second_drawn, c.mode != velmora_ui::ScreenMode::Presentation) << c.what;
    }

    // The hiding actions toggle between 0 and their own value.
    ui_test::Fixture f;
    // From 0 the first action stores 2. The second replaces that with its own 1 instead of going
    // back to 0, and repeating it gives 0.
    EXPECT_EQ(ui_test::compact(*f.app.run("window.hidePanelsExceptTools", Object{})), "2");
    EXPECT_EQ(ui_test::compact(*f.app.run("window.hidePanels", Object{})), "1");
    EXPECT_EQ(ui_test::compact(*f.app.run("window.hidePanels", Object{})), "0");
}

TEST(AppLoop, TheSplitViewStartsFromTheFirstPanesViewAndThePanesThenZoomApart) {
    DrawnApp d;
    d.f.open({1, 2});
    d.frame();
    d.frame();
    // A copy, because the reference from view_of would follow the pane's later changes and the
    // last comparison would prove nothing.
    const velmora_ui::View first = d.view_of(0);
    EXPECT_TRUE(first.fitted);

    ASSERT_TRUE(d.f.app.run("window.split", Object{}));
    EXPECT_TRUE(d.f.app.split_view);
    d.frame();
    // The new pane takes over zoom and origin from the first instead of fitting the page to its
    // own narrower half.
    EXPECT_EQ(d.view_of(1).zoom, first.zoom);
    EXPECT_EQ(d.view_of(1).origin, first.origin);
    EXPECT_EQ(d.f.app.active_pane, 0);
    // Halfway between the right edge of the tools and the left edge of the panels. The divider
    // takes one point on either side, so the left pane ends at middle - 1 and the right one starts
    // at middle + 1.
    const float middle = (velmora_ui::toolbar::panel_width(2) + 800 - velmora_ui::dock::kDockWidth) / 2;
    EXPECT_EQ(d.f.app.canvas_rect->max_x, middle - 1 - velmora_ui::canvas::kScrollbarWidth)
        << "the left half, up to its scrollbar and the divider";

    // A press in the right half makes it the active pane; zooming it leaves the left one as it was.
    d.click(middle + 100, 300);
    EXPECT_EQ(d.f.app.active_pane, 1);
    EXPECT_EQ(d.f.app.canvas_rect->min_x, middle + 1 + velmora_ui::canvas::kRulerBand);
    // set_zoom names no pane: it works on the active one, which the click has just made pane 1.
    velmora_ui::canvas::set_zoom(d.f.app, first.zoom * 2);
    d.frame();
    EXPECT_DOUBLE_EQ(d.view_of(1).zoom, first.zoom * 2);
    EXPECT_EQ(d.view_of(0), first);

    // Off: pane 0 is active again.
    ASSERT_TRUE(d.f.app.run("window.split", json(R"({"on": false})")));
    EXPECT_EQ(d.f.app.active_pane, 0);
    EXPECT_EQ(d.f.app.wanted_pane, 0);
}

TEST(AppLoop, ClosingTheSecondWindowMakesTheFirstPaneActive) {
    DrawnApp d;
    ImGui::GetIO().DisplaySize = ImVec2(1440, 900);  // room for the whole second window
    d.f.open({1});
    ASSERT_TRUE(d.f.app.run("window.newWindow", Object{}));
    d.frame();
    d.frame();
    ImGuiWindow* second = ImGui::FindWindowByName("###velmora_second_window");
    ASSERT_NE(second, nullptr);
    // ImGui shows the part before "###" as the title and takes the window's identity from the
    // rest, so the title can change with the document while the lookup name stays.
    EXPECT_EQ(std::string(second->Name).substr(0, std::string(second->Name).find("###")),
              "Doc \u2014 2");
    EXPECT_FLOAT_EQ(second->Size.x, 960);
    EXPECT_FLOAT_EQ(second->Size.y, 720);
    EXPECT_EQ(d.view_of(1).zoom, d.view_of(0).zoom);

    // The middle of the content area, well away from the title bar and its close button.
    const ImRect content = second->InnerRect;
    d.click((content.Min.x + content.Max.x) / 2, (content.Min.y + content.Max.y) / 2);
    EXPECT_EQ(d.f.app.active_pane, 1);

    const ImRect title = second->TitleBarRect();
    const ImGuiStyle& style = ImGui::GetStyle();
    // ImGui's close button is one font size wide and sits against the padded right edge of the
    // title bar, so half a font size further left is its centre.
    d.click(title.Max.x - style.FramePadding.x - ImGui::GetFontSize() / 2, (title.Min.y + title.Max.y) / 2);
    EXPECT_FALSE(d.f.app.second_window);
    EXPECT_EQ(d.f.app.active_pane, 0);
    EXPECT_EQ(d.f.app.wanted_pane, 0);
}

}  // namespace

namespace {

TEST(AppLoop, AQuitFromTheMenusAsksTheWindowToCloseOnce) {
    ui_test::Fixture f;
    ASSERT_TRUE(f.app.run("app.quit", Object{}));
    EXPECT_EQ(f.frame.closes_asked, 0) << "nothing happens before the frame";
    f.app.logic(f.frame);
    // The second pass checks that the request is used up by the first; otherwise the window would
    // be asked to close in each frame.
    f.app.logic(f.frame);
    EXPECT_EQ(f.frame.closes_asked, 1);
}

// The box of the first entry of `list` (an inspection report's array) whose `field` is `value`, as its centre.
std::optional<ImVec2> centre_of(const Value& list, std::string_view field, std::string_view value) {
    for (const Value& entry : list.as_array()) {
        // Each entry visited must have the field, since the result of find is dereferenced.
        if (entry.find(field)->as_string() != value) continue;
        // A box is x, y, width and height: [10, 20, 40, 10] has its centre at (30, 25).
        const auto& box = entry.find("rect")->as_array();
        return ImVec2(static_cast<float>(box[0].as_f64() + box[2].as_f64() / 2),
                      static_cast<float>(box[1].as_f64() + box[3].as_f64() / 2));
    }
    return std::nullopt;
}

TEST(AppLoop, TheInspectionReportBoxesTheMenusAndTheDialogButtonsWhereAClickFindsThem) {
    DrawnApp d;
    d.f.open({1});
    d.frame();
    d.frame();
    // Copied out of the report, because the report itself is a temporary that is gone after this
    // statement.
    const Value closed = *d.f.result("ui.inspect").find("menus");
    EXPECT_EQ(closed.find("items")->as_array().size(), 0U) << "no menu is open";
    const std::optional<ImVec2> file = centre_of(*closed.find("bar"), "name", "File");
    ASSERT_TRUE(file);
    d.click(file->x, file->y);
    // The click has opened the menu; one more frame is drawn so that its items have boxes to
    // report.
    d.frame();
    const Value open = *d.f.result("ui.inspect").find("menus");
    const std::optional<ImVec2> item = centre_of(*open.find("items"), "command", "app.exportPdf");
    ASSERT_TRUE(item) << ui_test::compact(open);
    EXPECT_NE(ui_test::compact(*open.find("items")).find(R"("name":"File/Export PDF…")"), std::string::npos);
    d.click(item->x, item->y);
    // A dialog measures itself in its first frames before it settles where it shows.
    for (int i = 0; i < 3; ++i) d.frame();
    ASSERT_TRUE(d.f.app.dialog);
    EXPECT_EQ(d.f.app.dialog->id, "pdfExport");
    EXPECT_EQ(d.f.result("ui.inspect").find("menus")->find("items")->as_array().size(), 0U) << "the menu closed";
    const Value focus = *d.f.result("ui.inspect").find("dialogFocus");
    const std::optional<ImVec2> cancel = centre_of(*focus.find("buttons"), "key", "cancel");
    ASSERT_TRUE(cancel && centre_of(*focus.find("buttons"), "key", "ok")) << ui_test::compact(focus);
    // The click uses only coordinates from the report, so the dialog closes only if the reported
    // box matches what was drawn.
    d.click(cancel->x, cancel->y);
    EXPECT_FALSE(d.f.app.dialog) << "the Cancel box is where Cancel was drawn";
}

}  // namespace
