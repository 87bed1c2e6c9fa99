/*
 * Sorts a placed file by its bytes: PDF first, then SVG, and whatever is left goes to the raster
 * decoders. The last two end in the same kind of pixmap, while a PDF page is passed on as its
 * renderer returns it.
 */
#include "render/images/placed.hpp"

#include <cstring>

#include "images/images.hpp"
#include "images/svg_process.hpp"
#include "render/pdf/pdf_layers.hpp"
#include "render/pdf/pdf_page.hpp"

namespace velmora_render {

std::optional<raster::Pixmap> decode_pixmap_page(std::span<const std::uint8_t> bytes, std::uint32_t page,
                                                 std::uint32_t svg_side) {
    if (is_pdf(bytes)) return render_pdf_page(bytes, page, kPlacedLargestSide);
    if (velmora_images::is_svg(bytes)) {
        auto svg = velmora_images::render_svg(bytes, svg_side);
        // The sides are narrowed to 16 bits below, where 65,536 would wrap to 0, so larger ones
        // are turned away first.
        if (!svg || svg->width < 1 || svg->width > 65'535 || svg->height < 1 || svg->height > 65'535) return std::nullopt;
        raster::Pixmap pixmap;
        pixmap.width = static_cast<std::uint16_t>(svg->width);
        pixmap.height = static_cast<std::uint16_t>(svg->height);
        pixmap.has_alpha = true;
        pixmap.pixels = std::move(svg->pixels);
        return pixmap;
    }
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
    // Four bytes a pixel with alpha last; the SVG branch above skips this step and keeps its
    // pixels as they come.
    for (std::size_t i = 0; i + 3 < pixmap.pixels.size(); i += 4) {
        std::uint8_t* p = pixmap.pixels.data() + i;
        const unsigned a = p[3];
        if (a == 255) continue;
        // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25,727 / 255, which is
        // 100.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
    }
    return pixmap;
}

velmora_doc::Bytes layered(const velmora_doc::Bytes& source, const std::vector<std::string>& hidden) {
    return pdf_layers::layered(source, hidden);
}

}  // namespace velmora_render
