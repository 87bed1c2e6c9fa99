// Shape builders and transform decomposition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geom/decompose.hpp"
#include "geom/shapes.hpp"

namespace velmora_geom {
namespace {

using path::Anchor;
using path::AnchorKind;
using path::PathData;

// Compares each coordinate on its own, so a point may be off by tol on both axes at once. The
// small default absorbs rounding from sine and cosine.
void expect_near(Point a, Point b, double tol = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

TEST(Shapes, RectangleAndLine) {
    // The corners come in reversed, yet the anchors start at the smaller x and y and run along the
    // top edge first, so the builder has to sort the coordinates.
    const PathData r = shapes::rectangle({10, 20, 0, 0});
    ASSERT_EQ(r.subpaths.size(), 1u);
    EXPECT_TRUE(r.subpaths[0].closed);
    EXPECT_EQ(r.subpaths[0].anchors, (std::vector<Anchor>{Anchor::corner({0, 0}), Anchor::corner({10, 0}),
                                                           Anchor::corner({10, 20}), Anchor::corner({0, 20})}));
    // A rectangle without area keeps four coincident anchors instead of collapsing to fewer.
    EXPECT_EQ(shapes::rectangle({5, 5, 5, 5}).subpaths[0].anchors.size(), 4u);
    // A NaN coordinate yields to the other one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(shapes::rectangle({nan, 0, 4, 2}).subpaths[0].anchors[0].p, (Point{4, 0}));

    const PathData l = shapes::line({1, 1}, {1, 1});
    EXPECT_FALSE(l.subpaths[0].closed);
    EXPECT_EQ(l.subpaths[0].anchors, (std::vector<Anchor>{Anchor::corner({1, 1}), Anchor::corner({1, 1})}));
}

TEST(Shapes, Ellipse) {
    const PathData e = shapes::ellipse({100, 50, 0, 0});
    const auto& a = e.subpaths[0].anchors;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_TRUE(e.subpaths[0].closed);
    EXPECT_EQ(a[0].p, (Point{0, 25}));
    EXPECT_EQ(a[1].p, (Point{50, 0}));
    EXPECT_EQ(a[2].p, (Point{100, 25}));
    EXPECT_EQ(a[3].p, (Point{50, 50}));
    // The handle length is 0.5522847498307936 times the vertical radius: 25 × 0.55228 ≈ 13.807, so
    // the handles sit at 25 ± 13.807. The out handle points up because the next anchor is the top
    // one.
    EXPECT_EQ(a[0].in, (Point{0, 38.80711874576984}));
    EXPECT_EQ(a[0].out, (Point{0, 11.19288125423016}));
    EXPECT_EQ(a[1].out, (Point{50 + 0.5522847498307936 * 50, 0}));
    for (const Anchor& x : a) EXPECT_EQ(x.kind, AnchorKind::Smooth);
    // The quarter arcs stay close to the true ellipse.
    for (std::size_t i = 0; i < 4; ++i) {
        const CubicBez q = e.subpaths[0].segment(i);
        for (double t : {0.25, 0.5, 0.75}) {
            const Point p = q.eval(t);
            // Dividing by the radii 50 and 25 maps the ellipse to the unit circle, so r is 1 on
            // the true curve. A cubic quarter with these handles strays by about 2.7e-4 at worst,
            // just inside the tolerance.
            const double r = std::hypot((p.x - 50) / 50, (p.y - 25) / 25);
            EXPECT_NEAR(r, 1.0, 3e-4);
        }
    }
}

TEST(Shapes, PolygonsAndStars) {
    struct Case {
        std::uint32_t sides;
        std::size_t anchors;
    };
    // Fewer than three sides are raised to a triangle.
    for (const Case c : {Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{3, 3}, Case{7, 7}}) {
        const PathData p = shapes::polygon(c.sides, 0, 0, 1, 0);
        EXPECT_EQ(p.subpaths[0].anchors.size(), c.anchors);
        EXPECT_TRUE(p.subpaths[0].closed);
    }
    const PathData tri = shapes::polygon(3, 0, 0, 1, 0);
    EXPECT_EQ(tri.subpaths[0].anchors[0].p, (Point{6.123233995736766e-17, -1}));
    // Vertices start at −90° and step by 360 / 3 = 120°, which puts the second at 30°.
    expect_near(tri.subpaths[0].anchors[1].p, {std::sqrt(3.0) / 2, 0.5});  // increasing angle
    // A rotation of 90° moves the first vertex from the top to angle 0, at (10 + 5, 20).
    expect_near(shapes::polygon(4, 10, 20, 5, 90).subpaths[0].anchors[0].p, {15, 20});

    // Counts below two are raised to two points, hence 2 × 2 anchors.
    for (std::uint32_t points : {0u, 1u, 2u}) EXPECT_EQ(shapes::star(points, 0, 0, 2, 1, 0).subpaths[0].anchors.size(), 4u);
    const PathData star = shapes::star(5, 10, 10, 4, 2, 0);
    const auto& a = star.subpaths[0].anchors;
    ASSERT_EQ(a.size(), 10u);
    expect_near(a[0].p, {10, 6});
    // Outer and inner anchors alternate, so neighbours are 360 / (2 × 5) = 36° apart.
    const double second = (-90.0 + 36.0) * std::numbers::pi / 180.0;
    expect_near(a[1].p, {10 + 2 * std::cos(second), 10 + 2 * std::sin(second)});
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(distance(a[i].p, {10, 10}), i % 2 == 0 ? 4.0 : 2.0, 1e-12);
        EXPECT_EQ(a[i].kind, AnchorKind::Corner);
    }
    // Inner radius 0: spikes meet at the centre.
    expect_near(shapes::star(4, 0, 0, 3, 0, 0).subpaths[0].anchors[1].p, {0, 0});
}

TEST(Shapes, HugeCountsAreCapped) {
    // Counts come from parameters: the largest ones are capped, and twice the
    // star points is computed without 32-bit overflow.
    const std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(shapes::polygon(huge, 0, 0, 1, 0).subpaths[0].anchors.size(), shapes::kMaxPolygonSides);
    EXPECT_EQ(shapes::star(huge, 0, 0, 1, 0.5, 0).subpaths[0].anchors.size(), 2u * shapes::kMaxStarPoints);
    // Doubling 0x80000000 in 32 bits wraps to 0, which would slip under a cap applied after the
    // multiplication.
    EXPECT_EQ(shapes::star(0x80000000u, 0, 0, 1, 0.5, 0).subpaths[0].anchors.size(), 2u * shapes::kMaxStarPoints);
}

// Angles are in degrees. A mirror shows up as a negative sy while sx stays positive, and the
// translation in the second case leaves no trace. For coefficients (2, 0, 1, 2) the y axis maps to
// (1, 2), so the shear is atan(1 / 2) ≈ 26.565°.
TEST(Decompose, Table) {
    struct Case {
        Affine m;
        decompose::Decomposition expected;
    };
    const Case cases[] = {
        {Affine::identity(), {1, 1, 0, 0}},
        {Affine::from_coeffs(-1, 0, 0, -1, 5, 5), {1, 1, 180, 0}},  // a half turn is 180, not −180
        {Affine::from_coeffs(1, 0, 0, -1, 0, 0), {1, -1, 0, 0}},
        {Affine::from_coeffs(0, 0, 0, 0, 0, 0), {0, 0, 0, 0}},
        {Affine::from_coeffs(2, 0, 1, 2, 0, 0), {2, 2, 0, std::atan(0.5) * 57.29577951308232}},
        {Affine::from_coeffs(0, 1, -1, 0, 0, 0), {1, 1, -90, 0}},  // (1, 0) → (0, 1)
        {Affine::from_coeffs(1, 0, 1, 0, 0, 0), {1, 0, 0, 90}},    // zero determinant, shear ±90
    };
    for (const Case& c : cases) {
        const auto d = decompose::decompose(c.m);
        EXPECT_NEAR(d.sx, c.expected.sx, 1e-12);
        EXPECT_NEAR(d.sy, c.expected.sy, 1e-12);
        EXPECT_NEAR(d.rotation, c.expected.rotation, 1e-12);
        EXPECT_NEAR(d.shear, c.expected.shear, 1e-12);
    }
    EXPECT_NEAR(decompose::decompose(Affine::from_coeffs(2, 0, 1, 2, 0, 0)).shear, 26.565, 1e-3);
    // Exact, since the table's tolerance would also accept a value slightly off 180.
    EXPECT_EQ(decompose::decompose(Affine::from_coeffs(-1, 0, 0, -1, 0, 0)).rotation, 180.0);
}

}  // namespace
}  // namespace velmora_geom
