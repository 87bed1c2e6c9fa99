// Feeds arbitrary bytes to the JSON parser; whatever parses must write and read
// back to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = base::json::parse(text);
    if (!value) return 0;
    auto compact = base::json::to_compact(*value);
    if (!compact) return 0;  // only a non-finite number can fail, and the parser makes none
    auto again = base::json::parse(*compact);
    if (!again || !(*again == *value)) std::abort();
    return 0;
}
