// The palette and the keyboard per frame:
// - Quick Apply's candidates for a one-letter query over a document of 500
//   styles (goal: at most 1 ms, it runs every frame while open);
// - the shortcut matcher for a frame of ten key presses (goal: 0.5 ms).
// Times are the thread's CPU time.
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doc/style/styles.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui-kit/input.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/menus/menus.hpp"

namespace {

using base::json::Object;
using base::json::Value;

void bench_quick_apply(velmora_ui::VelmoraApp& app) {
    // The styles are pushed straight into the document, without running a command for each of the
    // 500.
    auto& styles = app.session.active_doc()->doc.make_mut().styles.make_mut();
    for (int i = 0; i < 300; ++i) styles.paragraph.push_back({.name = "Paragraph " + std::to_string(i)});
    for (int i = 0; i < 150; ++i) styles.character.push_back({.name = "Character " + std::to_string(i)});
    for (int i = 0; i < 50; ++i) {
        velmora_doc::styles::ObjectStyle style;
        style.name = "Object " + std::to_string(i);
        styles.object.push_back(std::move(style));
    }
    // One call is too short to time well by itself, so the total over 500 calls is divided.
    constexpr int kRounds = 500;
    std::size_t found = 0;
    const double start = ui_bench::cpu_ms();
    // Adding up the sizes uses every result; divided by kRounds, the sum gives the item count
    // printed beside the time.
    for (int r = 0; r < kRounds; ++r) found += velmora_ui::menus::quick_apply_items(app, "a").size();
    const double ms = (ui_bench::cpu_ms() - start) / kRounds;
    std::printf("%-40s %8.3f ms (goal 1 ms, %zu items): %s\n", "quick_apply_items, 500 styles, \"a\"", ms,
                found / kRounds, ms <= 1.0 ? "met" : "MISSED");
}

void bench_shortcuts(velmora_ui::VelmoraApp& app) {
    // The frame is filled once, before the clock starts, so building the events is not part of the
    // measured time.
    ui_bench::BenchFrame frame;
    constexpr velmora_ui::Key kKeys[] = {velmora_ui::Key::V, velmora_ui::Key::A, velmora_ui::Key::T,
                                         velmora_ui::Key::V, velmora_ui::Key::M, velmora_ui::Key::L,
                                         velmora_ui::Key::V, velmora_ui::Key::H, velmora_ui::Key::Z,
                                         velmora_ui::Key::V};
    for (velmora_ui::Key key : kKeys) {
        // A press is followed by its release, so ten keys make twenty events. V comes back four
        // times among the others.
        frame.input.emplace_back(velmora_ui::KeyEvent{key, true, false, {}});
        frame.input.emplace_back(velmora_ui::KeyEvent{key, false, false, {}});
    }
    constexpr int kRounds = 500;
    const double start = ui_bench::cpu_ms();
    // The same input is replayed against the same app in each round, so whatever a shortcut
    // changes in the app is still there in the next one.
    for (int r = 0; r < kRounds; ++r) velmora_ui::menus::shortcuts(app, frame);
    const double ms = (ui_bench::cpu_ms() - start) / kRounds;
    std::printf("%-40s %8.3f ms (goal 0.5 ms): %s\n", "shortcuts, a frame of 10 presses", ms,
                ms <= 0.5 ? "met" : "MISSED");
}

}  // namespace

int main() {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    if (!app.run("file.new", Value(Object{{"pages", Value(1)}}))) {
        std::fprintf(stderr, "no document\n");
        return 1;
    }
    app.select_tool("selection");
    // The styles added here stay in the document, so the shortcuts are matched with the 500 styles
    // in place.
    bench_quick_apply(app);
    bench_shortcuts(app);
    return 0;
}
