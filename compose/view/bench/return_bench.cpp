// A Return in a user's book through the composition cache: the shape of the
// typing benchmark's novel (US Letter pages, two columns, one frame a page,
// some 2.7 M characters on about 530 pages), a paragraph split at a caret
// half-way through, so that every later line of the book moves. Rows: the whole thread composed
// with `get`, and with `get_in_view` the time until the frames in view (the
// caret's page) are set, then until the rest is (read with `get`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "compose/flow/bench/bench_text.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/story/story.hpp"

namespace {

// The frame holding byte `at` of the story.
velmora_doc::ids::ItemId frame_at(const velmora_compose::ComposedStory& composed, std::size_t at) {
    for (const auto& frame : composed.frames)
        if (!frame.lines.empty() && frame.end >= at) return frame.item;
    return composed.frames.empty() ? 0 : composed.frames.back().item;
}

void report(benchmark::State& state, std::vector<double> ms, const std::string& name) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters[name + "_median_ms"] = ms[ms.size() / 2];
    state.counters[name + "_p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

void returns(benchmark::State& state, bool in_view) {
    velmora_compose::bench_text::Book book =
        velmora_compose::bench_text::letter_book(600, velmora_compose::bench_text::generated_paragraphs(2700, 100));
    velmora_compose::cache::Cache cache;
    std::size_t at = book.doc.story(book.story)->text.size() / 2;
    const auto cold = cache.get(book.doc, book.story);
    state.counters["pages_used"] = static_cast<double>(
        std::count_if(cold->frames.begin(), cold->frames.end(), [](const auto& f) { return !f.lines.empty(); }));
    std::vector<double> shown, whole;
    std::size_t prepared = 0, set = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)book.doc.story_mut(book.story)->insert(at, "\n");
        at += 1;
        const std::vector<velmora_doc::ids::ItemId> view{frame_at(*cache.get(book.doc, book.story), at)};
        // (The look-up of the caret's frame composed the story: a second Return is timed.)
        (void)book.doc.story_mut(book.story)->insert(at, "\n");
        at += 1;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (in_view) {
            benchmark::DoNotOptimize(cache.get_in_view(book.doc, book.story, view));
            shown.push_back(velmora_compose::bench_text::ms_since(start));
        }
        benchmark::DoNotOptimize(cache.get(book.doc, book.story));
        whole.push_back(velmora_compose::bench_text::ms_since(start));
        if (const auto run = cache.last_run(book.story)) {
            prepared = std::max(prepared, run->prepared);
            set = std::max(set, run->set);
        }
    }
    // What the most costly Return composed again: paragraphs shaped, and broken and set.
    state.counters["most_prepared"] = static_cast<double>(prepared);
    state.counters["most_set"] = static_cast<double>(set);
    if (in_view) report(state, shown, "in_view");
    report(state, whole, "whole");
}

void BM_ReturnWholeThread(benchmark::State& state) { returns(state, false); }
BENCHMARK(BM_ReturnWholeThread)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ReturnFramesInViewFirst(benchmark::State& state) { returns(state, true); }
BENCHMARK(BM_ReturnFramesInViewFirst)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
