/*
 * Builds the anchors of basic outlines and wraps them as a path with one sub-path. Rectangle and
 * ellipse normalise their box first, so corners given in any order yield the same outline. Polygon
 * and star clamp their count and share `ring`, differing only in the radius they return per index.
 */
#include "geom/shapes.hpp"

#include <algorithm>
#include <cmath>

namespace velmora_geom::shapes {

using path::Anchor;
using path::AnchorKind;
using path::PathData;
using path::SubPath;

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;
// Handle length as a fraction of the radius that makes one cubic piece a close match for a quarter
// circle.
constexpr double kCircleHandle = 0.5522847498307936;

// `fmin` and `fmax` return the other operand when one is NaN, which `std::min` and `std::max` do
// not promise. With x0 NaN and x1 = 5 both edges become 5; only a pair of NaNs stays NaN.
Rect normalised(const Rect& r) {
    return {std::fmin(r.x0, r.x1), std::fmin(r.y0, r.y1), std::fmax(r.x0, r.x1), std::fmax(r.y0, r.y1)};
}

PathData single(SubPath sp) {
    PathData d;
    d.subpaths.push_back(std::move(sp));
    return d;
}

// Corners at the angles i·2π/count + (rotation − 90°), i = 0 … count − 1, with
// radius_of(i). `count` is at most 2·kMaxStarPoints, so it and every index fit
// easily in 64 bits and in a double exactly.
template <class RadiusOf>
PathData ring(std::uint64_t count, double cx, double cy, double rotation, RadiusOf radius_of) {
    SubPath sp;
    sp.closed = true;
    sp.anchors.reserve(count);
    // With four corners and rotation 0 the angles are −90°, 0°, 90° and 180°: top, right, bottom,
    // left on a y-down page.
    const double offset = rotation * kDegToRad - kQuarterTurn;
    const double n = static_cast<double>(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Computed afresh from the index instead of adding a step each time, so rounding errors do
        // not pile up around the ring.
        const double theta = static_cast<double>(i) * kTwoPi / n + offset;
        const double r = radius_of(i);
        sp.anchors.push_back(Anchor::corner({cx + r * std::cos(theta), cy + r * std::sin(theta)}));
    }
    return single(std::move(sp));
}

}  // namespace

PathData rectangle(const Rect& r) {
    const Rect n = normalised(r);
    SubPath sp;
    sp.closed = true;
    sp.anchors = {Anchor::corner({n.x0, n.y0}), Anchor::corner({n.x1, n.y0}), Anchor::corner({n.x1, n.y1}),
                  Anchor::corner({n.x0, n.y1})};
    return single(std::move(sp));
}

PathData ellipse(const Rect& r) {
    const Rect n = normalised(r);
    const double cx = (n.x0 + n.x1) / 2.0;
    const double cy = (n.y0 + n.y1) / 2.0;
    const double rx = (n.x1 - n.x0) / 2.0;
    const double ry = (n.y1 - n.y0) / 2.0;
    const double kx = kCircleHandle * rx;
    const double ky = kCircleHandle * ry;
    SubPath sp;
    sp.closed = true;
    // The `in` handle comes before `out`, and both lie on the tangent at the anchor. For a box
    // from (0, 0) to (200, 100) the top anchor is (100, 0) with handles at x ≈ 44.8 and 155.2.
    sp.anchors = {
        {{cx - rx, cy}, {cx - rx, cy + ky}, {cx - rx, cy - ky}, AnchorKind::Smooth},
        {{cx, cy - ry}, {cx - kx, cy - ry}, {cx + kx, cy - ry}, AnchorKind::Smooth},
        {{cx + rx, cy}, {cx + rx, cy - ky}, {cx + rx, cy + ky}, AnchorKind::Smooth},
        {{cx, cy + ry}, {cx + kx, cy + ry}, {cx - kx, cy + ry}, AnchorKind::Smooth},
    };
    return single(std::move(sp));
}

PathData polygon(std::uint32_t sides, double cx, double cy, double radius, double rotation) {
    // A request for 0 sides gives a triangle, one for 50,000 gives 10,000 sides.
    const std::uint64_t n = std::clamp<std::uint64_t>(sides, 3, kMaxPolygonSides);
    return ring(n, cx, cy, rotation, [&](std::uint64_t) { return radius; });
}

PathData star(std::uint32_t points, double cx, double cy, double outer_radius, double inner_radius,
              double rotation) {
    const std::uint64_t n = std::clamp<std::uint64_t>(points, 2, kMaxStarPoints);
    // Five points make ten corners 36° apart; the doubled count is even, so outer and inner still
    // alternate where the ring closes.
    return ring(2 * n, cx, cy, rotation,
                [&](std::uint64_t i) { return i % 2 == 0 ? outer_radius : inner_radius; });
}

PathData line(Point a, Point b) {
    SubPath sp;
    sp.anchors = {Anchor::corner(a), Anchor::corner(b)};
    return single(std::move(sp));
}

}  // namespace velmora_geom::shapes
