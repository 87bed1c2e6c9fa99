/*
 * Checks how an unrecognised attribute key is matched to a known name and reported. The edit
 * distance is compared with a simple reference implementation on random strings, then on fixed
 * pairs that show which differences cost nothing. Normalising and camel-casing are tested alone,
 * since the messages depend on how keys compare and how names are displayed. The last test checks
 * complete messages, both with a suggestion and with the full list of names.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "doc/attrs/edit_key.hpp"

namespace {

using namespace velmora_doc::attrs;

// Full-matrix Levenshtein over normalised code points, written independently of
// the row-by-row version under test.
std::size_t levenshtein_oracle(std::string_view a, std::string_view b) {
    // Drops underscores and lowers A to Z, which lie 32 below their small letters. decode advances
    // i past the character it reads, so the loop ends without its own increment.
    auto prep = [](std::string_view s) {
        std::u32string out;
        std::size_t i = 0;
        while (i < s.size()) {
            char32_t c = base::utf8::decode(s, i);
            if (c == U'_') continue;
            if (c >= U'A' && c <= U'Z') c += 32;
            out += c;
        }
        return out;
    };
    const std::u32string x = prep(a), y = prep(b);
    // m[i][j] is the distance between the first i characters of x and the first j of y. The extra
    // row and column stand for an empty prefix, whose distance is the other prefix's length.
    std::vector<std::vector<std::size_t>> m(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
    for (std::size_t i = 0; i <= x.size(); ++i) m[i][0] = i;
    for (std::size_t j = 0; j <= y.size(); ++j) m[0][j] = j;
    // The three candidates are removing a character, inserting one, and replacing one, which is
    // free when both are equal. All three neighbours must already be filled, which this loop order
    // ensures.
    for (std::size_t i = 1; i <= x.size(); ++i)
        for (std::size_t j = 1; j <= y.size(); ++j)
            m[i][j] = std::min({m[i - 1][j] + 1, m[i][j - 1] + 1, m[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
    return m[x.size()][y.size()];
}

TEST(EditKey, DistanceMatchesIndependentLevenshteinOnRandomPairs) {
    // A small alphabet (with capitals, underscores and multi-byte letters) so
    // that random pairs share many characters.
    const std::array<std::string_view, 9> pieces{"a", "b", "A", "B", "_", "c", "é", "É", "日"};
    std::mt19937 rng(7);
    // Both bounds are inclusive, so strings have 0 to 12 pieces and empty ones occur.
    std::uniform_int_distribution<std::size_t> len(0, 12), pick(0, pieces.size() - 1);
    for (int n = 0; n < 3000; ++n) {
        std::string a, b;
        // The length is drawn once, in the initialiser. Drawing it in the loop condition would
        // change the limit on every pass.
        for (std::size_t i = len(rng); i > 0; --i) a += pieces[pick(rng)];
        for (std::size_t i = len(rng); i > 0; --i) b += pieces[pick(rng)];
        ASSERT_EQ(edit_distance(a, b), levenshtein_oracle(a, b)) << a << " / " << b;
        ASSERT_EQ(edit_distance(a, b), edit_distance(b, a));
    }
}

TEST(EditKey, DistanceCases) {
    struct Case { std::string_view a, b; std::size_t d; };
    // Swapping two letters costs 2, as there is no separate step for it. "kitten" needs two
    // replacements and an added g.
    const Case cases[] = {
        {"", "", 0}, {"", "abc", 3}, {"abc", "", 3}, {"ab", "ba", 2}, {"kitten", "sitting", 3},
        {"LEFT_INDENT", "leftIndent", 0}, {"é", "É", 1},  // only ASCII letters fold
        {"日本", "日", 1}, {"\xff", "\xfe", 0},            // malformed bytes read as U+FFFD each
    };
    for (const Case& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.d) << c.a << " / " << c.b;
}

TEST(EditKey, NormalizeAndCamel) {
    EXPECT_EQ(normalize_key("LEFT__Indent"), "leftindent");
    EXPECT_EQ(normalize_key("Ÿ_x"), "Ÿx");
    EXPECT_EQ(camel("align"), "align");
    EXPECT_EQ(camel("treat_ideographic_space_as_space"), "treatIdeographicSpaceAsSpace");
    // An underscore is removed and the character after it is raised, even at the start. A trailing
    // one has nothing to raise, a double one acts like a single one, and a digit stays as it is
    // without passing the capital on to the next letter.
    EXPECT_EQ(camel("_lead"), "Lead");
    EXPECT_EQ(camel("trail_"), "trail");
    EXPECT_EQ(camel("a__b_1c"), "aB1c");
}

TEST(EditKey, UnknownAttributeMessages) {
    const std::array<std::string_view, 6> names{"align", "space_before", "word_space_min", "word_space_max",
                                                "split_inside_gutter", "shading_color"};
    // The key is quoted exactly as given, including spaces, while the suggested name is shown in
    // camel case although the list holds it with underscores.
    auto mean = [](std::string_view key, std::string_view name) {
        return "unknown attribute `" + std::string(key) + "`; did you mean `" + std::string(name) + "`?";
    };
    EXPECT_EQ(unknown_attribute("algn", names), mean("algn", "align"));
    EXPECT_EQ(unknown_attribute(" align", names), mean(" align", "align"));
    // "mix" is one replacement away from both "min" and "max"; the expected answer is the maximum,
    // although the minimum comes first in the list.
    EXPECT_EQ(unknown_attribute("word_space_mix", names), mean("word_space_mix", "wordSpaceMax"));
    // These keys are many edits away from the names: "space" needs six more letters to become
    // "spacebefore". They match as the beginning or the end of a name instead.
    EXPECT_EQ(unknown_attribute("space", names), mean("space", "spaceBefore"));
    EXPECT_EQ(unknown_attribute("gutter", names), mean("gutter", "splitInsideGutter"));
    EXPECT_EQ(unknown_attribute("color", names), mean("color", "shadingColor"));
    // Two letters are below the length that allows a beginning/end match.
    EXPECT_EQ(unknown_attribute("zz", names),
              "unknown attribute `zz`; the attributes are: align, spaceBefore, wordSpaceMin, wordSpaceMax, "
              "splitInsideGutter, shadingColor");
    // A very long key has nothing to suggest and is still answered at once.
    const std::string huge(1 << 20, 'q');
    // Only the ending is compared, so the test does not depend on how the key of 1,048,576
    // characters is shown.
    EXPECT_TRUE(unknown_attribute(huge, names).ends_with("the attributes are: align, spaceBefore, wordSpaceMin, "
                                                         "wordSpaceMax, splitInsideGutter, shadingColor"));
}

}  // namespace
