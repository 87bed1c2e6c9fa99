// The session's composition cache in the interface's renderers, and the
// canvas texture: margins, keys, worker jobs, patches and full renders.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "compose/flow/prep_ahead.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/registry.hpp"
#include "render/damage.hpp"
#include "render/renderer.hpp"
#include "tools/layout.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/text_select.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/compositions.hpp"
#include "ui/panels/pages/thumbs.hpp"
#include "ui/panels/panels.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::Object;
using ui_test::Value;

// An application with the full command set showing the sample magazine; its
// composition cache counts the stories it composes.
struct SampleApp {
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    ui_test::TestFrame frame;
    std::shared_ptr<std::atomic<int>> composed = std::make_shared<std::atomic<int>>(0);
    std::map<std::string, std::string> written;

    SampleApp() {
        app.session.cache = std::make_shared<velmora_compose::cache::Cache>(
            [count = composed](const velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                               const velmora_compose::ComposeOptions& options) {
                ++*count;
                return std::make_shared<const velmora_compose::ComposedStory>(
                    velmora_compose::compose_story(doc, story, options));
            });
        app.services.write_file = [this](std::string_view path, std::string_view bytes) -> std::expected<void, std::string> {
            written[std::string(path)] = std::string(bytes);
            return {};
        };
        auto opened = app.run("file.newSample", Object{});
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
    }

    Value call(std::string_view method, const char* params) {
        auto [request, replies] = velmora_ui::control::ControlRequest::create(std::string(method), ui_test::json(params));
        auto outcome = velmora_ui::control::handle_request(app, frame, request);
        auto* answered = std::get_if<velmora_ui::control::Reply>(&outcome);
        EXPECT_NE(answered, nullptr) << method;
        return answered != nullptr ? std::move(answered->reply) : Value();
    }

    [[nodiscard]] const velmora_engine::Document& doc() const { return *app.session.active_doc()->doc; }
};

bool succeeded(const Value& reply) {
    const Value* ok = reply.find("ok");
    return ok != nullptr && ok->is_bool() && ok->as_bool();
}

// A pixel whose channels are far apart: neither white paper nor grey.
bool colourful(const std::uint8_t* px) {
    return std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}) > 40;
}

TEST(CanvasTexture, RenderersDrawTextThroughTheSessionCache) {
    SampleApp s;
    ASSERT_EQ(s.doc().page_count(), 4u);
    const Value first = s.call("ui.render", R"({"page": 0, "scale": 0.5})");
    ASSERT_TRUE(succeeded(first)) << ui_test::compact(first);
    const int after_first = *s.composed;
    EXPECT_GT(after_first, 0) << "the page's stories are composed through the session's cache";
    EXPECT_GT(s.app.session.cache->size(), 0u);

    // Another render of the same snapshot, and the PNG export, compose nothing again.
    EXPECT_TRUE(succeeded(s.call("ui.render", R"({"page": 0, "scale": 0.25})")));
    EXPECT_TRUE(succeeded(s.call("app.export", R"({"page": 0, "scale": 0.5, "path": "/tmp/cover.png"})")));
    EXPECT_EQ(*s.composed, after_first);
    EXPECT_EQ(s.written.count("/tmp/cover.png"), 1u);

    // The text is there: the same page without compositions lacks it.
    velmora_render::Renderer renderer;
    velmora_ui::CacheCompositions cached(s.app.session.cache);
    velmora_render::NoCompositions none;
    const auto options = velmora_render::RenderOptions::page_default();
    const auto with_text = renderer.render_page(s.doc(), cached, 1, false, 1.0, options);
    const auto without = renderer.render_page(s.doc(), none, 1, false, 1.0, options);
    ASSERT_TRUE(with_text && without);
    ASSERT_EQ(with_text->pixels.size(), without->pixels.size());
    std::size_t darker = 0;
    for (std::size_t i = 0; i < with_text->pixels.size(); i += 4)
        darker += with_text->pixels[i] + 64 < without->pixels[i];
    EXPECT_GT(darker, 2000u) << "dark glyph pixels on the feature page";
}


// Every render on the interface thread while it lives.
struct SyncRender {
    SyncRender() { setenv("VELMORA_SYNC_RENDER", "", 1); }
    ~SyncRender() { unsetenv("VELMORA_SYNC_RENDER"); }
    SyncRender(const SyncRender&) = delete;
    SyncRender& operator=(const SyncRender&) = delete;
};

using velmora_ui::canvas::TextureKey;

// The sample's spread fitted into a canvas of 800 x 600 points and its first frame run.
void show_spread(SampleApp& s) {
    const velmora_ui::WindowRect area{0, 0, 800, 600};
    s.app.canvas_rect = area;
    velmora_ui::canvas::fit(s.app, area, "spread");
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
}

TEST(CanvasTexture, MarginsCoverageAndDamagePixels) {
    using velmora_ui::canvas::texture_margin;
    EXPECT_EQ(texture_margin(800, 2048), 200);  // a quarter
    EXPECT_EQ(texture_margin(1800, 2048), 124);  // no more than the largest side allows
    EXPECT_EQ(texture_margin(3000, 2048), 0);
    EXPECT_EQ(texture_margin(800, std::nan("")), 200);

    TextureKey key;
    key.origin = {-100, -50};
    key.zoom = 2;
    key.width = 1200;
    key.height = 900;
    const struct {
        double dx;
        bool kept;
    } edges[] = {{0, true}, {-0.4, true}, {-0.6, false}, {400.4, true}, {400.6, false}};
    for (const auto& e : edges) {
        const velmora_ui::View view{.zoom = 2, .origin = {-100 + e.dx / 2, 25}};
        EXPECT_EQ(velmora_ui::canvas::covers(key, view, 800, 600, 0.5), e.kept) << e.dx;
    }
    TextureKey other = key;
    other.zoom += 5e-10;
    EXPECT_TRUE(other.same_as(key));
    other.zoom += 1e-9;
    EXPECT_FALSE(other.same_as(key));

    using velmora_ui::canvas::PixelBox;
    EXPECT_EQ(velmora_ui::canvas::damage_pixels({-90, -45, -80.2, -40}, key, 1.0), (PixelBox{19, 9, 41, 21}));
    const PixelBox nan = velmora_ui::canvas::damage_pixels({std::nan(""), 0, std::nan(""), 1}, key, 1.0);
    EXPECT_EQ(nan.x0, -2);
    EXPECT_EQ(nan.x1, 2);
}

// The texture of a canvas of 800 x 600 points: the visible area plus a quarter on each side.
TEST(CanvasTexture, FirstFrameRendersAtOnceAndScrollsWithinTheMarginCostNothing) {
    SampleApp s;
    SyncRender sync;
    show_spread(s);
    ASSERT_EQ(s.frame.uploads.size(), 1u);
    EXPECT_EQ(s.frame.uploads[0].id, velmora_ui::canvas::kCanvasTexture);
    EXPECT_EQ(s.frame.uploads[0].width, 1200u);
    EXPECT_EQ(s.frame.uploads[0].height, 900u);
    EXPECT_FALSE(s.app.canvas.worker.has_value()) << "an empty VELMORA_SYNC_RENDER means no worker";
    const TextureKey shown = *s.app.canvas.shown;
    const double zoom = s.app.view()->zoom;
    EXPECT_DOUBLE_EQ(shown.origin.x, s.app.view()->origin.x - 200 / zoom);

    const auto frames = [&] {
        velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
        return s.frame.uploads.size();
    };
    EXPECT_EQ(frames(), 1u);
    s.app.view_mut()->zoom = zoom + 5e-10;
    EXPECT_EQ(frames(), 1u) << "a zoom within 1e-9 is the same";
    s.app.view_mut()->zoom = zoom;
    s.app.view_mut()->origin.x = shown.origin.x - 0.4 / zoom;
    EXPECT_EQ(frames(), 1u) << "0.4 points past the texture's edge";
    s.app.view_mut()->origin.x = shown.origin.x - 0.6 / zoom;
    EXPECT_EQ(frames(), 2u) << "0.6 points past it";
    EXPECT_EQ(s.app.canvas.sync_renders, 2u);

    // Normal to preview and back: drawn at once each time.
    s.app.ui.screen_mode = velmora_ui::ScreenMode::Preview;
    EXPECT_EQ(frames(), 3u);
    EXPECT_TRUE(s.app.canvas.shown->preview);
    s.app.ui.screen_mode = velmora_ui::ScreenMode::Normal;
    EXPECT_EQ(frames(), 4u);
    EXPECT_EQ(s.app.canvas.patch_count, 0u);
}

// The picture's pixels fall on the window's: its margins are whole pixels, so the picture spans as many
// pixels of the window as it has and begins on one (else the window's filter blurs every glyph of it). A
// canvas of 801 x 603 points has quarters of 200.25 and 150.75 points, one of 802 x 604 points at 1.5 pixels a
// point (whole pixels) quarters of 300.75 and 226.5 pixels.
TEST(CanvasTexture, PicturePixelsFallOnWindowPixels) {
    struct Case {
        double ppp;
        float width, height;
    };
    for (const Case c : {Case{1.0, 801, 603}, Case{2.0, 801, 603}, Case{1.5, 802, 604}}) {
        SCOPED_TRACE(c.ppp);
        const double ppp = c.ppp;
        SampleApp s;
        const velmora_ui::WindowRect area{0, 0, c.width, c.height};
        s.app.canvas_rect = area;
        velmora_ui::canvas::fit(s.app, area, "spread");
        const auto key = velmora_ui::canvas::wanted_key(s.app, c.width, c.height, ppp, 8192);
        ASSERT_TRUE(key.has_value());
        const double zoom = s.app.view()->zoom;
        // Where the picture begins, in window pixels from the canvas's corner.
        const double left = (s.app.view()->origin.x - key->origin.x) * zoom * ppp;
        const double top = (s.app.view()->origin.y - key->origin.y) * zoom * ppp;
        EXPECT_NEAR(left, std::round(left), 1e-6);
        EXPECT_NEAR(top, std::round(top), 1e-6);
        EXPECT_NEAR(key->width * ppp, std::round(key->width * ppp), 1e-3);
        EXPECT_NEAR(key->height * ppp, std::round(key->height * ppp), 1e-3);
        EXPECT_GT(left, 0);
    }
}

// The uploads the pane has had once the worker's job has come back (30 s at most).
std::size_t uploads_once_drawn(SampleApp& s, std::size_t wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.frame.uploads.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    }
    return s.frame.uploads.size();
}

TEST(CanvasTexture, ViewChangesGoToTheWorkerWhileTheOldPictureStays) {
    unsetenv("VELMORA_SYNC_RENDER");
    SampleApp s;
    // The document's first picture comes from the worker: nothing shows it until then.
    show_spread(s);
    ASSERT_TRUE(s.app.canvas.worker.has_value());
    EXPECT_TRUE(s.frame.uploads.empty()) << "the first picture is not drawn on the interface thread";
    EXPECT_FALSE(velmora_ui::canvas::shows_document(s.app.canvas, s.app.session.active_doc()->serial));
    ASSERT_EQ(uploads_once_drawn(s, 1), 1u);
    EXPECT_TRUE(velmora_ui::canvas::shows_document(s.app.canvas, s.app.session.active_doc()->serial));
    const TextureKey first = *s.app.canvas.shown;

    s.app.view_mut()->zoom *= 2;
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    EXPECT_EQ(s.frame.uploads.size(), 1u) << "the old picture is kept while the job runs";
    EXPECT_TRUE(s.app.canvas.shown->same_as(first));
    ASSERT_TRUE(s.app.canvas.pending.has_value());
    EXPECT_EQ(s.app.canvas.jobs, 2u);
    // The same wanted picture again: no second job.
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    EXPECT_LE(s.app.canvas.jobs, 2u);

    ASSERT_EQ(uploads_once_drawn(s, 2), 2u);
    EXPECT_EQ(s.app.canvas.jobs, 2u);
    EXPECT_EQ(s.app.canvas.sync_renders, 0u) << "no picture was drawn on the interface thread";
    EXPECT_DOUBLE_EQ(s.app.canvas.shown->zoom, s.app.view()->zoom);
    EXPECT_FALSE(s.app.canvas.pending.has_value());
    EXPECT_GT(s.app.render_ms, 0);

    // Another document made active: the first one's picture is not its picture, and the worker draws its own.
    ASSERT_TRUE(s.app.run("file.newSample", Object{}));
    show_spread(s);
    EXPECT_EQ(s.frame.uploads.size(), 2u);
    EXPECT_FALSE(velmora_ui::canvas::shows_document(s.app.canvas, s.app.session.active_doc()->serial));
    ASSERT_EQ(uploads_once_drawn(s, 3), 3u);
    EXPECT_TRUE(velmora_ui::canvas::shows_document(s.app.canvas, s.app.session.active_doc()->serial));
    EXPECT_EQ(s.app.canvas.sync_renders, 0u);
}

// A long text placed and flowed beside the window (a background task) may
// hold a story nothing has composed yet: the frame after it neither patches
// nor draws the canvas on the interface thread, the old picture stays until
// the worker's arrives, and that picture is the bytes of a whole render.
TEST(CanvasTexture, WhatALongTaskMadeBesideIsDrawnOnTheWorker) {
    unsetenv("VELMORA_SYNC_RENDER");
    SampleApp s;
    show_spread(s);
    ASSERT_EQ(uploads_once_drawn(s, 1), 1u);
    const auto shown_before = *s.app.canvas.shown_doc;

    std::string text;
    for (int p = 0; p < 60; ++p) text += "A paragraph of the placed file, long enough to run over a few lines of its frame.\n";
    const Value params = Object{{"base64", Value(velmora_engine::cmd::file::base64_encode(
                                               std::vector<std::uint8_t>(text.begin(), text.end())))},
                                {"name", Value("long.txt")},
                                {"page", Value(1)},
                                {"autoflow", Value(true)}};
    const auto started = s.app.open_file("file.place", params, true);
    ASSERT_TRUE(started) << started.error();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.app.tasks.busy() && std::chrono::steady_clock::now() < until) {
        s.app.logic(s.frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    s.app.tasks.wait_all(s.app);
    ASSERT_FALSE(s.app.session.active_doc()->doc.ptr_eq(shown_before)) << "the place changed the document";

    const std::uint64_t jobs = s.app.canvas.jobs;
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    EXPECT_EQ(s.frame.uploads.size(), 1u) << "no whole render on the interface thread";
    EXPECT_TRUE(s.frame.patches.empty()) << "no patch on the interface thread";
    EXPECT_EQ(s.app.canvas.sync_renders, 0u);
    EXPECT_EQ(s.app.canvas.jobs, jobs + 1);
    EXPECT_TRUE(s.app.canvas.shown_doc->ptr_eq(shown_before)) << "the old picture stays meanwhile";

    ASSERT_EQ(uploads_once_drawn(s, 2), 2u);
    EXPECT_TRUE(s.app.canvas.shown_doc->ptr_eq(s.app.session.active_doc()->doc));
    EXPECT_TRUE(s.frame.patches.empty());
    const std::vector<std::uint8_t> picture = s.frame.uploads.back().rgba;
    EXPECT_FALSE(picture == s.frame.uploads.front().rgba) << "the placed text shows";
    // The same view drawn whole here, without the worker.
    s.app.canvas.worker.reset();
    s.app.canvas.shown.reset();
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    ASSERT_EQ(s.frame.uploads.size(), 3u);
    EXPECT_EQ(s.app.canvas.sync_renders, 1u);
    EXPECT_TRUE(s.frame.uploads.back().rgba == picture) << "the worker's picture is a whole render's bytes";
}

using HeldCompositions = std::map<velmora_doc::ids::StoryId, std::weak_ptr<const velmora_compose::ComposedStory>>;

// The compositions the session's cache holds of the active document's stories, by story.
HeldCompositions held_compositions(SampleApp& s) {
    HeldCompositions out;
    for (const auto& entry : s.doc().stories)
        if (auto kept = s.app.session.cache->composed_for(s.doc(), entry.id)) out.emplace(entry.id, kept);
    return out;
}

// Whether every one of the compositions is freed.
bool all_freed(const HeldCompositions& composed) {
    return std::all_of(composed.begin(), composed.end(), [](const auto& story) { return story.second.expired(); });
}

// Whether every one of the compositions is freed within 20 s (a thread of their own frees them).
bool all_freed_soon(const HeldCompositions& composed) {
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !all_freed(composed) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return all_freed(composed);
}

// The sample's spread drawn whole by the canvas's renderer, whose prepared glyphs hold the stories'
// compositions.
void show_spread_drawn_whole(SampleApp& s) {
    show_spread(s);
    ASSERT_TRUE(s.app.canvas.full_renderer);
    ASSERT_GT(s.app.canvas.full_renderer->glyphs.size(), 0u);
}

// Closing the document shown lets go of everything kept for it: the snapshot
// of the picture, the renderers' glyph outlines (which held its compositions),
// its page thumbnails and the status bar's preflight count.
TEST(CanvasTexture, ClosingTheDocumentLetsGoOfWhatItsPicturesKept) {
    SampleApp s;
    SyncRender sync;
    ASSERT_NO_FATAL_FAILURE(show_spread_drawn_whole(s));
    const velmora_engine::DocState& state = *s.app.session.active_doc();
    const std::uint64_t serial = state.serial;
    velmora_ui::CacheCompositions compositions(s.app.session.cache);
    ASSERT_TRUE(velmora_ui::panels::pages::thumbnail(s.frame, state, compositions, 0, 1.0));
    const HeldCompositions composed = held_compositions(s);
    ASSERT_FALSE(composed.empty());
    (void)velmora_ui::panels::preflight_errors(s.app);
    // A page image too: its renderer's prepared glyphs and the canvas's hold the same stories.
    ASSERT_TRUE(succeeded(s.call("ui.render", R"({"page":0,"scale":0.2})")));
    ASSERT_GT(s.app.renderer->glyphs.size(), 0u);
    const base::Shared<velmora_engine::Document> closed = state.doc;
    // The pixels a worker's picture gives back for the next one.
    s.app.canvas.spare_pixels.resize(4096);

    ASSERT_TRUE(s.app.run("file.close", Object{}));
    EXPECT_EQ(s.app.canvas.spare_pixels.capacity(), 0u);
    EXPECT_EQ(closed.use_count(), 1) << "nothing else holds the closed document";
    EXPECT_FALSE(s.app.canvas.shown_doc.has_value());
    EXPECT_EQ(s.app.canvas.full_renderer->glyphs.size(), 0u);
    EXPECT_EQ(s.app.renderer->glyphs.size(), 0u);
    EXPECT_EQ(velmora_ui::panels::pages::thumb_entries(serial), 0u);
    // The compositions are freed on a thread of their own, soon after.
    EXPECT_TRUE(all_freed_soon(composed));
    // No document is left: the window lets go of the canvas texture at the next frame.
    EXPECT_EQ(s.app.canvas.texture, 0u);
    const auto& dropped = s.app.dropped_textures;
    EXPECT_NE(std::find(dropped.begin(), dropped.end(), velmora_ui::canvas::kCanvasTexture), dropped.end());
    EXPECT_NE(std::find(dropped.begin(), dropped.end(), velmora_ui::canvas::kInverseSelectionTexture), dropped.end())
        << "the text selection's highlight";
    EXPECT_EQ(s.app.canvas.releases, 1u);
    // The closed document's key stays until the next document's first picture comes: the commands given
    // meanwhile find nothing more to let go of (each would trim the heap again).
    ASSERT_TRUE(s.app.run("file.newSample", Object{}));
    ASSERT_TRUE(s.app.run("edit.selectAll", Object{}));
    EXPECT_EQ(s.app.canvas.releases, 1u);
}

// The picture the worker was drawing when the last document closed is let go once it is done:
// nothing would take it before the next document's first picture, and it holds the pane's pixels.
TEST(CanvasTexture, APictureFinishedAfterTheLastCloseIsLetGo) {
    unsetenv("VELMORA_SYNC_RENDER");
    SampleApp s;
    show_spread(s);
    ASSERT_TRUE(s.app.canvas.worker.has_value());
    ASSERT_TRUE(s.app.canvas.pending.has_value()) << "the first picture is drawn on the worker";
    EXPECT_EQ(velmora_ui::canvas::drop_closed_pictures(s.app), 0u) << "a document is open: its picture is awaited";
    ASSERT_TRUE(s.app.run("file.close", Object{}));
    std::size_t dropped = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         dropped == 0 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        dropped = velmora_ui::canvas::drop_closed_pictures(s.app);
    }
    EXPECT_EQ(dropped, 1u);
    EXPECT_FALSE(s.app.canvas.worker->take());
    EXPECT_FALSE(s.app.canvas.pending.has_value());
}

// Once edits pause, what was kept only for the next edit goes: among it the
// compositions the document was drawn whole with, which the glyphs the
// renderer prepared then hold (every line of each story), and which nothing
// else needs once the edits are shown, and the glyphs kept to patch the next edit in.
TEST(CanvasTexture, OnceEditsPauseTheCompositionsDrawnBeforeThemGo) {
    SampleApp s;
    SyncRender sync;
    ASSERT_NO_FATAL_FAILURE(show_spread_drawn_whole(s));
    const HeldCompositions drawn = held_compositions(s);
    ASSERT_FALSE(drawn.empty());
    for (const auto& [story, composition] : drawn) {
        ASSERT_TRUE(s.app.run("text.select", ui_test::json("{\"story\":" + std::to_string(story) +
                                                             ",\"anchor\":0,\"focus\":0}")));
        ASSERT_TRUE(s.app.run("text.insert", ui_test::json(R"({"text":"Typed first. "})")));
    }
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);  // the edits drawn
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);  // a frame with nothing new
    ASSERT_TRUE(s.app.canvas.compact_at.has_value()) << "what the edits kept goes once they have paused";
    EXPECT_FALSE(all_freed(drawn));
    const auto patched_glyphs = [&] {
        return s.app.canvas.patch_renderer ? s.app.canvas.patch_renderer->glyphs.size() : std::size_t{0};
    };
    EXPECT_GT(patched_glyphs(), 0u) << "the edits were patched in";
    // The pause over. Something a worker has still to free (here the test's own, freed once the test lets it)
    // counts as held, as the compositions the edits replaced do until a worker frees them: the frames wait.
    std::promise<void> let_free;
    const bool on_worker = velmora_compose::prepare_workers() > 0;  // (freed here on a single core)
    if (on_worker)
        velmora_compose::let_go_on_worker(
            std::shared_ptr<int>(new int(0), [freed = let_free.get_future().share()](const int* held) {
                freed.wait();
                delete held;
            }));
    s.app.canvas.compact_at = std::chrono::steady_clock::now();
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    if (on_worker) {
        EXPECT_TRUE(s.app.canvas.compact_at.has_value()) << "a worker is still letting go";
        let_free.set_value();
    }
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         s.app.canvas.compact_at && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    }
    EXPECT_FALSE(s.app.canvas.compact_at.has_value());
    EXPECT_TRUE(all_freed_soon(drawn));
    EXPECT_EQ(patched_glyphs(), 0u) << "the glyphs kept for the next patch go too";
    // The document is drawn as before from what is composed now.
    ASSERT_TRUE(s.app.run("text.insert", ui_test::json(R"({"text":"x"})")));
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    EXPECT_TRUE(s.app.canvas.shown_doc->ptr_eq(s.app.session.active_doc()->doc));
}

TEST(CanvasTexture, EditsArePatchedOrDrawnAgain) {
    SampleApp s;
    SyncRender sync;
    show_spread(s);
    ASSERT_EQ(s.frame.uploads.size(), 1u);
    const auto edit = [&](const char* rect) {
        const auto made = s.app.run("frame.create", ui_test::json(rect));
        EXPECT_TRUE(made.has_value()) << rect;
        velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    };
    // A small frame: one patch of its padded pixels, no full render.
    edit(R"({"rect": [100, 100, 200, 200]})");
    ASSERT_EQ(s.frame.patches.size(), 1u);
    EXPECT_EQ(s.frame.uploads.size(), 1u);
    EXPECT_EQ(s.app.patches, 1u);
    EXPECT_EQ(s.app.canvas.patch_count, 1u);
    const auto& patch = s.frame.patches[0];
    EXPECT_GT(patch.width, 0u);
    EXPECT_LT(std::uint64_t{patch.width} * patch.height * 2, 1200u * 900u);
    const auto* state = s.app.session.active_doc();
    EXPECT_EQ(s.app.canvas.shown->revision, state->revision);
    EXPECT_TRUE(s.app.canvas.shown_doc->ptr_eq(state->doc));

    // Far outside the texture: the key follows, no pixels change.
    edit(R"({"rect": [30000, 30000, 30010, 30010]})");
    EXPECT_EQ(s.frame.patches.size(), 1u);
    EXPECT_EQ(s.frame.uploads.size(), 1u);
    EXPECT_EQ(s.app.canvas.shown->revision, s.app.session.active_doc()->revision);

    // Over more than half the texture: drawn again in full.
    edit(R"({"rect": [-600, -600, 2000, 2000]})");
    EXPECT_EQ(s.frame.patches.size(), 1u);
    EXPECT_EQ(s.frame.uploads.size(), 2u);
}

// The canvas texture as the window holds it: `image` (an upload) with the
// patches from `first` on drawn into it.
void apply_patches(std::vector<std::uint8_t>& image, std::uint32_t width, const ui_test::TestFrame& frame,
                   std::size_t first) {
    for (std::size_t i = first; i < frame.patches.size(); ++i) {
        const auto& p = frame.patches[i];
        for (std::uint32_t row = 0; row < p.height; ++row)
            std::copy_n(p.rgba.begin() + std::ptrdiff_t{4} * row * p.width, std::size_t{4} * p.width,
                        image.begin() + (std::ptrdiff_t{p.y + row} * width + p.x) * 4);
    }
}

// Draws the canvas's view whole and expects the bytes of `window`, the
// texture as its patches left it; `window` becomes the whole picture.
void expect_drawn_whole_as_patched(SampleApp& s, std::vector<std::uint8_t>& window, double pixels_per_point = 1.0) {
    const std::size_t uploads = s.frame.uploads.size();
    const std::uint32_t width = s.app.canvas.texture_width;
    s.app.canvas.shown.reset();
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, pixels_per_point);
    ASSERT_EQ(s.frame.uploads.size(), uploads + 1);
    const std::vector<std::uint8_t>& whole = s.frame.uploads.back().rgba;
    ASSERT_EQ(whole.size(), window.size());
    std::size_t differ = 0;
    int most = 0;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] == window[i]) continue;
        ++differ;
        most = std::max(most, std::abs(int{whole[i]} - int{window[i]}));
        if (!first) first = i / 4;
    }
    EXPECT_EQ(differ, 0u) << "patched and whole pictures differ in " << differ << " bytes, by up to " << most
                          << ", first at x " << first.value_or(0) % width << ", y " << first.value_or(0) / width;
    window = whole;
}

// One edit of two frames far apart patches a box about each, not one over all
// that lies between them, and leaves the bytes of a whole render.
TEST(CanvasTexture, AnEditFarApartIsPatchedInABoxAboutEachPart) {
    SampleApp s;
    SyncRender sync;
    show_spread(s);
    const auto made = [&](const char* rect) {
        const auto frame = s.app.run("frame.create", ui_test::json(rect));
        EXPECT_TRUE(frame.has_value()) << rect;
        return frame ? frame->find("id")->as_u64() : 0;
    };
    const auto first = made(R"({"rect": [100, 100, 120, 120]})");
    const auto second = made(R"({"rect": [420, 560, 440, 580]})");
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    ASSERT_EQ(s.frame.uploads.size(), 1u);
    std::vector<std::uint8_t> window = s.frame.uploads.back().rgba;
    apply_patches(window, s.app.canvas.texture_width, s.frame, 0);
    const std::size_t patches = s.frame.patches.size();
    ASSERT_TRUE(s.app.run("transform.move", ui_test::json(fmt::format(R"({{"dx": 3.5, "dy": 2, "ids": [{}, {}]}})",
                                                                       first, second))));
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    ASSERT_EQ(s.frame.uploads.size(), 1u) << "patched, not drawn again";
    ASSERT_EQ(s.frame.patches.size(), patches + 2);
    for (std::size_t i = patches; i < s.frame.patches.size(); ++i)
        EXPECT_LT(s.frame.patches[i].height, 60u) << "a box about one frame";
    apply_patches(window, s.app.canvas.texture_width, s.frame, patches);
    expect_drawn_whole_as_patched(s, window);
}

TEST(CanvasTexture, TypingPatchesTheChangedLinesAsAWholeRenderDrawsThem) {
    SampleApp s;
    SyncRender sync;
    ASSERT_TRUE(s.app.run("file.new", Object{}).has_value());
    show_spread(s);
    // A text frame of one-line paragraphs and a long one, the caret in it.
    const auto made = s.app.run(
        "frame.create",
        ui_test::json(R"({"rect": [100, 100, 500, 500], "content": "text", "text": "Alpha\nBravo\nCharlie\nDelta\n)"
                      R"(Echo foxtrot golf hotel india juliett kilo lima mike november oscar papa quebec romeo )"
                      R"(sierra tango uniform victor whiskey xray yankee zulu\nOmega"})"));
    ASSERT_TRUE(made.has_value()) << (made ? "" : made.error());
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    const std::uint64_t story = s.app.session.active_doc()->selection.text->story;
    s.app.canvas.shown.reset();
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    const std::uint32_t width = s.app.canvas.texture_width;
    const double frame_px = 400 * s.app.view()->zoom;
    std::vector<std::uint8_t> window = s.frame.uploads.back().rgba;

    struct Edit {
        const char* what;
        std::size_t at;
        const char* text;
        bool one_line;  // only the line typed in changes
    };
    const std::vector<Edit> edits{
        {"a letter in a one-line paragraph", 8, "x", true},
        {"a letter deleted again", 8, "", true},
        {"a paragraph break that adds a line below", 3, "\\n", false},
        {"a word that rewraps the long paragraph", 40, "extraordinarily ", false},
        {"a paragraph break before the first line moves every line", 0, "\\n", false},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        const std::size_t patches = s.frame.patches.size();
        const std::size_t uploads = s.frame.uploads.size();
        const std::string at = std::to_string(e.at);
        const std::string focus = std::to_string(*e.text == 0 ? e.at + 1 : e.at);
        ASSERT_TRUE(s.app.run("text.select", ui_test::json("{\"story\": " + std::to_string(story) + ", \"anchor\": " + at +
                                                            ", \"focus\": " + focus + "}"))
                        .has_value());
        if (*e.text == 0) {
            ASSERT_TRUE(s.app.run("text.delete", ui_test::json("{}")).has_value());
        } else {
            ASSERT_TRUE(s.app.run("text.insert", ui_test::json(std::string(R"({"text": ")") + e.text + "\"}")).has_value());
        }
        velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
        ASSERT_EQ(s.frame.uploads.size(), uploads) << "patched, not drawn again";
        ASSERT_GT(s.frame.patches.size(), patches);
        if (e.one_line) {
            for (std::size_t i = patches; i < s.frame.patches.size(); ++i)
                EXPECT_LT(s.frame.patches[i].height * 3.0, frame_px) << "a strip about the line, not the frame";
        }
        apply_patches(window, width, s.frame, patches);
        expect_drawn_whole_as_patched(s, window);
    }
}

// A frame on the pasteboard beside the page, typed in: the patch, which lies
// beside the spread's pages, draws that spread's items as a whole render does.
TEST(CanvasTexture, TypingOnThePasteboardPatchesAsAWholeRenderDraws) {
    SampleApp s;
    SyncRender sync;
    ASSERT_TRUE(s.app.run("file.new", Object{}).has_value());
    show_spread(s);
    const double page_width = s.doc().spreads[0]->bounds().x1;
    const std::string x0 = std::to_string(page_width + 30);
    const std::string x1 = std::to_string(page_width + 150);
    const auto made = s.app.run("frame.create", ui_test::json(R"({"rect": [)" + x0 + ", 100, " + x1 +
                                                              R"(, 200], "content": "text", "text": "Beside"})"));
    ASSERT_TRUE(made.has_value()) << (made ? "" : made.error());
    const std::uint64_t story = s.app.session.active_doc()->selection.text->story;
    s.app.canvas.shown.reset();
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    const std::uint32_t width = s.app.canvas.texture_width;
    std::vector<std::uint8_t> window = s.frame.uploads.back().rgba;
    const std::size_t patches = s.frame.patches.size();
    const std::size_t uploads = s.frame.uploads.size();
    ASSERT_TRUE(s.app.run("text.select", ui_test::json("{\"story\": " + std::to_string(story) +
                                                       ", \"anchor\": 0, \"focus\": 0}"))
                    .has_value());
    ASSERT_TRUE(s.app.run("text.insert", ui_test::json(R"({"text": "x"})")).has_value());
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    ASSERT_EQ(s.frame.uploads.size(), uploads) << "patched, not drawn again";
    ASSERT_GT(s.frame.patches.size(), patches);
    apply_patches(window, width, s.frame, patches);
    expect_drawn_whole_as_patched(s, window);
}

// The texture's opaque tiles follow its pixels through uploads and patches: a
// filled frame on the pasteboard makes the tiles it covers opaque, and its
// fill taken away again (a patch) makes them transparent as they were.
TEST(CanvasTexture, TheOpaqueTilesFollowThePatchedPixels) {
    SampleApp s;
    SyncRender sync;
    ASSERT_TRUE(s.app.run("file.new", Object{}).has_value());
    show_spread(s);
    const double page_width = s.doc().spreads[0]->bounds().x1;
    const auto made = s.app.run("frame.create", ui_test::json("{\"rect\": [" + std::to_string(page_width + 30) +
                                                              ", 100, " + std::to_string(page_width + 200) + ", 300]}"));
    ASSERT_TRUE(made.has_value()) << (made ? "" : made.error());
    ASSERT_TRUE(s.app.run("object.fill", ui_test::json(R"({"swatch": "[Black]"})")).has_value());
    s.app.canvas.shown.reset();
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    const std::uint32_t width = s.app.canvas.texture_width;
    const std::uint32_t height = s.app.canvas.texture_height;
    std::vector<std::uint8_t> window = s.frame.uploads.back().rgba;
    const velmora_ui::canvas::OpaqueTiles& tiles = s.app.canvas.opaque;
    ASSERT_EQ(tiles.width(), width);
    ASSERT_EQ(tiles.height(), height);
    constexpr std::uint32_t side = velmora_ui::canvas::OpaqueTiles::kSide;
    // Whether the tiles the map calls opaque are so in `window`, and how many there are.
    const auto opaque_tiles = [&] {
        std::size_t count = 0;
        for (std::uint32_t row = 0; row * side < height; ++row)
            for (std::uint32_t column = 0; column * side < width; ++column) {
                if (!tiles.opaque(column, row)) continue;
                ++count;
                for (std::uint32_t y = row * side; y < std::min(height, (row + 1) * side); ++y)
                    for (std::uint32_t x = column * side; x < std::min(width, (column + 1) * side); ++x)
                        if (window[(std::size_t{y} * width + x) * 4 + 3] != 255) {
                            ADD_FAILURE() << "tile " << column << ", " << row << " is not opaque at " << x << ", " << y;
                            return count;
                        }
            }
        return count;
    };
    const std::size_t filled = opaque_tiles();
    EXPECT_GT(filled, 0u) << "the page and the filled frame";
    const std::size_t patches = s.frame.patches.size();
    ASSERT_TRUE(s.app.run("edit.undo", Object{}).has_value());
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    ASSERT_GT(s.frame.patches.size(), patches) << "patched, not drawn again";
    apply_patches(window, width, s.frame, patches);
    const std::size_t unfilled = opaque_tiles();
    // The frame's middle, some 170 x 200 points at the spread's zoom, is transparent again.
    EXPECT_LT(unfilled + 20, filled);
}

// A paragraph break at the start of a thread over several pages moves the
// lines of every frame: the patch draws what the texture shows, the bytes of
// a whole render, and leaves out the frames beyond it (a patch over the
// texture's whole height would be drawn as a whole render instead).
TEST(CanvasTexture, ABreakAtALongThreadsStartPatchesOnlyWhatTheTextureShows) {
    SampleApp s;
    SyncRender sync;
    ASSERT_TRUE(s.app.run("file.new", Object{}).has_value());
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += "Paragraph " + std::to_string(i) + " runs on over a few lines of words that wrap in the frame.\\n";
    const auto made = s.app.run("frame.create", ui_test::json(R"({"rect": [40, 40, 200, 200], "content": "text", "text": ")" +
                                                             text + "\"}"));
    ASSERT_TRUE(made.has_value()) << (made ? "" : made.error());
    const std::uint64_t story = s.app.session.active_doc()->selection.text->story;
    const velmora_doc::ids::ItemId first = s.doc().story(story)->frames.front();
    const auto flowed = s.app.run("text.thread", ui_test::json("{\"from\": " + std::to_string(first) +
                                                               R"(, "rect": [400, 520, 560, 680], "autoflow": true})"));
    ASSERT_TRUE(flowed.has_value()) << (flowed ? "" : flowed.error());
    ASSERT_GE(s.doc().page_count(), 5u);
    show_spread(s);
    // The first frame at twice its size in the view's corner: the texture shows no other.
    const auto area = velmora_render::damage::frame_area(s.doc(), first);
    ASSERT_TRUE(area.has_value());
    velmora_geom::Affine to_canvas;
    for (const auto& slot : velmora_tools::layout::CanvasZavedu::of(s.doc(), false).slots)
        if (slot.spread == area->spread) to_canvas = slot.xf;
    const velmora_geom::Rect on_canvas = to_canvas.transform_rect_bbox(area->rect);
    s.app.view_mut()->zoom = 2;
    s.app.view_mut()->origin = {on_canvas.x0, on_canvas.y0};
    s.app.canvas.shown.reset();
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    const std::uint32_t width = s.app.canvas.texture_width;
    std::vector<std::uint8_t> window = s.frame.uploads.back().rgba;

    for (const char* edit : {"insert", "delete"}) {
        SCOPED_TRACE(edit);
        const std::size_t patches = s.frame.patches.size();
        const std::size_t uploads = s.frame.uploads.size();
        const bool insert = std::string_view(edit) == "insert";
        ASSERT_TRUE(s.app.run("text.select", ui_test::json("{\"story\": " + std::to_string(story) +
                                                           ", \"anchor\": 0, \"focus\": " + (insert ? "0" : "1") + "}"))
                        .has_value());
        const auto done = insert ? s.app.run("text.insert", ui_test::json(R"({"text": "\n"})"))
                                 : s.app.run("text.delete", ui_test::json("{}"));
        ASSERT_TRUE(done.has_value()) << (done ? "" : done.error());
        velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
        ASSERT_EQ(s.frame.uploads.size(), uploads) << "patched, not drawn again";
        ASSERT_GT(s.frame.patches.size(), patches);
        apply_patches(window, width, s.frame, patches);
        expect_drawn_whole_as_patched(s, window);
    }
}

// Edits over the sample magazine's cover, each patched, and the patched
// picture the very bytes of a whole render: text over a picture, a gradient,
// transparency (which takes the page through the blend space), a picture
// turned and moved by a fraction of a point. At the zoom that fits the spread
// and at a fractional zoom on a display of two pixels a point.
TEST(CanvasTexture, PatchesOverTheSampleMagazineAreTheBytesOfAWholeRender) {
    for (const double pixels_per_point : {1.0, 2.0}) {
        SCOPED_TRACE(pixels_per_point);
        SampleApp s;
        SyncRender sync;
        velmora_ui::canvas::go_to_page(s.app, 1);
        show_spread(s);
        if (pixels_per_point != 1.0) velmora_ui::canvas::set_zoom(s.app, 0.8137);
        const auto draw = [&] { velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, pixels_per_point); };
        draw();
        const auto spread_page = velmora_ui::canvas::current_spread_page(s.app);
        ASSERT_TRUE(spread_page.has_value());
        const velmora_doc::page::Spread* spread = s.doc().spread(spread_page->spread);
        ASSERT_NE(spread, nullptr);
        std::optional<std::uint64_t> picture;
        std::optional<std::uint64_t> story;
        for (const auto& item : spread->items) {
            if (!picture && std::holds_alternative<velmora_doc::item::Graphic>(item->content)) picture = item->id;
            if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&item->content); text && !story)
                story = text->story;
        }
        ASSERT_TRUE(picture && story) << "the cover has a picture and a story";
        const velmora_geom::Rect place = s.doc().item(*picture)->bounds();
        const auto number = [](double v) { return std::to_string(v); };
        const std::string over_picture = "[" + number(place.x0 + 110.3) + ", " + number(place.y0 + 212.6) + ", " +
                                         number(place.x0 + 190.7) + ", " + number(place.y0 + 270.1) + "]";
        const std::string ids = "[" + std::to_string(*picture) + "]";
        struct Edit {
            const char* what;  // empty: a step before the next edit
            std::string command;
            std::string params;
            bool patched = true;  // else drawn whole
        };
        const std::vector<Edit> edits{
            {"", "text.select", "{\"story\": " + std::to_string(*story) + ", \"anchor\": 10, \"focus\": 10}"},
            {"a word typed into the story", "text.insert", R"({"text": "quartz "})"},
            {"a frame over the picture", "frame.create", "{\"rect\": " + over_picture + "}"},
            {"its gradient fill", "object.fill", R"({"swatch": "Dusk Gradient"})"},
            // The page now goes through the blend space, which colours all of it a little.
            {"its opacity at a half", "object.opacity", R"({"opacity": 0.5})", false},
            {"the picture turned a little", "transform.rotate", "{\"angle\": 7, \"ids\": " + ids + "}"},
            {"the picture moved by a fraction of a point", "transform.move",
             "{\"dx\": 0.37, \"dy\": -0.61, \"ids\": " + ids + "}"},
            {"", "selection.set", "{\"ids\": " + ids + "}"},
            {"the picture at a half opacity too", "object.opacity", R"({"opacity": 0.5})"},
        };
        std::vector<std::uint8_t> window = s.frame.uploads.back().rgba;
        for (const Edit& e : edits) {
            const auto done = s.app.run(e.command, ui_test::json(e.params));
            ASSERT_TRUE(done.has_value()) << e.command << ": " << (done ? "" : done.error());
            if (*e.what == 0) continue;
            SCOPED_TRACE(e.what);
            const std::size_t patches = s.frame.patches.size();
            const std::size_t uploads = s.frame.uploads.size();
            draw();
            if (!e.patched) {
                ASSERT_EQ(s.frame.uploads.size(), uploads + 1) << "drawn whole";
                window = s.frame.uploads.back().rgba;
                continue;
            }
            ASSERT_EQ(s.frame.uploads.size(), uploads) << "patched, not drawn again";
            ASSERT_GT(s.frame.patches.size(), patches);
            apply_patches(window, s.app.canvas.texture_width, s.frame, patches);
            expect_drawn_whole_as_patched(s, window, pixels_per_point);
        }
    }
}

// Edits of a table in a frame patch the cells and strokes that changed: the
// window's picture then equals a whole render byte for byte.
TEST(CanvasTexture, TableEditsPatchTheChangedCellsAsAWholeRenderDrawsThem) {
    SampleApp s;
    SyncRender sync;
    ASSERT_TRUE(s.app.run("file.new", Object{}).has_value());
    show_spread(s);
    std::string text;
    for (int r = 0; r < 12; ++r) {
        if (r > 0) text += "\\n";
        text += "r" + std::to_string(r) + "a\\tr" + std::to_string(r) + "b\\tr" + std::to_string(r) + "c";
    }
    const auto made = s.app.run("frame.create", ui_test::json(R"({"rect": [100, 100, 500, 600], "content": "text", "text": ")" +
                                                               text + "\"}"));
    ASSERT_TRUE(made.has_value()) << (made ? "" : made.error());
    const std::uint64_t story = s.app.session.active_doc()->selection.text->story;
    const std::size_t length = s.doc().story(story)->text.size();
    ASSERT_TRUE(s.app.run("text.select", ui_test::json("{\"story\": " + std::to_string(story) +
                                                        ", \"anchor\": 0, \"focus\": " + std::to_string(length) + "}"))
                    .has_value());
    const auto converted = s.app.run("table.convertFromText", Object{});
    ASSERT_TRUE(converted.has_value()) << (converted ? "" : converted.error());
    const Value* id = converted->find("table");
    ASSERT_NE(id, nullptr);
    const std::string table = std::to_string(id->as_u64());
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    s.app.canvas.shown.reset();
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    const std::uint32_t width = s.app.canvas.texture_width;
    const double frame_px = 500 * s.app.view()->zoom;
    std::vector<std::uint8_t> window = s.frame.uploads.back().rgba;

    struct Edit {
        const char* what;
        const char* command;
        std::string params;
        bool one_row;  // only the cell's row paints differently
    };
    const std::string cell = R"({"table": )" + table + R"(, "row": 4, "col": 1)";
    const std::vector<Edit> edits{
        {"a cell's text", "table.setCell", cell + R"(, "text": "changed"})", true},
        {"a cell's fill", "table.setCell", cell + R"(, "fill": "[Black]", "tint": 0.3})", true},
        {"a row inserted below", "table.insertRow", cell + R"(, "where": "below", "count": 1})", false},
        {"the row deleted again", "table.deleteRow", R"({"table": )" + table + R"(, "row": 5, "col": 1})", false},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        const std::size_t patches = s.frame.patches.size();
        const std::size_t uploads = s.frame.uploads.size();
        const auto done = s.app.run(e.command, ui_test::json(e.params));
        ASSERT_TRUE(done.has_value()) << (done ? "" : done.error());
        velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
        ASSERT_EQ(s.frame.uploads.size(), uploads) << "patched, not drawn again";
        ASSERT_GT(s.frame.patches.size(), patches);
        if (e.one_row) {
            for (std::size_t i = patches; i < s.frame.patches.size(); ++i)
                EXPECT_LT(s.frame.patches[i].height * 3.0, frame_px) << "a strip about the row, not the frame";
        }
        apply_patches(window, width, s.frame, patches);
        s.app.canvas.shown.reset();
        velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
        ASSERT_EQ(s.frame.uploads.size(), uploads + 1);
        const std::vector<std::uint8_t>& whole = s.frame.uploads.back().rgba;
        ASSERT_EQ(whole.size(), window.size());
        std::size_t differ = 0;
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (whole[i] == window[i]) continue;
            ++differ;
            if (!first) first = i / 4;
        }
        EXPECT_EQ(differ, 0u) << "patched and whole pictures differ in " << differ << " bytes, first at x "
                              << first.value_or(0) % width << ", y " << first.value_or(0) / width;
        window = whole;
    }
}

// The view's soft proof and separations preview: set by their actions,
// drawn again when they change, applied to the image the window shows.
TEST(CanvasTexture, ColourViewsFollowTheViewActions) {
    SampleApp s;
    const velmora_ui::WindowRect area{0, 0, 800, 600};
    s.app.canvas_rect = area;
    velmora_ui::canvas::fit(s.app, area, "spread");
    SyncRender sync;
    velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
    ASSERT_EQ(s.frame.uploads.size(), 1u);
    const std::vector<std::uint8_t> plain = s.frame.uploads.back().rgba;

    struct Counts {
        std::size_t marked = 0, coloured = 0, grey = 0, opaque = 0, pixels = 0;
    };
    const auto counts = [](const std::vector<std::uint8_t>& rgba) {
        Counts c;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            c.marked += rgba[i] == 230 && rgba[i + 1] == 40 && rgba[i + 2] == 40;
            c.coloured += colourful(&rgba[i]);
            c.grey += rgba[i] == rgba[i + 1] && rgba[i + 1] == rgba[i + 2];
            c.opaque += rgba[i + 3] == 255;
            ++c.pixels;
        }
        return c;
    };
    const Counts before = counts(plain);
    ASSERT_GT(before.coloured, 500u);
    ASSERT_EQ(before.marked, 0u);

    const auto run = [&](const char* name, const char* params) {
        const auto result = s.app.run(name, ui_test::json(params));
        EXPECT_TRUE(result.has_value()) << name << " " << params;
        const std::size_t uploads = s.frame.uploads.size();
        velmora_ui::canvas::texture_pipeline(s.app, s.frame, 800, 600, 1.0);
        return std::pair{result.value_or(Value()), s.frame.uploads.size() > uploads};
    };

    // An ink limit of 90 %: the black text (100 % K) is marked, the rest is an opaque ink view.
    auto [limited, drawn] = run("view.separations", R"({"inkLimit": 90})");
    EXPECT_TRUE(limited.is_null());
    EXPECT_TRUE(drawn);
    ASSERT_TRUE(s.app.ui.ink_limit.has_value());
    EXPECT_FLOAT_EQ(*s.app.ui.ink_limit, 0.9F);
    Counts c = counts(s.frame.uploads.back().rgba);
    EXPECT_GT(c.marked, 1000u);
    EXPECT_EQ(c.opaque, c.pixels);

    // Nothing asked, nothing changes.
    EXPECT_FALSE(run("view.separations", "{}").second);

    // One plate shown alone: a grey image, and the ink limit is not marked over it.
    EXPECT_TRUE(run("view.separations", R"({"plate": "black"})").second);
    EXPECT_EQ(s.app.ui.separation_plate, std::optional<std::uint8_t>(3));
    c = counts(s.frame.uploads.back().rgba);
    EXPECT_EQ(c.marked, 0u);
    EXPECT_EQ(c.grey, c.pixels);

    // Any other plate value shows all inks; null removes the limit: the plain image again.
    EXPECT_TRUE(run("view.separations", R"({"plate": "orange", "inkLimit": null})").second);
    EXPECT_FALSE(s.app.ui.separation_plate.has_value());
    EXPECT_FALSE(s.app.ui.ink_limit.has_value());
    EXPECT_EQ(s.frame.uploads.back().rgba, plain);

    // The soft proof: `on` sets, no `on` toggles; proofing changes the colours shown.
    EXPECT_EQ(run("view.proofColors", R"({"on": true})").first, Value(true));
    EXPECT_NE(s.frame.uploads.back().rgba, plain);
    EXPECT_EQ(run("view.proofColors", R"({"on": true})"), std::pair(Value(true), false));
    EXPECT_EQ(run("view.proofColors", "{}").first, Value(false));
    EXPECT_EQ(s.frame.uploads.back().rgba, plain);
}

TEST(CanvasTexture, UnpremultipliesForTheWindow) {
    const std::pair<std::array<std::uint8_t, 4>, std::array<std::uint8_t, 4>> cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{10, 20, 30, 255}, {10, 20, 30, 255}},
        {{128, 64, 0, 128}, {255, 128, 0, 128}},
        {{1, 1, 1, 2}, {128, 128, 128, 2}},
    };
    for (const auto& [premultiplied, straight] : cases) {
        std::array<std::uint8_t, 4> px = premultiplied;
        velmora_ui::canvas::unpremultiply(px);
        EXPECT_EQ(px, straight) << int(premultiplied[0]) << "," << int(premultiplied[3]);
    }
}

}  // namespace
