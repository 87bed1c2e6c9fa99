// Rulers (steps, subdivisions, labels, zero point, markers), the pointer's
// cursor and badge, and the task bar's anchor.
#include <cmath>

#include "engine/cmd/registry.hpp"
#include "ui/canvas/pointer.hpp"
#include "ui/canvas/rulers.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using velmora_engine::tooling::Cursor;
using velmora_geom::units::Unit;
using velmora_ui::canvas::ruler_scale;
using velmora_ui::canvas::RulerScale;
using velmora_ui::canvas::ScreenPoint;
using velmora_ui::canvas::Shape;
using velmora_ui::canvas::Sketch;

TEST(CanvasRulers, StepsAndSubdivisions) {
    // Points in one millimetre, since the expected steps are in points whatever the ruler's unit.
    constexpr double mm = 72 / 25.4;
    // Step times zoom is the distance between labels on screen: 900 × 0.1 is 90, 2250 × 0.05 is
    // 112.5 and 2.25 × 40 is 90. The last row expects a zoom that is not a number to give the same
    // scale as zoom 1.
    const struct {
        Unit unit;
        double zoom;
        double step;
        int subdivisions;
    } cases[] = {
        {Unit::points, 1, 72, 8},
        {Unit::points, 0.1, 900, 8},
        {Unit::points, 0.05, 2250, 8},
        {Unit::inches, 40, 2.25, 8},
        {Unit::millimeters, 1, 20 * mm, 5},
        {Unit::picas, 1, 60, 6},
        {Unit::q, 2, 10 * mm, 4},
        {Unit::ha, 2, 10 * mm, 4},
        {Unit::points, std::nan(""), 72, 8},
    };
    for (const auto& c : cases) {
        const RulerScale s = ruler_scale(c.unit, c.zoom);
        // The unit is cast to a number so that a failing row can be told apart in the test output.
        EXPECT_NEAR(s.step, c.step, 1e-9) << static_cast<int>(c.unit) << " at " << c.zoom;
        EXPECT_EQ(s.subdivisions, c.subdivisions) << static_cast<int>(c.unit) << " at " << c.zoom;
    }
    EXPECT_EQ(velmora_ui::canvas::ruler_label(144), "144");
    // A tiny rounding error must not show up as decimals.
    EXPECT_EQ(velmora_ui::canvas::ruler_label(-72.0000001), "-72");
    // The value is 0.09375, which rounds to 0.1 at one decimal.
    EXPECT_EQ(velmora_ui::canvas::ruler_label(2.25 / 72 * 3), "0.1");
}

// A new document, its spread's top-left corner at the canvas's top-left corner, zoom 1, points.
struct RulerApp {
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    // The area includes the rulers and the canvas does not: the difference is a band 15 deep along
    // the top and the left, with a corner where they meet.
    static constexpr velmora_ui::WindowRect kArea{0, 0, 815, 615};
    static constexpr velmora_ui::WindowRect kCanvas{15, 15, 815, 615};

    RulerApp() {
        // The document must exist first, because the steps below dereference the active document
        // and its view.
        EXPECT_TRUE(app.run("file.new", ui_test::Object{}).has_value());
        // The labels checked by the tests count in points, so both units are set here and not left
        // to the defaults.
        EXPECT_TRUE(app.run("document.preferences", ui_test::json(R"({"horizontalUnits": "points",
            "verticalUnits": "points"})")).has_value());
        app.canvas_rect = kCanvas;
        const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*app.session.active_doc()->doc, false);
        velmora_ui::View& view = *app.view_mut();
        view.zoom = 1;
        view.fitted = true;
        // Subtracting moves the spread into view: its corner lands 100.5 right of and 50 below the
        // canvas corner, which is (115.5, 65) in the window.
        view.origin = {zavedu.slots[0].rect.x0 - 100.5, zavedu.slots[0].rect.y0 - 50};
    }
};

TEST(CanvasRulers, TicksLabelsAndMarkers) {
    RulerApp a;
    Sketch s;
    velmora_ui::canvas::draw_rulers(s, a.app, RulerApp::kArea, RulerApp::kCanvas, ScreenPoint{300, 300});
    // The zero label's major tick sits on the spread's left edge, its text 2 points right.
    const float zero_x = 15 + 100.5F;
    const Shape* zero = nullptr;
    std::size_t middles = 0;
    std::vector<std::string> labels;
    for (const Shape& shape : s.shapes) {
        // A text at y 1 belongs to the top band; the left band's labels have heights that follow
        // the spread.
        if (shape.kind == Shape::Kind::Text && shape.points[0].y == 1) {
            labels.push_back(shape.text);
            if (shape.text == "0") zero = &shape;
        }
        // A middle tick is 7 long and ends on the band's lower edge, so it runs from y 8 to y 15.
        if (shape.kind == Shape::Kind::Polyline && shape.points[0].y == 15 - 7 && shape.points[1].y == 15) ++middles;
    }
    ASSERT_NE(zero, nullptr);
    EXPECT_FLOAT_EQ(zero->points[0].x, zero_x + 2);
    // The canvas's left edge is at -100.5 points. With a step of 72 the labels start one step
    // before it, at -144, so that a label partly cut off by the edge is still drawn; -72, 0 and 72
    // follow.
    EXPECT_EQ(labels.front(), "-144");
    EXPECT_EQ(labels[2], "0");
    EXPECT_EQ(labels[3], "72");
    // 800 points at 72 a step make about eleven steps, so this lower bound leaves room for changes
    // at the edges.
    EXPECT_GT(middles, 5U);
    // Pointer markers: dashed in both bands; none over a ruler.
    const auto markers = [](const Sketch& sketch) {
        // Markers are recognised by their colour alone, so no other ruler part may share it.
        return std::count_if(sketch.shapes.begin(), sketch.shapes.end(), [](const Shape& shape) {
            return shape.colour == velmora_ui::canvas::RulerColours{}.markers;
        });
    };
    // Five dashes in each of the two bands.
    EXPECT_EQ(markers(s), 2 * 5);
    Sketch over_ruler;
    // At y 5 the pointer is inside the top band, not over the canvas.
    velmora_ui::canvas::draw_rulers(over_ruler, a.app, RulerApp::kArea, RulerApp::kCanvas, ScreenPoint{300, 5});
    EXPECT_EQ(markers(over_ruler), 0);
    // Where the menus open: the top band, the left band, never the corner.
    EXPECT_EQ(velmora_ui::canvas::ruler_at(RulerApp::kArea, RulerApp::kCanvas, {300, 5}), "horizontalUnits");
    EXPECT_EQ(velmora_ui::canvas::ruler_at(RulerApp::kArea, RulerApp::kCanvas, {5, 300}), "verticalUnits");
    EXPECT_FALSE(velmora_ui::canvas::ruler_at(RulerApp::kArea, RulerApp::kCanvas, {5, 5}).has_value());
}

TEST(CanvasRulers, ZeroFollowsTheSpreadNearestTheMiddle) {
    RulerApp a;
    // The new document gets two more pages, so that the layout has a second spread to scroll to.
    auto edited = a.app.session.edit([](velmora_engine::Document& d, velmora_engine::Selection&)
                                         -> std::expected<void, velmora_engine::EngineError> {
        if (!d.insert_pages(0, 2, std::nullopt)) return std::unexpected(velmora_engine::EngineError::doc("no pages"));
        return {};
    });
    ASSERT_TRUE(edited.has_value());
    // The layout is built again after the edit; the one used in the constructor knows nothing of
    // the new pages.
    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*a.app.session.active_doc()->doc, false);
    ASSERT_GE(zavedu.slots.size(), 2U);
    // Scrolled so that the second spread's middle is nearer the canvas's middle than the first's.
    const auto& second = zavedu.slots[1].rect;
    a.app.view_mut()->origin = {second.x0 - 100, second.y0 - 50};
    Sketch s;
    velmora_ui::canvas::draw_rulers(s, a.app, RulerApp::kArea, RulerApp::kCanvas, std::nullopt);
    const bool zero_at_second = std::any_of(s.shapes.begin(), s.shapes.end(), [](const Shape& shape) {
        // The left band's zero label stands 2 below the second spread's top edge: 15 for the band,
        // 50 for the scroll offset and 2 for the text give 67. Had zero stayed with the first
        // spread, no zero would stand here.
        return shape.kind == Shape::Kind::Text && shape.text == "0" && shape.points[0] == ScreenPoint{3, 15 + 50 + 2};
    });
    EXPECT_TRUE(zero_at_second);
}

TEST(CanvasPointer, CursorKinds) {
    // The tool answers with an arrow, so an arrow below means that neither panning nor grabbing
    // took over and the tool was asked.
    const auto tool = [] { return Cursor::Arrow; };
    using velmora_ui::canvas::canvas_cursor_kind;
    using velmora_ui::canvas::PointerState;
    EXPECT_EQ(canvas_cursor_kind(PointerState{.space = true}, tool), Cursor::Hand);
    EXPECT_EQ(canvas_cursor_kind(PointerState{.grab = true}, tool), Cursor::HandGrab);
    // A grab under way wins over Space, which alone would show the open hand.
    EXPECT_EQ(canvas_cursor_kind(PointerState{.grab = true, .space = true}, tool), Cursor::HandGrab);
    // A text tool: Space types, Alt pans; a press under way brings Space back.
    EXPECT_EQ(canvas_cursor_kind(PointerState{.wants_text = true, .space = true}, tool), Cursor::Arrow);
    EXPECT_EQ(canvas_cursor_kind(PointerState{.wants_text = true, .alt = true}, tool), Cursor::Hand);
    EXPECT_EQ(canvas_cursor_kind(PointerState{.wants_text = true, .down = true, .space = true}, tool), Cursor::Hand);

    Sketch badge;
    velmora_ui::canvas::draw_cursor_badge(badge, Cursor::LoadedText, {100, 100});
    ASSERT_EQ(badge.shapes.size(), 4U);
    // The badge box starts 12 right of and below the pointer and is 20 × 16, so it leaves the
    // pointer's own position uncovered.
    EXPECT_EQ(badge.shapes[0].points[0], (ScreenPoint{112, 112}));
    EXPECT_EQ(badge.shapes[0].points[1], (ScreenPoint{132, 128}));
    Sketch none;
    // A cursor without a badge leaves the sketch empty.
    velmora_ui::canvas::draw_cursor_badge(none, Cursor::Arrow, {100, 100});
    EXPECT_TRUE(none.shapes.empty());
}

TEST(CanvasPointer, TaskBarAnchor) {
    using velmora_ui::ScreenMode;
    const velmora_ui::WindowRect canvas{0, 0, 800, 600};
    const velmora_ui::canvas::ScreenBox inside{ScreenPoint{10, 10}, ScreenPoint{50, 50}};
    // This box begins at x 900, past the canvas's right edge at 800, so no part of it is visible.
    const velmora_ui::canvas::ScreenBox away{ScreenPoint{900, 10}, ScreenPoint{950, 50}};
    EXPECT_TRUE(velmora_ui::canvas::task_bar_anchor(inside, canvas, ScreenMode::Normal).has_value());
    // The same box that gives an anchor in the normal mode gives none here, so the mode alone
    // decides.
    EXPECT_FALSE(velmora_ui::canvas::task_bar_anchor(inside, canvas, ScreenMode::Preview).has_value());
    EXPECT_FALSE(velmora_ui::canvas::task_bar_anchor(inside, canvas, ScreenMode::Presentation).has_value());
    EXPECT_FALSE(velmora_ui::canvas::task_bar_anchor(away, canvas, ScreenMode::Normal).has_value());
    // Without a selection box there is nothing to anchor to.
    EXPECT_FALSE(velmora_ui::canvas::task_bar_anchor(std::nullopt, canvas, ScreenMode::Normal).has_value());
}

}  // namespace
