#include <gtest/gtest.h>

#include "doc/item/item.hpp"
#include "geom/shapes.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

using testing::box_item;
using testing::ItemScene;
using testing::Px;
using velmora_doc::item::Item;
using velmora_doc::item::StrokeAlign;
using velmora_doc::item::StrokeType;

Item line_item(velmora_geom::Point a, velmora_geom::Point b) {
    return Item::make(1, 1, velmora_doc::item::Shape::GraphicLine, velmora_geom::shapes::line(a, b)).value();
}

TEST(StrokeDrawing, NoneDrawsNothingAtAll) {
    ItemScene scene;
    Item line = line_item({0, 5}, {20, 5});
    line.stroke = testing::stroke_of("[None]", 2);
    line.stroke.make_mut().type = StrokeType::dashed({3, 3});
    line.stroke.make_mut().gap_swatch = "Red";
    line.stroke.make_mut().start = velmora_doc::item::Arrowhead::Triangle;
    const raster::RenderContext ctx = scene.record({line}, 20, 10);
    EXPECT_TRUE(ctx.display_list().ops.empty());
}

// An inside stroke of weight 4 covers 4 points inside the edge and nothing
// outside; an outside one the opposite; on an open path both are centred.
TEST(StrokeDrawing, AlignmentOnClosedAndOpenOutlines) {
    struct Case {
        const char* what;
        StrokeAlign align;
        bool open;
        std::vector<std::pair<std::uint32_t, bool>> probes;  // x of a pixel on row 20, covered
    };
    // The rectangle's left edge lies at x = 10; pixels are one point wide.
    const Case cases[] = {
        {"inside", StrokeAlign::Inside, false, {{7, false}, {9, false}, {10, true}, {13, true}, {14, false}}},
        {"outside", StrokeAlign::Outside, false, {{5, false}, {6, true}, {9, true}, {10, false}, {12, false}}},
        {"centre", StrokeAlign::Center, false, {{7, false}, {8, true}, {11, true}, {12, false}}},
        {"inside, open", StrokeAlign::Inside, true, {{7, false}, {8, true}, {11, true}, {12, false}}},
        {"outside, open", StrokeAlign::Outside, true, {{7, false}, {8, true}, {11, true}, {12, false}}},
    };
    for (const Case& c : cases) {
        ItemScene scene;
        Item item = box_item(1, {10, 10, 30, 30});
        item.stroke = testing::stroke_of("Blue", 4);
        item.stroke.make_mut().align = c.align;
        if (c.open) {  // anchors from the top-right round to the top-left: the left side stays
            std::rotate(item.path.subpaths[0].anchors.begin(), item.path.subpaths[0].anchors.begin() + 1,
                        item.path.subpaths[0].anchors.end());
            item.path.subpaths[0].closed = false;
        }
        const testing::Bitmap out = scene.draw({item}, 40, 40);
        for (const auto& [x, covered] : c.probes) {
            EXPECT_EQ(out.at(x, 20).a, covered ? 255 : 0) << c.what << " at x = " << x;
        }
    }
}

// A dotted stroke of weight 2 is round dots 4 points apart, centre to
// centre, whatever cap is chosen; a stroke style naming it draws the same.
TEST(StrokeDrawing, DottedStrokesAreRoundDotsTwoWeightsApart) {
    for (bool through_style : {false, true}) {
        ItemScene scene;
        scene.stroke_styles.push_back({"Dots", StrokeType{StrokeType::Dotted{}}});
        Item line = line_item({2, 5}, {40, 5});
        line.stroke = testing::stroke_of("Blue", 2);
        line.stroke.make_mut().type = through_style ? StrokeType::style("Dots") : StrokeType{StrokeType::Dotted{}};
        line.stroke.make_mut().cap = velmora_doc::item::Cap::Butt;
        const testing::Bitmap out = scene.draw({line}, 168, 40, 4.0);  // 4 pixels a point
        for (double centre = 2; centre <= 38; centre += 4) {
            const auto x = static_cast<std::uint32_t>(centre * 4);
            EXPECT_EQ(out.at(x, 20).a, 255) << "dot at " << centre;
            EXPECT_GT(out.at(x, 20 + 2).a, 200) << "round: half a radius below";
            EXPECT_EQ(out.at(x + 7, 20).a, 0) << "gap after " << centre;
            EXPECT_EQ(out.at(x + 3, 20 + 3).a, 0) << "round, not square, at " << centre;
        }
    }
}

TEST(StrokeDrawing, GapColourBetweenDashesButNotUnderSolidOrAlignedStrokes) {
    struct Case {
        const char* what;
        StrokeType type;
        StrokeAlign align;
        Px in_gap;
    };
    const Case cases[] = {
        {"dashed", StrokeType::dashed({4, 4}), StrokeAlign::Center, {255, 0, 0, 255}},
        {"solid", StrokeType{}, StrokeAlign::Center, {0, 0, 255, 255}},
        {"dashed inside", StrokeType::dashed({4, 4}), StrokeAlign::Inside, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ItemScene scene;
        Item item = box_item(1, {0, 0, 40, 40});
        item.stroke = testing::stroke_of("Blue", 4);
        item.stroke.make_mut().type = c.type;
        item.stroke.make_mut().align = c.align;
        item.stroke.make_mut().gap_swatch = "Red";
        const testing::Bitmap out = scene.draw({item}, 40, 40);
        // Along the top side from its start: a dash over x 0..4, a gap over 4..8.
        EXPECT_EQ(out.at(6, 1), c.in_gap) << c.what;
        EXPECT_EQ(out.at(2, 1), (Px{0, 0, 255, 255})) << c.what << ": a dash";
    }
}

TEST(StrokeDrawing, GradientStrokesAndShapedTypes) {
    ItemScene scene;
    velmora_color::gradient::Gradient ramp;
    ramp.stops = {{0.0f, velmora_color::Color::rgb(1, 0, 0)}, {1.0f, velmora_color::Color::rgb(0, 0, 1)}};
    scene.swatches.push_back({"Ramp", {velmora_color::swatch::SwatchValue::Gradient{ramp}}});
    Item item = box_item(1, {2, 2, 98, 38});
    item.stroke = testing::stroke_of("Ramp", 4);
    const testing::Bitmap out = scene.draw({item}, 100, 40);
    EXPECT_GT(out.at(2, 20).r, 240) << "left side red";
    EXPECT_GT(out.at(97, 20).b, 240) << "right side blue";
    EXPECT_TRUE(testing::near(out.at(50, 2), {128, 0, 127, 255}, 3)) << out.at(50, 2);

    // A wavy stroke ignores the alignment: its outline is filled as given.
    Item wavy = box_item(1, {10, 10, 90, 30});
    wavy.stroke = testing::stroke_of("Blue", 3);
    wavy.stroke.make_mut().type = StrokeType{StrokeType::Wavy{}};
    const testing::Bitmap centred = scene.draw({wavy}, 100, 40);
    wavy.stroke.make_mut().align = StrokeAlign::Inside;
    EXPECT_EQ(scene.draw({wavy}, 100, 40).pixels, centred.pixels);
}

TEST(StrokeDrawing, ArrowheadsOnlyOnOpenPaths) {
    for (bool open : {true, false}) {
        ItemScene scene;
        Item item = box_item(1, {10, 10, 30, 30});
        if (open) item.path.subpaths[0].closed = false;
        item.stroke = testing::stroke_of("Blue", 2);
        item.stroke.make_mut().end = velmora_doc::item::Arrowhead::TriangleWide;
        const raster::RenderContext ctx = scene.record({item}, 40, 40);
        EXPECT_EQ(testing::count_ops(ctx, raster::OpKind::Fill), open ? 1u : 0u) << "the filled head";
        // The path ends at (10, 30) coming down from the right: shortened, the
        // line stops short of the head's tip.
        const auto& path = ctx.display_list().paths[ctx.display_list().ops[0].path];
        const velmora_geom::Point* end = path.elements().back().end_point();
        if (open) {
            ASSERT_NE(end, nullptr);
            EXPECT_GT(velmora_geom::distance(*end, {10, 30}), 1.0);
        } else {
            EXPECT_EQ(path.elements().back().kind, velmora_geom::PathEl::Kind::ClosePath);
        }
    }
}

// With the overprint preview a gap of "[Black]" at full tint, in a document
// that overprints black, is drawn in a multiply layer; at 0.99 it is not.
TEST(StrokeDrawing, OverprintingGapColour) {
    for (float tint : {1.0f, 0.99f}) {
        ItemScene scene;
        scene.options.overprint_preview = true;
        Item item = box_item(1, {0, 0, 40, 40}, "Grey");
        item.stroke = testing::stroke_of("Blue", 4);
        item.stroke.make_mut().type = StrokeType::dashed({4, 4});
        item.stroke.make_mut().gap_swatch = "[Black]";
        item.stroke.make_mut().gap_tint = tint;
        const raster::RenderContext ctx = scene.record({item}, 40, 40);
        EXPECT_EQ(testing::count_layers(ctx, raster::BlendMode::Multiply), tint == 1.0f ? 1u : 0u) << tint;
    }
}

}  // namespace
}  // namespace velmora_render
