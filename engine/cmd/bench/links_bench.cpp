// Links and placed text, each timing set beside its peer from the same run:
//   "links.list" of 200 linked 20 MB graphics whose files keep their length
//      (each file is read and compared): at most 1.2 x `cmp` of the same 200
//      pairs run right after;
//   "links.list" of 500 linked text files unchanged since the hash cache
//      took them: at most 20 ms (no file is read; check once with
//      `strace -f -e trace=read,openat`);
//   "file.place" of a 1 MB Word file with autoflow into a one-page
//      document: at most 3 s and one undo step. (Autoflow composes the story
//      once per pass and each pass adds at least one page, so the composer is
//      asked at most once per added page, plus once for the fitting check.)
//   "file.place" of a Word table of 1,000, 2,000 and 4,000 rows with
//      autoflow: linear in rows.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "compose/flow/bench/bench_text.hpp"
#include "engine/cmd/place/links.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace {

namespace fs = std::filesystem;
using velmora_compose::bench_text::median;
using velmora_compose::bench_text::ms_since;
using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::Session;
using base::json::Value;

constexpr int kRounds = 5;

Document bench_page() {
    velmora_doc::build::NewDocument spec;
    return *Document::make(spec);
}

void bench_write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A graphic frame on the first spread showing `asset`.
void bench_frame(Document& doc, velmora_doc::ids::AssetId asset, double x) {
    const auto id = doc.take_id();
    auto item = velmora_doc::item::Item::make(id, doc.layers->front().id, velmora_doc::item::Shape::Rectangle,
                                              velmora_geom::shapes::rectangle({x, 10, x + 10, 20}));
    velmora_doc::item::Graphic graphic;
    graphic.asset = asset;
    graphic.size = {100, 100};
    item->content = graphic;
    (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*item), std::nullopt);
}

void graphics_list(const fs::path& dir) {
    constexpr std::size_t kFiles = 200;
    constexpr std::size_t kBytes = 20u << 20;
    std::string bytes(kBytes, '\0');
    std::mt19937_64 random(7);
    for (auto& c : bytes) c = static_cast<char>(random());
    // One file on disk under 200 names (the page cache holds it once), and
    // a copy for `cmp` to compare against.
    bench_write(dir / "ref.bin", bytes);
    bench_write(dir / "g0.bin", bytes);
    for (std::size_t k = 1; k < kFiles; ++k) fs::create_hard_link(dir / "g0.bin", dir / fmt::format("g{}.bin", k));

    Document doc = bench_page();
    const velmora_doc::Bytes shared(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    for (std::size_t k = 0; k < kFiles; ++k) {
        velmora_doc::Asset asset;
        asset.id = doc.take_id();
        asset.name = fmt::format("g{}.bin", k);
        asset.mime = "image/png";
        asset.link = (dir / asset.name).string();
        asset.bytes = shared;
        const auto id = asset.id;
        doc.assets.insert_or_assign(id, base::Shared<velmora_doc::Asset>(std::move(asset)));
        bench_frame(doc, id, static_cast<double>(k));
    }
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(doc)));

    std::string script;
    for (std::size_t k = 0; k < kFiles; ++k) {
        script += fmt::format("cmp -s '{}' '{}' || exit 1\n", (dir / fmt::format("g{}.bin", k)).string(),
                              (dir / "ref.bin").string());
    }
    bench_write(dir / "cmp.sh", script);
    const std::string command = fmt::format("sh '{}'", (dir / "cmp.sh").string());

    std::vector<double> ours, peer;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        auto listed = s.execute("links.list", Value(base::json::Object{}));
        ours.push_back(ms_since(t0));
        if (!listed || listed->as_array().size() != kFiles) std::fprintf(stderr, "links.list went wrong\n");
        for (const auto& e : listed->as_array()) {
            if (e.find("status")->as_string() != "ok") std::fprintf(stderr, "not ok: %s\n", e.find("name")->as_string().c_str());
        }
        t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cmp failed\n");
        peer.push_back(ms_since(t0));
    }
    const double a = median(ours), b = median(peer);
    std::printf("%-46s %10.1f ms   cmp %10.1f ms   ratio %.2f (goal <= 1.2)\n", "links.list, 200 graphics of 20 MB", a, b,
                a / b);
}

void text_list(const fs::path& dir) {
    constexpr std::size_t kFiles = 500;
    Document doc = bench_page();
    for (std::size_t k = 0; k < kFiles; ++k) {
        const fs::path path = dir / fmt::format("t{}.txt", k);
        const std::string text = fmt::format("Linked text file number {} with a few words in it.", k);
        bench_write(path, text);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(60));
        auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {10, 10, 200, 60}, doc.layers->front().id,
                                       text, velmora_doc::story::ParaFormat{});
        auto* story = doc.story_mut(made->second);
        velmora_doc::story::TextFileLink link;
        link.path = path.string();
        link.size = text.size();
        link.hash = velmora_engine::cmd::links::fnv_hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        link.mtime = 0;  // no time recorded: the cache decides
        link.story_hash = velmora_engine::cmd::links::story_hash(*story);
        story->file_link = link;
    }
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(doc)));
    (void)s.execute("links.list", Value(base::json::Object{}));  // fills the cache
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        auto listed = s.execute("links.list", Value(base::json::Object{}));
        times.push_back(ms_since(t0));
        if (!listed || listed->as_array().size() != kFiles) std::fprintf(stderr, "links.list went wrong\n");
    }
    std::printf("%-46s %10.1f ms   (goal <= 20 ms, %zu cached hashes)\n", "links.list, 500 text files, cached",
                median(times), s.link_hashes.size());
}

// A Word file whose document body is `body`, stored uncompressed.
std::vector<std::uint8_t> stored_docx(const std::string& body) {
    const std::string ns = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        (void)zip.add("word/document.xml", "<w:document " + ns + "><w:body>" + body + "</w:body></w:document>",
                      {.method = base::zip::Method::Stored});
        (void)zip.finish();
    }
    return std::move(sink).take();
}

void place_docx(const fs::path& dir) {
    // About 1 MB of text in 3,000 paragraphs, stored uncompressed.
    std::string body;
    std::mt19937 random(3);
    const char* words[] = {"layout", "page", "frame", "story", "text", "column", "margin", "thread", "style", "word"};
    while (body.size() < (1u << 20)) {
        std::string para;
        for (int w = 0; w < 50; ++w) para += std::string(words[random() % 10]) + " ";
        body += "<w:p><w:r><w:t>" + para + "</w:t></w:r></w:p>";
    }
    const auto bytes = stored_docx(body);
    const fs::path path = dir / "long.docx";
    bench_write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    std::vector<double> times;
    std::uint64_t pages = 0;
    std::size_t undo_steps = 0;
    for (int round = 0; round < 3; ++round) {
        Session s = velmora_engine::new_session();
        s.add_document(DocState(bench_page()));
        const std::size_t before = s.active_doc()->history->undo.size();
        const auto t0 = std::chrono::steady_clock::now();
        auto placed = s.execute("file.place", Value(base::json::Object{{"path", Value(path.string())},
                                                                        {"autoflow", Value(true)}}));
        times.push_back(ms_since(t0));
        if (!placed) {
            std::fprintf(stderr, "file.place failed: %s\n", placed.error().text().c_str());
            return;
        }
        pages = placed->find("pagesAdded")->as_u64();
        undo_steps = s.active_doc()->history->undo.size() - before;
        if (placed->find("overset")->as_bool()) std::fprintf(stderr, "still overset\n");
    }
    std::printf("%-46s %10.1f ms   (goal <= 3000 ms; %llu pages added, %zu undo step(s), %zu bytes)\n",
                "file.place of a 1 MB Word file with autoflow", median(times), static_cast<unsigned long long>(pages),
                undo_steps, bytes.size());
}

// A Word file of a 4-column table of `rows` rows of short texts, stored uncompressed.
std::vector<std::uint8_t> table_docx(int rows) {
    std::string body = "<w:tbl>";
    for (int r = 0; r < rows; ++r) {
        body += "<w:tr>";
        for (int c = 0; c < 4; ++c) body += fmt::format("<w:tc><w:p><w:r><w:t>row {} cell {}</w:t></w:r></w:p></w:tc>", r, c);
        body += "</w:tr>";
    }
    body += "</w:tbl><w:p/>";
    return stored_docx(body);
}

// A Word table of 1,000, 2,000 and 4,000 rows placed with autoflow into a
// one-page document: the time grows with the rows alone.
void place_table(const fs::path& dir) {
    double first = 0;
    for (const int rows : {1000, 2000, 4000}) {
        const auto bytes = table_docx(rows);
        const fs::path path = dir / fmt::format("table-{}.docx", rows);
        bench_write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        Session s = velmora_engine::new_session();
        s.add_document(DocState(bench_page()));
        const auto t0 = std::chrono::steady_clock::now();
        auto placed = s.execute("file.place", Value(base::json::Object{{"path", Value(path.string())},
                                                                        {"autoflow", Value(true)}}));
        const double ms = ms_since(t0);
        if (!placed) {
            std::fprintf(stderr, "file.place failed: %s\n", placed.error().text().c_str());
            return;
        }
        if (rows == 1000) first = ms;
        const double ratio = ms / first;
        std::printf("%-46s %10.1f ms   (goal: linear, %.2f x 1,000 rows for %.0f x; %llu pages added)%s\n",
                    fmt::format("file.place, Word table of {} rows, autoflow", rows).c_str(), ms, ratio, rows / 1000.0,
                    static_cast<unsigned long long>(placed->find("pagesAdded")->as_u64()),
                    rows > 1000 && ratio > 1.25 * rows / 1000.0 ? "  SLOW" : "");
    }
}

}  // namespace

// With an argument, only the parts whose name holds it ("graphics", "text", "place", "table").
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const auto wanted = [&](std::string_view name) { return only.empty() || name.find(only) != std::string_view::npos; };
    const fs::path dir = fs::temp_directory_path() / fmt::format("velmora-links-bench-{}", ::getpid());
    fs::create_directories(dir);
    if (wanted("graphics")) graphics_list(dir);
    if (wanted("text")) text_list(dir);
    if (wanted("place")) place_docx(dir);
    if (wanted("table")) place_table(dir);
    fs::remove_all(dir);
    return 0;
}
