// Turning text that was composed on a straight line: type on a path, carried
// glyph by glyph along the frame's path, and the upright glyphs of vertical
// frames, turned back a quarter turn one by one.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "doc/item/frame_options.hpp"
#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/warp.hpp"

namespace velmora_doc::item {
struct Item;
}

namespace velmora_compose {

// The cosine of a quarter turn as computed in double precision, kept in the
// matrices of turned glyphs in place of 0.
inline constexpr double kQuarterTurnCos = 6.123233995736766e-17;

// The y of a line's alignment line under a path alignment.
[[nodiscard]] double align_line(const Line& line, velmora_doc::item::PathAlign align);

// What maps positions on the composed line of a type-on-a-path frame to
// points on its path and back.
struct PathTextMap {
    velmora_geom::warp::PathWarp warp;
    double start = 0.0;    // distance along the path where the line begins
    double align_y = 0.0;  // the first line's alignment line; 0 without lines
    double baseline = 0.0; // the first line's baseline; 0 without lines

    // None when the item is not a text frame set on a path.
    [[nodiscard]] static std::optional<PathTextMap> make(const velmora_doc::item::Item& item, const FrameText& frame);

    // The point of a line position: P + (y − align_y) × (−sin θ, cos θ) with
    // (P, θ) the path point and angle at distance start + x; none on a path
    // without segments.
    [[nodiscard]] std::optional<velmora_geom::Point> point_at(double x, double y) const;
    // The line x of a point: the distance along the path of its nearest point, less `start`.
    [[nodiscard]] double line_x(velmora_geom::Point p) const;
};

// The outlines of a type-on-path frame's glyphs, placed along the path: one
// (run-style index, outline) per style in the order the styles first occur.
[[nodiscard]] std::vector<std::pair<std::uint32_t, velmora_geom::BezierPath>> path_glyphs(
    const ComposedStory& story, const FrameText& frame, const velmora_geom::BezierPath& path,
    const velmora_doc::item::PathType& options);

// The transform that stands a glyph of a vertical frame upright, given its
// line's baseline; none when the glyph runs with the line.
[[nodiscard]] std::optional<velmora_geom::Affine> vertical_xf(const PlacedGlyph& glyph, double baseline);

}  // namespace velmora_compose
