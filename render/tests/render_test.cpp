/*
 * Checks the renderer through its pixels, its log lines and its item counter, on small documents
 * built in memory by the test helpers. The tests build a Document, change it in place and then
 * render it; `render` takes a view and a list of placed spreads, `render_page` a page index and a
 * scale. The paper and shadow test goes one level down: it calls `draw_spread` on a recording
 * context and counts the operations instead of reading pixels. The last three tests render one
 * scene twice or more and ask for equal bytes, with the worker count or the memory drawn into
 * being what changes. Sample points are in pixels, so they must be worked out again whenever a
 * box, a bleed or a view is moved.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>
#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "render/log.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

using testing::add_box;
using testing::box_item;
using testing::facing_document;
using testing::Px;
using velmora_doc::Document;
using velmora_doc::edit::SpreadRef;
using velmora_geom::Affine;

// A spread drawn at one pixel a point, the view starting at spread x = `x0`.
testing::Bitmap draw_spread_at(Renderer& renderer, const Document& doc, std::size_t spread, const RenderOptions& o,
                               std::uint32_t width = 1300, std::uint32_t height = 800, double x0 = 0.0) {
    NoCompositions none;
    const Placed placed{SpreadRef::doc(spread), Affine::identity()};
    // The view moves spread x = `x0` to pixel column 0: with `x0` = 600, a box at spread x 612
    // starts at column 12. The span points at the local `placed`, which lives until the call is
    // over.
    const Rendered out =
        renderer.render(doc, none, std::span(&placed, 1), width, height, Affine::translate({-x0, 0.0}), o);
    return {out.width, out.height, out.pixels};
}

// Two kinds of limit are told apart here: a size that can be mended (0, or a side too long) is
// changed without a log line, while a picture with too many pixels is refused with one.
TEST(RenderEntryPoints, SizesAndLimits) {
    Document doc = facing_document();
    NoCompositions none;
    Renderer renderer;
    RenderOptions o;
    struct Case {
        const char* what;
        std::uint32_t width;
        std::uint32_t height;
        // The size that must come back. 0 × 0 stands for a refused render, which also has no
        // pixels and leaves a line in the log.
        std::uint32_t got_width;
        std::uint32_t got_height;
        std::vector<std::string> log;
    };
    // 65,024 × 65,024 is 4,228,120,576 pixels, well over the 536,870,912 allowed, though neither
    // side is too long by itself. 65,024 × 8,256 would be 536,838,144, just under it.
    const Case cases[] = {
        {"0 × 0 becomes 1 × 1", 0, 0, 1, 1, {}},
        {"a side past 65,024 is cut", 70'000, 2, 65'024, 2, {}},
        {"65,024 × 8,256 is allowed", 65'024, 1, 65'024, 1, {}},
        {"the area limit holds for render too",
         65'024,
         65'024,
         0,
         0,
         {"render of 65024×65024 pixels would be more than 536870912 pixels: too large to render"}},
    };
    for (const Case& c : cases) {
        // A new log for each case, made before the render, so the lines compared below belong to
        // this case alone.
        testing::RenderLog log;
        // No spreads are placed: only the size of the picture matters here.
        const Rendered out = renderer.render(doc, none, {}, c.width, c.height, Affine::identity(), o);
        EXPECT_EQ(out.width, c.got_width) << c.what;
        EXPECT_EQ(out.height, c.got_height) << c.what;
        // The product starts with a `std::size_t`, so the whole of it is worked out in that type
        // and not in 32 bits.
        EXPECT_EQ(out.pixels.size(), std::size_t{4} * c.got_width * c.got_height) << c.what;
        EXPECT_EQ(log.lines(), c.log) << c.what;
    }

    struct PageCase {
        const char* what;
        std::uint64_t page;
        bool bleed;
        double scale;
        // Empty when the page must not be rendered. An index past the last page is refused without
        // a log line; a bad scale or a size too large leaves one.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
        std::vector<std::string> log;
    };
    // The scale that makes a 612 pt page 70,000 pixels wide. The height follows as 792 × 70,000 /
    // 612 = 90,588.2, hence the 90588 in the message. The expected text formats this same double,
    // so its digits agree with those logged.
    const double wide = 70'000.0 / 612.0;
    // With bleed, page 1 is 612 + 9 points wide, as the inside edge gets none, and 792 + 9 + 9
    // high. At 2 px/pt that gives 1242 × 1620.
    const PageCase pages[] = {
        {"a Letter page at 2 px/pt", 0, false, 2.0, std::pair{1224u, 1584u}, {}},
        {"with 9 pt of bleed on each side but the inside", 1, true, 2.0, std::pair{1242u, 1620u}, {}},
        {"the index of the page count", 3, false, 2.0, std::nullopt, {}},
        {"too wide",
         0,
         false,
         wide,
         std::nullopt,
         {fmt::format("page 0 at {} px/pt would be 70000×90588 pixels: too large to render", wide)}},
        // Nothing can be drawn at a scale that is not above 0: refused, not a 1 × 1 image.
        {"a scale of 0", 0, false, 0.0, std::nullopt, {"page 0 at 0 px/pt cannot be rendered: the scale must be above 0"}},
        {"a scale below 0", 0, false, -1.0, std::nullopt,
         {"page 0 at -1 px/pt cannot be rendered: the scale must be above 0"}},
        {"a scale that is no number", 0, false, std::nan(""), std::nullopt,
         {"page 0 at nan px/pt cannot be rendered: the scale must be above 0"}},
    };
    for (const PageCase& c : pages) {
        testing::RenderLog log;
        const std::optional<Rendered> out = renderer.render_page(doc, none, c.page, c.bleed, c.scale, o);
        // An assertion, not an expectation: past it, `out` and `c.size` are both set or both
        // empty, so testing `out` alone is enough before reading `c.size`.
        ASSERT_EQ(out.has_value(), c.size.has_value()) << c.what;
        if (out) {
            EXPECT_EQ(out->width, c.size->first) << c.what;
            EXPECT_EQ(out->height, c.size->second) << c.what;
        }
        EXPECT_EQ(log.lines(), c.log) << c.what;
    }
}

// A left page grows by the outside bleed to the left and the inside to the
// right; a right page the other way round.
TEST(RenderEntryPoints, BleedFollowsThePageSide) {
    Document doc = facing_document();
    // Only the outside edge gets bleed, so each page grows on one side: 612 + 9 = 621 pixels at a
    // scale of 1. A mix-up of the sides then shows as a shifted picture.
    doc.settings.make_mut().bleed = {0, 0, 0, 9};
    // Red just left of page 1 (the left page of spread 1, at x 0) and just
    // right of page 2 (the right page, at x 612).
    add_box(doc, SpreadRef::doc(1), {-9, 0, 0, 792}, "Red");
    add_box(doc, SpreadRef::doc(1), {1224, 0, 1233, 792}, "Blue");
    NoCompositions none;
    Renderer renderer;
    const std::optional<Rendered> left = renderer.render_page(doc, none, 1, true, 1.0, {});
    const std::optional<Rendered> right = renderer.render_page(doc, none, 2, true, 1.0, {});
    ASSERT_TRUE(left && right);
    ASSERT_EQ(left->width, 621u);
    const testing::Bitmap l{left->width, left->height, left->pixels};
    const testing::Bitmap r{right->width, right->height, right->pixels};
    // The left picture starts at spread x -9: column 4 is x -5, in the red box, and column 616 is
    // x 607, on white paper. The right one starts at 612: column 4 is x 616, on paper, and column
    // 616 is x 1228, in the blue box.
    EXPECT_EQ(l.at(4, 400), (Px{255, 0, 0, 255}));
    EXPECT_EQ(l.at(616, 400), (Px{255, 255, 255, 255}));
    EXPECT_EQ(r.at(4, 400), (Px{255, 255, 255, 255}));
    EXPECT_EQ(r.at(616, 400), (Px{0, 0, 255, 255}));
}

TEST(RenderEntryPoints, BackgroundPlacedSpreadsAndSpreadCulling) {
    Document doc = facing_document();
    NoCompositions none;
    Renderer renderer;
    RenderOptions o;
    o.fill_background = true;
    o.background = {10, 20, 30, 255};
    const Rendered filled = renderer.render(doc, none, {}, 3, 2, Affine::identity(), o);
    EXPECT_EQ(filled.pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255,
                                                        10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}));
    o.fill_background = false;
    // Without a background the pixels are transparent black: 3 × 2 pixels of 4 zero bytes each.
    EXPECT_EQ(renderer.render(doc, none, {}, 3, 2, Affine::identity(), o).pixels, std::vector<std::uint8_t>(24, 0));

    // A spread index past the last is skipped; the others are drawn.
    add_box(doc, SpreadRef::doc(0), {0, 0, 10, 10}, "Red");
    const Placed both[] = {{SpreadRef::doc(7), Affine::identity()},
                           {SpreadRef::doc(0), Affine::identity()},
                           {SpreadRef::parent(5), Affine::identity()}};
    const Rendered one = renderer.render(doc, none, both, 10, 10, Affine::identity(), o);
    EXPECT_EQ(one.pixels[0], 255);
    // Neither the missing document spread before the good one nor the missing parent spread after
    // it stops the drawing or adds to the count.
    EXPECT_EQ(renderer.items_drawn, 1u);

    // Pages 1,999 points away from the visible area are drawn, 2,001 not: an
    // item reaching into view from that far shows only in the first case.
    for (const double away : {1999.0, 2001.0}) {
        Document far = facing_document();
        // For 1,999 the box lies at x -2009 to -1999 and the placement moves it by 2,009, onto
        // columns 0 to 10. The page's left edge, at x 0, lands on 2,009, which is 1,999 past the
        // right edge of the view. The box fills the view in both cases, so only the page's
        // distance decides.
        add_box(far, SpreadRef::doc(0), {-away - 10, 0, -away, 10}, "Red");
        const Placed placed{SpreadRef::doc(0), Affine::translate({away + 10, 0})};
        const Rendered out = renderer.render(far, none, std::span(&placed, 1), 10, 10, Affine::identity(), o);
        // The counter tells of the latest render only: the same renderer must give 1 and then 0,
        // not a running total.
        EXPECT_EQ(renderer.items_drawn, away < 2000 ? 1u : 0u) << away;
        // The red byte of the third pixel in the top row, at 4 bytes a pixel.
        EXPECT_EQ(out.pixels[4 * 2], away < 2000 ? 255 : 0) << away;
    }
}

// Shadows count one fill for each page and paper one for each rectangle needed: two shadows and
// one shared paper make the 3 of the third case. A layer is pushed only for isolation, which a
// blend mode on the parent asks for even when its item is shown nowhere.
TEST(SpreadDrawing, PaperShadowsAndIsolation) {
    struct Case {
        const char* what;
        bool pages;
        bool shadows;
        bool uneven;
        bool parent_blends;
        std::size_t fills;
        std::size_t layers;
    };
    const Case cases[] = {
        {"one paper for pages of equal height", true, false, false, false, 1, 0},
        {"a paper each for pages of 792 and 612", true, false, true, false, 2, 0},
        {"shadows under each page", true, true, false, false, 3, 0},
        {"a blend mode on a parent shown on no page isolates", true, false, false, true, 1, 1},
        {"without pages: no paper, no shadow, no isolation", false, true, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        Document doc = facing_document();
        // Page 1 of the spread becomes shorter than its neighbour, so one rectangle can no longer
        // serve as paper for both.
        if (c.uneven) doc.spread_mut(SpreadRef::doc(1))->pages[1].height = 612;
        if (c.parent_blends) {
            // On the parent, but on no page: every page of spread 1 shows it
            // (parent items follow their page), so hide them from the pages.
            const auto id = add_box(doc, SpreadRef::parent(0), {0, 0, 5, 5}, "Red");
            doc.item_mut(id)->blend = velmora_color::blend::BlendMode::Multiply;
            // Every page must hide the box, or its own drawing would add to the operations counted
            // below.
            for (auto& page : doc.spread_mut(SpreadRef::doc(1))->pages) page.show_parent_items = false;
        }
        RenderOptions o;
        o.pages = c.pages;
        o.page_shadows = c.shadows;
        Renderer renderer;
        raster::RenderContext ctx(1300, 800, 0);  // recorded only
        DrawPass pass;
        // The pass keeps the addresses of `doc` and `o`, so both must outlive the drawing.
        pass.document = &doc;
        pass.doc = doc_view(doc);
        pass.options = &o;
        // Far wider than the spread, which spans 0 to 1224 by 0 to 792, so that clipping leaves
        // out no paper or shadow and the counts depend on the case alone.
        pass.clip = {-5000, -5000, 5000, 5000};
        renderer.draw_spread(ctx, pass, SpreadRef::doc(1));
        ctx.flush();
        EXPECT_EQ(testing::count_ops(ctx, raster::OpKind::Fill), c.fills) << c.what;
        EXPECT_EQ(testing::count_ops(ctx, raster::OpKind::Push), c.layers) << c.what;
    }
}

// Parent items on document pages: the last parent page serves a right page
// when the parent has two, shifted by the difference of the pages' x; an
// item shows only on the page its centre lies on, unless the parent has one
// page; overridden items and pages that hide parent items show nothing.
TEST(SpreadDrawing, ParentItemsOnPages) {
    struct Case {
        const char* what;
        velmora_geom::Rect on_parent;  // parent spread coordinates: left page x 0..612, right 612..1224
        std::size_t parent_pages;
        bool overridden;
        bool hidden_by_page;
        std::vector<std::pair<double, bool>> probes;  // spread 1 x (left page 0..612, right 612..1224), shown
    };
    // In the one-page case the box is centred on x 620, off the 612 pt page, and still shows on
    // both pages: at 610 to 630 for the left one, and shifted by 612 to 1222 to 1242 for the right
    // one. So 620 and 1232 are covered and 640 is not.
    const Case cases[] = {
        {"left parent page item", {10, 10, 20, 20}, 2, false, false, {{15, true}, {627, false}}},
        {"right parent page item", {622, 10, 632, 20}, 2, false, false, {{15, false}, {627, true}}},
        {"one-page parent shows everything on every page",
         {610, 10, 630, 20},
         1,
         false,
         false,
         {{620, true}, {1232, true}, {640, false}}},
        {"overridden", {622, 10, 632, 20}, 2, true, false, {{627, false}}},
        {"page hides parent items", {622, 10, 632, 20}, 2, false, true, {{627, false}}},
    };
    for (const Case& c : cases) {
        Document doc = facing_document();
        if (c.parent_pages == 1) doc.spread_mut(SpreadRef::parent(0))->pages.resize(1);
        const auto id = add_box(doc, SpreadRef::parent(0), c.on_parent, "Red");
        // `pages[1]` is the right page, x 612 to 1224. Overriding and hiding are set on that page
        // alone, which is why those two cases probe 627.
        auto& pages = doc.spread_mut(SpreadRef::doc(1))->pages;
        if (c.overridden) pages[1].overridden.push_back(id);
        if (c.hidden_by_page) pages[1].show_parent_items = false;
        Renderer renderer;
        const testing::Bitmap out = draw_spread_at(renderer, doc, 1, {}, 1300, 30);
        for (const auto& [x, shown] : c.probes) {
            // Row 15 runs through the boxes, which span y 10 to 20. The default options draw no
            // paper, so alpha alone tells whether the item is there.
            EXPECT_EQ(out.at(static_cast<std::uint32_t>(x), 15).a, shown ? 255 : 0) << c.what << " at " << x;
        }
    }
}

TEST(SpreadDrawing, LayersInOrderAndThePrintingView) {
    Document doc = facing_document(1);
    auto& layers = doc.layers.make_mut();
    layers.push_back({.id = 900, .name = "Bottom"});  // the last layer is drawn first
    add_box(doc, SpreadRef::doc(0), {0, 0, 20, 20}, "Blue");
    // Added after the blue box in the same place, so within one layer it would lie on top. Moving
    // it to the last layer must put it underneath, whatever the order of insertion.
    const auto bottom = add_box(doc, SpreadRef::doc(0), {0, 0, 20, 20}, "Red");
    doc.item_mut(bottom)->layer = 900;
    const auto nonprinting = add_box(doc, SpreadRef::doc(0), {30, 0, 40, 20}, "Red");
    doc.item_mut(nonprinting)->nonprinting = true;
    const auto orphan = add_box(doc, SpreadRef::doc(0), {50, 0, 60, 20}, "Red");
    doc.item_mut(orphan)->layer = 12345;  // no such layer: never drawn

    Renderer renderer;
    RenderOptions o;
    testing::Bitmap out = draw_spread_at(renderer, doc, 0, o, 70, 30);
    EXPECT_EQ(out.at(10, 10), (Px{0, 0, 255, 255})) << "the first layer is on top";
    // Outside the printing view a nonprinting item is drawn like the others.
    EXPECT_EQ(out.at(35, 10).a, 255);
    EXPECT_EQ(out.at(55, 10).a, 0);

    o.printing = true;
    // `layers[0]` holds the blue box, so leaving it out uncovers the red one beneath. `layers`
    // still refers to the document's own list, so the change counts at the next render.
    layers[0].printable = false;
    out = draw_spread_at(renderer, doc, 0, o, 70, 30);
    EXPECT_EQ(out.at(10, 10), (Px{255, 0, 0, 255})) << "a layer that does not print is left out";
    EXPECT_EQ(out.at(35, 10).a, 0) << "nonprinting";
    // Takes away the red box too; with both layers out, nothing covers the pixel and it stays
    // transparent.
    layers[1].visible = false;
    out = draw_spread_at(renderer, doc, 0, o, 70, 30);
    EXPECT_EQ(out.at(10, 10).a, 0) << "hidden layer";
}

// Without effects, a spread rendered on one thread and in four bands is the
// same to the byte.
TEST(SpreadDrawing, WorkersDoNotChangeTheBytes) {
    Document doc = facing_document();
    velmora_color::gradient::Gradient ramp;
    ramp.stops = {{0.0f, velmora_color::Color::rgb(1, 0.5f, 0)},
                  {1.0f, velmora_color::Color::cmyk(0.2f, 0.9f, 0, 0.1f)}};
    doc.swatches.make_mut().push_back({"Ramp", {velmora_color::swatch::SwatchValue::Gradient{ramp}}});
    ramp.kind = velmora_color::gradient::GradientKind::Radial;
    doc.swatches.make_mut().push_back({"Glow", {velmora_color::swatch::SwatchValue::Gradient{ramp}}});
    for (int i = 0; i < 24; ++i) {
        // Two rows of twelve boxes. They are 70 wide but only 47 apart, so neighbours overlap by
        // 23 points before they are turned, and opacity and blend modes have something to act on.
        const double x = 30.0 + 47.0 * (i % 12);
        const double y = 40.0 + 60.0 * (i / 12) + 7 * (i % 5);
        const auto id = add_box(doc, SpreadRef::doc(1), {x, y, x + 70, y + 45},
                                i % 3 == 0   ? "Ramp"
                                : i % 3 == 1 ? "Glow"
                                             : "Red");
        velmora_doc::item::Item& item = *doc.item_mut(id);
        // Read from the right: the box's middle goes to the origin, is turned there and goes back,
        // so each box turns in place. The first one, with `i` = 0, is not turned.
        item.xf =
            Affine::translate({x + 35, y + 22}) * Affine::rotate(0.15 * i) * Affine::translate({-x - 35, -y - 22});
        // The different remainders mix the features instead of repeating one set. Box 20, for
        // example, is a red one at 0.7 opacity with Multiply, a Ramp stroke of weight 3 and
        // rounded corners.
        item.opacity = i % 4 == 0 ? 0.7f : 1.0f;
        item.blend = i % 5 == 0 ? velmora_color::blend::BlendMode::Multiply : velmora_color::blend::BlendMode::Normal;
        // The stroke is replaced whole here, so the dashes and the alignment must be set after it.
        item.stroke = testing::stroke_of(i % 2 ? "Blue" : "Ramp", 1 + i % 3);
        if (i % 3 == 0) item.stroke.make_mut().type = velmora_doc::item::StrokeType::dashed({6, 3});
        if (i % 4 == 1) item.stroke.make_mut().align = velmora_doc::item::StrokeAlign::Outside;
        if (i % 6 == 2) item.corners.corners.fill({velmora_geom::corners::CornerShape::rounded, 8});
    }
    RenderOptions o;
    o.pages = true;
    o.page_shadows = true;
    NoCompositions none;
    const Placed placed{SpreadRef::doc(1), Affine::identity()};
    const Affine view = Affine::scale(0.8);
    Renderer single;
    // 0 means no workers; this picture is the one the banded render is held to.
    single.threads = 0;
    Renderer banded;
    banded.threads = 4;
    const Rendered a = single.render(doc, none, std::span(&placed, 1), 990, 400, view, o);
    const Rendered b = banded.render(doc, none, std::span(&placed, 1), 990, 400, view, o);
    // Makes sure the comparison has something to compare: two pictures with items missing could
    // also be equal.
    EXPECT_EQ(single.items_drawn, 24u);
    EXPECT_EQ(a.pixels, b.pixels);
}

// Pixels given back are drawn over whole: a render into the memory of an
// earlier picture of the same size gives the bytes of one into new memory,
// also where it draws nothing (no page, no background); pixels of another
// size are let go of.
TEST(SpreadDrawing, PixelsGivenBackAreDrawnOverWhole) {
    Document doc = facing_document();
    add_box(doc, SpreadRef::doc(1), {40, 40, 200, 160}, "Red");
    NoCompositions none;
    const Placed placed{SpreadRef::doc(1), Affine::identity()};
    const RenderOptions bare;
    // Both ways of rendering are tried, without workers and with them, since both must clear or
    // cover what was in the memory.
    for (const std::uint16_t threads : {0, 3}) {
        Renderer fresh;
        fresh.threads = threads;
        const Rendered expected = fresh.render(doc, none, std::span(&placed, 1), 300, 200, Affine::identity(), bare);
        Renderer reused;
        reused.threads = threads;
        // Filled with a byte other than 0, so that a pixel left unwritten around the box shows as
        // a difference from the fresh picture.
        std::vector<std::uint8_t> earlier(std::size_t{4} * 300 * 200, 0xab);
        // Taken before the move, which hands the buffer over without copying it. Finding the same
        // address in the result proves that the memory was used again.
        const std::uint8_t* memory = earlier.data();
        reused.give_back(std::move(earlier));
        const Rendered got = reused.render(doc, none, std::span(&placed, 1), 300, 200, Affine::identity(), bare);
        EXPECT_EQ(got.pixels.data(), memory) << threads << " workers";
        EXPECT_EQ(got.pixels, expected.pixels) << threads << " workers";
        // 400 bytes where 240,000 are needed: these cannot serve, and the picture must come out
        // the same without them.
        reused.give_back(std::vector<std::uint8_t>(std::size_t{4} * 10 * 10, 0xab));
        EXPECT_EQ(reused.render(doc, none, std::span(&placed, 1), 300, 200, Affine::identity(), bare).pixels,
                  expected.pixels)
            << threads << " workers";
    }
}

// Random spreads of dashed strokes (caps, joins, alignments, rotated items,
// odd weights) drawn at odd scales: every worker count gives the bytes of one
// thread.
TEST(RenderBands, RandomDashedItemsGiveTheSameBytesAtEveryWorkerCount) {
    using velmora_doc::item::Cap;
    using velmora_doc::item::Join;
    using velmora_doc::item::StrokeAlign;
    int scenes = 0;
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        // One generator for each scene, so the seed in a failure message is enough to build that
        // scene again with the same standard library. Adding, removing or moving a draw changes
        // the scenes of all seeds.
        std::mt19937 rng(seed);
        const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        Document doc = facing_document(1);
        const int count = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < count; ++i) {
            // The near corner is at most 20 and the far one at least 25, so a box is never empty
            // or turned inside out. The values in braces are drawn from left to right.
            const velmora_geom::Rect r{uniform(0, 20), uniform(0, 20), uniform(25, 55), uniform(25, 55)};
            // Half of the boxes have no fill on average, which leaves the dashed stroke alone to
            // be compared.
            velmora_doc::item::Item item = testing::box_item(doc.take_id(), r, rng() % 2 ? "Red" : "[None]");
            // An item whose layer is not in the document is never drawn, and the scenes would then
            // be empty.
            item.layer = doc.layers->front().id;
            item.xf = Affine::translate({uniform(0, 20), uniform(0, 20)}) * Affine::rotate(rng() % 2 ? uniform(-3.2, 3.2) : 0.0);
            item.stroke = testing::stroke_of("Blue", uniform(0.3, 6.0));
            item.stroke.make_mut().type = velmora_doc::item::StrokeType::dashed({uniform(0.5, 8.0), uniform(0.5, 6.0)});
            // The remainder is 0, 1 or 2, so these casts count on each enum having those three
            // values. A value added to one of them would not be drawn until its divisor grows.
            item.stroke.make_mut().cap = static_cast<Cap>(rng() % 3);
            item.stroke.make_mut().join = static_cast<Join>(rng() % 3);
            item.stroke.make_mut().align = static_cast<StrokeAlign>(rng() % 3);
            ASSERT_TRUE(doc.insert_item(SpreadRef::doc(0), std::move(item), std::nullopt));
        }
        // The shift is applied first, in points, and then scaled, so items start at fractions of a
        // pixel.
        const Affine view = Affine::scale(uniform(0.7, 3.3)) * Affine::translate({-uniform(0, 5), -uniform(0, 5)});
        NoCompositions none;
        const Placed placed{SpreadRef::doc(0), Affine::identity()};
        Renderer one;
        one.threads = 0;
        const Rendered expected = one.render(doc, none, std::span(&placed, 1), 131, 117, view, {});
        for (const std::uint16_t workers : {1, 3, 7, 13}) {
            Renderer banded;
            banded.threads = workers;
            const Rendered got = banded.render(doc, none, std::span(&placed, 1), 131, 117, view, {});
            std::size_t differ = 0;
            // Counts the bytes that differ, out of 131 × 117 × 4 = 61,308, so a failure tells how
            // far apart the pictures are. The index runs over `got`, so both pictures must have
            // the same size.
            for (std::size_t k = 0; k < got.pixels.size(); ++k) differ += got.pixels[k] != expected.pixels[k];
            EXPECT_EQ(differ, 0u) << "seed " << seed << ", " << workers << " workers";
        }
        // Reached once a scene has been compared at every worker count; a difference in bytes is
        // reported but does not end the loop.
        ++scenes;
    }
    EXPECT_EQ(scenes, 100);
}

}  // namespace
}  // namespace velmora_render
