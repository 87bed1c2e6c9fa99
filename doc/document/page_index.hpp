// Where each spread's pages start in the document's page order, so that the
// spread of a page and the first page of a spread are found without walking
// every spread (a catalogue has thousands, and export asks once a page).
//
// A cache, as the item index is: copies of a document share it, and it is
// never trusted blindly. It holds the spread list it was made from, sharing
// that list's chunks, so no edit can change them in place: an edit of the
// document's spreads copies the chunks it touches, and the index is used only
// while the document's list still shares every chunk of the one it holds.
#pragma once

#include "doc/document/index_cache.hpp"

namespace velmora_doc {

struct PageIndex;

// The document's handle on its page index.
using PageIndexCache = IndexCache<PageIndex>;

}  // namespace velmora_doc
