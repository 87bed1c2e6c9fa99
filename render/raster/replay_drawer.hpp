// The replay's own parts, shared by its files: what every tile of a
// rasterisation reads (Prepared) and the drawer of one tile (TileDrawer).
// The drawer's walk over the display list and the cutting of the target into
// bands and tiles are in replay.cpp, its fills and paints in
// replay_paint.cpp, its strokes in replay_stroke.cpp and its layers in
// replay_layers.cpp. Every tile is drawn the same whichever band, job and
// thread draws it, so that any number of workers gives the same bytes.
#pragma once

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "geom/pixel_rect.hpp"
#include "render/raster/cairo_path.hpp"
#include "render/raster/display_list.hpp"
#include "render/raster/filters.hpp"
#include "render/raster/glyph_masks.hpp"
#include "render/raster/gradient_fill.hpp"
#include "render/raster/resources.hpp"
#include "render/raster/scratch.hpp"
#include "render/raster/types.hpp"

namespace velmora_render::raster::replay {

using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::Rect;

[[nodiscard]] inline cairo_matrix_t cairo_matrix_of(const Affine& m) {
    cairo_matrix_t out;
    cairo_matrix_init(&out, m.c[0], m.c[1], m.c[2], m.c[3], m.c[4], m.c[5]);
    return out;
}

[[nodiscard]] inline cairo_fill_rule_t cairo_rule(FillRule rule) {
    return rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

// Whether a layer leaves alone what lies below where its content does not reach.
[[nodiscard]] bool layer_is_bounded(const LayerOp& layer);

// An opaque colour's pixel word, as cairo turns a source colour into pixels.
[[nodiscard]] std::uint32_t native_word_of(const Rgba& c);

// One sub-path of a stroke of several (the dashes of a dashed line): where
// it lies in the stroke's cairo path and the device rows its outline may
// touch.
struct StrokePiece {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    double y0 = 0.0;
    double y1 = 0.0;
    // A segment runs neither across nor down the device to cairo's precision.
    bool slanted = false;
};

// The sub-paths of a stroke's cairo path (in user units, `xf` to the
// device), each with the rows its outline may touch, `reach` pixels around
// its points; none for a path of one sub-path.
std::vector<StrokePiece> pieces_of(const std::vector<cairo_path_data_t>& data, const Affine& xf, double reach);

// An image in cairo's pixel format: premultiplied ARGB in native 32-bit
// words, converted into `words` or read where the pixmap holds them.
struct CairoImage {
    std::vector<std::uint32_t> words;
    const std::uint32_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// An action run once whichever of the tiles drawn at the same time asks for
// it first, the others waiting for it to end (an action that throws may be
// run again, as with std::call_once). Once run, asking costs one load; and
// unlike glibc's call_once, ending it wakes waiters only when there are some,
// without a system call for every path a render prepares.
class Once {
public:
    template <class F>
    void call(F&& action) {
        for (int state = state_.load(std::memory_order_acquire); state != kDone;
             state = state_.load(std::memory_order_acquire)) {
            if (state == kRunning) {
                state_.wait(kRunning, std::memory_order_acquire);
                continue;
            }
            if (!state_.compare_exchange_strong(state, kRunning, std::memory_order_acquire)) continue;
            try {
                action();
            } catch (...) {
                state_.store(kFresh, std::memory_order_release);
                state_.notify_all();
                throw;
            }
            state_.store(kDone, std::memory_order_release);
            state_.notify_all();
            return;
        }
    }

private:
    static constexpr int kFresh = 0;
    static constexpr int kRunning = 1;
    static constexpr int kDone = 2;
    std::atomic<int> state_{kFresh};
};

// What every tile reads, shared by them all. The images in cairo's form and
// the glyph placements are made before the tiles are drawn; a path in
// cairo's form, the pieces of a stroke and the ramp of a gradient are made by
// the first tile that needs them, once, whichever tile and thread it is (so
// that no tile waits for what it does not draw, and the work is spread over
// the jobs). Each is the same whoever makes it.
class Prepared {
public:
    explicit Prepared(const DisplayList& list);

    // The recording's path `i` in cairo's form.
    [[nodiscard]] const std::vector<cairo_path_data_t>& path(std::uint32_t i) const {
        path_made_[i].call([this, i] { paths_[i] = cairo_path_of(list_.paths[i]); });
        return paths_[i];
    }

    // For a stroke of several sub-paths, its pieces; empty for any other.
    [[nodiscard]] const std::vector<StrokePiece>& pieces(const Op& stroke) const;

    // The ramp of paint `i` evaluated here; null for a paint that is not a
    // gradient evaluated here, or when there was no memory for it (pixman
    // then draws it).
    [[nodiscard]] const GradientRamp* ramp(std::uint32_t i) const {
        const std::uint32_t owner = ramp_owner_[i];
        ramp_made_[owner].call([this, owner] {
            try {
                ramps_[owner] = ramp_of(list_.paints[owner]);
            } catch (const std::bad_alloc&) {
                ramps_[owner] = nullptr;
            }
        });
        return ramps_[owner].get();
    }

    static constexpr std::uint32_t kNoFill = 0xffff'ffffu;

    // The fill whose coverage op `at` can take, kNoFill for none.
    [[nodiscard]] std::uint32_t coverage_from(std::size_t at) const { return coverage_from_[at]; }
    // Whether a later op can take the coverage of fill `at`.
    [[nodiscard]] bool coverage_wanted(std::size_t at) const {
        return std::binary_search(coverage_wanted_.begin(), coverage_wanted_.end(), static_cast<std::uint32_t>(at));
    }

    std::map<const Pixmap*, CairoImage> images;
    // One for each glyph of the list's glyph fills.
    std::vector<MaskPlacement> glyphs;

private:
    const DisplayList& list_;
    mutable std::vector<std::vector<cairo_path_data_t>> paths_;
    std::unique_ptr<Once[]> path_made_;
    mutable std::vector<std::vector<StrokePiece>> pieces_;
    std::unique_ptr<Once[]> pieces_made_;
    mutable std::vector<std::shared_ptr<const GradientRamp>> ramps_;
    std::unique_ptr<Once[]> ramp_made_;
    // The paint whose ramp each paint's is.
    std::vector<std::uint32_t> ramp_owner_;
    std::vector<std::uint32_t> coverage_from_;
    // In order, each once or more.
    std::vector<std::uint32_t> coverage_wanted_;
};

// A device rectangle of whole pixels.
using PixelBox = velmora_geom::PixelRect;

// A drawing step handed down to where the source is set: a reference to the
// caller's callable, which outlives the call it is handed to.
class DrawStep {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, DrawStep>)
    DrawStep(F&& step)  // lambdas are handed over as they are
        : step_(const_cast<void*>(static_cast<const void*>(std::addressof(step)))),
          call_([](void* s) { (*static_cast<std::remove_reference_t<F>*>(s))(); }) {}
    void operator()() const { call_(step_); }

private:
    void* step_;
    void (*call_)(void*);
};

// Draws the ops of a display list onto one tile's cairo context, within the
// tile's area.
class TileDrawer {
public:
    TileDrawer(const DisplayList& list, const Prepared& prepared, cairo_t* cr, const Rect& area, Scratch& scratch,
               const FilterRunner& filter_runner)
        : list_(list), prepared_(prepared), cr_(cr), area_(area), scratch_(scratch), filter_runner_(filter_runner) {}

    // Draws the ops from `first` on.
    void run(std::size_t first = 0);

    // The first error of a layer's context (the tile's own is read by the caller).
    [[nodiscard]] cairo_status_t failure() const { return failure_; }

private:
    // ---- Fills and paints (replay_paint.cpp)

    void fill(const Op& op);

    // A fill with a gradient evaluated here: the path's coverage drawn by
    // cairo into an alpha image of the box it may touch, the gradient
    // evaluated only along the pixels of each row that it covers, and the
    // two composited over the surface in one pixman call. The same bytes as
    // cairo filling the path with the gradient's image: cairo composites
    // that image over the surface through the same coverage, span by span.
    // False (nothing drawn) for any other paint.
    bool fill_gradient_through_coverage(const Op& op);

    // A fill with an opaque colour whose coverage a later op takes again:
    // that coverage drawn by cairo into an alpha image of the box it may
    // touch, kept, and the colour mixed in through it. The same bytes as
    // cairo filling the path with the colour, which mixes it in span by
    // span through the same coverage. False (nothing drawn) for any other
    // fill.
    bool fill_opaque_through_coverage(const Op& op);

    // The coverage that op `at` (a fill) draws over `box` (device pixels),
    // in an alpha image in scratch memory, `stride` bytes a row, to be given
    // back by the caller; null, with the failure noted and nothing borrowed,
    // when there is no memory for it or cairo could not draw it.
    unsigned char* coverage_in(std::size_t at, const PixelBox& box, int& stride);

    // How much of each pixel of `box` (device pixels) the path `path`
    // covers under `rule`, for op `at`, in an alpha image in scratch memory,
    // `stride` bytes a row, to be given back by the caller: the coverage
    // kept from the fill that the op takes it from when that fill drew it
    // over the same box (the same path and rule, so the same bytes), else
    // drawn by cairo, and then kept where it lies when a later op takes it.
    // Null, nothing borrowed, when there is no memory for it or cairo could
    // not draw it.
    unsigned char* borrow_coverage(std::size_t at, std::uint32_t path, FillRule rule, const PixelBox& box,
                                   int& stride);

    // Composites `src`, through `mask` when given, both of the size of `box`
    // (device pixels within the area drawn), onto the surface drawn on with
    // pixman's `op`; a missing image is a failure for want of memory.
    void composite_onto_target(pixman_op_t op, pixman_image_t* src, pixman_image_t* mask, const PixelBox& box);

    // A glyph fill (always an opaque colour): each glyph's mask composited
    // with pixman straight into the surface drawn on, at whole pixels; a
    // glyph without a mask is filled as a path.
    void fill_glyphs(const Op& op);

    // Sets the op's paint as the source (under the identity matrix, so that
    // a paint image lands on whole device pixels) and draws.
    void with_source(const Op& op, DrawStep draw);

    // Whether device pixels map onto whole image pixels, unscaled: then every
    // pixel samples exactly one of the image's, whatever the filter.
    static bool moves_by_whole_pixels(const Affine& to_image);

    // An image moved by whole pixels, read where it lies rather than copied
    // first: the same pixels as sampling it.
    void draw_shifted_image(const Op& op, const ImagePaint& image, const CairoImage& pixels, DrawStep draw);

    // The paint as a pixman source for positions relative to the op's paint
    // origin; null when it paints nothing.
    pixman_image_t* paint_image(const Op& op, const Paint& paint);

    // An image larger than one surface, drawn tile by tile with cairo's own
    // sampling, each tile within its share of paint space (a partition of
    // whole device pixels, so no seam is drawn twice or left out).
    void draw_large_image(const Op& op, const ImagePaint& image, const CairoImage& pixels, DrawStep draw);

    // ---- Strokes (replay_stroke.cpp)

    // A stroke of several sub-paths (the dashes of a dashed line) leaves out
    // those whose outline lies wholly above or below the area: cairo drops
    // their edges there anyway. It keeps them all unless some sub-path kept
    // is slanted, so that cairo strokes what is kept as it would the whole
    // (a path of upright lines alone it draws by other means).
    //
    // Every band strokes anew: a coverage stroked once over all the rows and
    // lent to the bands would not be the same bytes. Cairo's scan converter
    // chooses row by row between summing sub-rows and working a whole row
    // out at once, and where the surface's top and bottom cut the outline's
    // edges changes that choice, in the first rows of a band and, less often,
    // rows further in: now and then a pixel comes out a level or more apart.
    void stroke(const Op& op);

    // ---- Layers (replay_layers.cpp)

    // A layer that cuts out by one opaque fill, at full opacity: the fill's
    // coverage drawn by cairo into an alpha image of the layer's box and
    // cut out of the surface in one pixman call. The same bytes as the
    // layer: filled with an opaque colour, its alpha is that coverage, and
    // cutting out reads nothing else. False (nothing drawn) for any other
    // layer.
    bool cut_out_by_coverage(const Op& push_op);

    // Every layer draws into an image of its own, in the band's scratch
    // memory rather than cairo's: cairo treats a surface it made as empty
    // until first drawn on and composites into it then by other means, so
    // whether a band happened to draw something earlier into a layer would
    // change the rounding.
    //
    // A layer whose composition leaves alone what it does not cover gets its
    // clip as a coverage mask applied to its content when it is popped (cairo
    // clips a drawing by ways whose rounding depends on the band); the others
    // need the clip to limit their composition and get cairo's, when popped.
    //
    // A filtered layer's image reaches beyond the area drawn by as far as the
    // filter reaches, so that the filtered pixels of the area see all the
    // content they depend on, whatever tile or band the area is.
    void push(const Op& op, bool bounded);

    void pop(const Op& push_op);

    // What a push set aside: the context and area drawn on before it, and
    // the layer's image (scratch memory, and cairo's surface over it).
    struct Frame {
        cairo_t* cr;
        Rect area;
        std::uint32_t* pixels;
        cairo_surface_t* view;
    };

    // A layer drawn over or cut out, no filter or opacity less than full
    // between it and its clip: composited through its clip's coverage in one
    // pixman call, the same bytes as cutting its content by the coverage and
    // then compositing it.
    static bool composites_through_mask(const LayerOp& layer);

    // The coverage of the clip of the layer being popped, drawn by cairo
    // into an A8 image of the layer's size and place in scratch memory (to
    // be given back after the image is let go of); null when there is no
    // memory for it.
    pixman_image_t* clip_coverage(const Op& push_op);

    // The layer's content times the coverage `mask` (what cairo's DEST_IN
    // paint of the coverage as a group gives); lets go of the mask and gives
    // its memory back.
    void cut_by(pixman_image_t* mask, const Frame& frame);

    // A multiply or screen layer composited by our own blend (the bytes
    // cairo would give), a plain one (drawn over or cut out) by the pixman
    // call cairo would make, through `clip_mask` when given (for a layer
    // that composites through it); false for any other layer.
    bool blend_directly(const LayerOp& layer, const Frame& frame, pixman_image_t* clip_mask = nullptr);

    // The layer's pixels from (sx, sy) over or out of the target's from (dx,
    // dy), as cairo paints an image surface at a whole-pixel offset: one
    // pixman composite, the opacity a solid mask of its 16-bit alpha; an
    // opacity within 1/256 of full is a paint without mask, one within
    // 1/256 of none draws nothing. False when pixman cannot make its images.
    static bool composite_plainly(Compose compose, float opacity, const Frame& frame, cairo_surface_t* target, int sx,
                                  int sy, int dx, int dy, int width, int height, pixman_image_t* clip_mask);

    // ---- Shared by them

    static PixelBox pixel_box(const Rect& r) {
        return {static_cast<int>(std::floor(r.x0)), static_cast<int>(std::floor(r.y0)),
                static_cast<int>(std::ceil(r.x1)), static_cast<int>(std::ceil(r.y1))};
    }

    // Whether the surface drawn on is cairo's image of premultiplied ARGB words.
    bool draws_on_image() const {
        cairo_surface_t* target = cairo_get_target(cr_);
        return cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
               cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32;
    }

    std::size_t at_of(const Op& op) const { return std::size_t(&op - list_.ops.data()); }

    const DisplayList& list_;
    const Prepared& prepared_;
    cairo_t* cr_;
    Rect area_;
    Scratch& scratch_;
    const FilterRunner& filter_runner_;
    std::vector<Frame> frames_;
    // The runs of a stroke's sub-paths drawn in the area.
    std::vector<StrokePiece> kept_;
    // The last coverage kept for a later op, in the scratch memory set aside.
    struct KeptCoverage {
        std::uint32_t fill = Prepared::kNoFill;
        PixelBox box;
        int stride = 0;
    };
    KeptCoverage kept_coverage_;
    cairo_status_t failure_ = CAIRO_STATUS_SUCCESS;
};

}  // namespace velmora_render::raster::replay
