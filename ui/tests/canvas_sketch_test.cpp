// What the canvas hands to ImGui: never a number that is not finite, and no
// coordinate near the single-precision range.
#include <cmath>
#include <limits>

#include "ui-kit/tests/helpers.hpp"
#include "ui/canvas/sketch.hpp"
#include "ui/tests/helpers.hpp"

namespace ui_test {
namespace {

// Opens an ImGui frame before each test body, so the draw lists that paint fills belong to a
// running context.
struct SketchFrame : ::testing::Test {
    kit_test::GuiContext gui;
    void SetUp() override { gui.begin_frame(); }
};

TEST_F(SketchFrame, ShapesWithNumbersThatAreNotFiniteAreLeftOutAndHugeOnesClamped) {
    using velmora_ui::canvas::ScreenPoint;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const velmora_ui::canvas::Rgba red{255, 0, 0, 255};
    velmora_ui::canvas::Sketch sketch;
    // Each of the five calls puts its bad number in a different argument: a corner, the other
    // corner, the thickness, the radius and a middle vertex. They share one sketch, so a single
    // shape let through would give indices and fail the zero count.
    sketch.stroke_rect({0, 0}, {inf, 10}, red, 1);
    sketch.fill_rect({nan, 0}, {10, 10}, red);
    sketch.line({0, 0}, {10, 10}, red, inf);
    sketch.circle({5, 5}, nan, red, 1);
    sketch.polyline({{0, 0}, {-inf, 3}, {4, 4}}, red, 1);
    EXPECT_EQ(drawn_by([&](ImDrawList& list) { velmora_ui::canvas::paint(list, sketch); }).indices, 0U);

    velmora_ui::canvas::Sketch huge;
    // Both corners are finite, yet the width, 6e38, is beyond the largest float of about 3.4e38.
    huge.stroke_rect({-3e38F, -3e38F}, {3e38F, 3e38F}, red, 1);
    huge.fill_rect({0, 0}, {std::numeric_limits<float>::max(), 20}, red);
    huge.disc({1e30F, 0}, 1e30F, red);
    const Drawn drawn = drawn_by([&](ImDrawList& list) { velmora_ui::canvas::paint(list, huge); });
    // Without this the vertex loop would also pass on an empty drawing.
    EXPECT_GT(drawn.indices, 0U);
    for (const ImDrawVert& v : drawn.vertices) {
        ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
        EXPECT_LE(std::fabs(v.pos.x), 3e7F);
        EXPECT_LE(std::fabs(v.pos.y), 3e7F);
    }
}

}  // namespace
}  // namespace ui_test
