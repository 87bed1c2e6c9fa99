// The cost of one trivial undoable command run through Session::execute with
// ten open documents whose histories are full (1,000 entries each): the
// restore point copies the document list, the command edits a copy of the
// root, and the dispatcher pushes an undo entry. Target: at most 50 µs.
#include <benchmark/benchmark.h>

#include "engine/params.hpp"
#include "engine/session.hpp"

namespace {

using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::EngineError;
using velmora_engine::Selection;
using velmora_engine::Session;
namespace cmd = velmora_engine::cmd;
namespace standin = velmora_engine::standin;

cmd::Result bench_bump(Session& s, const base::json::Value&) {
    auto r = s.edit([](Document& d, Selection&) -> std::expected<void, EngineError> {
        ++d.next_id;
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return base::json::Value();
}

constexpr cmd::CommandSpec kBenchSpecs[] = {
    {.name = "bench.edit", .label = "Edit", .params = "{}", .enabled = &cmd::has_selection, .run = &bench_bump,
     .record = true, .undo = true},
};

Document bench_document() {
    Document doc;
    std::vector<standin::Spread> spreads(50);
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        spreads[i].pages = {std::to_string(2 * i + 1), std::to_string(2 * i + 2)};
        for (std::uint64_t j = 0; j < 40; ++j) spreads[i].items.push_back({.id = i * 100 + j + 1});
    }
    doc.spreads = base::Shared<std::vector<standin::Spread>>(std::move(spreads));
    doc.layers = base::Shared<std::vector<standin::Layer>>(std::vector<standin::Layer>{{1, "Layer 1"}});
    return doc;
}

void BM_UndoableCommandTenFullHistories(benchmark::State& state) {
    Session s(kBenchSpecs);
    for (int d = 0; d < 10; ++d) {
        s.add_document(DocState(bench_document()));
        s.active_doc()->selection.items = {1, 2, 3};
        for (int i = 0; i < 1000; ++i) {
            if (!s.execute("bench.edit", base::json::Value())) state.SkipWithError("command failed");
        }
    }
    const base::json::Value params = base::json::Object{{"ids", base::json::Array{1, 2, 3}}};
    for (auto _ : state) {
        auto r = s.execute("bench.edit", params);
        benchmark::DoNotOptimize(r);
    }
    state.counters["undo entries"] = static_cast<double>(s.active_doc()->history->undo.size());
}
BENCHMARK(BM_UndoableCommandTenFullHistories)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
