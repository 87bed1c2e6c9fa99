// Feeds arbitrary bytes to the IDML import as a package; every outcome is a
// document that passes its check, or an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "idml/import/package.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result = velmora_idml::import::import_idml_report(std::span(data, size), nullptr);
    if (result && !result->document.check()) std::abort();
    return 0;
}
