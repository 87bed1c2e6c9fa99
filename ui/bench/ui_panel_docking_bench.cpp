// The panel docking per call and per frame: a panel command on a layout of
// all 39 panels (copy, apply, store, JSON result; goal 50 µs over 10,000
// random ones), the docking area with 39 panels docked and titled bodies
// (goal 1.5 ms a frame), and the older dock (goal 0.5 ms a frame).
// Times are the thread's CPU time.
#include <time.h>

#include <cstdio>
#include <random>

#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/dock.hpp"
#include "ui/panel_docking.hpp"
#include "ui/panel_docking_area.hpp"

namespace {

double docking_bench_now_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

namespace docking = velmora_ui::panel_docking;
using base::json::Object;

// Every panel docked, in six groups beside the three fixed tabs.
void docking_bench_all_docked(velmora_ui::VelmoraApp& app) {
    const char* zones[] = {"left", "bottom", "right", "top", "bottom"};
    for (std::size_t i = 3; i < docking::PANELS.size(); ++i) {
        const std::string id(docking::PANELS[i].id);
        (void)docking::command(app, "window.panel.activate", Object{{"panel", id}});
        if (i % 7 == 0) {
            (void)docking::command(app, "window.panel.move",
                                   Object{{"panel", id}, {"anchor", "properties"}, {"zone", zones[(i / 7) % 5]}});
        }
    }
}

// One frame of a window over the whole display with `draw` inside it.
template <class Draw>
double docking_bench_frame(ImGuiContext* context, Draw draw) {
    ui_bench::new_frame(context);
    const double start = docking_bench_now_ms();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
    velmora_ui::UiRegion region{velmora_ui::WindowRect{0, 0, 1440, 900}};
    draw(region);
    ImGui::End();
    ImGui::Render();
    return docking_bench_now_ms() - start;
}

}  // namespace

int main() {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    docking_bench_all_docked(app);

    const char* actions[] = {"window.panel.activate", "window.panel.float", "window.panel.dock", "window.panel.close"};
    std::mt19937 random(82);
    const int calls = 10'000;
    int failed = 0;
    const double start = docking_bench_now_ms();
    for (int i = 0; i < calls; ++i) {
        const std::string id(docking::PANELS[random() % docking::PANELS.size()].id);
        auto outcome = docking::command(app, actions[random() % 4], Object{{"panel", id}});
        failed += outcome && !*outcome ? 1 : 0;
    }
    const double command_us = (docking_bench_now_ms() - start) * 1e3 / calls;

    docking_bench_all_docked(app);
    for (std::size_t i = 0; i < docking::PANELS.size(); ++i)
        (void)docking::command(app, "window.panel.dock", Object{{"panel", std::string(docking::PANELS[i].id)}});
    const int frames = 200;
    double area_ms = 0;
    for (int f = 0; f < frames + 2; ++f) {
        const double ms = docking_bench_frame(context, [&](velmora_ui::UiRegion& region) {
            (void)docking::show(app, region);
        });
        if (f >= 2) area_ms += ms;
    }
    area_ms /= frames;

    velmora_ui::VelmoraApp older{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    double older_ms = 0;
    for (int f = 0; f < frames + 2; ++f) {
        const double ms = docking_bench_frame(context, [&](velmora_ui::UiRegion& region) {
            velmora_ui::dock::show(older, region);
        });
        if (f >= 2) older_ms += ms;
    }
    older_ms /= frames;

    std::printf("%-34s %10.1f us  (goal 50)   %d refused\n", "panel command, 39 panels", command_us, failed);
    std::printf("%-34s %10.3f ms  (goal 1.5)\n", "docking area, 39 panels docked", area_ms);
    std::printf("%-34s %10.3f ms  (goal 0.5)\n", "older dock", older_ms);
    ImGui::DestroyContext(context);
    return 0;
}
