// Composition speed on a book-sized story: 1,000 paragraphs of 100 words
// threaded through 200 two-column pages, set justified in the compiled-in
// Source Serif 4 at 10/12 pt.
//   - cold: a composition with an empty memo, its paragraphs prepared ahead
//     on the worker threads (with the CPU time of all threads and of the
//     composing thread, and the words the shaper was called for in each run:
//     the first run fills the word cache), and the same on the composing
//     thread alone; the first run after start-up, which shapes and hyphenates
//     every word for the first time, is the one a user opening a document
//     waits for, and has a ratio to TeX of its own;
//   - warm: the same story again with the memo of the previous run;
//   - edit: one character inserted in the middle of the story, then composed
//     with the memo;
//   - a line added: a paragraph break typed at the end of the first paragraph
//     (an empty paragraph more, which moves every later line down and every
//     edge up by a line), composed with the memo, then taken away again, at a
//     typist's pace (goal 8 ms); and the same with the break typed into the
//     first paragraph, which splits it;
//   - tex:  plain TeX typesetting the same words on the same column measure
//     and height (when `tex` is installed), for the ratio of the two.
// Prints one table; times are the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compose/flow/bench/bench_text.hpp"
#include "compose/flow/compose.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/hyphen/dict.hpp"
#include "compose/word_cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/story/story.hpp"
#include "doc/style/styles.hpp"
#include "fonts/fontdb.hpp"
#include "pdf/bench/novel.hpp"

namespace {

using namespace velmora_compose;
using Clock = std::chrono::steady_clock;

constexpr int kParagraphs = 1000;
constexpr int kWords = 100;
constexpr int kPages = 200;
constexpr int kNovelParagraphs = 1100;
constexpr int kNovelPages = 528;

std::vector<std::string> generated_paragraphs() { return bench_text::generated_paragraphs(kParagraphs, kWords); }

using bench_text::Book;

Book make_book(const std::vector<std::string>& paras) { return bench_text::justified_book(kPages, paras); }

using bench_text::median;
using bench_text::ms_since;

// CPU time of a clock, in milliseconds: CLOCK_PROCESS_CPUTIME_ID for every
// thread of the process, CLOCK_THREAD_CPUTIME_ID for the calling one.
double cpu_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double process_cpu_ms() { return cpu_ms(CLOCK_PROCESS_CPUTIME_ID); }
double thread_cpu_ms() { return cpu_ms(CLOCK_THREAD_CPUTIME_ID); }

// Plain TeX on the same words: one column of the same width, pages of the same height.
std::optional<double> tex_time(const std::vector<std::string>& paras, double column_width, double column_height) {
    if (std::system("command -v tex >/dev/null 2>&1") != 0) return std::nullopt;
    const auto dir = std::filesystem::temp_directory_path() / "velmora_flow_bench_tex";
    std::filesystem::create_directories(dir);
    {
        std::ofstream tex(dir / "book.tex");
        tex << "\\font\\body=cmr10 \\body\n\\hsize=" << column_width << "pt \\vsize=" << column_height
            << "pt\n\\baselineskip=12pt \\parindent=0pt \\tolerance=1000 \\hbadness=10000\n";
        for (const auto& p : paras) tex << p << "\n\n";
        tex << "\\bye\n";
    }
    return bench_text::command_ms("cd '" + dir.string() + "' && tex -interaction=batchmode book.tex >/dev/null 2>&1");
}

}  // namespace

int main() {
    const auto paras = generated_paragraphs();
    Book book = make_book(paras);
    auto& db = velmora_fonts::fontdb::FontDb::global();
    const auto specs = frame_specs(book.doc, book.story);
    const auto* story = book.doc.story(book.story);

    // For a profiler: the running program's cold book (the first 1,000 paragraphs of the
    // benchmarks' novel on Letter pages of two columns, as `restyle_bench` opens it) composed
    // once after a composition of its first ten paragraphs, which loads what every
    // composition needs; "alone" composes on this thread only. Prints the time of each.
    if (const char* how = std::getenv("FLOW_BENCH_PROFILE_NOVEL")) {
        namespace novel = velmora_pdf::bench;
        const std::string all = novel::novel_text(novel::kLetterNovelCharacters);
        const auto first = [&](std::size_t count) {
            std::size_t end = std::string::npos;
            for (std::size_t n = 0; n < count && (end = all.find('\n', end + 1)) != std::string::npos;) ++n;
            return all.substr(0, end);
        };
        const std::string text = first(1000);
        const std::size_t pages = text.size() * novel::kLetterNovelPages / novel::kLetterNovelCharacters * 5 / 4;
        if (std::string_view(how) == "alone") set_prepare_ahead(false);
        for (const std::string& t : {first(10), text}) {
            velmora_doc::Document doc = novel::letter_novel(t, pages);
            const auto id = *doc.settings->primary_story;
            const auto novel_specs = frame_specs(doc, id);
            FlowMemo memo;
            const auto start = Clock::now();
            const double cpu = process_cpu_ms();
            const double flow_cpu = thread_cpu_ms();
            const ComposedStory composed = compose_with_db(doc, *doc.story(id), novel_specs, {}, db, &memo);
            const double ms = ms_since(start);
            std::size_t novel_lines = 0;
            for (const auto& f : composed.frames) novel_lines += f.lines.size();
            const MemoStats& stats = memo.last_run();
            std::printf("%zu bytes: %.1f ms (CPU %.0f ms, the flow's %.0f: waiting / preparing %.0f, setting %.0f), "
                        "%zu lines, overset %s\n",
                        t.size(), ms, process_cpu_ms() - cpu, thread_cpu_ms() - flow_cpu, stats.prepare_ms,
                        stats.set_ms, novel_lines, composed.overset_at ? "yes" : "no");
            std::printf("  paragraphs %zu: prepared %zu, ahead %zu (unpacked %zu); set %zu; lines set ahead and "
                        "taken %zu, rests broken ahead %zu\n",
                        stats.paragraphs, stats.prepared, stats.prepared_ahead, stats.unpacked_ahead, stats.set,
                        stats.lines_set_ahead, stats.rests_ahead);
        }
        return 0;
    }
    if (std::getenv("FLOW_BENCH_PROFILE_WARM")) {  // for a profiler: nothing but warm runs
        FlowMemo memo;
        for (int run = 0; run < 300; ++run) (void)compose_with_db(book.doc, *story, specs, {}, db, &memo);
        return 0;
    }
    // For a profiler: nothing but cold runs, as many as the variable says
    // (1: the first composition after start-up alone), else 10.
    if (const char* runs = std::getenv("FLOW_BENCH_PROFILE_COLD")) {
        const int count = std::atoi(runs) > 0 ? std::atoi(runs) : 10;
        for (int run = 0; run < count; ++run) {
            FlowMemo memo;
            (void)compose_with_db(book.doc, *story, specs, {}, db, &memo);
        }
        return 0;
    }

    // A paragraph break typed at the end of the first paragraph (or into it,
    // 200 bytes in) and taken away again, at a typist's pace: `rounds` times
    // each, composed with the memo; the compositions' times, those adding the
    // line first.
    const auto line_keystrokes = [&](int rounds, bool splitting = false, const Book* in = nullptr) {
        const Book& typed_book = in ? *in : book;
        velmora_doc::Document typed = typed_book.doc;
        const auto typed_specs = in ? frame_specs(typed, typed_book.story) : specs;
        FlowMemo lines_memo;
        const auto id = typed_book.story;
        (void)compose_with_db(typed, *typed.story(id), typed_specs, {}, db, &lines_memo);
        const auto first = typed.story(id)->para_ranges()[0];
        const std::size_t at = splitting ? first.first + 200 : first.second;
        std::vector<double> added, removed;
        MemoStats stats;
        for (int round = 0; round < rounds; ++round) {
            for (const bool add : {true, false}) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                auto* s = typed.story_mut(id);
                if (add) (void)s->insert(at, "\n");
                else s->erase(at, at + 1);
                const auto start = Clock::now();
                (void)compose_with_db(typed, *typed.story(id), typed_specs, {}, db, &lines_memo);
                (add ? added : removed).push_back(ms_since(start));
                if (add) stats = lines_memo.last_run();
            }
        }
        return std::tuple{added, removed, stats};
    };
    // The same in a novel's shape: 528 one-column pages set ragged.
    const auto novel_paras = bench_text::generated_paragraphs(kNovelParagraphs, kWords);
    const Book novel = bench_text::ragged_book(kNovelPages, novel_paras);
    if (const char* rounds = std::getenv("FLOW_BENCH_PROFILE_LINES")) {  // for a profiler: lines added and taken away
        // With what the last run adding the line did: paragraphs set, moved
        // (within their column, across an edge) and taken as the flow settled.
        const auto counts = [](const MemoStats& s) {
            std::printf("  set %zu, moved %zu, across %zu, settled %zu\n", s.set, s.moved, s.moved_across, s.settled);
        };
        const auto [added, removed, stats] = line_keystrokes(std::max(std::atoi(rounds), 1));
        std::printf("a line added %.3f ms, taken away %.3f ms (medians)\n", median(added), median(removed));
        counts(stats);
        const auto [split, joined, split_stats] = line_keystrokes(std::max(std::atoi(rounds), 1), true);
        std::printf("first paragraph split %.3f ms, joined %.3f ms (medians)\n", median(split), median(joined));
        counts(split_stats);
        const auto [novel_split, novel_joined, novel_stats] = line_keystrokes(std::max(std::atoi(rounds), 1), false, &novel);
        std::printf("novel: a line added %.3f ms, taken away %.3f ms (medians)\n", median(novel_split),
                    median(novel_joined));
        counts(novel_stats);
        return 0;
    }

    // Cold: a fresh memo every time (the process's shaping caches stay warm after the first run).
    std::vector<double> cold;
    std::vector<double> cold_cpu;
    std::vector<double> cold_flow_cpu;  // of the composing thread
    std::vector<double> cold_alone;
    ComposedStory result;
    MemoStats cold_stats;
    MemoStats first_stats;  // of the first composition after start-up
    std::vector<std::uint64_t> shaped_words;  // words the shaper was called for, in each cold run
    for (int run = 0; run < 3; ++run) {
        FlowMemo memo;
        const std::uint64_t misses = shape::WORD_CACHE.misses();
        const auto start = Clock::now();
        const double cpu = process_cpu_ms();
        const double flow_cpu = thread_cpu_ms();
        result = compose_with_db(book.doc, *story, specs, {}, db, &memo);
        cold.push_back(ms_since(start));
        cold_flow_cpu.push_back(thread_cpu_ms() - flow_cpu);
        cold_cpu.push_back(process_cpu_ms() - cpu);
        cold_stats = memo.last_run();
        if (run == 0) first_stats = cold_stats;
        shaped_words.push_back(shape::WORD_CACHE.misses() - misses);
        // The peer on one thread, alternated with it.
        set_prepare_ahead(false);
        FlowMemo alone;
        const auto alone_start = Clock::now();
        (void)compose_with_db(book.doc, *story, specs, {}, db, &alone);
        cold_alone.push_back(ms_since(alone_start));
        set_prepare_ahead(true);
    }
    std::size_t lines = 0;
    for (const auto& f : result.frames) lines += f.lines.size();

    FlowMemo memo;
    (void)compose_with_db(book.doc, *story, specs, {}, db, &memo);
    std::vector<double> warm;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        (void)compose_with_db(book.doc, *story, specs, {}, db, &memo);
        warm.push_back(ms_since(start));
    }

    // One character typed in the middle of the story, several times over.
    std::vector<double> edit;
    std::vector<double> frames_edit;
    std::size_t set_paragraphs = 0;
    velmora_doc::Document doc = book.doc;
    const std::size_t middle = story->text.size() / 2;
    for (int run = 0; run < 7; ++run) {
        (void)doc.story_mut(book.story)->insert(middle + static_cast<std::size_t>(run), "e");
        const auto* edited = doc.story(book.story);
        const auto start = Clock::now();
        (void)compose_with_db(doc, *edited, specs, {}, db, &memo);
        edit.push_back(ms_since(start));
        set_paragraphs = memo.last_run().set;
        const auto with_specs = Clock::now();
        (void)frame_specs(doc, book.story);
        frames_edit.push_back(ms_since(with_specs));
    }

    const auto [lines_added, lines_removed, added_stats] = line_keystrokes(15);
    const auto [split_ms, joined_ms, split_stats] = line_keystrokes(15, true);
    const auto [novel_split_ms, novel_joined_ms, novel_stats] = line_keystrokes(15, false, &novel);

    const double column_width = (specs.front().area.width() - specs.front().options.gutter) / 2;
    const auto tex = tex_time(paras, column_width, specs.front().area.height());

    std::printf("%-44s %12s\n", "flow (1000 paragraphs x 100 words, 200 pages)", "ms");
    std::printf("%-44s %12.2f\n", "cold composition", median(cold));
    std::printf("%-44s %12.2f\n", "  CPU time of all threads", median(cold_cpu));
    std::printf("%-44s %12zu\n", "  paragraphs prepared ahead on the workers", cold_stats.prepared_ahead);
    std::printf("%-44s %12zu\n", "  of those, handed over unpacked", cold_stats.unpacked_ahead);
    std::printf("%-44s %12.2f\n", "  the flow waiting for / preparing paragraphs", cold_stats.prepare_ms);
    std::printf("%-44s %12.2f\n", "  breaking and setting lines", cold_stats.set_ms);
    std::printf("%-44s %12s\n", "  words shaped in each run",
                (std::to_string(shaped_words[0]) + " " + std::to_string(shaped_words[1]) + " " +
                 std::to_string(shaped_words[2]))
                    .c_str());
    std::printf("%-44s %4.0f %4.0f %4.0f\n", "  each run", cold[0], cold[1], cold[2]);
    std::printf("%-44s %4.0f %4.0f %4.0f\n", "  CPU time of all threads in each run", cold_cpu[0], cold_cpu[1],
                cold_cpu[2]);
    std::printf("%-44s %4.0f %4.0f %4.0f\n", "  CPU time of the flow's thread in each run", cold_flow_cpu[0],
                cold_flow_cpu[1], cold_flow_cpu[2]);
    std::printf("%-44s %12.2f\n", "  the first run's flow waiting / preparing", first_stats.prepare_ms);
    std::printf("%-44s %12.2f\n", "  the first run's breaking and setting", first_stats.set_ms);
    std::printf("%-44s %12.2f\n", "cold composition on the composing thread only", median(cold_alone));
    std::printf("%-44s %12.2f\n", "warm composition (memo)", median(warm));
    std::printf("%-44s %12.3f\n", "one character inserted, recomposed", median(edit));
    std::printf("%-44s %12.3f\n", "  frame specs of the thread", median(frames_edit));
    std::printf("%-44s %12zu\n", "  paragraphs set again after the edit", set_paragraphs);
    std::printf("%-44s %12.3f\n", "a line added by a paragraph break (goal 8)", median(lines_added));
    std::printf("%-44s %12.3f\n", "  the break taken away again", median(lines_removed));
    std::printf("%-44s %12zu\n", "  paragraphs set again", added_stats.set);
    std::printf("%-44s %12zu\n", "  paragraphs moved within their column", added_stats.moved);
    std::printf("%-44s %12zu\n", "  paragraphs moved across an edge", added_stats.moved_across);
    std::printf("%-44s %12zu\n", "  breakings guessed ahead and taken", added_stats.breaks_guessed);
    std::printf("%-44s %12zu\n", "  lines set ahead and taken", added_stats.lines_guessed);
    std::printf("%-44s %12zu\n", "  lines taken as set before", added_stats.lines_taken);
    std::printf("%-44s %12.3f\n", "  breaking and setting lines", added_stats.set_ms);
    std::printf("%-44s %12.3f\n", "the first paragraph split by a break", median(split_ms));
    std::printf("%-44s %12.3f\n", "  joined again", median(joined_ms));
    std::printf("%-44s %12zu\n", "  paragraphs set again", split_stats.set);
    std::printf("%-44s %12.3f\n", "novel, 528 one-column pages: a line added", median(novel_split_ms));
    std::printf("%-44s %12.3f\n", "  joined again", median(novel_joined_ms));
    std::printf("%-44s %12zu\n", "  paragraphs set again", novel_stats.set);
    std::printf("%-44s %12zu\n", "  paragraphs moved across an edge", novel_stats.moved_across);
    std::printf("%-44s %12zu\n", "lines", lines);
    std::printf("%-44s %12s\n", "overset", result.overset_at ? "yes" : "no");
    if (tex) {
        std::printf("%-44s %12.2f\n", "plain TeX, same text and measure", *tex);
        std::printf("%-44s %12.2f\n", "cold / TeX", median(cold) / *tex);
        std::printf("%-44s %12.2f\n", "first composition after start-up / TeX", cold[0] / *tex);
        std::printf("%-44s %12.2f\n", "cold on one thread / TeX", median(cold_alone) / *tex);
    } else {
        std::printf("%-44s %12s\n", "plain TeX, same text and measure", "no tex");
    }
    return 0;
}
