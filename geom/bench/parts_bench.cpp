// Timings of the geometry operations a user waits for: pathfinder on large
// curved shapes, freehand fitting of a long drag and tracing a large mask.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "geom/freehand.hpp"
#include "geom/pathfinder.hpp"
#include "geom/trace.hpp"

namespace {

using velmora_geom::Point;
using velmora_geom::path::Anchor;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;

// A closed wavy ring of `n` smooth anchors around `centre`, handles along the
// tangent: two of them slightly apart cross each other on most waves.
PathData wavy_ring(std::size_t n, Point centre, double radius) {
    SubPath sp;
    sp.closed = true;
    const double step = 2 * std::numbers::pi / static_cast<double>(n);
    auto at = [&](double a) {
        const double r = radius + 0.05 * radius * std::sin(13 * a);
        return centre + Point{r * std::cos(a), r * std::sin(a)};
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double a = step * static_cast<double>(i);
        const Point p = at(a);
        const Point tangent = (at(a + 1e-6) - at(a - 1e-6)) / 2e-6 * (step / 3);
        sp.anchors.push_back(Anchor::with_handles(p, p - tangent, p + tangent));
    }
    return PathData{{sp}};
}

std::size_t anchor_count(const PathData& p) {
    std::size_t n = 0;
    for (const SubPath& sp : p.subpaths) n += sp.anchors.size();
    return n;
}

void BM_PathfinderAdd1000(benchmark::State& state) {
    const std::vector<PathData> shapes{wavy_ring(1000, {0, 0}, 300), wavy_ring(1000, {25, 10}, 300)};
    std::size_t anchors = 0;
    for (auto _ : state) {
        auto r = velmora_geom::pathfinder::combine(velmora_geom::pathfinder::PathfinderOp::add, shapes);
        anchors = r ? anchor_count(*r) : 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["anchors"] = static_cast<double>(anchors);
}
BENCHMARK(BM_PathfinderAdd1000)->Unit(benchmark::kMillisecond);

void BM_PathfinderSubtract1000(benchmark::State& state) {
    const std::vector<PathData> shapes{wavy_ring(1000, {0, 0}, 300), wavy_ring(1000, {25, 10}, 300)};
    std::size_t anchors = 0;
    for (auto _ : state) {
        auto r = velmora_geom::pathfinder::combine(velmora_geom::pathfinder::PathfinderOp::subtract, shapes);
        anchors = r ? anchor_count(*r) : 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["anchors"] = static_cast<double>(anchors);
}
BENCHMARK(BM_PathfinderSubtract1000)->Unit(benchmark::kMillisecond);

// A hand-drawn-like drag: a spiral with jitter, 10,000 samples.
std::vector<Point> drag(std::size_t n) {
    std::vector<Point> pts;
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double jitter = static_cast<double>(seed >> 16) / 65536.0 - 0.5;
        const double a = static_cast<double>(i) * 0.01;
        pts.push_back({a * 20 * std::cos(a) + jitter, a * 20 * std::sin(a) + jitter});
    }
    return pts;
}

void BM_FreehandFit10000(benchmark::State& state) {
    const std::vector<Point> pts = drag(10'000);
    for (auto _ : state) {
        auto anchors = velmora_geom::freehand::fit(pts, false, 1.0);
        benchmark::DoNotOptimize(anchors);
    }
}
BENCHMARK(BM_FreehandFit10000)->Unit(benchmark::kMillisecond);

// A 2000 × 2000 mask: a large disc with a ring of holes, a field of small
// blobs and a noisy band (many short contours).
std::vector<std::uint8_t> mask(std::int64_t w, std::int64_t h) {
    std::vector<std::uint8_t> m(static_cast<std::size_t>(w * h), 0);
    std::uint32_t seed = 11;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const double dx = static_cast<double>(x) - 800, dy = static_cast<double>(y) - 800;
            const double r = std::hypot(dx, dy);
            bool inside = r < 700 && std::fmod(std::atan2(dy, dx) + 4, 0.3) > 0.05;
            if (x > 1500 && y > 100) inside = ((x / 7) + (y / 9)) % 3 == 0;
            if (y > 1550) {
                seed = seed * 1664525u + 1013904223u;
                inside = (seed >> 28) < 6;
            }
            m[static_cast<std::size_t>(y * w + x)] = inside ? 255 : 0;
        }
    }
    return m;
}

void BM_Trace2000(benchmark::State& state) {
    const auto m = mask(2000, 2000);
    std::size_t contours = 0;
    for (auto _ : state) {
        auto r = velmora_geom::trace::trace(m, 2000, 2000, 1.0, 4.0);
        contours = r ? r->size() : 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["contours"] = static_cast<double>(contours);
}
BENCHMARK(BM_Trace2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
