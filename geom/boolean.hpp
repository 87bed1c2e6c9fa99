// Boolean operations on outlines of straight and cubic pieces: union,
// difference and intersection of two shapes, each a list of closed curve
// paths.
//
// The engine builds the planar graph of both shapes: it finds where pieces
// cross, touch or run together (within the accuracy), splits them there,
// merges points that lie within the accuracy of each other, keeps a stretch
// shared by several pieces once, decides each edge by the winding numbers of
// the two shapes on its two sides and traces the edges that separate the
// result from the rest. So shapes that share edges, touch at corners, repeat
// each other or hold degenerate pieces combine like any others.
//
// - Each operand is filled by the nonzero rule; its curve paths are closed,
//   the last piece's end joined back to the start by a straight piece where
//   they differ.
// - A piece whose handles lie on its ends (within 1e-9), or on the chord
//   between its ends, is straight; every other piece is a cubic. Result
//   pieces are parts of the operands' pieces: cubics stay cubics, straight
//   pieces keep their handles on their ends. Neighbouring parts of one piece
//   are joined again, and so are straight pieces that continue one another.
// - Outer contours of the result have a positive shoelace area (clockwise on
//   a y-down page), holes run the other way, so the result reads the same
//   under the nonzero and the even-odd rule. Contours come in the order of
//   the operands' pieces that they start on.
// - The result lies within a few multiples of the accuracy of the exact one;
//   parts thinner than the accuracy may vanish.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "geom/point.hpp"

namespace velmora_geom::boolean {

// One closed outline: a start point and cubic pieces (first control, second
// control, end), closed implicitly back to the start.
struct CurvePath {
    Point start;
    std::vector<std::array<Point, 3>> pieces;

    friend bool operator==(const CurvePath&, const CurvePath&) = default;
};

using Shape = std::vector<CurvePath>;

enum class BooleanOp : std::uint8_t { Union, Difference, Intersection };

// Coordinates beyond this magnitude (about 350 km in points) are refused:
// geometry there cannot be resolved to the accuracies the engine works at.
inline constexpr double kMaxCoordinate = 1e9;

// Accuracies the engine accepts.
inline constexpr double kMinAccuracy = 1e-6;
inline constexpr double kMaxAccuracy = 1e3;

// Limit of the piece pairs examined in one operation, which bounds its time
// and memory (so does a limit on the points where pieces meet).
inline constexpr std::size_t kMaxPairs = 4'000'000;

// `a` op `b` (difference: a minus b). Absent when a coordinate is not finite
// or beyond kMaxCoordinate, the accuracy lies outside [kMinAccuracy,
// kMaxAccuracy], or the operands need more work than the limits allow.
// An empty result is an empty shape.
[[nodiscard]] std::optional<Shape> apply(BooleanOp op, const Shape& a, const Shape& b, double accuracy);

}  // namespace velmora_geom::boolean
