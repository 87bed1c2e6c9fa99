/*
 * Checks how snapping matches the gaps and sizes of items already on a page. The tests build a
 * page with row_of, describe the dragged box with moving, pass both to snap::snap and read back
 * the shift, the width change and the overlays. A slow pair-by-pair search over random rows gives
 * a second answer for equal gaps. The helpers that lay gap marks and dimension lines are also
 * called directly. Boxes are in spread coordinates, while overlays come back on the canvas, where
 * the middle of the 2000 wide page is x 0.
 */
#include "tools/tests/helpers.hpp"

namespace tools_test {
namespace {

using velmora_tools::SnapKind;
using velmora_tools::SnapQuery;
namespace snap = velmora_tools::snap;
namespace overlay = velmora_engine::tooling::overlay;

// A wide page without margins or baseline grid, and the given items.
Document row_of(std::vector<Item> items) {
    Document doc = document_of({spread_of({page_at(0, PageSide::Single, 2000, 792)})});
    doc.settings.make_mut().baseline_grid.increment = 0;
    for (Item& item : items) add_item(doc, 0, std::move(item));
    return doc;
}

SnapQuery moving(Rect box, SnapKind kind = SnapKind::Move) {
    SnapQuery q;
    q.spread = SpreadRef::doc(0);
    // No item in these tests has the id 99, so none of the row counts as the one being moved.
    q.items = {99};
    q.bounds = box;
    q.point = {box.x1, box.y1};
    // The flags stand for the left edge, the centre and the right edge; the resize tests replace
    // them with the edges being dragged.
    q.x_edges = {true, true, true};
    q.kind = kind;
    return q;
}

std::vector<overlay::Dimension> dimensions_of(const velmora_tools::Snap& s) {
    std::vector<overlay::Dimension> out;
    for (const auto& o : s.overlays)
        if (const auto* d = std::get_if<overlay::Dimension>(&o)) out.push_back(*d);
    return out;
}

TEST(EqualSpacing, SnapsToAGapInTheRowAndMarksEveryOne) {
    // Items 40 wide, 20 apart; the moving box 21.5 right of the last.
    auto cx = context_of(row_of({rect_item(1, {1000, 100, 1040, 140}), rect_item(2, {1060, 100, 1100, 140}),
                                 rect_item(3, {1120, 100, 1160, 140})}));
    cx.units = velmora_geom::units::Unit::points;
    // The left gap is 1181.5 - 1160 = 21.5 and the row repeats a gap of 20, so the box has to move
    // by 20 - 21.5 = -1.5.
    const auto result = snap::snap(cx, moving({1181.5, 100, 1221.5, 140}));
    EXPECT_DOUBLE_EQ(result.dx, -1.5);
    const auto marks = dimensions_of(result);
    ASSERT_EQ(marks.size(), 3u);
    // The new gap first, then the stored ones, across the middle of the row; on the canvas x - 1000.
    const double canvas = -1000;
    EXPECT_EQ(marks[0].from, (Point{1160 + canvas, 120}));
    EXPECT_EQ(marks[0].to, (Point{1180 + canvas, 120}));
    EXPECT_EQ(marks[1].from, (Point{1040 + canvas, 120}));
    EXPECT_EQ(marks[2].from, (Point{1100 + canvas, 120}));
    for (const auto& mark : marks) EXPECT_EQ(mark.text, "20 pt");
}

TEST(EqualSpacing, BlockedSidesAndOtherRows) {
    struct Case {
        const char* what;
        std::vector<Item> items;
        Rect box;
        double dx;
    };
    std::vector<Case> cases;
    // Without item 4 the gap of 21.5 to item 3 would move the box by -1.5. Item 4 ends exactly at
    // the box's left edge, a gap of 0. It lies at y 150 to 160, below the row, so the row's own
    // gaps of 20 stay; the box is 60 tall to reach it.
    cases.push_back({"an item touching the box blocks its left side",
                     {rect_item(1, {1000, 100, 1040, 140}), rect_item(2, {1060, 100, 1100, 140}),
                      rect_item(3, {1120, 100, 1160, 140}), rect_item(4, {1170, 150, 1181.5, 160})},
                     {1181.5, 100, 1221.5, 160},
                     0});
    cases.push_back({"an item overlapping the box blocks its left side",
                     {rect_item(1, {1000, 100, 1040, 140}), rect_item(2, {1060, 100, 1100, 140}),
                      rect_item(3, {1120, 100, 1160, 140}), rect_item(4, {1170, 150, 1190, 160})},
                     {1181.5, 100, 1221.5, 160},
                     0});
    // The gap of 20 lies at y 300 to 340, away from the box. Item 3 alone shares the box's row,
    // and one item makes no gap to copy.
    cases.push_back({"items of another row form no gaps",
                     {rect_item(1, {1000, 300, 1040, 340}), rect_item(2, {1060, 300, 1100, 340}),
                      rect_item(3, {1120, 100, 1160, 140})},
                     {1181.5, 100, 1221.5, 140},
                     0});
    // The gap to the right is 1300 - 1278.5 = 21.5, and moving right by 1.5 shrinks it to 20. The
    // left gap of 138.5 is far from both stored gaps, 20 and 200.
    cases.push_back({"the right side: a gap to the next item",
                     {rect_item(1, {1000, 100, 1040, 140}), rect_item(2, {1060, 100, 1100, 140}),
                      rect_item(3, {1300, 100, 1340, 140})},
                     {1238.5, 100, 1278.5, 140},
                     1.5});
    for (Case& c : cases) {
        auto cx = context_of(row_of(std::move(c.items)));
        // No edge or centre alignment, which would catch a touching item first.
        cx.align_edges = cx.align_centers = false;
        EXPECT_DOUBLE_EQ(snap::snap(cx, moving(c.box)).dx, c.dx) << c.what;
    }
}

// The gaps of a row by the plain rule: every pair of items compared.
std::optional<double> equal_gap_delta_by_pairs(const std::vector<Rect>& boxes, const Rect& box, double zone) {
    // An interval holds the x range first and the y range as its cross range. Ranges that just
    // touch count as the same row.
    std::vector<snap::Interval> row;
    for (const Rect& b : boxes)
        if (b.y0 <= box.y1 && box.y0 <= b.y1) row.push_back({b.x0, b.x1, b.y0, b.y1});
    std::vector<double> stored;
    // Finds, for each item, the nearest one that starts at or after its right end and shares some
    // of its height. An item whose right end is covered or touched yields no gap, even if a free
    // neighbour lies further on.
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto& a = row[i];
        bool blocked = false;
        std::optional<std::size_t> next;
        double best = 0;
        for (std::size_t j = 0; j < row.size(); ++j) {
            const auto& b = row[j];
            if (j == i || !(a.cross_lo <= b.cross_hi && b.cross_lo <= a.cross_hi)) continue;
            // Has to come before the next line, which skips the items that start before the right
            // end: these are the ones that can cover it.
            if (b.lo < a.hi && b.hi > a.hi) blocked = true;
            if (b.lo < a.hi) continue;
            if (b.lo - a.hi <= 0) blocked = true;
            if (!next || b.lo - a.hi < best) {
                next = j;
                best = b.lo - a.hi;
            }
        }
        if (!blocked && next && std::max(a.cross_lo, row[*next].cross_lo) <= std::min(a.cross_hi, row[*next].cross_hi))
            stored.push_back(best);
    }
    std::optional<double> left, right;
    bool left_blocked = false, right_blocked = false;
    for (const auto& b : row) {
        if (b.lo < box.x0 && b.hi > box.x0) left_blocked = true;
        if (b.hi <= box.x0) {
            if (box.x0 - b.hi <= 0) left_blocked = true;
            else if (!left || box.x0 - b.hi < *left) left = box.x0 - b.hi;
        }
        if (b.lo < box.x1 && b.hi > box.x1) right_blocked = true;
        if (b.lo >= box.x1) {
            if (b.lo - box.x1 <= 0) right_blocked = true;
            else if (!right || b.lo - box.x1 < *right) right = b.lo - box.x1;
        }
    }
    std::optional<double> delta;
    // Moving right widens the left gap and narrows the right one, hence the opposite signs. To get
    // from 21.5 to 20 the left side asks for -1.5, the right side for 1.5.
    for (const auto& [gap, sign] : {std::pair{left_blocked ? std::nullopt : left, 1.0},
                                    std::pair{right_blocked ? std::nullopt : right, -1.0}}) {
        if (!gap) continue;
        for (double size : stored) {
            const double d = sign * (size - *gap);
            // The zone includes its limit. The strict comparison keeps the first of two equally
            // short moves, so the left side wins over the right.
            if (std::abs(d) <= zone && (!delta || std::abs(d) < std::abs(*delta))) delta = d;
        }
    }
    return delta;
}

TEST(EqualSpacing, TheRowSearchAgreesWithComparingEveryPair) {
    std::uint64_t seed = 12345;
    auto next = [&seed](double range) {
        // The unsigned product wraps around, which is well defined, and the fixed seed repeats the
        // same rows on each run. The upper bits are used because the low bits of such a generator
        // repeat quickly.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>((seed >> 33) % 1000) / 1000.0 * range;
    };
    int snapped = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<Item> items;
        std::vector<Rect> boxes;
        for (int i = 0; i < 30; ++i) {
            const double x = 1000 + std::floor(next(600));
            const double y = 100 + std::floor(next(60));
            // Braced initialisers are evaluated left to right, so the draws keep a fixed order.
            // Sides are 5 to 34 long.
            const Rect r{x, y, x + 5 + std::floor(next(30)), y + 5 + std::floor(next(30))};
            boxes.push_back(r);
            items.push_back(rect_item(static_cast<velmora_doc::ids::ItemId>(i + 1), r));
        }
        auto cx = context_of(row_of(std::move(items)));
        cx.align_edges = cx.align_centers = false;
        // The extra half keeps the box's edges off the items' whole-number edges. Its gaps are
        // then never 0 and never already equal to a stored one, so a match always means a real
        // shift.
        const double x = 1000 + std::floor(next(600)) + 0.5;
        const Rect box{x, 110, x + 12, 130};
        const auto expected = equal_gap_delta_by_pairs(boxes, box, 4);
        EXPECT_DOUBLE_EQ(snap::snap(cx, moving(box)).dx, expected.value_or(0)) << "round " << round;
        snapped += expected.has_value();
    }
    EXPECT_GE(snapped, 10);  // the rounds do reach equal gaps
}

TEST(EqualSpacing, MarksAreNotRepeated) {
    std::vector<snap::GapMark> marks;
    snap::push_gap_mark(marks, 0, "20", 10, 30, 0, 10);
    snap::push_gap_mark(marks, 0, "20", 30, 10, 0, 10);   // backwards: from must lie before to
    snap::push_gap_mark(marks, 0, "20", 10, 30, -2, 12);  // the same segment
    snap::push_gap_mark(marks, 1, "20", 10, 30, 0, 10);   // across y
    snap::push_gap_mark(marks, 0, "20", 10, std::nan(""), 0, 10);
    // The first and fourth calls remain. The third spans -2 to 12, whose middle is 5 like that of
    // 0 to 10, so it would draw the same line again.
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].from, (Point{5, 10}));
    EXPECT_EQ(marks[1].to, (Point{5, 30}));
}

TEST(EqualSizes, MatchesWidthsAndHeightsOfOthers) {
    Item stroked = rect_item(2, {0, 400, 100, 450});
    stroked.stroke = velmora_doc::item::Stroke{};  // black, 1 point, centred
    Item turned = rect_item(3, {0, 0, 30, 70});
    ASSERT_TRUE(turned.set_xf(Affine::from_coeffs(0, 2, -2, 0, 500, 500)));  // a quarter turn, scaled 2
    auto cx = context_of(row_of({rect_item(1, {0, 100, 80, 150}), std::move(stroked), std::move(turned),
                                 rect_item(4, {700, 700, 700, 700})}));
    struct Case {
        const char* what;
        double own;
        velmora_tools::SnapEdges edges;
        std::optional<double> change;
        double dx;
    };
    // The sizes on offer include 80 from item 1, 100 + 0.5 + 0.5 = 101 from the stroked item, 140
    // from the turned one (70 scaled by 2) and 0 from the last. A missing change, not a change of
    // 0, tells that no size matched.
    const Case cases[] = {
        {"the right edge to another frame's width", 82, {false, false, true}, -2, -2},
        {"the left edge moves the other way", 82, {true, false, false}, -2, 2},
        {"both edges about the centre move half each", 82, {true, false, true}, -2, -1},
        {"a stroked frame counts half its stroke on each side", 99, {false, false, true}, 2, 2},
        {"a turned frame offers its own scaled sizes", 142, {false, false, true}, -2, -2},
        {"a zero-size item offers 0", 3, {false, false, true}, -3, -3},
        {"nothing within the zone", 120, {false, false, true}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SnapQuery q = moving({1000, 300, 1000 + c.own, 330}, SnapKind::Resize);
        q.x_edges = c.edges;
        q.own_width = c.own;
        const auto result = snap::snap(cx, q);
        EXPECT_EQ(result.width, c.change) << c.what;
        EXPECT_DOUBLE_EQ(result.dx, c.dx) << c.what;
    }
    // The hit's dimension line and its label in the interface's unit.
    cx.units = velmora_geom::units::Unit::picas;
    SnapQuery q = moving({1000, 300, 1082, 330}, SnapKind::Resize);
    q.x_edges = {false, false, true};
    q.own_width = 82;
    const auto result = snap::snap(cx, q);
    ASSERT_EQ(result.overlays.size(), 2u);
    EXPECT_EQ(std::get<overlay::Guide>(result.overlays[0]).from, (Point{0, 330}));
    EXPECT_EQ(std::get<overlay::Guide>(result.overlays[0]).to, (Point{80, 330}));
    // 80 points are 6 picas of 12 points and 8 points over.
    EXPECT_EQ(std::get<overlay::Label>(result.overlays[1]).text, "6p8");
}

TEST(EqualSizes, DimensionGuidesFollowTheShownBox) {
    // The snapped line moves to the box finally shown; a missing one is added.
    std::vector<velmora_engine::tooling::Overlay> overlays{overlay::Guide{{10, 30}, {50, 30}}};
    // The box was 42 wide and changed by -2, which is the guide from 10 to 50, so that guide is
    // reused.
    snap::lay_dimension_guides(overlays, Affine::identity(), {10, 0, 52, 30}, {10, 0, 50, 30}, {false, false, true},
                               {}, -2.0, std::nullopt);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(std::get<overlay::Guide>(overlays[0]).to, (Point{50, 30}));
    snap::lay_dimension_guides(overlays, Affine::identity(), {10, 0, 52, 30}, {10, 0, 51, 30}, {false, false, true},
                               {false, false, true}, 1.0, 3.0);
    EXPECT_EQ(overlays.size(), 3u);

    // A drawn line's dimension moves onto the line; without one it is added.
    std::vector<velmora_engine::tooling::Overlay> line{overlay::Guide{{51, 30}, {11, 30}}};
    // Taking back the shift of 1, the guide runs from 50 to 10 at y 30: the line of length 40 from
    // x 10. It is recognised although its ends are swapped.
    snap::lay_line_dimension(line, Affine::translate({1, 0}), {0, 0}, {5, 5}, {10, 30}, 40);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(std::get<overlay::Guide>(line[0]).from, (Point{1, 0}));
    EXPECT_EQ(std::get<overlay::Guide>(line[0]).to, (Point{6, 5}));
    // An infinite length gives no line to draw, so nothing is added.
    snap::lay_line_dimension(line, Affine::identity(), {0, 0}, {5, 5}, {10, 30}, INFINITY);
    EXPECT_EQ(line.size(), 1u);
}

}  // namespace
}  // namespace tools_test
