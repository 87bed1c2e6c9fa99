// The rasteriser's resources: what a render context needs to be drawn into
// pixels and is kept between rasterisations, namely the pool of band workers,
// each band's scratch memory and the glyph coverage masks.
// Everything else a rasterisation needs (the drawing's paths and images in
// the rasteriser's own form) is prepared at its start and released at its end.
//
// One rasterisation at a time per resources object.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "geom/pixel_rect.hpp"
#include "render/raster/glyph_masks.hpp"
#include "render/raster/pool.hpp"
#include "render/raster/scratch.hpp"
#include "render/raster/types.hpp"

namespace velmora_render::raster {

class RenderContext;

// The largest side of one surface drawn at once. Cairo's surfaces end at
// 32,767 pixels a side and pixman composites nothing 32,767 pixels wide, so
// larger bitmaps and images are drawn in tiles of this side.
inline constexpr std::uint32_t kTileSide = 16'384;
// Rows of one band of the target: the unit of work of the rasteriser's jobs,
// the same with or without workers.
inline constexpr std::uint32_t kBandRows = 64;

class Resources {
public:
    Resources() = default;
    // Resources whose glyph masks take at most `glyph_mask_budget` bytes.
    explicit Resources(std::size_t glyph_mask_budget) : glyph_masks_(glyph_mask_budget) {}

    // Draws the flushed recording of `context` over `rgba` (see
    // RenderContext::rasterise).
    [[nodiscard]] std::expected<void, RasterError> rasterise(const RenderContext& context,
                                                             std::span<std::uint8_t> rgba);

    // Draws the pixels of `window` (device pixels within the context's size)
    // of the flushed recording of `context` into `rgba`, 4 × the window's
    // width × height bytes: the same bytes as those pixels of rasterise, as
    // it draws the rows of the bands that hold the window, each band as wide
    // as the context (cairo's rounding depends on where a surface's edges
    // lie), and only the tiles of those rows that the window reaches.
    [[nodiscard]] std::expected<void, RasterError> rasterise_window(const RenderContext& context,
                                                                    const velmora_geom::PixelRect& window,
                                                                    std::span<std::uint8_t> rgba);

    // Draws each flushed recording into the pixmap of `targets` at the same
    // place, made the recording's size (its memory reused when large enough),
    // several recordings at once on up to `workers` pool threads, each on one
    // thread: the same pixels as one rasterisation after another, laid out
    // in `order`. One error (or none) for each recording.
    [[nodiscard]] std::vector<std::optional<RasterError>> rasterise_each(std::span<const RenderContext* const> contexts,
                                                                         std::span<Pixmap* const> targets,
                                                                         std::size_t workers,
                                                                         PixelOrder order = PixelOrder::Rgba);

    // Runs job(i) for every i below `count` on up to `workers` threads of the
    // pool and the calling thread (WorkerPool::run), between rasterisations.
    void run(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& job) {
        pool_.run(count, workers, job);
    }

    [[nodiscard]] std::size_t worker_threads() const { return pool_.thread_count(); }

    // Lets go of the memory kept from one rasterisation for the next (the
    // bands' scratch blocks, the rows of the last window, converted images'
    // words, the glyph masks); the next rasterisation allocates what it needs
    // again and draws the same pixels.
    void release_kept() {
        std::vector<Scratch>().swap(scratch_);
        std::vector<std::vector<std::uint32_t>>().swap(spare_words_);
        glyph_masks_.clear();
        std::vector<std::uint32_t>().swap(window_rows_);
        pool_.trim_thread_heaps();
    }
    // Lets go of the rows kept from the last window drawn (as large as the
    // bands it lay in); the next window allocates them again.
    void release_window_rows() { std::vector<std::uint32_t>().swap(window_rows_); }
    [[nodiscard]] const GlyphMaskCache& glyph_masks() const { return glyph_masks_; }

private:
    // One rasterisation: with `pooled` its jobs run on the pool as the context
    // asks and each band job has its own scratch; without, everything runs on
    // the calling thread with scratch `slot`, and the glyph masks are placed
    // under `glyph_lock` when given. The pixels are left in `order`.
    // With `window`, `rgba` holds the rows of the bands that hold it alone
    // (see rasterise_window) and only those bands are drawn.
    [[nodiscard]] std::expected<void, RasterError> draw_recording(const RenderContext& context,
                                                                  std::span<std::uint8_t> rgba, bool pooled,
                                                                  std::size_t slot, std::mutex* glyph_lock,
                                                                  PixelOrder order = PixelOrder::Rgba,
                                                                  const velmora_geom::PixelRect* window = nullptr);

    WorkerPool pool_;
    std::vector<Scratch> scratch_;
    // Memory of images converted for earlier rasterisations.
    std::vector<std::vector<std::uint32_t>> spare_words_;
    GlyphMaskCache glyph_masks_;
    // The rows of the bands that the last window drawn lay in.
    std::vector<std::uint32_t> window_rows_;
};

// The rows of one band of the rasterisation of `context`.
[[nodiscard]] std::uint32_t band_rows_of(const RenderContext& context);

}  // namespace velmora_render::raster
