// Putting page items into story text as anchored objects.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "doc/item/item.hpp"
#include "doc/story/anchored.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_engine::cmd::anchored {

// Inserts the items at `pos` of the story (one of the document's own
// stories), each moved so its bounds start at (0, 0) and given a copy of
// `position`; answers the offset after the last inserted marker. Items keep
// their ids; nothing is taken off the pages and the selection is untouched.
[[nodiscard]] std::expected<std::size_t, EngineError> anchor_items(Document& doc, StoryId story, std::size_t pos,
                                                                   std::vector<velmora_doc::item::Item> items,
                                                                   const velmora_doc::anchored::AnchorPosition& position);
// Whether an item may ride in text: not a text frame, nor a group holding one at any depth.
[[nodiscard]] bool check_item(const velmora_doc::item::Item& item);

}  // namespace velmora_engine::cmd::anchored
