// Snapping one pointer event of a Move with smart spacing on, on a spread of
// 2,000 items (a grid of 50 columns and 40 rows) with 40 ruler guides; goal:
// at most 1 ms an event. And building the canvas layout of a 1,000-spread
// document, which happens on every document change; goal: at most 5 ms.
#include <benchmark/benchmark.h>

#include "doc/document/document.hpp"
#include "geom/shapes.hpp"
#include "tools/layout.hpp"
#include "tools/snap.hpp"

namespace {

using velmora_doc::Document;
using velmora_doc::page::Page;
using velmora_doc::page::Spread;
using velmora_geom::Rect;

Page bench_page(double x, double width, double height) {
    Page page;
    page.x = x;
    page.width = width;
    page.height = height;
    page.side = velmora_doc::page::PageSide::Single;
    return page;
}

// Items 20 points square, 30 apart, from (100, 100); 20 vertical and 20
// horizontal guides between them.
Document grid_document() {
    Document doc;
    doc.layers = velmora_doc::SharedVec<velmora_doc::Layer>(
        std::vector<velmora_doc::Layer>{velmora_doc::Layer{.id = 1, .name = "Layer 1"}});
    Spread spread;
    spread.pages = {bench_page(0, 3000, 2000)};
    for (int i = 0; i < 20; ++i) {
        spread.pages[0].guides.push_back({.orientation = velmora_doc::page::Orientation::Vertical,
                                          .position = 107.0 + 75.0 * i});
        spread.pages[0].guides.push_back({.orientation = velmora_doc::page::Orientation::Horizontal,
                                          .position = 107.0 + 60.0 * i});
    }
    velmora_doc::ids::ItemId id = 0;
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 50; ++column) {
            const double x = 100.0 + 30.0 * column;
            const double y = 100.0 + 30.0 * row;
            auto item = velmora_doc::item::Item::make(++id, 1, velmora_doc::item::Shape::Rectangle,
                                                      velmora_geom::shapes::rectangle({x, y, x + 20, y + 20}));
            spread.items.emplace_back(std::move(*item));
        }
    }
    doc.spreads = velmora_doc::SpreadList(std::vector{base::Shared<Spread>(std::move(spread))});
    doc.parents = velmora_doc::SpreadList();
    doc.settings.make_mut().baseline_grid.increment = 0;
    return doc;
}

void BM_SnapMoveWithSmartSpacing(benchmark::State& state) {
    velmora_engine::tooling::ToolContext base;
    base.doc = base::Shared<Document>(grid_document());
    const auto cx = velmora_tools::ToolContext::of(base);
    velmora_tools::SnapQuery q;
    q.spread = velmora_doc::edit::SpreadRef::doc(0);
    q.items = {1};
    // Right of the grid, 11.5 from its last column, across four rows: only
    // the equal gaps (10 between columns) are in reach.
    q.bounds = {1590 + 11.5, 393, 1590 + 31.5, 473};
    q.point = {q.bounds.x1, q.bounds.y1};
    q.x_edges = q.y_edges = {true, true, true};
    double moved = 0;
    for (auto _ : state) {
        const auto result = velmora_tools::snap::snap(cx, q);
        moved += result.dx;
        benchmark::DoNotOptimize(result);
    }
    if (moved == 0) state.SkipWithError("the box did not snap to the equal gap");
}
BENCHMARK(BM_SnapMoveWithSmartSpacing)->Unit(benchmark::kMicrosecond);

void BM_SnapMoveInsideTheGrid(benchmark::State& state) {
    velmora_engine::tooling::ToolContext base;
    base.doc = base::Shared<Document>(grid_document());
    const auto cx = velmora_tools::ToolContext::of(base);
    velmora_tools::SnapQuery q;
    q.spread = velmora_doc::edit::SpreadRef::doc(0);
    q.items = {1};
    q.bounds = {763, 640, 783, 660};
    q.point = {q.bounds.x1, q.bounds.y1};
    q.x_edges = q.y_edges = {true, true, true};
    for (auto _ : state) benchmark::DoNotOptimize(velmora_tools::snap::snap(cx, q));
}
BENCHMARK(BM_SnapMoveInsideTheGrid)->Unit(benchmark::kMicrosecond);

void BM_CanvasZaveduOfThousandSpreads(benchmark::State& state) {
    Document doc;
    std::vector<base::Shared<Spread>> spreads;
    for (int i = 0; i < 1000; ++i) {
        Spread spread;
        spread.pages = {bench_page(0, 612, 792), bench_page(612, 612, 792)};
        spread.pages[0].side = velmora_doc::page::PageSide::Left;
        spread.pages[1].side = velmora_doc::page::PageSide::Right;
        spreads.emplace_back(std::move(spread));
    }
    doc.spreads = velmora_doc::SpreadList(spreads);
    for (auto _ : state) benchmark::DoNotOptimize(velmora_tools::layout::CanvasZavedu::of(doc, false));
}
BENCHMARK(BM_CanvasZaveduOfThousandSpreads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
