/*
 * Checks how a rotation is pulled onto the angles of other items, and the helpers that read, fold
 * and subtract angles. Each query gives a proposed angle and the pointer's distance from the
 * centre; snap::snap() looks for a near angle among the items of the spread and returns it with a
 * label to draw. Angles are in degrees, and folded ones lie above −180 and up to 180.
 */
#include <cmath>
#include <numbers>

#include "tools/tests/helpers.hpp"

namespace tools_test {
namespace {

using velmora_tools::SnapKind;
using velmora_tools::SnapQuery;
namespace snap = velmora_tools::snap;
namespace overlay = velmora_engine::tooling::overlay;

// A rectangle whose rotation reads `degrees`.
Item turned_item(velmora_doc::ids::ItemId id, double degrees) {
    Item item = rect_item(id, {0, 0, 50, 20});
    const double r = degrees * std::numbers::pi / 180;
    // The signs of the sines set the direction of the turn; swapped, an item meant to read 30
    // would read −30. A failed transform is reported with EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    EXPECT_TRUE(item.set_xf(Affine::from_coeffs(std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 100, 100)));
    return item;
}

// The angle a rotation snaps to, with a zone that subtends 2 degrees at the pointer.
std::optional<double> snapped(const velmora_tools::ToolContext& cx, double angle, double radius = 0,
                              std::vector<velmora_doc::ids::ItemId> items = {}) {
    SnapQuery q;
    q.spread = SpreadRef::doc(0);
    q.kind = SnapKind::Rotate;
    q.angle = angle;
    // At a distance of 4 / tan(2°), about 114.5, a width of 4 covers 2 degrees. A radius of 0 asks
    // for this default.
    q.radius = radius != 0 ? radius : 4 / std::tan(2 * std::numbers::pi / 180);
    q.items = std::move(items);
    q.bounds = {0, 0, 10, 10};
    q.point = {10, 10};
    return snap::snap(cx, q).angle;
}

TEST(RotationSnapping, SnapsToOtherItemsAngles) {
    Document doc = document_of({spread_of({page_at(0, PageSide::Single)})});
    add_item(doc, 0, turned_item(1, 30));
    add_item(doc, 0, turned_item(2, -179));
    Item hidden = turned_item(3, 60);
    hidden.hidden = true;
    add_item(doc, 0, std::move(hidden));
    Item group = Item::make(4, 1, velmora_doc::item::Shape::Group, {}).value();
    ASSERT_TRUE(group.set_group({base::Shared<Item>(turned_item(5, 90))}));
    add_item(doc, 0, std::move(group));
    const auto cx = context_of(doc);

    SnapQuery q;
    q.spread = SpreadRef::doc(0);
    q.kind = SnapKind::Rotate;
    // 1.5 degrees from item 1's angle, so inside the zone of 2.
    q.angle = 31.5;
    q.radius = 4 / std::tan(2 * std::numbers::pi / 180);
    q.bounds = {0, 0, 10, 10};
    q.point = {10, 10};
    const auto result = snap::snap(cx, q);
    ASSERT_TRUE(result.angle.has_value());
    EXPECT_NEAR(*result.angle, 30, 1e-9);
    ASSERT_EQ(result.overlays.size(), 1u);
    EXPECT_EQ(std::get<overlay::Label>(result.overlays[0]).text, "30");
    EXPECT_EQ(result.dx, 0);

    struct Case {
        const char* what;
        double angle;
        double radius;
        std::vector<velmora_doc::ids::ItemId> items;
        std::optional<double> to;
    };
    // 179 and −179 differ by 358 as plain numbers but by 2 across the half turn. The ids in
    // `items` are left out of the search, and leaving out a group leaves out its members too.
    const Case cases[] = {
        {"the distance wraps at 180", 179, 0, {}, -179},
        {"3 degrees off is beyond the zone", 33.5, 0, {}, std::nullopt},
        {"a pointer nearer than 1 point to the centre", 31, 0.9, {}, std::nullopt},
        {"the moving item itself gives no angle", 31, 0, {1}, std::nullopt},
        {"a hidden item gives none", 61, 0, {}, std::nullopt},
        {"a group's member gives its angle", 91, 0, {}, 90},
        {"unless the group itself is excluded", 91, 0, {4}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = snapped(cx, c.angle, c.radius, c.items);
        ASSERT_EQ(got.has_value(), c.to.has_value()) << c.what;
        if (got) {
            EXPECT_NEAR(*got, *c.to, 1e-9) << c.what;
        }
    }
}

TEST(RotationSnapping, AngleHelpers) {
    EXPECT_DOUBLE_EQ(snap::rotation_of(Affine::from_coeffs(-1, 0, 0, -1, 0, 0)), 180);
    // A stray sine this small must not turn the half turn into −180.
    EXPECT_DOUBLE_EQ(snap::rotation_of(Affine::from_coeffs(-1, 1e-17, 0, -1, 0, 0)), 180);
    // Here the first axis has no length and so no direction, and the angle reads 0.
    EXPECT_DOUBLE_EQ(snap::rotation_of(Affine::from_coeffs(0, 0, 0, 1, 0, 0)), 0);

    struct Fold {
        double angle;
        std::optional<double> folded;
    };
    for (const Fold& f : {Fold{540, 180}, Fold{-190, 170}, Fold{190, -170}, Fold{-180, 180}, Fold{45, 45},
                          Fold{NAN, std::nullopt}}) {
        EXPECT_EQ(snap::folded_rotation(f.angle), f.folded) << f.angle;
    }
    EXPECT_EQ(snap::rotation_command_delta(10, 350, 0), -20);
    // From 10 to 350 is a turn of 340 or, the other way, −20. The third argument picks between
    // them: −20 is nearer to 0, and 340 is nearer to 360.
    EXPECT_EQ(snap::rotation_command_delta(10, 350, 360), 340);
    EXPECT_EQ(snap::rotation_command_delta(10, INFINITY, 0), std::nullopt);

    Document doc = document_of({spread_of({page_at(0, PageSide::Single)})});
    add_item(doc, 0, turned_item(1, 12.5));
    auto cx = context_of(doc);
    EXPECT_FALSE(snap::reference_rotation(cx));
    cx.selection.items = {1};
    EXPECT_NEAR(*snap::reference_rotation(cx), 12.5, 1e-9);

    // A label with a fraction keeps one decimal.
    SnapQuery q;
    q.spread = SpreadRef::doc(0);
    q.kind = SnapKind::Rotate;
    // Item 1 is selected but not listed in the query's items, so its angle of 12.5, half a degree
    // away, is still a candidate.
    q.angle = 13;
    q.radius = 100;
    q.bounds = {0, 0, 1, 1};
    const auto result = snap::snap(cx, q);
    ASSERT_EQ(result.overlays.size(), 1u);
    EXPECT_EQ(std::get<overlay::Label>(result.overlays[0]).text, "12.5");
}

}  // namespace
}  // namespace tools_test
