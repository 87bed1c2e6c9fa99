// Items by id: search, copy-on-write access along an item's path, transforms
// of nested items and of vertical text, hit testing, insertion and removal.
// Every walk through groups keeps its own work list.
#include <algorithm>
#include <limits>
#include <cstdint>
#include <memory>
#include <span>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "geom/hit.hpp"

namespace velmora_doc {

struct ItemIndexEntry {
    ids::ItemId id = 0;
    std::uint32_t spread = 0;
    // Where the index path starts in the paths of the chunk that holds the
    // entry, and its length.
    std::uint32_t path_at = 0;
    std::uint16_t depth = 0;
    bool parent = false;
};

// A run of places in the order of their ids, with the index paths they point into.
struct ItemIndexChunk {
    std::vector<ItemIndexEntry> places;
    std::vector<std::uint32_t> paths;

    [[nodiscard]] std::span<const std::uint32_t> path(const ItemIndexEntry& place) const {
        return {paths.data() + place.path_at, place.depth};
    }
};

// A place the index lists, with the chunk that holds it; empty when none is listed.
struct ItemIndexPlace {
    const ItemIndexChunk* chunk = nullptr;
    const ItemIndexEntry* entry = nullptr;

    explicit operator bool() const { return entry != nullptr; }
    const ItemIndexEntry* operator->() const { return entry; }
    [[nodiscard]] std::span<const std::uint32_t> path() const { return chunk->path(*entry); }
};

// Where items stand, by id, in chunks that the indexes of later documents
// share: the places one walk through every spread found, and those that
// `Document::insert_items` added since, each merged into the chunk its id
// falls in. Putting items in copies the chunks they go into and the list of
// chunks, not the places of every item.
struct ItemIndex {
    // At most this many places a chunk, when it is made or changed.
    static constexpr std::size_t kChunk = 256;

    // In the order of the ids, each id of a chunk at most the first of the
    // next. Of a repeated id (a document that fails its check), the place
    // added latest first, and of those the walk found the first in walk
    // order, as the walk finds it.
    std::vector<std::shared_ptr<const ItemIndexChunk>> chunks;
    // The first id of each chunk.
    std::vector<ids::ItemId> firsts;
    // The document's counter when the walk ran: an id above it that the index
    // does not list was drawn since, and only the items put in since (which
    // `insert_items` lists) can carry it.
    std::uint64_t minted = 0;

    // The first place of an id.
    [[nodiscard]] ItemIndexPlace place(ids::ItemId id) const;
};

namespace edit {

bool find_in(std::span<const base::Shared<item::Item>> items, ids::ItemId id, std::vector<std::size_t>& path) {
    if (items.empty()) return false;
    std::vector<std::span<const base::Shared<item::Item>>> lists{items};
    std::vector<std::size_t> at{0};
    while (!lists.empty()) {
        const auto list = lists.back();
        std::size_t& i = at.back();
        if (i >= list.size()) {
            lists.pop_back();
            at.pop_back();
            if (!at.empty()) ++at.back();
            continue;
        }
        const item::Item& it = *list[i];
        if (it.id == id) {
            path.insert(path.end(), at.begin(), at.end());
            return true;
        }
        if (const item::Group* g = it.group(); g != nullptr && !g->items.empty()) {
            lists.emplace_back(g->items.data(), g->items.size());
            at.push_back(0);
            continue;
        }
        ++i;
    }
    return false;
}

bool find_in(const page::ItemList& items, ids::ItemId id, std::vector<std::size_t>& path) {
    const std::size_t depth = path.size();
    bool found = false;
    items.for_each_chunk([&](const void*, std::size_t first, std::span<const base::Shared<item::Item>> chunk) {
        if (found || !find_in(chunk, id, path)) return;
        path[depth] += first;
        found = true;
    });
    return found;
}

namespace {

// The point in the item's own coordinates (the inverse of its transform,
// written out so that a singular one gives numbers that hit nothing).
velmora_geom::Point to_own(const velmora_geom::Affine& m, velmora_geom::Point p) {
    const auto& [a, b, c, d, e, f] = m.c;
    const double det = a * d - b * c;
    return {(d * (p.x - e) - c * (p.y - f)) / det, (a * (p.y - f) - b * (p.x - e)) / det};
}

bool frame_on_path(const item::Item& item) {
    const auto* frame = std::get_if<item::TextFrame>(&item.content);
    return frame != nullptr && frame->options.path.has_value();
}

// The hit test of an item that is not a group, with the point in its own coordinates.
bool shape_hit(const item::Item& item, velmora_geom::Point p, double tolerance) {
    const velmora_geom::BezierPath outline = item.path.to_bezpath();
    const auto& subs = item.path.subpaths;
    const bool all_closed =
        !subs.empty() && std::all_of(subs.begin(), subs.end(), [](const auto& sub) { return sub.closed; });
    const bool bare_path = item.fill->swatch == "[None]" && item.shape == item::Shape::Path &&
                           !std::holds_alternative<item::TextFrame>(item.content) &&
                           !std::holds_alternative<item::Graphic>(item.content);
    if (all_closed && !bare_path && outline.winding(p) != 0) return true;
    double margin = std::fmax(item.stroke->weight, 1.0) * 0.5 + tolerance;
    if (frame_on_path(item)) margin += 12.0;
    const velmora_geom::Rect box = outline.bounding_box();
    if (!(box.x0 - margin <= p.x && p.x < box.x1 + margin && box.y0 - margin <= p.y && p.y < box.y1 + margin)) {
        return false;
    }
    return velmora_geom::hit::distance_to_outline(outline, p) <= margin;
}

}  // namespace

bool item_hit(const item::Item& item, velmora_geom::Point point, double tolerance) {
    std::vector<std::pair<const item::Item*, velmora_geom::Point>> work{{&item, point}};
    while (!work.empty()) {
        const auto [it, p] = work.back();
        work.pop_back();
        const velmora_geom::Point own = to_own(it->xf, p);
        if (const item::Group* g = it->group()) {
            // Front members first, as they are drawn last.
            for (const auto& member : g->items) work.emplace_back(&*member, own);
            continue;
        }
        if (shape_hit(*it, own, tolerance)) return true;
    }
    return false;
}

}  // namespace edit

namespace {

// The item at a location, or null when the path does not fit.
template <class Index>
const item::Item* item_at(const page::Spread& spread, std::span<const Index> path) {
    return page::item_on_path(spread, path);
}

// Places in walk order (each group before its members), appended to `places`
// and `paths`, of the items `items` of a spread and the groups below them;
// the top-level ones stand from `first` on in their spread. A spread's own
// list is walked chunk by chunk.
void index_items(std::span<const base::Shared<item::Item>> items, std::size_t first, std::size_t spread,
                 bool parent, std::vector<ItemIndexEntry>& places, std::vector<std::uint32_t>& paths) {
    if (items.empty()) return;
    std::vector<std::span<const base::Shared<item::Item>>> lists{items};
    std::vector<std::uint32_t> path{0};
    while (!lists.empty()) {
        const auto list = lists.back();
        if (path.back() >= list.size()) {
            lists.pop_back();
            path.pop_back();
            if (!path.empty()) ++path.back();
            continue;
        }
        const item::Item& it = *list[path.back()];
        places.push_back({.id = it.id,
                          .spread = static_cast<std::uint32_t>(spread),
                          .path_at = static_cast<std::uint32_t>(paths.size()),
                          .depth = static_cast<std::uint16_t>(path.size()),
                          .parent = parent});
        paths.insert(paths.end(), path.begin(), path.end());
        paths[places.back().path_at] += static_cast<std::uint32_t>(first);
        if (const item::Group* g = it.group(); g != nullptr && !g->items.empty()) {
            lists.emplace_back(g->items.data(), g->items.size());
            path.push_back(0);
            continue;
        }
        ++path.back();
    }
}

bool by_id(const ItemIndexEntry& a, const ItemIndexEntry& b) { return a.id < b.id; }

// A place on its way into a chunk, with its path.
struct PlaceWithPath {
    ItemIndexEntry entry;
    std::span<const std::uint32_t> path;
};

// Appends `places`, in their order, to the chunks of `index`: as few chunks
// as hold them at kChunk a chunk, of about the same size.
void add_chunks(ItemIndex& index, std::span<const PlaceWithPath> places) {
    const std::size_t count = (places.size() + ItemIndex::kChunk - 1) / ItemIndex::kChunk;
    for (std::size_t c = 0; c < count; ++c) {
        auto chunk = std::make_shared<ItemIndexChunk>();
        const std::size_t from = places.size() * c / count;
        const std::size_t to = places.size() * (c + 1) / count;
        chunk->places.reserve(to - from);
        for (std::size_t k = from; k < to; ++k) {
            ItemIndexEntry entry = places[k].entry;
            entry.path_at = static_cast<std::uint32_t>(chunk->paths.size());
            chunk->paths.insert(chunk->paths.end(), places[k].path.begin(), places[k].path.end());
            chunk->places.push_back(entry);
        }
        index.firsts.push_back(chunk->places.front().id);
        index.chunks.push_back(std::move(chunk));
    }
}

// Places and their paths, each place's path where its `path_at` says.
std::vector<PlaceWithPath> with_paths(std::span<const ItemIndexEntry> places, const std::vector<std::uint32_t>& paths) {
    std::vector<PlaceWithPath> out;
    out.reserve(places.size());
    for (const ItemIndexEntry& place : places) out.push_back({place, {paths.data() + place.path_at, place.depth}});
    return out;
}

// The index of every item of a document, in one walk.
std::shared_ptr<const ItemIndex> build_item_index(const Document& doc) {
    std::vector<ItemIndexEntry> places;
    std::vector<std::uint32_t> paths;
    for (const bool parent : {false, true}) {
        const SpreadList& spreads = parent ? doc.parents : doc.spreads;
        for (std::size_t s = 0; s < spreads.size(); ++s) {
            spreads[s]->items.for_each_chunk(
                [&](const void*, std::size_t first, std::span<const base::Shared<item::Item>> chunk) {
                    index_items(chunk, first, s, parent, places, paths);
                });
        }
    }
    // Items mostly stand in the order of their ids; the stable sort keeps the
    // first of a repeated id first.
    if (!std::is_sorted(places.begin(), places.end(), by_id)) std::stable_sort(places.begin(), places.end(), by_id);
    auto index = std::make_shared<ItemIndex>();
    index->minted = doc.next_id;
    add_chunks(*index, with_paths(places, paths));
    return index;
}

// `index` with the places of the items `items`, which now stand from `first`
// on in spread `ref`, and of their members, each before the places of its id
// listed already. A place goes into the last chunk whose first id is below
// its id (the first chunk when there is none): the chunks that take places
// are made again, the others shared. Items put in on top of a page mostly
// have ids above all others, which go into the last chunk.
std::shared_ptr<const ItemIndex> extended_index(const std::shared_ptr<const ItemIndex>& index,
                                                const edit::SpreadRef& ref,
                                                std::span<const base::Shared<item::Item>> items, std::size_t first) {
    std::vector<ItemIndexEntry> places;
    std::vector<std::uint32_t> paths;
    index_items(items, first, ref.position(), ref.is_parent(), places, paths);
    std::stable_sort(places.begin(), places.end(), by_id);
    const std::vector<PlaceWithPath> added = with_paths(places, paths);
    auto out = std::make_shared<ItemIndex>();
    out->minted = index->minted;
    out->chunks.reserve(index->chunks.size() + 1);
    out->firsts.reserve(index->chunks.size() + 1);
    if (index->chunks.empty()) add_chunks(*out, added);
    std::size_t next = 0;  // the first added place not yet in a chunk
    for (std::size_t c = 0; c < index->chunks.size(); ++c) {
        const bool last = c + 1 == index->chunks.size();
        std::size_t end = next;
        while (end < added.size() && (last || added[end].entry.id <= index->firsts[c + 1])) ++end;
        if (end == next) {
            out->chunks.push_back(index->chunks[c]);
            out->firsts.push_back(index->firsts[c]);
            continue;
        }
        const ItemIndexChunk& old = *index->chunks[c];
        std::vector<PlaceWithPath> merged;
        merged.reserve(old.places.size() + end - next);
        std::size_t k = 0;
        for (std::size_t a = next; a < end; ++a) {
            for (; k < old.places.size() && old.places[k].id < added[a].entry.id; ++k)
                merged.push_back({old.places[k], old.path(old.places[k])});
            merged.push_back(added[a]);
        }
        for (; k < old.places.size(); ++k) merged.push_back({old.places[k], old.path(old.places[k])});
        add_chunks(*out, merged);
        next = end;
    }
    return out;
}

}  // namespace

ItemIndexPlace ItemIndex::place(ids::ItemId id) const {
    // The id's first place is in the chunk before the first whose first id is
    // not below it, or else at the start of that one.
    const auto at = static_cast<std::size_t>(std::lower_bound(firsts.begin(), firsts.end(), id) - firsts.begin());
    for (std::size_t c = at == 0 ? 0 : at - 1; c <= at && c < chunks.size(); ++c) {
        const std::vector<ItemIndexEntry>& list = chunks[c]->places;
        const auto found = std::lower_bound(list.begin(), list.end(), id,
                                            [](const ItemIndexEntry& p, ids::ItemId wanted) { return p.id < wanted; });
        if (found != list.end() && found->id == id) return {chunks[c].get(), &*found};
    }
    return {};
}

std::optional<edit::ItemLoc> Document::find_by_walk(ids::ItemId id) const {
    for (const bool parent : {false, true}) {
        const SpreadList& list = parent ? parents : spreads;
        for (std::size_t s = 0; s < list.size(); ++s) {
            std::vector<std::size_t> path;
            const auto& items = list[s]->items;
            if (edit::find_in(items, id, path)) {
                return edit::ItemLoc{parent ? edit::SpreadRef::parent(s) : edit::SpreadRef::doc(s), std::move(path)};
            }
        }
    }
    return std::nullopt;
}

namespace {

// An item where the document's index places it, when the item standing there
// has the id.
struct IndexedItem {
    std::shared_ptr<const ItemIndex> index;
    ItemIndexPlace place;
    const item::Item* item = nullptr;

    [[nodiscard]] std::span<const std::uint32_t> path() const { return place.path(); }
};

// The item standing at an index's place, when it has the id; else null.
const item::Item* item_at_place(const Document& doc, const ItemIndexPlace& place, ids::ItemId id) {
    if (!place) return nullptr;
    const SpreadList& list = place->parent ? doc.parents : doc.spreads;
    if (place->spread >= list.size()) return nullptr;
    const item::Item* item = item_at(*list[place->spread], place.path());
    return item != nullptr && item->id == id ? item : nullptr;
}

std::optional<IndexedItem> indexed_item(const Document& doc, ids::ItemId id) {
    IndexedItem out{doc.item_index.get()};
    if (!out.index) return std::nullopt;
    out.place = out.index->place(id);
    out.item = item_at_place(doc, out.place, id);
    if (out.item == nullptr) return std::nullopt;
    return out;
}

}  // namespace

std::optional<edit::ItemLoc> Document::find(ids::ItemId id) const {
    // A place is taken only when the item standing there has the id: items
    // that an edit moved are found by the walk, which mends the index once.
    if (const auto hit = indexed_item(*this, id)) {
        const auto path = hit->path();
        return edit::ItemLoc{hit->place->parent ? edit::SpreadRef::parent(hit->place->spread)
                                                : edit::SpreadRef::doc(hit->place->spread),
                             std::vector<std::size_t>(path.begin(), path.end())};
    }
    auto found = find_by_walk(id);
    if (found) item_index.set(build_item_index(*this));
    return found;
}

std::optional<ids::ItemId> Document::index_disagreement() const {
    const auto index = build_item_index(*this);
    for (const auto& chunk : index->chunks) {
        for (const ItemIndexEntry& place : chunk->places) {
            const auto found = find(place.id);
            const bool same = found && found->spread.is_parent() == place.parent &&
                              found->spread.position() == place.spread &&
                              std::ranges::equal(found->path, chunk->path(place));
            if (!same) return place.id;
        }
    }
    return std::nullopt;
}

namespace {

// The members list of a group item for change, or null when it holds no group.
std::vector<base::Shared<item::Item>>* members_mut(item::Item& it) {
    auto* g = std::get_if<item::Group>(&it.content);
    return g == nullptr ? nullptr : &g->items;
}

// Makes every item on `path` private, from the top-level one down; returns
// the last, or null when the path does not fit.
template <class Index>
item::Item* unique_path(page::Spread& spread, std::span<const Index> path) {
    return page::item_on_path_mut(spread, path);
}

}  // namespace

const item::Item* Document::item(ids::ItemId id) const {
    if (const auto hit = indexed_item(*this, id)) return hit->item;
    const auto loc = find(id);
    if (!loc) return nullptr;
    return item_at(*spread(loc->spread), std::span<const std::size_t>(loc->path));
}

std::vector<const item::Item*> Document::items(std::span<const ids::ItemId> ids) const {
    std::vector<const item::Item*> out;
    out.reserve(ids.size());
    std::shared_ptr<const ItemIndex> index = item_index.get();
    for (const ids::ItemId id : ids) {
        if (const item::Item* placed = index ? item_at_place(*this, index->place(id), id) : nullptr) {
            out.push_back(placed);
            continue;
        }
        // Not where the index places it: found by the walk, which mends the index.
        out.push_back(item(id));
        index = item_index.get();
    }
    return out;
}

item::Item* Document::item_mut(ids::ItemId id) {
    if (const auto hit = indexed_item(*this, id)) {
        const edit::SpreadRef ref =
            hit->place->parent ? edit::SpreadRef::parent(hit->place->spread) : edit::SpreadRef::doc(hit->place->spread);
        return unique_path(*spread_mut(ref), hit->path());
    }
    const auto loc = find(id);
    if (!loc) return nullptr;
    return unique_path(*spread_mut(loc->spread), std::span<const std::size_t>(loc->path));
}

std::optional<ids::ItemId> Document::top_level_of(ids::ItemId id) const {
    const auto loc = find(id);
    if (!loc) return std::nullopt;
    return spread(loc->spread)->items[loc->path.front()]->id;
}

std::vector<ids::ItemId> Document::all_items() const {
    std::vector<ids::ItemId> out;
    for (const auto& s : spreads) {
        for (const auto& top : s->items) top->walk([&](const item::Item& it) { out.push_back(it.id); });
    }
    return out;
}

velmora_geom::Affine Document::parent_xf(const edit::ItemLoc& loc) const {
    velmora_geom::Affine running;
    const page::Spread* s = spread(loc.spread);
    if (s == nullptr || loc.path.size() <= 1) return running;
    const auto chain = page::path_handles(*s, std::span<const std::size_t>(loc.path).first(loc.path.size() - 1));
    for (const base::Shared<item::Item>* it : chain) running = running * (*it)->xf;
    return running;
}

velmora_geom::Affine Document::text_local(const item::Item& it) const {
    const auto* frame = std::get_if<item::TextFrame>(&it.content);
    if (frame == nullptr || frame->options.path.has_value()) return {};
    const story::Story* s = story(frame->story);
    if (s == nullptr || !s->vertical) return {};
    const velmora_geom::Rect area = it.text_area();
    return velmora_geom::Affine::from_coeffs(0, 1, -1, 0, area.x1, area.y0);
}

velmora_geom::Affine Document::text_xf(const item::Item& it) const { return it.xf * text_local(it); }

std::optional<ids::ItemId> Document::hit_item(std::size_t spread_index, velmora_geom::Point point,
                                              double tolerance) const {
    if (spread_index >= spreads.size()) return std::nullopt;
    const auto& items = spreads[spread_index]->items;
    if (items.empty()) return std::nullopt;
    const auto& layer_list = *layers;
    auto layer_of = [&](const item::Item& it) -> const Layer* {
        auto found = std::find_if(layer_list.begin(), layer_list.end(), [&](const Layer& l) { return l.id == it.layer; });
        return found == layer_list.end() ? nullptr : &*found;
    };
    auto layer_key = [&](const item::Item& it) -> std::size_t {
        const Layer* l = layer_of(it);
        return l == nullptr ? 0 : layer_list.size() - 1 - static_cast<std::size_t>(l - layer_list.data());
    };
    std::vector<const item::Item*> order;
    order.reserve(items.size());
    for (const auto& it : items) order.push_back(&*it);
    std::stable_sort(order.begin(), order.end(),
                     [&](const item::Item* a, const item::Item* b) { return layer_key(*a) < layer_key(*b); });
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const item::Item& candidate = **it;
        if (candidate.hidden) continue;
        if (const Layer* l = layer_of(candidate); l != nullptr && (!l->visible || l->locked)) continue;
        if (edit::item_hit(candidate, point, tolerance)) return candidate.id;
    }
    return std::nullopt;
}

std::expected<ids::ItemId, DocError> Document::insert_item(const edit::SpreadRef& ref, item::Item it,
                                                           std::optional<std::size_t> index) {
    const ids::ItemId id = it.id;
    std::vector<item::Item> one;
    one.push_back(std::move(it));
    if (auto done = insert_items(ref, std::move(one), index); !done) return std::unexpected(done.error());
    return id;
}

std::expected<void, DocError> Document::insert_items(const edit::SpreadRef& ref, std::vector<item::Item> items,
                                                     std::optional<std::size_t> index) {
    page::Spread* s = spread_mut(ref);
    if (s == nullptr) return std::unexpected(DocError::other("no spread " + ref.debug()));
    // An id in use, an item's own or one of its members', would make two items one.
    std::unordered_set<ids::ItemId> fresh;
    std::optional<ids::ItemId> taken;
    for (const item::Item& it : items) {
        it.walk([&](const item::Item& member) {
            if (!fresh.insert(member.id).second && !taken) taken = member.id;
        });
    }
    // The item index answers for an id it places (when the item standing
    // there has it) and for an id drawn from the counter since its walk that
    // it does not list; any other is looked for in every spread. So an item
    // that an edit puts on a spread by itself, not through here, with an id
    // drawn since the walk is not seen: such an edit draws the id for that
    // item alone, and the consistency check finds an id given twice.
    std::shared_ptr<const ItemIndex> known = item_index.get();
    if (!known) {
        known = build_item_index(*this);
        item_index.set(known);
    }
    std::vector<ids::ItemId> unsure;
    for (const ids::ItemId id : fresh) {
        if (taken) break;
        if (const ItemIndexPlace place = known->place(id)) {
            const SpreadList& list = place->parent ? parents : spreads;
            const item::Item* there = place->spread < list.size() ? item_at(*list[place->spread], place.path())
                                                                  : nullptr;
            if (there != nullptr && there->id == id) {
                taken = id;
            } else {
                unsure.push_back(id);
            }
        } else if (id <= known->minted) {
            unsure.push_back(id);
        }
    }
    if (!taken && !unsure.empty()) {
        // The range of the ids asked about answers for most items without a hash look-up.
        const auto [lowest, highest] = std::ranges::minmax(unsure);
        const std::unordered_set<ids::ItemId> asked(unsure.begin(), unsure.end());
        for (const SpreadList* list : {&spreads, &parents}) {
            if (taken) break;
            for (const auto& spread : *list) {
                for (const auto& top : spread->items) {
                    top->walk([&](const item::Item& old) {
                        if (!taken && old.id >= lowest && old.id <= highest && asked.contains(old.id)) taken = old.id;
                    });
                }
            }
        }
    }
    if (taken) return std::unexpected(DocError::other(fmt::format("item {} already exists", ids::show_item(*taken))));
    const std::size_t at = std::min(index.value_or(s->items.size()), s->items.size());
    std::vector<base::Shared<item::Item>> shared;
    shared.reserve(items.size());
    for (item::Item& it : items) shared.emplace_back(std::move(it));
    s->items.insert(at, std::span<const base::Shared<item::Item>>(shared));
    item_index.set(extended_index(known, ref, shared, at));
    return {};
}

std::expected<base::Shared<item::Item>, DocError> Document::remove_item(ids::ItemId id) {
    const auto loc = find(id);
    if (!loc) return std::unexpected(DocError::no_such_item(id));
    page::Spread& s = *spread_mut(loc->spread);
    const std::size_t at = loc->path.back();
    base::Shared<item::Item> removed;
    if (loc->path.size() > 1) {
        item::Item* holder = unique_path(s, std::span<const std::size_t>(loc->path).first(loc->path.size() - 1));
        std::vector<base::Shared<item::Item>>* list = holder == nullptr ? nullptr : members_mut(*holder);
        if (list == nullptr || at >= list->size()) return std::unexpected(DocError::no_such_item(id));
        removed = (*list)[at];
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(at));
    } else {
        if (at >= s.items.size()) return std::unexpected(DocError::no_such_item(id));
        removed = s.items[at];
        s.items.erase(at);
    }

    std::vector<std::pair<ids::ItemId, ids::StoryId>> frames;
    removed->walk([&](const item::Item& it) {
        if (const auto* frame = std::get_if<item::TextFrame>(&it.content)) frames.emplace_back(it.id, frame->story);
    });
    for (const auto& [frame, story_id] : frames) {
        story::Story* st = story_mut(story_id);
        if (st == nullptr) return std::unexpected(DocError::no_such_story(story_id));
        st->frames.remove(frame);
        if (st->frames.empty()) stories.erase(story_id);
    }
    return removed;
}


namespace {

// Whether an item holds, below itself, one of `doomed`.
bool lookup_holds_doomed(const item::Item& top, const std::unordered_set<ids::ItemId>& doomed) {
    bool hit = false;
    top.walk([&](const item::Item& it) {
        if (!hit && &it != &top && doomed.contains(it.id)) hit = true;
    });
    return hit;
}

// Takes every item of `doomed` out of a spread's list and the groups below
// it, making private only the groups that lose a member.
void lookup_remove_doomed(page::ItemList& top_list, const std::unordered_set<ids::ItemId>& doomed,
                          std::vector<base::Shared<item::Item>>& removed) {
    std::vector<std::vector<base::Shared<item::Item>>*> work;
    // The spread's own list: the doomed leave it from the back, so that the
    // places of those still to go stand; the chunks they leave are copied.
    std::vector<std::size_t> gone;
    std::vector<std::size_t> holders;
    for (auto it = top_list.begin(); it != top_list.end(); ++it) {
        if (doomed.contains((*it)->id)) {
            gone.push_back(it.index());
        } else if ((*it)->group() != nullptr && lookup_holds_doomed(**it, doomed)) {
            holders.push_back(it.index());
        }
    }
    for (const std::size_t i : holders) {
        if (auto* members = members_mut(top_list.mut(i).make_mut())) work.push_back(members);
    }
    if (gone.size() <= page::ItemList::kMaxChunk) {
        const std::size_t first_removed = removed.size();
        for (auto at = gone.rbegin(); at != gone.rend(); ++at) {
            removed.push_back(top_list[*at]);
            top_list.erase(*at);
        }
        std::reverse(removed.begin() + static_cast<std::ptrdiff_t>(first_removed), removed.end());
    } else if (!gone.empty()) {
        // Many go: the list is made again.
        std::vector<base::Shared<item::Item>> kept;
        kept.reserve(top_list.size() - gone.size());
        for (const auto& entry : top_list) (doomed.contains(entry->id) ? removed : kept).push_back(entry);
        top_list = page::ItemList(std::move(kept));
    }
    while (!work.empty()) {
        std::vector<base::Shared<item::Item>>* list = work.back();
        work.pop_back();
        std::vector<base::Shared<item::Item>> kept;
        kept.reserve(list->size());
        for (auto& entry : *list) {
            if (doomed.contains(entry->id)) {
                removed.push_back(std::move(entry));
            } else {
                kept.push_back(std::move(entry));
            }
        }
        *list = std::move(kept);
        for (auto& entry : *list) {
            if (entry->group() != nullptr && lookup_holds_doomed(*entry, doomed)) {
                if (auto* members = members_mut(entry.make_mut())) work.push_back(members);
            }
        }
    }
}

}  // namespace

std::vector<base::Shared<item::Item>> Document::remove_items(std::span<const ids::ItemId> ids) {
    std::vector<base::Shared<item::Item>> removed;
    if (ids.empty()) return removed;
    const std::unordered_set<ids::ItemId> doomed(ids.begin(), ids.end());
    for (const bool parent : {false, true}) {
        SpreadList& list = parent ? parents : spreads;
        for (std::size_t s = 0; s < list.size(); ++s) {
            const page::Spread& seen = *list[s];
            const bool touched = std::ranges::any_of(seen.items, [&](const base::Shared<item::Item>& top) {
                return doomed.contains(top->id) || lookup_holds_doomed(*top, doomed);
            });
            if (touched) lookup_remove_doomed(list.mut(s).make_mut().items, doomed, removed);
        }
    }
    // Frames leave their stories in one pass per story; a story whose last
    // frame went goes with it.
    std::unordered_map<ids::StoryId, std::unordered_set<ids::ItemId>> gone_frames;
    for (const auto& top : removed) {
        top->walk([&](const item::Item& it) {
            if (const auto* frame = std::get_if<item::TextFrame>(&it.content)) gone_frames[frame->story].insert(it.id);
        });
    }
    for (const auto& [story_id, frames] : gone_frames) {
        story::Story* st = story_mut(story_id);
        if (st == nullptr) continue;
        st->frames.remove_if([&](ids::ItemId f) { return frames.contains(f); });
        if (st->frames.empty()) stories.erase(story_id);
    }
    return removed;
}

}  // namespace velmora_doc
