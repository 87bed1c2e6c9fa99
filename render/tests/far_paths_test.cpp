// Paths that reach millions of pixels past the area drawn (a frame far on the
// pasteboard at a high zoom): drawn as the same shapes near the area would be.
#include <gtest/gtest.h>

#include <cmath>

#include "geom/shapes.hpp"
#include "render/raster/context.hpp"
#include "render/raster/far_paths.hpp"
#include "render/raster/resources.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render::raster {
namespace {

using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Rect;

constexpr std::uint32_t kWide = 40;
constexpr std::uint32_t kHigh = 20;

BezierPath rect_path(const Rect& r) { return velmora_geom::shapes::rectangle(r).to_bezpath(); }

// Whether each pixel is covered (alpha above half), row by row.
std::string coverage(RenderContext& ctx) {
    Resources resources;
    const testing::Bitmap out = testing::rasterise(ctx, resources);
    std::string rows;
    for (std::uint32_t y = 0; y < kHigh; ++y) {
        for (std::uint32_t x = 0; x < kWide; ++x) rows += out.at(x, y).a > 127 ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

std::string filled(const BezierPath& path) {
    RenderContext ctx(kWide, kHigh, 0);
    ctx.set_paint(Rgba{0, 0, 0, 1});
    ctx.fill_path(path);
    return coverage(ctx);
}

std::string stroked(const BezierPath& path, double width) {
    RenderContext ctx(kWide, kHigh, 0);
    ctx.set_paint(Rgba{0, 0, 0, 1});
    StrokeStyle style;
    style.width = width;
    ctx.stroke_path(path, style);
    return coverage(ctx);
}

TEST(FarPaths, FillsReachingFarOutDrawAsTheirNearPart) {
    const double r = 1e9;
    const struct {
        const char* name;
        BezierPath far;
        BezierPath near;
    } cases[] = {
        {"a rectangle over everything", rect_path({-1e12, -1e12, 1e12, 1e12}), rect_path({-5, -5, 45, 25})},
        {"a rectangle past float range", rect_path({-1e39, -1e39, 1e39, 1e39}), rect_path({-5, -5, 45, 25})},
        // Ten million pixels is past cairo's fixed point already.
        {"a rectangle 1e7 wide with one edge in view", rect_path({10.5, -1e7, 1e7, 1e7}), rect_path({10.5, -5, 45, 25})},
        {"a rectangle 3e9 wide with one edge in view", rect_path({10.5, -3e9, 3e9, 3e9}), rect_path({10.5, -5, 45, 25})},
        {"a rectangle 1e30 wide with one edge in view", rect_path({10.5, -1e30, 1e30, 1e30}),
         rect_path({10.5, -5, 45, 25})},
        // Over 20 pixels a circle of this radius is straight to a billionth of a pixel.
        {"a huge circle's edge", velmora_geom::shapes::ellipse({20.5, 10 - r, 20.5 + 2 * r, 10 + r}).to_bezpath(),
         rect_path({20.5, -5, 45, 25})},
        {"a triangle with a far corner",
         BezierPath{PathEl::move_to({0, 0}), PathEl::line_to({4e9, 0}), PathEl::line_to({0, 10}), PathEl::close_path()},
         rect_path({0, 0, 40, 10})},
    };
    for (const auto& c : cases) EXPECT_EQ(filled(c.far), filled(c.near)) << c.name;
}

TEST(FarPaths, StrokesReachingFarOutDrawAsTheirNearPart) {
    const BezierPath far_line{PathEl::move_to({-1e12, 10}), PathEl::line_to({1e12, 10})};
    const BezierPath near_line{PathEl::move_to({-100, 10}), PathEl::line_to({140, 10})};
    EXPECT_EQ(stroked(far_line, 4), stroked(near_line, 4));
    EXPECT_EQ(stroked(BezierPath{PathEl::move_to({-3e7, 10}), PathEl::line_to({5e7, 10})}, 4), stroked(near_line, 4));
    const std::string drawn = stroked(far_line, 4);
    EXPECT_EQ(drawn.substr(10 * (kWide + 1), kWide), std::string(kWide, '#'));
    EXPECT_EQ(drawn.substr(2 * (kWide + 1), kWide), std::string(kWide, '.'));
    // A stroke wider than the margin around the area: its box grows with it.
    EXPECT_EQ(stroked(BezierPath{PathEl::move_to({-1e9, -4990}), PathEl::line_to({1e9, -4990})}, 10000),
              stroked(BezierPath{PathEl::move_to({-20000, -4990}), PathEl::line_to({20000, -4990})}, 10000));
    // A closed outline whose only edge in view is the left one.
    EXPECT_EQ(stroked(rect_path({10, -1e10, 1e10, 1e10}), 2), stroked(rect_path({10, -50, 500, 50}), 2));
}

TEST(FarPaths, CutPathsKeepToTheirBox) {
    const Rect keep{-100, -100, 140, 120};
    const BezierPath cut = within_reach(velmora_geom::shapes::ellipse({-3e11, -2e11, 5e11, 4e11}).to_bezpath(), keep);
    ASSERT_FALSE(cut.empty());
    for (const PathEl& el : cut) {
        if (el.kind == PathEl::Kind::ClosePath) continue;
        EXPECT_TRUE(el.kind == PathEl::Kind::MoveTo || el.kind == PathEl::Kind::LineTo);
        EXPECT_GE(el.p[0].x, keep.x0);
        EXPECT_LE(el.p[0].x, keep.x1);
        EXPECT_GE(el.p[0].y, keep.y0);
        EXPECT_LE(el.p[0].y, keep.y1);
    }
    EXPECT_FALSE(beyond_reach({-1000, -1000, 1000, 1000}));
    EXPECT_TRUE(beyond_reach({0, 0, 1e7, 1}));
}

}  // namespace
}  // namespace velmora_render::raster
