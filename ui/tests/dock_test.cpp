// The older dock in application frames: its columns, the icon column's
// clicks, the flyout and its tear-off, the loose floating windows, and the
// drag that turns the window into a docking layout.
#include <imgui.h>
#include <imgui_internal.h>

#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/json.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/dock.hpp"
#include "ui/panel_docking_area.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using tovel_ui::docking::model::Zavedu;
namespace dock = velmora_ui::dock;

// Drives the whole application frame by frame with a scripted mouse and Escape key. The value of
// escape goes into each frame until a test clears it.
struct OlderApp {
    kit_test::GuiContext gui;
    ui_test::Fixture f;
    bool escape = false;

    // ImGui looks up Escape through KeyMap, so slot 27 is mapped first and KeysDown[27] then
    // carries the key's state. All input is set before begin_frame.
    void frame(ImVec2 mouse, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.KeyMap[ImGuiKey_Escape] = 27;
        io.KeysDown[27] = escape;
        gui.begin_frame();
        f.app.logic(f.frame);
        f.app.ui_frame(f.frame);
        gui.end_frame();
    }
    void settle() {
        frame({-1, -1}, false);
        frame({-1, -1}, false);
    }
    // The first frame lets the target become hovered before the button goes down.
    void click(ImVec2 at) {
        frame(at, false);
        frame(at, true);
        frame(at, false);
    }
    // A press at `from`, dragged to `to` in a few steps, released there.
    void drag(ImVec2 from, ImVec2 to, bool release = true) {
        frame(from, false);
        frame(from, true);
        // From x 100 to x 200 the held pointer passes 125, 150 and 200. With release false the
        // button stays down at the end, so a test can step in mid-drag.
        for (float step : {0.25F, 0.5F, 1.0F})
            frame({from.x + (to.x - from.x) * step, from.y + (to.y - from.y) * step}, true);
        if (release) frame(to, false);
    }
    // Reads the canvas rectangle without a check, so at least one frame must have been drawn.
    float top() const { return f.app.canvas_rect->min_y; }
    // Empty both when no layout is stored and when the stored one does not read back; tests that
    // must tell these apart look at ui.docking itself.
    std::optional<Zavedu> stored() const {
        if (!f.app.ui.docking) return std::nullopt;
        auto read = base::json::read<Zavedu>(f.app.ui.docking->value);
        return read ? std::optional<Zavedu>(*read) : std::nullopt;
    }
    // ImGui keeps windows of earlier frames in its list, hence the Active test. The match is on
    // part of the name.
    int windows_named(std::string_view part) const {
        int count = 0;
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (window->Active && std::string_view(window->Name).find(part) != std::string_view::npos) ++count;
        return count;
    }
};

TEST(OlderDock, ColumnsAndGroupedIcons) {
    OlderApp o;
    o.settle();
    EXPECT_EQ(o.f.app.canvas_rect->max_x, 800 - dock::kOlderDockWidth - dock::kIconColumnWidth);
    // Setting groups switches the icon column to its other width, which moves the canvas edge.
    o.f.app.ui.icon_groups = velmora_ui::IconGroups{{"stroke", "color"}, {"layers"}};
    o.settle();
    EXPECT_EQ(o.f.app.canvas_rect->max_x, 800 - dock::kOlderDockWidth - dock::kIconGroupsWidth);
    // Rows are 26 high, a rule of 7 between the groups: layers is the third row.
    const float column = 800 - dock::kOlderDockWidth - dock::kIconGroupsWidth;
    // The offset is 15 above the rows, 52 for two rows, 7 for the rule and 13 to reach the middle
    // of the third row: 87 below the top.
    o.click({column + 60, o.top() + 15 + 52 + 7 + 13});
    EXPECT_EQ(o.f.app.ui.open_panel, "layers");
    // With the dock collapsed, just the icon column still takes width from the canvas.
    o.f.app.ui.dock_expanded = false;
    o.settle();
    EXPECT_EQ(o.f.app.canvas_rect->max_x, 800 - dock::kIconGroupsWidth);
}

TEST(OlderDock, IconsOpenTheFlyoutOrRaiseTheirWindow) {
    OlderApp o;
    o.settle();
    const float column = 800 - dock::kOlderDockWidth - dock::kIconColumnWidth;
    const ImVec2 stroke_icon(column + dock::kIconColumnWidth / 2, o.top() + 15 + 14);
    o.click(stroke_icon);
    EXPECT_EQ(o.f.app.ui.open_panel, "stroke");
    // A second click on the same icon closes the flyout again.
    o.click(stroke_icon);
    EXPECT_FALSE(o.f.app.ui.open_panel);

    o.f.app.ui.floating = {{"stroke", {100, 100}}, {"swatches", {120, 120}}};
    o.settle();
    o.click(stroke_icon);
    EXPECT_FALSE(o.f.app.ui.open_panel) << "a floating panel's icon raises its window instead";
    // ImGui orders its windows from back to front, so the raised one is the last.
    EXPECT_NE(std::string_view(ImGui::GetCurrentContext()->Windows.back()->Name).find("floating_panel/stroke"),
              std::string_view::npos);
    EXPECT_FALSE(o.f.app.ui.docking);
}

TEST(OlderDock, FlyoutPlaceAndTearOff) {
    OlderApp o;
    const velmora_ui::WindowRect content{0, 0, 800, 600};
    // The flyout's x is counted from the right edge inwards: icon column, dock, then the offset.
    // Collapsing the dock takes its width out of the sum.
    EXPECT_EQ(dock::flyout_position(o.f.app, content).first,
              800 - dock::kIconColumnWidth - dock::kOlderDockWidth - dock::kFlyoutOffset);
    o.f.app.ui.dock_expanded = false;
    EXPECT_EQ(dock::flyout_position(o.f.app, content).first, 800 - dock::kIconColumnWidth - dock::kFlyoutOffset);
    o.f.app.ui.dock_expanded = true;

    // The constant decides which outcome is expected; a distance equal to it counts as a tear-off.
    // A fresh app for each distance keeps the first drag out of the second.
    for (const float distance : {20.0F, 30.0F}) {
        OlderApp t;
        t.f.app.ui.open_panel = "stroke";
        t.settle();
        const auto [x, y] = dock::flyout_position(t.f.app, content);
        t.drag({x + 40, y + 10}, {x + 40 + distance, y + 10});
        if (distance < dock::kTearOffDistance) {
            EXPECT_FALSE(t.f.app.ui.docking) << distance;
            EXPECT_EQ(t.f.app.ui.open_panel, "stroke");
            continue;
        }
        const auto layout = t.stored();
        ASSERT_TRUE(layout) << distance;
        ASSERT_EQ(layout->floating.size(), 1U);
        EXPECT_EQ(layout->floating[0].panels, std::vector<std::string>{"stroke"});
        // The torn-off panel now lives in the layout's floating list, so the flyout must be
        // closed.
        EXPECT_FALSE(t.f.app.ui.open_panel);
    }
}

TEST(OlderDock, APanelListedTwiceFloatsInOneWindow) {
    OlderApp o;
    o.f.app.ui.floating = {{"stroke", {100, 100}}, {"stroke", {300, 200}}};
    o.settle();
    EXPECT_EQ(o.windows_named("floating_panel/stroke"), 1);
    EXPECT_EQ(o.f.app.ui.floating.size(), 2U) << "the later pair stays in the list";
    // The first pair's position is unchanged: the duplicate neither moves the window nor replaces
    // the entry.
    EXPECT_EQ(o.f.app.ui.floating[0].second, (std::array<float, 2>{100, 100}));
}

// A loose floating window stored over the bars, or past the window's far corner, is drawn inside the area the
// bars leave.
TEST(OlderDock, AFloatingWindowStaysOffTheBars) {
    // One position is at the window's origin, the other far beyond its 800 by 600 size, so both
    // ends of the clamping are covered.
    for (const std::array<float, 2> stored : {std::array<float, 2>{0, 0}, std::array<float, 2>{5000, 5000}}) {
        OlderApp o;
        o.f.app.ui.floating = {{"stroke", stored}};
        for (int i = 0; i < 4; ++i) o.settle();
        const velmora_ui::WindowRect& area = o.f.app.floating_area;
        ASSERT_GT(area.width(), 0);
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (std::string_view(window->Name).find("floating_panel/stroke") == std::string_view::npos) continue;
            EXPECT_GE(window->Pos.x, area.min_x) << stored[0];
            EXPECT_GE(window->Pos.y, area.min_y) << stored[0];
            // The far edges allow half a pixel for rounding.
            EXPECT_LE(window->Pos.x + window->Size.x, area.max_x + 0.5F) << stored[0];
            EXPECT_LE(window->Pos.y + window->Size.y, area.max_y + 0.5F) << stored[0];
        }
        // The loop above checks nothing if no window matches, so this count proves that the window
        // was there.
        EXPECT_EQ(o.windows_named("floating_panel/stroke"), 1);
        const auto bars = o.f.app.bar_rects;
        // Shows that a bar was really drawn; without one, staying inside the area would prove
        // little.
        EXPECT_TRUE(std::ranges::any_of(bars, [](const auto& bar) { return bar.first == "appBar"; }));
    }
}

TEST(OlderDock, DraggingATabOutEndsInALayoutOrPutsTheOlderKeysBack) {
    // Finds the second tab from the measured width of the first: the text at size 11.5 plus 26 of
    // padding. If the text measures 54, the press lands 80 + 12 = 92 right of the dock's left
    // edge. A frame must have been drawn first, for top().
    const auto pages_tab = [](OlderApp& o) {
        const float properties = ImGui::GetFont()->CalcTextSizeA(11.5F, FLT_MAX, 0, "Properties").x + 26;
        return ImVec2(800 - dock::kOlderDockWidth + properties + 12, o.top() + 11 + 13);
    };
    // Fills the older keys with values that the cases below can recognise when they are kept, put
    // back or dropped.
    const auto prepare = [](OlderApp& o) {
        o.f.app.ui.open_panel = "stroke";
        o.f.app.ui.floating = {{"swatches", {100, 100}}};
        o.settle();
    };

    {  // Released inside its source: nothing changes.
        OlderApp o;
        prepare(o);
        const ImVec2 from = pages_tab(o);
        o.drag(from, {from.x, from.y + 80});
        EXPECT_FALSE(o.f.app.ui.docking);
        EXPECT_EQ(o.f.app.ui.open_panel, "stroke");
        EXPECT_EQ(o.f.app.ui.floating.size(), 1U);
    }
    {  // Ended by Escape.
        OlderApp o;
        prepare(o);
        const ImVec2 from = pages_tab(o);
        o.drag(from, {200, 300}, false);
        EXPECT_TRUE(o.f.app.ui.docking) << "the drag runs on the docking surface";
        // Escape arrives while the button is still down. The release comes a frame later and must
        // not drop the tab after all.
        o.escape = true;
        o.frame({200, 300}, true);
        o.escape = false;
        o.frame({200, 300}, false);
        EXPECT_FALSE(o.f.app.ui.docking);
        EXPECT_EQ(o.f.app.ui.open_panel, "stroke");
    }
    {  // Released over the canvas: Pages floats.
        OlderApp o;
        prepare(o);
        const ImVec2 from = pages_tab(o);
        o.drag(from, {200, 520});
        const auto layout = o.stored();
        ASSERT_TRUE(layout);
        // Swatches was floating before the drag, so the search does not rely on the place of Pages
        // in the list.
        EXPECT_TRUE(std::ranges::any_of(layout->floating, [](const auto& w) { return w.panels[0] == "pages"; }))
            << ui_test::compact(o.f.app.ui.docking->value) << o.f.app.ui.status;
        EXPECT_FALSE(o.f.app.ui.open_panel);
    }
    {  // A workspace applied during the drag cancels it and restores nothing.
        OlderApp o;
        prepare(o);
        const ImVec2 from = pages_tab(o);
        o.drag(from, {200, 300}, false);
        // The raised generation marks the state as replaced in mid-drag. The release that follows
        // must not write the remembered "stroke" over the newly cleared keys.
        ++o.f.app.ui.docking_generation;
        o.f.app.ui.docking.reset();
        o.f.app.ui.open_panel.reset();
        o.frame({200, 300}, false);
        EXPECT_FALSE(o.f.app.ui.docking);
        EXPECT_FALSE(o.f.app.ui.open_panel) << "the older keys were not put back";
    }
}

}  // namespace

// Although outside the unnamed namespace, this test can use OlderApp and the dock alias, since
// both are visible in the rest of the same source file.
TEST(OlderDock, TheDockIsResizedByItsLeftEdgeWithinItsBounds) {
    OlderApp o;
    o.settle();
    const float y = o.top() + 300;
    // Pairs the x where the edge is dropped with the width expected: 500 gives 300, 0 would give
    // 800 and stops at 420, and 790 would give 10 and stops at 220.
    const struct {
        float to_x;
        float width;
    } drags[] = {{800 - 300, 300}, {0, 420}, {790, 220}};
    float width = dock::kOlderDockWidth;
    for (const auto& drag : drags) {
        // The press lands 1 pixel inside the dock's current left edge. All three drags act on one
        // app, so width has to follow the last result or the next press would miss the edge.
        o.drag({800 - width + 1, y}, {drag.to_x, y});
        o.settle();
        EXPECT_EQ(o.f.app.canvas_rect->max_x, 800 - drag.width - dock::kIconColumnWidth) << drag.to_x;
        width = drag.width;
    }
    EXPECT_FALSE(o.f.app.ui.docking) << "a resize is no tab drag";
    EXPECT_FALSE(o.f.app.ui.open_panel);
}
