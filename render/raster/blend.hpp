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
bool composite_blend(Mix mix, std::uint32_t alpha, const std::uint32_t* src, int src_stride, std::uint32_t* dst,
                     int dst_stride, int width, int height);

}  // namespace velmora_render::raster
