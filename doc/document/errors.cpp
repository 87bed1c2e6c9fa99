/*
 * Formats identifiers for display and builds the message of a document error. The error's kind
 * decides whether the number in `id` is shown, and in which form, or the free text is used.
 */
#include "doc/document/errors.hpp"

#include <fmt/format.h>

namespace velmora_doc {

namespace ids {

std::string show_item(ItemId id) { return fmt::format("i{}", id); }
std::string show_story(StoryId id) { return fmt::format("s{}", id); }
std::string show_layer(LayerId id) { return fmt::format("l{}", id); }
std::string show_spread(SpreadId id) { return fmt::format("sp{}", id); }

std::string debug_story(std::optional<StoryId> id) {
    return id ? fmt::format("Some(StoryId({}))", *id) : std::string("None");
}

}  // namespace ids

std::string DocError::text() const {
    switch (kind) {
        case Kind::NoSuchItem: return "no such item " + ids::show_item(id);
        case Kind::NoSuchStory: return "no such story " + ids::show_story(id);
        case Kind::NoSuchPage: return fmt::format("no such page {}", id);
        case Kind::NoSuchLayer: return "no such layer " + ids::show_layer(id);
        case Kind::Other: return message;
    }
    // Reached only when `kind` holds a value outside its enumerators, since each listed case
    // returns.
    return message;
}

}  // namespace velmora_doc
