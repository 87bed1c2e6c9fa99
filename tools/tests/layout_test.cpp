#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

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
    doc.settings.make_mut().pasteboard = {72, 100};
    const CanvasZavedu zavedu = CanvasZavedu::of(doc, false);
    EXPECT_TRUE(zavedu.slots.empty());
    EXPECT_FALSE(zavedu.spread_at({0, 0}));
    EXPECT_EQ(zavedu.bounds, (Rect{-500, -550, 500, 550}));
    // A layout of parent spreads answers no document page.
    const Document pages = five_spreads();
    EXPECT_FALSE(CanvasZavedu::of(pages, true).slots.size());
    EXPECT_EQ(CanvasZavedu::of(pages, true).page_rect(pages, 0), (Rect{0, 0, 612, 792}));
}

// Forty spreads of one page: long enough for the layout to be kept between calls.
Document forty_spreads() {
    std::vector<Spread> spreads;
    for (int i = 0; i < 40; ++i) spreads.push_back(spread_of({page_at(0, PageSide::Single)}));
    return document_of(std::move(spreads));
}

TEST(CanvasLayout, AKeptLayoutFollowsEveryEditAndEverySnapshot) {
    const Document before = forty_spreads();
    const CanvasZavedu first = CanvasZavedu::of(before, false);
    ASSERT_EQ(first.slots.size(), 40u);
    EXPECT_EQ(first.slots[39].first_page, 39u);
    // A copy changes one page in place of its own: its layout moves every slot below, the snapshot's does not.
    Document after = before;
    after.spreads.mut(5).make_mut().pages[0].height = 1000;
    const CanvasZavedu changed = CanvasZavedu::of(after, false);
    EXPECT_EQ(changed.slots[5].rect, (Rect{-306, 5 * 864.0, 306, 5 * 864.0 + 1000}));
    EXPECT_EQ(changed.slots[6].rect.y0, 5 * 864.0 + 1000 + 72);
    EXPECT_EQ(CanvasZavedu::of(before, false).slots[6].rect, first.slots[6].rect);
    EXPECT_EQ(CanvasZavedu::of(after, false).slots[6].rect, changed.slots[6].rect);
    // The same document changed again in place, its list held by nothing but itself and the kept layout.
    after.spreads.mut(5).make_mut().pages[0].height = 792;
    EXPECT_EQ(CanvasZavedu::of(after, false).slots[6].rect, first.slots[6].rect);
    // Spreads added and a pasteboard changed are seen too.
    after.spreads.push_back(base::Shared<Spread>(spread_of({page_at(0, PageSide::Single)})));
    EXPECT_EQ(CanvasZavedu::of(after, false).slots.size(), 41u);
    after.settings.make_mut().pasteboard = {500, 900};
    EXPECT_EQ(CanvasZavedu::of(after, false).bounds.y0, -900.0);
}

// A closed document's spreads are held by the layout kept for it until it is let go.
TEST(CanvasLayout, AKeptLayoutLetsGoOfItsSpreads) {
    std::optional<Document> doc = forty_spreads();
    (void)CanvasZavedu::of(*doc, false);
    const base::Shared<Spread> first = doc->spreads[0];
    doc.reset();
    EXPECT_GT(first.use_count(), 1);
    CanvasZavedu::forget_kept();
    EXPECT_EQ(first.use_count(), 1);
    // Laid out again afresh afterwards.
    EXPECT_EQ(CanvasZavedu::of(forty_spreads(), false).slots.size(), 40u);
}

TEST(CanvasLayout, SlotsAcrossRowsAreTheSlotsMeetingThem) {
    const Document doc = forty_spreads();
    const CanvasZavedu zavedu = CanvasZavedu::of(doc, false);
    struct Case {
        double y0, y1, margin;
    };
    for (const Case c : {Case{0, 10, 0}, Case{800, 870, 0}, Case{800, 870, 100}, Case{-5000, -4000, 0},
                         Case{1e6, 2e6, 0}, Case{-1e9, 1e9, 0}, Case{10000, 12000, 30}}) {
        std::size_t first = zavedu.slots.size();
        std::size_t last = 0;
        for (std::size_t i = 0; i < zavedu.slots.size(); ++i) {
            const Rect& r = zavedu.slots[i].rect;
            if (r.y1 + c.margin >= c.y0 && r.y0 - c.margin <= c.y1) {
                first = std::min(first, i);
                last = i + 1;
            }
        }
        const auto [from, to] = zavedu.slots_across(c.y0, c.y1, c.margin);
        if (last == 0) {
            EXPECT_EQ(from, to) << c.y0;
        } else {
            EXPECT_EQ(std::pair(from, to), std::pair(first, last)) << c.y0 << " " << c.y1;
        }
    }
    EXPECT_EQ(zavedu.slots_across(NAN, 0, 0), (std::pair<std::size_t, std::size_t>{0, 40}));
}

}  // namespace
}  // namespace tools_test
