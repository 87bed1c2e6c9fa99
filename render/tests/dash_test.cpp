#include <gtest/gtest.h>

#include <vector>

#include "render/raster/dash.hpp"

namespace velmora_render::raster {
namespace {

using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Point;

// The dashes as (start, end) points of each piece (its first and last point).
std::vector<std::pair<Point, Point>> ends_of(const BezierPath& path) {
    std::vector<std::pair<Point, Point>> out;
    for (const PathEl& el : path) {
        if (el.kind == PathEl::Kind::MoveTo)
            out.push_back({el.p[0], el.p[0]});
        else if (const Point* p = el.end_point())
            out.back().second = *p;
    }
    return out;
}

TEST(Dash, CutsAnOpenLineIntoItsDashes) {
    const BezierPath line{PathEl::move_to({0, 0}), PathEl::line_to({20, 0})};
    struct Case {
        std::vector<double> pattern;
        double offset;
        std::vector<std::pair<Point, Point>> dashes;
    };
    const Case cases[] = {
        {{5, 3}, 0, {{{0, 0}, {5, 0}}, {{8, 0}, {13, 0}}, {{16, 0}, {20, 0}}}},
        {{5, 3}, 6, {{{2, 0}, {7, 0}}, {{10, 0}, {15, 0}}, {{18, 0}, {20, 0}}}},
        {{0, 8}, 0, {{{0, 0}, {0, 0}}, {{8, 0}, {8, 0}}, {{16, 0}, {16, 0}}}},  // dots
        {{6}, 0, {{{0, 0}, {6, 0}}, {{12, 0}, {18, 0}}}},                       // odd: repeated
    };
    for (const Case& c : cases) {
        const auto cut = dash(line, c.pattern, c.offset, 1e-6);
        ASSERT_TRUE(cut.has_value());
        const auto got = ends_of(*cut);
        ASSERT_EQ(got.size(), c.dashes.size()) << c.pattern.size() << " " << c.offset;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first.x, c.dashes[i].first.x, 1e-9);
            EXPECT_NEAR(got[i].second.x, c.dashes[i].second.x, 1e-9);
        }
    }
}

TEST(Dash, ClosedOutlineEndsItsLastDashAtTheStart) {
    // A 10 × 10 square, 40 long, its pattern starting 5 into dashes of 7 and
    // gaps of 3: it begins 2 into a dash and ends 5 into one. The two meet at
    // the start but stay two dashes, each capped there, as PDF viewers draw them.
    const BezierPath square{PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::line_to({10, 10}),
                            PathEl::line_to({0, 10}), PathEl::close_path()};
    const auto cut = dash(square, std::vector<double>{7, 3}, 5, 1e-6);
    ASSERT_TRUE(cut.has_value());
    const auto got = ends_of(*cut);
    ASSERT_EQ(got.size(), 5u);  // [0, 2], [5, 12], [15, 22], [25, 32], [35, 40]
    EXPECT_EQ(got.front().first, (Point{0, 0}));
    EXPECT_EQ(got.front().second, (Point{2, 0}));
    EXPECT_EQ(got.back().first, (Point{0, 5}));
    EXPECT_EQ(got.back().second, (Point{0, 0}));
    for (const PathEl& el : *cut) EXPECT_NE(el.kind, PathEl::Kind::ClosePath);
    const auto solid = dash(square, std::vector<double>{50, 1}, 0, 1e-6);
    ASSERT_TRUE(solid.has_value());
    EXPECT_EQ(solid->elements().back().kind, PathEl::Kind::ClosePath) << "an uninterrupted outline stays closed";
}

TEST(Dash, UnusablePatternsAndTooManyDashesGiveNone) {
    const BezierPath line{PathEl::move_to({0, 0}), PathEl::line_to({1000, 0})};
    EXPECT_FALSE(dash(line, std::vector<double>{}, 0, 1e-6));
    EXPECT_FALSE(dash(line, std::vector<double>{0, 0}, 0, 1e-6));
    EXPECT_FALSE(dash(line, std::vector<double>{1, -1}, 0, 1e-6));
    EXPECT_FALSE(dash(line, std::vector<double>{0.001, 0.001}, 0, 1e-6));  // 500,000 dashes
    EXPECT_TRUE(dash(line, std::vector<double>{0.02, 0.02}, 0, 1e-6));
}

// The memo answers what `dash` answers, for a stroke seen before as for a
// new one, tells apart strokes that differ in any input (down to the sign of
// a zero) and keeps only what the last recording used.
TEST(Dash, MemoAnswersWhatDashAnswers) {
    const BezierPath curve{PathEl::move_to({0, 0}), PathEl::curve_to({10, 30}, {40, -20}, {60, 5}),
                           PathEl::line_to({60, 40}), PathEl::close_path()};
    BezierPath signed_zero = curve;
    signed_zero.elements_mut()[0].p[0].x = -0.0;
    const std::vector<double> pattern{4, 2.5};
    const std::vector<double> other_pattern{4, 2.0};
    struct Case {
        const BezierPath* path;
        const std::vector<double>* pattern;
        double offset;
        double accuracy;
    };
    const Case cases[] = {
        {&curve, &pattern, 0.0, 1e-3},  {&curve, &pattern, 1.5, 1e-3}, {&curve, &other_pattern, 0.0, 1e-3},
        {&curve, &pattern, 0.0, 1e-4},  {&signed_zero, &pattern, 0.0, 1e-3},
    };
    DashMemo memo;
    for (int round = 0; round < 2; ++round) {
        memo.next_recording();
        for (const Case& c : cases) {
            const std::optional<BezierPath> fresh = dash(*c.path, *c.pattern, c.offset, c.accuracy);
            EXPECT_EQ(memo.dashed(*c.path, *c.pattern, c.offset, c.accuracy), fresh) << round << " " << c.offset;
        }
        EXPECT_EQ(memo.size(), std::size(cases));
    }
    // A path too long for the pattern is refused from the memo as well.
    const BezierPath long_line{PathEl::move_to({0, 0}), PathEl::line_to({1e9, 0})};
    const std::vector<double> fine{0.5, 0.5};
    EXPECT_FALSE(memo.dashed(long_line, fine, 0.0, 1e-3).has_value());
    EXPECT_FALSE(memo.dashed(long_line, fine, 0.0, 1e-3).has_value());

    // A recording that uses one stroke leaves only that one for the next.
    memo.next_recording();
    (void)memo.dashed(curve, pattern, 1.5, 1e-3);
    memo.next_recording();
    EXPECT_EQ(memo.size(), 1u);
    memo.next_recording();
    EXPECT_EQ(memo.size(), 0u);
}

}  // namespace
}  // namespace velmora_render::raster
