/*
 * Runs overlays() on short texts and compares the ranges it returns, half-open byte offsets that
 * each carry a style name. Nested styles divide the paragraph between them, each starting where
 * the one before stopped. GREP styles are searched over the whole paragraph and follow the nested
 * ranges in the result. The later tests cover what outlives a single call: patterns compiled once
 * per thread, and the limits that stop a costly pattern and log it once.
 */
#include <thread>

#include <gtest/gtest.h>

#include "compose/overlay.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using overlay::Overlay;
using overlay::overlays;
using velmora_doc::attrs::GrepStyle;
using velmora_doc::attrs::NestedStyle;
namespace until = velmora_doc::attrs::nested_until;

TEST(NestedStyles, DelimitersAndSequence) {
    // A nested style reads as name, whether the delimiter itself is covered, count, delimiter.
    // Expected offsets are bytes, so a multi-byte character moves them by more than one.
    struct Case {
        const char* name;
        std::string text;
        std::vector<NestedStyle> nested;
        std::vector<Overlay> expected;
        std::size_t drop_cap_end = 0;
    };
    // In the em space case, "A" stops before the delimiter at byte 1, so "B" starts on that em
    // space and runs through the en space at bytes 5 to 8. A delimiter that is not covered is left
    // to the next style.
    const Case cases[] = {
        {"through one sentence, then the rest", "Hello. World",
         {{"A", true, 1, until::Sentences{}}, {"B", false, 1, until::Words{}}},
         {{0, 6, "A"}, {6, 12, "B"}}},
        {"a full stop inside a word ends no sentence", "e.g. this. More",
         {{"A", true, 1, until::Sentences{}}},
         {{0, 4, "A"}}},
        {"sentence end at the end of the paragraph", "Done!", {{"A", true, 1, until::Sentences{}}}, {{0, 5, "A"}}},
        {"up to the second word end", "one two three", {{"A", false, 2, until::Words{}}}, {{0, 7, "A"}}},
        {"count 0 acts as 1", "one two three", {{"A", true, 0, until::Words{}}}, {{0, 4, "A"}}},
        {"a missing delimiter runs to the end, leaving nothing for the next", "no tab here",
         {{"A", true, 1, until::Tab{}}, {"B", true, 1, until::Words{}}},
         {{0, 11, "A"}}},
        {"the trailing line feed is never covered", "ab\n\n", {{"A", true, 9, until::Characters{}}}, {{0, 2, "A"}}},
        {"an empty name styles nothing but takes its stretch", "ab:cd:ef",
         {{"", true, 1, until::Chars{":"}}, {"B", false, 1, until::Chars{":"}}},
         {{3, 5, "B"}}},
        {"letters", "12ab3", {{"A", true, 2, until::Letters{}}}, {{0, 4, "A"}}},
        {"digits of any script", "ab\u0663c", {{"A", true, 1, until::Digits{}}}, {{0, 4, "A"}}},
        {"em space, en space, forced line break", "a\u2003b\u2002c\u2028d",
         {{"A", false, 1, until::EmSpace{}}, {"B", true, 1, until::EnSpace{}}, {"C", true, 1, until::ForcedLineBreak{}}},
         {{0, 1, "A"}, {1, 8, "B"}, {8, 12, "C"}}},
        {"characters other than a line feed", "a\u00e9b", {{"A", true, 2, until::Characters{}}}, {{0, 3, "A"}}},
        {"drop cap through", "Once", {{"A", true, 1, until::Dropcap{}}, {"B", true, 1, until::Characters{}}},
         {{0, 2, "A"}, {2, 3, "B"}}, 2},
        {"drop cap without through covers nothing", "Once",
         {{"A", false, 1, until::Dropcap{}}, {"B", true, 1, until::Characters{}}},
         {{0, 1, "B"}}, 2},
        {"a drop cap end past the paragraph", "On", {{"A", true, 1, until::Dropcap{}}}, {{0, 2, "A"}}, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlays(c.text, 0, c.text.size(), c.nested, {}, c.drop_cap_end), c.expected) << c.name;
    }
    // Offsets are the story's: a paragraph later in the text.
    const std::string story = "first\none two";
    // The paragraph starts at byte 6, so its first word is 6 to 9; offsets counted from the
    // paragraph start would give 0 to 3.
    EXPECT_EQ(overlays(story, 6, story.size(), std::vector<NestedStyle>{{"A", false, 1, until::Words{}}}, {}, 0),
              (std::vector<Overlay>{{6, 9, "A"}}));
}

// The order is nested ranges, then the GREP styles in list order, each with its own matches from
// left to right. That is why "Start" at 2 comes after "Num" at 12. "^a" matches at byte 2 because
// the paragraph start counts as the start of the text.
TEST(GrepStyles, MatchesInTextOrderAfterNestedStyles) {
    const std::string story = "x\na12b3 and 45\n";
    const std::vector<GrepStyle> grep{{"Num", "\\d+"}, {"Start", "^a"}, {"", "\\d"}, {"Empty", ""}};
    const std::vector<NestedStyle> nested{{"Lead", false, 1, until::Words{}}};
    EXPECT_EQ(overlays(story, 2, story.size(), nested, grep, 0),
              (std::vector<Overlay>{{2, 7, "Lead"}, {3, 5, "Num"}, {6, 7, "Num"}, {12, 14, "Num"}, {2, 3, "Start"}}));
    // A pattern that matches only the empty string styles nothing; one that may match empty still finds the rest.
    EXPECT_TRUE(overlays("abc", 0, 3, {}, std::vector<GrepStyle>{{"E", "x*"}}, 0).empty());
    EXPECT_EQ(overlays("abc", 0, 3, {}, std::vector<GrepStyle>{{"B", "b*"}}, 0), (std::vector<Overlay>{{1, 2, "B"}}));
    // At byte 2 the lookahead matches without taking anything. The search has to step on from
    // there, or it would never reach the second accented letter at 3 to 5.
    EXPECT_EQ(overlays("\u00e9t\u00e9", 0, 5, {}, std::vector<GrepStyle>{{"V", "(?=t)|\u00e9"}}, 0),
              (std::vector<Overlay>{{0, 2, "V"}, {3, 5, "V"}}));
}

TEST(GrepStyles, InvalidPatternsAreCompiledOncePerThread) {
    const std::vector<GrepStyle> grep{{"Bad", "(unclosed"}, {"Byte", "\\C"}, {"Ok", "b"}};
    const std::string text = "abc";
    // Taken as a baseline because earlier tests on this thread may already have compiled patterns.
    const std::size_t before = overlay::thread_compile_count();
    EXPECT_EQ(overlays(text, 0, 3, {}, grep, 0), (std::vector<Overlay>{{1, 2, "Ok"}}));
    EXPECT_EQ(overlays(text, 0, 3, {}, grep, 0), (std::vector<Overlay>{{1, 2, "Ok"}}));  // a second paragraph
    // Three patterns over two calls add three, so the two rejected patterns are remembered as well
    // and not tried again for each paragraph.
    EXPECT_EQ(overlay::thread_compile_count(), before + 3);
    std::size_t in_other_thread = 0;
    std::thread([&] {
        (void)overlays(text, 0, 3, {}, grep, 0);
        (void)overlays(text, 0, 3, {}, grep, 0);
        in_other_thread = overlay::thread_compile_count();
    }).join();
    // A new thread starts with no compiled patterns and a count of zero, so the total is exactly
    // three. The join above ensures the value is written before it is read.
    EXPECT_EQ(in_other_thread, 3u);
}

TEST(GrepStyles, RunawayPatternsStopAtTheirLimits) {
    // Must exist before the first overlays() call, since a pattern is reported only the first time
    // it stops.
    velmora_fonts::testing::LogCapture log;
    // Exponential backtracking: stopped by the match limit at the first start position.
    std::string text(10'000, 'a');
    text.push_back('b');
    const std::vector<GrepStyle> nested_repeat{{"Bad", "(a+)+$"}};
    EXPECT_TRUE(overlays(text, 0, text.size(), {}, nested_repeat, 0).empty());
    EXPECT_TRUE(overlays(text, 0, text.size(), {}, nested_repeat, 0).empty());
    // Polynomial backtracking that stays below the match limit at every start position (some
    // ten million steps over the paragraph): stopped by the paragraph's step budget.
    const std::string shorter = std::string(400, 'a');
    // With n letters left there are about n²/2 ways to split them between the two repeats. Summed
    // over 400 start positions that is about 400³/6, or 10.7 million steps, though no single start
    // needs more than about 80,000.
    const std::vector<GrepStyle> polynomial{{"Bad", "\\w*\\w*\\d"}};
    EXPECT_TRUE(overlays(shorter, 0, shorter.size(), {}, polynomial, 0).empty());
    // Each pattern is reported once however often it stops.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0],
              "warn velmora_compose::overlay: GREP style pattern \"(a+)+$\" reached a matching limit; it styles no "
              "further text in that paragraph");
    // Matches before the limit stay; ordinary patterns over long paragraphs find everything.
    std::string long_text;
    for (int i = 0; i < 5000; ++i) long_text += "word 12 ";
    // One match per repeat over 40,000 bytes: the step budget must leave room for ordinary work
    // that grows only with the text's length.
    EXPECT_EQ(overlays(long_text, 0, long_text.size(), {}, std::vector<GrepStyle>{{"N", "\\b\\d+\\b"}}, 0).size(), 5000u);
}

}  // namespace
}  // namespace velmora_compose
