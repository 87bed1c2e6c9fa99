// Reads the sparse character attributes and the resolved character properties
// from arbitrary JSON text; the first byte picks plain or buffered reading.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"
#include "base/testing/fuzz_round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const base::json::ReadOptions options{.buffered = (data[0] & 1) != 0};
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!value) return 0;
    fuzz_support::check_round_trip<velmora_doc::attrs::CharAttrs>(*value, options);
    fuzz_support::check_round_trip<velmora_doc::attrs::CharProps>(*value, options);
    return 0;
}
