// The canvas overlays in a headless context (atlas built, no GL):
//   - a spread of 2,000 items with 40 guides, margins, three columns and the
//     baseline grid, hidden characters of a 10,000-character story and 200
//     selected items: all overlay drawing of one frame (worked out and
//     painted) at most 4 ms;
//   - the baseline grid of one page whatever its increment: at most 15,552 lines;
//   - the inverse selection of a 2,000-word frame at zoom 2: one render for
//     the first frame, none for the next 50; misspellings of the story
//     worked out once over those frames.
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/cmd/registry.hpp"
#include "geom/shapes.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/guides.hpp"
#include "ui/canvas/selection_marks.hpp"
#include "ui/canvas/text_marks.hpp"
#include "ui/canvas/text_select.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Only prints the value beside its limit; nothing compares the two, so a figure over its limit
// shows in the table and not in the exit code.
void overlays_row(const char* what, double value, double limit) {
    std::printf("%-58s %10.3f %10.3f\n", what, value, limit);
}

// One ImGui frame stays open for the whole life of this struct: the constructor starts it and the
// destructor ends it. Every overlay call of a bench therefore runs inside that single frame,
// however many "frames" the bench counts. The context is declared before the app, so it is created
// first.
struct OverlaysBench {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    velmora_doc::ids::StoryId story = 0;
    velmora_doc::ids::ItemId text_frame = 0;

    OverlaysBench() {
        (void)app.run("file.new", base::json::Object{{"pages", std::uint64_t{1}}});
        app.canvas_rect = velmora_ui::WindowRect{15, 15, 1425, 885};
        // xf() reads this view and the canvas rectangle, so both are set by hand here, before any
        // transform is taken.
        velmora_ui::View& view = *app.view_mut();
        view.zoom = 1;
        view.fitted = true;
        view.origin = {-400, -50};
        ui_bench::new_frame(context);
    }
    ~OverlaysBench() {
        // The frame is closed without Render, since the benches paint into a draw list of their
        // own at most. It has to end while the context still exists.
        ImGui::EndFrame();
        ImGui::DestroyContext(context);
    }
    // Runs f as one session edit. The inner lambda always reports success, so the message on
    // stderr can only come from the session itself, and the bench then carries on with whatever
    // the document holds.
    template <class F>
    void edit(F&& f) {
        auto done = app.session.edit([&](velmora_engine::Document& d, velmora_engine::Selection& s)
                                         -> std::expected<void, velmora_engine::EngineError> {
            f(d, s);
            return {};
        });
        if (!done) std::fprintf(stderr, "edit: %s\n", done.error().text().c_str());
    }
    // Built from the active document as it stands at the call, so take it after the edit that
    // fills the document.
    [[nodiscard]] velmora_tools::layout::CanvasZavedu zavedu() const {
        return velmora_tools::layout::CanvasZavedu::of(*app.session.active_doc()->doc, false);
    }
    // Dereferences both the view and the canvas rectangle, so an active view must exist. A changed
    // zoom needs a fresh call, which is why inverse_selection sets its zoom first.
    [[nodiscard]] velmora_ui::canvas::Xf xf() const {
        return velmora_ui::canvas::Xf::of(*app.view(), *app.canvas_rect);
    }
};

// Cycles through eight words averaging five letters, so with the separator a word takes about six
// characters: 2,000 words give 11,999. A newline replaces the space before every twelfth word,
// which makes paragraphs of 12 words.
std::string overlays_words(std::size_t words) {
    std::string text;
    static const char* const kWords[] = {"layout", "spread", "frame", "guide", "colunm", "text", "page", "grid"};
    for (std::size_t i = 0; i < words; ++i) {
        if (i > 0) text += (i % 12 == 0) ? "\n" : " ";
        text += kWords[i % 8];
    }
    return text;
}

void busy_spread() {
    OverlaysBench b;
    b.app.ui.baseline_grid = true;
    b.app.ui.hidden_characters = true;
    b.edit([&](velmora_engine::Document& d, velmora_engine::Selection& s) {
        auto& page = d.spread_mut(velmora_doc::edit::SpreadRef::doc(0))->pages[0];
        page.margins = velmora_doc::page::Margins::all(36);
        page.columns.count = 3;
        // Even guides are horizontal and odd ones vertical, at positions 10 to 595. Guide 35, for
        // example, is vertical at 535 and is both a spread guide and a liquid one, being a
        // multiple of 5 and of 7.
        for (int i = 0; i < 40; ++i)
            page.guides.push_back({.orientation = i % 2 ? velmora_doc::page::Orientation::Vertical
                                                        : velmora_doc::page::Orientation::Horizontal,
                                   .position = 10.0 + i * 15,
                                   .spread = i % 5 == 0,
                                   .liquid = i % 7 == 0});
        d.settings.make_mut().baseline_grid.view_threshold = 0.5;
        const auto layer = d.layers->front().id;
        std::vector<velmora_doc::item::Item> items;
        // Lays out 50 columns by 40 rows of 10 by 15 rectangles, with gaps of 2 across and 4 down.
        // The integer division picks the row: item 1,999 is column 49, row 39, at x 588, y 741.
        for (int i = 0; i < 2000; ++i) {
            const double x = (i % 50) * 12;
            const double y = (i / 50) * 19;
            items.push_back(velmora_doc::item::Item::make(d.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                          velmora_geom::shapes::rectangle({x, y, x + 10, y + 15}))
                                .value());
        }
        (void)d.insert_items(velmora_doc::edit::SpreadRef::doc(0), std::move(items), std::nullopt);
        const auto made = d.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 576, 756}, layer,
                                           overlays_words(1500).substr(0, 10000), velmora_doc::story::ParaFormat{});
        const auto& spread_items = d.spread(velmora_doc::edit::SpreadRef::doc(0))->items;
        // Indexes 0, 10, up to 1,990, so the spread must already hold the inserted rectangles when
        // this runs.
        for (std::size_t i = 0; i < 200; ++i) s.items.push_back(spread_items[i * 10]->id);
        (void)made;
    });
    // Taken once after the edit and shared by all the frames below, so building them is not part
    // of any timing.
    const auto zavedu = b.zavedu();
    const auto xf = b.xf();
    const auto& doc = *b.app.session.active_doc()->doc;
    const auto one = [&] {
        velmora_ui::canvas::Sketch sketch;
        velmora_ui::canvas::draw_guides(sketch, b.app, xf, zavedu, *b.app.canvas_rect);
        velmora_ui::canvas::draw_frames(sketch, b.app.ui, doc, zavedu, xf);
        velmora_ui::canvas::draw_hidden_characters(sketch, b.app, zavedu, xf);
        velmora_ui::canvas::draw_flattener_preview(sketch, b.app.ui, doc, zavedu, xf);
        (void)velmora_ui::canvas::draw_selection_marks(sketch, b.app, zavedu, xf, std::nullopt);
        // A draw list outside any window gets no set-up from ImGui. The reset gives it its first
        // draw command, and the clip rectangle and font texture must be pushed before anything is
        // painted.
        ImDrawList list(ImGui::GetDrawListSharedData());
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
        velmora_ui::canvas::paint(list, sketch);
        return sketch.shapes.size();
    };
    (void)one();  // the story composed once
    // Each step alone, for finding where the time goes.
    const auto timed = [&](const char* what, auto&& step) {
        const auto t0 = Clock::now();
        // Averages five runs, each into a fresh sketch. Painting and the flattener preview are
        // left out, so these figures do not add up to the whole frame's time.
        for (int i = 0; i < 5; ++i) {
            velmora_ui::canvas::Sketch sketch;
            step(sketch);
        }
        std::printf("(%s: %.3f ms)\n", what, std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / 5);
    };
    timed("guides", [&](auto& s) { velmora_ui::canvas::draw_guides(s, b.app, xf, zavedu, *b.app.canvas_rect); });
    timed("frame edges", [&](auto& s) { velmora_ui::canvas::draw_frames(s, b.app.ui, doc, zavedu, xf); });
    timed("hidden characters", [&](auto& s) { velmora_ui::canvas::draw_hidden_characters(s, b.app, zavedu, xf); });
    timed("selection marks", [&](auto& s) {
        (void)velmora_ui::canvas::draw_selection_marks(s, b.app, zavedu, xf, std::nullopt);
    });
    constexpr int kFrames = 20;
    const auto start = Clock::now();
    std::size_t shapes = 0;
    for (int i = 0; i < kFrames; ++i) shapes = one();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
    overlays_row("overlays of a busy spread, ms per frame", ms, 4);
    std::printf("(%zu shapes a frame)\n", shapes);
    // Drawing each step would take about 10 billion lines (1e7 / 0.001), so this row shows whether
    // the count stays bounded.
    overlays_row("baseline grid lines of a very tall page at increment 0.001",
                 static_cast<double>(velmora_ui::canvas::baseline_grid_lines(0, 0.001, 1e7).size()), 15552);
}

void inverse_selection() {
    OverlaysBench b;
    b.app.view_mut()->zoom = 2;
    b.app.ui.dynamic_spelling = true;
    b.edit([&](velmora_engine::Document& d, velmora_engine::Selection&) {
        const auto made = d.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 576, 756},
                                           d.layers->front().id, overlays_words(2000), velmora_doc::story::ParaFormat{});
        // The second half of the result is the story id that the selection below needs; it stays 0
        // if no frame was made.
        if (made) b.story = made->second;
    });
    (void)b.app.run("text.select", base::json::Object{{"story", b.story}, {"anchor", std::uint64_t{0}},
                                                      {"focus", std::uint64_t{4000}}});
    const auto zavedu = b.zavedu();
    const auto xf = b.xf();
    // Counts over all calls, so the later frames' share is found by subtracting the first frame's
    // count. The one BenchFrame likewise serves all 51 calls.
    int renders = 0;
    ui_bench::BenchFrame frame;
    const auto one = [&] {
        velmora_ui::canvas::Sketch sketch;
        velmora_ui::canvas::draw_dynamic_spelling(sketch, b.app, zavedu, xf);
        renders += velmora_ui::canvas::draw_text_selection(sketch, b.app, xf, zavedu, *b.app.canvas_rect, 0, &frame)
                       .renders;
    };
    auto start = Clock::now();
    one();
    const double first = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const int first_renders = renders;
    start = Clock::now();
    for (int i = 0; i < 50; ++i) one();
    const double again = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 50;
    overlays_row("inverse selection, renders in the first frame", first_renders, 1);
    overlays_row("inverse selection, renders in the next 50 frames", renders - first_renders, 0);
    // The counter belongs to this bench's own app, so busy_spread adds nothing to it.
    overlays_row("misspellings worked out over 51 frames (one story)",
                 static_cast<double>(b.app.canvas.spelling_checks), 1);
    std::printf("(first frame %.3f ms, later frames %.3f ms each)\n", first, again);
}

}  // namespace

int main() {
    std::printf("%-58s %10s %10s\n", "case", "value", "limit");
    busy_spread();
    inverse_selection();
    return 0;
}
