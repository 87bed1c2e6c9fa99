/*
 * Checks composite_blend against cairo, byte for byte, on random premultiplied pixels. Each round
 * builds a source and a destination, lets cairo blend into a copy of the destination and
 * composite_blend into the other, then counts the words that differ. Both must start from equal
 * destinations, and cairo's surface must be flushed before its buffer is read.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <random>
#include <vector>

#include "render/raster/blend.hpp"

namespace velmora_render::raster {
namespace {

// Random premultiplied ARGB words in rows of 64: a quarter transparent, some
// opaque; columns from `clear` to `clear` + 8 wholly transparent and the
// second half of each row wholly opaque.
std::vector<std::uint32_t> random_pixels(std::mt19937& rng, std::size_t count, std::size_t clear) {
    std::vector<std::uint32_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t& p = out[i];
        const std::size_t column = i % 64;
        // With `clear` 0 for the source and 8 for the destination, columns 0 to 7 have an empty
        // source and columns 8 to 15 an empty destination, so each edge case also meets other
        // pixels.
        const std::uint32_t kind = column >= 32                                ? 1
                                   : column >= clear && column < clear + 8 ? 0
                                                                             : rng() % 4;
        const std::uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
        // No channel may exceed alpha in premultiplied pixels, hence the modulus a + 1, which can
        // still reach alpha itself.
        const auto level = [&] { return a == 0 ? 0u : static_cast<std::uint32_t>(rng() % (a + 1)); };
        p = a << 24 | level() << 16 | level() << 8 | level();
    }
    return out;
}

// The multiply and screen layers give the bytes cairo gives painting the
// same layer with that operator, at full and at partial opacity.
TEST(LayerBlends, SameBytesAsCairo) {
    constexpr int kSide = 64;
    std::mt19937 rng(5);
    for (const BlendMode mix : {BlendMode::Multiply, BlendMode::Screen}) {
        for (const double opacity : {1.0, 0.6, 0.25, 0.003}) {
            SCOPED_TRACE(testing::Message() << mix.json_name() << " at " << opacity);
            std::vector<std::uint32_t> src = random_pixels(rng, kSide * kSide, 0);
            std::vector<std::uint32_t> ours = random_pixels(rng, kSide * kSide, 8);
            std::vector<std::uint32_t> theirs = ours;
            cairo_surface_t* from = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(src.data()), CAIRO_FORMAT_ARGB32, kSide, kSide, 4 * kSide);
            cairo_surface_t* to = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(theirs.data()),
                                                                      CAIRO_FORMAT_ARGB32, kSide, kSide, 4 * kSide);
            cairo_t* cr = cairo_create(to);
            cairo_set_source_surface(cr, from, 0, 0);
            cairo_set_operator(cr, mix == BlendMode::Multiply ? CAIRO_OPERATOR_MULTIPLY : CAIRO_OPERATOR_SCREEN);
            if (opacity < 1.0)
                cairo_paint_with_alpha(cr, opacity);
            else
                cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(to);
            cairo_surface_destroy(to);
            cairo_surface_destroy(from);
            // Opacity is rounded to 16 bits and its high byte kept: 0.6 gives 39321 and then 153,
            // 0.25 gives 64, and 0.003 gives 197 and then 0, the case of a layer that is too faint
            // to count.
            const auto alpha = static_cast<std::uint32_t>(opacity * 65535.0 + 0.5) >> 8;
            ASSERT_TRUE(composite_blend(mix, alpha, src.data(), kSide, ours.data(), kSide, kSide, kSide));
            std::size_t differ = 0;
            for (std::size_t i = 0; i < ours.size(); ++i) differ += ours[i] != theirs[i];
            EXPECT_EQ(differ, 0u);
        }
    }
    std::uint32_t pixel = 0;
    // Overlay is refused by returning false, so a caller has to test the result.
    EXPECT_FALSE(composite_blend(BlendMode::Overlay, 255, &pixel, 1, &pixel, 1, 1, 1));
}

}  // namespace
}  // namespace velmora_render::raster
