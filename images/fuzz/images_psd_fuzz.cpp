// Any bytes through the PSD reader, its layer count and its run-length rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "images/psd.hpp"

// A decoded picture must hold exactly 4 bytes a pixel. layer_count is run with its flag both ways,
// only to see that it returns.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto image = velmora_images::psd::decode(bytes)) {
        if (image->pixels.size() != std::size_t{image->width} * image->height * 4) std::abort();
    }
    (void)velmora_images::psd::layer_count(bytes, false);
    (void)velmora_images::psd::layer_count(bytes, true);
    if (size > 0) {
        // The first byte serves as the row length asked for, 0 to 255, and the rest as the packed
        // data.
        const auto row = velmora_images::psd::unpack_bits(bytes.subspan(1), data[0]);
        if (row && row->size() != data[0]) std::abort();
    }
    return 0;
}
