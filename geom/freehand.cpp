/*
 * Thins a dense run of sampled points and turns the survivors into path anchors. `fit` removes
 * repeats first, simplifies second and works out handles last, so the handles follow the spacing
 * of the points that remain, not that of the raw samples. `simplify` only flags indices while it
 * splits ranges, which lets it return points in input order whatever order the ranges are visited
 * in.
 */
#include "geom/freehand.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

namespace velmora_geom::freehand {

namespace {

// Measures to the infinite line through a and b, not to the segment between them: for a = (0, 0),
// b = (4, 0), p = (1, 3) the cross product has size 12, and 12 / 4 = 3. Coinciding ends, as in a
// loop, give no direction to measure against.
double fit_chord_distance(Point p, Point a, Point b) {
    const Point ab = b - a;
    const double length = ab.hypot();
    if (length < 1e-9) return distance(p, a);
    return std::abs(cross(p - a, ab)) / length;
}

}  // namespace

std::vector<Point> simplify(std::span<const Point> points, double tolerance) {
    const std::size_t n = points.size();
    if (n <= 2) return {points.begin(), points.end()};
    std::vector<char> keep(n, 0);
    keep.front() = 1;
    keep.back() = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [l, r] = stack.back();
        stack.pop_back();
        if (r - l < 2) continue;
        std::size_t farthest = l + 1;
        double largest = -1.0;
        for (std::size_t i = l + 1; i < r; ++i) {
            const double d = fit_chord_distance(points[i], points[l], points[r]);
            if (d > largest) {
                largest = d;
                farthest = i;
            }
        }
        if (!(largest > tolerance)) continue;
        keep[farthest] = 1;
        stack.emplace_back(l, farthest);
        stack.emplace_back(farthest, r);  // examined next
    }
    std::vector<Point> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i]) out.push_back(points[i]);
    }
    return out;
}

std::vector<path::Anchor> fit(std::span<const Point> points, bool closed, double tolerance) {
    std::vector<Point> pts;
    pts.reserve(points.size());
    for (const Point p : points) {
        if (pts.empty() || distance(p, pts.back()) > 1e-6) pts.push_back(p);
    }
    if (pts.size() > 2) pts = simplify(pts, std::fmax(tolerance, 0.001));
    if (closed && pts.size() > 2 && distance(pts.back(), pts.front()) < 4.0 * tolerance) pts.pop_back();

    std::vector<path::Anchor> anchors;
    anchors.reserve(pts.size());
    if (pts.size() < 2) {
        for (const Point p : pts) anchors.push_back(path::Anchor::corner(p));
        return anchors;
    }
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = pts[i];
        const bool interior = closed || (i > 0 && i + 1 < n);
        if (!interior) {
            anchors.push_back(path::Anchor::corner(p));
            continue;
        }
        const Point prev = pts[(i + n - 1) % n];
        const Point next = pts[(i + 1) % n];
        const double d_prev = distance(p, prev);
        const double d_next = distance(p, next);
        // The factors below sum to 2 and shift length towards the farther neighbour. On a straight
        // line with neighbours 3 before and 9 after, m is 2, `out` reaches 3 and `in` reaches 1: a
        // third of each gap.
        const Point m = (next - prev) / 6.0;
        const double sum = d_prev + d_next;
        Point out = p + m;
        Point in = p - m;
        if (sum > 1e-9) {
            out = p + m * (2.0 * d_next / sum);
            in = p - m * (2.0 * d_prev / sum);
        }
        anchors.push_back(path::Anchor{p, in, out, path::AnchorKind::Smooth});
    }
    return anchors;
}

}  // namespace velmora_geom::freehand
