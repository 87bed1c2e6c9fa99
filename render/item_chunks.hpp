// What drawing needs to know of a run of a spread's top-level items without
// looking at each of them: whether any blends, and how far their drawing may
// reach. A spread's item list is held in shared chunks (doc/document/page.hpp)
// that an edit copies only where it changes them; the facts of a chunk are
// worked out once and kept by the chunk's address for as long as a list the
// keeper holds shares it, so a frame after an edit among a hundred thousand
// items works out those of the one chunk the edit changed.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "doc/document/page.hpp"
#include "doc/item/item.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"

namespace velmora_render {

// Whether any of the item's own effects is on.
[[nodiscard]] bool effects_on(const velmora_doc::item::Effects& fx);

// The box an item (not a group) may draw in, in the coordinates `m` maps its
// parent's to: its outline's box through `m`, grown by what the stroke, text
// overhang and, with `fx`, outer effects may reach. The renderer culls by it.
[[nodiscard]] velmora_geom::Rect item_reach(const velmora_doc::item::Item& item, const velmora_geom::Affine& m,
                                            bool fx);

// Whether a box from item_reach may reach into `clip`.
[[nodiscard]] inline bool reaches(const velmora_geom::Rect& reach, const velmora_geom::Rect& clip) {
    return clip.x0 < reach.x1 && clip.y0 < reach.y1 && reach.x0 < clip.x1 && reach.y0 < clip.y1;
}

struct ChunkFacts {
    // Some item, at any depth of groups, has a blend mode other than Normal.
    bool blends = false;
    // Every item of the run that is drawn stays inside `reach` (spread
    // coordinates, effects counted); false when some item's reach is not
    // worked out ahead (a group, whose members are culled each on its own).
    bool bounded = true;
    // Empty (inverted) when no item of the run can draw.
    velmora_geom::Rect reach{0, 0, -1, -1};

    // Whether drawing the run into `clip` may draw anything: false only when
    // the renderer would cull every item of it.
    [[nodiscard]] bool may_reach(const velmora_geom::Rect& clip) const {
        return !bounded || (reach.x0 <= reach.x1 && reaches(reach, clip));
    }
    friend bool operator==(const ChunkFacts&, const ChunkFacts&) = default;
};

// The facts of a run of top-level items, from each item.
[[nodiscard]] ChunkFacts chunk_facts(std::span<const base::Shared<velmora_doc::item::Item>> items);

// The facts of the chunks of item lists, kept between renders by chunk. One
// thread uses a keeper at a time.
class ChunkFactsKeeper {
public:
    // Calls fn(first, items, facts) for each chunk of `list` in order: the
    // index of its first item, its items and their facts.
    template <class Fn>
    void each(const velmora_doc::page::ItemList& list, Fn&& fn) {
        bool hold = false;
        list.for_each_chunk([&](const void* chunk, std::size_t first,
                                std::span<const base::Shared<velmora_doc::item::Item>> items) {
            fn(first, items, facts_of(chunk, items, hold));
        });
        if (hold) held_now_.push_back(list);
    }
    // Whether any item of `list`, at any depth of groups, blends.
    [[nodiscard]] bool any_blends(const velmora_doc::page::ItemList& list);
    // Starts a render: what the render before the last one alone saw goes.
    void next_render();
    // How many chunks' facts were worked out rather than kept, since made.
    [[nodiscard]] std::size_t worked_out() const { return worked_out_; }

private:
    // The chunk's facts; `hold` is set when this render had not seen it, so
    // the list that holds it is to be held.
    const ChunkFacts& facts_of(const void* chunk, std::span<const base::Shared<velmora_doc::item::Item>> items,
                               bool& hold);
    std::unordered_map<const void*, ChunkFacts> now_, before_;
    // The lists whose chunks the facts are kept for: a chunk held here is
    // shared, so an edit copies it before it changes and its address stands
    // for the items it held when its facts were worked out.
    std::vector<velmora_doc::page::ItemList> held_now_, held_before_;
    std::size_t worked_out_ = 0;
};

}  // namespace velmora_render
