/*
 * Cuts the sharp joints of closed outlines back along both neighbouring segments and bridges each
 * gap with the shape chosen for that anchor. `apply` returns the plain outline when no record is
 * active; otherwise it hands each sub-path to `apply_subpath`, which measures the segments,
 * settles a cut length per anchor, trims, then draws segments and corner pieces in turn. The cut
 * lengths must be settled before trimming, because a segment can lose length at both ends.
 */
#include "geom/corners.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace velmora_geom::corners {

namespace {

constexpr double kNonZero = 1e-9;
constexpr double kCornerArcAccuracy = 0.001;
constexpr double kCircle = 0.5522847498307936;
constexpr double kCircleComplement = 0.44771525016920644;
constexpr double kCornerDot = 0.9998;

// Candidates go from the nearest control to the farthest, so a control lying on its end point (a
// retracted handle) is passed over and the next one gives the tangent. Empty when the segment has
// shrunk to a point.
std::optional<Point> unit_of_first(std::initializer_list<Point> candidates) {
    for (const Point v : candidates) {
        const double len = v.hypot();
        if (len > kNonZero) return v / len;
    }
    return std::nullopt;
}

std::optional<Point> end_direction(const CubicBez& c) {
    return unit_of_first({c.p3 - c.p2, c.p3 - c.p1, c.p3 - c.p0});
}

std::optional<Point> start_direction(const CubicBez& c) {
    return unit_of_first({c.p1 - c.p0, c.p2 - c.p0, c.p3 - c.p0});
}

bool is_active(const Corner& c) { return c.shape != CornerShape::none && c.size > 0.0; }

// Segment k trimmed by `a` at its start and `b` at its end.
CubicBez trim(const CubicBez& seg, bool straight, double length, double a, double b) {
    // A straight segment is cut by plain distance, and its controls are put on its ends. Below
    // 1e-12 the direction is zero, so the ends stay put instead of dividing by almost nothing.
    if (straight) {
        const Point v = length > 1e-12 ? (seg.p3 - seg.p0) / length : Point{};
        const Point start = seg.p0 + a * v;
        const Point end = seg.p3 - b * v;
        return {start, start, end, end};
    }
    double t0 = 0.0;
    if (a > 0.0) t0 = a >= length ? 1.0 : seg.inv_arclen(a, kCornerArcAccuracy);
    double t1 = 1.0;
    if (b > 0.0) t1 = length - b > 0.0 ? seg.inv_arclen(length - b, kCornerArcAccuracy) : 0.0;
    return seg.subsegment(t0, std::max(t0, t1));
}

// Draws from p, where the pen already stands, to q. p lies s before the anchor and q lies s after
// it, measured along the segments; d_in and d_out are the unit travel directions there.
void corner_piece(BezierPath& out, CornerShape shape, Point anchor, double s, Point p, Point q, Point d_in,
                  Point d_out) {
    const double f = kCircle * s;
    switch (shape) {
        case CornerShape::none:
        case CornerShape::bevel:
            out.line_to(q);
            return;
        case CornerShape::rounded:
            out.curve_to(p + f * d_in, q - f * d_out, q);
            return;
        case CornerShape::inverseRounded:
            // The same arc with the two directions exchanged: it leaves along d_out and arrives
            // along d_in, so it bends around the anchor.
            out.curve_to(p + f * d_out, q - f * d_in, q);
            return;
        case CornerShape::inset:
            out.line_to(anchor - s * d_in + s * d_out);
            out.line_to(q);
            return;
        case CornerShape::fancy: {
            // With s = 3, the anchor at (0,0), d_in = (1,0) and d_out = (0,1), the pen goes from
            // (-3,0) to (-2,1), curves to (-2,2) and on to (-1,2), then runs straight to (0,3).
            const double m = s / 3.0;
            const double h = m + kCircle * m;
            const Point back = anchor - 2.0 * m * d_in;
            const Point curl = back + 2.0 * m * d_out;
            const Point across = anchor + 2.0 * m * d_out;
            out.line_to(back + m * d_out);
            out.curve_to(back + h * d_out, curl + kCircleComplement * m * d_in, curl);
            out.curve_to(curl - kCircleComplement * m * d_out, across - h * d_in, across - m * d_in);
            out.line_to(q);
            return;
        }
    }
    out.line_to(q);
}

}  // namespace

bool is_corner(const CubicBez& incoming, const CubicBez& outgoing) {
    const auto a = end_direction(incoming);
    const auto b = start_direction(outgoing);
    if (!a || !b) return false;
    return dot(*a, *b) < kCornerDot;
}

void apply_subpath(const path::SubPath& subpath, const CornerOptions& options, BezierPath& out) {
    const std::size_t n = subpath.anchors.size();
    if (!subpath.closed || n < 2) {
        subpath.to_bezpath_into(out);
        return;
    }

    std::vector<CubicBez> segs(n);
    std::vector<char> straight(n);
    std::vector<double> lengths(n);
    for (std::size_t k = 0; k < n; ++k) {
        segs[k] = subpath.segment(k);
        straight[k] = subpath.segment_is_straight(k);
        lengths[k] = straight[k] ? distance(segs[k].p0, segs[k].p3) : segs[k].arclen(kCornerArcAccuracy);
    }

    std::vector<double> size(n, 0.0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Corner& c = options.corners[i % 4];
        const std::size_t in = (i + n - 1) % n;
        if (!is_active(c) || !is_corner(segs[in], segs[i])) continue;
        // Half of each neighbour is the limit, so two cuts on one segment cannot overlap: size 8
        // on an edge of length 10 becomes 5.
        size[i] = std::max(std::min({c.size, lengths[in] * 0.5, lengths[i] * 0.5}), 0.0);
        any = any || size[i] > 0.0;
    }
    if (!any) {
        subpath.to_bezpath_into(out);
        return;
    }

    std::vector<CubicBez> trimmed(n);
    for (std::size_t k = 0; k < n; ++k) {
        trimmed[k] = trim(segs[k], straight[k], lengths[k], size[k], size[(k + 1) % n]);
    }

    out.move_to(trimmed[0].p0);
    for (std::size_t k = 0; k < n; ++k) {
        const CubicBez& t = trimmed[k];
        if (straight[k]) {
            out.line_to(t.p3);
        } else {
            out.curve_to(t.p1, t.p2, t.p3);
        }
        // The last pass wraps to anchor 0, whose piece ends at the point given to move_to.
        const std::size_t a = (k + 1) % n;
        const double s = size[a];
        if (!(s > 0.0)) continue;
        const Point p = t.p3;
        const Point q = trimmed[a].p0;
        // Two cuts of half a length can leave a segment with no extent and so no direction; the
        // untrimmed segment then supplies it.
        auto d_in = end_direction(t);
        if (!d_in) d_in = end_direction(segs[k]);
        auto d_out = start_direction(trimmed[a]);
        if (!d_out) d_out = start_direction(segs[a]);
        if (!d_in || !d_out) {
            out.line_to(q);
            continue;
        }
        corner_piece(out, options.corners[a % 4].shape, subpath.anchors[a].p, s, p, q, *d_in, *d_out);
    }
    out.close_path();
}

BezierPath apply(const path::PathData& path, const CornerOptions& options) {
    if (std::none_of(options.corners.begin(), options.corners.end(), is_active)) return path.to_bezpath();
    BezierPath out;
    for (const path::SubPath& sp : path.subpaths) apply_subpath(sp, options, out);
    return out;
}

}  // namespace velmora_geom::corners
