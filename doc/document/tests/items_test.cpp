// Items by id: lookup, copy-on-write edits, transforms, hit testing,
// insertion and removal; document errors and identifiers.
#include <gtest/gtest.h>

#include "doc/document/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using testing::group_item;
using testing::rect_item;
using velmora_geom::Affine;

// A Letter document whose first spread holds: 10 (rectangle), 20 (group of
// 21 and the group 22 of 23), and whose parent spread holds 30 and again 10.
Document sample_items() {
    Document doc = testing::letter(1);
    item::Item inner = group_item(22, {rect_item(23, {0, 0, 5, 5})});
    // The two group offsets differ (7 here, 100 on the outer group), so a test on item 23 can tell
    // a skipped level from a doubled one.
    inner.xf = Affine::translate({7, 0});
    item::Item outer = group_item(20, {rect_item(21, {0, 0, 5, 5}), std::move(inner)});
    outer.xf = Affine::translate({100, 0});
    // An empty position appends, so 10 takes index 0 and 20 index 1; the paths expected by the
    // lookup tests depend on this order.
    EXPECT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), rect_item(10, {0, 0, 50, 50}), {}));
    EXPECT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), std::move(outer), {}));
    EXPECT_TRUE(doc.insert_item(edit::SpreadRef::parent(0), rect_item(30, {0, 0, 5, 5}), {}));
    item::Item twin = rect_item(10, {0, 0, 1, 1});
    twin.name = "on the parent";
    doc.parents.mut(0).make_mut().items.emplace_back(std::move(twin));  // insert_item refuses a second 10
    // The ids above were picked by hand, so the counter is moved past the highest of them, 30, to
    // keep ids drawn later from colliding.
    doc.next_id = 40;
    return doc;
}

TEST(ItemLookup, FindsItemsOnDocumentSpreadsFirstThenParents) {
    const Document doc = sample_items();
    // Id 10 exists twice. The spread in the result and the empty name on the next line both show
    // that the document spread won over the parent spread.
    EXPECT_EQ(doc.find(10), (edit::ItemLoc{edit::SpreadRef::doc(0), {0}}));
    EXPECT_TRUE(doc.item(10)->name.empty());
    // The path reads from the outside in: second item of the spread (20), its second member (22),
    // that group's first member (23).
    EXPECT_EQ(doc.find(23), (edit::ItemLoc{edit::SpreadRef::doc(0), {1, 1, 0}}));
    EXPECT_EQ(doc.find(30), (edit::ItemLoc{edit::SpreadRef::parent(0), {0}}));
    EXPECT_EQ(doc.top_level_of(23), 20u);
    EXPECT_EQ(doc.top_level_of(10), 10u);
    EXPECT_FALSE(doc.find(99).has_value());
    EXPECT_EQ(doc.item(99), nullptr);
    // Depth first, with each group ahead of its members. Parent spreads are left out: 30 is
    // missing and 10 appears once.
    EXPECT_EQ(doc.all_items(), (std::vector<ids::ItemId>{10, 20, 21, 22, 23}));
}

TEST(ItemLookup, NestedTransforms) {
    const Document doc = sample_items();
    EXPECT_EQ(doc.parent_xf(*doc.find(10)), Affine{});
    // Only the enclosing groups count, outermost first: 100 from group 20 plus 7 from group 22. An
    // item directly on a spread therefore gets the identity, as 10 does above.
    EXPECT_EQ(doc.parent_xf(*doc.find(23)), Affine::translate({107, 0}));
    // A location on a spread that does not exist yields the identity rather than an error.
    EXPECT_EQ(doc.parent_xf(edit::ItemLoc{edit::SpreadRef::doc(5), {0, 0}}), Affine{});
}

TEST(ItemLookup, EditDeepInAGroupCopiesOnlyThePathToIt) {
    const Document original = sample_items();
    // The copy shares its records with the original until one side writes; the pointer comparisons
    // below measure how much a single write separates.
    Document edited = original;
    // Asking for a mutable item already separates the path to it: the spread, group 20, group 22
    // and item 23. The pointer is valid for the edited copy only, so the original cannot be
    // reached through it.
    item::Item* deep = edited.item_mut(23);
    ASSERT_NE(deep, nullptr);
    deep->name = "edited";
    EXPECT_TRUE(original.item(23)->name.empty());  // a reader of the original sees nothing change
    EXPECT_EQ(edited.item(23)->name, "edited");
    const auto& a = original.spreads[0]->items;
    const auto& b = edited.spreads[0]->items;
    EXPECT_FALSE(original.spreads[0].ptr_eq(edited.spreads[0]));
    EXPECT_TRUE(a[0].ptr_eq(b[0]));  // off the path: shared
    // Group 20 has its own copy because its member list now points at a new group 22.
    EXPECT_FALSE(a[1].ptr_eq(b[1]));
    const auto& ga = a[1]->group()->items;
    const auto& gb = b[1]->group()->items;
    // The same rule one level down: 21 is a sibling of the path and stays shared, while 22 holds
    // the edited item and is replaced.
    EXPECT_TRUE(ga[0].ptr_eq(gb[0]));
    EXPECT_FALSE(ga[1].ptr_eq(gb[1]));
    EXPECT_TRUE(original.parents[0].ptr_eq(edited.parents[0]));
    EXPECT_TRUE(original.styles.ptr_eq(edited.styles));
    EXPECT_TRUE(original.swatches.ptr_eq(edited.swatches));
}

TEST(ItemLookup, TypingInAStorySharesTheSettingsNoteOptionsAndFileLinkWithTheCopy) {
    Document original = testing::letter(1);
    const auto [frame, story] =
        original.add_text_frame(edit::SpreadRef::doc(0), {0, 0, 100, 100}, 1, "Hello", {}).value();
    original.story_mut(story)->file_link = story::TextFileLink{.path = "/text/hello.txt", .size = 5};
    original.footnote_options.make_mut().prefix = "(";

    // Read before any write, so the later check compares with the value the document really
    // started with.
    const double width = original.settings->page_width;
    Document edited = original;
    // An empty range at 5, the end of "Hello", makes this a pure insertion.
    ASSERT_TRUE(edited.story_mut(story)->replace(5, 5, " world").has_value());
    EXPECT_EQ(original.story(story)->text.str(), "Hello");
    EXPECT_TRUE(original.settings.ptr_eq(edited.settings));
    EXPECT_TRUE(original.footnote_options.ptr_eq(edited.footnote_options));
    EXPECT_TRUE(original.endnote_options.ptr_eq(edited.endnote_options));
    const auto& link_before = *original.story(story)->file_link;
    const auto& link_after = *edited.story(story)->file_link;
    // The story record itself was copied for the edit, yet the file link inside it is a shared
    // record of its own and is not duplicated along with the text.
    EXPECT_NE(original.story(story), edited.story(story));
    EXPECT_TRUE(link_before.ptr_eq(link_after));

    // Writing a shared record gives the copy its own and leaves the original as it was.
    edited.settings.make_mut().page_width = 100;
    edited.footnote_options.make_mut().prefix = "[";
    edited.endnote_options.make_mut().start_at = 7;
    (*edited.story_mut(story)->file_link).make_mut().size = 11;
    EXPECT_EQ(original.settings->page_width, width);
    EXPECT_EQ(original.footnote_options->prefix, "(");
    // The original never set this field, so it must still hold the default after the copy was
    // given 7.
    EXPECT_EQ(original.endnote_options->start_at, endnotes::EndnoteOptions{}.start_at);
    EXPECT_EQ(link_before->size, 5u);
    EXPECT_EQ(edited.settings->page_width, 100.0);
    EXPECT_EQ((*edited.story(story)->file_link)->size, 11u);
    EXPECT_FALSE(original.settings.ptr_eq(edited.settings));

    EXPECT_NE(original, edited);

    // Equality looks at contents: records of their own with the same values compare equal.
    Document twin = original;
    // Building a Shared from a dereferenced value makes a new record with equal contents, which
    // separates pointer identity from equality in the checks below.
    twin.settings = base::Shared<DocSettings>(*original.settings);
    twin.footnote_options = base::Shared<notes::FootnoteOptions>(*original.footnote_options);
    twin.endnote_options = base::Shared<endnotes::EndnoteOptions>(*original.endnote_options);
    // The first dereference opens the optional and the second the shared record, so the plain
    // value is assigned and gets a new record. With a single dereference the twin would go on
    // sharing the original's.
    twin.story_mut(story)->file_link = **original.story(story)->file_link;
    EXPECT_FALSE(twin.settings.ptr_eq(original.settings));
    EXPECT_FALSE(twin.story(story)->file_link->ptr_eq(link_before));
    EXPECT_EQ(twin, original);
    // One field in one nested record is enough to make two otherwise equal documents differ.
    twin.endnote_options.make_mut().start_at = 7;
    EXPECT_NE(twin, original);
}

TEST(ItemLookup, AMovedItemSharesItsPaintsEffectsAndFormFieldWithTheOldVersion) {
    Document original = sample_items();
    item::Item* first = original.item_mut(10);
    first->fill = item::Fill::from_swatch("Red");
    first->stroke.make_mut().weight = 4;
    first->effects.make_mut().drop_shadow.on = true;
    first->form_field = item::FormField{item::FieldKind::CheckBox, "agree"};
    Document edited = original;
    // Moving the item copies the item record, but its paints, effects and form field are separate
    // shared records that the copy merely points to.
    ASSERT_TRUE(edited.item_mut(10)->set_xf(Affine::translate({5, 0})));
    const item::Item& before = *original.item(10);
    const item::Item& after = *edited.item(10);
    EXPECT_NE(&before, &after);
    EXPECT_TRUE(before.fill.ptr_eq(after.fill));
    EXPECT_TRUE(before.stroke.ptr_eq(after.stroke));
    EXPECT_TRUE(before.effects.ptr_eq(after.effects));
    // The form field is optional, so the inner records are compared; both sides must hold one
    // before they are dereferenced.
    EXPECT_TRUE(before.form_field->ptr_eq(*after.form_field));

    // Changing a shared part leaves the old version as it was.
    edited.item_mut(10)->effects.make_mut().feather = 3;
    edited.item_mut(10)->stroke.make_mut().weight = 2;
    (*edited.item_mut(10)->form_field).make_mut().value = "Yes";
    EXPECT_EQ(original.item(10)->effects->feather, 0.0);
    // The feather was written to the copy's own effects record, which began with the same
    // contents, so the shadow set before the copy survives on the original.
    EXPECT_TRUE(original.item(10)->effects->drop_shadow.on);
    EXPECT_EQ((*original.item(10)->form_field)->value, "");
    EXPECT_EQ(original.item(10)->stroke->weight, 4.0);
    EXPECT_EQ(edited.item(10)->stroke->weight, 2.0);
    // Sharing is kept part by part: effects, stroke and form field were written and split off,
    // while the untouched fill is still one record.
    EXPECT_TRUE(original.item(10)->fill.ptr_eq(edited.item(10)->fill));
    EXPECT_EQ(edited.item(10)->effects->feather, 3.0);
    EXPECT_FALSE(original.item(10)->effects.ptr_eq(edited.item(10)->effects));

    // Items made without paints or effects share one record of each, equal to the default.
    const item::Item plain = rect_item(60, {0, 0, 1, 1});
    const item::Item other = rect_item(61, {0, 0, 1, 1});
    EXPECT_TRUE(plain.fill.ptr_eq(other.fill));
    EXPECT_TRUE(plain.stroke.ptr_eq(other.stroke));
    EXPECT_TRUE(plain.effects.ptr_eq(other.effects));
    EXPECT_EQ(*plain.fill, item::Fill::none());
    EXPECT_EQ(*plain.stroke, item::Stroke::none());
    EXPECT_EQ(*plain.effects, item::Effects{});
}

TEST(ItemLookup, InsertAndRemove) {
    Document doc = sample_items();
    // The spread is named in the error by kind and index; the same index on document spreads would
    // be a different reference.
    EXPECT_EQ(doc.insert_item(edit::SpreadRef::parent(5), rect_item(50, {}), {}).error().text(),
              "no spread Parent(5)");
    // A position past the end is not an error: 99 is taken as the end of the list, and the call
    // returns the id of the item it placed.
    EXPECT_EQ(*doc.insert_item(edit::SpreadRef::doc(0), rect_item(50, {}), 99), 50u);
    EXPECT_EQ(doc.spreads[0]->items.back()->id, 50u);
    ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), rect_item(51, {}), 0));
    EXPECT_EQ(doc.spreads[0]->items.front()->id, 51u);
    // An id in use, on this spread or another, in a group or as a member of the new one, is refused.
    const Document before = doc;
    EXPECT_EQ(doc.insert_item(edit::SpreadRef::doc(0), rect_item(51, {}), {}).error().text(), "item i51 already exists");
    EXPECT_EQ(doc.insert_item(edit::SpreadRef::parent(0), rect_item(23, {}), {}).error().text(),
              "item i23 already exists");
    // The group's own id 60 is free, so the refusal shows that members are checked too; 50 is
    // already on the first spread.
    EXPECT_EQ(doc.insert_item(edit::SpreadRef::doc(0), testing::group_item(60, {rect_item(61, {}), rect_item(50, {})}), {})
                  .error()
                  .text(),
              "item i50 already exists");
    // Neither 60 nor 61 is in the document; the clash lies wholly within the item being inserted.
    EXPECT_EQ(doc.insert_item(edit::SpreadRef::doc(0), testing::group_item(60, {rect_item(61, {}), rect_item(61, {})}), {})
                  .error()
                  .text(),
              "item i61 already exists");
    // All ids are checked before anything is written, so the four refused insertions leave the
    // document equal to the snapshot.
    EXPECT_TRUE(doc == before);

    // Removing a group takes its members with it, so 23 can no longer be found, while group 20
    // keeps its other member 21.
    auto removed = doc.remove_item(22);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ((*removed)->id, 22u);
    EXPECT_EQ(doc.item(23), nullptr);
    EXPECT_EQ(doc.item(20)->group()->items.size(), 1u);
    // Removing a single item that is already gone is an error, unlike the removal of many at once,
    // which passes over unknown ids.
    EXPECT_EQ(doc.remove_item(22).error().text(), "no such item i22");
}

TEST(ItemLookup, RemovingFramesRemovesStoriesLeftWithoutFrames) {
    Document doc = testing::letter(1);
    const auto [a, story] = doc.add_text_frame(edit::SpreadRef::doc(0), {0, 0, 10, 10}, 1, "x", {}).value();
    const auto [b, other] = doc.add_text_frame(edit::SpreadRef::doc(0), {20, 0, 30, 10}, 1, "", {}).value();
    // Each frame was created with a story of its own. Threading puts b into a's story, and the
    // empty story b came with is dropped because no frame shows it any more.
    ASSERT_TRUE(doc.thread(a, b).has_value());
    EXPECT_FALSE(doc.stories.contains(other));
    ASSERT_TRUE(doc.remove_item(b).has_value());
    EXPECT_EQ(doc.story(story)->frames, (std::vector<ids::ItemId>{a}));
    item::Item group = group_item(90, {});
    group.content = item::Group{};
    // The counter holds the last id given out, so it is set to 90 to match the group's hand-picked
    // id.
    doc.next_id = 90;
    ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), std::move(group), {}));
    // Move the remaining frame into the group, then remove the group.
    base::Shared<item::Item> frame = doc.remove_item(a).value();
    // Frame a was the last one in the story, so taking it out deleted the story as well. Story and
    // frame list are rebuilt by hand below to get a story whose only frame sits in a group.
    ASSERT_TRUE(doc.stories.contains(story) == false);
    doc.stories.insert_or_assign(story, base::Shared<story::Story>(story::Story(story)));
    doc.story_mut(story)->frames = {a};
    // The member is pushed straight into the group, which bypasses the id check made on insertion;
    // a was removed before, so its id is still unique.
    std::get<item::Group>(doc.item_mut(90)->content).items.push_back(frame);
    // Only the group is named here, so the removal has to look for text frames among its members
    // to find the story that loses its last one.
    ASSERT_TRUE(doc.remove_item(90).has_value());
    EXPECT_FALSE(doc.stories.contains(story));

    Document broken = testing::letter(1);
    const auto [f, s] = broken.add_text_frame(edit::SpreadRef::doc(0), {0, 0, 10, 10}, 1, "", {}).value();
    // The frame still names a story that is gone. Removal reports this as an error instead of
    // passing over it.
    broken.stories.erase(s);
    EXPECT_EQ(broken.remove_item(f).error(), DocError::no_such_story(s));
}

TEST(ItemLookup, RemovingManyItemsAtOnce) {
    const Document original = sample_items();
    Document doc = original;
    // 23 (deep in a group) and 30 (on the parent), 20 together with its own member 21, an unknown id.
    const std::vector<ids::ItemId> doomed{23, 99, 30};
    auto removed = doc.remove_items(doomed);
    // Three ids were asked for and two items come back: the unknown 99 is skipped without an
    // error.
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(doc.item(23), nullptr);
    EXPECT_EQ(doc.item(20)->group()->items.size(), 2u);  // the emptied group 22 stays
    EXPECT_EQ(doc.find(30), std::nullopt);
    EXPECT_NE(original.item(23), nullptr);  // the shared snapshot is untouched
    // The spread was rewritten to lose 23, but item 10 lies off that path and is still the same
    // record in both versions.
    EXPECT_TRUE(original.spreads[0]->items[0].ptr_eq(doc.spreads[0]->items[0]));
    // The member comes before its group on purpose. Only one removed item is returned, because 21
    // lies inside 20 and is not counted separately.
    const std::vector<ids::ItemId> with_member{21, 20};
    EXPECT_EQ(doc.remove_items(with_member).size(), 1u);
    EXPECT_EQ(doc.all_items(), (std::vector<ids::ItemId>{10}));
    EXPECT_TRUE(doc.remove_items({}).empty());

    // Threaded frames: the story keeps its other frames in order, and goes with its last one.
    Document text = testing::letter(1);
    std::vector<ids::ItemId> frames;
    ids::StoryId story = 0;
    for (int k = 0; k < 4; ++k) {
        // Frame k spans x from 20k to 20k + 10, so the four lie at 0, 20, 40 and 60 without
        // overlapping.
        const auto [f, s] =
            text.add_text_frame(edit::SpreadRef::doc(0), {k * 20.0, 0, k * 20.0 + 10, 10}, 1, k == 0 ? "x" : "", {})
                .value();
        // Only the first story is remembered; those created with the later frames are absorbed as
        // each frame is threaded behind the previous one.
        if (k == 0) story = s;
        if (k > 0) {
            ASSERT_TRUE(text.thread(frames.back(), f).has_value());
        }
        frames.push_back(f);
    }
    const std::vector<ids::ItemId> middle{frames[1], frames[2]};
    (void)text.remove_items(middle);
    EXPECT_EQ(text.story(story)->frames, (std::vector<ids::ItemId>{frames[0], frames[3]}));
    // Given in reverse of the thread order, since the result must not depend on the order of the
    // ids.
    const std::vector<ids::ItemId> rest{frames[3], frames[0]};
    (void)text.remove_items(rest);
    EXPECT_FALSE(text.stories.contains(story));
}

TEST(ItemLookup, VerticalTextIsTurnedInItsFrame) {
    Document doc = testing::letter(1);
    const auto [frame, story] =
        doc.add_text_frame(edit::SpreadRef::doc(0), {0, 0, 100, 200}, 1, "", {}).value();
    auto& options = std::get<item::TextFrame>(doc.item_mut(frame)->content).options;
    // Four different values, so the expected transform shows which sides were used.
    options.inset = {10, 20, 30, 40};
    EXPECT_EQ(doc.text_local(*doc.item(frame)), Affine{});
    doc.story_mut(story)->vertical = true;
    // A quarter turn whose origin is the top right corner of the inset area: 60 is the frame width
    // 100 less the inset 40, and 10 is the first inset.
    EXPECT_EQ(doc.text_local(*doc.item(frame)), Affine::from_coeffs(0, 1, -1, 0, 60, 10));
    doc.item_mut(frame)->xf = Affine::translate({5, 5});
    // The turn happens in the frame's own space and the frame's transform is applied after it; the
    // text origin (60, 10) ends up at (65, 15).
    EXPECT_EQ(doc.text_xf(*doc.item(frame)), Affine::translate({5, 5}) * Affine::from_coeffs(0, 1, -1, 0, 60, 10));
    // Text on a path follows the path, so the story's vertical setting no longer turns it.
    std::get<item::TextFrame>(doc.item_mut(frame)->content).options.path = item::PathType{};
    EXPECT_EQ(doc.text_local(*doc.item(frame)), Affine{});
    EXPECT_EQ(doc.text_local(rect_item(1, {0, 0, 1, 1})), Affine{});
}

TEST(HitTesting, FrontLayersFirstAndHiddenOrLockedOnesNever) {
    Document doc = sample_items();
    // Layers run from front to back, so a layer added at the end lies below the existing one.
    doc.layers.make_mut().push_back(Layer{.id = 2, .name = "Back", .color = {}});
    item::Item back = rect_item(60, {0, 0, 50, 50});
    back.layer = 2;
    ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), std::move(back), {}));  // in front, on the lower layer
    // Items 10 and 60 both cover this point. Layer order decides before stacking order, so 10 wins
    // although 60 was inserted later.
    EXPECT_EQ(doc.hit_item(0, {25, 25}, 0), 10u);
    EXPECT_EQ(doc.hit_item(0, {103, 2}, 0), 20u);  // a member's hit gives its top-level group
    // Item 23 starts at x = 107, so this point is inside it, two groups deep; the answer is still
    // the outermost group.
    EXPECT_EQ(doc.hit_item(0, {108, 2}, 0), 20u);
    doc.item_mut(10)->locked = true;
    EXPECT_EQ(doc.hit_item(0, {25, 25}, 0), 10u);  // the item's own lock does not matter
    doc.item_mut(10)->hidden = true;
    EXPECT_EQ(doc.hit_item(0, {25, 25}, 0), 60u);
    // Index 1 is the layer with id 2. A locked layer takes its items out of hit testing, whereas
    // an item's own lock does not.
    doc.layers.make_mut()[1].locked = true;
    EXPECT_FALSE(doc.hit_item(0, {25, 25}, 0).has_value());
    EXPECT_FALSE(doc.hit_item(3, {25, 25}, 0).has_value());
}

TEST(HitTesting, InsideAndEdgeRules) {
    item::Item frame = rect_item(1, {0, 0, 100, 100});
    EXPECT_TRUE(edit::item_hit(frame, {50, 50}, 0));  // unfilled, but a closed frame
    item::Item path = frame;
    // The geometry is unchanged; only the shape kind differs, and an unfilled path responds along
    // its outline alone.
    path.shape = item::Shape::Path;
    EXPECT_FALSE(edit::item_hit(path, {50, 50}, 0));
    // Even without a stroke the outline has some reach: 0.4 outside the edge hits and 0.6 misses.
    EXPECT_TRUE(edit::item_hit(path, {100.4, 50}, 0));
    EXPECT_FALSE(edit::item_hit(path, {100.6, 50}, 0));
    path.stroke.make_mut().weight = 4;
    // A stroke of weight 4 extends 2 to each side of the edge, which covers 1.9.
    EXPECT_TRUE(edit::item_hit(path, {101.9, 50}, 0));
    // The last argument widens the reach further: 2 from the stroke plus 1 of tolerance covers
    // 2.9.
    EXPECT_TRUE(edit::item_hit(path, {102.9, 50}, 1));
    path.fill.make_mut().swatch = "[Black]";
    EXPECT_TRUE(edit::item_hit(path, {50, 50}, 0));

    item::Item line = item::Item::make(2, 1, item::Shape::Path,
                                       velmora_geom::shapes::line({0, 0}, {100, 0})).value();
    line.fill.make_mut().swatch = "[Black]";
    // A straight line encloses no area, so its fill adds nothing and only the narrow reach around
    // the outline counts.
    EXPECT_TRUE(edit::item_hit(line, {50, 0.3}, 0));
    EXPECT_FALSE(edit::item_hit(line, {50, 5}, 0));
    line.content = item::TextFrame{1, item::TextFrameOptions{.path = item::PathType{}}};
    EXPECT_TRUE(edit::item_hit(line, {50, 12}, 0));  // type on a path reaches 12 further

    item::Item bare = item::Item::make(3, 1, item::Shape::Path, {}).value();
    // With no outline there is nothing to be near, so even a tolerance of 100 gives no hit; a
    // group without members behaves the same way.
    EXPECT_FALSE(edit::item_hit(bare, {0, 0}, 100));
    EXPECT_FALSE(edit::item_hit(group_item(4, {}), {0, 0}, 100));
    frame.xf = Affine::scale(0);  // singular: hits nothing
    EXPECT_FALSE(edit::item_hit(frame, {0, 0}, 0));
}

TEST(Lookups, SwatchesStoriesAndStrokeKinds) {
    Document doc = testing::letter(1);
    EXPECT_NE(doc.swatch("[Black]"), nullptr);
    // Swatch names are compared with case.
    EXPECT_EQ(doc.swatch("[black]"), nullptr);
    EXPECT_EQ(doc.story(5), nullptr);
    EXPECT_EQ(doc.story_mut(5), nullptr);
    doc.stroke_styles = SharedVec<item::StrokeStyleDef>(std::vector<item::StrokeStyleDef>{
        {"Dots", item::StrokeType::Dotted{}}, {"Loop", item::StrokeType::style("Dots")}});
    const item::StrokeType dashed = item::StrokeType::dashed({4, 2});
    EXPECT_EQ(doc.stroke_kind(dashed), dashed);
    EXPECT_TRUE(doc.stroke_kind(item::StrokeType::style("Dots")).is<item::StrokeType::Dotted>());
    // A named style is followed one step only. "Loop" leads to another name rather than to a
    // concrete kind, so it falls back to solid, as an unknown name does; this also rules out
    // endless cycles.
    EXPECT_TRUE(doc.stroke_kind(item::StrokeType::style("Loop")).is<item::StrokeType::Solid>());
    EXPECT_TRUE(doc.stroke_kind(item::StrokeType::style("None such")).is<item::StrokeType::Solid>());
}

// Positions count characters of the lowered word without its marks, not bytes: in the last case i,
// the combining dot and s make 3, though they take 4 bytes in UTF-8.
TEST(Lookups, HyphenationExceptionsAsBreakPositions) {
    using Positions = std::vector<std::size_t>;
    auto positions = [](std::vector<std::string> entries, const std::string& word) {
        Document doc;
        doc.hyphenation_exceptions = SharedVec<std::string>(std::move(entries));
        const auto map = doc.hyphenation_exception_map();
        const auto found = map.find(word);
        // 999 stands for a word that is not in the map, to tell it apart from a word that is
        // listed with no break positions.
        return found == map.end() ? Positions{999} : found->second;
    };
    // The marks themselves are not counted: 2 letters before the first, 2 + 4 = 6 before the
    // second.
    EXPECT_EQ(positions({"hy~phen~ation"}, "hyphenation"), (Positions{2, 6}));
    EXPECT_EQ(positions({"  Hy~phen~ation\t"}, "hyphenation"), (Positions{2, 6}));
    // A mark at either end of a word allows no break there, but the word keeps its entry, with an
    // empty list.
    EXPECT_EQ(positions({"~word"}, "word"), Positions{});
    EXPECT_EQ(positions({"word~"}, "word"), Positions{});
    EXPECT_EQ(positions({"wo~~rd"}, "word"), (Positions{2}));
    EXPECT_EQ(positions({"Ca~ses", "case~s"}, "cases"), (Positions{4}));  // the later one wins
    // U+0130 lowers to two characters, i and a combining dot above.
    EXPECT_EQ(positions({"\u0130s~tan~bul"}, "i\u0307stanbul"), (Positions{3, 6}));
}

TEST(Inks, AliasesResolveInAtMostEightSteps) {
    InkManager inks;
    // A chain (A to B to C), an alias to itself (D) and a cycle (E and F).
    inks.aliases = {{"A", "B"}, {"B", "C"}, {"D", "D"}, {"E", "F"}, {"F", "E"}};
    inks.to_process = {"C"};
    // The process setting is looked up under the name at the end of the chain: C is listed, A is
    // not.
    EXPECT_EQ(inks.resolve("A"), (std::pair<std::string, bool>{"C", true}));
    EXPECT_EQ(inks.resolve("D"), (std::pair<std::string, bool>{"D", false}));
    // The step limit is what ends the cycle. Eight is even, so going back and forth between E and
    // F stops at E again.
    EXPECT_EQ(inks.resolve("E"), (std::pair<std::string, bool>{"E", false}));
    EXPECT_EQ(inks.resolve("Z"), (std::pair<std::string, bool>{"Z", false}));
    inks.all_to_process = true;
    EXPECT_TRUE(inks.resolve("Z").second);
}

TEST(Errors, DisplayTextsAndIdForms) {
    EXPECT_EQ(DocError::no_such_item(42).text(), "no such item i42");
    EXPECT_EQ(DocError::no_such_story(7).text(), "no such story s7");
    EXPECT_EQ(DocError::no_such_page(12).text(), "no such page 12");
    EXPECT_EQ(DocError::no_such_layer(3).text(), "no such layer l3");
    EXPECT_EQ(DocError::other("free text").text(), "free text");
    EXPECT_EQ(ids::show_spread(9), "sp9");
    // The debug form spells out whether an id is present, while the display forms above use a
    // short prefix before the number; pages have none.
    EXPECT_EQ(ids::debug_story(9), "Some(StoryId(9))");
    EXPECT_EQ(ids::debug_story(std::nullopt), "None");
}

}  // namespace
}  // namespace velmora_doc
