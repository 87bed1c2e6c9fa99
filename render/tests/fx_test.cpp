/*
 * Checks effects at two levels: the raster filters by themselves, run on a plain pixel buffer or
 * on a recorded layer, and then item effects drawn through the renderer from a scene. Expected
 * values come from geometry, from the Gaussian worked out exactly, or from a second drawing of the
 * same item that has to match. Several tests read the recorded display list or the effect trace as
 * well as the pixels, because two ways of drawing an effect can look the same. Where a test calls
 * draw_item itself, finish_effects follows before the context is rasterised, and that order has to
 * be kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "doc/item/item.hpp"
#include "geom/shapes.hpp"
#include "render/fx.hpp"
#include "render/raster/filters.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

using testing::box_item;
using testing::ItemScene;
using testing::Px;
using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Rect;

// A scene that draws effects (the fast display leaves them out).
struct EffectScene : ItemScene {
    EffectScene() { options.quality = DisplayQuality::High; }
};

// The alpha-weighted centre of the pixels where `a` has more alpha than `b`.
velmora_geom::Point shadow_alpha_centroid(const testing::Bitmap& a, const testing::Bitmap& b) {
    // Weighs pixel centres, hence the + 0.5 on both coordinates: a single differing pixel at (3,
    // 4) gives the point (3.5, 4.5).
    double sum = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    for (std::uint32_t y = 0; y < a.height; ++y) {
        for (std::uint32_t x = 0; x < a.width; ++x) {
            // The bytes are subtracted as int, so a pixel where b has more alpha gives a negative
            // number and is clipped to weight 0 instead of pulling the centre away.
            const double w = std::max(0, a.at(x, y).a - b.at(x, y).a);
            sum += w;
            sx += w * (x + 0.5);
            sy += w * (y + 0.5);
        }
    }
    // Two bitmaps with no added alpha give the origin, not a division by zero. A test expecting a
    // point far from the origin then fails plainly instead of comparing NaN.
    return sum > 0.0 ? velmora_geom::Point{sx / sum, sy / sum} : velmora_geom::Point{};
}

// ---- the rasteriser's filters ------------------------------------------------

TEST(LayerFilters, BlurSpreadsCoverageSymmetricallyAndKeepsItsSum) {
    raster::Resources resources;
    const auto draw = [&](std::uint16_t filter_workers, std::optional<raster::Filter> filter) {
        raster::RenderContext ctx(120, 120, 0);
        ctx.set_filter_workers(filter_workers);
        // The scale turns the square 20..40 into device pixels 40..80 and the deviation 3 into 6.
        // The positions checked below are device pixels.
        ctx.set_transform(Affine::scale(2.0));  // the deviation is in user units
        raster::Layer layer;
        layer.filter = filter;
        ctx.push_layer(layer);
        ctx.set_paint(raster::Rgba{0, 0, 1, 1});
        ctx.fill_rect({20, 20, 40, 40});
        ctx.pop_layer();
        return testing::rasterise(ctx, resources);
    };
    const testing::Bitmap sharp = draw(0, std::nullopt);
    const testing::Bitmap blurred = draw(0, raster::BlurFilter{3.0f});
    long sharp_sum = 0;
    long blurred_sum = 0;
    // Pixels are four bytes with alpha last, so starting at 3 and stepping by 4 sums alpha alone.
    // The square stays far enough from the bitmap's border for the blur to lose next to nothing
    // there.
    for (std::size_t i = 3; i < sharp.pixels.size(); i += 4) {
        sharp_sum += sharp.pixels[i];
        blurred_sum += blurred.pixels[i];
    }
    EXPECT_NEAR(double(blurred_sum), double(sharp_sum), 0.01 * double(sharp_sum));
    EXPECT_EQ(blurred.at(60, 60), (Px{0, 0, 255, 255})) << "the middle stays solid";
    // Pixel 40 has its centre half a pixel inside the edge, where an exact Gaussian with σ 6 gives
    // about 136. The tolerance of 8 has to take that in.
    EXPECT_NEAR(blurred.at(40, 60).a, 128, 8) << "an edge is half covered";
    EXPECT_GT(blurred.at(36, 60).a, 0) << "the blur reaches 6 device pixels (σ) out";
    // The centre of pixel 20 lies 19.5 pixels from the edge, 3.25 σ, where an exact Gaussian
    // leaves about 0.15 of one level, which rounds to 0.
    EXPECT_EQ(blurred.at(20, 60).a, 0) << "but not 20";
    for (int d = 1; d < 20; ++d) {
        // The square covers pixels 40 to 79, so x mirrors to 119 - x: 40 - d pairs with 79 + d.
        // Equality is exact, with no tolerance, so a box pass shifted by one pixel shows up here.
        EXPECT_EQ(blurred.at(40 - d, 60), blurred.at(79 + d, 60)) << "symmetric " << d;
        EXPECT_EQ(blurred.at(60, 40 - d), blurred.at(60, 79 + d)) << "symmetric " << d;
    }
    EXPECT_EQ(draw(3, raster::BlurFilter{3.0f}).pixels, blurred.pixels) << "the same bytes on the pool's threads";
}

// The two rectangles share the edge x = 40, so coverage is full across the seam and only the
// colours mix. Pixels are premultiplied: at full alpha the red lost on one side is replaced by
// blue, and the two add up to 255 but for rounding.
TEST(LayerFilters, BlurOfSeveralColoursMixesThem) {
    raster::Resources resources;
    raster::RenderContext ctx(80, 40, 0);
    raster::Layer layer;
    layer.filter = raster::BlurFilter{2.0f};
    ctx.push_layer(layer);
    ctx.set_paint(raster::Rgba{1, 0, 0, 1});
    ctx.fill_rect({10, 10, 40, 30});
    ctx.set_paint(raster::Rgba{0, 0, 1, 1});
    ctx.fill_rect({40, 10, 70, 30});
    ctx.pop_layer();
    const testing::Bitmap out = testing::rasterise(ctx, resources);
    // Pixels 25 and 55 lie about 15 pixels, over 7 σ, from the seam and from the outer ends of
    // their rectangles, so neither the other colour nor the empty surroundings reach them.
    EXPECT_EQ(out.at(25, 20), (Px{255, 0, 0, 255}));
    EXPECT_EQ(out.at(55, 20), (Px{0, 0, 255, 255}));
    const Px seam = out.at(40, 20);
    EXPECT_EQ(seam.a, 255);
    EXPECT_GT(seam.r, 60);
    EXPECT_GT(seam.b, 60);
    EXPECT_NEAR(seam.r + seam.b, 255, 2);
}

TEST(LayerFilters, ShadowPaintsTheBlurredCoverageInOneColourMovedByItsOffset) {
    raster::Resources resources;
    raster::RenderContext ctx(60, 60, 0);
    raster::Layer layer;
    // With deviation 0 the coverage keeps its hard edges and only moves: 10..20 in both directions
    // becomes 20..30 across and 15..25 down. Pixels (25, 20) and (29, 24) are inside that, (31,
    // 20) is just past it and (15, 15) was covered only by the content.
    layer.filter = raster::ShadowFilter{0.0f, {1.0f, 0.0f, 0.0f, 0.5f}, {10.0, 5.0}};
    ctx.push_layer(layer);
    ctx.set_paint(raster::Rgba{0, 0, 1, 1});
    ctx.fill_rect({10, 10, 20, 20});
    ctx.pop_layer();
    const testing::Bitmap out = testing::rasterise(ctx, resources);
    EXPECT_EQ(out.at(15, 15).a, 0) << "the content itself is replaced";
    // Half opaque red is stored premultiplied, so its red byte is 128 like its alpha and not 255.
    EXPECT_EQ(out.at(25, 20), (Px{128, 0, 0, 128}));
    EXPECT_EQ(out.at(29, 24), (Px{128, 0, 0, 128}));
    EXPECT_EQ(out.at(31, 20).a, 0);
}

// Large deviations: the shadow of a square against the exact Gaussian blur
// of its coverage (a product of error functions), with the square near the
// layer's edge and away from it, moved by an offset.
TEST(LayerFilters, LargeShadowsFollowTheGaussian) {
    struct Case {
        float sigma;
        double x0, y0, x1, y1;  // the square, device pixels
        double dx, dy;          // the shadow's offset
    };
    // The offsets have mixed signs and differ in x and y, so swapped axes or a wrong direction
    // cannot pass. The last square touches three edges of the layer, where the blur has to treat
    // what lies outside as empty.
    const Case cases[] = {
        {6.0f, 60, 60, 140, 140, 0, 0},    {12.0f, 50, 70, 150, 130, 7, -3},
        {25.0f, 80, 80, 120, 120, -10, 4}, {40.0f, 0, 0, 90, 200, 0, 0},  // touches the layer's edges
    };
    for (const Case& c : cases) {
        constexpr int kSide = 200;
        std::vector<std::uint32_t> words(std::size_t(kSide) * kSide, 0);
        for (int y = int(c.y0); y < int(c.y1); ++y)
            for (int x = int(c.x0); x < int(c.x1); ++x) words[std::size_t(y) * kSide + x] = 0xff0000ffu;
        // The filter hands its work to a runner as numbered jobs. This one runs them in order on
        // the calling thread, so the result here does not depend on any pool.
        const raster::FilterRunner serial = [](std::size_t count, const std::function<void(std::size_t)>& job) {
            for (std::size_t i = 0; i < count; ++i) job(i);
        };
        const raster::Filter filter = raster::ShadowFilter{c.sigma, {0, 0, 0, 1}, {c.dx, c.dy}};
        ASSERT_TRUE(raster::apply_filter(filter, words.data(), kSide, kSide, kSide, serial));
        // Coverage at pixel p along one axis of a strip a..b blurred with the deviation and moved
        // by the shift, taken at the pixel's centre. A Gaussian separates, so the product of the
        // two axes is the exact value for the square.
        const auto along = [&](double p, double a, double b, double shift) {
            const double s = std::sqrt(2.0) * c.sigma;
            return 0.5 * (std::erf((p + 0.5 - shift - a) / s) - std::erf((p + 0.5 - shift - b) / s));
        };
        int worst = 0;
        double sum = 0.0;
        double cx = 0.0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Alpha is the top byte of a word. The shadow is opaque black, so alpha carries
                // the whole result.
                const int got = int(words[std::size_t(y) * kSide + x] >> 24);
                const double want = 255.0 * along(x, c.x0, c.x1, c.dx) * along(y, c.y0, c.y1, c.dy);
                worst = std::max(worst, int(std::abs(got - std::lround(want))));
                sum += got;
                cx += got * (x + 0.5);
            }
        }
        EXPECT_LE(worst, 4) << "σ " << c.sigma << ": within a few levels";
        // The square touching the edges loses part of its blur outside the layer, so its sum and
        // centre cannot match the unclipped ones. The pixel comparison above still holds for it,
        // since the exact value is worked out per pixel.
        if (c.x0 > 0) {
            const double area = 255.0 * (c.x1 - c.x0) * (c.y1 - c.y0);
            EXPECT_NEAR(sum, area, 0.01 * area) << "σ " << c.sigma << ": the coverage is kept";
            EXPECT_NEAR(cx / sum, 0.5 * (c.x0 + c.x1) + c.dx, 0.1) << "σ " << c.sigma << ": centred, moved";
        }
    }
}

// Several recordings drawn at once give each the pixels it gives alone.
TEST(LayerFilters, RecordingsDrawnTogetherMatchEachDrawnAlone) {
    std::vector<std::unique_ptr<raster::RenderContext>> contexts;
    for (int i = 0; i < 5; ++i) {
        // Five widths, 90 to 130, and two kinds of filter with different deviations: shadows of 2,
        // 10 and 18, blurs of 1.5 and 4.5. Pixels or sizes handed to the wrong recording could
        // then not go unnoticed.
        auto ctx = std::make_unique<raster::RenderContext>(std::uint16_t(90 + 10 * i), 80, 0);
        raster::Layer layer;
        layer.filter = i % 2 == 0 ? raster::Filter{raster::ShadowFilter{2.0f + 4.0f * i, {0, 0, 1, 0.8f}, {3, 2}}}
                                  : raster::Filter{raster::BlurFilter{1.5f * i}};
        ctx->push_layer(layer);
        ctx->set_paint(raster::Rgba{1, 0.5f, 0, 1});
        ctx->fill_rect({20, 15, 60.0 + i, 55});
        ctx->set_paint(raster::Rgba{0, 0.5f, 1, 1});
        ctx->fill_rect({40, 30, 70, 70});
        ctx->pop_layer();
        ctx->flush();
        contexts.push_back(std::move(ctx));
    }
    raster::Resources resources;
    std::vector<const raster::RenderContext*> recordings;
    // Sized up front and not grown afterwards, because targets keeps the addresses of its elements
    // and a reallocation would leave them dangling.
    std::vector<raster::Pixmap> together(contexts.size());
    std::vector<raster::Pixmap*> targets;
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        recordings.push_back(contexts[i].get());
        targets.push_back(&together[i]);
    }
    // One entry comes back per recording, and an empty optional means that recording was drawn.
    const auto errors = resources.rasterise_each(recordings, targets, 3);
    ASSERT_EQ(errors.size(), contexts.size());
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        EXPECT_FALSE(errors[i].has_value()) << i;
        // A fresh set of resources for each recording drawn alone, so nothing kept from the joint
        // drawing can supply the expected pixels.
        raster::Resources alone;
        const auto expected = contexts[i]->rasterise_pixmap(alone);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(together[i].width, expected->width);
        EXPECT_EQ(together[i].pixels, expected->pixels) << i;
    }
}

// The three box passes of a line with no rounding between them (zero
// beyond its ends), rounded to 16 bits as the filter rounds.
std::vector<std::uint16_t> reference_three_boxes(const std::vector<std::uint16_t>& line,
                                                 const std::array<int, 3>& radii) {
    // Each pass spreads values by its radius, so three passes reach the sum of the radii. The line
    // is padded by that much on both sides because a value that leaves the line in one pass can
    // come back into it in the next; cutting after each pass would darken the ends.
    const int reach = radii[0] + radii[1] + radii[2];
    const int n = int(line.size());
    std::vector<std::int64_t> sums(std::size_t(n + 2 * reach), 0);
    for (int i = 0; i < n; ++i) sums[std::size_t(i + reach)] = line[std::size_t(i)];
    // Plain sums are kept through the three passes and divided once at the end, so no rounding
    // creeps in between. Clipping k to the buffer drops nothing, since what lies beyond the
    // padding is zero.
    for (const int r : radii) {
        std::vector<std::int64_t> next(sums.size(), 0);
        for (int i = 0; i < int(sums.size()); ++i) {
            for (int k = std::max(i - r, 0); k <= std::min(i + r, int(sums.size()) - 1); ++k) next[std::size_t(i)] += sums[std::size_t(k)];
        }
        sums = std::move(next);
    }
    // The weights of three boxes add up to the product of their widths: radii {1, 1, 1} give 27
    // cells. Adding cells / 2 before the truncating cast rounds to the nearest value: a steady
    // 65535 sums to 1769445 and comes back as 65535.
    const std::uint32_t cells = std::uint32_t(2 * radii[0] + 1) * (2 * radii[1] + 1) * (2 * radii[2] + 1);
    // A float multiplied by the inverse, not an integer division. The test asks for equal bytes,
    // so the arithmetic must follow the filter's own down to its last rounding; a more exact
    // formula could differ by one.
    const float inverse = 1.0f / float(cells);
    std::vector<std::uint16_t> out(line.size());
    for (int i = 0; i < n; ++i)
        out[std::size_t(i)] = std::uint16_t(float(std::uint32_t(sums[std::size_t(i + reach)]) + cells / 2) * inverse);
    return out;
}

// Layers with long runs of one colour (which the passes step over once their
// sums are full), runs too short for that and varied pixels, blurred in
// four channels and as a black shadow, against the passes worked out one by
// one: the same bytes.
TEST(LayerFilters, RunsOfOneColourBlurAsEveryPixelSummed) {
    constexpr int kW = 150;
    constexpr int kH = 90;
    std::vector<std::uint32_t> layer(std::size_t(kW) * kH, 0);
    // Fills a half-open rectangle, x1 and y1 excluded. Later calls overwrite earlier ones, so the
    // order of the calls below is what makes the hole and the short run.
    const auto put = [&](int x0, int y0, int x1, int y1, std::uint32_t word) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) layer[std::size_t(y) * kW + x] = word;
    };
    put(0, 5, 140, 80, 0xff3366ccu);     // touches the left edge
    put(30, 20, 90, 60, 0u);             // a hole
    put(95, 30, 98, 70, 0x80402010u);    // a run of three
    put(140, 0, 150, 90, 0xffffffffu);   // down the right edge
    // A fixed seed makes the varied patch the same on each run, so a mismatch can be reproduced.
    // The patch lies inside the large fill, below the hole.
    std::uint32_t seed = 7;
    for (int y = 62; y < 75; ++y) {
        for (int x = 40; x < 70; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t a = seed >> 24;
            // The colour bytes are fractions of the alpha, so none exceeds it and the words stay
            // valid premultiplied pixels.
            layer[std::size_t(y) * kW + x] = a << 24 | (a / 2) << 16 | (a / 3) << 8 | (a / 5);
        }
    }
    const raster::FilterRunner serial = [](std::size_t count, const std::function<void(std::size_t)>& job) {
        for (std::size_t i = 0; i < count; ++i) job(i);
    };
    for (const float sigma : {1.0f, 3.5f, 6.0f}) {
        const std::array<int, 3> radii = raster::box_radii(sigma);
        // Channel c of every pixel blurred along the rows, then down the columns.
        const auto blurred = [&](int shift) {
            std::vector<std::uint16_t> plane(layer.size());
            // Multiplying by 257 spreads 8 bits over 16 exactly: 0 stays 0 and 255 becomes 65535.
            for (std::size_t i = 0; i < layer.size(); ++i) plane[i] = std::uint16_t(((layer[i] >> shift) & 0xffu) * 257u);
            // Rows first, then columns. Each direction ends by rounding to 16 bits, so the other
            // order could change a last bit and break the byte-for-byte comparison.
            for (int y = 0; y < kH; ++y) {
                const std::vector<std::uint16_t> row(plane.begin() + y * kW, plane.begin() + (y + 1) * kW);
                std::ranges::copy(reference_three_boxes(row, radii), plane.begin() + y * kW);
            }
            for (int x = 0; x < kW; ++x) {
                std::vector<std::uint16_t> column(kH);
                for (int y = 0; y < kH; ++y) column[std::size_t(y)] = plane[std::size_t(y) * kW + x];
                column = reference_three_boxes(column, radii);
                for (int y = 0; y < kH; ++y) plane[std::size_t(y) * kW + x] = column[std::size_t(y)];
            }
            std::vector<std::uint32_t> bytes(layer.size());
            // Undoes the factor 257 with rounding to nearest: 65535 + 128 over 257 gives 255, and
            // 128 is the largest 16-bit value that still gives 0.
            for (std::size_t i = 0; i < layer.size(); ++i) bytes[i] = (std::uint32_t(plane[i]) + 128u) / 257u;
            return bytes;
        };
        const std::vector<std::uint32_t> alpha = blurred(24);
        // The filter works in place, so both the blur and the shadow get their own copy and the
        // layer stays intact for the next deviation.
        std::vector<std::uint32_t> colours = layer;
        ASSERT_TRUE(raster::apply_filter(raster::BlurFilter{sigma}, colours.data(), kW, kH, kW, serial));
        const std::array<std::vector<std::uint32_t>, 3> rgb{blurred(16), blurred(8), blurred(0)};
        // Opaque black with no offset leaves only alpha to compare, and that has to equal the
        // alpha of the blur in colour.
        std::vector<std::uint32_t> shadow = layer;
        ASSERT_TRUE(raster::apply_filter(raster::ShadowFilter{sigma, {0, 0, 0, 1}, {}}, shadow.data(), kW, kH, kW,
                                         serial));
        for (std::size_t i = 0; i < layer.size(); ++i) {
            const std::uint32_t a = alpha[i];
            // Colours are expected capped at the alpha, the rule for premultiplied pixels,
            // although the channels are blurred and rounded separately.
            const std::uint32_t word = a << 24 | std::min(rgb[0][i], a) << 16 | std::min(rgb[1][i], a) << 8 |
                                       std::min(rgb[2][i], a);
            // Stops at the first differing pixel, since one wrong running sum would otherwise
            // report a long tail of pixels. The message turns the index back into column and row.
            ASSERT_EQ(colours[i], word) << "σ " << sigma << " at " << i % kW << ", " << i / kW;
            ASSERT_EQ(shadow[i], a << 24) << "σ " << sigma << " at " << i % kW << ", " << i / kW;
        }
    }
}

TEST(LayerFilters, BoxRadiiStandForTheDeviation) {
    // A deviation that is zero, negative or not a number gives three zero radii, boxes of one
    // pixel, which means no blur.
    for (const double sigma : {0.0, -2.0, std::nan("")}) EXPECT_EQ(raster::box_radii(sigma), (std::array<int, 3>{}));
    for (const double sigma : {1.0, 2.5, 10.0, 400.0}) {
        const auto r = raster::box_radii(sigma);
        double variance = 0.0;
        // A box of width w has variance (w² - 1) / 12, and the variances of successive passes add
        // up. Radii {1, 1, 1}, for example, give 3 × 8 / 12 = 2, a deviation of about 1.41.
        for (int radius : r) variance += ((2.0 * radius + 1) * (2.0 * radius + 1) - 1.0) / 12.0;
        // Whole radii can only approximate a deviation, and the constant 0.3 allows for that at
        // small σ, where one step of a radius counts most.
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.2 * sigma + 0.3) << sigma;
        // Bounds how far the blur can reach. The margins expected in the offscreen test below
        // equal the same 3σ + 2: 32 for σ 10 and 1202 for σ 400.
        EXPECT_LE(r[0] + r[1] + r[2], 3.0 * sigma + 2.0) << sigma;
    }
}

// ---- outer shadows -----------------------------------------------------------

TEST(OuterShadows, DropShadowAt135DegreesFallsBelowRightByItsDistance) {
    EffectScene scene;
    Item item = box_item(1, {50, 50, 150, 150});
    item.stroke = testing::stroke_of("Red", 1.0);
    const testing::Bitmap plain = scene.draw({item}, 220, 220);
    item.effects.make_mut().drop_shadow.on = true;
    item.effects.make_mut().drop_shadow.opacity = 1.0f;
    item.effects.make_mut().drop_shadow.distance = 10.0;
    // The angle says where the light comes from, so at 135° it stands at the upper left and the
    // shadow moves the other way: 10 × cos 45° ≈ 7.07 to the right and as much down. The box is
    // centred on (100, 100).
    item.effects.make_mut().drop_shadow.angle = 135.0;
    item.effects.make_mut().drop_shadow.size = 5.0;
    const testing::Bitmap shadowed = scene.draw({item}, 220, 220);
    const velmora_geom::Point c = shadow_alpha_centroid(shadowed, plain);
    EXPECT_NEAR(c.x, 100.0 + 7.07, 1.0);
    EXPECT_NEAR(c.y, 100.0 + 7.07, 1.0);
    EXPECT_EQ(shadowed.at(100, 100).a, 0) << "an unfilled rectangle casts its stroke only";
    EXPECT_EQ(shadowed.at(100, 50), plain.at(100, 50)) << "the body lies over its shadow";
}

TEST(OuterShadows, SpreadGrowsTheSilhouetteOfSolidItemsOnly) {
    struct Case {
        const char* what;
        std::string fill;
        double spread;
        int at_9;    // alpha 9 points outside the right edge
        int at_11;   // 11 points outside
        int inside;  // alpha in the middle, shadow only
    };
    const Case cases[] = {
        {"spread 100 %: a hard edge grown by the size", "Red", 100.0, 255, 0, 255},
        {"spread 0: blurred by half the size, faint 9 points out", "Red", 0.0, 8, 2, 255},
        {"an unfilled frame is not filled in by the spread", "[None]", 100.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EffectScene scene;
        Item item = box_item(1, {50, 50, 100, 100}, c.fill);
        item.stroke = testing::stroke_of("Red", 1.0);
        // The values are, in order: on, colour, opacity, angle, whether the document's light
        // replaces the angle, distance, size and spread. Distance 0 keeps the shadow centred, so
        // distances from the box's edge can be read directly.
        item.effects.make_mut().drop_shadow = {true, "Blue", 1.0f, 135.0, false, 0.0, 10.0, c.spread};
        const testing::Bitmap out = scene.draw({item}, 200, 200);
        // At spread 100 the hard edge lies 10 points out, between the two pixels read. At spread 0
        // the deviation is 5, and 9 points out is a little under two deviations, where some 3 % of
        // the coverage is left, about 8 of 255.
        EXPECT_NEAR(out.at(100 + 9, 75).a, c.at_9, 2) << c.what;
        EXPECT_NEAR(out.at(100 + 11, 75).a, c.at_11, 2) << c.what;
        // Only the unfilled frame is read in the middle: a filled body is opaque there and would
        // give 255 whatever its shadow did.
        if (c.fill == "[None]") {
            EXPECT_EQ(out.at(75, 75).a, c.inside) << c.what;
        }
    }
}

TEST(OuterShadows, GlowUnderShadowUnderBodyAndAMissingSwatchLeavesOnlyItsEffectOut) {
    EffectScene scene;
    Item item = box_item(1, {20, 20, 60, 60}, "Red");
    item.effects.make_mut().outer_glow = {true, "Green", 1.0f, 6.0, 0.0};
    item.effects.make_mut().drop_shadow.on = true;
    item.effects.make_mut().drop_shadow.color = "Blue";
    // Recorded without being rasterised, so the order of the layers can be read directly. A layer
    // recorded earlier is painted beneath a later one.
    const raster::RenderContext ctx = scene.record({item}, 100, 100);
    std::vector<raster::Rgba> shadows;
    for (const auto& layer : ctx.display_list().layers) {
        if (layer.filter && std::holds_alternative<raster::ShadowFilter>(*layer.filter))
            shadows.push_back(std::get<raster::ShadowFilter>(*layer.filter).color);
    }
    ASSERT_EQ(shadows.size(), 2u);
    EXPECT_EQ(shadows[0], (raster::Rgba{0, 1, 0, 1})) << "the glow first";
    // The test sets no opacity for the drop shadow, so this also pins the default one, held in
    // steps of 1/255.
    EXPECT_EQ(shadows[1], (raster::Rgba{0, 0, 1, 191.0f / 255.0f})) << "then the drop shadow";
    const auto& ops = ctx.display_list().ops;
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().kind, raster::OpKind::Fill) << "the body is drawn last";

    item.effects.make_mut().drop_shadow.color = "Deleted";
    // The trace is attached only now, so it holds the second drawing alone: one entry for the glow
    // and none for the shadow whose swatch does not exist.
    std::vector<fx::EffectTrace> trace;
    scene.renderer.fx_trace = &trace;
    const testing::Bitmap out = scene.draw({item}, 100, 100);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].effect, "outerGlow");
    EXPECT_EQ(out.at(40, 40), (Px{255, 0, 0, 255}));
}

TEST(OuterShadows, GlobalLightFollowsTheDocumentAngle) {
    velmora_doc::Document doc = testing::facing_document(1);
    doc.settings.make_mut().global_light = 90.0;
    const auto id = testing::add_box(doc, velmora_doc::edit::SpreadRef::doc(0), {100, 100, 200, 200}, "Red");
    auto& spread = doc.spreads.mut(0).make_mut();
    spread.items.mut_where([&](const auto& item) { return item->id == id; }, [](auto& item) {
        auto& shadow = item.make_mut().effects.make_mut().drop_shadow;
        // Its own angle is 0, but it follows the document's light. Using 0 would move the shadow
        // sideways and leave (150, 210) bare; the document's 90° moves it 20 down, to 120..220.
        // Size 0 keeps it sharp, so the colours can be compared exactly.
        shadow = {true, "Blue", 1.0f, 0.0, true, 20.0, 0.0, 0.0};
    });
    Renderer renderer;
    NoCompositions none;
    RenderOptions options;
    options.quality = DisplayQuality::High;
    const Placed placed{velmora_doc::edit::SpreadRef::doc(0), Affine::identity()};
    const Rendered out = renderer.render(doc, none, std::span(&placed, 1), 300, 300, Affine::identity(), options);
    const testing::Bitmap bitmap{out.width, out.height, out.pixels};
    EXPECT_EQ(bitmap.at(150, 210), (Px{0, 0, 255, 255})) << "90°: straight down, whatever its own angle";
    EXPECT_EQ(bitmap.at(210, 150).a, 0);
}

// ---- the offscreen rule ----------------------------------------------------------

TEST(EffectOffscreen, LargeBlursAndThreadedContextsDrawOffscreen) {
    struct Case {
        const char* what;
        double size;  // drop shadow size: σ = size / 2 at spread 0
        bool threaded;
        bool offscreen;
        double margin;
        double reduction;
    };
    // The margin K is 3σ + 2 in device pixels, with σ half the size: size 800 gives 1202 and size
    // 20 gives 32. Above 1024 the picture is drawn smaller by K / 1024, here about 1.17, and goes
    // offscreen even without workers.
    const Case cases[] = {
        {"σ = 400 pt at 1 px/pt: K = 1202", 800.0, false, true, 1202.0, 1202.0 / 1024.0},
        {"σ = 10 pt: drawn directly", 20.0, false, false, 32.0, 1.0},
        {"with workers: offscreen at full size while K ≤ 1024", 20.0, true, true, 32.0, 1.0},
    };
    for (const Case& c : cases) {
        EffectScene scene;
        Item item = box_item(1, {40, 40, 80, 80}, "Red");
        item.effects.make_mut().drop_shadow = {true, "Blue", 1.0f, 135.0, false, 0.0, c.size, 0.0};
        std::vector<fx::EffectTrace> trace;
        scene.renderer.fx_trace = &trace;
        raster::RenderContext ctx(120, 120, c.threaded ? 2 : 0);
        DrawPass pass = scene.pass(120, 120, 1.0);
        // The pass has its own flag for threading, so it has to be set to agree with the context's
        // worker count.
        pass.threaded = c.threaded;
        scene.renderer.draw_item(ctx, pass, item, Affine::identity(), false, 0);
        scene.renderer.finish_effects();
        ASSERT_EQ(trace.size(), 1u) << c.what;
        EXPECT_EQ(trace[0].offscreen, c.offscreen) << c.what;
        EXPECT_NEAR(trace[0].margin, c.margin, 1e-9) << c.what;
        EXPECT_NEAR(trace[0].reduction, c.reduction, 1e-9) << c.what;
        const testing::Bitmap out = testing::rasterise(ctx, scene.resources);
        EXPECT_EQ(out.at(60, 60), (Px{255, 0, 0, 255})) << c.what;
        // With σ 400 the shadow of a 40 point square is spread so thin that it stays below half a
        // level, so there is nothing to see around that body.
        if (c.size < 100.0) {
            EXPECT_GT(out.at(38, 60).a, 0) << c.what << ": the shadow shows around the body";
        }
    }
}

TEST(EffectOffscreen, DirectAndOffscreenShadowsLookAlike) {
    // Size 10 gives σ 5 and a margin of 17, far below the limit for shrinking. Both drawings are
    // therefore at full size, and the two levels of tolerance only cover rounding.
    const auto draw = [](bool threaded) {
        EffectScene scene;
        Item item = box_item(1, {30, 30, 70, 70}, "Red");
        item.effects.make_mut().drop_shadow = {true, "Blue", 1.0f, 135.0, false, 8.0, 10.0, 0.0};
        raster::RenderContext ctx(100, 100, threaded ? 2 : 0);
        DrawPass pass = scene.pass(100, 100, 1.0);
        pass.threaded = threaded;
        scene.renderer.draw_item(ctx, pass, item, Affine::identity(), false, 0);
        scene.renderer.finish_effects();
        return testing::rasterise(ctx, scene.resources);
    };
    const testing::Bitmap direct = draw(false);
    const testing::Bitmap offscreen = draw(true);
    for (std::uint32_t y = 0; y < 100; y += 3) {
        for (std::uint32_t x = 0; x < 100; x += 3) {
            EXPECT_TRUE(testing::near(direct.at(x, y), offscreen.at(x, y), 2)) << x << ", " << y;
        }
    }
}

// Inner effects and the feather of a rectangle drawn offscreen leave out
// the middle they cannot reach (the feather's shows the body as it is):
// drawn with workers they look as drawn directly, the middle included, with
// edges moved by the light, a choke and a rectangle at a fractional place.
TEST(EffectOffscreen, InnerEffectsOfRectanglesLookAsDrawnDirectly) {
    const auto draw = [](bool threaded) {
        EffectScene scene;
        // The edges fall inside pixels, at halves and quarters. Bands snapped to whole pixels
        // would show as wrong coverage along the border.
        Item item = box_item(1, {10.5, 12.25, 140.5, 122.25}, "Red");
        item.effects.make_mut().inner_glow = {true, "Green", 0.9f, 6.0, 30.0, false};
        item.effects.make_mut().bevel.on = true;
        item.effects.make_mut().inner_shadow = {true, "[Black]", 0.8f, 135.0, false, 5.0, 4.0, 20.0};
        item.effects.make_mut().feather = 6.0;
        raster::RenderContext ctx(160, 140, threaded ? 2 : 0);
        DrawPass pass = scene.pass(160, 140, 1.0);
        pass.threaded = threaded;
        scene.renderer.draw_item(ctx, pass, item, Affine::identity(), false, 0);
        scene.renderer.finish_effects();
        std::size_t pictures = 0;
        // Counts image paints, the trace left in the recording by a picture drawn offscreen.
        // Without this count the comparison would also pass if both runs drew directly.
        for (const raster::Paint& paint : ctx.display_list().paints) pictures += std::holds_alternative<raster::ImagePaint>(paint);
        return std::pair{testing::rasterise(ctx, scene.resources), pictures};
    };
    const auto [direct, none] = draw(false);
    const auto [offscreen, pictures] = draw(true);
    EXPECT_EQ(none, 0u);
    // Inner glow, inner shadow, feather and the two halves of the bevel make five. Each leaves out
    // its middle and so needs four bands around it, 20 pictures in all.
    EXPECT_EQ(pictures, 20u) << "five effects, each drawn as four bands";
    // Compares pixel by pixel, without skipping any, because a gap or overlap where two bands meet
    // may be only one pixel wide.
    for (std::uint32_t y = 0; y < 140; ++y) {
        for (std::uint32_t x = 0; x < 160; ++x) {
            ASSERT_TRUE(testing::near(direct.at(x, y), offscreen.at(x, y), 2))
                << x << ", " << y << ": " << direct.at(x, y) << " vs " << offscreen.at(x, y);
        }
    }
}

TEST(EffectOffscreen, AnAreaOutsideTheDeviceDrawsNothing) {
    EffectScene scene;
    std::vector<fx::EffectTrace> trace;
    scene.renderer.fx_trace = &trace;
    raster::RenderContext ctx(100, 100, 2);
    DrawPass pass = scene.pass(100, 100, 1.0);
    pass.threaded = true;
    bool called = false;
    // The area starts at 500 and the margin of 10 brings it only to 490, still far outside the 100
    // pixel device. The callback must not run, yet the effect is still traced, with width 0.
    scene.renderer.with_filters(
        ctx, pass, {500, 500, 600, 600}, [&](raster::RenderContext&, const DrawPass&) { called = true; }, 10.0,
        "test");
    EXPECT_FALSE(called);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_TRUE(trace[0].offscreen);
    EXPECT_EQ(trace[0].width, 0u);
    EXPECT_TRUE(ctx.display_list().ops.empty());
}

// ---- inner effects and feathers ------------------------------------------------

// A closed rectangle, an open path along three of its sides and a graphic line.
std::vector<Item> effect_test_shapes() {
    Item closed = box_item(1, {20, 20, 80, 80}, "Red");
    velmora_geom::path::PathData open = closed.path;
    // Opening the outline drops only its closing side. The path keeps its fill, so it is the
    // missing side, not a missing fill, that has to rule out the inner effects.
    open.subpaths[0].closed = false;
    Item path = box_item(2, {20, 20, 80, 80}, "Red");
    path.shape = velmora_doc::item::Shape::Path;
    // A fatal gtest assertion needs a function returning void, so this helper can only record a
    // failure and go on.
    EXPECT_TRUE(path.set_path(open).has_value());
    path.stroke = testing::stroke_of("Blue", 4.0);
    // The box is only a placeholder: the line's own path replaces it below.
    Item line = box_item(3, {0, 0, 1, 1}, "[None]");
    line.shape = velmora_doc::item::Shape::GraphicLine;
    EXPECT_TRUE(line.set_path(velmora_geom::shapes::line({20, 50}, {80, 50})).has_value());
    line.stroke = testing::stroke_of("Blue", 6.0);
    return {closed, path, line};
}

TEST(InnerEffects, OpenPathsAndLinesAreDrawnAsWithoutThem) {
    using Apply = void (*)(velmora_doc::item::Effects&);
    const std::pair<const char*, Apply> effects[] = {
        {"inner shadow", [](velmora_doc::item::Effects& e) { e.inner_shadow.on = true; }},
        {"inner glow", [](velmora_doc::item::Effects& e) { e.inner_glow.on = true; }},
        {"centred inner glow",
         [](velmora_doc::item::Effects& e) {
             e.inner_glow.on = true;
             e.inner_glow.center = true;
         }},
        {"satin", [](velmora_doc::item::Effects& e) { e.satin.on = true; }},
        {"bevel", [](velmora_doc::item::Effects& e) { e.bevel.on = true; }},
        {"basic feather", [](velmora_doc::item::Effects& e) { e.feather = 8.0; }},
    };
    // Index 0 is the closed rectangle, and the loop relies on that place. It has to change under
    // each effect, which shows that the effect draws at all and that the unchanged open shapes
    // mean something.
    const std::vector<Item> shapes = effect_test_shapes();
    ASSERT_EQ(shapes.size(), 3u);
    for (const auto& [name, apply] : effects) {
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            EffectScene scene;
            const testing::Bitmap plain = scene.draw({shapes[i]}, 100, 100);
            Item with = shapes[i];
            apply(with.effects.make_mut());
            const testing::Bitmap drawn = scene.draw({with}, 100, 100);
            if (i == 0)
                EXPECT_NE(drawn.pixels, plain.pixels) << name << " changes a closed rectangle";
            else
                EXPECT_EQ(drawn.pixels, plain.pixels) << name << " leaves shape " << i << " alone";
        }
    }
}

TEST(InnerEffects, EdgeCases) {
    const auto draw = [](auto&& apply) {
        EffectScene scene;
        Item item = box_item(1, {20, 20, 80, 80}, "Grey");
        apply(item.effects.make_mut());
        return scene.draw({item}, 100, 100);
    };
    const testing::Bitmap plain = draw([](auto&) {});
    const testing::Bitmap satin_still = draw([](velmora_doc::item::Effects& e) {
        e.satin = {true, "Black", 1.0f, 120.0, 0.0, 7.0, false};
    });
    EXPECT_EQ(satin_still.pixels, plain.pixels) << "a satin with distance 0 draws nothing";
    const testing::Bitmap satin_inverted = draw([](velmora_doc::item::Effects& e) {
        e.satin = {true, "[Black]", 1.0f, 120.0, 0.0, 7.0, true};
    });
    // Multiplying by opaque black takes the colour nearly to zero, so less than a quarter of the
    // plain red is a loose bound.
    EXPECT_LT(satin_inverted.at(50, 50).r, plain.at(50, 50).r / 4) << "inverted, it fills the shape (multiply)";

    const auto bevel = [&](double depth) {
        return draw([depth](velmora_doc::item::Effects& e) {
            e.bevel.on = true;
            e.bevel.depth = depth;
        });
    };
    EXPECT_EQ(bevel(0.0).pixels, bevel(1.0).pixels) << "bevel depth 0 draws as 1 %";
    const testing::Bitmap half_bevel = draw([](velmora_doc::item::Effects& e) {
        e.bevel.on = true;
        e.bevel.highlight = "Nothing";
    });
    EXPECT_NE(half_bevel.pixels, plain.pixels) << "an unknown highlight leaves the shadow half";

    // An inner shadow at 135° darkens the upper left inner edges.
    const testing::Bitmap shadow = draw([](velmora_doc::item::Effects& e) {
        e.inner_shadow = {true, "[Black]", 1.0f, 135.0, false, 6.0, 4.0, 0.0};
    });
    // The shadow moves by 6 × cos 45° ≈ 4.2 inwards from the left and top edges. Pixel 22 lies
    // within that band, while on the right the moved edge is at about 84, nearly three deviations
    // (σ 2) from pixel 78.
    EXPECT_LT(shadow.at(22, 50).r, shadow.at(78, 50).r);
    EXPECT_LT(shadow.at(50, 22).r, shadow.at(50, 78).r);
    EXPECT_EQ(shadow.at(50, 50), plain.at(50, 50)) << "the middle keeps its colour";
}

TEST(Feathers, GradientFeatherRampsAndStops) {
    EffectScene scene;
    Item item = box_item(1, {0, 10, 100, 30}, "Red");
    item.effects.make_mut().gradient_feather.on = true;  // start 1, end 0, angle 0
    const testing::Bitmap out = scene.draw({item}, 120, 40);
    EXPECT_GE(out.at(0, 20).a, 250) << "opaque at the left";
    // The ramp runs over the whole width of 100, so a pixel's alpha follows from its centre: at
    // 50.5 it is 0.495 × 255, about 126.
    EXPECT_NEAR(out.at(50, 20).a, 128, 4);
    EXPECT_LE(out.at(99, 20).a, 3) << "transparent at the right";

    item.effects.make_mut().gradient_feather.start = 0.5f;
    const raster::RenderContext ctx = scene.record({item}, 120, 40);
    // Records that a gradient was met, since the loop alone would pass on a recording without one.
    bool found = false;
    for (const raster::Paint& paint : ctx.display_list().paints) {
        if (const auto* g = std::get_if<raster::LinearGradient>(&paint)) {
            found = true;
            // 0.5 × 255 is 127.5, which rounds up to 128. The exact comparison shows that
            // opacities are brought to whole 255ths before they are recorded.
            EXPECT_EQ(g->stops.front().color.a, 128.0f / 255.0f) << "start 0.5 is drawn as 128/255";
        }
    }
    EXPECT_TRUE(found);

    Item square = box_item(1, {0, 0, 100, 100}, "Red");
    square.effects.make_mut().gradient_feather = {true, true, 0.0, 1.0f, 0.0f, std::nullopt};  // radial
    const testing::Bitmap radial = scene.draw({square}, 100, 100);
    EXPECT_GE(radial.at(50, 50).a, 250) << "opaque in the middle";
    // The radius is half the side, 50, around the centre (50, 50). Pixel 75 lies about halfway
    // out, and pixel (10, 10) is about 56 away, past the end of the ramp.
    EXPECT_NEAR(radial.at(75, 50).a, 128, 4);
    EXPECT_EQ(radial.at(10, 10).a, 0) << "transparent from half the larger side outwards";
}

TEST(Feathers, AGroupFadesAsOnePicture) {
    EffectScene scene;
    Item group = testing::group_item(3, {box_item(1, {0, 0, 60, 40}, "Red"), box_item(2, {40, 0, 100, 40}, "Red")});
    // Start and end are both 0.5, so the fade is the same everywhere and any difference comes from
    // the overlap at 40..60. Children faded one by one would give 1 - 0.5 × 0.5 = 0.75 there,
    // about 191 instead of 128.
    group.effects.make_mut().gradient_feather = {true, false, 0.0, 0.5f, 0.5f, std::nullopt};
    const testing::Bitmap out = scene.draw({group}, 100, 40);
    EXPECT_EQ(out.at(50, 20).a, out.at(20, 20).a) << "the overlap fades like the rest";
    EXPECT_EQ(out.at(20, 20).a, 128);
}

TEST(Feathers, BasicAndDirectionalFeathers) {
    EffectScene scene;
    Item item = box_item(1, {20, 20, 80, 80}, "Red");
    item.effects.make_mut().feather = 10.0;
    const testing::Bitmap basic = scene.draw({item}, 100, 100);
    EXPECT_EQ(basic.at(50, 50).a, 255);
    // The width is 10, so half of it inside the left edge at 20 is x = 25. The wide tolerance
    // leaves room for the pixel's centre lying half a pixel further in.
    EXPECT_NEAR(basic.at(25, 50).a, 128, 20) << "half transparent w/2 inside the edge";
    EXPECT_LT(basic.at(20, 50).a, 40) << "nearly transparent at the edge";

    Item directional = box_item(1, {20, 20, 80, 80}, "Red");
    // The first width belongs to the top edge. The ramp runs from y = 20 to 40: pixel 20 has its
    // centre 0.5 / 20 of the way, about 6 of 255, pixel 30 is just past halfway and pixel 45 lies
    // beyond the ramp.
    directional.effects.make_mut().directional_feather = {true, {20.0, 0.0, 0.0, 0.0}};
    const testing::Bitmap top = scene.draw({directional}, 100, 100);
    EXPECT_LE(top.at(50, 20).a, 7) << "transparent at the top edge";
    EXPECT_NEAR(top.at(50, 30).a, 128, 8);
    EXPECT_EQ(top.at(50, 45).a, 255) << "opaque below the width";
    EXPECT_EQ(top.at(21, 60).a, 255) << "the other edges stay hard";

    // The feather stays switched on and only its widths become zero, so it is the widths and not
    // the switch that have to suppress the layer.
    directional.effects.make_mut().directional_feather.widths = {};
    const raster::RenderContext none = scene.record({directional}, 100, 100);
    EXPECT_EQ(testing::count_ops(none, raster::OpKind::Push), 0u) << "all widths 0: no isolation layer";
}

}  // namespace
}  // namespace velmora_render
