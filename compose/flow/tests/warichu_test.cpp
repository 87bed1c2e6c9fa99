#include <gtest/gtest.h>

#include <set>

#include "compose/flow/tests/helpers.hpp"
#include "compose/flow/warichu.hpp"

namespace velmora_compose::warichu {
namespace {

using namespace flow_testing;
using velmora_doc::cjk::WarichuAlignment;

RunStyle warichu_style(std::uint32_t lines, std::uint32_t before, std::uint32_t after, double size_percent = 50,
                       WarichuAlignment align = WarichuAlignment::Auto) {
    RunStyle s;
    s.warichu = true;
    s.warichu_lines = lines;
    s.warichu_chars_before = before;
    s.warichu_chars_after = after;
    s.warichu_size = size_percent;
    s.warichu_alignment = align;
    s.size = 12;
    return s;
}

// Characters of the given advances, one byte each, side by side from x0, in style `style`.
std::vector<PlacedGlyph> chars(const std::vector<double>& advances, double x0 = 0, std::uint32_t style = 0) {
    std::vector<PlacedGlyph> out;
    double x = x0;
    for (std::size_t i = 0; i < advances.size(); ++i) {
        auto g = glyph(static_cast<std::uint32_t>(i), 1, x, advances[i]);
        g.style = style;
        out.push_back(g);
        x += advances[i];
    }
    return out;
}

// The characters per line, top line first, and the lines' y values.
std::vector<std::size_t> counts_by_row(const std::vector<PlacedGlyph>& glyphs) {
    std::map<double, std::size_t> rows;
    for (const auto& g : glyphs) ++rows[g.y];
    std::vector<std::size_t> out;
    for (const auto& [y, n] : rows) out.push_back(n);
    return out;
}

TEST(Warichu, BalancedBreaking) {
    const std::vector<RunStyle> styles{warichu_style(2, 2, 2)};
    // Equal widths: three and three; the block is centred on the baseline (pitch 12 × 50 % = 6).
    auto even = chars({2, 2, 2, 2, 2, 2});
    EXPECT_DOUBLE_EQ(place(styles, even), 3 - 12);
    EXPECT_EQ(counts_by_row(even), (std::vector<std::size_t>{3, 3}));
    EXPECT_DOUBLE_EQ(even[0].y, -3);
    EXPECT_DOUBLE_EQ(even[5].y, 3);
    EXPECT_DOUBLE_EQ(even[0].x_scale, 0.005);
    // Widths 1, 1, 1, 1, 1, 5 after scaling: four and two make the widest line 6, not 7.
    auto uneven = chars({2, 2, 2, 2, 2, 10});
    EXPECT_DOUBLE_EQ(place(styles, uneven), 6 - 20);
    EXPECT_EQ(counts_by_row(uneven), (std::vector<std::size_t>{4, 2}));
}

TEST(Warichu, LineCountsAndSizeLimits) {
    // Three lines wanted of three characters, at least two before and after the break: one line.
    auto three = chars({2, 2, 2});
    const std::vector<RunStyle> tight{warichu_style(3, 2, 2)};
    EXPECT_DOUBLE_EQ(place(tight, three), 3 - 6);
    EXPECT_EQ(counts_by_row(three), (std::vector<std::size_t>{3}));
    EXPECT_DOUBLE_EQ(three[1].x, 1);  // set at half size, one after the other
    // More than sixteen lines wanted: sixteen.
    auto many = chars(std::vector<double>(40, 1.0));
    place(std::vector<RunStyle>{warichu_style(40, 1, 1)}, many);
    EXPECT_EQ(counts_by_row(many).size(), 16u);
    // The size is held within 5 % and 400 %.
    for (const auto& [percent, ratio] : {std::pair{0.0, 0.05}, std::pair{1000.0, 4.0}}) {
        auto g = chars({10});
        place(std::vector<RunStyle>{warichu_style(1, 1, 1, percent)}, g);
        EXPECT_DOUBLE_EQ(g[0].advance, 10 * ratio) << percent;
    }
}

TEST(Warichu, AlignmentOfShorterLines) {
    // Five characters of width 2 (1 after scaling), at least three on the first line: 3 and 2.
    auto right = chars({2, 2, 2, 2, 2});
    place(std::vector<RunStyle>{warichu_style(2, 3, 1, 50, WarichuAlignment::Right)}, right);
    EXPECT_DOUBLE_EQ(right[0].x, 0);
    EXPECT_DOUBLE_EQ(right[3].x, 1);  // W − w = 3 − 2 to the right
    EXPECT_DOUBLE_EQ(right[4].x, 2);
    // Justify spreads a line of two, and centres a line of one.
    auto justify = chars({2, 2, 2, 2});
    place(std::vector<RunStyle>{warichu_style(2, 3, 1, 50, WarichuAlignment::Justify)}, justify);
    EXPECT_DOUBLE_EQ(justify[3].x, 1);  // (3 − 1) / 2
    auto spread = chars({2, 2, 2, 2, 2, 2});
    place(std::vector<RunStyle>{warichu_style(2, 4, 2, 50, WarichuAlignment::Justify)}, spread);
    EXPECT_DOUBLE_EQ(spread[4].x, 0);
    EXPECT_DOUBLE_EQ(spread[5].x, 3);  // 1 + (4 − 2) / 1 further
}

TEST(Warichu, TheRestOfTheLineMoves) {
    RunStyle plain;
    const std::vector<RunStyle> styles{warichu_style(2, 2, 2), plain};
    auto glyphs = chars({10}, -10, 1);             // before the run: stays
    auto run_glyphs = chars({2, 2, 2, 2, 2, 2});   // the run: 12 wide, becomes 3
    PlacedGlyph mark = glyph(6, 0, 5, 1);          // a glyph inside the run that starts no cluster
    auto after = chars({10}, 12, 1);               // after the run: moves by 3 − 12
    glyphs.insert(glyphs.end(), run_glyphs.begin(), run_glyphs.end());
    glyphs.push_back(mark);
    glyphs.insert(glyphs.end(), after.begin(), after.end());
    EXPECT_DOUBLE_EQ(place(styles, glyphs), -9);
    EXPECT_DOUBLE_EQ(glyphs.front().x, -10);
    EXPECT_DOUBLE_EQ(glyphs.back().x, 3);
    // The mark followed the character at x 4 (the third, now at x 2 on the first line): (5 − 4) × 0.5 + 2.
    EXPECT_DOUBLE_EQ(glyphs[7].x, 2.5);
}

TEST(Warichu, RefusedRunsStayPlainText) {
    const std::vector<RunStyle> styles{warichu_style(2, 1, 1)};
    auto rtl = chars({2, 2, 2, 2});
    rtl[1].rtl = true;
    const auto before_rtl = rtl;
    EXPECT_EQ(place(styles, rtl), 0);
    EXPECT_EQ(rtl, before_rtl);
    auto tcy = chars({2, 2, 2, 2});
    tcy[2].extra = std::array<double, 3>{1, 1, 12};
    const auto before_tcy = tcy;
    EXPECT_EQ(place(styles, tcy), 0);
    EXPECT_EQ(tcy, before_tcy);
    auto zero = chars({0, 0});
    EXPECT_EQ(place(styles, zero), 0);
    // Glyphs whose style is outside the table are never set.
    auto outside = chars({2, 2}, 0, 5);
    EXPECT_EQ(place(styles, outside), 0);
}

TEST(Warichu, AdjacentRunsWithOtherSettingsAreSetApart) {
    std::vector<RunStyle> styles{warichu_style(2, 1, 1), warichu_style(2, 1, 1)};
    styles[1].warichu_size = 25;
    auto glyphs = chars({2, 2, 2, 2});
    auto second = chars({4, 4}, 8, 1);
    glyphs.insert(glyphs.end(), second.begin(), second.end());
    // First run: 8 wide → two lines of 2 (1 each after scaling); second run 8 → 1 + 1 stacked: 1 wide.
    EXPECT_DOUBLE_EQ(place(styles, glyphs), (2 - 8) + (1 - 8));
    EXPECT_DOUBLE_EQ(glyphs[4].x, 2);  // moved by the first run's change, then set in place
    EXPECT_DOUBLE_EQ(glyphs[5].x, 2);
}

}  // namespace
}  // namespace velmora_compose::warichu
