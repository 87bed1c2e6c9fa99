/*
 * Combines path outlines with boolean operations by way of an intermediate form, the list of
 * closed curve paths. `combine` refuses non-finite coordinates, converts the paths with
 * `to_shape`, leaves out those that come out empty, folds the rest in `combine_shapes` and
 * rebuilds anchors with `from_shape`. A refusal by the boolean engine travels up as nullopt
 * through each step, while an empty shape is an ordinary value until `from_shape` turns it into
 * nullopt.
 */
#include "geom/pathfinder.hpp"

#include <algorithm>
#include <utility>

namespace velmora_geom::pathfinder {

namespace {

// One boolean operation at kAccuracy. An empty operand needs no engine: the
// union is the other one as it stands, a difference the first one.
std::optional<Shape> run(boolean::BooleanOp op, const Shape& a, const Shape& b) {
    if (a.empty() || b.empty()) {
        switch (op) {
            case boolean::BooleanOp::Union: return a.empty() ? b : a;
            case boolean::BooleanOp::Difference: return a;
            case boolean::BooleanOp::Intersection: return Shape{};
        }
    }
    return boolean::apply(op, a, b, kAccuracy);
}

std::optional<Shape> unite(const Shape& a, const Shape& b) { return run(boolean::BooleanOp::Union, a, b); }
std::optional<Shape> difference(const Shape& a, const Shape& b) { return run(boolean::BooleanOp::Difference, a, b); }
std::optional<Shape> intersection(const Shape& a, const Shape& b) {
    return run(boolean::BooleanOp::Intersection, a, b);
}

// The union of the shapes formed as for `add`.
std::optional<Shape> union_of(std::span<const Shape> shapes) {
    // No shapes at all give an empty shape, not nullopt; subtract and minusBack rely on this when
    // only one shape is left.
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

// `s` must hold at least one shape, since the cases index `s[0]` or `s[k - 1]` unchecked;
// `combine` returns before the call when the list is empty.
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
            // Both differences must be taken from the old `r` before it is replaced. Equal-height
            // boxes spanning x 0–2 and 1–3 give `next` = 0–1 and `back` = 2–3, which share no area
            // and so can simply be listed together.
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
            // The modulo makes the last piece run back to anchor 0: three anchors give the pieces
            // 0→1, 1→2 and 2→0.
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
            // A piece's first control point belongs to the anchor before it and the second to the
            // anchor at its end, whose `out` rests on its own point until the next piece
            // overwrites it.
            sp.anchors.back().out = c1;
            sp.anchors.push_back(path::Anchor{end, c2, end, path::AnchorKind::Corner});
        }
        // Three pieces ending where they began make four anchors; the last one's `in` shapes the
        // closing curve, so it moves to the first before the duplicate goes. A path of one piece
        // keeps both its anchors.
        if (sp.anchors.size() > 2 && distance(sp.anchors.back().p, sp.anchors.front().p) <= 1e-6) {
            sp.anchors.front().in = sp.anchors.back().in;
            sp.anchors.pop_back();
        }
        // Kinds wait until after the fold, because only then does the first anchor have its final
        // `in` handle.
        for (path::Anchor& a : sp.anchors) a.kind = path::smoothness(a.p, a.in, a.out);
        out.subpaths.push_back(std::move(sp));
    }
    if (out.subpaths.empty()) return std::nullopt;
    return out;
}

namespace {

bool paths_are_finite(std::span<const path::PathData> paths) {
    for (const path::PathData& p : paths) {
        for (const path::SubPath& sp : p.subpaths) {
            for (const path::Anchor& a : sp.anchors) {
                if (!a.p.is_finite() || !a.in.is_finite() || !a.out.is_finite()) return false;
            }
        }
    }
    return true;
}

}  // namespace

std::optional<path::PathData> combine(PathfinderOp op, std::span<const path::PathData> paths) {
    // Runs over the raw paths, so a NaN in a path too short to take part still makes the whole
    // result absent.
    if (!paths_are_finite(paths)) return std::nullopt;
    std::vector<Shape> shapes;
    for (const path::PathData& p : paths) {
        Shape s = to_shape(p);
        // Dropping a path shifts the roles: if the backmost one is empty, subtract cuts from the
        // next one up.
        if (!s.empty()) shapes.push_back(std::move(s));
    }
    if (shapes.empty()) return std::nullopt;
    const auto combined = combine_shapes(op, shapes);
    if (!combined) return std::nullopt;
    return from_shape(*combined);
}

}  // namespace velmora_geom::pathfinder
