#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "compose/breaker.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose::breaker {
namespace {

using testing::constant_width;
using testing::line_texts;
using testing::make_glyphs;

const TabAdvance kNoTabs = [](std::size_t, double, std::size_t) { return 0.0; };

std::vector<std::string> first_fit(std::string_view text, double width, const Spacing& spacing = {},
                                   const std::vector<bool>& hyphenate = {}) {
    const auto glyphs = make_glyphs(text);
    return line_texts(text, glyphs, greedy(glyphs, hyphenate, spacing, constant_width(width), kNoTabs));
}

TEST(FirstFit, FillsEachLine) {
    // Letters 6, spaces 3: "ab cd" is 27 wide.
    EXPECT_EQ(first_fit("ab cd ef gh", 30), std::vector<std::string>({"ab cd", "ef gh"}));
    EXPECT_EQ(first_fit("ab cd ef gh", 100), std::vector<std::string>({"ab cd ef gh"}));
    const auto glyphs = make_glyphs("ab cd ef  ");
    const auto lines = greedy(glyphs, {}, {}, constant_width(30), kNoTabs);
    EXPECT_EQ(lines, std::vector<Break>({{0, 5, 6, false, false}, {6, 8, 10, false, true}}));
    EXPECT_EQ(greedy({}, {}, {}, constant_width(30), kNoTabs), std::vector<Break>({{0, 0, 0, false, true}}));
}

TEST(FirstFit, EveryLineTakesAGlyph) {
    // A first glyph wider than the measure still makes a line.
    EXPECT_EQ(first_fit("a b", 2), std::vector<std::string>({"a", "b"}));
}

TEST(FirstFit, EmergencyBreaks) {
    // Cut before the glyph that overflows.
    EXPECT_EQ(first_fit("abcdefghij", 25), std::vector<std::string>({"abcd", "efgh", "ij"}));
    // CJK text: the full stop does not start a line, the opening parenthesis does not end one.
    // Ideographs break anywhere, so the lines end at the last place the kinsoku sets allow.
    EXPECT_EQ(first_fit("\u6f22\u5b57\u6f22\u3002\u5b57", 20),
              std::vector<std::string>({"\u6f22\u5b57", "\u6f22\u3002\u5b57"}));
    EXPECT_EQ(first_fit("\u6f22\u5b57\uff08\u6f22\u5b57", 20),
              std::vector<std::string>({"\u6f22\u5b57", "\uff08\u6f22\u5b57"}));
    // A run that may not break anywhere stays whole, overfull.
    auto glyphs = make_glyphs("abcdef gh");
    for (std::size_t i = 0; i < 6; ++i) {
        glyphs[i].no_break = true;
    }
    EXPECT_EQ(line_texts("abcdef gh", glyphs, greedy(glyphs, {}, {}, constant_width(20), kNoTabs)),
              std::vector<std::string>({"abcdef", "gh"}));
}

TEST(FirstFit, BreaksAfterDashesAndSlashes) {
    EXPECT_EQ(first_fit("abc-def", 30), std::vector<std::string>({"abc-", "def"}));
    EXPECT_EQ(first_fit("abc/def", 30), std::vector<std::string>({"abc/", "def"}));
}

TEST(FirstFit, HyphenationZone) {
    // "abc defghi" on 38 pt: the word space sits at 18, leaving 20 pt; the
    // hyphen point after "d" comes later in the line.
    std::vector<bool> hyphenate(10, false);
    hyphenate[4] = true;
    Spacing single;
    single.zone = 36.0;
    EXPECT_EQ(first_fit("abc defghi", 38, single, hyphenate), std::vector<std::string>({"abc", "defghi"}));
    const Spacing paragraph;
    EXPECT_EQ(first_fit("abc defghi", 38, paragraph, hyphenate), std::vector<std::string>({"abc d-", "efghi"}));
    single.zone = 10.0;
    EXPECT_EQ(first_fit("abc defghi", 38, single, hyphenate), std::vector<std::string>({"abc d-", "efghi"}));
}

TEST(FirstFit, HangingHyphenReachesPastTheMeasure) {
    std::vector<bool> hyphenate(8, false);
    hyphenate[3] = true;  // abcd-efgh
    // "abcd" is 24; its added hyphen (0.33 × 12 = 3.96) fits a measure of 25 only when it may hang.
    Spacing plain;
    EXPECT_EQ(first_fit("abcdefgh", 25, plain, hyphenate), std::vector<std::string>({"abcd", "efgh"}));
    const auto glyphs = make_glyphs("abcdefgh");
    EXPECT_FALSE(greedy(glyphs, hyphenate, plain, constant_width(25), kNoTabs)[0].hyphen);
    Spacing hanging;
    hanging.hanging = true;
    EXPECT_TRUE(greedy(glyphs, hyphenate, hanging, constant_width(25), kNoTabs)[0].hyphen);
}

TEST(FirstFit, HyphenLimit) {
    // Thirty letters that may be hyphenated anywhere; two letters and a hyphen fill a 20 pt line.
    const std::string text(30, 'a');
    const std::vector<bool> hyphenate(30, true);
    const auto glyphs = make_glyphs(text);
    auto runs = [&](std::uint32_t limit) {
        Spacing spacing;
        spacing.hyph_limit = limit;
        std::size_t run = 0;
        std::size_t longest = 0;
        std::size_t plain = 0;
        for (const Break& line : greedy(glyphs, hyphenate, spacing, constant_width(20), kNoTabs)) {
            run = line.hyphen ? run + 1 : 0;
            longest = std::max(longest, run);
            plain += line.hyphen ? 0 : 1;
        }
        return std::make_pair(longest, plain);
    };
    EXPECT_GE(runs(0).first, 10u);
    EXPECT_EQ(runs(2).first, 2u);
    EXPECT_GE(runs(2).second, 3u);
}

TEST(FirstFit, Tabs) {
    // The tab function decides the tab's width: here it reaches the next multiple of 20.
    const auto glyphs = make_glyphs("a\tb\tc");
    const TabAdvance to_twenty = [](std::size_t, double x, std::size_t) { return 20.0 - std::fmod(x, 20.0); };
    EXPECT_EQ(greedy(glyphs, {}, {}, constant_width(45), to_twenty).size(), 2u);
    EXPECT_EQ(greedy(glyphs, {}, {}, constant_width(50), to_twenty).size(), 1u);
}

TEST(FirstFit, LineSeparatorAtTheEnd) {
    const auto glyphs = make_glyphs("ab\u2028");
    EXPECT_EQ(greedy(glyphs, {}, {}, constant_width(100), kNoTabs),
              std::vector<Break>({{0, 3, 3, false, true}, {3, 3, 3, false, true}}));
    EXPECT_EQ(balanced(glyphs, {}, {}, constant_width(100)),
              std::vector<Break>({{0, 3, 3, false, true}, {3, 3, 3, false, true}}));
}

TEST(FirstFit, BreakingInStepsGivesTheLinesOfOneBreaking) {
    // Hyphen runs carried from one step to the next, tabs and widths that
    // depend on the line's index, and the empty line after a final separator.
    const std::string text = std::string(24, 'a') + " ab\tcd ef gh" + std::string(16, 'b') + "\u2028";
    const auto glyphs = make_glyphs(text);
    const std::vector<bool> hyphenate(glyphs.size(), true);
    Spacing spacing;
    spacing.hyph_limit = 2;
    const LineWidth narrowing = [](std::size_t line) { return line % 3 == 0 ? 20.0 : 26.0; };
    const TabAdvance by_line = [](std::size_t line, double x, std::size_t) {
        return 10.0 + static_cast<double>(line % 2) - std::fmod(x, 10.0);
    };
    const auto whole = greedy(glyphs, hyphenate, spacing, narrowing, by_line);
    ASSERT_GT(whole.size(), 12u);
    ASSERT_TRUE(std::any_of(whole.begin(), whole.end(), [](const Break& b) { return b.hyphen; }));
    for (const std::size_t step : {1u, 2u, 5u, 100u}) {
        std::vector<Break> made;
        GreedyState state;
        while (!state.done) {
            const std::size_t before = made.size();
            greedy_lines(glyphs, hyphenate, 0, spacing, narrowing, by_line, state, step, made);
            ASSERT_GT(made.size(), before);
            ASSERT_LE(made.size() - before, state.done ? step + 1 : step);
        }
        EXPECT_EQ(made, whole) << "steps of " << step;
    }
    // The flags of items further on in a paragraph are found at an offset.
    std::vector<bool> shifted(7, false);
    shifted.insert(shifted.end(), hyphenate.begin(), hyphenate.end());
    std::vector<Break> made;
    GreedyState state;
    greedy_lines(glyphs, shifted, 7, spacing, narrowing, by_line, state, whole.size() + 1, made);
    EXPECT_EQ(made, whole);
}

TEST(Balanced, EvensOutRaggedLines) {
    const std::string text = "ab cd ef gh ij kl mn";  // seven words of 12, spaces of 3
    const auto glyphs = make_glyphs(text);
    Spacing ragged;
    const auto plain = knuth_plass(glyphs, {}, ragged, constant_width(80));
    ASSERT_EQ(plain.size(), 2u);
    const auto even = balanced(glyphs, {}, ragged, constant_width(80));
    ASSERT_EQ(even.size(), 2u);
    auto width_of = [](const Break& line) { return static_cast<double>(line.end - line.start); };
    EXPECT_LE(std::abs(width_of(even[0]) - width_of(even[1])), std::abs(width_of(plain[0]) - width_of(plain[1])));
    EXPECT_LE(std::abs(width_of(even[0]) - width_of(even[1])), 3.0);
}

TEST(Balanced, KeepsTheTotalFitResultWhenItMust) {
    Spacing ragged;
    // A column break inside.
    const auto broken = make_glyphs("ab cd ef\ue002gh ij kl mn op");
    EXPECT_EQ(balanced(broken, {}, ragged, constant_width(40)), knuth_plass(broken, {}, ragged, constant_width(40)));
    // One line.
    const auto short_text = make_glyphs("ab cd");
    EXPECT_EQ(balanced(short_text, {}, ragged, constant_width(80)).size(), 1u);
    // More than 3000 glyphs: two lines of about 60 and 40 % of the text, left as they are.
    std::string long_text;
    while (long_text.size() < 3001) {
        long_text += "ab cd ef gh ij kl mn op qr st uv wx yz ";
    }
    long_text.resize(3001);
    const auto many = make_glyphs(long_text);
    const LineWidth wide = constant_width(9000);
    ASSERT_EQ(knuth_plass(many, {}, ragged, wide).size(), 2u);
    EXPECT_EQ(balanced(many, {}, ragged, wide), knuth_plass(many, {}, ragged, wide));
    // At 3000 glyphs they are balanced.
    long_text.resize(3000);
    const auto fewer = make_glyphs(long_text);
    const auto even = balanced(fewer, {}, ragged, wide);
    ASSERT_EQ(even.size(), 2u);
    EXPECT_NE(even, knuth_plass(fewer, {}, ragged, wide));
    EXPECT_LT(even[0].end - even[0].start, 1600u);
}

}  // namespace
}  // namespace velmora_compose::breaker
