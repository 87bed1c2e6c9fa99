// The Properties panel per frame:
// - the text context with the caret at the end of a 1 MB story (goal 4 ms a
//   frame), with the number of "type.selectionAttrs" queries a frame makes;
// - the objects context with 10,000 items selected on one spread, whose
//   bounds the selection summary unites every frame (goal 4 ms a frame).
// Times are the thread's CPU time.
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/properties.hpp"

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// Counts the attribute queries of the text selection.
std::uint64_t properties_bench_queries = 0;
// Null until the registry is first built, when the command's own handler is stored here. The
// counting handler calls through it, so no query may run before that build.
velmora_engine::cmd::Handler properties_bench_attrs = nullptr;

// Stands in for the real handler and passes its arguments and result through unchanged, so the
// panel behaves as it would without the count.
velmora_engine::cmd::Result properties_bench_counting_attrs(velmora_engine::Session& session, const Value& params) {
    ++properties_bench_queries;
    return properties_bench_attrs(session, params);
}

// The registry with the attribute query counted.
const std::vector<velmora_engine::cmd::CommandSpec>& properties_bench_registry() {
    // Built on the first call and kept for the life of the program. Both sessions in main are made
    // from this one table, and the counter is shared between them too.
    static const std::vector<velmora_engine::cmd::CommandSpec> specs = [] {
        // The specs are copied because one entry is about to be changed; the engine's own table
        // keeps its handler.
        const auto all = velmora_engine::cmd::command_specs();
        std::vector<velmora_engine::cmd::CommandSpec> copy(all.begin(), all.end());
        for (auto& spec : copy)
            if (spec.name == "type.selectionAttrs") {
                // The old handler has to be saved before it is replaced. In the other order the
                // counting handler would store itself and then call itself without end.
                properties_bench_attrs = spec.run;
                spec.run = &properties_bench_counting_attrs;
            }
        return copy;
    }();
    return specs;
}

// CPU milliseconds per frame of the panel drawn into a window over the display.
double properties_bench_frames(ImGuiContext* context, velmora_ui::VelmoraApp& app, int frames) {
    double total = 0;
    for (int i = 0; i < frames; ++i) {
        ui_bench::new_frame(context);
        // The clock starts after the new frame has been set up, so that cost stays out of the
        // figure, while building the draw data in Render is counted.
        const double start = ui_bench::cpu_ms();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // A fixed place and size give the panel the same room in every frame, so the frames can be
        // compared.
        ImGui::SetNextWindowSize(ImVec2(320, 900));
        ImGui::Begin("properties", nullptr, ImGuiWindowFlags_NoDecoration);
        velmora_ui::panels::properties::show(app);
        ImGui::End();
        ImGui::Render();
        total += ui_bench::cpu_ms() - start;
    }
    return total / frames;
}

void properties_bench_report(const char* what, double ms, double goal) {
    std::printf("%-52s %8.3f ms (goal %g ms): %s\n", what, ms, goal, ms <= goal ? "met" : "MISSED");
}

}  // namespace

int main() {
    ImGuiContext* context = ui_bench::headless_context();
    constexpr int kFrames = 30;
    {
        velmora_ui::VelmoraApp app{velmora_engine::Session(properties_bench_registry()), velmora_ui::Services{}};
        if (!app.run("file.new", Value(Object{{"pages", Value(1)}}))) {
            std::fprintf(stderr, "no document\n");
            return 1;
        }
        // A line is 61 bytes with its newline, so the loop stops after 16,394 lines at 1,000,034
        // bytes, the first length that is not below a million.
        std::string text;
        while (text.size() < 1'000'000) text += "The quick brown fox jumps over the lazy dog again and again.\n";
        const auto made =
            app.run("frame.create", Object{{"rect", Array{Value(36), Value(36), Value(576), Value(756)}},
                                           {"content", "text"},
                                           {"text", text}});
        // The frame alone is not enough: without a text selection the panel would not be drawn in
        // its text context and the figure would mean nothing. The error is read only when the
        // command failed.
        if (!made || app.session.active_doc()->selection.text == std::nullopt) {
            std::fprintf(stderr, "no story: %s\n", made ? "no caret" : made.error().c_str());
            return 1;
        }
        (void)properties_bench_frames(context, app, 2);
        // Zeroed after the two warm-up frames, so the count covers exactly the kFrames timed ones
        // and dividing by kFrames gives queries a frame.
        properties_bench_queries = 0;
        const double ms = properties_bench_frames(context, app, kFrames);
        properties_bench_report("text context, caret at the end of a 1 MB story", ms, 4);
        std::printf("%-52s %8.1f\n", "  type.selectionAttrs queries a frame",
                    static_cast<double>(properties_bench_queries) / kFrames);
    }
    {
        velmora_ui::VelmoraApp app{velmora_engine::Session(properties_bench_registry()), velmora_ui::Services{}};
        if (!app.run("file.new", Value(Object{{"pages", Value(1)}}))) return 1;
        Array ids;
        for (int i = 0; i < 10'000; ++i) {
            // A grid of 100 columns and 100 rows with gaps of one unit, so no frames overlap. Item
            // 1234 has x = 34 * 5 = 170 and y = 12 * 7 = 84, and its rectangle is 170, 84, 174,
            // 90.
            const double x = (i % 100) * 5.0;
            const double y = (i / 100) * 7.0;
            auto made = app.session.execute("frame.create",
                                            Object{{"rect", Array{Value(x), Value(y), Value(x + 4), Value(y + 6)}}});
            if (!made) {
                std::fprintf(stderr, "frame %d: %s\n", i, made.error().text().c_str());
                return 1;
            }
            if (const Value* id = made->find("id")) ids.push_back(*id);
        }
        (void)app.run("selection.set", Object{{"ids", std::move(ids)}});
        // The count is read back from the selection rather than from the ids, so a selection that
        // came out short shows in the output.
        std::printf("%-52s %8zu\n", "  selected items", app.session.active_doc()->selection.items.size());
        (void)properties_bench_frames(context, app, 2);
        const double ms = properties_bench_frames(context, app, kFrames);
        properties_bench_report("objects context, 10,000 items selected", ms, 4);
        const double start = ui_bench::cpu_ms();
        // The summary is called on its own, outside a frame, to show how much of the panel's time
        // above it accounts for.
        for (int i = 0; i < kFrames; ++i) (void)velmora_ui::panels::sel_info(app);
        std::printf("%-52s %8.3f ms\n", "  of which the selection summary", (ui_bench::cpu_ms() - start) / kFrames);
    }
    ImGui::DestroyContext(context);
    return 0;
}
