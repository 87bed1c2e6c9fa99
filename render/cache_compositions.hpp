// The session's composition cache as the page renderer asks for composed
// stories: every renderer (the interface's page images and canvas, PNG,
// EPUB and flattened PDF output) draws text through it, so a story composed
// once is drawn everywhere without composing it again.
#pragma once

#include <memory>

#include "render/compositions.hpp"

namespace velmora_compose::cache {
class Cache;
}

namespace velmora_render {

class CacheCompositions final : public Compositions {
public:
    // Shares the cache (null: nothing is composed).
    explicit CacheCompositions(std::shared_ptr<velmora_compose::cache::Cache> cache);
    // Borrows a cache that outlives this object.
    explicit CacheCompositions(velmora_compose::cache::Cache& cache);

    [[nodiscard]] std::shared_ptr<const ComposedStory> get(const velmora_doc::Document& document,
                                                           velmora_doc::ids::StoryId story,
                                                           std::optional<std::uint64_t> page) override;
    [[nodiscard]] std::shared_ptr<const ComposedStory> composed_for(const velmora_doc::Document& document,
                                                                    velmora_doc::ids::StoryId story) override;
    [[nodiscard]] std::vector<velmora_doc::ids::ItemId> changed_frames(const ComposedStory& a,
                                                                       const ComposedStory& b) override;

private:
    std::shared_ptr<velmora_compose::cache::Cache> kept_;
    velmora_compose::cache::Cache* cache_;
};

}  // namespace velmora_render
