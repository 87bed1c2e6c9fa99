// Feeds arbitrary text to the element-tree builder; a tree must copy into an
// equal tree with the same text.
#include <cstdlib>
#include <string_view>

#include "textimport/src/package.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto tree = velmora_textimport::docx::parse(text);
    if (!tree) return 0;
    const velmora_textimport::docx::El copy = *tree;
    if (!(copy == *tree) || copy.text_content() != tree->text_content()) std::abort();
    return 0;
}
