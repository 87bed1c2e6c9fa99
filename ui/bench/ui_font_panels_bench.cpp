// The font menu, the Glyphs panel and the Styles panel in a headless context
// (atlas built, no GL; uploads get handles but keep no pixels).
// Goals: `font_menu` over every family of the machine at most 1 ms a call;
// an open menu scrolled end to end renders each preview once; the Glyphs
// panel's first frame on Source Serif 4 at most 30 ms and later frames at most
// 1 ms, a 10-letter search typed one letter a frame at most 10 grid renders
// (the bytes of the textures kept are printed); the Paragraph Styles panel
// with 3,000 styles in 100 groups at most 4 ms a frame. Times are the
// thread's CPU time; the Glyphs panel's first frame is also given in
// wall-clock time, its grid being drawn on pool threads too.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui-kit/context.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/glyphs/glyphs.hpp"
#include "ui/panels/styles/styles.hpp"
#include "ui/theme.hpp"

namespace {

// The machine's family count as fontconfig lists it, or -1.
long fc_family_count() {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("fc-list : family | sort -u | wc -l", "r"), pclose);
    if (!pipe) return -1;
    long count = -1;
    if (std::fscanf(pipe.get(), "%ld", &count) != 1) return -1;
    return count;
}

struct FontPanelsBench {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    ui_bench::BenchFrame frame;
    ImGuiContext* context = nullptr;

    FontPanelsBench() {
        context = ui_bench::headless_context();
        velmora_ui::theme::install_fonts(context, "en");
        velmora_ui::theme::apply(context, velmora_ui::theme::Tokens::for_brightness(velmora_ui::theme::Brightness::Dark));
        app.drawing_frame = &frame;
    }
    ~FontPanelsBench() { ImGui::DestroyContext(context); }
    FontPanelsBench(const FontPanelsBench&) = delete;
    FontPanelsBench& operator=(const FontPanelsBench&) = delete;

    // One frame drawing `body` in a 320-point window; its CPU milliseconds.
    template <class Body>
    double frame_ms(Body&& body) {
        const double start = ui_bench::cpu_ms();
        ui_bench::new_frame(context);
        ImGui::SetNextWindowPos(ImVec2(1100, 0));
        ImGui::SetNextWindowSize(ImVec2(340, 900));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
        ImGui::EndFrame();
        frame.now += 1.0 / 60;
        return ui_bench::cpu_ms() - start;
    }
};

void bench_row(const char* what, double value, double limit, const char* unit) {
    std::printf("%-52s %10.3f %10.3f %s %s\n", what, value, limit, unit, value <= limit ? "met" : "MISSED");
}

void font_menu_bench() {
    FontPanelsBench bench;
    const velmora_ui::panels::FontMenuModel model = velmora_ui::panels::font_menu(bench.app);
    const auto& families = *model;
    std::printf("families listed %zu, fc-list families %ld\n", families.size(), fc_family_count());
    constexpr int kCalls = 200;
    const double start = ui_bench::cpu_ms();
    velmora_ui::panels::FontMenuModel again;
    for (int i = 0; i < kCalls; ++i) again = velmora_ui::panels::font_menu(bench.app);
    bench_row("font_menu, every family of the machine", (ui_bench::cpu_ms() - start) / kCalls, 1.0, "ms/call");

    // The menu open, its list scrolled by the wheel from top to bottom and back.
    const std::uint64_t before = velmora_ui::panels::font_preview_renders();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(1200, 200);
    double slowest = 0;
    const int frames = static_cast<int>(families.size()) + 20;
    for (int f = 0; f < frames; ++f) {
        io.MouseWheel = f < frames / 2 ? -1.0F : 1.0F;
        slowest = std::max(slowest, bench.frame_ms([&] {
            (void)velmora_ui::panels::font_menu_body(bench.app, families, "Source Serif 4", 300);
        }));
    }
    io.MouseWheel = 0;
    std::printf("%-52s %10llu for %zu families (%s)\n", "previews rendered, menu scrolled end to end and back",
                static_cast<unsigned long long>(velmora_ui::panels::font_preview_renders() - before), families.size(),
                velmora_ui::panels::font_preview_renders() - before <= families.size() ? "each at most once" : "MISSED");
    std::printf("%-52s %10.3f ms\n", "slowest menu frame while scrolling", slowest);
}

void glyphs_bench() {
    FontPanelsBench bench;
    const auto show = [&] { velmora_ui::panels::glyphs::show(bench.app); };
    const std::uint64_t renders = velmora_ui::panels::glyphs::grid_renders();
    const std::uint64_t bytes = velmora_ui::panels::glyphs::grid_texture_bytes();
    // The application builds the font atlas before any panel is drawn: an
    // empty frame builds it here, outside the panel's first frame.
    (void)bench.frame_ms([] {});
    const auto first_start = std::chrono::steady_clock::now();
    bench_row("Glyphs panel, first frame (Source Serif 4 grid)", bench.frame_ms(show), 30.0, "ms");
    bench_row("  the same, wall clock",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first_start).count(), 30.0,
              "ms");
    constexpr int kFrames = 200;
    double total = 0;
    for (int f = 0; f < kFrames; ++f) total += bench.frame_ms(show);
    bench_row("Glyphs panel, later frames", total / kFrames, 1.0, "ms/frame");

    // A 10-letter search typed one letter a frame.
    constexpr std::string_view kSearch = "glyphsarea";
    for (std::size_t typed = 1; typed <= kSearch.size(); ++typed) {
        auto& state = velmora_ui::kit::context_value<velmora_ui::panels::glyphs::State>(bench.context, "glyphs_panel");
        state.search = std::string(kSearch.substr(0, typed));
        (void)bench.frame_ms(show);
    }
    const std::uint64_t search_renders = velmora_ui::panels::glyphs::grid_renders() - renders - 1;
    bench_row("grid renders, 10-letter search", static_cast<double>(search_renders), 10.0, "renders");
    std::printf("%-52s %10llu bytes\n", "grid texture bytes held after the search",
                static_cast<unsigned long long>(velmora_ui::panels::glyphs::grid_texture_bytes() - bytes));
}

void styles_bench() {
    FontPanelsBench bench;
    if (!bench.app.run("file.new", base::json::Object{{"pages", 1}})) {
        std::fprintf(stderr, "no document\n");
        return;
    }
    auto& doc = bench.app.session.active_doc()->doc.make_mut();
    auto& styles = doc.styles.make_mut();
    for (int i = 0; i < 3000; ++i)
        styles.paragraph.push_back({.name = "Group " + std::to_string(i % 100) + "/Style " + std::to_string(i)});
    const auto show = [&] { velmora_ui::panels::styles::list(bench.app, true); };
    for (int warm = 0; warm < 5; ++warm) (void)bench.frame_ms(show);
    constexpr int kFrames = 100;
    double total = 0;
    for (int f = 0; f < kFrames; ++f) total += bench.frame_ms(show);
    bench_row("Paragraph Styles, 3,000 styles in 100 groups", total / kFrames, 4.0, "ms/frame");
}

}  // namespace

int main() {
    std::printf("%-52s %10s %10s\n", "case", "measured", "limit");
    font_menu_bench();
    glyphs_bench();
    styles_bench();
    return 0;
}
