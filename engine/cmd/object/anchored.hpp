// Putting page items into story text as anchored objects.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/item/item.hpp"
#include "doc/story/anchored.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_engine {
class Session;
}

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

// The position keys of the parameters read over `current` (or over a kind's
// starting values when "position" picks another kind).
[[nodiscard]] std::expected<velmora_doc::anchored::AnchorPosition, EngineError> position_param(
    const base::json::Value& params, const velmora_doc::anchored::AnchorPosition& current);
// The anchored object a command addresses: "story" and "index", else the one
// at, before or inside the text selection; answers (story, index).
[[nodiscard]] std::expected<std::pair<StoryId, std::size_t>, EngineError> object_ref(const Session& session,
                                                                                     const base::json::Value& params,
                                                                                     std::string_view command);

}  // namespace velmora_engine::cmd::anchored
