// The recorded drawing of a render context: what `RenderContext` writes and
// the replay reads. Everything in device pixels except a stroke's path, which
// keeps its user coordinates and the transform to the device (the width and
// the dashes are measured in user units).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/rect.hpp"
#include "render/raster/types.hpp"

namespace velmora_render::raster {

// A rectangle that holds nothing: unions start from it.
inline constexpr velmora_geom::Rect kNoArea{
    std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

[[nodiscard]] inline bool overlaps(const velmora_geom::Rect& a, const velmora_geom::Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

[[nodiscard]] inline velmora_geom::Rect intersection(const velmora_geom::Rect& a, const velmora_geom::Rect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

enum class OpKind : std::uint8_t { Fill, Stroke, Push, Pop };

struct Op {
    OpKind kind = OpKind::Fill;
    FillRule rule = FillRule::NonZero;
    // Fill: the path in device pixels. Stroke: the path in user units, cut
    // into its dashes (the style then has none).
    // Push: the clip in device pixels, when `has_clip`.
    std::uint32_t path = 0;
    // Fill and Stroke: index into `paints`.
    std::uint32_t paint = 0;
    // Stroke: index into `styles`. Push: index into `layers`.
    std::uint32_t detail = 0;
    // Push: the index of its Pop.
    std::uint32_t partner = 0;
    bool has_clip = false;
    // Stroke: user units to device pixels.
    velmora_geom::Affine xf;
    // Stroke: how far, in device pixels, its outline may reach from its path.
    double reach = 0.0;
    // Fill and Stroke with a paint other than a colour: device pixels to
    // paint space, and the whole device pixel from which the paint is
    // evaluated (the same for every band, so that every band computes the
    // same values).
    velmora_geom::Affine paint_inverse;
    velmora_geom::Point paint_origin;
    // Device pixels that the op may touch; for a Push, those its content may
    // touch within its clip (worked out by the flush).
    velmora_geom::Rect bounds = kNoArea;
    // Push: the device box of its clip; everywhere without one.
    velmora_geom::Rect clip_box = kNoArea;
    // Push: what its content may touch before its filter and clip (worked
    // out by the flush).
    velmora_geom::Rect content = kNoArea;
    // Fill of glyphs: `glyph_count` entries of `glyphs` from `first_glyph`,
    // drawn glyph by glyph with their coverage masks (no path of its own).
    std::uint32_t first_glyph = 0;
    std::uint32_t glyph_count = 0;
};

// A glyph of a glyph fill: its outline and the transform from outline units
// to device pixels, with the device box that its coverage may touch.
struct PlacedGlyphOutline {
    std::shared_ptr<const velmora_geom::BezierPath> outline;
    velmora_geom::Affine xf;
    velmora_geom::Rect bounds;
};

struct LayerOp {
    BlendMode mix = BlendMode::Normal;
    Compose compose = Compose::SourceOver;
    float opacity = 1.0f;
    // Deviation and offset in device pixels.
    std::optional<Filter> filter;
};

struct DisplayList {
    std::vector<Op> ops;
    std::vector<velmora_geom::BezierPath> paths;
    std::vector<Paint> paints;
    std::vector<StrokeStyle> styles;
    std::vector<LayerOp> layers;
    std::vector<PlacedGlyphOutline> glyphs;

    void clear() {
        ops.clear();
        paths.clear();
        paints.clear();
        styles.clear();
        layers.clear();
        glyphs.clear();
    }
};

}  // namespace velmora_render::raster
