// Placed files as the page renderer draws them: the pixmap of a placed file
// and the variant of a placed PDF with hidden layers.
//
// PDF pages are rendered by Poppler (render/pdf/pdf_page.hpp) at most 3000 pixels on
// their longer side and SVG files by librsvg at the size the view needs, both
// in the helper process (images/svg_process.hpp); everything else goes
// through the raster decoders, in this process (images/images.hpp says why).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/document/records.hpp"
#include "render/pdf/pdf_page.hpp"
#include "render/raster/types.hpp"

namespace velmora_render {

// The pixels of a placed file (page `page` of a PDF file), premultiplied;
// none when the file cannot be decoded or a side is not 1 to 65,535 pixels.
// An SVG file is drawn by the helper process with its longer side `svg_side`
// pixels; an SVG file or PDF page that fails there is noted as a bad graphic.
[[nodiscard]] std::optional<raster::Pixmap> decode_pixmap_page(std::span<const std::uint8_t> bytes,
                                                               std::uint32_t page,
                                                               std::uint32_t svg_side = kPlacedLargestSide);

// The bytes of a placed PDF with the named layers hidden; the same buffer for
// the same inputs.
[[nodiscard]] velmora_doc::Bytes layered(const velmora_doc::Bytes& source, const std::vector<std::string>& hidden);

}  // namespace velmora_render
