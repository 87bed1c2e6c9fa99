// The colour panels per frame: a document with 500 swatches in 20 colour
// groups and 200 selected frames; one frame of the Swatches, Color and
// Gradient panels each (goal 2 ms), and the selection summary with the colour
// target (goal 0.2 ms). Times are the thread's CPU time.
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/swatches/swatches.hpp"

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// The groups take their members from number 100 on, so 100 + groups * group size must not exceed
// the number of swatches. Now it is 100 + 20 * 20 = 500, which just fits.
constexpr int kSwatchBenchSwatches = 500;
constexpr int kSwatchBenchGroups = 20;
constexpr int kSwatchBenchGroupSize = 20;
constexpr int kSwatchBenchItems = 200;

// Stops at the first step that fails and returns false, since a half-made document would give
// figures that cannot be compared.
bool swatch_bench_document(velmora_ui::VelmoraApp& app) {
    if (!app.run("file.new", Object{})) return false;
    Array ids;
    for (int i = 0; i < kSwatchBenchItems; ++i) {
        // Twenty frames a row, 24 units wide with gaps of 4. The last, item 199, starts at x = 20
        // + 19 * 28 = 552 and y = 20 + 9 * 28 = 272.
        const double x = 20 + (i % 20) * 28;
        const double y = 20 + (i / 20) * 28;
        auto made = app.run("frame.create", Object{{"rect", Array{Value(x), Value(y), Value(x + 24), Value(y + 24)}},
                                                   {"content", "unassigned"}});
        if (!made) return false;
        ids.push_back(*made->find("id"));
    }
    // Swatches and groups go in through one session edit, not a command for each of the 520
    // entries.
    auto edited = app.session.edit([](velmora_doc::Document& doc, velmora_doc::selection::Selection&)
                                       -> velmora_engine::cmd::Result {
        auto& swatches = doc.swatches.make_mut();
        for (int i = 0; i < kSwatchBenchSwatches; ++i) {
            // Runs from 0 up to just below 1, so the colours differ along the list. Swatch 250 has
            // t = 0.5 and, being even, is CMYK 0.5, 0.5, 0.5, 0.1; odd ones are RGB.
            const float t = static_cast<float>(i) / kSwatchBenchSwatches;
            const velmora_color::Color colour =
                i % 2 == 0 ? velmora_color::Color::cmyk(t, 1 - t, 0.5F, 0.1F) : velmora_color::Color::rgb(t, 0.4F, 1 - t);
            // The number is padded to three digits. The groups and the stroke below refer to
            // swatches by this name, so the format has to be the same in all of them.
            swatches.push_back({fmt::format("Swatch {:03}", i),
                                {velmora_color::swatch::SwatchValue::Color{colour}},
                                false,
                                true});
        }
        auto& groups = doc.color_groups.make_mut();
        for (int g = 0; g < kSwatchBenchGroups; ++g) {
            velmora_doc::ColorGroup group{fmt::format("Group {}", g), {}};
            // Group 0 holds swatches 100 to 119 and group 19 holds 480 to 499. No swatch is in two
            // groups, and the first hundred are in none.
            for (int k = 0; k < kSwatchBenchGroupSize; ++k)
                group.swatches.push_back(fmt::format("Swatch {:03}", 100 + g * kSwatchBenchGroupSize + k));
            groups.push_back(std::move(group));
        }
        return Value();
    });
    if (!edited) return false;
    // This has to come before the gradient and the stroke: neither of those commands is given any
    // ids, so they work on what is selected.
    if (!app.run("selection.set", Object{{"ids", std::move(ids)}})) return false;
    if (!app.run("object.gradient", Object{})) return false;
    return static_cast<bool>(app.run("object.stroke", Object{{"swatch", "Swatch 250"}}));
}

// Draws one frame with the given body and returns its CPU milliseconds. The frame's setup is left
// out and Render is included.
template <class Draw>
double swatch_bench_frame(ImGuiContext* context, Draw draw) {
    ui_bench::new_frame(context);
    const double start = ui_bench::cpu_ms();
    ImGui::SetNextWindowPos(ImVec2(1100, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 900));
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::Render();
    return ui_bench::cpu_ms() - start;
}

}  // namespace

int main() {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    if (!swatch_bench_document(app)) {
        std::fprintf(stderr, "the benchmark document could not be made\n");
        return 1;
    }
    app.ui.stroke_in_front = true;  // the stroke: a colour swatch for the Color panel
    const int frames = 200;
    struct Panel {
        const char* name;
        void (*show)(velmora_ui::panels::PanelsApp&);
        // Copied to stroke_in_front before the panel is drawn. The Gradient panel gets false, as
        // the stroke carries a plain swatch and not the gradient.
        bool stroke;
    };
    const Panel panels[] = {{"Swatches panel frame", velmora_ui::panels::swatches::show, true},
                            {"Color panel frame", velmora_ui::panels::swatches::color_panel, true},
                            {"Gradient panel frame", velmora_ui::panels::swatches::gradient_panel, false}};
    for (const Panel& panel : panels) {
        app.ui.stroke_in_front = panel.stroke;
        double total = 0;
        double worst = 0;
        // Two frames more than are counted: the first two warm up the panel and are skipped, so
        // the mean divides by 200 and the worst frame is not simply the first.
        for (int f = 0; f < frames + 2; ++f) {
            const double ms = swatch_bench_frame(context, [&] { panel.show(app); });
            if (f < 2) continue;
            total += ms;
            worst = std::max(worst, ms);
        }
        std::printf("%-34s %10.3f ms  worst %.3f  (goal 2)\n", panel.name, total / frames, worst);
    }

    const int queries = 2'000;
    std::size_t seen = 0;
    const double start = ui_bench::cpu_ms();
    for (int i = 0; i < queries; ++i) {
        const auto info = velmora_ui::panels::sel_info(app);
        const auto target = velmora_ui::panels::color_target(app);
        // An absent summary or target adds 0. The sum is printed as a mean per query, which keeps
        // both results in use.
        seen += (info ? info->count : 0) + (target ? target->fill.size() : 0);
    }
    const double query_ms = (ui_bench::cpu_ms() - start) / queries;
    std::printf("%-34s %10.4f ms  (goal 0.2)  %zu\n", "sel_info + color_target, 200 items", query_ms,
                seen / queries);
    ImGui::DestroyContext(context);
    return 0;
}
