/*
 * Finds the character a `Char` stop aligns on by decoding just the first character of `align_on`.
 */
#include "doc/attrs/tabs.hpp"

#include "base/json/record.hpp"
#include "base/utf8.hpp"

namespace velmora_doc::attrs {

char32_t TabStop::alignment_char() const {
    if (align_on.empty()) return U'.';
    std::size_t offset = 0;
    return base::utf8::decode(align_on, offset);
}

BASE_JSON_DEFINE_CODEC(TabStop);

}  // namespace velmora_doc::attrs
