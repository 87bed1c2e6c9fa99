// Data merge at scale:
//   - reading a 100,000-row, 20-column CSV with quoted fields beside Python's
//     csv module reading the same file, run right after (goal: ratio ≤ 1);
//   - "data.merge" of 10,000 records into a one-page template with five text
//     placeholders and one image (tiled three to a page, since a merge may make
//     at most 9,999 pages): time, peak memory, and how many times the image
//     file was read (goal: ≤ 15 s, read once);
//   - the placeholder upkeep every edit runs: 1,000 placeholders (goal: ≤ 1 ms
//     an edit), and a document without placeholders.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/cmd/datamerge/datamerge.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"

namespace {

namespace fs = std::filesystem;
namespace dm = velmora_engine::cmd::datamerge;
using base::json::Object;
using base::json::Value;
using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::Session;

// Calls run() the given number of times and answers the middle time in milliseconds. runs must be
// at least 1, or there is no sample to index; the callers pass the odd counts 5 and 101, whose
// middle is a single sample.
template <class F>
double dm_median_ms(int runs, F&& run) {
    std::vector<double> times;
    for (int n = 0; n < runs; ++n) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// On Linux ru_maxrss counts KiB, hence the division by 1024. It is the highest value since the
// process started and never falls, so two readings differ only if the work between them went above
// every earlier peak. RUSAGE_SELF leaves out child processes such as the Python runs.
long dm_peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A PNG of 2 × 1 pixels.
constexpr std::uint8_t kBenchPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00,
    0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xc0, 0xf0, 0x9f, 0x01, 0x00, 0x07, 0xff,
    0x01, 0xff, 0x01, 0x7f, 0x89, 0xa7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Builds the table in memory, writes it out for Python, and times both readers on the same bytes.
void bench_csv(const fs::path& dir) {
    std::string text;
    for (int c = 0; c < 20; ++c) text += fmt::format("{}\"Field {}\"", c ? "," : "", c);
    text += "\n";
    for (int r = 0; r < 100'000; ++r) {
        for (int c = 0; c < 20; ++c) {
            text += c ? "," : "";
            // Even columns exercise quoting: they hold a comma and doubled quotes. Row 7, column 4
            // is written as "row 7, cell ""4""" and reads back as row 7, cell "4". Odd columns are
            // plain, such as value-7-5.
            if (c % 2 == 0) {
                text += fmt::format("\"row {}, cell \"\"{}\"\"\"", r, c);
            } else {
                text += fmt::format("value-{}-{}", r, c);
            }
        }
        text += "\n";
    }
    const fs::path file = dir / "big.csv";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Python opens it.
    std::ofstream(file, std::ios::binary) << text;
    // A view of text's own bytes, not a copy: text must stay unchanged until the timed runs are
    // over.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::size_t rows = 0;
    const double ours = dm_median_ms(5, [&] {
        auto table = dm::parse::table_from_bytes(bytes, "big.csv", std::nullopt);
        // A failed parse leaves 0 here, so the printed row count shows whether the time belongs to
        // a real read.
        rows = table ? table->rows.size() : 0;
    });
    // fmt fills in the file name, so the Python code itself may hold no other braces.
    const std::string command = fmt::format(
        "python3 -c 'import csv,sys; sum(1 for _ in csv.reader(open(sys.argv[1])))' {}", file.string());
    const double peer = dm_median_ms(5, [&] { (void)std::system(command.c_str()); });
    // The interpreter's start-up counts against the peer: measure it alone.
    const double startup = dm_median_ms(5, [] { (void)std::system("python3 -c 'import csv,sys'"); });
    // Prints the ratio with and without the start-up. With 100 ms for ours, 250 ms for Python and
    // 50 ms of start-up, they are 0.40 and 0.50. The lower bound of 1e-3 keeps the divisor
    // positive when noise makes the start-up look as long as the whole run.
    std::printf("%-44s %10.1f ms  rows %zu  python csv %.1f ms (%.1f ms without start-up)  ratio %.2f (%.2f)\n",
                "read CSV 100000 x 20, quoted", ours, rows, peer, peer - startup, ours / peer,
                ours / std::max(peer - startup, 1e-3));
}

// Ends the process when a command fails, so callers can use the answer unchecked. std::exit skips
// the rest of main, so the scratch folder then stays behind.
Value dm_bench_run(Session& s, std::string_view name, const Value& params) {
    auto r = s.execute(name, params);
    if (!r) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), r.error().text().c_str());
        std::exit(1);
    }
    return *r;
}

// Sets up the template with the same commands a user's actions would run, and times only
// data.merge.
void bench_merge(const fs::path& dir) {
    std::ofstream(dir / "pic.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(kBenchPng), sizeof kBenchPng);
    // The @ in the header marks the image column; the placeholder below names the field as plain
    // Pic. Every record names the same pic.png, which lies beside the CSV, so one image serves the
    // whole merge.
    std::string csv = "A,B,C,D,E,@Pic\n";
    // DM_BENCH_RECORDS picks a smaller merge when profiling.
    const char* wanted = std::getenv("DM_BENCH_RECORDS");
    const int records = wanted ? std::atoi(wanted) : 10'000;
    for (int r = 0; r < records; ++r) csv += fmt::format("a{0},b{0},c{0},d{0},e{0},pic.png\n", r);
    std::ofstream(dir / "list.csv", std::ios::binary) << csv;

    velmora_doc::build::NewDocument params;
    params.facing_pages = false;
    Session s = velmora_engine::new_session();
    s.add_document(DocState(*Document::make(params)));
    dm_bench_run(s, "data.source.select", Value(Object{{"path", (dir / "list.csv").string()}}));
    const char* fields[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i) {
        // The five frames are 30 high and start 40 apart, so they span 40–70, 80–110 and so on to
        // 200–230. The image frame beside them also ends at 230.
        const double y = 40 + i * 40;
        auto frame = dm_bench_run(s, "frame.create",
                                  Value(Object{{"rect", base::json::Array{Value(40.0), Value(y), Value(300.0), Value(y + 30)}},
                                               {"content", "text"}, {"text", ""}, {"caret", true}}));
        (void)frame;
        // No item is named, so the placeholder depends on the caret that frame.create was just
        // asked to set. Each add must therefore directly follow its own frame; the image
        // placeholder further down passes an item id instead.
        dm_bench_run(s, "data.placeholder.add", Value(Object{{"field", fields[i]}}));
    }
    auto pic = dm_bench_run(s, "frame.create",
                            Value(Object{{"rect", base::json::Array{Value(320.0), Value(40.0), Value(560.0), Value(230.0)}},
                                         {"content", "graphic"}}));
    dm_bench_run(s, "data.placeholder.add", Value(Object{{"field", "Pic"}, {"item", pic.find("id")->as_u64()}}));

    const long before = dm_peak_rss_mib();
    const auto start = std::chrono::steady_clock::now();
    const Value answer = dm_bench_run(s, "data.merge", Value(Object{{"perPage", "multiple"}}));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Read again after the merge, so the asset count is that of the document which is active by
    // then.
    const auto& merged = *s.active_doc()->doc;
    std::printf("%-44s %10.1f ms  records %llu  pages %llu  assets %zu  peak RSS %ld MiB (before %ld MiB)\n",
                "data.merge of the records, 5 text + 1 image", ms,
                static_cast<unsigned long long>(answer.find("records")->as_u64()),
                static_cast<unsigned long long>(answer.find("pages")->as_u64()), merged.assets.size(),
                dm_peak_rss_mib(), before);
}

void bench_sync() {
    // One story holding 1,000 tokens, each covered by its placeholder.
    Document doc = *Document::make(velmora_doc::build::NewDocument{});
    std::string text;
    auto& dmstate = doc.data_merge.make_mut();
    velmora_doc::datamerge::DataSource source;
    source.id = doc.take_id();
    dmstate.sources.push_back(source);
    for (int i = 0; i < 1000; ++i) {
        const std::string token = fmt::format("<<F{}>>", i);
        // The range is taken before the token is appended, so text.size() is its start. "<<F0>>"
        // covers 0 to 6, and with " word " after it the next token starts at 12. The story id is 0
        // for now, because the frame that supplies it can only be made once the text is complete.
        dmstate.placeholders.push_back({doc.take_id(), source.id, fmt::format("F{}", i),
                                        velmora_doc::datamerge::PlaceholderRole::Text,
                                        {velmora_doc::datamerge::PlaceholderAnchor::Text{0, text.size(), text.size() + token.size()}}});
        text += token + " word ";
    }
    auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 500, 700}, doc.layers->front().id,
                                    text, {});
    // Now that the story exists, point every anchor at it.
    for (auto& ph : doc.data_merge.make_mut().placeholders) {
        std::get<velmora_doc::datamerge::PlaceholderAnchor::Text>(ph.anchor.kind).story = frame->second;
    }
    // Collects a value from each run so that the copies have a visible use and cannot be optimized
    // away.
    double sink = 0;
    const double with = dm_median_ms(101, [&] {
        Document copy = doc;
        dm::sync_placeholders(copy);
        sink += static_cast<double>(copy.data_merge->placeholders.size());
    });
    // The same copy without the upkeep; subtracting it from the time above leaves the cost of
    // sync_placeholders alone.
    const double copy_only = dm_median_ms(101, [&] {
        Document copy = doc;
        sink += static_cast<double>(copy.next_id);
    });
    Document plain = *Document::make(velmora_doc::build::NewDocument{});
    // One call is too short for the clock, so each sample holds 1,000 calls and the division gives
    // milliseconds per call.
    const double none = dm_median_ms(101, [&] {
        for (int i = 0; i < 1000; ++i) dm::sync_placeholders(plain);
    }) / 1000.0;
    std::printf("%-44s %10.3f ms  (%.3f ms with the copy an edit makes anyway)\n",
                "placeholder upkeep, 1000 placeholders", with - copy_only, with);
    // The number in parentheses is no measurement: it only uses sink, and is 0 when sink is
    // positive.
    std::printf("%-44s %10.6f ms  (%.0f)\n", "placeholder upkeep, no placeholders", none, sink > 0 ? 0.0 : 1.0);
}

}  // namespace

int main() {
    // The process id keeps runs that overlap in separate folders.
    const fs::path dir = fs::temp_directory_path() / fmt::format("velmora-datamerge-bench-{}", ::getpid());
    fs::create_directories(dir);
    // Setting the variable, whatever its value, leaves only the merge. Otherwise the CSV table is
    // built first, and its memory is already part of the peak that bench_merge reports as
    // "before".
    if (!std::getenv("DM_BENCH_RECORDS")) {
        bench_csv(dir);
        bench_sync();
    }
    bench_merge(dir);
    fs::remove_all(dir);
    return 0;
}
