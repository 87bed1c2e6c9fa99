// The control bar and the task bar in a headless context (atlas built, no GL):
//   - the control bar's object controls with 200 selected items (one
//     transform query a frame): at most 1 ms a frame;
//   - its text controls with the caret at the end of a 1 MB story (the text
//     attributes asked every frame): at most 2 ms a frame;
//   - the task bar's text controls, menus closed, with 1,000 more font
//     families in the database: at most 1 ms a frame.
// Times are the thread's CPU time; each row gives the mean, the limit and
// whether the limit was met.
#include <imgui.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/panels/panels.hpp"
#include "ui/taskbar/taskbar.hpp"
#include "ui/theme.hpp"

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

void bars_bench_row(const char* what, double ms, double limit) {
    std::printf("%-60s %10.3f %10.3f %s\n", what, ms, limit, ms <= limit ? "met" : "MISSED");
}

struct BarsBench {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    ui_bench::BenchFrame frame;

    BarsBench() {
        velmora_ui::theme::install_fonts(context, "en");
        velmora_ui::theme::apply(context, velmora_ui::theme::Tokens::for_brightness(velmora_ui::theme::Brightness::Dark));
        app.drawing_frame = &frame;
        (void)app.run("file.new", Value(Object{{"preset", "Letter"}}));
    }
    ~BarsBench() { ImGui::DestroyContext(context); }
    BarsBench(const BarsBench&) = delete;
    BarsBench& operator=(const BarsBench&) = delete;

    // The mean CPU milliseconds of `frames` frames drawing `body` in a window across the top.
    template <class Body>
    double mean_ms(int frames, Body&& body) {
        double spent = 0;
        for (int f = 0; f < frames + 5; ++f) {
            ui_bench::new_frame(context);
            const double start = ui_bench::cpu_ms();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1440, 120));
            ImGui::Begin("bars", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            body();
            ImGui::End();
            if (f >= 5) spent += ui_bench::cpu_ms() - start;  // the first frames settle the widgets
            ImGui::EndFrame();
            frame.now += 1.0 / 60;
        }
        return spent / frames;
    }
};

void object_bar_bench() {
    BarsBench bench;
    for (int i = 0; i < 200; ++i) {
        const double x = 20 + (i % 20) * 28;
        const double y = 20 + (i / 20) * 70;
        (void)bench.app.run("frame.create", Value(Object{{"rect", Value(Array{x, y, x + 20, y + 60})}}));
    }
    (void)bench.app.run("edit.selectAll", Value(Object{}));
    std::printf("selected items: %zu\n", bench.app.session.active_doc()->selection.items.size());
    const double bar = bench.mean_ms(200, [&] { velmora_ui::chrome::control_object(bench.app); });
    bars_bench_row("control bar, object controls, 200 selected items", bar, 1.0);
    // The queries the bar makes each frame, alone.
    const double queries = bench.mean_ms(200, [&] {
        (void)velmora_ui::panels::sel_info(bench.app);
        (void)bench.app.session.execute("transform.info", Value(Object{}));
    });
    const double summary = bench.mean_ms(200, [&] { (void)velmora_ui::panels::sel_info(bench.app); });
    std::printf("  of which the selection summary and the transform query: %.3f ms (%.0f%%), the summary alone %.3f ms\n",
                queries, 100 * queries / bar, summary);
}

void text_bar_bench() {
    BarsBench bench;
    std::string text;
    while (text.size() < (1U << 20)) text += "The quick brown fox jumps over the lazy dog. ";
    (void)bench.app.run("frame.create", Value(Object{{"rect", Value(Array{72.0, 72.0, 540.0, 720.0})},
                                                     {"content", "text"},
                                                     {"text", text},
                                                     {"caret", true}}));
    auto* state = bench.app.session.active_doc();
    if (state->selection.text) {
        state->selection.text->anchor = text.size();
        state->selection.text->focus = text.size();
    }
    std::printf("story bytes: %zu, caret: %d\n", text.size(), state->selection.text.has_value());
    const double bar = bench.mean_ms(100, [&] { velmora_ui::chrome::control_text(bench.app); });
    bars_bench_row("control bar, text controls, caret at the end of 1 MB", bar, 2.0);
    const double query = bench.mean_ms(100, [&] { (void)velmora_ui::panels::text_attrs(bench.app); });
    std::printf("  of which the text attributes query: %.3f ms (%.0f%%)\n", query, 100 * query / bar);
}

// A copy of the font whose family name is replaced by `name` (as long as the old one) in its name table.
std::vector<std::uint8_t> bars_renamed_font(const std::vector<std::uint8_t>& font, std::string_view old_name,
                                            std::string_view name) {
    std::vector<std::uint8_t> out = font;
    const auto u16 = [](std::string_view s) {
        std::string wide;
        for (const char c : s) {
            wide.push_back('\0');
            wide.push_back(c);
        }
        return wide;
    };
    const auto rd32 = [&](std::size_t at) {
        return (std::uint32_t{out[at]} << 24) | (std::uint32_t{out[at + 1]} << 16) | (std::uint32_t{out[at + 2]} << 8) |
               out[at + 3];
    };
    const std::size_t tables = (std::size_t{out[4]} << 8) | out[5];
    for (std::size_t t = 0; t < tables; ++t) {
        const std::size_t rec = 12 + t * 16;
        if (std::memcmp(&out[rec], "name", 4) != 0) continue;
        const std::size_t begin = rd32(rec + 8);
        const std::size_t end = begin + rd32(rec + 12);
        for (const auto& [from, to] : {std::pair{std::string(old_name), std::string(name)}, std::pair{u16(old_name), u16(name)}}) {
            auto* first = reinterpret_cast<char*>(out.data() + begin);
            auto* last = reinterpret_cast<char*>(out.data() + end);
            for (char* at = std::search(first, last, from.begin(), from.end()); at != last;
                 at = std::search(at + from.size(), last, from.begin(), from.end()))
                std::memcpy(at, to.data(), to.size());
        }
    }
    return out;
}

void task_bar_text_bench() {
    const std::filesystem::path path =
        (std::filesystem::path(VELMORA_TEST_DATA) / "../../../fonts/data/Inter_400Regular.ttf").lexically_normal();
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto& db = velmora_fonts::fontdb::FontDb::global();
    std::size_t added = 0;
    for (int i = 0; i < 1000 && !font.empty(); ++i)
        added += db.insert_faces(db.new_faces(bars_renamed_font(font, "Inter", fmt::format("F{:04}", i)),
                                              velmora_fonts::fontdb::FontSource::compiled_in()));
    std::printf("font bytes: %zu, families added: %zu\n", font.size(), added);

    BarsBench bench;
    (void)bench.app.run("frame.create", Value(Object{{"rect", Value(Array{72.0, 72.0, 540.0, 720.0})},
                                                     {"content", "text"},
                                                     {"text", "Hello"},
                                                     {"caret", true}}));
    bars_bench_row("task bar, text controls, 1,000 more families, menus closed",
                   bench.mean_ms(200, [&] { velmora_ui::taskbar::text_controls(bench.app, true); }), 1.0);
}

}  // namespace

int main() {
    std::printf("%-60s %10s %10s\n", "case", "ms", "limit");
    object_bar_bench();
    text_bar_bench();
    task_bar_text_bench();
    return 0;
}
