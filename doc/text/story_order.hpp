// Where stories stand in the document, for numbering that runs across
// stories (endnotes, footnotes that never restart, lists that continue):
// the page of a story's first frame, then its id.
//
// A page index counts the pages of the document spreads (not the parent
// spreads) from 0, in spread order and within a spread in page order.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/document/document.hpp"

namespace velmora_doc::notes {

// The page an item lies on: the page of its spread under the horizontal
// centre of its bounds (the nearest page at the side or in a gap). None
// for an item on a parent spread or not in the document.
[[nodiscard]] std::optional<std::uint64_t> page_of_item(const Document& doc, ids::ItemId item);

// The order of stories for numbering: the page of the first frame (after
// every page when the story has no frame or it is on no page), then the id.
struct StoryKey {
    std::uint64_t page = std::numeric_limits<std::uint64_t>::max();
    ids::StoryId id = 0;
    friend auto operator<=>(const StoryKey&, const StoryKey&) = default;
};

struct KeyedStory {
    StoryKey key;
    const story::Story* story = nullptr;
};

// The keys of the stories `wanted` picks, in ascending id order; the pages
// of their first frames found in one walk over the document's items.
template <class Pick>
[[nodiscard]] std::vector<KeyedStory> keyed_stories(const Document& doc, Pick&& wanted);

// The pages of the given items, found in one walk (none where page_of_item
// gives none).
[[nodiscard]] std::vector<std::optional<std::uint64_t>> pages_of_items(const Document& doc,
                                                                       std::span<const ids::ItemId> items);

// The number the last paragraph of a list that continues across stories
// carries before `story` begins; 0 when the list does not continue across
// stories, the story is missing or no earlier story numbers the list.
[[nodiscard]] std::uint32_t list_start(const Document& doc, ids::StoryId story, std::string_view list);

// The number of a story's first footnote.
[[nodiscard]] std::uint32_t footnote_start(const Document& doc, ids::StoryId story);
// ... of every story of the document, found in one pass: a writer of every
// story asks this once rather than footnote_start for each, which walks the
// document each time.
[[nodiscard]] std::unordered_map<ids::StoryId, std::uint32_t> footnote_starts(const Document& doc);

template <class Pick>
std::vector<KeyedStory> keyed_stories(const Document& doc, Pick&& wanted) {
    std::vector<KeyedStory> out;
    std::vector<ids::ItemId> frames;
    std::vector<std::size_t> framed;  // index into `out` of each entry of `frames`
    for (const auto& entry : doc.stories) {
        const story::Story& s = *entry.value;
        if (!wanted(s)) continue;
        out.push_back(KeyedStory{StoryKey{std::numeric_limits<std::uint64_t>::max(), entry.id}, &s});
        if (!s.frames.empty()) {
            frames.push_back(s.frames.front());
            framed.push_back(out.size() - 1);
        }
    }
    const auto pages = pages_of_items(doc, frames);
    for (std::size_t k = 0; k < framed.size(); ++k) {
        if (pages[k]) out[framed[k]].key.page = *pages[k];
    }
    return out;
}

}  // namespace velmora_doc::notes
