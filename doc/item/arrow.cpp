/*
 * Replaces the ends of an open path with arrowheads. The path is split into segments, and only the
 * first and last are edited: each head is anchored at the untrimmed end, then that segment loses
 * the length the head covers. The path is rebuilt from the segments afterwards, so the heads must
 * be placed before the rebuild. Head shapes live in a local frame in size units, and their trims
 * must stay in step with those outlines. Coordinates are checked before and after the work, so a
 * caller gets a complete finite result or none.
 */
#include "doc/item/arrow.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "base/numeric.hpp"
#include "geom/affine.hpp"

namespace velmora_doc::arrow {

namespace {

using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::PathSegment;
using velmora_geom::Point;
using item::Arrowhead;

constexpr double kAccuracy = 0.001;
constexpr double kMinDerivative = 1e-9;
constexpr double kMinDirection = 1e-12;
constexpr double kMinLength = 1e-9;
// Leaves at least a tenth of a segment, so a large head on a short segment cannot consume it.
constexpr double kMaxTrimShare = 0.9;
constexpr double kJoinGap = 1e-6;
constexpr double kCircleTolerance = 0.01;

// Shape, drawing and trim of one arrowhead, in multiples of the size unit.
struct Head {
    bool stroked = false;
    // Length cut from the path at this end. It matches the outline in local_outline, so changing
    // one means changing the other.
    double trim = 0.0;
};

Head head_of(Arrowhead head) {
    switch (head) {
        case Arrowhead::None: break;
        case Arrowhead::SimpleWide:
        case Arrowhead::Simple: return {true, 0.5};
        case Arrowhead::Triangle:
        // The base lies at -4.5, so the line runs 0.5 units into the filled head and leaves no
        // seam.
        case Arrowhead::TriangleWide: return {false, 4.0};
        // Equals the depth of the notch at (-3.4, 0); Curved does the same with its notch at -3.6.
        case Arrowhead::Barbed: return {false, 3.4};
        case Arrowhead::Curved: return {false, 3.6};
        // The radius of the ring: the line stops at its edge instead of showing inside. Square
        // does the same with its half side of 2.
        case Arrowhead::Circle: return {true, 2.2};
        // No trim is needed, because the filled shape covers the end of the line.
        case Arrowhead::CircleSolid: return {false, 0.0};
        case Arrowhead::Square: return {true, 2.0};
        case Arrowhead::SquareSolid:
        case Arrowhead::Bar: return {false, 0.0};
    }
    return {};
}

BezierPath polyline(std::initializer_list<Point> points, double u, bool close) {
    BezierPath path;
    bool first = true;
    for (Point p : points) {
        if (first) path.move_to(p * u);
        else path.line_to(p * u);
        first = false;
    }
    if (close) path.close_path();
    return path;
}

// A circle of radius r around the origin as closed cubic arcs within 0.01 of
// it, starting at (r, 0): four quarter arcs with the best quarter-arc handle
// while they are close enough, otherwise more arcs (at most kMaxCircleArcs).
BezierPath circle(double r) {
    unsigned n = 4;
    double handle = 0.551915024494;
    // Holds for r up to about 51, where four arcs are enough. For r = 100 the count is the sixth
    // root of 11163, about 4.7, so five arcs are used.
    if (!(r / kCircleTolerance < 5099.959200326397)) {
        const double count = std::ceil(std::pow(1.1163 * r / kCircleTolerance, 1.0 / 6.0));
        n = std::clamp(base::saturating_cast<unsigned>(count), 4u, kMaxCircleArcs);
        handle = 4.0 / 3.0 * std::tan(std::numbers::pi / (2.0 * n));
    }
    const double h = handle * r;
    BezierPath path;
    path.move_to({r, 0.0});
    for (unsigned i = 0; i < n; ++i) {
        const double a0 = 2.0 * std::numbers::pi * i / n;
        const double a1 = 2.0 * std::numbers::pi * (i + 1) / n;
        const Point u0{std::cos(a0), std::sin(a0)};
        // The last point is written exactly, since the cosine and sine of a full turn may be
        // rounded and miss the start.
        const Point u1 = i + 1 == n ? Point{1.0, 0.0} : Point{std::cos(a1), std::sin(a1)};
        // The handles lie along the tangents, forward from the arc's start and back from its end.
        path.curve_to(u0 * r + velmora_geom::turn_90(u0) * h, u1 * r - velmora_geom::turn_90(u1) * h, u1 * r);
    }
    path.close_path();
    return path;
}

// The outline in the head's own frame: the path's end at the origin, +x
// pointing away from the path.
BezierPath local_outline(Arrowhead head, double u) {
    switch (head) {
        case Arrowhead::None: break;
        case Arrowhead::SimpleWide: return polyline({{-3, 3.6}, {-0.5, 0}, {-3, -3.6}}, u, false);
        case Arrowhead::Simple: return polyline({{-4, 2.5}, {-0.5, 0}, {-4, -2.5}}, u, false);
        case Arrowhead::Triangle: return polyline({{0, 0}, {-4.5, 2}, {-4.5, -2}}, u, true);
        case Arrowhead::TriangleWide: return polyline({{0, 0}, {-4.5, 3.2}, {-4.5, -3.2}}, u, true);
        case Arrowhead::Barbed: return polyline({{0, 0}, {-5, 2.6}, {-3.4, 0}, {-5, -2.6}}, u, true);
        case Arrowhead::Curved: {
            BezierPath path;
            path.move_to({0, 0});
            // Two curves run from the tip over one barb to the notch at -3.6; the next two mirror
            // them back to the tip.
            path.quad_to(Point{-2.2, 0.6} * u, Point{-5, 2.8} * u);
            path.quad_to(Point{-3.8, 1} * u, Point{-3.6, 0} * u);
            path.quad_to(Point{-3.8, -1} * u, Point{-5, -2.8} * u);
            path.quad_to(Point{-2.2, -0.6} * u, Point{0, 0});
            path.close_path();
            return path;
        }
        case Arrowhead::Circle:
        case Arrowhead::CircleSolid: return circle(2.2 * u);
        case Arrowhead::Square:
        case Arrowhead::SquareSolid: return polyline({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}, u, true);
        case Arrowhead::Bar: return polyline({{-0.5, -3}, {0.5, -3}, {0.5, 3}, {-0.5, 3}}, u, true);
    }
    return {};
}

bool finite(const BezierPath& path) {
    for (const PathEl& el : path) {
        // Number of points the element kind uses; moves and lines have one. Only these are tested,
        // and an empty path passes.
        const int count = el.kind == PathEl::Kind::ClosePath ? 0
                          : el.kind == PathEl::Kind::QuadTo  ? 2
                          : el.kind == PathEl::Kind::CurveTo ? 3
                                                             : 1;
        for (int i = 0; i < count; ++i) {
            if (!el.p[static_cast<std::size_t>(i)].is_finite()) return false;
        }
    }
    return true;
}

// The size unit: the weight, at least 0.5 (also for a weight that is not a
// number) and at most kMaxArrowUnit.
double size_unit(double weight) {
    // The negated test also catches NaN, which `weight < 0.5` would let through.
    if (!(weight >= 0.5)) return 0.5;
    return std::min(weight, kMaxArrowUnit);
}

// Places the head at one end of `seg` and shortens the segment by its trim.
ArrowShape place(Arrowhead head, double u, PathSegment& seg, bool at_start) {
    const Head spec = head_of(head);
    // Read before the trim below, so the head stays at the original end of the path.
    const Point anchor = at_start ? seg.start() : seg.end();
    Point dir = seg.deriv(at_start ? 0.0 : 1.0);
    // The derivative vanishes when a control point coincides with the end; the chord then gives
    // the direction.
    if (dir.hypot() < kMinDerivative) dir = seg.end() - seg.start();
    // At the start the derivative points into the path, but the head must point out of it.
    if (at_start) dir = -dir;
    const double length = dir.hypot();
    // A segment without extent has no direction, so its head points along +x.
    dir = length < kMinDirection ? Point{1.0, 0.0} : dir / length;
    const double theta = std::atan2(dir.y, dir.x);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // Rotates local +x onto `dir`, then moves the origin to the anchor. With u = 1 and a path
    // ending at (10, 20) along +y, the triangle corner (-4.5, 2) lands at (8, 15.5).
    ArrowShape shape{spec.stroked, 0.9 * u,
                     local_outline(head, u).transformed(
                         velmora_geom::Affine::from_coeffs(c, s, -s, c, anchor.x, anchor.y))};

    const double d = spec.trim * u;
    if (d > 0.0) {
        const double whole = seg.arclen(kAccuracy);
        if (!(whole < kMinLength)) {
            // A triangle at weight 2 asks for 8: a segment of length 100 loses 8, one of length 5
            // loses only 4.5. The neighbouring segment is never touched.
            const double cut = std::min(d, kMaxTrimShare * whole);  // d when 0.9 L is not a number
            if (at_start) {
                seg = seg.subsegment(seg.inv_arclen(cut, kAccuracy), 1.0);
            } else {
                seg = seg.subsegment(0.0, seg.inv_arclen(whole - cut, kAccuracy));
            }
        }
    }
    return shape;
}

}  // namespace

std::optional<Applied> apply(const BezierPath& path, const item::Stroke& stroke, bool closed) {
    if (closed) return std::nullopt;
    if (stroke.start == Arrowhead::None && stroke.end == Arrowhead::None) return std::nullopt;
    if (!finite(path)) return std::nullopt;

    // Copies, because placing a head changes the segment and the input path is const.
    std::vector<PathSegment> segs;
    for (const PathSegment& seg : path.segments()) segs.push_back(seg);
    if (segs.empty()) return std::nullopt;

    const double u = size_unit(stroke.weight);
    Applied out;
    if (stroke.start != Arrowhead::None) out.shapes.push_back(place(stroke.start, u, segs.front(), true));
    // With a single segment, front and back are the same object, so the end works on what the
    // start left. For length 10 and triangles at weight 2, the start cuts 8 and the end 1.8 of the
    // remaining 2.
    if (stroke.end != Arrowhead::None) out.shapes.push_back(place(stroke.end, u, segs.back(), false));

    out.path.reserve(segs.size() + 1);
    out.path.move_to(segs.front().start());
    for (std::size_t i = 0; i < segs.size(); ++i) {
        // Separate sub-paths stay separate: a gap between neighbouring segments starts a new one
        // instead of being bridged by a line.
        if (i > 0 && velmora_geom::distance(segs[i].start(), segs[i - 1].end()) > kJoinGap) {
            out.path.move_to(segs[i].start());
        }
        out.path.push_segment(segs[i]);
    }

    // Finite input can still overflow while being trimmed or placed, so the results are tested
    // too.
    if (!finite(out.path)) return std::nullopt;
    for (const ArrowShape& shape : out.shapes) {
        if (!finite(shape.outline)) return std::nullopt;
    }
    return out;
}

// The views refer to string literals and stay valid for the whole run. None, like a value outside
// the enumeration, gives "None".
std::string_view label(Arrowhead head) {
    switch (head) {
        case Arrowhead::None: break;
        case Arrowhead::SimpleWide: return "Simple - Wide";
        case Arrowhead::Simple: return "Simple";
        case Arrowhead::Triangle: return "Triangle";
        case Arrowhead::TriangleWide: return "Triangle - Wide";
        case Arrowhead::Barbed: return "Barbed";
        case Arrowhead::Curved: return "Curved";
        case Arrowhead::Circle: return "Circle";
        case Arrowhead::CircleSolid: return "Circle - Solid";
        case Arrowhead::Square: return "Square";
        case Arrowhead::SquareSolid: return "Square - Solid";
        case Arrowhead::Bar: return "Bar";
    }
    return "None";
}

}  // namespace velmora_doc::arrow
