// Any bytes as a placed SVG, drawn and exported through the helper process:
// whatever the SVG library does with them, this process goes on, and what
// comes back has the shape asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "images/svg_process.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const velmora_images::SvgBudget budget{.milliseconds = 3000, .memory = 0, .cancel = nullptr};
    if (auto image = velmora_images::render_svg(bytes, 64, budget)) {
        if (image->width > 64 || image->height > 64 ||
            image->pixels.size() != std::size_t{4} * image->width * image->height) {
            std::abort();
        }
    }
    if (auto drawing = velmora_images::svg_pdf(bytes, budget)) {
        if (drawing->pdf.size() < 5 || drawing->pdf[0] != '%' || !(drawing->width > 0.0f)) std::abort();
    }
    return 0;
}
