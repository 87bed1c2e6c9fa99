// Text anchors across the document and the values cross-references to them
// show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "doc/document/document.hpp"
#include "doc/story/xref.hpp"

namespace velmora_doc::xref {

// Where an anchor's mark is: its story and the byte position. The story its
// id was made by is searched first, then every story in id order (anchors
// moved to other stories keep their ids). Id 0 names no anchor.
[[nodiscard]] std::optional<std::pair<ids::StoryId, std::size_t>> find_anchor(const Document& doc,
                                                                              std::uint64_t anchor_id);

// The values of the paragraph holding an anchor: its cleaned text, its list
// number, the anchor's name, the chapter number and the document's title;
// the page number is left to the caller. None when no story holds the anchor.
[[nodiscard]] std::optional<XrefValues> xref_values(const Document& doc, std::uint64_t anchor_id);

// The anchor that marks the start of the paragraph holding `position`: the
// one already there, else a new one named after the paragraph's first 40
// characters (the story taken for change). None when the story is missing
// or no anchor can be made.
std::optional<std::uint64_t> paragraph_anchor(Document& doc, ids::StoryId story, std::size_t position);

}  // namespace velmora_doc::xref
