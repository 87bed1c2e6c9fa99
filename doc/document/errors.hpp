// The error of the document model and the display forms of identifiers.
//
// A document error is one of four "no such …" errors carrying what was not
// found, or a free text. Identifiers show as "i42" (items), "s7" (stories),
// "l3" (layers) and "sp9" (spreads); a page index shows as a plain number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "doc/item/ids.hpp"

namespace velmora_doc {

namespace ids {

[[nodiscard]] std::string show_item(ItemId id);
[[nodiscard]] std::string show_story(StoryId id);
[[nodiscard]] std::string show_layer(LayerId id);
[[nodiscard]] std::string show_spread(SpreadId id);
// The debug form of an optional story id: "Some(StoryId(9))" or "None".
[[nodiscard]] std::string debug_story(std::optional<StoryId> id);

}  // namespace ids

struct DocError {
    enum class Kind : std::uint8_t { NoSuchItem, NoSuchStory, NoSuchPage, NoSuchLayer, Other };

    Kind kind = Kind::Other;
    // The item, story or layer id, or the page index, of a "no such …" error.
    std::uint64_t id = 0;
    // The text of an Other error.
    std::string message;

    [[nodiscard]] static DocError no_such_item(ids::ItemId item) { return {Kind::NoSuchItem, item, {}}; }
    [[nodiscard]] static DocError no_such_story(ids::StoryId story) { return {Kind::NoSuchStory, story, {}}; }
    [[nodiscard]] static DocError no_such_page(std::uint64_t page) { return {Kind::NoSuchPage, page, {}}; }
    [[nodiscard]] static DocError no_such_layer(ids::LayerId layer) { return {Kind::NoSuchLayer, layer, {}}; }
    [[nodiscard]] static DocError other(std::string text) { return {Kind::Other, 0, std::move(text)}; }

    [[nodiscard]] std::string text() const;

    friend bool operator==(const DocError&, const DocError&) = default;
};

}  // namespace velmora_doc
