// Typing through the composition cache: a book-sized story (1,000 paragraphs
// of 100 dictionary words threaded through 200 two-column pages, justified
// 10 pt) recomposed with `get` after each inserted character. The entry's
// memo lets the run reuse every paragraph but the edited one; the figure is
// the whole `get`: signature, composition run and entry update.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "compose/flow/bench/bench_text.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/story/story.hpp"
#include "doc/style/styles.hpp"
#include "pdf/bench/novel.hpp"

namespace {

// Per-keystroke times: the mean hides that most keystrokes reuse every other
// paragraph while one that makes its paragraph gain or lose a line moves every
// paragraph after it, so the median and the worst are reported as well.
struct Keystrokes {
    std::vector<double> ms;
    std::vector<double> cpu_ms;  // the thread's own time: the machine may be busy with other work
    std::size_t most_prepared = 0;
    std::size_t most_set = 0;  // paragraphs broken and set again by one keystroke
    double worst_prepare_ms = 0.0;
    double worst_set_ms = 0.0;

    void count(const velmora_compose::MemoStats& run) {
        most_prepared = std::max(most_prepared, run.prepared);
        most_set = std::max(most_set, run.set);
        worst_prepare_ms = std::max(worst_prepare_ms, run.prepare_ms);
        worst_set_ms = std::max(worst_set_ms, run.set_ms);
    }

    void report(benchmark::State& state) {
        if (ms.empty()) return;
        // The first keystrokes after the cold composition pay for what that
        // composition left behind; they are reported on their own.
        for (std::size_t i = 0; i < std::min<std::size_t>(3, cpu_ms.size()); ++i)
            state.counters["key" + std::to_string(i + 1) + "_cpu_ms"] = cpu_ms[i];
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        std::sort(cpu_ms.begin(), cpu_ms.end());
        state.counters["median_cpu_ms"] = cpu_ms[cpu_ms.size() / 2];
        state.counters["worst_cpu_ms"] = cpu_ms.back();
        state.counters["worst_ms"] = ms.back();
        state.counters["most_prepared"] = static_cast<double>(most_prepared);
        state.counters["most_set"] = static_cast<double>(most_set);
        state.counters["worst_prepare_ms"] = worst_prepare_ms;
        state.counters["worst_set_ms"] = worst_set_ms;
    }
};

double thread_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double process_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_TypingThroughCache(benchmark::State& state) {
    velmora_compose::bench_text::Book book =
        velmora_compose::bench_text::justified_book(200, velmora_compose::bench_text::generated_paragraphs(1000, 100));
    velmora_compose::cache::Cache cache;
    (void)cache.get(book.doc, book.story);  // the cold composition
    std::size_t at = book.doc.story(book.story)->text.size() / 2;
    Keystrokes keys;
    for (auto _ : state) {
        state.PauseTiming();
        (void)book.doc.story_mut(book.story)->insert(at++, "e");
        state.ResumeTiming();
        const double cpu_start = thread_ms();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(cache.get(book.doc, book.story));
        keys.ms.push_back(ms_between(start, std::chrono::steady_clock::now()));
        keys.cpu_ms.push_back(thread_ms() - cpu_start);
        if (const auto run = cache.last_run(book.story)) keys.count(*run);
    }
    keys.report(state);
}
BENCHMARK(BM_TypingThroughCache)->Unit(benchmark::kMillisecond)->Iterations(40);

// Letter keys at the start of the typing benchmark's novel (US Letter pages of
// two columns, 2.7 M characters on 528 pages), as the window asks for them:
// "x" and a removal in turn, each composed with the first page in view first
// (`get_in_view`), then the rest read with `get`. Rows: the time until the
// page in view is set, until the rest is, and the CPU of every thread of the
// process a key press costs (the workers preparing paragraphs included).
void BM_LetterNovelKeys(benchmark::State& state) {
    namespace novel = velmora_pdf::bench;
    velmora_doc::Document doc =
        novel::letter_novel(novel::novel_text(novel::kLetterNovelCharacters), novel::kLetterNovelPages);
    const velmora_doc::ids::StoryId story = doc.stories.at_index(0).id;
    velmora_compose::cache::Cache cache;
    (void)cache.get(doc, story);  // the cold composition
    const auto& frames = doc.story(story)->frames;
    const std::vector<velmora_doc::ids::ItemId> view{frames[0], frames[1]};
    std::vector<double> shown, whole, cpu;
    bool adding = true;
    for (auto _ : state) {
        state.PauseTiming();
        if (adding) (void)doc.story_mut(story)->insert(0, "x");
        else doc.story_mut(story)->erase(0, 1);
        adding = !adding;
        state.ResumeTiming();
        const double cpu_start = process_ms();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(cache.get_in_view(doc, story, view));
        shown.push_back(ms_between(start, std::chrono::steady_clock::now()));
        benchmark::DoNotOptimize(cache.get(doc, story));
        whole.push_back(ms_between(start, std::chrono::steady_clock::now()));
        cpu.push_back(process_ms() - cpu_start);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["in_view_median_ms"] = median(shown);
    state.counters["whole_median_ms"] = median(whole);
    state.counters["cpu_median_ms"] = median(cpu);
}
BENCHMARK(BM_LetterNovelKeys)->Unit(benchmark::kMillisecond)->Iterations(40);

// The composition run alone (frame specs included) with a memo: `text` goes
// in at a caret that moves on from the middle of the story, one run a step
// (or, with `removing`, goes again from before the caret, where it was put
// as many times as there are steps before the first run).
void typing_runs(benchmark::State& state, std::string_view text, bool removing = false) {
    velmora_compose::bench_text::Book book =
        velmora_compose::bench_text::justified_book(200, velmora_compose::bench_text::generated_paragraphs(1000, 100));
    std::size_t at = book.doc.story(book.story)->text.size() / 2;
    if (removing)
        for (benchmark::IterationCount i = 0; i < state.max_iterations; ++i) {
            (void)book.doc.story_mut(book.story)->insert(at, text);
            at += text.size();
        }
    velmora_compose::FlowMemo memo;
    (void)velmora_compose::compose_story(book.doc, book.story, {}, &memo);
    Keystrokes keys;
    for (auto _ : state) {
        state.PauseTiming();
        if (removing) {
            at -= text.size();
            book.doc.story_mut(book.story)->erase(at, at + text.size());
        } else {
            (void)book.doc.story_mut(book.story)->insert(at, text);
            at += text.size();
        }
        state.ResumeTiming();
        const double cpu_start = thread_ms();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(velmora_compose::compose_story(book.doc, book.story, {}, &memo));
        keys.ms.push_back(ms_between(start, std::chrono::steady_clock::now()));
        keys.cpu_ms.push_back(thread_ms() - cpu_start);
        keys.count(memo.last_run());
    }
    keys.report(state);
}

// One character a step, for comparison with the run through the cache.
void BM_TypingRunOnly(benchmark::State& state) { typing_runs(state, "e"); }
BENCHMARK(BM_TypingRunOnly)->Unit(benchmark::kMillisecond)->Iterations(40);

// Typing that makes its paragraph gain a line at every step: 70 characters
// (fourteen short words) go in at once, so each run moves every later column
// edge by a line. Its median is what the worst single keystroke costs.
void BM_LineAddingTyping(benchmark::State& state) {
    typing_runs(state, "eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee ");
}
BENCHMARK(BM_LineAddingTyping)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same typing taken back: each run moves every later column edge back by a line.
void BM_LineRemovingTyping(benchmark::State& state) {
    typing_runs(state, "eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee ", true);
}
BENCHMARK(BM_LineRemovingTyping)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
