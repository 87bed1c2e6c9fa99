// The canvas in a headless context (atlas built, no GL), 1440 x 900 points:
//   - a 200-page document panned by 100 Hand-tool drag steps, then zoomed in
//     10 steps: the interface frame (perf.frameMs) at most 16 ms; renders on
//     the interface thread only for the first picture; pans within the
//     margin cost no render; worker jobs drawn no more than submitted;
//   - one 100 x 100 pt item moved at zoom 1 on a 50-spread document: one
//     patch, its render at most 8 ms, no full render;
//   - damage_with alone between two snapshots of a 500-spread document: at
//     most 1 ms.
// Frame times are wall-clock milliseconds of `ui_frame` (what perf.frameMs reports).
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/cmd/registry.hpp"
#include "render/damage.hpp"
#include "ui-kit/fonts.hpp"
#include "ui/bench/headless.hpp"
#include "ui/app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/compositions.hpp"

namespace {

// Stands in for the window: it takes every texture the app sends, counts it and drops the pixels.
// Time moves only when one_frame() advances `now`, so the app sees steady steps of 1/60 s however
// long a frame really takes.
class CanvasBenchFrame final : public velmora_ui::Frame {
public:
    double now = 0;
    std::uint64_t uploads = 0;
    std::uint64_t patches = 0;
    [[nodiscard]] double time() const override { return now; }
    void request_repaint_after(std::chrono::milliseconds) override {}
    [[nodiscard]] bool close_requested() const override { return false; }
    void close() override {}
    // With no repainter nothing can wake a frame loop, which is why settle() has to poll by
    // drawing frames.
    std::shared_ptr<velmora_ui::Repainter> repainter() override { return nullptr; }
    // The handle is made up from the id, so id 3 gives 0x1003: it is never zero for small ids, and
    // one id keeps the same handle across uploads.
    std::uintptr_t upload_rgba(std::uint64_t id, std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) override {
        ++uploads;
        return static_cast<std::uintptr_t>(0x1000 + id);
    }
    // Answers success without looking at the rectangle or the pixels; `patches` therefore counts
    // calls, not their area.
    bool update_rgba(std::uint64_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::span<const std::uint8_t>) override {
        ++patches;
        return true;
    }
};

// Owns one ImGui context and one app. CreateContext makes the new context current only when no
// other is, and the constructor's GetIO reads the current one, so a bench must be gone before the
// next is built.
struct CanvasBench {
    ImGuiContext* context = ImGui::CreateContext();
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    CanvasBenchFrame frame;

    explicit CanvasBench(base::json::Value document) {
        ImGuiIO& io = ImGui::GetIO();
        // Without an ini file no window layout is read or saved, so one run cannot influence the
        // next.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1440, 900);
        io.DeltaTime = 1.0F / 60;
        // A failed command is reported on stderr, which keeps the result table on stdout intact.
        auto made = app.run("file.new", std::move(document));
        if (!made) std::fprintf(stderr, "file.new: %s\n", made.error().c_str());
    }
    ~CanvasBench() { ImGui::DestroyContext(context); }

    // One frame as the window runs it; answers perf.frameMs.
    double one_frame() {
        // The clock moves before logic() and ui_frame(), so both see the same time. Render()
        // closes the ImGui frame; its draw data goes nowhere, and the answer is the app's own
        // measure rather than one taken around this method.
        ui_bench::new_frame(context);
        frame.now += 1.0 / 60;
        app.logic(frame);
        app.ui_frame(frame);
        ImGui::Render();
        return app.frame_ms;
    }
    // Frames until the worker has nothing pending (at most `most`).
    void settle(int most = 2000) {
        // Each turn sleeps 2 ms to give the worker time, then draws a frame so the app can take up
        // what is finished. The sleep lies outside the frame time. The default gives up after
        // 2,000 turns, at least 4 s of waiting; with nothing pending no frame is drawn.
        for (int i = 0; i < most && app.canvas.pending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            (void)one_frame();
        }
    }
    void hand(velmora_engine::tooling::Phase phase, velmora_ui::canvas::ScreenPoint at) {
        const velmora_ui::View* view = app.view();
        if (view == nullptr || !app.canvas_rect) return;
        // The transform is rebuilt for each event because a Hand drag changes the view: the same
        // screen point maps to another canvas point after every step.
        const velmora_ui::CanvasPoint p = velmora_ui::canvas::Xf::of(*view, *app.canvas_rect).to_canvas(at);
        velmora_engine::tooling::PointerEvent event;
        event.phase = phase;
        event.pos = {p.x, p.y};
        (void)app.session.pointer(event, app.view_info());
        // The event goes straight to the session instead of through ImGui input, so the app's
        // follow-up has to be called here.
        app.after_engine();
    }
};

void canvas_bench_row(const char* what, double value, double limit) {
    std::printf("%-58s %10.3f %10.3f\n", what, value, limit);
}

void pan_and_zoom() {
    CanvasBench bench(base::json::Object{{"pages", 200}});
    for (int i = 0; i < 10; ++i) (void)bench.one_frame();  // fonts, theme, the first picture
    bench.settle();
    // A reference, so the counters read through it later are live; the `_before` copies below fix
    // the starting point after the first picture has arrived.
    const auto& cache = bench.app.canvas;
    const std::uint64_t sync_before = cache.sync_renders;
    const std::uint64_t jobs_before = cache.jobs;
    const std::uint64_t uploads_before = bench.frame.uploads;
    bench.app.select_tool("hand");
    const velmora_ui::WindowRect rect = *bench.app.canvas_rect;
    velmora_ui::canvas::ScreenPoint at{(rect.min_x + rect.max_x) / 2, (rect.min_y + rect.max_y) / 2};

    // Steps of 2 points stay within the margin for a while; 100 of them cross it.
    double worst = 0;
    double total = 0;
    int frames = 0;
    int renders_in_margin = 0;
    bench.hand(velmora_engine::tooling::Phase::Down, at);
    for (int step = 0; step < 100; ++step) {
        // 100 steps of 2 points move the pointer 200 points up in all.
        at.y -= 2;
        const std::uint64_t jobs = cache.jobs;
        const std::uint64_t sync = cache.sync_renders;
        // Coverage is tested both before and after the drag. A step that starts inside the margin
        // and leaves it may rightly cause a render, so only steps inside at both ends are held to
        // the limit of zero.
        const bool inside = cache.shown && velmora_ui::canvas::covers(*cache.shown, *bench.app.view(), rect.width(),
                                                                      rect.height(), 0.5);
        bench.hand(velmora_engine::tooling::Phase::Drag, at);
        const bool still_inside = cache.shown && velmora_ui::canvas::covers(*cache.shown, *bench.app.view(),
                                                                            rect.width(), rect.height(), 0.5);
        const double ms = bench.one_frame();
        // Compared with the counts taken before the drag, so a render started by the drag or by
        // the frame is caught. A step adds one at most, even if both counters rose.
        if (inside && still_inside && (cache.jobs != jobs || cache.sync_renders != sync)) ++renders_in_margin;
        worst = std::max(worst, ms);
        total += ms;
        ++frames;
    }
    bench.hand(velmora_engine::tooling::Phase::Up, at);
    for (int step = 0; step < 10; ++step) {
        // Ten factors of 1.25 multiply the zoom by about 9.3, around the point where the drag
        // ended.
        velmora_ui::canvas::zoom_at(bench.app, at, 1.25);
        const double ms = bench.one_frame();
        worst = std::max(worst, ms);
        total += ms;
        ++frames;
    }
    // Jobs still under way must deliver before the counts are compared, or the received pictures
    // would fall short of the submitted jobs. These extra frames enter neither the mean nor the
    // worst time.
    bench.settle();
    std::printf("(200 pages; %llu jobs submitted, %llu pictures received)\n",
                static_cast<unsigned long long>(cache.jobs - jobs_before),
                static_cast<unsigned long long>(bench.frame.uploads - uploads_before));
    // The mean covers 110 frames, 100 of panning and 10 of zooming, while the next row is the
    // slowest single frame among them.
    canvas_bench_row("pan 100 steps + zoom 10 steps: mean frameMs", total / frames, 16.0);
    canvas_bench_row("pan 100 steps + zoom 10 steps: worst frameMs", worst, 16.0);
    canvas_bench_row("renders on the interface thread after the first", static_cast<double>(cache.sync_renders - sync_before), 0);
    canvas_bench_row("renders for pans within the margin", renders_in_margin, 0);
    // Without any submitted job the ratio is given as 0 instead of dividing by zero.
    canvas_bench_row("worker pictures received / jobs submitted",
                     cache.jobs == jobs_before ? 0.0
                                               : static_cast<double>(bench.frame.uploads - uploads_before) /
                                                     static_cast<double>(cache.jobs - jobs_before),
                     1.0);
}

void patch_one_item() {
    CanvasBench bench(base::json::Object{{"pages", 50}, {"facingPages", false}});
    (void)bench.app.run("frame.create", base::json::Object{{"rect", base::json::Array{100, 100, 200, 200}}});
    for (int i = 0; i < 10; ++i) (void)bench.one_frame();
    // The zoom change needs a new picture of its own. It is drawn and settled before the counters
    // are read, so that only the move is charged with what follows.
    velmora_ui::canvas::set_zoom(bench.app, 1);
    (void)bench.one_frame();
    bench.settle();
    const auto& cache = bench.app.canvas;
    const std::uint64_t sync_before = cache.sync_renders;
    const std::uint64_t patches_before = bench.app.patches;
    (void)bench.app.run("transform.move", base::json::Object{{"dx", 10}, {"dy", 5}});
    (void)bench.one_frame();
    // Exactly one frame follows the move, so the patch must appear in that frame to be counted.
    canvas_bench_row("move one 100 x 100 item at zoom 1: patches", static_cast<double>(bench.app.patches - patches_before), 1);
    canvas_bench_row("move one 100 x 100 item at zoom 1: renderMs", bench.app.render_ms, 8.0);
    canvas_bench_row("move one 100 x 100 item at zoom 1: full renders", static_cast<double>(cache.sync_renders - sync_before), 0);
}

void damage_over_500_spreads() {
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    (void)app.run("file.new", base::json::Object{{"pages", 500}, {"facingPages", false}});
    (void)app.run("frame.create", base::json::Object{{"rect", base::json::Array{100, 100, 200, 200}}});
    // Taken before the move and kept beside `after`, so damage_with has two different states to
    // compare. No ImGui context is needed, as no frame is drawn here.
    const auto before = app.session.active_doc()->doc;
    (void)app.run("transform.move", base::json::Object{{"dx", 10}});
    const auto after = app.session.active_doc()->doc;
    // Built once outside the timed loop, so the rows charge only the comparison.
    velmora_ui::CacheCompositions compositions(app.session.cache);
    constexpr int kRounds = 200;
    std::size_t found = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        const auto damage = velmora_render::damage::damage_with(before, after, &compositions);
        // An absent result adds 9999, so if every round gave none the line below would show 9999
        // rectangles a round instead of a harmless-looking 0. Summing also keeps the results in
        // use.
        found += damage ? damage->size() : 9999;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() / kRounds;
    std::printf("(%zu spreads, %zu rectangles a round)\n", after->spreads.size(), found / kRounds);
    canvas_bench_row("damage_with, 500 spreads, one item moved", ms, 1.0);
}

}  // namespace

int main() {
    std::printf("%-58s %10s %10s\n", "case", "value", "limit");
    pan_and_zoom();
    patch_one_item();
    damage_over_500_spreads();
    return 0;
}
