#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/testing/tools.hpp"
#include "fonts/fontdb.hpp"
#include "doc/story/anchored.hpp"
#include "render/paint.hpp"
#include "render/tests/helpers.hpp"
#include "render/text.hpp"

namespace velmora_render {
namespace {

using testing::Bitmap;
using testing::fill_style;
using testing::one_frame_story;
using testing::Px;
using testing::sans_face;
using testing::shaped_line;
using velmora_geom::Affine;
using velmora_geom::Rect;

// Composed text drawn on its own (no document) through a renderer.
struct TextScene : testing::ItemScene {
    raster::RenderContext record_text(const std::shared_ptr<const ComposedStory>& story, std::uint16_t width,
                                      std::uint16_t height, const Affine& f = Affine::identity()) {
        raster::RenderContext ctx(width, height, 0);
        renderer.glyphs_drawn = 0;
        renderer.draw_text(ctx, pass(width, height, 1.0), story, story->frames[0], f);
        ctx.flush();
        return ctx;
    }
    Bitmap draw_text(const std::shared_ptr<const ComposedStory>& story, std::uint16_t width, std::uint16_t height,
                     const Affine& f = Affine::identity()) {
        raster::RenderContext ctx = record_text(story, width, height, f);
        return testing::rasterise(ctx, resources);
    }
};

// The ink box of a glyph of "Source Sans 3" Regular at `size` from (x, baseline).
Rect glyph_box(char32_t c, double size, double x, double baseline) {
    const auto face = sans_face();
    const auto outline = velmora_fonts::fontdb::FontDb::global().outline(*face, face->glyph_for(c));
    const double s = size / face->units_per_em;
    return Affine::from_coeffs(s, 0, 0, s, x, baseline).transform_rect_bbox(outline->bounding_box());
}

constexpr Px kRed{255, 0, 0, 255};
constexpr Px kBlue{0, 0, 255, 255};
constexpr Px kClear{0, 0, 0, 0};

TEST(DrawText, GlyphsBarsAndGreeking) {
    // "H" at 100 points from (10, 120) in red, underlined in blue.
    auto style = fill_style("Red");
    style.underline = true;
    style.underline_color = "Blue";
    style.underline_weight = 4;
    style.underline_offset = 6;
    const auto story = one_frame_story({shaped_line(sans_face(), "H H", 100, 10, 120)}, {style});
    const Rect h = glyph_box('H', 100, 10, 120);
    const auto stem_x = static_cast<std::uint32_t>(h.x0 + 3);
    const auto high_y = static_cast<std::uint32_t>(h.y0 + 5);  // above the half-ascent bar
    const auto low_y = static_cast<std::uint32_t>(h.y1 - 5);

    struct Case {
        const char* what;
        double threshold;
        Px high;
        Px low;
        Px under;
        std::uint64_t glyphs;
    };
    const raster::Rgba grey = color_of(velmora_color::Color::gray(0.35f), 0.5f);
    const int g = static_cast<int>(std::lround(grey.r * grey.a * 255));
    const Px greyed{g, g, g, static_cast<int>(std::lround(grey.a * 255))};
    const Case cases[] = {
        {"threshold 0 greeks nothing", 0.0, kRed, kRed, kBlue, 2},
        {"a line below the threshold is drawn", 50.0, kRed, kRed, kBlue, 2},
        // The ascent on screen (about 100 pixels) is below 200: a grey bar
        // from the first glyph to the content end, half the ascent high, and
        // no glyph or underline.
        {"a greeked line", 200.0, kClear, greyed, kClear, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextScene scene;
        scene.options.greek_threshold = c.threshold;
        const Bitmap out = scene.draw_text(story, 400, 160);
        EXPECT_TRUE(testing::near(out.at(stem_x, high_y), c.high, 2)) << out.at(stem_x, high_y);
        EXPECT_TRUE(testing::near(out.at(stem_x, low_y), c.low, 2)) << out.at(stem_x, low_y);
        EXPECT_TRUE(testing::near(out.at(stem_x, 126), c.under, 2)) << out.at(stem_x, 126);
        EXPECT_EQ(scene.renderer.glyphs_drawn, c.glyphs);
        // Between the two glyphs (the space) the bar runs on; nothing above it.
        EXPECT_EQ(out.at(static_cast<std::uint32_t>(h.x1 + 8), high_y), kClear);
    }
}

TEST(DrawText, CullingAndDegenerateFrames) {
    TextScene scene;
    auto story = std::make_shared<ComposedStory>(*one_frame_story({shaped_line(sans_face(), "Hi", 20, 10, 600)}, {fill_style()}));
    story->frames[0].decos.push_back({"Red", {5, 5, 50, 50}, 1.0f});
    story->frames[0].decos.push_back({"Blue", {5, 500, 50, 550}, 1.0f});  // outside the area drawn
    const std::shared_ptr<const ComposedStory> shared = story;
    // No line is visible: the glyph cache is not consulted, the decoration
    // inside the area still drawn.
    const Bitmap out = scene.draw_text(shared, 100, 100);
    EXPECT_EQ(out.at(20, 20), (Px{255, 0, 0, 255}));
    EXPECT_EQ(scene.renderer.glyphs.size(), 0u);
    EXPECT_EQ(scene.renderer.glyphs_drawn, 0u);
    const raster::RenderContext recorded = scene.record_text(shared, 100, 100);
    EXPECT_EQ(testing::count_ops(recorded, raster::OpKind::Fill), 1u);

    // A frame scaled to zero in one direction draws nothing.
    const raster::RenderContext flat = scene.record_text(shared, 100, 700, Affine::scale(1.0, 0.0));
    EXPECT_TRUE(flat.display_list().ops.empty());
}

TEST(DrawText, PaintsOfRuns) {
    struct Case {
        const char* what;
        std::string fill;
        float tint;
        bool overprint_preview;
        std::string stroke;
        bool behind;
        std::size_t multiply, erase, strokes;
    };
    const Case cases[] = {
        {"black overprints", "[Black]", 1.0f, true, "[None]", false, 1, 0, 0},
        {"not at tint 0.99", "[Black]", 0.99f, true, "[None]", false, 0, 0, 0},
        {"not without the preview", "[Black]", 1.0f, false, "[None]", false, 0, 0, 0},
        {"stroke behind, no fill: the inside erased", "[None]", 1.0f, false, "Red", true, 0, 1, 1},
        {"stroke behind a fill", "Blue", 1.0f, false, "Red", true, 0, 0, 1},
        {"a stroke that does not resolve", "Blue", 1.0f, false, "Nothing", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextScene scene;
        scene.options.overprint_preview = c.overprint_preview;
        auto style = fill_style(c.fill);
        style.fill_tint = c.tint;
        style.stroke = c.stroke;
        style.stroke_behind_fill = c.behind;
        const auto story = one_frame_story({shaped_line(sans_face(), "H", 40, 10, 50)}, {style});
        const raster::RenderContext ctx = scene.record_text(story, 100, 100);
        EXPECT_EQ(testing::count_layers(ctx, raster::BlendMode::Multiply), c.multiply);
        EXPECT_EQ(testing::count_layers(ctx, raster::BlendMode::Normal, raster::Compose::DestinationOut), c.erase);
        EXPECT_EQ(testing::count_ops(ctx, raster::OpKind::Stroke), c.strokes);
    }
}

// A rendered text frame against the same glyph run drawn by HarfBuzz's own
// hb-view (cairo), both cut to their ink and compared by ImageMagick.
TEST(DrawText, MatchesHbView) {
    if (!base::testing::have_tool("hb-view") || !base::testing::have_tool("compare") ||
        !base::testing::have_tool("convert")) {
        GTEST_SKIP() << "hb-view or ImageMagick missing";
    }
    const std::string font = VELMORA_TEST_DATA "/../../../fonts/data/SourceSans3_400Regular.ttf";
    const std::string text = "Hamburgefonts";
    TextScene scene;
    scene.swatches.push_back(testing::rgb_swatch("Ink", 0, 0, 0));
    const auto story = one_frame_story({shaped_line(sans_face(), text, 48, 10, 60)}, {fill_style("Ink")});
    Bitmap ours = scene.draw_text(story, 400, 90);
    // Flattened on white, as hb-view draws.
    for (std::size_t i = 0; i < ours.pixels.size(); i += 4) {
        const int a = ours.pixels[i + 3];
        for (int k = 0; k < 3; ++k) ours.pixels[i + k] = static_cast<std::uint8_t>(ours.pixels[i + k] + 255 - a);
        ours.pixels[i + 3] = 255;
    }
    const Rendered rendered{ours.pixels, ours.width, ours.height};
    const base::testing::ScratchFile mine(".png");
    const base::testing::ScratchFile theirs(".png");
    const base::testing::ScratchFile a(".png");
    const base::testing::ScratchFile b(".png");
    const auto png = rendered.to_png();
    mine.write(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    ASSERT_EQ(std::system(fmt::format("hb-view --font-size=48 --margin=8 --background=#FFFFFF --foreground=#000000 "
                                      "--output-file={} '{}' '{}'",
                                      theirs.quoted(), font, text)
                              .c_str()),
              0);
    // Each cut to its ink and set on the same white canvas.
    for (const auto& [from, to] : {std::pair{&mine, &a}, std::pair{&theirs, &b}}) {
        ASSERT_EQ(std::system(fmt::format("convert {} -trim +repage -background white -gravity northwest "
                                          "-extent 420x80 {}",
                                          from->quoted(), to->quoted())
                                  .c_str()),
                  0);
    }
    const auto metric = base::testing::run_tool(
        fmt::format("compare -metric RMSE {} {} null: 2>&1 || true", a.quoted(), b.quoted()));
    ASSERT_TRUE(metric.has_value());
    const auto open = metric->find('(');
    ASSERT_NE(open, std::string::npos) << *metric;
    const double rmse = std::stod(metric->substr(open + 1));
    EXPECT_LT(rmse, 0.06) << *metric;
}

// Hands out fixed compositions and counts the requests.
class FixedCompositions final : public Compositions {
public:
    std::map<velmora_doc::ids::StoryId, std::shared_ptr<const ComposedStory>> stories;
    int requests = 0;
    std::shared_ptr<const ComposedStory> get(const velmora_doc::Document&, velmora_doc::ids::StoryId story,
                                             std::optional<std::uint64_t>) override {
        ++requests;
        const auto found = stories.find(story);
        return found == stories.end() ? nullptr : found->second;
    }
};

TEST(DrawText, FramesOfADocument) {
    // Two threaded frames; the composer placed "HH" in the first and nothing
    // in the second (the rest of the story is overset).
    velmora_doc::Document doc = testing::facing_document();
    const auto layer = doc.layers->front().id;
    const auto first = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 0, 200, 100}, layer, "HH", {});
    const auto second = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 200, 200, 300}, layer, "", {});
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(doc.thread(first->first, second->first).has_value());
    doc.swatches.make_mut().push_back(testing::rgb_swatch("Ink", 0, 0, 0));
    // An anchored box of 10 × 10 filled blue.
    velmora_doc::anchored::AnchoredObject anchored = velmora_doc::anchored::AnchoredObject::make_default();
    anchored.item = testing::box_item(0, {0, 0, 10, 10}, "Blue");
    doc.story_mut(first->second)->objects.push_back(base::Shared(anchored));

    auto story = std::make_shared<ComposedStory>();
    story->story = first->second;
    story->styles = {fill_style("Red")};
    story->frames.resize(2);
    story->frames[0].item = first->first;
    story->frames[0].lines.push_back(shaped_line(sans_face(), "HH", 40, 10, 50));
    story->frames[0].objects.push_back({{150, 20}, {10, 10}, 0, 0, 150, 10});
    story->frames[0].objects.push_back({{150, 60}, {10, 10}, 5, 0, 150, 10});  // no such object
    // A footnote's own composition placed at (10, 60) of the frame.
    auto note = std::make_shared<ComposedStory>();
    note->styles = {fill_style("Red")};
    note->frames.resize(1);
    note->frames[0].lines.push_back(shaped_line(sans_face(), "H", 20, 0, 20));
    story->frames[0].notes.push_back({"1", note, nullptr, 1, 0, {10, 60}, {10, 60, 200, 90}, 0});
    story->frames[1].item = second->first;

    FixedCompositions cache;
    cache.stories[first->second] = story;
    Renderer renderer;
    const Placed placed{velmora_doc::edit::SpreadRef::doc(0), Affine::identity()};
    const Rendered out = renderer.render(doc, cache, std::span(&placed, 1), 300, 320, Affine::identity(), {});
    const Bitmap bitmap{out.width, out.height, out.pixels};
    const Rect h = glyph_box('H', 40, 10, 50);
    EXPECT_EQ(bitmap.at(static_cast<std::uint32_t>(h.x0 + 2), static_cast<std::uint32_t>(h.y1 - 3)), kRed);
    EXPECT_EQ(bitmap.at(155, 25), kBlue);
    EXPECT_EQ(renderer.glyphs_drawn, 3u);  // two in the frame, one in its note
    EXPECT_EQ(cache.requests, 1);           // one story, fetched once per render
    // Nothing in the second frame.
    for (std::uint32_t y = 200; y < 300; y += 3)
        for (std::uint32_t x = 0; x < 200; x += 3) ASSERT_EQ(bitmap.at(x, y).a, 0) << x << ", " << y;

    // A second render finds the prepared glyphs in the cache.
    const auto cached = renderer.glyphs.size();
    (void)renderer.render(doc, cache, std::span(&placed, 1), 300, 320, Affine::identity(), {});
    EXPECT_EQ(renderer.glyphs.size(), cached);
    EXPECT_EQ(renderer.glyphs.tick, 2u);
}

// A renderer that lets go of everything it keeps between renders (as the
// canvas's do when the document it showed is closed) draws the same bytes
// again, whole and through a window, on one thread and on several.
TEST(DrawText, LettingGoOfKeptMemoryDrawsTheSame) {
    velmora_doc::Document doc = testing::facing_document();
    const auto layer = doc.layers->front().id;
    const auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 0, 300, 200}, layer, "HHH", {});
    ASSERT_TRUE(frame);
    auto story = std::make_shared<ComposedStory>();
    story->story = frame->second;
    story->styles = {fill_style("Red")};
    story->frames.resize(1);
    story->frames[0].item = frame->first;
    story->frames[0].lines.push_back(shaped_line(sans_face(), "HHH", 40, 10, 50));
    story->frames[0].lines.push_back(shaped_line(sans_face(), "HH", 24, 10, 120));
    FixedCompositions cache;
    cache.stories[frame->second] = story;
    const Placed placed{velmora_doc::edit::SpreadRef::doc(0), Affine::identity()};
    const velmora_geom::PixelRect window{30, 20, 250, 140};
    for (const std::uint16_t threads : {0, 3}) {
        Renderer renderer;
        renderer.threads = threads;
        const Rendered whole = renderer.render(doc, cache, std::span(&placed, 1), 320, 240, Affine::identity(), {});
        const Rendered part =
            renderer.render_window(doc, cache, std::span(&placed, 1), 320, 240, Affine::identity(), {}, window);
        ASSERT_GT(renderer.resources().glyph_masks().size(), 0u) << threads << " workers";
        renderer.release_kept();
        EXPECT_EQ(renderer.resources().glyph_masks().size(), 0u) << threads << " workers";
        renderer.glyphs.drop_unheld();
        for (int round = 0; round < 2; ++round) {
            const Rendered again =
                renderer.render(doc, cache, std::span(&placed, 1), 320, 240, Affine::identity(), {});
            EXPECT_EQ(again.pixels, whole.pixels) << threads << " workers, round " << round;
            const Rendered part_again =
                renderer.render_window(doc, cache, std::span(&placed, 1), 320, 240, Affine::identity(), {}, window);
            EXPECT_EQ(part_again.pixels, part.pixels) << threads << " workers, round " << round;
            renderer.release_kept();
        }
    }
}

// A frame whose text runs along its outline: the composed line is laid on
// the path, one glyph outline per glyph, in the run's fill.
TEST(DrawText, TypeOnAPath) {
    velmora_doc::Document doc = testing::facing_document();
    const auto layer = doc.layers->front().id;
    const auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {20, 100, 280, 200}, layer, "HH", {});
    ASSERT_TRUE(frame);
    auto* item = doc.item_mut(frame->first);
    ASSERT_NE(item, nullptr);
    std::get<velmora_doc::item::TextFrame>(item->content).options.path = velmora_doc::item::PathType{};

    auto story = std::make_shared<ComposedStory>();
    story->story = frame->second;
    story->styles = {fill_style("Red")};
    story->frames.resize(1);
    story->frames[0].item = frame->first;
    story->frames[0].lines.push_back(shaped_line(sans_face(), "HH", 40, 10, 0));

    FixedCompositions cache;
    cache.stories[frame->second] = story;
    Renderer renderer;
    const Placed placed{velmora_doc::edit::SpreadRef::doc(0), Affine::identity()};
    const Rendered out = renderer.render(doc, cache, std::span(&placed, 1), 300, 320, Affine::identity(), {});
    const Bitmap bitmap{out.width, out.height, out.pixels};
    std::size_t red = 0;
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) red += bitmap.at(x, y) == kRed ? 1 : 0;
    EXPECT_GT(red, 20u);
    EXPECT_EQ(renderer.glyphs_drawn, 1u);  // one run along the path
}

TEST(DrawText, TableFragments) {
    TextScene scene;
    auto story = std::make_shared<ComposedStory>();
    story->styles = {fill_style("Red")};
    story->frames.resize(1);
    velmora_compose::table::TableFrag table;
    velmora_compose::table::PlacedCell cell;
    cell.fill = "Blue";
    cell.cell_box = {10, 10, 60, 40};
    cell.story = one_frame_story({shaped_line(sans_face(), "H", 20, 0, 20)}, {fill_style("Red")});
    cell.text_origin = {12, 12};
    table.cells.push_back(cell);
    velmora_compose::table::StrokeSeg seg;
    seg.color = "Red";
    seg.weight = 1.0;
    seg.x0 = 10;
    seg.x1 = 60;
    seg.kind.kind() = velmora_doc::item::StrokeType::Dashed{};  // no dashes: solid
    table.strokes.push_back(seg);
    seg.kind.kind() = velmora_doc::item::StrokeType::Dotted{};
    table.strokes.push_back(seg);
    story->frames[0].tables.push_back(table);
    const raster::RenderContext ctx = scene.record_text(story, 100, 100);
    // Strokes are recorded cut into their dashes: the empty dash list one
    // piece with square caps, the dots of width 1 every 2 units (25 along 50)
    // with round caps.
    const raster::DisplayList& list = ctx.display_list();
    std::vector<std::pair<std::size_t, raster::LineCap>> strokes;
    for (const raster::Op& op : list.ops) {
        if (op.kind != raster::OpKind::Stroke) continue;
        const auto& path = list.paths[op.path];
        strokes.emplace_back(std::count_if(path.begin(), path.end(),
                                           [](const auto& el) { return el.kind == velmora_geom::PathEl::Kind::MoveTo; }),
                             list.styles[op.detail].cap);
    }
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0], (std::pair<std::size_t, raster::LineCap>{1, raster::LineCap::Square}));
    EXPECT_EQ(strokes[1].second, raster::LineCap::Round);
    EXPECT_NEAR(static_cast<double>(strokes[1].first), 25.0, 1.0);
    EXPECT_EQ(scene.renderer.glyphs_drawn, 1u);  // the cell's text
    const Bitmap out = testing::rasterise(const_cast<raster::RenderContext&>(ctx), scene.resources);
    // The cell fill overlaps its neighbours by half a pixel: at 1 pixel a
    // point, column 9 is half covered.
    EXPECT_EQ(out.at(30, 35), kBlue);
    EXPECT_NEAR(out.at(9, 35).a, 128, 2);
}

TEST(DrawText, TextAreaForGradients) {
    // Without a document: the union of the line boxes grown by max(ascent, 1).
    auto line = shaped_line(sans_face(), "Hi", 20, 10, 50);
    line.ascent = 15;
    line.descent = 5;
    line.text_end_x = 40;
    const auto story = one_frame_story({line}, {fill_style()});
    const Rect r = text::text_area(nullptr, story->frames[0]);
    EXPECT_DOUBLE_EQ(r.x0, 10 - 15);
    EXPECT_DOUBLE_EQ(r.y0, 35 - 15);
    EXPECT_DOUBLE_EQ(r.y1, 55 + 15);
    EXPECT_GE(r.x1, 40 + 15);
    EXPECT_EQ(text::text_area(nullptr, one_frame_story({}, {fill_style()})->frames[0]), (Rect{0, 0, 1, 1}));

    // A frame of the document: its outline's bounds, in the text's
    // coordinates (turned a quarter for a vertical story).
    velmora_doc::Document doc = testing::facing_document();
    const auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {100, 50, 300, 150},
                                         doc.layers->front().id, "x", {});
    ASSERT_TRUE(made.has_value());
    const auto framed = one_frame_story({line}, {fill_style()}, made->first);
    EXPECT_EQ(text::text_area(&doc, framed->frames[0]), (Rect{100, 50, 300, 150}));
    doc.story_mut(made->second)->vertical = true;
    const Rect turned = text::text_area(&doc, framed->frames[0]);
    EXPECT_NEAR(turned.width(), 100, 1e-9);
    EXPECT_NEAR(turned.height(), 200, 1e-9);
}

}  // namespace
}  // namespace velmora_render

namespace velmora_render {
namespace {

// The system's colour emoji face, which draws its glyphs as pictures; none when it is not installed.
velmora_fonts::fontdb::FacePtr emoji_face() {
    velmora_fonts::fontdb::FacePtr face =
        velmora_fonts::fontdb::FontDb::global().scoped(0).fallback_for(U'\U0001F389', 0, std::nullopt);
    return face && face->family == "Noto Color Emoji" ? face : nullptr;
}

TEST(DrawText, ColourBitmapGlyphsAreDrawnAsPictures) {
    const auto face = emoji_face();
    if (!face) GTEST_SKIP() << "Noto Color Emoji is not installed";
    // 🎉 at 40 points from (10, 60): the face's picture in its own colours, over its advance.
    const auto line = shaped_line(face, "\xF0\x9F\x8E\x89", 40, 10, 60);
    ASSERT_EQ(line.glyphs.size(), 1u);
    ASSERT_NE(line.glyphs[0].glyph, 0u);
    const double advance = line.glyphs[0].advance;
    TextScene scene;
    const Bitmap out = scene.draw_text(one_frame_story({line}, {fill_style("Red")}), 120, 100);
    EXPECT_EQ(scene.renderer.glyphs_drawn, 1u);
    std::uint32_t inked = 0, outside = 0, warm = 0, cool = 0;
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const Px p = out.at(x, y);
            if (p.a < 128) continue;
            ++inked;
            x0 = std::min(x0, double(x));
            x1 = std::max(x1, double(x + 1));
            y0 = std::min(y0, double(y));
            y1 = std::max(y1, double(y + 1));
            if (x + 1.0 < 10.0 || x > 10.0 + advance + 1.0) ++outside;
            if (p.r > p.b + 80) ++warm;
            if (p.b > p.r + 80) ++cool;
        }
    }
    // The picture is about an em square, sits on the baseline and fills its advance.
    EXPECT_GT(inked, 600u);
    EXPECT_EQ(outside, 0u);
    EXPECT_GT(x1 - x0, 0.8 * advance);
    EXPECT_LT(y0, 60.0 - 25.0);
    EXPECT_GT(y1, 60.0);
    EXPECT_LT(y1, 60.0 + 15.0);
    // Several colours, not the run's red fill.
    EXPECT_GT(warm, 20u);
    EXPECT_GT(cool, 20u);
}

// The sequences the face draws as one picture each: a family joined by ZWJ, a flag, a skin tone and a flag
// with a variation selector are each one glyph, drawn as a picture of an em or so within its advance.
TEST(DrawText, EmojiSequencesAreDrawnAsOnePictureEach) {
    const auto face = emoji_face();
    if (!face) GTEST_SKIP() << "Noto Color Emoji is not installed";
    const std::string_view sequences[] = {
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6",  // family
        "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5",                                  // flag of Japan
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",                                  // thumbs up, medium skin
        "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88",    // rainbow flag
    };
    for (const std::string_view seq : sequences) {
        const auto line = shaped_line(face, seq, 40, 10, 60);
        const auto shown = std::count_if(line.glyphs.begin(), line.glyphs.end(),
                                         [](const auto& g) { return g.visible && g.advance > 0.0; });
        ASSERT_EQ(shown, 1) << seq;
        const auto& glyph = *std::find_if(line.glyphs.begin(), line.glyphs.end(),
                                          [](const auto& g) { return g.visible && g.advance > 0.0; });
        ASSERT_NE(glyph.glyph, 0u) << seq;
        TextScene scene;
        const Bitmap out = scene.draw_text(one_frame_story({line}, {fill_style("Red")}), 120, 100);
        std::uint32_t inked = 0, outside = 0, coloured = 0;
        for (std::uint32_t y = 0; y < out.height; ++y) {
            for (std::uint32_t x = 0; x < out.width; ++x) {
                const Px p = out.at(x, y);
                if (p.a < 128) continue;
                ++inked;
                if (x + 1.0 < 10.0 || x > 10.0 + glyph.advance + 1.0) ++outside;
                if (!(p.r > 200 && p.g < 60 && p.b < 60)) ++coloured;  // not the run's red
            }
        }
        EXPECT_GT(inked, 600u) << seq;
        EXPECT_EQ(outside, 0u) << seq;
        EXPECT_GT(coloured, inked / 2) << seq;
    }
}

// In the separation view a colour glyph shows as its plate does, in greys, as a placed image does; every plate
// but one keeps some of its ink.
TEST(DrawText, EmojiPicturesShowTheirPlateInTheSeparationView) {
    const auto face = emoji_face();
    if (!face) GTEST_SKIP() << "Noto Color Emoji is not installed";
    const auto line = shaped_line(face, "\xF0\x9F\x8E\x89", 40, 10, 60);  // party popper
    std::uint32_t plates_inked = 0;
    for (std::uint8_t plate = 0; plate < 4; ++plate) {
        testing::DisplayStateScope view(true, plate, false);
        TextScene scene;
        const Bitmap out = scene.draw_text(one_frame_story({line}, {fill_style("Red")}), 120, 100);
        std::uint32_t inked = 0, coloured = 0;
        for (std::uint32_t y = 0; y < out.height; ++y) {
            for (std::uint32_t x = 0; x < out.width; ++x) {
                const Px p = out.at(x, y);
                if (p.a < 128) continue;
                if (p.r < 200) ++inked;
                if (std::abs(int(p.r) - int(p.g)) > 2 || std::abs(int(p.g) - int(p.b)) > 2) ++coloured;
            }
        }
        EXPECT_EQ(coloured, 0u) << "plate " << int(plate);
        if (inked > 200) ++plates_inked;
    }
    EXPECT_GE(plates_inked, 3u);
}

}  // namespace
}  // namespace velmora_render
