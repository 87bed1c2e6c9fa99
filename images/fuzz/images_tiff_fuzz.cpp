// Any bytes through the palette and CMYK TIFF readers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "images/tiff.hpp"

// Gives the same bytes to the palette and CMYK readers independently, and checks that the buffers
// they return match the sizes they state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto palette = velmora_images::palette_tiff(bytes)) {
        // The table must have an entry for every value an index can take: 256 at 8 bits.
        if (palette->colours.size() != (std::size_t{1} << palette->bits)) std::abort();
    }
    if (const auto image = velmora_images::decode_palette_tiff(bytes)) {
        if (image->pixels.size() != std::size_t{image->width} * image->height * 4) std::abort();
    }
    (void)velmora_images::is_cmyk_tiff(bytes);
    if (const auto raster = velmora_images::decode_cmyk_tiff(bytes)) {
        const std::size_t pixels = std::size_t{raster->width} * raster->height;
        // Ink takes 4 bytes a pixel; alpha is optional and takes one.
        if (raster->cmyk.size() != 4 * pixels || (raster->alpha && raster->alpha->size() != pixels)) {
            std::fprintf(stderr, "CMYK raster of %ux%u has the wrong size\n", raster->width, raster->height);
            std::abort();
        }
    }
    return 0;
}
