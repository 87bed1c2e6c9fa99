// Gradients evaluated over whole device pixels by the rasteriser itself: a
// linear gradient, and a radial one whose circles share their centre and
// start from a point (the radial gradients the renderer sets). Each pixel's
// value depends only on its own position, so every band computes the same.
// Other radial gradients are left to pixman.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geom/affine.hpp"
#include "render/raster/types.hpp"

namespace velmora_render::raster {

// Colours of a gradient's stops at kRampSteps even steps of its offset, as
// premultiplied ARGB words in native byte order.
inline constexpr int kRampSteps = 1024;
struct GradientRamp {
    std::array<std::uint32_t, kRampSteps> colours{};
    // Whether offsets beyond the end stops take their colours (else nothing,
    // as pixman draws them).
    bool pad = true;
};

// What the ramp of a paint drawn here is made from: paints of equal stops
// and extend have the same ramp.
struct RampSource {
    const std::vector<GradientStop>* stops = nullptr;
    Extend extend = Extend::Pad;

    [[nodiscard]] bool same_ramp(const RampSource& other) const {
        return extend == other.extend && *stops == *other.stops;
    }
};

// The source of the ramp of a paint drawn here; none for a colour, an image
// or a gradient left to pixman.
[[nodiscard]] std::optional<RampSource> ramp_source(const Paint& paint);

// The ramp of a paint drawn here; none for a colour, an image or a gradient
// left to pixman.
[[nodiscard]] std::shared_ptr<const GradientRamp> ramp_of(const Paint& paint);

// Writes the paint at the centre of each pixel of the `width` × `height`
// box from device pixel (x0, y0) into `pixels` (rows of `width` words),
// `to_paint` mapping device pixels to paint space; false (nothing written)
// when the gradient is not one drawn here.
bool fill_gradient(const Paint& paint, const GradientRamp& ramp, const velmora_geom::Affine& to_paint, int x0, int y0,
                   int width, int height, std::uint32_t* pixels);

}  // namespace velmora_render::raster
