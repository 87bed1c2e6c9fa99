#include "render/glyphs.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

#include "base/threads.hpp"
#include "fonts/color_bitmap.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"
#include "render/log.hpp"
#include "render/raster/context.hpp"
#include "render/raster/resources.hpp"
#include "render/text.hpp"

namespace velmora_render::glyphs {

namespace {

using velmora_geom::Affine;
using velmora_fonts::fontdb::FontFace;

raster::Rgba unpack_color(std::uint32_t color) {
    return {static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
            static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 24) & 0xFF) / 255.0f};
}

// The vertical origin that centres the band between ascender and descender
// in a box of `height` pixels from `top`.
double centred_baseline(const FontFace& face, double top, double height, double s) {
    return top + height / 2.0 + (face.ascent - std::abs(face.descent)) * s / 2.0;
}

// Rasterises the recording into a new bitmap of the context's size; an empty
// one (0 × 0) when the pixels cannot be had.
Rendered finish(raster::RenderContext& ctx) {
    ctx.flush();
    Rendered out;
    try {
        out.pixels.assign(std::size_t{4} * ctx.width() * ctx.height(), 0);
    } catch (const std::bad_alloc&) {
        log::error(fmt::format("glyph preview: no memory for a {}×{} bitmap", ctx.width(), ctx.height()));
        return {};
    }
    raster::Resources resources;
    if (auto done = ctx.rasterise(resources, out.pixels); !done) {
        log::error(fmt::format("glyph preview: {}", done.error().text()));
        return {};
    }
    out.width = ctx.width();
    out.height = ctx.height();
    return out;
}

// Threads besides the caller's that rasterise a grid of this height: a tall
// grid is cut into bands drawn on a few pool threads (the bytes are those of
// one thread), a short one is not worth starting them for.
std::uint16_t grid_band_workers(std::uint32_t height) {
    if (height < 4 * raster::kBandRows) return 0;
    const unsigned hardware = base::usable_cores();
    return static_cast<std::uint16_t>(std::min(3U, hardware > 1 ? hardware - 1 : 0U));
}

// Glyph `glyph` of `face` at scale `s` from its origin (x, y): its outline in `paint`, or for a glyph of a
// colour face that has none (an emoji) its picture in its own colours.
void fill_glyph(raster::RenderContext& ctx, velmora_fonts::fontdb::FontDb& db, const FontFace& face,
                std::uint32_t glyph, double s, double x, double y, const raster::Rgba& paint) {
    const Affine place = Affine::from_coeffs(s, 0.0, 0.0, s, x, y);
    if (const velmora_fonts::fontdb::OutlinePtr outline = db.outline(face, glyph); outline && !outline->empty()) {
        ctx.set_transform(place);
        ctx.fill_path(*outline);
        return;
    }
    if (!velmora_fonts::fontdb::has_color_bitmaps(face)) return;
    const velmora_fonts::fontdb::ColorBitmapPtr bitmap = velmora_fonts::fontdb::color_bitmap(face, glyph);
    if (!bitmap) return;
    text::ColorGlyph picture{text::color_glyph_pixmap(*bitmap), {bitmap->x0, bitmap->y0, bitmap->x1, bitmap->y1}, place};
    if (!picture.pixmap) return;
    text::paint_color_glyph(ctx, picture, Affine::identity());
    ctx.set_paint(paint);
}

}  // namespace

Rendered glyph_grid(const velmora_fonts::fontdb::ScopedFonts& fonts, std::string_view family, std::string_view style,
                    std::span<const std::uint32_t> code_points, std::uint32_t columns, std::uint32_t cell,
                    std::uint32_t color) {
    const std::uint64_t c = std::max<std::uint32_t>(columns, 1);
    const std::uint64_t n = code_points.size();
    const std::uint64_t rows = std::max<std::uint64_t>((n + c - 1) / c, 1);
    const auto side = [](std::uint64_t v) { return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(v, 1, kMaxGridSide)); };
    const std::uint16_t width = side(std::uint64_t{cell} * c);
    const std::uint16_t height = side(std::uint64_t{cell} * rows);
    raster::RenderContext ctx(width, height, grid_band_workers(height));
    const raster::Rgba paint = unpack_color(color);
    ctx.set_paint(paint);

    const velmora_fonts::fontdb::FacePtr face = fonts.face(family, style);
    velmora_fonts::fontdb::FontDb& db = fonts.db();
    const double size = cell;
    const double s = kGridEm * size / std::max(face->units_per_em, 1.0);
    for (std::uint64_t i = 0; i < n; ++i) {
        const double col = static_cast<double>(i % c);
        const double row = static_cast<double>(i / c);
        // Cells wholly outside the bitmap draw nothing.
        if (col * size >= width || row * size >= height) continue;
        const std::uint32_t g = face->glyph_for(static_cast<char32_t>(code_points[i]));
        if (g == 0) continue;
        const double x = (size - face->advance(g) * s) / 2.0 + size * col;
        fill_glyph(ctx, db, *face, g, s, x, centred_baseline(*face, size * row, size, s), paint);
    }
    return finish(ctx);
}

Rendered text_line(const velmora_fonts::fontdb::ScopedFonts& fonts, std::string_view family, std::string_view style,
                   std::string_view text, std::uint32_t size, std::uint32_t color) {
    const velmora_fonts::fontdb::FacePtr face = fonts.face(family, style);
    velmora_fonts::fontdb::FontDb& db = fonts.db();
    const std::vector<velmora_fonts::ShapedGlyph> shaped =
        velmora_fonts::shape_with_context(*face, text, {}, velmora_fonts::identity_map, {});
    const double s = kLineEm * static_cast<double>(size) / std::max(face->units_per_em, 1.0);
    double run = 0.0;
    for (const auto& g : shaped) run += g.x_advance * s;
    const double wanted = std::ceil(run) + 2.0;
    const auto width = static_cast<std::uint16_t>(
        std::isfinite(wanted) ? std::clamp(wanted, 1.0, static_cast<double>(kMaxLineWidth)) : 1.0);
    const auto height = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(size, 1, kMaxLineHeight));
    raster::RenderContext ctx(width, height, 0);
    const raster::Rgba paint = unpack_color(color);
    ctx.set_paint(paint);

    // A face without a missing-glyph outline of its own leaves those glyphs
    // blank rather than showing the database's stand-in box.
    const bool any_missing = std::any_of(shaped.begin(), shaped.end(), [](const auto& g) { return g.glyph_id == 0; });
    const bool blank_missing = any_missing && velmora_fonts::fontdb::FontDb::missing_box(*face).has_value();
    const double baseline = centred_baseline(*face, 0.0, height, s);
    double pen = 1.0;
    for (const auto& g : shaped) {
        if (pen >= width) break;  // the rest lies beyond the right edge
        if (!(g.glyph_id == 0 && blank_missing))
            fill_glyph(ctx, db, *face, g.glyph_id, s, pen + g.x_offset * s, baseline - g.y_offset * s, paint);
        pen += g.x_advance * s;
    }
    return finish(ctx);
}

}  // namespace velmora_render::glyphs
