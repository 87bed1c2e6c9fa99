// What the renderer asks of story composition: the composed story that a
// text frame shows. The composer and its cache do not exist yet; until they
// do this is the renderer's side of their meeting, and text frames draw no
// text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "doc/item/ids.hpp"

namespace velmora_doc {
struct Document;
}

namespace velmora_render {

// A story as the composer laid it out; defined with the text drawing.
struct ComposedStory;

class Compositions {
public:
    virtual ~Compositions() = default;
    // The composition of a story for this document; `page` is given for a
    // text frame drawn as a parent item on that page (its page numbers
    // depend on it). Null when the story has none.
    [[nodiscard]] virtual std::shared_ptr<const ComposedStory> get(const velmora_doc::Document& document,
                                                                   velmora_doc::ids::StoryId story,
                                                                   std::optional<std::uint64_t> page) = 0;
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
