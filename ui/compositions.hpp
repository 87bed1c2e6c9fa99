// The session's composition cache as the page renderer asks for composed
// stories: every renderer of the interface (page images, PNG export, the
// window's page image) draws text through it, so a story composed once is
// drawn everywhere without composing it again.
#pragma once

#include <memory>

#include "render/compositions.hpp"

namespace velmora_compose::cache {
class Cache;
}

namespace velmora_ui {

class CacheCompositions final : public velmora_render::Compositions {
public:
    explicit CacheCompositions(std::shared_ptr<velmora_compose::cache::Cache> cache);

    [[nodiscard]] std::shared_ptr<const velmora_render::ComposedStory> get(const velmora_doc::Document& document,
                                                                           velmora_doc::ids::StoryId story,
                                                                           std::optional<std::uint64_t> page) override;
    [[nodiscard]] std::shared_ptr<const velmora_render::ComposedStory> composed_for(
        const velmora_doc::Document& document, velmora_doc::ids::StoryId story) override;
    [[nodiscard]] std::vector<velmora_doc::ids::ItemId> changed_frames(
        const velmora_render::ComposedStory& a, const velmora_render::ComposedStory& b) override;

private:
    std::shared_ptr<velmora_compose::cache::Cache> cache_;
};

}  // namespace velmora_ui
