// What an edit may have changed among the items of a document, found by
// comparing record handles with a document from before it: a spread or an
// item that is the very same record in both is unchanged, so the work that
// follows an edit can look at what changed rather than at every item.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/shared.hpp"
#include "doc/document/page.hpp"
#include "doc/item/item.hpp"

namespace velmora_doc::changes {

using ItemList = page::ItemList;

// Where two item lists part: the `first` items are the very same at the
// front of both, and the items from `after_end` on (from `before_end` on in
// `before`) the very same at the back.
struct Parting {
    std::size_t first = 0;
    std::size_t after_end = 0;
    std::size_t before_end = 0;
};

// The chunks both lists share at the same places are passed over whole.
inline Parting parting(const ItemList& before, const ItemList& after) {
    const auto same = [](const base::Shared<item::Item>& a, const base::Shared<item::Item>& b) { return a.ptr_eq(b); };
    const std::size_t shorter = std::min(before.size(), after.size());
    const std::size_t first = before.common_prefix(after, same);
    const std::size_t back = std::min(before.common_suffix(after, same), shorter - first);
    return {first, after.size() - back, before.size() - back};
}

// Calls `visit(spread, index)` for each top-level item of the spread list
// `after` that is not the very same at its place in `before` (spreads are
// matched by position; a spread past the end of `before` is new whole).
template <class List, class Visit>
void each_changed_top(const List& before, const List& after, Visit&& visit) {
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto& spread = after[i];
        if (i < before.size() && before[i].ptr_eq(spread)) continue;
        const ItemList none;
        const Parting part = parting(i < before.size() ? before[i]->items : none, spread->items);
        for (std::size_t k = part.first; k < part.after_end; ++k) visit(i, k);
    }
}

}  // namespace velmora_doc::changes
