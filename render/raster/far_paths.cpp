#include "render/raster/far_paths.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/curve.hpp"

namespace velmora_render::raster {

namespace {

using velmora_geom::BezierPath;
using velmora_geom::CubicBez;
using velmora_geom::PathEl;
using velmora_geom::Point;
using velmora_geom::Rect;

// A curve this size or smaller, near the box, is flattened as it is.
constexpr double kSmallCurve = 65'536.0;
// Halvings of one curve at most (2^-48 of any reachable size is below a pixel).
constexpr int kMostHalvings = 48;
// How closely the curves near the box are followed, in pixels.
constexpr double kFarTolerance = 0.05;

Rect hull_of(const CubicBez& c) {
    return Rect{std::min({c.p0.x, c.p1.x, c.p2.x, c.p3.x}), std::min({c.p0.y, c.p1.y, c.p2.y, c.p3.y}),
                std::max({c.p0.x, c.p1.x, c.p2.x, c.p3.x}), std::max({c.p0.y, c.p1.y, c.p2.y, c.p3.y})};
}

bool boxes_meet(const Rect& a, const Rect& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

// Appends the curve (its start already drawn): a straight line where its hull
// misses the box (the curve and its chord then both lie outside it), small
// pieces as curves.
void tame_curve(const CubicBez& c, const Rect& keep, int depth, BezierPath& out) {
    const Rect hull = hull_of(c);
    if (!boxes_meet(hull, keep) || depth >= kMostHalvings) {
        out.line_to(c.p3);
        return;
    }
    if (std::max(hull.width(), hull.height()) <= kSmallCurve) {
        out.curve_to(c.p1, c.p2, c.p3);
        return;
    }
    const auto [first, second] = c.split(0.5);
    tame_curve(first, keep, depth + 1, out);
    tame_curve(second, keep, depth + 1, out);
}

// One edge of the box: which side of it a point is on, and where a segment crosses it.
struct Edge {
    int axis;      // 0: x, 1: y
    double at;     // the line
    bool below;    // inside is v <= at (else v >= at)

    [[nodiscard]] bool inside(Point p) const {
        const double v = axis == 0 ? p.x : p.y;
        return below ? v <= at : v >= at;
    }
    [[nodiscard]] Point crossing(Point a, Point b) const {
        const double va = axis == 0 ? a.x : a.y;
        const double vb = axis == 0 ? b.x : b.y;
        const double t = (at - va) / (vb - va);
        Point p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        (axis == 0 ? p.x : p.y) = at;
        return p;
    }
};

// Sutherland–Hodgman against one edge; `closed` takes the edge from the last
// point back to the first.
std::vector<Point> clip_to_edge(const std::vector<Point>& in, const Edge& edge, bool closed) {
    std::vector<Point> out;
    if (in.empty()) return out;
    out.reserve(in.size() + 4);
    if (!closed && edge.inside(in.front())) out.push_back(in.front());
    const std::size_t count = closed ? in.size() : in.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const Point a = in[i];
        const Point b = in[(i + 1) % in.size()];
        const bool a_in = edge.inside(a);
        const bool b_in = edge.inside(b);
        if (a_in != b_in) out.push_back(edge.crossing(a, b));
        if (b_in) out.push_back(b);
    }
    // An open line that leaves the box and comes back runs along the edge in
    // between, outside what is drawn.
    return out;
}

void emit_clipped(std::vector<Point> points, bool closed, const Rect& keep, BezierPath& out) {
    if (points.size() < 2) return;
    const Edge edges[4] = {{0, keep.x0, false}, {0, keep.x1, true}, {1, keep.y0, false}, {1, keep.y1, true}};
    for (const Edge& edge : edges) points = clip_to_edge(points, edge, closed);
    if (points.size() < 2) return;
    out.move_to(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) out.line_to(points[i]);
    if (closed) out.close_path();
}

}  // namespace

bool beyond_reach(const Rect& box) {
    return !(std::abs(box.x0) <= kFarthestDevicePoint && std::abs(box.x1) <= kFarthestDevicePoint &&
             std::abs(box.y0) <= kFarthestDevicePoint && std::abs(box.y1) <= kFarthestDevicePoint);
}

BezierPath within_reach(const BezierPath& path, const Rect& keep) {
    // 1. Curves: the far ones straightened, the near ones made small.
    BezierPath tamed;
    Point last{};
    Point start{};
    for (const PathEl& el : path) {
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                last = start = el.p[0];
                tamed.push(el);
                break;
            case PathEl::Kind::LineTo:
                last = el.p[0];
                tamed.push(el);
                break;
            case PathEl::Kind::QuadTo: {
                const Point c1{last.x + 2.0 / 3.0 * (el.p[0].x - last.x), last.y + 2.0 / 3.0 * (el.p[0].y - last.y)};
                const Point c2{el.p[1].x + 2.0 / 3.0 * (el.p[0].x - el.p[1].x),
                               el.p[1].y + 2.0 / 3.0 * (el.p[0].y - el.p[1].y)};
                tame_curve(CubicBez{last, c1, c2, el.p[1]}, keep, 0, tamed);
                last = el.p[1];
                break;
            }
            case PathEl::Kind::CurveTo:
                tame_curve(CubicBez{last, el.p[0], el.p[1], el.p[2]}, keep, 0, tamed);
                last = el.p[2];
                break;
            case PathEl::Kind::ClosePath:
                tamed.push(el);
                last = start;
                break;
        }
    }
    // 2. Lines only, each sub-path clipped to the box.
    BezierPath out;
    std::vector<Point> points;
    bool open = false;
    tamed.flatten(kFarTolerance, [&](const PathEl& el) {
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                if (open) emit_clipped(std::move(points), false, keep, out);
                points.assign(1, el.p[0]);
                open = true;
                break;
            case PathEl::Kind::LineTo: points.push_back(el.p[0]); break;
            case PathEl::Kind::ClosePath:
                emit_clipped(std::move(points), true, keep, out);
                points.clear();
                open = false;
                break;
            default: break;
        }
    });
    if (open) emit_clipped(std::move(points), false, keep, out);
    return out;
}

}  // namespace velmora_render::raster
