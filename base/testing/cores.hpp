// Pinning the calling thread to some of the cores it may run on, for tests of
// work spread over the cores, as `taskset` pins a process.
#pragma once

#include <sched.h>

#include <cstddef>
#include <vector>

#include "base/threads.hpp"

namespace base::testing {

// Pins the calling thread to the first `count` of the cores it may run on for
// the scope (`pinned()` false, and nothing changed, where it has fewer), and
// gives it all of them back after.
class PinnedCores {
public:
    explicit PinnedCores(std::size_t count) {
        if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
        const std::vector<int> cpus = base::usable_core_list();
        if (cpus.size() < count) return;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &some);
        pinned_ = sched_setaffinity(0, sizeof some, &some) == 0;
    }
    ~PinnedCores() {
        if (pinned_) (void)sched_setaffinity(0, sizeof before_, &before_);
    }
    PinnedCores(const PinnedCores&) = delete;
    PinnedCores& operator=(const PinnedCores&) = delete;

    [[nodiscard]] bool pinned() const { return pinned_; }

private:
    cpu_set_t before_{};
    bool pinned_ = false;
};

}  // namespace base::testing
