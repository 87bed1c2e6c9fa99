/*
 * Checks the sampler that steps along a path by arc length, the offset path, and the wavy, hashed
 * and striped outlines. Most tests build a small path, pass it to one function and examine the
 * result as path elements or by probing points against the filled outline. Probes just inside and
 * just outside an edge pin down a dimension without fixing how the outline is split into elements.
 * Where a plain stroke is expected, the result must equal it exactly. The tests share no state and
 * can run in any order.
 */
#include "geom/stroke_style.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geom/stroke.hpp"

namespace {

using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Point;
using velmora_geom::stroke_style::Band;
using velmora_geom::stroke_style::hashed;
using velmora_geom::stroke_style::kMaxSamples;
using velmora_geom::stroke_style::offset_path;
using velmora_geom::stroke_style::Sample;
using velmora_geom::stroke_style::samples;
using velmora_geom::stroke_style::stripes;
using velmora_geom::stroke_style::wavy;
using K = PathEl::Kind;

BezierPath line(Point a, Point b) { return BezierPath{PathEl::move_to(a), PathEl::line_to(b)}; }

// The fourth side exists only as the closing element, so code that ignores closes would see three
// sides. The corners run clockwise on a y-down page, which makes a positive offset point outwards.
BezierPath square(double side) {
    return BezierPath{PathEl::move_to({0, 0}), PathEl::line_to({side, 0}), PathEl::line_to({side, side}),
                      PathEl::line_to({0, side}), PathEl::close_path()};
}

int count(const BezierPath& p, K kind) {
    int n = 0;
    for (const PathEl& el : p) n += el.kind == kind;
    return n;
}

// Uses the non-zero rule, so pieces that overlap in the same direction stay filled.
bool filled_at(const BezierPath& outline, Point p) { return outline.winding(p) != 0; }

TEST(StrokeStyle, SamplesAlongOneLine) {
    struct Case {
        double spacing;
        std::vector<double> xs;
    } cases[] = {{2.5, {0, 2.5, 5, 7.5, 10}}, {3, {0, 3, 6, 9}}, {20, {0}}};
    // A sample falls on the end only if the spacing divides the length: 2.5 reaches 10, 3 stops at
    // 9, and 20 leaves just the start.
    for (const Case& c : cases) {
        const auto s = samples(line({0, 0}, {10, 0}), c.spacing);
        ASSERT_EQ(s.size(), c.xs.size()) << c.spacing;
        for (std::size_t i = 0; i < s.size(); ++i) {
            EXPECT_NEAR(s[i].point.x, c.xs[i], 1e-9);
            EXPECT_EQ(s[i].point.y, 0.0);
            EXPECT_EQ(s[i].tangent, (Point{1, 0}));
        }
    }
}

TEST(StrokeStyle, SamplesRunAcrossSegmentsAndSkipEmptyOnes) {
    // Two sides of 5 with a zero-length segment and a new sub-path between
    // them: the distance runs on continuously.
    const BezierPath p{PathEl::move_to({0, 0}), PathEl::line_to({5, 0}), PathEl::line_to({5, 0}),
                       PathEl::move_to({5, 0}), PathEl::line_to({5, 5})};
    // The total length is 10, so samples fall at 0, 3, 6 and 9. The 2 units left after the sample
    // at 3 carry over the corner, which puts the next one 1 unit into the second side, at (5, 1).
    const auto s = samples(p, 3);
    const std::vector<Sample> want{{{0, 0}, {1, 0}}, {{3, 0}, {1, 0}}, {{5, 1}, {0, 1}}, {{5, 4}, {0, 1}}};
    ASSERT_EQ(s.size(), want.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_NEAR(s[i].point.x, want[i].point.x, 1e-9);
        EXPECT_NEAR(s[i].point.y, want[i].point.y, 1e-9);
        EXPECT_EQ(s[i].tangent, want[i].tangent);
    }
}

TEST(StrokeStyle, SamplesOnACurveAreEvenlySpacedByArcLength) {
    // The curve is 200 long, and its speed in t falls from 300 at the ends to 150 in the middle.
    // Equal steps in t would therefore fail the chord checks below.
    const BezierPath p{PathEl::move_to({0, 0}), PathEl::curve_to({0, 100}, {100, 100}, {100, 0})};
    const auto s = samples(p, 10);
    ASSERT_GT(s.size(), 10u);
    for (std::size_t i = 1; i < s.size(); ++i) {
        // Chords of 10-point arcs on this gentle curve are just under 10 long.
        const double chord = velmora_geom::distance(s[i - 1].point, s[i].point);
        // The tightest bend, at the top, has a radius of 37.5, where a 10-unit arc has a chord
        // only about 0.03 shorter.
        EXPECT_GT(chord, 9.9);
        EXPECT_LE(chord, 10.0 + 1e-3);
        EXPECT_NEAR(s[i].tangent.hypot(), 1.0, 1e-12);
    }
}

TEST(StrokeStyle, SamplingIsBoundedOnHostileInput) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    EXPECT_TRUE(samples(line({0, 0}, {inf, 0}), 1).empty());
    EXPECT_TRUE(samples(line({0, 0}, {nan, 0}), 1).empty());
    EXPECT_TRUE(samples(BezierPath{PathEl::move_to({0, 0}), PathEl::curve_to({inf, 1}, {2, 2}, {3, 0})}, 1).empty());
    // A zero or negative step would never reach the end, and comparisons with NaN are false. Such
    // spacings give no samples, not even the start.
    for (const double spacing : {0.0, -1.0, nan}) EXPECT_TRUE(samples(line({0, 0}, {10, 0}), spacing).empty());
    // A path far longer than the cap allows stops at the cap.
    EXPECT_EQ(samples(line({0, 0}, {1e12, 0}), 1).size(), kMaxSamples);
    // A spacing that vanishes against the distance run so far.
    EXPECT_LE(samples(line({0, 0}, {1e300, 0}), 1e-300).size(), kMaxSamples);
}

TEST(StrokeStyle, OffsetPath) {
    // Tiny offsets give the input back, closes included.
    for (const double o : {0.0, 1e-10, -5e-10}) EXPECT_EQ(offset_path(square(10), o, 0.01), square(10));

    const BezierPath off = offset_path(line({0, 0}, {10, 0}), 2, 0.01);
    ASSERT_FALSE(off.empty());
    for (const PathEl& el : off) {
        if (const Point* p = el.end_point()) {
            EXPECT_NEAR(p->y, -2.0, 1e-9);  // above the line on a y-down page
        }
    }

    const BezierPath sq = offset_path(square(10), 1, 0.01);
    EXPECT_EQ(count(sq, K::MoveTo), 1);
    EXPECT_EQ(count(sq, K::ClosePath), 0);
    // Each side ends at its offset end, then a straight connector reaches the next side's start.
    EXPECT_EQ(sq[0].p[0], (Point{0, -1}));
    // Four offset sides, the closing one included, and three connectors between them; none follows
    // the last side because the result stays open. An offset side may be a line or a curve, so
    // both kinds are counted.
    EXPECT_EQ(count(sq, K::LineTo) + count(sq, K::CurveTo), 4 + 3);

    // Two sub-paths become one open path.
    BezierPath two = line({0, 0}, {10, 0});
    two.extend(line({0, 20}, {10, 20}));
    EXPECT_EQ(count(offset_path(two, 1, 0.01), K::MoveTo), 1);
}

TEST(StrokeStyle, WavyWavelengthAndAmplitude) {
    struct Case {
        double weight;
        // Wavelengths are 4, 8 and 2. Strict proportion would give weight 0.25 a quarter of 0.25,
        // so thin strokes keep a longer wave.
        double quarter;  // distance of the first crest: a quarter wavelength
    } cases[] = {{1, 1.0}, {2, 2.0}, {0.25, 0.5}};
    for (const Case& c : cases) {
        const BezierPath out = wavy(line({0, 0}, {40, 0}), c.weight, 0.001);
        const double amp = 0.33 * c.weight;
        // The wave is drawn with a line a third of the weight wide. Together with the amplitude it
        // reaches 0.33 + 0.167 ≈ 0.497 of the weight, just within the edge of a plain stroke.
        const double half = c.weight / 6;
        // Crest (towards +y, along n = (−ty, tx)), then trough half a wave later.
        EXPECT_TRUE(filled_at(out, {c.quarter, amp})) << c.weight;
        EXPECT_FALSE(filled_at(out, {c.quarter, -amp})) << c.weight;
        EXPECT_TRUE(filled_at(out, {3 * c.quarter, -amp})) << c.weight;
        EXPECT_FALSE(filled_at(out, {3 * c.quarter, amp})) << c.weight;
        const auto box = out.bounding_box();
        EXPECT_NEAR(box.y1, amp + half, 0.01 * c.weight);
        EXPECT_NEAR(box.y0, -amp - half, 0.01 * c.weight);
    }
    // A lone move has no length to draw.
    EXPECT_TRUE(wavy(BezierPath{PathEl::move_to({1, 1})}, 1, 0.01).empty());
}

TEST(StrokeStyle, HashSpacingLengthAndWidth) {
    struct Case {
        double weight, spacing, width;
    } cases[] = {{1, 1, 0.25}, {2, 1.2, 0.36}};
    for (const Case& c : cases) {
        const BezierPath out = hashed(line({0, 0}, {10, 0}), c.weight, 0.01);
        // Marks are centred at multiples of the spacing starting from 0, so this is the third one;
        // for weight 2 it sits at 2.4.
        const double x = 2 * c.spacing;
        const double reach = 0.5 * c.weight;
        EXPECT_TRUE(filled_at(out, {x, 0.95 * reach}));
        // This probe and the next bracket the mark's half width: for weight 2 they lie 0.162 and
        // 0.198 from the centre, around 0.18.
        EXPECT_TRUE(filled_at(out, {x + 0.45 * c.width, -0.95 * reach}));
        EXPECT_FALSE(filled_at(out, {x + 0.55 * c.width, 0}));
        EXPECT_FALSE(filled_at(out, {x, 1.05 * reach}));
        EXPECT_FALSE(filled_at(out, {x + 0.5 * c.spacing, 0}));
    }
}

TEST(StrokeStyle, LongPathsFallBackToAPlainStroke) {
    const BezierPath huge = line({0, 0}, {1e9, 0});
    const velmora_geom::StrokeStyle plain{2, velmora_geom::Join::Miter, velmora_geom::Cap::Butt,
                                          velmora_geom::Cap::Butt, 4};
    // The sampler alone would stop at its cap and leave the rest of the line undrawn; the fallback
    // covers the full length at the same weight. Infinite input gets no fallback and yields
    // nothing.
    EXPECT_EQ(wavy(huge, 2, 0.01), velmora_geom::stroke(huge, plain, 0.01));
    EXPECT_EQ(hashed(huge, 2, 0.01), velmora_geom::stroke(huge, plain, 0.01));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(wavy(line({0, 0}, {inf, 0}), 2, 0.01).empty());
    EXPECT_TRUE(hashed(line({0, 0}, {inf, 0}), 2, 0.01).empty());
}

TEST(StrokeStyle, Stripes) {
    const BezierPath path = line({0, 0}, {10, 0});
    const Band whole[] = {{0, 1}};
    const velmora_geom::StrokeStyle plain{3, velmora_geom::Join::Miter, velmora_geom::Cap::Butt,
                                          velmora_geom::Cap::Butt, 4};
    // A band covering the full weight is centred on the path, so its offset is 0 and the path is
    // stroked unchanged.
    EXPECT_EQ(stripes(path, whole, 3, 0.01), velmora_geom::stroke(path, plain, 0.01));

    // A band is a start and a width as fractions of the weight. With weight 4 the first is centred
    // at 4 × (0.5 − 0.125) = 1.5 and covers y from −2 to −1; the last mirrors it from 1 to 2.
    const Band two[] = {{0, 0.25}, {0.5, 0}, {0.75, 0.25}};
    const BezierPath out = stripes(path, two, 4, 0.01);
    EXPECT_TRUE(filled_at(out, {5, -1.5}));   // first band moved by +1.5 (up on the page)
    EXPECT_TRUE(filled_at(out, {5, 1.5}));
    EXPECT_FALSE(filled_at(out, {5, 0}));     // the zero-width band adds nothing
    EXPECT_FALSE(filled_at(out, {5, -2.1}));
    EXPECT_FALSE(filled_at(out, {5, 0.9}));

    EXPECT_TRUE(stripes(path, {}, 4, 0.01).empty());
    // Negative widths are dropped like zero ones rather than stroked.
    const Band zero[] = {{0, 0}, {0.3, -1}};
    EXPECT_TRUE(stripes(path, zero, 4, 0.01).empty());
}

}  // namespace
