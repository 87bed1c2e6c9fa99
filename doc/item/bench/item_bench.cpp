// Timings of the item operations that scale with the document: reading and
// writing 100,000 items as JSON, the bounds of every item of a 10,000-item
// spread, and the visitor over a document of 100,000 items (a list of
// top-level items standing in for the document).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "base/shared.hpp"
#include "doc/item/item.hpp"
#include "geom/shapes.hpp"

namespace {

using velmora_doc::item::Item;
using velmora_doc::item::Shape;
using Items = std::vector<base::Shared<Item>>;

// Every frame has the same 120 by 80 path at the origin; only its transform places it.
Item frame_at(std::uint64_t id, double x, double y) {
    Item item = Item::make(id, 1, Shape::Rectangle, velmora_geom::shapes::rectangle({0, 0, 120, 80})).value();
    item.xf = velmora_geom::Affine::translate({x, y});
    return item;
}

// A spread-like mix: plain frames, stroked text frames, rotated graphic
// frames and groups of three frames, until `count` items in all.
Items make_items(std::size_t count) {
    // `made` counts group members as well as top-level items, so the returned vector is shorter
    // than `count` once it holds a group.
    Items items;
    std::uint64_t id = 1;
    std::size_t made = 0;
    while (made < count) {
        // A grid of 40 columns and 60 rows that starts over after 2400: 2441 gives column 1, row
        // 1, hence (15, 10). Frames are larger than the steps and overlap.
        const double x = static_cast<double>(made % 40) * 15.0;
        const double y = static_cast<double>(made / 40 % 60) * 10.0;
        Item item = frame_at(id++, x, y);
        switch (id % 4) {
            case 0:
                item.fill = velmora_doc::item::Fill::from_swatch("C=0 M=100 Y=0 K=0");
                ++made;
                break;
            case 1: {
                item.stroke.make_mut().swatch = "[Black]";
                item.stroke.make_mut().weight = 2;
                velmora_doc::item::TextFrameOptions options;
                options.columns = 2;
                options.inset = {6, 6, 6, 6};
                // The offset keeps this number clear of the item ids, which stay close to `count`.
                item.content = velmora_doc::item::TextFrame{id + 1000000, options};
                ++made;
                break;
            }
            case 2: {
                velmora_doc::item::Graphic graphic;
                graphic.asset = id;
                graphic.size = {1920, 1080};
                // 1920 by 1080 becomes 120 by 67.5, the full width of the frame.
                graphic.xf = velmora_geom::Affine::scale(0.0625);
                item.content = graphic;
                // Multiplied on the right, the rotation by 15 degrees acts before the translation,
                // so the frame turns about its own origin and keeps its place.
                item.xf = item.xf * velmora_geom::Affine::rotate(std::numbers::pi / 12);
                ++made;
                break;
            }
            default: {
                // A group adds four items. When fewer are left, this one is dropped with its id
                // used up, so the next pass takes another case and the total ends exactly at
                // `count`.
                if (made + 4 > count) continue;
                std::vector<base::Shared<Item>> members;
                // Members stand 20 apart in x and take the ids that follow the group's own.
                for (int m = 0; m < 3; ++m) members.emplace_back(frame_at(id++, m * 20.0, 0));
                item.shape = Shape::Group;
                (void)item.set_group(std::move(members));
                made += 4;
                break;
            }
        }
        items.emplace_back(std::move(item));
    }
    return items;
}

void BM_WriteItems100k(benchmark::State& state) {
    // Built before the loop, so making the items is not timed.
    const Items items = make_items(100'000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = base::json::write_pretty(items);
        // A failed write reports 0 bytes.
        bytes = text ? text->size() : 0;
        benchmark::DoNotOptimize(text);
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    // The library expects the total over all iterations and derives the throughput from it.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_WriteItems100k)->Unit(benchmark::kMillisecond);

void BM_ReadItems100k(benchmark::State& state) {
    const std::string text = base::json::write_pretty(make_items(100'000)).value();
    for (auto _ : state) {
        // Tree and items are local to the iteration, so the time covers parsing, reading and
        // destroying both.
        auto tree = base::json::parse(text);
        auto items = base::json::read<Items>(*tree);
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ReadItems100k)->Unit(benchmark::kMillisecond);

// Reading alone, from a value tree parsed beforehand.
void BM_ReadItems100kFromTree(benchmark::State& state) {
    // Parsed once outside the loop; the difference from BM_ReadItems100k is roughly the cost of
    // parsing.
    const auto tree = base::json::parse(base::json::write_pretty(make_items(100'000)).value()).value();
    for (auto _ : state) {
        auto items = base::json::read<Items>(tree);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_ReadItems100kFromTree)->Unit(benchmark::kMillisecond);

void BM_SpreadBounds10k(benchmark::State& state) {
    const Items spread = make_items(10'000);
    for (auto _ : state) {
        velmora_geom::Rect all{};
        // The union uses every result, so no bounds computation can be dropped as unused.
        for (const auto& item : spread) all = all.union_with(item->bounds());
        benchmark::DoNotOptimize(all);
    }
    state.counters["top-level"] = static_cast<double>(spread.size());
}
BENCHMARK(BM_SpreadBounds10k)->Unit(benchmark::kMicrosecond);

void BM_VisitDocument100k(benchmark::State& state) {
    const Items document = make_items(100'000);
    std::size_t visited = 0;
    for (auto _ : state) {
        // Reset on each iteration, so the counter below reports one pass instead of the sum of
        // them all.
        visited = 0;
        for (const auto& item : document) item->walk([&](const Item&) { ++visited; });
        benchmark::DoNotOptimize(visited);
    }
    state.counters["items"] = static_cast<double>(visited);
}
BENCHMARK(BM_VisitDocument100k)->Unit(benchmark::kMicrosecond);

}  // namespace

// Stands outside the unnamed namespace because it defines the program's main.
BENCHMARK_MAIN();
