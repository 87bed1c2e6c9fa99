// Placed files as the page renderer draws them: the pixmap of a placed file
// and the variant of a placed PDF with hidden layers.
//
// Only raster files (and EPS and PSD, through their decoders) are drawn yet:
// placed PDF pages and SVG files give no pixmap until their renderers exist,
// and a PDF's hidden layers are not applied (`layered` answers its source).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/document/records.hpp"
#include "render/raster/types.hpp"

namespace velmora_render {

// The pixels of a placed file (page `page` of a PDF file), premultiplied;
// none when the file cannot be decoded or a side is not 1 to 65,535 pixels.
[[nodiscard]] std::optional<raster::Pixmap> decode_pixmap_page(std::span<const std::uint8_t> bytes,
                                                               std::uint32_t page);

// The bytes of a placed PDF with the named layers hidden; the same buffer for
// the same inputs.
[[nodiscard]] velmora_doc::Bytes layered(const velmora_doc::Bytes& source, const std::vector<std::string>& hidden);

}  // namespace velmora_render
