#include <gtest/gtest.h>

#include "compose/hyphen/patterns.hpp"

namespace velmora_compose::hyphen::patterns {
namespace {

using Values = std::vector<std::uint8_t>;

TEST(Patterns, SinglePatternGivesItsValues) {
    const Patterns patterns = Patterns::parse("a1b");
    EXPECT_EQ(patterns.values(U"ab"), Values({0, 1, 0}));
    // The values of every match are raised position by position, never lowered.
    Patterns more;
    ASSERT_TRUE(more.insert("1ba"));
    ASSERT_TRUE(more.insert("a2b"));
    ASSERT_TRUE(more.insert(".a3"));
    // Gaps of "abab": before a, a|b, b|a, a|b, after b.
    EXPECT_EQ(more.values(U"abab"), Values({0, 3, 0, 2, 0}));
}

TEST(Patterns, ParseSkipsCommentsAndBlankLines) {
    const Patterns patterns = Patterns::parse("% comment 9a9\r\n  # another\n\n  a1b   b2c\r\n\tc3d\n");
    EXPECT_EQ(patterns.size(), 3u);
    EXPECT_EQ(patterns.values(U"abcd"), Values({0, 1, 2, 3, 0}));
    EXPECT_EQ(patterns.code_of(U'9'), std::nullopt);
}

TEST(Patterns, LimitsOnLettersAndCodes) {
    Patterns patterns;
    EXPECT_TRUE(patterns.insert("abcdefgh1i"));    // nine letters
    EXPECT_FALSE(patterns.insert("abcdefghi1j"));  // ten
    EXPECT_FALSE(patterns.insert("123"));          // no letters
    EXPECT_EQ(patterns.size(), 1u);
    EXPECT_EQ(patterns.longest(), 9u);
    EXPECT_EQ(patterns.code_of(U'.'), 1);
    EXPECT_EQ(patterns.code_of(U'a'), 2);

    // Codes 2 to 62: 61 letters besides the full stop. "j" already took code 11.
    Patterns many;
    std::u32string letters;
    for (char32_t c = 0x100; letters.size() < 61; ++c) {
        letters.push_back(c);
    }
    for (const char32_t c : letters) {
        std::string pattern = "1";
        pattern += static_cast<char>(0xC0 | (c >> 6));
        pattern += static_cast<char>(0x80 | (c & 0x3F));
        ASSERT_TRUE(many.insert(pattern));
    }
    EXPECT_EQ(many.code_of(letters.back()), 62);
    // A pattern that needs a 62nd letter is dropped; the letters coded before it stay coded.
    EXPECT_FALSE(many.insert("a1z"));
    EXPECT_EQ(many.code_of(U'a'), std::nullopt);
    EXPECT_TRUE(many.insert("\xC4\x80" "1\xC4\x81"));  // letters that already have codes
}

TEST(Patterns, LaterPatternReplacesEarlier) {
    const Patterns patterns = Patterns::parse("a1b a2b\n");
    EXPECT_EQ(patterns.size(), 1u);
    EXPECT_EQ(patterns.values(U"ab"), Values({0, 2, 0}));
    const Patterns lower = Patterns::parse("a3b\na2b");
    EXPECT_EQ(lower.values(U"ab"), Values({0, 2, 0}));
}

TEST(Patterns, UnknownLetterGivesNothing) {
    const Patterns patterns = Patterns::parse("a1b");
    EXPECT_EQ(patterns.values(U"abx"), std::nullopt);
    EXPECT_EQ(patterns.values(U"ba"), Values({0, 0, 0}));  // known letters, no match: zeros
    EXPECT_EQ(Patterns().values(U"ab"), std::nullopt);
}

TEST(Patterns, WordBoundaryMarks) {
    const Patterns patterns = Patterns::parse(".ab1 1c.");
    EXPECT_EQ(patterns.values(U"abc"), Values({0, 0, 1, 0}));
    EXPECT_EQ(patterns.values(U"xabc"), std::nullopt);
    EXPECT_EQ(patterns.values(U"cabc"), Values({0, 0, 0, 1, 0}));
}

TEST(Patterns, BuiltInPatternsHyphenate) {
    const auto held_patterns = Patterns::en_us();
    const Patterns& patterns = *held_patterns;
    ASSERT_GT(patterns.size(), 5000u);
    EXPECT_LE(patterns.longest(), 9u);
    const auto values = patterns.values(U"hyphenation");
    ASSERT_TRUE(values.has_value());
    std::string marked;
    const std::u32string word = U"hyphenation";
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (k > 0 && (*values)[k] % 2 == 1) {
            marked += '-';
        }
        marked += static_cast<char>(word[k]);
    }
    EXPECT_EQ(marked, "hy-phen-ation");
}

}  // namespace
}  // namespace velmora_compose::hyphen::patterns
