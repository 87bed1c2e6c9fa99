// Line breaking and hyphenation speed: a 3,999-glyph justified paragraph that
// needs all three passes of the total-fit breaker, a 3,000-glyph balanced
// ragged paragraph, the first-fit breaker on the same text, and hyphenation in
// words per second (English from the word list, stems, patterns; Spanish
// through the pattern hyphenator; whole paragraphs through the cache).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "compose/breaker.hpp"
#include "compose/hyphen/dict.hpp"
#include "compose/hyphen/hyphen.hpp"
#include "compose/hyphenation_points.hpp"
#include "compose/tests/helpers.hpp"
#include "doc/attrs/para_props.hpp"

namespace {

using namespace velmora_compose;
using namespace velmora_compose::breaker;

// A prepared input for the breakers; the glyphs and hyphenation points are both made from the text
// before timing starts.
struct Paragraph {
    std::string text;
    std::vector<shape::Glyph> glyphs;
    std::vector<bool> hyphenate;
};

// Words of the built-in list in random order, as one paragraph of at least `glyph_count` characters.
Paragraph word_paragraph(std::size_t glyph_count, unsigned seed) {
    // The handle stays in a local because list refers to the object it holds.
    const auto held_list = hyphen::dict::Dictionary::en_us();
    const auto& list = *held_list;
    // A fixed seed repeats the same draws, so runs with the same library and word list measure the
    // same text.
    std::mt19937 rng(seed);
    Paragraph p;
    while (p.text.size() < glyph_count) {
        const std::string_view word = list.word(std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng));
        // Keeping to lower-case ASCII makes one byte one character, so text.size() can be compared
        // with glyph_count.
        if (word.size() > 12 || !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
            continue;
        }
        if (!p.text.empty()) {
            p.text += ' ';
        }
        p.text += word;
    }
    // Cuts the text to exactly glyph_count, perhaps inside the last word: at 3998 characters, a
    // space and a 12-letter word would give 4011, cut to 3999.
    p.text.resize(glyph_count);
    testing::GlyphStyle style;
    style.letter = 5.5;
    p.glyphs = testing::make_glyphs(p.text, style);
    HyphenationCache cache;
    p.hyphenate = hyphenation_points(p.text, p.glyphs, velmora_doc::attrs::ParaProps{}, {}, {}, cache);
    return p;
}

// Justified text with one unbreakable word wider than the measure near its end:
// the first two passes fail there and the third sets it overfull.
const Paragraph& three_pass_paragraph() {
    // Built on the first call and then shared, so the total-fit and first-fit benchmarks measure
    // the same glyphs.
    static const Paragraph p = [] {
        Paragraph para = word_paragraph(3999, 11);
        // Marks 60 glyphs as unbreakable; at an advance of 5.5 each they would take 330 units
        // against the benchmarks' measure of 240. The text and hyphenation points keep their
        // earlier values, so the glyphs no longer match the text here.
        for (std::size_t i = 3900; i < 3960; ++i) {
            para.glyphs[i].ch = U'x';
            para.glyphs[i].no_break = true;
        }
        return para;
    }();
    return p;
}

Spacing justified_spacing() {
    Spacing spacing;
    spacing.justify = true;
    return spacing;
}

// Verifies the paragraph before the timed loop, so the check adds nothing to the measured time.
void BM_TotalFitThreePasses(benchmark::State& state) {
    const Paragraph& p = three_pass_paragraph();
    const Spacing spacing = justified_spacing();
    const LineWidth width = testing::constant_width(240);
    {
        // Make sure the paragraph is what the benchmark says.
        ItemList list = items(p.glyphs, p.hyphenate, {}, spacing);
        // Emergency breaks are found from a first item list, so the list has to be rebuilt when
        // there are some.
        const auto emergency = total_fit::emergency_breaks(p.glyphs, list, width);
        if (!emergency.empty()) {
            list = items(p.glyphs, p.hyphenate, emergency, spacing);
        }
        // The passes at 2.5 and 12.0 must fail and the one at the third tolerance must succeed.
        // Otherwise the benchmark reports an error and returns instead of timing an easier case.
        if (total_fit::pass(list, spacing, width, 2.5) || total_fit::pass(list, spacing, width, 12.0) ||
            !total_fit::pass(list, spacing, width, total_fit::kTolerances[2])) {
            state.SkipWithError("the paragraph does not need exactly three passes");
            return;
        }
    }
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto result = knuth_plass(p.glyphs, p.hyphenate, spacing, width);
        lines = result.size();
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["glyphs"] = static_cast<double>(p.glyphs.size());
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_TotalFitThreePasses)->Unit(benchmark::kMillisecond);

void BM_TotalFitOnePass(benchmark::State& state) {
    // Static because the benchmark library may call this function several times while it settles
    // the iteration count; the paragraph is built once.
    static const Paragraph p = word_paragraph(3999, 12);
    const Spacing spacing = justified_spacing();
    for (auto _ : state) {
        const auto result = knuth_plass(p.glyphs, p.hyphenate, spacing, testing::constant_width(240));
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_TotalFitOnePass)->Unit(benchmark::kMillisecond);

void BM_Balanced3000(benchmark::State& state) {
    // 3000 is the largest size that balanced() still works on, as it gives up only above that. One
    // glyph more would measure a single ordinary breaking run.
    static const Paragraph p = word_paragraph(3000, 13);
    const Spacing ragged;
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto result = balanced(p.glyphs, p.hyphenate, ragged, testing::constant_width(240));
        lines = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Balanced3000)->Unit(benchmark::kMillisecond);

void BM_FirstFit3999(benchmark::State& state) {
    const Paragraph& p = three_pass_paragraph();
    const Spacing spacing = justified_spacing();
    // The generated text holds letters and spaces but no tabs, so a zero advance is enough.
    const TabAdvance no_tabs = [](std::size_t, double, std::size_t) { return 0.0; };
    for (auto _ : state) {
        const auto result = greedy(p.glyphs, p.hyphenate, spacing, testing::constant_width(240), no_tabs);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_FirstFit3999)->Unit(benchmark::kMillisecond);

// Draws with replacement, so words may repeat. Unlike word_paragraph it does not filter them, so
// capitals or apostrophes in the list can come through.
std::vector<std::string> sample_words(unsigned seed, std::size_t count, std::string_view suffix) {
    const auto held_list = hyphen::dict::Dictionary::en_us();
    const auto& list = *held_list;
    std::mt19937 rng(seed);
    std::vector<std::string> words;
    while (words.size() < count) {
        // Copies each word into its own string, so the result does not depend on the dictionary
        // handle after the return.
        words.push_back(std::string(list.word(std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng))) +
                        std::string(suffix));
    }
    return words;
}

void hyphenate_words(benchmark::State& state, const std::vector<std::string>& words, hyphen::Lang lang) {
    const HyphKey key;
    for (auto _ : state) {
        for (const std::string& word : words) {
            benchmark::DoNotOptimize(hyphen::hyphen_points_in(word, key, lang));
        }
    }
    // Counts words as items, so the reported rate is words per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.size()));
}

void BM_HyphenateListedWords(benchmark::State& state) {
    static const auto words = sample_words(21, 2000, "");
    hyphenate_words(state, words, hyphen::Lang::English);
}
BENCHMARK(BM_HyphenateListedWords);

void BM_HyphenateUnlistedWords(benchmark::State& state) {
    static const auto words = sample_words(22, 2000, "xyzation");  // patterns
    hyphenate_words(state, words, hyphen::Lang::English);
}
BENCHMARK(BM_HyphenateUnlistedWords);

void BM_HyphenateSpanish(benchmark::State& state) {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (const auto& word : sample_words(23, 2000, "")) {
            // Words with an apostrophe are dropped, so fewer than 2000 may remain; the rate stays
            // right because hyphenate_words uses the actual size.
            if (word.find('\'') == std::string::npos) {
                out.push_back(word + "ado");
            }
        }
        return out;
    }();
    hyphenate_words(state, words, hyphen::Lang::Spanish);
}
BENCHMARK(BM_HyphenateSpanish);

void BM_HyphenationPointsCached(benchmark::State& state) {
    static const Paragraph p = word_paragraph(3999, 14);
    // Words are joined by single spaces, so the count is the spaces plus one.
    std::size_t words = 1;
    for (const char c : p.text) {
        words += c == ' ' ? 1 : 0;
    }
    // Lives outside the loop so that entries stored in one iteration can serve the next; a cache
    // made inside it would measure cold lookups.
    HyphenationCache cache;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            hyphenation_points(p.text, p.glyphs, velmora_doc::attrs::ParaProps{}, {}, {}, cache).size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words));
}
BENCHMARK(BM_HyphenationPointsCached);

}  // namespace

// Supplies main(), which runs the benchmarks registered by the macros above.
BENCHMARK_MAIN();
