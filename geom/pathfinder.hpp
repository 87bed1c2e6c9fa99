// Pathfinder operations: combining the outlines of two or more shapes into one
// (add, subtract, intersect, exclude, minus back). Curves stay curves: the
// boolean operations keep the cubic pieces of the operands.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geom/boolean.hpp"
#include "geom/path.hpp"
#include "geom/point.hpp"

namespace velmora_geom::pathfinder {

enum class PathfinderOp : std::uint8_t { add, subtract, intersect, exclude, minusBack };

// One closed outline in the boolean operations' form (a start point and
// cubic pieces, closed implicitly back to the start), and a list of them.
using boolean::CurvePath;
using boolean::Shape;

// Accuracy of every boolean operation, in points: points closer than this
// are one point, and results lie within a small multiple of it of the exact
// outline (see geom/boolean.hpp).
inline constexpr double kAccuracy = 0.01;

// Every sub-path of at least two anchors becomes one curve path with a piece
// per segment plus the closing piece back to anchor 0 (open sub-paths are
// taken as closed); sub-paths with fewer anchors are dropped.
[[nodiscard]] Shape to_shape(const path::PathData& path);

// Converts a shape back: one closed sub-path per curve path with pieces,
// anchors from the piece ends (a last anchor repeating the first within 1e-6
// is folded into it), kinds by the smoothness test.
[[nodiscard]] std::optional<path::PathData> from_shape(const Shape& shape);

// Combines `paths` (stacking order, backmost first) with union, difference
// and intersection at kAccuracy:
//   add        S0 ∪ S1 ∪ …
//   subtract   S0 − (S1 ∪ … ∪ Sk−1)
//   intersect  S0 ∩ S1 ∩ … (stops once empty)
//   exclude    R = (R − S) followed by (S − R) for each next S, not united
//   minusBack  Sk−1 − (S0 ∪ … ∪ Sk−2)
// Paths without a sub-path of two anchors take no part. Absent when no path
// takes part or nothing is left, and when any path holds a coordinate that is
// not finite (or one the boolean engine refuses, see geom/boolean.hpp).
[[nodiscard]] std::optional<path::PathData> combine(PathfinderOp op, std::span<const path::PathData> paths);

}  // namespace velmora_geom::pathfinder
