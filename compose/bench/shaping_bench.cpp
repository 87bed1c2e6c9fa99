// Paragraph shaping speed on a generated 200-page English novel (about 420,000
// characters in some 1,060 paragraphs, common words in a Zipf distribution
// with one word in eight from the 100,000-word dictionary): with the word cache
// emptied before each pass (cold) and kept (warm), on one thread and on four,
// with the share of words the cache served. Also runaway GREP styles, which
// their limits stop.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "compose/hyphen/dict.hpp"
#include "compose/overlay.hpp"
#include "compose/shape_para.hpp"
#include "compose/tests/helpers.hpp"
#include "compose/word_cache.hpp"

namespace {

using namespace velmora_compose;

// Pages of about 2,100 characters, as a trade paperback sets them.
constexpr std::size_t kNovelChars = 200 * 2100;

// Common English words, most frequent first; the Zipf-distributed draw below
// gives running text its usual repetition.
constexpr std::string_view kWords[] = {
    "the", "of", "and", "to", "a", "in", "that", "he", "was", "it", "his", "her", "i", "with", "as", "had", "for",
    "she", "you", "not", "at", "on", "be", "but", "is", "him", "they", "said", "all", "by", "from", "have", "my",
    "so", "which", "were", "this", "one", "there", "what", "me", "would", "no", "been", "when", "if", "or", "an",
    "who", "them", "could", "out", "into", "then", "their", "we", "more", "up", "do", "did", "little", "some",
    "very", "upon", "about", "than", "like", "now", "time", "over", "before", "know", "must", "only", "man", "your",
    "any", "down", "after", "should", "never", "see", "such", "much", "well", "great", "good", "think", "other",
    "house", "again", "how", "long", "made", "might", "own", "way", "come", "through", "being", "first", "day",
    "where", "away", "room", "moment", "without", "eyes", "hand", "face", "door", "nothing", "thought", "still",
    "young", "life", "while", "every", "last", "night", "old", "mind", "father", "mother", "same", "something",
    "things", "window", "morning", "letter", "looked", "heard", "voice", "under", "almost", "towards", "quite",
    "whether", "perhaps", "answered", "replied", "silence", "garden", "evening", "journey", "country", "carriage",
    "question", "understand", "remember", "afterwards", "together", "herself", "himself", "nothing", "because",
    "against", "between", "themselves", "ourselves", "possible", "impossible", "certainly", "beautiful",
    "gentleman", "daughter", "happiness", "conversation", "acquaintance", "astonishment", "indifference",
    "recollection", "disappointment", "neighbourhood", "circumstances", "extraordinary", "notwithstanding"};

std::string generate_novel() {
    const auto held_dictionary = hyphen::dict::Dictionary::en_us();
    const auto& dictionary = *held_dictionary;
    std::mt19937 rng(1813);
    std::uniform_int_distribution<std::size_t> rare(0, dictionary.size() - 1);
    const std::size_t n = std::size(kWords);
    std::vector<double> weights;
    for (std::size_t i = 0; i < n; ++i) weights.push_back(1.0 / static_cast<double>(i + 1));
    std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
    std::uniform_int_distribution<int> sentence_length(6, 28);
    std::uniform_int_distribution<int> paragraph_length(1, 8);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string text;
    while (text.size() < kNovelChars) {
        const int sentences = paragraph_length(rng);
        for (int s = 0; s < sentences; ++s) {
            const int words = sentence_length(rng);
            const bool spoken = percent(rng) < 20;
            if (s > 0) text += ' ';
            if (spoken) text += "\u201c";
            for (int w = 0; w < words; ++w) {
                std::string next(percent(rng) < 12 ? dictionary.word(rare(rng)) : kWords[word(rng)]);
                if ((w == 0 || next == "i") && next[0] >= 'a' && next[0] <= 'z') {
                    next[0] = static_cast<char>(next[0] - 'a' + 'A');
                }
                text += next;
                if (w + 1 < words) text += percent(rng) < 8 ? ", " : " ";
            }
            text += percent(rng) < 85 ? "." : percent(rng) < 50 ? "?" : "!";
            if (spoken) text += "\u201d";
        }
        text += '\n';
    }
    return text;
}

struct Novel {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> paragraphs;
    std::vector<shape::TextRun> runs;
};

const Novel& novel() {
    static const Novel n = [] {
        Novel out;
        out.text = generate_novel();
        std::size_t start = 0;
        for (std::size_t at = out.text.find('\n'); at != std::string::npos; at = out.text.find('\n', start)) {
            out.paragraphs.emplace_back(start, at);
            start = at + 1;
        }
        out.runs.push_back({0, out.text.size(), "[None]", nullptr});
        return out;
    }();
    return n;
}

// Shapes every paragraph of the novel once; returns the number of glyphs.
std::size_t shape_novel() {
    const Novel& n = novel();
    const testing::TestStyles styles;
    std::vector<RunStyle> run_styles;
    std::map<std::string, bool, std::less<>> missing;
    shape::StyleTable table(run_styles, missing);
    const auto fonts = testing::shaping_fonts();
    const velmora_doc::attrs::CharProps props;
    std::size_t glyphs = 0;
    for (const auto& [start, end] : n.paragraphs) {
        glyphs += shape::shape_para(fonts, styles, {n.text, n.runs}, start, end, props, {}, {}, table, {}, {}, {},
                                    {0, ""})
                      .glyphs.size();
    }
    return glyphs;
}

void report(benchmark::State& state, std::uint64_t hits, std::uint64_t misses) {
    const Novel& n = novel();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n.text.size()));
    state.counters["paragraphs"] = benchmark::Counter(static_cast<double>(n.paragraphs.size()), benchmark::Counter::kAvgThreads);
    // Every thread reads the shared cache's totals: the rate is the same from each.
    state.counters["hit_rate"] = benchmark::Counter(
        hits + misses == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(hits + misses),
        benchmark::Counter::kAvgThreads);
}

void BM_NovelColdCache(benchmark::State& state) {
    (void)novel();
    (void)testing::shaping_fonts();
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shape::WORD_CACHE.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(shape_novel());
        hits += shape::WORD_CACHE.hits();
        misses += shape::WORD_CACHE.misses();
    }
    report(state, hits, misses);
}
BENCHMARK(BM_NovelColdCache)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NovelWarmCache(benchmark::State& state) {
    if (state.thread_index() == 0) {
        shape::WORD_CACHE.clear();
        (void)shape_novel();  // fills the cache
    }
    const std::uint64_t hits_before = shape::WORD_CACHE.hits();
    const std::uint64_t misses_before = shape::WORD_CACHE.misses();
    for (auto _ : state) benchmark::DoNotOptimize(shape_novel());
    report(state, shape::WORD_CACHE.hits() - hits_before, shape::WORD_CACHE.misses() - misses_before);
}
BENCHMARK(BM_NovelWarmCache)->Unit(benchmark::kMillisecond)->Iterations(5)->Threads(1)->Threads(4)->UseRealTime();

// GREP styles that backtrack without end, over one paragraph: the limits stop them.
void BM_RunawayGrepStyle(benchmark::State& state, std::string pattern, std::string text) {
    const std::vector<velmora_doc::attrs::GrepStyle> grep{{"Style", pattern}};
    std::size_t found = 0;
    velmora_fonts::set_log_sink([](velmora_fonts::LogLevel, std::string_view, std::string_view) {});
    for (auto _ : state) found += overlay::overlays(text, 0, text.size(), {}, grep, 0).size();
    velmora_fonts::set_log_sink(nullptr);
    state.counters["overlays"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_RunawayGrepStyle, nested_repeat, "(a+)+$", std::string(10'000, 'a') + "b")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunawayGrepStyle, polynomial, "\\w*\\w*\\d", std::string(2'000, 'a'))
    ->Unit(benchmark::kMillisecond);

// One letter followed by a long run of combining marks, shaped as a paragraph:
// the time per mark stays the same as the run grows (marks are shaped in
// bounded clusters; a cluster of all of them made the shaper quadratic).
void BM_LetterWithManyMarks(benchmark::State& state) {
    std::string text = "e";
    for (std::int64_t i = 0; i < state.range(0); ++i) text += "\u0301";
    testing::ParaCase para(text);
    for (auto _ : state) benchmark::DoNotOptimize(para.shape());
    state.SetItemsProcessed(state.iterations() * state.range(0));  // marks a second
}
BENCHMARK(BM_LetterWithManyMarks)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
