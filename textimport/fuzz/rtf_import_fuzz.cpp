// Feeds the RTF reader fuzzed files; whatever it imports must be a sound
// story, and the story writers must take it.
#include <cstdlib>

#include "textimport/src/rtf.hpp"
#include "textimport/src/story_export.hpp"
#include "textimport/src/tagged.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto imported = velmora_textimport::rtf::import(std::span<const std::uint8_t>(data, size));
    if (!imported) return 0;
    if (!imported->story.check()) std::abort();
    const velmora_doc::Document doc;
    (void)velmora_textimport::export_::rtf(doc, imported->story);
    (void)velmora_textimport::export_::plain_text(imported->story);
    (void)velmora_textimport::tagged::tagged_text(doc, imported->story);
    return 0;
}
