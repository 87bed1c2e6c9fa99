// The menu model per frame: the whole menu tree parsed with every entry's
// lookup (the bar rebuilds it each frame; goal 0.3 ms), and the effective
// shortcut list rebuilt as on each key press (goal 50 µs), and switching to
// the Typography workspace over a docking layout with 20 floating panels
// (goal well under one frame).
// Times are the thread's CPU time.
#include <malloc.h>
#include <time.h>

#include <cstdio>

#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/menu_tables/menu_tree.hpp"
#include "ui/menu_tables/shortcuts.hpp"
#include "ui/menus/menus.hpp"

namespace {

}  // namespace

int main() {
    (void)velmora_ui::menus::menu_tree();  // builds the registry
    const int rounds = 200;
    std::size_t items = 0;
    double start = ui_bench::cpu_ms();
    for (int r = 0; r < rounds; ++r) items += velmora_ui::menus::menu_tree().size();
    const double tree_ms = (ui_bench::cpu_ms() - start) / rounds;
    // The heap one tree holds while it is alive.
    const std::size_t heap_before = mallinfo2().uordblks;
    const auto held = velmora_ui::menus::menu_tree();
    const std::size_t tree_bytes = mallinfo2().uordblks - heap_before;

    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    app.ui.shortcuts["view.zoomIn"] = "Cmd+Alt+J";
    app.ui.shortcuts["app.preferences"] = "";
    std::size_t pairs = 0;
    start = ui_bench::cpu_ms();
    for (int r = 0; r < rounds; ++r) pairs += velmora_ui::menus::effective_shortcuts(app.ui).size();
    const double list_us = (ui_bench::cpu_ms() - start) * 1e3 / rounds;

    // Every round starts from the same arrangement: a layout kept and 20 panels floating.
    std::vector<std::pair<std::string, velmora_ui::FloatPair>> floating;
    for (int i = 0; i < 20; ++i) floating.emplace_back("panel" + std::to_string(i), velmora_ui::FloatPair{10.0F * i, 20});
    const base::json::Value typography(base::json::Object{{"name", "Typography"}});
    double workspace_ms = 0;
    for (int r = 0; r < rounds; ++r) {
        app.ui.floating = floating;
        app.ui.docking = velmora_ui::DockingLayout{};
        start = ui_bench::cpu_ms();
        (void)velmora_ui::menus::run_ui(app, "window.workspace", typography);
        workspace_ms += ui_bench::cpu_ms() - start;
    }
    workspace_ms /= rounds;

    std::printf("%-34s %10.3f ms  (goal 0.3)   %zu bytes, %zu Item bytes\n", "menu_tree, all entries", tree_ms,
                tree_bytes, sizeof(velmora_ui::menus::Item));
    std::printf("%-34s %10.1f us  (goal 50)   (%zu, %zu)\n", "effective_shortcuts", list_us, items, pairs);
    std::printf("%-34s %10.1f us  (goal well under 16.7 ms)\n", "window.workspace Typography, 20 float",
                workspace_ms * 1e3);
    return 0;
}
