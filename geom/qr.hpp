// QR-code paths: the outline of a QR Code symbol as a compound path of filled
// rectangles, one per horizontal run of dark modules.
#pragma once

#include <optional>
#include <string_view>

#include "geom/path.hpp"
#include "geom/rect.hpp"

namespace velmora_geom::qr {

// Encodes `text` at error-correction level M (the encoder picks version and
// mask; the level is never raised) and lays the symbol out in `rect`: the
// symbol with a quiet zone of 2 modules on every side fills a square whose side
// is the smaller of the rectangle's width and height, centred in it. Each
// maximal run of dark modules in a row is one closed sub-path of four corner
// anchors (top-left, top-right, bottom-right, bottom-left), rows from the top,
// runs from the left. Absent when the text fits in no QR Code version.
[[nodiscard]] std::optional<path::PathData> qr_path(std::string_view text, const Rect& rect);
// The modules per side of the symbol `qr_path` draws for `text`; absent when
// the text fits in no version.
[[nodiscard]] std::optional<int> qr_modules(std::string_view text);

}  // namespace velmora_geom::qr
