/*
 * Checks which language a name selects, which source settles an English word, how settings filter
 * the positions, and that loaded data can be let go and loaded again. A position k means a hyphen
 * after the k-th character, counted in characters and not bytes. The first helpers ask the word
 * list and the patterns directly, so the English tests can hold one source's answer against
 * `word_breaks_in`, which chooses among the sources; `hyphen_points_in` then applies a `HyphKey`.
 * The other three languages are compared with pyphen where it is installed. The built-in data is
 * shared by the whole process, so a test that keeps a reference into it also keeps the shared
 * pointer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/testing/tools.hpp"
#include "compose/hyphen/dict.hpp"
#include "compose/hyphen/hyphen.hpp"
#include "compose/hyphen/letters.hpp"
#include "compose/hyphen/patterns.hpp"

namespace velmora_compose::hyphen {
namespace {

using Positions = std::vector<std::size_t>;

// The word list's own answer, read from the mask: bit i set means a hyphen after character i, so
// "hy-phen-ation" has bits 2 and 6 and gives {2, 6}. An unlisted word and a listed word without
// hyphens both give an empty result; callers that must tell them apart ask `get` themselves.
Positions listed_positions(std::string_view word) {
    const auto mask = dict::Dictionary::en_us()->get(word);
    Positions positions;
    const std::size_t length = decode_chars(word).size();
    // The mask has 64 bits, so i stops at 63 even for longer words; shifting a 64-bit value by 64
    // would be undefined.
    for (std::size_t i = 1; mask && i < std::min<std::size_t>(length, 64); ++i) {
        if ((*mask >> i) & 1) {
            positions.push_back(i);
        }
    }
    return positions;
}

// The patterns' own answer, without the word list, stems or rules. Nothing means that some
// character has no code, which differs from an empty result, where the patterns know the letters
// but allow no break.
std::optional<Positions> pattern_positions(std::string_view word) {
    const std::u32string chars = decode_chars(word);
    const auto values = patterns::Patterns::en_us()->values(chars);
    if (!values) {
        return std::nullopt;
    }
    Positions positions;
    // A word of n characters has n + 1 values; the first and last belong to the gaps outside the
    // word and are left out. For the 11 letters of "hyphenation" k runs from 1 to 10.
    for (std::size_t k = 1; k < chars.size(); ++k) {
        if ((*values)[k] % 2 == 1) {
            positions.push_back(k);
        }
    }
    return positions;
}

// True for lower case a to z alone, so capitals, apostrophes and accented letters fail. An empty
// word passes, which is why the callers also test the length.
bool only_ascii_letters(std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

TEST(HyphenLang, ForLanguage) {
    const std::vector<std::pair<std::string_view, std::optional<Lang>>> cases = {
        {"English: USA", Lang::English},
        {"English: UK", Lang::English},
        {"Englishish", Lang::English},  // the name begins with "English"
        {"en-GB", Lang::English},
        {"Spanish: Castilian", Lang::Spanish},
        {"es-419", Lang::Spanish},
        {"Portuguese: Brazilian", Lang::Portuguese},
        {"Norwegian: Bokmal", Lang::Norwegian},
        {"Norwegian: Nynorsk", Lang::Norwegian},
        {"no", Lang::Norwegian},
        {"German: 2006 Reform", std::nullopt},
        {"Klingon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, lang] : cases) {
        EXPECT_EQ(Lang::for_language(name), lang) << name;
    }
}

// The English sources in their order: the word list, then stems, then the
// patterns, then the rules.
TEST(HyphenEnglish, WordListComesFirst) {
    // Keeps the list alive for as long as the reference below is used.
    const auto held_list = dict::Dictionary::en_us();
    const dict::Dictionary& list = *held_list;
    std::size_t differing = 0;
    std::size_t unhyphenated = 0;
    // Scans on until both counts reach 20 or the list ends, because listed words without hyphens
    // that the patterns would break may be rarer than other differences.
    for (std::size_t i = 0; i < list.size() && (differing < 20 || unhyphenated < 20); ++i) {
        const std::string_view word = list.word(i);
        if (!only_ascii_letters(word) || word.size() < 2) {
            continue;
        }
        const Positions listed = listed_positions(word);
        const auto patterned = pattern_positions(word);
        // Where both sources agree, the result could not show which one answered, so such words
        // prove nothing about the order.
        if (!patterned || *patterned == listed) {
            continue;
        }
        // The patterns would answer otherwise, the list wins.
        ASSERT_EQ(word_breaks_in(word, Lang::English), listed) << word;
        ++differing;
        if (listed.empty() && !patterned->empty()) {
            ++unhyphenated;  // a listed word without hyphens gets none, whatever the patterns say
        }
    }
    EXPECT_GE(differing, 20u);
    EXPECT_GE(unhyphenated, 1u);
}

TEST(HyphenEnglish, StemsOfUnlistedForms) {
    const auto held_list = dict::Dictionary::en_us();
    const dict::Dictionary& list = *held_list;
    std::size_t checked = 0;
    // The stride of 97 spreads the sample over the sorted list instead of taking neighbours that
    // share a beginning. The limit is tested between words, so the last word may carry the count
    // slightly past 30.
    for (std::size_t i = 0; i < list.size() && checked < 30; i += 97) {
        const std::string word(list.word(i));
        // A stem without hyphens is passed over: an empty answer for its form would not show that
        // the stem was found.
        if (!only_ascii_letters(word) || word.size() < 4 || list.get(word).value() == 0) {
            continue;
        }
        for (const std::string ending : {"ed", "'s", "es"}) {
            const std::string form = word + ending;
            // Unlisted, and for "es" no listed stem that keeps the "e" (the "s" stem comes first).
            if (list.get(form) || (ending == "es" && list.get(word + "e"))) {
                continue;
            }
            // The form breaks exactly where its stem does; the ending adds no position of its own,
            // not even at the seam.
            EXPECT_EQ(word_breaks_in(form, Lang::English), listed_positions(word)) << form;
            ++checked;
        }
    }
    EXPECT_GE(checked, 30u);
}

TEST(HyphenEnglish, PatternsThenRules) {
    // Not listed, no listed stem: the patterns answer.
    for (const std::string_view word : {"hyphenationize", "transmogrificator", "preconfigurable"}) {
        // Makes sure the word list cannot answer, or the comparison below would not test the
        // patterns.
        ASSERT_FALSE(dict::Dictionary::en_us()->get(word).has_value()) << word;
        const auto patterned = pattern_positions(word);
        ASSERT_TRUE(patterned.has_value());
        EXPECT_EQ(word_breaks_in(word, Lang::English), *patterned) << word;
    }
    // A letter without a pattern code: the vowel and consonant rules (ë counts as a vowel).
    ASSERT_FALSE(patterns::Patterns::en_us()->code_of(U'\u00eb').has_value());
    // The breaks are ca-fë-bbar: 2 lies before the "f" and 4 after the "ë". Counted in bytes the
    // second would be 5, as "ë" takes two.
    EXPECT_EQ(word_breaks_in("caf\u00ebbar", Lang::English), Positions({2, 4}));
    // Fewer than four characters, or a character that is no letter: nothing.
    EXPECT_EQ(word_breaks_in("\u00ebba", Lang::English), Positions());
    EXPECT_EQ(word_breaks_in("caf\u00ebb'ar", Lang::English), Positions());
}

TEST(HyphenEnglish, PositionsAreOffsetInTheText) {
    const Positions alone = word_breaks_in("hyphenation", Lang::English);
    ASSERT_FALSE(alone.empty());
    Positions shifted;
    for (const std::size_t k : alone) {
        // Both texts below put four characters before the word, the space included, so {2, 6}
        // becomes {6, 10}.
        shifted.push_back(k + 4);
    }
    // "«é " is three characters (five bytes) before the word; positions count characters.
    EXPECT_EQ(word_breaks_in("\u00ab\u00e9, hyphenation", Lang::English), shifted);
    // The two-letter word and the closing "!" add no positions.
    EXPECT_EQ(word_breaks_in("ab, hyphenation!", Lang::English), shifted);
    // Upper case folds for the lookup.
    EXPECT_EQ(word_breaks_in("HYPHENATION", Lang::English), alone);
}

TEST(HyphenPoints, ApostrophesNeverTouchAPosition) {
    for (const std::string_view word : {"don't", "rock'n'roll", "o\u2019clock", "l\u02bcenfant", "'hyphenation'"}) {
        const std::u32string chars = decode_chars(word);
        for (const std::size_t k : word_breaks_in(word, Lang::English)) {
            // These bounds must hold before the next check, which reads the characters on both
            // sides of the position, k - 1 and k.
            ASSERT_GT(k, 0u);
            ASSERT_LT(k, chars.size());
            EXPECT_FALSE(is_apostrophe(chars[k - 1]) || is_apostrophe(chars[k])) << word << " " << k;
        }
    }
    // Leading and trailing apostrophes are not part of the word.
    Positions inner = word_breaks_in("hyphenation", Lang::English);
    // The opening apostrophe moves each position by one, so {2, 6} becomes {3, 7}; the closing one
    // changes nothing.
    for (std::size_t& k : inner) {
        ++k;
    }
    EXPECT_EQ(word_breaks_in("'hyphenation'", Lang::English), inner);
    // In the pattern-hyphenated languages a word with an apostrophe gets nothing.
    EXPECT_EQ(word_breaks_in("extraordin'ario", Lang::Spanish), Positions());
    // Shows that the word does break without the apostrophe, so the empty answer above comes from
    // the apostrophe.
    EXPECT_FALSE(word_breaks_in("extraordinario", Lang::Spanish).empty());
}

// Checks each limit at its edge, using the 11 letters of "hyphenation" and its two positions.
// Position 2 leaves 2 letters before and 9 after; position 6 leaves 6 before and 5 after. So
// asking for 3 before drops the 2, and asking for 6 after drops the 6.
TEST(HyphenPoints, FilterBySettings) {
    const Positions all = word_breaks_in("hyphenation", Lang::English);
    ASSERT_EQ(all, Positions({2, 6}));  // hy-phen-ation
    // The key's values are, in order, the shortest word to hyphenate, the characters required
    // before a hyphen, those required after it, and whether capitalised words are hyphenated.
    struct Case {
        HyphKey key;
        std::string_view text;
        Positions expected;
    };
    const std::vector<Case> cases = {
        {{5, 2, 2, true}, "hyphenation", {2, 6}},
        {{5, 3, 2, true}, "hyphenation", {6}},
        {{5, 2, 6, true}, "hyphenation", {2}},
        {{12, 2, 2, true}, "hyphenation", {}},   // shorter than the minimum word
        {{11, 2, 2, true}, "hyphenation", {2, 6}},
        {{0, 0, 0, true}, "hyphenation", {2, 6}},  // zeros behave as one
        {{5, 2, 2, false}, "Hyphenation", {}},  // capitalised
        {{5, 2, 2, true}, "Hyphenation", {2, 6}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hyphen_points_in(c.text, c.key, Lang::English), c.expected)
            << c.text << " " << c.key.min_word << "/" << c.key.after_first << "/" << c.key.before_last;
    }
    // hyphMinWord 0, 1 and 2 all mean two letters; 5 rejects a four-letter word.
    const Positions four = word_breaks_in("xyzo", Lang::English);
    ASSERT_FALSE(four.empty());
    for (const std::uint32_t min_word : {0u, 1u, 2u, 4u}) {
        // One character on each side excludes no position inside the word, so the word length
        // alone decides here.
        EXPECT_EQ(hyphen_points_in("xyzo", {min_word, 1, 1, true}, Lang::English), four) << min_word;
    }
    EXPECT_EQ(hyphen_points_in("xyzo", {5, 1, 1, true}, Lang::English), Positions());
}

// "É" takes two bytes in UTF-8, so recognising the capital needs the decoded character. With
// capitals allowed, the word must fold to its lower case form and give the same positions.
TEST(HyphenPoints, CapitalisedAccentedWords) {
    const Positions lower = hyphen_points_in("\u00e9ducation", {5, 2, 2, true}, Lang::English);
    ASSERT_FALSE(lower.empty());
    EXPECT_EQ(hyphen_points_in("\u00c9ducation", {5, 2, 2, false}, Lang::English), Positions());
    EXPECT_EQ(hyphen_points_in("\u00c9ducation", {5, 2, 2, true}, Lang::English), lower);
}

TEST(HyphenPoints, LongAndUnusualWords) {
    std::string long_word;
    for (int i = 0; i < 150; ++i) {
        long_word += "ba";
    }
    // The first word has 300 letters, far more than a 64-bit mask can describe; the others are
    // Chinese characters, Norwegian vowels and letters above U+FFFF, which take four bytes each.
    const std::vector<std::string> words = {long_word, "\u6f22\u5b57\u6f22\u5b57\u6f22", "\u00e6\u00f8\u00e5\u00e6\u00f8",
                                            "\U0001d4b6\U0001d4b7\U0001d4b8\U0001d4b9"};
    for (const Lang lang : {Lang::English, Lang::Norwegian, Lang::Portuguese, Lang::Spanish}) {
        for (const std::string& word : words) {
            const std::size_t length = decode_chars(word).size();
            // Settings of one let positions next to either end through, so one lying at or beyond
            // an end would show. Which positions come back is not compared, as the words have no
            // expected breaks.
            for (const std::size_t k : hyphen_points_in(word, {1, 1, 1, true}, lang)) {
                EXPECT_GT(k, 0u);
                EXPECT_LT(k, length);
            }
        }
    }
}

// The pattern-hyphenated languages give what an independent implementation of
// the same algorithm (pyphen) gives on the system's own pattern files.
std::string python_with_pyphen() {
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(python) + " -c 'import pyphen' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) {
            return python;
        }
    }
    return {};
}

// Prints the given number of made-up words, each followed by a tab and its comma-separated
// positions. Words are one to four joined pieces taken from the patterns' letters, so patterns
// apply often. The pieces are sorted before the seeded choice because the order of a Python set of
// strings can change between runs. Minimums of one on each side match those the program sets on
// its loaded pattern files.
constexpr std::string_view kPyphenScript = R"(
import random, re, sys, pyphen
path, count = sys.argv[1], int(sys.argv[2])
with open(path, 'rb') as f:
    charset = f.readline().strip().decode('ascii')
    pieces = set()
    for raw in f:
        line = raw.decode(charset).strip()
        if not line or line.startswith(('%', '#')) or 'HYPHENMIN' in line:
            continue
        letters = re.sub(r'[0-9.]', '', line)
        if letters.isalpha() and letters == letters.lower():
            pieces.add(letters)
pieces = sorted(pieces)
rng = random.Random(1234)
dic = pyphen.Pyphen(filename=path, left=1, right=1)
for _ in range(count):
    word = ''.join(rng.choice(pieces) for _ in range(rng.randint(1, 4)))
    print(word + '\t' + ','.join(str(p) for p in dic.positions(word)))
)";

TEST(HyphenPatternLanguages, AgreeWithPyphen) {
    const std::string python = python_with_pyphen();
    if (python.empty()) {
        GTEST_SKIP() << "python3 with pyphen is not installed";
    }
    const std::filesystem::path script = std::filesystem::temp_directory_path() / "velmora_pyphen_words.py";
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before Python reads it.
    std::ofstream(script) << kPyphenScript;
    const std::vector<std::pair<Lang, std::string>> languages = {
        {Lang::Spanish, "/usr/share/hyphen/hyph_es_ES.dic"},
        {Lang::Portuguese, "/usr/share/hyphen/hyph_pt_PT.dic"},
        {Lang::Norwegian, "/usr/share/hyphen/hyph_nb_NO.dic"},
    };
    for (const auto& [lang, dic] : languages) {
        if (!std::filesystem::exists(dic)) {
            // Skipping returns from the test, so one absent file also ends the comparison for the
            // languages after it.
            GTEST_SKIP() << dic << " is not installed";
        }
        const std::string command = python + " " + script.string() + " " + dic + " 1000";
        const auto ran = base::testing::run_tool(command);
        ASSERT_TRUE(ran.has_value()) << command;
        const std::string& output = *ran;
        std::istringstream lines(output);
        std::string line;
        std::size_t words = 0;
        std::size_t with_points = 0;
        while (std::getline(lines, line)) {
            const std::size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos);
            const std::string word = line.substr(0, tab);
            Positions expected;
            // A word without breaks has nothing after its tab, so the loop below adds nothing and
            // an empty result is expected. The text "2,5" gives {2, 5}.
            std::istringstream numbers(line.substr(tab + 1));
            std::string number;
            while (std::getline(numbers, number, ',')) {
                expected.push_back(std::stoul(number));
            }
            EXPECT_EQ(word_breaks_in(word, lang), expected) << dic << ": " << word;
            ++words;
            with_points += expected.empty() ? 0 : 1;
        }
        // Fewer lines would mean that the script stopped early; the next check keeps the agreement
        // from resting mostly on words without any break.
        EXPECT_EQ(words, 1000u) << dic;
        EXPECT_GT(with_points, 500u) << dic;
    }
    std::filesystem::remove(script);
}

// Hyphenation of a text in every language with built-in data.
std::vector<Positions> breaks_in_every_language() {
    return {word_breaks_in("Hyphenation dictionaries answer consistently, thoroughly", Lang::English),
            word_breaks_in("uavhengighetserklæringen forsikringsselskapene", Lang::Norwegian),
            word_breaks_in("responsabilidade constitucionalmente", Lang::Portuguese),
            word_breaks_in("electroencefalografista otorrinolaringología", Lang::Spanish)};
}

TEST(LoadedData, GoesWithItsLastReaderAndLoadsAgainEqual) {
    const std::vector<Positions> before = breaks_in_every_language();
    ASSERT_FALSE(before[0].empty());
    for (std::size_t i = 1; i < before.size(); ++i) ASSERT_FALSE(before[i].empty()) << i;

    // A reader keeps what it holds across a release; nobody else does.
    const std::shared_ptr<const dict::Dictionary> held = dict::Dictionary::en_us();
    // The shared pointer returned here dies with the statement, so this weak pointer does not keep
    // the patterns alive and can show that the release freed them.
    const std::weak_ptr<const patterns::Patterns> patterns = patterns::Patterns::en_us();
    release_loaded_data();
    EXPECT_TRUE(patterns.expired());
    EXPECT_TRUE(held->get("hyphenation").has_value());

    // Loaded again, the data and the answers are the same.
    const std::shared_ptr<const dict::Dictionary> again = dict::Dictionary::en_us();
    // `held` still keeps the first instance alive, so the new one cannot reuse its address and
    // unequal pointers prove a second load.
    ASSERT_NE(again, held);
    ASSERT_EQ(again->size(), held->size());
    for (std::size_t i = 0; i < held->size(); i += 97) {
        ASSERT_EQ(again->word(i), held->word(i)) << i;
        ASSERT_EQ(again->get(held->word(i)), held->get(held->word(i))) << held->word(i);
    }
    EXPECT_EQ(breaks_in_every_language(), before);
    release_loaded_data();
    EXPECT_EQ(breaks_in_every_language(), before);
}

TEST(LoadedData, LoadedAheadAnswersTheSameAndGoesWithTheRelease) {
    release_loaded_data();
    const std::vector<Positions> loaded_on_use = breaks_in_every_language();
    release_loaded_data();
    // The checks of loading ahead mean something only if nothing is loaded yet.
    ASSERT_FALSE(english_data_loaded());

    // A release while the load ahead may still be running leaves nothing held.
    load_data_ahead();
    release_loaded_data();
    EXPECT_FALSE(english_data_loaded());

    // Asked for again and again while it runs, the data is loaded once, and answers as when loaded on use.
    load_data_ahead();
    load_data_ahead();
    const std::shared_ptr<const dict::Dictionary> first = dict::Dictionary::en_us();
    const std::shared_ptr<const patterns::Patterns> first_patterns = patterns::Patterns::en_us();
    // With the data already loaded, another request must not replace it; the pointer comparisons
    // below would notice a new instance.
    load_data_ahead();
    EXPECT_TRUE(english_data_loaded());
    EXPECT_EQ(dict::Dictionary::en_us(), first);
    EXPECT_EQ(patterns::Patterns::en_us(), first_patterns);
    EXPECT_EQ(breaks_in_every_language(), loaded_on_use);
    release_loaded_data();
}

}  // namespace
}  // namespace velmora_compose::hyphen
