/*
 * Checks after which glyphs of a paragraph a hyphen may stand, how the answers are cached, and
 * which runs count as foreign to English. The plain text cases go through hyphenated(), which
 * builds glyphs, asks hyphenation_points() with a fresh cache and hands the marks to marked(), so
 * that an expectation reads as the text with its "-" signs. Cases with altered glyphs or a shared
 * cache call hyphenation_points() or the cache's store() and find() directly. The threaded cases
 * compare with answers worked out alone or computed from a word's index, and the totals are read
 * only after the threads are joined.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/utf8.hpp"
#include "compose/hyphenation_points.hpp"
#include "compose/tests/helpers.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/para_props.hpp"

namespace velmora_compose {
namespace {

using testing::make_glyphs;
using velmora_doc::attrs::ParaProps;

// The text with "-" after every marked glyph.
std::string marked(std::string_view text, const std::vector<bool>& marks) {
    const auto glyphs = make_glyphs(text);
    std::string out;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        out += text.substr(glyphs[i].start, glyphs[i].len);
        // The marks are indexed by glyph without a bounds check, so the caller must pass an entry
        // for each glyph that make_glyphs gives for the same text.
        if (marks[i]) {
            out += '-';
        }
    }
    return out;
}

std::string hyphenated(std::string_view text, const ParaProps& props = {}, const HyphExceptions& exceptions = {},
                       std::span<const HyphRange> ranges = {}) {
    HyphenationCache cache;
    return marked(text, hyphenation_points(text, make_glyphs(text), props, exceptions, ranges, cache));
}

TEST(HyphenationPoints, MarksWordsOfTheParagraph) {
    EXPECT_EQ(hyphenated("hyphenation is important"), "hy-phen-ation is im-por-tant");
    ParaProps off;
    off.hyphenate = false;
    EXPECT_EQ(hyphenated("hyphenation is important", off), "hyphenation is important");
    // Words joined by a hyphen-minus are looked up one by one.
    EXPECT_EQ(hyphenated("co-operation"), hyphenated("co") + "-" + hyphenated("operation"));
}

TEST(HyphenationPoints, SoftHyphensTurnHyphenationOff) {
    EXPECT_EQ(hyphenated("hy\u00adphenation important"), "hy\u00adphenation im-por-tant");
    // Nor the word right after one.
    EXPECT_EQ(hyphenated("the\u00adhyphenation"), "the\u00adhyphenation");
}

TEST(HyphenationPoints, SettingsOfTheParagraph) {
    // One object is changed step by step, so an expectation also rests on the settings made before
    // it.
    ParaProps props;
    props.hyph_capitalized = false;
    EXPECT_EQ(hyphenated("Important important", props), "Important im-por-tant");
    props.hyph_capitalized = true;
    EXPECT_EQ(hyphenated("Important important", props), "Im-por-tant im-por-tant");
    props.hyph_last_word = false;
    EXPECT_EQ(hyphenated("important important.", props), "im-por-tant important.");
    // With 3, the point after "hy" falls away because only 2 letters stand before it; the one
    // after "hyphen", with 6, stays.
    props.hyph_after_first = 3;
    props.hyph_last_word = true;
    EXPECT_EQ(hyphenated("hyphenation", props), "hyphen-ation");
}

TEST(HyphenationPoints, LanguagesOfRanges) {
    const std::string text = "importante important";
    // The offsets are half-open: 0 to 10 covers "importante" and 11 to 20 "important", with the
    // space at 10 in neither.
    const std::vector<HyphRange> spanish = {{LangRange{0, 10, "Spanish: Castilian"}, hyphen::Lang::Spanish}};
    EXPECT_EQ(hyphenated(text, {}, {}, spanish), "im-por-tan-te im-por-tant");
    // A range without a language turns hyphenation off for its words instead of falling back to
    // English.
    const std::vector<HyphRange> unhyphenated = {{LangRange{11, 20, "Klingon"}, std::nullopt}};
    EXPECT_EQ(hyphenated(text, {}, {}, unhyphenated), hyphenated("importante") + " important");
}

TEST(HyphenationPoints, ExceptionsWinAndIgnoreCase) {
    // The lower-case key matches "Table" too. A position counts the characters before the hyphen,
    // so 3 gives "Tab-le" where the usual point gives "Ta-ble".
    const HyphExceptions exceptions = {{"table", {3}}};
    EXPECT_EQ(hyphenated("Table table", {}, exceptions), "Tab-le tab-le");
    EXPECT_EQ(hyphenated("Table table"), "Ta-ble ta-ble");
    // Exception positions are used as they stand, without the paragraph's limits.
    const HyphExceptions early = {{"table", {1}}};
    EXPECT_EQ(hyphenated("table", {}, early), "t-able");
}

TEST(HyphenationPoints, GlyphsWithoutTextAndMultiCharacterClusters) {
    // A ligature glyph standing for "ti" and a glyph without text inside the word.
    const std::string text = "importation";
    auto glyphs = make_glyphs(text);
    // Indexes 7 and 8 are the last "t" and "i" of "importation" only while nothing is inserted
    // before them, so the cluster is made before the empty glyph goes in at 3.
    glyphs[7].len = 2;  // "ti" as one cluster
    glyphs.erase(glyphs.begin() + 8);
    // The copy keeps the start of the "p" but has length 0, so it adds no text below. Glyph and
    // letter indexes then disagree from 3 to 8, which shows that the marks follow glyphs.
    shape::Glyph mark = glyphs[2];
    mark.len = 0;
    glyphs.insert(glyphs.begin() + 3, mark);
    HyphenationCache cache;
    const std::vector<bool> marks = hyphenation_points(text, glyphs, ParaProps{}, {}, {}, cache);
    ASSERT_EQ(marks.size(), glyphs.size());
    std::string out;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        out += text.substr(glyphs[i].start, glyphs[i].len);
        out += marks[i] ? "-" : "";
    }
    EXPECT_EQ(out, hyphenated(text));
}

// Text shown in place of a mark at `at` of the story's `text` (a cross-reference's):
// each character a glyph at the mark's place, the first holding its length.
std::vector<shape::Glyph> shown_at(std::string_view text, std::size_t at, std::string_view shown) {
    auto glyphs = make_glyphs(text.substr(0, at));
    for (shape::Glyph g : make_glyphs(shown)) {
        // 3 is the length of U+E00C in UTF-8. The last glyph's start differs from `at` until the
        // first shown glyph is pushed, so that one gets 3 and the later ones 0.
        g.len = glyphs.empty() || glyphs.back().start != at ? 3 : 0;
        g.start = static_cast<std::uint32_t>(at);
        g.shaper_flags |= shape::kShownForMark;
        glyphs.push_back(g);
    }
    return glyphs;
}

TEST(HyphenationPoints, TextShownForAMarkIsHyphenatedByItsOwnCharacters) {
    // The output is built from ch, since the shown characters do not occur in the text; slicing by
    // start and len would give the mark instead.
    const auto run = [](std::string_view text, std::vector<shape::Glyph> glyphs) {
        HyphenationCache cache;
        const std::vector<bool> marks = hyphenation_points(text, glyphs, ParaProps{}, {}, {}, cache);
        std::string out;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            base::utf8::append(out, glyphs[i].ch);
            out += marks[i] ? "-" : "";
        }
        return out;
    };
    const std::string text = "im\uE00C";
    EXPECT_EQ(run(text, shown_at(text, 2, "importation is important")), "im" + hyphenated("importation is important"));
    // The story's "im" and the shown "portant" are two words.
    EXPECT_EQ(run(text, shown_at(text, 2, "portant")), "im" + hyphenated("portant"));
    // A glyph showing two characters at once (a ligature) leaves its word unhyphenated.
    auto joined = shown_at(text, 2, "importation important");
    // Index 5 is the "o" of "importation": two glyphs of "im", then the fourth shown one. One
    // flagged glyph is enough to leave its whole word without hyphens.
    joined[2 + 3].shaper_flags |= shape::kShownCharsJoined;
    EXPECT_EQ(run(text, joined), "im" + std::string("importation ") + hyphenated("important"));
}

TEST(HyphenationPoints, CacheStartsOverAfterMoreThan32Keys) {
    HyphenationCache cache;
    const std::string text = "hyphenation";
    const auto glyphs = make_glyphs(text);
    // The minimum lengths 0 to 32 make 33 keys. The word has 11 letters, so it is hyphenated up to
    // a minimum of 11 and left whole from 12 on.
    for (std::uint32_t k = 0; k < 33; ++k) {
        ParaProps props;
        props.hyph_min_word = k;
        const auto marks = hyphenation_points(text, glyphs, props, {}, {}, cache);
        EXPECT_EQ(marked(text, marks), k <= 11 ? "hy-phen-ation" : "hyphenation");
    }
    EXPECT_EQ(cache.key_count(), 33u);
    // The 33rd key was still added to the 32 before it; a further one finds more than 32 and is
    // left alone in the cache.
    ParaProps another;
    another.hyph_min_word = 100;
    (void)hyphenation_points(text, glyphs, another, {}, {}, cache);
    EXPECT_EQ(cache.key_count(), 1u);
}

// A word longer than the longest kept is hyphenated each time and never kept; the words around it are.
TEST(HyphenationPoints, WordsPastTheLongestAreNotKept) {
    HyphenationCache cache;
    const std::string longest(HyphenationCache::kLongestWord, 'x');
    const std::string longer = longest + "x";
    const std::vector<std::pair<hyphen::Lang, std::string_view>> words{
        {hyphen::Lang::English, longest}, {hyphen::Lang::English, longer}, {hyphen::Lang::English, "word"}};
    // An empty answer is an answer too: it says that the word has no points, and find() must
    // report it as found.
    const std::vector<std::vector<std::size_t>> answers{{}, {3}, {2}};
    cache.store(HyphKey{}, words, answers);
    std::vector<std::size_t> positions;
    std::vector<HyphenationCache::Cached> cached(words.size());
    // find() gathers the positions of the words in one list, and first and count tell which part
    // is a word's own. That is why found is asserted before the list is read.
    cache.find(HyphKey{}, words, positions, cached);
    EXPECT_TRUE(cached[0].found);
    EXPECT_FALSE(cached[1].found);
    ASSERT_TRUE(cached[2].found);
    EXPECT_EQ(positions.at(cached[2].first), 2u);
    // Typed into, a long run without spaces hyphenates as before.
    std::string text = longest;
    for (int keystroke = 0; keystroke < 3; ++keystroke) {
        text += "x";
        EXPECT_EQ(marked(text, hyphenation_points(text, make_glyphs(text), ParaProps{}, {}, {}, cache)), hyphenated(text));
    }
}

TEST(HyphenationPoints, ThreadsShareTheCache) {
    const std::string text = "hyphenation important composition typesetting paragraph justification";
    const auto glyphs = make_glyphs(text);
    HyphenationCache alone_cache;
    const std::vector<bool> alone = hyphenation_points(text, glyphs, ParaProps{}, {}, {}, alone_cache);
    HyphenationCache shared;
    // Each thread writes only its own element, so the results need no lock as long as the outer
    // vector is not resized.
    std::vector<std::vector<bool>> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                results[t] = hyphenation_points(text, glyphs, ParaProps{}, {}, {}, shared);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, alone);
    }
}

// Eight threads store and look up the answers of the same words, half of them
// putting stores off while the shard they want is held, some words past a
// shard's share of the bound so that shards are emptied meanwhile: an answer
// found is always the word's own.
TEST(HyphenationPoints, ThreadsStoringAndFindingTheSameWordsAgree) {
    HyphenationCache cache;
    constexpr int kThreads = 8;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 4000; ++i) texts.push_back("word" + std::to_string(i));
    // The positions follow from the index, so that a mixed-up answer shows: word 7 has {3, 9},
    // word 8 has {4, 10}.
    const auto answer = [](std::size_t i) { return std::vector<std::size_t>{1 + i % 5, 2 + i % 11}; };
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const WhenBusy when_busy = t % 2 == 0 ? WhenBusy::Wait : WhenBusy::PutOff;
            for (std::size_t round = 0; round < 40; ++round) {
                // The start is a multiple of 100 below 4000, so from + 100 stays within the texts.
                // Threads start 700 words apart and overlap later: thread 0 comes to the first
                // words of thread 1 in round 7.
                const std::size_t from = (round * 100 + static_cast<std::size_t>(t) * 700) % texts.size();
                std::vector<std::pair<hyphen::Lang, std::string_view>> words;
                std::vector<std::vector<std::size_t>> answers;
                for (std::size_t i = from; i < from + 100; ++i) {
                    words.emplace_back(hyphen::Lang::English, texts[i]);
                    answers.push_back(answer(i));
                }
                cache.store(HyphKey{}, words, answers, when_busy);
                std::vector<std::size_t> positions;
                std::vector<HyphenationCache::Cached> cached(words.size());
                cache.find(HyphKey{}, words, positions, cached);
                for (std::size_t w = 0; w < words.size(); ++w) {
                    // A miss is allowed here, since the store may have been put off or the shard
                    // emptied since; only a found answer is checked.
                    if (!cached[w].found) continue;
                    const std::vector<std::size_t> got(positions.begin() + static_cast<std::ptrdiff_t>(cached[w].first),
                                                       positions.begin() +
                                                           static_cast<std::ptrdiff_t>(cached[w].first + cached[w].count));
                    if (got != answer(from + w)) ++wrong[t];
                }
            }
            // Words of the thread's own, more than a shard's share of the bound between them.
            std::vector<std::string> own;
            for (std::size_t i = 0; i < HyphenationCache::kMostWords / kThreads; ++i)
                own.push_back(std::to_string(t) + "own" + std::to_string(i));
            std::vector<std::pair<hyphen::Lang, std::string_view>> words;
            // The views are taken once `own` is complete, because a growing vector moves its
            // strings and would leave earlier views dangling.
            for (const std::string& w : own) words.emplace_back(hyphen::Lang::English, w);
            cache.store(HyphKey{}, words, std::vector<std::vector<std::size_t>>(words.size(), {3}), when_busy);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
    EXPECT_EQ(cache.key_count(), 1u);
    // Stored again once things are quiet, every answer is found.
    std::vector<std::pair<hyphen::Lang, std::string_view>> words;
    std::vector<std::vector<std::size_t>> answers;
    for (std::size_t i = 0; i < 500; ++i) {
        words.emplace_back(hyphen::Lang::English, texts[i]);
        answers.push_back(answer(i));
    }
    cache.store(HyphKey{}, words, answers);
    std::vector<std::size_t> positions;
    std::vector<HyphenationCache::Cached> cached(words.size());
    cache.find(HyphKey{}, words, positions, cached);
    for (std::size_t w = 0; w < words.size(); ++w) {
        ASSERT_TRUE(cached[w].found) << w;
        EXPECT_EQ(positions.at(cached[w].first), answer(w)[0]) << w;
    }
}

TEST(ForeignRanges, RunsInOtherLanguages) {
    velmora_doc::attrs::CharAttrs spanish;
    spanish.language = "Spanish: Castilian";
    velmora_doc::attrs::CharAttrs english;
    english.language = "English: UK";
    // Only 5 to 9 gives a range for the paragraph 0 to 15: the first run resolves to English, the
    // British one counts as English although its name differs from the paragraph's, and the last
    // starts at 20, past the end.
    const std::vector<RunRef> runs = {{0, 5, "[None]", nullptr}, {5, 9, "[None]", &spanish},
                                      {9, 20, "[None]", &english}, {20, 30, "[None]", &spanish}};
    const RunLanguage resolve = [](const RunRef& run) {
        return run.overrides && run.overrides->language ? *run.overrides->language : std::string("English: USA");
    };
    EXPECT_EQ(foreign_ranges(runs, 0, 15, "English: USA", resolve),
              std::vector<LangRange>({{5, 9, "Spanish: Castilian"}}));
    // An English paragraph whose runs are all plain English needs no ranges at all.
    const std::vector<RunRef> plain = {{0, 5, "[None]", nullptr}, {5, 9, "[None]", &english}};
    EXPECT_TRUE(foreign_ranges(plain, 0, 9, "English: USA", resolve).empty());
    // A paragraph in another language: every run that resolves to a language other than English.
    const RunLanguage portuguese = [](const RunRef&) { return std::string("Portuguese: Brazilian"); };
    // Neighbouring runs of the same language stay two ranges, and sharing the paragraph's language
    // does not spare them one.
    EXPECT_EQ(foreign_ranges(plain, 0, 9, "Portuguese: Brazilian", portuguese).size(), 2u);
    EXPECT_TRUE(is_english_name("en-US"));
    EXPECT_TRUE(is_english_name("English: Canadian"));
    EXPECT_FALSE(is_english_name("German: 2006 Reform"));
}

}  // namespace
}  // namespace velmora_compose
