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
// The story gets two letters for each change, so 1,000 changes need 2,000 characters.
constexpr int kConditionsBenchChanges = 1000;



}  // namespace

int main() {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    (void)ui_bench::ran(app, "file.new", ui_bench::json(R"({"preset": "Letter", "pages": 500})"));
    for (const char* name : {"Draft", "Print", "Web", "Review"})
        (void)ui_bench::ran(app, "condition.new", Object{{"name", name}});
    std::string text;
    for (int i = 0; i < kConditionsBenchChanges; ++i) text += "ab";
    // The text goes in before tracking is switched on, so the insertion itself is not recorded and
    // the list holds deletions alone.
    auto frame = app.run("frame.create", Object{{"rect", ui_bench::json("[36, 36, 576, 756]")},
                                                {"content", "text"},
                                                {"text", text}});
    // If the frame could not be made the story is a null value and the run goes on; the change
    // count printed at the end shows what was really recorded.
    const Value story = frame ? *frame->find("story") : Value();
    (void)ui_bench::ran(app, "changes.track", Object{{"on", true}});
    // Every other character deleted while tracking: one change each.
    for (int i = 0; i < kConditionsBenchChanges; ++i) {
        // Selects the "a" of each pair: for i = 3 the range is 6 to 7. Offsets of 2 * i rely on
        // tracked deletions leaving their characters in the story, and the "b" between them keeps
        // neighbouring deletions apart.
        const auto at = static_cast<std::uint64_t>(2 * i);
        // Deletes only after a successful selection; otherwise the delete would act on whatever
        // was selected before.
        if (app.session.execute("text.select", Object{{"story", story}, {"anchor", at}, {"focus", at + 1}}))
            (void)app.session.execute("text.delete", Object{});
    }
    (void)app.run("text.select", Object{{"story", story}, {"anchor", 1}, {"focus", 3}});
    // The count comes from the query itself, not from the loop, and is 0 if the query fails or
    // gives no array.
    const auto listed = app.session.execute("changes.list", Object{});
    const std::size_t changes = listed && listed->is_array() ? listed->as_array().size() : 0;

    // A canvas with a page in the middle of the document in view.
    app.canvas_rect = velmora_ui::WindowRect{0, 0, 1000, 800};
    // No interface frame runs here to lay out the canvas, so its rectangle is set by hand before
    // the view is moved to a page.
    velmora_ui::canvas::go_to_page(app, 250);
    (void)ui_bench::ran(app, "page.transition", ui_bench::json(R"({"all": true, "kind": "box"})"));
    // Remembered because the transitions row is marked when no page was in view, as its time would
    // then stand for another case.
    const bool in_view = velmora_ui::canvas::current_page(app).has_value();

    const double track_ms =
        ui_bench::panel_frame_ms(context, kConditionsBenchFrames, [&] { velmora_ui::panels::interactive::track_changes(app); });
    // The query is timed alone over 20 calls, to show how much of the panel's frame it accounts
    // for.
    const double list_start = ui_bench::cpu_ms();
    for (int i = 0; i < 20; ++i) (void)app.session.execute("changes.list", Object{});
    const double list_ms = (ui_bench::cpu_ms() - list_start) / 20;
    const double conditions_ms = ui_bench::panel_frame_ms(context, kConditionsBenchFrames, [&] { velmora_ui::panels::conditions::show(app); });
    const double liquid_ms = ui_bench::panel_frame_ms(context, kConditionsBenchFrames, [&] { velmora_ui::panels::interactive::liquid(app); });
    // The last of four bodies drawn on the same context and document, so its time includes the
    // cost of 500 pages too.
    const double transitions_ms =
        ui_bench::panel_frame_ms(context, kConditionsBenchFrames, [&] { velmora_ui::panels::interactive::transitions(app); });

    std::printf("%-40s %10.3f ms  (goal 2)   %zu changes\n", "Track Changes panel, 500 pages", track_ms, changes);
    std::printf("%-40s %10.3f ms\n", "  of which the changes.list query", list_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Conditional Text panel", conditions_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Liquid Zavedu panel", liquid_ms);
    std::printf("%-40s %10.3f ms  (goal 2)%s\n", "Page Transitions panel", transitions_ms,
                in_view ? "" : "   [no page in view]");
    ImGui::DestroyContext(context);
    return 0;
}
