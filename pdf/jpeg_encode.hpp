// JPEG encoding of 8-bit RGB pixels, for images the export recompresses.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora_pdf::export_ {

// A baseline JPEG file of width × height RGB pixels at a quality from 1 to
// 100; empty when it cannot be encoded.
[[nodiscard]] std::vector<std::uint8_t> encode_jpeg(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                    std::uint32_t height, int quality);

}  // namespace velmora_pdf::export_
