// The identifiers of the document's records: unsigned 64-bit numbers minted
// from the document's one counter, written in JSON as plain numbers and shown
// in messages with the prefixes "i" (items), "s" (stories), "l" (layers) and
// "sp" (spreads).
#pragma once

#include <cstdint>

namespace velmora_doc::ids {

using ItemId = std::uint64_t;
using StoryId = std::uint64_t;
using LayerId = std::uint64_t;
using SpreadId = std::uint64_t;
using PageId = std::uint64_t;
using AssetId = std::uint64_t;

}  // namespace velmora_doc::ids
