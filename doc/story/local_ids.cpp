/*
 * Picks an unused record id, sorting a copy only when the largest id leaves no successor.
 */
#include "doc/story/local_ids.hpp"

#include <algorithm>
#include <limits>

namespace velmora_doc::ids {

std::uint64_t next_local_id(std::span<const std::uint64_t> ids) {
    if (ids.empty()) return 1;
    const std::uint64_t largest = *std::max_element(ids.begin(), ids.end());
    if (largest < std::numeric_limits<std::uint64_t>::max()) return largest + 1;
    std::vector<std::uint64_t> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    // Smallest gap: for 1, 2, 2, 4 and the maximum, the repeated 2 is skipped and 4 stops the walk
    // at 3.
    std::uint64_t candidate = 1;
    for (std::uint64_t id : sorted) {
        if (id < candidate) continue;
        if (id > candidate) break;
        ++candidate;
    }
    return candidate;
}

}  // namespace velmora_doc::ids
