// Any bytes through the type, size and pixel questions of a placed file. The
// answers must agree with one another and stay within the image budget.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "images/images.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmora_images::mime(bytes);
    (void)velmora_images::natural_size(bytes);
    (void)velmora_images::pixel_size(bytes);
    if (const auto image = velmora_images::decode_rgba(bytes)) {
        const std::uint64_t expected = std::uint64_t{image->width} * image->height * 4;
        if (image->pixels.size() != expected || expected > velmora_images::kMaxImageBytes || expected == 0) {
            std::fprintf(stderr, "decoded %ux%u with %zu bytes\n", image->width, image->height, image->pixels.size());
            std::abort();
        }
    }
    return 0;
}
