// The docking model's speed: actions on the application's panel layout, and
// reading, writing and validating a layout at the panel limit.
//   apply (validate, copy, act, validate) ≤ 20 µs per action
//   read and write of 4,096 panels ≤ 5 ms each; validate ≤ 1 ms
#include <benchmark/benchmark.h>

#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/json.hpp"
#include "tovel-libs/ui/tests/layouts.hpp"

namespace {

using namespace tovel_ui_test;

void BM_ApplyRandomActions(benchmark::State& state) {
    constexpr int kActions = 10'000;
    RandomActions random(7);
    std::vector<Action> actions;
    for (int i = 0; i < kActions; ++i) actions.push_back(random.next());
    const Zavedu start = application_like_layout();
    std::int64_t succeeded = 0;
    for (auto _ : state) {
        Zavedu z = start;
        for (const Action& a : actions) succeeded += z.apply(a) ? 1 : 0;
        benchmark::DoNotOptimize(z);
    }
    // items_per_second: actions per second (1e6 / it is the time of one action in µs).
    state.SetItemsProcessed(state.iterations() * kActions);
    state.counters["succeeded"] = static_cast<double>(succeeded) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ApplyRandomActions)->Unit(benchmark::kMillisecond);

// 4,096 panels: 64 groups of 64 in a balanced tree of splits, every fourth a stack.
Zavedu limit_layout() {
    std::vector<Node> level;
    for (int g = 0; g < 64; ++g) {
        std::vector<PanelId> ids;
        for (int p = 0; p < 64; ++p) ids.push_back("panel-" + std::to_string(g) + "-" + std::to_string(p));
        if (g % 4 == 3) {
            std::vector<StackEntry> entries;
            for (PanelId& id : ids) entries.push_back({std::move(id), g % 2 == 0, 1.5F});
            level.push_back(stack(std::move(entries)));
        } else {
            level.push_back(tabs(std::move(ids), 7));
        }
    }
    bool vertical = false;
    while (level.size() > 1) {
        std::vector<Node> up;
        for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
            up.push_back(vertical ? vsplit(std::move(level[i]), std::move(level[i + 1]), FixedFirst{180.25F})
                                  : hsplit(std::move(level[i]), std::move(level[i + 1]), Ratio{0.375F}));
        }
        level = std::move(up);
        vertical = !vertical;
    }
    return docked(std::move(level.front()));
}

void BM_WriteLimitLayout(benchmark::State& state) {
    const Zavedu z = limit_layout();
    for (auto _ : state) benchmark::DoNotOptimize(base::json::write_pretty(z));
}
BENCHMARK(BM_WriteLimitLayout)->Unit(benchmark::kMillisecond);

void BM_ReadLimitLayout(benchmark::State& state) {
    const std::string text = *base::json::write_pretty(limit_layout());
    for (auto _ : state) {
        auto value = base::json::parse(text);
        benchmark::DoNotOptimize(base::json::read<Zavedu>(*value));
    }
}
BENCHMARK(BM_ReadLimitLayout)->Unit(benchmark::kMillisecond);

void BM_ValidateLimitLayout(benchmark::State& state) {
    const Zavedu z = limit_layout();
    if (!z.validate()) state.SkipWithError("the layout at the limit must be valid");
    for (auto _ : state) benchmark::DoNotOptimize(z.validate());
}
BENCHMARK(BM_ValidateLimitLayout)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
