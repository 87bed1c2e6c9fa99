// The application's frame loop and its settings file, in a headless context
// (atlas built, no GL):
//   - `logic` + `ui` with a 200-page document open and every bar and panel
//     drawn: at most 16 ms a frame, goal 8 ms; also with the split view;
//   - `logic` of an idle frame: at most 0.2 ms;
//   - `logic` + `ui` with the Story Editor open on a 100,000-character story,
//     against the same frames without it; the story is not composed again
//     while it is unchanged;
//   - reading and writing a ui.json with 50 saved workspaces and 1 MB of
//     scripts: at most 20 ms each.
// Times are the thread's CPU time; each row gives the mean and the limit.
#include <imgui.h>

#include <time.h>

#include <cstdio>
#include <string>

#include "compose/view/cache.hpp"
#include "engine/cmd/registry.hpp"
#include "ui-kit/fonts.hpp"
#include "ui/bench/headless.hpp"
#include "ui/app.hpp"
#include "ui/state.hpp"

namespace {

struct AppBench {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    ui_bench::BenchFrame frame;

    AppBench() {
        auto made = app.run("file.new", base::json::Object{{"pages", 200}});
        if (!made) std::fprintf(stderr, "file.new: %s\n", made.error().c_str());
        const velmora_engine::DocState* state = app.session.active_doc();
        std::printf("(a document of %zu pages)\n", state != nullptr ? state->doc->page_count() : std::size_t{0});
    }
    ~AppBench() { ImGui::DestroyContext(context); }

    // One frame as the window runs it; the milliseconds of logic and ui.
    double one_frame(bool draw = true) {
        ui_bench::new_frame(context);
        frame.now += 1.0 / 60;
        const double started = ui_bench::cpu_ms();
        app.logic(frame);
        if (draw) app.ui_frame(frame);
        const double spent = ui_bench::cpu_ms() - started;
        ImGui::Render();
        return spent;
    }

    double mean_of(int frames, bool draw = true) {
        double total = 0;
        for (int i = 0; i < frames; ++i) total += one_frame(draw);
        return total / frames;
    }
};

velmora_ui::UiState large_ui_state() {
    velmora_ui::UiState state;
    for (int i = 0; i < 50; ++i) {
        velmora_ui::SavedWorkspace workspace;
        workspace.name = "Workspace " + std::to_string(i);
        workspace.dock_tab = "properties";
        workspace.floating = {{"swatches", {100.0F + static_cast<float>(i), 200.0F}}};
        workspace.docking = velmora_ui::DockingLayout{base::json::Value(base::json::Object{
            {"root", base::json::Object{{"tabs", base::json::Array{"pages", "layers"}}}},
            {"floating", base::json::Array{}}})};
        state.custom_workspaces.push_back(std::move(workspace));
    }
    const std::string line = "frame.create {\"rect\": [36, 36, 576, 756], \"content\": \"text\", \"text\": \"\"}\n";
    std::string script;
    while (script.size() < 1024 * 1024 / 8) script += line;
    for (int i = 0; i < 8; ++i) state.scripts.emplace_back("Script " + std::to_string(i), script);
    return state;
}

void app_bench_row(const char* what, double ms, double limit) {
    std::printf("%-46s %10.3f %10.3f\n", what, ms, limit);
}

}  // namespace

int main() {
    std::printf("%-46s %10s %10s\n", "case", "mean ms", "limit ms");
    {
        AppBench bench;
        (void)bench.mean_of(10);  // fonts, theme and the first page image
        app_bench_row("logic + ui, 200 pages, all bars and panels", bench.mean_of(200), 16.0);
        bench.app.split_view = true;
        (void)bench.mean_of(5);
        app_bench_row("logic + ui, 200 pages, split view", bench.mean_of(200), 16.0);
        bench.app.split_view = false;
        (void)bench.mean_of(5);
        app_bench_row("logic alone, idle frame", bench.mean_of(1000, false), 0.2);
    }
    {
        AppBench bench;
        (void)bench.mean_of(10);
        std::string text;
        while (text.size() < 100'000) text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod.\n";
        text.resize(100'000);
        auto made = bench.app.run("frame.create", base::json::Object{{"rect", base::json::Array{36, 36, 576, 756}},
                                                                     {"content", "text"},
                                                                     {"text", text}});
        if (!made) std::fprintf(stderr, "frame.create: %s\n", made.error().c_str());
        (void)bench.mean_of(10);
        const double without = bench.mean_of(100);
        auto opened = bench.app.run("app.storyEditor", base::json::Object{});
        if (!opened) std::fprintf(stderr, "app.storyEditor: %s\n", opened.error().c_str());
        (void)bench.mean_of(10);
        const velmora_engine::DocState* state = bench.app.session.active_doc();
        const auto story = bench.app.story_editor.value_or(0);
        const auto before = bench.app.session.cache->get(*state->doc, story);
        const double with = bench.mean_of(100);
        const auto after = bench.app.session.cache->get(*bench.app.session.active_doc()->doc, story);
        app_bench_row("logic + ui, 200 pages, no story editor", without, 16.0);
        app_bench_row("logic + ui, story editor on 100,000 characters", with, 16.0);
        std::printf("(story editor frame / plain frame: %.2f; the unchanged story composed again: %s)\n",
                    without > 0 ? with / without : 0.0, before == after ? "no" : "yes");
    }
    {
        const velmora_ui::UiState state = large_ui_state();
        const auto text = velmora_ui::ui_state_text(state);
        if (!text) return 1;
        constexpr int kRounds = 20;
        double started = ui_bench::cpu_ms();
        for (int i = 0; i < kRounds; ++i) {
            auto again = velmora_ui::ui_state_text(state);
            if (!again) return 1;
        }
        const double write_ms = (ui_bench::cpu_ms() - started) / kRounds;
        started = ui_bench::cpu_ms();
        for (int i = 0; i < kRounds; ++i) {
            auto read = velmora_ui::UiState::from_preferences_json(*text);
            if (!read) return 1;
        }
        const double read_ms = (ui_bench::cpu_ms() - started) / kRounds;
        std::printf("(ui.json of %zu bytes)\n", text->size());
        app_bench_row("ui.json write, 50 workspaces, 1 MB scripts", write_ms, 20.0);
        app_bench_row("ui.json read, 50 workspaces, 1 MB scripts", read_ms, 20.0);
    }
    return 0;
}
