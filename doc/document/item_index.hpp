// Where each item of a document stands, so that finding an item by id costs
// the depth of its path, not the size of the document.
//
// The index is a cache: a document holds it behind a shared handle that its
// copies share, so copying a document (every edit, every undo snapshot) costs
// nothing for it. It is never trusted blindly: a place it gives is taken only
// when the item standing there has the id asked for, and an id it does not
// place (or places wrongly) is looked for by the walk through every spread,
// which rebuilds the index when it finds the item. So an edit need not tell
// the index anything: a lookup after an edit that moved items finds them and
// mends the index once, and lookups of items that stayed where they were keep
// costing one hash look-up.
//
// Lookups may run on several threads over one document (the handle is atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "doc/item/ids.hpp"

namespace velmora_doc {

struct ItemIndexEntry {
    ids::ItemId id = 0;
    std::uint32_t spread = 0;
    // Where the index path starts in ItemIndex::paths, and its length.
    std::uint32_t path_at = 0;
    std::uint16_t depth = 0;
    bool parent = false;
};

struct ItemIndex {
    // By id; of a repeated id (a document that fails its check) the first in
    // walk order (document spreads, then parent spreads; each group before its
    // members), as the walk finds it.
    std::vector<ItemIndexEntry> places;
    std::vector<std::uint32_t> paths;

    [[nodiscard]] const ItemIndexEntry* place(ids::ItemId id) const;
};

// The document's handle on its index: copies share the index; documents
// compare equal whatever their indexes hold.
class ItemIndexCache {
public:
    ItemIndexCache() = default;
    ItemIndexCache(const ItemIndexCache& other) : index_(other.get()) {}
    ItemIndexCache(ItemIndexCache&& other) noexcept : index_(other.get()) {}
    ItemIndexCache& operator=(const ItemIndexCache& other) {
        if (this != &other) index_.store(other.get());
        return *this;
    }
    ItemIndexCache& operator=(ItemIndexCache&& other) noexcept {
        if (this != &other) index_.store(other.get());
        return *this;
    }
    ~ItemIndexCache() = default;

    [[nodiscard]] std::shared_ptr<const ItemIndex> get() const { return index_.load(std::memory_order_acquire); }
    void set(std::shared_ptr<const ItemIndex> index) const { index_.store(std::move(index), std::memory_order_release); }

    friend bool operator==(const ItemIndexCache&, const ItemIndexCache&) { return true; }

private:
    mutable std::atomic<std::shared_ptr<const ItemIndex>> index_;
};

}  // namespace velmora_doc
