// Resolving every run of a document: 100,000 runs in 10,000 paragraphs, with
// 500 paragraph and 500 character styles in chains 8 deep (every style is
// based on the one before it, in groups of eight), resolved by the style
// set's own operations (a list scan per chain step) and by a resolution cache
// (warm: already filled; cold: made and filled on the way, the first
// composition after a style edit; shared: several threads on one cache).
//
// Goal: the composer resolves each run through the cache at well under a
// microsecond, a small part of what shaping the run costs.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/shared.hpp"
#include "doc/style/resolve_cache.hpp"
#include "doc/style/styles.hpp"

namespace {

using velmora_doc::attrs::CharAttrs;
using velmora_doc::attrs::CharProps;
using velmora_doc::attrs::ParaAttrs;
using velmora_doc::story::CharFormat;
using velmora_doc::story::ParaFormat;
using velmora_doc::styles::CharacterStyle;
using velmora_doc::styles::ParagraphStyle;
using velmora_doc::styles::ResolveCache;
using velmora_doc::styles::Styles;

constexpr std::size_t kStylesPerKind = 500;
constexpr std::size_t kChainDepth = 8;
constexpr std::size_t kParagraphs = 10'000;
constexpr std::size_t kRunsPerParagraph = 10;

std::string style_name(const char* prefix, std::size_t i) { return prefix + std::to_string(i); }

Styles bench_styles() {
    Styles s = Styles::make_default();
    for (std::size_t i = 0; i < kStylesPerKind; ++i) {
        ParagraphStyle p{.name = style_name("Para ", i)};
        CharacterStyle c{.name = style_name("Char ", i)};
        if (i % kChainDepth != 0) {
            p.based_on = style_name("Para ", i - 1);
            c.based_on = style_name("Char ", i - 1);
        }
        p.para.left_indent = static_cast<double>(i % 7);
        if (i % 2 == 0) p.para.space_before = 6.0;
        p.chars.size = 9.0 + static_cast<double>(i % 5);
        if (i % 3 == 0) p.chars.font_style = "Italic";
        c.chars.tracking = static_cast<double>(i % 11);
        if (i % 2 == 1) c.chars.fill = style_name("Swatch ", i % 13);
        if (i % 4 == 0) c.chars.otf_features = std::vector<std::string>{"smcp"};
        s.paragraph.push_back(std::move(p));
        s.character.push_back(std::move(c));
    }
    return s;
}

struct BenchParagraph {
    ParaFormat format;
    std::vector<CharFormat> runs;
};

std::vector<BenchParagraph> bench_document() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, kStylesPerKind - 1);
    std::vector<BenchParagraph> doc(kParagraphs);
    for (BenchParagraph& p : doc) {
        p.format.style = style_name("Para ", pick(rng));
        if (pick(rng) % 4 == 0) p.format.chars.size = 10.5;
        for (std::size_t r = 0; r < kRunsPerParagraph; ++r) {
            CharFormat run;
            if (r % 2 == 1) run.style = style_name("Char ", pick(rng));
            if (r % 5 == 4) run.over.font_style = "Bold";
            p.runs.push_back(std::move(run));
        }
    }
    return doc;
}

const base::Shared<Styles>& shared_styles() {
    static const base::Shared<Styles> styles(bench_styles());
    return styles;
}

const std::vector<BenchParagraph>& shared_document() {
    static const std::vector<BenchParagraph> doc = bench_document();
    return doc;
}

// Resolves every paragraph and run with `resolver` (Styles or ResolveCache).
template <class Resolver>
void resolve_document(const Resolver& resolver, benchmark::State& state) {
    for (const BenchParagraph& p : shared_document()) {
        const auto para = resolver.resolve_para(p.format);
        for (const CharFormat& run : p.runs) {
            CharProps props = resolver.resolve_char(para.second, run);
            benchmark::DoNotOptimize(props);
        }
    }
    state.SetItemsProcessed(state.items_processed() + static_cast<std::int64_t>(kParagraphs * kRunsPerParagraph));
}

void BM_ResolveStylesUncached(benchmark::State& state) {
    const Styles& styles = *shared_styles();
    for (auto _ : state) resolve_document(styles, state);
}
BENCHMARK(BM_ResolveStylesUncached)->Unit(benchmark::kMillisecond);

void BM_ResolveCacheWarm(benchmark::State& state) {
    static const ResolveCache cache(shared_styles());
    for (auto _ : state) resolve_document(cache, state);
}
BENCHMARK(BM_ResolveCacheWarm)->Unit(benchmark::kMillisecond)->ThreadRange(1, 4)->UseRealTime();

void BM_ResolveCacheCold(benchmark::State& state) {
    for (auto _ : state) {
        const ResolveCache cache(shared_styles());
        resolve_document(cache, state);
    }
}
BENCHMARK(BM_ResolveCacheCold)->Unit(benchmark::kMillisecond);

// The runs alone, every one against the default paragraph properties.
void BM_ResolveCacheRunsOnly(benchmark::State& state) {
    static const ResolveCache cache(shared_styles());
    const CharProps base;
    for (auto _ : state) {
        for (const BenchParagraph& p : shared_document()) {
            for (const CharFormat& run : p.runs) {
                CharProps props = cache.resolve_char(base, run);
                benchmark::DoNotOptimize(props);
            }
        }
        state.SetItemsProcessed(state.items_processed() + static_cast<std::int64_t>(kParagraphs * kRunsPerParagraph));
    }
}
BENCHMARK(BM_ResolveCacheRunsOnly)->Unit(benchmark::kMillisecond);

// What the composer pays per story to find its cache.
void BM_CacheSlotGet(benchmark::State& state) {
    velmora_doc::styles::ResolveCacheSlot slot;
    const base::Shared<Styles>& styles = shared_styles();
    for (auto _ : state) benchmark::DoNotOptimize(slot.get(styles));
}
BENCHMARK(BM_CacheSlotGet);

// The copy of the run's properties that every resolution returns: the floor.
void BM_CopyCharProps(benchmark::State& state) {
    const CharProps base;
    for (auto _ : state) {
        CharProps props = base;
        benchmark::DoNotOptimize(props);
    }
}
BENCHMARK(BM_CopyCharProps);

// Laying a sparse record over the properties, which every resolution does at
// least twice per run: with nothing set and with three attributes set.
void BM_ApplyCharAttrs(benchmark::State& state) {
    CharAttrs attrs;
    if (state.range(0) > 0) {
        attrs.size = 11;
        attrs.fill = "Red";
        attrs.tracking = 20;
    }
    CharProps props;
    for (auto _ : state) {
        props.apply(attrs);
        benchmark::DoNotOptimize(props);
    }
}
BENCHMARK(BM_ApplyCharAttrs)->Arg(0)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
