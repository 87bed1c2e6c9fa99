// Tool overlays and the power-zoom frame.
#include "ui/canvas/show.hpp"
#include "ui/canvas/tool_overlays.hpp"
#include "ui/tests/helpers.hpp"

namespace {

namespace overlay = velmora_engine::tooling::overlay;
using velmora_ui::canvas::Rgba;
using velmora_ui::canvas::ScreenPoint;
using velmora_ui::canvas::Shape;
using velmora_ui::canvas::Sketch;

// Zoom 2 with the canvas origin at the top-left corner of a 1000 × 800 canvas.
velmora_ui::canvas::Xf overlays_xf(double zoom = 2) {
    // The origin and the canvas corner both lie at zero, so a screen position is the canvas
    // position times the zoom: at zoom 2, (10, 10) lands on (20, 20). The expected numbers below
    // rest on that.
    velmora_ui::View view;
    view.zoom = zoom;
    view.origin = {0, 0};
    return velmora_ui::canvas::Xf::of(view, velmora_ui::WindowRect{0, 0, 1000, 800});
}

// Each call starts an empty sketch, so shape index 0 is the first shape of the overlay under test.
Sketch overlays_of(const velmora_engine::tooling::Overlay& o) {
    Sketch s;
    velmora_ui::canvas::draw_overlay(s, overlays_xf(), o, "en");
    return s;
}

TEST(CanvasOverlays, MarqueeIsTheSameEitherWay) {
    const Sketch forward = overlays_of(overlay::Marquee{{10, 10, 60, 40}});
    const Sketch reversed = overlays_of(overlay::Marquee{{60, 40, 10, 10}});
    ASSERT_EQ(forward.shapes.size(), reversed.shapes.size());
    // The size check above must stop the test on a mismatch, because this loop indexes both lists
    // by the length of the first.
    for (std::size_t i = 0; i < forward.shapes.size(); ++i) EXPECT_EQ(forward.shapes[i].points, reversed.shapes[i].points);
    // Fill first, then dashes of 3 from the top-left corner clockwise.
    EXPECT_EQ(forward.shapes[0].kind, Shape::Kind::FillRect);
    // The shape holds the colour premultiplied: 77 × 30 / 255 rounds to 9 and 136 × 30 / 255 is
    // 16.
    EXPECT_EQ(forward.shapes[0].colour, (Rgba{9, 16, 30, 30}));
    // Corner 10 becomes 20 at zoom 2, but the dash stays 3 screen points long; the next one starts
    // at 26, after a gap of 3.
    EXPECT_EQ(forward.shapes[1].points, (std::vector<ScreenPoint>{{20, 20}, {23, 20}}));
    EXPECT_EQ(forward.shapes[2].points, (std::vector<ScreenPoint>{{26, 20}, {29, 20}}));
    // The painter gets the fill with straight alpha.
    EXPECT_EQ(velmora_ui::canvas::straight_colour(9, 16, 30, 30), IM_COL32(77, 136, 255, 30));
}

TEST(CanvasOverlays, LabelsKeepTheirBoxWithoutText) {
    const Sketch empty = overlays_of(overlay::Label{{10, 10}, ""});
    ASSERT_EQ(empty.shapes.size(), 1U);
    // The box starts 14 right of and below the point's screen position (20, 20). Without text it
    // is just padding, 5 at each side and 3 above and below, so 10 × 6.
    EXPECT_EQ(empty.shapes[0].points[0], (ScreenPoint{34, 34}));
    EXPECT_EQ(empty.shapes[0].points[1], (ScreenPoint{44, 40}));
    const Sketch text = overlays_of(overlay::Label{{10, 10}, "12 pt"});
    ASSERT_EQ(text.shapes.size(), 2U);
    EXPECT_EQ(text.shapes[1].points[0], (ScreenPoint{39, 37}));
    // A tag sits on its point, a transform box has eight handles.
    const Sketch tag = overlays_of(overlay::Caption{{10, 10}, "Scale"});
    EXPECT_EQ(tag.shapes[0].points[0].x, 20);
    EXPECT_EQ(tag.shapes[0].points[1].y, 20);
    const Sketch box = overlays_of(overlay::Bounds{{0, 0, 10, 10}});
    // One shape for the box, then two for each handle.
    EXPECT_EQ(box.shapes.size(), 1U + 8U * 2U);
}

TEST(CanvasOverlays, LiquidPinsWithoutPins) {
    Sketch s;
    velmora_ui::canvas::draw_liquid_pins(s, overlays_xf(1), overlay::LiquidPins{.rect = {100, 100, 200, 160},
                                                                                .page = {0, 0, 600, 800}});
    std::size_t discs = 0;
    std::vector<ScreenPoint> circles;
    std::size_t shackles = 0;
    for (const Shape& shape : s.shapes) {
        if (shape.kind == Shape::Kind::Disc) ++discs;
        if (shape.kind == Shape::Kind::Circle) circles.push_back(shape.points[0]);
        if (shape.kind == Shape::Kind::Polyline && shape.points.size() == 9) {
            ++shackles;
            // Closed: centred over the body.
            EXPECT_NEAR((shape.points.front().x + shape.points.back().x) / 2, shape.points[4].x, 1e-3);
        }
    }
    EXPECT_EQ(discs, 4U);
    // Top, right, bottom, left: each circle sits 14 outside the middle of its edge, so the top one
    // is at (150, 100 - 14).
    EXPECT_EQ(circles, (std::vector<ScreenPoint>{{150, 86}, {214, 130}, {150, 174}, {86, 130}}));
    EXPECT_EQ(shackles, 2U);
}

TEST(CanvasOverlays, PowerZoomFrame) {
    velmora_ui::PowerZoom zoom;
    zoom.active = true;
    zoom.zoom = 2;
    zoom.back = {500, 400};
    Sketch s;
    velmora_ui::canvas::draw_power_zoom(s, zoom, velmora_ui::WindowRect{0, 0, 1000, 800}, overlays_xf(1));
    ASSERT_EQ(s.shapes.size(), 1U);
    // The frame is the canvas size divided by the zoom, 500 × 400, centred on the point (500,
    // 400).
    EXPECT_EQ(s.shapes[0].points[0], (ScreenPoint{250, 200}));
    EXPECT_EQ(s.shapes[0].points[1], (ScreenPoint{750, 600}));
    EXPECT_EQ(s.shapes[0].width, 1.5F);
    zoom.active = false;
    Sketch none;
    velmora_ui::canvas::draw_power_zoom(none, zoom, velmora_ui::WindowRect{0, 0, 1000, 800}, overlays_xf(1));
    EXPECT_TRUE(none.shapes.empty());
}

}  // namespace
