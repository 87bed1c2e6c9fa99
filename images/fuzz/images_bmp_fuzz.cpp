// Any bytes through our BMP reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "images/codecs.hpp"

// Whenever decode_bmp gives a picture, bmp_size must have given the same width and height, and the
// pixels must be exactly 4 bytes each. A size without a picture is allowed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto header = velmora_images::codecs::bmp_size(bytes);
    if (const auto image = velmora_images::codecs::decode_bmp(bytes)) {
        if (!header || header->width != image->width || header->height != image->height ||
            image->pixels.size() != std::size_t{image->width} * image->height * 4) {
            std::abort();
        }
    }
    return 0;
}
