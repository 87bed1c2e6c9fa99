// Shared by the library's tests: the layout builders and a Dear ImGui context
// without a window.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include "tovel-libs/ui/tests/layouts.hpp"

namespace tovel_ui_test {

// A Dear ImGui context of its own, made current for the test's life, with the
// arrow keys and Escape mapped and a font atlas built so frames can run.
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
        io.KeyMap[ImGuiKey_Escape] = 5;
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
