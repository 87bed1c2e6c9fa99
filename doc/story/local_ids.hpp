// Identifiers of the records local to one story: tables, footnotes,
// endnotes and editorial notes. (A story nested in a note or a cell, and a
// slice, has story id 0.)
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "doc/item/ids.hpp"

namespace velmora_doc::ids {

// The identifier for a new record of a story-local list (footnotes, endnotes,
// editorial notes, tables) from the identifiers the list holds: 1 for an
// empty list, otherwise the largest plus one; when the largest is the largest
// 64-bit value, the smallest value from 1 up that no record carries. Never fails.
std::uint64_t next_local_id(std::span<const std::uint64_t> ids);

// The same over any list, taking each record's identifier with `id_of`.
template <class List, class IdOf>
std::uint64_t next_local_id_of(const List& list, IdOf&& id_of) {
    std::vector<std::uint64_t> ids;
    ids.reserve(list.size());
    for (const auto& record : list) ids.push_back(id_of(record));
    return next_local_id(ids);
}

}  // namespace velmora_doc::ids
