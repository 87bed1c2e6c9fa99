#include "tools/tests/helpers.hpp"

namespace tools_test {
namespace {

using velmora_doc::page::Guide;
using velmora_doc::page::Orientation;
using velmora_tools::SnapKind;
using velmora_tools::SnapQuery;
namespace snap = velmora_tools::snap;
namespace overlay = velmora_engine::tooling::overlay;

Guide guide_at(Orientation o, double position) { return Guide{.orientation = o, .position = position}; }

// One single page (612 x 792, no margins) on spread 0, which lies on the
// canvas 306 to the left of its own coordinates.
Document one_page(std::vector<Guide> guides = {}) {
    Page page = page_at(0, PageSide::Single);
    page.guides = std::move(guides);
    Document doc = document_of({spread_of({page})});
    doc.settings.make_mut().baseline_grid.increment = 0;  // no baseline grid
    return doc;
}

SnapQuery move_of(Rect box, std::vector<velmora_doc::ids::ItemId> items = {}) {
    SnapQuery q;
    q.spread = SpreadRef::doc(0);
    q.items = std::move(items);
    q.bounds = box;
    q.point = {box.x1, box.y1};
    q.x_edges = q.y_edges = {true, true, true};
    return q;
}

TEST(Snapping, GuidesSnapWithinTheZoneOnScreen) {
    const Document doc = one_page({guide_at(Orientation::Vertical, 100)});
    struct Case {
        const char* what;
        double zoom, edge, dx;
    };
    const Case cases[] = {
        {"2 points at zoom 2 (4 pixels)", 2, 98, 2},
        {"exactly on the guide", 2, 100, 0},
        {"2.01 points at zoom 2", 2, 97.99, 0},
        {"4 points at zoom 1", 1, 96, 4},
    };
    for (const Case& c : cases) {
        auto cx = context_of(doc, c.zoom, true);
        SnapQuery q = move_of({c.edge, 300, c.edge + 10, 320});
        q.x_edges = {true, false, false};
        q.y_edges = {};
        EXPECT_DOUBLE_EQ(snap::snap(cx, q).dx, c.dx) << c.what;
    }
}

TEST(Snapping, CandidatesComeInTheirOrder) {
    // Equally near: the page's guide before its margin.
    Page page = page_at(0, PageSide::Single);
    page.guides = {guide_at(Orientation::Vertical, 104)};
    page.margins.inside = 100;
    auto cx = context_of(document_of({spread_of({page})}), 1, true);
    SnapQuery q = move_of({102, 300, 150, 320});
    q.x_edges = {true, false, false};
    EXPECT_DOUBLE_EQ(snap::snap(cx, q).dx, 2);

    // The document grid beats a nearer guide: the box's centre is 1 point
    // from a grid line (every 9 points), its right edge 0.5 from a guide.
    cx = context_of(one_page({guide_at(Orientation::Vertical, 35)}), 1, true);
    cx.snap_to_document_grid = true;
    q = move_of({21.5, 300, 34.5, 320});
    q.y_edges = {};
    EXPECT_DOUBLE_EQ(snap::snap(cx, q).dx, -1);

    // A baseline line (36 + 12k) and a guide equally near: the guide; the
    // baseline only when strictly nearer.
    for (const auto& [guide, dy] : {std::pair{52.0, 2.0}, std::pair{52.5, -2.0}}) {
        Document lined = one_page({guide_at(Orientation::Horizontal, guide)});
        lined.settings.make_mut().baseline_grid.increment = 12;
        cx = context_of(lined, 1, true);
        q = move_of({200, 50, 250, 80});
        q.x_edges = {};
        q.y_edges = {true, false, false};
        EXPECT_DOUBLE_EQ(snap::snap(cx, q).dy, dy) << guide;
    }

    // Items only when no guide, margin or column is in reach: the margin
    // wins over a nearer item edge.
    Page margined = page_at(0, PageSide::Single);
    margined.margins.inside = 100;
    Document doc = document_of({spread_of({margined})});
    add_item(doc, 0, rect_item(1, {0, 500, 101, 600}));
    q = move_of({102, 300, 150, 320});
    q.x_edges = {true, false, false};
    q.y_edges = {};
    EXPECT_DOUBLE_EQ(snap::snap(context_of(doc, 1, true), q).dx, -2);
    EXPECT_DOUBLE_EQ(snap::snap(context_of(doc, 1, false), q).dx, -1);
}

TEST(Snapping, GuideLayersAndReach) {
    Document doc = one_page();
    doc.layers = velmora_doc::SharedVec<velmora_doc::Layer>(std::vector<velmora_doc::Layer>{
        velmora_doc::Layer{.id = 1, .name = "Shown"}, velmora_doc::Layer{.id = 2, .name = "Hidden", .visible = false},
        velmora_doc::Layer{.id = 3, .name = "No guides", .show_guides = false}});
    struct Case {
        const char* what;
        Guide guide;
        Rect box;
        double dy;
    };
    const Case cases[] = {
        {"a guide on a shown layer", {.position = 100, .layer = 1}, {10, 98, 20, 120}, 2},
        {"on a hidden layer", {.position = 100, .layer = 2}, {10, 98, 20, 120}, 0},
        {"on a layer whose guides are hidden", {.position = 100, .layer = 3}, {10, 98, 20, 120}, 0},
        {"on a layer that no longer exists", {.position = 100, .layer = 9}, {10, 98, 20, 120}, 2},
        {"a page guide beside the box", {.position = 100}, {700, 98, 720, 120}, 0},
        {"a spread guide reaches the box", {.position = 100, .spread = true}, {600, 98, 720, 120}, 2},
    };
    for (const Case& c : cases) {
        doc.spreads.update(0, [&](base::Shared<Spread>& s) { s.make_mut().pages[0].guides = {c.guide}; });
        SnapQuery q = move_of(c.box);
        q.x_edges = {};
        q.y_edges = {true, false, false};
        auto cx = context_of(doc, 1, true);
        EXPECT_DOUBLE_EQ(snap::snap(cx, q).dy, c.dy) << c.what;
    }
}

TEST(Snapping, ItemTargetsAndExclusions) {
    Document doc = one_page();
    add_item(doc, 0, rect_item(1, {100, 100, 200, 200}));  // the moving item
    Item hidden = rect_item(2, {300, 100, 400, 200});
    hidden.hidden = true;
    add_item(doc, 0, std::move(hidden));
    // A group whose hidden member would reach x = 500.
    Item shown = rect_item(4, {450, 300, 460, 310});
    Item far = rect_item(5, {500, 300, 510, 310});
    far.hidden = true;
    Item group = Item::make(3, 1, velmora_doc::item::Shape::Group, {}).value();
    ASSERT_TRUE(group.set_group({base::Shared<Item>(std::move(shown)), base::Shared<Item>(std::move(far))}));
    add_item(doc, 0, std::move(group));
    const auto cx = context_of(doc);

    struct Case {
        const char* what;
        Rect box;
        double dx;
    };
    const Case cases[] = {
        {"the moving item itself does not attract", {202, 400, 250, 410}, 0},
        {"a hidden item does not attract", {302, 400, 350, 410}, 0},
        {"the group's box ends at its shown member", {462, 400, 470, 410}, -2},
        {"the group's hidden member does not widen it", {502, 400, 505, 410}, 0},
    };
    for (const Case& c : cases) {
        SnapQuery q = move_of(c.box, {1});
        q.x_edges = {true, false, false};
        q.y_edges = {};
        EXPECT_DOUBLE_EQ(snap::snap(cx, q).dx, c.dx) << c.what;
    }

    // With `keep_listed_selected`, selected items that are not listed are left out.
    auto selected = cx;
    selected.selection.items = {3};
    SnapQuery q = move_of({462, 400, 470, 410});
    q.keep_listed_selected = true;
    q.x_edges = {true, false, false};
    q.y_edges = {};
    EXPECT_DOUBLE_EQ(snap::snap(selected, q).dx, 0);
    q.items = {3};
    EXPECT_DOUBLE_EQ(snap::snap(selected, q).dx, -2);
}

TEST(Snapping, AxesSnapApartAndOnlyItemHitsDrawGuides) {
    Page page = page_at(0, PageSide::Single);
    page.margins = velmora_doc::page::Margins::all(36);
    page.columns.count = 2;
    page.columns.gutter = 12;
    Document doc = document_of({spread_of({page})});
    doc.settings.make_mut().baseline_grid.increment = 0;
    add_item(doc, 0, rect_item(1, {400, 500, 440, 540}));  // centre y 520
    auto cx = context_of(doc, 1, true);
    // The box's left edge 2 from the second column's left edge (312), its centre 3 above the item's.
    SnapQuery q = move_of({310, 507, 340, 527});
    const auto result = snap::snap(cx, q);
    EXPECT_DOUBLE_EQ(result.dx, 2);
    EXPECT_DOUBLE_EQ(result.dy, 3);
    ASSERT_EQ(result.overlays.size(), 1u);
    const auto& guide = std::get<overlay::Guide>(result.overlays[0]);
    // A horizontal line at y 520 across both boxes and 6 beyond, on the canvas (x - 306).
    EXPECT_EQ(guide.from, (Point{312 - 6 - 306, 520}));
    EXPECT_EQ(guide.to, (Point{440 + 6 - 306, 520}));
}

TEST(Snapping, ParentItemsShownOnPages) {
    // A facing spread whose right page shows a parent item, moved onto it.
    Document doc = document_of({spread_of({page_at(0, PageSide::Left), page_at(612, PageSide::Right)})});
    Spread parent = spread_of({page_at(0, PageSide::Left), page_at(612, PageSide::Right)});
    parent.id = 40;
    parent.parent = velmora_doc::page::ParentInfo{"A", "Parent", std::nullopt};
    parent.items.emplace_back(rect_item(41, {700, 100, 800, 200}));  // on the parent's right page
    parent.items.emplace_back(rect_item(42, {100, 300, 200, 400}));  // on its left page
    doc.parents = velmora_doc::SpreadList(std::vector{base::Shared<Spread>(std::move(parent))});
    doc.spreads.update(0, [](base::Shared<Spread>& s) {
        for (Page& p : s.make_mut().pages) {
            p.parent = 40;
            p.show_parent_items = true;
        }
    });
    SnapQuery q = move_of({802, 500, 850, 550});
    q.x_edges = {true, false, false};
    q.y_edges = {};
    EXPECT_DOUBLE_EQ(snap::snap(context_of(doc), q).dx, -2);
    // On the left page, the parent's left-page item.
    q = move_of({202, 500, 250, 550});
    q.x_edges = {true, false, false};
    q.y_edges = {};
    EXPECT_DOUBLE_EQ(snap::snap(context_of(doc), q).dx, -2);
    // Overridden on the right page: no target there.
    doc.spreads.update(0, [](base::Shared<Spread>& s) { s.make_mut().pages[1].overridden = {41}; });
    q = move_of({802, 500, 850, 550});
    q.x_edges = {true, false, false};
    q.y_edges = {};
    EXPECT_DOUBLE_EQ(snap::snap(context_of(doc), q).dx, 0);
}

TEST(Snapping, NothingToSnapWith) {
    const Document doc = one_page({guide_at(Orientation::Vertical, 100)});
    auto cx = context_of(doc, 1, true);
    SnapQuery q = move_of({std::nan(""), 300, 110, 320});
    EXPECT_TRUE(snap::snap(cx, q).overlays.empty());
    EXPECT_EQ(snap::snap(cx, q).dx, 0);
    cx.snap_zone = 0;
    q = move_of({98, 300, 110, 320});
    EXPECT_EQ(snap::snap(cx, q).dx, 0);
    // A point snaps on both axes.
    cx.snap_zone = 4;
    const auto [p, overlays] = snap::snap_point(cx, SpreadRef::doc(0), {101, 300});
    EXPECT_EQ(p, (Point{100, 300}));
    EXPECT_TRUE(overlays.empty());
}

}  // namespace
}  // namespace tools_test
