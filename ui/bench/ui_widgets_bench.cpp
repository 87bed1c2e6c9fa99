// Interface widgets: every catalogue icon painted into 24-point squares, and a
// panel of 60 numeric fields and 40 shared widgets, in a headless context
// (atlas built, no GL).
// Goals: the 200 icons at most 1 ms a frame; the panel at most 2 ms a frame,
// allocating only the texts and shapes it paints. Times are the thread's CPU time.
#include <imgui.h>

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ui-kit/fonts.hpp"
#include "ui/bench/headless.hpp"
#include "ui/icons.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace {

// Counts calls of the replaced global operator new at the end of this file. The benches read it
// before and after the timed part and add the difference, so set-up and frame handling stay out.
// Relaxed order is enough, as no other data is handed over through it.
std::atomic<std::uint64_t> g_widget_allocations{0};
std::atomic<std::uint64_t> g_widget_imgui_allocations{0};

// Dear ImGui's memory comes straight from malloc, past the replaced operator new, so one
// allocation never lands in both counters.
void* widget_bench_alloc(std::size_t size, void*) {
    g_widget_imgui_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void widget_bench_free(void* p, void*) { std::free(p); }

struct WidgetBenchContext {
    ImGuiContext* context = nullptr;
    WidgetBenchContext() {
        // Has to come before CreateContext: the context is itself allocated through these
        // functions, and its blocks must be freed by the matching one.
        ImGui::SetAllocatorFunctions(widget_bench_alloc, widget_bench_free);
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a settings file, window state from an earlier run can't change what is measured.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1440, 900);
        io.DeltaTime = 1.0F / 60;
        velmora_ui::theme::install_fonts(context, "en");
        velmora_ui::theme::apply(context, velmora_ui::theme::Tokens::for_brightness(velmora_ui::theme::Brightness::Dark));
    }
    ~WidgetBenchContext() { ImGui::DestroyContext(context); }
    void begin() {
        ui_bench::new_frame(context);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1440, 900));
        ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
    }
    // EndFrame closes the frame without Render, so no draw data is put together. Shapes are
    // counted from the window's draw list before this call.
    void end() {
        ImGui::End();
        ImGui::EndFrame();
    }
};

void bench_icons() {
    WidgetBenchContext gui;
    const auto names = velmora_ui::icons::catalogue();
    const velmora_ui::kit::Color32 colour{200, 200, 200, 255};
    const auto paint_all = [&] {
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Forty icons a row, 30 points apart, which leaves 6 points between the 24-point
            // squares. Icon 41 is in column 1 of row 1, at x = 40, y = 40.
            const float x = 10 + static_cast<float>(i % 40) * 30;
            const float y = 10 + static_cast<float>(i / 40) * 30;
            velmora_ui::icons::paint(draw, {x, y, x + 24, y + 24}, names[i], colour);
        }
    };
    // Untimed frames first, so that buffers which keep their capacity from frame to frame have
    // grown before the counting starts.
    for (int warmup = 0; warmup < 3; ++warmup) {
        gui.begin();
        paint_all();
        gui.end();
    }
    const int frames = 200;
    double total = 0;
    std::size_t vertices = 0;
    std::size_t indices = 0;
    std::uint64_t allocations = 0;
    for (int f = 0; f < frames; ++f) {
        gui.begin();
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        // Taken after begin, so that what the window itself has drawn is not counted as icons.
        const int v0 = draw.VtxBuffer.Size;
        const int i0 = draw.IdxBuffer.Size;
        const std::uint64_t a0 = g_widget_allocations.load();
        const double start = ui_bench::cpu_ms();
        paint_all();
        total += ui_bench::cpu_ms() - start;
        allocations += g_widget_allocations.load() - a0;
        // Overwritten each frame, unlike the time and the allocations, which add up: the table
        // shows the shapes of the last frame.
        vertices = static_cast<std::size_t>(draw.VtxBuffer.Size - v0);
        indices = static_cast<std::size_t>(draw.IdxBuffer.Size - i0);
        gui.end();
    }
    std::printf("%-28s %10s %10s %10s %12s\n", "icons", "ms/frame", "vertices", "indices", "allocs/frame");
    std::printf("%-28s %10.3f %10zu %10zu %12.1f\n", "200 names, 24-pt squares", total / frames, vertices, indices,
                static_cast<double>(allocations) / frames);
}

void bench_panel() {
    WidgetBenchContext gui;
    std::vector<velmora_ui::widgets::NumField> fields(60);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto& field = fields[i];
        field.salt = "f" + std::to_string(i);
        field.value = 12.5 + static_cast<double>(i);
        field.width = 90;
        // The remainders mix the variants: field 0 has spin, a measure and presets, field 7 has
        // none of them.
        field.spin = i % 2 == 0;
        field.kind = i % 3 == 0 ? velmora_ui::widgets::NumKind::measure(velmora_geom::units::Unit::millimeters)
                                : velmora_ui::widgets::NumKind::plain(" pt", 2);
        if (i % 5 == 0) field.presets = {6, 8, 10, 12, 14};
    }
    const std::vector<std::string> segments{"Left", "Centre", "Right"};
    bool flag = true;
    const auto draw_panel = [&] {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i % 10 != 0) ImGui::SameLine();
            if (i % 10 == 0 && i > 0) ImGui::NewLine();
            (void)fields[i].show_or_clear();
        }
        // Eight rounds of five widgets make the 40 of the printed label. The labels repeat in each
        // round, so PushID is what keeps their ids apart.
        for (int i = 0; i < 8; ++i) {
            ImGui::PushID(i);
            velmora_ui::widgets::section("Section");
            velmora_ui::widgets::checkbox(flag, "Hyphenate");
            velmora_ui::widgets::segmented(segments, 1, 120);
            velmora_ui::widgets::icon_toggle_sized("tool-pen", i % 2 == 0, "Pen", 24);
            velmora_ui::widgets::swatch_chip({velmora_ui::kit::Color32{200, 30, 30, 255}, std::nullopt}, 16);
            ImGui::PopID();
        }
    };
    for (int warmup = 0; warmup < 5; ++warmup) {
        gui.begin();
        draw_panel();
        gui.end();
    }
    const int frames = 100;
    double total = 0;
    std::uint64_t allocations = 0;
    std::uint64_t imgui_allocations = 0;
    for (int f = 0; f < frames; ++f) {
        gui.begin();
        const std::uint64_t a0 = g_widget_allocations.load();
        const std::uint64_t g0 = g_widget_imgui_allocations.load();
        const double start = ui_bench::cpu_ms();
        draw_panel();
        total += ui_bench::cpu_ms() - start;
        allocations += g_widget_allocations.load() - a0;
        imgui_allocations += g_widget_imgui_allocations.load() - g0;
        gui.end();
    }
    std::printf("\n%-28s %10s %14s %16s\n", "panel", "ms/frame", "C++ allocs", "toolkit allocs");
    std::printf("%-28s %10.3f %14.1f %16.1f\n", "60 fields + 40 widgets", total / frames,
                static_cast<double>(allocations) / frames, static_cast<double>(imgui_allocations) / frames);
}

}  // namespace

// Replaces the global operator for the whole program; the standard operator new[] calls it too, so
// arrays are counted. A size of 0 asks for one byte, because malloc(0) may return null, which
// would be taken for failure here.
void* operator new(std::size_t size) {
    g_widget_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both forms have to end in free, since the memory comes from malloc; the sized form has no use
// for the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The exit status is 0 whatever the figures are; the result is in the printed tables.
int main() {
    bench_icons();
    bench_panel();
    return 0;
}
