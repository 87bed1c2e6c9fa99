// The sample's pictures: a dusk landscape drawn in code, and the PNG files of
// the sample's own pictures, encoded when the program was built.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora_engine::sample {

// A picture by its pixel size and variant (0..1: its colours and hills).
struct PictureSpec {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float variant = 0;
    auto operator<=>(const PictureSpec&) const = default;
};

inline constexpr PictureSpec kCoverPicture{1400, 1812, 0.0f};
inline constexpr PictureSpec kHillsPicture{1200, 760, 0.6f};
// The pictures whose files are built into the program.
inline constexpr PictureSpec kBuiltInPictures[] = {kCoverPicture, kHillsPicture};

// The landscape's pixels: straight RGBA rows from the top, opaque.
[[nodiscard]] std::vector<std::uint8_t> picture(std::uint32_t width, std::uint32_t height, float variant);

// The PNG file of a built-in picture as the renderer's PNG writer encodes it;
// empty for any other picture.
[[nodiscard]] std::span<const std::uint8_t> built_in_png(const PictureSpec& spec);

}  // namespace velmora_engine::sample
