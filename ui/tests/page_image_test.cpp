// The session's composition cache in the interface's renderers, and the
// window's page image of the spread in view.
#include <atomic>

#include "compose/view/cache.hpp"
#include "engine/cmd/registry.hpp"
#include "render/renderer.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/compositions.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::Object;
using ui_test::Value;

// An application with the full command set showing the sample magazine; its
// composition cache counts the stories it composes.
struct SampleApp {
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    ui_test::TestFrame frame;
    // The composing function holds its own copy of this pointer, so it and the tests see one
    // number. It is atomic so that counting stays correct if stories are composed on more than one
    // thread.
    std::shared_ptr<std::atomic<int>> composed = std::make_shared<std::atomic<int>>(0);
    // Exported files land here by path instead of on disk.
    std::map<std::string, std::string> written;

    SampleApp() {
        // The counting cache is put in place before the sample is opened, so no composition of the
        // sample can go through another cache. The function runs when the cache has no entry to
        // give, so the counter measures misses and not requests.
        app.session.cache = std::make_shared<velmora_compose::cache::Cache>(
            [count = composed](const velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                               const velmora_compose::ComposeOptions& options) {
                ++*count;
                return std::make_shared<const velmora_compose::ComposedStory>(
                    velmora_compose::compose_story(doc, story, options));
            });
        // The function keeps a pointer to this object, so a SampleApp must stay where it was
        // built; the tests hold it as a local variable.
        app.services.write_file = [this](std::string_view path, std::string_view bytes) -> std::expected<void, std::string> {
            written[std::string(path)] = std::string(bytes);
            return {};
        };
        auto opened = app.run("file.newSample", Object{});
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
    }

    // Sends a request through the same handler that the control interface uses and expects the
    // answer at once. Any other outcome is recorded as a failure and gives a null value.
    Value call(std::string_view method, const char* params) {
        auto [request, replies] = velmora_ui::control::ControlRequest::create(std::string(method), ui_test::json(params));
        auto outcome = velmora_ui::control::handle_request(app, frame, request);
        auto* answered = std::get_if<velmora_ui::control::Reply>(&outcome);
        EXPECT_NE(answered, nullptr) << method;
        return answered != nullptr ? std::move(answered->reply) : Value();
    }

    [[nodiscard]] const velmora_engine::Document& doc() const { return *app.session.active_doc()->doc; }
};

// A missing ok, one that is not a boolean and a false one all count as failure.
bool succeeded(const Value& reply) {
    const Value* ok = reply.find("ok");
    return ok != nullptr && ok->is_bool() && ok->as_bool();
}

// A pixel whose channels are far apart: neither white paper nor grey.
bool colourful(const std::uint8_t* px) {
    // The spread between the largest and smallest of three channels must exceed 40: 230, 40, 40
    // gives 190, while any grey gives 0. Alpha is not looked at, and px must point to at least
    // three bytes.
    return std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}) > 40;
}

TEST(PageImage, RenderersDrawTextThroughTheSessionCache) {
    SampleApp s;
    // Stops early if the sample differs, since pages 0 and 1 are asked for below.
    ASSERT_EQ(s.doc().page_count(), 4u);
    const Value first = s.call("ui.render", R"({"page": 0, "scale": 0.5})");
    ASSERT_TRUE(succeeded(first)) << ui_test::compact(first);
    // Copies the count so that later renders can be measured against it.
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
    // Two sources of compositions for the same page at the same scale: the session's cache and one
    // that supplies none. Any difference between the two images is then due to text.
    velmora_ui::CacheCompositions cached(s.app.session.cache);
    velmora_render::NoCompositions none;
    const auto options = velmora_render::RenderOptions::page_default();
    const auto with_text = renderer.render_page(s.doc(), cached, 1, false, 1.0, options);
    const auto without = renderer.render_page(s.doc(), none, 1, false, 1.0, options);
    ASSERT_TRUE(with_text && without);
    // The loop reads both buffers with one index, so they must be equally long.
    ASSERT_EQ(with_text->pixels.size(), without->pixels.size());
    std::size_t darker = 0;
    // Looks at the first channel of each four-byte pixel. It counts when it is more than 64 darker
    // with text: 180 against 255 counts (244 < 255), 200 does not (264).
    for (std::size_t i = 0; i < with_text->pixels.size(); i += 4)
        darker += with_text->pixels[i] + 64 < without->pixels[i];
    EXPECT_GT(darker, 2000u) << "dark glyph pixels on the feature page";
}

TEST(PageImage, TheSpreadInViewIsDrawnOnceAndAgainWhenItChanges) {
    SampleApp s;
    const velmora_ui::WindowRect area{0, 0, 1000, 800};
    s.app.canvas_rect = area;
    // Fitting sets the zoom, so the zoom used for the expected size is read after this.
    velmora_ui::canvas::fit(s.app, area, "spread");
    ASSERT_NE(s.app.view(), nullptr);
    const double zoom = s.app.view()->zoom;

    velmora_ui::canvas::refresh_page_image(s.app, s.frame, area, 1.0F);
    ASSERT_EQ(s.frame.uploads.size(), 1u);
    // Taken by reference, so it is read before any further upload is added, which may move the
    // elements.
    const auto& upload = s.frame.uploads[0];
    const auto& image = s.app.canvas.page_image;
    EXPECT_EQ(upload.id, velmora_ui::canvas::kPageImageTexture);
    // The test frame hands out a handle 0x1000 above the texture id. The image must keep the
    // handle, not the id.
    EXPECT_EQ(image.texture, 0x1000 + velmora_ui::canvas::kPageImageTexture);
    const auto slot = velmora_tools::layout::CanvasZavedu::of(s.doc(), false).slots[0];
    EXPECT_EQ(image.rect, slot.rect);
    // At a pixel ratio of 1 the size is points times zoom, rounded up so that no part of the last
    // pixel is lost: 600 points at 0.7501 is 450.06, so 451 pixels.
    EXPECT_EQ(upload.width, static_cast<std::uint32_t>(std::ceil(slot.rect.width() * zoom)));
    EXPECT_EQ(upload.height, static_cast<std::uint32_t>(std::ceil(slot.rect.height() * zoom)));
    // The first factor is widened to size_t, so the product is not formed in 32 bits.
    ASSERT_EQ(upload.rgba.size(), std::size_t{upload.width} * upload.height * 4);
    // The paper covers the spread: every pixel is opaque.
    std::size_t clear = 0;
    // Starts at the fourth byte of each pixel, the alpha value.
    for (std::size_t i = 3; i < upload.rgba.size(); i += 4) clear += upload.rgba[i] != 255;
    EXPECT_EQ(clear, 0u);
    EXPECT_GT(*s.composed, 0) << "the cover's text is composed";

    // Nothing changed: the image is kept.
    velmora_ui::canvas::refresh_page_image(s.app, s.frame, area, 1.0F);
    EXPECT_EQ(s.frame.uploads.size(), 1u);

    // Each change edits the canvas area, the pixel ratio or, through its captures, the application
    // itself.
    struct Change {
        const char* what;
        std::function<void(velmora_ui::WindowRect&, float&)> apply;
    };
    // One entry for each thing that the kept image depends on. Raising next_id alters nothing
    // visible, so that case shows that a new snapshot is enough for a redraw, without comparing
    // contents.
    const Change changes[] = {
        {"zoom", [&](velmora_ui::WindowRect&, float&) { s.app.view_mut()->zoom *= 1.5; }},
        {"canvas size", [](velmora_ui::WindowRect& a, float&) { a.max_x += 100; }},
        {"pixel ratio", [](velmora_ui::WindowRect&, float& ratio) { ratio = 2.0F; }},
        {"snapshot", [&](velmora_ui::WindowRect&, float&) { ++s.app.session.docs[0].doc.make_mut().next_id; }},
        {"spread in view",
         [&](velmora_ui::WindowRect& a, float&) {
             const auto second = velmora_tools::layout::CanvasZavedu::of(s.doc(), false).slots[1].rect;
             velmora_ui::View& view = *s.app.view_mut();
             // Puts the middle of the spread at the middle of the canvas. Half the canvas height
             // is in pixels and is divided by the zoom to get points: 800 pixels at zoom 2 reach
             // 200 points above the middle.
             view.origin.y = (second.y0 + second.y1) / 2 - (a.max_y - a.min_y) / 2 / view.zoom;
         }},
    };
    // Kept outside the loop so that changes add up; each refresh then differs from the last one by
    // a single thing.
    velmora_ui::WindowRect now = area;
    float ratio = 1.0F;
    for (const Change& change : changes) {
        const std::size_t before = s.frame.uploads.size();
        change.apply(now, ratio);
        velmora_ui::canvas::refresh_page_image(s.app, s.frame, now, ratio);
        // One more upload, no fewer and no more: every change redraws once.
        EXPECT_EQ(s.frame.uploads.size(), before + 1) << change.what;
    }
    EXPECT_EQ(s.app.canvas.page_image.rect, velmora_tools::layout::CanvasZavedu::of(s.doc(), false).slots[1].rect);
    // The feature spread: dark body text and coloured headings.
    {
        // The last change brought the second spread into view, so the newest upload is its
        // picture.
        const auto& feature = s.frame.uploads.back().rgba;
        std::size_t dark = 0;
        std::size_t coloured = 0;
        for (std::size_t i = 0; i < feature.size(); i += 4) {
            // Dark means all three channels below 96, which leaves out saturated colours. Each
            // comparison adds 0 or 1.
            dark += feature[i] < 96 && feature[i + 1] < 96 && feature[i + 2] < 96;
            coloured += colourful(&feature[i]);
        }
        EXPECT_GT(dark, 5000u);
        EXPECT_GT(coloured, 500u);
    }

    // A deep zoom is drawn at most kPageImageMaxSide pixels wide.
    s.app.view_mut()->zoom = 40;
    velmora_ui::canvas::refresh_page_image(s.app, s.frame, now, 2.0F);
    EXPECT_LE(std::max(s.frame.uploads.back().width, s.frame.uploads.back().height),
              velmora_ui::canvas::kPageImageMaxSide);

    // Without a document there is no image.
    s.app.session.close_document(0);
    velmora_ui::canvas::refresh_page_image(s.app, s.frame, now, 1.0F);
    // A texture of 0 stands for no image, so the picture of the closed document is not shown any
    // longer.
    EXPECT_EQ(s.app.canvas.page_image.texture, 0u);
}

// The view's soft proof and separations preview: set by their actions,
// drawn again when they change, applied to the image the window shows.
TEST(PageImage, ColourViewsFollowTheViewActions) {
    SampleApp s;
    const velmora_ui::WindowRect area{0, 0, 800, 600};
    s.app.canvas_rect = area;
    velmora_ui::canvas::fit(s.app, area, "spread");
    velmora_ui::canvas::refresh_page_image(s.app, s.frame, area, 1.0F);
    ASSERT_EQ(s.frame.uploads.size(), 1u);
    // A copy, because it is compared with images uploaded much later in the test.
    const std::vector<std::uint8_t> plain = s.frame.uploads.back().rgba;

    struct Counts {
        std::size_t marked = 0, coloured = 0, grey = 0, opaque = 0, pixels = 0;
    };
    const auto counts = [](const std::vector<std::uint8_t>& rgba) {
        Counts c;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            // Matches the exact colour in which the ink limit is marked.
            c.marked += rgba[i] == 230 && rgba[i + 1] == 40 && rgba[i + 2] == 40;
            c.coloured += colourful(&rgba[i]);
            c.grey += rgba[i] == rgba[i + 1] && rgba[i + 1] == rgba[i + 2];
            c.opaque += rgba[i + 3] == 255;
            ++c.pixels;
        }
        return c;
    };
    const Counts before = counts(plain);
    // Preconditions for the checks below: the plain image has colour to lose, and no pixel that
    // could be mistaken for a mark.
    ASSERT_GT(before.coloured, 500u);
    ASSERT_EQ(before.marked, 0u);

    // Runs a command, refreshes once and returns the command's result with whether that refresh
    // uploaded an image. A failed command is recorded and gives null. Uploads are counted after
    // the command, so the redraw is credited to the refresh.
    const auto run = [&](const char* name, const char* params) {
        const auto result = s.app.run(name, ui_test::json(params));
        EXPECT_TRUE(result.has_value()) << name << " " << params;
        const std::size_t uploads = s.frame.uploads.size();
        velmora_ui::canvas::refresh_page_image(s.app, s.frame, area, 1.0F);
        return std::pair{result.value_or(Value()), s.frame.uploads.size() > uploads};
    };

    // An ink limit of 90 %: the black text (100 % K) is marked, the rest is an opaque ink view.
    auto [limited, drawn] = run("view.separations", R"({"inkLimit": 90})");
    EXPECT_TRUE(limited.is_null());
    EXPECT_TRUE(drawn);
    ASSERT_TRUE(s.app.ui.ink_limit.has_value());
    // The limit is given in percent and kept as a fraction: 90 becomes 0.9.
    EXPECT_FLOAT_EQ(*s.app.ui.ink_limit, 0.9F);
    Counts c = counts(s.frame.uploads.back().rgba);
    EXPECT_GT(c.marked, 1000u);
    EXPECT_EQ(c.opaque, c.pixels);

    // Nothing asked, nothing changes.
    EXPECT_FALSE(run("view.separations", "{}").second);

    // One plate shown alone: a grey image, and the ink limit is not marked over it.
    EXPECT_TRUE(run("view.separations", R"({"plate": "black"})").second);
    // Plates are kept as an index in the order cyan, magenta, yellow, black, so black is 3.
    EXPECT_EQ(s.app.ui.separation_plate, std::optional<std::uint8_t>(3));
    c = counts(s.frame.uploads.back().rgba);
    EXPECT_EQ(c.marked, 0u);
    EXPECT_EQ(c.grey, c.pixels);

    // Any other plate value shows all inks; null removes the limit: the plain image again.
    EXPECT_TRUE(run("view.separations", R"({"plate": "orange", "inkLimit": null})").second);
    EXPECT_FALSE(s.app.ui.separation_plate.has_value());
    EXPECT_FALSE(s.app.ui.ink_limit.has_value());
    // Byte for byte the first image, so nothing of the two previews is left behind.
    EXPECT_EQ(s.frame.uploads.back().rgba, plain);

    // The soft proof: `on` sets, no `on` toggles; proofing changes the colours shown.
    EXPECT_EQ(run("view.proofColors", R"({"on": true})").first, Value(true));
    EXPECT_NE(s.frame.uploads.back().rgba, plain);
    // Asking for the state already set still answers true but draws nothing.
    EXPECT_EQ(run("view.proofColors", R"({"on": true})"), std::pair(Value(true), false));
    EXPECT_EQ(run("view.proofColors", "{}").first, Value(false));
    EXPECT_EQ(s.frame.uploads.back().rgba, plain);
}

TEST(PageImage, UnpremultipliesForTheWindow) {
    // Each colour becomes c * 255 / alpha, with halves rounded up: 64 at alpha 128 is 127.5, so
    // 128, and 1 at alpha 2 also gives 128. Full alpha changes nothing, and alpha 0 stays all
    // zero, where a division would have no result.
    const std::pair<std::array<std::uint8_t, 4>, std::array<std::uint8_t, 4>> cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{10, 20, 30, 255}, {10, 20, 30, 255}},
        {{128, 64, 0, 128}, {255, 128, 0, 128}},
        {{1, 1, 1, 2}, {128, 128, 128, 2}},
    };
    for (const auto& [premultiplied, straight] : cases) {
        // The conversion works in place, so it gets a copy and the original is left for the
        // failure message.
        std::array<std::uint8_t, 4> px = premultiplied;
        velmora_ui::canvas::unpremultiply(px);
        EXPECT_EQ(px, straight) << int(premultiplied[0]) << "," << int(premultiplied[3]);
    }
}

}  // namespace
