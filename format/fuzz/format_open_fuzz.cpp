// Opens arbitrary bytes as a native file (zip archives and the single-JSON
// form alike). Whatever opens must save, and the saved file must open to the
// same document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <span>

#include "format/format.hpp"

namespace {

[[noreturn]] void fuzz_fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto loaded = velmora_format::load_with_warnings(std::span(data, size));
    if (!loaded) {
        (void)loaded.error().text();
        return 0;
    }
    auto bytes = velmora_format::save(loaded->document);
    if (!bytes) fuzz_fail("what opened does not save", bytes.error().text());
    auto again = velmora_format::load(*bytes);
    if (!again) fuzz_fail("what was saved does not open", again.error().text());
    velmora_doc::Document compacted = loaded->document;
    compacted.compact_assets();
    if (!(*again == compacted)) fuzz_fail("what was saved opens as another document", "");
    return 0;
}
