// The window chrome in a headless context (atlas built, no GL):
//   - one frame of every bar (application bar with its menus, document tabs,
//     status bar, Tools panel with the proxy) with a document open and the
//     View menu open, its entries parsed and their states asked: at most 2 ms;
//   - the start screen with its 11 preset cards and the community card: at
//     most 1 ms a frame.
// Times are the thread's CPU time; each row gives the mean and the limit.
#include <imgui.h>

#include <time.h>

#include <cstdio>

#include "engine/cmd/registry.hpp"
#include "ui-kit/probe.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/chrome.hpp"
#include "ui/toolbar/tools_panel.hpp"

namespace {

void chrome_bench_row(const char* what, double ms, double limit) { std::printf("%-52s %10.3f %10.3f\n", what, ms, limit); }

struct ChromeBench {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    velmora_ui::kit::probe::Record drawn;

    ~ChromeBench() {
        velmora_ui::kit::probe::install(nullptr);
        ImGui::DestroyContext(context);
    }

    // One frame of the chrome alone, or of the start screen alone; its milliseconds.
    double frame(bool start_screen) {
        drawn.clear();
        ui_bench::new_frame(context);
        const double started = ui_bench::cpu_ms();
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->WorkPos);
        ImGui::SetNextWindowSize(viewport->WorkSize);
        ImGui::Begin("##chrome-bench", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus |
                         ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
        velmora_ui::UiRegion region{{0, 0, viewport->WorkSize.x, viewport->WorkSize.y}};
        if (start_screen) {
            velmora_ui::chrome::start_screen(app, region.available);
        } else {
            velmora_ui::chrome::app_bar(app, region);
            velmora_ui::chrome::status_bar(app, region);
            velmora_ui::toolbar::show(app, region);
            velmora_ui::WindowRect area = region.available;
            velmora_ui::chrome::doc_tabs(app, area);
        }
        ImGui::End();
        const double spent = ui_bench::cpu_ms() - started;
        ImGui::Render();
        return spent;
    }

    double mean_of(int frames, bool start_screen) {
        double total = 0;
        for (int i = 0; i < frames; ++i) total += frame(start_screen);
        return total / frames;
    }

    // Presses and releases the primary button over an item of the last frame.
    void click(const char* id) {
        const velmora_ui::kit::probe::Item* item = drawn.find(id);
        if (item == nullptr) return;
        ImGui::GetIO().MousePos = ImVec2((item->rect.min_x + item->rect.max_x) / 2, (item->rect.min_y + item->rect.max_y) / 2);
        (void)frame(false);
        ImGui::GetIO().MouseDown[0] = true;
        (void)frame(false);
        ImGui::GetIO().MouseDown[0] = false;
        (void)frame(false);
        (void)frame(false);
    }
};

}  // namespace

int main() {
    std::printf("%-52s %10s %10s\n", "case", "mean ms", "limit ms");
    {
        ChromeBench bench;
        (void)bench.mean_of(5, true);
        chrome_bench_row("start screen, 11 cards and the community card", bench.mean_of(500, true), 1.0);
    }
    {
        ChromeBench bench;
        auto made = bench.app.run("file.new", base::json::Object{{"preset", "A4"}});
        if (!made) std::fprintf(stderr, "file.new: %s\n", made.error().c_str());
        velmora_ui::kit::probe::install(&bench.drawn);
        (void)bench.mean_of(5, false);
        bench.click("View");
        const bool open = bench.drawn.find("Show/Hide Rulers") != nullptr;
        velmora_ui::kit::probe::install(nullptr);
        (void)bench.mean_of(5, false);
        chrome_bench_row("all chrome, a document and the View menu open", bench.mean_of(500, false), 2.0);
        velmora_ui::kit::probe::install(&bench.drawn);
        (void)bench.frame(false);
        std::printf("(the View menu was open: %s, and stayed open: %s)\n", open ? "yes" : "no",
                    bench.drawn.find("Show/Hide Rulers") != nullptr ? "yes" : "no");
    }
    return 0;
}
