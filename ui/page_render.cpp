/*
 * Sizes a bitmap from the document's page settings and the scale, fills it, and encodes such a
 * bitmap as PNG from a copy. Failure is an empty result, nullopt from rendering and no bytes from
 * encoding. Nothing is kept between calls.
 */
#include "ui/page_render.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

#include "base/log.hpp"

namespace velmora_ui {
namespace {

// One side of a bitmap: the length at the scale, rounded, within 1 and the limit.
std::uint32_t bitmap_side(double points, double scale) {
    const double pixels = std::round(points * scale);
    // Negated so that NaN gives 1 too, as does 0.4, which rounds to 0.
    if (!(pixels >= 1)) return 1;
    return static_cast<std::uint32_t>(std::min(pixels, static_cast<double>(kMostBitmapSide)));
}

// The encoder's write callback: the output vector arrives as `context`, and each call appends to
// it.
void append_png_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> PageImage::to_png() const {
    if (width == 0 || height == 0 || pixels.size() != std::size_t{width} * height * 4) return {};
    // The encoder counts its bytes in int.
    if ((std::uint64_t{width} * 4 + 1) * height >= (std::uint64_t{1} << 30)) {
        base::log::error("velmora_ui::page_render", "a {}x{} image is too large to encode as PNG", width, height);
        return {};
    }
    std::vector<std::uint8_t> straight(pixels);
    for (std::size_t i = 0; i < straight.size(); i += 4) {
        const unsigned alpha = straight[i + 3];
        // Alpha 0 would divide by zero, and 255 changes nothing. Otherwise adding half of alpha
        // rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A channel above its
        // alpha is capped at 255, or the cast would wrap.
        if (alpha == 0 || alpha == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            straight[i + c] = static_cast<std::uint8_t>(std::min(255U, (straight[i + c] * 255U + alpha / 2) / alpha));
    }
    std::vector<std::uint8_t> png;
    const int written = stbi_write_png_to_func(append_png_bytes, &png, static_cast<int>(width),
                                               static_cast<int>(height), 4, straight.data(),
                                               static_cast<int>(width * 4));
    if (written == 0) {
        base::log::error("velmora_ui::page_render", "a {}x{} image could not be encoded as PNG", width, height);
        return {};
    }
    return png;
}

std::optional<PageImage> PageRenderer::render_page(const velmora_engine::Document& doc, std::uint64_t page,
                                                   bool /*bleed*/, double scale, const PageOptions& /*options*/) {
    if (page >= doc.page_count()) return std::nullopt;
    PageImage image;
    image.width = bitmap_side(doc.settings->page_width, scale);
    image.height = bitmap_side(doc.settings->page_height, scale);
    const std::uint64_t area = std::uint64_t{image.width} * image.height;
    // Sides within their own limit can still make too large an area: 30000 x 30000 is 900 million.
    // Tested before four bytes a pixel are allocated.
    if (area > kMostBitmapPixels) {
        base::log::warn("velmora_ui::page_render", "a page of {}x{} pixels is larger than {} pixels; not rendered",
                        image.width, image.height, kMostBitmapPixels);
        return std::nullopt;
    }
    // Alpha is 255 as well, so premultiplied and straight values are equal here.
    image.pixels.assign(area * 4, 255);
    return image;
}

}  // namespace velmora_ui
