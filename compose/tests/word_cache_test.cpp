#include <barrier>
#include <thread>

#include <gtest/gtest.h>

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

TEST(WordCache, MapIsEmptiedBeforePassing50000Words) {
    WordMap map;
    map.insert(numbered_words(0, 49'990));
    EXPECT_EQ(map.size(), 49'990u);
    map.insert(numbered_words(100'000, 10));
    EXPECT_EQ(map.size(), 50'000u);  // exactly the bound: kept
    map.insert(numbered_words(200'000, 1));
    EXPECT_EQ(map.size(), 1u);
    map.insert(numbered_words(300'000, 49'989));
    map.insert(numbered_words(400'000, 11));  // 49,990 + 11 passes the bound
    EXPECT_EQ(map.size(), 11u);
    // Words put in after an emptying come back with their own glyphs; emptied ones are gone.
    EXPECT_EQ(held_numbers(map, {"w400010 ", "w300000 ", "w400000 ", "w12 "}),
              (std::vector<long>{400010, -1, 400000, -1}));
    // One text with more new words than the bound allows still leaves at most 50,000.
    map.insert(numbered_words(500'000, 50'001));
    EXPECT_EQ(map.size(), 50'000u);
    EXPECT_EQ(held_numbers(map, {"w549999 ", "w550000 ", "w500000 "}), (std::vector<long>{549999, -1, 500000}));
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

TEST(WordCache, WordsKeepTheirSpacesAndClustersCountFromTheText) {
    WordCache cache;
    const auto face = testing::shaping_fonts().face("Source Serif 4", "Regular");
    const std::vector<velmora_fonts::FeatureSetting> none;
    const WordShaper shaper{face.get(), &none, velmora_fonts::identity_map, false};
    const WordKey key{face->id, false, false, "", "en-US"};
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

}  // namespace
}  // namespace velmora_compose
