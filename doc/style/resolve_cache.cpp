/*
 * Answers style lookups and resolutions for one style set from records that are flattened on first
 * request. The constructor indexes the names and sets up one empty slot per style; a resolution
 * finds the index of its style, flattens the chain into that slot if it is still null, and then
 * lays the format's own attributes over the result. Threads share the slots through atomic
 * pointers alone, while the slot class that hands out whole caches guards its short list with a
 * mutex.
 */
#include "doc/style/resolve_cache.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "doc/style/chain.hpp"

namespace velmora_doc::styles {

namespace {

// The record in `slot`, made by `make` and published on first use. Two threads
// may both make it; the first to publish wins and the other's is dropped.
template <class T, class Make>
const T& published_once(std::atomic<const T*>& slot, Make&& make) {
    // The acquire load pairs with the release half of the exchange below, so a thread that sees
    // the pointer also sees the finished record.
    if (const T* ready = slot.load(std::memory_order_acquire)) return *ready;
    auto fresh = std::make_unique<const T>(make());
    const T* expected = nullptr;
    // Ownership passes to the slot only when the exchange succeeds. On failure `fresh` still owns
    // its record and deletes it, and `expected` has been overwritten with the winner's pointer,
    // which is what gets returned.
    if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
        return *fresh.release();
    }
    return *expected;
}

// The keys are views of the names inside the list, so the list must outlive the map unchanged.
// Names "A", "B", "A" give A at 0 and B at 1, the same pick as a scan from the front.
template <class Style>
std::unordered_map<std::string_view, std::size_t> first_index_by_name(const base::SharedList<Style>& list) {
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) index.emplace(list[i].name, i);  // the first keeps its place
    return index;
}

template <class Style>
const Style* indexed_style(const std::unordered_map<std::string_view, std::size_t>& index,
                           const base::SharedList<Style>& list, std::string_view name) {
    const auto it = index.find(name);
    return it == index.end() ? nullptr : &list[it->second];
}

// Lays `attrs` over `props`. An empty record changes nothing, and comparing
// it with an empty one costs a small part of applying it slot by slot; most
// runs carry no overrides, and many styles of their chains set nothing.
template <class Props, class Attrs>
void apply_if_any(Props& props, const Attrs& attrs) {
    static const Attrs kNoAttrs{};
    if (!(attrs == kNoAttrs)) props.apply(attrs);
}

// Slots never asked for hold null, which delete ignores. No other thread may still be reading the
// records.
template <class T>
void free_published(std::unique_ptr<std::atomic<const T*>[]>& slots, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) delete slots[i].load(std::memory_order_acquire);
}

}  // namespace

// The order of the members matters: `styles_` is initialised first, and the indexes and slot
// arrays are built from it. The arrays are value-initialised, so every slot starts as null.
ResolveCache::ResolveCache(base::Shared<Styles> styles)
    : styles_(std::move(styles)),
      para_index_(first_index_by_name(styles_->paragraph)),
      char_index_(first_index_by_name(styles_->character)),
      para_flat_(std::make_unique<std::atomic<const ParaResolution*>[]>(styles_->paragraph.size())),
      char_flat_(std::make_unique<std::atomic<const attrs::CharAttrs*>[]>(styles_->character.size())) {}

// The slots hold raw pointers, so the records must be deleted here. The body runs before any
// member is destroyed, so `styles_` can still give the counts.
ResolveCache::~ResolveCache() {
    free_published(para_flat_, styles_->paragraph.size());
    free_published(char_flat_, styles_->character.size());
}

const ParagraphStyle* ResolveCache::para(std::string_view name) const {
    return indexed_style(para_index_, styles_->paragraph, name);
}

const CharacterStyle* ResolveCache::character(std::string_view name) const {
    return indexed_style(char_index_, styles_->character, name);
}

// The slot is chosen by the index of the first style of the name, so equal names share one record.
// An unknown name gets a static empty record and takes no slot.
const attrs::CharAttrs& ResolveCache::char_style_attrs(std::string_view name) const {
    static const attrs::CharAttrs kNothing;
    const auto it = char_index_.find(name);
    if (it == char_index_.end()) return kNothing;
    return published_once(char_flat_[it->second], [&] {
        attrs::CharAttrs out;
        const auto find = [this](std::string_view n) { return character(n); };
        for (const CharacterStyle* style : based_on_chain_with<CharacterStyle>(find, name)) out.merge(style->chars);
        return out;
    });
}

const ParaResolution& ResolveCache::resolve_para_style(std::string_view name) const {
    static const ParaResolution kDefaults;
    const auto it = para_index_.find(name);
    if (it == para_index_.end()) return kDefaults;
    return published_once(para_flat_[it->second], [&] {
        ParaResolution out;
        const auto find = [this](std::string_view n) { return para(n); };
        for (const ParagraphStyle* style : based_on_chain_with<ParagraphStyle>(find, name)) {
            out.first.apply(style->para);
            out.second.apply(style->chars);
        }
        return out;
    });
}

// One overlay of the merged chain stands in for the walk from the root; the overrides must follow
// it to win.
attrs::CharProps ResolveCache::resolve_char(const attrs::CharProps& base, const story::CharFormat& format) const {
    attrs::CharProps out = base;
    apply_if_any(out, char_style_attrs(format.style));
    apply_if_any(out, format.over);
    return out;
}

// Works on a copy, since the flattened record is shared by all callers and must stay as published.
ParaResolution ResolveCache::resolve_para(const story::ParaFormat& format) const {
    ParaResolution out = resolve_para_style(format.style);
    apply_if_any(out.first, format.para);
    apply_if_any(out.second, format.chars);
    return out;
}

// A miss builds the cache under the lock, so threads asking for the same set at once get one cache
// between them.
std::shared_ptr<const ResolveCache> ResolveCacheSlot::get(const base::Shared<Styles>& styles) {
    const std::lock_guard lock(mutex_);
    const auto it = std::find_if(caches_.begin(), caches_.end(), [&](const auto& c) { return c->serves(styles); });
    if (it != caches_.end()) {
        // Moves the found cache to the front and shifts those before it back by one: a, b, c, d
        // with c found becomes c, a, b, d.
        std::rotate(caches_.begin(), it, it + 1);
        return caches_.front();
    }
    // Drops the cache at the back, the one unused longest. Callers still holding it keep it alive
    // through their shared pointer.
    if (caches_.size() == kKept) caches_.pop_back();
    caches_.insert(caches_.begin(), std::make_shared<const ResolveCache>(styles));
    return caches_.front();
}

}  // namespace velmora_doc::styles
