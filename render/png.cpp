// PNG encoding of a rendered bitmap, row by row: each row is un-premultiplied
// into a buffer of its own as it is written.
#include <cstring>
#include <limits>
#include <fmt/format.h>

#include "images/images.hpp"
#include "render/log.hpp"
#include "render/options.hpp"

namespace velmora_render {

namespace {

// One row of straight RGBA from premultiplied pixels (missing ones are 0).
void straight_row(const std::vector<std::uint8_t>& pixels, std::size_t offset, std::size_t length, std::uint8_t* row) {
    const std::size_t available = offset < pixels.size() ? std::min(length, pixels.size() - offset) : 0;
    if (available > 0) std::memcpy(row, pixels.data() + offset, available);
    std::memset(row + available, 0, length - available);
    for (std::size_t i = 0; i + 3 < length; i += 4) {
        const unsigned a = row[i + 3];
        if (a == 0 || a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            row[i + c] = static_cast<std::uint8_t>(std::min((row[i + c] * 255u + a / 2) / a, 255u));
        }
    }
}

}  // namespace

std::vector<std::uint8_t> Rendered::to_png() const {
    // width × height always fits in 64 bits; four bytes a pixel may not.
    if (std::uint64_t{width} * height > std::numeric_limits<std::uint64_t>::max() / 4) {
        log::error(fmt::format("PNG encode: {}×{} image is too large", width, height));
        return {};
    }
    const std::size_t stride = std::size_t{4} * width;
    std::vector<std::uint8_t> bytes = velmora_images::encode_png(
        width, height, [&](std::uint32_t y, std::uint8_t* row) { straight_row(pixels, std::size_t{y} * stride, stride, row); });
    if (bytes.empty()) log::error(fmt::format("PNG encode: cannot encode a {}×{} image", width, height));
    return bytes;
}

std::vector<std::uint8_t> Rendered::to_small_png() const {
    if (std::uint64_t{width} * height > std::numeric_limits<std::uint64_t>::max() / 4) {
        log::error(fmt::format("PNG encode: {}×{} image is too large", width, height));
        return {};
    }
    const std::size_t stride = std::size_t{4} * width;
    velmora_images::RgbaImage straight{width, height, {}};
    std::vector<std::uint8_t> bytes;
    try {
        straight.pixels.resize(stride * height);
        for (std::uint32_t y = 0; y < height; ++y)
            straight_row(pixels, std::size_t{y} * stride, stride, straight.pixels.data() + std::size_t{y} * stride);
        bytes = velmora_images::encode_png_lossless_small(straight);
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    if (bytes.empty()) log::error(fmt::format("PNG encode: cannot encode a {}×{} image", width, height));
    return bytes;
}

}  // namespace velmora_render
