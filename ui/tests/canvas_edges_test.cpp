// Frame edges and item overlays: which items get an edge and in which
// colour, the empty graphics frame's cross, parent-item dashes, tagged frames,
// the flattener preview, and the placement of items and outlines.
#include <algorithm>
#include <iterator>
#include <set>

#include "geom/shapes.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Rect;
using velmora_ui::canvas::Rgba;
using velmora_ui::canvas::ScreenPoint;
using velmora_ui::canvas::Sketch;

// A view at zoom 1 with the canvas origin at the screen's top-left corner.
velmora_ui::canvas::Xf edges_xf() {
    // At zoom 1 with both origins at (0, 0), a canvas point and its screen point have the same
    // numbers. That is why the tests below compare screen points with plain item coordinates.
    // Changing the zoom or origin here breaks those expectations.
    velmora_ui::View view;
    view.zoom = 1;
    view.origin = {0, 0};
    return velmora_ui::canvas::Xf::of(view, velmora_ui::WindowRect{0, 0, 800, 600});
}

// The rectangle is given as left, top, right, bottom. It has no stroke, content or object style,
// so each test adds just the property it is about. value() takes success for granted, so pass only
// rectangles that the item accepts.
Item edges_rect(std::uint64_t id, Rect r) {
    return Item::make(id, 1, velmora_doc::item::Shape::Rectangle, velmora_geom::shapes::rectangle(r)).value();
}

// The shapes of one colour.
std::size_t edges_count(const Sketch& s, Rgba colour) {
    // The match covers alpha too, so the same layer colour at 75 and at 80 counts as two colours.
    // Only the sketch's own list is searched, not shapes held inside a kept run.
    return static_cast<std::size_t>(
        std::count_if(s.shapes.begin(), s.shapes.end(), [&](const auto& shape) { return shape.colour == colour; }));
}

TEST(CanvasEdges, WhichItemsShowAnEdge) {
    velmora_engine::Document doc = ui_test::document_of({1});
    // Ordinary edges take the layer's colour at 75 percent. The fallback's alpha follows the same
    // share: 255 × 0.75 = 191.25, giving 191.
    const Rgba layer_edge = velmora_ui::canvas::at_opacity(doc.layers->front().color, 75);
    const Rgba fallback{130, 162, 173, 191};
    // A visible stroke already shows where the item is, so this base item expects no edge. The
    // rows that start from it each change one thing that brings the edge back.
    const auto stroked = [] {
        Item it = edges_rect(10, {0, 0, 100, 50});
        it.stroke = velmora_doc::item::Stroke{};  // black, 1 point
        return it;
    };
    // Each row builds its item when the loop reaches it, so rows share no state. Where no edge is
    // expected, the colour is only a filler.
    const struct {
        const char* what;
        std::function<Item()> make;
        std::size_t edges;
        Rgba colour;
    } cases[] = {
        {"stroked, no content", stroked, 0, layer_edge},
        {"stroke [None]", [&] { Item it = stroked(); it.stroke.make_mut().swatch = "[None]"; return it; }, 1, layer_edge},
        {"weight 0", [&] { Item it = stroked(); it.stroke.make_mut().weight = 0; return it; }, 1, layer_edge},
        {"stroked text frame",
         [&] { Item it = stroked(); it.content = velmora_doc::item::TextFrame{}; return it; }, 1, layer_edge},
        {"stroked graphic frame",
         [&] { Item it = stroked(); it.content = velmora_doc::item::Graphic{}; return it; }, 1, layer_edge},
        {"hidden", [&] { Item it = edges_rect(10, {0, 0, 100, 50}); it.hidden = true; return it; }, 0, layer_edge},
        {"unknown layer", [&] { Item it = edges_rect(10, {0, 0, 100, 50}); it.layer = 77; return it; }, 1, fallback},
        {"empty graphics frame: outline and X",
         [&] { Item it = edges_rect(10, {0, 0, 100, 50}); it.object_style = "[Basic Graphics Frame]"; return it; }, 3,
         layer_edge},
        {"graphics frame with a graphic: no X",
         [&] {
             // With the same style as the row before but with content set, only the outline is
             // left: 1 shape instead of 3.
             Item it = edges_rect(10, {0, 0, 100, 50});
             it.object_style = "[Basic Graphics Frame]";
             it.content = velmora_doc::item::Graphic{};
             return it;
         },
         1, layer_edge},
    };
    const auto xf = edges_xf();
    for (const auto& c : cases) {
        Sketch sketch;
        velmora_ui::canvas::draw_item_edges(sketch, xf, doc, c.make(), Affine::identity());
        // The total and the count by colour are both needed. Together they show that every shape
        // has the expected colour; the count alone would let an extra shape in another colour
        // pass.
        EXPECT_EQ(sketch.shapes.size(), c.edges) << c.what;
        EXPECT_EQ(edges_count(sketch, c.colour), c.edges) << c.what;
    }
    // The X of an empty frame runs corner to corner.
    Item empty = edges_rect(10, {10, 20, 110, 70});
    empty.object_style = "[Basic Graphics Frame]";
    Sketch sketch;
    velmora_ui::canvas::draw_item_edges(sketch, xf, doc, empty, Affine::identity());
    ASSERT_EQ(sketch.shapes.size(), 3U);
    // The order matters here: shape 0 is the outline, 1 runs from top left to bottom right, and 2
    // from top right to bottom left.
    EXPECT_EQ(sketch.shapes[1].points, (std::vector<ScreenPoint>{{10, 20}, {110, 70}}));
    EXPECT_EQ(sketch.shapes[2].points, (std::vector<ScreenPoint>{{110, 20}, {10, 70}}));

    // A hidden layer hides the edge.
    doc.layers.make_mut().front().visible = false;
    // The group test below gets one outline from the same kind of rectangle on a visible layer, so
    // an empty sketch here comes from the layer being hidden.
    Sketch none;
    velmora_ui::canvas::draw_item_edges(none, xf, doc, edges_rect(10, {0, 0, 1, 1}), Affine::identity());
    EXPECT_TRUE(none.shapes.empty());
}

TEST(CanvasEdges, GroupsOutlineTheirMembersInPlace) {
    const velmora_engine::Document doc = ui_test::document_of({1});
    // The group is made with an empty path, so whatever is drawn must come from its members.
    Item group = Item::make(20, 1, velmora_doc::item::Shape::Group, {}).value();
    ASSERT_TRUE(group.set_group({base::Shared<Item>(edges_rect(21, {0, 0, 10, 10}))}).has_value());
    ASSERT_TRUE(group.set_xf(Affine::translate({100, 50})).has_value());
    Sketch sketch;
    velmora_ui::canvas::draw_item_edges(sketch, edges_xf(), doc, group, Affine::identity());
    // One shape for one member: the group adds no outline of its own. The member's corner (0, 0)
    // lands on (100, 50) through the group's transform.
    ASSERT_EQ(sketch.shapes.size(), 1U);
    EXPECT_EQ(sketch.shapes[0].points.front(), (ScreenPoint{100, 50}));
}

TEST(CanvasEdges, OutlinesOnTheScreen) {
    const auto xf = edges_xf();
    // A closed rectangle (its closing side written out) ends on its first point again.
    auto lines = velmora_ui::canvas::path_screen(edges_rect(1, {0, 0, 10, 20}), xf, Affine::translate({5, 5}));
    ASSERT_EQ(lines.size(), 1U);
    // Five points would walk round four corners and back to the start; the outline has one more.
    // Index 2 is the corner opposite the first: (10, 20) shifted by (5, 5) gives (15, 25).
    EXPECT_EQ(lines[0].size(), 6U);
    EXPECT_EQ(lines[0][2], (ScreenPoint{15, 25}));
    EXPECT_EQ(lines[0].front(), (ScreenPoint{5, 5}));
    EXPECT_EQ(lines[0].back(), lines[0].front());
    // A sub-path of one anchor gives no polyline.
    Item dot = edges_rect(2, {0, 0, 10, 20});
    // The single anchor joins the rectangle's own sub-path, so a count of 1 means the rectangle is
    // kept and the dot dropped.
    dot.path.subpaths.push_back(velmora_geom::path::SubPath{{velmora_geom::path::Anchor::corner({3, 3})}, false});
    EXPECT_EQ(velmora_ui::canvas::path_screen(dot, xf, Affine::identity()).size(), 1U);

    // Items found in no spread have no transform; one on a parent spread not shown, its own.
    velmora_engine::Document doc = ui_test::document_of({1});
    velmora_doc::page::Spread parent;
    parent.id = 500;
    parent.parent = velmora_doc::page::ParentInfo{"A", "Parent", std::nullopt};
    parent.pages.push_back(doc.spreads[0]->pages[0]);
    parent.items.push_back(base::Shared<Item>(edges_rect(501, {0, 0, 1, 1})));
    doc.parents.push_back(base::Shared<velmora_doc::page::Spread>(std::move(parent)));
    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(doc, false);
    EXPECT_FALSE(velmora_ui::canvas::item_canvas_xf(doc, zavedu, 999).has_value());
    // Comparing the optional with a plain transform also requires that it holds a value. Item 501
    // was never moved, so its own transform is the identity.
    EXPECT_EQ(velmora_ui::canvas::item_canvas_xf(doc, zavedu, 501), Affine::identity());
}

TEST(CanvasEdges, ParentItemsTaggedFramesAndTheFlattener) {
    velmora_engine::Document doc = ui_test::document_of({2});
    auto& pages = doc.spread_mut(velmora_doc::edit::SpreadRef::doc(0))->pages;
    // The sides are set before the parent copies these pages below, so the parent's pages carry
    // the same left and right sides.
    pages[0].side = velmora_doc::page::PageSide::Left;
    pages[1].side = velmora_doc::page::PageSide::Right;
    // A two-page parent: one item on each page.
    velmora_doc::page::Spread parent;
    parent.id = 500;
    parent.parent = velmora_doc::page::ParentInfo{"A", "Parent", std::nullopt};
    parent.pages = pages;
    parent.items.push_back(base::Shared<Item>(edges_rect(501, {10, 10, 110, 110})));
    parent.items.push_back(base::Shared<Item>(edges_rect(502, {700, 10, 800, 110})));
    doc.parents.push_back(base::Shared<velmora_doc::page::Spread>(std::move(parent)));
    pages[0].parent = 500;
    pages[1].parent = 500;
    // Page 1 would show item 502 from the parent; listing it as overridden takes it out. This
    // leaves item 501 as the only source of dashes.
    pages[1].overridden = {502};
    Item tagged = edges_rect(30, {0, 0, 50, 50});
    // The stroke keeps the ordinary layer edge away, as in the first row of WhichItemsShowAnEdge.
    // The half opacity and the shadow below are there for the flattener preview.
    tagged.stroke = velmora_doc::item::Stroke{};
    tagged.xml_tag = "Story";
    tagged.opacity = 0.5F;
    tagged.effects.make_mut().drop_shadow.on = true;
    tagged.effects.make_mut().drop_shadow.distance = 7;
    tagged.effects.make_mut().drop_shadow.size = 5;
    doc.spread_mut(velmora_doc::edit::SpreadRef::doc(0))->items.push_back(base::Shared<Item>(tagged));
    doc.xml.make_mut().tags.push_back({"Story", {10, 200, 30}});

    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(doc, false);
    const auto xf = edges_xf();
    velmora_ui::UiState ui;
    ui.tagged_frames = true;
    ui.flattener_preview = true;
    Sketch sketch;
    velmora_ui::canvas::draw_frames(sketch, ui, doc, zavedu, xf);
    // Page 0 (left) shows the first parent page's item, page 1 (right) the
    // second page's, which it overrides: one dashed rectangle, 2 on 2 off.
    const Rgba parent_edge = velmora_ui::canvas::at_opacity(doc.layers->front().color, 80);
    // These pointers lead into the sketch's shape list, so nothing may be added to that sketch
    // while they are in use. The later checks draw into sketches of their own.
    std::vector<const velmora_ui::canvas::Shape*> dashes;
    for (const auto& s : sketch.shapes)
        if (s.colour == parent_edge) dashes.push_back(&s);
    // Each side of item 501 is 100 points long and a dash with its gap takes 4, giving 25 dashes a
    // side and 100 in all. Item 502 is the same size, so drawing it too would double the count.
    EXPECT_EQ(dashes.size(), 4U * 25U);
    ASSERT_FALSE(dashes.empty());
    EXPECT_NEAR(dashes[0]->points[1].x - dashes[0]->points[0].x, 2, 1e-4);
    // The tagged frame: a 2.5-point segment per pair of points in the tag's colour.
    EXPECT_EQ(edges_count(sketch, {10, 200, 30, 255}), 5U);
    // Turning frame edges off silences the parent dashes and the tagged frames too, though their
    // own switch stays on. The flattener box does not depend on it: the preview below still draws
    // with edges off.
    ui.frame_edges = false;
    Sketch off;
    velmora_ui::canvas::draw_frames(off, ui, doc, zavedu, xf);
    EXPECT_TRUE(off.shapes.empty());

    // The flattener box covers the drop shadow: 7 + 5 × 1.6 + 1 = 16 beyond the bounds.
    Sketch flat;
    velmora_ui::canvas::draw_flattener_preview(flat, ui, doc, zavedu, xf);
    ASSERT_EQ(flat.shapes.size(), 1U);
    const auto slot_xf = zavedu.slots[0].xf;
    // The item starts at (0, 0) in its spread, so the box starts at (-16, -16) there. The slot's
    // transform then places that corner on the canvas.
    const auto corner = slot_xf.apply({-16, -16});
    EXPECT_NEAR(flat.shapes[0].points[0].x, corner.x, 1e-3);
    EXPECT_NEAR(flat.shapes[0].points[0].y, corner.y, 1e-3);
    EXPECT_EQ(flat.shapes[0].colour, (Rgba{99, 13, 13, 110}));
    // The tagged item was added last, so back() finds it. The same layout serves again because
    // only opacity and shadow change, not where the pages lie. With both gone, nothing is left to
    // preview.
    doc.spread_mut(velmora_doc::edit::SpreadRef::doc(0))->items.back().make_mut().opacity = 1;
    doc.spread_mut(velmora_doc::edit::SpreadRef::doc(0))->items.back().make_mut().effects.make_mut().drop_shadow.on = false;
    Sketch clear;
    velmora_ui::canvas::draw_flattener_preview(clear, ui, doc, zavedu, xf);
    EXPECT_TRUE(clear.shapes.empty());
}

// The shapes of a sketch with the kept runs of shapes spelled out, as the
// painter meets them.
std::vector<velmora_ui::canvas::Shape> edges_spelled(const std::vector<velmora_ui::canvas::Shape>& shapes) {
    std::vector<velmora_ui::canvas::Shape> out;
    for (const auto& s : shapes) {
        // A run may hold further runs, so the function calls itself until only plain shapes
        // remain. A run without a list adds nothing.
        if (s.kind != velmora_ui::canvas::Shape::Kind::Shapes) {
            out.push_back(s);
        } else if (s.shapes) {
            const auto inner = edges_spelled(*s.shapes);
            // The inner shapes go in where their run stood, which keeps the painting order that
            // edges_alike compares.
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

// Lists of different length are unlike, and coordinates must match exactly, without tolerance. The
// contents of runs are not compared, so spell out a list that may hold runs first.
bool edges_alike(const std::vector<velmora_ui::canvas::Shape>& a, const std::vector<velmora_ui::canvas::Shape>& b) {
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
        return x.kind == y.kind && x.colour == y.colour && x.width == y.width &&
               std::ranges::equal(x.points, y.points, [](ScreenPoint p, ScreenPoint q) { return p.x == q.x && p.y == q.y; });
    });
}

// Edges kept from the frame before draw what edges worked out afresh draw,
// after an edit of one item (only its chunk worked out again), a new view and
// a new layer colour.
TEST(CanvasEdges, KeptEdgesDrawWhatFreshOnesDraw) {
    velmora_engine::Document doc = ui_test::document_of({1});
    for (std::uint64_t k = 0; k < 300; ++k) {
        // The items form a grid of 30 to a row, 8-point squares 12 points apart. For k = 31, the
        // whole-number division gives row 1, column 1, so the corner is at (22, 22).
        const double x = 10.0 + static_cast<double>(k % 30) * 12, y = 10.0 + static_cast<double>(k / 30) * 12;
        Item it = edges_rect(100 + k, {x, y, x + 8, y + 8});
        // This marks 43 of the 300 items as empty graphics frames with three shapes each: 257 + 43
        // × 3 = 386 shapes, so the cache also meets items of several shapes.
        if (k % 7 == 0) it.object_style = "[Basic Graphics Frame]";
        doc.spread_mut(velmora_doc::edit::SpreadRef::doc(0))->items.push_back(base::Shared<Item>(std::move(it)));
    }
    velmora_ui::UiState ui;
    velmora_ui::canvas::EdgeCache cache;
    auto xf = edges_xf();
    // Document, view and cache are captured by reference, so each call sees the edits made since
    // the last one while the cache lives on. The layout is built anew each time.
    const auto both = [&](const char* what) {
        const auto zavedu = velmora_tools::layout::CanvasZavedu::of(doc, false);
        Sketch fresh, kept;
        velmora_ui::canvas::draw_frames(fresh, ui, doc, zavedu, xf);
        velmora_ui::canvas::draw_frames(kept, ui, doc, zavedu, xf, nullptr, &cache);
        EXPECT_GT(fresh.shapes.size(), 300U) << what;
        EXPECT_TRUE(edges_alike(edges_spelled(kept.shapes), fresh.shapes)) << what;
        std::set<const void*> runs;
        // The addresses serve only to tell runs apart and are not followed later, when the sketch
        // is gone. Shapes outside a run share one null entry.
        for (const auto& s : kept.shapes) runs.insert(s.shapes.get());
        return runs;
    };
    const auto first = both("first frame");
    // More than two entries leaves at least two real runs even if one entry is the null one. With
    // a single run, the chunk check below would prove little.
    ASSERT_GT(first.size(), 2U);
    EXPECT_EQ(both("the same again"), first);

    doc.item_mut(150)->xf = Affine::translate({3, 4});
    const auto moved = both("one item moved");
    std::vector<const void*> new_runs;
    // set_difference needs sorted input, which std::set provides. What remains are the runs that
    // the first frame did not have.
    std::ranges::set_difference(moved, first, std::back_inserter(new_runs));
    EXPECT_EQ(new_runs.size(), 1U) << "only the moved item's chunk is worked out again";

    // Every screen point changes with the zoom, so runs kept from the last view would fail the
    // comparison inside the lambda. The returned runs do not matter here or after the colour
    // change.
    xf.zoom = 2;
    (void)both("zoomed");
    doc.layers.make_mut().front().color = {200, 10, 10};
    (void)both("a new layer colour");
}

}  // namespace
