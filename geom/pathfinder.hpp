// Pathfinder operations: combining the outlines of two or more shapes into one
// (add, subtract, intersect, exclude, minus back). Curves stay curves: the
// boolean operations keep the cubic pieces of the operands.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geom/path.hpp"
#include "geom/point.hpp"

namespace velmora_geom::pathfinder {

enum class PathfinderOp : std::uint8_t { add, subtract, intersect, exclude, minusBack };

// One closed outline in the boolean operations' form: a start point and cubic
// pieces (first control, second control, end), closed implicitly back to the
// start.
struct CurvePath {
    Point start;
    std::vector<std::array<Point, 3>> pieces;

    friend bool operator==(const CurvePath&, const CurvePath&) = default;
};

using Shape = std::vector<CurvePath>;

// Accuracy of every boolean operation, in points: results lie within this of
// the exact outline.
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
// takes part or nothing is left. The boolean engine fails where edges of the
// operands coincide (adjacent or equal shapes), so the second operand of every
// operation is grown (union, difference) or shrunk (intersection) about its
// centre by about 1e-4 points, far below the accuracy; should the engine still
// fail, the result is absent.
[[nodiscard]] std::optional<path::PathData> combine(PathfinderOp op, std::span<const path::PathData> paths);

}  // namespace velmora_geom::pathfinder
