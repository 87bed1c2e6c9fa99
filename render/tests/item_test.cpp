/*
 * Sends small hand-built items through an `ItemScene` and checks either the operations it records
 * or the pixels it draws. `record` serves the cases about layers and culling, where the count of
 * pushes or of drawn items is the result. `draw` serves those about shape, visibility and colour,
 * which are read at a few probe pixels. Options have to be set on the scene before either call,
 * and each table case takes a fresh scene so that no option or count carries over from the one
 * before.
 */
#include <gtest/gtest.h>

#include "doc/item/item.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

using testing::box_item;
using testing::ItemScene;
using testing::Px;
using velmora_doc::item::Item;

// An opacity of 0.999 still goes without a layer, while 0.998 gets one: in 8 bits 255 × 0.999 =
// 254.7 rounds to 255, but 255 × 0.998 = 254.49 rounds to 254. A blend mode other than Normal
// needs its layer even at full opacity, as the Screen case shows.
TEST(ItemDrawing, OpacityLayerOnlyBelowTheOpaqueThreshold) {
    struct Case {
        float opacity;
        velmora_color::blend::BlendMode blend;
        std::size_t layers;
    };
    const Case cases[] = {
        {1.0f, velmora_color::blend::BlendMode::Normal, 0},   {0.9995f, velmora_color::blend::BlendMode::Normal, 0},
        {0.999f, velmora_color::blend::BlendMode::Normal, 0}, {0.998f, velmora_color::blend::BlendMode::Normal, 1},
        {1.0f, velmora_color::blend::BlendMode::Screen, 1},
    };
    for (const Case& c : cases) {
        ItemScene scene;
        Item item = box_item(1, {1, 1, 9, 9}, "Red");
        item.opacity = c.opacity;
        item.blend = c.blend;
        const raster::RenderContext ctx = scene.record({item}, 10, 10);
        EXPECT_EQ(testing::count_ops(ctx, raster::OpKind::Push), c.layers) << c.opacity;
    }
}

TEST(ItemDrawing, LeftOutItems) {
    struct Case {
        const char* what;
        bool hidden;
        bool nonprinting;
        bool printing;
        bool skipped;
        bool drawn;
    };
    // `nonprinting` alone leaves an item visible; it takes `printing` as well to drop it. `hidden`
    // and an entry in `skip_items` each drop the item with `printing` off.
    const Case cases[] = {
        {"plain", false, false, false, false, true},
        {"hidden", true, false, false, false, false},
        {"nonprinting on screen", false, true, false, false, true},
        {"nonprinting in the printing view", false, true, true, false, false},
        {"skipped", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        ItemScene scene;
        Item item = box_item(7, {0, 0, 4, 4}, "Blue");
        item.hidden = c.hidden;
        item.nonprinting = c.nonprinting;
        scene.options.printing = c.printing;
        if (c.skipped) scene.options.skip_items = {3, 7};
        const testing::Bitmap out = scene.draw({item}, 4, 4);
        EXPECT_EQ(out.at(2, 2).a, c.drawn ? 255 : 0) << c.what;
    }
}

// Items are culled against the visible part of the spread with a margin for
// their stroke (its weight + 2, even for "[None]"), arrowheads, and the
// overhang of text frames (a quarter of the larger side, plus 36).
TEST(ItemDrawing, CullingMargins) {
    struct Case {
        const char* what;
        double right_edge;  // the item's right edge; the visible area starts at x = 0
        bool text_frame;
        double weight;
        bool arrow;
        bool drawn;
    };
    // The margins are tested close to their limits. Weight 4 gives 4 + 2 = 6, so an edge at -5.9
    // still reaches 0.1 into view; an arrowhead at weight 1 gives 5.5 + 2 = 7.5 against -7.4. The
    // text frame is 100 a side, so its overhang alone is 25 + 36 = 61, too little for the case at
    // 63, which needs the stroke margin on top even at weight 0.
    const Case cases[] = {
        {"3 pt outside, no stroke", -3, false, 0, false, false},
        {"1 pt outside, no stroke", -1, false, 0, false, true},
        {"weight 4 reaches 6 pt", -5.9, false, 4, false, true},
        {"an arrowhead reaches 5.5 weights", -7.4, false, 1, true, true},
        {"text frame 40 pt outside", -40, true, 0, false, true},
        {"text frame 63 pt outside", -63, true, 0, false, true},
        {"text frame 65 pt outside", -65, true, 0, false, false},
    };
    for (const Case& c : cases) {
        ItemScene scene;
        Item item = box_item(1, {c.right_edge - 100, 0, c.right_edge, 100}, "Red");
        item.stroke.make_mut().weight = c.weight;
        if (c.arrow) {
            item.stroke.make_mut().end = velmora_doc::item::Arrowhead::Triangle;
            // A closed outline has no end for an arrowhead to sit on, so the path is opened too.
            item.path.subpaths[0].closed = false;
        }
        if (c.text_frame) item.content = velmora_doc::item::TextFrame{};
        (void)scene.record({item}, 10, 10);
        // An item kept by its margin can lie wholly outside the view and leave no pixel, so the
        // count tells the cases apart where a bitmap could not.
        EXPECT_EQ(scene.renderer.items_drawn, c.drawn ? 1u : 0u) << c.what;
    }
}

TEST(ItemDrawing, OpenOutlinesAreStrokedButNotFilled) {
    ItemScene scene;
    Item item = box_item(1, {2, 2, 18, 18}, "Red");
    item.stroke = testing::stroke_of("Blue", 2);
    item.path.subpaths[0].closed = false;  // the left side is missing
    // The stroke is centred on the outline, so the top side covers y 1 to 3 and fills pixel row 2.
    // A closing side would cover x 1 to 3 in the same way, which is why (2, 10) has to be empty.
    const testing::Bitmap out = scene.draw({item}, 20, 20);
    EXPECT_EQ(out.at(10, 10).a, 0) << "no fill";
    EXPECT_EQ(out.at(10, 2), (Px{0, 0, 255, 255})) << "top side stroked";
    EXPECT_EQ(out.at(2, 10).a, 0) << "no closing side";
}

TEST(ItemDrawing, CornerEffectsShapeTheOutline) {
    ItemScene scene;
    Item item = box_item(1, {0, 0, 40, 40}, "Red");
    item.corners.corners.fill({velmora_geom::corners::CornerShape::rounded, 10});
    // The corner's arc has its centre at (10, 10). Pixel (0, 0) lies about 13.4 from it, outside
    // the radius of 10, and pixel (5, 5) about 6.4, inside. A corner hollowed inwards would cut
    // (5, 5) away as well.
    const testing::Bitmap out = scene.draw({item}, 40, 40);
    EXPECT_EQ(out.at(0, 0).a, 0);
    EXPECT_EQ(out.at(20, 0).a, 255);
    EXPECT_EQ(out.at(5, 5).a, 255);
}

// The upper member of a knockout group clears the lower one where they
// overlap, so a half-transparent upper member does not show the lower one.
TEST(GroupDrawing, KnockoutIsolateAndStates) {
    struct Case {
        const char* what;
        bool knockout;
        Px overlap;
    };
    // Pixels are premultiplied. Blue at 0.5 gives 128 in both blue and alpha, and with knockout
    // nothing else is left. Without it the red below keeps about 255 × 0.5 = 127, and the alpha is
    // full again.
    const Case cases[] = {
        {"knockout", true, {0, 0, 128, 128}},
        {"no knockout", false, {127, 0, 128, 255}},
    };
    for (const Case& c : cases) {
        ItemScene scene;
        Item lower = box_item(2, {0, 0, 20, 10}, "Red");
        // The members overlap from x 10 to 20: pixel 15 probes both, pixel 5 the lower one alone,
        // which knockout must leave opaque red.
        Item upper = box_item(3, {10, 0, 30, 10}, "Blue");
        upper.opacity = 0.5f;
        Item group = testing::group_item(1, {lower, upper});
        group.knockout = c.knockout;
        const testing::Bitmap out = scene.draw({group}, 30, 10);
        EXPECT_TRUE(testing::near(out.at(15, 5), c.overlap, 1)) << c.what << ": " << out.at(15, 5);
        EXPECT_EQ(out.at(5, 5), (Px{255, 0, 0, 255})) << c.what;
    }

    // A group with states shows the member at its active state only.
    for (std::uint64_t state : {0u, 1u, 2u}) {
        ItemScene scene;
        Item group = testing::group_item(1, {box_item(2, {0, 0, 10, 10}, "Red"), box_item(3, {10, 0, 20, 10}, "Blue")});
        // States pair with members by index. State 2 is past the last member, and then neither is
        // shown; there is no falling back to the first.
        group.states = {"one", "two"};
        group.active_state = state;
        const testing::Bitmap out = scene.draw({group}, 20, 10);
        EXPECT_EQ(out.at(5, 5).a, state == 0 ? 255 : 0) << state;
        EXPECT_EQ(out.at(15, 5).a, state == 1 ? 255 : 0) << state;
    }

    // Isolation pushes a layer without changing an opaque group's look.
    ItemScene scene;
    Item group = testing::group_item(1, {box_item(2, {0, 0, 10, 10}, "Red")});
    group.isolate = true;
    EXPECT_EQ(testing::count_ops(scene.record({group}, 10, 10), raster::OpKind::Push), 1u);
    EXPECT_EQ(scene.renderer.items_drawn, 1u) << "members are counted, groups are not";
}

// A frame holding a group (its own shape not a group) clips its members to
// its outline and shows them all, states or not.
TEST(ItemDrawing, FramesClipTheGroupsTheyHold) {
    ItemScene scene;
    Item frame = box_item(1, {0, 0, 10, 10});
    const Item inner = testing::group_item(2, {box_item(3, {0, 0, 20, 10}, "Red")});
    // Only the content is taken over: the frame keeps its own 10 wide outline while the member
    // inside is 20 wide, so pixel (15, 5) is empty only if the clip works. The active state of 5
    // matches no member and must not hide the red one.
    frame.content = inner.content;
    frame.states = {"only"};
    frame.active_state = 5;
    const testing::Bitmap out = scene.draw({frame}, 20, 10);
    EXPECT_EQ(out.at(5, 5), (Px{255, 0, 0, 255}));
    EXPECT_EQ(out.at(15, 5).a, 0);
}

TEST(ItemDrawing, FormFieldPlaceholders) {
    ItemScene scene;
    Item off = box_item(1, {0, 0, 40, 40});
    off.form_field = velmora_doc::item::FormField{velmora_doc::item::FieldKind::CheckBox};
    off.form_field->make_mut().value = "Off";
    // The copy may share its field with `off`; `make_mut` gives it one of its own, so `off` keeps
    // the value "Off" for the placeholder check.
    Item yes = off;
    yes.form_field->make_mut().value = "Yes";
    yes.xf = velmora_geom::Affine::translate({40, 0});
    // For a box of 40 the point is (16.8, 28.8), so pixel (16, 28); the checked copy stands 40
    // further right.
    const testing::Bitmap out = scene.draw({off, yes}, 80, 40);
    // The mark's middle point (0.42, 0.72) of the box.
    EXPECT_TRUE(testing::near(out.at(16, 28), {13, 22, 40, 40}, 1)) << "placeholder only: " << out.at(16, 28);
    EXPECT_EQ(out.at(40 + 16, 28), (Px{0, 0, 0, 255})) << "checked";
    scene.options.printing = true;
    // Printing leaves out the whole field, the check mark as well as the placeholder tint.
    const testing::Bitmap printed = scene.draw({yes}, 80, 40);
    EXPECT_EQ(printed.at(56, 28).a, 0);
}

// With the overprint preview, an overprinting fill or stroke, or "[Black]"
// at full tint in a document that overprints black, is drawn in a multiply
// layer.
TEST(ItemDrawing, OverprintPreviewOfFillsAndStrokes) {
    struct Case {
        const char* what;
        std::string swatch;
        float tint;
        bool overprint;
        bool document_overprints_black;
        bool preview;
        std::size_t multiply;
    };
    // Black multiplies only when the document asks for it and the tint is exactly full; another
    // swatch needs its own `overprint`. The last case sets both flags and still gets no layer,
    // since the preview is off.
    const Case cases[] = {
        {"black at full tint", "[Black]", 1.0f, false, true, true, 1},
        {"black at 0.99", "[Black]", 0.99f, false, true, true, 0},
        {"black, document does not overprint", "[Black]", 1.0f, false, false, true, 0},
        {"overprinting red", "Red", 1.0f, true, false, true, 1},
        {"no preview", "Red", 1.0f, true, true, false, 0},
    };
    for (const Case& c : cases) {
        ItemScene scene;
        scene.options.overprint_preview = c.preview;
        scene.overprint_black = c.document_overprints_black;
        Item item = box_item(1, {0, 0, 4, 4}, c.swatch);
        item.fill.make_mut().tint = c.tint;
        item.fill.make_mut().overprint = c.overprint;
        EXPECT_EQ(testing::count_layers(scene.record({item}, 4, 4), raster::BlendMode::Multiply), c.multiply) << c.what;
        // The same rule for the stroke.
        Item stroked = box_item(1, {0, 0, 4, 4});
        // The box names no fill swatch here, so the one multiply layer expected has to come from
        // the stroke.
        stroked.stroke = testing::stroke_of(c.swatch, 1);
        stroked.stroke.make_mut().tint = c.tint;
        stroked.stroke.make_mut().overprint = c.overprint;
        EXPECT_EQ(testing::count_layers(scene.record({stroked}, 4, 4), raster::BlendMode::Multiply), c.multiply)
            << c.what << " (stroke)";
    }
}

}  // namespace
}  // namespace velmora_render
