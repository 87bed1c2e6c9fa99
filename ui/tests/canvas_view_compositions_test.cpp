// The window after an edit that moves every later line of a long thread: the
// frames in view are composed first and drawn, nothing the window reads
// waits for the rest, a burst of edits while the rest of an earlier one is
// composed leaves the picture as it is until that ends, and once everything
// is composed the picture patched edit by edit and the story's composition
// are those of a fresh composition. So are a page drawn for the port right
// after such an edit and the first picture of a document just opened, each
// drawn once the frames it shows are set.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "compose/view/cache.hpp"
#include "engine/cmd/file/file.hpp"
#include "render/renderer.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/view_compositions.hpp"
#include "tools/layout.hpp"
#include "ui/compositions.hpp"
#include "ui/control/methods.hpp"
#include "ui/tests/helpers.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::Object;
using ui_test::Value;
using velmora_compose::ComposedStory;

// A composition cache that holds back the end of every composition that has
// handed its frames in view over while `hold` is set, and notes of each
// composition it begins whether it sets frames in view first.
struct Held {
    std::mutex mutex;
    std::condition_variable opened;
    bool hold = false;
    std::vector<bool> view_first;  // of each composition begun, in order (under `mutex`)
    // When the rest of the last composition that handed its frames in view over went on: how long after
    // handing them, and whether `released` was set by then (under `mutex`).
    struct RestBegan {
        std::chrono::steady_clock::duration waited{};
        bool released = false;
    };
    std::optional<RestBegan> rest_began;
    std::atomic<bool> released{false};

    std::shared_ptr<velmora_compose::cache::Cache> cache() {
        return std::make_shared<velmora_compose::cache::Cache>(velmora_compose::cache::MemoComposer(
            [this](const velmora_doc::Document& doc, velmora_doc::ids::StoryId id,
                   const velmora_compose::ComposeOptions& options, velmora_compose::FlowMemo* memo) {
                {
                    std::lock_guard lock(mutex);
                    view_first.push_back(options.view_first != nullptr);
                }
                // (Held only once the frames in view are handed over: a run that never hands them ends.)
                bool handed = false;
                velmora_compose::ComposeOptions asked = options;
                velmora_compose::ViewFirst view;
                if (options.view_first) {
                    view.frames = options.view_first->frames;
                    view.hand = [&](ComposedStory shown) {
                        handed = true;
                        const auto at = std::chrono::steady_clock::now();
                        options.view_first->hand(std::move(shown));
                        std::lock_guard lock(mutex);
                        rest_began = RestBegan{std::chrono::steady_clock::now() - at, released.load()};
                    };
                    asked.view_first = &view;
                }
                auto out = std::make_shared<const ComposedStory>(velmora_compose::compose_story(doc, id, asked, memo));
                if (handed) {
                    std::unique_lock lock(mutex);
                    opened.wait(lock, [&] { return !hold; });
                }
                return out;
            }));
    }
    void open() {
        std::lock_guard lock(mutex);
        hold = false;
        opened.notify_all();
    }
};

// A story threaded a frame a page through a dozen Letter pages, in a new document; its id.
std::uint64_t thread_long_story(velmora_ui::VelmoraApp& app) {
    const auto run = [&](std::string_view name, Value params) {
        auto done = app.run(name, std::move(params));
        EXPECT_TRUE(done.has_value()) << name << ": " << (done ? "" : done.error());
        return done ? std::move(*done) : Value();
    };
    const std::string filler = "Words to fill the long story with, line after line of them. ";
    std::string text;
    for (int n = 0; n < 70; ++n) {
        text += fmt::format("{}Paragraph {}. ", n ? "\n" : "", n);
        for (int k = 0; k < 8; ++k) text += filler;
    }
    (void)run("file.new", ui_test::json(R"({"preset": "Letter", "pages": 2, "facingPages": false})"));
    Value made = run("frame.create",
                     Object{{"rect", ui_test::json("[36, 36, 576, 756]")}, {"content", "text"}, {"text", text}});
    const std::uint64_t id = made.find("id") ? made.find("id")->as_u64() : 0;
    (void)run("text.thread", Object{{"from", id}, {"rect", ui_test::json("[36, 36, 576, 756]")}, {"spread", 1},
                                    {"autoflow", true}});
    return made.find("story") ? made.find("story")->as_u64() : 0;
}

// An application whose composition cache is held (see `Held`).
struct HeldBook : Held {
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    ui_test::TestFrame frame;
    std::uint64_t story = 0;
    // The canvas texture's whole uploads seen, and the first patch after the last of them.
    std::size_t uploads_seen = 0;
    std::size_t patch_base = 0;

    HeldBook() {
        app.session.cache = cache();
        story = thread_long_story(app);
    }
    ~HeldBook() { open(); }

    Value run(std::string_view name, const char* params) { return run(name, ui_test::json(params)); }
    Value run(std::string_view name, Value params) {
        auto done = app.run(name, std::move(params));
        EXPECT_TRUE(done.has_value()) << name << ": " << (done ? "" : done.error());
        return done ? std::move(*done) : Value();
    }
    [[nodiscard]] const velmora_engine::Document& doc() const { return *app.session.active_doc()->doc; }
    // The canvas at the first page's top, four pages in its texture, the text still drawn (not greeked); false
    // when the window did not draw it.
    bool view_first_pages() {
        const velmora_ui::WindowRect area{0, 0, 800, 700};
        app.canvas_rect = area;
        velmora_ui::canvas::fit(app, area, "page");
        velmora_ui::View& view = *app.view_mut();
        view.zoom = 0.3;
        view.origin.y = velmora_tools::layout::CanvasZavedu::of(doc(), false).page_rect(doc(), 0)->y0;
        return window_frame() && texture_shows_now();
    }
    [[nodiscard]] bool texture_shows_now() const {
        return app.canvas.shown && app.canvas.shown->snapshot == reinterpret_cast<std::uintptr_t>(&doc());
    }
    // What the window does on a frame, as far as composition goes: the edited
    // story started with the frames in view, the canvas texture, the readers
    // of the marks. Run apart, so that a call that waits fails the test rather
    // than holding it.
    bool window_frame() {
        auto done = std::async(std::launch::async, [&] {
            velmora_ui::canvas::compose_in_view(app, frame);
            velmora_ui::canvas::texture_pipeline(app, frame, 800, 700, 1.0);
            (void)velmora_ui::canvas::composition_now(app, doc(), story);
            (void)velmora_ui::canvas::overset_now(app, doc(), story);
        });
        const bool answered = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!answered) open();
        done.get();
        if (frame.uploads.size() != uploads_seen) {
            uploads_seen = frame.uploads.size();
            patch_base = frame.patches.size();
        }
        return answered;
    }
    // The canvas texture as the window holds it: the last whole upload with the patches after it.
    [[nodiscard]] std::vector<std::uint8_t> texture_pixels() const {
        std::vector<std::uint8_t> px = frame.uploads.back().rgba;
        const std::uint32_t w = frame.uploads.back().width;
        for (std::size_t i = patch_base; i < frame.patches.size(); ++i)
            for (std::uint32_t y = 0; y < frame.patches[i].height; ++y)
                std::copy_n(frame.patches[i].rgba.begin() + std::size_t{y} * frame.patches[i].width * 4,
                            std::size_t{frame.patches[i].width} * 4,
                            px.begin() + (std::size_t{frame.patches[i].y + y} * w + frame.patches[i].x) * 4);
        return px;
    }
};

// Every render on the interface thread while it lives.
struct ViewSyncRender {
    ViewSyncRender() { setenv("VELMORA_SYNC_RENDER", "", 1); }
    ~ViewSyncRender() { unsetenv("VELMORA_SYNC_RENDER"); }
    ViewSyncRender(const ViewSyncRender&) = delete;
    ViewSyncRender& operator=(const ViewSyncRender&) = delete;
};

TEST(CanvasViewCompositions, FramesInViewFirstThenTheWholeAsAFreshComposition) {
    const ViewSyncRender sync;
    HeldBook book;
    ASSERT_GT(book.doc().story(book.story)->frames.size(), 6u);
    ASSERT_TRUE(book.view_first_pages());
    (void)book.run("text.select", Object{{"story", book.story}, {"anchor", 0}, {"focus", 0}});
    auto& cache = *book.app.session.cache;
    const auto whole_before = cache.get(book.doc(), book.story);

    // A Return at the story's start, its rest held back: the frames in view are drawn meanwhile.
    book.hold = true;
    (void)book.run("text.insert", R"({"text": "\n"})");
    const velmora_doc::Document first_edit = book.doc();
    ASSERT_TRUE(book.window_frame()) << "the window waited for the rest of the thread";
    EXPECT_TRUE(cache.composing(book.story));
    EXPECT_TRUE(book.texture_shows_now()) << "the frames in view are drawn";
    EXPECT_FALSE(book.frame.patches.empty());
    const auto now = velmora_ui::canvas::composition_now(book.app, book.doc(), book.story);
    ASSERT_TRUE(now.composed);
    EXPECT_FALSE(now.whole);
    EXPECT_TRUE(velmora_ui::canvas::sets(now, 1));
    const ComposedStory fresh_first = velmora_compose::compose_story(first_edit, book.story, {});
    EXPECT_EQ(now.composed->frames.front(), fresh_first.frames.front());
    EXPECT_EQ(velmora_ui::canvas::overset_now(book.app, book.doc(), book.story), whole_before->overset_at);

    // A burst of edits meanwhile: the picture stays as it is, nothing waits.
    const std::size_t patches = book.frame.patches.size();
    for (const char* key : {R"({"text": "x"})", R"({"text": "\n"})"}) {
        (void)book.run("text.insert", key);
        EXPECT_TRUE(velmora_ui::canvas::waits_for_rest(book.app));
        ASSERT_TRUE(book.window_frame()) << "the window waited for an earlier edit's rest";
        EXPECT_FALSE(book.texture_shows_now());
        EXPECT_EQ(book.frame.patches.size(), patches);
        EXPECT_EQ(velmora_ui::canvas::composition_now(book.app, book.doc(), book.story).composed, nullptr);
    }
    book.open();
    (void)cache.get(first_edit, book.story);  // the held rest ends
    EXPECT_FALSE(velmora_ui::canvas::waits_for_rest(book.app));
    ASSERT_TRUE(book.window_frame());
    EXPECT_TRUE(book.texture_shows_now()) << "the newest edit is drawn once the earlier rest is done";
    // Its own rest, which goes on once the window has drawn its frames in view, ends before the next is held.
    (void)cache.get(book.doc(), book.story);

    // Random edits near the start, each drawn as the window draws it while its rest is held back, then
    // composed whole (as a command after it would have it): the frames handed first are a fresh composition's.
    std::mt19937 rng(5);
    std::size_t handed = 0;
    for (int step = 0; step < 6; ++step) {
        book.hold = true;
        const std::size_t at = std::uniform_int_distribution<std::size_t>(1, 400)(rng);
        (void)book.run("text.select", Object{{"story", book.story}, {"anchor", at}, {"focus", at}});
        if (step % 3 == 2) (void)book.run("text.delete", "{}");
        else (void)book.run("text.insert", step % 3 ? R"({"text": "\n"})" : R"({"text": "typed "})");
        ASSERT_TRUE(book.window_frame()) << "step " << step;
        EXPECT_TRUE(book.texture_shows_now()) << "step " << step;
        const auto shown = velmora_ui::canvas::composition_now(book.app, book.doc(), book.story);
        ASSERT_TRUE(shown.composed) << "step " << step;
        const ComposedStory fresh = velmora_compose::compose_story(book.doc(), book.story, {});
        ASSERT_EQ(shown.composed->frames.size(), fresh.frames.size()) << "step " << step;
        for (std::size_t f = 0; f < fresh.frames.size(); ++f)
            if (shown.whole || !shown.composed->frames[f].lines.empty()) {
                EXPECT_EQ(shown.composed->frames[f], fresh.frames[f]) << "step " << step << ", frame " << f;
            }
        handed += shown.whole ? 0 : 1;
        book.open();
        (void)cache.get(book.doc(), book.story);
        ASSERT_TRUE(book.window_frame()) << "step " << step << ": the frame once the rest is done";
    }
    EXPECT_GE(handed, 2u);
    // The whole, once composed: the story as a fresh composition sets it, the picture as a whole render draws it.
    const velmora_doc::Document last = book.doc();
    EXPECT_EQ(*cache.get(last, book.story), velmora_compose::compose_story(last, book.story, {}));
    EXPECT_FALSE(cache.composing(book.story));
    const std::vector<std::uint8_t> patched = book.texture_pixels();
    book.app.canvas.shown.reset();
    velmora_ui::canvas::texture_pipeline(book.app, book.frame, 800, 700, 1.0);
    ASSERT_EQ(patched.size(), book.frame.uploads.back().rgba.size());
    EXPECT_TRUE(patched == book.frame.uploads.back().rgba) << "the patched picture differs from a whole render";
}

// The rest of a thread whose frames in view an edit had composed first waits until the window's frame that
// drew them is on the screen: before, it would take the cores from the drawing and the presentation.
TEST(CanvasViewCompositions, TheRestGoesOnOnceTheFrameThatDrewTheViewIsShown) {
    const ViewSyncRender sync;
    HeldBook book;
    ASSERT_TRUE(book.view_first_pages());
    (void)book.run("text.select", Object{{"story", book.story}, {"anchor", 0}, {"focus", 0}});
    // The story composed whole before the edit: an earlier rest still going on would keep the edit off the
    // picture (see the burst above).
    (void)book.app.session.cache->get(book.doc(), book.story);
    book.frame.hold_shown = true;
    (void)book.run("text.insert", R"({"text": "\n"})");
    ASSERT_TRUE(book.window_frame());
    EXPECT_TRUE(book.texture_shows_now()) << "the frames in view are drawn";
    ASSERT_FALSE(book.frame.once_shown_asked.empty());
    // A while for a rest that did not wait to be seen going on.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    book.released = true;
    book.frame.shown();
    (void)book.app.session.cache->get(book.doc(), book.story);
    std::lock_guard lock(book.mutex);
    ASSERT_TRUE(book.rest_began.has_value()) << "no frames in view were handed over";
    // (Let go by the pause's end only when the worker did not come to it for that long.)
    EXPECT_TRUE(book.rest_began->released || book.rest_began->waited >= velmora_compose::cache::kRestPause)
        << "the rest went on before the frame was shown";
}

// A page drawn for the port right after an edit that moves every later line
// is drawn once the frames of its spread are set, without waiting for the
// rest of the thread; the frames the canvas shows are set with them, so that
// the window's next frame draws the edit without waiting either. The page is
// the one a fresh composition draws.
TEST(CanvasViewCompositions, APageDrawnForThePortSetsTheFramesTheWindowShowsWithItsOwn) {
    const ViewSyncRender sync;
    HeldBook book;
    ASSERT_GE(book.doc().page_count(), 8u);
    ASSERT_TRUE(book.view_first_pages());
    (void)book.run("text.select", Object{{"story", book.story}, {"anchor", 0}, {"focus", 0}});
    auto& cache = *book.app.session.cache;
    (void)cache.get(book.doc(), book.story);

    book.hold = true;
    (void)book.run("text.insert", R"({"text": "\n"})");
    // A page past the four the canvas shows.
    const Value params = ui_test::json(R"({"page": 4, "scale": 0.2})");
    auto drawing = std::async(std::launch::async, [&] { return velmora_ui::control::render(book.app, params); });
    const bool answered = drawing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!answered) book.open();
    const Value reply = drawing.get();
    ASSERT_TRUE(answered) << "the page waited for the rest of the thread";
    EXPECT_TRUE(cache.composing(book.story));
    ASSERT_TRUE(book.window_frame()) << "the window's frame waited for the rest of the thread";
    EXPECT_TRUE(book.texture_shows_now()) << "the window keeps its picture until the rest of the thread is done";
    book.open();

    const velmora_doc::Document edited = book.doc();
    velmora_compose::cache::Cache fresh_cache;
    velmora_render::CacheCompositions fresh(fresh_cache);
    const auto image = velmora_render::Renderer().render_page(edited, fresh, 4, false, 0.2,
                                                              velmora_render::RenderOptions::page_default());
    ASSERT_TRUE(image);
    const Value* result = reply.find("result");
    const Value* png = result != nullptr ? result->find("pngBase64") : nullptr;
    ASSERT_TRUE(png != nullptr && png->is_string()) << ui_test::compact(reply);
    EXPECT_TRUE(png->as_string() == velmora_engine::cmd::file::base64_encode(image->to_png()))
        << "the page differs from one drawn from a fresh composition";
}

// A document opened with a long thread composed nowhere yet: the window's
// first picture of it is drawn on the render worker once the frames it shows
// are set (the story's first composition is that one: the status bar's
// preflight count, which composes it whole, comes after it), and no frame of
// the window waits for the rest of the thread meanwhile. Once the rest is
// done, the story is a fresh composition's and the picture the one the whole
// composition draws.
TEST(CanvasViewCompositions, AnOpenedDocumentsFirstPictureIsDrawnOnceTheFramesItShowsAreSet) {
    Held held;
    ui_test::PanelHarness h;
    struct Release {
        Held& held;
        ~Release() { held.open(); }
    } release{held};
    h.app.session.cache = held.cache();
    const std::uint64_t story = thread_long_story(h.app);
    velmora_doc::Document again = *h.app.session.active_doc()->doc;
    h.app.session.cache->retain_stories({});
    {
        std::lock_guard lock(held.mutex);
        held.view_first.clear();
        held.hold = true;
    }
    h.app.session.add_document(velmora_engine::DocState(std::move(again)));
    h.app.session.set_active(h.app.session.docs.size() - 1);
    const velmora_engine::DocState& opened = *h.app.session.active_doc();
    ASSERT_GT(opened.doc->story(story)->frames.size(), 6u);

    // One frame of the window, run apart so that one that waits fails the test rather than holding it.
    const auto frame = [&] {
        auto done = std::async(std::launch::async, [&] { h.step(); });
        const bool answered = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!answered) held.open();
        done.get();
        return answered;
    };
    // Frames until the worker's picture is shown (the status bar drawn in each).
    const auto until_shown = [&] {
        for (int i = 0; i < 3000 && !velmora_ui::canvas::shows_document(h.app.canvas, opened.serial); ++i) {
            if (!frame()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return velmora_ui::canvas::shows_document(h.app.canvas, opened.serial);
    };
    ASSERT_TRUE(until_shown()) << "the first picture waited for the rest of the thread";
    auto& cache = *h.app.session.cache;
    EXPECT_TRUE(cache.composing(story));
    {
        std::lock_guard lock(held.mutex);
        ASSERT_FALSE(held.view_first.empty());
        EXPECT_TRUE(held.view_first.front()) << "the story was first composed whole";
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame()) << "a frame waited for the rest of the thread";
    const std::vector<std::uint8_t> first = h.frame.uploads.back().rgba;

    held.open();
    EXPECT_EQ(*cache.get(*opened.doc, story), velmora_compose::compose_story(*opened.doc, story, {}));
    h.app.canvas.shown.reset();
    ASSERT_TRUE(until_shown());
    EXPECT_TRUE(first == h.frame.uploads.back().rgba) << "the first picture differs from the whole composition's";
}

}  // namespace

// The frames composed first are found where the document has them now: the
// areas kept from one keystroke to the next are found again once a frame moves.
TEST(CanvasViewCompositions, FramesFirstFollowAFrameThatMoved) {
    HeldBook book;
    const auto first_of = [&](const velmora_render::damage::Damage& wanted) {
        const velmora_engine::DocState& state = *book.app.session.active_doc();
        return velmora_ui::canvas::frames_first(book.app, state, book.story,
                                                [&](const velmora_render::damage::Damage& d) { return d == wanted; });
    };
    const std::vector<velmora_doc::ids::ItemId> frames = book.doc().story(book.story)->frames;
    ASSERT_GT(frames.size(), 4u);
    const auto at = velmora_render::damage::frame_area(book.doc(), frames[2]);
    ASSERT_TRUE(at);
    EXPECT_EQ(first_of(*at), std::vector{frames[2]});
    ASSERT_TRUE(book.app.run("transform.move", ui_test::json(fmt::format(R"({{"ids": [{}], "dx": 100}})", frames[2])))
                    .has_value());
    const auto moved = velmora_render::damage::frame_area(book.doc(), frames[2]);
    ASSERT_TRUE(moved);
    ASSERT_NE(*moved, *at);
    EXPECT_EQ(first_of(*moved), std::vector{frames[2]});
    EXPECT_EQ(first_of(*at), std::vector<velmora_doc::ids::ItemId>{});
}
