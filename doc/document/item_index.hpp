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
// costing one look-up. Items put in through `Document::insert_items` are
// added to it as they go in, so that finding a new item costs no walk.
//
// The index's own form is private to the lookups (lookup.cpp).
#pragma once

#include "doc/document/index_cache.hpp"

namespace velmora_doc {

struct ItemIndex;

// The document's handle on its item index.
using ItemIndexCache = IndexCache<ItemIndex>;

}  // namespace velmora_doc
