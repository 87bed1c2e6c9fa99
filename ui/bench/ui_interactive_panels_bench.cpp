// The interactive panel bodies per frame, each query included, on a document
// of 500 pages holding 5,000 tagged frames, 2,000 of them hyperlinked: the
// Tags panel lists the 5,000 elements and the Hyperlinks panel the 2,000
// links (goal 2 ms a frame for each); the other panels are timed beside them.
// The lists are read again only after a change, so frames after a selection
// change and after a character typed into one story are timed beside the
// steady ones, and the two list queries alone after each change.
// Times are the thread's CPU time.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/json/text.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/panels/interactive/interactive.hpp"

namespace {

using base::json::Object;
using base::json::Value;

// A panel whose lists stay unchanged is cheap to draw, so its mean is taken over many frames.
constexpr int kInteractiveFrames = 200;
// Runs for each measurement that makes a change before every frame or query. It is kept smaller
// because each run pays for reading the list again.
constexpr int kInteractiveChanged = 20;
constexpr int kInteractivePages = 500;
constexpr int kInteractiveElements = 5000;
// The links go to the first elements created, so this must not exceed kInteractiveElements or the
// count can't be reached.
constexpr int kInteractiveLinks = 2000;

// The mean CPU time of the query `name` run on the session `runs` times, each
// after an untimed `change`.
template <class Change>
double interactive_query_after_ms(velmora_engine::Session& session, std::string_view name, int runs, Change change) {
    // Sums only the time spent inside the query. `runs` must be above zero, since it is the
    // divisor of the mean.
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        change();
        // The clock starts after the change, so the cost of the change command stays out of the
        // result, while work it leaves for the next query is counted.
        const double start = ui_bench::cpu_ms();
        const auto answer = session.execute(name, Object{});
        total += ui_bench::cpu_ms() - start;
        // A failed query still counts towards the mean. The message goes to stderr, apart from the
        // results on stdout, and the name is printed with an explicit length because a string_view
        // need not end in a null.
        if (!answer) std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(),
                                  answer.error().text().c_str());
    }
    return total / runs;
}

}  // namespace

int main() {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    // A reference to the app's own session, so the commands below build the very document the
    // panels draw.
    velmora_engine::Session& session = app.session;
    (void)session.execute("file.new", Object{{"preset", "Letter"}, {"pages", kInteractivePages}});
    (void)session.execute("xml.newTag", Object{{"name", "Para"}});
    // These count the commands that succeeded, and are printed with the results so that a time can
    // be read against the real size of the lists.
    int tagged = 0;
    int linked = 0;
    // Stays null until a frame has been created; its story receives the typed characters later.
    Value first_frame;
    for (int i = 0; i < kInteractiveElements; ++i) {
        // Ten frames stand side by side, each 40 points wide with a gap of 10: i = 3 gives x = 186
        // to 226, and i = 9 ends at 526.
        const double x = 36 + (i % 10) * 50;
        // Each run of ten goes to the next of 250 spreads, then starts over: i = 0 to 9 and i =
        // 2500 to 2509 both land on spread 0 in the same places, which makes 20 frames a spread.
        auto made = session.execute(
            "frame.create",
            Object{{"rect", base::json::Array{x, 36.0, x + 40, 76.0}},
                   {"content", "text"},
                   {"text", "An element of the structure, long enough to be cut in the list."},
                   {"spread", Object{{"kind", "doc"}, {"index", (i / 10) % (kInteractivePages / 2)}}}});
        if (!made) continue;
        if (first_frame.is_null()) first_frame = *made->find("id");
        (void)session.execute("selection.set", Object{{"ids", base::json::Array{*made->find("id")}}});
        // The command is given only a tag name, so it relies on the selection set just before it.
        // The same holds for the hyperlink below, and the order must stay.
        tagged += session.execute("xml.tag", Object{{"tag", "Para"}}) ? 1 : 0;
        // Tests the loop index and not the number linked, so a frame that could not be made among
        // the first 2,000 leaves one link fewer.
        if (i < kInteractiveLinks)
            linked += session.execute("hyperlink.create", Object{{"url", "https://example.org/" + std::to_string(i)}})
                          ? 1
                          : 0;
    }
    (void)session.execute("selection.set", Object{{"ids", base::json::Array{}}});

    // No command runs between these frames, so this is the steady cost of a panel that keeps its
    // list.
    const double tags_ms = ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::tags(app); });
    const double links_ms =
        ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::hyperlinks(app); });
    // A selection set before every frame: the lists are asked for afresh each time.
    const auto change_selection = [&] {
        (void)session.execute("selection.set", Object{{"ids", base::json::Array{}}});
    };
    const double tags_selected_ms = ui_bench::panel_frame_after_ms(context, kInteractiveChanged, change_selection,
                                                               [&] { velmora_ui::panels::interactive::tags(app); });
    const double links_selected_ms = ui_bench::panel_frame_after_ms(
        context, kInteractiveChanged, change_selection, [&] { velmora_ui::panels::interactive::hyperlinks(app); });
    // The query without any drawing, after the same change as the panel frames above, shows how
    // much of their time is spent reading the list.
    const double structure_selected_ms =
        interactive_query_after_ms(session, "xml.structure", kInteractiveChanged, change_selection);
    const double list_selected_ms =
        interactive_query_after_ms(session, "hyperlink.list", kInteractiveChanged, change_selection);

    // A character typed into the first frame's story before every frame.
    (void)session.execute("selection.set", Object{{"ids", base::json::Array{first_frame}}});
    // Remains 0 when there is no active document, the item is not found or it is not a text frame;
    // the selection below is then asked for with story 0.
    std::uint64_t story = 0;
    // The id is read as an unsigned number only when it holds one; a null first_frame falls back
    // to 0.
    if (const velmora_engine::DocState* state = session.active_doc())
        if (const auto* item = state->doc->item(first_frame.kind() == base::json::Kind::U64 ? first_frame.as_u64() : 0))
            if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content)) story = frame->story;
    (void)session.execute("text.select", Object{{"story", story}, {"anchor", 0}, {"focus", 0}});
    // Relies on the text selection made above, so nothing between the four typing measurements may
    // set another. Every call lengthens the story by one character, and a failure is reported
    // because the frame after it would be timed without a change.
    const auto type_character = [&] {
        if (!session.execute("text.insert", Object{{"text", "x"}, {"raw", true}}))
            std::fprintf(stderr, "text.insert failed\n");
    };
    const double tags_typed_ms = ui_bench::panel_frame_after_ms(context, kInteractiveChanged, type_character,
                                                            [&] { velmora_ui::panels::interactive::tags(app); });
    const double links_typed_ms = ui_bench::panel_frame_after_ms(
        context, kInteractiveChanged, type_character, [&] { velmora_ui::panels::interactive::hyperlinks(app); });
    const double structure_typed_ms =
        interactive_query_after_ms(session, "xml.structure", kInteractiveChanged, type_character);
    const double list_typed_ms = interactive_query_after_ms(session, "hyperlink.list", kInteractiveChanged, type_character);
    (void)session.execute("selection.set", Object{{"ids", base::json::Array{}}});

    // The setup runs no command that makes states, buttons, bookmarks, articles or media, so these
    // five panels are timed for the burden of a large document, not for long lists of their own.
    const double states_ms = ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::states(app); });
    const double buttons_ms =
        ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::buttons(app); });
    const double bookmarks_ms =
        ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::bookmarks(app); });
    const double articles_ms =
        ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::articles(app); });
    const double media_ms = ui_bench::panel_frame_ms(context, kInteractiveFrames, [&] { velmora_ui::panels::interactive::media(app); });

    // The goals are only printed beside the times, not compared with them.
    std::printf("%-40s %10.3f ms  (goal 2)   %d elements\n", "Tags panel", tags_ms, tagged);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "  Tags, a frame after a selection", tags_selected_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "  Tags, a frame after typing", tags_typed_ms);
    std::printf("%-40s %10.3f ms\n", "  xml.structure after a selection", structure_selected_ms);
    std::printf("%-40s %10.3f ms\n", "  xml.structure after typing", structure_typed_ms);
    std::printf("%-40s %10.3f ms  (goal 2)   %d hyperlinks\n", "Hyperlinks panel", links_ms, linked);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "  Hyperlinks, a frame after a selection", links_selected_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "  Hyperlinks, a frame after typing", links_typed_ms);
    std::printf("%-40s %10.3f ms\n", "  hyperlink.list after a selection", list_selected_ms);
    std::printf("%-40s %10.3f ms\n", "  hyperlink.list after typing", list_typed_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Object States panel", states_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Buttons and Forms panel", buttons_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Bookmarks panel", bookmarks_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Articles panel", articles_ms);
    std::printf("%-40s %10.3f ms  (goal 2)\n", "Media panel", media_ms);
    // Comes after the last drawn frame; `app` is destroyed later, on return from main.
    ImGui::DestroyContext(context);
    // The exit status is 0 whatever the times were, so a missed goal shows only in the printed
    // rows.
    return 0;
}
