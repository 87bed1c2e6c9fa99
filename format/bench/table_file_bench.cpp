// The native file of a long table: one story holding a table of 10,000 rows
// by 5 columns of short texts ("r12c3"), its first row a filled header row.
// Prints the bytes of "document.json" for each cell, in the file and in the
// full form that other writers (and files of format 2) use, and the times of
// saving and opening the file, best of 5; then the time of opening a file of
// format 2, which holds the full form. Goal: at most 200 bytes a cell of short
// text in the file.
//
// Usage: table_file_bench [rows (default 10000)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/zip/reader.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "doc/document/document.hpp"
#include "doc/story/table.hpp"
#include "format/format.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kColumns = 5;

template <class F>
double best_ms(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// Opening `file` into `opened`, best of 5; the document opened before is let go outside the timing.
double best_open_ms(const std::vector<std::uint8_t>& file, velmora_doc::Document& opened) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        opened = {};
        best = std::min(best, best_ms(1, [&] { opened = velmora_format::load(file).value(); }));
    }
    return best;
}

velmora_doc::Document table_document(std::size_t rows) {
    using namespace velmora_doc;
    auto params = build::NewDocument::from_preset("Letter").value();
    Document doc = Document::make(params).value();
    const auto added =
        doc.add_text_frame(edit::SpreadRef::doc(0), {36, 36, 576, 756}, doc.layers->front().id, "", {}).value();
    std::vector<std::vector<std::string>> texts(rows, std::vector<std::string>(kColumns));
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < kColumns; ++c) texts[r][c] = fmt::format("r{}c{}", r, c);
    }
    table::Table table = table::Table::from_strings(1, texts, {}, {}, 540).value();
    table.rows[0].kind = table::RowKind::Header;
    for (std::size_t c = 0; c < kColumns; ++c) table.cells[c].fill = "[Black]";
    story::Story story = *doc.story(added.second);
    story.insert_table(0, std::move(table));
    doc.stories.insert_or_assign(story.id, std::move(story));
    return doc;
}

std::size_t document_json_bytes(const std::vector<std::uint8_t>& file) {
    auto archive = base::zip::Archive::open(file);
    if (!archive) return 0;
    auto text = archive->read("document.json", velmora_format::MAX_JSON_BYTES);
    return text ? text->size() : 0;
}

// A file of format 2: the document's full JSON form.
std::vector<std::uint8_t> format_2_file(const std::string& document_json) {
    base::zip::MemorySink sink;
    base::zip::Writer zip(sink);
    (void)zip.add("mimetype", "application/vnd.velmora+zip", {.method = base::zip::Method::Stored});
    (void)zip.add("meta.json", R"({"format":"velmora","generator":"Velmora 0.8.0","version":2})", {});
    (void)zip.add("document.json", document_json, {});
    (void)zip.finish();
    return std::move(sink).take();
}

void row(const std::string& name, double value, const std::string& goal = "", bool met = true) {
    std::printf("%-56s %12.1f  %-18s %s\n", name.c_str(), value, goal.c_str(), met ? "" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000;
    const double cells = static_cast<double>(rows * kColumns);
    const velmora_doc::Document doc = table_document(rows);
    std::printf("%-56s %12s  %-18s\n", fmt::format("table of {} rows x {} columns", rows, kColumns).c_str(), "value",
                "goal");

    std::vector<std::uint8_t> file;
    const double save_ms = best_ms(5, [&] {
        file = {};
        file = velmora_format::save(doc).value();
    });
    const double per_cell = static_cast<double>(document_json_bytes(file)) / cells;
    row("document.json in the file, bytes a cell", per_cell, "<= 200", per_cell <= 200);
    const std::string full = doc.to_pretty_json().value();
    row("document.json in the full form, bytes a cell", static_cast<double>(full.size()) / cells);
    row("file size, bytes a cell", static_cast<double>(file.size()) / cells);
    row("save (ms)", save_ms);
    velmora_doc::Document opened;
    row("open (ms)", best_open_ms(file, opened));
    if (!(opened == doc)) std::printf("the opened document differs from the saved one\n");
    const std::vector<std::uint8_t> older = format_2_file(full);
    row("open a file of format 2, full form (ms)", best_open_ms(older, opened));
    return 0;
}
