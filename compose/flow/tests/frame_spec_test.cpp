#include <gtest/gtest.h>

#include "compose/flow/frame_spec.hpp"
#include "compose/flow/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::item::WrapMode;

velmora_doc::item::TextFrameOptions& options_of(Document& doc, velmora_doc::ids::ItemId frame) {
    return std::get<velmora_doc::item::TextFrame>(doc.item_mut(frame)->content).options;
}

TEST(FrameSpecs, MissingStoriesAndUnusableFramesGiveNoSpecification) {
    Document doc = blank_document();
    EXPECT_TRUE(frame_specs(doc, 9999).empty());
    auto [frame, story] = add_frame(doc, {36, 36, 300, 300}, "x");
    const auto rect = add_wrap_item(doc, {400, 400, 500, 500}, WrapMode::None);
    // A plain rectangle and a missing id in the thread are skipped; the frame after them still counts.
    doc.story_mut(story)->frames = {rect, 123456, frame};
    const auto specs = frame_specs(doc, story);
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].item, frame);
    EXPECT_EQ(specs[0].area, (Rect{36, 36, 300, 300}));
    EXPECT_EQ(specs[0].page_index, 0u);
    EXPECT_EQ(specs[0].page_name, "1");
    EXPECT_EQ(specs[0].section_marker, "");
    ASSERT_TRUE(specs[0].baseline_grid);
    EXPECT_EQ(specs[0].baseline_grid->first, doc.settings->baseline_grid.start);  // frame at the spread origin
}

TEST(FrameSpecs, WrapRectanglesFollowVisibilityLayersAndIgnoreWrap) {
    Document doc = blank_document(2);
    auto [frame, story] = add_frame(doc, {36, 36, 336, 336}, "x");
    add_wrap_item(doc, {100, 100, 150, 150}, WrapMode::BoundingBox, {1, 2, 3, 4});
    add_wrap_item(doc, {100, 200, 150, 250}, WrapMode::Contour);
    const auto hidden = add_wrap_item(doc, {200, 100, 250, 150}, WrapMode::BoundingBox);
    doc.item_mut(hidden)->hidden = true;
    add_wrap_item(doc, {500, 500, 550, 550}, WrapMode::BoundingBox);  // does not overlap the frame
    options_of(doc, frame);  // the frame itself has no wrap
    doc.item_mut(frame)->wrap.mode = WrapMode::BoundingBox;

    auto specs = frame_specs(doc, story);
    ASSERT_EQ(specs.size(), 1u);
    ASSERT_EQ(specs[0].exclusions.size(), 2u);
    // Frame coordinates: the frame's path is at its place on the spread, with an identity transform.
    EXPECT_EQ(specs[0].exclusions[0].rect, (Rect{98, 99, 154, 153}));
    EXPECT_EQ(specs[0].exclusions[1].mode, WrapMode::Contour);

    // Items on a hidden layer do not wrap.
    auto layers = *doc.layers;
    velmora_doc::Layer hidden_layer = layers.front();
    hidden_layer.id = doc.take_id();
    hidden_layer.visible = false;
    layers.push_back(hidden_layer);
    doc.layers = layers;
    const auto on_hidden = add_wrap_item(doc, {120, 120, 130, 130}, WrapMode::BoundingBox);
    doc.item_mut(on_hidden)->layer = hidden_layer.id;
    EXPECT_EQ(frame_specs(doc, story)[0].exclusions.size(), 2u);

    options_of(doc, frame).ignore_wrap = true;
    EXPECT_TRUE(frame_specs(doc, story)[0].exclusions.empty());
}

TEST(FrameSpecs, FrameInAGroupTakesTheGroupTransform) {
    Document doc = blank_document();
    auto [frame, story] = add_frame(doc, {0, 0, 100, 50}, "x");
    add_wrap_item(doc, {60, 0, 200, 20}, WrapMode::BoundingBox);
    auto& spread = *doc.spread_mut(velmora_doc::edit::SpreadRef::doc(0));
    // Move the frame into a group translated by (50, 10).
    base::Shared<velmora_doc::item::Item> frame_item = spread.items[0];
    spread.items.erase(spread.items.begin());
    auto group = velmora_doc::item::Item::make(doc.take_id(), first_layer(doc), velmora_doc::item::Shape::Group, {}).value();
    ASSERT_TRUE(group.set_group({frame_item}).has_value());
    group.xf = velmora_geom::Affine::translate({50, 10});
    spread.items.insert(spread.items.begin(), base::Shared<velmora_doc::item::Item>(std::move(group)));

    const auto specs = frame_specs(doc, story);
    ASSERT_EQ(specs.size(), 1u);
    ASSERT_EQ(specs[0].exclusions.size(), 1u);
    EXPECT_EQ(specs[0].exclusions[0].rect, (Rect{10, -10, 150, 10}));
    EXPECT_EQ(specs[0].baseline_grid->first, doc.settings->baseline_grid.start - 10);
}

TEST(FrameSpecs, ColumnCountsAreClampedAndFixedWidthNeedsAWidth) {
    FrameSpec spec;
    spec.area = {0, 0, 300, 100};
    spec.options.gutter = 10;
    const struct {
        std::uint32_t columns;
        std::size_t expected;
    } counts[] = {{0, 1}, {3, 3}, {216, 216}, {300, 216}};
    for (const auto& c : counts) {
        spec.options.columns = c.columns;
        EXPECT_EQ(spec.columns().size(), c.expected) << c.columns;
    }
    spec.options.columns = 2;
    spec.options.columns_kind = velmora_doc::item::ColumnsKind::FixedWidth;
    EXPECT_EQ(spec.columns()[1], (Rect{155, 0, 300, 100}));  // width 0 falls back to dividing
    spec.options.column_width = 200;
    EXPECT_EQ(spec.columns()[1], (Rect{210, 0, 410, 100}));  // runs past the area's edge
}

TEST(FrameSpecs, VerticalStoriesComposeInTheRotatedSpace) {
    Document doc = blank_document();
    auto [frame, story] = add_frame(doc, {100, 100, 200, 400}, "x");
    add_wrap_item(doc, {150, 110, 210, 130}, WrapMode::BoundingBox);
    doc.story_mut(story)->vertical = true;
    const auto specs = frame_specs(doc, story);
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_TRUE(specs[0].vertical);
    EXPECT_EQ(specs[0].area, (Rect{0, 0, 300, 100}));
    // (x, y) → (y − y0, x1 − x)
    EXPECT_EQ(specs[0].exclusions[0].rect, (Rect{10, -10, 30, 50}));
}

TEST(FrameSpecs, ParentSpreadFramesAndTypeOnAPath) {
    Document doc = blank_document();
    auto [frame, story] = add_frame(doc, {0, 0, 100, 0}, "x");
    auto& path_options = options_of(doc, frame);
    path_options.path = velmora_doc::item::PathType{.start = 250};  // the closed outline is 200 long
    path_options.columns = 3;
    auto specs = frame_specs(doc, story);
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].area.x1, 1.0);  // the start lies beyond the path's length
    EXPECT_EQ(specs[0].options.columns, 1u);
    EXPECT_FALSE(specs[0].options.path);
    options_of(doc, frame).path->start = 10;
    EXPECT_NEAR(frame_specs(doc, story)[0].area.x1, 190.0, 1e-6);
    options_of(doc, frame).path->end = 150;
    EXPECT_NEAR(frame_specs(doc, story)[0].area.x1, 140.0, 1e-6);

    // The same frame moved to a parent spread with the prefix "B".
    auto& page_spread = *doc.spread_mut(velmora_doc::edit::SpreadRef::doc(0));
    auto item = page_spread.items.back();
    page_spread.items.pop_back();
    auto& parent = *doc.spread_mut(velmora_doc::edit::SpreadRef::parent(0));
    parent.parent->prefix = "B";
    parent.items.push_back(item);
    specs = frame_specs(doc, story);
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].page_name, "B");
    EXPECT_FALSE(specs[0].page_index);
    EXPECT_FALSE(specs[0].section_marker);
    EXPECT_FALSE(specs[0].left_page);
}

TEST(WrapSlot, CarvesPicksAndMovesDown) {
    const Rect column{0, 0, 200, 400};
    const Exclusion middle{{90, 50, 110, 100}, WrapMode::BoundingBox};
    // Free above the object.
    EXPECT_EQ(wrap_slot(std::span(&middle, 1), column, 20, 10, 3, 10, 0, 12), (Slot{20, 0, 200}));
    // Equal pieces either side: the right one.
    EXPECT_EQ(wrap_slot(std::span(&middle, 1), column, 60, 10, 3, 10, 0, 12), (Slot{60, 110, 200}));
    // Pieces narrower than 1.5 units: the line goes below the object, one ascent under its bottom.
    EXPECT_EQ(wrap_slot(std::span(&middle, 1), column, 60, 10, 3, 10, 0, 80), (Slot{110, 0, 200}));

    // A jump object: the baseline lands top_gap below its bottom, snapped back onto the lattice.
    const Exclusion jump{{0, 50, 200, 103}, WrapMode::JumpObject};
    EXPECT_EQ(wrap_slot(std::span(&jump, 1), column, 60, 10, 3, 10, 0, 12), (Slot{113, 0, 200}));
    EXPECT_EQ(wrap_slot(std::span(&jump, 1), column, 60, 10, 3, 10, 12, 12), (Slot{120, 0, 200}));

    // Jump to the next column: nothing at or below it in this column.
    const Exclusion next{{0, 200, 50, 220}, WrapMode::JumpToNextColumn};
    EXPECT_EQ(wrap_slot(std::span(&next, 1), column, 100, 10, 3, 10, 0, 12), (Slot{100, 0, 200}));
    EXPECT_EQ(wrap_slot(std::span(&next, 1), column, 250, 10, 3, 10, 0, 12), std::nullopt);
    // Moved down past the column's bottom: no room.
    const Exclusion low{{0, 350, 200, 395}, WrapMode::BoundingBox};
    EXPECT_EQ(wrap_slot(std::span(&low, 1), column, 360, 10, 3, 10, 0, 12), std::nullopt);
}

}  // namespace
}  // namespace velmora_compose
