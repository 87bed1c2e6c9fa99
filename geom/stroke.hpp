// Offset curves and the stroker: the filled outline of a path's stroke.
//
// Conventions: for a unit tangent t = (tx, ty) the normal is n = (−ty, tx);
// a positive offset distance moves a curve along n (to the left of travel in
// a y-up frame, to the right on a page whose y axis points down).
#pragma once

#include <cstdint>

#include "geom/bezier.hpp"

namespace velmora_geom {

enum class Join : std::uint8_t { Bevel, Miter, Round };
enum class Cap : std::uint8_t { Butt, Square, Round };

struct StrokeStyle {
    double width = 1.0;
    Join join = Join::Miter;
    Cap start_cap = Cap::Butt;
    Cap end_cap = Cap::Butt;
    // Largest ratio of miter length to stroke width before a miter join falls
    // back to a bevel (the PDF and SVG rule).
    double miter_limit = 4.0;
};

// Appends to `out` an approximation of the offset of `c` at distance d (each
// point c(t) + d·n(t)): a move to the offset start followed by cubic
// elements. The result stays within `tolerance` of the true offset curve,
// measured along the normals of `c`; a cubic is cut into at most
// kMaxOffsetPieces pieces, so an unreachable tolerance gives a coarser result
// rather than unbounded work (a tolerance of 0 always gives that many). Where
// c′ vanishes at an end the direction of the nearest distinct control point is
// used. d = 0, and non-finite input, append the cubic itself.
void offset_cubic(const CubicBez& c, double d, double tolerance, BezierPath& out);

inline constexpr std::uint32_t kMaxOffsetPieces = 1u << 10;

// The filled outline (to be filled with the non-zero rule) of the stroke of
// `path`: every sub-path of the segment walk is offset by half the width to
// both sides, consecutive segments meet with `join` on the outer side, open
// sub-paths get their caps, closed ones (ended by a close element) become two
// contours of opposite direction. Curves are approximated within `tolerance`.
// Segments of zero length are skipped; a sub-path with no segment of
// non-zero length, and a width that is not positive or not finite, give
// nothing. A tolerance that is not positive is taken as 1e-3.
[[nodiscard]] BezierPath stroke(const BezierPath& path, const StrokeStyle& style, double tolerance);

// Unit tangent of the segment at its start (t = 0) or end (t = 1), falling back
// along the control points where the derivative vanishes (start: p1 − p0,
// p2 − p0, p3 − p0; end: p3 − p2, p3 − p1, p3 − p0); (0, 0) for a point.
[[nodiscard]] Point start_tangent(const CubicBez& c);
[[nodiscard]] Point end_tangent(const CubicBez& c);

}  // namespace velmora_geom
