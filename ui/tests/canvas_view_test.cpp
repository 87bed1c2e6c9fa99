// The view transform and navigation: zooming, fitting, what is in view,
// where a drop lands, and the view requests of tools and commands.
#include <cmath>

#include "geom/shapes.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::Fixture;
using ui_test::json;
using velmora_ui::CanvasPoint;
using velmora_ui::View;
using velmora_ui::WindowRect;
using velmora_ui::canvas::ScreenPoint;
using velmora_ui::canvas::Xf;
namespace nav = velmora_ui::canvas;

// The canvas point shown at a window point of the active view.
CanvasPoint shown_at(const Fixture& f, ScreenPoint s) { return Xf::of(*f.app.view(), *f.app.canvas_rect).to_canvas(s); }

// The affine form must land where to_screen does: scale 2 and origin (5, 7) turn a screen point s
// into 2 × (s − (5, 7)). The area starts at (20, 10) instead of zero, so a mapping that dropped
// the window offset on one side only would fail.
TEST(CanvasTransform, AffineAndDeltasAgreeWithThePointMapping) {
    const WindowRect area{20, 10, 220, 110};
    for (std::uint8_t rotation = 0; rotation < 8; ++rotation) {
        const Xf xf = Xf::of(View{.zoom = 1.5, .origin = {-30, 12.5}, .rotation = rotation}, area);
        const auto m = xf.affine(2, {5, 7});
        const ScreenPoint s = xf.to_screen({40, -8});
        const velmora_geom::Point p = m.apply({40, -8});
        EXPECT_NEAR(p.x, 2 * (s.x - 5), 1e-3) << int(rotation);
        EXPECT_NEAR(p.y, 2 * (s.y - 7), 1e-3) << int(rotation);
        // A screen movement with the turn undone is the canvas movement times the zoom.
        const ScreenPoint moved = xf.to_screen({50, -8});
        // Ten canvas units to the right at zoom 1.5 are 15 screen units along x once the turn is
        // undone, whichever of the eight rotations is set.
        const ScreenPoint d = xf.unrotate_delta({moved.x - s.x, moved.y - s.y});
        EXPECT_NEAR(d.x, 15, 1e-3) << int(rotation);
        EXPECT_NEAR(d.y, 0, 1e-3) << int(rotation);
    }
}

TEST(CanvasTransform, ZoomAtKeepsThePointAndTheLimits) {
    Fixture f;
    nav::zoom_at(f.app, {10, 10}, 2);  // nothing before a canvas: no view is made
    f.open({1});
    // A document alone is not enough: until the canvas has a rectangle, zoom_at still makes no
    // view.
    nav::zoom_at(f.app, {10, 10}, 2);
    EXPECT_TRUE(f.app.views.empty());
    f.canvas(800, 600);
    // A zoom asked for before the canvas showed the document applies to the
    // view the canvas shows, fitted to the spread, and that view stays.
    nav::set_zoom(f.app, 2);
    // set_zoom stores the zoom but leaves the view unfitted, so fit_new_view still has to centre
    // it on the first spread, and must do so without replacing the zoom of 2.
    EXPECT_FALSE(f.app.view()->fitted);
    nav::fit_new_view(f.app, *f.app.canvas_rect);
    EXPECT_EQ(f.app.view()->zoom, 2);
    EXPECT_TRUE(f.app.view()->fitted);
    const auto slot = velmora_tools::layout::CanvasZavedu::of(*f.app.session.active_doc()->doc, false).slots[0];
    // (400, 300) is the middle of the 800 × 600 canvas, so it has to show the middle of the first
    // slot.
    const CanvasPoint middle = shown_at(f, {400, 300});
    EXPECT_NEAR(middle.x, (slot.rect.x0 + slot.rect.x1) / 2, 1e-6);
    EXPECT_NEAR(middle.y, (slot.rect.y0 + slot.rect.y1) / 2, 1e-6);

    f.app.view_mut()->zoom = 1;
    const ScreenPoint at{300, 200};
    const CanvasPoint fixed = shown_at(f, at);
    // Eight doublings from 1 would reach 256; the sixth, from 32, is cut to 40. The point under
    // the cursor must hold through the cut steps as well, which needs an origin worked out from
    // the limited zoom, not from the requested one.
    for (int i = 0; i < 8; ++i) nav::zoom_at(f.app, at, 2);
    EXPECT_EQ(f.app.view()->zoom, 40);
    EXPECT_NEAR(shown_at(f, at).x, fixed.x, 1e-3);
    EXPECT_NEAR(shown_at(f, at).y, fixed.y, 1e-3);
    f.app.view_mut()->zoom = 1;
    // 1 × 0.001 lies below the lower limit, so the zoom stops at 0.05.
    nav::zoom_at(f.app, at, 0.001);
    EXPECT_EQ(f.app.view()->zoom, 0.05);
}

TEST(CanvasNavigation, FitsTheSelectionWithItsMarginAndNothingWithoutOne) {
    Fixture f;
    auto doc = ui_test::document_of({1});
    auto rect = velmora_doc::item::Item::make(40, 1, velmora_doc::item::Shape::Rectangle,
                                              velmora_geom::shapes::rectangle({100, 100, 200, 150}));
    ASSERT_TRUE(rect);
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*rect), {}));
    f.app.session.add_document(velmora_engine::DocState(std::move(doc)));
    f.app.session.set_active(0);
    f.canvas(1000, 800);
    nav::fit(f.app, *f.app.canvas_rect, "selection");  // nothing selected: no change at all
    EXPECT_TRUE(f.app.views.empty());
    f.app.session.active_doc()->selection.items = {40, 999};  // 999 is on no spread
    // The fit leaves 40 units free on each side of the 1000 × 800 canvas, hence 920 × 720. The
    // width allows 920 / 112 ≈ 8.21 and the height 720 / 62 ≈ 11.61, so the width decides. The
    // unknown id 999 must not spoil the bounds of item 40.
    nav::fit(f.app, *f.app.canvas_rect, "selection");
    // 100 × 50 grows by 100 × 0.05 + 1 = 6 on every side: 112 × 62.
    EXPECT_NEAR(f.app.view()->zoom, std::min(920.0 / 112, 720.0 / 62), 1e-12);
    EXPECT_TRUE(f.app.view()->fitted);
    const CanvasPoint middle = shown_at(f, {500, 400});
    const auto slot = velmora_tools::layout::CanvasZavedu::of(*f.app.session.active_doc()->doc, false).slots[0];
    // (150, 125) is the rectangle's middle in spread coordinates; slot.xf carries it to the
    // canvas, where the view should be centred.
    const velmora_geom::Point want = slot.xf.apply({150, 125});
    EXPECT_NEAR(middle.x, want.x, 1e-6);
    EXPECT_NEAR(middle.y, want.y, 1e-6);
}

TEST(CanvasNavigation, WhatIsInViewAndWhereADropLands) {
    Fixture f;
    f.open({1, 2});
    f.canvas(1000, 800);
    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*f.app.session.active_doc()->doc, false);
    EXPECT_FALSE(nav::current_slot(f.app, zavedu));  // no view yet
    EXPECT_FALSE(nav::drop_point(f.app, ScreenPoint{10, 10}));
    // view_mut makes the view that the two calls above found missing. The reference is kept, so
    // the origins set below go straight into the view that the navigation functions read.
    View& view = *f.app.view_mut();
    view.zoom = 1;
    // The view centre exactly halfway between the two spreads: the earlier one is in view.
    const double halfway = (zavedu.slots[0].rect.y0 + zavedu.slots[0].rect.y1 + zavedu.slots[1].rect.y0 +
                            zavedu.slots[1].rect.y1) / 4;
    // At zoom 1 half the canvas height is 400 canvas units, so this origin puts the view centre on
    // the halfway line. One unit further down breaks the tie in favour of the second spread.
    view.origin = {zavedu.slots[1].rect.x0, halfway - 400};
    EXPECT_EQ(nav::current_slot(f.app, zavedu), 0U);
    view.origin.y += 1;
    EXPECT_EQ(nav::current_slot(f.app, zavedu), 1U);
    // The second spread's right page lies right of its middle.
    view.origin = {(zavedu.slots[1].rect.x0 + zavedu.slots[1].rect.x1) / 2 + 100 - 500,
                   (zavedu.slots[1].rect.y0 + zavedu.slots[1].rect.y1) / 2 - 400};
    const auto spread_page = nav::current_spread_page(f.app);
    ASSERT_TRUE(spread_page);
    EXPECT_EQ(spread_page->spread, velmora_doc::edit::SpreadRef::doc(1));
    // This page index counts within the spread, while current_page counts through the document:
    // the first spread holds page 0 and the second pages 1 and 2, so index 1 here is page 2 there.
    EXPECT_EQ(spread_page->page, 1U);
    EXPECT_EQ(nav::current_page(f.app), 2U);
    EXPECT_FALSE(nav::current_parent_page(f.app));  // not editing parents

    // On the canvas edge the point itself counts; one pixel out, the view centre.
    const auto on_edge = nav::drop_point(f.app, ScreenPoint{0, 0});
    ASSERT_TRUE(on_edge);
    EXPECT_EQ(on_edge->spread, velmora_doc::edit::SpreadRef::doc(1));
    // The window point (0, 0) shows the view's origin, so the origin in spread coordinates is the
    // expected landing point.
    const velmora_geom::Point corner = zavedu.slots[1].to_spread({view.origin.x, view.origin.y});
    EXPECT_NEAR(on_edge->at.x, corner.x, 1e-9);
    EXPECT_NEAR(on_edge->at.y, corner.y, 1e-9);
    const auto outside = nav::drop_point(f.app, ScreenPoint{-1, 0});
    const auto centre = nav::drop_point(f.app, std::nullopt);
    ASSERT_TRUE(outside && centre);
    const velmora_geom::Point middle = zavedu.slots[1].to_spread({view.origin.x + 500, view.origin.y + 400});
    EXPECT_NEAR(outside->at.x, middle.x, 1e-9);
    EXPECT_NEAR(outside->at.y, middle.y, 1e-9);
    EXPECT_EQ(centre->at.x, outside->at.x);
}

TEST(CanvasNavigation, ParentSpreadsInView) {
    Fixture f;
    auto doc = ui_test::document_of({1});
    // The parents are a copy of the document's one spread, so there is a parent page to find at
    // index 0.
    doc.parents = doc.spreads;
    f.app.session.add_document(velmora_engine::DocState(std::move(doc)));
    f.app.session.set_active(0);
    f.app.session.active_doc()->show_parents = true;
    f.canvas(1000, 800);
    nav::fit(f.app, *f.app.canvas_rect, "spread");
    // While parents are shown the document page still reads 0, and the parent query, which is
    // empty in document view, now has a value.
    EXPECT_EQ(nav::current_page(f.app), 0U);
    EXPECT_EQ(nav::current_parent_page(f.app), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(CanvasNavigation, ViewRequests) {
    Fixture f;
    f.open({1, 1});
    f.canvas(1000, 800);
    View& view = *f.app.view_mut();
    view.zoom = 2;
    view.origin = {0, 0};
    view.fitted = true;  // as the canvas showed it
    // Pans come in screen units: 100 at zoom 2 is 50 canvas units, and the content follows the
    // movement, so the origin goes the other way, to −50.
    nav::apply_view_request(f.app, json(R"({"pan": [100, 0]})"));
    EXPECT_EQ(view.origin, (CanvasPoint{-50, 0}));

    // Point members shorter than two elements are ignored; non-numbers count 0.
    struct Case {
        const char* request;
        double zoom;
        CanvasPoint origin;
    };
    // The zoomAt point is a canvas point and the factor is 2 when none is given. For the factor
    // 1000 the zoom stops at 40: (100, 50) lies 200 screen units right of the origin at zoom 2,
    // which is 5 canvas units at zoom 40, so the origin's x becomes 95. A request that is an array
    // instead of an object does nothing.
    const Case cases[] = {
        {R"({"pan": [100]})", 2, {0, 0}},
        {R"({"pan": []})", 2, {0, 0}},
        {R"({"pan": "far"})", 2, {0, 0}},
        {R"({"pan": ["x", 40, 9]})", 2, {0, -20}},
        {R"({"zoomAt": [5]})", 2, {0, 0}},
        {R"({"zoomAt": [0, 0]})", 4, {0, 0}},
        {R"({"zoomAt": [0, null], "factor": 0.5})", 1, {0, 0}},
        {R"({"zoomAt": [100, 50], "factor": 1000})", 40, {100 - 100.0 * 2 / 40, 50 - 50.0 * 2 / 40}},
        {R"([{"pan": [100, 0]}])", 2, {0, 0}},
        {R"({"powerZoom": "end", "at": [7]})", 2, {0, 0}},
    };
    for (const Case& c : cases) {
        // Each case starts from the same view, so no request builds on the result of the one
        // before.
        view.zoom = 2;
        view.origin = {0, 0};
        nav::apply_view_request(f.app, json(c.request));
        EXPECT_DOUBLE_EQ(view.zoom, c.zoom) << c.request;
        EXPECT_NEAR(view.origin.x, c.origin.x, 1e-9) << c.request;
        EXPECT_NEAR(view.origin.y, c.origin.y, 1e-9) << c.request;
    }

    // The power zoom shows the spread, then returns to its zoom about the last point.
    view.zoom = 3;
    nav::apply_view_request(f.app, json(R"({"powerZoom": "start"})"));
    EXPECT_TRUE(f.app.power_zoom.active);
    // The fit is limited by height: 800 less 40 at top and bottom leaves 720 for the spread's 792,
    // a zoom of about 0.91.
    EXPECT_NEAR(view.zoom, 720.0 / 792.0, 1e-12);
    nav::apply_view_request(f.app, json(R"({"powerZoom": "move", "at": [500, 300]})"));
    nav::apply_view_request(f.app, json(R"({"powerZoom": "end"})"));
    EXPECT_FALSE(f.app.power_zoom.active);
    EXPECT_EQ(view.zoom, 3);
    EXPECT_NEAR(shown_at(f, {500, 400}).x, 500, 1e-9);
    EXPECT_NEAR(shown_at(f, {500, 400}).y, 300, 1e-9);
    // "move" and "end" without a power zoom under way change nothing.
    nav::apply_view_request(f.app, json(R"({"powerZoom": "move", "at": [1, 1]})"));
    nav::apply_view_request(f.app, json(R"({"powerZoom": "end"})"));
    EXPECT_EQ(view.zoom, 3);
    EXPECT_NEAR(shown_at(f, {500, 400}).x, 500, 1e-9);
}

TEST(CanvasNavigation, PageFitOfASpreadWithoutPagesKeepsTheView) {
    Fixture f;
    f.open({0, 1});
    f.canvas(1000, 800);
    View& view = *f.app.view_mut();
    // At zoom 1.25 the view centre is (−100, −80). The first spread has no page to fit, so the
    // zoom, the origin and the unfitted mark must all come through unchanged.
    view = View{.zoom = 1.25, .origin = {-500, -400}, .fitted = false};
    const View before = view;
    nav::fit(f.app, *f.app.canvas_rect, "page");
    EXPECT_EQ(view, before);
}

TEST(CanvasNavigation, TheSpreadInViewOfALongDocumentIsTheNearestOne) {
    Fixture f;
    f.open(std::vector<std::size_t>(60, 2));
    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*f.app.session.active_doc()->doc, false);
    const WindowRect area{0, 0, 1000, 800};
    View view;
    view.zoom = 0.5;
    // The sweep starts and ends 3000 units outside the spreads, so it also covers centres before
    // the first one and after the last.
    for (double y = zavedu.bounds.y0 - 3000; y < zavedu.bounds.y1 + 3000; y += 97.25) {
        view.origin = {0, y};
        const double centre = y + 400 / view.zoom;
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < zavedu.slots.size(); ++i) {
            const auto distance = [&](std::size_t k) {
                return std::abs((zavedu.slots[k].rect.y0 + zavedu.slots[k].rect.y1) / 2 - centre);
            };
            // The strict comparison keeps the earlier spread on a tie, the same rule as for a
            // centre halfway between two spreads. This plain search over the slots is the
            // reference that slot_in_view is held to.
            if (distance(i) < distance(nearest)) nearest = i;
        }
        EXPECT_EQ(nav::slot_in_view(zavedu, view, area), nearest) << y;
    }
}

}  // namespace
