// Feeds arbitrary bytes to the element-tree parser; whatever parses must write
// to text that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "idml/xml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tree = velmora_idml::xml::parse(text);
    if (!tree) return 0;
    const std::string written = velmora_idml::xml::document_with_pi(*tree, "");
    if (!velmora_idml::xml::parse(written)) std::abort();
    return 0;
}
