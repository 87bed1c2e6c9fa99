// Any bytes through the SVG reader, its size and a small rendering.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "images/svg.hpp"

// A tree that parses must have a finite size above zero on both sides. The rendering runs inside
// this process and must keep both sides within the 64 pixels asked for.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto tree = velmora_images::svg_tree(bytes);
    if (tree && !(std::isfinite(tree->width()) && tree->width() > 0 && std::isfinite(tree->height()) && tree->height() > 0)) {
        std::abort();
    }
    const auto image = velmora_images::render_svg_here(bytes, 64);
    if (image && (image->width > 64 || image->height > 64 || image->pixels.size() != std::size_t{4} * image->width * image->height)) {
        std::abort();
    }
    return 0;
}
