/*
 * Checks how tab_leader fills a tab's width with repeats of a pattern. Each test builds a
 * LeaderFixture, passes its tab and placed glyph with a grid origin, and inspects the glyphs
 * appended to a line vector. Expected positions follow from advances in the fixture face times
 * x_scale.
 */
#include <gtest/gtest.h>

#include "compose/tab_leader.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose {
namespace {

struct LeaderFixture {
    shape::Glyph tab;
    PlacedGlyph placed;

    LeaderFixture(double x, double width) {
        // The tests expect glyph 1 for the dot, 2 for the hyphen and 0 for characters not listed
        // here.
        tab.face = testing::fixture_face({{U'.', 250}, {U'-', 500}});
        tab.x_scale = 0.012;  // the dot is 3 points wide
        tab.y_scale = 0.011;
        tab.start = 40;
        tab.len = 1;
        tab.style = 5;
        tab.dy = 1;
        tab.baseline_shift = 2;
        placed.x = x;
        placed.advance = width;
    }
};

TEST(TabLeader, DotsOnTheOriginsGrid) {
    const LeaderFixture f(7, 20);
    std::vector<PlacedGlyph> line;
    tab_leader(".", f.tab, f.placed, 0, line);
    ASSERT_EQ(line.size(), 6u);  // 9, 12, …, 24: the last ends at 27 ≤ 27.01
    for (std::size_t i = 0; i < line.size(); ++i) {
        const PlacedGlyph& g = line[i];
        // The tab starts at 7, so the first multiple of 3 from origin 0 inside it is 9.
        EXPECT_DOUBLE_EQ(g.x, 9.0 + 3.0 * static_cast<double>(i));
        EXPECT_EQ(g.glyph, 1u);
        EXPECT_EQ(g.advance, 0);  // leaders change neither the line's width nor carets
        EXPECT_EQ(g.cluster, 40u);
        // Zero although the tab's len is 1: leader glyphs point at the tab's text but cover none
        // of it.
        EXPECT_EQ(g.cluster_len, 0u);
        EXPECT_EQ(g.style, 5u);
        EXPECT_DOUBLE_EQ(g.y, -1);
        EXPECT_EQ(g.x_scale, 0.012);
        EXPECT_EQ(g.y_scale, 0.011);
        EXPECT_TRUE(g.visible);
        EXPECT_FALSE(g.rtl);
        EXPECT_FALSE(g.upright);
        EXPECT_EQ(g.face, f.tab.face);
    }
    // A pattern of two characters repeats whole.
    line.clear();
    tab_leader(".-", f.tab, f.placed, 1, line);  // 9 points wide, from 10; a second would end at 28
    ASSERT_EQ(line.size(), 2u);
    EXPECT_DOUBLE_EQ(line[0].x, 10);
    EXPECT_DOUBLE_EQ(line[1].x, 13);
    EXPECT_EQ(line[1].glyph, 2u);
}

TEST(TabLeader, NothingWhenItDoesNotFit) {
    std::vector<PlacedGlyph> line;
    tab_leader(".", LeaderFixture(7, 2.5).tab, LeaderFixture(7, 2.5).placed, 0, line);  // wider than the tab
    tab_leader("", LeaderFixture(7, 20).tab, LeaderFixture(7, 20).placed, 0, line);
    // The tab spans 7 to 11, while the dot would run from 9 to 12.
    tab_leader(".", LeaderFixture(7, 4).tab, LeaderFixture(7, 4).placed, 0, line);  // the grid's first dot ends past it
    EXPECT_TRUE(line.empty());
}

TEST(TabLeader, MissingCharactersDrawTheMissingGlyph) {
    const LeaderFixture f(0, 100);
    std::vector<PlacedGlyph> line;
    tab_leader("x", f.tab, f.placed, 0, line);
    const double missing = f.tab.face->advance(0) * 0.012;
    // The same 0.01 of slack at the tab's end as in the 27.01 above.
    ASSERT_EQ(line.size(), static_cast<std::size_t>(std::floor((100 + 0.01) / missing)));
    EXPECT_EQ(line[0].glyph, 0u);
    EXPECT_DOUBLE_EQ(line[1].x, missing);
}

}  // namespace
}  // namespace velmora_compose
