/*
 * Drives a resize handle and a tab through simulated Dear ImGui frames and checks what they
 * report, draw and describe for accessibility. For the handle, one helper sets pointer and keys,
 * opens a frame, queues requests, shows the handle and returns the result. Its context lives
 * across calls, so the order of frames matters: a press or focus from one call affects the next.
 * The returned deltas are not applied to the handle's value. The tab test instead measures how
 * many vertices showing the tab adds to the draw list.
 */
#include <imgui_internal.h>

#include "tovel-libs/ui/access.hpp"
#include "tovel-libs/ui/layout/resize_handle.hpp"
#include "tovel-libs/ui/tabs.hpp"
#include "tovel-libs/ui/tests/helpers.hpp"

namespace tovel_ui_test {
namespace {

using tovel_ui::access::Act;
using tovel_ui::access::Request;
using tovel_ui::access::Role;
using tovel_ui::layout::geometry::ResizeHandle;

constexpr int kLeftKey = 1;
constexpr int kRightKey = 2;
constexpr int kUpKey = 3;
constexpr int kDownKey = 4;

// A valid baseline that tests alter one field at a time. The rectangle is 4 wide, so the pointer
// position x = 201 lies inside it without help from the margin, and the value 120 sits 80 above
// the lower limit of 40.
ResizeHandle sample_handle() {
    ResizeHandle h;
    h.id = 0x51D3;
    h.label = "Resize panels";
    h.rect = {200, 100, 204, 300};
    h.value = 120;
    h.range = std::pair{40.0F, 300.0F};
    h.axis = SplitAxis::Horizontal;
    h.hover_color = {1, 2, 3, 255};
    h.active_color = {4, 5, 6, 255};
    h.focus_color = {7, 8, 9, 255};
    h.margin = 3;
    h.step = 8;
    return h;
}

// Runs frames against one handle: the pointer at `mouse`, keys held down,
// requests queued; gives the delta of the last frame.
class HandleFrames {
public:
    explicit HandleFrames(ResizeHandle handle) : handle_(std::move(handle)) {
        frame({0, 0}, false);  // the window exists from now on, so it can be hovered
    }

    // Pointer and keys are written before the frame begins, because Dear ImGui derives clicks and
    // key presses when a frame starts. Requests and focus need the open frame, and come before
    // `show` so that the handle can react in that same frame.
    ResizeHandle::Shown frame(ImVec2 mouse, bool button, std::vector<int> keys = {}, std::vector<Request> requests = {},
                              bool focus = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = button;
        // Releases whatever the previous call held, so `keys` is the complete set for this frame.
        for (int k : {kLeftKey, kRightKey, kUpKey, kDownKey}) io.KeysDown[k] = false;
        for (int k : keys) io.KeysDown[k] = true;
        gui_.begin_frame();
        for (const Request& r : requests) tovel_ui::access::request(gui_.get(), r);
        if (focus) ImGui::SetFocusID(handle_.id, ImGui::GetCurrentWindow());
        const auto shown = handle_.show(gui_.get());
        gui_.end_frame();
        return shown;
    }

    GuiContext& gui() { return gui_; }

private:
    GuiContext gui_;
    ResizeHandle handle_;
};

TEST(ResizeHandle, DragsKeysAndRequestsMoveTheDivider) {
    HandleFrames frames(sample_handle());
    const ImVec2 on{201, 150};
    EXPECT_TRUE(frames.frame(on, false).response.hovered);
    // The frame of the press already counts as dragged, though the pointer has not moved yet.
    const auto pressed = frames.frame(on, true);
    EXPECT_TRUE(pressed.response.drag_started);
    EXPECT_TRUE(pressed.response.dragged);
    const auto dragged = frames.frame({on.x + 7, on.y}, true);
    EXPECT_EQ(dragged.delta, 7);
    EXPECT_TRUE(dragged.response.changed);
    // Lets go of the button, so the deltas below come from keys and requests alone.
    frames.frame({on.x + 7, on.y}, false);

    // The drag gave it keyboard focus: its own arrows move it, the others do not.
    const ImVec2 away{600, 500};
    EXPECT_EQ(frames.frame(away, false, {kRightKey}).delta, 8);
    // A frame without keys ends the press, so the next arrow counts as a new one.
    EXPECT_EQ(frames.frame(away, false, {}).delta, 0);
    EXPECT_EQ(frames.frame(away, false, {kLeftKey}).delta, -8);
    EXPECT_EQ(frames.frame(away, false, {}).delta, 0);
    const auto vertical_keys = frames.frame(away, false, {kUpKey, kDownKey});
    EXPECT_EQ(vertical_keys.delta, 0);
    EXPECT_FALSE(vertical_keys.response.changed);

    const std::uint32_t id = sample_handle().id;
    // The value stays 120 throughout, so every delta is measured from there: 10 is held to the
    // lower limit 40, and 40 - 120 = -80.
    EXPECT_EQ(frames.frame(away, false, {}, {{id, Act::SetValue, 10.0}}).delta, -80);
    // Steps requested in one frame add up: 2 * 8 = 16.
    EXPECT_EQ(frames.frame(away, false, {}, {{id, Act::Increment, {}}, {id, Act::Increment, {}}}).delta, 16);
    // The increment is addressed to another id, so only the decrement counts.
    EXPECT_EQ(frames.frame(away, false, {}, {{id, Act::Decrement, {}}, {id + 1, Act::Increment, {}}}).delta, -8);
    EXPECT_EQ(frames.frame(away, false, {}, {{id, Act::SetValue, std::nan("")}}).delta, 0);

    const auto described = tovel_ui::access::described(frames.gui().get());
    ASSERT_EQ(described.size(), 1U);
    EXPECT_EQ(described[0].role, Role::Slider);
    EXPECT_EQ(described[0].label, "Resize panels");
    EXPECT_EQ(described[0].value, 120.0);
}

TEST(ResizeHandle, AnInvalidHandleIgnoresEverything) {
    const struct {
        const char* name;
        void (*spoil)(ResizeHandle&);
    } cases[] = {
        {"margin 5000", [](ResizeHandle& h) { h.margin = 5000; }},
        {"step 0", [](ResizeHandle& h) { h.step = 0; }},
        {"a reversed range", [](ResizeHandle& h) { h.range = std::pair{300.0F, 40.0F}; }},
        {"a rect that is not finite", [](ResizeHandle& h) { h.rect.max_y = std::numeric_limits<float>::infinity(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResizeHandle h = sample_handle();
        c.spoil(h);
        HandleFrames frames(h);
        const ImVec2 on{201, 150};
        float total = 0;
        total += frames.frame(on, false).delta;
        total += frames.frame(on, true).delta;
        total += frames.frame({on.x + 9, on.y}, true).delta;
        // Focus is forced here, so that keys are not ignored merely for lack of it.
        total += frames.frame(on, false, {kLeftKey}, {{h.id, Act::Increment, {}}}, true).delta;
        total += frames.frame(on, false, {}, {{h.id, Act::SetValue, 10.0}}, true).delta;
        EXPECT_EQ(total, 0);
        const auto described = tovel_ui::access::described(frames.gui().get());
        ASSERT_EQ(described.size(), 1U);
        // An invalid handle is still described, but as a plain control instead of a slider.
        EXPECT_EQ(described[0].role, Role::Control);
    }
}

TEST(ResizeHandle, ASetValueWithoutRangeIsIgnored) {
    ResizeHandle h = sample_handle();
    h.range.reset();
    HandleFrames frames(h);
    EXPECT_EQ(frames.frame({600, 500}, false, {}, {{h.id, Act::SetValue, 10.0}}).delta, 0);
    EXPECT_EQ(tovel_ui::access::described(frames.gui().get()).at(0).role, Role::Control);
}

TEST(TabWidget, DescribesPaintsAndOutlinesOnlyRoomyFocusedTabs) {
    GuiContext gui;
    gui.begin_frame();
    gui.end_frame();

    tovel_ui::tabs::Tab tab;
    tab.id = 0x7AB;
    tab.label = "Layers";
    tab.selected = true;
    tab.sense = {true, false, true};
    tab.focus_stroke = tovel_ui::Stroke{1, {10, 20, 30, 255}};

    // Vertices the tab adds to the window's draw list beyond its painting.
    const auto outline_vertices = [&](tovel_ui::layout::geometry::Rect rect, bool focused, bool& painted) {
        gui.begin_frame();
        // Focus on a different id stands for the unfocused case.
        ImGui::SetFocusID(focused ? tab.id : tab.id + 1, ImGui::GetCurrentWindow());
        // Counted inside the frame, since the draw list starts afresh with each one. The paint
        // callback draws nothing, so any growth comes from the tab itself.
        const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        painted = false;
        tab.show_at(gui.get(), rect, [&](const tovel_ui::Response&, const tovel_ui::layout::geometry::Rect&) {
            painted = true;
        });
        const int added = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
        gui.end_frame();
        return added;
    };
    bool painted = false;
    EXPECT_GT(outline_vertices({10, 10, 90, 34}, true, painted), 0);
    EXPECT_TRUE(painted);
    EXPECT_EQ(outline_vertices({10, 10, 90, 14}, true, painted), 0) << "4 tall: no room for an outline";
    EXPECT_EQ(outline_vertices({10, 10, 90, 34}, false, painted), 0);
    const auto described = tovel_ui::access::described(gui.get());
    // Three frames have shown the tab, yet there is one entry: descriptions do not pile up across
    // frames. The last frame was unfocused, so being described does not depend on focus.
    ASSERT_EQ(described.size(), 1U);
    EXPECT_EQ(described[0].role, Role::Tab);
    EXPECT_EQ(described[0].label, "Layers");
    EXPECT_EQ(described[0].selected, true);

    EXPECT_EQ(outline_vertices({10, 10, 2e6F, 34}, true, painted), 0);
    EXPECT_FALSE(painted) << "a rect beyond the limits is neither painted nor described";
    EXPECT_TRUE(tovel_ui::access::described(gui.get()).empty());
}

}  // namespace
}  // namespace tovel_ui_test
