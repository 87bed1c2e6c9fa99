/*
 * Writes items into a story as anchored objects, one mark behind the other, and tells which items
 * may go there.
 */
#include "doc/document/errors.hpp"
#include "doc/story/story.hpp"
#include "engine/cmd/object/anchored.hpp"

namespace velmora_engine::cmd::anchored {

std::expected<std::size_t, EngineError> anchor_items(Document& doc, StoryId story_id, std::size_t pos,
                                                     std::vector<velmora_doc::item::Item> items,
                                                     const velmora_doc::anchored::AnchorPosition& position) {
    auto* entry = doc.stories.find_mut(story_id);
    if (!entry) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(story_id)));
    velmora_doc::story::Story& story = entry->make_mut();
    pos = std::min(pos, story.text.size());
    for (velmora_doc::item::Item& item : items) {
        const velmora_geom::Rect box = item.bounds();
        // Moves the item by its own bounds: with x0 at 120, a horizontal shift of 130 becomes 10.
        item.xf.c[4] -= box.x0;
        item.xf.c[5] -= box.y0;
        story.insert_object(pos, velmora_doc::anchored::AnchoredObject{std::move(item), position});
        // Steps over the mark just inserted, so the items keep their order: from offset 5, two
        // items land at 5 and 8 and the answer is 11.
        pos += 3;
    }
    return pos;
}

bool check_item(const velmora_doc::item::Item& item) {
    bool text = false;
    item.walk([&](const velmora_doc::item::Item& inner) {
        if (std::holds_alternative<velmora_doc::item::TextFrame>(inner.content)) text = true;
    });
    return !text;
}

}  // namespace velmora_engine::cmd::anchored
