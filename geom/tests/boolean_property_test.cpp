// Area identities of the pathfinder on random rectangles and circles placed
// on a coarse grid, so that sides coincide, shapes repeat and circles touch
// boxes and each other often:
//   |A ∪ B| + |A ∩ B| = |A| + |B|   and   |A − B| = |A| − |A ∩ B|,
// each area also judged by Clipper (an independent polygon clipper) on the
// finely flattened operands.
#include "geom/tests/helpers.hpp"

#include <clipper.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "geom/pathfinder.hpp"
#include "geom/shapes.hpp"

namespace {

using velmora_geom::Point;
using velmora_geom::path::PathData;
using velmora_geom::pathfinder::combine;
using velmora_geom::pathfinder::PathfinderOp;
using velmora_geom::testing::outline_polygons;
using velmora_geom::testing::signed_area;
namespace shapes = velmora_geom::shapes;

constexpr double kFlattening = 1e-4;
constexpr double kClipperUnit = 1e-6;  // Clipper works on integers

ClipperLib::Paths clipper_paths(const PathData& p) {
    ClipperLib::Paths out;
    for (const auto& poly : outline_polygons(p, kFlattening)) {
        ClipperLib::Path path;
        for (const Point q : poly) {
            path.emplace_back(std::llround(q.x / kClipperUnit), std::llround(q.y / kClipperUnit));
        }
        out.push_back(std::move(path));
    }
    return out;
}

double clipper_area(ClipperLib::ClipType type, const PathData& a, const PathData& b) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(clipper_paths(a), ClipperLib::ptSubject, true);
    clipper.AddPaths(clipper_paths(b), ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    clipper.Execute(type, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double sum = 0.0;
    for (const ClipperLib::Path& path : solution) sum += ClipperLib::Area(path);
    return std::abs(sum) * kClipperUnit * kClipperUnit;
}

double perimeter(const PathData& p) {
    double sum = 0.0;
    for (const auto& poly : outline_polygons(p, kFlattening)) {
        for (std::size_t i = 0; i < poly.size(); ++i) sum += velmora_geom::distance(poly[i], poly[(i + 1) % poly.size()]);
    }
    return sum;
}

// A rectangle or a circle with corners, centres and radii on a grid of 5.
PathData grid_shape(std::mt19937& rng) {
    std::uniform_int_distribution<int> cell(0, 8);
    std::uniform_int_distribution<int> size(1, 4);
    const double x = 5.0 * cell(rng), y = 5.0 * cell(rng);
    if (rng() % 2 == 0) return shapes::rectangle({x, y, x + 5.0 * size(rng), y + 5.0 * size(rng)});
    const double r = 5.0 * size(rng);
    return shapes::ellipse({x - r, y - r, x + r, y + r});
}

TEST(PathfinderProperty, AreaIdentitiesOnGridShapes) {
    std::mt19937 rng(20240611);
    constexpr int kRounds = 400;
    for (int round = 0; round < kRounds; ++round) {
        // Every third first operand is itself a union: results are operands too.
        PathData a = grid_shape(rng);
        if (round % 3 == 0) {
            const auto u = combine(PathfinderOp::add, std::vector{a, grid_shape(rng)});
            ASSERT_TRUE(u) << round;
            a = *u;
        }
        const PathData b = round % 11 == 0 ? a : grid_shape(rng);
        const double area_a = signed_area(a), area_b = signed_area(b);
        const double tol = 0.01 * (perimeter(a) + perimeter(b));

        const auto u = combine(PathfinderOp::add, std::vector{a, b});
        const auto i = combine(PathfinderOp::intersect, std::vector{a, b});
        const auto d = combine(PathfinderOp::subtract, std::vector{a, b});
        ASSERT_TRUE(u) << round;
        const double au = signed_area(*u), ai = i ? signed_area(*i) : 0.0, ad = d ? signed_area(*d) : 0.0;
        EXPECT_NEAR(au + ai, area_a + area_b, tol) << round;
        EXPECT_NEAR(ad, area_a - ai, tol) << round;
        EXPECT_NEAR(area_a, clipper_area(ClipperLib::ctUnion, a, PathData{}), tol) << round;
        EXPECT_NEAR(au, clipper_area(ClipperLib::ctUnion, a, b), tol) << round;
        EXPECT_NEAR(ai, clipper_area(ClipperLib::ctIntersection, a, b), tol) << round;
        EXPECT_NEAR(ad, clipper_area(ClipperLib::ctDifference, a, b), tol) << round;
    }
}

}  // namespace
