#include <atomic>
#include <barrier>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "compose/cache_lock.hpp"
#include "compose/shape_segment.hpp"
#include "compose/tests/helpers.hpp"
#include "compose/word_cache.hpp"

namespace velmora_compose {
namespace {

using namespace velmora_compose::shape;

std::vector<std::pair<std::string, ShapedList>> numbered_words(std::size_t from, std::size_t count) {
    std::vector<std::pair<std::string, ShapedList>> out;
    out.reserve(count);
    // Each word's one glyph carries its number.
    for (std::size_t i = from; i < from + count; ++i) {
        velmora_fonts::ShapedGlyph g;
        g.glyph_id = static_cast<std::uint32_t>(i);
        out.emplace_back("w" + std::to_string(i) + " ", ShapedList{g});
    }
    return out;
}

// The glyph numbers `find_all` gives for words (-1 for a word not held).
std::vector<long> held_numbers(const WordMap& map, const std::vector<std::string>& texts) {
    std::vector<std::string_view> words(texts.begin(), texts.end());
    std::vector<std::uint64_t> hashes;
    for (std::string_view w : words) hashes.push_back(text_hash(w));
    ShapedList glyphs;
    std::vector<WordMap::Found> found(words.size());
    map.find_all(words, hashes, glyphs, found);
    std::vector<long> out;
    for (const WordMap::Found& f : found) {
        out.push_back(f.held && f.count == 1 ? static_cast<long>(glyphs[f.first].glyph_id) : -1);
    }
    return out;
}

TEST(WordCache, KeyListIsEmptiedBeforeThe66thKey) {
    WordCache cache;
    std::vector<std::shared_ptr<WordMap>> held;
    for (std::uint32_t face = 1; face <= 65; ++face) held.push_back(cache.words_for({face, false, false, "", {}}));
    EXPECT_EQ(cache.key_count(), 65u);
    EXPECT_EQ(cache.words_for({3, false, false, "", {}}), held[2]);  // a known key finds its map
    held[0]->insert(numbered_words(0, 1));
    (void)cache.words_for({66, false, false, "", {}});
    EXPECT_EQ(cache.key_count(), 1u);
    // A map still held lives on after the list let go of it; the key starts afresh.
    EXPECT_EQ(held[0]->size(), 1u);
    EXPECT_EQ(cache.words_for({1, false, false, "", {}})->size(), 0u);
    // Keys differ by every part.
    for (const WordKey& key : {WordKey{66, true, false, "", {}}, WordKey{66, false, true, "", {}},
                               WordKey{66, false, false, "kern=0;", {}}, WordKey{66, false, false, "", "en"}}) {
        (void)cache.words_for(key);
    }
    EXPECT_EQ(cache.key_count(), 6u);
}

// Numbers past 0xFFFF make glyphs kept whole, the rest narrow: thinning moves both kinds.
TEST(WordCache, MapIsThinnedToItsUsedWordsBeforePassingTheBound) {
    constexpr std::size_t kBound = WordMap::kMaxWords;
    WordMap map;
    map.insert(numbered_words(0, kBound - 10));
    std::vector<std::pair<std::string, ShapedList>> empty_word{{"e ", {}}};
    map.insert(empty_word);
    // Looked up once: these stay through the next thinning, and only these.
    const std::vector<std::string> used{"w5 ", "w70000 ", "w98000 ", "e "};
    (void)held_numbers(map, used);
    map.insert(numbered_words(200'000, 9));
    EXPECT_EQ(map.size(), kBound);  // exactly the bound: nothing goes
    map.insert(numbered_words(300'000, 2));
    EXPECT_EQ(map.size(), 4u + 2u);
    EXPECT_EQ(held_numbers(map, {"w5 ", "w70000 ", "w98000 ", "w300001 ", "w6 ", "w200000 "}),
              (std::vector<long>{5, 70000, 98000, 300001, -1, -1}));
    ShapedList glyphs;
    std::vector<WordMap::Found> found(1);
    const std::string_view e = "e ";
    const std::uint64_t e_hash = text_hash(e);
    map.find_all({&e, 1}, {&e_hash, 1}, glyphs, found);
    EXPECT_TRUE(found[0].held);
    EXPECT_EQ(found[0].count, 0u);

    // A thinning clears the marks: of the words above, those looked up since
    // (the checks just made) stay at the next one, with the one looked up now.
    map.insert(numbered_words(400'000, kBound - map.size()));
    (void)held_numbers(map, {"w400000 "});
    map.insert(numbered_words(500'000, 1));
    EXPECT_EQ(held_numbers(map, {"w300000 ", "w400001 ", "w400000 ", "w500000 ", "w5 "}),
              (std::vector<long>{-1, -1, 400000, 500000, 5}));
    EXPECT_EQ(map.size(), 7u);

    // However many were used, a thinning keeps at most half the bound, and a
    // text of more new words than there is room for fills the map only to the bound.
    std::vector<std::string> all;
    for (std::size_t i = 0; i < kBound - 2; ++i) all.push_back("w" + std::to_string(600'000 + i) + " ");
    map.insert(numbered_words(600'000, kBound - 2));
    (void)held_numbers(map, all);
    map.insert(numbered_words(900'000, 1));
    EXPECT_EQ(map.size(), kBound / 2 + 1);
    map.insert(numbered_words(1'000'000, kBound));
    EXPECT_EQ(map.size(), kBound);
}

// Every word comes back with the very glyphs it was put in with, whether they
// are kept narrow or whole, and across the ends of the map's blocks.
TEST(WordCache, WordsComeBackWithTheirGlyphsExactly) {
    const auto glyph = [](std::uint64_t cluster, std::uint32_t id, std::int32_t advance) {
        velmora_fonts::ShapedGlyph g;
        g.cluster = cluster;
        g.glyph_id = id;
        g.x_advance = advance;
        return g;
    };
    std::vector<std::pair<std::string, ShapedList>> words;
    const auto add = [&](ShapedList list) { words.emplace_back("w" + std::to_string(words.size()) + " ", std::move(list)); };
    velmora_fonts::ShapedGlyph flagged = glyph(16383, 0xFFFF, -32768);
    flagged.rtl = true;
    flagged.safe_to_insert_tatweel = true;
    add({glyph(0, 1, 500), flagged, glyph(2, 0, 32767)});  // the narrow form's limits
    add({});                                                // no glyphs
    add({glyph(0, 1, 500), glyph(1, 0x10000, 500)});       // a glyph id past 16 bits
    add({glyph(0, 1, 32768)});                              // advances past 16 bits
    add({glyph(0, 1, -32769)});
    add({glyph(16384, 1, 0)});  // a cluster past the narrow form's
    for (std::int32_t velmora_fonts::ShapedGlyph::*field :
         {&velmora_fonts::ShapedGlyph::y_advance, &velmora_fonts::ShapedGlyph::x_offset,
          &velmora_fonts::ShapedGlyph::y_offset}) {
        velmora_fonts::ShapedGlyph g = glyph(0, 7, 100);
        g.*field = -3;
        add({glyph(0, 1, 500), g});
    }
    ShapedList longest;
    for (std::uint32_t i = 0; i < (1u << 14) + 1; ++i) longest.push_back(glyph(i % 100, i % 300, 250));
    add(longest);  // more glyphs than a block holds
    // Words of 3,000 glyphs: every sixth crosses a block's end.
    for (std::uint32_t w = 0; w < 12; ++w) {
        ShapedList list;
        for (std::uint32_t i = 0; i < 3000; ++i) list.push_back(glyph(i % 4000, w * 1000 + i % 1000, static_cast<int>(i) - 1500));
        add(std::move(list));
    }

    WordMap map;
    map.insert(words);
    std::vector<std::string_view> texts;
    std::vector<std::uint64_t> hashes;
    for (const auto& [text, list] : words) {
        texts.push_back(text);
        hashes.push_back(text_hash(text));
    }
    ShapedList glyphs{glyph(9, 9, 9)};  // found glyphs are added after what the list holds
    std::vector<WordMap::Found> found(words.size());
    map.find_all(texts, hashes, glyphs, found);
    for (std::size_t w = 0; w < words.size(); ++w) {
        ASSERT_TRUE(found[w].held) << w;
        const ShapedList back(glyphs.begin() + static_cast<std::ptrdiff_t>(found[w].first),
                              glyphs.begin() + static_cast<std::ptrdiff_t>(found[w].first + found[w].count));
        EXPECT_EQ(back, words[w].second) << w;
    }
}

// The words of Source Serif 4 with no features, in US English.
struct SerifWords {
    velmora_fonts::fontdb::FacePtr face = testing::shaping_fonts().face("Source Serif 4", "Regular");
    std::vector<velmora_fonts::FeatureSetting> none;
    WordShaper shaper{face.get(), &none, velmora_fonts::identity_map, false};
    WordKey key{face->id, false, false, "", "en-US"};
};

TEST(WordCache, WordsKeepTheirSpacesAndClustersCountFromTheText) {
    WordCache cache;
    const SerifWords serif;
    const auto& [face, none, shaper, key] = serif;
    const ShapedList first = shape_cached(cache, key, shaper, "the cat the  end");
    EXPECT_EQ(cache.misses(), 4u);  // "the ", "cat ", " ", "end"
    EXPECT_EQ(cache.hits(), 1u);    // the second "the " was shaped once
    EXPECT_EQ(cache.words_for(key)->size(), 4u);
    const ShapedList whole = velmora_fonts::shape_with_context(*face, "the cat the  end", none,
                                                              velmora_fonts::identity_map, {});
    ASSERT_EQ(first.size(), whole.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].cluster, whole[i].cluster);
        EXPECT_EQ(first[i].glyph_id, whole[i].glyph_id);
    }
    EXPECT_EQ(shape_cached(cache, key, shaper, "the cat the  end"), first);
    EXPECT_EQ(cache.misses(), 4u);
    EXPECT_EQ(cache.hits(), 6u);
}

// A word longer than the longest kept is shaped each time: a run without spaces typed into, a character
// at a time, adds nothing to the map past that length, and still shapes as a whole shaping does.
TEST(WordCache, WordsPastTheLongestAreShapedEachTime) {
    WordCache cache;
    const SerifWords serif;
    const auto& [face, none, shaper, key] = serif;
    const std::string longest(WordMap::kLongestWord - 1, 'x');  // with its space, the longest kept
    (void)shape_cached(cache, key, shaper, longest + " " + longest + "xx");
    EXPECT_EQ(cache.words_for(key)->size(), 1u);
    std::string typed = longest + "x";
    for (int keystroke = 0; keystroke < 40; ++keystroke) {
        typed += 'x';
        const std::uint64_t misses = cache.misses();
        const ShapedList shaped = shape_cached(cache, key, shaper, typed);
        EXPECT_EQ(cache.misses(), misses + 1);
        const ShapedList whole = velmora_fonts::shape_with_context(*face, typed, none, velmora_fonts::identity_map, {});
        ASSERT_EQ(shaped.size(), whole.size());
        for (std::size_t i = 0; i < shaped.size(); ++i) EXPECT_EQ(shaped[i].glyph_id, whole[i].glyph_id);
    }
    EXPECT_EQ(cache.words_for(key)->size(), 1u);
}

TEST(WordCache, SpacesKeepTheKerningOfTheLetterAfterThem) {
    // Source Serif 4 kerns a space before T and W; each word is shaped alone, so the pair is put back.
    const auto face = testing::shaping_fonts().face("Source Serif 4", "Regular");
    const std::vector<velmora_fonts::FeatureSetting> none;
    const std::vector<velmora_fonts::FeatureSetting> no_kern{{velmora_fonts::sfnt::tag("kern"), 0}};
    for (const auto* features : {&none, &no_kern}) {
        WordCache cache;
        const WordShaper shaper{face.get(), features, velmora_fonts::identity_map, false};
        const WordKey key{face->id, false, false, features->empty() ? "" : "-kern", "en-US"};
        for (const std::string_view text : {"a Tale of Winter", "see To We  Wo"}) {
            const ShapedList cached = shape_cached(cache, key, shaper, text);
            const ShapedList whole =
                velmora_fonts::shape_with_context(*face, text, *features, velmora_fonts::identity_map, {});
            ASSERT_EQ(cached.size(), whole.size()) << text;
            for (std::size_t i = 0; i < cached.size(); ++i)
                EXPECT_EQ(cached[i].x_advance, whole[i].x_advance) << text << " glyph " << i;
        }
    }
    // The pairs do kern: shaped alone, the space before T is wider than in the text.
    const ShapedList alone = velmora_fonts::shape_with_context(*face, " ", none, velmora_fonts::identity_map, {});
    const ShapedList before_t = velmora_fonts::shape_with_context(*face, " T", none, velmora_fonts::identity_map, {});
    EXPECT_NE(alone.front().x_advance, before_t.front().x_advance);
}

// Four threads shape the same paragraph with 70 feature lists (more keys than
// the cache keeps, so key lists are emptied while other threads hold maps).
TEST(WordCache, ThreadsShareWordsSafely) {
    const std::string text = "the quick brown fox jumps over the lazy dog and the fox jumps again ";
    const auto shape_variant = [&](int variant) {
        velmora_doc::attrs::CharProps props;
        props.otf_features = {fmt::format("+x{:03}", variant)};  // unknown tags: distinct keys, same glyphs
        const auto fonts = testing::shaping_fonts();
        std::vector<Glyph> out;
        shape_segment(text, 0, text.size(), std::nullopt, props, fonts.face(props.font_family, props.font_style), {},
                      0, out, false);
        return out;
    };
    const std::vector<Glyph> expected = shape_variant(0);
    constexpr int kThreads = 4;
    std::barrier start(kThreads);
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 3; ++round) {
                for (int v = 0; v < 70; ++v) {
                    const std::vector<Glyph> got = shape_variant((v + t * 17) % 70);
                    bool same = got.size() == expected.size();
                    for (std::size_t i = 0; same && i < got.size(); ++i) {
                        same = got[i].glyph == expected[i].glyph && got[i].start == expected[i].start &&
                               got[i].len == expected[i].len && got[i].advance == expected[i].advance;
                    }
                    mismatches[t] += same ? 0 : 1;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
    EXPECT_LE(WORD_CACHE.key_count(), WordCache::kMaxKeys);
}

// Eight threads add and look up the same numbered words in one map, half of
// them putting additions off while the lock they want is held; then more words
// than the bound, so that thinnings run while other threads read and add. A
// word found always comes with its own glyph, and the bound always holds.
TEST(WordCache, ThreadsAddingAndReadingTheSameWordsAgree) {
    WordMap map;
    constexpr int kThreads = 8;
    constexpr std::size_t kWords = 3000;
    std::barrier start(kThreads);
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::size_t> most(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const WhenBusy when_busy = t % 2 == 0 ? WhenBusy::Wait : WhenBusy::PutOff;
            start.arrive_and_wait();
            const auto add_and_check = [&](std::size_t from, std::size_t count) {
                const auto words = numbered_words(from, count);
                std::vector<WordMap::NewWord> added;
                ShapedList glyphs;
                std::vector<std::string> texts;
                for (const auto& [text, list] : words) {
                    added.push_back({text, glyphs.size(), list.size()});
                    glyphs.insert(glyphs.end(), list.begin(), list.end());
                    texts.push_back(text);
                }
                map.insert(added, glyphs, when_busy);
                const std::vector<long> numbers = held_numbers(map, texts);
                for (std::size_t i = 0; i < numbers.size(); ++i)
                    if (numbers[i] != -1 && numbers[i] != static_cast<long>(from + i)) ++wrong[t];
                most[t] = std::max(most[t], map.size());
            };
            // The same words from every thread, in batches a paragraph's size, each thread from its own place.
            for (std::size_t b = 0; b < kWords / 100; ++b) add_and_check((b + static_cast<std::size_t>(t) * 7) % 30 * 100, 100);
            // Then words of each thread's own, past the bound between them.
            const std::size_t own = WordMap::kMaxWords / 4;
            for (std::size_t b = 0; b < own / 1000; ++b)
                add_and_check(100'000 + static_cast<std::size_t>(t) * own + b * 1000, 1000);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
    for (const std::size_t size : most) EXPECT_LE(size, WordMap::kMaxWords);
    EXPECT_LE(map.size(), WordMap::kMaxWords);
    EXPECT_GT(map.size(), 0u);
    // Added again once things are quiet, every word is held, with its glyph.
    const auto words = numbered_words(0, kWords);
    map.insert(words);
    std::vector<std::string> texts;
    for (const auto& [text, list] : words) texts.push_back(text);
    const std::vector<long> numbers = held_numbers(map, texts);
    for (std::size_t i = 0; i < kWords; ++i) ASSERT_EQ(numbers[i], static_cast<long>(i)) << i;
}

TEST(CacheLock, AdditionsThatFindTheLockHeldArePutOffAFewTimesInARowThenWait) {
    std::mutex mutex;
    unsigned put_off = 0;
    EXPECT_TRUE(lock_to_add(mutex, WhenBusy::PutOff, put_off).owns_lock());  // free: taken at once

    std::promise<void> held;
    std::promise<void> let_go;
    std::thread holder([&] {
        const std::lock_guard lock(mutex);
        held.set_value();
        let_go.get_future().wait();
    });
    held.get_future().wait();
    for (unsigned n = 1; n <= kAdditionsPutOff; ++n) {
        EXPECT_FALSE(lock_to_add(mutex, WhenBusy::PutOff, put_off).owns_lock()) << n;
        EXPECT_EQ(put_off, n);
    }
    // The next one waits for the holder, as every addition that waits does.
    std::atomic<bool> taken{false};
    std::thread adder([&] {
        const std::unique_lock lock = lock_to_add(mutex, WhenBusy::PutOff, put_off);
        taken = lock.owns_lock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken.load());  // the holder still has it
    let_go.set_value();
    holder.join();
    adder.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(put_off, 0u);  // counted again from the addition that got in
}

}  // namespace
}  // namespace velmora_compose
