// The timing helper the IDML benchmarks share.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace velmora_idml::bench {

// The best of five runs, in seconds; -1 when a run fails.
inline double bench_best(const std::function<bool()>& run) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) return -1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace velmora_idml::bench
