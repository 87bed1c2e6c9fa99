// The docking surface's interaction rules: drags ended by Escape or release,
// the order of floating windows, keyboard resizing and the widget list.
#include <imgui.h>
#include <imgui_internal.h>

#include "tovel-libs/ui/docking/surface.hpp"
#include "tovel-libs/ui/tests/helpers.hpp"

namespace {

namespace surface = tovel_ui::docking::surface;
using surface::FrameInput;
using surface::Key;

FrameInput pressed(std::vector<surface::KeyPress> presses, bool down = true) {
    FrameInput input;
    input.pointer = surface::Point{40, 50};
    input.primary_down = down;
    input.presses = std::move(presses);
    return input;
}

TEST(DockingSurface, ShiftEscapeKeepsATabDragAndEscapeCancelsIt) {
    tovel_ui_test::GuiContext gui;
    surface::begin_drag(gui.get(), "dock", {.panel = "pages", .start = {1, 2}, .current = {1, 2}});

    FrameInput shifted = pressed({{Key::Escape, true}});
    const surface::DragStep moving = surface::finish_drag(gui.get(), "dock", shifted);
    EXPECT_EQ(moving.kind, surface::DragStep::Kind::Moving);
    EXPECT_EQ(moving.drag->current, (surface::Point{40, 50}));
    EXPECT_EQ(shifted.presses.size(), 1U) << "a modified Escape is left for others";

    FrameInput escape = pressed({{Key::Escape, false}});
    EXPECT_EQ(surface::finish_drag(gui.get(), "dock", escape).kind, surface::DragStep::Kind::Cancelled);
    EXPECT_TRUE(escape.presses.empty()) << "consumed";
    EXPECT_FALSE(surface::current_drag(gui.get(), "dock"));

    // A release drops the panel at the latest pointer position.
    surface::begin_drag(gui.get(), "dock", {.panel = "layers"});
    FrameInput release = pressed({}, false);
    release.primary_released = true;
    const surface::DragStep dropped = surface::finish_drag(gui.get(), "dock", release);
    EXPECT_EQ(dropped.kind, surface::DragStep::Kind::Dropped);
    EXPECT_EQ(dropped.drag->current, (surface::Point{40, 50}));
    EXPECT_FALSE(surface::cancel_drag(gui.get(), "dock"));
    EXPECT_EQ(surface::finish_drag(gui.get(), "other", release).kind, surface::DragStep::Kind::None);
}

TEST(DockingSurface, AGroupDragStopsOnReleaseAtThePointerAndOnEscapeAtOnce) {
    tovel_ui_test::GuiContext gui;
    surface::begin_group_drag(gui.get(), "dock", {"g1", {100, 100}, {200, 300}});
    FrameInput moved = pressed({});
    moved.pointer_delta = {10, 5};
    EXPECT_EQ(surface::group_drag_step(gui.get(), "dock", moved)->min, (surface::Point{110, 105}));

    FrameInput released = pressed({}, false);
    released.pointer_delta = {2, 2};
    EXPECT_EQ(surface::group_drag_step(gui.get(), "dock", released)->min, (surface::Point{112, 107}));
    EXPECT_FALSE(surface::current_group_drag(gui.get(), "dock")) << "the value is removed";

    surface::begin_group_drag(gui.get(), "dock", {"g1", {100, 100}, {200, 300}});
    FrameInput escape = pressed({{Key::Escape, false}});
    escape.pointer_delta = {50, 50};
    EXPECT_EQ(surface::group_drag_step(gui.get(), "dock", escape)->min, (surface::Point{100, 100}));
    EXPECT_FALSE(surface::current_group_drag(gui.get(), "dock"));
}

TEST(DockingSurface, FloatingWindowsDrawInLayerOrderNewOnesLast) {
    using tovel_ui::docking::model::Floating;
    const std::vector<Floating> windows = {
        {{"swatches"}, 0, {}}, {{"new"}, 0, {}}, {{}, 0, {}}, {{"layers", "pages"}, 0, {}}};
    const auto order = surface::drawing_order(windows, [](std::string_view layer) -> std::optional<std::size_t> {
        if (layer == "floatingswatches") return 7;
        if (layer == "floatinglayers") return 3;
        return std::nullopt;
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{3, 0, 1, 2}));

    // Showing a panel brings its window's layer to the top and asks focus for the panel's tab.
    tovel_ui_test::GuiContext gui;
    ImGui::NewFrame();
    for (const char* name : {"floatinglayers", "floatingswatches"}) {
        ImGui::Begin(name);
        ImGui::End();
    }
    ImGui::EndFrame();
    EXPECT_LT(surface::toolkit_layer_index(gui.get(), "floatinglayers"),
              surface::toolkit_layer_index(gui.get(), "floatingswatches"));
    EXPECT_EQ(surface::show_floating_panel(gui.get(), windows[3], "pages"), "tabpages");
    EXPECT_GT(surface::toolkit_layer_index(gui.get(), "floatinglayers"),
              surface::toolkit_layer_index(gui.get(), "floatingswatches"));
    EXPECT_EQ(surface::show_floating_panel(gui.get(), windows[3], "stroke"), "tablayers");
}

TEST(DockingSurface, ArrowKeysResizeAFocusedGripByEightPoints) {
    tovel_ui::docking::model::FloatRect rect{10, 20, 300, 400};
    FrameInput input = pressed({{Key::Right, false},
                                {Key::Right, false},
                                {Key::Right, false},
                                {Key::Right, false},
                                {Key::Up, false},
                                {Key::Left, true}});
    surface::keyboard_resize(rect, input);
    EXPECT_EQ(rect, (tovel_ui::docking::model::FloatRect{10, 20, 332, 392}));
    EXPECT_EQ(input.presses, (std::vector<surface::KeyPress>{{Key::Left, true}}));
}

TEST(DockingSurface, AFrameRegistersAtMostTheWidgetCapWithoutRepeats) {
    tovel_ui_test::GuiContext gui;
    surface::begin_frame(gui.get(), "dock");
    surface::register_interaction(gui.get(), "dock", 5);
    surface::register_interaction(gui.get(), "dock", 5);
    for (std::uint32_t id = 100; id < 100 + surface::kMostInteractions + 10; ++id)
        surface::register_interaction(gui.get(), "dock", id);
    const auto& listed = surface::interactions(gui.get(), "dock");
    ASSERT_EQ(listed.size(), surface::kMostInteractions);
    EXPECT_EQ(listed[0], 5U);
    EXPECT_EQ(listed[1], 100U);
    EXPECT_EQ(listed.back(), 100U + surface::kMostInteractions - 2);
    EXPECT_TRUE(surface::interactions(gui.get(), "other").empty()) << "each surface keeps its own list";
    surface::begin_frame(gui.get(), "dock");
    EXPECT_TRUE(surface::interactions(gui.get(), "dock").empty());

    EXPECT_EQ(surface::tab_menu_height(1000), 360.0F);
    EXPECT_EQ(surface::tab_menu_height(120), 120.0F);
}

}  // namespace
