// Layers composited with the multiply and screen blend modes, written out
// pixel by pixel as pixman's 8-bit combiners compute them (the same bytes),
// skipping the layer's transparent pixels, which leave what lies below
// unchanged. Pixman draws these two modes with its generic per-pixel code,
// several times slower.
#pragma once

#include <cstdint>

#include "render/raster/types.hpp"

namespace velmora_render::raster {

// Composites `width` × `height` premultiplied ARGB words of `src` onto
// `dst` (strides in words) with the blend mode, the source scaled by
// `alpha` (0..255) first; false (nothing drawn) for a mode drawn elsewhere.
bool composite_blend(BlendMode mix, std::uint32_t alpha, const std::uint32_t* src, int src_stride, std::uint32_t* dst,
                     int dst_stride, int width, int height);

// Draws the opaque ARGB word `colour` onto `width` × `height` words of
// `dst` (stride in words) through the 8-bit `coverage` (stride in bytes):
// fully covered pixels take the colour, partly covered ones the colour and
// what was there mixed by the coverage, as cairo's image compositor mixes
// them when it fills a path with an opaque colour (its rounding, not
// pixman's).
void mix_in_opaque(std::uint32_t colour, const std::uint8_t* coverage, int coverage_stride, std::uint32_t* dst,
                   int dst_stride, int width, int height);

}  // namespace velmora_render::raster
