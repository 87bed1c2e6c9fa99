// What the renderer asks of story composition: the composed story that a
// text frame shows, and for the damage regions the compositions already at
// hand and which frames differ between two of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "doc/item/ids.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_compose {
struct ComposedStory;
}

namespace velmora_render {

// A story as the composer laid it out.
using ComposedStory = velmora_compose::ComposedStory;

class Compositions {
public:
    virtual ~Compositions() = default;
    // The composition of a story for this document; `page` is given for a
    // text frame drawn as a parent item on that page (its page numbers
    // depend on it). Null when the story has none.
    [[nodiscard]] virtual std::shared_ptr<const ComposedStory> get(const velmora_doc::Document& document,
                                                                   velmora_doc::ids::StoryId story,
                                                                   std::optional<std::uint64_t> page) = 0;
    // The composition already held for a story of this document; never
    // composes. Null when none is held.
    [[nodiscard]] virtual std::shared_ptr<const ComposedStory> composed_for(const velmora_doc::Document&,
                                                                            velmora_doc::ids::StoryId) {
        return nullptr;
    }
    // The frames whose composed text differs between two compositions of one
    // story: those of `b` that `a` lacks or shows differently, in `b`'s
    // order, then those of `a` that `b` lacks.
    [[nodiscard]] virtual std::vector<velmora_doc::ids::ItemId> changed_frames(const ComposedStory&,
                                                                               const ComposedStory&) {
        return {};
    }
};

// Composes nothing.
class NoCompositions final : public Compositions {
public:
    [[nodiscard]] std::shared_ptr<const ComposedStory> get(const velmora_doc::Document&, velmora_doc::ids::StoryId,
                                                           std::optional<std::uint64_t>) override {
        return nullptr;
    }
};

}  // namespace velmora_render
