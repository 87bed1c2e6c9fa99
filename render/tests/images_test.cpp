#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "images/images.hpp"
#include "images/svg_process.hpp"
#include "images/tests/crashing_helper.hpp"
#include "images/tests/hostile_svg.hpp"
#include "render/display_state.hpp"
#include "render/images/cache.hpp"
#include "render/images/placed.hpp"
#include "render/plates.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

using testing::Px;

raster::Pixmap test_pixmap_of(std::uint16_t w, std::uint16_t h, std::vector<std::uint8_t> pixels) {
    raster::Pixmap p;
    p.width = w;
    p.height = h;
    p.pixels = std::move(pixels);
    return p;
}

// A PNG of w × h pixels, each (x, y, 128, 255) modulo 256.
images::Source placed_png_source(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> png = velmora_images::encode_png(w, h, [w](std::uint32_t y, std::uint8_t* row) {
        for (std::uint32_t x = 0; x < w; ++x) {
            row[4 * x] = static_cast<std::uint8_t>(x);
            row[4 * x + 1] = static_cast<std::uint8_t>(y);
            row[4 * x + 2] = 128;
            row[4 * x + 3] = 255;
        }
    });
    return images::Source(std::move(png));
}

images::Source placed_broken_source(std::uint8_t tag) { return images::Source(std::vector<std::uint8_t>{'B', 'M', tag}); }

TEST(ImagePixels, Halve) {
    const auto one = halve(test_pixmap_of(1, 1, {10, 20, 30, 40}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->width, 1);
    EXPECT_EQ(one->height, 1);
    EXPECT_EQ(one->pixels, (std::vector<std::uint8_t>{10, 20, 30, 40}));

    // 5 × 3 → 2 × 1: the last column and row are not read.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 15; ++i) pixels.insert(pixels.end(), {std::uint8_t(i), std::uint8_t(4 * i), 255, 3});
    const auto five = halve(test_pixmap_of(5, 3, pixels));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->width, 2);
    EXPECT_EQ(five->height, 1);
    // Pixel 0 averages source pixels 0, 1, 5 and 6; pixel 1 pixels 2, 3, 7, 8.
    EXPECT_EQ(five->pixels, (std::vector<std::uint8_t>{3, 12, 255, 3, 5, 20, 255, 3}));
    EXPECT_TRUE(five->has_alpha);
    // 1 × 4 keeps its width.
    const auto tall = halve(test_pixmap_of(1, 4, std::vector<std::uint8_t>(16, 9)));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->width, 1);
    EXPECT_EQ(tall->height, 2);
}

TEST(ImagePixels, PlateConversionOfWholePixmapsMatchesOnePixelAtATime) {
    const std::shared_ptr<const CmykTable> table = cmyk_table();
    std::mt19937 random(5);
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 70'000; ++i) {
        const std::uint8_t a = i % 3 == 0 ? 255 : static_cast<std::uint8_t>(random() % 256);
        for (int c = 0; c < 3; ++c) pixels.push_back(static_cast<std::uint8_t>(random() % (a + 1)));
        pixels.push_back(a);
    }
    const raster::Pixmap source = test_pixmap_of(700, 100, pixels);
    for (std::uint8_t plate : {0, 1, 2, 3, 4, 7}) {
        const auto converted = plate_convert(source, *table, plate);
        ASSERT_TRUE(converted);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            const auto want = plate_pixel(*table, {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}, plate);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), converted->pixels.begin() + std::ptrdiff_t(i)))
                << "plate " << int(plate) << " pixel " << i / 4;
        }
    }
    // Transparent pixels are left alone; white has no ink; the alpha stays.
    EXPECT_EQ(plate_pixel(*table, {0, 0, 0, 0}, 3), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(plate_pixel(*table, {255, 255, 255, 255}, 1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(plate_pixel(*table, {64, 64, 64, 64}, 0)[3], 64);
}

TEST(PlacedPixmaps, DecodesRastersPremultiplied) {
    const std::vector<std::uint8_t> png = velmora_images::encode_png(velmora_images::RgbaImage{1, 1, {255, 0, 0, 128}});
    const auto pixmap = decode_pixmap_page(png, 0);
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->pixels, (std::vector<std::uint8_t>{128, 0, 0, 128}));

    const std::vector<std::uint8_t> wide = velmora_images::encode_png(
        65'536, 1, [](std::uint32_t, std::uint8_t* row) { std::memset(row, 255, 4 * 65'536); });
    ASSERT_TRUE(velmora_images::decode_rgba(wide));
    EXPECT_FALSE(decode_pixmap_page(wide, 0));

    const std::string pdf = "%PDF-1.4\n";
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    EXPECT_FALSE(decode_pixmap_page(std::vector<std::uint8_t>(pdf.begin(), pdf.end()), 0));
    // SVG files are drawn at 3000 pixels on their longer side.
    const auto drawn = decode_pixmap_page(std::vector<std::uint8_t>(svg.begin(), svg.end()), 0);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width, 3000);
    EXPECT_EQ(drawn->height, 3000);
}

TEST(ImageCache, LevelChoices) {
    images::reset();
    const images::Source square = placed_png_source(200, 200);
    // Placed at its pixel size (one image pixel a unit).
    EXPECT_EQ(images::mip(square, 0, 200.0, 0.3)->width, 100);  // level 1: 0.5 ≥ 0.36
    EXPECT_EQ(images::mip(square, 0, 200.0, 0.5)->width, 200);  // level 0: 0.5 < 0.6
    EXPECT_EQ(images::mip(square, 0, 200.0, 0.1)->width, 50);   // level 2; level 3 would be 25 < 64
    // A graphic of width 0 steps until a side reaches 64.
    const images::Source large = placed_png_source(1000, 600);
    const auto smallest = images::mip(large, 0, 0.0, 1.0);
    EXPECT_EQ(smallest->width, 62);  // level 3 (125 × 75) still had both sides above 64
    EXPECT_EQ(smallest->height, 37);
    // 64 pixels wide: never halved, whatever the zoom.
    const images::Source narrow = placed_png_source(64, 4000);
    EXPECT_EQ(images::mip(narrow, 0, 64.0, 0.001)->height, 4000);
    // Levels are cached under their own keys and reused.
    const auto first = images::mip(square, 0, 200.0, 0.3);
    EXPECT_EQ(images::mip(square, 0, 200.0, 0.3), first);
    EXPECT_EQ(images::lookup({images::identity(square), 0, 1}), first);
    EXPECT_FALSE(images::lookup({images::identity(square), 0, 3}));
}

TEST(ImageCache, AFailedDecodeIsTriedOnceWhileRemembered) {
    images::reset();
    const images::Source broken = placed_broken_source(0);
    const std::uint64_t before = images::decode_attempts();
    EXPECT_FALSE(images::decoded(broken, 0));
    EXPECT_FALSE(images::decoded(broken, 0));
    EXPECT_EQ(images::decode_attempts(), before + 1);

    std::vector<images::Source> others;
    for (int i = 0; i < 63; ++i) {
        others.push_back(placed_broken_source(std::uint8_t(i + 1)));
        EXPECT_FALSE(images::decoded(others.back(), 0));
    }
    EXPECT_FALSE(images::decoded(broken, 0));
    EXPECT_EQ(images::decode_attempts(), before + 64);  // still remembered after 63 later failures
    others.push_back(placed_broken_source(99));
    EXPECT_FALSE(images::decoded(others.back(), 0));
    EXPECT_FALSE(images::decoded(broken, 0));
    EXPECT_EQ(images::decode_attempts(), before + 66);  // forgotten after the 64th
    // Another page of the same buffer is a source of its own.
    EXPECT_FALSE(images::decoded(broken, 1));
    EXPECT_EQ(images::decode_attempts(), before + 67);
}

TEST(ImageCache, EvictionKeepsThePixmapJustStored) {
    images::reset();
    // Pixmaps count width × height × 4 bytes whatever they hold.
    const auto counted = [](std::uint16_t w, std::uint16_t h) {
        return std::make_shared<const raster::Pixmap>(test_pixmap_of(w, h, {}));
    };
    std::vector<images::Source> sources;
    for (int i = 0; i < 4; ++i) sources.push_back(placed_broken_source(std::uint8_t(i)));
    // Three of 256 MiB (8192 × 8192 × 4): 768 MiB, at the high mark.
    for (int i = 0; i < 3; ++i) images::store(sources[std::size_t(i)], 0, 0, counted(8192, 8192));
    {
        std::lock_guard lock(images::CACHE.mutex);
        EXPECT_EQ(images::CACHE.cache->bytes, images::kHighMark);
    }
    // Source 0 used most recently; storing source 3 evicts 1, then 2, down
    // to 576 MiB, never 3 itself.
    EXPECT_TRUE(images::lookup({images::identity(sources[0]), 0, 0}));
    images::store(sources[3], 0, 0, counted(8192, 8192));
    EXPECT_TRUE(images::lookup({images::identity(sources[0]), 0, 0}));
    EXPECT_FALSE(images::lookup({images::identity(sources[1]), 0, 0}));
    EXPECT_FALSE(images::lookup({images::identity(sources[2]), 0, 0}));
    EXPECT_TRUE(images::lookup({images::identity(sources[3]), 0, 0}));
    // One pixmap beyond the low mark on its own is kept.
    images::store(sources[1], 0, 0, counted(65'535, 65'535));
    EXPECT_TRUE(images::lookup({images::identity(sources[1]), 0, 0}));
    EXPECT_FALSE(images::lookup({images::identity(sources[0]), 0, 0}));
    // Replacing an entry counts only the new pixmap.
    images::store(sources[1], 0, 0, counted(2, 2));
    std::lock_guard lock(images::CACHE.mutex);
    EXPECT_EQ(images::CACHE.cache->bytes, 16u);
}

TEST(ImageCache, PlatePixmapsAreCachedUpToTheirLimit) {
    images::reset();
    const auto small = std::make_shared<const raster::Pixmap>(test_pixmap_of(2, 1, {255, 0, 0, 255, 0, 0, 0, 0}));
    const auto first = images::plate_pixmap(small, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(images::plate_pixmap(small, 1), first);
    EXPECT_NE(images::plate_pixmap(small, 0), first);
    // Red is full magenta: plate 1 shows it black.
    EXPECT_LT(first->pixels[1], 20);
    EXPECT_EQ(first->pixels[7], 0);

    const std::uint16_t side = 2897;  // 8,392,609 pixels
    const auto large = std::make_shared<const raster::Pixmap>(
        test_pixmap_of(side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255)));
    const auto a = images::plate_pixmap(large, 3);
    const auto b = images::plate_pixmap(large, 3);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->pixels, b->pixels);
}

// A placed file in a graphic frame of a document, drawn by the page renderer.
struct PlacedScene {
    velmora_doc::Document doc = testing::facing_document(1);
    NoCompositions none;
    Renderer renderer;

    // Places `bytes` (w × h pixels) at (x, y), scaled to `size` points wide
    // and high.
    void place(std::vector<std::uint8_t> bytes, std::string mime, double x, double y, double size, double w,
               double h, std::string name = {}, std::uint32_t page = 0) {
        velmora_doc::Asset asset;
        asset.id = doc.take_id();
        asset.name = std::move(name);
        asset.page = page;
        asset.mime = std::move(mime);
        asset.pixels = std::pair{std::uint32_t(w), std::uint32_t(h)};
        asset.bytes = velmora_doc::Bytes(std::move(bytes));
        const auto id = asset.id;
        doc.assets.insert_or_assign(id, base::Shared<velmora_doc::Asset>(std::move(asset)));
        velmora_doc::item::Item item = testing::box_item(doc.take_id(), {x, y, x + size, y + size});
        item.layer = doc.layers->front().id;
        velmora_doc::item::Graphic graphic;
        graphic.asset = id;
        graphic.size = {w, h};
        graphic.xf = velmora_geom::Affine::translate({x, y}) * velmora_geom::Affine::scale(size / w, size / h);
        item.content = graphic;
        ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(item), std::nullopt));
    }

    Rendered render(DisplayQuality quality, double scale = 1.0) {
        RenderOptions options = RenderOptions::page_default();
        options.quality = quality;
        const auto out = renderer.render_page(doc, none, 0, false, scale, options);
        EXPECT_TRUE(out);
        return out.value_or(Rendered{});
    }
};

Px placed_rendered_at(const Rendered& r, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * r.width + x) * 4;
    return {r.pixels[i], r.pixels[i + 1], r.pixels[i + 2], r.pixels[i + 3]};
}

TEST(PlacedGraphics, DrawsThePixelsScaledOntoTheFrame) {
    images::reset();
    // Left half red, right half blue.
    const std::vector<std::uint8_t> png = velmora_images::encode_png(40, 20, [](std::uint32_t, std::uint8_t* row) {
        for (std::uint32_t x = 0; x < 40; ++x) {
            const bool left = x < 20;
            const std::uint8_t p[4] = {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255), 255};
            std::memcpy(row + 4 * x, p, 4);
        }
    });
    PlacedScene scene;
    scene.place(png, "image/png", 100, 100, 200, 40, 20);
    const Rendered high = scene.render(DisplayQuality::High);
    EXPECT_TRUE(testing::near(placed_rendered_at(high, 150, 200), Px{255, 0, 0, 255}, 2));
    EXPECT_TRUE(testing::near(placed_rendered_at(high, 250, 200), Px{0, 0, 255, 255}, 2));
    EXPECT_EQ(placed_rendered_at(high, 50, 50), (Px{255, 255, 255, 255}));  // paper outside the frame

    const Rendered fast = scene.render(DisplayQuality::Fast);
    EXPECT_EQ(placed_rendered_at(fast, 150, 200), (Px{178, 178, 178, 255}));
}

TEST(PlacedGraphics, MediaPlaceholderAndMissingAssets) {
    images::reset();
    PlacedScene scene;
    scene.place({1, 2, 3}, "video/mp4", 100, 100, 200, 200, 200);
    scene.place({1, 2, 3}, "image/png", 350, 100, 100, 100, 100);  // does not decode
    const Rendered fast = scene.render(DisplayQuality::Fast);
    EXPECT_EQ(placed_rendered_at(fast, 105, 105), (Px{48, 48, 52, 255}));
    EXPECT_EQ(placed_rendered_at(fast, 200, 200), (Px{235, 235, 235, 255}));  // inside the play triangle
    EXPECT_EQ(placed_rendered_at(fast, 400, 150), (Px{178, 178, 178, 255}));
    const Rendered typical = scene.render(DisplayQuality::Typical);
    EXPECT_EQ(placed_rendered_at(typical, 105, 105), (Px{48, 48, 52, 255}));
    EXPECT_EQ(placed_rendered_at(typical, 400, 150), (Px{255, 255, 255, 255}));  // nothing drawn

    // A graphic whose linked file is missing (no bytes) shows the crossed box, not the paper.
    scene.place({}, "image/png", 100, 350, 100, 100, 100, "gone.png");
    RenderOptions on_screen = RenderOptions::page_default();
    on_screen.printing = false;
    const auto relink = scene.renderer.render_page(scene.doc, scene.none, 0, false, 1.0, on_screen);
    ASSERT_TRUE(relink);
    EXPECT_EQ(placed_rendered_at(*relink, 150, 360), (Px{236, 236, 236, 255}));
    // The printing view leaves it out, as the export does with its warning.
    EXPECT_EQ(placed_rendered_at(scene.render(DisplayQuality::High), 150, 360), (Px{255, 255, 255, 255}));
    scene.doc.assets.erase(scene.doc.assets.keys().back());

    // An asset missing from the document draws nothing and fails nothing.
    scene.doc.assets.erase(scene.doc.assets.keys().front());
    const Rendered missing = scene.render(DisplayQuality::High);
    EXPECT_EQ(placed_rendered_at(missing, 105, 105), (Px{255, 255, 255, 255}));
}

std::vector<std::uint8_t> placed_svg_bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(PlacedGraphics, AnSvgThatCannotBeDrawnShowsTheBadGraphicBox) {
    images::reset();
    PlacedScene scene;
    scene.place(placed_svg_bytes(velmora_images::testing::kSvgPanicsOnTile), "image/svg+xml", 100, 100, 200, 75, 75);
    RenderOptions options = RenderOptions::page_default();
    options.printing = false;
    const auto drawn = scene.renderer.render_page(scene.doc, scene.none, 0, false, 1.0, options);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(placed_rendered_at(*drawn, 150, 130), (Px{236, 236, 236, 255}));
    EXPECT_TRUE(images::failed((*scene.doc.assets.find(scene.doc.assets.keys().front()))->bytes, 0));
    // The printing view leaves it out.
    EXPECT_EQ(placed_rendered_at(scene.render(DisplayQuality::High), 150, 130), (Px{255, 255, 255, 255}));
}

// Pixels of the bad graphic box's label colour within [x0, x1) × [y0, y1).
int placed_label_pixels(const Rendered& r, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    int count = 0;
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) count += testing::near(placed_rendered_at(r, x, y), Px{120, 30, 30, 255}, 40);
    }
    return count;
}

TEST(PlacedGraphics, APdfPageWhoseHelperCrashesShowsTheBoxWithTheFilesNameAndItsOtherPagesDraw) {
    images::reset();
    const velmora_images::testing::CrashingHelper crashing("pdfpage 0 ");
    ASSERT_TRUE(crashing.installed());
    const std::vector<std::uint8_t> pdf = testing::pages_pdf(
        {{"/MediaBox[0 0 60 60]", "0 0 1 rg 0 0 60 60 re f"}, {"/MediaBox[0 0 60 60]", "1 0 0 rg 0 0 60 60 re f"}});
    PlacedScene scene;
    scene.place(pdf, "application/pdf", 100, 100, 200, 60, 60, "crash.pdf", 0);
    scene.place(pdf, "application/pdf", 350, 100, 100, 60, 60, "crash.pdf", 1);
    // A frame too small for its label shows the box alone.
    scene.place(pdf, "application/pdf", 100, 350, 10, 60, 60, "crash.pdf", 0);
    RenderOptions canvas = RenderOptions::page_default();
    canvas.printing = false;
    const auto drawn = scene.renderer.render_page(scene.doc, scene.none, 0, false, 1.0, canvas);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(placed_rendered_at(*drawn, 150, 200), (Px{236, 236, 236, 255}));
    EXPECT_GT(placed_label_pixels(*drawn, 100, 100, 300, 120), 30) << "the label with the file's name";
    EXPECT_EQ(placed_label_pixels(*drawn, 100, 120, 300, 300), 0) << "only at the top";
    EXPECT_EQ(placed_label_pixels(*drawn, 99, 349, 112, 362), 0);
    EXPECT_TRUE(testing::near(placed_rendered_at(*drawn, 400, 150), Px{255, 0, 0, 255}, 2)) << "page 2 draws";
    const images::Source source = (*scene.doc.assets.find(scene.doc.assets.keys().front()))->bytes;
    EXPECT_TRUE(images::failed(source, 0));
    EXPECT_FALSE(images::failed(source, 1));
    const auto reason = velmora_images::bad_graphic(std::span<const std::uint8_t>(*source), 0);
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, "the PDF reader stopped (Segmentation fault)");
    EXPECT_FALSE(velmora_images::bad_graphic(std::span<const std::uint8_t>(*source), 1));
    // Drawn again, the page is not asked of the helper again.
    const std::uint64_t attempts = images::decode_attempts();
    ASSERT_TRUE(scene.renderer.render_page(scene.doc, scene.none, 0, false, 1.0, canvas));
    EXPECT_EQ(images::decode_attempts(), attempts);
}

TEST(PlacedGraphics, AnSvgIsDrawnAtTheSizeTheViewNeedsAndInTheBackgroundForTheCanvas) {
    images::reset();
    const std::string_view red = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
                                 R"(<rect width="40" height="40" fill="#ff0000"/></svg>)";
    PlacedScene scene;
    scene.place(placed_svg_bytes(red), "image/svg+xml", 100, 100, 100, 30, 30);
    const images::Source source = (*scene.doc.assets.find(scene.doc.assets.keys().front()))->bytes;
    {
        const images::NoWaitScope no_wait;
        const std::uint64_t before = images::svg_generation();
        // The placeholder box yet, not the page behind it: the helper draws it meanwhile, and says so when done.
        RenderOptions canvas = RenderOptions::page_default();
        canvas.printing = false;
        const auto waiting = scene.renderer.render_page(scene.doc, scene.none, 0, false, 1.0, canvas);
        ASSERT_TRUE(waiting);
        EXPECT_EQ(placed_rendered_at(*waiting, 150, 150), (Px{178, 178, 178, 255}));
        // Waited for until this graphic's own drawing is kept and told: a drawing an earlier test queued may
        // finish meanwhile and tell of itself first.
        const images::Key drawn{images::identity(source), 128, 0};
        for (int i = 0; i < 600 && !(images::svg_generation() > before && images::lookup(drawn)); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_GT(images::svg_generation(), before);
        ASSERT_TRUE(images::lookup(drawn))
            << "not drawn: "
            << velmora_images::bad_graphic(std::span<const std::uint8_t>(*source), 0).value_or("no failure kept");
        EXPECT_TRUE(testing::near(placed_rendered_at(scene.render(DisplayQuality::High), 150, 150), Px{255, 0, 0, 255}, 2));
    }
    // 100 points at one pixel a point, with the oversampling: the next power of two.
    EXPECT_EQ(images::svg_side_for(30 * 100.0 / 30, 1.0), 128u);
    EXPECT_TRUE(images::lookup(images::Key{images::identity(source), 128, 0}));
    EXPECT_FALSE(images::lookup(images::Key{images::identity(source), 4096, 0}));
    // At four pixels a point, waiting: 512 pixels.
    EXPECT_TRUE(testing::near(placed_rendered_at(scene.render(DisplayQuality::High, 4.0), 600, 600), Px{255, 0, 0, 255}, 2));
    EXPECT_TRUE(images::lookup(images::Key{images::identity(source), 512, 0}));
    EXPECT_EQ(images::svg_side_for(1e9, 1.0), images::kSvgLargestSide);
    EXPECT_EQ(images::svg_side_for(1.0, 1.0), images::kSvgSmallestSide);
}

TEST(PlacedGraphics, SeparationViewShowsThePlate) {
    images::reset();
    const std::vector<std::uint8_t> png = velmora_images::encode_png(velmora_images::RgbaImage{1, 1, {255, 0, 0, 255}});
    PlacedScene scene;
    scene.place(png, "image/png", 100, 100, 100, 1, 1);
    RenderOptions options = RenderOptions::page_default();
    options.separations = true;
    options.plate = 1;
    const auto out = scene.renderer.render_page(scene.doc, scene.none, 0, false, 1.0, options);
    SEPARATION = {};  // the render left the thread's view on
    ASSERT_TRUE(out);
    const Px p = placed_rendered_at(*out, 150, 150);
    EXPECT_EQ(p.r, p.g);
    EXPECT_LT(p.r, 30);  // red is full magenta
}

}  // namespace
}  // namespace velmora_render
