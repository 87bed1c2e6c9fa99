/*
 * Builds the label of a footnote number, with or without its affixes.
 */
#include "doc/story/notes.hpp"

#include "doc/attrs/lists.hpp"

namespace velmora_doc::notes {

std::string FootnoteOptions::label(std::uint32_t n, bool note_text) const {
    std::string number = attrs::format(style, n);
    bool affixed = false;
    switch (affix_in) {
        case AffixIn::None: affixed = false; break;
        case AffixIn::Reference: affixed = !note_text; break;
        case AffixIn::Text: affixed = note_text; break;
        case AffixIn::Both: affixed = true; break;
    }
    // With prefix "(", suffix ")" and AffixIn::Reference, Arabic note 3 reads "(3)" in the body
    // and "3" in the note.
    if (!affixed) return number;
    return prefix + number + suffix;
}

}  // namespace velmora_doc::notes
