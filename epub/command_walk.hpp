// The walk behind velmora_epub::command::rasterize_where.
#pragma once

#include "doc/document/document.hpp"

namespace velmora_epub::command {

// Walks the spreads by index and each spread's items in stored order, so the pairs come out in
// that order. Only top-level items are tested; a group is passed to `wanted` whole.
template <class Pred>
std::vector<std::pair<std::size_t, velmora_doc::ids::ItemId>> rasterize_where(const velmora_doc::Document& doc,
                                                                              Pred&& wanted) {
    std::vector<std::pair<std::size_t, velmora_doc::ids::ItemId>> out;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        for (const auto& item : doc.spreads[i]->items) {
            if (wanted(*item)) out.emplace_back(i, item->id);
        }
    }
    return out;
}

}  // namespace velmora_epub::command
