// Meetings of two segments. Lines are met in closed form, a line and a cubic
// through the roots of the cubic's signed distance from the line, two cubics
// by subdividing both until their pieces are flat, crossing the chords and
// refining the crossing with Newton steps on the whole curves.
#include "geom/crossings.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "geom/curve.hpp"

namespace velmora_geom::crossings {

namespace {

// The parameter of the point of `seg` nearest to p when it lies within
// `tolerance`; negative otherwise. Ends of `seg` equal to p answer at once.
double parameter_near(const PathSegment& seg, Point p, double tolerance) {
    if (p == seg.start()) return 0.0;
    if (p == seg.end()) return 1.0;
    if (seg.bounding_box().distance_squared_to(p) > tolerance * tolerance) return -1.0;
    const Nearest n = seg.nearest(p, 1e-12);
    return n.distance_sq <= tolerance * tolerance ? n.t : -1.0;
}

void meet_line_line(const Line& a, const Line& b, double tolerance, std::vector<Meeting>& out) {
    const Point da = a.p1 - a.p0;
    const Point db = b.p1 - b.p0;
    const double den = cross(da, db);
    if (den == 0.0) return;
    const Point w = b.p0 - a.p0;
    const double s = cross(w, db) / den;
    const double t = cross(w, da) / den;
    if (!(s > 0.0 && s < 1.0 && t > 0.0 && t < 1.0)) return;
    // Nearly parallel lines give a poorly conditioned answer: keep it only
    // when the two points agree (the end meetings cover the rest).
    if (distance_squared(a.eval(s), b.eval(t)) <= tolerance * tolerance) out.push_back({s, t});
}

// The cubic in power form: c0 + c1·t + c2·t² + c3·t³.
std::array<Point, 4> power_form(const CubicBez& c) {
    return {c.p0, 3.0 * (c.p1 - c.p0), 3.0 * (c.p2 - 2.0 * c.p1 + c.p0), c.p3 - 3.0 * c.p2 + 3.0 * c.p1 - c.p0};
}

// Crossings and touches of a line and a cubic; `swapped` when the cubic is the
// first segment of the query.
void meet_line_cubic(const Line& line, const CubicBez& c, double tolerance, bool swapped, std::vector<Meeting>& out) {
    const Point d = line.p1 - line.p0;
    const double len2 = d.hypot2();
    if (!(len2 > 0.0)) return;
    const double len = std::sqrt(len2);
    const auto pf = power_form(c);
    numeric::Poly5 f;  // signed distance of c(t) from the line
    f.degree = 3;
    f.c = {cross(d, pf[0] - line.p0) / len, cross(d, pf[1]) / len, cross(d, pf[2]) / len, cross(d, pf[3]) / len,
           0.0, 0.0};
    std::array<double, 5> roots{};
    std::array<double, 4> turning{};
    int nturn = 0;
    const int nroots = numeric::roots_in(f, 0.0, 1.0, roots, &turning, &nturn);
    auto put = [&](double t) {
        const Point p = c.eval(t);
        const double s = std::clamp(dot(p - line.p0, d) / len2, 0.0, 1.0);
        if (distance_squared(line.eval(s), p) > tolerance * tolerance) return;
        out.push_back(swapped ? Meeting{t, s} : Meeting{s, t});
    };
    for (int i = 0; i < nroots; ++i) put(roots[static_cast<std::size_t>(i)]);
    for (int i = 0; i < nturn; ++i) {
        const double t = turning[static_cast<std::size_t>(i)];
        if (std::abs(f.eval(t)) <= tolerance) put(t);
    }
}

Rect hull_of(const CubicBez& c) { return Rect::from_points(c.p0, c.p3).union_pt(c.p1).union_pt(c.p2); }

// How far the cubic strays from its chord: the larger distance of its
// controls from the chord, counting overshoot beyond the chord's ends.
double chord_deviation(const CubicBez& c) {
    const Point d = c.p3 - c.p0;
    const double len2 = d.hypot2();
    if (!(len2 > 0.0)) return std::max(distance(c.p1, c.p0), distance(c.p2, c.p0));
    const double len = std::sqrt(len2);
    double worst = 0.0;
    for (const Point q : {c.p1, c.p2}) {
        const Point v = q - c.p0;
        const double s = dot(v, d) / len2;
        double off = std::abs(cross(d, v)) / len;
        if (s < 0.0) off = std::max(off, -s * len);
        if (s > 1.0) off = std::max(off, (s - 1.0) * len);
        worst = std::max(worst, off);
    }
    return worst;
}

// Newton steps on a(s) − b(t) = 0 from the given start; keeps the best pair
// found. Returns the remaining distance between the two points.
double refine_crossing(const CubicBez& a, const CubicBez& b, double& s, double& t) {
    double best = distance(a.eval(s), b.eval(t));
    double bs = s, bt = t;
    for (int iter = 0; iter < 8 && best > 0.0; ++iter) {
        const Point f = a.eval(s) - b.eval(t);
        const Point da = a.deriv(s);
        const Point db = b.deriv(t);
        const double det = -cross(da, db);
        if (!(std::abs(det) > 0.0)) break;
        const double ns = std::clamp(s + cross(f, db) / det, 0.0, 1.0);
        const double nt = std::clamp(t + cross(f, da) / det, 0.0, 1.0);
        if (!std::isfinite(ns) || !std::isfinite(nt)) break;
        s = ns;
        t = nt;
        const double dist = distance(a.eval(s), b.eval(t));
        if (dist < best) {
            best = dist;
            bs = s;
            bt = t;
        }
    }
    s = bs;
    t = bt;
    return best;
}

// Whether a and b run together between two meetings: points of each between
// them lie within the tolerance of the other.
bool runs_together(const CubicBez& a, const CubicBez& b, const Meeting& m0, const Meeting& m1, double tolerance) {
    const double tol2 = tolerance * tolerance;
    constexpr int kSamples = 8;
    for (int i = 1; i < kSamples; ++i) {
        const double f = static_cast<double>(i) / kSamples;
        if (b.nearest(a.eval(m0.ta + f * (m1.ta - m0.ta)), 1e-12).distance_sq > tol2) return false;
        if (a.nearest(b.eval(m0.tb + f * (m1.tb - m0.tb)), 1e-12).distance_sq > tol2) return false;
    }
    return true;
}

struct CubicPairJob {
    CubicBez a;
    double a0, a1;
    CubicBez b;
    double b0, b1;
    int depth;
};

void meet_cubic_cubic(const CubicBez& a, const CubicBez& b, double tolerance, std::vector<Meeting>& out) {
    // Two distinct meetings with the stretch between them shared: an overlap.
    const std::size_t first = out.size();
    end_meetings(a, b, tolerance, out);
    if (out.size() - first >= 2) {
        auto lo = std::min_element(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                   [](const Meeting& x, const Meeting& y) { return x.ta < y.ta; });
        auto hi = std::max_element(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                   [](const Meeting& x, const Meeting& y) { return x.ta < y.ta; });
        if (distance(a.eval(lo->ta), a.eval(hi->ta)) > tolerance && runs_together(a, b, *lo, *hi, tolerance)) return;
    }

    const double scale = std::max({std::abs(a.p0.x), std::abs(a.p0.y), std::abs(b.p0.x), std::abs(b.p0.y), 1.0});
    const double flat = std::max(tolerance * 1e-3, scale * 1e-13);
    constexpr int kMaxDepth = 60;
    std::vector<CubicPairJob> stack{{a, 0.0, 1.0, b, 0.0, 1.0, 0}};
    std::vector<Meeting> found;
    int steps = 0;
    while (!stack.empty() && steps++ < kMaxSubdivisionSteps && found.size() < kMaxMeetings) {
        const CubicPairJob job = stack.back();
        stack.pop_back();
        const Rect ha = hull_of(job.a).inflate(flat);
        const Rect hb = hull_of(job.b);
        if (ha.x1 < hb.x0 || hb.x1 < ha.x0 || ha.y1 < hb.y0 || hb.y1 < ha.y0) continue;
        const bool flat_a = chord_deviation(job.a) <= flat;
        const bool flat_b = chord_deviation(job.b) <= flat;
        if ((flat_a && flat_b) || job.depth >= kMaxDepth) {
            const Point da = job.a.p3 - job.a.p0;
            const Point db = job.b.p3 - job.b.p0;
            const double den = cross(da, db);
            if (den == 0.0) continue;
            const Point w = job.b.p0 - job.a.p0;
            const double s = cross(w, db) / den;
            const double t = cross(w, da) / den;
            constexpr double kSlack = 1e-9;
            if (!(s >= -kSlack && s <= 1.0 + kSlack && t >= -kSlack && t <= 1.0 + kSlack)) continue;
            double ta = job.a0 + std::clamp(s, 0.0, 1.0) * (job.a1 - job.a0);
            double tb = job.b0 + std::clamp(t, 0.0, 1.0) * (job.b1 - job.b0);
            const double ta0 = ta, tb0 = tb;
            if (refine_crossing(a, b, ta, tb) > tolerance) continue;
            // Newton may wander to another crossing near a tangency; stay in
            // this piece's neighbourhood.
            if (std::abs(ta - ta0) > 2.0 * (job.a1 - job.a0) + 1e-9 ||
                std::abs(tb - tb0) > 2.0 * (job.b1 - job.b0) + 1e-9) {
                ta = ta0;
                tb = tb0;
            }
            found.push_back({ta, tb});
            continue;
        }
        const double size_a = flat_a ? 0.0 : (job.a.p3 - job.a.p0).hypot() + chord_deviation(job.a);
        const double size_b = flat_b ? 0.0 : (job.b.p3 - job.b.p0).hypot() + chord_deviation(job.b);
        if (size_a >= size_b) {
            const auto [l, r] = job.a.split(0.5);
            const double m = 0.5 * (job.a0 + job.a1);
            stack.push_back({l, job.a0, m, job.b, job.b0, job.b1, job.depth + 1});
            stack.push_back({r, m, job.a1, job.b, job.b0, job.b1, job.depth + 1});
        } else {
            const auto [l, r] = job.b.split(0.5);
            const double m = 0.5 * (job.b0 + job.b1);
            stack.push_back({job.a, job.a0, job.a1, l, job.b0, m, job.depth + 1});
            stack.push_back({job.a, job.a0, job.a1, r, m, job.b1, job.depth + 1});
        }
    }
    std::sort(found.begin(), found.end(), [](const Meeting& x, const Meeting& y) { return x.ta < y.ta; });
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && std::abs(found[i].ta - found[i - 1].ta) <= 1e-12 &&
            std::abs(found[i].tb - found[i - 1].tb) <= 1e-12) {
            continue;
        }
        out.push_back(found[i]);
    }
}

}  // namespace

void end_meetings(const PathSegment& a, const PathSegment& b, double tolerance, std::vector<Meeting>& out) {
    if (const double t = parameter_near(b, a.start(), tolerance); t >= 0.0) out.push_back({0.0, t});
    if (const double t = parameter_near(b, a.end(), tolerance); t >= 0.0) out.push_back({1.0, t});
    if (const double t = parameter_near(a, b.start(), tolerance); t >= 0.0) out.push_back({t, 0.0});
    if (const double t = parameter_near(a, b.end(), tolerance); t >= 0.0) out.push_back({t, 1.0});
}

void find_meetings(const PathSegment& a, const PathSegment& b, double tolerance, std::vector<Meeting>& out) {
    if (!a.is_line() && !b.is_line()) {
        meet_cubic_cubic(a.to_cubic(), b.to_cubic(), tolerance, out);
        return;
    }
    end_meetings(a, b, tolerance, out);
    if (a.is_line() && b.is_line()) {
        meet_line_line(a.line(), b.line(), tolerance, out);
    } else if (a.is_line()) {
        meet_line_cubic(a.line(), b.to_cubic(), tolerance, false, out);
    } else {
        meet_line_cubic(b.line(), a.to_cubic(), tolerance, true, out);
    }
}

}  // namespace velmora_geom::crossings
