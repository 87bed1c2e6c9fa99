// Shared by the library's tests: short builders for docking layouts and a
// Dear ImGui context without a window.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tovel-libs/ui/docking/model.hpp"

namespace tovel_ui_test {

using namespace tovel_ui::docking::model;
using tovel_ui::layout::geometry::FixedFirst;
using tovel_ui::layout::geometry::FixedSecond;
using tovel_ui::layout::geometry::Ratio;

inline Node tabs(std::vector<PanelId> panels, std::size_t active = 0) {
    return Node(node::Tabs{std::move(panels), active});
}

inline Node stack(std::vector<StackEntry> entries) { return Node(node::Stack{std::move(entries)}); }

inline Node hsplit(Node first, Node second, SplitSize size = Ratio{0.5F}) {
    return Node(node::Split{SplitAxis::Horizontal, size, std::move(first), std::move(second)});
}

inline Node vsplit(Node first, Node second, SplitSize size = Ratio{0.5F}) {
    return Node(node::Split{SplitAxis::Vertical, size, std::move(first), std::move(second)});
}

inline Floating window(std::vector<PanelId> panels, std::size_t active = 0, FloatRect rect = {10, 20, 300, 200}) {
    return Floating{std::move(panels), active, rect};
}

inline Zavedu docked(Node root, std::vector<Floating> floating = {}) { return Zavedu{std::move(root), std::move(floating)}; }

inline Placement tab_before(std::optional<PanelId> before = std::nullopt) { return placement::Tab{std::move(before)}; }
inline Placement at_zone(Zone zone) { return placement::Split{zone}; }

// 39 panels "panel0" … "panel38" as an application arranges them: six docked
// groups (one a stack) and three floating windows.
inline Zavedu application_like_layout() {
    const auto ids = [](int from, int count) {
        std::vector<PanelId> out;
        for (int i = from; i < from + count; ++i) out.push_back("panel" + std::to_string(i));
        return out;
    };
    std::vector<StackEntry> entries;
    for (const PanelId& id : ids(25, 5)) entries.push_back({id, id != "panel27", {}});
    Node left = vsplit(tabs(ids(0, 5)), tabs(ids(5, 5), 2), Ratio{0.4F});
    Node middle = vsplit(tabs(ids(10, 5), 4), hsplit(tabs(ids(15, 5)), tabs(ids(20, 5)), FixedFirst{180}));
    Node right = stack(std::move(entries));
    Node root = hsplit(std::move(left), hsplit(std::move(middle), std::move(right), FixedSecond{260}), FixedFirst{240});
    return docked(std::move(root), {window(ids(30, 3), 1, {100, 100, 320, 240}), window(ids(33, 3), 0, {500, 80, 280, 400}),
                                    window(ids(36, 3), 2, {40, 500, 300, 200})});
}

// A Dear ImGui context of its own, made current for the test's life, with the
// arrow keys mapped and a font atlas built so frames can run.
class GuiContext {
public:
    GuiContext() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0F / 60.0F;
        io.KeyMap[ImGuiKey_LeftArrow] = 1;
        io.KeyMap[ImGuiKey_RightArrow] = 2;
        io.KeyMap[ImGuiKey_UpArrow] = 3;
        io.KeyMap[ImGuiKey_DownArrow] = 4;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    }
    ~GuiContext() {
        if (in_frame_) end_frame();
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;

    [[nodiscard]] ImGuiContext* get() const { return context_; }

    // Starts a frame with one window covering the display.
    void begin_frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        in_frame_ = true;
    }
    void end_frame() {
        ImGui::End();
        ImGui::EndFrame();
        in_frame_ = false;
    }

private:
    ImGuiContext* previous_;
    ImGuiContext* context_;
    bool in_frame_ = false;
};

}  // namespace tovel_ui_test
