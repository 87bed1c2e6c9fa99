// STAND-IN, TO BE REPLACED together with document.hpp.
#include "engine/document.hpp"

namespace velmora_engine::standin {
namespace {

// Every item of one list is tested before a nested list is opened, and the list pushed last is
// opened first. The result points into the caller's vectors, so it holds only while they stay
// unchanged.
const Item* find_item_in(const std::vector<Item>& items, ItemId id) {
    // Iterative walk: groups may nest deeply in outside files.
    std::vector<const std::vector<Item>*> pending{&items};
    while (!pending.empty()) {
        const auto* list = pending.back();
        pending.pop_back();
        for (const Item& item : *list) {
            if (item.id == id) return &item;
            if (!item.children.empty()) pending.push_back(&item.children);
        }
    }
    return nullptr;
}

}  // namespace

const Item* Document::item(ItemId id) const {
    for (const auto* list : {&*spreads, &*parents}) {
        for (const Spread& spread : *list) {
            if (const Item* found = find_item_in(spread.items, id)) return found;
        }
    }
    return nullptr;
}

const Story* Document::story(StoryId id) const {
    for (const Story& story : *stories) {
        if (story.id == id) return &story;
    }
    return nullptr;
}

std::size_t Document::page_count() const {
    std::size_t n = 0;
    for (const Spread& spread : *spreads) n += spread.pages.size();
    return n;
}

// Indexes run on from spread to spread. With spreads of 2 and 3 pages, index 3 skips the first,
// becomes 1 and names the second spread's second page; an index past the end gives an empty
// string.
std::string Document::page_name(std::size_t index) const {
    for (const Spread& spread : *spreads) {
        if (index < spread.pages.size()) return spread.pages[index];
        index -= spread.pages.size();
    }
    return {};
}

}  // namespace velmora_engine::standin
