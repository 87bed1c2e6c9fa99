// Copying items with fresh identities (move with copy, step and repeat,
// pasting) and taking a top-level item off its spread without touching its
// story (moving to another spread, grouping).
#include <algorithm>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "doc/document/assets.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::object {
namespace {

using velmora_doc::item::Item;

// An asset reference brought from `source` into `dest`: the same file in
// `dest` (adopted under a fresh id when it has none); an id `source` lacks
// keeps its value unless `dest` uses it for another file, when it takes a
// fresh id that names nothing.
velmora_doc::ids::AssetId copied_asset_ref(Document& dest, const Document& source, velmora_doc::ids::AssetId id) {
    auto adopted = dest.adopt_asset(source, id);
    if (adopted && *adopted) return **adopted;
    if (adopted && dest.assets.contains(id)) return dest.take_id();
    return id;
}

// The story a copied text frame flows through in `dest`: the one already
// made for its source story in this call, else a full copy of it (or an
// empty story when `source` lacks it) under a fresh id.
StoryId copied_story(Document& dest, const Document& source, StoryId from, StoryRemap& stories) {
    if (auto known = stories.find(from); known != stories.end()) return known->second;
    const StoryId id = dest.take_id();
    velmora_doc::story::Story story(id);
    if (const auto* original = source.stories.find(from)) {
        story = **original;
        story.id = id;
        story.frames.clear();
        velmora_doc::AssetRemap remap;
        for (const auto asset : velmora_doc::assets::story_asset_refs(story)) {
            if (remap.contains(asset)) continue;
            const auto now = copied_asset_ref(dest, source, asset);
            if (now != asset) remap.emplace(asset, now);
        }
        if (!remap.empty()) velmora_doc::assets::remap_story(story, remap);
    }
    dest.stories.insert_or_assign(id, base::Shared<velmora_doc::story::Story>(std::move(story)));
    stories.emplace(from, id);
    return id;
}

// Renumbers one item and, through `pending`, the members of its groups (a
// work list: group depth is bounded, but the walk keeps no call stack).
void renumber_one(Document& dest, const Document& source, Item& item, StoryRemap& stories,
                  std::vector<Item*>& pending) {
    item.id = dest.take_id();
    if (item.media && item.media->poster) item.media->poster = copied_asset_ref(dest, source, *item.media->poster);
    if (auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item.content)) {
        graphic->asset = copied_asset_ref(dest, source, graphic->asset);
    } else if (auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
        frame->story = copied_story(dest, source, frame->story, stories);
        if (auto* story = dest.story_mut(frame->story)) story->frames.push_back(item.id);
    } else if (auto* group = std::get_if<velmora_doc::item::Group>(&item.content)) {
        // Members in order, each before the members inside it.
        for (auto it = group->items.rbegin(); it != group->items.rend(); ++it) pending.push_back(&it->make_mut());
    }
}

}  // namespace

void renumber(Document& dest, const Document& source, Item& item, StoryRemap& stories) {
    std::vector<Item*> pending{&item};
    while (!pending.empty()) {
        Item* next = pending.back();
        pending.pop_back();
        renumber_one(dest, source, *next, stories, pending);
    }
}

namespace {

// Up to this many items to copy (each counted once) are looked up one by one.
constexpr std::size_t kFewOriginals = 64;

// The items of `source` that `ids` names (the first of an id, as
// `Document::item` finds it); null for an id `source` lacks. A few through
// the item index, more in one walk.
std::unordered_map<ItemId, const Item*> find_originals(const Document& source, std::span<const ItemId> ids) {
    std::unordered_map<ItemId, const Item*> originals;
    for (const ItemId id : ids) originals.emplace(id, nullptr);
    if (originals.size() <= kFewOriginals) {
        for (auto& [id, original] : originals) original = source.item(id);
        return originals;
    }
    for (const auto* list : {&source.spreads, &source.parents}) {
        for (const auto& spread : *list) {
            for (const auto& top : spread->items) {
                top->walk([&](const Item& it) {
                    if (auto found = originals.find(it.id); found != originals.end() && found->second == nullptr) {
                        found->second = &it;
                    }
                });
            }
        }
    }
    return originals;
}

// A copy of `original` for `dest`, moved by `offset`, with fresh ids.
Item copy_of(Document& dest, const Document& source, const Item& original, velmora_geom::Point offset,
             StoryRemap& stories) {
    Item copy = original;
    copy.xf.c[4] += offset.x;
    copy.xf.c[5] += offset.y;
    renumber(dest, source, copy, stories);
    const auto& layers = *dest.layers;
    if (std::ranges::find(layers, copy.layer, &velmora_doc::Layer::id) == layers.end()) {
        copy.layer = layers.empty() ? 0 : layers.front().id;
    }
    return copy;
}

}  // namespace

std::expected<std::vector<ItemId>, EngineError> duplicate_from(Document& dest, const Document& source,
                                                               std::span<const ItemId> ids,
                                                               const velmora_doc::edit::SpreadRef& spread,
                                                               velmora_geom::Point offset) {
    StoryRemap stories;
    const auto originals = find_originals(source, ids);
    std::vector<ItemId> made;
    std::vector<Item> copies;
    for (const ItemId id : ids) {
        const Item* original = originals.at(id);
        if (!original) continue;
        copies.push_back(copy_of(dest, source, *original, offset, stories));
        made.push_back(copies.back().id);
    }
    if (auto inserted = dest.insert_items(spread, std::move(copies), std::nullopt); !inserted) {
        return std::unexpected(EngineError::from(inserted.error()));
    }
    return made;
}

std::expected<std::vector<ItemId>, EngineError> duplicate_each(Document& dest, const Document& source,
                                                               std::span<const CopyOrder> orders) {
    std::vector<ItemId> wanted;
    wanted.reserve(orders.size());
    for (const CopyOrder& order : orders) wanted.push_back(order.id);
    const auto originals = find_originals(source, wanted);
    // The copies of each spread in the order they are made, as one call each
    // would put them on top of one another.
    std::vector<std::pair<velmora_doc::edit::SpreadRef, std::vector<Item>>> by_spread;
    std::vector<ItemId> made;
    for (const CopyOrder& order : orders) {
        const Item* original = originals.at(order.id);
        if (!original) continue;
        StoryRemap stories;
        Item copy = copy_of(dest, source, *original, order.offset, stories);
        made.push_back(copy.id);
        auto into = std::ranges::find(by_spread, order.spread, &decltype(by_spread)::value_type::first);
        if (into == by_spread.end()) into = by_spread.insert(by_spread.end(), {order.spread, {}});
        into->second.push_back(std::move(copy));
    }
    for (auto& [spread, copies] : by_spread) {
        if (auto inserted = dest.insert_items(spread, std::move(copies), std::nullopt); !inserted) {
            return std::unexpected(EngineError::from(inserted.error()));
        }
    }
    return made;
}

std::expected<base::Shared<Item>, EngineError> remove_item_keep_story(Document& doc, ItemId id) {
    const auto loc = doc.find(id);
    if (!loc) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(id)));
    if (loc->path.size() > 1) return std::unexpected(bad("object", "nested items can't be detached"));
    auto& items = doc.spread_mut(loc->spread)->items;
    const std::size_t at = loc->path.front();
    base::Shared<Item> removed = std::move(items[at]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    return removed;
}

}  // namespace velmora_engine::cmd::object
