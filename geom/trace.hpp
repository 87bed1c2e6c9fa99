// Image tracing: a pixel mask becomes closed outline polygons — the boundaries
// between inside and outside pixels, simplified with Ramer–Douglas–Peucker.
//
// Vertices are pixel corners: (x, y) is the top-left corner of pixel (x, y).
// Outer boundaries run clockwise on the image (y pointing down), holes the
// other way.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "geom/point.hpp"

namespace velmora_geom::trace {

// Closed implicitly from the last point back to the first; pixel units.
using Contour = std::vector<Point>;

// Largest mask `trace` accepts, in pixels (an 8192 × 8192 image). Tracing
// keeps one byte per pixel corner plus the contours, so this bounds its memory.
inline constexpr std::uint64_t kMaxMaskPixels = std::uint64_t{1} << 26;

enum class TraceErrorKind : std::uint8_t {
    TooLarge,  // width × height beyond kMaxMaskPixels (or beyond 64 bits)
    TooShort,  // the mask holds fewer than width × height bytes
};

struct TraceError {
    TraceErrorKind kind;
    std::int64_t width = 0;
    std::int64_t height = 0;

    [[nodiscard]] std::string text() const;
    friend bool operator==(const TraceError&, const TraceError&) = default;
};
static_assert(base::DisplayError<TraceError>);

// Traces `mask` (width × height bytes, row by row from the top; non-zero is
// inside). Contours whose area is below `min_area` square pixels are dropped;
// the rest are simplified with `tolerance` pixels. A width or height that is
// not positive gives an empty list without reading the mask.
std::expected<std::vector<Contour>, TraceError> trace(std::span<const std::uint8_t> mask,
                                                      std::int64_t width, std::int64_t height,
                                                      double tolerance, double min_area);

// Ramer–Douglas–Peucker simplification of an open chain that keeps the first
// and last point. Iterative: long chains never deepen the call stack.
std::vector<Point> rdp(std::span<const Point> points, double tolerance);

}  // namespace velmora_geom::trace
