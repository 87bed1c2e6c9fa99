#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "geom/shapes.hpp"
#include "render/raster/cairo_path.hpp"
#include "render/raster/context.hpp"
#include "render/raster/gradient_fill.hpp"
#include "render/raster/resources.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render::raster {
namespace {

using testing::Bitmap;
using testing::Px;
using velmora_geom::Affine;
using velmora_geom::BezierPath;
using velmora_geom::Point;
using velmora_geom::Rect;

// The sixteen modes in the order the PDF reference lists them.
constexpr BlendMode kModesInPdfOrder[16] = {
    BlendMode::Normal,   BlendMode::Multiply,   BlendMode::Screen,    BlendMode::Overlay,
    BlendMode::Darken,   BlendMode::Lighten,    BlendMode::ColorDodge, BlendMode::ColorBurn,
    BlendMode::HardLight, BlendMode::SoftLight, BlendMode::Difference, BlendMode::Exclusion,
    BlendMode::Hue,      BlendMode::Saturation, BlendMode::Color,     BlendMode::Luminosity,
};

BezierPath circle_path(Point c, double r) {
    return velmora_geom::shapes::ellipse({c.x - r, c.y - r, c.x + r, c.y + r}).to_bezpath();
}

TEST(RasterContext, SolidFillsArePremultipliedRgbaAndUntouchedPixelsTransparent) {
    RenderContext ctx(8, 4, 0);
    ctx.set_paint(Rgba{1.0f, 0.0f, 0.0f, 0.5f});
    ctx.fill_rect({0, 0, 4, 4});
    ctx.set_paint(Rgba{0.0f, 0.2f, 1.0f, 1.0f});
    ctx.fill_rect({4, 0, 7, 4});
    Resources resources;
    const Bitmap out = testing::rasterise(ctx, resources);
    EXPECT_EQ(out.at(1, 1), (Px{128, 0, 0, 128}));
    EXPECT_EQ(out.at(5, 2), (Px{0, 51, 255, 255}));
    EXPECT_EQ(out.at(7, 3), (Px{0, 0, 0, 0}));
}

TEST(RasterContext, RasterisingReplacesWhatTheBufferHeld) {
    RenderContext ctx(2, 1, 0);
    ctx.set_paint(Rgba{0, 1, 0, 1});
    ctx.fill_rect({0, 0, 1, 1});
    std::vector<std::uint8_t> buffer(8, 0x77);
    Resources resources;
    ASSERT_TRUE(ctx.rasterise(resources, buffer).has_value());
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 0, 0, 0}));
}

TEST(RasterContext, BufferOfTheWrongSizeOrAlignmentIsRefused) {
    RenderContext ctx(4, 4, 0);
    Resources resources;
    std::vector<std::uint8_t> short_buffer(63);
    const auto wrong = ctx.rasterise(resources, short_buffer);
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().kind, RasterError::Kind::BufferSize);
    std::vector<std::uint8_t> big(65);
    const auto misaligned = ctx.rasterise(resources, std::span(big).subspan(1));
    ASSERT_FALSE(misaligned.has_value());
    EXPECT_EQ(misaligned.error().text(), "the pixel buffer is not aligned to 4 bytes");
}

// Cairo puts a context into an error state, in which it draws nothing more, on
// a singular matrix or a dash pattern of zeros; such drawing must be left out
// without losing what follows.
TEST(RasterContext, DrawingThatCairoWouldRefuseIsLeftOutAndLaterDrawingStays) {
    RenderContext ctx(10, 10, 0);
    ctx.set_paint(Rgba{0, 0, 0, 1});
    ctx.set_transform(Affine::scale(0.0));
    ctx.stroke_path(circle_path({5, 5}, 3), {});
    ctx.set_transform(Affine::identity());
    StrokeStyle zeros;
    zeros.dashes = {0.0, 0.0};
    zeros.width = 2.0;
    ctx.stroke_path(BezierPath{velmora_geom::PathEl::move_to({0, 1}), velmora_geom::PathEl::line_to({10, 1})}, zeros);
    ctx.set_paint(LinearGradient{{0, 0}, {10, 0}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}});
    ctx.set_paint_transform(Affine::scale(1.0, 0.0));
    ctx.fill_rect({0, 3, 10, 6});  // a gradient squeezed to nothing draws nothing
    ctx.set_paint_transform(Affine::identity());
    ctx.set_paint(Rgba{0, 1, 0, 1});
    ctx.fill_path(BezierPath{velmora_geom::PathEl::move_to({0, 8}), velmora_geom::PathEl::line_to({NAN, 9}),
                             velmora_geom::PathEl::line_to({10, 9})});
    ctx.fill_rect({0, 7, 10, 10});
    Resources resources;
    const Bitmap out = testing::rasterise(ctx, resources);
    EXPECT_EQ(out.at(5, 1), (Px{0, 0, 0, 255})) << "zero dashes stroke a solid line";
    EXPECT_EQ(out.at(5, 4), (Px{0, 0, 0, 0}));
    EXPECT_EQ(out.at(5, 8), (Px{0, 255, 0, 255}));
}

TEST(RasterContext, PaintTransformMapsPaintSpaceIntoUserSpace) {
    RenderContext ctx(40, 4, 0);
    ctx.set_transform(Affine::scale(2.0, 1.0));
    ctx.set_paint(LinearGradient{{0, 0}, {10, 0}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}});
    ctx.set_paint_transform(Affine::scale(2.0, 1.0));  // the ramp runs over user x 0..20, device 0..40
    ctx.fill_rect({0, 0, 20, 4});
    Resources resources;
    const Bitmap out = testing::rasterise(ctx, resources);
    // Pixel centres at device x 0.5 and 20.5: 1/80 and 41/80 of the way.
    EXPECT_TRUE(testing::near(out.at(0, 1), {252, 0, 3, 255}, 2)) << out.at(0, 1);
    EXPECT_TRUE(testing::near(out.at(20, 1), {124, 0, 131, 255}, 2)) << out.at(20, 1);
}

TEST(RasterLayers, ClipPathAndOpacity) {
    RenderContext ctx(20, 10, 0);
    ctx.set_transform(Affine::translate({10, 0}));
    Layer layer;
    layer.clip = BezierPath{velmora_geom::PathEl::move_to({0, 0}), velmora_geom::PathEl::line_to({10, 0}),
                            velmora_geom::PathEl::line_to({10, 10}), velmora_geom::PathEl::line_to({0, 10}),
                            velmora_geom::PathEl::close_path()};
    layer.opacity = 0.5f;
    ctx.push_layer(layer);
    ctx.set_transform(Affine::identity());
    ctx.set_paint(Rgba{0, 0, 1, 1});
    ctx.fill_rect({0, 0, 20, 10});
    ctx.pop_layer();
    Resources resources;
    const Bitmap out = testing::rasterise(ctx, resources);
    EXPECT_EQ(out.at(4, 4), (Px{0, 0, 0, 0}));
    EXPECT_EQ(out.at(14, 4), (Px{0, 0, 128, 128}));
}

// A clipped layer over an opaque backdrop gives, at each pixel, pixman's
// compositing of its content (read from the layer drawn unclipped on
// nothing) cut by the clip's coverage (read from the clip filled on its own)
// and then by its opacity: drawn over or cut out, at full opacity and below
// it, blurred or not, on one thread and in bands.
TEST(RasterLayers, ClippedLayersCompositeByTheClipsCoverage) {
    struct Case {
        Compose compose;
        float opacity;
        float blur;
    };
    const Case cases[] = {{Compose::SourceOver, 1.0f, 0.0f},    {Compose::DestinationOut, 1.0f, 0.0f},
                          {Compose::SourceOver, 0.6f, 0.0f},    {Compose::DestinationOut, 0.3f, 0.0f},
                          {Compose::SourceOver, 1.0f, 2.5f},    {Compose::SourceOver, 0.6f, 2.5f}};
    // a × b / 255 as pixman rounds it.
    const auto mul = [](int a, int b) {
        const int t = a * b + 0x80;
        return ((t >> 8) + t) >> 8;
    };
    constexpr std::uint16_t kWidth = 71;
    constexpr std::uint16_t kHeight = 131;
    // Past the edges, so that a blurred layer's image reaches beyond the bitmap.
    const Rect content{-5, -5, 76, 136};
    Resources resources;
    for (std::uint32_t seed = 0; seed < 16; ++seed) {
        std::mt19937 rng(seed);
        const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        // Within the content, so that the layer's image holds all the clip.
        const Affine place = Affine::translate({uniform(26, 39), uniform(32, 101)}) * Affine::rotate(uniform(-3, 3));
        const BezierPath clip = seed % 2 ? circle_path({0, 0}, uniform(4, 14))
                                         : velmora_geom::shapes::rectangle({-uniform(3, 12), -uniform(3, 12),
                                                                            uniform(3, 12), uniform(3, 12)})
                                               .to_bezpath();
        const Rgba paint{float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0.4, 1))};
        RenderContext alone(kWidth, kHeight, 0);
        alone.set_transform(place);
        alone.set_paint(Rgba{1, 1, 1, 1});
        alone.fill_path(clip);
        const Bitmap coverage = testing::rasterise(alone, resources);
        for (const Case& c : cases) {
            const auto draw = [&](std::uint16_t workers, bool clipped) {
                RenderContext ctx(kWidth, kHeight, workers);
                if (clipped) {
                    ctx.set_paint(Rgba{0.2f, 0.7f, 0.4f, 1.0f});
                    ctx.fill_rect({0, 0, double(kWidth), double(kHeight)});
                }
                ctx.set_transform(place);
                Layer layer;
                if (clipped) {
                    layer.clip = clip;
                    layer.compose = c.compose;
                    layer.opacity = c.opacity;
                }
                if (c.blur > 0.0f) layer.filter = BlurFilter{c.blur};
                ctx.push_layer(layer);
                ctx.set_transform(Affine::identity());
                ctx.set_paint(paint);
                ctx.fill_rect(content);
                ctx.pop_layer();
                return testing::rasterise(ctx, resources);
            };
            const Bitmap source = draw(0, false);
            // The opacity as pixman reads a solid mask of its 16-bit alpha.
            const int strength = c.opacity < 1.0f ? int(std::uint16_t(c.opacity * 65535.0 + 0.5)) >> 8 : 255;
            for (const std::uint16_t workers : {0, 3}) {
                const Bitmap out = draw(workers, true);
                const Px under = out.at(0, 0);
                std::size_t differ = 0;
                for (std::uint32_t y = 0; y < kHeight; ++y) {
                    for (std::uint32_t x = 0; x < kWidth; ++x) {
                        const int cover = coverage.at(x, y).a;
                        const auto cut = [&](int v) { return strength < 255 ? mul(mul(v, cover), strength) : mul(v, cover); };
                        const Px s = source.at(x, y);
                        const int alpha = cut(s.a);
                        const auto channel = [&](std::uint8_t from, std::uint8_t to) {
                            return static_cast<std::uint8_t>((c.compose == Compose::SourceOver ? cut(from) : 0) +
                                                             mul(to, 255 - alpha));
                        };
                        differ += out.at(x, y) != Px{channel(s.r, under.r), channel(s.g, under.g),
                                                     channel(s.b, under.b), channel(s.a, under.a)};
                    }
                }
                EXPECT_EQ(differ, 0u) << "seed " << seed << ", compose " << int(c.compose) << ", opacity "
                                      << c.opacity << ", blur " << c.blur << ", " << workers << " workers";
            }
        }
    }
}

// The compositing formulas of the W3C's blend modes, on unpremultiplied
// channels in 0..1: B(cb, cs) for each mode.
struct FormulaRgb {
    double r, g, b;
};

double formula_lum(FormulaRgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

FormulaRgb formula_clip(FormulaRgb c) {
    const double l = formula_lum(c);
    const double n = std::min({c.r, c.g, c.b});
    const double x = std::max({c.r, c.g, c.b});
    auto each = [&](double v) {
        if (n < 0) v = l + (v - l) * l / (l - n);
        if (x > 1) v = l + (v - l) * (1 - l) / (x - l);
        return v;
    };
    return {each(c.r), each(c.g), each(c.b)};
}

FormulaRgb formula_set_lum(FormulaRgb c, double l) {
    const double d = l - formula_lum(c);
    return formula_clip({c.r + d, c.g + d, c.b + d});
}

double formula_sat(FormulaRgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

FormulaRgb formula_set_sat(FormulaRgb c, double s) {
    double* v[3] = {&c.r, &c.g, &c.b};
    std::sort(std::begin(v), std::end(v), [](double* a, double* b) { return *a < *b; });
    if (*v[2] > *v[0]) {
        *v[1] = (*v[1] - *v[0]) * s / (*v[2] - *v[0]);
        *v[2] = s;
    } else {
        *v[1] = *v[2] = 0;
    }
    *v[0] = 0;
    return c;
}

double formula_separable(BlendMode mix, double cb, double cs) {
    const auto hard_light = [](double b, double s) { return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1); };
    switch (mix) {
        case BlendMode::Multiply: return cb * cs;
        case BlendMode::Screen: return cb + cs - cb * cs;
        case BlendMode::Overlay: return hard_light(cs, cb);
        case BlendMode::Darken: return std::min(cb, cs);
        case BlendMode::Lighten: return std::max(cb, cs);
        case BlendMode::ColorDodge: return cb == 0 ? 0 : cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs));
        case BlendMode::ColorBurn: return cb >= 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
        case BlendMode::HardLight: return hard_light(cb, cs);
        case BlendMode::SoftLight: {
            if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
            const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
            return cb + (2 * cs - 1) * (d - cb);
        }
        case BlendMode::Difference: return std::abs(cb - cs);
        case BlendMode::Exclusion: return cb + cs - 2 * cb * cs;
        default: return cs;
    }
}

FormulaRgb formula_blend(BlendMode mix, FormulaRgb b, FormulaRgb s) {
    switch (mix) {
        case BlendMode::Hue: return formula_set_lum(formula_set_sat(s, formula_sat(b)), formula_lum(b));
        case BlendMode::Saturation: return formula_set_lum(formula_set_sat(b, formula_sat(s)), formula_lum(b));
        case BlendMode::Color: return formula_set_lum(s, formula_lum(b));
        case BlendMode::Luminosity: return formula_set_lum(b, formula_lum(s));
        default:
            return {formula_separable(mix, b.r, s.r), formula_separable(mix, b.g, s.g), formula_separable(mix, b.b, s.b)};
    }
}

// The pixel the formula gives for a layer pixel `src` at `opacity` over a
// backdrop pixel `dst` (both premultiplied 8-bit).
Px formula_pixel(BlendMode mix, Px src, Px dst, double opacity) {
    const double ab = dst.a / 255.0;
    const double as = src.a / 255.0 * opacity;
    const auto unmultiplied = [](Px p) {
        return p.a == 0 ? FormulaRgb{0, 0, 0} : FormulaRgb{double(p.r) / p.a, double(p.g) / p.a, double(p.b) / p.a};
    };
    const FormulaRgb cb = unmultiplied(dst);
    const FormulaRgb cs = unmultiplied(src);
    const FormulaRgb mixed = formula_blend(mix, cb, cs);
    const auto out = [&](double b, double s, double m) {
        const double shown = (1 - ab) * s + ab * m;
        return static_cast<int>(std::lround(255 * (as * shown + (1 - as) * ab * b)));
    };
    return {out(cb.r, cs.r, mixed.r), out(cb.g, cs.g, mixed.g), out(cb.b, cs.b, mixed.b),
            static_cast<int>(std::lround(255 * (as + ab * (1 - as))))};
}

// Every blend mode at full and partial opacity, over opaque and half
// transparent backdrops, gives the compositing formula's colour within one level.
TEST(RasterLayers, BlendModesAtEveryOpacityFollowTheFormulas) {
    const Rgba colours[][2] = {
        {{0.9f, 0.2f, 0.1f, 1.0f}, {0.1f, 0.5f, 0.8f, 1.0f}},
        {{0.2f, 0.7f, 0.3f, 1.0f}, {0.8f, 0.3f, 0.6f, 1.0f}},
        {{0.5f, 0.45f, 0.4f, 1.0f}, {0.95f, 0.85f, 0.05f, 1.0f}},
        {{0.3f, 0.3f, 0.9f, 1.0f}, {0.6f, 0.1f, 0.2f, 0.8f}},
    };
    Resources resources;
    const auto draw = [&](const std::optional<Rgba>& below, const std::optional<Layer>& layer, const Rgba& paint) {
        RenderContext ctx(2, 1, 0);
        if (below) {
            ctx.set_paint(*below);
            ctx.fill_rect({0, 0, 2, 1});
        }
        if (layer) ctx.push_layer(*layer);
        ctx.set_paint(paint);
        ctx.fill_rect({0, 0, 2, 1});
        if (layer) ctx.pop_layer();
        return testing::rasterise(ctx, resources).at(0, 0);
    };
    int checked = 0;
    for (int m = 0; m < 16; ++m) {
        const BlendMode mix = kModesInPdfOrder[m];
        for (const double opacity : {1.0, 0.7, 0.3}) {
            for (const float backdrop_alpha : {1.0f, 0.5f}) {
                for (const auto& [b, s] : colours) {
                    Rgba backdrop = b;
                    backdrop.a = backdrop_alpha;
                    const Px dst = draw(std::nullopt, std::nullopt, backdrop);
                    const Px src = draw(std::nullopt, std::nullopt, s);
                    Layer layer;
                    layer.mix = mix;
                    layer.opacity = static_cast<float>(opacity);
                    const Px got = draw(backdrop, layer, s);
                    const Px want = formula_pixel(mix, src, dst, opacity);
                    EXPECT_TRUE(testing::near(got, want, 1))
                        << "mode " << m << " at opacity " << opacity << " over alpha " << backdrop_alpha << ": " << got
                        << " not " << want;
                    ++checked;
                }
            }
        }
    }
    EXPECT_EQ(checked, 16 * 3 * 2 * 4);
}

// A destination-in layer keeps what lies below it inside the enclosing layer
// only where it has coverage: everything else in that layer is cleared, but
// nothing outside the enclosing layer is touched.
TEST(RasterLayers, DestinationInClearsOutsideTheMaskWithinItsLayer) {
    RenderContext ctx(30, 10, 0);
    ctx.set_paint(Rgba{0, 1, 0, 1});
    ctx.fill_rect({0, 0, 30, 10});  // backdrop, below the outer layer
    ctx.push_layer({});
    ctx.set_paint(Rgba{1, 0, 0, 1});
    ctx.fill_rect({0, 0, 20, 10});
    Layer mask;
    mask.compose = Compose::DestinationIn;
    ctx.push_layer(mask);
    ctx.set_paint(Rgba{0, 0, 0, 0.5f});
    ctx.fill_rect({5, 0, 10, 10});
    ctx.pop_layer();
    ctx.pop_layer();
    Resources resources;
    const Bitmap out = testing::rasterise(ctx, resources);
    EXPECT_EQ(out.at(2, 5), (Px{0, 255, 0, 255})) << "cleared in the layer, backdrop shows";
    EXPECT_TRUE(testing::near(out.at(7, 5), {128, 127, 0, 255}, 1)) << out.at(7, 5);
    EXPECT_EQ(out.at(15, 5), (Px{0, 255, 0, 255}));
    EXPECT_EQ(out.at(25, 5), (Px{0, 255, 0, 255}));
}

TEST(RasterLayers, DestinationOutRemovesWhereTheLayerCovers) {
    RenderContext ctx(10, 2, 0);
    ctx.set_paint(Rgba{0, 0, 1, 1});
    ctx.fill_rect({0, 0, 10, 2});
    Layer cut;
    cut.compose = Compose::DestinationOut;
    ctx.push_layer(cut);
    ctx.set_paint(Rgba{0, 0, 0, 1});
    ctx.fill_rect({5, 0, 10, 2});
    ctx.pop_layer();
    Resources resources;
    const Bitmap out = testing::rasterise(ctx, resources);
    EXPECT_EQ(out.at(2, 1), (Px{0, 0, 255, 255}));
    EXPECT_EQ(out.at(7, 1), (Px{0, 0, 0, 0}));
}

TEST(RasterLayers, UnbalancedLayersArePoppedByTheFlush) {
    RenderContext ctx(4, 4, 0);
    Layer half;
    half.opacity = 0.5f;
    ctx.push_layer(half);
    ctx.set_paint(Rgba{1, 1, 1, 1});
    ctx.fill_rect({0, 0, 4, 4});
    ctx.pop_layer();
    ctx.pop_layer();  // one pop too many does nothing
    ctx.push_layer(half);
    ctx.fill_rect({0, 0, 2, 4});
    Resources resources;
    const Bitmap out = testing::rasterise(ctx, resources);
    EXPECT_EQ(out.at(3, 1), (Px{128, 128, 128, 128}));
    EXPECT_TRUE(testing::near(out.at(1, 1), {191, 191, 191, 191}, 1)) << out.at(1, 1);
}

// A scene of every kind of drawing: fills, strokes with dashes and joins,
// gradients, nested layers with clips and blend modes, a destination-in mask.
void draw_busy_scene(RenderContext& ctx) {
    for (int i = 0; i < 40; ++i) {
        const double x = (i * 37) % 180;
        const double y = (i * 53) % 110;
        ctx.set_transform(Affine::translate({x, y}) * Affine::rotate(i * 0.3));
        if (i % 3 == 0) {
            ctx.set_paint(LinearGradient{{0, 0}, {30, 10}, {{0, {1, 0.5f, 0, 1}}, {1, {0, 0.2f, 0.9f, 0.6f}}}});
        } else if (i % 3 == 1) {
            ctx.set_paint(RadialGradient{{10, 10}, 0, {10, 10}, 20, {{0, {1, 1, 1, 1}}, {1, {0.3f, 0, 0.5f, 1}}}});
        } else {
            ctx.set_paint(Rgba{0.1f * (i % 10), 0.6f, 0.3f, 0.8f});
        }
        Layer layer;
        layer.mix = kModesInPdfOrder[i % 16];
        layer.opacity = i % 4 == 0 ? 0.6f : 1.0f;
        if (i % 5 == 0) layer.clip = circle_path({15, 15}, 14);
        const Affine here = ctx.transform();
        ctx.set_transform(Affine::identity());
        ctx.push_layer(Layer{std::nullopt, FillRule::NonZero, layer.mix, Compose::SourceOver, layer.opacity, {}});
        ctx.set_transform(here);
        if (layer.clip) {
            Layer clip;
            clip.clip = layer.clip;
            ctx.push_layer(clip);
        }
        ctx.fill_path(circle_path({12, 12}, 9 + i % 7));
        StrokeStyle style;
        style.width = 1 + i % 4;
        style.join = static_cast<LineJoin>(i % 3);
        style.cap = static_cast<LineCap>(i % 3);
        if (i % 2 == 0) style.dashes = {4, 2 + double(i % 3)};
        ctx.stroke_path(velmora_geom::shapes::star(5, 15, 15, 14, 6, i).to_bezpath(), style);
        if (layer.clip) ctx.pop_layer();
        ctx.pop_layer();
    }
    // Open paths: square-capped dashes and round dots crossing many bands.
    for (int i = 0; i < 6; ++i) {
        ctx.set_transform(Affine::translate({10.0 + 30 * i, 5}) * Affine::rotate(0.1 * i));
        StrokeStyle style;
        style.width = 1.5 + i;
        style.cap = i % 2 == 0 ? LineCap::Square : LineCap::Round;
        style.dashes = i % 2 == 0 ? std::vector<double>{5, 3} : std::vector<double>{0, 2 * style.width};
        ctx.set_paint(Rgba{0.2f, 0.1f, 0.7f, 0.9f});
        ctx.stroke_path(BezierPath{velmora_geom::PathEl::move_to({0, 0}), velmora_geom::PathEl::line_to({7, 50}),
                                   velmora_geom::PathEl::curve_to({20, 80}, {-10, 90}, {5, 110})},
                        style);
    }
    ctx.set_transform(Affine::identity());
    ctx.push_layer({});
    ctx.set_paint(Rgba{0, 0, 0, 1});
    ctx.fill_rect({20, 20, 160, 100});
    Layer mask;
    mask.compose = Compose::DestinationIn;
    ctx.push_layer(mask);
    ctx.set_paint(RadialGradient{{90, 60}, 0, {90, 60}, 60, {{0, {0, 0, 0, 1}}, {1, {0, 0, 0, 0}}}});
    ctx.fill_rect({0, 0, 200, 123});
    ctx.pop_layer();
    ctx.pop_layer();
}

// Recordings appended one to another draw as the same drawing recorded in
// one context, and drawing goes on after them with the transform, paint and
// fill rule the appended one ended with; the context appended is left empty.
TEST(RasterRecording, AppendedRecordingsDrawAsOneRecording) {
    const auto shapes = [](RenderContext& ctx, int from, int to) {
        for (int i = from; i < to; ++i) {
            ctx.set_transform(Affine::translate({double((i * 37) % 150), double((i * 53) % 90)}) * Affine::rotate(i * 0.4));
            if (i % 3 == 0) {
                ctx.set_paint(LinearGradient{{0, 0}, {30, 10}, {{0, {1, 0.5f, 0, 1}}, {1, {0, 0.2f, 0.9f, 0.6f}}}});
            } else {
                ctx.set_paint(Rgba{0.1f * (i % 10), 0.6f, 0.3f, 0.8f});
            }
            Layer layer;
            layer.opacity = i % 2 ? 0.7f : 1.0f;
            if (i % 4 == 1) layer.clip = circle_path({15, 15}, 12);
            ctx.push_layer(layer);
            ctx.set_fill_rule(i % 5 == 0 ? FillRule::EvenOdd : FillRule::NonZero);
            ctx.fill_path(circle_path({12, 12}, 9 + i % 7));
            StrokeStyle style;
            style.width = 1 + i % 3;
            if (i % 2 == 0) style.dashes = {4, 2};
            ctx.stroke_path(circle_path({12, 12}, 10), style);
            ctx.pop_layer();
        }
        // Left open: the flush (or the append) closes it.
        ctx.push_layer(Layer{});
    };
    const auto finish = [](RenderContext& ctx) { ctx.fill_rect({0, 0, 14, 11}); };
    Resources resources;
    for (const std::uint16_t workers : {0, 3}) {
        RenderContext whole(181, 133, workers);
        shapes(whole, 0, 9);
        whole.pop_layer();
        shapes(whole, 9, 20);
        whole.pop_layer();
        finish(whole);
        RenderContext first(181, 133, workers);
        RenderContext second(181, 133, workers);
        shapes(first, 0, 9);
        shapes(second, 9, 20);
        first.pop_layer();
        first.append(second);
        finish(first);
        EXPECT_TRUE(second.display_list().ops.empty());
        EXPECT_EQ(first.display_list().ops.size(), whole.display_list().ops.size());
        EXPECT_EQ(testing::rasterise(first, resources).pixels, testing::rasterise(whole, resources).pixels)
            << workers << " workers";
        // What is left of the context appended draws on as a fresh one.
        second.set_transform(Affine::identity());
        second.set_paint(Rgba{1, 0, 0, 1});
        second.fill_rect({0, 0, 5, 5});
        EXPECT_EQ(testing::rasterise(second, resources).at(2, 2), (Px{255, 0, 0, 255}));
    }
}

TEST(RasterBands, WorkersGiveTheSameBytesAsOneThread) {
    Resources resources;
    RenderContext single(200, 123, 0);
    draw_busy_scene(single);
    const Bitmap expected = testing::rasterise(single, resources);
    for (std::uint16_t workers : {1, 4, 7, 200}) {
        RenderContext banded(200, 123, workers);
        draw_busy_scene(banded);
        const Bitmap got = testing::rasterise(banded, resources);
        EXPECT_EQ(got.pixels, expected.pixels) << workers << " workers";
    }
    EXPECT_EQ(resources.worker_threads(), 200u);
}

// A window of a recording is those pixels of the whole drawing, byte for
// byte, wherever it lies across the bands (as its own bands would cut the
// scene's edges elsewhere), with workers or without, with a filter that draws
// in bands of whole tiles; a window past the context is refused.
TEST(RasterBands, AWindowIsThosePixelsOfTheWholeDrawing) {
    Resources resources;
    const velmora_geom::PixelRect windows[] = {
        {0, 0, 200, 123}, {37, 61, 141, 70}, {0, 63, 1, 65}, {150, 100, 200, 123}, {5, 2, 6, 3}, {64, 0, 129, 123}};
    for (const bool blurred : {false, true}) {
        for (const std::uint16_t workers : {0, 3}) {
            RenderContext ctx(200, 123, workers);
            draw_busy_scene(ctx);
            if (blurred) {
                Layer blur;
                blur.filter = BlurFilter{2.5f};
                ctx.push_layer(blur);
                ctx.set_transform(Affine::rotate(0.2));
                ctx.set_paint(Rgba{0.2f, 0.1f, 0.8f, 0.7f});
                ctx.fill_path(circle_path({100, 40}, 30.3));
                ctx.pop_layer();
            }
            ctx.flush();
            const Bitmap whole = testing::rasterise(ctx, resources);
            for (const velmora_geom::PixelRect& w : windows) {
                SCOPED_TRACE(::testing::Message() << "window " << w.x0 << "," << w.y0 << " to " << w.x1 << "," << w.y1
                                                  << ", " << workers << " workers" << (blurred ? ", blurred" : ""));
                std::vector<std::uint8_t> got(std::size_t{4} * w.width() * w.height(), 7);
                ASSERT_TRUE(resources.rasterise_window(ctx, w, got).has_value());
                std::vector<std::uint8_t> expected;
                for (int y = w.y0; y < w.y1; ++y) {
                    const auto row = whole.pixels.begin() + (std::ptrdiff_t{y} * 200 + w.x0) * 4;
                    expected.insert(expected.end(), row, row + std::ptrdiff_t{4} * w.width());
                }
                EXPECT_EQ(got, expected);
            }
        }
    }
    RenderContext ctx(20, 10, 0);
    std::vector<std::uint8_t> some(4 * 4);
    EXPECT_FALSE(resources.rasterise_window(ctx, {18, 0, 22, 1}, some).has_value());
    EXPECT_FALSE(resources.rasterise_window(ctx, {0, 0, 2, 1}, some).has_value()) << "too many bytes";
}

// Random scenes of dashed strokes under rotations and odd scales: every
// worker count gives the bytes of one thread. (Seeds 400, 458, 472, 494 and
// 499 once differed by a few levels where cairo's rounding followed the edges
// of bands cut by the worker count.)
TEST(RasterBands, RandomDashedScenesGiveTheSameBytesAtEveryWorkerCount) {
    Resources resources;
    const auto scene = [](RenderContext& ctx, std::uint32_t seed) {
        std::mt19937 rng(seed);
        const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        const int shapes = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < shapes; ++i) {
            const double scale = uniform(0.5, 3.0);
            ctx.set_transform(Affine::translate({uniform(0, 60), uniform(0, 60)}) * Affine::rotate(rng() % 2 ? uniform(-3.2, 3.2) : 0.0) *
                              Affine::scale(scale));
            ctx.set_paint(Rgba{float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0.5, 1))});
            StrokeStyle style;
            style.width = uniform(0.3, 6.0);
            style.cap = static_cast<LineCap>(rng() % 3);
            style.join = static_cast<LineJoin>(rng() % 3);
            style.dashes = {uniform(0.5, 8.0), uniform(0.5, 6.0)};
            if (rng() % 2) style.dashes.push_back(uniform(0, 3));
            style.dash_offset = uniform(0, 5);
            const Rect box{uniform(0, 20), uniform(0, 20), uniform(25, 60), uniform(25, 60)};
            if (rng() % 3 == 0) {
                ctx.stroke_path(circle_path(box.center(), 0.5 * box.width()), style);
            } else {
                ctx.stroke_path(velmora_geom::shapes::rectangle(box).to_bezpath(), style);
            }
        }
    };
    int compared = 0;
    for (std::uint32_t seed = 381; seed <= 500; ++seed) {
        RenderContext single(97, 89, 0);
        scene(single, seed);
        const Bitmap expected = testing::rasterise(single, resources);
        for (const std::uint16_t workers : {1, 3, 7, 13}) {
            RenderContext banded(97, 89, workers);
            scene(banded, seed);
            const Bitmap got = testing::rasterise(banded, resources);
            std::size_t differ = 0;
            for (std::size_t k = 0; k < got.pixels.size(); ++k) differ += got.pixels[k] != expected.pixels[k];
            EXPECT_EQ(differ, 0u) << "seed " << seed << ", " << workers << " workers";
            ++compared;
        }
    }
    EXPECT_EQ(compared, 480);
}

// Past cairo's largest surface the target is drawn in tiles; the shapes that
// cross a seam look as they do drawn away from it.
// A dashed stroke across many bands gives the bytes of its dashes stroked
// one by one: a band that leaves out the dashes lying above or below it
// loses none that reach into it. (The dashes lie far enough apart that no
// pixel sees two of them, on one straight line: cairo flattens a piece of a
// curve stroked alone a little differently.)
TEST(RasterBands, DashesLeftOutOfABandAreTheOnesItCannotShow) {
    struct Case {
        BezierPath path;
        Affine xf;
        StrokeStyle style;
    };
    StrokeStyle butt{2.0};
    butt.dashes = {6, 6};
    StrokeStyle round{1.5, LineJoin::Round, LineCap::Round};
    round.dashes = {5, 7};
    round.dash_offset = 2;
    StrokeStyle square{3.0, LineJoin::Miter, LineCap::Square};
    square.dashes = {4, 9};
    const auto line = [](Point from, Point to) {
        return BezierPath{velmora_geom::PathEl::move_to(from), velmora_geom::PathEl::line_to(to)};
    };
    const Case cases[] = {
        {line({10, 5}, {50, 395}), Affine::identity(), butt},
        {line({100.3, 2}, {101.1, 398}), Affine::identity(), round},
        {line({20, 20}, {170, 120}), Affine::translate({10, 30}) * Affine::rotate(0.4) * Affine::scale(0.7, 2.9), square},
    };
    Resources resources;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        RenderContext whole(200, 400, 3);
        whole.set_transform(c.xf);
        whole.set_paint(Rgba{0.1f, 0.2f, 0.6f, 1.0f});
        whole.stroke_path(c.path, c.style);
        RenderContext apart(200, 400, 3);
        apart.set_transform(c.xf);
        apart.set_paint(Rgba{0.1f, 0.2f, 0.6f, 1.0f});
        // Measured as the context measures them.
        const auto& m = c.xf.c;
        const double accuracy = 1e-3 / std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
        const std::optional<BezierPath> dashes = dash(c.path, c.style.dashes, c.style.dash_offset, accuracy);
        ASSERT_TRUE(dashes.has_value());
        StrokeStyle solid = c.style;
        solid.dashes.clear();
        solid.dash_offset = 0.0;
        std::size_t pieces = 0;
        BezierPath piece;
        const auto flush = [&] {
            if (!piece.empty()) apart.stroke_path(piece, solid);
            pieces += !piece.empty();
            piece.clear();
        };
        for (const velmora_geom::PathEl& el : *dashes) {
            if (el.kind == velmora_geom::PathEl::Kind::MoveTo) flush();
            piece.push(el);
        }
        flush();
        EXPECT_GE(pieces, 10u) << i;
        const Bitmap a = testing::rasterise(whole, resources);
        const Bitmap b = testing::rasterise(apart, resources);
        std::size_t differ = 0;
        int most = 0;
        std::size_t first = 0;
        for (std::size_t k = 0; k < a.pixels.size(); ++k) {
            if (a.pixels[k] != b.pixels[k] && differ++ == 0) first = k;
            most = std::max(most, std::abs(int(a.pixels[k]) - int(b.pixels[k])));
        }
        EXPECT_EQ(differ, 0u) << "case " << i << " most " << most << " first row " << first / 4 / 200 << " col " << first / 4 % 200;
    }
}

TEST(RasterBands, TargetsWiderThanOneSurfaceAreTiled) {
    const double seam = kTileSide;
    auto scene = [](RenderContext& ctx, double dx) {
        ctx.set_transform(Affine::translate({dx, 0}) * Affine::rotate(0.2));
        ctx.set_paint(LinearGradient{{-20, 0}, {20, 0}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}});
        ctx.fill_path(circle_path({0, 15}, 12.3));
        ctx.set_paint(Rgba{0, 0, 0, 1});
        ctx.stroke_path(velmora_geom::shapes::star(6, 0, 15, 14, 5, 10).to_bezpath(), StrokeStyle{1.5});
    };
    Resources resources;
    RenderContext wide(kTileSide + 40, 30, 2);
    scene(wide, seam);
    const Bitmap tiled = testing::rasterise(wide, resources);
    RenderContext small(80, 30, 0);
    scene(small, 40.0);
    const Bitmap whole = testing::rasterise(small, resources);
    // Cairo cuts the edges that cross a tile's side into two, rounding where
    // they meet it, which moves antialiased edges near the seam by a hundredth
    // of a pixel; a seam drawn twice or left out would show far more.
    double total = 0.0;
    for (std::uint32_t y = 0; y < 30; ++y) {
        for (std::uint32_t x = 0; x < 80; ++x) {
            const Px a = tiled.at(kTileSide - 40 + x, y);
            const Px b = whole.at(x, y);
            ASSERT_TRUE(testing::near(a, b, 12)) << x << ", " << y << ": " << a << " vs " << b;
            total += std::abs(a.a - b.a) + std::abs(a.r - b.r) + std::abs(a.b - b.b);
        }
    }
    EXPECT_LT(total / (30 * 80), 0.5);
}

// An image larger than one surface is painted tile by tile; across the
// seams the picture continues as if drawn whole.
TEST(RasterImages, ImagesLargerThanOneSurfaceAreDrawnInTiles) {
    auto pixmap = std::make_shared<Pixmap>(Pixmap::make(40000, 2).value());
    for (std::size_t x = 0; x < 40000; ++x) {
        for (std::size_t y = 0; y < 2; ++y) {
            std::uint8_t* p = &pixmap->pixels[(y * 40000 + x) * 4];
            p[0] = static_cast<std::uint8_t>(x % 251);
            p[1] = static_cast<std::uint8_t>((x / 251) % 256);
            p[2] = 0;
            p[3] = 255;
        }
    }
    for (double origin : {16384.0 - 20.0, 32768.0 - 20.0}) {
        for (double fraction : {0.0, 0.5}) {
            RenderContext ctx(40, 2, 0);
            ctx.set_paint(ImagePaint{pixmap});
            ctx.set_paint_transform(Affine::translate({-origin + fraction, 0}));
            ctx.fill_rect({0, 0, 40, 2});
            Resources resources;
            const Bitmap out = testing::rasterise(ctx, resources);
            for (std::uint32_t x = 1; x < 40; ++x) {
                const double source = origin + x + 0.5 - fraction;  // image coordinate of the pixel centre
                const auto lo = static_cast<std::size_t>(std::floor(source - 0.5));
                const double w = source - 0.5 - double(lo);
                const double red = (1 - w) * double(lo % 251) + w * double((lo + 1) % 251);
                if ((lo + 1) % 251 == 0) continue;  // the ramp wraps: bilinear mixes far values
                ASSERT_NEAR(out.at(x, 1).r, red, 1.01) << "origin " << origin << " fraction " << fraction << " x " << x;
                ASSERT_EQ(out.at(x, 1).a, 255);
            }
        }
    }
}

// An image moved by whole pixels shows each of its pixels unchanged at its
// new place, in either pixel order, with its edges padded or left clear
// beyond it as its extend says.
TEST(RasterImages, ImagesMovedByWholePixelsShowTheirPixels) {
    const std::vector<std::uint8_t> rgba{200, 10, 0, 255, 0, 0, 100, 100, 1, 2, 3, 4, 40, 30, 20, 50};
    for (const PixelOrder order : {PixelOrder::Rgba, PixelOrder::Native}) {
        auto pixmap = std::make_shared<Pixmap>(Pixmap::make(2, 2).value());
        pixmap->order = order;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint8_t* p = &rgba[4 * i];
            if (order == PixelOrder::Rgba) {
                std::copy(p, p + 4, &pixmap->pixels[4 * i]);
            } else {
                const std::uint32_t word = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 |
                                           std::uint32_t(p[1]) << 8 | p[2];
                std::memcpy(&pixmap->pixels[4 * i], &word, 4);
            }
        }
        for (const Extend extend : {Extend::Pad, Extend::None}) {
            RenderContext ctx(6, 5, 0);
            ctx.set_paint(ImagePaint{pixmap, extend, ImageQuality::Bilinear, 1.0f});
            ctx.set_paint_transform(Affine::translate({2, 1}));
            ctx.fill_rect({1, 0, 6, 5});
            Resources resources;
            const Bitmap out = testing::rasterise(ctx, resources);
            const auto source = [&](int x, int y) {
                const std::uint8_t* p = &rgba[4 * std::size_t(2 * y + x)];
                return Px{p[0], p[1], p[2], p[3]};
            };
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 6; ++x) {
                    const int u = x - 2;
                    const int v = y - 1;
                    Px want{0, 0, 0, 0};
                    if (x >= 1 && (extend == Extend::Pad || (u >= 0 && u < 2 && v >= 0 && v < 2)))
                        want = source(std::clamp(u, 0, 1), std::clamp(v, 0, 1));
                    EXPECT_EQ(out.at(std::uint32_t(x), std::uint32_t(y)), want)
                        << int(order) << " " << int(extend) << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST(RasterImages, ImagePaintOpacityAndPixelOrder) {
    auto pixmap = std::make_shared<Pixmap>(Pixmap::make(2, 1).value());
    pixmap->pixels = {200, 10, 0, 255, 0, 0, 100, 100};
    RenderContext ctx(2, 1, 0);
    ctx.set_paint(ImagePaint{pixmap, Extend::Pad, ImageQuality::Nearest, 0.5f});
    ctx.fill_rect({0, 0, 2, 1});
    Resources resources;
    const Bitmap out = testing::rasterise(ctx, resources);
    EXPECT_EQ(out.at(0, 0), (Px{100, 5, 0, 128}));
    EXPECT_EQ(out.at(1, 0), (Px{0, 0, 50, 50}));
}

}  // namespace
}  // namespace velmora_render::raster

namespace velmora_render::raster {
namespace {

// A stroke's recorded bounds (which cull it from bands and size the layers
// around it) hold every pixel it draws, and reach no further than its joins
// and caps do: sharp miters within the limit, miters cut to bevels, square
// caps, curves with a cusp, a skewed transform.
// A dash pattern that would need more dashes than the rasteriser cuts leaves
// the stroke out with a warning, rather than drawing a solid line; a pattern
// that fits is drawn.
TEST(RasterStrokes, TooManyDashesAreRefusedNotDrawnSolid) {
    struct Case {
        std::vector<double> dashes;
        bool drawn;
    };
    const Case cases[] = {{{0.001, 0.001}, false}, {{1e-5}, false}, {{0.5, 0.5}, true}, {{}, true}};
    for (const Case& c : cases) {
        testing::RenderLog log;
        RenderContext ctx(100, 4, 0);
        ctx.set_paint(Rgba{0, 0, 0, 1});
        StrokeStyle style;
        style.width = 2;
        style.dashes = c.dashes;
        ctx.stroke_path(BezierPath{velmora_geom::PathEl::move_to({0, 2}), velmora_geom::PathEl::line_to({100, 2})}, style);
        Resources resources;
        const Bitmap out = testing::rasterise(ctx, resources);
        int inked = 0;
        for (std::uint32_t x = 0; x < 100; ++x) inked += out.at(x, 2).a > 0;
        EXPECT_EQ(inked > 0, c.drawn) << c.dashes.size();
        if (c.drawn) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                       "a dashed stroke would need more than 100000 dashes: it is not drawn"}));
        }
    }
}

TEST(RasterStrokes, BoundsHoldTheDrawnPixelsAndFollowTheJoins) {
    using velmora_geom::PathEl;
    const BezierPath spike{PathEl::move_to({10, 60}), PathEl::line_to({40, 10}), PathEl::line_to({70, 60})};
    const BezierPath needle{PathEl::move_to({10, 60}), PathEl::line_to({40, 20}), PathEl::line_to({41, 60})};
    const BezierPath cusp{PathEl::move_to({10, 60}), PathEl::curve_to({90, 10}, {-10, 10}, {70, 60})};
    const BezierPath square = velmora_geom::shapes::rectangle({15, 15, 65, 55}).to_bezpath();
    const BezierPath round = circle_path({40, 35}, 22);
    struct Case {
        const char* what;
        const BezierPath* path;
        StrokeStyle style;
        Affine xf;
        double most;  // the widest the bounds may be
    };
    const Case cases[] = {
        {"rectangle, miter", &square, {8, LineJoin::Miter, LineCap::Butt, 10, {}, 0}, Affine::identity(),
         50 + 2 * (4 * std::numbers::sqrt2 + 1) + 0.1},
        {"circle, miter", &round, {8, LineJoin::Miter, LineCap::Butt, 10, {}, 0}, Affine::identity(), 44 + 2 * (4 * std::numbers::sqrt2 + 1) + 0.1},
        {"spike within the limit", &spike, {6, LineJoin::Miter, LineCap::Butt, 10, {}, 0}, Affine::identity(), 200},
        {"needle cut to a bevel", &needle, {6, LineJoin::Miter, LineCap::Butt, 4, {}, 0}, Affine::identity(), 60},
        {"square caps, dashed", &spike, {5, LineJoin::Round, LineCap::Square, 4, {7, 5}, 1}, Affine::identity(), 200},
        {"cusp", &cusp, {7, LineJoin::Miter, LineCap::Round, 6, {}, 0}, Affine::identity(), 200},
        {"round, skewed", &round, {9, LineJoin::Miter, LineCap::Butt, 4, {}, 0},
         Affine::from_coeffs(1.3, 0.2, 0.6, 0.9, -5, 3), 200},
    };
    Resources resources;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderContext ctx(160, 120, 0);
        ctx.set_transform(c.xf);
        ctx.set_paint(Rgba{0, 0, 0, 1});
        ctx.stroke_path(*c.path, c.style);
        ASSERT_EQ(ctx.display_list().ops.size(), 1u);
        const Rect bounds = ctx.display_list().ops[0].bounds;
        const Bitmap out = testing::rasterise(ctx, resources);
        Rect inked = kNoArea;
        for (std::uint32_t y = 0; y < out.height; ++y) {
            for (std::uint32_t x = 0; x < out.width; ++x) {
                if (out.at(x, y).a > 0) inked = inked.union_with({double(x), double(y), x + 1.0, y + 1.0});
            }
        }
        ASSERT_LT(inked.x0, inked.x1);
        EXPECT_LE(bounds.x0, inked.x0);
        EXPECT_LE(bounds.y0, inked.y0);
        EXPECT_GE(bounds.x1, inked.x1);
        EXPECT_GE(bounds.y1, inked.y1);
        EXPECT_LE(bounds.width(), c.most);
    }
}

}  // namespace
}  // namespace velmora_render::raster

namespace velmora_render::raster {
namespace {

// Gradients take at each pixel the colour of the offset at its centre:
// between two stops the straight colours and alpha mixed, then
// premultiplied; beyond the end stops their colours, or nothing without
// padding.
TEST(RasterGradients, ValuesAtPixelCentres) {
    const std::vector<GradientStop> stops{{0.2f, {1, 0, 0, 1}}, {0.7f, {0, 0.5f, 1, 0.5f}}};
    const auto expected = [&](double t, bool pad) -> Px {
        if (!pad && (t < 0.2 || t > 0.7)) return {0, 0, 0, 0};
        const double f = std::clamp((t - 0.2) / 0.5, 0.0, 1.0);
        const double a = 1.0 + (0.5 - 1.0) * f;
        const auto level = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
        return {level((1.0 - f) * a), level(0.5 * f * a), level(f * a), level(a)};
    };
    const Affine slant = Affine::from_coeffs(1.1, 0.3, -0.2, 0.8, 7, -4);
    struct Case {
        const char* what;
        Paint paint;
        Affine paint_xf;
        // The offset at a point of user space.
        std::function<double(Point)> offset;
        bool pad;
    };
    const Case cases[] = {
        {"linear", LinearGradient{{10, 0}, {90, 0}, stops, Extend::Pad}, Affine::identity(),
         [](Point p) { return (p.x - 10.0) / 80.0; }, true},
        {"linear, slanted paint, not padded", LinearGradient{{0, 0}, {60, 30}, stops, Extend::None}, slant,
         [&](Point p) {
             const Point q = slant.inverse()->apply(p);
             return (q.x * 60 + q.y * 30) / (60.0 * 60 + 30 * 30);
         },
         false},
        {"radial", RadialGradient{{50, 40}, 0, {50, 40}, 35, stops, Extend::Pad}, Affine::identity(),
         [](Point p) { return std::hypot(p.x - 50, p.y - 40) / 35.0; }, true},
        {"radial, slanted paint, not padded", RadialGradient{{30, 30}, 0, {30, 30}, 25, stops, Extend::None}, slant,
         [&](Point p) {
             const Point q = slant.inverse()->apply(p);
             return std::hypot(q.x - 30, q.y - 30) / 25.0;
         },
         false},
    };
    Resources resources;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::uint16_t workers : {0, 3}) {
            RenderContext ctx(100, 80, workers);
            ctx.set_paint(c.paint);
            ctx.set_paint_transform(c.paint_xf);
            ctx.fill_rect({0, 0, 100, 80});
            const Bitmap out = testing::rasterise(ctx, resources);
            int worst = 0;
            for (std::uint32_t y = 0; y < 80; ++y) {
                for (std::uint32_t x = 0; x < 100; ++x) {
                    const double t = c.offset({x + 0.5, y + 0.5});
                    // Pixels on a ramp's step or an end are allowed either side.
                    const Px want = expected(t, c.pad);
                    const Px got = out.at(x, y);
                    int diff = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g),
                                         std::abs(got.b - want.b), std::abs(got.a - want.a)});
                    if (!c.pad && std::min(std::abs(t - 0.2), std::abs(t - 0.7)) < 0.01) diff = 0;
                    worst = std::max(worst, diff);
                }
            }
            EXPECT_LE(worst, 2) << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace velmora_render::raster

namespace velmora_render::raster {
namespace {

// A drawing that starts with an opaque rectangle over the whole bitmap (a
// page's background) gives the same bytes as one that does not start with
// it (the bitmap cleared first), with and without workers; a translucent or
// partial first rectangle too.
TEST(RasterBands, OpaqueBackgroundFirstGivesTheSameBytes) {
    struct Case {
        const char* what;
        Rgba colour;
        Rect rect;
    };
    const Case cases[] = {
        {"opaque, whole", {0.8f, 0.3f, 0.55f, 1.0f}, {0, 0, 200, 123}},
        {"opaque, beyond the bitmap", {0.2f, 0.9f, 0.1f, 1.0f}, {-5, -5, 300, 200}},
        {"opaque, part", {0.2f, 0.9f, 0.1f, 1.0f}, {0, 0, 200, 100}},
        {"translucent, whole", {0.2f, 0.9f, 0.1f, 0.5f}, {0, 0, 200, 123}},
    };
    Resources resources;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::uint16_t workers : {0, 4}) {
            Bitmap drawn[2];
            for (const bool first : {true, false}) {
                RenderContext ctx(200, 123, workers);
                if (!first) {
                    // Nothing visible, but the rectangle is no longer first.
                    ctx.set_paint(Rgba{0, 0, 0, 0});
                    ctx.fill_rect({1, 1, 2, 2});
                }
                ctx.set_paint(c.colour);
                ctx.fill_rect(c.rect);
                draw_busy_scene(ctx);
                drawn[first ? 0 : 1] = testing::rasterise(ctx, resources);
            }
            EXPECT_EQ(drawn[0].pixels, drawn[1].pixels) << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace velmora_render::raster

namespace velmora_render::raster {
namespace {

// Doubles drawn uniformly from a generator of a given seed.
struct Uniform {
    std::mt19937 rng;
    double operator()(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
};

// A bitmap whose rows fall into three bands.
constexpr std::uint16_t kBandsWidth = 151;
constexpr std::uint16_t kBandsHeight = 2 * kBandRows + 29;

// A gradient fill gives, band by band, the bytes of cairo filling the path
// with the gradient's values over the whole box that the fill may touch in
// the band: over a backdrop, for shapes of curves and of lines (upright
// rectangles among them) at many sub-pixel places, linear and radial
// gradients, padded or not, with translucent stops, and with workers.
TEST(RasterGradients, FillsGiveTheBytesOfCairoFillingWithTheGradientsValues) {
    Resources resources;
    std::size_t compared = 0;
    for (std::uint32_t seed = 0; seed < 48; ++seed) {
        Uniform uniform{std::mt19937(seed)};
        const Point at{uniform(20, 130), uniform(20, 150)};
        const double w = uniform(4, 70);
        const double h = uniform(4, 90);
        BezierPath shape;
        switch (seed % 4) {
            case 0:
                shape = velmora_geom::shapes::ellipse({-w, -h, w, h}).to_bezpath();
                break;
            case 1:  // upright: cairo fills it as boxes
                shape = velmora_geom::shapes::rectangle({-w, -h, w, h}).to_bezpath();
                break;
            case 2:
                shape = velmora_geom::shapes::rectangle({-w, -h, w, h}).to_bezpath();
                break;
            default:
                shape.move_to({-w, 0});
                shape.curve_to({-w, -h}, {w, -h * 1.5}, {w, 0});
                shape.curve_to({w * 0.5, h}, {0, -h * 0.2}, {-w * 0.7, h});
                shape.close_path();
                break;
        }
        const double turn = seed % 4 == 1 ? 0.0 : uniform(-3, 3);
        const Affine place = Affine::translate(at) * Affine::rotate(turn);
        const auto colour = [&] {
            return Rgba{float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0.3, 1))};
        };
        const std::vector<GradientStop> stops{{float(uniform(0, 0.4)), colour()}, {float(uniform(0.6, 1)), colour()}};
        const Extend extend = seed % 3 == 0 ? Extend::None : Extend::Pad;
        const Paint paint = seed % 2 ? Paint{LinearGradient{{-w, 0}, {w, h}, stops, extend}}
                                     : Paint{RadialGradient{{0, 0}, 0, {0, 0}, std::max(w, h), stops, extend}};
        const Rgba backdrop{0.3f, 0.5f, 0.7f, seed % 5 == 0 ? 1.0f : 0.6f};
        const auto record = [&](RenderContext& ctx, bool fill) {
            ctx.set_paint(backdrop);
            ctx.fill_rect({0, 0, double(kBandsWidth), double(kBandsHeight)});
            if (!fill) return;
            ctx.set_transform(place);
            ctx.set_paint(paint);
            ctx.set_paint_transform(Affine::identity());
            ctx.fill_path(shape);
        };
        // What lies under the fill, in cairo's native words.
        RenderContext under(kBandsWidth, kBandsHeight, 0);
        record(under, false);
        const Bitmap below = testing::rasterise(under, resources);
        std::vector<std::uint32_t> theirs(std::size_t{kBandsWidth} * kBandsHeight);
        for (std::uint32_t y = 0; y < kBandsHeight; ++y) {
            for (std::uint32_t x = 0; x < kBandsWidth; ++x) {
                const Px p = below.at(x, y);
                theirs[std::size_t{y} * kBandsWidth + x] = std::uint32_t(p.a) << 24 | std::uint32_t(p.r) << 16 |
                                                      std::uint32_t(p.g) << 8 | std::uint32_t(p.b);
            }
        }
        RenderContext recorded(kBandsWidth, kBandsHeight, 0);
        record(recorded, true);
        recorded.flush();
        const DisplayList& list = recorded.display_list();
        ASSERT_EQ(list.ops.size(), 2u);
        const Op& op = list.ops[1];
        const std::shared_ptr<const GradientRamp> ramp = ramp_of(list.paints[op.paint]);
        ASSERT_NE(ramp, nullptr);
        for (std::uint32_t y0 = 0; y0 < kBandsHeight; y0 += kBandRows) {
            const std::uint32_t y1 = std::min<std::uint32_t>(kBandsHeight, y0 + kBandRows);
            const Rect seen = intersection(op.bounds, Rect{0, double(y0), double(kBandsWidth), double(y1)});
            const int x0 = int(std::floor(seen.x0));
            const int top = int(std::floor(seen.y0));
            const int bw = int(std::ceil(seen.x1)) - x0;
            const int bh = int(std::ceil(seen.y1)) - top;
            if (bw <= 0 || bh <= 0) continue;
            std::vector<std::uint32_t> values(std::size_t(bw) * bh);
            ASSERT_TRUE(fill_gradient(list.paints[op.paint], *ramp, op.paint_inverse, x0, top, bw, bh, values.data()));
            cairo_surface_t* band = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(theirs.data() + std::size_t{y0} * kBandsWidth), CAIRO_FORMAT_ARGB32,
                kBandsWidth, int(y1 - y0), 4 * kBandsWidth);
            cairo_surface_set_device_offset(band, 0, -double(y0));
            cairo_t* cr = cairo_create(band);
            cairo_surface_t* image = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(values.data()), CAIRO_FORMAT_ARGB32, bw, bh, 4 * bw);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
            cairo_matrix_t shift;
            cairo_matrix_init_translate(&shift, -double(x0), -double(top));
            cairo_pattern_set_matrix(pattern, &shift);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            cairo_set_source(cr, pattern);
            append_path(cr, cairo_path_of(list.paths[op.path]));
            cairo_fill(cr);
            cairo_destroy(cr);
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(image);
            cairo_surface_destroy(band);
        }
        for (const std::uint16_t workers : {0, 3}) {
            RenderContext ctx(kBandsWidth, kBandsHeight, workers);
            record(ctx, true);
            const Bitmap ours = testing::rasterise(ctx, resources);
            std::size_t differ = 0;
            for (std::uint32_t y = 0; y < kBandsHeight; ++y) {
                for (std::uint32_t x = 0; x < kBandsWidth; ++x) {
                    const std::uint32_t t = theirs[std::size_t{y} * kBandsWidth + x];
                    const Px want{int(t >> 16 & 0xff), int(t >> 8 & 0xff), int(t & 0xff), int(t >> 24)};
                    differ += ours.at(x, y) != want;
                    compared += ours.at(x, y) != below.at(x, y);
                }
            }
            EXPECT_EQ(differ, 0u) << "seed " << seed << ", " << workers << " workers";
        }
    }
    // The fills drew something to compare.
    EXPECT_GT(compared, 10'000u);
}

// A layer that cuts out by one opaque fill (what an outside stroke draws)
// gives the bytes of the same layer holding a further fill that draws
// nothing, at many sub-pixel places, across bands, with workers.
TEST(RasterLayers, CutOutByOneOpaqueFillGivesTheBytesOfTheLayer) {
    Resources resources;
    std::size_t cut = 0;
    for (std::uint32_t seed = 0; seed < 24; ++seed) {
        Uniform uniform{std::mt19937(seed)};
        const double w = uniform(3, 60);
        const double h = uniform(3, 80);
        const BezierPath shape = seed % 2 ? velmora_geom::shapes::ellipse({-w, -h, w, h}).to_bezpath()
                                          : velmora_geom::shapes::rectangle({-w, -h, w, h}).to_bezpath();
        const Affine place = Affine::translate({uniform(10, 130), uniform(10, 140)}) *
                             Affine::rotate(seed % 4 == 0 ? 0.0 : uniform(-3, 3));
        StrokeStyle style;
        style.width = uniform(1, 12);
        const Rgba ink{float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0.3, 1))};
        const auto draw = [&](std::uint16_t workers, bool nothing_more) {
            RenderContext ctx(kBandsWidth, kBandsHeight, workers);
            ctx.set_paint(Rgba{0.9f, 0.8f, 0.2f, 0.7f});
            ctx.fill_rect({0, 0, double(kBandsWidth), double(kBandsHeight)});
            ctx.set_transform(place);
            ctx.push_layer({});
            ctx.set_paint(ink);
            ctx.stroke_path(shape, style);
            Layer out;
            out.compose = Compose::DestinationOut;
            ctx.push_layer(out);
            if (nothing_more) {
                ctx.set_paint(Rgba{0, 0, 0, 0});
                ctx.fill_rect({-1, -1, 1, 1});
            }
            ctx.set_paint(Rgba{float(uniform(0, 1)), 0.5f, 0.5f, 1.0f});
            ctx.fill_path(shape);
            ctx.pop_layer();
            ctx.pop_layer();
            return testing::rasterise(ctx, resources);
        };
        const Bitmap whole = draw(0, true);
        for (const std::uint16_t workers : {0, 3}) {
            const Bitmap ours = draw(workers, false);
            EXPECT_EQ(ours.pixels, whole.pixels) << "seed " << seed << ", " << workers << " workers";
        }
        // The cut showed: the stroke's inner half is gone.
        for (std::uint32_t y = 0; y < kBandsHeight; ++y)
            for (std::uint32_t x = 0; x < kBandsWidth; ++x) cut += whole.at(x, y) == whole.at(0, 0) ? 0 : 1;
    }
    EXPECT_GT(cut, 1'000u);
}

// An item's fill whose coverage its aligned stroke takes again (the clip of
// an inside stroke, the cut of an outside one) gives the bytes of the same
// item drawn with ops between the fill and its stroke that draw nothing, so
// that each coverage is drawn anew: for shapes of curves and of lines
// (upright rectangles among them) at many sub-pixel places, opaque and
// translucent colours and gradients, over opaque and translucent backdrops,
// with the stroke inside a smaller clip (its layer then smaller than the
// fill's box), across bands, with workers.
TEST(RasterLayers, CoverageTakenAgainFromAnItemsFillGivesTheBytesOfDrawingItAnew) {
    std::size_t stroked = 0;
    Resources resources;
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        Uniform uniform{std::mt19937(seed)};
        const Point half{uniform(3, 60), uniform(3, 70)};
        const double w = half.x;
        const double h = half.y;
        // An ellipse, a rectangle (upright when not turned: cairo fills it as
        // boxes), or a closed shape of curves and a line.
        const Rect box{-w, -h, w, h};
        BezierPath shape = seed % 4 == 0 ? velmora_geom::shapes::ellipse(box).to_bezpath()
                                         : velmora_geom::shapes::rectangle(box).to_bezpath();
        if (seed % 4 == 3) {
            shape = BezierPath{};
            shape.move_to({-w, -h});
            shape.curve_to({0, -h * 2}, {w, -h}, {w, 0});
            shape.quad_to({w, h}, {0, h});
            shape.line_to({-w * 0.8, h * 0.3});
            shape.close_path();
        }
        const Affine place = Affine::translate({uniform(10, 140), uniform(10, 150)}) *
                             Affine::rotate(seed % 4 == 1 ? 0.0 : uniform(-3, 3));
        const Rgba colour{float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0, 1)),
                          seed % 5 == 4 ? float(uniform(0.2, 0.9)) : 1.0f};
        const Paint paint = seed % 5 == 3 ? Paint{LinearGradient{{-w, 0}, {w, h}, {{0.0f, colour}, {1.0f, Rgba{}}}, Extend::Pad}}
                                          : Paint{colour};
        const bool inside = seed % 2 == 0;
        StrokeStyle style;
        style.width = uniform(1, 14);
        const Rgba ink{float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0.4, 1))};
        const Rgba backdrop{0.2f, 0.6f, 0.4f, seed % 3 == 0 ? 1.0f : 0.5f};
        const bool within = seed % 3 == 2;
        Layer part;
        part.clip = velmora_geom::shapes::rectangle({-w * 0.6, -h * 0.5, w * 0.7, h * 0.4}).to_bezpath();
        const auto draw = [&](std::uint16_t workers, bool anew) {
            RenderContext ctx(kBandsWidth, kBandsHeight, workers);
            ctx.set_paint(backdrop);
            ctx.fill_rect({0, 0, double(kBandsWidth), double(kBandsHeight)});
            ctx.set_transform(place);
            ctx.set_paint(paint);
            ctx.set_paint_transform(Affine::identity());
            ctx.fill_path(shape);
            if (anew) {
                ctx.set_transform(Affine::identity());
                ctx.set_paint(Rgba{0, 0, 0, 0});
                for (int i = 0; i < 5; ++i) ctx.fill_rect({0, 0, 1, 1});
                ctx.set_transform(place);
            }
            ctx.set_paint(ink);
            if (within) ctx.push_layer(part);
            // Inside: the stroke clipped to the shape; outside: cut by it.
            Layer clipped;
            clipped.clip = shape;
            ctx.push_layer(inside ? clipped : Layer{});
            ctx.stroke_path(shape, style);
            if (!inside) {
                Layer out;
                out.compose = Compose::DestinationOut;
                ctx.push_layer(out);
                ctx.set_paint(Rgba{0, 0, 0, 1});
                ctx.fill_path(shape);
                ctx.pop_layer();
            }
            ctx.pop_layer();
            if (within) ctx.pop_layer();
            return testing::rasterise(ctx, resources);
        };
        const Bitmap anew = draw(0, true);
        EXPECT_EQ(draw(0, false).pixels, anew.pixels) << "seed " << seed;
        EXPECT_EQ(draw(3, false).pixels, anew.pixels) << "seed " << seed << ", 3 workers";
        for (std::size_t i = 0; i < anew.pixels.size(); i += 4)
            stroked += std::memcmp(&anew.pixels[i], anew.pixels.data(), 4) != 0 ? 1 : 0;
    }
    // The items drew something to compare.
    EXPECT_GT(stroked, 10'000u);
}

}  // namespace
}  // namespace velmora_render::raster
