/*
 * Drives the scale, rotate, shear and eyedropper tools with scripted pointer events on small
 * documents built in memory, and compares the actions they return, as JSON, with the expected
 * ones. The transform tests send press, drag and release through one tool object, since the drag
 * is measured from the press, and read the factors or angle out of the drag's preview. Overlays
 * are read while the gesture is still open. The eyedropper tests need a single press each, so
 * every check gets a new tool. Helpers build the documents and contexts, and tests copy a document
 * before changing it when the earlier one is still needed.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/tests/helpers.hpp"
#include "tools/xform.hpp"

namespace tools_test {
namespace {

using velmora_tools::xform::EyedropperTool;
using velmora_tools::xform::XformTool;

// Item 7 is the box (100, 100)–(200, 200), centred on (150, 150); item 2 is
// turned to 30 degrees.
Document xform_document() {
    Document doc = document_of({spread_of({page_at(0, PageSide::Right)})});
    add_item(doc, 0, rect_item(7, {100, 100, 200, 200}));
    Item turned = rect_item(2, {0, 0, 50, 20});
    const double r = 30 * std::numbers::pi / 180;
    EXPECT_TRUE(turned.set_xf(Affine::from_coeffs(std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 400, 500)));
    add_item(doc, 0, std::move(turned));
    return doc;
}

// Smart guides start switched off so that pointer positions reach the factors without being pulled
// to other items. Tests about snapping switch them on again. Item 7 is selected unless the caller
// passes another list.
velmora_tools::ToolContext xform_context(const Document& doc, std::vector<velmora_doc::ids::ItemId> sel = {7}) {
    auto cx = context_of(doc);
    cx.smart_guides = false;
    cx.selection.items = std::move(sel);
    return cx;
}

// `runs` holds one array of actions per step, so this reads the first action of the second step.
// It fits runs whose steps begin with a press and then a drag, and whose drag action has the key
// in its params.
double param(const Value& runs, const char* key) {
    return runs.as_array()[1].as_array()[0].as_object().find("params")->as_object().find(key)->as_f64();
}

TEST(XformTool, ScaleFactorsFromPressToPointer) {
    const Document doc = xform_document();
    const auto cx = xform_context(doc);
    struct Case {
        Point press;
        Point to;
        tooling::Mods mods;
        double sx, sy;
    };
    // Each factor is the pointer's distance from the centre (150, 150) over the press's distance
    // on that axis. Pressed at x 250 and dragged to 300, that is 150 / 100 = 1.5; dragged to 0 it
    // is -150 / 100 = -1.5. In the last case the pointer is 1 point off the centre, and 1 / 1e-6
    // gives 1e6.
    const Case cases[] = {
        {{250, 250}, {300, 250}, {}, 1.5, 1},
        // Across the centre: negative, unless Shift.
        {{250, 250}, {0, 250}, {}, -1.5, 1},
        {{250, 250}, {0, 250}, {.shift = true}, 1.5, 1.5},
        // On the centre's vertical line the divisor is 1e-6.
        {{150, 250}, {151, 250}, {}, 1e6, 1},
    };
    for (const Case& c : cases) {
        XformTool tool("scale");
        const Value runs = run_steps(tool, cx, {down(c.press), drag(c.to, c.mods), up(c.to)});
        EXPECT_EQ(runs.as_array()[0], json(R"([{"begin": "Scale"}])"));
        // The factor reaches 1e6 here, where neighbouring doubles lie about 1e-10 apart, so sx
        // gets a wider tolerance than sy.
        EXPECT_NEAR(param(runs, "sx"), c.sx, 1e-6) << c.to.x;
        EXPECT_NEAR(param(runs, "sy"), c.sy, 1e-9) << c.to.x;
        EXPECT_EQ(runs.as_array()[2], json(R"(["commit"])"));
    }
    // Nothing selected: nothing, and the release sends nothing either.
    XformTool idle("scale");
    EXPECT_EQ(run_steps(idle, xform_context(doc, {}), {down({250, 250}), drag({300, 250}), up({300, 250})}),
              json("[[], [], []]"));
}

TEST(XformTool, RotateSnapsShiftAndShearLever) {
    const Document doc = xform_document();
    auto cx = xform_context(doc);
    cx.smart_guides = true;  // angles snap as smart guides
    // Turned 29 degrees counter-clockwise on the screen: locks to item 2's 30.
    const double t = -29 * std::numbers::pi / 180;
    XformTool rotate("rotate");
    // The press lies 100 points right of the centre, at angle 0, so the pointer's own angle is the
    // whole turn. Canvas y grows downwards, which is why a negative angle in the sine and cosine
    // reads as a positive turn.
    const Value runs = run_steps(rotate, cx, {down({250, 150}), drag({150 + 100 * std::cos(t), 150 + 100 * std::sin(t)})});
    EXPECT_EQ(runs.as_array()[0], json(R"([{"begin": "Rotate"}])"));
    EXPECT_NEAR(param(runs, "angle"), 30, 1e-9);
    // There is no release in the steps, so the gesture is still open and its label can be read. It
    // shows the snapped 30, not the 29 degrees of the pointer.
    const auto overlays = rotate.overlays(cx);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(std::get<tooling::overlay::Label>(overlays[0]).text, "30");
    // Shift: whole multiples of 45.
    XformTool shifted("rotate");
    // 50 degrees is 5 away from 45 and 40 away from 90, so Shift rounds it down.
    const double u = -50 * std::numbers::pi / 180;
    const Value sr = run_steps(shifted, cx, {down({250, 150}), drag({150 + 100 * std::cos(u), 150 + 100 * std::sin(u)}, {.shift = true})});
    EXPECT_NEAR(param(sr, "angle"), 45, 1e-9);

    // Pressed 5 points below the centre, the lever is 20 points: 20 across is 45 degrees.
    XformTool shear("shear");
    // The angle comes from travel over lever, 20 / 20. With the real distance of 5 as the lever,
    // the same drag would give about 76 degrees.
    const Value sh = run_steps(shear, cx, {down({150, 155}), drag({170, 155})});
    EXPECT_NEAR(param(sh, "angle"), 45, 1e-9);
}

TEST(XformTool, ScaleSnapsToAnotherFramesWidth) {
    Document doc = xform_document();
    add_item(doc, 0, rect_item(3, {300, 400, 450, 450}));  // 150 wide
    auto cx = xform_context(doc);
    cx.smart_guides = true;
    XformTool tool("scale");
    // 151 wide before snapping: pulled to 150, with its dimension line.
    const Value runs = run_steps(tool, cx, {down({250, 250}), drag({301, 250})});
    EXPECT_NEAR(param(runs, "sx"), 1.5, 1e-9);
    EXPECT_NEAR(param(runs, "sy"), 1, 1e-9);
    const auto overlays = tool.overlays(cx);
    // Either kind of overlay passes, so the check does not fix which one the tool draws.
    EXPECT_TRUE(std::ranges::any_of(overlays, [](const tooling::Overlay& o) {
        return std::holds_alternative<tooling::overlay::Dimension>(o) ||
               std::holds_alternative<tooling::overlay::Guide>(o);
    }));
}

TEST(XformTool, SelectionSpreadBounds) {
    Document doc = xform_document();
    Item group = Item::make(9, 1, velmora_doc::item::Shape::Group, {}).value();
    // Item 8 exists just as a child of group 9, so the bounds of the group have to come from it.
    ASSERT_TRUE(group.set_group({base::Shared<Item>(rect_item(8, {300, 100, 400, 200}))}));
    add_item(doc, 0, std::move(group));
    const auto both = velmora_tools::xform::selection_spread_bounds(doc, {7, 9});
    ASSERT_TRUE(both.has_value());
    // The union of item 7, x 100 to 200, and the group's child, x 300 to 400.
    EXPECT_EQ(both->second, (Rect{100, 100, 400, 200}));
    // Item 8 sits inside the group and not directly on the spread. Naming it leaves the selection
    // without bounds, rather than with those of item 7.
    EXPECT_FALSE(velmora_tools::xform::selection_spread_bounds(doc, {7, 8}).has_value());
    EXPECT_FALSE(velmora_tools::xform::selection_spread_bounds(doc, {}).has_value());
}

}  // namespace
}  // namespace tools_test

namespace tools_test {
namespace {

// A placed PNG 20 (image, frame (100, 100)–(300, 300)), a placed SVG 21
// ((400, 100)–(500, 200)), and the frame 22 to receive ((100, 400)–(150, 450)).
Document eyedropper_document() {
    Document doc = document_of({spread_of({page_at(0, PageSide::Right)})});
    // The layer list is copied out, extended and put back as a new shared vector. The hidden-layer
    // check below moves an item onto this second layer.
    auto layers = *doc.layers;
    layers.push_back(velmora_doc::Layer{.id = 2, .name = "Layer 2"});
    doc.layers = velmora_doc::SharedVec<velmora_doc::Layer>(std::move(layers));
    doc.assets.insert_or_assign(1, base::Shared<velmora_doc::Asset>(velmora_doc::Asset{.id = 1, .name = "a.png", .mime = "image/png"}));
    doc.assets.insert_or_assign(2, base::Shared<velmora_doc::Asset>(velmora_doc::Asset{.id = 2, .name = "b.svg", .mime = "image/svg+xml"}));
    // The graphic is as large as its frame, so a point inside the frame is also over the graphic.
    const auto placed = [](velmora_doc::ids::ItemId id, const Rect& r, velmora_doc::ids::AssetId asset) {
        Item item = rect_item(id, r);
        velmora_doc::item::Graphic graphic;
        graphic.asset = asset;
        graphic.size = {r.width(), r.height()};
        item.content = graphic;
        return item;
    };
    add_item(doc, 0, placed(20, {100, 100, 300, 300}, 1));
    add_item(doc, 0, placed(21, {400, 100, 500, 200}, 2));
    add_item(doc, 0, rect_item(22, {100, 400, 150, 450}));
    return doc;
}

velmora_tools::ToolContext eyedropper_context(const Document& doc, std::vector<velmora_doc::ids::ItemId> sel) {
    auto cx = context_of(doc);
    cx.selection.items = std::move(sel);
    return cx;
}

// `stroke` sets which of fill and stroke is active in the context; the press is the sole event
// sent.
Value dropped(const Document& doc, std::vector<velmora_doc::ids::ItemId> sel, Point at, bool stroke = false) {
    auto cx = eyedropper_context(doc, std::move(sel));
    cx.stroke_active = stroke;
    EyedropperTool tool;
    return actions_json(tool.pointer(cx, {.pos = at, .phase = tooling::Phase::Down}));
}

TEST(Eyedropper, SamplesImagesAndCopiesAttributes) {
    const Document doc = eyedropper_document();
    const char* sample = R"([{"execute": "color.sample", "params": {"at": [150.0, 150.0], "spread": {"kind": "doc", "index": 0}}}])";
    EXPECT_EQ(dropped(doc, {22}, {150, 150}), json(sample));
    // With the stroke active the command names its target; for the fill the key is left out.
    EXPECT_EQ(dropped(doc, {22}, {150, 150}, true),
              json(R"([{"execute": "color.sample", "params": {"at": [150.0, 150.0], "spread": {"kind": "doc", "index": 0}, "target": "stroke"}}])"));
    // A vector graphic is not sampled: its frame's attributes are copied.
    EXPECT_EQ(dropped(doc, {22}, {450, 150}), json(R"([{"execute": "object.matchAttributes", "params": {"from": 21}}])"));
    // Nothing selected: the click selects.
    EXPECT_EQ(dropped(doc, {}, {150, 150}), json(R"([{"execute": "selection.set", "params": {"ids": [20]}}])"));
    // No item lies at (700, 700), so there is nothing to select and no action follows.
    EXPECT_EQ(dropped(doc, {}, {700, 700}), json("[]"));

    // An unfilled frame on top does not block; a filled one does.
    Document covered = doc;
    Item unfilled = rect_item(23, {140, 140, 160, 160});
    add_item(covered, 0, std::move(unfilled));
    EXPECT_EQ(dropped(covered, {22}, {150, 150}), json(sample));
    Item filled = rect_item(24, {140, 140, 160, 160});
    filled.fill = velmora_doc::item::Fill::from_swatch("Black");
    // Added after item 23, so the filled frame is topmost at (150, 150).
    add_item(covered, 0, std::move(filled));
    EXPECT_EQ(dropped(covered, {22}, {150, 150}), json(R"([{"execute": "object.matchAttributes", "params": {"from": 24}}])"));
    // ...unless its layer is hidden.
    Document hidden = covered;
    // `back()` must be item 24, the last one added. The layer is given by id here, while the
    // visibility below is reached by index.
    hidden.spreads.update(0, [](base::Shared<Spread>& s) { s.make_mut().items.back().make_mut().layer = 2; });
    auto layers = *hidden.layers;
    layers[1].visible = false;
    hidden.layers = velmora_doc::SharedVec<velmora_doc::Layer>(std::move(layers));
    // The press passes the hidden frame 24 and the unfilled 23, and samples image 20 again.
    EXPECT_EQ(dropped(hidden, {22}, {150, 150}), json(sample));
}

}  // namespace
}  // namespace tools_test
