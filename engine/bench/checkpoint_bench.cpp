// The cost of a recovery checkpoint of a document holding a 50 MB asset:
// encoding it the first time (the asset is deflated), encoding it again
// unchanged (the packed entry is reused), and a whole "file.recovery.save"
// round into a run folder (encoding plus two flushed writes per file).
// Goal: an unchanged document costs no recompression.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "engine/native.hpp"
#include "engine/recovery.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace {

using velmora_engine::DocState;
using velmora_engine::Document;

constexpr std::size_t kAssetBytes = 50u << 20;

// Fairly compressible bytes, like an uncompressed TIFF scan.
base::Shared<std::vector<std::uint8_t>> bench_asset() {
    std::vector<std::uint8_t> bytes(kAssetBytes);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i / 64) % 97 + rng() % 8);
    return base::Shared<std::vector<std::uint8_t>>(std::move(bytes));
}

Document bench_document(const base::Shared<std::vector<std::uint8_t>>& asset) {
    Document doc = *Document::make(velmora_doc::build::NewDocument{.title = "Catalogue"});
    const velmora_doc::ids::AssetId id = doc.take_id();
    doc.assets.insert_or_assign(id, base::Shared<velmora_doc::Asset>(velmora_doc::Asset{
                                        .id = id, .name = "scan.tif", .mime = "image/tiff", .bytes = asset}));
    // Placed in a frame: the native file keeps only the assets in use.
    auto frame = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id,
                                               velmora_doc::item::Shape::Rectangle,
                                               velmora_geom::shapes::rectangle({0, 0, 200, 200}));
    if (frame) {
        frame->content = velmora_doc::item::Graphic{.asset = id, .size = {200, 200}};
        (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*frame), std::nullopt);
    }
    return doc;
}

void BM_EncodeFirstTime(benchmark::State& state) {
    const Document doc = bench_document(bench_asset());
    for (auto _ : state) {
        base::zip::PackedCache fresh;
        auto bytes = velmora_engine::native::save(doc, fresh);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAssetBytes));
}
BENCHMARK(BM_EncodeFirstTime)->Unit(benchmark::kMillisecond);

void BM_EncodeUnchanged(benchmark::State& state) {
    const Document doc = bench_document(bench_asset());
    base::zip::PackedCache cache;
    if (!velmora_engine::native::save(doc, cache)) state.SkipWithError("encoding failed");
    for (auto _ : state) {
        auto bytes = velmora_engine::native::save(doc, cache);
        benchmark::DoNotOptimize(bytes);  // the writer sweeps the cache itself
    }
    state.counters["packing runs"] = static_cast<double>(cache.packed_count());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAssetBytes));
}
BENCHMARK(BM_EncodeUnchanged)->Unit(benchmark::kMillisecond);

void BM_CheckpointRoundUnchanged(benchmark::State& state) {
    char pattern[] = "/tmp/velmora-checkpoint-bench-XXXXXX";
    if (!::mkdtemp(pattern)) state.SkipWithError("no scratch folder");
    const std::filesystem::path root = pattern;
    velmora_engine::Session session(velmora_engine::cmd::Registry{});
    session.add_document(DocState(bench_document(bench_asset())));
    DocState& doc = session.docs.back();
    doc.saved = base::Shared<Document>(Document(*doc.doc));  // unsaved changes
    auto folder = velmora_engine::recovery::run_dir(root);
    if (!folder) state.SkipWithError("no run folder");
    if (!velmora_engine::recovery::save_tracked(session, *folder)) state.SkipWithError("checkpoint failed");
    for (auto _ : state) {
        auto written = velmora_engine::recovery::save_tracked(session, *folder);
        benchmark::DoNotOptimize(written);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_CheckpointRoundUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
