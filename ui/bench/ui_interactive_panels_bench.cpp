// The interactive panel bodies per frame, each query included, on a document
// of 500 pages holding 5,000 tagged frames, 2,000 of them hyperlinked: the
// Tags panel lists the 5,000 elements and the Hyperlinks panel the 2,000
// links (goal 2 ms a frame for each); the other panels are timed beside them.
// The lists are read again only after a change, so a frame after one is timed
// beside the steady ones.
// Times are the thread's CPU time.
#include <cstdio>
#include <string>

#include "base/json/text.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/panels/interactive/interactive.hpp"

namespace {

using base::json::Object;
using base::json::Value;

constexpr int kInteractiveFrames = 200;
constexpr int kInteractivePages = 500;
constexpr int kInteractiveElements = 5000;
constexpr int kInteractiveLinks = 2000;


}  // namespace

int main() {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    velmora_engine::Session& session = app.session;
    (void)session.execute("file.new", Object{{"preset", "Letter"}, {"pages", kInteractivePages}});
    (void)session.execute("xml.newTag", Object{{"name", "Para"}});
    int tagged = 0;
    int linked = 0;
    for (int i = 0; i < kInteractiveElements; ++i) {
        const double x = 36 + (i % 10) * 50;
        auto made = session.execute(
            "frame.create",
            Object{{"rect", base::json::Array{x, 36.0, x + 40, 76.0}},
                   {"content", "text"},
                   {"text", "An element of the structure, long enough to be cut in the list."},
                   {"spread", Object{{"kind", "doc"}, {"index", (i / 10) % (kInteractivePages / 2)}}}});
        if (!made) continue;
        (void)session.execute("selection.set", Object{{"ids", base::json::Array{*made->find("id")}}});
        tagged += session.execute("xml.tag", Object{{"tag", "Para"}}) ? 1 : 0;
        if (i < kInteractiveLinks)
            linked += session.execute("hyperlink.create", Object{{"url", "https://example.org/" + std::to_string(i)}})
                          ? 1
                          : 0;
    }
    (void)session.execute("selection.set", Object{{"ids", base::json::Array{}}});

    const double tags_ms = ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::tags(app); });
    const double links_ms =
        ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::hyperlinks(app); });
    // The selection changed before every frame: the lists are read and laid out afresh each time.
    const auto change_selection = [&] {
        (void)session.execute("selection.set", Object{{"ids", base::json::Array{}}});
    };
    const double tags_changed_ms = ui_bench::panel_frame_ms(context, kInteractiveFrames / 10, [&] {
        change_selection();
        velmora_ui::panels::interactive::tags(app);
    });
    const double links_changed_ms = ui_bench::panel_frame_ms(context, kInteractiveFrames / 10, [&] {
        change_selection();
        velmora_ui::panels::interactive::hyperlinks(app);
    });
    const double states_ms = ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::states(app); });
    const double buttons_ms =
        ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::buttons(app); });
    const double bookmarks_ms =
        ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::bookmarks(app); });
    const double articles_ms =
        ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::articles(app); });
    const double media_ms = ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::media(app); });

    std::printf("%-40s %10.3f ms  (goal 2)   %d elements\n", "Tags panel", tags_ms, tagged);
    std::printf("%-40s %10.3f ms\n", "  Tags, a frame after a change", tags_changed_ms);
    std::printf("%-40s %10.3f ms  (goal 2)   %d hyperlinks\n", "Hyperlinks panel", links_ms, linked);
    std::printf("%-40s %10.3f ms\n", "  Hyperlinks, a frame after a change", links_changed_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Object States panel", states_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Buttons and Forms panel", buttons_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Bookmarks panel", bookmarks_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Articles panel", articles_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Media panel", media_ms);
    ImGui::DestroyContext(context);
    return 0;
}
