#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/shared.hpp"
#include "doc/vars/flex_zavedu.hpp"
#include "geom/shapes.hpp"

namespace {

using namespace velmora_doc::flex;
using velmora_doc::item::Item;
using velmora_geom::Point;
using velmora_geom::Rect;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- arrange ----------------------------------------------------------------------

// Members 50 wide and 20, 30 and 40 high, each starting somewhere else so that
// offsets are told apart from positions.
std::vector<Rect> three_members() { return {{3, 4, 53, 24}, {-7, 11, 43, 41}, {100, -20, 150, 20}}; }

FlexZavedu row_with_gap(double gap) {
    FlexZavedu s;
    s.gap_h = gap;
    s.gap_v = gap;
    return s;
}

// Where each member's origin lands.
std::vector<Point> landed(const FlexArrangement& a, const std::vector<Rect>& members) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < members.size(); ++i) out.push_back(Point{members[i].x0, members[i].y0} + a.offsets[i]);
    return out;
}

void expect_near_points(const std::vector<Point>& got, const std::vector<Point>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << what << " member " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << what << " member " << i;
    }
}

TEST(FlexArrange, JustificationDirectionAndAlignment) {
    const struct {
        std::string what;
        void (*set)(FlexZavedu&);
        std::vector<Point> at;
        double spacing;
    } cases[] = {
        {"flexStart", [](FlexZavedu&) {}, {{0, 0}, {60, 0}, {120, 0}}, 10},
        {"center", [](FlexZavedu& s) { s.justify = FlexJustify::Center; }, {{15, 0}, {75, 0}, {135, 0}}, 10},
        {"flexEnd", [](FlexZavedu& s) { s.justify = FlexJustify::FlexEnd; }, {{30, 0}, {90, 0}, {150, 0}}, 10},
        {"spaceBetween", [](FlexZavedu& s) { s.justify = FlexJustify::SpaceBetween; },
         {{0, 0}, {75, 0}, {150, 0}}, 25},
        {"spaceAround", [](FlexZavedu& s) { s.justify = FlexJustify::SpaceAround; },
         {{5, 0}, {75, 0}, {145, 0}}, 20},
        {"spaceEvenly", [](FlexZavedu& s) { s.justify = FlexJustify::SpaceEvenly; },
         {{7.5, 0}, {75, 0}, {142.5, 0}}, 17.5},
        {"rowReverse", [](FlexZavedu& s) { s.direction = FlexDirection::RowReverse; },
         {{150, 0}, {90, 0}, {30, 0}}, 10},
        {"align center", [](FlexZavedu& s) { s.align = FlexAlign::Center; }, {{0, 40}, {60, 35}, {120, 30}}, 10},
        {"align end", [](FlexZavedu& s) { s.align = FlexAlign::End; }, {{0, 80}, {60, 70}, {120, 60}}, 10},
        // Columns: 20 + 30 + 40 and two gaps overflow the 100 high container.
        {"column", [](FlexZavedu& s) { s.direction = FlexDirection::Column; }, {{0, 0}, {0, 30}, {0, 70}}, 10},
        {"columnReverse", [](FlexZavedu& s) { s.direction = FlexDirection::ColumnReverse; },
         {{0, 80}, {0, 40}, {0, -10}}, 10},
        {"padding", [](FlexZavedu& s) { s.padding = velmora_geom::Tlbr::of(1, 2, 3, 4); },
         {{2, 1}, {62, 1}, {122, 1}}, 10},
    };
    const std::vector<Rect> members = three_members();
    for (const auto& c : cases) {
        FlexZavedu s = row_with_gap(10);
        c.set(s);
        const FlexArrangement a = arrange(s, {0, 0, 200, 100}, members);
        expect_near_points(landed(a, members), c.at, c.what);
        EXPECT_NEAR(a.spacing, c.spacing, 1e-9) << c.what;
        EXPECT_EQ(a.container, (Rect{0, 0, 200, 100})) << c.what;
    }
}

TEST(FlexArrange, WrapsWithinTheToleranceAndLetsLongMembersStandAlone) {
    FlexZavedu s = row_with_gap(10);
    s.wrap = true;
    // 50 + 10 + 40 = 100 fills the first line; the third member opens a second,
    // below the tallest of the first (height 20 and 25: 25) and the gap.
    const std::vector<Rect> fits = {{0, 0, 50, 20}, {0, 0, 40, 25}, {0, 0, 30, 10}};
    expect_near_points(landed(arrange(s, {0, 0, 100, 100}, fits), fits), {{0, 0}, {60, 0}, {0, 35}}, "fits");

    const std::vector<Rect> barely = {{0, 0, 50, 20}, {0, 0, 40.0000005, 25}};
    expect_near_points(landed(arrange(s, {0, 0, 100, 100}, barely), barely), {{0, 0}, {60, 0}}, "within 1e-6");

    // A member longer than the line stands alone and starts at 0 even centred.
    s.justify = FlexJustify::Center;
    const std::vector<Rect> long_one = {{0, 0, 20, 10}, {0, 0, 150, 10}};
    expect_near_points(landed(arrange(s, {0, 0, 100, 100}, long_one), long_one), {{40, 0}, {0, 20}}, "too long");
}

TEST(FlexArrange, AutomaticSizes) {
    // Width: 2 + (30 + 5 + 40) + 3, justification and wrapping without effect.
    FlexZavedu s = row_with_gap(5);
    s.width = FlexSize::Auto;
    s.wrap = true;
    s.justify = FlexJustify::FlexEnd;
    s.padding = velmora_geom::Tlbr::of(0, 2, 0, 3);
    const std::vector<Rect> two = {{0, 0, 30, 10}, {0, 0, 40, 10}};
    FlexArrangement a = arrange(s, {10, 20, 30, 40}, two);
    EXPECT_EQ(a.container, (Rect{10, 20, 90, 40}));
    expect_near_points(landed(a, two), {{12, 20}, {47, 20}}, "auto width");

    // Height: 1 + (10 + 4 + 20) + 2 over two lines.
    FlexZavedu h;
    h.wrap = true;
    h.height = FlexSize::Auto;
    h.gap_v = 4;
    h.padding = velmora_geom::Tlbr::of(1, 0, 2, 0);
    const std::vector<Rect> lines = {{0, 0, 60, 10}, {0, 0, 60, 20}};
    a = arrange(h, {0, 0, 100, 5}, lines);
    EXPECT_EQ(a.container, (Rect{0, 0, 100, 37}));
    expect_near_points(landed(a, lines), {{0, 1}, {0, 15}}, "auto height");

    // Without members: the gap as spacing, a fixed container unchanged, an
    // automatic width of the padding alone.
    a = arrange(row_with_gap(10), {0, 0, 200, 100}, {});
    EXPECT_TRUE(a.offsets.empty());
    EXPECT_EQ(a.spacing, 10);
    EXPECT_EQ(a.container, (Rect{0, 0, 200, 100}));
    EXPECT_EQ(arrange(s, {0, 0, 200, 100}, {}).container, (Rect{0, 0, 5, 100}));
}

TEST(FlexArrange, UnusableGapsAndPaddingCountAsZero) {
    const std::vector<Rect> members = three_members();
    const FlexArrangement plain = arrange(row_with_gap(0), {0, 0, 200, 100}, members);
    for (double bad : {-5.0, kNaN, kInf, -kInf}) {
        FlexZavedu s = row_with_gap(bad);
        s.padding = velmora_geom::Tlbr::of(bad, bad, bad, bad);
        s.align = FlexAlign::End;
        FlexZavedu zero = row_with_gap(0);
        zero.align = FlexAlign::End;
        const FlexArrangement a = arrange(s, {0, 0, 200, 100}, members);
        expect_near_points(a.offsets, arrange(zero, {0, 0, 200, 100}, members).offsets, std::to_string(bad));
        EXPECT_EQ(a.spacing, plain.spacing);
    }
}

TEST(FlexArrange, NoNumberThatIsNotFiniteComesOut) {
    FlexZavedu s = row_with_gap(10);
    // Members whose rectangles are not finite stay put and take no room.
    const std::vector<Rect> members = {{0, 0, 50, 20}, {0, 0, kNaN, 20}, {-kInf, 0, 5, 5}, {0, 0, 50, 30},
                                       {-1.7e308, 0, 1.7e308, 5}};
    FlexArrangement a = arrange(s, {0, 0, 200, 100}, members);
    EXPECT_EQ(a.offsets[1], Point{});
    EXPECT_EQ(a.offsets[2], Point{});
    EXPECT_EQ(a.offsets[4], Point{});  // its width overflows
    EXPECT_NEAR(a.offsets[3].x, 60, 1e-9);

    // Lengths that overflow as they add up: whatever would not be finite is dropped.
    s.width = FlexSize::Auto;
    const std::vector<Rect> huge = {{0, 0, 1e308, 1}, {0, 0, 1e308, 1}, {0, 0, 1e308, 1}};
    a = arrange(s, {0, 0, 200, 100}, huge);
    EXPECT_EQ(a.container, (Rect{0, 0, 200, 100}));
    for (const Point& d : a.offsets) EXPECT_TRUE(d.is_finite());
    EXPECT_EQ(a.offsets[2], Point{});
    EXPECT_TRUE(std::isfinite(a.spacing));

    // A container that is not finite arranges nothing.
    for (const Rect& bad : {Rect{0, 0, kInf, 100}, Rect{kNaN, 0, 10, 10}, Rect{-1e308, 0, 1e308, 10}}) {
        a = arrange(row_with_gap(10), bad, three_members());
        for (const Point& d : a.offsets) EXPECT_EQ(d, Point{});
        EXPECT_TRUE(std::isfinite(a.container.x0) && std::isfinite(a.container.x1));
        EXPECT_EQ(a.spacing, 10);
    }
}

// --- Items ------------------------------------------------------------------------

Item shape_at(velmora_doc::ids::ItemId id, const Rect& r) {
    return Item::make(id, 1, velmora_doc::item::Shape::Rectangle, velmora_geom::shapes::rectangle(r)).value();
}

// A rectangle-shaped container holding the members, with a setting.
Item container_of(velmora_doc::ids::ItemId id, const Rect& r, std::vector<base::Shared<Item>> members,
                  std::optional<FlexZavedu> setting) {
    Item c = shape_at(id, r);
    EXPECT_TRUE(c.set_group(std::move(members)));
    c.flex = setting;
    return c;
}

const velmora_doc::item::GroupMembers& members_of(const Item& item) {
    return std::get<velmora_doc::item::Group>(item.content).items;
}

TEST(FlexZaveduItem, MovesMembersResizesTheOutlineAndThenHoldsStill) {
    FlexZavedu s = row_with_gap(10);
    s.width = FlexSize::Auto;
    Item rotated = shape_at(3, {0, 0, 30, 10});
    rotated.xf = velmora_geom::Affine::from_coeffs(0, 1, -1, 0, 100, 100);  // 10 wide, 30 high, at (90, 100)
    Item c = container_of(1, {0, 0, 10, 10}, {shape_at(2, {5, 5, 45, 25}), rotated}, s);

    EXPECT_TRUE(zavedu(c));
    EXPECT_EQ(c.path, velmora_geom::shapes::rectangle({0, 0, 60, 10}));  // 40 + 10 + 10
    EXPECT_EQ(members_of(c)[0]->bounds(), (Rect{0, 0, 40, 20}));
    EXPECT_EQ(members_of(c)[1]->bounds(), (Rect{50, 0, 60, 30}));
    EXPECT_EQ(members_of(c)[1]->xf, velmora_geom::Affine::from_coeffs(0, 1, -1, 0, 60, 0));

    // Laid out again: nothing moves, nothing is copied, the outline stays.
    const Item before = c;
    EXPECT_FALSE(zavedu(c));
    EXPECT_EQ(c, before);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(members_of(c)[i].ptr_eq(members_of(before)[i]));

    // Neither a group without a setting nor a setting without a group is laid out.
    Item plain = container_of(4, {0, 0, 10, 10}, {shape_at(5, {50, 50, 60, 60})}, std::nullopt);
    EXPECT_FALSE(zavedu(plain));
    Item lone = shape_at(6, {0, 0, 10, 10});
    lone.flex = s;
    EXPECT_FALSE(zavedu(lone));
    EXPECT_EQ(lone.path, velmora_geom::shapes::rectangle({0, 0, 10, 10}));
}

TEST(FlexZaveduItem, AMoveThatWouldNotBeFiniteIsNotMade) {
    // The first member lies at 0 only because its translation cancels its
    // outline; moving it to the far left would take its translation past the
    // largest number.
    Item far = shape_at(2, {1.7e308, 0, 1.7e308, 10});
    far.xf = velmora_geom::Affine::from_coeffs(1, 0, 0, 1, -1.7e308, 0);
    Item c = container_of(1, {-1.7e308, 0, 0, 10}, {far, shape_at(3, {20, 0, 30, 10})}, FlexZavedu{});
    const base::Shared<Item> far_handle = members_of(c)[0];
    EXPECT_TRUE(zavedu(c));
    EXPECT_TRUE(members_of(c)[0].ptr_eq(far_handle));  // neither moved nor copied
    EXPECT_TRUE(members_of(c)[1]->xf.is_finite());
    EXPECT_EQ(members_of(c)[1]->bounds().x0, -1.7e308);
}

TEST(FlexZaveduAll, LaysOutInnerContainersFirstAndCopiesOnlyTheWayThere) {
    FlexZavedu auto_row = row_with_gap(0);
    auto_row.width = FlexSize::Auto;
    auto_row.height = FlexSize::Auto;

    // The inner container grows to 30 wide; the outer places it and a 10-wide
    // square after it, so it must see the inner one's new size.
    base::Shared<Item> inner =
        container_of(10, {0, 0, 1, 1}, {shape_at(11, {0, 0, 15, 5}), shape_at(12, {0, 0, 15, 5})}, auto_row);
    base::Shared<Item> square = shape_at(13, {0, 0, 10, 10});
    base::Shared<Item> outer = container_of(20, {0, 0, 1, 1}, {inner, square}, auto_row);
    // A plain group holding a container, and an item with no container at all.
    base::Shared<Item> holder = container_of(30, {500, 500, 510, 510}, {outer}, std::nullopt);
    base::Shared<Item> bystander = shape_at(40, {0, 0, 5, 5});

    std::vector<base::Shared<Item>> spread = {bystander, holder};
    const std::vector<base::Shared<Item>> snapshot = spread;
    zavedu_all(spread);

    EXPECT_TRUE(spread[0].ptr_eq(snapshot[0]));   // not on the way: not copied
    EXPECT_FALSE(spread[1].ptr_eq(snapshot[1]));  // on the way: made unique
    EXPECT_EQ(spread[1]->path, holder->path);     // a plain group keeps its outline
    const Item& laid_outer = *members_of(*spread[1])[0];
    EXPECT_EQ(laid_outer.path, velmora_geom::shapes::rectangle({0, 0, 40, 10}));
    EXPECT_EQ(members_of(laid_outer)[0]->bounds(), (Rect{0, 0, 30, 5}));
    EXPECT_EQ(members_of(laid_outer)[1]->bounds(), (Rect{30, 0, 40, 10}));
    // The earlier snapshot is untouched.
    EXPECT_EQ(members_of(*outer)[1]->bounds(), (Rect{0, 0, 10, 10}));

    // Again: the containers are made unique on the way, their members stay shared.
    const std::vector<base::Shared<Item>> arranged = spread;
    zavedu_all(spread);
    EXPECT_EQ(spread, arranged);
    const Item& outer_again = *members_of(*spread[1])[0];
    const Item& outer_before = *members_of(*arranged[1])[0];
    EXPECT_FALSE(members_of(outer_again)[0].ptr_eq(members_of(outer_before)[0]));  // the inner container
    EXPECT_TRUE(members_of(outer_again)[1].ptr_eq(members_of(outer_before)[1]));
    const auto& leaves_again = members_of(*members_of(outer_again)[0]);
    const auto& leaves_before = members_of(*members_of(outer_before)[0]);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(leaves_again[i].ptr_eq(leaves_before[i])) << i;
    EXPECT_TRUE(spread[0].ptr_eq(arranged[0]));
}

TEST(FlexZaveduAll, ContainsFlexLooksAtEveryDepth) {
    base::Shared<Item> leaf = shape_at(1, {0, 0, 1, 1});
    base::Shared<Item> deep = container_of(2, {0, 0, 1, 1}, {leaf}, FlexZavedu{});
    base::Shared<Item> middle = container_of(3, {0, 0, 1, 1}, {leaf, deep}, std::nullopt);
    const Item top = container_of(4, {0, 0, 1, 1}, {leaf, middle}, std::nullopt);
    EXPECT_TRUE(contains_flex(top));
    EXPECT_TRUE(contains_flex(*deep));
    EXPECT_FALSE(contains_flex(*leaf));
    EXPECT_FALSE(contains_flex(container_of(5, {0, 0, 1, 1}, {leaf, leaf}, std::nullopt)));
}

}  // namespace
