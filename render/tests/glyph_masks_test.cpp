#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "render/raster/glyph_masks.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render::raster {
namespace {

using testing::Bitmap;
using velmora_geom::Affine;
using velmora_geom::BezierPath;

// The glyphs of `text` in "Source Sans 3" at `size` device pixels from
// (x, baseline), each with its outline and placement, and their union.
struct SetGlyphs {
    std::vector<GlyphOutline> glyphs;
    BezierPath path;
};

SetGlyphs set_text(std::string_view text, double size, double x, double baseline) {
    const auto face = testing::sans_face();
    auto& db = velmora_fonts::fontdb::FontDb::global();
    const double s = size / face->units_per_em;
    SetGlyphs out;
    for (const char c : text) {
        const std::uint32_t id = face->glyph_for(static_cast<char32_t>(c));
        const auto outline = db.outline(*face, id);
        const Affine place = Affine::from_coeffs(s, 0.0, 0.0, s, x, baseline);
        if (outline && !outline->empty()) {
            out.glyphs.push_back({outline, outline->bounding_box(), place});
            for (const velmora_geom::PathEl& el : outline->transformed(place)) out.path.elements_mut().push_back(el);
        }
        x += face->advance(id) * s;
    }
    return out;
}

struct Difference {
    int max = 0;
    double mean = 0.0;  // over the pixels either image touches
};

Difference difference(const Bitmap& a, const Bitmap& b) {
    Difference d;
    std::size_t inked = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        if (a.pixels[i + 3] == 0 && b.pixels[i + 3] == 0) continue;
        ++inked;
        for (std::size_t k = 0; k < 4; ++k) {
            const int diff = std::abs(int(a.pixels[i + k]) - int(b.pixels[i + k]));
            d.max = std::max(d.max, diff);
            sum += diff;
        }
    }
    d.mean = inked == 0 ? 0.0 : sum / double(4 * inked);
    return d;
}

// Text drawn from glyph masks looks as its outlines filled as paths, but for
// edges moved by at most an eighth of a pixel: at small and large sizes, at
// fractional positions, rotated and on a layer. (The difference is taken over
// the pixels either drawing touches, mostly edges at small sizes.)
TEST(GlyphMasks, MatchPathFillsWithinSubpixelPlacement) {
    struct Case {
        const char* what;
        double size;
        Affine xf;
        bool layer;
        const char* text = "Hamburgefonstiv";
    };
    const Case cases[] = {
        {"10 px", 10.0, Affine::translate({3.3, 0.61}), false},
        {"27 px, fractional", 27.3, Affine::translate({0.37, 0.13}), false},
        {"80 px", 80.0, Affine::identity(), false},
        {"rotated", 24.0, Affine::translate({40.2, -10.7}) * Affine::rotate(0.3), false},
        {"in an opacity layer", 18.0, Affine::translate({0.9, 0.45}), true},
        {"on quarter pixels: the same coverage", 27.3, Affine::translate({0.25, -2.0 - 27.3 + 31.75}), false, "H"},
    };
    Resources resources;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SetGlyphs text = set_text(c.text, c.size, 4.0, 2.0 + c.size);
        Bitmap drawn[2];
        for (const bool masks : {true, false}) {
            RenderContext ctx(300, 140, 0);
            ctx.set_glyph_masks(masks);
            if (c.layer) {
                Layer layer;
                layer.opacity = 0.5f;
                ctx.push_layer(layer);
            }
            ctx.set_transform(c.xf);
            ctx.set_paint(Rgba{0.1f, 0.2f, 0.7f, 1.0f});
            ctx.fill_glyphs(text.path, text.glyphs);
            if (c.layer) ctx.pop_layer();
            ctx.flush();
            std::size_t glyph_ops = 0;
            for (const Op& op : ctx.display_list().ops) glyph_ops += op.glyph_count > 0;
            EXPECT_EQ(glyph_ops, masks ? 1u : 0u);
            drawn[masks ? 0 : 1] = testing::rasterise(ctx, resources);
        }
        const Difference d = difference(drawn[0], drawn[1]);
        if (std::string_view(c.text) == "H") {
            EXPECT_LE(d.max, 1);
            continue;
        }
        // Measured: max 50, mean 8.6 at 10 px; max 24, mean 1.1 at 80 px.
        EXPECT_LE(d.max, 64);
        EXPECT_LT(d.mean, 10.0);
        EXPECT_GT(d.mean, 0.0);  // the two ways really differ: masks were used
    }
}

// Bands of any number of workers give the bytes of one thread, glyphs cut by
// band edges included; the second rasterisation draws from cached masks.
TEST(GlyphMasks, WorkersGiveTheSameBytesAsOneThread) {
    const SetGlyphs text = set_text("Quartz jinx vow", 21.7, 3.2, 30.4);
    auto record = [&](RenderContext& ctx) {
        ctx.set_paint(Rgba{0.0f, 0.0f, 0.0f, 1.0f});
        for (int row = 0; row < 5; ++row) {
            ctx.set_transform(Affine::translate({0.13 * row, 17.3 * row}));
            ctx.fill_glyphs(text.path, text.glyphs);
        }
    };
    Resources resources;
    RenderContext single(220, 123, 0);
    record(single);
    const Bitmap expected = testing::rasterise(single, resources);
    const std::size_t masks = resources.glyph_masks().size();
    EXPECT_GT(masks, 0u);
    for (std::uint16_t workers : {1, 3, 7}) {
        RenderContext banded(220, 123, workers);
        record(banded);
        EXPECT_EQ(testing::rasterise(banded, resources).pixels, expected.pixels) << workers << " workers";
    }
    EXPECT_EQ(resources.glyph_masks().size(), masks);
    Resources fresh;
    RenderContext banded(220, 123, 5);
    record(banded);
    EXPECT_EQ(testing::rasterise(banded, fresh).pixels, expected.pixels) << "masks made by the workers";
}

// Masks serve opaque colours under the non-zero rule and glyphs up to the
// largest masked size; anything else is filled as the path.
TEST(GlyphMasks, OtherPaintsAndLargeGlyphsAreFilledAsPaths) {
    struct Case {
        const char* what;
        Paint paint;
        double size;
        FillRule rule;
        bool masked;
    };
    const Case cases[] = {
        {"opaque colour", Rgba{1, 0, 0, 1}, 40.0, FillRule::NonZero, true},
        {"translucent colour", Rgba{1, 0, 0, 0.5f}, 40.0, FillRule::NonZero, false},
        {"gradient", LinearGradient{{0, 0}, {100, 0}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}}, 40.0,
         FillRule::NonZero, false},
        {"even-odd", Rgba{1, 0, 0, 1}, 40.0, FillRule::EvenOdd, false},
        {"larger than a mask", Rgba{1, 0, 0, 1}, 400.0, FillRule::NonZero, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SetGlyphs text = set_text("Hg", c.size, 5.0, c.size);
        RenderContext ctx(600, 600, 0);
        ctx.set_paint(c.paint);
        ctx.set_fill_rule(c.rule);
        ctx.fill_glyphs(text.path, text.glyphs);
        const auto& ops = ctx.display_list().ops;
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].kind, OpKind::Fill);
        EXPECT_EQ(ops[0].glyph_count > 0, c.masked);
        EXPECT_EQ(ctx.display_list().paths.size(), c.masked ? 0u : 1u);
    }
}

// The cache stays within its byte budget, dropping the least recently used
// masks; masks dropped while a rasterisation uses them still draw.
TEST(GlyphMasks, CacheKeepsToItsBudget) {
    const SetGlyphs text = set_text("abcdefghijklmnopqrstuvwxyz", 60.0, 2.0, 70.0);
    Resources small(16 * 1024);
    Resources large;
    for (Resources* resources : {&small, &large}) {
        RenderContext ctx(1400, 100, 2);
        ctx.set_paint(Rgba{0, 0, 0, 1});
        ctx.fill_glyphs(text.path, text.glyphs);
        const Bitmap drawn = testing::rasterise(ctx, *resources);
        std::size_t inked = 0;
        for (std::size_t i = 3; i < drawn.pixels.size(); i += 4) inked += drawn.pixels[i] > 0;
        EXPECT_GT(inked, 10'000u);
    }
    EXPECT_LE(small.glyph_masks().bytes(), 16u * 1024u);
    EXPECT_GT(small.glyph_masks().size(), 0u);
    EXPECT_LT(small.glyph_masks().size(), large.glyph_masks().size());
    EXPECT_EQ(large.glyph_masks().size(), 26u);
    EXPECT_GT(large.glyph_masks().bytes(), 16u * 1024u);
}

}  // namespace
}  // namespace velmora_render::raster
