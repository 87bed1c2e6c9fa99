// Arrowheads: the shape of each arrowhead of a stroke, and the geometry that
// shortens a stroked open path at its ends and places the heads there.
//
// Sizes are multiples of the size unit u, the stroke weight but never less
// than 0.5 (and, for the geometry, never more than kMaxArrowUnit). Nothing is
// stored: the heads are worked out anew each time a stroke is drawn.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "doc/item/stroke.hpp"
#include "geom/bezier.hpp"

namespace velmora_doc::arrow {

// Largest size unit the arrowhead geometry uses: a weight read from a file is
// unbounded, and heads sized beyond this would only produce outlines far
// beyond any page (and circles of an unbounded number of arcs).
inline constexpr double kMaxArrowUnit = item::kMaxOutlineWeight;
// Most cubic arcs in the outline of a circular head.
inline constexpr unsigned kMaxCircleArcs = 64;

// One drawn arrowhead.
struct ArrowShape {
    // Drawn as a line of `width`; otherwise filled.
    bool stroked = false;
    // 0.9 u, set for every shape, used only when stroked.
    double width = 0.0;
    // The outline, turned and moved into the coordinates of the input path.
    velmora_geom::BezierPath outline;

    friend bool operator==(const ArrowShape&, const ArrowShape&) = default;
};

struct Applied {
    // The path to stroke in place of the one passed in.
    velmora_geom::BezierPath path;
    // The start's shape first, then the end's; an end without a head adds none.
    std::vector<ArrowShape> shapes;
};

// Shortens `path` at each end of `stroke` that carries an arrowhead and gives
// the heads' outlines. `path` is the drawing path about to be stroked (it
// begins with a move); only "weight", "start" and "end" of the stroke are
// read; `closed` is true when every sub-path of the item is closed. Returns
// none when no arrowhead applies (closed, both ends "none", no segment) and
// when a coordinate of the path or of the result is not finite; the caller
// then strokes its path unchanged.
[[nodiscard]] std::optional<Applied> apply(const velmora_geom::BezierPath& path, const item::Stroke& stroke,
                                           bool closed);

// The text the stroke panel shows for an arrowhead ("Simple - Wide", ...).
[[nodiscard]] std::string_view label(item::Arrowhead head);

}  // namespace velmora_doc::arrow
