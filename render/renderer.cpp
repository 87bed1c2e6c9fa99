/*
 * Turns placed spreads, or one page, into a premultiplied bitmap. render first asks blendspace for
 * a kept answer and otherwise calls draw, render_window goes straight to draw with its window, and
 * render_page works out a size and a view and hands them to render. draw checks the size, records
 * the visible spreads into a context, finishes the deferred effects and then rasterises into the
 * output pixels. A result of width 0 stands for a refusal or a lack of memory. The context, glyph
 * outlines and spare pixels outlive a call, while composed stories are cleared around each
 * drawing.
 */
#include "render/renderer.hpp"

#include <chrono>
#include <cmath>
#include <new>
#include <fmt/format.h>

#include "render/blendspace.hpp"
#include "render/display_state.hpp"
#include "render/log.hpp"

namespace velmora_render {

namespace {

using velmora_geom::Affine;
using velmora_geom::Rect;

// Microseconds since the Unix epoch; 0 before it.
std::uint64_t clock_us() {
    const auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    return since.count() > 0 ? static_cast<std::uint64_t>(since.count()) : 0;
}

// The system clock can be set back between two readings; the unsigned difference would then wrap
// to a huge duration, so such a span counts as 0.
std::uint64_t since(std::uint64_t start) {
    const std::uint64_t now = clock_us();
    return now > start ? now - start : 0;
}

// The upper limit of 65,024 fits 16 bits, which lets draw narrow both sides for the context
// without loss.
std::uint32_t clamp_side(std::uint32_t side) { return std::clamp<std::uint32_t>(side, 1, kMaxBitmapSide); }

// These two settings live outside the renderer and keep what the last call stored, so they have to
// be set again before anything is drawn with other options.
void set_display_state(const RenderOptions& options) {
    SEPARATION = {options.separations, options.plate};
    RICH_BLACK = options.rich_black;
}

// round(x) with halves away from zero, at least 1, at most 2^32 − 1; a
// length that is not a number counts as 1.
std::uint32_t pixel_length(double x) {
    const double r = std::round(x);
    // The negated test also catches NaN, which r < 1.0 would let through to a cast that is
    // undefined for it. So 0.4 gives 1 and 2.5 gives 3.
    if (!(r >= 1.0)) return 1;
    if (r >= 4'294'967'295.0) return 4'294'967'295u;
    return static_cast<std::uint32_t>(r);
}

}  // namespace

Renderer::Renderer() : threads(default_threads()) {}

void Renderer::release_kept() {
    // Swapping with an empty temporary frees the storage, which clear alone would keep as
    // capacity.
    std::vector<std::uint8_t>().swap(spare_pixels_);
    blend_view.reset();
    deferred_effects_.clear();
    std::vector<std::shared_ptr<raster::Pixmap>>().swap(drawn_effects_);
    context_.reset();
    std::vector<raster::RenderContext>().swap(part_contexts_);
    stories_.clear();
    resources_.release_kept();
    glyphs.release_all();
}

Rendered Renderer::render(const velmora_doc::Document& document, Compositions& cache, std::span<const Placed> placed,
                          std::uint32_t width, std::uint32_t height, const Affine& view, const RenderOptions& options) {
    const std::uint64_t t0 = clock_us();
    set_display_state(options);
    if (std::optional<Rendered> kept =
            blendspace::answer_from_view(*this, document, placed, width, height, view, options, t0)) {
        return std::move(*kept);
    }
    Rendered out = draw(document, cache, placed, width, height, view, options, std::nullopt, t0);
    // draw has already set elapsed_us here, and an empty result must not be kept as a view.
    if (out.width == 0) return out;
    blendspace::keep_view(*this, document, placed, view, options, out);
    // Replaces the figure draw left, so that the time also covers the lookup before it and the
    // keeping after it.
    elapsed_us = since(t0);
    return out;
}

Rendered Renderer::render_window(const velmora_doc::Document& document, Compositions& cache,
                                 std::span<const Placed> placed, std::uint32_t width, std::uint32_t height,
                                 const Affine& view, const RenderOptions& options,
                                 const velmora_geom::PixelRect& window) {
    const std::uint64_t t0 = clock_us();
    const auto w = static_cast<int>(clamp_side(width));
    const auto h = static_cast<int>(clamp_side(height));
    // The window is held against the sides after cutting: for a width of 70,000, x1 may be at most
    // 65,024. Refusing here leaves the counters of the last render as they were.
    if (window.empty() || window.x0 < 0 || window.y0 < 0 || window.x1 > w || window.y1 > h) {
        log::warn(fmt::format("render of pixels {},{} to {},{} lies outside the {}×{} bitmap", window.x0, window.y0,
                              window.x1, window.y1, w, h));
        return {};
    }
    set_display_state(options);
    Rendered out = draw(document, cache, placed, width, height, view, options, window, t0);
    elapsed_us = since(t0);
    return out;
}

Rendered Renderer::draw(const velmora_doc::Document& document, Compositions& cache, std::span<const Placed> placed,
                        std::uint32_t width, std::uint32_t height, const Affine& view, const RenderOptions& options,
                        const std::optional<velmora_geom::PixelRect>& window, std::uint64_t t0) {
    blend_space_used = false;
    const std::uint64_t t1 = clock_us();
    const std::uint32_t w = clamp_side(width);
    const std::uint32_t h = clamp_side(height);
    items_drawn = 0;
    glyphs_drawn = 0;
    elapsed_us = 0;
    stories_.clear();
    deferred_effects_.clear();
    chunk_facts_.next_render();
    if (std::uint64_t{w} * h > kMaxBitmapPixels) {
        // Each side alone may be allowed while both together ask for up to
        // 17 GB: refused before anything is allocated.
        log::warn(fmt::format("render of {}×{} pixels would be more than {} pixels: too large to render", w, h,
                              kMaxBitmapPixels));
        elapsed_us = since(t0);
        return {};
    }

    // `threads` is a public field and may change between renders, so the worker count decides
    // about reuse just as the size does.
    if (!context_ || context_->width() != w || context_->height() != h || context_->workers() != threads) {
        context_.reset();
        context_.emplace(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), threads);
    } else {
        context_->reset();
    }
    raster::RenderContext& ctx = *context_;
    set_display_state(options);
    ++glyphs.tick;
    glyphs.drop_unheld();

    if (options.fill_background) {
        ctx.set_transform(Affine::identity());
        ctx.set_paint(raster::Rgba{options.background[0] / 255.0f, options.background[1] / 255.0f,
                                   options.background[2] / 255.0f, options.background[3] / 255.0f});
        ctx.fill_rect({0.0, 0.0, double(w), double(h)});
    }

    // A window draws what reaches its pixels: the same recording of those
    // items as the whole bitmap's, in the bitmap's own device space.
    const Rect drawn = window ? Rect{double(window->x0), double(window->y0), double(window->x1), double(window->y1)}
                              : Rect{0.0, 0.0, double(w), double(h)};
    // A view without an inverse skips every spread below; the result is then a bitmap of full size
    // with at most the background on it.
    const std::optional<Affine> to_canvas = view.inverse();
    // The root of the determinant is the mean scale of the view: a scale of 2 both ways has
    // determinant 4 and gives 0.5. The floor keeps a degenerate view from dividing by zero.
    const double pixel = 1.0 / std::max(std::sqrt(std::abs(view.determinant())), 1e-12);
    const DocView doc = doc_view(document);
    for (const Placed& p : placed) {
        const velmora_doc::page::Spread* spread = document.spread(p.spread);
        if (spread == nullptr || !to_canvas) continue;
        const std::optional<Affine> to_spread = p.xf.inverse();
        if (!to_spread) continue;
        // Device to canvas to spread, taking a bounding box at each step. Under rotation the clip
        // is therefore larger than what is visible, never smaller.
        const Rect visible = to_canvas->transform_rect_bbox(drawn);
        const Rect clip = to_spread->transform_rect_bbox(visible);
        const Rect pages = spread->bounds();
        const double m = kSpreadCullMargin;
        // With pages from x 0 to 600, a clip starting at 2599 still draws the spread and one
        // starting at 2600 does not.
        if (!(pages.x0 - m < clip.x1 && pages.x1 + m > clip.x0 && -m < clip.y1 && pages.y1 + m > clip.y0)) continue;
        DrawPass pass;
        pass.document = &document;
        pass.doc = doc;
        pass.cache = &cache;
        pass.options = &options;
        // The placement applies first, then the view.
        pass.xf = view * p.xf;
        pass.clip = clip;
        pass.pixel = pixel;
        pass.threaded = ctx.workers() > 0;
        draw_spread(ctx, pass, p.spread);
    }

    ctx.flush();
    // The recording already refers to the pixmaps of deferred effects, so they must be filled
    // before rasterising reads them.
    finish_effects();
    Rendered out;
    const std::uint32_t out_w = window ? static_cast<std::uint32_t>(window->width()) : w;
    const std::uint32_t out_h = window ? static_cast<std::uint32_t>(window->height()) : h;
    // Pixels given back of this size are drawn over as they are (the drawing
    // replaces every byte); any others are let go of.
    const std::size_t bytes = std::size_t{4} * out_w * out_h;
    if (spare_pixels_.size() == bytes) out.pixels = std::move(spare_pixels_);
    // Frees pixels of another size before the new bitmap is allocated, so both are not held at
    // once; after a match there is nothing left to free.
    std::vector<std::uint8_t>().swap(spare_pixels_);
    try {
        if (out.pixels.size() != bytes) out.pixels.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        log::error(fmt::format("render: no memory for a {}×{} bitmap", out_w, out_h));
        stories_.clear();
        elapsed_us = since(t0);
        return {};
    }
    out.width = out_w;
    out.height = out_h;
    tile_bands = raster::band_rows_of(ctx) != raster::kBandRows;
    const auto done = window ? resources_.rasterise_window(ctx, *window, out.pixels) : ctx.rasterise(resources_, out.pixels);
    // A rasteriser error is only logged: the bitmap still goes back at its full size, unlike the
    // refusals above.
    if (!done) log::error(fmt::format("render: {}", done.error().text()));
    blendspace::round_trip(document, placed, view, options, out, window);
    stories_.clear();
    // Counts from t1, but both callers overwrite it with the time from their own start; the early
    // returns use t0 because render passes those on unchanged.
    elapsed_us = since(t1);
    return out;
}

std::optional<Rendered> Renderer::render_page(const velmora_doc::Document& document, Compositions& cache,
                                              std::uint64_t page, bool bleed, double scale,
                                              const RenderOptions& options) {
    const std::optional<std::pair<std::size_t, std::size_t>> at = document.locate_page(page);
    if (!at) return std::nullopt;
    // Checked before any length is computed, since pixel_length would quietly turn a NaN into one
    // pixel.
    if (!std::isfinite(scale) || !(scale > 0.0)) {
        log::warn(fmt::format("page {} at {} px/pt cannot be rendered: the scale must be above 0", page, scale));
        return std::nullopt;
    }
    const velmora_doc::page::Page& p = document.spreads[at->first]->pages[at->second];
    double left = p.x;
    double right = p.x + p.width;
    double top = 0.0;
    double bottom = p.height;
    if (bleed) {
        const auto& b = document.settings->bleed;  // top, bottom, inside, outside
        top -= b[0];
        bottom += b[1];
        // The inside edge is the one at the spine: the right edge of a left page, the left edge of
        // any other.
        if (p.side == velmora_doc::page::PageSide::Left) {
            left -= b[3];
            right += b[2];
        } else {
            left -= b[2];
            right += b[3];
        }
    }
    const std::uint32_t w = pixel_length((right - left) * scale);
    const std::uint32_t h = pixel_length((bottom - top) * scale);
    // Refused here because render would cut an oversized side and so crop the page.
    if (w > kMaxBitmapSide || h > kMaxBitmapSide || std::uint64_t{w} * h > kMaxBitmapPixels) {
        log::warn(fmt::format("page {} at {} px/pt would be {}×{} pixels: too large to render", page, scale, w, h));
        return std::nullopt;
    }
    RenderOptions on_white = options;
    on_white.fill_background = true;
    on_white.background = {255, 255, 255, 255};
    const Placed one{velmora_doc::edit::SpreadRef::doc(at->first), Affine::identity()};
    // Moves the top left corner of the area to pixel 0,0. With left and top at -9 and a scale of 2
    // the offsets are 18, so the corner of the page itself lands on pixel 18,18.
    return render(document, cache, std::span(&one, 1), w, h,
                  Affine::from_coeffs(scale, 0.0, 0.0, scale, -scale * left, -scale * top), on_white);
}

}  // namespace velmora_render
