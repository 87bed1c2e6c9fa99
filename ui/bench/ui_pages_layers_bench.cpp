// The Pages and Layers panels per frame. Pages: the first fill of 100
// thumbnails (every row in view) against pdftoppm drawing the same
// document's PDF 37 pixels tall, run right after (goal: at most 1.5 × the
// peer's time), and the frame after typing one character in that document
// with the panel showing 10 rows (goal 16 ms). Layers: 300 frames threading
// one 2 MB story, one layer expanded (goal 4 ms a frame).
// The story's composition, which the canvas pays for in the same window frame,
// is timed on its own line. Thumbnail and peer times are wall-clock; frame
// times are the thread's CPU time.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "doc/document/build.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "pdf/command.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/compositions.hpp"
#include "ui/panels/layers/layers.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/panels/pages/thumbs.hpp"

namespace {

using base::json::Object;

double pages_bench_wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Opens a document of `pages` pages, one text frame each, all threading the
// primary story, which then holds `bytes` of running text.
void pages_bench_open(velmora_ui::VelmoraApp& app, std::uint64_t pages, std::size_t bytes) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.primary_text_frame = true;
    auto made = velmora_doc::Document::make(params);
    if (!made) std::abort();
    const std::uint64_t story = made->settings->primary_story.value_or(0);
    app.session.add_document(velmora_engine::DocState(std::move(*made)));
    app.session.set_active(app.session.docs.size() - 1);
    static constexpr std::string_view kWords =
        "The quick brown fox jumps over the lazy dog while seven wizards quietly pack boxes of liquor jugs. ";
    std::string text;
    text.reserve(bytes + kWords.size());
    while (text.size() < bytes) text += kWords;
    if (!app.run("text.select", Object{{"story", story}, {"anchor", 0}, {"focus", 0}}) ||
        !app.run("text.insert", Object{{"text", text}, {"raw", true}}))
        std::abort();
}

// One frame of a window of `height` points holding `draw`.
template <class Draw>
double pages_bench_frame(ImGuiContext* context, float height, Draw draw) {
    ui_bench::new_frame(context);
    const double start = ui_bench::cpu_ms();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(260, height));
    ImGui::Begin("bench_panel", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::Render();
    return ui_bench::cpu_ms() - start;
}

}  // namespace

int main() {
    ImGuiContext* context = ui_bench::headless_context();
    ui_bench::BenchFrame frame;
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    velmora_pdf::command::install(app.session);
    app.drawing_frame = &frame;

    // First fill of 100 thumbnails, then the peer on the same pages.
    pages_bench_open(app, 100, 300'000);
    const velmora_engine::DocState& state = *app.session.active_doc();
    velmora_ui::CacheCompositions compositions(app.session.cache);
    // The story is composed first, as the canvas composes it when the document opens.
    const double compose_start = pages_bench_wall_ms();
    (void)compositions.get(*state.doc, state.doc->settings->primary_story.value_or(0), std::nullopt);
    const double compose_ms = pages_bench_wall_ms() - compose_start;
    const double fill_start = pages_bench_wall_ms();
    std::size_t filled = 0;
    double first_ms = 0;
    for (std::uint64_t page = 0; page < 100; ++page) {
        filled += velmora_ui::panels::pages::thumbnail(frame, state, compositions, page, 1).has_value() ? 1 : 0;
        if (page == 0) first_ms = pages_bench_wall_ms() - fill_start;
    }
    const double fill_ms = pages_bench_wall_ms() - fill_start;

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora_pages_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string pdf = (dir / "doc.pdf").string();
    double peer_ms = -1;
    if (app.session.execute("file.exportPdf", Object{{"path", pdf}})) {
        const std::string command = "pdftoppm -scale-to-x -1 -scale-to-y 37 -png '" + pdf + "' '" +
                                    (dir / "page").string() + "' 2>/dev/null";
        const double peer_start = pages_bench_wall_ms();
        if (std::system(command.c_str()) == 0) peer_ms = pages_bench_wall_ms() - peer_start;
    }
    std::filesystem::remove_all(dir);

    // Typing one character with 10 rows in view: the frame after the edit.
    const float ten_rows = 29 * 2 + 16 + 10 * 67;
    for (int f = 0; f < 3; ++f) (void)pages_bench_frame(context, ten_rows, [&] { velmora_ui::panels::pages::show(app); });
    const std::uint64_t story = state.doc->settings->primary_story.value_or(0);
    const int typed = 10;
    double typing_ms = 0;
    double panel_ms = 0;
    for (int i = 0; i < typed; ++i) {
        (void)app.run("text.select", Object{{"story", story}, {"anchor", 0}, {"focus", 0}});
        (void)app.run("text.insert", Object{{"text", "x"}});
        typing_ms += pages_bench_frame(context, ten_rows, [&] { velmora_ui::panels::pages::show(app); });
        // Once more with the story composed first, as the canvas composes it in the window's frame.
        (void)app.run("text.insert", Object{{"text", "y"}});
        const velmora_engine::DocState& now = *app.session.active_doc();
        (void)compositions.get(*now.doc, story, std::nullopt);
        panel_ms += pages_bench_frame(context, ten_rows, [&] { velmora_ui::panels::pages::show(app); });
    }
    typing_ms /= typed;
    panel_ms /= typed;

    // Layers: 300 threaded frames, one 2 MB story.
    pages_bench_open(app, 300, 2'000'000);
    const int frames = 200;
    double layers_ms = 0;
    for (int f = 0; f < frames + 2; ++f) {
        const double ms = pages_bench_frame(context, 900, [&] { velmora_ui::panels::layers::show(app); });
        if (f >= 2) layers_ms += ms;
    }
    layers_ms /= frames;

    std::printf("%-44s %10.1f ms\n", "composing the 300 kB story (not counted)", compose_ms);
    std::printf("%-44s %10.1f ms  (%zu of 100; the first %.1f ms)\n", "thumbnails, first fill of 100", fill_ms, filled,
                first_ms);
    if (peer_ms > 0) {
        std::printf("%-44s %10.1f ms  ratio %.2f (goal 1.5)\n", "pdftoppm, same 100 pages 37 px tall", peer_ms,
                    fill_ms / peer_ms);
    } else {
        std::printf("%-44s %10s\n", "pdftoppm, same 100 pages 37 px tall", "not run");
    }
    std::printf("%-44s %10.3f ms  (goal 16)\n", "pages frame after typing, 10 rows in view", typing_ms);
    std::printf("%-44s %10.3f ms\n", "  the same, the story composed before", panel_ms);
    std::printf("%-44s %10.3f ms  (goal 4)\n", "layers frame, 300 frames of a 2 MB story", layers_ms);
    app.drawing_frame = nullptr;
    ImGui::DestroyContext(context);
    return 0;
}
