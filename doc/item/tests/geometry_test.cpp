/*
 * Checks how a document item works out its geometry and derived properties: creation and setters,
 * bounds, text area, transparency, the member walk and default detection. Each test builds items
 * with rect_item, group_of or Item::make, sets public fields directly, then compares a query
 * result with hand-computed numbers. Two coordinate spaces recur: bounds and visible_bounds
 * include the item's own transform, while feather_bounds and text_area stay in the item's own
 * space. Several tests run a table of cases and copy a base item per row, so no setting carries
 * over from one row to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "doc/item/item.hpp"
#include "doc/item/tests/helpers.hpp"
#include "geom/shapes.hpp"

namespace {

using namespace velmora_doc::item;
using velmora_doc::item::testing::group_of;
using velmora_doc::item::testing::rect_item;
using velmora_geom::Affine;
using velmora_geom::Rect;

// Compares edge by edge, so a failure names the edge that is off. Used where stroke growth or
// curve extrema bring rounding; exact comparisons elsewhere rest on whole numbers.
void expect_rect_near(const Rect& got, const Rect& want, double tolerance = 1e-9) {
    EXPECT_NEAR(got.x0, want.x0, tolerance);
    EXPECT_NEAR(got.y0, want.y0, tolerance);
    EXPECT_NEAR(got.x1, want.x1, tolerance);
    EXPECT_NEAR(got.y1, want.y1, tolerance);
}

// The swatch matters as much as the weight: with "[None]" a stroke of any weight leaves both the
// visible bounds and the text area as if there were no stroke.
Stroke stroke_of(double weight, StrokeAlign align, std::string swatch = "[Black]") {
    Stroke s;
    s.swatch = std::move(swatch);
    s.weight = weight;
    s.align = align;
    return s;
}

TEST(ItemMake, InitialValuesAndNonFiniteGeometry) {
    const auto outline = velmora_geom::shapes::rectangle({0, 0, 10, 10});
    auto item = Item::make(7, 3, Shape::Oval, outline);
    ASSERT_TRUE(item);
    Item expected;
    expected.id = 7;
    expected.layer = 3;
    expected.shape = Shape::Oval;
    expected.path = outline;
    expected.object_style = "[None]";
    // Compares the whole item, so a field not assigned above must come out of make with its
    // default-constructed value.
    EXPECT_EQ(*item, expected);
    EXPECT_EQ(item->fill, Fill::none());
    EXPECT_EQ(item->stroke, Stroke::none());
    EXPECT_EQ(item->export_options, ExportOptions{});
    EXPECT_TRUE(std::holds_alternative<Unassigned>(item->content));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto bad = velmora_geom::shapes::line({0, 0}, {inf, 0});
    EXPECT_EQ(Item::make(1, 1, Shape::GraphicLine, bad).error().text(),
              "the outline holds a number that is not finite");
    auto handle = outline;
    // Only a control handle is NaN here, while the anchor point stays finite: the check has to
    // look at handles too.
    handle.subpaths[0].anchors[2].out.y = nan;
    EXPECT_FALSE(Item::make(1, 1, Shape::Path, handle));

    // A refused setter must leave the item as it was. The path comparison below would also fail if
    // the NaN had been stored, since NaN never equals itself.
    EXPECT_FALSE(item->set_path(handle));
    EXPECT_EQ(item->path, outline);
    EXPECT_EQ(item->set_xf(Affine::from_coeffs(1, 0, 0, 1, nan, 0)).error().text(),
              "the transform holds a number that is not finite");
    EXPECT_EQ(item->xf, Affine::identity());
    EXPECT_TRUE(item->set_xf(Affine::translate({3, 4})));
    EXPECT_EQ(item->xf, Affine::translate({3, 4}));
}

TEST(ItemBounds, FramesLinesAndStrokes) {
    Item frame = rect_item(1, {0, 0, 100, 50});
    frame.xf = Affine::translate({10, 20});
    Item line = Item::make(2, 1, Shape::GraphicLine, velmora_geom::shapes::line({0, 0}, {100, 0})).value();
    struct Case {
        const Item* item;
        Stroke stroke;
        Rect visible;
    };
    // Arrowheads at either end count: this one sits at the end, the next at the start.
    Stroke arrow_1 = stroke_of(1, StrokeAlign::Center);
    arrow_1.end = Arrowhead::Triangle;
    Stroke arrow_02 = stroke_of(0.2, StrokeAlign::Center);
    arrow_02.start = Arrowhead::Bar;
    // The frame's mapped rectangle is {10, 20, 110, 70}. A weight of 4 grows it by 2 when centred,
    // by 4 outside and by 0 inside; a "[None]" swatch or a weight of 0 or less grows nothing. On
    // the open line an arrowhead of weight 1 reaches 4.5 rather than 0.5. The reach does not
    // shrink in step with the weight: at 0.2 it is still 2.55, not 0.9.
    const Case cases[] = {
        {&frame, stroke_of(4, StrokeAlign::Center), {8, 18, 112, 72}},
        {&frame, stroke_of(4, StrokeAlign::Outside), {6, 16, 114, 74}},
        {&frame, stroke_of(4, StrokeAlign::Inside), {10, 20, 110, 70}},
        {&frame, stroke_of(4, StrokeAlign::Outside, "[None]"), {10, 20, 110, 70}},
        {&frame, stroke_of(0, StrokeAlign::Outside), {10, 20, 110, 70}},
        {&frame, stroke_of(-2, StrokeAlign::Center), {10, 20, 110, 70}},
        // An arrowhead on a closed path adds nothing.
        {&frame, arrow_1, {9.5, 19.5, 110.5, 70.5}},
        {&line, stroke_of(2, StrokeAlign::Center), {-1, -1, 101, 1}},
        {&line, arrow_1, {-4.5, -4.5, 104.5, 4.5}},
        {&line, arrow_02, {-2.55, -2.55, 102.55, 2.55}},
        {&line, stroke_of(1, StrokeAlign::Inside), {0, 0, 100, 0}},
    };
    EXPECT_EQ(frame.bounds(), (Rect{10, 20, 110, 70}));
    EXPECT_EQ(line.bounds(), (Rect{0, 0, 100, 0}));
    for (const Case& c : cases) {
        Item item = *c.item;
        item.stroke = c.stroke;
        expect_rect_near(item.visible_bounds(), c.visible);
    }

    // Curves count by their extrema, not their handles; no anchor gives zeros.
    Item oval = Item::make(3, 1, Shape::Oval, velmora_geom::shapes::ellipse({0, 0, 20, 10})).value();
    expect_rect_near(oval.bounds(), {0, 0, 20, 10});
    Item empty = Item::make(4, 1, Shape::Path, {}).value();
    // The translation must not show up: without anchors the bounds are plain zeros, not {5, 5, 5,
    // 5}.
    empty.xf = Affine::translate({5, 5});
    EXPECT_EQ(empty.bounds(), Rect{});
    empty.stroke = stroke_of(2, StrokeAlign::Center);
    // No sub-path counts as open: an arrowhead may still reach out.
    empty.stroke.make_mut().end = Arrowhead::Simple;
    // 9 is 4.5 times the weight of 2, the same ratio as the arrowhead of weight 1 on the line
    // above; half the weight alone would give 1.
    expect_rect_near(empty.visible_bounds(), Rect{}.inflate(9));
}

TEST(ItemBounds, GroupsUniteTheirMembersMapped) {
    Item empty = group_of(10, {});
    // An empty group ignores its own transform, so the result stays at zero instead of moving to
    // (50, 50).
    empty.xf = Affine::translate({50, 50});
    EXPECT_EQ(empty.bounds(), Rect{});
    EXPECT_EQ(empty.feather_bounds(), Rect{});

    // A rotated group maps its members' rectangles, not their outlines.
    Item circle = Item::make(1, 1, Shape::Oval, velmora_geom::shapes::ellipse({-5, -5, 5, 5})).value();
    Item rotated = group_of(11, {circle});
    rotated.xf = Affine::rotate(std::numbers::pi / 4);
    const Rect r = rotated.bounds();
    // The circle's 10 by 10 rectangle turned by 45 degrees spans 10√2, about 14.14. The circle's
    // own outline would still measure 10.
    EXPECT_NEAR(r.width(), 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.height(), 10 * std::sqrt(2.0), 1e-9);

    // Nested groups: each level maps its members through its own transform.
    Item a = rect_item(1, {0, 0, 10, 10});
    a.xf = Affine::translate({5, 0});
    Item inner = group_of(2, {a});
    inner.xf = Affine::scale(2);
    Item b = rect_item(3, {-1, -1, 0, 0});
    Item outer = group_of(4, {inner, b});
    outer.xf = Affine::translate({100, 100});
    // Member a lies at {5, 0, 15, 10}, and the inner scale makes it {10, 0, 30, 20}. United with b
    // that is {-1, -1, 30, 20}, and the outer move adds 100 to each edge.
    EXPECT_EQ(outer.bounds(), (Rect{99, 99, 130, 120}));
    // An empty nested group counts as (0, 0, 0, 0) mapped.
    Item with_empty = group_of(5, {group_of(6, {}), a});
    // The empty group pulls the left edge from 5 to 0, because its zero rectangle takes part in
    // the union.
    EXPECT_EQ(with_empty.bounds(), (Rect{0, 0, 15, 10}));

    // The group's own path and stroke do not count for its bounds, but its own
    // stroke grows its visible bounds (its members' strokes do not).
    Item stroked = group_of(7, {a});
    stroked.path = velmora_geom::shapes::rectangle({-100, -100, 100, 100});
    stroked.stroke = stroke_of(4, StrokeAlign::Outside);
    EXPECT_EQ(stroked.bounds(), (Rect{5, 0, 15, 10}));
    EXPECT_EQ(stroked.visible_bounds(), (Rect{1, -4, 19, 14}));

    // Shape and content must both say "group"; otherwise the path decides.
    Item shape_only = stroked;
    shape_only.content = Unassigned{};
    EXPECT_EQ(shape_only.bounds(), (Rect{-100, -100, 100, 100}));
    Item content_only = stroked;
    content_only.shape = Shape::Rectangle;
    EXPECT_EQ(content_only.bounds(), (Rect{-100, -100, 100, 100}));
    EXPECT_EQ(content_only.feather_bounds(), (Rect{-100, -100, 100, 100}));
}

TEST(ItemBounds, FeatherBoundsFollowShownMembers) {
    Item first = rect_item(1, {0, 0, 10, 10});
    Item second = rect_item(2, {20, 0, 30, 10});
    Item states = group_of(3, {first, second});
    // The move by 100 appears in bounds but not in feather_bounds, which is measured in the
    // group's own space.
    states.xf = Affine::translate({100, 0});
    states.states = {"State 1", "State 2"};
    states.active_state = 1;
    EXPECT_EQ(states.feather_bounds(), (Rect{20, 0, 30, 10}));
    EXPECT_EQ(states.bounds(), (Rect{100, 0, 130, 10}));
    // Fatal on failure, because the next check indexes the first element.
    ASSERT_EQ(states.shown_children().size(), 1u);
    EXPECT_EQ(states.shown_children()[0]->id, 2u);
    // An index past the last state shows no member, so the feather bounds fall to zero. The
    // ordinary bounds ignore states and still cover both members.
    states.active_state = 2;
    EXPECT_EQ(states.feather_bounds(), Rect{});
    EXPECT_TRUE(states.shown_children().empty());
    EXPECT_EQ(states.bounds(), (Rect{100, 0, 130, 10}));
    // Without states active_state has no effect, although it still holds 2: both members are
    // shown.
    states.states.clear();
    EXPECT_EQ(states.shown_children().size(), 2u);
    EXPECT_EQ(states.feather_bounds(), (Rect{0, 0, 30, 10}));

    // A hidden member is skipped with everything inside it; nested
    // transforms compose, the member's first.
    Item hidden = first;
    hidden.hidden = true;
    EXPECT_EQ(group_of(4, {hidden}).feather_bounds(), Rect{});
    // Hiding affects the feather bounds only; the ordinary bounds still count the hidden member.
    EXPECT_EQ(group_of(4, {hidden}).bounds(), (Rect{0, 0, 10, 10}));
    Item inner = group_of(5, {second});
    inner.xf = Affine::scale(2);
    Item outer = group_of(6, {inner, group_of(7, {hidden})});
    outer.xf = Affine::translate({1000, 1000});
    // The second rectangle, {20, 0, 30, 10}, doubles to {40, 0, 60, 20}, and the outer move by
    // 1000 is left out. The group holding just a hidden member adds nothing, not even a zero
    // rectangle, which would have pulled the left edge to 0.
    EXPECT_EQ(outer.feather_bounds(), (Rect{40, 0, 60, 20}));
    inner.hidden = true;
    EXPECT_EQ(group_of(8, {inner}).feather_bounds(), Rect{});

    // Not a group: the outline's own bounds, untransformed.
    Item moved = second;
    moved.xf = Affine::translate({7, 7});
    EXPECT_EQ(moved.feather_bounds(), (Rect{20, 0, 30, 10}));
    EXPECT_TRUE(moved.shown_children().empty());
}

TEST(ItemTextArea, InsetsAndTheInnerStroke) {
    Item frame = rect_item(1, {0, 0, 200, 100});
    frame.xf = Affine::translate({50, 50});
    TextFrameOptions options;
    // The first and third numbers move the top and bottom edges, the second and fourth the left
    // and right ones: {10, 5, 10, 5} turns {0, 0, 200, 100} into {5, 10, 195, 90}.
    options.inset = {10, 5, 10, 5};
    frame.content = TextFrame{9, options};
    struct Case {
        Stroke stroke;
        std::array<double, 4> inset;
        bool text;
        Rect area;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // On top of the insets, each edge moves in by the part of the stroke lying inside the outline:
    // for weight 2 that is 1 when centred, 2 inside and 0 outside. A weight that is NaN or
    // infinite counts as no stroke. The areas do not include the frame's move by 50.
    const Case cases[] = {
        {stroke_of(2, StrokeAlign::Center), {10, 5, 10, 5}, true, {6, 11, 194, 89}},
        {stroke_of(2, StrokeAlign::Inside), {10, 5, 10, 5}, true, {7, 12, 193, 88}},
        {stroke_of(2, StrokeAlign::Outside), {10, 5, 10, 5}, true, {5, 10, 195, 90}},
        {stroke_of(2, StrokeAlign::Inside, "[None]"), {10, 5, 10, 5}, true, {5, 10, 195, 90}},
        {stroke_of(nan, StrokeAlign::Inside), {10, 5, 10, 5}, true, {5, 10, 195, 90}},
        {stroke_of(std::numeric_limits<double>::infinity(), StrokeAlign::Inside), {0, 0, 0, 0}, true, {0, 0, 200, 100}},
        // Insets larger than the frame: no width or height at the moved left or top edge.
        {Stroke::none(), {80, 150, 80, 150}, true, {150, 80, 150, 80}},
        // Other content moves every edge by the stroke alone.
        {stroke_of(4, StrokeAlign::Inside), {10, 5, 10, 5}, false, {4, 4, 196, 96}},
    };
    for (const Case& c : cases) {
        Item item = frame;
        item.stroke = c.stroke;
        if (c.text) {
            std::get<TextFrame>(item.content).options.inset = c.inset;
        } else {
            // Dropping the text frame drops its insets with it, so weight 4 inside gives {4, 4,
            // 196, 96}.
            item.content = Unassigned{};
        }
        expect_rect_near(item.text_area(), c.area);
    }
    EXPECT_EQ(Item::make(1, 1, Shape::Rectangle, {}).value().text_area(), Rect{});
}

TEST(ItemTransparency, OwnSettingsAndAnyMember) {
    struct Case {
        void (*set)(Item&);
        bool expected;
    };
    // Opacity, blend mode, knockout and a positive feather each count by themselves, isolate does
    // not. The other effects count through their on switch: changing satin's opacity while it is
    // off makes no difference.
    const Case cases[] = {
        {[](Item&) {}, false},
        {[](Item& i) { i.isolate = true; }, false},
        {[](Item& i) { i.knockout = true; }, true},
        {[](Item& i) { i.opacity = 0.99f; }, true},
        {[](Item& i) { i.blend = velmora_color::blend::BlendMode::Multiply; }, true},
        {[](Item& i) { i.effects.make_mut().feather = 0.5; }, true},
        {[](Item& i) { i.effects.make_mut().feather = -1; }, false},
        {[](Item& i) { i.effects.make_mut().drop_shadow.on = true; }, true},
        {[](Item& i) { i.effects.make_mut().inner_shadow.on = true; }, true},
        {[](Item& i) { i.effects.make_mut().outer_glow.on = true; }, true},
        {[](Item& i) { i.effects.make_mut().gradient_feather.on = true; }, true},
        {[](Item& i) { i.effects.make_mut().inner_glow.on = true; }, true},
        {[](Item& i) { i.effects.make_mut().bevel.on = true; }, true},
        {[](Item& i) { i.effects.make_mut().satin.on = true; }, true},
        {[](Item& i) { i.effects.make_mut().directional_feather.on = true; }, true},
        {[](Item& i) { i.effects.make_mut().satin.opacity = 0.1f; }, false},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        Item item = rect_item(1, {0, 0, 1, 1});
        cases[n].set(item);
        EXPECT_EQ(item.involves_transparency(), cases[n].expected) << n;

        // The same setting on a hidden member deep inside an inactive state.
        Item member = item;
        member.hidden = true;
        // Unlike the feather bounds, this question reaches hidden members and those of states not
        // shown, so the answer must match the item's own.
        Item outer = group_of(3, {rect_item(4, {0, 0, 1, 1}), group_of(2, {member})});
        outer.states = {"A", "B"};
        EXPECT_EQ(outer.involves_transparency(), cases[n].expected) << n;
        // The content alone decides: a "rectangle" holding members still asks them.
        outer.shape = Shape::Rectangle;
        EXPECT_EQ(outer.involves_transparency(), cases[n].expected) << n;
    }
}

TEST(ItemWalk, DepthFirstPreOrderOverEveryMember) {
    Item hidden = rect_item(2, {0, 0, 1, 1});
    hidden.hidden = true;
    Item inner = group_of(3, {rect_item(4, {0, 0, 1, 1})});
    Item group = group_of(1, {hidden, inner, group_of(5, {})});
    group.states = {"A", "B", "C"};
    std::vector<velmora_doc::ids::ItemId> seen;
    group.walk([&](const Item& item) { seen.push_back(item.id); });
    // Each group comes before its members, and 4 before 5 shows that a nested group is finished
    // before its next sibling. Hidden members, every state's member and the empty group are all
    // visited.
    EXPECT_EQ(seen, (std::vector<velmora_doc::ids::ItemId>{1, 2, 3, 4, 5}));
    seen.clear();
    rect_item(9, {0, 0, 1, 1}).walk([&](const Item& item) { seen.push_back(item.id); });
    EXPECT_EQ(seen, std::vector<velmora_doc::ids::ItemId>{9});
}

TEST(ItemIsDefault, EffectRecordsAgainstTheirDefaults) {
    InnerShadow shadow;
    EXPECT_TRUE(is_default(shadow));
    // The two records differ in their default: global_light starts out false for the inner shadow
    // and true for the bevel.
    shadow.global_light = true;
    EXPECT_FALSE(is_default(shadow));
    Bevel bevel;
    EXPECT_TRUE(is_default(bevel));
    bevel.global_light = false;
    EXPECT_FALSE(is_default(bevel));
    Satin satin;
    // 0.5 is satin's default opacity, so assigning it explicitly still counts as default.
    satin.opacity = 0.5f;
    EXPECT_TRUE(is_default(satin));
    // NaN compares unequal to any number, so such a record is never taken for a default one.
    satin.distance = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(is_default(satin));
    EXPECT_TRUE(is_default(ExportOptions{}));
}

}  // namespace
