// The Track Changes, Conditional Text, Liquid Zavedu and Page Transitions
// panel bodies per frame, each query included, on a document of 500 pages:
// the Track Changes panel listing 1,000 tracked deletions, and the others on
// the same document (goal 2 ms each). Times are the thread's CPU time.
#include <cstdio>
#include <string>

#include "base/json/text.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/panels/conditions/conditions.hpp"

namespace {

using base::json::Object;
using base::json::Value;

constexpr int kConditionsBenchFrames = 200;
constexpr int kConditionsBenchChanges = 1000;

Value conditions_bench_json(std::string_view text) {
    auto value = base::json::parse(text);
    return value ? std::move(*value) : Value();
}

bool conditions_bench_ok(velmora_ui::VelmoraApp& app, std::string_view name, Value params) {
    auto outcome = app.run(name, std::move(params));
    if (!outcome) std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), outcome.error().c_str());
    return outcome.has_value();
}

// The mean CPU time of a frame that draws the panel body in a window 320 points wide.
template <class Body>
double conditions_bench_frames(ImGuiContext* context, Body body) {
    double total = 0;
    for (int f = 0; f < kConditionsBenchFrames + 2; ++f) {
        ui_bench::new_frame(context);
        const double start = ui_bench::cpu_ms();
        ImGui::SetNextWindowPos(ImVec2(1100, 0));
        ImGui::SetNextWindowSize(ImVec2(320, 900));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
        ImGui::Render();
        if (f >= 2) total += ui_bench::cpu_ms() - start;
    }
    return total / kConditionsBenchFrames;
}

}  // namespace

int main() {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    (void)conditions_bench_ok(app, "file.new", conditions_bench_json(R"({"preset": "Letter", "pages": 500})"));
    for (const char* name : {"Draft", "Print", "Web", "Review"})
        (void)conditions_bench_ok(app, "condition.new", Object{{"name", name}});
    std::string text;
    for (int i = 0; i < kConditionsBenchChanges; ++i) text += "ab";
    auto frame = app.run("frame.create", Object{{"rect", conditions_bench_json("[36, 36, 576, 756]")},
                                                {"content", "text"},
                                                {"text", text}});
    const Value story = frame ? *frame->find("story") : Value();
    (void)conditions_bench_ok(app, "changes.track", Object{{"on", true}});
    // Every other character deleted while tracking: one change each.
    for (int i = 0; i < kConditionsBenchChanges; ++i) {
        const auto at = static_cast<std::uint64_t>(2 * i);
        if (app.session.execute("text.select", Object{{"story", story}, {"anchor", at}, {"focus", at + 1}}))
            (void)app.session.execute("text.delete", Object{});
    }
    (void)app.run("text.select", Object{{"story", story}, {"anchor", 1}, {"focus", 3}});
    const auto listed = app.session.execute("changes.list", Object{});
    const std::size_t changes = listed && listed->is_array() ? listed->as_array().size() : 0;

    // A canvas with a page in the middle of the document in view.
    app.canvas_rect = velmora_ui::WindowRect{0, 0, 1000, 800};
    velmora_ui::canvas::go_to_page(app, 250);
    (void)conditions_bench_ok(app, "page.transition", conditions_bench_json(R"({"all": true, "kind": "box"})"));
    const bool in_view = velmora_ui::canvas::current_page(app).has_value();

    const double track_ms =
        conditions_bench_frames(context, [&] { velmora_ui::panels::interactive::track_changes(app); });
    const double list_start = ui_bench::cpu_ms();
    for (int i = 0; i < 20; ++i) (void)app.session.execute("changes.list", Object{});
    const double list_ms = (ui_bench::cpu_ms() - list_start) / 20;
    const double conditions_ms = conditions_bench_frames(context, [&] { velmora_ui::panels::conditions::show(app); });
    const double liquid_ms = conditions_bench_frames(context, [&] { velmora_ui::panels::interactive::liquid(app); });
    const double transitions_ms =
        conditions_bench_frames(context, [&] { velmora_ui::panels::interactive::transitions(app); });

    std::printf("%-40s %10.3f ms  (goal 2)   %zu changes\n", "Track Changes panel, 500 pages", track_ms, changes);
    std::printf("%-40s %10.3f ms\n", "  of which the changes.list query", list_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Conditional Text panel", conditions_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Liquid Zavedu panel", liquid_ms);
    std::printf("%-40s %10.3f ms  (goal 2)%s\n", "Page Transitions panel", transitions_ms,
                in_view ? "" : "   [no page in view]");
    ImGui::DestroyContext(context);
    return 0;
}
