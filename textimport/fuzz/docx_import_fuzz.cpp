// Feeds the Word reader packages of fuzzed parts; whatever it imports must be a
// sound story.
#include <cstdlib>

#include "doc/story/notes.hpp"
#include "textimport/fuzz/package_parts.hpp"
#include "textimport/src/docx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = velmora_textimport_fuzz::package_of(
        data, size, {"word/document.xml", "word/styles.xml", "word/numbering.xml", "word/footnotes.xml"});
    const auto imported = velmora_textimport::docx::import(bytes);
    if (imported && !imported->story.check()) std::abort();
    return 0;
}
