// The limits of one load and one save, as one value, so that tests can lower
// them instead of building files of gigabytes.
#pragma once

#include <cstdint>

#include "format/format.hpp"

namespace velmora_format {

struct Limits {
    std::uint64_t max_entries = MAX_ENTRIES;
    std::uint64_t max_json_bytes = MAX_JSON_BYTES;
    std::uint64_t max_asset_bytes = MAX_ASSET_BYTES;
    std::uint64_t max_total_bytes = MAX_TOTAL_BYTES;
};

}  // namespace velmora_format
