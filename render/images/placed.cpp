#include "render/images/placed.hpp"

#include <cstring>

#include "images/images.hpp"

namespace velmora_render {

namespace {

bool placed_is_pdf(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0;
}

}  // namespace

std::optional<raster::Pixmap> decode_pixmap_page(std::span<const std::uint8_t> bytes, std::uint32_t /*page*/) {
    // PDF pages and SVG files are drawn by their own renderers.
    if (placed_is_pdf(bytes) || velmora_images::is_svg(bytes)) return std::nullopt;
    std::optional<velmora_images::RgbaImage> image = velmora_images::decode_rgba(bytes);
    if (!image || image->width < 1 || image->width > 65'535 || image->height < 1 || image->height > 65'535) {
        return std::nullopt;
    }
    raster::Pixmap pixmap;
    pixmap.width = static_cast<std::uint16_t>(image->width);
    pixmap.height = static_cast<std::uint16_t>(image->height);
    pixmap.has_alpha = true;
    // Premultiplied in place: the decoded buffer becomes the pixmap's.
    pixmap.pixels = std::move(image->pixels);
    for (std::size_t i = 0; i + 3 < pixmap.pixels.size(); i += 4) {
        std::uint8_t* p = pixmap.pixels.data() + i;
        const unsigned a = p[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
    }
    return pixmap;
}

velmora_doc::Bytes layered(const velmora_doc::Bytes& source, const std::vector<std::string>& /*hidden*/) {
    return source;
}

}  // namespace velmora_render
