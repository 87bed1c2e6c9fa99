/*
 * Passes the renderer's story requests on to a composition cache that is either shared or
 * borrowed. Both lookups go through one raw pointer and answer null when it is null.
 */
#include "render/cache_compositions.hpp"

#include <utility>

#include "compose/view/cache.hpp"

namespace velmora_render {

// cache_ is taken from kept_, as the argument is already moved from; this needs kept_ declared
// before cache_.
CacheCompositions::CacheCompositions(std::shared_ptr<velmora_compose::cache::Cache> cache)
    : kept_(std::move(cache)), cache_(kept_.get()) {}

// kept_ stays null, so nothing here prolongs the cache's life.
CacheCompositions::CacheCompositions(velmora_compose::cache::Cache& cache) : cache_(&cache) {}

std::shared_ptr<const ComposedStory> CacheCompositions::get(const velmora_doc::Document& document,
                                                            velmora_doc::ids::StoryId story,
                                                            std::optional<std::uint64_t> page) {
    if (cache_ == nullptr) return nullptr;
    return cache_->get(document, story, page);
}

std::shared_ptr<const ComposedStory> CacheCompositions::composed_for(const velmora_doc::Document& document,
                                                                     velmora_doc::ids::StoryId story) {
    if (cache_ == nullptr) return nullptr;
    return cache_->composed_for(document, story);
}

std::vector<velmora_doc::ids::ItemId> CacheCompositions::changed_frames(const ComposedStory& a,
                                                                        const ComposedStory& b) {
    return velmora_compose::cache::Cache::changed_frames(a, b);
}

}  // namespace velmora_render
