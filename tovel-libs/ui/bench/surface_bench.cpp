// The docking surface's frame cost, in a Dear ImGui context without a window
// (font atlas built, no GL): the application's 39 panels in six docked groups
// (one a stack) and three floating windows, with bodies that name their panel.
//   one frame ≤ 1 ms; one frame while a panel is dragged (drop targets
//   resolved and the preview painted every frame) ≤ 1.5 ms
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cfloat>

#include "tovel-libs/ui/docking/surface.hpp"
#include "tovel-libs/ui/tests/layouts.hpp"

namespace {

using namespace tovel_ui_test;
namespace surface = tovel_ui::docking::surface;

class NamingBodies : public surface::DockContent {
public:
    void body(ImGuiContext*, const PanelId& panel) override { ImGui::TextUnformatted(panel.c_str()); }
};

class HeadlessSurface {
public:
    HeadlessSurface() : context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1600, 1000);
        io.DeltaTime = 1.0F / 60.0F;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
        area_.id = "velmora-panel-docking";
        style_ = surface::DockStyle::from_ui(context_);
    }
    ~HeadlessSurface() { ImGui::DestroyContext(context_); }
    HeadlessSurface(const HeadlessSurface&) = delete;
    HeadlessSurface& operator=(const HeadlessSurface&) = delete;

    // One frame with the pointer at `mouse`; the number of actions it asked for.
    std::size_t frame(ImVec2 mouse, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 1000));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
        const surface::DockOutput out = area_.show_customized(
            context_, layout_, style_, [](const PanelId& p) { return p; },
            [](const PanelId&) { return Permissions{}; }, [](const PanelId&) { return surface::PanelLimits{}; },
            bodies_);
        ImGui::End();
        ImGui::Render();
        return out.actions.size();
    }

    void start_drag() {
        ImGui::GetIO().MousePos = ImVec2(30, 13);
        surface::begin_drag(context_, area_.id, "panel0", {0, 0, 240, 400});
    }
    ImGuiContext* context() const { return context_; }

private:
    ImGuiContext* context_;
    surface::DockArea area_;
    surface::DockStyle style_;
    Zavedu layout_ = application_like_layout();
    NamingBodies bodies_;
};

void BM_SurfaceFrame(benchmark::State& state) {
    HeadlessSurface dock;
    for (int i = 0; i < 3; ++i) dock.frame(ImVec2(-FLT_MAX, -FLT_MAX), false);  // the windows exist
    for (auto _ : state) benchmark::DoNotOptimize(dock.frame(ImVec2(600, 500), false));
}
BENCHMARK(BM_SurfaceFrame)->Unit(benchmark::kMillisecond);

void BM_SurfaceFrameWhileDragging(benchmark::State& state) {
    HeadlessSurface dock;
    for (int i = 0; i < 3; ++i) dock.frame(ImVec2(-FLT_MAX, -FLT_MAX), false);
    dock.start_drag();
    float x = 100;
    for (auto _ : state) {
        // The pointer wanders over the tree and the windows; the button stays down.
        x = x > 1100 ? 100 : x + 7;
        benchmark::DoNotOptimize(dock.frame(ImVec2(x, 300 + x / 4), true));
    }
    if (!surface::current_drag(dock.context(), "velmora-panel-docking")) state.SkipWithError("the drag ended");
}
BENCHMARK(BM_SurfaceFrameWhileDragging)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
