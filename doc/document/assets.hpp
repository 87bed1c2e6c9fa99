// Embedded assets: finding and inserting files without a second copy, the
// places that refer to assets, renumbering those references, and grouping
// duplicates.
//
// The places: a graphic frame's graphic and a media poster; the members of
// groups; in stories, the items of anchored objects, the graphics and stories
// of table cells, and the stories of footnotes and endnotes. Every walk
// visits them in that order and goes at most 64 levels deep (groups and
// nested stories counted alike); a walk that meets something deeper reports
// itself cut short, and nothing that depends on a complete walk happens then.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "doc/document/document.hpp"

namespace velmora_doc::assets {

inline constexpr std::size_t kMaxWalkDepth = 64;

using Visitor = std::function<void(ids::AssetId)>;
// A 64-bit hash of a buffer's bytes.
using BytesHash = std::function<std::uint64_t(std::span<const std::uint8_t>)>;

// The first asset, by ascending id, that is the same file as `asset`.
[[nodiscard]] std::optional<ids::AssetId> find_same_asset(const AssetMap& map, const Asset& asset);
// The id under which the file is now held: an asset that is the same file, or
// the record's own id (sharing the buffer of an asset with equal bytes).
// Refused when another file already holds the record's id.
std::expected<ids::AssetId, DocError> insert_asset(AssetMap& map, Asset record);

// Each walk returns false when it was cut short.
bool item_refs(const item::Item& item, const Visitor& visit, std::size_t depth = 0);
bool story_refs(const story::Story& story, const Visitor& visit, std::size_t depth = 0);
// Whether any reference is a key of the map.
[[nodiscard]] bool item_uses(const item::Item& item, const AssetRemap& map);
[[nodiscard]] bool story_uses(const story::Story& story, const AssetRemap& map);
// The referenced ids in walk order, repeats included.
[[nodiscard]] std::vector<ids::AssetId> story_asset_refs(const story::Story& story);

// Replace every reference that is a key of the map; only what holds one is
// copied out of a shared snapshot.
void remap_item(base::Shared<item::Item>& item, const AssetRemap& map, std::size_t depth = 0);
void remap_story(story::Story& story, const AssetRemap& map, std::size_t depth = 0);

// The renumbering that merges every asset into the first earlier one that is
// the same file (assets without bytes and without a link never merge). Each
// distinct buffer is hashed once, and full bytes are compared only within a
// group of equal hash, media type, page and link.
[[nodiscard]] AssetRemap duplicates(const AssetMap& map, const BytesHash& hash);
// The hash `duplicates` uses for the document.
[[nodiscard]] std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes);

}  // namespace velmora_doc::assets
