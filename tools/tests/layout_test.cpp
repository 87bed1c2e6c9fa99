#include "tools/layout.hpp"
#include "tools/tests/helpers.hpp"

namespace tools_test {
namespace {

using velmora_tools::layout::CanvasZavedu;

// Five spreads: facing pages, a single right page, a left page alone, a
// non-facing page, and a page shown a quarter turn.
Document five_spreads() {
    Page turned = page_at(0, PageSide::Single);
    turned.view_rotation = 1;
    return document_of({spread_of({page_at(0, PageSide::Left), page_at(612, PageSide::Right)}),
                        spread_of({page_at(0, PageSide::Right)}), spread_of({page_at(0, PageSide::Left)}),
                        spread_of({page_at(0, PageSide::Single)}), spread_of({turned})});
}

TEST(CanvasLayout, PlacesSpreadsBySpineAndTurn) {
    const Document doc = five_spreads();
    const CanvasZavedu zavedu = CanvasZavedu::of(doc, false);
    struct Case {
        const char* what;
        Rect rect;
        Affine xf;
        std::uint8_t turns;
    };
    const Case cases[] = {
        {"facing pages: the spine on x = 0", {-612, 0, 612, 792}, Affine::translate({-612, 0}), 0},
        {"a right page alone, 792 + 72 lower", {0, 864, 612, 1656}, Affine::translate({0, 864}), 0},
        {"a left page alone ends at x = 0", {-612, 1728, 0, 2520}, Affine::translate({-612, 1728}), 0},
        {"a single page is centred", {-306, 2592, 306, 3384}, Affine::translate({-306, 2592}), 0},
        {"a quarter turn about the page's centre, its top at the offset",
         {-396, 3456, 396, 4068},
         Affine::from_coeffs(0, 1, -1, 0, 396, 3456),
         1},
    };
    ASSERT_EQ(zavedu.slots.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& slot = zavedu.slots[i];
        EXPECT_EQ(slot.spread, SpreadRef::doc(i)) << cases[i].what;
        EXPECT_EQ(slot.rect, cases[i].rect) << cases[i].what;
        EXPECT_EQ(slot.xf, cases[i].xf) << cases[i].what;
        EXPECT_EQ(slot.quarter_turns, cases[i].turns) << cases[i].what;
    }
    // The turned page's top-left corner is the slot's top-right corner.
    const Point corner = zavedu.slots[4].to_spread({396, 3456});
    EXPECT_NEAR(corner.x, 0, 1e-9);
    EXPECT_NEAR(corner.y, 0, 1e-9);
    EXPECT_EQ(zavedu.delta_to_spread(SpreadRef::doc(4), {0, 10}), (Point{10, 0}));
}

TEST(CanvasLayout, FindsSpreadsAndPages) {
    const Document doc = five_spreads();
    const CanvasZavedu zavedu = CanvasZavedu::of(doc, false);
    struct Case {
        const char* what;
        Point p;
        std::optional<SpreadRef> spread;
    };
    const Case cases[] = {
        {"inside the first spread", {0, 400}, SpreadRef::doc(0)},
        {"the middle of a gap belongs to the upper spread", {0, 828}, SpreadRef::doc(0)},
        {"just past the middle, the lower one", {0, 828.5}, SpreadRef::doc(1)},
        {"30 below the last spread", {0, 4098}, SpreadRef::doc(4)},
        {"100 below the last spread: still the nearest", {0, 4168}, SpreadRef::doc(4)},
        {"far above the first", {0, -1000}, SpreadRef::doc(0)},
    };
    for (const Case& c : cases) {
        const auto at = zavedu.spread_at(c.p);
        ASSERT_TRUE(at.has_value()) << c.what;
        EXPECT_EQ(at->first, *c.spread) << c.what;
    }
    EXPECT_EQ(zavedu.spread_at({0, 400})->second, (Point{612, 400}));

    EXPECT_EQ(zavedu.page_rect(doc, 1), (Rect{0, 0, 612, 792}));
    EXPECT_EQ(zavedu.page_rect(doc, 2), (Rect{0, 864, 612, 1656}));
    EXPECT_EQ(zavedu.page_rect(doc, 5), (Rect{-396, 3456, 396, 4068}));
    EXPECT_FALSE(zavedu.page_rect(doc, 6));
    // A spread without a slot: points stay as they are.
    EXPECT_EQ(zavedu.to_spread(SpreadRef::parent(0), {5, 6}), (Point{5, 6}));
    EXPECT_EQ(zavedu.delta_to_spread(SpreadRef::parent(0), {5, 6}), (Point{5, 6}));
    // The scrollable area: each spread's width (at least the pasteboard) beside it.
    EXPECT_EQ(zavedu.bounds, (Rect{-612 - 1224, -72, 612 + 1224, 4068 + 72}));
}

TEST(CanvasLayout, EmptyLayouts) {
    Document doc = document_of({});
    doc.settings.pasteboard = {72, 100};
    const CanvasZavedu zavedu = CanvasZavedu::of(doc, false);
    EXPECT_TRUE(zavedu.slots.empty());
    EXPECT_FALSE(zavedu.spread_at({0, 0}));
    EXPECT_EQ(zavedu.bounds, (Rect{-500, -550, 500, 550}));
    // A layout of parent spreads answers no document page.
    const Document pages = five_spreads();
    EXPECT_FALSE(CanvasZavedu::of(pages, true).slots.size());
    EXPECT_EQ(CanvasZavedu::of(pages, true).page_rect(pages, 0), (Rect{0, 0, 612, 792}));
}

}  // namespace
}  // namespace tools_test
