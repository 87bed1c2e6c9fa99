#include "geom/pathfinder.hpp"

#include <algorithm>
#include <utility>

#include <2geom/bezier-curve.h>
#include <2geom/intersection-graph.h>
#include <2geom/path.h>
#include <2geom/pathvector.h>
#include <2geom/transforms.h>

namespace velmora_geom::pathfinder {

namespace {

Geom::Point to_geom(Point p) { return {p.x, p.y}; }
Point from_geom(Geom::Point p) { return {p.x(), p.y()}; }

Geom::PathVector to_geom(const Shape& shape) {
    Geom::PathVector pv;
    for (const CurvePath& cp : shape) {
        Geom::Path path(to_geom(cp.start));
        Point last = cp.start;
        for (const auto& [c1, c2, end] : cp.pieces) {
            if (c1 == last && c2 == last && end == last) continue;  // a piece of no extent
            if (path::is_retracted(c1, last) && path::is_retracted(c2, end)) {
                // Straight (handles on the ends): as a line, which the engine
                // intersects reliably; a cubic with coincident controls is not.
                path.appendNew<Geom::LineSegment>(to_geom(end));
            } else {
                path.appendNew<Geom::CubicBezier>(to_geom(c1), to_geom(c2), to_geom(end));
            }
            last = end;
        }
        if (path.empty()) continue;
        path.close(true);
        pv.push_back(std::move(path));
    }
    return pv;
}

// One curve of a result as a cubic piece: results are made of parts of the
// operands' cubics; a straight piece (such as a closing segment) keeps its
// handles on its ends, anything else is approximated by its cubic fit.
std::array<Point, 3> piece_of(const Geom::Curve& curve) {
    if (const auto* bez = dynamic_cast<const Geom::BezierCurve*>(&curve)) {
        switch (bez->order()) {
            case 3:
                return {from_geom((*bez)[1]), from_geom((*bez)[2]), from_geom((*bez)[3])};
            case 1: {
                const Point b = from_geom((*bez)[1]);
                return {from_geom((*bez)[0]), b, b};
            }
            case 2: {
                const Point p0 = from_geom((*bez)[0]);
                const Point c = from_geom((*bez)[1]);
                const Point p2 = from_geom((*bez)[2]);
                return {p0 + (2.0 / 3.0) * (c - p0), p2 + (2.0 / 3.0) * (c - p2), p2};
            }
            default:
                break;
        }
    }
    const Point a = from_geom(curve.initialPoint());
    const Point b = from_geom(curve.finalPoint());
    return {a, b, b};
}

Shape from_geom(const Geom::PathVector& pv) {
    Shape shape;
    for (const Geom::Path& path : pv) {
        CurvePath cp{from_geom(path.initialPoint()), {}};
        for (std::size_t i = 0; i < path.size_closed(); ++i) {
            const Geom::Curve& curve = path[i];
            if (curve.isDegenerate()) continue;
            cp.pieces.push_back(piece_of(curve));
        }
        shape.push_back(std::move(cp));
    }
    return shape;
}

enum class Boolean { Union, Difference, Intersection };

// lib2geom's precision is the tolerance of its intersection search, not the
// accuracy of the result: at 0.01 it misses crossings near the ends of curves
// (a box corner at a circle's centre loses both crossings) and between
// straight edges written as cubics. At 1e-6 its results keep kAccuracy.
constexpr double kEnginePrecision = 1e-6;

// The engine's answer for one operation, or none when its intersection graph
// came out inconsistent or it threw.
std::optional<Geom::PathVector> attempt(Boolean op, const Geom::PathVector& a, const Geom::PathVector& b) {
    try {
        Geom::PathIntersectionGraph graph(a, b, kEnginePrecision);
        if (!graph.valid()) return std::nullopt;
        switch (op) {
            case Boolean::Union: return graph.getUnion();
            case Boolean::Difference: return graph.getAminusB();
            case Boolean::Intersection: return graph.getIntersection();
        }
    } catch (...) {
        // lib2geom throws, not always std::exceptions, on degenerate graphs.
    }
    return std::nullopt;
}

// The engine is unreliable where edges of the two operands coincide (shared
// sides of adjacent boxes, a shape combined with itself, a box inside another
// touching its side): its intersection graph comes out inconsistent, or the
// operands are taken as not touching and the result is wrong. So the second
// operand is always nudged: grown for union and difference (a shared edge is
// then covered and leaves no sliver) and shrunk for intersection (a shared
// edge leaves no sliver inside), by scaling about the centre of its bounds so
// that no point moves more than about kNudge points, far below kAccuracy.
constexpr double kNudge = 1e-4;

Geom::PathVector nudged(const Geom::PathVector& pv, Boolean op) {
    const Geom::OptRect box = pv.boundsFast();
    if (!box) return pv;
    const double reach = std::max({box->width(), box->height(), 1e-3}) / 2.0;
    const double relative = kNudge / reach;
    const double factor = op == Boolean::Intersection ? 1.0 - relative : 1.0 + relative;
    const Geom::Point centre = box->midpoint();
    return pv * (Geom::Translate(-centre) * Geom::Scale(factor) * Geom::Translate(centre));
}

std::optional<Shape> run(Boolean op, const Shape& a, const Shape& b) {
    const Geom::PathVector ga = to_geom(a);
    const Geom::PathVector gb = to_geom(b);
    if (ga.empty() || gb.empty()) {
        switch (op) {
            case Boolean::Union: return ga.empty() ? from_geom(gb) : from_geom(ga);
            case Boolean::Difference: return from_geom(ga);
            case Boolean::Intersection: return Shape{};
        }
    }
    if (auto result = attempt(op, ga, nudged(gb, op))) return from_geom(*result);
    return std::nullopt;
}

std::optional<Shape> unite(const Shape& a, const Shape& b) { return run(Boolean::Union, a, b); }
std::optional<Shape> difference(const Shape& a, const Shape& b) { return run(Boolean::Difference, a, b); }
std::optional<Shape> intersection(const Shape& a, const Shape& b) { return run(Boolean::Intersection, a, b); }

// The union of the shapes formed as for `add`.
std::optional<Shape> union_of(std::span<const Shape> shapes) {
    Shape r;
    for (const Shape& s : shapes) {
        if (r.empty()) {
            r = s;
            continue;
        }
        auto u = unite(r, s);
        if (!u) return std::nullopt;
        r = std::move(*u);
    }
    return r;
}

std::optional<Shape> combine_shapes(PathfinderOp op, std::span<const Shape> s) {
    const std::size_t k = s.size();
    switch (op) {
        case PathfinderOp::add:
            return union_of(s);
        case PathfinderOp::subtract: {
            const auto u = union_of(s.subspan(1));
            if (!u) return std::nullopt;
            return u->empty() ? s[0] : difference(s[0], *u);
        }
        case PathfinderOp::intersect: {
            Shape r = s[0];
            for (std::size_t i = 1; i < k && !r.empty(); ++i) {
                auto next = intersection(r, s[i]);
                if (!next) return std::nullopt;
                r = std::move(*next);
            }
            return r;
        }
        case PathfinderOp::exclude: {
            Shape r = s[0];
            for (std::size_t i = 1; i < k; ++i) {
                auto next = difference(r, s[i]);
                auto back = difference(s[i], r);
                if (!next || !back) return std::nullopt;
                next->insert(next->end(), std::make_move_iterator(back->begin()),
                             std::make_move_iterator(back->end()));
                r = std::move(*next);
            }
            return r;
        }
        case PathfinderOp::minusBack: {
            const auto u = union_of(s.first(k - 1));
            if (!u) return std::nullopt;
            return u->empty() ? s[k - 1] : difference(s[k - 1], *u);
        }
    }
    return std::nullopt;
}

}  // namespace

Shape to_shape(const path::PathData& path) {
    Shape shape;
    for (const path::SubPath& sp : path.subpaths) {
        const std::size_t n = sp.anchors.size();
        if (n < 2) continue;
        CurvePath cp{sp.anchors[0].p, {}};
        cp.pieces.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const path::Anchor& a = sp.anchors[i];
            const path::Anchor& b = sp.anchors[(i + 1) % n];
            cp.pieces.push_back({a.out, b.in, b.p});
        }
        shape.push_back(std::move(cp));
    }
    return shape;
}

std::optional<path::PathData> from_shape(const Shape& shape) {
    path::PathData out;
    for (const CurvePath& cp : shape) {
        if (cp.pieces.empty()) continue;
        path::SubPath sp;
        sp.closed = true;
        sp.anchors.reserve(cp.pieces.size() + 1);
        sp.anchors.push_back(path::Anchor::corner(cp.start));
        for (const auto& [c1, c2, end] : cp.pieces) {
            sp.anchors.back().out = c1;
            sp.anchors.push_back(path::Anchor{end, c2, end, path::AnchorKind::Corner});
        }
        if (sp.anchors.size() > 2 && distance(sp.anchors.back().p, sp.anchors.front().p) <= 1e-6) {
            sp.anchors.front().in = sp.anchors.back().in;
            sp.anchors.pop_back();
        }
        for (path::Anchor& a : sp.anchors) a.kind = path::smoothness(a.p, a.in, a.out);
        out.subpaths.push_back(std::move(sp));
    }
    if (out.subpaths.empty()) return std::nullopt;
    return out;
}

std::optional<path::PathData> combine(PathfinderOp op, std::span<const path::PathData> paths) {
    std::vector<Shape> shapes;
    for (const path::PathData& p : paths) {
        Shape s = to_shape(p);
        if (!s.empty()) shapes.push_back(std::move(s));
    }
    if (shapes.empty()) return std::nullopt;
    const auto combined = combine_shapes(op, shapes);
    if (!combined) return std::nullopt;
    return from_shape(*combined);
}

}  // namespace velmora_geom::pathfinder
