// Speed of the Bézier kernel on large paths: nearest point on a 10,000-segment
// path, tight bounds and flattening of a 100,000-segment path, stroking.
#include <benchmark/benchmark.h>

#include <random>

#include "geom/bezier.hpp"
#include "geom/hit.hpp"
#include "geom/path.hpp"
#include "geom/stroke.hpp"

namespace {

using namespace velmora_geom;

// A chain of curved segments wandering over a 1000 × 1000 area, every anchor
// with handles (the worst case for the path model: no straight segment).
path::PathData wandering_path(int segments, unsigned seed) {
    // Each caller passes a fixed seed, so repeated runs with one standard library build the same
    // path and their timings can be compared.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::uniform_real_distribution<double> h(-30.0, 30.0);
    path::SubPath sp;
    // The bound is inclusive because a chain of n segments needs n + 1 anchors: 10,000 segments
    // push 10,001 anchors.
    for (int i = 0; i <= segments; ++i) {
        // Braces evaluate their items left to right, so x is drawn before y and the order of draws
        // is well defined.
        const Point p{u(rng), u(rng)};
        const Point d{h(rng), h(rng)};
        // The handles mirror each other about p, so the curve passes through the anchor without a
        // corner.
        sp.anchors.push_back(path::Anchor::with_handles(p, p - d, p + d));
    }
    return {{sp}};
}

void BM_PathNearest10k(benchmark::State& state) {
    const path::PathData p = wandering_path(10'000, 1);
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    // The generator lives outside the loop, so each pass queries a new point; the two random draws
    // are part of the measured time.
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.nearest({u(rng), u(rng)}));
    }
}
BENCHMARK(BM_PathNearest10k)->Unit(benchmark::kMillisecond);

void BM_DistanceToOutline10k(benchmark::State& state) {
    // Path and query seeds match BM_PathNearest10k, so both benchmarks put the same questions to
    // the same outline. The conversion stays outside the timed loop.
    const BezierPath b = wandering_path(10'000, 1).to_bezpath();
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(hit::distance_to_outline(b, {u(rng), u(rng)}));
    }
}
BENCHMARK(BM_DistanceToOutline10k)->Unit(benchmark::kMillisecond);

void BM_Bounds100k(benchmark::State& state) {
    const BezierPath b = wandering_path(100'000, 3).to_bezpath();
    for (auto _ : state) benchmark::DoNotOptimize(b.bounding_box());
}
BENCHMARK(BM_Bounds100k)->Unit(benchmark::kMillisecond);

void BM_Flatten100k(benchmark::State& state) {
    const BezierPath b = wandering_path(100'000, 3).to_bezpath();
    const double tolerance = 0.25;
    std::size_t lines = 0;
    for (auto _ : state) {
        // Reset on each pass, otherwise the reported counter would grow with the number of
        // iterations.
        lines = 0;
        // The sink also receives the opening move, so the count includes it.
        b.flatten(tolerance, [&](const PathEl&) { ++lines; });
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Flatten100k)->Unit(benchmark::kMillisecond);

void BM_ArcLength100k(benchmark::State& state) {
    const BezierPath b = wandering_path(100'000, 3).to_bezpath();
    for (auto _ : state) {
        double total = 0.0;
        // The segments are built lazily while walking, so the cost of the walk is timed along with
        // the arc lengths.
        for (const PathSegment& s : b.segments()) total += s.arclen(1e-3);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ArcLength100k)->Unit(benchmark::kMillisecond);

void BM_Stroke10k(benchmark::State& state) {
    const BezierPath b = wandering_path(10'000, 4).to_bezpath();
    const StrokeStyle style{.width = 4, .join = Join::Round, .start_cap = Cap::Round, .end_cap = Cap::Round};
    for (auto _ : state) benchmark::DoNotOptimize(stroke(b, style, 0.1));
}
BENCHMARK(BM_Stroke10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
