// Application dialogs: one frame of the Keyboard Shortcuts body listing every
// command and UI action with a search text (goal: at most 2 ms; the list is
// filtered and sorted every frame), and opening Preferences (its three reading
// commands) followed by one frame (goal: at most 5 ms). Times are the
// thread's CPU time.
#include <imgui.h>

#include <time.h>

#include <cstdio>
#include <string>

#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/dialogs/shortcuts.hpp"

namespace {

void app_dialogs_frame(velmora_ui::VelmoraApp& app, ImGuiContext* context) {
    ui_bench::new_frame(context);
    (void)velmora_ui::dialogs::show(app, context);
    ImGui::EndFrame();
}

void bench_app_dialogs() {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    (void)app.run("file.new", base::json::Value(base::json::Object{{"pages", base::json::Value(4)}}));
    ImGuiContext* context = ui_bench::headless_context();
    std::printf("%-44s %10s %10s\n", "one frame", "ms/frame", "goal ms");
    bool met = true;
    const auto report = [&](const char* what, double ms, double goal) {
        met = met && ms <= goal;
        std::printf("%-44s %10.3f %10.1f\n", what, ms, goal);
    };

    const int frames = 100;
    for (const char* query : {"", "save", "pdf"}) {
        app.dialog = velmora_ui::dialogs::Dialog::create("keyboardShortcuts",
                                                         base::json::Object{{"query", std::string(query)}});
        for (int warm = 0; warm < 3; ++warm) app_dialogs_frame(app, context);
        const double start = ui_bench::cpu_ms();
        for (int f = 0; f < frames; ++f) app_dialogs_frame(app, context);
        const std::string what = "Keyboard Shortcuts, search \"" + std::string(query) + "\"";
        report(what.c_str(), (ui_bench::cpu_ms() - start) / frames, 2.0);
    }
    const std::size_t rows = velmora_ui::dialogs::shortcut_rows(app, "").size();

    app.dialog.reset();
    for (int warm = 0; warm < 3; ++warm) app_dialogs_frame(app, context);
    const double start = ui_bench::cpu_ms();
    for (int f = 0; f < frames; ++f) {
        (void)app.run("app.preferences", base::json::Value());
        app_dialogs_frame(app, context);
    }
    report("Preferences opened, then one frame", (ui_bench::cpu_ms() - start) / frames, 5.0);
    std::printf("%zu shortcut rows; goals %s\n", rows, met ? "met" : "MISSED");
    ImGui::DestroyContext(context);
}

}  // namespace

int main() {
    bench_app_dialogs();
    return 0;
}
