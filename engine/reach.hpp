// What every document the session holds must satisfy so that it can be drawn,
// saved and opened again: the page sizes the native file's reader accepts, and
// lengths and coordinates that stay finite and within reach of drawing (the
// canvas draws in single precision, and far out a double no longer tells a
// frame's edges apart: at 1e20 a 100 pt frame has no width left).
//
// The session checks what a command changed right after it ran; a command
// whose result fails the check is refused and the document stays as it was.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "engine/document.hpp"

namespace velmora_engine::reach {

// The farthest, in points, a coordinate, a length or an offset may lie from
// the origin of its spread: ten times the bound within which step and repeat
// keeps its offsets (so that its copies, with their own extent, fit), far
// inside the single-precision range, and where a double still resolves a
// millionth of a point.
inline constexpr double kLargestCoordinate = 1e10;
inline constexpr std::string_view kCoordinateOutOfRange =
    "coordinate out of range (at most 10000000000 pt from the spread's origin)";

// Whether a coordinate or length lies within reach: finite and at most
// kLargestCoordinate from 0.
[[nodiscard]] constexpr bool within(double v) { return v >= -kLargestCoordinate && v <= kLargestCoordinate; }

// Checks `after` where it differs from `before`: the settings always, the
// spreads and the top-level items that are not shared with `before` (all of
// them without a `before`), and when the page items changed, the reader's
// consistency check of the whole document (unless `before` failed it too). The refusal names the first fault:
// the reader's page-size message, kCoordinateOutOfRange, or the check's text.
[[nodiscard]] std::expected<void, std::string> check_changes(const Document* before, const Document& after);

}  // namespace velmora_engine::reach
