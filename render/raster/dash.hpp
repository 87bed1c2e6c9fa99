// Dashing: a path cut into its dashes, each an open sub-path to be stroked
// without a pattern. The rasteriser strokes these itself rather than leave
// the pattern to cairo, whose dasher drops dashes whose caps reach into a
// narrow clip (a band one pixel high loses them).
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "geom/bezier.hpp"

namespace velmora_render::raster {

// Most dashes one path is cut into; a stroke that needs more is not drawn (with a warning).
inline constexpr std::size_t kMaxDashes = 100'000;

// The dashes of `path` under `pattern` (dash and gap lengths alternating,
// an odd count repeated to make it even), the pattern starting `offset` into
// itself at the start of every sub-path. A dash of length 0 is a sub-path of
// one point (a dot under round caps). On a closed sub-path the last dash ends
// at the start and the first begins there, each with its caps (as PDF viewers
// draw it); a closed sub-path no gap interrupts stays closed. Lengths are
// measured within `accuracy`. None when the pattern is unusable (empty, a
// length negative or not finite, all zero) or the path would need more than
// kMaxDashes dashes.
[[nodiscard]] std::optional<velmora_geom::BezierPath> dash(const velmora_geom::BezierPath& path,
                                                           std::span<const double> pattern, double offset,
                                                           double accuracy);

}  // namespace velmora_render::raster
