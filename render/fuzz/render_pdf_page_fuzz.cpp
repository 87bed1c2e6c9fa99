// Any bytes (after a "%PDF" header) through the placed-page measures, a small
// rendering and the hidden-layer rewrite.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/pdf/pdf_layers.hpp"
#include "render/pdf/pdf_page.hpp"

// Feeds one input to each call in turn: the measures only have to return, while the rendering and
// the rewrite must also keep a promise, and breaking it aborts so that the fuzzer reports the
// input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};
    bytes.insert(bytes.end(), data, data + size);
    (void)velmora_render::pdf_page_count(bytes);
    (void)velmora_render::pdf_page_size(bytes, 0);
    for (const char* box : {"crop", "trim", "bleed", "art", "media"}) (void)velmora_render::pdf_page_box(bytes, 0, box);
    const auto pixmap = velmora_render::render_pdf_page(bytes, 0, 32);
    if (pixmap && (pixmap->width > 32 || pixmap->height > 32)) std::abort();
    const auto layers = velmora_render::pdf_layers::pdf_layers(bytes);
    // With no layers found, "A" is passed so that the rewrite still runs.
    const auto variant = velmora_render::pdf_layers::pdf_hide_layers(bytes, {layers.empty() ? std::string("A") : layers[0].first});
    // A rewrite may only append; the size test goes first because std::equal reads bytes.size()
    // bytes of the variant.
    if (variant && (variant->size() <= bytes.size() || !std::equal(bytes.begin(), bytes.end(), variant->begin()))) std::abort();
    return 0;
}
