// The marks of the selection: outlines, the item box, handles and the
// live-corner control, anchors for the anchor tools, ports and threads.
#include "engine/cmd/registry.hpp"
#include "geom/shapes.hpp"
#include "ui/canvas/selection_marks.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using velmora_doc::item::Item;
using velmora_ui::canvas::Rgba;
using velmora_ui::canvas::ScreenPoint;
using velmora_ui::canvas::Shape;
using velmora_ui::canvas::Sketch;

// A new document at zoom 1 and a second layer (id 900, red).
struct MarkedApp {
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};

    MarkedApp() {
        // A document has to be open before the view is dereferenced and before the layer is added.
        EXPECT_TRUE(app.run("file.new", ui_test::Object{}).has_value());
        app.canvas_rect = velmora_ui::WindowRect{0, 0, 800, 600};
        velmora_ui::View& view = *app.view_mut();
        view.zoom = 1;
        view.fitted = true;
        edit([](velmora_engine::Document& d) {
            velmora_doc::Layer red;
            // The fixed id lets the tests place items on this layer without looking it up, and its
            // colour tells its marks from those of the first layer.
            red.id = 900;
            red.color = {200, 10, 10};
            // Appending keeps the document's own layer at the front, where the union test looks
            // for it.
            d.layers.make_mut().push_back(red);
        });
        app.select_tool("selection");
    }
    // Runs a change as a session edit that reports success, so the callable returns nothing and
    // must check its own steps.
    template <class F>
    void edit(F&& f) {
        auto edited = app.session.edit([&](velmora_engine::Document& d, velmora_engine::Selection&)
                                           -> std::expected<void, velmora_engine::EngineError> {
            f(d);
            return {};
        });
        EXPECT_TRUE(edited.has_value());
    }
    // Adds a rectangle to the first spread, given by its left, top, right and bottom edges. The id
    // is taken inside the edit and carried out through the captured variable.
    velmora_doc::ids::ItemId rect(velmora_geom::Rect r, velmora_doc::ids::LayerId layer) {
        velmora_doc::ids::ItemId id = 0;
        edit([&](velmora_engine::Document& d) {
            id = d.take_id();
            Item it = Item::make(id, layer, velmora_doc::item::Shape::Rectangle, velmora_geom::shapes::rectangle(r)).value();
            (void)d.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(it), std::nullopt);
        });
        return id;
    }
    // Goes through the command, as a user's selection would. The assertion leaves just this helper
    // on failure; the calling test runs on.
    void select(std::vector<velmora_doc::ids::ItemId> ids) {
        base::json::Array list;
        for (auto id : ids) list.emplace_back(id);
        ASSERT_TRUE(app.run("selection.set", ui_test::Object{{"ids", std::move(list)}}).has_value());
    }
    // Built anew on each call, so the positions follow the latest edit.
    [[nodiscard]] velmora_tools::layout::CanvasZavedu zavedu() const {
        return velmora_tools::layout::CanvasZavedu::of(*app.session.active_doc()->doc, false);
    }
    [[nodiscard]] velmora_ui::canvas::Xf xf() const { return velmora_ui::canvas::Xf::of(*app.view(), *app.canvas_rect); }
    // Returns the marks together with the box the task bar would be anchored to, which is empty
    // when there is none.
    std::pair<Sketch, std::optional<velmora_ui::canvas::ScreenBox>> draw() {
        Sketch s;
        auto anchor = velmora_ui::canvas::draw_selection_marks(s, app, zavedu(), xf(), std::nullopt);
        return {std::move(s), anchor};
    }
    // Turns a position on the first spread into a screen position: the slot's transform places it
    // on the canvas, then the current view maps it to the window. After a zoom the same arguments
    // give another point.
    [[nodiscard]] ScreenPoint at(double x, double y) const {
        const auto p = zavedu().slots[0].xf.apply({x, y});
        return xf().to_screen({p.x, p.y});
    }
};

std::size_t marked_count(const Sketch& s, Shape::Kind kind, Rgba colour) {
    // The whole colour must match, alpha included.
    return static_cast<std::size_t>(std::count_if(s.shapes.begin(), s.shapes.end(), [&](const Shape& shape) {
        return shape.kind == kind && shape.colour == colour;
    }));
}

TEST(CanvasSelectionMarks, OneRectangleWithTheSelectionTool) {
    MarkedApp a;
    const auto id = a.rect({100, 100, 200, 150}, 900);
    a.select({id});
    auto [s, anchor] = a.draw();
    const Rgba red{200, 10, 10, 255};
    // The item box (one stroked rectangle in red), no union rectangle.
    EXPECT_EQ(marked_count(s, Shape::Kind::StrokeRect, red), 1U + 1U + 8U);  // box, live corner outline, handles
    EXPECT_EQ(marked_count(s, Shape::Kind::FillRect, {255, 229, 0, 255}), 1U);
    // Each handle is a white fill with a red outline, which is why eight also appears in the count
    // of red strokes.
    EXPECT_EQ(marked_count(s, Shape::Kind::FillRect, {255, 255, 255, 255}), 8U);
    const ScreenPoint top_right = a.at(200, 100);
    const Shape* live = nullptr;
    for (const Shape& shape : s.shapes)
        if (shape.kind == Shape::Kind::FillRect && shape.colour == Rgba{255, 229, 0, 255}) live = &shape;
    ASSERT_NE(live, nullptr);
    EXPECT_FLOAT_EQ((live->points[0].x + live->points[1].x) / 2, top_right.x);
    // The live-corner control is centred on the right edge, 11.5 screen points below the top
    // corner.
    EXPECT_FLOAT_EQ((live->points[0].y + live->points[1].y) / 2, top_right.y + 11.5F);
    ASSERT_TRUE(anchor.has_value());
    // Element 1 of the anchor is the lower right corner of the selection's box.
    EXPECT_EQ((*anchor)[1], a.at(200, 150));

    // The direct-selection tool: anchors (four white squares), no handles or live corner.
    a.app.select_tool("directSelection");
    auto [d, unused] = a.draw();
    EXPECT_EQ(marked_count(d, Shape::Kind::FillRect, {255, 229, 0, 255}), 0U);
    // A rectangle path has four anchors, one at each corner.
    EXPECT_EQ(marked_count(d, Shape::Kind::FillRect, {255, 255, 255, 255}), 4U);
    EXPECT_EQ(marked_count(d, Shape::Kind::Disc, red), 0U);  // corner handles sit on their anchors
}

// The outlines are kept between frames of the same snapshot, selection,
// layout and view: a move, a zoom or another selection draws them anew.
TEST(CanvasSelectionMarks, KeptOutlinesFollowEditsViewAndSelection) {
    MarkedApp a;
    const auto first = a.rect({100, 100, 200, 150}, 900);
    const auto second = a.rect({300, 100, 400, 150}, 900);
    a.select({first, second});
    // Draws a full frame on each call, so every check below passes through the kept outlines. A
    // missing anchor gives a zero point, which fails the comparison instead of dereferencing
    // nothing.
    const auto union_corner = [&] {
        auto [s, anchor] = a.draw();
        EXPECT_TRUE(anchor.has_value());
        return anchor ? (*anchor)[1] : ScreenPoint{};
    };
    EXPECT_EQ(union_corner(), a.at(400, 150));
    // Nothing has changed since the line above, so this frame may use the kept outlines and must
    // give the same corner.
    EXPECT_EQ(union_corner(), a.at(400, 150));
    ASSERT_TRUE(a.app.run("transform.move", ui_test::Object{{"dx", 10}, {"dy", 5}}).has_value());
    // The move shifts both rectangles, so the corner goes from (400, 150) to (410, 155).
    EXPECT_EQ(union_corner(), a.at(410, 155));
    a.app.view_mut()->zoom = 2;
    // The document position is the same, but both sides are now computed at zoom 2; outlines kept
    // from zoom 1 would miss it.
    EXPECT_EQ(union_corner(), a.at(410, 155));
    a.select({first});
    // With the second rectangle out of the selection the corner falls back to the first one's: 200
    // + 10 and 150 + 5.
    EXPECT_EQ(union_corner(), a.at(210, 155));
}

TEST(CanvasSelectionMarks, UnionTakesTheLastColour) {
    MarkedApp a;
    // This is a copy of the layer, so the edits that follow cannot change it or leave it dangling.
    const auto blue_layer = a.app.session.active_doc()->doc->layers->front();
    const auto first = a.rect({100, 100, 200, 150}, 900);
    const auto second = a.rect({300, 100, 400, 150}, blue_layer.id);
    a.select({first, second});
    auto [s, anchor] = a.draw();
    const Rgba last{blue_layer.color[0], blue_layer.color[1], blue_layer.color[2], 255};
    const Shape* union_box = nullptr;
    // Colour and corner together single out the union: the first rectangle's own box shares the
    // corner but is red, and the second's has the colour but starts at x 300.
    for (const Shape& shape : s.shapes)
        if (shape.kind == Shape::Kind::StrokeRect && shape.colour == last && shape.points[0] == a.at(100, 100))
            union_box = &shape;
    ASSERT_NE(union_box, nullptr);
    EXPECT_EQ(union_box->points[1], a.at(400, 150));
}

TEST(CanvasSelectionMarks, PortsAndThreadEnds) {
    MarkedApp a;
    velmora_doc::ids::ItemId frame = 0;
    // 400 letters cannot fit into a frame of 128 × 28 points, so the story is overset.
    a.edit([&](velmora_engine::Document& d) {
        frame = d.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 200, 100}, 900,
                                 std::string(400, 'x'), velmora_doc::story::ParaFormat{})
                    ->first;
    });
    a.select({frame});
    auto [s, anchor] = a.draw();
    // One frame, overset: two port squares, no triangles, a red plus.
    const Rgba red{200, 10, 10, 255};
    EXPECT_EQ(marked_count(s, Shape::Kind::FillPolygon, red), 0U);
    // The plus is two crossing strokes, hence two polylines.
    EXPECT_EQ(marked_count(s, Shape::Kind::Polyline, {230, 20, 20, 255}), 2U);

    // A document a long task made beside the window: the mark waits for the
    // worker's composition and makes none of its own.
    const auto story = std::get<velmora_doc::item::TextFrame>(a.app.session.active_doc()->doc->item(frame)->content).story;
    // The edit makes a new snapshot of the story, so the composition used for the frame above no
    // longer applies.
    a.edit([&](velmora_engine::Document& d) { ASSERT_TRUE(d.story_mut(story)->insert(0, "y")); });
    // The mark is the address of the document snapshot, so it must be taken after the edit; an
    // earlier address would name another snapshot.
    a.app.made_beside = reinterpret_cast<std::uintptr_t>(&*a.app.session.active_doc()->doc);
    EXPECT_EQ(marked_count(a.draw().first, Shape::Kind::Polyline, {230, 20, 20, 255}), 0U);
    // Drawing must have left the cache without a composition for this story. The explicit get
    // below makes one, and the plus returns.
    EXPECT_EQ(a.app.session.cache->composed_for(*a.app.session.active_doc()->doc, story), nullptr);
    (void)a.app.session.cache->get(*a.app.session.active_doc()->doc, story);
    EXPECT_EQ(marked_count(a.draw().first, Shape::Kind::Polyline, {230, 20, 20, 255}), 2U);

    const auto doc = a.app.session.active_doc()->doc;
    // An id that no item has yields no position.
    EXPECT_FALSE(velmora_ui::canvas::port_pos(*doc, a.zavedu(), 12345, true).has_value());
    const auto out = velmora_ui::canvas::port_pos(*doc, a.zavedu(), frame, true);
    ASSERT_TRUE(out.has_value());
    // The out port is centred 10 points left of the frame's right edge, on its bottom edge: 200 -
    // 10 and 100. The result is in canvas coordinates, so the slot's transform applies but the
    // view does not.
    const auto expected = a.zavedu().slots[0].xf.apply({190, 100});
    EXPECT_NEAR(out->x, expected.x, 1e-9);
    EXPECT_NEAR(out->y, expected.y, 1e-9);
}

}  // namespace
