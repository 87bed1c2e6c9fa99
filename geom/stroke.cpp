/*
 * Builds the filled outline of a stroked path, and curves that run beside a cubic at a fixed
 * distance. The walk in `stroke` hands the segments of one sub-path to a `Stroker`, which on
 * `finish` builds a forward and a backward side, then links them with caps or, if closed, writes
 * two contours. Curved segments pass through `append_offset`, which halves the parameter range
 * until `OffsetFit` accepts a cubic for the piece or the depth runs out. Pieces, joins and caps
 * all continue from the current point, so their order matters.
 */
#include "geom/stroke.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "geom/curve.hpp"

namespace velmora_geom {

Point start_tangent(const CubicBez& c) {
    for (Point v : {c.p1 - c.p0, c.p2 - c.p0, c.p3 - c.p0}) {
        if (v.hypot2() > 0.0) return normalized_or_zero(v);
    }
    return {};
}

Point end_tangent(const CubicBez& c) {
    for (Point v : {c.p3 - c.p2, c.p3 - c.p1, c.p3 - c.p0}) {
        if (v.hypot2() > 0.0) return normalized_or_zero(v);
    }
    return {};
}

namespace {

constexpr int kMaxOffsetDepth = 10;  // 2^10 = kMaxOffsetPieces
static_assert((1u << kMaxOffsetDepth) == kMaxOffsetPieces);

// Parameters of the offset fit shared by all pieces of one cubic.
struct OffsetFit {
    const CubicBez& c;
    double d;
    double tolerance;
    double tiny;  // derivative length below which the tangent is taken from the control points

    // Unit tangent of c at t with the end fallbacks.
    [[nodiscard]] Point tangent(double t) const {
        const Point v = c.deriv(t);
        const double len = v.hypot();
        if (len > tiny) return v / len;
        if (t <= 0.5) {
            if (t == 0.0) return start_tangent(c);
        } else if (t == 1.0) {
            return end_tangent(c);
        }
        // An interior stationary point: the second derivative gives the direction.
        const Point w = normalized_or_zero(c.deriv2(t));
        return w.hypot2() > 0.0 ? w : start_tangent(c);
    }

    // Derivative of the offset curve o(t) = c(t) + d·n(t): c′·(1 − κ·d) with κ
    // the signed curvature. Where c′ vanishes at an end, the limit d·n′ comes
    // from the second and third derivatives.
    [[nodiscard]] Point offset_deriv(double t) const {
        const Point v = c.deriv(t);
        const double len = v.hypot();
        if (len > tiny) {
            // Positive curvature bends towards the normal, so a positive distance shortens the
            // derivative: radius 10 gives κ = 0.1, and d = 4 leaves a factor of 0.6, matching an
            // inner radius of 6. Past κ·d = 1 the factor is negative and the offset runs
            // backwards.
            const double kappa = cross(v, c.deriv2(t)) / (len * len * len);
            return (1.0 - kappa * d) * v;
        }
        const Point v2 = c.deriv2(t);
        const double len2 = v2.hypot();
        if (!(len2 > tiny) || (t != 0.0 && t != 1.0)) return {};
        const Point u = v2 / len2;
        const Point v3 = 6.0 * ((c.p3 - c.p0) + 3.0 * (c.p1 - c.p2));
        // Near t = 0 the direction of c′ is about u + t·perp, so this is the rate at which the
        // tangent turns. At t = 1 the curve arrives along −u, which flips the sign.
        const Point perp = (v3 - dot(v3, u) * u) / (2.0 * len2);
        return d * turn_90(t == 0.0 ? perp : -perp);
    }

    // The cubic approximating the offset of c on [t0, t1]: exact end points,
    // end derivatives of the offset curve.
    [[nodiscard]] CubicBez approximate(double t0, double t1) const {
        const CubicBez q = c.subsegment(t0, t1);
        const Point o0 = q.p0 + d * turn_90(tangent(t0));
        const Point o3 = q.p3 + d * turn_90(tangent(t1));
        // An inner control point lies a third of the end derivative away, scaled by the parameter
        // range: on [0, 0.5] the factor is 1/6.
        const double k = (t1 - t0) / 3.0;
        return {o0, o0 + k * offset_deriv(t0), o3 - k * offset_deriv(t1), o3};
    }

    // Whether `a` stays within the tolerance of the true offset on [t0, t1]:
    // along the normal of c at sample parameters, the crossing of `a` nearest
    // to the true offset point must lie within the tolerance of it.
    [[nodiscard]] bool acceptable(const CubicBez& a, double t0, double t1) const {
        const Point pa = (a.p3 - a.p0) + 3.0 * (a.p1 - a.p2);
        const Point pb = 3.0 * (a.p0 - 2.0 * a.p1 + a.p2);
        const Point pc = 3.0 * (a.p1 - a.p0);
        const double tol2 = tolerance * tolerance;
        // Samples run from u = 1/12 to 11/12; the ends need no test because `approximate` places
        // them exactly.
        for (int k = 1; k < 12; ++k) {
            const double u = k / 12.0;
            const double s = t0 + (t1 - t0) * u;
            const Point on = c.eval(s);
            const Point n = turn_90(tangent(s));
            const Point target = on + d * n;
            // Usually the approximation's own parameter already lands close enough.
            if (distance_squared(a.eval(u), target) <= tol2) continue;
            // cross(a(u) − on, n) is zero where the approximation meets the normal line through
            // `on`; it is a cubic in u, constant term first. With no crossing in range `best`
            // stays infinite and the piece is refused.
            numeric::Poly5 poly;
            poly.degree = 3;
            poly.c = {cross(a.p0 - on, n), cross(pc, n), cross(pb, n), cross(pa, n), 0.0, 0.0};
            std::array<double, 5> roots{};
            const int nr = numeric::roots_in(poly, 0.0, 1.0, roots);
            double best = std::numeric_limits<double>::infinity();
            for (int i = 0; i < nr; ++i) {
                best = std::min(best, distance_squared(a.eval(roots[static_cast<std::size_t>(i)]), target));
            }
            if (!(best <= tol2)) return false;
        }
        return true;
    }
};

// Appends the offset pieces of c (no leading move).
void append_offset(const CubicBez& c, double d, double tolerance, BezierPath& out) {
    const bool finite = c.p0.is_finite() && c.p1.is_finite() && c.p2.is_finite() && c.p3.is_finite() &&
                        std::isfinite(d);
    if (d == 0.0 || !finite) {
        out.curve_to(c.p1, c.p2, c.p3);
        return;
    }
    const double scale = (c.p1 - c.p0).hypot() + (c.p2 - c.p1).hypot() + (c.p3 - c.p2).hypot();
    const OffsetFit fit{c, d, tolerance, 1e-12 * scale};
    struct Piece {
        double t0, t1;
        int depth;
    };
    // Each split removes one entry and adds two, so the stack grows by one per level; the deepest
    // split, at depth 9, leaves at most 11 entries.
    std::array<Piece, kMaxOffsetDepth + 2> stack{};
    std::size_t n = 0;
    stack[n++] = {0.0, 1.0, 0};
    while (n > 0) {
        const Piece p = stack[--n];
        const CubicBez a = fit.approximate(p.t0, p.t1);
        // At the depth limit a piece, 1/1024 of the range, is written untested, which bounds the
        // work.
        if (p.depth >= kMaxOffsetDepth || fit.acceptable(a, p.t0, p.t1)) {
            out.curve_to(a.p1, a.p2, a.p3);
        } else {
            const double m = 0.5 * (p.t0 + p.t1);
            // The later half is pushed first so that the earlier one is popped next: each curve
            // starts where the previous one ended, so pieces must come out in order of travel.
            stack[n++] = {m, p.t1, p.depth + 1};
            stack[n++] = {p.t0, m, p.depth + 1};
        }
    }
}

// One segment of a sub-path being stroked, with its end tangents.
struct StrokeSeg {
    PathSegment seg;
    Point t_start;
    Point t_end;
};

class Stroker {
public:
    Stroker(const StrokeStyle& style, double tolerance) : style_(style), h_(0.5 * style.width), tol_(tolerance) {}

    void add_segment(const PathSegment& seg) {
        const CubicBez c = seg.to_cubic();
        if (c.p0 == c.p1 && c.p0 == c.p2 && c.p0 == c.p3) return;
        segs_.push_back({seg, start_tangent(c), end_tangent(c)});
    }

    void finish(bool closed, BezierPath& out) {
        if (!segs_.empty()) emit(closed, out);
        segs_.clear();
    }

private:
    // Expects `path` to stand at the offset start already, put there by the move in `emit` or by
    // `join`. A line's offset is parallel to it, so the end point is enough.
    void offset_segment(const StrokeSeg& s, double d, BezierPath& path) const {
        if (s.seg.is_line()) {
            path.line_to(s.seg.end() + d * turn_90(s.t_end));
        } else {
            append_offset(s.seg.to_cubic(), d, tol_, path);
        }
    }

    // Takes both sides round vertex v, from incoming tangent a to outgoing tangent b, and leaves
    // each at the next segment's offset start. A turn from (1, 0) to (0, 1) gives theta = π/2,
    // making the forward side the inner one.
    void join(Point v, Point a, Point b) {
        const double cr = cross(a, b);
        const double dt = dot(a, b);
        const Point na = turn_90(a);
        const Point nb = turn_90(b);
        const double theta = std::atan2(cr, dt);  // turn angle, positive towards n
        if (std::abs(theta) < 1e-9) {
            fw_.line_to(v + h_ * nb);
            bw_.line_to(v - h_ * nb);
            return;
        }
        const bool left = theta > 0.0;
        BezierPath& inner = left ? fw_ : bw_;
        BezierPath& outer = left ? bw_ : fw_;
        const double side = left ? 1.0 : -1.0;  // inner side's normal sign
        // Going through the vertex avoids intersecting the two inner offsets, which need not meet
        // when a segment is shorter than half the width.
        inner.line_to(v);
        inner.line_to(v + side * h_ * nb);
        const Point ma = -side * na;  // outer normals
        const Point mb = -side * nb;
        switch (style_.join) {
            case Join::Bevel: break;
            case Join::Miter: {
                // This is the cosine of the turn angle. With a limit of 4 the test 2 / (1 + c) ≤
                // 16 holds down to c = −0.875, a turn of about 151°; the check on 1 + c guards the
                // division at a full reversal.
                const double c = dot(ma, mb);
                // Miter length over width = 1 / cos(θ/2) = √(2 / (1 + cos θ)).
                if (1.0 + c > 0.0 && 2.0 / (1.0 + c) <= style_.miter_limit * style_.miter_limit) {
                    outer.line_to(v + (h_ / (1.0 + c)) * (ma + mb));
                }
                break;
            }
            case Join::Round:
                append_arc(outer, v, h_, std::atan2(ma.y, ma.x), theta, tol_);
                break;
        }
        outer.line_to(v + h_ * mb);
    }

    void cap(BezierPath& path, Cap kind, Point centre, Point from, Point to, Point dir) const {
        switch (kind) {
            case Cap::Butt: break;
            case Cap::Square:
                path.line_to(from + h_ * dir);
                path.line_to(to + h_ * dir);
                break;
            case Cap::Round: {
                const Point r = from - centre;
                // `from` lies a quarter turn ahead of dir, so sweeping half a turn backwards
                // passes through dir, outside the stroke.
                append_arc(path, centre, h_, std::atan2(r.y, r.x), -std::numbers::pi, tol_);
                break;
            }
        }
        path.line_to(to);
    }

    void emit(bool closed, BezierPath& out) {
        fw_.clear();
        bw_.clear();
        const StrokeSeg& first = segs_.front();
        const Point p0 = first.seg.start();
        fw_.move_to(p0 + h_ * turn_90(first.t_start));
        bw_.move_to(p0 - h_ * turn_90(first.t_start));
        for (std::size_t i = 0; i < segs_.size(); ++i) {
            if (i > 0) join(segs_[i].seg.start(), segs_[i - 1].t_end, segs_[i].t_start);
            offset_segment(segs_[i], h_, fw_);
            offset_segment(segs_[i], -h_, bw_);
        }
        if (closed) {
            join(p0, segs_.back().t_end, first.t_start);
            fw_.close_path();
            bw_.close_path();
            out.extend(fw_);
            // Reversed, the backward side cancels the forward side's winding inside the ring, so
            // the non-zero rule leaves the middle unfilled.
            out.extend(bw_.reversed());
            return;
        }
        const StrokeSeg& last = segs_.back();
        const Point pe = last.seg.end();
        const Point ne = turn_90(last.t_end);
        out.extend(fw_);
        cap(out, style_.end_cap, pe, pe + h_ * ne, pe - h_ * ne, last.t_end);
        const BezierPath back = bw_.reversed();
        // Element 0 is the reversed side's move; the cap has already reached that point, and
        // another move would break the contour.
        for (std::size_t i = 1; i < back.size(); ++i) out.push(back[i]);
        const Point ns = turn_90(first.t_start);
        cap(out, style_.start_cap, p0, p0 - h_ * ns, p0 + h_ * ns, -first.t_start);
        out.close_path();
    }

    StrokeStyle style_;
    double h_;
    double tol_;
    std::vector<StrokeSeg> segs_;
    BezierPath fw_;
    BezierPath bw_;
};

}  // namespace

void offset_cubic(const CubicBez& c, double d, double tolerance, BezierPath& out) {
    if (d == 0.0) {
        out.move_to(c.p0);
        out.curve_to(c.p1, c.p2, c.p3);
        return;
    }
    const double scale = (c.p1 - c.p0).hypot() + (c.p2 - c.p1).hypot() + (c.p3 - c.p2).hypot();
    const OffsetFit fit{c, d, tolerance, 1e-12 * scale};
    // Uses the same tangent as the first piece, so the move lands exactly on its start.
    out.move_to(c.p0 + d * turn_90(fit.tangent(0.0)));
    append_offset(c, d, tolerance, out);
}

BezierPath stroke(const BezierPath& path, const StrokeStyle& style, double tolerance) {
    BezierPath out;
    if (!(style.width > 0.0) || !std::isfinite(style.width)) return out;
    Stroker stroker(style, tolerance > 0.0 ? tolerance : 1e-3);
    Point start{};
    Point last{};
    for (const PathEl& el : path) {
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                stroker.finish(false, out);
                start = last = el.p[0];
                break;
            case PathEl::Kind::LineTo:
                stroker.add_segment(Line{last, el.p[0]});
                last = el.p[0];
                break;
            case PathEl::Kind::QuadTo:
                stroker.add_segment(QuadBez{last, el.p[0], el.p[1]});
                last = el.p[1];
                break;
            case PathEl::Kind::CurveTo:
                stroker.add_segment(CubicBez{last, el.p[0], el.p[1], el.p[2]});
                last = el.p[2];
                break;
            case PathEl::Kind::ClosePath:
                // The closing edge is a real segment with a join at each end; if the path is
                // already back at its start, `emit` just joins last to first.
                if (!(last == start)) stroker.add_segment(Line{last, start});
                stroker.finish(true, out);
                // Elements that follow a close without a move carry on from the start point.
                last = start;
                break;
        }
    }
    stroker.finish(false, out);
    return out;
}

}  // namespace velmora_geom
