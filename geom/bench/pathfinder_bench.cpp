// Timings of the pathfinder: add and subtract of two large curved shapes
// (1,000 smooth anchors each, crossing on most of their waves), and of the
// everyday case of many touching frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "geom/pathfinder.hpp"
#include "geom/shapes.hpp"

namespace {

using velmora_geom::Point;
using velmora_geom::path::Anchor;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;
using velmora_geom::pathfinder::combine;
using velmora_geom::pathfinder::PathfinderOp;

// A closed wavy ring of `n` smooth anchors around `centre`, handles along the
// tangent: two of them slightly apart cross each other on most waves.
PathData wavy_ring(std::size_t n, Point centre, double radius) {
    SubPath sp;
    // Closing supplies the last segment, from anchor n - 1 back to anchor 0, so the loop below
    // stops before a full turn and does not repeat the first anchor.
    sp.closed = true;
    const double step = 2 * std::numbers::pi / static_cast<double>(n);
    auto at = [&](double a) {
        // Thirteen waves of 5 % of the radius: for radius 300 the distance from the centre swings
        // between 285 and 315.
        const double r = radius + 0.05 * radius * std::sin(13 * a);
        return centre + Point{r * std::cos(a), r * std::sin(a)};
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double a = step * static_cast<double>(i);
        const Point p = at(a);
        // The central difference gives the derivative per radian. A cubic's end derivative is
        // three times its handle, and one segment spans step radians, hence the factor step / 3.
        // With n = 1000 and radius 300 the handles are roughly 0.6 to 0.75 long.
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
    // The centres lie about 27 apart, close to the 30 between crest and trough, so the outlines
    // interweave instead of one holding the other.
    const std::vector<PathData> shapes{wavy_ring(1000, {0, 0}, 300), wavy_ring(1000, {25, 10}, 300)};
    std::size_t anchors = 0;
    for (auto _ : state) {
        auto r = velmora_geom::pathfinder::combine(velmora_geom::pathfinder::PathfinderOp::add, shapes);
        // An empty result is counted as 0 anchors instead of being dereferenced, so a zero counter
        // can mean that the operation gave no result.
        anchors = r ? anchor_count(*r) : 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["anchors"] = static_cast<double>(anchors);
}
BENCHMARK(BM_PathfinderAdd1000)->Unit(benchmark::kMillisecond);

void BM_PathfinderSubtract1000(benchmark::State& state) {
    // The same rings as in BM_PathfinderAdd1000, so the two timings differ by the operation alone.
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

void BM_PathfinderGrid20x20(benchmark::State& state) {
    std::vector<PathData> frames;
    for (int i = 0; i < 20; ++i) {
        // Neighbours share whole sides: the frame for i = 0 ends at x = 10, where the one for i =
        // 1 begins. These small integers are exact in a double, so the sides coincide without
        // rounding gaps.
        for (int j = 0; j < 20; ++j) frames.push_back(velmora_geom::shapes::rectangle({10.0 * i, 10.0 * j, 10.0 * i + 10, 10.0 * j + 10}));
    }
    std::size_t anchors = 0;
    for (auto _ : state) {
        auto r = combine(PathfinderOp::add, frames);
        anchors = r ? anchor_count(*r) : 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["anchors"] = static_cast<double>(anchors);
}
BENCHMARK(BM_PathfinderGrid20x20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
