// Composition cache hits: the cost of a `get` that finds its entry, for a
// story threaded through 50 and 500 single-page spreads holding 100 kB and
// 2 MB of text, and for one frame holding the whole text; with a page given;
// and `composed_for`. A hit should cost a few microseconds and not grow with
// the text. Across snapshots whose spreads differ, the frames are found again
// through the hints kept from the last call.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/story/story.hpp"

namespace {

using velmora_doc::Document;

struct Threaded {
    Document doc;
    velmora_doc::ids::StoryId story = 0;
};

// `pages` single pages, one frame on each (or only on the first), threaded, holding `bytes` of text.
Threaded make_threaded(std::uint64_t pages, std::size_t bytes, bool every_page) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    Threaded t{Document::make(params).value(), 0};
    const auto layer = t.doc.layers->front().id;
    std::string text;
    while (text.size() < bytes) text += "The quick brown fox jumps over the lazy dog. Pack my box with five dozen jugs.\n";
    auto [first, story] = t.doc
                              .add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 576, 756}, layer, text,
                                              velmora_doc::story::ParaFormat{})
                              .value();
    t.story = story;
    auto last = first;
    for (std::uint64_t p = 1; every_page && p < pages; ++p) {
        auto [frame, own] = t.doc
                                .add_text_frame(velmora_doc::edit::SpreadRef::doc(p), {36, 36, 576, 756}, layer, "",
                                                velmora_doc::story::ParaFormat{})
                                .value();
        (void)own;
        (void)t.doc.thread(last, frame);
        last = frame;
    }
    return t;
}

velmora_compose::SharedComposed empty_composition(const Document&, velmora_doc::ids::StoryId id,
                                                  const velmora_compose::ComposeOptions&) {
    auto out = std::make_shared<velmora_compose::ComposedStory>();
    out->story = id;
    return out;
}

void BM_CacheHit(benchmark::State& state) {
    const auto pages = static_cast<std::uint64_t>(state.range(0));
    const auto bytes = static_cast<std::size_t>(state.range(1));
    const bool every_page = state.range(2) != 0;
    const Threaded t = make_threaded(pages, bytes, every_page);
    velmora_compose::cache::Cache cache(empty_composition);
    (void)cache.get(t.doc, t.story);
    (void)cache.get(t.doc, t.story);  // settles the story's memo
    for (auto _ : state) benchmark::DoNotOptimize(cache.get(t.doc, t.story));
    state.counters["frames"] = static_cast<double>(t.doc.story(t.story)->frames.size());
    state.counters["text_kB"] = static_cast<double>(t.doc.story(t.story)->text.size()) / 1024.0;
}
BENCHMARK(BM_CacheHit)
    ->ArgNames({"pages", "bytes", "threaded"})
    ->Args({50, 100'000, 1})
    ->Args({500, 100'000, 1})
    ->Args({500, 2'000'000, 1})
    ->Args({500, 100'000, 0})
    ->Args({500, 2'000'000, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_CacheHitWithPage(benchmark::State& state) {
    const Threaded t = make_threaded(500, 2'000'000, true);
    velmora_compose::cache::Cache cache(empty_composition);
    (void)cache.get(t.doc, t.story, 17);
    for (auto _ : state) benchmark::DoNotOptimize(cache.get(t.doc, t.story, 17));
}
BENCHMARK(BM_CacheHitWithPage)->Unit(benchmark::kMicrosecond);

// Two snapshots that differ in an item on the last spread (another story's
// frame moved): every `get` is a hit, but the spreads changed since the last
// call, so the frames are looked up again (through the hints of the last time).
void BM_CacheHitAcrossSnapshots(benchmark::State& state) {
    const Threaded t = make_threaded(500, 2'000'000, true);
    Document other = t.doc;
    auto [frame, story] = other
                              .add_text_frame(velmora_doc::edit::SpreadRef::doc(499), {600, 36, 700, 100},
                                              other.layers->front().id, "x", velmora_doc::story::ParaFormat{})
                              .value();
    (void)frame, (void)story;
    velmora_compose::cache::Cache cache(empty_composition);
    (void)cache.get(t.doc, t.story);
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.get(flip ? other : t.doc, t.story));
        flip = !flip;
    }
}
BENCHMARK(BM_CacheHitAcrossSnapshots)->Unit(benchmark::kMicrosecond);

// The renderer's round after an edit elsewhere on the last spread: the
// composition for the old snapshot, then `get` with the new one.
void BM_DamageRound(benchmark::State& state) {
    const Threaded t = make_threaded(500, 2'000'000, true);
    Document other = t.doc;
    (void)other.add_text_frame(velmora_doc::edit::SpreadRef::doc(499), {600, 36, 700, 100}, other.layers->front().id,
                               "x", velmora_doc::story::ParaFormat{});
    velmora_compose::cache::Cache cache(empty_composition);
    (void)cache.get(t.doc, t.story);
    (void)cache.get(other, t.story);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.composed_for(t.doc, t.story));
        benchmark::DoNotOptimize(cache.get(other, t.story));
    }
}
BENCHMARK(BM_DamageRound)->Unit(benchmark::kMicrosecond);

void BM_ComposedFor(benchmark::State& state) {
    const Threaded t = make_threaded(500, 2'000'000, true);
    velmora_compose::cache::Cache cache(empty_composition);
    (void)cache.get(t.doc, t.story);
    for (auto _ : state) benchmark::DoNotOptimize(cache.composed_for(t.doc, t.story));
}
BENCHMARK(BM_ComposedFor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
