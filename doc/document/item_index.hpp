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
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "doc/document/index_cache.hpp"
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

// The document's handle on its item index.
using ItemIndexCache = IndexCache<ItemIndex>;

}  // namespace velmora_doc
