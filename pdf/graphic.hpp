// Placed graphics on PDF pages: what the raster files carry that the export
// needs besides their pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora_pdf::export_ {

// The ICC profile embedded in a PNG (iCCP), JPEG (APP2 "ICC_PROFILE") or
// TIFF (tag 34675) file; none for other formats and files without one.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> embedded_icc(std::span<const std::uint8_t> bytes);

}  // namespace velmora_pdf::export_
