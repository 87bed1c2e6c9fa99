// What the interface benchmarks share: a Dear ImGui context without a window,
// 1440 × 900 points at 60 frames a second, and the start of a frame with the
// interface fonts' atlas built as the window would build it.
#pragma once

#include <imgui.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/json/parse.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/frame.hpp"
#include "ui-kit/input.hpp"
#include "ui/app.hpp"

namespace ui_bench {

// The calling thread's CPU time in milliseconds.
inline double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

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

// The JSON value of `text`, or null when it does not parse.
inline base::json::Value json(std::string_view text) {
    auto value = base::json::parse(text);
    return value ? std::move(*value) : base::json::Value();
}

// Runs a command through the application; false, with its error on stderr, when it fails.
inline bool ran(velmora_ui::VelmoraApp& app, std::string_view name, base::json::Value params) {
    auto outcome = app.run(name, std::move(params));
    if (!outcome) std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), outcome.error().c_str());
    return outcome.has_value();
}

// The mean CPU time of `frames` frames (after two that settle) that draw
// `body` in a window 320 points wide at the window's right edge, as a docked
// panel is drawn; `change` runs untimed before each frame.
template <class Change, class Body>
double panel_frame_after_ms(ImGuiContext* context, int frames, Change change, Body body) {
    double total = 0;
    for (int f = 0; f < frames + 2; ++f) {
        change();
        new_frame(context);
        const double start = cpu_ms();
        ImGui::SetNextWindowPos(ImVec2(1100, 0));
        ImGui::SetNextWindowSize(ImVec2(320, 900));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
        ImGui::Render();
        if (f >= 2) total += cpu_ms() - start;
    }
    return total / frames;
}

// The same without a change between frames.
template <class Body>
double panel_frame_ms(ImGuiContext* context, int frames, Body body) {
    return panel_frame_after_ms(context, frames, [] {}, body);
}

// A frame without a window: its clock and input are what the benchmark puts
// in them; it keeps no pixels, and every upload gets a handle.
class BenchFrame final : public velmora_ui::Frame {
public:
    double now = 0;
    std::vector<velmora_ui::InputEvent> input;

    [[nodiscard]] double time() const override { return now; }
    void request_repaint_after(std::chrono::milliseconds) override {}
    [[nodiscard]] bool close_requested() const override { return false; }
    void close() override {}
    std::shared_ptr<velmora_ui::Repainter> repainter() override { return nullptr; }
    [[nodiscard]] std::vector<velmora_ui::InputEvent> events() const override { return input; }
    std::uintptr_t upload_rgba(std::uint64_t id, std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) override {
        return static_cast<std::uintptr_t>(0x1000 + id);
    }
};

}  // namespace ui_bench
