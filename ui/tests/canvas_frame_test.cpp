// The canvas frame (canvas rectangles, scrollbars) and what is drawn around
// the spreads (bleed boxes, parent-page overlays, painter colours).
#include <imgui.h>

#include <cmath>

#include "ui/canvas/show.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using velmora_ui::ScreenMode;
using velmora_ui::WindowRect;
using velmora_ui::canvas::canvas_frame;
using velmora_ui::canvas::scroll_axis;

TEST(CanvasFrame, RectanglesForModesRulersAndTurns) {
    const WindowRect a{100, 50, 900, 650};
    const auto normal = canvas_frame(a, ScreenMode::Normal, true, 0, true);
    // The left and top lose 15 points to the rulers, the right and bottom 10 to the gutter: 100 +
    // 15 = 115 and 900 - 10 = 890.
    EXPECT_EQ(normal.physical, (WindowRect{115, 65, 890, 640}));
    EXPECT_EQ(normal.logical, normal.physical);
    const auto presentation = canvas_frame(a, ScreenMode::Presentation, true, 0, true);
    EXPECT_EQ(presentation.physical, a);
    // The last argument asks for rulers, yet presentation mode gives neither rulers nor gutter, so
    // the canvas fills the whole area.
    EXPECT_FALSE(presentation.gutter || presentation.rulers);
    const auto no_document = canvas_frame(a, ScreenMode::Normal, false, 0, false);
    EXPECT_EQ(no_document.physical, a);

    // A quarter turn on 800 x 600: 600 x 800 about the same centre, and no rulers.
    const WindowRect b{0, 0, 810, 610};
    const auto turned = canvas_frame(b, ScreenMode::Normal, true, 1, true);
    EXPECT_FALSE(turned.rulers);
    // Without rulers only the 10-point gutter comes off, which leaves 800 x 600.
    EXPECT_EQ(turned.physical, (WindowRect{0, 0, 800, 600}));
    // The centre is (400, 300). Half of 600 to each side gives 100 to 700, and half of 800 up and
    // down gives -100 to 700, so the logical rectangle may reach outside the window.
    EXPECT_EQ(turned.logical, (WindowRect{100, -100, 700, 700}));
}

// The scroll range joins the view (first two arguments) with the content (last two). The thumb's
// share of the track is the view's share of that range, and the ratio says how far the content
// moves for each point of thumb travel.
TEST(CanvasFrame, ScrollbarThumbs) {
    // Content inside the view: a full, still thumb.
    auto axis = scroll_axis(0, 500, 100, 400);
    EXPECT_EQ(axis.thumb_length, 500);
    EXPECT_EQ(axis.ratio, 0);
    // A very long document: never shorter than 18 points.
    axis = scroll_axis(0, 500, -1e7, 1e7);
    // By proportion the thumb would be 500 × 500 / 2e7 = 0.0125 points long, so the minimum
    // applies. The ratio then uses the travel really left, 500 - 18.
    EXPECT_EQ(axis.thumb_length, 18);
    EXPECT_NEAR(axis.ratio, (2e7 - 500) / (500 - 18), 1e-6);
    // A track shorter than 18 points: the thumb is the track.
    axis = scroll_axis(0, 10, -1000, 1000);
    EXPECT_EQ(axis.thumb_length, 10);
    // The thumb has no room to move, so the ratio is 0 instead of a division by zero.
    EXPECT_EQ(axis.ratio, 0);
    // Content from -500 to 1500 on 0 to 500: the thumb a quarter long, a quarter down.
    axis = scroll_axis(0, 500, -500, 1500);
    EXPECT_DOUBLE_EQ(axis.thumb_length, 125);
    // Of the 1500 points out of view, 500 lie before it, so the thumb sits a third of the way
    // along its 375 points of travel, at 125. Each point of travel moves the content by 4.
    EXPECT_DOUBLE_EQ(axis.thumb_start, 375.0 * 500 / 1500);
    EXPECT_DOUBLE_EQ(axis.ratio, 1500.0 / 375);
    // A coordinate that is not a number is left out.
    axis = scroll_axis(0, 500, std::nan(""), 1500);
    // The range falls back to the view's own start and becomes 0 to 1500, so the thumb starts at
    // the top.
    EXPECT_DOUBLE_EQ(axis.thumb_start, 0);
    EXPECT_DOUBLE_EQ(axis.thumb_length, 500.0 * 500 / 1500);
}

TEST(CanvasPages, BleedBoxesOfFacingAndSinglePages) {
    velmora_engine::Document doc = ui_test::document_of({1, 2});
    // Both spreads are copies, so setting sides leaves the document alone. The bleed is read from
    // the document's settings, which is why those are changed in place.
    velmora_doc::page::Spread facing = *doc.spreads[1];
    facing.pages[0].side = velmora_doc::page::PageSide::Left;
    facing.pages[1].side = velmora_doc::page::PageSide::Right;
    velmora_doc::page::Spread single = *doc.spreads[0];
    single.pages[0].side = velmora_doc::page::PageSide::Right;
    const double w = facing.pages[0].width;
    const double h = facing.pages[0].height;

    EXPECT_FALSE(velmora_ui::canvas::bleed_box(doc, facing).has_value()) << "no bleed, no box";
    doc.settings.make_mut().bleed = {3, 4, 0, 9};  // top, bottom, inside, outside
    const auto box = velmora_ui::canvas::bleed_box(doc, facing);
    ASSERT_TRUE(box.has_value());
    // The outside bleed of 9 applies at both ends, left of the left page and right of the right
    // one, with 3 above and 4 below.
    EXPECT_EQ(*box, (velmora_geom::Rect{facing.pages[0].x - 9, -3, facing.pages[1].x + w + 9, h + 4}));
    doc.settings.make_mut().bleed = {0, 0, 5, 9};
    const auto right = velmora_ui::canvas::bleed_box(doc, single);
    ASSERT_TRUE(right.has_value());
    // A right page has its inside edge on the left, so 5 goes there and 9 on the right. Zero top
    // and bottom bleed still gives a box, as tall as the page.
    EXPECT_EQ(*right, (velmora_geom::Rect{single.pages[0].x - 5, 0, single.pages[0].x + w + 9, h}));
}

TEST(CanvasPages, ParentOverlays) {
    velmora_engine::Document doc = ui_test::document_of({2});
    velmora_doc::page::Spread parent;
    parent.id = 900;
    // The two parent pages differ in size so that the resulting rectangle shows which one was
    // used.
    parent.pages.resize(2);
    parent.pages[0].width = 300;
    parent.pages[0].height = 400;
    parent.pages[1].width = 350;
    parent.pages[1].height = 450;
    doc.parents = velmora_doc::SpreadList{base::Shared<velmora_doc::page::Spread>(parent)};
    auto page = doc.spreads[0]->pages[1];
    page.x = 200;
    page.side = velmora_doc::page::PageSide::Right;
    page.parent = 900;
    EXPECT_FALSE(velmora_ui::canvas::parent_overlay(doc, page).has_value()) << "not asked for";
    page.show_parent_overlay = true;
    // The overlay starts at the page's own x and takes the parent page's size: 200 + 350 = 550
    // wide to the right edge, 450 high.
    EXPECT_EQ(velmora_ui::canvas::parent_overlay(doc, page), (velmora_geom::Rect{200, 0, 550, 450}))
        << "a right page takes the parent's last page";
    page.side = velmora_doc::page::PageSide::Left;
    // A left page takes the parent's first page: 200 + 300 = 500.
    EXPECT_EQ(velmora_ui::canvas::parent_overlay(doc, page), (velmora_geom::Rect{200, 0, 500, 400}));
    // The overlay is still asked for, so the unknown parent id alone accounts for the empty
    // result.
    page.parent = 901;
    EXPECT_FALSE(velmora_ui::canvas::parent_overlay(doc, page).has_value()) << "missing parent";
}

TEST(CanvasPages, PremultipliedColoursReachThePainterStraight) {
    // Each channel is multiplied by 255, divided by alpha and rounded to the nearest: 12 × 255 /
    // 28 = 109.3 gives 109, and 25 × 255 / 28 = 227.7 gives 228.
    EXPECT_EQ(velmora_ui::canvas::straight_colour(12, 12, 25, 28), IM_COL32(109, 109, 228, 28));
    EXPECT_EQ(velmora_ui::canvas::straight_colour(130, 130, 130, 153), IM_COL32(217, 217, 217, 153));
    // With alpha 0 there is nothing to divide by, so the result is fully transparent black
    // whatever the channels hold.
    EXPECT_EQ(velmora_ui::canvas::straight_colour(5, 5, 5, 0), IM_COL32(0, 0, 0, 0));
}

}  // namespace
