// Layout dialogs' live previews, one frame of the modal host each (goal: at
// most 16 ms, one frame at 60 Hz): Margins and Columns applied to all pages of
// a 200-page document with 10 frames a page, one margin changed a frame; Step
// and Repeat of a group as a 10 × 10 grid, the offset changed a frame.
// Also reported: how many page items the preview shares with the document
// before it (unchanged items must not be copied), and the undo depth after
// Cancel (must be unchanged). Times are the thread's CPU time.
#include <imgui.h>

#include <time.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "ui-kit/fonts.hpp"
#include "ui/bench/headless.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/host.hpp"

namespace {

using base::json::Object;
using base::json::Value;

// `pages` single pages, `per_page` rectangles on each.
velmora_engine::Document layout_bench_document(std::uint64_t pages, int per_page) {
    auto made = velmora_engine::Document::make(
        velmora_doc::build::NewDocument{.title = "Bench", .pages = pages, .facing_pages = false});
    velmora_engine::Document doc = made ? std::move(*made) : velmora_engine::Document();
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        const std::size_t count = doc.spreads[s]->pages.size();
        for (std::size_t p = 0; p < count; ++p) {
            const double x = doc.spreads[s]->pages[p].x;
            for (int i = 0; i < per_page; ++i) {
                const double y = 40.0 + 60.0 * i;
                auto item = velmora_doc::item::Item::make(++doc.next_id, 1, velmora_doc::item::Shape::Rectangle,
                                                          velmora_geom::shapes::rectangle({x + 40, y, x + 140, y + 40}));
                if (item) (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(s), std::move(*item), {});
            }
        }
    }
    return doc;
}

struct LayoutBenchHost {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    ImGuiContext* context = ui_bench::headless_context();

    LayoutBenchHost() {
    }
    ~LayoutBenchHost() { ImGui::DestroyContext(context); }

    void frame() {
        ui_bench::new_frame(context);
        (void)velmora_ui::dialogs::show(app, context);
        ImGui::EndFrame();
    }
    // Milliseconds a frame over `frames` frames, `change(f)` before each.
    double timed(int frames, const std::function<void(int)>& change) {
        double total = 0;
        for (int f = 0; f < frames; ++f) {
            change(f);
            const double start = ui_bench::cpu_ms();
            frame();
            total += ui_bench::cpu_ms() - start;
        }
        return total / frames;
    }
    std::size_t undo_depth() const { return app.session.active_doc()->history->undo.size(); }
};

// Items of the document that are the very records of the snapshot's.
std::size_t shared_items(const velmora_engine::Document& a, const velmora_engine::Document& b) {
    std::size_t shared = 0;
    for (std::size_t s = 0; s < a.spreads.size() && s < b.spreads.size(); ++s) {
        const auto& x = a.spreads[s]->items;
        const auto& y = b.spreads[s]->items;
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) shared += x[i].ptr_eq(y[i]) ? 1 : 0;
    }
    return shared;
}

bool bench_margins() {
    LayoutBenchHost host;
    host.app.session.add_document(velmora_engine::DocState(layout_bench_document(200, 10)));
    host.app.session.set_active(0);
    const std::size_t depth = host.undo_depth();
    const auto before = host.app.session.active_doc()->doc;
    host.app.dialog = velmora_ui::dialogs::Dialog::create(
        "marginsAndColumns", Object{{"marginTop", "3p"}, {"marginBottom", "3p"}, {"marginInside", "3p"},
                                    {"marginOutside", "3p"}, {"gutter", "1p"}, {"columns", 1}, {"target", "all"},
                                    {"page", 0}, {"preview", true}});
    for (int warm = 0; warm < 3; ++warm) host.frame();
    const double ms = host.timed(30, [&](int f) {
        host.app.dialog->set_field("marginTop", Value(std::to_string(4 + f % 2) + "p"));
    });
    const auto& shown = *host.app.session.active_doc()->doc;
    const std::size_t shared = shared_items(shown, *before);
    const std::size_t items = 200 * 10;
    velmora_ui::dialogs::cancel(host.app);
    const bool restored = host.app.session.active_doc()->doc.ptr_eq(before) && host.undo_depth() == depth;
    std::printf("Margins and Columns, all of 200 pages: %.3f ms a changed frame (goal 16 ms): %s\n", ms,
                ms <= 16 ? "met" : "MISSED");
    std::printf("  items shared with the document before the preview: %zu of %zu; after Cancel restored with "
                "undo depth %zu: %s\n",
                shared, items, host.undo_depth(), restored ? "yes" : "NO");
    return ms <= 16 && shared == items && restored;
}

bool bench_step_and_repeat(int members) {
    LayoutBenchHost host;
    host.app.session.add_document(velmora_engine::DocState(layout_bench_document(1, members)));
    host.app.session.set_active(0);
    auto& selection = host.app.session.active_doc()->selection;
    for (const auto& item : host.app.session.active_doc()->doc->spreads[0]->items) selection.items.push_back(item->id);
    if (!host.app.run("object.group", Value(Object{}))) {
        std::printf("object.group failed\n");
        return false;
    }
    const std::size_t depth = host.undo_depth();
    const auto before = host.app.session.active_doc()->doc;
    host.app.dialog = velmora_ui::dialogs::Dialog::create(
        "cmd:edit.stepAndRepeat",
        Object{{"grid", true}, {"rows", "10"}, {"columns", "10"}, {"vertical", "0p6"}, {"preview", true}});
    for (int warm = 0; warm < 3; ++warm) host.frame();
    const double ms = host.timed(30, [&](int f) {
        host.app.dialog->set_field("horizontal", Value(std::to_string(1 + f % 2) + "p"));
    });
    const std::size_t made = host.app.session.active_doc()->doc->spreads[0]->items.size();
    const std::string status = host.app.dialog->s("status");
    velmora_ui::dialogs::cancel(host.app);
    const bool restored = host.app.session.active_doc()->doc.ptr_eq(before) && host.undo_depth() == depth;
    std::printf("Step and Repeat, 10 x 10 grid of a %d-item group: %.3f ms a changed frame (goal 16 ms): %s\n",
                members, ms, ms <= 16 ? "met" : "MISSED");
    std::printf("  top-level items while previewed: %zu%s%s; after Cancel restored with undo depth %zu: %s\n", made,
                status.empty() ? "" : ", status: ", status.c_str(), host.undo_depth(), restored ? "yes" : "NO");
    return ms <= 16 && restored;
}

}  // namespace

int main() {
    const bool margins = bench_margins();
    // 20 members: the command refuses it (at most 1000 items a command, group
    // contents included), so the preview shows its message; 9 members is the
    // largest group whose 10 x 10 grid it makes.
    const bool steps = bench_step_and_repeat(20) && bench_step_and_repeat(9);
    return margins && steps ? 0 : 1;
}
