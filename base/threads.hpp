// How many threads work spread over the machine's cores may take.
#pragma once

#include <algorithm>
#include <thread>

namespace base {

// The machine's cores, at least one and at most `most`.
[[nodiscard]] inline unsigned cores_up_to(unsigned most) {
    return std::clamp(std::thread::hardware_concurrency(), 1u, most);
}

}  // namespace base
