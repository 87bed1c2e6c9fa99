// Feeds the tagged-text reader fuzzed files; whatever it imports must be a
// sound story whose tagged text reads back to the same text.
#include <cstdlib>

#include "textimport/src/tagged.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto imported = velmora_textimport::tagged::import(std::span<const std::uint8_t>(data, size));
    if (!imported.story.check()) std::abort();
    const velmora_doc::Document doc;
    const std::string written = velmora_textimport::tagged::tagged_text(doc, imported.story);
    const auto again = velmora_textimport::tagged::import(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
    if (!again.story.check() || again.story.text.str() != imported.story.text.str()) std::abort();
    return 0;
}
