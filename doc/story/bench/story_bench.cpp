// Cost of editing a long story under undo: memory and time of single-character
// insertions each kept as its own snapshot, the same with many footnotes, and
// reading and writing the story as JSON.
//
// Goals: 1,000 snapshots of a 1-million-character story (10,000 runs, 5,000
// paragraphs) in at most 50 MB together, at most 0.2 ms per insertion; an
// insertion with 2,000 footnotes well under a millisecond, sharing every
// chunk it does not touch.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"

// Live heap bytes, counted by the global allocation functions below.
namespace {
std::atomic<long long> live_bytes{0};
}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    live_bytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    live_bytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using velmora_doc::story::CharFormat;
using velmora_doc::story::CharRun;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A story of about `chars` one-byte characters in `paragraphs` paragraphs and
// `runs` runs of alternating formats, with `notes` footnote marks spread over it.
Story long_story(std::size_t chars, std::size_t paragraphs, std::size_t runs, std::size_t notes) {
    std::mt19937 rng(1);
    std::string text;
    text.reserve(chars + notes * 3);
    const std::size_t per_paragraph = chars / paragraphs;
    const std::size_t note_every = notes == 0 ? 0 : chars / notes;
    std::size_t placed = 0;
    static const char* words[] = {"the ", "story ", "of ", "a ", "long ", "book ", "typeset ", "here "};
    for (std::size_t p = 0; p < paragraphs; ++p) {
        const std::size_t stop = text.size() + per_paragraph;
        while (text.size() < stop) {
            const std::size_t before = text.size();
            text += words[rng() % 8];
            if (note_every != 0 && placed < notes && before / note_every != text.size() / note_every) {
                text += "\uE00A";
                ++placed;
            }
        }
        if (p + 1 < paragraphs) text += '\n';
    }
    auto story = Story::with_text(1, text, ParaFormat{});
    Story s = std::move(*story);
    // Alternate two formats over equal slices, each cut on a character boundary.
    CharFormat bold;
    bold.over.font_style = "Bold";
    std::vector<base::Shared<CharRun>> cut;
    std::size_t at = 0;
    for (std::size_t r = 0; r < runs; ++r) {
        std::size_t end = r + 1 == runs ? text.size() : s.text.floor_boundary(text.size() * (r + 1) / runs);
        if (end <= at) continue;
        cut.push_back(base::Shared<CharRun>(CharRun(end - at, r % 2 == 0 ? CharFormat{} : bold)));
        at = end;
    }
    s.chars = velmora_doc::story::RunList(std::span<const base::Shared<CharRun>>(cut));
    s.normalize();
    return s;
}

struct Row {
    const char* what;
    double value;
    const char* unit;
    const char* goal;
};

void print(const std::vector<Row>& rows) {
    std::printf("%-52s %14s  %-6s %s\n", "measure", "value", "unit", "goal");
    for (const Row& r : rows) std::printf("%-52s %14.4f  %-6s %s\n", r.what, r.value, r.unit, r.goal);
}

// 1,000 insertions of one character at random places, each kept as a
// snapshot: bytes the snapshots add, time per insertion (copy and insert).
void snapshots(const Story& base, std::vector<Row>& rows, const char* label_time, const char* label_memory) {
    std::mt19937 rng(2);
    std::vector<Story> kept;
    kept.reserve(1001);
    const long long before = live_bytes.load();
    kept.push_back(base);
    double total = 0;
    std::vector<double> times;
    std::size_t shared_ok = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::size_t pos = rng() % (base.text.size() + 1);
        const auto start = Clock::now();
        Story next = kept.back();
        (void)next.insert(pos, "x");
        const double ms = ms_since(start);
        total += ms;
        times.push_back(ms);

        if (next.text.shared_chunks(kept.back().text) + 2 >= kept.back().text.chunk_count() &&
            next.paras.shares_all(kept.back().paras) &&
            next.chars.shared_chunks(kept.back().chars) + 2 >= kept.back().chars.chunk_count()) {
            ++shared_ok;
        }
        kept.push_back(std::move(next));
    }
    const double megabytes = static_cast<double>(live_bytes.load() - before) / 1e6;
    const bool first_unchanged = kept.front() == base;
    std::sort(times.begin(), times.end());
    rows.push_back({label_time, total / 1000, "ms", "<= 0.2"});
    rows.push_back({"  median", times[500], "ms", ""});
    rows.push_back({"  99th percentile", times[989], "ms", ""});
    rows.push_back({"  worst", times.back(), "ms", ""});
    rows.push_back({label_memory, megabytes, "MB", "<= 50"});
    rows.push_back({"  insertions sharing every untouched chunk", static_cast<double>(shared_ok), "of1000", "1000"});
    rows.push_back({"  first snapshot unchanged (1 = yes)", first_unchanged ? 1.0 : 0.0, "", "1"});
}

}  // namespace

int main() {
    std::vector<Row> rows;
    auto start = Clock::now();
    const Story book = long_story(1'000'000, 5'000, 10'000, 0);
    rows.push_back({"build: 1M characters, 5,000 paragraphs, 10,000 runs", ms_since(start), "ms", ""});
    rows.push_back({"  runs after normalising", static_cast<double>(book.chars.size()), "", "10000"});
    rows.push_back({"  check passes (1 = yes)", book.check() ? 1.0 : 0.0, "", "1"});
    snapshots(book, rows, "insert 1 char + snapshot, mean", "memory of 1,000 snapshots");

    start = Clock::now();
    auto text = base::json::write_pretty(book);
    rows.push_back({"write the story as pretty JSON", ms_since(start), "ms", ""});
    rows.push_back({"  JSON size", static_cast<double>(text ? text->size() : 0) / 1e6, "MB", ""});
    start = Clock::now();
    auto tree = base::json::parse(*text);
    auto read = base::json::read<Story>(*tree);
    rows.push_back({"parse and read it back", ms_since(start), "ms", ""});
    rows.push_back({"  read back equal (1 = yes)", read && *read == book ? 1.0 : 0.0, "", "1"});

    const Story noted = long_story(1'000'000, 5'000, 10'000, 2'000);
    rows.push_back({"story with 2,000 footnotes: notes", static_cast<double>(noted.notes.size()), "", "2000"});
    snapshots(noted, rows, "  insert 1 char + snapshot, mean", "  memory of 1,000 snapshots");

    Story tabled = book;
    for (std::uint64_t t = 1; t <= 200; ++t) {
        const std::size_t at = tabled.text.size() * t / 201;
        tabled.insert_table(at, velmora_doc::table::Table::create(t, 4, 4, 1, 0, 400).value());
    }
    rows.push_back({"story with 200 tables: check passes (1 = yes)", tabled.check() ? 1.0 : 0.0, "", "1"});
    snapshots(tabled, rows, "  insert 1 char + snapshot, mean", "  memory of 1,000 snapshots");
    print(rows);
    return 0;
}
