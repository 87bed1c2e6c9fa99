/*
 * Paints a procedural landscape into a row-by-row buffer of four bytes per pixel: red, green, blue
 * and an opaque fourth byte. A first pass over the columns stores three ridge heights each, as
 * fractions of the picture height counted from the top. The pass over the pixels then picks hill,
 * sun or glowing sky. `variant` shifts the ridges and the sky colours, and equal arguments repeat
 * the same picture.
 */
#include "engine/sample/picture.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora_engine::sample {

// The dusk landscape's pixels: the sky darkening upwards, the sun with its
// glow, three ridges of hills. Every quantity that depends on the column alone
// (the ridge heights) is worked out once per column.
std::vector<std::uint8_t> picture(std::uint32_t width, std::uint32_t height, float variant) {
    // Widened before multiplying, so the product is not cut to 32 bits. A zero width or height
    // gives an empty vector.
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float sun_x = 0.68f * w;
    const float sun_y = 0.42f * h;
    const float sun_r = 0.16f * h;
    const float glow_span = 0.5f * h;
    const float phase = 4.0f * variant;
    const float top_blue = 0.32f + 0.1f * variant;
    const float top_red = 0.1f + 0.2f * variant;
    const float green_rise = 0.33f + 0.2f * variant;
    // Clamps first, as sky plus glow can exceed 1, then cuts the fraction off: 0.5 gives 127.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    std::vector<std::array<float, 3>> ridges(width);
    for (std::uint32_t x = 0; x < width; ++x) {
        const float u = static_cast<float>(x) / w;
        const float wobble = 0.5f * std::sin(13.0f * u + phase);
        ridges[x] = {0.62f + 0.05f * (std::sin(5.0f * u) + wobble), 0.72f + 0.07f * (std::sin(8.0f * u + 1.0f) + wobble),
                     0.84f + 0.04f * (std::sin(11.0f * u + 2.0f) + wobble)};
    }
    static constexpr float kHills[3][3] = {{0.32f, 0.16f, 0.30f}, {0.2f, 0.1f, 0.22f}, {0.1f, 0.06f, 0.14f}};
    for (std::uint32_t y = 0; y < height; ++y) {
        const float t = static_cast<float>(y) / h;
        // The blend runs from the top row to 62% of the height and then stays at 1; t = 0.31 gives
        // 0.5.
        const float m = std::min(t / 0.62f, 1.0f);
        const float sky[3] = {top_red + m * (0.95f - top_red), 0.12f + m * green_rise,
                              top_blue + m * (0.3f - top_blue)};
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::array<float, 3>& ridge = ridges[x];
            // The nearest hill whose ridge lies above this row covers the sky.
            const int hill = ridge[2] < t ? 2 : ridge[1] < t ? 1 : ridge[0] < t ? 0 : -1;
            float rgb[3];
            if (hill >= 0) {
                std::copy_n(kHills[hill], 3, rgb);
            } else {
                const float d = std::hypot(static_cast<float>(x) - sun_x, static_cast<float>(y) - sun_y);
                if (d < sun_r) {
                    rgb[0] = 1.0f;
                    rgb[1] = 0.86f;
                    rgb[2] = 0.55f;
                } else {
                    // Falls from 1 at the sun's edge to 0 one glow_span further out. At height 100
                    // the radius is 16 and the span 50, so d = 41 gives e = 0.5 and a glow of
                    // 0.125.
                    const float e = std::max(1.0f - (d - sun_r) / glow_span, 0.0f);
                    const float glow = e * e * 0.5f;
                    rgb[0] = sky[0] + glow;
                    rgb[1] = sky[1] + 0.7f * glow;
                    rgb[2] = sky[2] + 0.3f * glow;
                }
            }
            std::uint8_t* px = &pixels[(std::size_t{y} * width + x) * 4];
            px[0] = byte(rgb[0]);
            px[1] = byte(rgb[1]);
            px[2] = byte(rgb[2]);
            px[3] = 255;
        }
    }
    return pixels;
}

}  // namespace velmora_engine::sample
