// The layer filters of the rasteriser: a Gaussian blur and a shadow-only
// filter, applied to a layer's pixels when the layer is composited.
//
// The blur is three box-blur passes along the rows and three along the
// columns (a close approximation of a Gaussian), each pass a running sum, so
// that its cost per pixel does not grow with the standard deviation. Pixels
// outside the layer count as transparent. Work is handed out by rows and by
// blocks of columns, so that it can run on several threads with the same
// result as on one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "render/raster/types.hpp"

namespace velmora_render::raster {

// The radii of the three box passes that stand for a Gaussian of standard
// deviation `sigma` pixels; all 0 for a deviation that is not above 0 or not
// a number.
[[nodiscard]] std::array<int, 3> box_radii(double sigma);

// The largest standard deviation, in device pixels, a filter is applied with.
inline constexpr double kLargestFilterDeviation = 65'024.0;

// A filter as recorded: its deviation and offset in device pixels.
[[nodiscard]] Filter device_filter(const Filter& filter, const velmora_geom::Affine& to_device);

// How far, in device pixels, the filter's result may reach beyond its
// content (deviation and offset in device pixels).
[[nodiscard]] double filter_reach(const Filter& filter);

// Runs job(i) for every i below count, in any order, possibly at once.
using FilterRunner = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;

// Applies the filter (in device pixels) in place to `width` × `height`
// premultiplied ARGB32 words in native byte order, `stride` words a row. A
// shadow's offset is rounded to whole pixels. False when memory runs out
// (the pixels are then left as they were).
[[nodiscard]] bool apply_filter(const Filter& filter, std::uint32_t* words, int width, int height, int stride,
                                const FilterRunner& run);

}  // namespace velmora_render::raster
