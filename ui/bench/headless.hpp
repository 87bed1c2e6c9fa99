// What the interface benchmarks share: a Dear ImGui context without a window,
// 1440 × 900 points at 60 frames a second, and the start of a frame with the
// interface fonts' atlas built as the window would build it.
#pragma once

#include <imgui.h>

#include "ui/kit/fonts.hpp"

namespace ui_bench {

// A new context, made current.
inline ImGuiContext* headless_context() {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1440, 900);
    io.DeltaTime = 1.0F / 60;
    return context;
}

// Rebuilds the font atlas when due, builds its pixels and starts the frame.
inline void new_frame(ImGuiContext* context) {
    velmora_ui::kit::prepare_frame(context, 1.0F);
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
}

}  // namespace ui_bench
