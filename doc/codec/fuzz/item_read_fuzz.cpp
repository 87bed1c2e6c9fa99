// Reads a page item from arbitrary JSON text, and the records nested in it on
// their own; the first byte picks plain or buffered reading.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/testing/fuzz_round_trip.hpp"
#include "doc/item/item.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const base::json::ReadOptions options{.buffered = (data[0] & 1) != 0};
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!value) return 0;
    using namespace velmora_doc::item;
    fuzz_support::check_round_trip<Item>(*value, options);
    fuzz_support::check_round_trip<Content>(*value, options);
    fuzz_support::check_round_trip<TextFrameOptions>(*value, options);
    fuzz_support::check_round_trip<ButtonAction>(*value, options);
    fuzz_support::check_round_trip<FormField>(*value, options);
    fuzz_support::check_round_trip<velmora_doc::flex::FlexZavedu>(*value, options);
    return 0;
}
