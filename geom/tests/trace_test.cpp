/*
 * Checks that a byte mask is turned into closed contours along pixel edges, and that point chains
 * are simplified within a tolerance. The image tests paint a Mask, let run() call trace(), and
 * compare the result vertex by vertex or through signed_area(), so start vertex, contour order and
 * winding are part of what is pinned. Sizes that trace() refuses are passed to it directly,
 * because run() expects success. rdp() is also tested by itself, once on a thread with a small
 * stack.
 */
#include "geom/trace.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using velmora_geom::Point;
using velmora_geom::trace::Contour;
using velmora_geom::trace::rdp;
using velmora_geom::trace::trace;
using velmora_geom::trace::TraceErrorKind;

struct Mask {
    std::int64_t width;
    std::int64_t height;
    std::vector<std::uint8_t> bytes;

    Mask(std::int64_t w, std::int64_t h) : width(w), height(h), bytes(static_cast<std::size_t>(w * h), 0) {}
    // Row-major like the mask trace() reads: in an 8-wide mask (3, 5) is byte 5 * 8 + 3 = 43. No
    // bounds check, so x and y must lie inside the mask.
    void set(std::int64_t x, std::int64_t y, std::uint8_t v = 1) {
        bytes[static_cast<std::size_t>(y * width + x)] = v;
    }
    // Half-open ranges: x1 and y1 stay unpainted, so fill(1, 1, 11, 11) paints 10 × 10 pixels
    // whose outline runs from 1 to 11.
    void fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = x0; x < x1; ++x) set(x, y);
    }
    std::vector<Contour> run(double tolerance, double min_area) const {
        auto result = trace(bytes, width, height, tolerance, min_area);
        // A refusal is recorded as a failure but does not stop the test; the empty fallback below
        // keeps the missing value from being read.
        EXPECT_TRUE(result.has_value());
        return result.value_or(std::vector<Contour>{});
    }
};

Contour pts(std::initializer_list<std::pair<double, double>> list) {
    Contour c;
    for (auto [x, y] : list) c.push_back(Point{x, y});
    return c;
}

double signed_area(const Contour& c) {
    double s = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const Point a = c[i];
        // The start vertex is not repeated at the end of a contour, so the modulo supplies the
        // closing side.
        const Point b = c[(i + 1) % c.size()];
        s += a.x * b.y - a.y * b.x;
    }
    return s / 2;  // positive: clockwise on the image (y down)
}

TEST(Trace, SinglePixel) {
    Mask m(8, 8);
    m.set(3, 5, 255);
    EXPECT_EQ(m.run(0.0, 1.0), std::vector<Contour>{pts({{3, 5}, {4, 5}, {4, 6}, {3, 6}})});
    EXPECT_EQ(m.run(0.5, 1.0), std::vector<Contour>{pts({{3, 5}, {4, 5}, {4, 6}, {3, 6}})});
    // The contour is split at its farthest vertex (4, 6), and the two other corners lie about
    // 0.707 from that diagonal: kept at tolerance 0.5, dropped at 1.0.
    EXPECT_EQ(m.run(1.0, 1.0), std::vector<Contour>{pts({{3, 5}, {4, 6}})});
    // The pixel's area of 1 is below the minimum of 4. The area is measured on the raw outline,
    // before simplification.
    EXPECT_TRUE(m.run(0.0, 4.0).empty());
}

TEST(Trace, FilledSquareCollapsesToCorners) {
    Mask m(12, 12);
    m.fill(1, 1, 11, 11);
    const auto raw = m.run(-1.0, 0.0);  // a negative tolerance keeps every vertex
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].size(), 40u);
    const auto simple = m.run(0.5, 0.0);
    ASSERT_EQ(simple.size(), 1u);
    EXPECT_EQ(simple[0], pts({{1, 1}, {11, 1}, {11, 11}, {1, 11}}));
}

TEST(Trace, RingGivesOuterThenHole) {
    Mask m(5, 5);
    m.fill(0, 0, 5, 5);  // on the image border on every side
    m.set(2, 2, 0);
    const auto c = m.run(0.0, 0.0);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_DOUBLE_EQ(signed_area(c[0]), 25.0);
    // Edges run with the inside pixels on their right, so a hole winds the other way and its area
    // is negative. It comes second because start vertices are scanned by x, then y: (0, 0) before
    // (2, 2).
    EXPECT_DOUBLE_EQ(signed_area(c[1]), -1.0);
    EXPECT_EQ(c[0].front(), (Point{0, 0}));
    EXPECT_EQ(c[1], pts({{2, 2}, {2, 3}, {3, 3}, {3, 2}}));
}

// Where two pixels touch at a corner, two edges leave that vertex and the one added last is taken
// first. Here the path from (0, 0) reaches (1, 1), turns right around the second pixel and passes
// (1, 1) again, giving one contour of 8 vertices.
TEST(Trace, DiagonalNeighboursDependOnDirection) {
    Mask a(2, 2);
    a.set(0, 0);
    a.set(1, 1);
    const auto one = a.run(0.0, 0.0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].size(), 8u);
    EXPECT_EQ(std::count(one[0].begin(), one[0].end(), Point{1, 1}), 2);
    EXPECT_DOUBLE_EQ(signed_area(one[0]), 2.0);

    // On the other diagonal the edge added last at (1, 1) leads down, back around the lower-left
    // pixel, so that contour closes by itself and the upper-right pixel gets its own.
    Mask b(2, 2);
    b.set(1, 0);
    b.set(0, 1);
    const auto two = b.run(0.0, 0.0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_DOUBLE_EQ(signed_area(two[0]), 1.0);
    EXPECT_DOUBLE_EQ(signed_area(two[1]), 1.0);
}

TEST(Trace, EmptyAndDegenerateMasks) {
    Mask all_out(4, 3);
    EXPECT_TRUE(all_out.run(0.5, 0.0).empty());
    // A zero or negative side answers empty without reading the (absent) mask.
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}}) {
        // The sides must be tested before the cast to unsigned: -3 would become a huge width, and
        // a height of 0 would be a divisor in the size check.
        const auto r = trace({}, w, h, 0.5, 0.0);
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->empty());
    }
}

TEST(Trace, RefusesOversizedOrShortMasks) {
    const std::uint8_t one = 1;
    struct Case {
        std::int64_t w, h;
        TraceErrorKind kind;
    } cases[] = {
        {std::int64_t{1} << 40, std::int64_t{1} << 40, TraceErrorKind::TooLarge},  // product overflows 64 bits
        {INT64_MAX, 2, TraceErrorKind::TooLarge},
        {8193, 8192, TraceErrorKind::TooLarge},
        {1, std::int64_t{1} << 27, TraceErrorKind::TooLarge},
        {2, 1, TraceErrorKind::TooShort},
        {8192, 8192, TraceErrorKind::TooShort},  // allowed size, but the bytes are missing
    };
    for (const Case& c : cases) {
        // One byte is too short for these sizes, so the TooLarge rows also pin that the size limit
        // is checked before the length. A plain 64-bit product of 2^40 × 2^40 would wrap to 0 and
        // pass both checks.
        const auto r = trace({&one, 1}, c.w, c.h, 0.5, 0.0);
        ASSERT_FALSE(r.has_value()) << c.w << " × " << c.h;
        EXPECT_EQ(r.error().kind, c.kind);
        EXPECT_FALSE(r.error().text().empty());
    }
}

TEST(Trace, Rdp) {
    EXPECT_TRUE(rdp({}, 1.0).empty());
    EXPECT_EQ(rdp(pts({{0, 0}, {1, 0}, {2, 0}}), 0.0), pts({{0, 0}, {2, 0}}));
    EXPECT_EQ(rdp(pts({{0, 0}, {1, 1}, {2, 0}}), 0.5), pts({{0, 0}, {1, 1}, {2, 0}}));
    // The middle point is exactly 1 away from the chord; a distance equal to the tolerance is
    // dropped.
    EXPECT_EQ(rdp(pts({{0, 0}, {1, 1}, {2, 0}}), 1.0), pts({{0, 0}, {2, 0}}));
    // Coincident ends: plain distance from the first point.
    EXPECT_EQ(rdp(pts({{0, 0}, {3, 4}, {1, 0}, {0, 0}}), 4.0), pts({{0, 0}, {3, 4}, {0, 0}}));
    // Equally distant farthest points: the earliest one splits.
    EXPECT_EQ(rdp(pts({{0, 0}, {1, 1}, {2, 0.5}, {3, 1}, {4, 0}}), 0.9),
              pts({{0, 0}, {1, 1}, {4, 0}}));
}

TEST(Trace, LongChainRunsOnASmallStack) {
    // A zig-zag that ends far off splits one point at a time, so a recursive
    // simplification would nest 4,000 calls deep; on a 64 KiB thread stack
    // that overflows, the iterative one does not.
    std::vector<Point> zig;
    for (int i = 0; i < 4'000; ++i) zig.push_back(Point{static_cast<double>(i), (i % 2) ? 1.0 : 0.0});
    zig.push_back(Point{4e3, 4e3});
    struct Job {
        const std::vector<Point>* in;
        std::size_t kept = 0;
    } job{&zig};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      auto* j = static_cast<Job*>(arg);
                      j->kept = rdp(*j->in, 0.1).size();
                      return nullptr;
                  },
                  &job),
              0);
    // The thread works on job and zig, which live in this test, so it must end before kept is read
    // or either goes out of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.kept, zig.size());
}

TEST(Trace, Staircase) {
    // Traced without simplification a staircase keeps every unit step.
    Mask m(6, 6);
    int count = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x <= y; ++x) {
            m.set(x, y);
            ++count;
        }
    const auto raw = m.run(-1.0, 0.0);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_DOUBLE_EQ(signed_area(raw[0]), count);
    // Unit steps around the 6 × 6 staircase: 6 down the left side, 6 along the bottom, 12 on the
    // steps.
    EXPECT_EQ(raw[0].size(), 24u);
    // Tolerance 0 drops only the collinear vertices of the two straight sides.
    const auto exact = m.run(0.0, 0.0);
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_DOUBLE_EQ(signed_area(exact[0]), count);
    // The left and bottom sides lose 5 inner vertices apiece: 24 - 10 = 14.
    EXPECT_EQ(exact[0].size(), 14u);
}

}  // namespace
