/*
 * Forwards composition requests to a shared cache and answers null when there is none, so callers
 * must check a story before using it.
 */
#include "ui/compositions.hpp"

#include <utility>

#include "compose/view/cache.hpp"

namespace velmora_ui {

// Shares ownership, keeping the cache alive as long as this object; a null pointer is accepted.
CacheCompositions::CacheCompositions(std::shared_ptr<velmora_compose::cache::Cache> cache)
    : cache_(std::move(cache)) {}

std::shared_ptr<const velmora_render::ComposedStory> CacheCompositions::get(const velmora_doc::Document& document,
                                                                            velmora_doc::ids::StoryId story,
                                                                            std::optional<std::uint64_t> page) {
    if (!cache_) return nullptr;
    return cache_->get(document, story, page);
}

std::shared_ptr<const velmora_render::ComposedStory> CacheCompositions::composed_for(
    const velmora_doc::Document& document, velmora_doc::ids::StoryId story) {
    if (!cache_) return nullptr;
    return cache_->composed_for(document, story);
}

// Compares the two compositions given without touching the held cache, so the answer does not
// depend on having one.
std::vector<velmora_doc::ids::ItemId> CacheCompositions::changed_frames(const velmora_render::ComposedStory& a,
                                                                        const velmora_render::ComposedStory& b) {
    return velmora_compose::cache::Cache::changed_frames(a, b);
}

}  // namespace velmora_ui
