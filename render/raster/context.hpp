// A render context: records drawing at a fixed pixel size, to be rasterised
// later into a premultiplied RGBA8 buffer or a pixmap.
//
// The context keeps a current transform (user units to device pixels), a
// current paint with its paint transform (paint space to user units) and a
// fill rule; every fill and stroke takes them as they stand. Layers nest; a
// layer's clip is read in the transform current at its push. Drawing that
// cannot touch the bitmap, or whose geometry or transform is not finite or
// cannot be inverted where it must be, is left out when recorded.
//
// With workers the rasterisation draws horizontal bands of the target in
// parallel on the resources' thread pool; the result is the same, byte for
// byte, as without them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/rect.hpp"
#include "render/raster/dash.hpp"
#include "render/raster/display_list.hpp"
#include "render/raster/types.hpp"

namespace velmora_render::raster {

class Resources;

// Glyphs whose device box is wider or taller than this are filled as paths.
inline constexpr double kLargestMaskedGlyph = 256.0;

class RenderContext {
public:
    RenderContext(std::uint16_t width, std::uint16_t height, std::uint16_t workers);

    [[nodiscard]] std::uint16_t width() const { return width_; }
    [[nodiscard]] std::uint16_t height() const { return height_; }
    [[nodiscard]] std::uint16_t workers() const { return workers_; }
    // Threads of the resources' pool that layer filters may use when the
    // recording is drawn in one band (the result does not depend on them);
    // the worker count unless set.
    void set_filter_workers(std::uint16_t workers) { filter_workers_ = workers; }
    [[nodiscard]] std::uint16_t filter_workers() const { return filter_workers_; }
    // Some layer of the recording has a filter.
    [[nodiscard]] bool has_filters() const { return filters_ > 0; }

    // Forgets all drawing and returns the state to its start: identity
    // transforms, transparent black paint, non-zero fill rule, no layer.
    // The dashes of the strokes just recorded are kept for the next recording.
    void reset();

    void set_transform(const velmora_geom::Affine& xf) { xf_ = xf; }
    [[nodiscard]] const velmora_geom::Affine& transform() const { return xf_; }
    void set_paint(Paint paint);
    void set_paint_transform(const velmora_geom::Affine& xf) { paint_xf_ = xf; }
    [[nodiscard]] const velmora_geom::Affine& paint_transform() const { return paint_xf_; }
    void set_fill_rule(FillRule rule) { rule_ = rule; }

    void fill_rect(const velmora_geom::Rect& r);
    void fill_path(const velmora_geom::BezierPath& path);
    // Fills glyph outlines: `path` is their union (each outline placed), and
    // `glyphs` the same outlines one by one. An opaque colour under the
    // non-zero rule is drawn glyph by glyph from cached coverage masks, each
    // placed to a quarter of a device pixel; anything else (another paint, a
    // glyph larger than kLargestMaskedGlyph pixels) fills `path` as
    // fill_path does.
    void fill_glyphs(const velmora_geom::BezierPath& path, std::span<const GlyphOutline> glyphs);
    // The same, with their union asked of `path` only when it is filled.
    void fill_glyphs(std::span<const GlyphOutline> glyphs,
                     const std::function<const velmora_geom::BezierPath&()>& path);
    // Off: fill_glyphs always fills the path.
    void set_glyph_masks(bool on) { glyph_masks_ = on; }
    void stroke_path(const velmora_geom::BezierPath& path, const StrokeStyle& style);

    void push_layer(const Layer& layer);
    // Without an open layer it does nothing.
    void pop_layer();
    [[nodiscard]] std::size_t layer_depth() const { return open_.size(); }

    // Moves the recording of `other` (of the same size, its layers popped
    // first) onto the end of this one, as if drawn here, and takes its
    // transforms, paint and fill rule as they stand at its end; `other` is
    // left with nothing recorded (its dashes kept for its next recording).
    void append(RenderContext& other);

    // Ends the recording: pops layers left open and works out what each layer
    // may touch. Rasterising flushes first when needed.
    void flush();

    // Draws the recording into `rgba`, 4 × width × height bytes of
    // premultiplied RGBA8, 4-byte aligned; whatever it held before is replaced
    // (the drawing starts from transparent black).
    [[nodiscard]] std::expected<void, RasterError> rasterise(Resources& resources, std::span<std::uint8_t> rgba);
    // Draws the recording into a new transparent pixmap of the context's size.
    [[nodiscard]] std::expected<Pixmap, RasterError> rasterise_pixmap(Resources& resources);

    // The recording, for the replay.
    [[nodiscard]] const DisplayList& display_list() const { return list_; }

private:
    void add_fill(velmora_geom::BezierPath device_path);
    // Sets the op's paint mapping; false when the paint cannot be placed.
    [[nodiscard]] bool place_paint(Op& op) const;
    [[nodiscard]] velmora_geom::Rect device_area() const;

    std::uint16_t width_;
    std::uint16_t height_;
    std::uint16_t workers_;
    std::uint16_t filter_workers_;
    std::size_t filters_ = 0;
    velmora_geom::Affine xf_;
    velmora_geom::Affine paint_xf_;
    FillRule rule_ = FillRule::NonZero;
    std::uint32_t paint_ = 0;
    bool flushed_ = false;
    bool glyph_masks_ = true;
    std::vector<std::uint32_t> open_;
    DisplayList list_;
    // The dashes of this recording's strokes and of the one before.
    DashMemo dashes_;
};

}  // namespace velmora_render::raster
