// Transparency effects of page items: the outer shadows (outer glow, drop
// shadow), the inner effects (inner shadow, inner glow, satin, bevel and
// emboss) and the feathers (basic, directional, gradient).
//
// Every effect is built from rasteriser primitives: fills and strokes, layers
// with clips, blend modes and compositions, and the blur and shadow filters.
// An effect that blurs is drawn straight into the render context while its
// blur margin K = 3σ / pixel + 2 stays within kLargestDirectMargin device
// pixels and the context has no workers; otherwise it is drawn into a
// separate single-threaded context, reduced by d = max(K / 1024, 1), and
// painted back scaled up.
#pragma once

#include <cstdint>
#include <string>

#include "geom/affine.hpp"
#include "render/raster/context.hpp"
#include "render/renderer.hpp"

namespace velmora_render::fx {

// The largest blur margin drawn directly, in device pixels.
inline constexpr double kLargestDirectMargin = 1024.0;
// The largest side of an offscreen effect, in pixels.
inline constexpr double kLargestOffscreenSide = 65'024.0;

// How one effect was drawn, for tests: its name ("outerGlow", "dropShadow",
// "feather", "innerShadow", "innerGlow", "satin", "bevelHighlight",
// "bevelShadow"), directly or offscreen, the margin K and the reduction d,
// and the offscreen size (0 × 0 when its area missed the device and nothing
// was drawn).
struct EffectTrace {
    std::string effect;
    bool offscreen = false;
    double margin = 0.0;
    double reduction = 1.0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const EffectTrace&, const EffectTrace&) = default;
};

// Multiplies the alpha of what the context holds by the item's gradient
// feather (item coordinates mapped into the spread by `x`). The caller
// pushes and pops the layer that isolates the feathered content.
void gradient_feather_mask(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::item::Item& item,
                           const velmora_geom::Affine& x);

}  // namespace velmora_render::fx
