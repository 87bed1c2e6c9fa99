// Helpers shared by the renderer's tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "render/raster/context.hpp"
#include "render/raster/resources.hpp"

namespace velmora_render::testing {

// One premultiplied RGBA pixel.
struct Px {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    friend bool operator==(const Px&, const Px&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Px& p) {
        return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
    }
};

// Whether every channel of a lies within `tolerance` of b's.
inline bool near(const Px& a, const Px& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    [[nodiscard]] Px at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t{y} * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
};

// Rasterises the context into a new bitmap; the test fails on an error.
inline Bitmap rasterise(raster::RenderContext& ctx, raster::Resources& resources) {
    Bitmap out{ctx.width(), ctx.height(), std::vector<std::uint8_t>(std::size_t{4} * ctx.width() * ctx.height())};
    auto done = ctx.rasterise(resources, out.pixels);
    EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().text());
    return out;
}

}  // namespace velmora_render::testing
