// The document file commands: "file.newSample" (goal: under 100 ms), and
// "file.save" / "file.open" of a large document through the session next to
// the native file's own save and load of the same document (goal: the
// commands within 10 % of those). The session's save adds the document check
// and the crash-safe write (flushed temporary file, rename); its open adds the
// read and the look for a fonts folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "base/json/value.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/io.hpp"
#include "engine/session.hpp"
#include "format/format.hpp"
#include "geom/shapes.hpp"

namespace {

namespace fs = std::filesystem;
using velmora_engine::Document;

// 200 pages, each with a threaded text frame (one story of about 1 MB), 20
// rectangles, and one 8 MB asset.
const Document& large_document() {
    static const Document doc = [] {
        Document d = *Document::make(velmora_doc::build::NewDocument{.pages = 200, .primary_text_frame = true});
        const velmora_engine::LayerId layer = d.layers->front().id;
        for (std::size_t s = 0; s < d.spreads.size(); ++s) {
            for (int j = 0; j < 20; ++j) {
                const double x = 20.0 * j;
                auto item = velmora_doc::item::Item::make(d.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                          velmora_geom::shapes::rectangle({x, x, x + 40, x + 30}));
                if (item) (void)d.insert_item(velmora_doc::edit::SpreadRef::doc(s), std::move(*item), std::nullopt);
            }
        }
        std::string text;
        while (text.size() < (1u << 20)) text += "The quick brown fox jumps over the lazy dog near the riverbank.\n";
        if (d.settings->primary_story) (void)d.set_story_text(*d.settings->primary_story, text);
        std::vector<std::uint8_t> bytes(8u << 20);
        std::mt19937 rng(3);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i / 97) % 13 + rng() % 4);
        const velmora_doc::ids::AssetId id = d.take_id();
        d.assets.insert_or_assign(id, base::Shared<velmora_doc::Asset>(velmora_doc::Asset{
                                          .id = id, .name = "scan.tif", .mime = "image/tiff",
                                          .bytes = velmora_doc::Bytes(std::move(bytes))}));
        // Referenced from a graphic frame, so the native file keeps it.
        auto frame = velmora_doc::item::Item::make(d.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                   velmora_geom::shapes::rectangle({0, 0, 100, 100}));
        if (frame) {
            frame->content = velmora_doc::item::Graphic{.asset = id, .size = {100, 100}};
            (void)d.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*frame), std::nullopt);
        }
        return d;
    }();
    return doc;
}

fs::path bench_folder() {
    static const fs::path folder = [] {
        std::string pattern = "/tmp/velmora-file-bench-XXXXXX";
        return fs::path(::mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    return folder;
}

base::json::Value path_params(const fs::path& path) {
    return base::json::Value(base::json::Object{{"path", path.string()}});
}

// The first run of the process takes the two pictures (encoded when the
// program was built), which later runs share; "first ms" is that first run.
void BM_NewSample(benchmark::State& state) {
    velmora_engine::Session s = velmora_engine::new_session();
    static const double first_ms = [&] {
        const auto start = std::chrono::steady_clock::now();
        (void)s.execute("file.newSample", base::json::Value());
        s.close_document(0);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }();
    state.counters["first ms"] = first_ms;
    for (auto _ : state) {
        auto r = s.execute("file.newSample", base::json::Value());
        if (!r) state.SkipWithError("file.newSample failed");
        s.close_document(0);
    }
}
BENCHMARK(BM_NewSample)->Unit(benchmark::kMillisecond);

// The consistency check a save makes before writing.
void BM_DocumentCheck(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(large_document().check());
}
BENCHMARK(BM_DocumentCheck)->Unit(benchmark::kMillisecond);

void BM_SessionSave(benchmark::State& state) {
    velmora_engine::Session s = velmora_engine::new_session();
    s.add_document(velmora_engine::DocState(large_document()));
    const base::json::Value params = path_params(bench_folder() / "session.velmora");
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto r = s.execute("file.save", params);
        if (!r) state.SkipWithError(r.error().text().c_str());
        else bytes = r->find("bytes")->as_u64();
    }
    state.counters["file MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_SessionSave)->Unit(benchmark::kMillisecond);

void BM_FormatSave(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = velmora_format::save(large_document());
        if (!bytes) state.SkipWithError("save failed");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_FormatSave)->Unit(benchmark::kMillisecond);

void BM_SessionOpen(benchmark::State& state) {
    const fs::path path = bench_folder() / "open.velmora";
    auto bytes = velmora_format::save(large_document());
    if (!bytes || !velmora_engine::io::write_file(path, *bytes)) state.SkipWithError("could not write the file");
    velmora_engine::Session s = velmora_engine::new_session();
    const base::json::Value params = path_params(path);
    for (auto _ : state) {
        auto r = s.execute("file.open", params);
        if (!r) state.SkipWithError(r.error().text().c_str());
        s.close_document(0);
    }
}
BENCHMARK(BM_SessionOpen)->Unit(benchmark::kMillisecond);

void BM_FormatLoad(benchmark::State& state) {
    auto bytes = velmora_format::save(large_document());
    if (!bytes) state.SkipWithError("save failed");
    for (auto _ : state) {
        auto doc = velmora_format::load(*bytes);
        if (!doc) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_FormatLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
