// The services behind the transform commands that the case tables can't
// reach by command alone: the Transform panel's values, copying items with
// their stories and assets, detaching, the flexible-layout sync after every
// edit and the drop rule, Transform Again's undo steps and the journal
// around a cancelled drag.
#include <cmath>
#include <random>

#include <fmt/format.h>

#include "doc/item/item.hpp"
#include "doc/vars/flex_zavedu.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "geom/shapes.hpp"

namespace engine_cmd_test {
namespace {

namespace object = velmora_engine::cmd::object;
using velmora_doc::flex::FlexDirection;
using velmora_doc::flex::FlexSize;
using velmora_doc::flex::FlexZavedu;
using velmora_doc::item::Item;
using velmora_doc::item::Shape;
using velmora_engine::Document;
using velmora_engine::ItemId;
using velmora_geom::Affine;
using velmora_geom::Rect;

// If the item can't be made, the failed expectation is recorded and an empty Item comes back, so
// the caller carries on to its own checks instead of reading a result that isn't there.
Item transform_test_frame(ItemId id, Rect r) {
    auto made = Item::make(id, 1, Shape::Rectangle, velmora_geom::shapes::rectangle(r));
    EXPECT_TRUE(made.has_value());
    return made ? *made : Item();
}

// A container of `direction` at `box` holding the given members.
Item transform_test_container(ItemId id, Rect box, std::vector<Item> members, FlexDirection direction) {
    // A container keeps its rectangle and gains a group of members plus flex settings, whereas the
    // plain groups in these tests get Shape::Group and no flex. The members vector is taken by
    // value, so its items can be moved into shared records without touching the caller's list.
    Item container = transform_test_frame(id, box);
    std::vector<base::Shared<Item>> shared;
    for (auto& m : members) shared.emplace_back(std::move(m));
    EXPECT_TRUE(container.set_group(std::move(shared)).has_value());
    // The layout starts from its defaults and just the direction is set. A test that needs Auto
    // sizing has to set width and height on the returned item before it nests or inserts it.
    container.flex = FlexZavedu{};
    container.flex->direction = direction;
    return container;
}

// Raising next_id to 1000 leaves the small ids that tests choose by hand below it, so ids taken
// from the document later don't meet them. The items go onto spread 0 in the order given.
Document transform_test_document(std::vector<Item> items) {
    Document doc = one_page_document();
    doc.next_id = 1000;
    for (auto& item : items) EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(item), {}));
    return doc;
}

TEST(TransformValues, DecomposeRoundAndReportRotationInItsRange) {
    // The angle comes from the first two coefficients with the sign turned: (0.5, -0.866) reads as
    // +60, not -60. Shear is the lean of the second axis: (2, 0, 1, 2) gives atan(1/2) = 26.5651
    // degrees while both scales stay at 200. A mirrored axis shows as a negative scaleY, and a
    // matrix of zeros gives zeros although it has no direction to measure.
    struct Case {
        Affine xf;
        double rotation, scale_x, scale_y, shear;
    } cases[] = {
        {Affine::from_coeffs(0.5, -0.866025403784, 0.866025403784, 0.5, 0, 0), 60, 100, 100, 0},
        {Affine::from_coeffs(1, 0, 0, -1, 0, 0), 0, 100, -100, 0},
        {Affine::from_coeffs(0, 0, 0, 0, 5, 5), 0, 0, 0, 0},
        {Affine::from_coeffs(-1, 0, 0, -1, 0, 0), 180, 100, 100, 0},
        {Affine::from_coeffs(-1, 1e-13, 0, -1, 0, 0), 180, 100, 100, 0},  // −179.99999… reads as 180
        {Affine::from_coeffs(2, 0, 1, 2, 0, 0), 0, 200, 200, 26.5651},
    };
    for (const Case& c : cases) {
        const Value v = object::values_json(c.xf);
        // The objects are compared exactly, so the values have to come back rounded. The
        // coefficient 0.866025403784 is itself cut short and would otherwise give an angle and
        // scales a hair away from 60 and 100.
        EXPECT_EQ(v, Value(base::json::Object{{"rotation", Value(c.rotation)}, {"scaleX", Value(c.scale_x)},
                                              {"scaleY", Value(c.scale_y)}, {"shear", Value(c.shear)}}))
            << base::json::to_compact(v).value_or("");
    }
}

TEST(TransformValues, MeasuredThroughEnclosingGroupsOnlyWithTotals) {
    Item member = transform_test_frame(1, {0, 0, 10, 10});
    Item group = transform_test_frame(2, {0, 0, 0, 0});
    group.shape = Shape::Group;
    ASSERT_TRUE(group.set_group({base::Shared<Item>(member)}));
    group.xf = Affine::from_coeffs(0, -1, 1, 0, 0, 0);  // 90 degrees
    const Document doc = transform_test_document({group});
    // With `true` the transforms of the enclosing groups are multiplied in, so the unturned member
    // reports its group's 90 degrees. With `false` its own transform is read alone and gives 0.
    EXPECT_EQ(object::values_json(object::measured_xf(doc, 1, true)->second).find("rotation")->as_f64(), 90.0);
    EXPECT_EQ(object::values_json(object::measured_xf(doc, 1, false)->second).find("rotation")->as_f64(), 0.0);
    // An unknown id gives an empty result, not an identity transform that could pass for a real
    // reading.
    EXPECT_FALSE(object::measured_xf(doc, 99, true));
}

TEST(TransformServices, ScaleItemKeepsTheImageWithItsFrameAndResizeContainerFixesOnlyTheChangedAxis) {
    Item frame = transform_test_frame(1, {0, 0, 100, 50});
    // A quarter turn makes the axes of the frame differ from those of the spread, so a scaling
    // given in spread coordinates has to be carried into the frame's own coordinates before it is
    // applied. With an unturned frame a mix-up of the two would be harder to notice.
    frame.xf = Affine::from_coeffs(0, 1, -1, 0, 200, 0);
    frame.content = velmora_doc::item::Graphic{.asset = 7, .size = {100, 50}};
    // Traced for the corner (100, 50): the frame's transform shows it at (150, 100), this scaling
    // takes it to (200, 200), and back through the quarter turn that is (200, 0) in the frame's
    // own coordinates. Outline and image must both end there.
    const Affine m = Affine::from_coeffs(2, 0, 0, 2, -100, 0);
    ASSERT_TRUE(object::scale_item(frame, m, true, 2.0));
    const auto& graphic = std::get<velmora_doc::item::Graphic>(frame.content);
    // The image's corner stays on the outline's corner: both took the same local change.
    const auto corner = frame.path.subpaths[0].anchors[2].p;
    const auto image_corner = graphic.xf.apply({100, 50});
    EXPECT_NEAR(corner.x, image_corner.x, 1e-9);
    EXPECT_NEAR(corner.y, image_corner.y, 1e-9);
    // The scaling went into the outline and the image, so the item's own transform is left exactly
    // as it was.
    EXPECT_EQ(frame.xf, Affine::from_coeffs(0, 1, -1, 0, 200, 0));

    // Both axes start as Auto and the resize doubles the height alone. The height must turn Fixed
    // to hold the size it was given, while the width goes on following the members.
    Item container = transform_test_container(2, {0, 0, 100, 100}, {}, FlexDirection::Row);
    container.flex->width = FlexSize::Auto;
    container.flex->height = FlexSize::Auto;
    ASSERT_TRUE(object::resize_container(container, Affine::scale(1, 2)));
    EXPECT_EQ(container.flex->width, FlexSize::Auto);
    EXPECT_EQ(container.flex->height, FlexSize::Fixed);

    // A transform of zeros can't be inverted, so there is no way to carry the scaling into the
    // item's own coordinates. The call has to refuse, and to do so before it changes anything: the
    // outline is still the original rectangle.
    Item singular = transform_test_frame(3, {0, 0, 10, 10});
    singular.xf = Affine::from_coeffs(0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(object::scale_item(singular, m, true, 2.0));
    EXPECT_EQ(singular.path, velmora_geom::shapes::rectangle({0, 0, 10, 10}));
}

TEST(Duplication, ThreadsCopiedTogetherShareOneNewStoryAndSeparatelyGetOneEach) {
    Session s = session_with_document();
    const auto made_a = s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100], "content": "text", "text": "Hello"})"));
    ASSERT_TRUE(made_a);
    const ItemId a = made_a->find("id")->as_u64();
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 200, 100, 300]})")));
    // The reply of the first command carries the new id; here it is read from the selection
    // instead, because creating a frame selects it.
    const ItemId b = s.active_doc()->selection.items[0];
    // The test works on its own copy of the document and calls the services directly, so the
    // session's document and undo history take no part from here on.
    Document doc = *s.active_doc()->doc;
    ASSERT_TRUE(doc.thread(a, b));
    const auto story_of = [&](const Document& d, ItemId id) {
        return std::get<velmora_doc::item::TextFrame>(d.item(id)->content).story;
    };
    const auto source_story = story_of(doc, a);
    ASSERT_EQ(story_of(doc, b), source_story);

    // A snapshot from before any copying. duplicate_from reads the originals from `source` and
    // writes into `doc`, so the later calls still copy the original frames even though `doc` has
    // grown by then.
    const Document source = doc;
    const ItemId both[] = {a, b};
    auto together = object::duplicate_from(doc, source, both, velmora_doc::edit::SpreadRef::doc(0), {5, 5});
    ASSERT_TRUE(together) << together.error().text();
    ASSERT_EQ(together->size(), 2u);
    // Both copies are in one call, so the thread between them is rebuilt: they point to one new
    // story whose frame list is exactly the two new ids in order. The text is the same, and the
    // original story still lists just a and b.
    const auto shared = story_of(doc, (*together)[0]);
    EXPECT_EQ(story_of(doc, (*together)[1]), shared);
    EXPECT_NE(shared, source_story);
    EXPECT_EQ(doc.story(shared)->frames, *together);
    EXPECT_EQ(doc.story(shared)->text.str(), doc.story(source_story)->text.str());
    EXPECT_EQ(doc.story(source_story)->frames, (std::vector<ItemId>{a, b}));
    // The offset is added to the copy's translation, here 5 points beyond that of the original.
    EXPECT_EQ(doc.item((*together)[0])->xf.translation().x, source.item(a)->xf.translation().x + 5);

    // Copying b without a cuts the thread: the copy gets a story whose frame list holds nothing
    // but itself. Were it to share a story with the originals, editing the copy would change their
    // text.
    const ItemId one[] = {b};
    auto alone = object::duplicate_from(doc, source, one, velmora_doc::edit::SpreadRef::doc(0), {0, 0});
    ASSERT_TRUE(alone);
    EXPECT_EQ(doc.story(story_of(doc, (*alone)[0]))->frames, *alone);

    // Ids that aren't in the source are skipped, so a list with no known id succeeds with no
    // copies. A missing target spread is an error instead, and the message names it.
    const ItemId missing[] = {424242};
    EXPECT_TRUE(object::duplicate_from(doc, source, missing, velmora_doc::edit::SpreadRef::doc(0), {})->empty());
    auto nowhere = object::duplicate_from(doc, source, one, velmora_doc::edit::SpreadRef::doc(9), {});
    EXPECT_EQ(nowhere.error().text(), "no spread Doc(9)");
}

TEST(Duplication, AssetsComeOverByContentAndUnknownLayersFallBackToTheFirst) {
    Document source = transform_test_document({});
    Item picture = transform_test_frame(10, {0, 0, 10, 10});
    // Neither document made here has a layer with this id, so the copy can't keep it and must land
    // on the first layer of the target.
    picture.layer = 777;
    velmora_doc::Asset asset;
    asset.id = 5;
    asset.mime = "image/png";
    asset.bytes = velmora_doc::Bytes(std::vector<std::uint8_t>{1, 2, 3});
    source.assets.insert_or_assign(5, base::Shared<velmora_doc::Asset>(asset));
    picture.content = velmora_doc::item::Graphic{.asset = 5, .size = {1, 1}};
    ASSERT_TRUE(source.insert_item(velmora_doc::edit::SpreadRef::doc(0), picture, {}));

    Document same = transform_test_document({});
    // The target already holds the same type and bytes under another id. The copy has to be
    // pointed at 3: keeping 5 would refer to an asset this document doesn't have, and adding the
    // bytes again would store them twice.
    velmora_doc::Asset held = asset;
    held.id = 3;
    same.assets.insert_or_assign(3, base::Shared<velmora_doc::Asset>(held));
    const ItemId ids[] = {10};
    auto made = object::duplicate_from(same, source, ids, velmora_doc::edit::SpreadRef::doc(0), {});
    ASSERT_TRUE(made);
    const Item* copy = same.item((*made)[0]);
    EXPECT_EQ(std::get<velmora_doc::item::Graphic>(copy->content).asset, 3u);
    EXPECT_EQ(copy->layer, same.layers->front().id);

    // This target has no such asset, so the image's data must come along. It gets an id of the
    // target's own: 5 isn't reused even though nothing holds it here.
    Document other = transform_test_document({});
    auto fresh = object::duplicate_from(other, source, ids, velmora_doc::edit::SpreadRef::doc(0), {});
    ASSERT_TRUE(fresh);
    const auto adopted = std::get<velmora_doc::item::Graphic>(other.item((*fresh)[0])->content).asset;
    EXPECT_NE(adopted, 5u);
    EXPECT_TRUE(other.assets.contains(adopted));
}

TEST(Duplication, DetachingKeepsTheStoryAndRefusesNestedItems) {
    Session s = session_with_document();
    const auto made = s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100], "content": "text", "text": "Hi"})"));
    ASSERT_TRUE(made);
    const ItemId frame = made->find("id")->as_u64();
    Document doc = *s.active_doc()->doc;
    const auto story = std::get<velmora_doc::item::TextFrame>(doc.item(frame)->content).story;
    // The item leaves the document but its story still lists the frame id, so the caller that
    // detached the item can put it back under that id with its text in place. An ordinary removal
    // can't be used for this unless it leaves the story alone too.
    auto removed = object::remove_item_keep_story(doc, frame);
    ASSERT_TRUE(removed);
    EXPECT_EQ((*removed)->id, frame);
    EXPECT_FALSE(doc.item(frame));
    EXPECT_EQ(doc.story(story)->frames, std::vector<ItemId>{frame});
    // A second call finds nothing to detach and reports the id, rather than succeeding without
    // effect.
    EXPECT_EQ(object::remove_item_keep_story(doc, frame).error().text(), fmt::format("no such item i{}", frame));

    Item member = transform_test_frame(2000, {0, 0, 1, 1});
    Item group = transform_test_frame(2001, {});
    group.shape = Shape::Group;
    ASSERT_TRUE(group.set_group({base::Shared<Item>(member)}));
    // Item 2000 is reachable only through its group, which is what the refusal is about: it
    // exists, so the message differs from the one for an unknown id.
    Document grouped = transform_test_document({group});
    EXPECT_EQ(object::remove_item_keep_story(grouped, 2000).error().text(),
              "invalid parameters for `object`: nested items can't be detached");
}

TEST(FlexSync, ADocumentWithoutContainersKeepsEverySpreadShared) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100]})")));
    const auto before = s.active_doc()->doc;
    // Copying the document copies pointers to its spreads, not the spreads. A sync that asked for
    // write access without having anything to arrange would split them from the original, and
    // ptr_eq would then be false although the contents were equal.
    Document copy = *before;
    cmd::flex::sync(copy);
    EXPECT_TRUE(copy.spreads[0].ptr_eq(before->spreads[0]));
    EXPECT_TRUE(copy.parents[0].ptr_eq(before->parents[0]));
}

// Every edit lays containers out again: here a plain group holding a row
// container holding a column container. The inner one is arranged first and
// grows to its members, and the outer one places it with its new size in
// the same sync; the same holds on a parent spread.
TEST(FlexSync, NestedContainersAreArrangedInnerFirstOnEveryEdit) {
    const auto build = [] {
        Item inner = transform_test_container(
            11, {0, 0, 5, 5}, {transform_test_frame(12, {0, 0, 40, 10}), transform_test_frame(13, {0, 0, 40, 10})},
            FlexDirection::Column);
        // The 5 by 5 box is wrong on purpose. With Auto on both axes the column must grow to its
        // widest member, 40, and to the sum of the heights, 10 + 10 = 20.
        inner.flex->width = FlexSize::Auto;
        inner.flex->height = FlexSize::Auto;
        Item outer = transform_test_container(
            10, {100, 100, 400, 200}, {transform_test_frame(14, {0, 0, 30, 30}), std::move(inner)}, FlexDirection::Row);
        Item plain = transform_test_frame(15, {});
        plain.shape = Shape::Group;
        EXPECT_TRUE(plain.set_group({base::Shared<Item>(std::move(outer))}));
        return plain;
    };
    Session s = session_with_document();
    Document doc = *s.active_doc()->doc;
    doc.next_id = 1000;
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), build(), {}));
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::parent(0), transform_test_frame(99, {}), {}));
    // Swapping the document in runs no command, so the containers stay out of layout until the
    // edit below. That edit moves item 99 on the parent spread, which has nothing to do with the
    // containers.
    s.active_doc()->doc = base::Shared<Document>(std::move(doc));
    s.active_doc()->selection.items = {99};

    ASSERT_TRUE(s.execute("transform.move", json(R"({"dx": 1, "ids": [99]})")));  // any edit
    const Document& after = *s.active_doc()->doc;
    const Rect inner = after.item(11)->bounds();
    EXPECT_DOUBLE_EQ(inner.width(), 40);
    EXPECT_DOUBLE_EQ(inner.height(), 20);
    EXPECT_DOUBLE_EQ(inner.x0, after.item(14)->bounds().x1);  // placed after the 30 pt frame, no gap
    EXPECT_DOUBLE_EQ(after.item(13)->bounds().y0, after.item(12)->bounds().y1);
}

TEST(TransformSharing, GeometryCommandsLeaveThePaintsAndEffectsSharedWithTheUndoneVersion) {
    const char* const commands[][2] = {
        {"transform.move", R"({"dx": 3, "dy": 1, "ids": [20, 21, 22]})"},
        {"object.align", R"({"edge": "left", "ids": [20, 21, 22]})"},
        {"object.distribute", R"({"axis": "horizontal", "ids": [20, 21, 22]})"},
        {"transform.rotate", R"({"angle": 30, "ids": [20, 21, 22]})"},
    };
    for (const auto& [command, params] : commands) {
        SCOPED_TRACE(command);
        Session s = session_with_document();
        Document doc = *s.active_doc()->doc;
        doc.next_id = 1000;
        for (ItemId id : {20, 21, 22}) {
            // Left edges are 40, 80 and 300. The uneven gaps give each command something to do
            // with item 21: distributing, for one, moves it from 80 to 170, halfway between the
            // outer two.
            const double x = id == 22 ? 300.0 : 40.0 * static_cast<double>(id - 19);
            Item item = transform_test_frame(id, {x, 50, x + 20, 80});
            item.fill = velmora_doc::item::Fill::from_swatch("[Black]");
            // Fill, stroke and effects are all given values of their own, so the pointer checks
            // below compare records that belong to this item.
            item.stroke.make_mut().weight = 2;
            item.effects.make_mut().drop_shadow.on = true;
            ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(item), {}));
        }
        s.active_doc()->doc = base::Shared<Document>(std::move(doc));
        // Holding the old version keeps its records alive. Otherwise they could be freed and their
        // addresses reused, and comparing pointers would prove nothing.
        const base::Shared<Document> before = s.active_doc()->doc;
        ASSERT_TRUE(s.execute(command, json(params)));
        const Document& after = *s.active_doc()->doc;
        // Item 21 moves for each command; the outer two may stay where they are, and then keep their records.
        for (ItemId id : {20, 21, 22}) {
            const Item& old_item = *before->item(id);
            const Item& new_item = *after.item(id);
            if (id == 21) {
                EXPECT_NE(old_item.bounds(), new_item.bounds()) << id;
            }
            // An item that ends where it started must be the very same object, not an equal copy.
            // Copying it anyway would cost memory with every undo step and make later comparisons
            // by pointer report a change.
            if (old_item.xf == new_item.xf && old_item.path == new_item.path) {
                EXPECT_EQ(&old_item, &new_item) << id << " left where it was, yet copied";
            }
            EXPECT_TRUE(old_item.fill.ptr_eq(new_item.fill)) << id;
            EXPECT_TRUE(old_item.stroke.ptr_eq(new_item.stroke)) << id;
            EXPECT_TRUE(old_item.effects.ptr_eq(new_item.effects)) << id;
        }
    }
}

TEST(FlexSync, ContainersOnParentSpreadsAreArrangedToo) {
    Document doc = one_page_document();
    doc.next_id = 1000;
    // The members' order in the list decides, not where they stand: item 11 begins to the right at
    // x = 50 yet goes first, to 0, and item 12 follows at 30, the width of the first.
    Item container = transform_test_container(
        10, {0, 0, 300, 100}, {transform_test_frame(11, {50, 50, 80, 80}), transform_test_frame(12, {0, 0, 30, 30})},
        FlexDirection::Row);
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::parent(0), std::move(container), {}));
    cmd::flex::sync(doc);
    EXPECT_DOUBLE_EQ(doc.item(11)->bounds().x0, 0);
    EXPECT_DOUBLE_EQ(doc.item(12)->bounds().x0, 30);
}

TEST(FlexSync, AnEditLaysOutWhatItChangedAsASyncOfEverythingWould) {
    // The session lays out again only the items an edit changed since the
    // snapshot it last laid out, or since the one an undo went back to: over
    // random edits of containers' members, plain frames and new frames, undos
    // and redos, a full sync of each result changes nothing.
    Session s = session_with_document();
    // Three containers stand at tops 0, 150 and 300, the middle one a column. Their members are
    // inserted out of place, and this edit's own sync arranges them. The frames created later sit
    // at y = 500, below them all.
    ASSERT_TRUE(s.edit([](Document& doc, velmora_engine::Selection&) -> cmd::Result {
        for (int c = 0; c < 3; ++c) {
            const double top = 150.0 * c;
            const ItemId container = doc.take_id(), a = doc.take_id(), b = doc.take_id();
            EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0),
                                        transform_test_container(container, {0, top, 300, top + 100},
                                                                 {transform_test_frame(a, {50, top + 50, 80, top + 80}),
                                                                  transform_test_frame(b, {0, top, 30, top + 30})},
                                                                 c == 1 ? FlexDirection::Column : FlexDirection::Row),
                                        {}));
        }
        return Value();
    }));
    // The fixed seed repeats the same steps on every run with the same standard library. The
    // distribution's results may differ between libraries, so the test can't count on a particular
    // sequence.
    std::mt19937 rng(159);
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    for (int step = 0; step < 60; ++step) {
        const auto ids = s.active_doc()->doc->all_items();
        const ItemId id = ids[pick(ids.size())];
        switch (pick(5)) {
        case 3:
            (void)s.execute("edit.undo", json("{}"));  // refused at the start of the history
            break;
        case 4:
            (void)s.execute("edit.redo", json("{}"));
            break;
        case 0:
            ASSERT_TRUE(s.execute("frame.create", json(fmt::format(R"({{"rect": [{}, 500, {}, 520]}})", step, step + 10))));
            break;
        case 1:
            ASSERT_TRUE(s.execute("transform.move", json(fmt::format(R"({{"dx": {}, "dy": 3, "ids": [{}]}})",
                                                                       double(pick(40)) - 20, id))));
            break;
        default:
            // This changes an item straight through the session's edit instead of a command, with
            // a shift of 0 to 49 points to the right. A moved member of a container should be put
            // back in its place by the sync that follows the edit.
            ASSERT_TRUE(s.edit([&](Document& doc, velmora_engine::Selection&) -> cmd::Result {
                Item* item = doc.item_mut(id);
                EXPECT_TRUE(item->set_xf(Affine::translate({double(pick(50)), 0}) * item->xf));
                return Value();
            }));
            break;
        }
        // A full sync run on a copy is the yardstick. If the session had missed a container that
        // the step disturbed, the sync would move something and the two documents would differ.
        Document synced = *s.active_doc()->doc;
        cmd::flex::sync(synced);
        EXPECT_TRUE(synced == *s.active_doc()->doc) << "step " << step;
    }
}

TEST(FlexSync, TheFirstEditOfAnOpenedDocumentLaysOutContainersItWasGivenOutOfLayout) {
    // An opened document whose containers (on a page or a parent spread) are
    // not laid out has them laid out by its first edit, whatever that edit
    // changed; one without containers starts from itself.
    for (const bool on_parent : {false, true}) {
        Document doc = one_page_document();
        doc.next_id = 1000;
        ASSERT_TRUE(doc.insert_item(on_parent ? velmora_doc::edit::SpreadRef::parent(0) : velmora_doc::edit::SpreadRef::doc(0),
                                    transform_test_container(10, {0, 0, 300, 100},
                                                             {transform_test_frame(11, {50, 50, 80, 80}),
                                                              transform_test_frame(12, {0, 0, 30, 30})},
                                                             FlexDirection::Row),
                                    {}));
        // A frame outside the container. The edits move this one, so a layout limited to what the
        // edit touched would leave the container as it was given.
        ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), transform_test_frame(20, {0, 400, 10, 410}), {}));
        Session s = velmora_engine::new_session();
        s.add_document(velmora_engine::DocState(std::move(doc)));
        ASSERT_TRUE(s.execute("transform.move", json(R"({"dx": 5, "dy": 0, "ids": [20]})")));
        EXPECT_DOUBLE_EQ(s.active_doc()->doc->item(11)->bounds().x0, 0) << on_parent;
        EXPECT_DOUBLE_EQ(s.active_doc()->doc->item(12)->bounds().x0, 30) << on_parent;
        // Undone, the document is the one given again, and the next edit lays it out as the first did.
        ASSERT_TRUE(s.execute("edit.undo", json("{}")));
        ASSERT_TRUE(s.execute("transform.move", json(R"({"dx": 3, "dy": 0, "ids": [20]})")));
        EXPECT_DOUBLE_EQ(s.active_doc()->doc->item(11)->bounds().x0, 0) << on_parent << ", after an undo";
        EXPECT_DOUBLE_EQ(s.active_doc()->doc->item(12)->bounds().x0, 30) << on_parent << ", after an undo";
    }
}

TEST(FlexDrop, TheNearestSiblingDecidesAndReverseDirectionsFlipTheSide) {
    const auto order_after_drop = [](FlexDirection direction, double x) {
        std::vector<Item> children;
        // Three siblings 20 wide, with centres at 10, 50 and 90. The dropped item is added last in
        // the list and centred at x, so its final position in the order comes from the drop rule
        // and not from where it was inserted.
        for (const auto& [id, left] : {std::pair{1, 0.0}, {2, 40.0}, {3, 80.0}}) {
            children.push_back(transform_test_frame(id, {left, 0, left + 20, 20}));
        }
        children.push_back(transform_test_frame(4, {x - 10, 0, x + 10, 20}));
        Document doc = transform_test_document({transform_test_container(10, {0, 0, 200, 20}, children, direction)});
        cmd::flex::drop_in_container(doc, 4);
        std::vector<ItemId> order;
        for (const auto& child : doc.item(10)->group()->items) order.push_back(child->id);
        return order;
    };
    // Centres at 10, 50 and 90; the dropped item's centre at 60: B is nearest.
    EXPECT_EQ(order_after_drop(FlexDirection::Row, 60), (std::vector<ItemId>{1, 2, 4, 3}));
    // The same drop at 60 is still nearest to item 2, but in a reversed row the right side comes
    // earlier in the list, so the item goes before 2 instead of after it.
    EXPECT_EQ(order_after_drop(FlexDirection::RowReverse, 60), (std::vector<ItemId>{1, 4, 2, 3}));
    // Equally far from A and B: the earlier one decides.
    EXPECT_EQ(order_after_drop(FlexDirection::Row, 30), (std::vector<ItemId>{1, 4, 2, 3}));

    // With no sibling to measure against, the only member stays where it is.
    Document only = transform_test_document(
        {transform_test_container(10, {0, 0, 100, 100}, {transform_test_frame(1, {0, 0, 5, 5})}, FlexDirection::Row)});
    cmd::flex::drop_in_container(only, 1);
    EXPECT_EQ(only.item(10)->group()->items[0]->id, 1u);

    Item plain = transform_test_frame(20, {});
    plain.shape = Shape::Group;
    // Item 21 is listed first but stands to the right of 22, so ordering by position would swap
    // them. Neither dropping a member of a group without flex nor dropping a top-level item may
    // change the document.
    ASSERT_TRUE(plain.set_group({base::Shared<Item>(transform_test_frame(21, {50, 0, 60, 10})),
                                 base::Shared<Item>(transform_test_frame(22, {0, 0, 10, 10}))}));
    Document grouped = transform_test_document({plain});
    const Document before = grouped;
    cmd::flex::drop_in_container(grouped, 21);
    cmd::flex::drop_in_container(grouped, 20);
    EXPECT_EQ(grouped, before);
}

TEST(TransformAgain, EachRepeatIsOneUndoStepAndACancelledDragLeavesTheJournal) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100]})")));
    const ItemId frame = s.active_doc()->selection.items[0];
    ASSERT_TRUE(s.execute("transform.rotate", json(R"({"angle": 15})")));
    // Counted after the frame and its rotation, so the two repeats below should add exactly two
    // steps.
    const std::size_t undo = s.active_doc()->history->undo.size();
    ASSERT_TRUE(s.execute("transform.again", json("{}")));
    ASSERT_TRUE(s.execute("transform.again", json("{}")));
    EXPECT_EQ(s.active_doc()->history->undo.size(), undo + 2);
    const auto rotation = [&] {
        return object::values_json(s.active_doc()->doc->item(frame)->xf).find("rotation")->as_f64();
    };
    // The first rotation and two repeats add up to 3 x 15 = 45. Undoing takes back one repeat,
    // giving 30, and the redo restores 45 for the check after the cancelled drag.
    EXPECT_EQ(rotation(), 45);
    ASSERT_TRUE(s.execute("edit.undo", json("{}")));
    EXPECT_EQ(rotation(), 30);
    ASSERT_TRUE(s.execute("edit.redo", json("{}")));

    // A copy of the entries from before the drag. There is one entry after a rotation and two
    // repeats, so repeating doesn't add entries.
    const auto journal = s.transform_journal.entries;
    ASSERT_EQ(journal.size(), 1u);
    // Two previews run inside the interaction and neither is committed. Cancelling must restore
    // the entries as well as the document, or the next repeat would work from a move that was
    // never made.
    ASSERT_TRUE(s.begin_interaction("Move"));
    ASSERT_TRUE(s.preview("transform.move", json(R"({"dx": 4})")));
    ASSERT_TRUE(s.preview("transform.move", json(R"({"dx": 8})")));
    s.cancel_interaction();
    EXPECT_EQ(s.transform_journal.entries, journal);
    EXPECT_EQ(rotation(), 45);
}

TEST(GapMove, TheDocumentedGapMovesBothEdges) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 0, 100, 50]})")));
    const ItemId left = s.active_doc()->selection.items[0];
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [120, 0, 220, 50]})")));
    const ItemId right = s.active_doc()->selection.items[0];
    // The point (110, 25) lies in the 20-point gap between 100 and 120. Moving the gap by 10
    // stretches the left frame to 110 and trims the right one to start at 130: the gap stays 20
    // wide and the outer edges at 0 and 220 don't move.
    auto moved = s.execute("gap.move", json(R"({"at": [110, 25], "delta": 10})"));
    ASSERT_TRUE(moved) << moved.error().text();
    EXPECT_EQ(*moved, json(R"({"axis": "x", "changed": 2})"));
    const Document& doc = *s.active_doc()->doc;
    EXPECT_NEAR(doc.item(left)->bounds().x1, 110, 1e-9);
    EXPECT_NEAR(doc.item(left)->bounds().x0, 0, 1e-9);
    EXPECT_NEAR(doc.item(right)->bounds().x0, 130, 1e-9);
    EXPECT_NEAR(doc.item(right)->bounds().x1, 220, 1e-9);
}

}  // namespace
}  // namespace engine_cmd_test
