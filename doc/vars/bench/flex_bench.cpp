// The flex synchronisation that runs after every edit: a spread of many plain
// items and a few arranged containers, laid out again. It should cost the
// walk to the containers, not copies of the spread's items.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "base/shared.hpp"
#include "doc/vars/flex_zavedu.hpp"
#include "geom/shapes.hpp"

namespace {

using velmora_doc::item::Item;

Item bench_shape(std::size_t id, double x, double w) {
    return Item::make(id, 1, velmora_doc::item::Shape::Rectangle, velmora_geom::shapes::rectangle({x, 0, x + w, 10}))
        .value();
}

// `plain` items and `containers` flex containers of 20 members each, arranged once.
std::vector<base::Shared<Item>> bench_spread(std::size_t plain, std::size_t containers) {
    std::vector<base::Shared<Item>> items;
    std::size_t id = 1;
    for (std::size_t i = 0; i < plain; ++i) items.emplace_back(bench_shape(id++, static_cast<double>(i), 5));
    for (std::size_t c = 0; c < containers; ++c) {
        std::vector<base::Shared<Item>> members;
        for (std::size_t m = 0; m < 20; ++m) members.emplace_back(bench_shape(id++, 0, 3 + static_cast<double>(m % 4)));
        Item container = bench_shape(id++, 0, 400);
        (void)container.set_group(std::move(members));
        velmora_doc::flex::FlexZavedu setting;
        setting.wrap = true;
        setting.gap_h = 2;
        setting.gap_v = 2;
        container.flex = setting;
        items.emplace_back(std::move(container));
    }
    velmora_doc::flex::zavedu_all(items);
    return items;
}

// Laying out again a spread whose containers are arranged; the snapshot held
// alongside is the undo history's.
void BM_ZaveduAllArranged(benchmark::State& state) {
    std::vector<base::Shared<Item>> spread = bench_spread(static_cast<std::size_t>(state.range(0)), 4);
    for (auto _ : state) {
        std::vector<base::Shared<Item>> edit = spread;
        velmora_doc::flex::zavedu_all(edit);
        benchmark::DoNotOptimize(edit.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZaveduAllArranged)->Arg(100)->Arg(10'000);

void BM_ArrangeWrapped(benchmark::State& state) {
    std::vector<velmora_geom::Rect> members;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const double w = 3 + static_cast<double>(i % 7);
        members.push_back({0, 0, w, 2 + static_cast<double>(i % 5)});
    }
    velmora_doc::flex::FlexZavedu setting;
    setting.wrap = true;
    setting.justify = velmora_doc::flex::FlexJustify::SpaceBetween;
    for (auto _ : state) {
        auto laid = velmora_doc::flex::arrange(setting, {0, 0, 500, 500}, members);
        benchmark::DoNotOptimize(laid.offsets.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArrangeWrapped)->Arg(1'000)->Arg(100'000);

}  // namespace

BENCHMARK_MAIN();
