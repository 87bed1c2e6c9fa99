// Reads the data-merge state and a list of text variables from arbitrary JSON
// text; the first byte picks plain or buffered reading.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/testing/fuzz_round_trip.hpp"
#include "doc/vars/datamerge.hpp"
#include "doc/vars/vars.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const base::json::ReadOptions options{.buffered = (data[0] & 1) != 0};
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!value) return 0;
    fuzz_support::check_round_trip<velmora_doc::datamerge::DataMerge>(*value, options);
    fuzz_support::check_round_trip<std::vector<velmora_doc::vars::TextVariable>>(*value, options);
    return 0;
}
