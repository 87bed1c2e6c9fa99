#include "geom/boolean.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "geom/pathfinder.hpp"
#include "geom/shapes.hpp"
#include "geom/tests/helpers.hpp"

namespace {

using velmora_geom::Point;
using velmora_geom::boolean::apply;
using velmora_geom::boolean::BooleanOp;
using velmora_geom::boolean::CurvePath;
using velmora_geom::boolean::Shape;
using velmora_geom::pathfinder::from_shape;
using velmora_geom::pathfinder::to_shape;
using velmora_geom::testing::signed_area;
namespace shapes = velmora_geom::shapes;

double contour_area(const CurvePath& cp) { return signed_area(*from_shape(Shape{cp})); }

TEST(BooleanEngine, HolesRunAgainstTheirOuterContour) {
    // Inputs in either direction; the result's outer contour has a positive
    // shoelace area and its hole a negative one.
    const Shape outer = to_shape(shapes::ellipse({0, 0, 100, 100}));
    velmora_geom::path::PathData reversed = shapes::rectangle({30, 30, 70, 70});
    reversed.subpaths[0].reverse();
    const Shape inner_reversed = to_shape(reversed);
    for (const Shape& hole : {to_shape(shapes::rectangle({30, 30, 70, 70})), inner_reversed}) {
        const auto ring = apply(BooleanOp::Difference, outer, hole, 0.01);
        ASSERT_TRUE(ring);
        ASSERT_EQ(ring->size(), 2u);
        EXPECT_GT(contour_area((*ring)[0]), 0.0);
        EXPECT_NEAR(contour_area((*ring)[1]), -1600.0, 1e-9);
    }
}

TEST(BooleanEngine, OperandsAreFilledByTheNonzeroRule) {
    // A square traced twice (winding 2 inside) and a bow tie, whose halves
    // wind in opposite directions: both are filled wherever they wind.
    CurvePath twice{{0, 0}, {}};
    for (int round = 0; round < 2; ++round) {
        for (const Point p : {Point{10, 0}, Point{10, 10}, Point{0, 10}, Point{0, 0}}) twice.pieces.push_back({p, p, p});
    }
    const CurvePath bow_tie{{20, 0}, {{Point{30, 10}, Point{30, 10}, Point{30, 10}},
                                      {Point{30, 0}, Point{30, 0}, Point{30, 0}},
                                      {Point{20, 10}, Point{20, 10}, Point{20, 10}}}};
    const auto both = apply(BooleanOp::Union, Shape{twice}, Shape{bow_tie}, 0.01);
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 3u);  // the square and the two triangles of the tie
    EXPECT_NEAR(signed_area(*from_shape(*both)), 100.0 + 50.0, 1e-9);
}

TEST(BooleanEngine, RefusesUnusableInput) {
    const Shape square = to_shape(shapes::rectangle({0, 0, 10, 10}));
    const Shape far = to_shape(shapes::rectangle({0, 0, 2e9, 10}));
    for (const double accuracy : {0.0, -1.0, 1e-9, 1e6}) {
        EXPECT_EQ(apply(BooleanOp::Union, square, square, accuracy), std::nullopt) << accuracy;
    }
    EXPECT_EQ(apply(BooleanOp::Union, square, far, 0.01), std::nullopt);
    EXPECT_EQ(apply(BooleanOp::Intersection, far, square, 0.01), std::nullopt);
}

}  // namespace
