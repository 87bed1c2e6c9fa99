// Tagged text: plain text whose formatting travels in tags in angle
// brackets ("<ParaStyle:Body>", "<cSize:12.000000>", "<0x00E9>").
//
// The writer carries paragraph style names, character style names, font
// family, font style and size; every other character of the story is written
// as printable ASCII or as a character escape, one per UTF-16 code unit. The
// reader keeps what the writer writes (and the style names of definitions),
// drops every other tag and counts it in one warning.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "doc/document/document.hpp"
#include "doc/story/story.hpp"
#include "textimport/src/imported.hpp"

namespace velmora_textimport::tagged {

inline constexpr std::string_view kDroppedTagsWarning = "{} formatting tag(s) not kept";

// The story as tagged text: the header, then one ParaStyle tag per paragraph,
// paragraphs joined by CR LF. Tracked deletions and text hidden by its
// conditions are left out. The document is read for its conditions only.
[[nodiscard]] std::string tagged_text(const velmora_doc::Document& doc, const velmora_doc::story::Story& story);

// UTF-16 after a byte-order mark of either order, otherwise UTF-8 without
// leading U+FEFF; malformed sequences and unpaired surrogates become U+FFFD.
[[nodiscard]] std::string decode(std::span<const std::uint8_t> bytes);

// Whether the bytes begin, after white space, with a tagged-text header tag.
[[nodiscard]] bool is_tagged(std::span<const std::uint8_t> bytes);

// The tagged text as a new story with the style names it uses or defines.
// Never fails.
[[nodiscard]] Imported import(std::span<const std::uint8_t> bytes);

}  // namespace velmora_textimport::tagged
