#include "geom/trace.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include <fmt/format.h>

namespace velmora_geom::trace {

namespace {

// Distance used by the simplification: to the line through a and b, or to a
// when a and b (almost) coincide.
double trace_chord_distance(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length < 1e-12) return std::hypot(p.x - a.x, p.y - a.y);
    return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

// Marks the points kept by Ramer–Douglas–Peucker on points[0..n). The
// explicit stack replaces the recursion; ranges are independent, so the
// order in which they are examined does not change the kept set.
void rdp_mark(std::span<const Point> points, double tolerance, std::vector<char>& keep) {
    const std::size_t n = points.size();
    keep.assign(n, 0);
    if (n == 0) return;
    keep.front() = 1;
    keep.back() = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    if (n > 2) stack.emplace_back(0, n - 1);
    while (!stack.empty()) {
        const auto [l, r] = stack.back();
        stack.pop_back();
        if (r - l < 2) continue;
        std::size_t farthest = l + 1;
        double largest = trace_chord_distance(points[l + 1], points[l], points[r]);
        for (std::size_t i = l + 2; i < r; ++i) {
            const double d = trace_chord_distance(points[i], points[l], points[r]);
            if (d > largest) {
                largest = d;
                farthest = i;
            }
        }
        if (tolerance >= largest) continue;
        keep[farthest] = 1;
        stack.emplace_back(farthest, r);
        stack.emplace_back(l, farthest);
    }
}

std::vector<Point> kept(std::span<const Point> points, const std::vector<char>& keep) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (keep[i]) out.push_back(points[i]);
    }
    return out;
}

// Outgoing boundary edges of one pixel corner: at most two (two only where
// two inside pixels touch diagonally), in insertion order. Bits 0–1 hold
// the count, bits 2–3 and 4–5 the directions.
enum Direction : std::uint8_t { kRight = 0, kDown = 1, kLeft = 2, kUp = 3 };

struct EdgeMap {
    std::int64_t width;
    std::int64_t height;
    std::vector<std::uint8_t> cells;  // column-major: (x, y) at x·(height + 1) + y

    EdgeMap(std::int64_t w, std::int64_t h)
        : width(w), height(h), cells(static_cast<std::size_t>((w + 1) * (h + 1)), 0) {}

    std::uint8_t& at(std::int64_t x, std::int64_t y) {
        return cells[static_cast<std::size_t>(x * (height + 1) + y)];
    }

    void add(std::int64_t x, std::int64_t y, Direction d) {
        std::uint8_t& c = at(x, y);
        const int count = c & 3;
        if (count >= 2) return;  // cannot happen on a pixel grid
        c = static_cast<std::uint8_t>((c & ~3) | (count + 1) | (d << (2 + 2 * count)));
    }

    // Removes and answers the last direction of (x, y); false when none is left.
    bool pop(std::int64_t x, std::int64_t y, Direction& d) {
        std::uint8_t& c = at(x, y);
        const int count = c & 3;
        if (count == 0) return false;
        d = static_cast<Direction>((c >> (2 + 2 * (count - 1))) & 3);
        c = static_cast<std::uint8_t>((c & ~3) | (count - 1));
        return true;
    }
};

void step(std::int64_t& x, std::int64_t& y, Direction d) {
    switch (d) {
        case kRight: ++x; break;
        case kDown: ++y; break;
        case kLeft: --x; break;
        case kUp: --y; break;
    }
}

double shoelace_area(const Contour& c) {
    double sum = 0.0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const Point& a = c[i];
        const Point& b = c[(i + 1) % c.size()];
        sum += a.x * b.y - a.y * b.x;
    }
    return std::abs(sum) * 0.5;
}

// Splits the closed contour at the point farthest from its first one and
// simplifies the two open chains.
Contour simplify_closed(const Contour& c, double tolerance) {
    const std::size_t n = c.size();
    std::size_t far = 1;
    double best = -1.0;
    for (std::size_t i = 1; i < n; ++i) {
        const double dx = c[i].x - c[0].x;
        const double dy = c[i].y - c[0].y;
        const double d = dx * dx + dy * dy;
        if (d >= best) {
            best = d;
            far = i;
        }
    }
    std::vector<Point> first = rdp(std::span<const Point>(c.data(), far + 1), tolerance);
    std::vector<Point> second_chain(c.begin() + static_cast<std::ptrdiff_t>(far), c.end());
    second_chain.push_back(c[0]);
    std::vector<Point> second = rdp(second_chain, tolerance);
    first.pop_back();
    first.insert(first.end(), second.begin(), second.end());
    first.pop_back();
    return first;
}

}  // namespace

std::string TraceError::text() const {
    switch (kind) {
        case TraceErrorKind::TooLarge:
            return fmt::format("mask of {} × {} pixels is larger than the {} pixels that can be traced",
                               width, height, kMaxMaskPixels);
        case TraceErrorKind::TooShort:
            return fmt::format("mask holds fewer than {} × {} bytes", width, height);
    }
    return {};
}

std::vector<Point> rdp(std::span<const Point> points, double tolerance) {
    if (points.size() <= 2) return {points.begin(), points.end()};
    std::vector<char> keep;
    rdp_mark(points, tolerance, keep);
    return kept(points, keep);
}

std::expected<std::vector<Contour>, TraceError> trace(std::span<const std::uint8_t> mask,
                                                      std::int64_t width, std::int64_t height,
                                                      double tolerance, double min_area) {
    std::vector<Contour> result;
    if (width <= 0 || height <= 0) return result;
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    if (w > kMaxMaskPixels / h) return std::unexpected(TraceError{TraceErrorKind::TooLarge, width, height});
    if (mask.size() < w * h) return std::unexpected(TraceError{TraceErrorKind::TooShort, width, height});

    auto inside = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return mask[static_cast<std::size_t>(y * width + x)] != 0;
    };

    EdgeMap edges(width, height);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            if (!inside(x, y)) continue;
            if (!inside(x, y - 1)) edges.add(x, y, kRight);
            if (!inside(x + 1, y)) edges.add(x + 1, y, kDown);
            if (!inside(x, y + 1)) edges.add(x + 1, y + 1, kLeft);
            if (!inside(x - 1, y)) edges.add(x, y + 1, kUp);
        }
    }

    // Start vertices ascending by x, then y: the column-major order of the cells.
    for (std::int64_t sx = 0; sx <= width; ++sx) {
        for (std::int64_t sy = 0; sy <= height; ++sy) {
            Direction d{};
            while (edges.pop(sx, sy, d)) {
                Contour contour{Point{static_cast<double>(sx), static_cast<double>(sy)}};
                std::int64_t x = sx;
                std::int64_t y = sy;
                step(x, y, d);
                while (x != sx || y != sy) {
                    contour.push_back(Point{static_cast<double>(x), static_cast<double>(y)});
                    if (!edges.pop(x, y, d)) break;
                    step(x, y, d);
                }
                if (shoelace_area(contour) < min_area) continue;
                if (contour.size() >= 4) contour = simplify_closed(contour, tolerance);
                result.push_back(std::move(contour));
            }
        }
    }
    return result;
}

}  // namespace velmora_geom::trace
