// Opens arbitrary bytes as a native file (zip archives and the single-JSON
// form alike). Whatever opens must save, and the saved file must open to the
// same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "format/format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto loaded = velmora_format::load_with_warnings(std::span(data, size));
    if (!loaded) {
        (void)loaded.error().text();
        return 0;
    }
    auto bytes = velmora_format::save(loaded->document);
    if (!bytes) std::abort();
    auto again = velmora_format::load(*bytes);
    if (!again) std::abort();
    velmora_doc::Document compacted = loaded->document;
    compacted.compact_assets();
    if (!(*again == compacted)) std::abort();
    return 0;
}
