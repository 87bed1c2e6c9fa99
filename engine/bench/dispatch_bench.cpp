// The cost of one trivial undoable command run through Session::execute with
// ten open documents whose histories are full (1,000 entries each): the
// restore point copies the document list, the command edits a copy of the
// root, and the dispatcher pushes an undo entry. Target: at most 50 µs.
#include <benchmark/benchmark.h>

#include "base/json/value.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace {

using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::EngineError;
using velmora_engine::Selection;
using velmora_engine::Session;
namespace cmd = velmora_engine::cmd;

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

// A hundred pages with forty rectangles on each spread.
Document bench_document(std::vector<velmora_engine::ItemId>& first_items) {
    Document doc = *Document::make(velmora_doc::build::NewDocument{.pages = 100});
    const velmora_engine::LayerId layer = doc.layers->front().id;
    first_items.clear();
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        for (int j = 0; j < 40; ++j) {
            const double x = 10.0 * j;
            auto item = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                      velmora_geom::shapes::rectangle({x, x, x + 50, x + 30}));
            if (item && first_items.size() < 3) first_items.push_back(item->id);
            if (item) (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(i), std::move(*item), std::nullopt);
        }
    }
    return doc;
}

void BM_UndoableCommandTenFullHistories(benchmark::State& state) {
    Session s(kBenchSpecs);
    for (int d = 0; d < 10; ++d) {
        std::vector<velmora_engine::ItemId> first_items;
        s.add_document(DocState(bench_document(first_items)));
        s.active_doc()->selection.items = first_items;
        for (int i = 0; i < 1000; ++i) {
            if (!s.execute("bench.edit", base::json::Value())) state.SkipWithError("command failed");
        }
    }
    base::json::Array ids;
    for (velmora_engine::ItemId id : s.active_doc()->selection.items) ids.emplace_back(id);
    const base::json::Value params = base::json::Object{{"ids", std::move(ids)}};
    for (auto _ : state) {
        auto r = s.execute("bench.edit", params);
        benchmark::DoNotOptimize(r);
    }
    state.counters["undo entries"] = static_cast<double>(s.active_doc()->history->undo.size());
}
BENCHMARK(BM_UndoableCommandTenFullHistories)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
