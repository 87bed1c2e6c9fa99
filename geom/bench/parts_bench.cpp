// Timings of the geometry operations a user waits for: freehand fitting of a
// long drag and tracing a large mask (the pathfinder has its own benchmark).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "geom/freehand.hpp"
#include "geom/trace.hpp"

namespace {

using velmora_geom::Point;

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
