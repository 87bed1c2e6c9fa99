// Ruler guides on the canvas: pulling guides out of the rulers, moving and
// deleting them by dragging, and the layout aids drawn over the pages.
#include <cmath>

#include "engine/cmd/registry.hpp"
#include "ui/canvas/guides.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using velmora_doc::page::Guide;
using velmora_doc::page::Orientation;
using velmora_ui::canvas::InputFrame;
using velmora_ui::canvas::route_input;
using velmora_ui::canvas::ScreenPoint;
using velmora_ui::canvas::Shape;
using velmora_ui::canvas::Sketch;

// The canvas response with its ruler bands, and the canvas rectangle inside them.
constexpr velmora_ui::WindowRect kGuideArea{0, 0, 815, 615};
constexpr velmora_ui::WindowRect kGuideCanvas{15, 15, 815, 615};

// Two one-page spreads (612 x 792) on an 800 x 600 canvas with rulers, with
// the full command set; zoom 0.5 with the first page's top-left corner at
// (115, 65).
struct GuidesApp {
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};

    GuidesApp() {
        app.session.add_document(velmora_engine::DocState(ui_test::document_of({1, 1})));
        app.session.set_active(0);
        app.canvas_rect = kGuideCanvas;
        velmora_ui::View& view = *app.view_mut();
        view.zoom = 0.5;
        view.fitted = true;
        view.origin = {-200, -100};
        app.select_tool("selection");
    }
    [[nodiscard]] const velmora_engine::Document& doc() const { return *app.session.active_doc()->doc; }
    [[nodiscard]] const velmora_doc::page::Page& page(std::size_t spread) const { return doc().spreads[spread]->pages[0]; }
    [[nodiscard]] velmora_ui::canvas::Xf xf() const { return velmora_ui::canvas::Xf::of(*app.view(), kGuideCanvas); }
    // The screen point of a point of a spread.
    [[nodiscard]] ScreenPoint at(std::size_t spread, double x, double y) const {
        const auto zavedu = velmora_tools::layout::CanvasZavedu::of(doc(), false);
        const auto p = zavedu.slots[spread].xf.apply({x, y});
        return xf().to_screen({p.x, p.y});
    }
    void add_guide(std::size_t spread, Guide guide) {
        auto edited = app.session.edit([&](velmora_engine::Document& d, velmora_engine::Selection&)
                                           -> std::expected<void, velmora_engine::EngineError> {
            d.spread_mut(velmora_doc::edit::SpreadRef::doc(spread))->pages[0].guides.push_back(guide);
            return {};
        });
        EXPECT_TRUE(edited.has_value());
    }

    static InputFrame frame_at(std::optional<ScreenPoint> pointer, ScreenPoint press) {
        InputFrame in;
        in.response.rect = kGuideArea;
        in.response.hovered = true;
        in.pointer = pointer;
        in.press = press;
        return in;
    }
    velmora_ui::canvas::InputOutcome press(ScreenPoint p) {
        InputFrame in = frame_at(p, p);
        in.primary_pressed = in.primary_down = in.response.active = in.response.activated = true;
        return route_input(app, in, kGuideCanvas);
    }
    velmora_ui::canvas::InputOutcome hold(ScreenPoint from, ScreenPoint to) {
        InputFrame in = frame_at(to, from);
        in.primary_down = in.response.active = true;
        in.movement = {to.x - from.x, to.y - from.y};
        return route_input(app, in, kGuideCanvas);
    }
    void release(ScreenPoint from, ScreenPoint to) {
        InputFrame in = frame_at(to, from);
        in.primary_released = true;
        (void)route_input(app, in, kGuideCanvas);
    }
    // Press, one held frame and the release.
    velmora_ui::canvas::InputOutcome drag(ScreenPoint from, ScreenPoint to) {
        (void)press(from);
        auto held = hold(from, to);
        release(from, to);
        return held;
    }
    [[nodiscard]] std::size_t guides(std::size_t spread) const { return page(spread).guides.size(); }
};

TEST(CanvasGuides, NewGuidesFromTheRulers) {
    // Top ruler onto the page: a horizontal page guide.
    GuidesApp a;
    auto held = a.drag({300, 5}, a.at(0, 300, 100));
    ASSERT_EQ(a.guides(0), 1U);
    Guide g = a.page(0).guides[0];
    EXPECT_EQ(g.orientation, Orientation::Horizontal);
    EXPECT_NEAR(g.position, 100, 1e-3);
    EXPECT_FALSE(g.spread);
    EXPECT_FALSE(g.liquid);
    EXPECT_EQ(held.cursor, velmora_ui::kit::CursorShape::ResizeVertical);

    // Left ruler onto the pasteboard right of the page: a vertical spread guide.
    held = a.drag({5, 300}, a.at(0, 700, 100));
    ASSERT_EQ(a.guides(0), 2U);
    g = a.page(0).guides[1];
    EXPECT_EQ(g.orientation, Orientation::Vertical);
    EXPECT_NEAR(g.position, 700, 1e-3);
    EXPECT_TRUE(g.spread);
    EXPECT_EQ(held.cursor, velmora_ui::kit::CursorShape::ResizeHorizontal);

    // With the Page tool onto a page: a liquid guide.
    a.app.select_tool("page");
    a.drag({300, 5}, a.at(0, 300, 200));
    ASSERT_EQ(a.guides(0), 3U);
    EXPECT_TRUE(a.page(0).guides[2].liquid);

    // Released back over the ruler, or pressed in the corner: nothing.
    a.drag({300, 5}, {300, 10});
    a.drag({5, 5}, a.at(0, 300, 300));
    EXPECT_EQ(a.guides(0), 3U);
    EXPECT_FALSE(a.app.canvas.input.guide_drag.has_value());
}

TEST(CanvasGuides, MovingAndDeletingGuides) {
    GuidesApp a;
    a.app.view_mut()->zoom = 0.25;  // both spreads in view
    a.add_guide(0, Guide{.orientation = Orientation::Vertical, .position = 200});
    // Moved within its spread.
    a.drag(a.at(0, 200, 400), a.at(0, 250, 400));
    ASSERT_EQ(a.guides(0), 1U);
    EXPECT_NEAR(a.page(0).guides[0].position, 250, 1e-3);
    // Dropped over the second spread: left where it was.
    a.drag(a.at(0, 250, 400), a.at(1, 400, 400));
    ASSERT_EQ(a.guides(0), 1U);
    EXPECT_NEAR(a.page(0).guides[0].position, 250, 1e-3);
    EXPECT_EQ(a.guides(1), 0U);
    // Dragged out of the canvas rectangle over the ruler: deleted.
    a.drag(a.at(0, 250, 400), {5, 300});
    EXPECT_EQ(a.guides(0), 0U);
}

TEST(CanvasGuides, WhatCannotBeGrabbed) {
    const auto vertical_at_200 = [](GuidesApp& a) {
        a.add_guide(0, Guide{.orientation = Orientation::Vertical, .position = 200});
    };
    const struct {
        const char* what;
        std::function<void(GuidesApp&)> set_up;
    } cases[] = {
        {"locked guide",
         [](GuidesApp& a) { a.add_guide(0, Guide{.orientation = Orientation::Vertical, .position = 200, .locked = true}); }},
        {"guides locked", [&](GuidesApp& a) { vertical_at_200(a); a.app.ui.guides_locked = true; }},
        {"guides hidden", [&](GuidesApp& a) { vertical_at_200(a); a.app.ui.guides = false; }},
        {"rotated view", [&](GuidesApp& a) { vertical_at_200(a); a.app.view_mut()->rotation = 2; }},
        {"another tool", [&](GuidesApp& a) { vertical_at_200(a); a.app.select_tool("type"); }},
        {"frame over the guide",
         [&](GuidesApp& a) {
             vertical_at_200(a);
             (void)a.app.run("frame.create", ui_test::json(R"({"spread": {"kind": "doc", "index": 0}, "shape": "rectangle",
                  "rect": [100, 300, 300, 500]})"));
             a.app.select_tool("selection");
         }},
    };
    for (const auto& c : cases) {
        GuidesApp a;
        c.set_up(a);
        ASSERT_GE(a.guides(0), 1U) << c.what;
        (void)a.press(a.at(0, 200, 400));
        EXPECT_FALSE(a.app.canvas.input.guide_drag.has_value()) << c.what;
    }
    // Guides on hidden, locked or guide-less layers; a deleted layer's guide can be grabbed.
    for (int layer_case = 0; layer_case < 4; ++layer_case) {
        GuidesApp a;
        auto edited = a.app.session.edit([&](velmora_engine::Document& d, velmora_engine::Selection&)
                                             -> std::expected<void, velmora_engine::EngineError> {
            auto& layer = d.layers.make_mut().front();
            if (layer_case == 0) layer.visible = false;
            if (layer_case == 1) layer.locked = true;
            if (layer_case == 2) layer.show_guides = false;
            d.spread_mut(velmora_doc::edit::SpreadRef::doc(0))
                ->pages[0]
                .guides.push_back(Guide{.orientation = Orientation::Vertical,
                                        .position = 200,
                                        .layer = layer_case == 3 ? layer.id + 99 : layer.id});
            return {};
        });
        ASSERT_TRUE(edited.has_value());
        EXPECT_EQ(velmora_ui::canvas::guide_at(a.app, a.xf(), a.at(0, 200, 400)).has_value(), layer_case == 3)
            << layer_case;
    }
}

TEST(CanvasGuides, GrabBand) {
    GuidesApp a;
    a.add_guide(0, Guide{.orientation = Orientation::Horizontal, .position = 300});
    a.add_guide(0, Guide{.orientation = Orientation::Vertical, .position = 400});
    const auto xf = a.xf();
    const auto hit = [&](ScreenPoint p) { return velmora_ui::canvas::guide_at(a.app, xf, p); };
    const ScreenPoint h = a.at(0, 100, 300);
    EXPECT_EQ(hit({h.x, h.y - 2.9F}).value().index, 0U);
    EXPECT_EQ(hit({h.x, h.y + 2.9F}).value().index, 0U);
    EXPECT_FALSE(hit({h.x, h.y - 3.2F}));
    // Only between the page's left and right edges.
    const ScreenPoint left_edge = a.at(0, 0, 300);
    EXPECT_TRUE(hit(left_edge));
    EXPECT_FALSE(hit({left_edge.x - 1, left_edge.y}));
    // A vertical guide also 3 points beyond its ends.
    const ScreenPoint top = a.at(0, 400, 0);
    EXPECT_TRUE(hit({top.x + 2, top.y - 2.9F}).has_value());
    EXPECT_TRUE(hit({top.x, top.y - 2.9F})->vertical);
    EXPECT_FALSE(hit({top.x, top.y - 3.2F}));
}

// --- drawing -------------------------------------------------------------------

std::vector<const Shape*> guides_lines_of(const Sketch& sketch, velmora_ui::canvas::Rgba colour) {
    std::vector<const Shape*> out;
    for (const Shape& s : sketch.shapes)
        if (s.colour == colour) out.push_back(&s);
    return out;
}

TEST(CanvasGuides, BaselineGridLines) {
    const struct {
        double start, increment, height;
        double first, second;
        std::size_t count;
    } cases[] = {
        {0, 0.5, 10, 0, 1, 10},
        {0, 0, 10, 0, 1, 10},
        {0, std::nan(""), 10, 0, 1, 10},
        {-5, 12, 100, 7, 19, 8},
        {30, 12, 100, 30, 42, 6},
    };
    for (const auto& c : cases) {
        const auto lines = velmora_ui::canvas::baseline_grid_lines(c.start, c.increment, c.height);
        ASSERT_EQ(lines.size(), c.count) << c.start << " " << c.increment;
        EXPECT_DOUBLE_EQ(lines[0], c.first);
        EXPECT_DOUBLE_EQ(lines[1], c.second);
    }
    EXPECT_EQ(velmora_ui::canvas::baseline_grid_lines(0, 1, 1e9).size(), velmora_ui::canvas::kMaxGridLines);
}

TEST(CanvasGuides, DrawnAids) {
    GuidesApp a;
    a.app.view_mut()->zoom = 1;
    a.app.ui.baseline_grid = true;
    auto edited = a.app.session.edit([&](velmora_engine::Document& d, velmora_engine::Selection&)
                                         -> std::expected<void, velmora_engine::EngineError> {
        d.settings.make_mut().baseline_grid.view_threshold = 1;
        auto& page = d.spread_mut(velmora_doc::edit::SpreadRef::doc(0))->pages[0];
        page.side = velmora_doc::page::PageSide::Left;
        page.margins = {10, 20, 30, 40};  // top, bottom, inside, outside
        page.columns.count = 3;
        page.guides.push_back(Guide{.orientation = Orientation::Vertical, .position = 100, .liquid = true});
        page.guides.push_back(Guide{.orientation = Orientation::Vertical, .position = 300, .spread = true});
        page.guides.push_back(Guide{.orientation = Orientation::Horizontal, .position = 50, .spread = true});
        page.guides.push_back(Guide{.orientation = Orientation::Horizontal, .position = 60, .layer = 999});
        auto& second = d.spread_mut(velmora_doc::edit::SpreadRef::doc(1))->pages[0];
        second.margins = {2000, 2000, 2000, 2000};
        second.columns.count = 1;
        return {};
    });
    ASSERT_TRUE(edited.has_value());
    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(a.doc(), false);
    const auto draw = [&] {
        Sketch sketch;
        velmora_ui::canvas::draw_guides(sketch, a.app, a.xf(), zavedu, kGuideCanvas);
        return sketch;
    };
    Sketch sketch = draw();

    // Margins: a left page's left margin is its outside one; oversize margins collapse.
    const auto margins = guides_lines_of(sketch, {255, 56, 255, 255});
    ASSERT_EQ(margins.size(), 2U);
    EXPECT_EQ(margins[0]->points[0], a.at(0, 40, 10));
    EXPECT_EQ(margins[0]->points[1], a.at(0, 612 - 30, 792 - 20));
    EXPECT_EQ(margins[1]->points[0].x, margins[1]->points[1].x);
    EXPECT_EQ(margins[1]->points[0].y, margins[1]->points[1].y);
    // Three columns: four column edges; the one-column page none.
    EXPECT_EQ(guides_lines_of(sketch, {166, 40, 255, 255}).size(), 4U);
    // The grid at 80 % of (140, 205, 230), measured from the page's top (start 36).
    const auto grid = guides_lines_of(sketch, velmora_ui::canvas::at_opacity({140, 205, 230}, 80));
    EXPECT_EQ(velmora_ui::canvas::at_opacity({140, 205, 230}, 80), (velmora_ui::canvas::Rgba{112, 164, 184, 204}));
    ASSERT_FALSE(grid.empty());
    EXPECT_EQ(grid[0]->points[0], a.at(0, 0, 36));
    // Guides: the liquid one dashed 6/3 from its top; the vertical spread
    // guide overhangs 36; the horizontal one runs across the layout; the
    // guide of a deleted layer is drawn.
    const auto guides = guides_lines_of(sketch, velmora_ui::canvas::kGuideColour);
    const ScreenPoint top = a.at(0, 100, 0);
    ASSERT_GE(guides.size(), 4U);
    EXPECT_EQ(guides[0]->points[0], top);
    EXPECT_NEAR(guides[0]->points[1].y - top.y, 6, 1e-3);
    EXPECT_NEAR(guides[1]->points[0].y - top.y, 9, 1e-3);
    const Shape* spread_v = nullptr;
    const Shape* spread_h = nullptr;
    const Shape* deleted_layer = nullptr;
    for (const Shape* s : guides) {
        if (s->points[0].x == a.at(0, 300, 0).x && s->points[1].x == s->points[0].x) spread_v = s;
        if (s->points[0].y == a.at(0, 0, 50).y && s->points[1].y == s->points[0].y) spread_h = s;
        if (s->points[0].y == a.at(0, 0, 60).y && s->points[1].y == s->points[0].y) deleted_layer = s;
    }
    ASSERT_TRUE(spread_v && spread_h && deleted_layer);
    EXPECT_EQ(spread_v->points[0], a.at(0, 300, -36));
    EXPECT_EQ(spread_v->points[1], a.at(0, 300, 792 + 36));
    EXPECT_LT(spread_h->points[0].x, a.at(0, 0, 50).x);
    EXPECT_GT(spread_h->points[1].x, a.at(0, 612, 50).x);

    // Below the grid's threshold the grid goes; with the guides off everything goes.
    a.app.view_mut()->zoom = 0.999;
    EXPECT_TRUE(guides_lines_of(draw(), velmora_ui::canvas::at_opacity({140, 205, 230}, 80)).empty());
    a.app.ui.guides = false;
    EXPECT_TRUE(draw().shapes.empty());

    // The drag preview stays: dashed for a new guide with the Page tool, solid otherwise.
    a.app.canvas.input.guide_drag = velmora_ui::canvas::GuideDrag{2, 0, 0, 0, ScreenPoint{200, 300}, true};
    sketch = draw();
    ASSERT_EQ(sketch.shapes.size(), 1U);
    EXPECT_EQ(sketch.shapes[0].points[0], (ScreenPoint{200, 15}));
    EXPECT_EQ(sketch.shapes[0].points[1], (ScreenPoint{200, 615}));
    a.app.select_tool("page");
    EXPECT_GT(draw().shapes.size(), 10U);
    a.app.canvas.input.guide_drag->kind = 0;
    EXPECT_EQ(draw().shapes.size(), 1U);
}

}  // namespace
