// Stroke-style outlines: wavy, hashed and striped strokes are not drawn by
// stroking the path once; these functions answer the ready outline, which the
// caller fills with the stroke colour.
//
// Directions: for a unit tangent (tx, ty) the normal is n = (−ty, tx); a
// positive `offset_path` offset moves along (ty, −tx), the left of travel on a
// page whose y axis points down.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "geom/bezier.hpp"

namespace velmora_geom::stroke_style {

// A point on the path and the unit tangent there.
struct Sample {
    Point point;
    Point tangent;

    friend bool operator==(const Sample&, const Sample&) = default;
};

// One band of a striped stroke, as fractions of the stroke weight across the
// stroke: from `start` (the edge a positive offset moves to) over `width`.
struct Band {
    double start = 0.0;
    double width = 0.0;
};

// Most samples taken in one call. `samples` stops there; `wavy` and `hashed`
// draw a plain stroke of the path instead (a path too long for its pattern).
inline constexpr std::size_t kMaxSamples = 200'000;

// The path moved sideways by `offset` as one open path: each segment (as a
// cubic) offset within `tolerance`, pieces joined by straight lines, no close.
// An offset smaller than 1e-9 in size answers the path unchanged.
[[nodiscard]] BezierPath offset_path(const BezierPath& path, double offset, double tolerance);

// One sample every `spacing` points of arc length, measured continuously over
// the segment walk from the start of the path (which is the first sample).
// Segments shorter than 1e-9, or whose length is not finite, give no samples
// and do not advance the distance. A spacing that is not positive gives none;
// at most kMaxSamples samples are answered.
[[nodiscard]] std::vector<Sample> samples(const BezierPath& path, double spacing);

// Filled outline of a wavy stroke: a sine wave of wavelength max(4·weight, 2)
// and amplitude 0.33·weight stroked at weight/3 with round joins and caps.
[[nodiscard]] BezierPath wavy(const BezierPath& path, double weight, double tolerance);

// Filled outline of a hashed stroke: a hash across the path, weight long,
// every max(0.6·weight, 1) points, stroked max(0.18·weight, 0.25) wide.
[[nodiscard]] BezierPath hashed(const BezierPath& path, double weight, double tolerance);

// Filled outline of all bands (width > 0), each the stroke of the path offset
// to the band's centre, in band order.
[[nodiscard]] BezierPath stripes(const BezierPath& path, std::span<const Band> bands, double weight,
                                 double tolerance);

}  // namespace velmora_geom::stroke_style
