// Pixel work on pixmaps shared by the placed-image cache and the separation
// view: halving a pixmap (the next level of the image cache) and converting
// premultiplied pixels to the grey of one ink plate.
#pragma once

#include <array>
#include <cstdint>

#include "render/paint.hpp"
#include "render/raster/types.hpp"

namespace velmora_render {

// Half the size (each side at least 1): every pixel the floored mean of the
// 2 × 2 source pixels at (2x, 2y), the second column and row clamped to the
// last one. An odd last column or row is left out. The result may have
// transparent pixels. None when its pixels cannot be allocated.
[[nodiscard]] std::optional<raster::Pixmap> halve(const raster::Pixmap& pixmap);

// One premultiplied pixel as ink plate `plate` shows it (0 cyan, 1 magenta,
// 2 yellow, 3 black, above 3 as 3; 4 cyan, magenta and yellow at once),
// through the sRGB → CMYK table. Transparent pixels stay as they are.
[[nodiscard]] std::array<std::uint8_t, 4> plate_pixel(const CmykTable& table, std::array<std::uint8_t, 4> rgba,
                                                      std::uint8_t plate);

// Every pixel of a pixmap through plate_pixel, on several threads for large
// pixmaps; none when the pixels cannot be allocated.
[[nodiscard]] std::optional<raster::Pixmap> plate_convert(const raster::Pixmap& pixmap, const CmykTable& table,
                                                          std::uint8_t plate);

}  // namespace velmora_render
