// The helper's drawing of a placed PDF page: Poppler over cairo, in the
// helper's process only (a page that crashes Poppler ends the helper).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "images/images.hpp"

namespace velmora_svg_helper {

// Page `page` of the file drawn into `width` × `height` premultiplied RGBA
// pixels, Poppler's points scaled by `scale`; none when the file or page
// cannot be opened or the drawing fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> draw_pdf_page(velmora_images::Bytes bytes, std::uint32_t page,
                                                                     std::uint32_t width, std::uint32_t height,
                                                                     double scale);

}  // namespace velmora_svg_helper
