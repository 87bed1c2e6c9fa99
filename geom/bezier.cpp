/*
 * Walks, transforms, reverses and flattens lists of path elements, and builds circular arcs from
 * cubics. Elements store no start point, so the code that needs one carries the current point and
 * the sub-path start along. Bounds and winding numbers read the path through SegmentIterator,
 * whereas transforming and reversing work on the raw elements and so keep moves and closes.
 * append_arc relies on the current point already being at the arc's start, which circle ensures by
 * moving there first.
 */
#include "geom/bezier.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numeric.hpp"

namespace velmora_geom {

// Consumes elements until one yields a segment. For example, move (0,0), line (4,0), line (4,3),
// close gives three segments, the last from (4,3) to (0,0).
void SegmentIterator::advance() {
    while (it_ != end_) {
        const PathEl& el = *it_++;
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                start_ = last_ = el.p[0];
                continue;
            case PathEl::Kind::LineTo:
                seg_ = Line{last_, el.p[0]};
                last_ = el.p[0];
                done_ = false;
                return;
            case PathEl::Kind::QuadTo:
                seg_ = QuadBez{last_, el.p[0], el.p[1]};
                last_ = el.p[1];
                done_ = false;
                return;
            case PathEl::Kind::CurveTo:
                seg_ = CubicBez{last_, el.p[0], el.p[1], el.p[2]};
                last_ = el.p[2];
                done_ = false;
                return;
            case PathEl::Kind::ClosePath:
                // The comparison is exact: even a rounding-sized gap yields a closing line. Either
                // way the current point ends at the start, ready for drawing that follows without
                // a move.
                if (!(last_ == start_)) {
                    seg_ = Line{last_, start_};
                    last_ = start_;
                    done_ = false;
                    return;
                }
                continue;
        }
    }
    done_ = true;
}

// The segment's own start is dropped, so the path's current point must already be there or the
// shape changes.
void BezierPath::push_segment(const PathSegment& seg) {
    switch (seg.kind()) {
        case PathSegment::Kind::Line: line_to(seg.end()); break;
        case PathSegment::Kind::Quad: {
            const QuadBez q = seg.quad();
            quad_to(q.p1, q.p2);
            break;
        }
        case PathSegment::Kind::Cubic: {
            const CubicBez c = seg.cubic();
            curve_to(c.p1, c.p2, c.p3);
            break;
        }
    }
}

// The other path must be a different object, because vector::insert does not accept a range from
// the vector it modifies.
void BezierPath::extend(const BezierPath& other) { els_.insert(els_.end(), other.els_.begin(), other.els_.end()); }

Rect BezierPath::bounding_box() const {
    bool any = false;
    Rect r;
    for (const PathSegment& seg : segments()) {
        const Rect b = seg.bounding_box();
        // The first box replaces the default one; a union with it would wrongly pull the origin
        // into the bounds.
        r = any ? r.union_with(b) : b;
        any = true;
    }
    return r;
}

int BezierPath::winding(Point p) const {
    int w = 0;
    for (const PathSegment& seg : segments()) w += seg.winding(p);
    return w;
}

void BezierPath::apply_affine(const Affine& m) {
    for (PathEl& el : els_) {
        const int n = el.kind == PathEl::Kind::ClosePath ? 0
                      : el.kind == PathEl::Kind::QuadTo  ? 2
                      : el.kind == PathEl::Kind::CurveTo ? 3
                                                         : 1;
        // Mapping the control points is enough, since an affine map of a Bézier curve is the curve
        // of the mapped points.
        for (int i = 0; i < n; ++i) el.p[static_cast<std::size_t>(i)] = m.apply(el.p[static_cast<std::size_t>(i)]);
    }
}

BezierPath BezierPath::transformed(const Affine& m) const {
    BezierPath r = *this;
    r.apply_affine(m);
    return r;
}

BezierPath BezierPath::reversed() const {
    // Sub-paths as element ranges [first, last) with their start points.
    struct Sub {
        std::size_t first, last;
        Point start;
        bool closed;
    };
    std::vector<Sub> subs;
    Point current{};
    std::size_t i = 0;
    while (i < els_.size()) {
        // Drawing that follows a close without a move starts at the current point, so that is the
        // default start.
        Sub s{i, i, current, false};
        if (els_[i].kind == PathEl::Kind::MoveTo) {
            s.start = els_[i].p[0];
            // Skipping the move leaves only drawing elements in [first, last), which is why
            // end_point can be dereferenced below.
            s.first = ++i;
        }
        while (i < els_.size() && els_[i].kind != PathEl::Kind::MoveTo && els_[i].kind != PathEl::Kind::ClosePath) ++i;
        s.last = i;
        if (i < els_.size() && els_[i].kind == PathEl::Kind::ClosePath) {
            s.closed = true;
            ++i;
        }
        current = s.closed || s.first == s.last ? s.start : *els_[s.last - 1].end_point();
        subs.push_back(s);
    }

    BezierPath out;
    out.reserve(els_.size());
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        const Sub& s = *it;
        const Point end = s.first == s.last ? s.start : *els_[s.last - 1].end_point();
        out.move_to(end);
        // Each element is drawn back to the point before it, with cubic controls swapped: move A,
        // line B, curve (c1, c2, C) becomes move C, curve (c2, c1, B), line A.
        for (std::size_t k = s.last; k > s.first; --k) {
            const PathEl& el = els_[k - 1];
            const Point before = k - 1 > s.first ? *els_[k - 2].end_point() : s.start;
            switch (el.kind) {
                case PathEl::Kind::LineTo: out.line_to(before); break;
                case PathEl::Kind::QuadTo: out.quad_to(el.p[0], before); break;
                case PathEl::Kind::CurveTo: out.curve_to(el.p[1], el.p[0], before); break;
                default: break;
            }
        }
        // The implied closing edge reverses as well: it ran from the last point to the start and
        // now runs from the start to the last point.
        if (s.closed) out.close_path();
    }
    return out;
}

BezierPath BezierPath::flattened(double tolerance) const {
    BezierPath out;
    flatten(tolerance, [&](const PathEl& el) { out.push(el); });
    return out;
}

void append_arc(BezierPath& path, Point center, double radius, double start_angle, double sweep,
                double tolerance) {
    // A cubic arc of angle φ (handles 4/3·tan(φ/4)) strays at most about
    // 1.8e-5·r·φ⁶ from the circle; the count below keeps that within the
    // tolerance, with at least four arcs per turn.
    const double r = std::abs(radius);
    const double scaled_err = tolerance > 0.0 ? r / tolerance : std::numeric_limits<double>::infinity();
    // The floor sits just under 4 so that rounding cannot push a full turn to five arcs. Radius
    // 100 with tolerance 0.1 gives about 3.2, hence four arcs; tolerance 0.001 gives about 6.9,
    // hence seven.
    const double n_err = std::max(std::pow(1.1163 * scaled_err, 1.0 / 6.0), 3.999999);
    const double n_f = std::ceil(n_err * std::abs(sweep) / (2.0 * std::numbers::pi));
    const std::uint32_t n =
        std::min(base::saturating_cast<std::uint32_t>(n_f), kMaxArcPieces);
    if (n == 0) return;
    const double step = sweep / n;
    // A negative sweep makes k negative too, which turns the handles to the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double a0 = start_angle + step * i;
        // The last arc ends at the requested angle itself, so rounding in the steps does not add
        // up.
        const double a1 = i + 1 == n ? start_angle + sweep : a0 + step;
        const Point u0{std::cos(a0), std::sin(a0)};
        const Point u1{std::cos(a1), std::sin(a1)};
        const Point e0 = center + radius * u0;
        const Point e1 = center + radius * u1;
        path.curve_to(e0 + (radius * k) * turn_90(u0), e1 - (radius * k) * turn_90(u1), e1);
    }
}

BezierPath circle(Point center, double radius, double tolerance) {
    BezierPath p;
    p.move_to(center + Point{radius, 0.0});
    append_arc(p, center, radius, 0.0, 2.0 * std::numbers::pi, tolerance);
    // The last arc's end can miss the start by rounding, so the close also seals that gap.
    p.close_path();
    return p;
}

}  // namespace velmora_geom
