// Movable modal windows: the placement rules, and a modal dragged on real frames.
#include <imgui.h>
#include <imgui_internal.h>

#include "ui-kit/cursor.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/modal_drag.hpp"

namespace {

namespace modal_drag = velmora_ui::modal_drag;
using velmora_ui::kit::Rect;

constexpr Rect kContent{0, 0, 1000, 800};

TEST(ModalPlacement, ResetWhenReopenedOrResized) {
    modal_drag::Placement p;
    const std::array<float, 2> size{400, 300};
    EXPECT_EQ(modal_drag::settle(p, 5, {}, kContent), (std::array<float, 2>{0, 0}));  // first open
    p.offset = {300, 0};
    p.title_bottom = 30;
    EXPECT_EQ(modal_drag::settle(p, 6, size, kContent), (std::array<float, 2>{300, 0}));
    // Not shown in pass 7: reopened in pass 8, centred again.
    EXPECT_EQ(modal_drag::settle(p, 8, size, kContent), (std::array<float, 2>{0, 0}));
    p.offset = {50, 50};
    EXPECT_EQ(modal_drag::settle(p, 9, size, Rect{0, 0, 1200, 800}), (std::array<float, 2>{0, 0}));
    // The largest pass number does not wrap around.
    p.last_pass = std::numeric_limits<std::uint64_t>::max();
    p.offset = {10, 0};
    EXPECT_EQ(modal_drag::settle(p, std::numeric_limits<std::uint64_t>::max(), size, Rect{0, 0, 1200, 800}),
              (std::array<float, 2>{10, 0}));
}

TEST(ModalPlacement, KeptWithinTheWindow) {
    struct Case {
        std::array<float, 2> size;
        std::array<float, 2> dragged;
        std::array<float, 2> kept;
    };
    // Content 1000 × 800, title strip 30 high. A 400 × 300 modal's natural corner is (300, 250).
    const Case cases[] = {
        {{400, 300}, {5000, 0}, {600, 0}},     // right: 100 points stay inside (left edge at 900)
        {{400, 300}, {-5000, 0}, {-600, 0}},   // left: 100 points stay inside (right edge at 100)
        {{60, 300}, {5000, 0}, {470, 0}},      // narrower than 100: all of it stays
        {{400, 300}, {0, -5000}, {0, -250}},   // up: the top edge stops at the content's top
        {{400, 300}, {0, 5000}, {0, 520}},     // down: the title strip stays above the bottom
        {{400, 300}, {120, -40}, {120, -40}},  // inside: unchanged
    };
    for (const Case& c : cases) {
        modal_drag::Placement p;
        modal_drag::settle(p, 1, {}, kContent);
        p.offset = c.dragged;
        p.title_bottom = 30;
        EXPECT_EQ(modal_drag::settle(p, 2, c.size, kContent), c.kept) << c.dragged[0] << "," << c.dragged[1];
    }
}

TEST(ModalPlacement, StaysWhereItSettledAsItsSizeChanges) {
    using Corner = std::optional<std::array<float, 2>>;
    modal_drag::Placement p;
    EXPECT_EQ(modal_drag::corner(p, {}, kContent), Corner());                  // not measured yet: centred
    EXPECT_EQ(modal_drag::corner(p, {400, 100}, kContent), Corner());          // still finding its size
    EXPECT_EQ(modal_drag::corner(p, {400, 300}, kContent), Corner());
    EXPECT_EQ(modal_drag::corner(p, {400, 300}, kContent), Corner({300, 250}));  // settled: centred once
    // A taller or shorter section keeps the corner; grown past the bottom, it moves up only as far as it must.
    EXPECT_EQ(modal_drag::corner(p, {400, 500}, kContent), Corner({300, 250}));
    EXPECT_EQ(modal_drag::corner(p, {400, 200}, kContent), Corner({300, 250}));
    EXPECT_EQ(modal_drag::corner(p, {400, 700}, kContent), Corner({300, 100}));
    EXPECT_EQ(modal_drag::corner(p, {400, 300}, kContent), Corner({300, 100}));
    // Where the user dragged it stays while the size does; growing keeps the dragged modal whole too.
    p.offset = {550, 0};
    EXPECT_EQ(modal_drag::corner(p, {400, 300}, kContent), Corner({300, 100}));
    EXPECT_EQ(modal_drag::corner(p, {420, 300}, kContent), Corner({30, 100}));
}

TEST(ModalPlacement, KindsKeepSeparateOffsets) {
    EXPECT_NE(modal_drag::placement_id("dialog", "preferences"), modal_drag::placement_id("dialog", "findChange"));
    EXPECT_EQ(modal_drag::placement_id("dialog", "preferences"), modal_drag::placement_id("dialog", "preferences"));
}

// A 300 × 200 modal with a 30-point title strip, frame by frame.
struct ModalFrames : ::testing::Test {
    kit_test::GuiContext gui;
    std::uint32_t id = modal_drag::placement_id("dialog", "preferences");
    ImVec2 position{};

    void SetUp() override { ImGui::GetIO().DisplaySize = ImVec2(1000, 800); }

    // One frame; the modal shown when `open`. Answers the cursor asked for.
    std::optional<velmora_ui::kit::CursorShape> frame(bool open, ImVec2 pointer, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer;
        io.MouseDown[0] = down;
        gui.begin_frame();
        if (open) {
            if (!ImGui::IsPopupOpen("dialog")) ImGui::OpenPopup("dialog");
            modal_drag::modal(gui.get(), "dialog", id);
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            if (ImGui::BeginPopupModal("dialog", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove)) {
                position = ImGui::GetWindowPos();
                modal_drag::title_drag(id, {position.x, position.y, position.x + 300, position.y + 30});
                ImGui::EndPopup();
            }
        } else if (ImGui::BeginPopupModal("dialog")) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        gui.end_frame();
        return velmora_ui::kit::take_cursor(gui.get());
    }
};

TEST_F(ModalFrames, DragCloseReopen) {
    for (int i = 0; i < 3; ++i) frame(true, ImVec2(5, 5), false);
    EXPECT_EQ(position.x, 350);
    EXPECT_EQ(position.y, 300);
    EXPECT_EQ(frame(true, ImVec2(400, 306), false), velmora_ui::kit::CursorShape::Grab);
    frame(true, ImVec2(400, 306), true);
    for (float dx = 50; dx <= 300; dx += 50)
        EXPECT_EQ(frame(true, ImVec2(400 + dx, 306), true), velmora_ui::kit::CursorShape::Grabbing);
    frame(true, ImVec2(700, 306), false);
    frame(true, ImVec2(700, 306), false);
    EXPECT_EQ(position.x, 650);
    // Two passes closed, then open again: centred.
    frame(false, ImVec2(5, 5), false);
    frame(false, ImVec2(5, 5), false);
    for (int i = 0; i < 2; ++i) frame(true, ImVec2(5, 5), false);
    EXPECT_EQ(position.x, 350);
}

}  // namespace
