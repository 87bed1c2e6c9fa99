// Embedded assets: identity, insertion and adoption, reference walks,
// renumbering, duplicates and compaction.
#include "doc/document/assets.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/threads.hpp"
#include "base/zip/layout.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc {

namespace assets {

namespace {

// Reports what the item itself names, the graphic before the poster, so one item can yield two
// ids. Members of a group are left to the caller: item_refs queues them, and the remap functions
// recurse into them.
void visit_own(const item::Item& it, const Visitor& visit) {
    if (const auto* g = std::get_if<item::Graphic>(&it.content)) visit(g->asset);
    if (it.media && it.media->poster) visit(*it.media->poster);
}

// Replaces the item's own references; whether it changed anything.
bool remap_own(item::Item& it, const AssetRemap& map) {
    bool changed = false;
    if (auto* g = std::get_if<item::Graphic>(&it.content)) {
        // Each reference is looked up once and the result is not looked up again: with a map of 5
        // to 3 and 3 to 1, a reference to 5 becomes 3. Maps from duplicates hold no such chains,
        // since a kept id is never a key there.
        if (auto found = map.find(g->asset); found != map.end()) {
            g->asset = found->second;
            changed = true;
        }
    }
    if (it.media && it.media->poster) {
        if (auto found = map.find(*it.media->poster); found != map.end()) {
            it.media->poster = found->second;
            changed = true;
        }
    }
    return changed;
}

// The visitor holds both arguments by reference, so it must not outlive them. The flag is only
// ever raised, and the walk runs on after a hit because a visitor has no way to stop it.
Visitor uses_visitor(const AssetRemap& map, bool& used) {
    return [&map, &used](ids::AssetId id) {
        if (map.contains(id)) used = true;
    };
}

}  // namespace

std::optional<ids::AssetId> find_same_asset(const AssetMap& map, const Asset& asset) {
    for (const auto& entry : map) {
        if (Asset::same_file(*entry.value, asset)) return entry.id;
    }
    return std::nullopt;
}

std::expected<ids::AssetId, DocError> insert_asset(AssetMap& map, Asset record) {
    // This comes before the id check, so inserting a file that is already held succeeds with the
    // existing id even when the record's own id is taken.
    if (auto same = find_same_asset(map, record)) return *same;
    if (map.contains(record.id)) {
        return std::unexpected(DocError::other(fmt::format("asset {} already exists", record.id)));
    }
    // The new record takes over the buffer of an asset with equal bytes, even if the two differ in
    // other ways and stay separate records. merge_duplicate_assets_of_shared_buffers relies on
    // this sharing, as it tells buffers apart by address.
    if (!record.bytes->empty()) {
        for (const auto& entry : map) {
            if (Asset::same_bytes(entry.value->bytes, record.bytes)) {
                record.bytes = entry.value->bytes;
                break;
            }
        }
    }
    // The id is read out first because the record is moved from on the next line.
    const ids::AssetId id = record.id;
    map.insert_or_assign(id, base::Shared<Asset>(std::move(record)));
    return id;
}

bool item_refs(const item::Item& item, const Visitor& visit, std::size_t depth) {
    // An explicit stack of items with their depths replaces recursion, so deep group nesting does
    // not use up the call stack.
    std::vector<std::pair<const item::Item*, std::size_t>> work{{&item, depth}};
    while (!work.empty()) {
        // The pair is copied, not bound by reference, because pop_back destroys the element.
        const auto [it, d] = work.back();
        work.pop_back();
        // An item at depth 64 is still visited; one at 65 ends the whole walk, siblings still on
        // the stack included. Ids reported before that stand, so a caller that needs all of them
        // must check the result.
        if (d > kMaxWalkDepth) return false;
        visit_own(*it, visit);
        if (const item::Group* g = it->group()) {
            // Members are pushed last to first so that they pop in order: for members A and B, A
            // and everything inside it is visited before B.
            for (auto m = g->items.rbegin(); m != g->items.rend(); ++m) work.emplace_back(&**m, d + 1);
        }
    }
    return true;
}

bool story_refs(const story::Story& story, const Visitor& visit, std::size_t depth) {
    if (depth > kMaxWalkDepth) return false;
    bool complete = true;
    for (const auto& object : story.objects) {
        // Anchored items, cell texts and note texts all start one level below the story, so
        // nesting of every kind draws on the same limit.
        if (!item_refs(object->item, visit, depth + 1)) {
            complete = false;
            break;  // the remaining anchored objects are skipped
        }
    }
    for (const auto& entry : story.tables) {
        for (const table::Cell& cell : entry.table->cells) {
            if (cell.graphic) visit(cell.graphic->asset);
            // Unlike the loop over objects, a cut here does not stop the walk: later cells and
            // notes are still visited, and only the result records the gap.
            if (!story_refs(cell.text, visit, depth + 1)) complete = false;
        }
    }
    for (const auto* list : {&story.notes, &story.endnotes}) {
        for (const auto& note : *list) {
            if (!story_refs(note->text, visit, depth + 1)) complete = false;
        }
    }
    return complete;
}

bool item_uses(const item::Item& item, const AssetRemap& map) {
    // The walk's own result is dropped, so true is certain, while false covers only what lies
    // within the depth limit.
    bool used = false;
    (void)item_refs(item, uses_visitor(map, used));
    return used;
}

bool story_uses(const story::Story& story, const AssetRemap& map) {
    bool used = false;
    (void)story_refs(story, uses_visitor(map, used));
    return used;
}

std::vector<ids::AssetId> story_asset_refs(const story::Story& story) {
    std::vector<ids::AssetId> out;
    (void)story_refs(story, [&out](ids::AssetId id) { out.push_back(id); });
    return out;
}

void remap_item(base::Shared<item::Item>& handle, const AssetRemap& map, std::size_t depth) {
    // The check reads through the shared handle. Only an item that holds a mapped reference,
    // itself or in a member, goes on to make_mut, which would otherwise copy items out of a
    // snapshot for nothing.
    if (depth > kMaxWalkDepth || !item_uses(*handle, map)) return;
    item::Item& it = handle.make_mut();
    remap_own(it, map);
    if (auto* g = std::get_if<item::Group>(&it.content)) {
        // Each member repeats the check for itself, so siblings without a mapped reference stay
        // shared.
        for (auto& member : g->items) remap_item(member, map, depth + 1);
    }
}

void remap_story(story::Story& story, const AssetRemap& map, std::size_t depth) {
    if (depth > kMaxWalkDepth) return;
    for (std::size_t i = 0; i < story.objects.size(); ++i) {
        // The object is tested through read access; mut and make_mut follow only once a change is
        // certain.
        if (!item_uses(story.objects[i]->item, map)) continue;
        item::Item& it = story.objects.mut(i).make_mut().item;
        remap_own(it, map);
        if (auto* g = std::get_if<item::Group>(&it.content)) {
            // The object's item counts as depth + 1, as in story_refs, which puts the members of
            // its group at depth + 2.
            for (auto& member : g->items) remap_item(member, map, depth + 2);
        }
    }
    for (const std::uint64_t key : story.tables.keys()) {
        const table::Table& seen = **story.tables.find(key);
        // A table is opened for writing only if some cell's graphic or text holds a mapped
        // reference. The same test is then made cell by cell, so that untouched cells are not
        // accessed for writing either.
        const bool touched = std::any_of(seen.cells.begin(), seen.cells.end(), [&](const table::Cell& cell) {
            return (cell.graphic && map.contains(cell.graphic->asset)) || story_uses(cell.text, map);
        });
        if (!touched) continue;
        table::Table& t = story.tables.find_mut(key)->make_mut();
        for (std::size_t i = 0; i < t.cells.size(); ++i) {
            // as_const selects read access to the cells; the mutable access further down is
            // reached only by a cell that changes.
            const table::Cell& seen_cell = std::as_const(t.cells)[i];
            const bool graphic = seen_cell.graphic && map.contains(seen_cell.graphic->asset);
            if (!graphic && !story_uses(seen_cell.text, map)) continue;
            table::Cell& cell = t.cells[i];
            // at cannot throw here, because graphic is true only when the map contains this id.
            if (graphic) cell.graphic->asset = map.at(cell.graphic->asset);
            remap_story(cell.text, map, depth + 1);
        }
    }
    for (auto* list : {&story.notes, &story.endnotes}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!story_uses((*list)[i]->text, map)) continue;
            remap_story(list->mut(i).make_mut().text, map, depth + 1);
        }
    }
}

// For a buffer of 5 bytes the upper half of the result is 5 and the lower half is the CRC.
// Different buffers may still share a value, which duplicates allows for by comparing the files
// themselves.
std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes) {
    // The CRC-32 is summed several bytes a cycle; the size widens it.
    return (static_cast<std::uint64_t>(bytes.size()) << 32) ^ base::zip::layout::crc32_update(0, bytes);
}

AssetRemap duplicates(const AssetMap& map, const BytesHash& hash) {
    // Keyed by the address of the buffer object, so records that share one buffer have it hashed
    // once.
    std::unordered_map<const std::vector<std::uint8_t>*, std::uint64_t> hashed;
    using Key = std::tuple<std::uint64_t, std::string, std::uint32_t, std::optional<std::string>>;
    std::map<Key, std::vector<const Asset*>> groups;
    AssetRemap remap;
    for (const auto& entry : map) {
        const Asset& a = *entry.value;
        // A record without bytes stays in the running if it has a link, as the link still
        // identifies its file.
        if (a.bytes->empty() && !a.link) continue;
        const std::vector<std::uint8_t>* buffer = &*a.bytes;
        auto known = hashed.find(buffer);
        if (known == hashed.end()) known = hashed.emplace(buffer, hash(*buffer)).first;
        auto& survivors = groups[Key{known->second, a.mime, a.page, a.link}];
        // Equal keys do not prove equal files, so same_file decides, and after a hash collision
        // one group can hold several survivors. The first record of a file stays and later ones
        // point to it: if 3, 7 and 9 are one file, the result is 7 to 3 and 9 to 3.
        auto match = std::find_if(survivors.begin(), survivors.end(),
                                  [&](const Asset* s) { return Asset::same_file(*s, a); });
        if (match != survivors.end()) remap.emplace(a.id, (*match)->id);
        else survivors.push_back(&a);
    }
    return remap;
}

}  // namespace assets

namespace {

// The document walk: spreads, then parent spreads, then stories.
bool walk_document(const Document& doc, const assets::Visitor& visit) {
    bool complete = true;
    for (const SpreadList* list : {&doc.spreads, &doc.parents}) {
        for (const auto& spread : *list) {
            for (const auto& top : spread->items) {
                if (!assets::item_refs(*top, visit)) complete = false;
            }
        }
    }
    for (const auto& entry : doc.stories) {
        if (!assets::story_refs(*entry.value, visit)) complete = false;
    }
    return complete;
}

// The assets the document uses, as walk_document visits them, with the items
// of long spread lists walked in runs on threads; none when the walk cannot
// reach every branch.
std::optional<std::set<ids::AssetId>> assets_used_by(const Document& doc) {
    std::set<ids::AssetId> used;
    bool complete = true;
    const unsigned threads = base::cores_up_to(8) - 1;
    for (const SpreadList* list : {&doc.spreads, &doc.parents}) {
        const std::size_t count = list->size();
        // Short lists ask for no helpers, so that starting threads does not cost more than the
        // walk.
        const unsigned helpers = count < base::json::detail::kFewestThreadedItems ? 0 : threads;
        const std::size_t runs = base::json::detail::sequence_runs(count, helpers);
        // Each run writes only to its own slot, which is why the threads need no lock; the slots
        // are joined afterwards on this thread.
        std::vector<std::vector<ids::AssetId>> found(runs);
        // The flags are char because vector<bool> packs its elements into shared words, and writes
        // from two runs could then collide.
        std::vector<char> reached(runs, 1);
        base::json::detail::read_in_runs(count, helpers, [&](std::size_t run, std::size_t first, std::size_t last) {
            const assets::Visitor visit = [&found, run](ids::AssetId id) { found[run].push_back(id); };
            for (std::size_t i = first; i < last; ++i) {
                for (const auto& top : (*list)[i]->items) {
                    if (!assets::item_refs(*top, visit)) reached[run] = 0;
                }
            }
        });
        for (std::size_t run = 0; run < runs; ++run) {
            complete = complete && reached[run] != 0;
            used.insert(found[run].begin(), found[run].end());
        }
    }
    for (const auto& entry : doc.stories) {
        if (!assets::story_refs(*entry.value, [&used](ids::AssetId id) { used.insert(id); })) complete = false;
    }
    // A partial set would make assets that are in use look unused, so no set is returned at all.
    if (!complete) return std::nullopt;
    return used;
}

}  // namespace

std::expected<std::optional<ids::AssetId>, DocError> Document::adopt_asset(const Document& source, ids::AssetId id) {
    const auto* found = source.assets.find(id);
    // An empty optional means the source has no such asset; the error is kept for a failed
    // insertion.
    if (found == nullptr) return std::optional<ids::AssetId>{};
    const Asset& theirs = **found;
    if (auto same = assets::find_same_asset(this->assets, theirs)) return std::optional<ids::AssetId>(*same);
    Asset mine = theirs;
    // The source's id may belong to another file here, so the copy gets a fresh one. It is taken
    // only after the search for the same file has failed, so reuse spends no id.
    mine.id = take_id();
    auto inserted = assets::insert_asset(this->assets, std::move(mine));
    if (!inserted) return std::unexpected(std::move(inserted.error()));
    return std::optional<ids::AssetId>(*inserted);
}

std::set<ids::AssetId> Document::used_assets() const {
    std::set<ids::AssetId> used;
    if (walk_document(*this, [&used](ids::AssetId id) { used.insert(id); })) return used;
    // After a walk cut short every asset counts as used, so a caller that drops the unused ones
    // drops nothing.
    const auto all = assets.keys();
    return {all.begin(), all.end()};
}

void Document::remap_assets(const AssetRemap& map) {
    if (map.empty()) return;
    for (SpreadList* list : {&spreads, &parents}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto& items = (*list)[i]->items;
            // Spreads without a mapped reference are skipped before mut, and so stay shared with
            // other snapshots.
            if (std::none_of(items.begin(), items.end(), [&](const auto& it) { return assets::item_uses(*it, map); })) {
                continue;
            }
            list->mut(i).make_mut().items.for_each_mut([&](base::Shared<item::Item>& top) { assets::remap_item(top, map); });
        }
    }
    for (const ids::StoryId id : stories.keys()) {
        if (assets::story_uses(**stories.find(id), map)) assets::remap_story(*story_mut(id), map);
    }
}

namespace {

// Below this many bytes in all, buffers are hashed on this thread alone.
constexpr std::size_t kAssetBytesHashedAlone = std::size_t{8} << 20;

// assets::hash_bytes as a BytesHash, the map's buffers hashed beforehand on
// several threads when they hold many bytes.
assets::BytesHash assets_hashed_side_by_side(const AssetMap& map) {
    std::vector<std::span<const std::uint8_t>> buffers;
    std::unordered_set<const std::uint8_t*> seen;
    std::size_t total = 0;
    for (const auto& entry : map) {
        const std::vector<std::uint8_t>& bytes = *entry.value->bytes;
        // Records that share a buffer add it once, to the list and to the total.
        if (bytes.empty() || !seen.insert(bytes.data()).second) continue;
        buffers.emplace_back(bytes);
        total += bytes.size();
    }
    // Little data, or a single buffer that cannot be split between threads, gets the plain hash
    // function.
    if (total < kAssetBytesHashedAlone || buffers.size() < 2) return &assets::hash_bytes;
    std::vector<std::uint64_t> sums(buffers.size());
    const unsigned threads = base::cores_up_to(8) - 1;
    // Every run fills its own range of sums, so no lock is needed.
    base::json::detail::read_in_runs(buffers.size(), threads, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) sums[i] = assets::hash_bytes(buffers[i]);
    });
    // The table is shared by all copies of the returned function. It is keyed by address, so it
    // holds good only while the map's buffers stay alive and unchanged.
    auto known = std::make_shared<std::unordered_map<const std::uint8_t*, std::uint64_t>>();
    for (std::size_t i = 0; i < buffers.size(); ++i) known->emplace(buffers[i].data(), sums[i]);
    return [known](std::span<const std::uint8_t> bytes) {
        // A buffer that is not in the table is hashed on the spot by the same function, so both
        // paths agree.
        const auto found = bytes.empty() ? known->end() : known->find(bytes.data());
        return found != known->end() ? found->second : assets::hash_bytes(bytes);
    };
}

// Moves every use of a merged record over to the one kept and drops it.
void apply_asset_remap(Document& doc, const AssetRemap& remap) {
    // References move before the records go, so the document never names an asset that has just
    // been erased.
    doc.remap_assets(remap);
    for (const auto& [dropped, kept] : remap) doc.assets.erase(dropped);
}

// Merges duplicates by `hash` and drops the records merged away.
AssetRemap merge_assets_with(Document& doc, const assets::BytesHash& hash) {
    AssetRemap remap = assets::duplicates(doc.assets, hash);
    apply_asset_remap(doc, remap);
    return remap;
}

// The same, when a walk of the document reaches every use of an asset (else
// nothing is merged); the walk is taken only when there is something to merge.
std::size_t merge_reachable_assets_with(Document& doc, const assets::BytesHash& hash) {
    const AssetRemap remap = assets::duplicates(doc.assets, hash);
    // The visitor does nothing, since only the walk's result matters here: an unreached branch
    // could still name a record about to be dropped.
    if (remap.empty() || !walk_document(doc, [](ids::AssetId) {})) return 0;
    apply_asset_remap(doc, remap);
    return remap.size();
}

}  // namespace

std::size_t Document::merge_duplicate_assets() {
    return merge_reachable_assets_with(*this, assets_hashed_side_by_side(assets));
}

std::size_t Document::merge_duplicate_assets_of_shared_buffers() {
    // Equal bytes lie in one buffer, so a buffer's place stands for its bytes; all
    // empty buffers are alike.
    return merge_reachable_assets_with(*this, [](std::span<const std::uint8_t> bytes) -> std::uint64_t {
        // Nothing is read from the buffer. Equal bytes in two separate buffers get different
        // values, and such records are not merged.
        return bytes.empty() ? 0 : reinterpret_cast<std::uintptr_t>(bytes.data());
    });
}

void Document::compact_assets() {
    // One walk finds what is used; merging moves each use of a merged record
    // over to the record kept. A walk that cannot reach every branch merges and
    // drops nothing.
    std::optional<std::set<ids::AssetId>> reached = assets_used_by(*this);
    if (!reached) return;
    std::set<ids::AssetId>& used = *reached;
    // The merge without a walk of its own is enough here, because assets_used_by has just reached
    // every branch.
    for (const auto& [dropped, kept] : merge_assets_with(*this, assets_hashed_side_by_side(assets))) {
        // The set was gathered before the merge and still holds the old ids. With 7 merged into 3
        // and only 7 in use, it must now hold 3, or the loop below would erase the asset that the
        // items have just been pointed to.
        if (used.erase(dropped) != 0) used.insert(kept);
    }
    for (const ids::AssetId id : assets.keys()) {
        if (!used.contains(id)) assets.erase(id);
    }
}

}  // namespace velmora_doc
