// Text anchors across the document and the values cross-references to them
// show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "doc/document/document.hpp"
#include "doc/story/xref.hpp"

namespace velmora_doc::xref {

// Where an anchor's mark is: its story and the byte position. The story its
// id was made by is searched first, then every story in id order (anchors
// moved to other stories keep their ids). Id 0 names no anchor.
[[nodiscard]] std::optional<std::pair<ids::StoryId, std::size_t>> find_anchor(const Document& doc,
                                                                              std::uint64_t anchor_id);

// The anchor records of every story by id, gathered in one pass, for the
// many look-ups of one snapshot (an export): each look-up otherwise reads
// through the anchor lists.
struct AnchorIndex {
    struct Place {
        ids::StoryId story = 0;
        std::size_t index = 0;  // in the story's anchor list
    };
    struct Places {
        Place found;  // the record `find_anchor` takes
        Place named;  // the first record in story order (the one whose name is shown)
    };
    std::unordered_map<std::uint64_t, Places> anchors;
};
[[nodiscard]] AnchorIndex anchor_index(const Document& doc);
// `find_anchor` through an index of `doc`.
[[nodiscard]] std::optional<std::pair<ids::StoryId, std::size_t>> find_anchor(const Document& doc,
                                                                              std::uint64_t anchor_id,
                                                                              const AnchorIndex& index);

// The values of the paragraph holding an anchor: its cleaned text, its list
// number, the anchor's name, the chapter number and the document's title;
// the page number is left to the caller. None when no story holds the anchor.
// `index`, when given, is an index of `doc`.
[[nodiscard]] std::optional<XrefValues> xref_values(const Document& doc, std::uint64_t anchor_id,
                                                    const AnchorIndex* index = nullptr);

// The anchor that marks the start of the paragraph holding `position`: the
// one already there, else a new one named after the paragraph's first 40
// characters (the story taken for change). None when the story is missing
// or no anchor can be made.
std::optional<std::uint64_t> paragraph_anchor(Document& doc, ids::StoryId story, std::size_t position);

}  // namespace velmora_doc::xref
