// The dock while it draws a stored docking layout: its width, a tab drag that
// changes the stored layout, and the empty strip without a usable layout.
#include <imgui.h>

#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/json.hpp"
#include "ui/chrome.hpp"
#include "ui/dock_stand_in.hpp"
#include "ui/kit/tests/helpers.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using tovel_ui::docking::model::Zavedu;

// Members are built in declaration order, so the GUI context exists before the fixture and
// outlives it.
struct DockedApp {
    kit_test::GuiContext gui;
    ui_test::Fixture f;

    // The mouse state is written before begin_frame, so the frame that starts there already sees
    // it; logic runs before drawing.
    void frame(ImVec2 mouse, bool down) {
        ImGui::GetIO().MousePos = mouse;
        ImGui::GetIO().MouseDown[0] = down;
        gui.begin_frame();
        f.app.logic(f.frame);
        f.app.ui_frame(f.frame);
        gui.end_frame();
    }
    void store(std::string_view layout) { f.app.ui.docking = velmora_ui::DockingLayout{ui_test::json(layout)}; }
};

constexpr std::string_view kPagesOverLayers =
    R"({"root": {"Split": {"axis": "Vertical", "size": {"Ratio": 0.5},
        "first": {"Tabs": {"panels": ["pages"], "active": 0}},
        "second": {"Tabs": {"panels": ["layers"], "active": 0}}}}, "floating": []})";

TEST(DockStandIn, DrawsTheStoredLayoutAndKeepsWhatADragChanged) {
    DockedApp d;
    d.store(kPagesOverLayers);
    // The pointer at (-1, -1) lies outside the window, so these two frames lay out the dock
    // without hovering anything.
    d.frame({-1, -1}, false);
    d.frame({-1, -1}, false);
    ASSERT_TRUE(d.f.app.canvas_rect);
    const velmora_ui::WindowRect central = *d.f.app.canvas_rect;
    EXPECT_EQ(central.max_x, 800 - velmora_ui::dock_stand_in::kWidth);

    // The dock spans the central area's height; pages sits in the top half, layers in the bottom one.
    const float left = central.max_x;
    // The 4 pixels between the two halves come off before the height is shared: a height of 504
    // gives halves of 250, and layers starts 254 below the top.
    const float half = (central.height() - 4) / 2;
    const ImVec2 on_pages(left + 20, central.min_y + 13);
    const ImVec2 layers_left_tenth(left + 31, central.min_y + half + 4 + half / 2);
    // Hover, press, a 3 pixel move, the jump to the target and the release are separate frames,
    // because a drag is recognised from changes between frames.
    d.frame(on_pages, false);
    d.frame(on_pages, true);
    d.frame({on_pages.x + 3, on_pages.y}, true);
    d.frame(layers_left_tenth, true);
    d.frame(layers_left_tenth, false);

    const auto stored = base::json::read<Zavedu>(d.f.app.ui.docking->value);
    ASSERT_TRUE(stored);
    const auto* split = std::get_if<tovel_ui::docking::model::node::Split>(&*stored->root);
    ASSERT_NE(split, nullptr);
    // Dropping pages near the left edge of layers replaces the vertical split: the root is now
    // horizontal, with pages first.
    EXPECT_EQ(split->axis, tovel_ui::docking::model::SplitAxis::Horizontal);
    EXPECT_EQ(*split->first, (tovel_ui::docking::model::Node(tovel_ui::docking::model::node::Tabs{{"pages"}, 0})));
    EXPECT_EQ(velmora_ui::dock_stand_in::title(d.f.app, "pages"), "Pages");
}

TEST(DockStandIn, WithoutAUsableLayoutTheDockIsTheEmptyStrip) {
    // The first case lists one panel twice; the default-made view skips store.
    for (std::string_view stored : {std::string_view(R"({"root": {"Tabs": {"panels": ["a", "a"], "active": 0}},
                                                        "floating": []})"),
                                    std::string_view()}) {
        DockedApp d;
        if (!stored.empty()) d.store(stored);
        d.frame({-1, -1}, false);
        d.frame({-1, -1}, false);
        ASSERT_TRUE(d.f.app.canvas_rect);
        EXPECT_EQ(d.f.app.canvas_rect->max_x, 800 - velmora_ui::dock::kDockWidth);
        EXPECT_FALSE(velmora_ui::dock_stand_in::stored_layout(d.f.app));
    }
}

}  // namespace
