// Embedded data of IDML parts: base64 in both directions, and what kind of
// image a run of bytes is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora_idml {

// Tolerant: both alphabets, every other byte skipped, spare bits dropped.
[[nodiscard]] std::vector<std::uint8_t> base64_decode(std::string_view text);
// The standard alphabet with padding, a line feed after every 76 characters
// (none at the end).
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

struct SniffedImage {
    std::string_view mime;
    // Width and height, when the header gives them.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;

    friend bool operator==(const SniffedImage&, const SniffedImage&) = default;
};

// The media type of PNG, JPEG, GIF, WebP, TIFF or PDF data by its signature.
[[nodiscard]] std::optional<SniffedImage> sniff_image(std::span<const std::uint8_t> bytes);

}  // namespace velmora_idml
