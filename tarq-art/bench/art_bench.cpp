// Processor time of the art painters per frame: the splash in a 1440 × 900
// window, the About banner at its own size (520 × 150), and a banner large
// enough for the largest star lattice (65 × 65). The window's renderer draws
// the recorded triangles afterwards; this measures what the frame costs
// before that. Goal: at most 2 ms per frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "fonts/embedded.hpp"
#include "tarq-art/header.hpp"
#include "ui-kit/fonts.hpp"

namespace {

// A window-less context with the interface face, in a frame.
struct ArtBenchContext {
    ImGuiContext* context = ImGui::CreateContext();
    ArtBenchContext() {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1440, 900);
        io.DeltaTime = 1.0F / 60;
        auto definitions = velmora_ui::kit::FontDefinitions::defaults();
        for (const auto& file : velmora_fonts::embedded::document_files()) {
            if (file.family != "Source Sans 3" || file.style != "Regular") continue;
            velmora_ui::kit::FontData ui;
            ui.blob.bytes = file.bytes;
            definitions.font_data["ui"] = ui;
            auto& proportional = definitions.families[velmora_ui::kit::Family::proportional()];
            proportional.insert(proportional.begin(), "ui");
        }
        velmora_ui::kit::set_font_definitions(context, std::move(definitions));
        ImGui::StyleColorsDark();
        velmora_ui::kit::prepare_frame(context, 1.0F);
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
    }
    ~ArtBenchContext() {
        ImGui::End();
        ImGui::EndFrame();
        ImGui::DestroyContext(context);
    }
};

ArtBenchContext& art_bench_context() {
    static ArtBenchContext state;
    return state;
}

// A fresh draw list per frame, as the window gives one.
struct ArtBenchList {
    ImDrawList list{ImGui::GetDrawListSharedData()};
    void reset() {
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    }
};

void BM_SplashFrame(benchmark::State& state) {
    art_bench_context();
    const tarq_art::SplashArt art(tarq_art::marks::saldine());
    ArtBenchList draw;
    double t = 0;
    for (auto _ : state) {
        draw.reset();
        tarq_splash::ArtPaint paint{"Ambrel Zavedu", {0, 0, 1440, 900}, t, 1.4, 1.0F, false};
        benchmark::DoNotOptimize(art.paint(draw.list, paint));
        t = t > 1.4 ? 0 : t + 1.0 / 60;
    }
    state.counters["vertices"] = draw.list.VtxBuffer.Size;
}
BENCHMARK(BM_SplashFrame)->Unit(benchmark::kMillisecond);

void banner(benchmark::State& state, float width, float height) {
    art_bench_context();
    const tarq_art::Header header(tarq_art::marks::saldine());
    ArtBenchList draw;
    double t = 2.0;  // complete and turning: the steady state of an open window
    for (auto _ : state) {
        draw.reset();
        header.paint_rect(draw.list, {0, 0, width, height}, false, t);
        t += 1.0 / 30;
    }
    state.counters["vertices"] = draw.list.VtxBuffer.Size;
    state.counters["lattice"] = 2 * tarq_art::lattice_half(width, height) + 1;
}

void BM_AboutBanner(benchmark::State& state) { banner(state, 520, 150); }
BENCHMARK(BM_AboutBanner)->Unit(benchmark::kMillisecond);

void BM_BannerInWindow(benchmark::State& state) { banner(state, 1440, 900); }
BENCHMARK(BM_BannerInWindow)->Unit(benchmark::kMillisecond);

void BM_BannerLargestLattice(benchmark::State& state) { banner(state, 3000, 3000); }
BENCHMARK(BM_BannerLargestLattice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
