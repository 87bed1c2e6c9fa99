// How many threads work spread over the machine's cores may take.
#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace base {

// The cores this process may run on: fewer than the machine's when it is
// pinned to some (a CPU set given to it), at least one.
[[nodiscard]] inline unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The cores the calling thread may run on, by number (none where they cannot be read).
[[nodiscard]] inline std::vector<int> usable_core_list() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set)) cores.push_back(core);
    return cores;
}

// The cores this process may run on, at least one and at most `most`.
[[nodiscard]] inline unsigned cores_up_to(unsigned most) { return std::clamp(usable_cores(), 1u, std::max(most, 1u)); }

// The workers a pool runs beside the thread that hands it work, so that the
// two together take no more than the cores this process may run on: one
// fewer than those, kept between `least` and `most` (`least` wins; a pool
// whose work the caller can do itself may have none).
[[nodiscard]] inline unsigned workers_beside_caller(unsigned most, unsigned least = 0) {
    return std::max(std::min(usable_cores() - 1, most), least);
}

}  // namespace base
