/*
 * Checks the selection helpers on small hand-built values, with no story composed. The first test
 * covers filters over conditions, columns and lines; the second covers the pairwise stacking rule,
 * then the list helpers that pick glyphs by row or text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "compose/view/select.hpp"
#include "compose/view/tests/helpers.hpp"
#include "doc/document/records.hpp"

namespace velmora_compose::select {
namespace {

using namespace view_testing;

TEST(Select, ConditionsColumnsAndParagraphLines) {
    std::vector<velmora_doc::Condition> conditions(3);
    conditions[0].name = "A";
    conditions[1].name = "B";
    conditions[1].visible = false;
    conditions[2].name = "C";
    conditions[2].visible = false;
    EXPECT_EQ(hidden_conditions(conditions), (std::vector<std::string>{"B", "C"}));

    const double inf = std::numeric_limits<double>::infinity();
    // The second column has an infinite right edge and the third a NaN top, so both drop out while
    // the finite ones keep their order.
    const std::vector<velmora_geom::Rect> columns{
        {0, 0, 10, 10}, {0, 0, inf, 10}, {0, std::nan(""), 10, 10}, {20, 0, 30, 10}};
    EXPECT_EQ(ruled_columns(columns), (std::vector<velmora_geom::Rect>{{0, 0, 10, 10}, {20, 0, 30, 10}}));

    std::vector<Line> lines(4);
    lines[1].para = 1;
    lines[2].para = 1;
    lines[3].para = 2;
    EXPECT_EQ(lines_of_para(lines, 1), (std::vector<std::size_t>{1, 2}));
}

TEST(Select, StackingThresholds) {
    struct Case {
        PlacedGlyph a, b;
        bool stacked;
    };
    const Case cases[] = {
        {glyph(0, 1, 0, 10), glyph(1, 1, 5, 10, 0.25), false},   // baselines exactly 0.25 apart: one row
        {glyph(0, 1, 0, 10), glyph(1, 1, 5, 10, 0.26), true},
        {glyph(0, 1, 0, 10), glyph(1, 1, 9.8, 10, 4), false},    // overlapping by 0.2: not stacked
        {glyph(0, 1, 0, 10), glyph(1, 1, 9.7, 10, 4), true},
        {glyph(0, 1, 10, -10), glyph(1, 1, 5, 10, 4), true},     // a negative advance spans 0–10
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stack(c.a, c.b), c.stacked) << c.b.x << "," << c.b.y;
        // Stacking must not depend on argument order, so each pair is also tried swapped.
        EXPECT_EQ(stack(c.b, c.a), c.stacked);
    }
    const std::vector<PlacedGlyph> glyphs{glyph(0, 1, 0, 10), glyph(1, 1, 0, 10, 5), glyph(2, 1, 20, 10)};
    // Glyphs 0 and 1 share x 0–10 on rows 5 apart, so both drop out and only the one at x 20
    // remains.
    EXPECT_EQ(unstacked(glyphs).size(), 1u);
    EXPECT_EQ(on_baseline(glyphs, 0.2).size(), 2u);
    // Glyphs without text of their own are never picked for a range or a stop.
    const GlyphList list({glyph(0, 1, 0, 10), glyph(1, 0, 10, 5), glyph(1, 2, 15, 10)});
    EXPECT_EQ(text_glyphs(list).size(), 2u);
    EXPECT_EQ(glyphs_in(list, 1, 3).size(), 1u);
    // Each glyph with text gives its start and end, unmerged: 0 and 1, then 1 and 3.
    EXPECT_EQ(stop_offsets(list), (std::vector<std::size_t>{0, 1, 1, 3}));
}

}  // namespace
}  // namespace velmora_compose::select
