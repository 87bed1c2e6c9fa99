// The replay of a recording with cairo: each tile of the target (a band of a
// worker, cut further where it exceeds cairo's largest surface) is a cairo
// image surface over the caller's own pixels, moved by a device offset so
// that every tile sees the same device coordinates. Cairo draws in its native
// pixel order; pixman swizzles each finished tile into RGBA.
//
// Here: what the tiles share, made before they are drawn; the walk over the
// display list; the bands and tiles of the target and the jobs that draw
// them. The fills and paints, the strokes and the layers of the walk are in
// replay_paint.cpp, replay_stroke.cpp and replay_layers.cpp
// (replay_drawer.hpp).
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>
#include <fmt/format.h>

#include "render/raster/cairo_path.hpp"
#include "render/raster/context.hpp"
#include "render/raster/replay_drawer.hpp"
#include "render/raster/resources.hpp"

namespace velmora_render::raster::replay {

Prepared::Prepared(const DisplayList& list)
    : list_(list),
      paths_(list.paths.size()),
      path_made_(new Once[list.paths.size()]),
      pieces_(list.paths.size()),
      pieces_made_(new Once[list.paths.size()]),
      ramps_(list.paints.size()),
      ramp_made_(new Once[list.paints.size()]),
      ramp_owner_(list.paints.size()),
      coverage_from_(list.ops.size(), kNoFill) {
    // A clip or a cut-out's fill with the path and rule of a fill just
    // before it (an item's shape, which its aligned stroke is clipped to
    // or cut by) can take the coverage that fill drew.
    constexpr std::size_t kLookAhead = 4;
    for (std::size_t i = 0; i < list.ops.size(); ++i) {
        const Op& fill = list.ops[i];
        if (fill.kind != OpKind::Fill || fill.glyph_count > 0) continue;
        for (std::size_t j = i + 1; j < list.ops.size() && j <= i + kLookAhead; ++j) {
            const Op& later = list.ops[j];
            const bool reads_coverage = (later.kind == OpKind::Push && later.has_clip) ||
                                        (later.kind == OpKind::Fill && later.glyph_count == 0);
            if (reads_coverage && later.rule == fill.rule && list.paths[later.path] == list.paths[fill.path]) {
                coverage_from_[j] = static_cast<std::uint32_t>(i);
                coverage_wanted_.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    // Paints of the same ramp share the first one's.
    std::unordered_map<std::size_t, std::vector<std::uint32_t>> owners;
    for (std::uint32_t i = 0; i < list.paints.size(); ++i) {
        ramp_owner_[i] = i;
        const std::optional<RampSource> source = ramp_source(list.paints[i]);
        if (!source) continue;
        std::size_t key = std::hash<int>{}(int(source->extend));
        for (const GradientStop& stop : *source->stops) {
            for (const float v : {stop.offset, stop.color.r, stop.color.g, stop.color.b, stop.color.a})
                key = key * 1'000'003u ^ std::hash<float>{}(v);
        }
        std::vector<std::uint32_t>& same_key = owners[key];
        const auto owner = std::find_if(same_key.begin(), same_key.end(), [&](std::uint32_t j) {
            return ramp_source(list.paints[j])->same_ramp(*source);
        });
        if (owner != same_key.end())
            ramp_owner_[i] = *owner;
        else
            same_key.push_back(i);
    }
}

void TileDrawer::run(std::size_t first) {
    const std::vector<Op>& ops = list_.ops;
    for (std::size_t i = first; i < ops.size(); ++i) {
        const Op& op = ops[i];
        switch (op.kind) {
            case OpKind::Fill:
                if (overlaps(op.bounds, area_)) fill(op);
                break;
            case OpKind::Stroke:
                if (overlaps(op.bounds, area_)) stroke(op);
                break;
            case OpKind::Push: {
                const LayerOp& layer = list_.layers[op.detail];
                const bool bounded = layer_is_bounded(layer);
                // A layer that only adds to what lies below changes
                // nothing where its content cannot reach.
                if (bounded && !overlaps(op.bounds, area_)) {
                    i = op.partner;
                    break;
                }
                if (cut_out_by_coverage(op)) {
                    i = op.partner;
                    break;
                }
                push(op, bounded);
                break;
            }
            case OpKind::Pop:
                pop(list_.ops[op.partner]);
                break;
        }
    }
}

}  // namespace velmora_render::raster::replay

namespace velmora_render::raster {

namespace {

using replay::CairoImage;
using replay::layer_is_bounded;
using replay::native_word_of;
using replay::Prepared;
using replay::TileDrawer;
using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Point;
using velmora_geom::Rect;

// The caller's byte order R, G, B, A as a pixman format of 32-bit pixels.
constexpr pixman_format_code_t kRgbaBytes =
    std::endian::native == std::endian::little ? PIXMAN_a8b8g8r8 : PIXMAN_r8g8b8a8;

// Converts between pixel formats, in place or not, in strips narrow enough
// for pixman (which composites nothing 32,767 pixels wide); false when
// pixman cannot make its images.
bool convert_pixels(pixman_format_code_t from_format, std::uint32_t* from, pixman_format_code_t to_format,
                    std::uint32_t* to, std::uint32_t width, std::uint32_t height, int stride) {
    for (std::uint32_t x = 0; x < width; x += kTileSide) {
        const auto w = static_cast<int>(std::min(kTileSide, width - x));
        pixman_image_t* src = pixman_image_create_bits(from_format, w, static_cast<int>(height), from + x, stride);
        pixman_image_t* dst = pixman_image_create_bits(to_format, w, static_cast<int>(height), to + x, stride);
        if (src != nullptr && dst != nullptr) {
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, static_cast<int>(height));
        }
        if (src != nullptr) pixman_image_unref(src);
        if (dst != nullptr) pixman_image_unref(dst);
        if (src == nullptr || dst == nullptr) return false;
    }
    return true;
}

// Cairo's native ARGB words of a tile into the caller's byte order R, G, B,
// A, in place: the same bytes as pixman's conversion between the two
// formats (a reordering of the channels), in a loop the compiler vectorises.
void native_words_to_rgba(std::uint8_t* base, std::uint32_t width, std::uint32_t height, std::size_t stride) {
    for (std::uint32_t row = 0; row < height; ++row) {
        auto* words = reinterpret_cast<std::uint32_t*>(base + row * stride);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t w = words[x];
            if constexpr (std::endian::native == std::endian::little) {
                // Bytes B, G, R, A: blue and red change places.
                words[x] = (w & 0xff00ff00u) | (w >> 16 & 0xffu) | (w & 0xffu) << 16;
            } else {
                // Bytes A, R, G, B: alpha moves from first to last.
                words[x] = w << 8 | w >> 24;
            }
        }
    }
}

std::optional<CairoImage> cairo_image_of(const Pixmap& pixmap, std::vector<std::uint32_t> storage = {}) {
    CairoImage out;
    out.words = std::move(storage);
    out.width = pixmap.width;
    out.height = pixmap.height;
    const std::size_t count = std::size_t{pixmap.width} * pixmap.height;
    if (count == 0 || pixmap.pixels.size() != 4 * count) return std::nullopt;
    if (pixmap.order == PixelOrder::Native) {
        out.data = reinterpret_cast<const std::uint32_t*>(pixmap.pixels.data());
        return out;
    }
    out.words.resize(count);
    out.data = out.words.data();
    auto* from = reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(pixmap.pixels.data()));
    if (!convert_pixels(kRgbaBytes, from, PIXMAN_a8r8g8b8, out.words.data(), pixmap.width, pixmap.height,
                        4 * pixmap.width)) {
        return std::nullopt;
    }
    return out;
}

// The pixel word of the recording's first op when it covers all of `area`
// with an opaque colour (a page's background): then the tile starts as that
// colour rather than cleared and painted over.
std::optional<std::uint32_t> opaque_cover(const DisplayList& list, const Prepared& prepared, const Rect& area) {
    if (list.ops.empty()) return std::nullopt;
    const Op& op = list.ops.front();
    if (op.kind != OpKind::Fill || op.glyph_count > 0) return std::nullopt;
    const Rgba* c = std::get_if<Rgba>(&list.paints[op.paint]);
    if (c == nullptr || !(c->a >= 1.0f)) return std::nullopt;
    // A rectangle: a move, three or four lines on the axes, a close.
    const BezierPath& path = list.paths[op.path];
    if (path.size() < 4 || path.size() > 6 || prepared.path(op.path).empty()) return std::nullopt;
    Rect box = kNoArea;
    Point last{};
    std::size_t corners = 0;
    for (const PathEl& el : path) {
        if (el.kind == PathEl::Kind::ClosePath) continue;
        if (el.kind != PathEl::Kind::LineTo && !(el.kind == PathEl::Kind::MoveTo && corners == 0)) return std::nullopt;
        if (corners > 0 && el.p[0].x != last.x && el.p[0].y != last.y) return std::nullopt;
        last = el.p[0];
        box = box.union_pt(el.p[0]);
        ++corners;
    }
    const Point start = path.elements().front().p[0];
    if (corners < 4 || (last.x != start.x && last.y != start.y)) return std::nullopt;
    if (!(box.x0 <= area.x0 && box.y0 <= area.y0 && box.x1 >= area.x1 && box.y1 >= area.y1)) return std::nullopt;
    return native_word_of(*c);
}

// The bands of `band_rows` rows of a width × height target, the costliest
// to draw first by an estimate: the pixels of each op's bounds within the
// band (a layer's for its image) and a fixed amount for each op drawn.
std::vector<std::uint32_t> bands_by_cost(const DisplayList& list, std::uint32_t width, std::uint32_t height,
                                         std::uint32_t band_rows) {
    const std::uint32_t bands = (height + band_rows - 1) / band_rows;
    // What setting up an op costs, as the pixels it could have drawn meanwhile.
    constexpr double kPerOp = 2'000.0;
    std::vector<double> cost(bands, 0.0);
    for (const Op& op : list.ops) {
        if (op.kind == OpKind::Pop) continue;
        const Rect whole{0.0, 0.0, double(width), double(height)};
        // A layer that changes what it does not cover composites everywhere.
        const bool everywhere = op.kind == OpKind::Push && !layer_is_bounded(list.layers[op.detail]);
        const Rect r = everywhere ? whole : intersection(op.bounds, whole);
        if (!(r.x1 > r.x0) || !(r.y1 > r.y0)) continue;
        const auto first = static_cast<std::uint32_t>(r.y0 / band_rows);
        const auto last = std::min(bands - 1, static_cast<std::uint32_t>(r.y1 / band_rows));
        for (std::uint32_t b = first; b <= last; ++b) {
            const double rows = std::min(r.y1, double(b + 1) * band_rows) - std::max(r.y0, double(b) * band_rows);
            if (rows > 0.0) cost[b] += rows * (r.x1 - r.x0) + kPerOp;
        }
    }
    std::vector<std::uint32_t> order(bands);
    for (std::uint32_t b = 0; b < bands; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(), [&cost](std::uint32_t a, std::uint32_t b) { return cost[a] > cost[b]; });
    return order;
}

struct Tile {
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Rows y0 to y1 of the target, cut into tiles.
std::vector<Tile> tiles_of_band(std::uint32_t width, std::uint32_t y0, std::uint32_t y1) {
    std::vector<Tile> tiles;
    for (std::uint32_t y = y0; y < y1; y += kTileSide) {
        for (std::uint32_t x = 0; x < width; x += kTileSide) {
            tiles.push_back({x, y, std::min(kTileSide, width - x), std::min(kTileSide, y1 - y)});
        }
    }
    return tiles;
}

// `target` holds the rows from `first_row` on of the target. Only the
// columns [keep_x0, keep_x1) of the tile are wanted: the others start as they
// are and are left in cairo's order (what is drawn over them reaches no
// pixel wanted).
std::optional<RasterError> draw_tile(const DisplayList& list, const Prepared& prepared, std::uint8_t* target,
                                     std::uint32_t target_width, std::uint32_t first_row, const Tile& tile,
                                     Scratch& scratch, const FilterRunner& filter_runner, PixelOrder order,
                                     std::uint32_t keep_x0, std::uint32_t keep_x1) {
    const std::size_t stride = std::size_t{4} * target_width;
    std::uint8_t* base = target + std::size_t{tile.y0 - first_row} * stride + std::size_t{4} * tile.x0;
    const Rect area{double(tile.x0), double(tile.y0), double(tile.x0 + tile.width), double(tile.y0 + tile.height)};
    const std::optional<std::uint32_t> cover = opaque_cover(list, prepared, area);
    const std::uint32_t kept_from = std::clamp(keep_x0, tile.x0, tile.x0 + tile.width) - tile.x0;
    const std::uint32_t kept_to = std::clamp(keep_x1, tile.x0, tile.x0 + tile.width) - tile.x0;
    const std::uint32_t kept = kept_to > kept_from ? kept_to - kept_from : 0;
    for (std::uint32_t row = 0; row < tile.height; ++row) {
        std::uint8_t* at = base + row * stride + std::size_t{4} * kept_from;
        if (cover) {
            auto* words = reinterpret_cast<std::uint32_t*>(at);
            std::fill(words, words + kept, *cover);
        } else {
            std::memset(at, 0, std::size_t{4} * kept);
        }
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(base, CAIRO_FORMAT_ARGB32, static_cast<int>(tile.width),
                                            static_cast<int>(tile.height), static_cast<int>(stride));
    cairo_surface_set_device_offset(surface, -double(tile.x0), -double(tile.y0));
    cairo_t* cr = cairo_create(surface);
    TileDrawer drawer(list, prepared, cr, area, scratch, filter_runner);
    drawer.run(cover ? 1 : 0);
    std::optional<RasterError> error;
    cairo_status_t status = drawer.failure();
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_status(cr);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = RasterError{
            status == CAIRO_STATUS_NO_MEMORY ? RasterError::Kind::OutOfMemory : RasterError::Kind::Rasteriser,
            cairo_status_to_string(status)};
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);

    if (order == PixelOrder::Rgba) native_words_to_rgba(base + std::size_t{4} * kept_from, kept, tile.height, stride);
    return error;
}

}  // namespace

std::expected<void, RasterError> Resources::rasterise(const RenderContext& context, std::span<std::uint8_t> rgba) {
    return draw_recording(context, rgba, true, 0, nullptr);
}

std::uint32_t band_rows_of(const RenderContext& context) {
    // A recording with filtered layers is drawn in bands of whole tiles: a
    // filter needs its content around the band too, which a band of a few
    // rows would draw many times over.
    return context.has_filters() ? kTileSide : kBandRows;
}

std::expected<void, RasterError> Resources::rasterise_window(const RenderContext& context,
                                                             const velmora_geom::PixelRect& window,
                                                             std::span<std::uint8_t> rgba) {
    const velmora_geom::PixelRect within{std::max(window.x0, 0), std::max(window.y0, 0),
                                         std::min<int>(window.x1, context.width()),
                                         std::min<int>(window.y1, context.height())};
    const std::size_t needed = std::size_t{4} * std::max(window.width(), 0) * std::max(window.height(), 0);
    if (rgba.size() != needed || !(within == window)) {
        return std::unexpected(RasterError{RasterError::Kind::BufferSize,
                                           fmt::format("{} bytes do not hold a window of {}×{} within {}×{}",
                                                       rgba.size(), window.width(), window.height(), context.width(),
                                                       context.height())});
    }
    if (window.empty()) return {};
    const std::uint32_t band_rows = band_rows_of(context);
    const std::uint32_t first_row = static_cast<std::uint32_t>(window.y0) / band_rows * band_rows;
    const std::uint32_t end_row = std::min<std::uint32_t>(
        context.height(), (static_cast<std::uint32_t>(window.y1) + band_rows - 1) / band_rows * band_rows);
    const std::size_t stride = std::size_t{4} * context.width();
    try {
        window_rows_.resize(stride * (end_row - first_row) / 4);
    } catch (const std::bad_alloc&) {
        std::fill(rgba.begin(), rgba.end(), std::uint8_t{0});
        return std::unexpected(RasterError{RasterError::Kind::OutOfMemory, "the rows of a window"});
    }
    const std::span<std::uint8_t> rows(reinterpret_cast<std::uint8_t*>(window_rows_.data()),
                                       stride * (end_row - first_row));
    std::expected<void, RasterError> done = draw_recording(context, rows, true, 0, nullptr, PixelOrder::Rgba, &window);
    const std::size_t row_bytes = std::size_t{4} * static_cast<std::uint32_t>(window.width());
    for (int y = window.y0; y < window.y1; ++y) {
        std::memcpy(rgba.data() + row_bytes * static_cast<std::size_t>(y - window.y0),
                    rows.data() + stride * (static_cast<std::uint32_t>(y) - first_row) + std::size_t{4} * window.x0,
                    row_bytes);
    }
    return done;
}

std::vector<std::optional<RasterError>> Resources::rasterise_each(std::span<const RenderContext* const> contexts,
                                                                  std::span<Pixmap* const> targets,
                                                                  std::size_t workers, PixelOrder order) {
    const std::size_t count = std::min(contexts.size(), targets.size());
    std::vector<std::optional<RasterError>> errors(count);
    if (count == 0) return errors;
    // Each pixmap is sized (its pages first touched) by the job that draws it.
    const std::size_t jobs = std::min(count, workers + 1);
    if (scratch_.size() < jobs) scratch_.resize(jobs);
    // The largest first, so that no large one is left to the end while the
    // other jobs have nothing more to draw.
    std::vector<std::size_t> order_of_work(count);
    for (std::size_t i = 0; i < count; ++i) order_of_work[i] = i;
    const auto pixels_of = [&contexts](std::size_t i) { return std::size_t{contexts[i]->width()} * contexts[i]->height(); };
    std::stable_sort(order_of_work.begin(), order_of_work.end(),
                     [&](std::size_t a, std::size_t b) { return pixels_of(a) > pixels_of(b); });
    std::atomic<std::size_t> next{0};
    std::mutex glyph_lock;
    const std::function<void(std::size_t)> job = [&](std::size_t slot) {
        for (std::size_t taken = next++; taken < count; taken = next++) {
            const std::size_t i = order_of_work[taken];
            try {
                Pixmap& target = *targets[i];
                target.width = contexts[i]->width();
                target.height = contexts[i]->height();
                target.has_alpha = true;
                target.order = order;
                // Whatever the memory held is drawn over.
                target.pixels.resize(std::size_t{4} * target.width * target.height);
                if (auto done = draw_recording(*contexts[i], target.pixels, false, slot, &glyph_lock, order, nullptr);
                    !done)
                    errors[i] = done.error();
            } catch (const std::bad_alloc&) {
                errors[i] = RasterError{RasterError::Kind::OutOfMemory, "drawing a recording"};
            }
        }
    };
    if (jobs == 1)
        job(0);
    else
        pool_.run(jobs, workers, job);
    return errors;
}

std::expected<void, RasterError> Resources::draw_recording(const RenderContext& context, std::span<std::uint8_t> rgba,
                                                           bool pooled, std::size_t slot, std::mutex* glyph_lock,
                                                           PixelOrder order, const velmora_geom::PixelRect* window) {
    const std::uint32_t width = context.width();
    const std::uint32_t height = context.height();
    // The target is cut into bands of band_rows rows whatever the number of workers, and
    // each band is drawn the same way by whichever job takes it: cairo's rounding near the
    // edges of a surface depends on where those edges lie, so only bands that do not depend
    // on the worker count give the same bytes with any number of workers. A window is drawn
    // as the bands that hold it, each as wide as the target, into memory that holds their
    // rows alone.
    const std::uint32_t band_rows = band_rows_of(context);
    const std::uint32_t first_band = window != nullptr ? static_cast<std::uint32_t>(window->y0) / band_rows : 0;
    const std::uint32_t end_band = window != nullptr
                                       ? (static_cast<std::uint32_t>(window->y1) + band_rows - 1) / band_rows
                                       : (height + band_rows - 1) / band_rows;
    const std::uint32_t first_row = first_band * band_rows;
    const std::uint32_t end_row = window != nullptr ? std::min(height, end_band * band_rows) : height;
    const std::size_t needed = std::size_t{4} * width * (end_row - first_row);
    if (rgba.size() != needed) {
        return std::unexpected(RasterError{
            RasterError::Kind::BufferSize,
            fmt::format("{} bytes do not hold a {}×{} bitmap ({} bytes)", rgba.size(), width, height, needed)});
    }
    if (needed == 0) return {};
    if (reinterpret_cast<std::uintptr_t>(rgba.data()) % 4 != 0) {
        return std::unexpected(RasterError{RasterError::Kind::BufferAlignment, {}});
    }
    const DisplayList& list = context.display_list();

    std::optional<Prepared> made;
    try {
        made.emplace(list);
        Prepared& prepared = *made;
        const auto place_glyphs = [&](std::size_t count, const std::function<void(std::size_t)>& job) {
            if (!pooled || context.workers() == 0)
                for (std::size_t i = 0; i < count; ++i) job(i);
            else
                pool_.run(count, context.workers(), job);
        };
        if (glyph_lock != nullptr) {
            const std::lock_guard<std::mutex> lock(*glyph_lock);
            prepared.glyphs = glyph_masks_.place(list, place_glyphs);
        } else {
            prepared.glyphs = glyph_masks_.place(list, place_glyphs);
        }
        // The images in cairo's form, converted by the workers when there are
        // several, into memory of earlier conversions when there is some.
        std::vector<const Pixmap*> pixmaps;
        for (const Paint& paint : list.paints) {
            const ImagePaint* image = std::get_if<ImagePaint>(&paint);
            if (image == nullptr || !image->pixmap) continue;
            if (std::find(pixmaps.begin(), pixmaps.end(), image->pixmap.get()) == pixmaps.end())
                pixmaps.push_back(image->pixmap.get());
        }
        std::vector<std::optional<CairoImage>> converted(pixmaps.size());
        std::vector<std::vector<std::uint32_t>> storage(pixmaps.size());
        for (std::size_t i = 0; pooled && i < pixmaps.size() && !spare_words_.empty(); ++i) {
            storage[i] = std::move(spare_words_.back());
            spare_words_.pop_back();
        }
        std::atomic_flag short_of_memory = ATOMIC_FLAG_INIT;
        const std::function<void(std::size_t)> convert = [&](std::size_t i) {
            try {
                converted[i] = cairo_image_of(*pixmaps[i], std::move(storage[i]));
            } catch (const std::bad_alloc&) {
                short_of_memory.test_and_set();
            }
        };
        if (pooled && context.workers() > 0 && pixmaps.size() > 1)
            pool_.run(pixmaps.size(), context.workers(), convert);
        else
            for (std::size_t i = 0; i < pixmaps.size(); ++i) convert(i);
        if (short_of_memory.test()) throw std::bad_alloc();
        for (std::size_t i = 0; i < pixmaps.size(); ++i) {
            if (converted[i]) prepared.images.emplace(pixmaps[i], std::move(*converted[i]));
        }
    } catch (const std::bad_alloc&) {
        // Whatever the memory held is replaced, even by nothing.
        std::fill(rgba.begin(), rgba.end(), std::uint8_t{0});
        return std::unexpected(RasterError{RasterError::Kind::OutOfMemory, "preparing the drawing"});
    }
    Prepared& prepared = *made;

    const std::uint32_t bands = end_band - first_band;
    // The calling thread draws bands too.
    const std::uint32_t jobs =
        !pooled || context.workers() == 0 ? 1 : std::min<std::uint32_t>(context.workers() + 1u, bands);
    // Filters run on the pool's threads when the bands do not.
    const FilterRunner serial_filters = [](std::size_t count, const std::function<void(std::size_t)>& job) {
        for (std::size_t i = 0; i < count; ++i) job(i);
    };
    const FilterRunner pooled_filters = [this, &context](std::size_t count,
                                                         const std::function<void(std::size_t)>& job) {
        pool_.run(count, context.filter_workers(), job);
    };
    const FilterRunner& filter_runner =
        pooled && jobs == 1 && context.filter_workers() > 0 ? pooled_filters : serial_filters;
    if (pooled && scratch_.size() < jobs) scratch_.resize(jobs);
    std::vector<std::optional<RasterError>> errors(jobs);
    // Each job takes the next band left when it is free (a job whose thread
    // is held up leaves its bands to the others), the costliest first, so
    // that the last ones taken are short.
    const std::vector<std::uint32_t> order_of_bands =
        jobs > 1 && window == nullptr ? bands_by_cost(list, width, height, band_rows) : std::vector<std::uint32_t>{};
    std::atomic<std::size_t> next_band{0};
    const std::function<void(std::size_t)> job = [&](std::size_t index) {
        for (std::size_t taken = next_band++; taken < bands; taken = next_band++) {
            const std::size_t band = order_of_bands.empty() ? first_band + taken : order_of_bands[taken];
            const auto y0 = static_cast<std::uint32_t>(band * band_rows);
            const auto y1 = std::min<std::uint32_t>(height, y0 + band_rows);
            try {
                for (const Tile& tile : tiles_of_band(width, y0, y1)) {
                    if (window != nullptr && (tile.x0 + tile.width <= static_cast<std::uint32_t>(window->x0) ||
                                              tile.x0 >= static_cast<std::uint32_t>(window->x1)))
                        continue;
                    const auto keep_x0 = window != nullptr ? static_cast<std::uint32_t>(window->x0) : 0u;
                    const auto keep_x1 = window != nullptr ? static_cast<std::uint32_t>(window->x1) : width;
                    if (std::optional<RasterError> error =
                            draw_tile(list, prepared, rgba.data(), width, first_row, tile,
                                      scratch_[pooled ? index : slot], filter_runner, order, keep_x0, keep_x1)) {
                        if (!errors[index]) errors[index] = std::move(error);
                    }
                }
            } catch (const std::bad_alloc&) {
                // The band is left transparent, whatever the memory held.
                std::memset(rgba.data() + std::size_t{4} * width * (y0 - first_row), 0,
                            std::size_t{4} * width * (y1 - y0));
                errors[index] = RasterError{RasterError::Kind::OutOfMemory, "drawing a band"};
            }
        }
    };
    if (jobs == 1)
        job(0);
    else
        pool_.run(jobs, context.workers(), job);
    if (pooled) {
        // Kept for the next rasterisation's images, up to kKeptImageWords.
        constexpr std::size_t kKeptImageWords = std::size_t{64} << 20;
        std::size_t kept = 0;
        for (const std::vector<std::uint32_t>& words : spare_words_) kept += words.capacity();
        for (auto& [pixmap, image] : prepared.images) {
            if (kept + image.words.capacity() > kKeptImageWords) break;
            kept += image.words.capacity();
            spare_words_.push_back(std::move(image.words));
        }
    }
    for (std::optional<RasterError>& error : errors) {
        if (error) return std::unexpected(std::move(*error));
    }
    return {};
}

std::vector<cairo_path_data_t> cairo_path_of(const velmora_geom::BezierPath& path) {
    using velmora_geom::PathEl;
    using velmora_geom::Point;
    std::vector<cairo_path_data_t> out;
    out.reserve(path.size() * 3);
    auto header = [&out](cairo_path_data_type_t type, int length) {
        cairo_path_data_t d;
        d.header.type = type;
        d.header.length = length;
        out.push_back(d);
    };
    auto point = [&out](Point p) {
        cairo_path_data_t d;
        d.point.x = p.x;
        d.point.y = p.y;
        out.push_back(d);
    };
    Point current{};
    Point start{};
    bool open = false;
    for (const PathEl& el : path) {
        if (el.kind != PathEl::Kind::MoveTo && !open) {
            header(CAIRO_PATH_MOVE_TO, 2);
            point(current);
            open = true;
        }
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                header(CAIRO_PATH_MOVE_TO, 2);
                point(el.p[0]);
                current = start = el.p[0];
                open = true;
                break;
            case PathEl::Kind::LineTo:
                header(CAIRO_PATH_LINE_TO, 2);
                point(el.p[0]);
                current = el.p[0];
                break;
            case PathEl::Kind::QuadTo: {
                const Point c1 = current + (el.p[0] - current) * (2.0 / 3.0);
                const Point c2 = el.p[1] + (el.p[0] - el.p[1]) * (2.0 / 3.0);
                header(CAIRO_PATH_CURVE_TO, 4);
                point(c1);
                point(c2);
                point(el.p[1]);
                current = el.p[1];
                break;
            }
            case PathEl::Kind::CurveTo:
                header(CAIRO_PATH_CURVE_TO, 4);
                point(el.p[0]);
                point(el.p[1]);
                point(el.p[2]);
                current = el.p[2];
                break;
            case PathEl::Kind::ClosePath:
                header(CAIRO_PATH_CLOSE_PATH, 1);
                current = start;
                break;
        }
    }
    return out;
}

void append_path(cairo_t* cr, const std::vector<cairo_path_data_t>& data) {
    if (data.empty()) return;
    cairo_path_t path{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(data.data()), static_cast<int>(data.size())};
    cairo_append_path(cr, &path);
}

}  // namespace velmora_render::raster

