#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/item/stroke.hpp"
#include "doc/item/stroke_type.hpp"

namespace {

using namespace velmora_doc::item;

// The kind's name in files, for the messages of failing cases.
std::string_view kind_name(const StrokeType& type) {
    return json_form(base::json::Tag<StrokeType::Kind>{}).names[type.kind().index()];
}

TEST(StrokeTypeBands, FixedKindsStripesAndKindsWithoutBands) {
    using Bands = std::vector<Band>;
    struct Case {
        StrokeType type;
        std::optional<Bands> bands;
    };
    const Case cases[] = {
        {StrokeType::ThickThin{}, Bands{{0, 0.5}, {0.75, 0.25}}},
        {StrokeType::ThinThick{}, Bands{{0, 0.25}, {0.5, 0.5}}},
        {StrokeType::ThinThin{}, Bands{{0, 1.0 / 3.0}, {2.0 / 3.0, 1.0 / 3.0}}},
        {StrokeType::ThickThick{}, Bands{{0, 0.4}, {0.6, 0.4}}},
        {StrokeType::ThinThickThin{}, Bands{{0, 0.2}, {0.35, 0.3}, {0.8, 0.2}}},
        {StrokeType::ThickThinThick{}, Bands{{0, 0.35}, {0.45, 0.1}, {0.65, 0.35}}},
        {StrokeType::stripes({{0.9, -1}, {0.1, 2}}), Bands{{0.9, -1}, {0.1, 2}}},
        {StrokeType::stripes({}), Bands{}},
        {StrokeType{}, std::nullopt},
        {StrokeType::dashed({3, 2}), std::nullopt},
        {StrokeType::Dotted{}, std::nullopt},
        {StrokeType::Wavy{}, std::nullopt},
        {StrokeType::Hashed{}, std::nullopt},
        {StrokeType::style("Rails"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.type.bands(), c.bands) << kind_name(c.type);
    }
}

TEST(StrokeDashes, DegeneratePatternsDrawAContinuousLine) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    using V = std::vector<double>;
    struct Case {
        StrokeType type;
        double weight;
        double length;
        V expected;
    };
    const Case cases[] = {
        {StrokeType::dashed({3, 2}), 1, 100, V{3, 2}},
        {StrokeType::dashed({3}), 1, 100, V{3}},
        {StrokeType::dashed({0, 4}), 1, 100, V{0, 4}},
        {StrokeType::Dotted{}, 1.5, 100, V{0, 3}},
        {StrokeType::dashed({}), 1, 100, V{}},
        {StrokeType::dashed({0, 0}), 1, 100, V{}},
        {StrokeType::dashed({3, -1}), 1, 100, V{}},
        {StrokeType::dashed({-3, 5}), 1, 100, V{}},
        {StrokeType::dashed({3, nan}), 1, 100, V{}},
        {StrokeType::dashed({inf, 1}), 1, 100, V{}},
        {StrokeType::dashed({1e308, 1e308}), 1, 100, V{}},
        {StrokeType::dashed({1e-300, 1e-300}), 1, 100, V{}},
        {StrokeType::dashed({1e-4, 1e-4}), 1, 100, V{}},
        {StrokeType::dashed({0.01, 0.01}), 1, 1e4, V{}},          // a million dashes
        {StrokeType::dashed({0.01, 0.01}), 1, 100, V{0.01, 0.01}},  // ten thousand
        {StrokeType::dashed(V(200'000, 1.0)), 1, 10, V{}},
        {StrokeType::dashed({3, 2}), 1, inf, V{}},
        {StrokeType::dashed({3, 2}), 1, nan, V{}},
        {StrokeType::dashed({3, 2}), 1, -1, V{}},
        {StrokeType::dashed({3, 2}), 1, 0, V{3, 2}},
        {StrokeType::Dotted{}, 0, 100, V{}},
        {StrokeType::Dotted{}, -1, 100, V{}},
        {StrokeType::Dotted{}, nan, 100, V{}},
        {StrokeType{}, 1, 100, V{}},
        {StrokeType::ThinThin{}, 1, 100, V{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dash_array(c.type, c.weight, c.length), c.expected)
            << "kind " << c.type.index() << " weight " << c.weight << " length " << c.length;
    }
}

}  // namespace

namespace {

// --- Outlines -------------------------------------------------------------------

using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Point;

// Area covered by a path under the non-zero rule, by horizontal scanlines
// through the path flattened to 0.001 (open contours are closed, as a fill
// closes them).
double filled_area(const BezierPath& path, double row = 0.02) {
    struct Edge {
        Point a, b;
    };
    std::vector<Edge> edges;
    Point start{}, last{};
    bool open = false;
    auto close = [&] {
        if (open && !(last == start)) edges.push_back({last, start});
        open = false;
    };
    path.flatten(0.001, [&](const PathEl& el) {
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                close();
                start = last = el.p[0];
                open = true;
                break;
            case PathEl::Kind::LineTo:
                edges.push_back({last, el.p[0]});
                last = el.p[0];
                break;
            default:
                close();
                break;
        }
    });
    close();
    if (edges.empty()) return 0.0;
    double y0 = edges[0].a.y, y1 = y0;
    for (const Edge& e : edges) {
        y0 = std::min({y0, e.a.y, e.b.y});
        y1 = std::max({y1, e.a.y, e.b.y});
    }
    double area = 0.0;
    std::vector<std::pair<double, int>> hits;
    for (double y = y0 + row / 2; y < y1; y += row) {
        hits.clear();
        for (const Edge& e : edges) {
            if ((e.a.y <= y) == (e.b.y <= y)) continue;
            const double x = e.a.x + (y - e.a.y) / (e.b.y - e.a.y) * (e.b.x - e.a.x);
            hits.emplace_back(x, e.b.y > e.a.y ? 1 : -1);
        }
        std::sort(hits.begin(), hits.end());
        int winding = 0;
        for (std::size_t i = 0; i + 1 < hits.size(); ++i) {
            winding += hits[i].second;
            if (winding != 0) area += (hits[i + 1].first - hits[i].first) * row;
        }
    }
    return area;
}

double shoelace(const std::vector<Point>& poly) {
    double twice = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Point a = poly[i], b = poly[(i + 1) % poly.size()];
        twice += a.x * b.y - a.y * b.x;
    }
    return std::abs(twice) / 2;
}

// The polyline moved sideways by d along (t.y, −t.x), its corners mitred: the
// exact offset of a polyline whose corners stay within the miter limit.
std::vector<Point> offset_polyline(const std::vector<Point>& pts, double d) {
    auto side = [](Point a, Point b) {
        const Point t = (b - a) / velmora_geom::distance(a, b);
        return Point{t.y, -t.x};
    };
    std::vector<Point> out;
    out.push_back(pts[0] + d * side(pts[0], pts[1]));
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        const Point n0 = side(pts[i - 1], pts[i]), n1 = side(pts[i], pts[i + 1]);
        const Point bisector = n0 + n1;
        out.push_back(pts[i] + bisector * (d / velmora_geom::dot(bisector, n0)));
    }
    out.push_back(pts.back() + d * side(pts[pts.size() - 2], pts.back()));
    return out;
}

// The area of each band of the stroke, as a buffer of the polyline between
// the band's two edges.
double buffer_area(const std::vector<Point>& pts, const std::vector<Band>& bands, double weight) {
    double area = 0.0;
    for (const auto& [start, width] : bands) {
        if (!(width > 0)) continue;
        std::vector<Point> poly = offset_polyline(pts, (0.5 - start) * weight);
        std::vector<Point> inner = offset_polyline(pts, (0.5 - start - width) * weight);
        poly.insert(poly.end(), inner.rbegin(), inner.rend());
        area += shoelace(poly);
    }
    return area;
}

// An offset path joins the offsets of consecutive segments by straight lines,
// so at a corner a band departs from the exact mitred buffer by an area of the
// order of the weight squared; with legs long against the weight that stays
// well inside the 1 % allowed here, while a misplaced or mis-sized band does not.
TEST(StrokeOutline, BandsOfAPolylineWithACornerMatchABufferInArea) {
    const std::vector<Point> corner = {{0, 0}, {200, 0}, {200, 150}};
    BezierPath path;
    path.move_to(corner[0]);
    for (std::size_t i = 1; i < corner.size(); ++i) path.line_to(corner[i]);
    const double weight = 6;
    const StrokeType types[] = {
        StrokeType::ThickThin{},     StrokeType::ThinThick{},      StrokeType::ThinThin{},
        StrokeType::ThickThick{},    StrokeType::ThinThickThin{},  StrokeType::ThickThinThick{},
        StrokeType::stripes({{0.0, 0.25}, {0.5, 0.5}}),
        StrokeType::stripes({{0.1, 0.2}, {0.4, 0.0}, {0.6, -1.0}, {0.7, 0.3}}),
    };
    for (const StrokeType& type : types) {
        SCOPED_TRACE(kind_name(type));
        auto outline = type.outline(path, weight, 0.05);
        ASSERT_TRUE(outline);
        const double expected = buffer_area(corner, *type.bands(), weight);
        EXPECT_NEAR(filled_area(*outline), expected, 0.01 * expected);
    }
}

TEST(StrokeOutline, BandsLieOnTheirOwnSide) {
    // Along a path running towards +x a positive offset is towards −y: the
    // thick band of "thickThin" lies above the path on the page, that of
    // "thinThick" below it.
    const BezierPath path{PathEl::move_to({0, 0}), PathEl::line_to({100, 0})};
    const double w = 8;
    auto thick_thin = StrokeType(StrokeType::ThickThin{}).outline(path, w, 0.05);
    auto thin_thick = StrokeType(StrokeType::ThinThick{}).outline(path, w, 0.05);
    ASSERT_TRUE(thick_thin && thin_thick);
    EXPECT_NE(thick_thin->winding({50, -0.45 * w}), 0);   // thick band: offsets 0 … 0.5 w
    EXPECT_NE(thick_thin->winding({50, -0.05 * w}), 0);
    EXPECT_EQ(thick_thin->winding({50, 0.1 * w}), 0);     // the gap
    EXPECT_NE(thick_thin->winding({50, 0.4 * w}), 0);     // thin band
    EXPECT_EQ(thin_thick->winding({50, -0.1 * w}), 0);    // the gap
    EXPECT_NE(thin_thick->winding({50, -0.4 * w}), 0);    // thin band
    EXPECT_NE(thin_thick->winding({50, 0.3 * w}), 0);     // thick band
}

TEST(StrokeOutline, WhichKindsHaveAnOutline) {
    const BezierPath path{PathEl::move_to({0, 0}), PathEl::line_to({100, 0}), PathEl::line_to({100, 50})};
    for (const StrokeType& type : {StrokeType{}, StrokeType::dashed({3, 2}), StrokeType(StrokeType::Dotted{}),
                                   StrokeType::style("Rails")}) {
        EXPECT_FALSE(type.outline(path, 4, 0.05)) << kind_name(type);
    }
    // An empty band list draws nothing (and is not a plain stroke either).
    auto empty = StrokeType::stripes({}).outline(path, 4, 0.05);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Bands of width 0 or less add nothing.
    EXPECT_EQ(StrokeType::stripes({{0.0, 0.25}, {0.5, 0.0}, {0.7, -0.2}}).outline(path, 4, 0.05),
              StrokeType::stripes({{0.0, 0.25}}).outline(path, 4, 0.05));
    for (const StrokeType& type : {StrokeType(StrokeType::Wavy{}), StrokeType(StrokeType::Hashed{})}) {
        auto shape = type.outline(path, 4, 0.05);
        ASSERT_TRUE(shape);
        EXPECT_FALSE(shape->empty());
        EXPECT_GT(filled_area(*shape, 0.05), 0.0);
    }
}

TEST(StrokeOutline, HugeWeightsAndBandsFromAFileStayBounded) {
    const BezierPath path{PathEl::move_to({0, 0}), PathEl::line_to({120, 0}),
                          PathEl::curve_to({200, 0}, {200, 50}, {120, 90})};
    struct Case {
        StrokeType type;
        double weight;
    };
    const Case cases[] = {
        {StrokeType::ThinThin{}, 1e300},
        {StrokeType::stripes({{0, 1e300}}), 10},
        {StrokeType::stripes({{-1e300, 1}, {1e300, 1}}), 10},
        {StrokeType::Wavy{}, 1e300},
        {StrokeType::Hashed{}, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        auto shape = c.type.outline(path, c.weight, 0.05);
        ASSERT_TRUE(shape);
        EXPECT_LT(shape->size(), 20'000u) << kind_name(c.type);
    }
    // Within the limits the outline is built as asked: the same as at the limit.
    EXPECT_EQ(StrokeType::stripes({{0, 1e300}}).outline(path, 10, 0.05),
              StrokeType::stripes({{0, kMaxBandSpan}}).outline(path, 10, 0.05));
    auto none = StrokeType(StrokeType::ThinThin{}).outline(path, std::numeric_limits<double>::quiet_NaN(), 0.05);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

}  // namespace
