/*
 * Works out, for runs of top-level items, whether one blends and a single box around all they
 * draw, so that a run can be culled at once. chunk_facts merges the boxes of item_reach, and
 * ChunkFactsKeeper caches its results over two generations: facts known from the render before
 * move into the current one, the rest are computed. next_render has to run between renders, as it
 * shifts the facts together with the lists that keep their chunk addresses valid.
 */
#include "render/item_chunks.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace velmora_render {

using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Rect;

bool effects_on(const velmora_doc::item::Effects& fx) {
    return fx.drop_shadow.on || fx.inner_shadow.on || fx.outer_glow.on || fx.inner_glow.on || fx.bevel.on ||
           fx.satin.on || fx.gradient_feather.on || fx.directional_feather.on || fx.feather > 0.0;
}

Rect item_reach(const Item& item, const Affine& m, bool fx) {
    const Rect box = item.path.bounds().value_or(Rect{});
    double stroke = item.stroke->weight;
    if (item.stroke->start != velmora_doc::item::Arrowhead::None ||
        item.stroke->end != velmora_doc::item::Arrowhead::None) {
        // Arrowheads widen the reach with the weight, counted as at least 0.5: a weight of 0.2
        // gives 0.5 * 5.5 = 2.75, so the box is inflated by 4.75.
        stroke = std::max(stroke, 0.5) * 5.5;
    }
    const Rect r = m.transform_rect_bbox(box).inflate(stroke + 2.0);
    double margin = 0.0;
    if (std::holds_alternative<velmora_doc::item::TextFrame>(item.content)) {
        margin = 0.25 * std::max(r.width(), r.height()) + 36.0;
    }
    if (fx) {
        double outer = 0.0;
        const auto& shadow = item.effects->drop_shadow;
        // Shadow and glow overlap, so the larger reach counts, not the sum. A distance of -10 with
        // size 5 gives 10 + 8 + 1 = 19.
        if (shadow.on) outer = std::max(outer, std::abs(shadow.distance) + 1.6 * std::abs(shadow.size) + 1.0);
        if (item.effects->outer_glow.on) outer = std::max(outer, 1.6 * std::abs(item.effects->outer_glow.size) + 1.0);
        margin += outer;
    }
    return {r.x0 - margin, r.y0 - margin, r.x1 + margin, r.y1 + margin};
}

ChunkFacts chunk_facts(std::span<const base::Shared<Item>> items) {
    ChunkFacts facts;
    for (const base::Shared<Item>& shared : items) {
        const Item& top = *shared;
        // Comes before the skip below, so hidden items and items after an unbounded group still
        // count as blending.
        if (!facts.blends) {
            top.walk([&facts](const Item& item) {
                facts.blends = facts.blends || item.blend != velmora_color::blend::BlendMode::Normal;
            });
        }
        if (top.hidden || !facts.bounded) continue;
        if (top.group() != nullptr && !top.group()->items.empty() && top.shape == velmora_doc::item::Shape::Group) {
            facts.bounded = false;
            continue;
        }
        // The widest the renderer may draw it: with effects whatever the
        // quality, and through the very transform it draws a spread's item with.
        const Rect reach = item_reach(top, Affine::identity() * top.xf, effects_on(*top.effects));
        // A box with a side that is not a number is culled whatever the clip.
        if (std::isnan(reach.x0) || std::isnan(reach.y0) || std::isnan(reach.x1) || std::isnan(reach.y1)) continue;
        // The starting box is inverted (0 > -1); the first reach replaces it, since a union would
        // pull in the origin.
        if (facts.reach.x0 > facts.reach.x1) {
            facts.reach = reach;
        } else {
            facts.reach = {std::min(facts.reach.x0, reach.x0), std::min(facts.reach.y0, reach.y0),
                           std::max(facts.reach.x1, reach.x1), std::max(facts.reach.y1, reach.y1)};
        }
    }
    return facts;
}

const ChunkFacts& ChunkFactsKeeper::facts_of(const void* chunk, std::span<const base::Shared<Item>> items,
                                              bool& hold) {
    if (const auto found = now_.find(chunk); found != now_.end()) return found->second;
    hold = true;
    // hold is already set: facts carried over also need their list held for this render, or the
    // chunk's address could be reused once the older lists go.
    if (const auto found = before_.find(chunk); found != before_.end()) {
        return now_.emplace(chunk, found->second).first->second;
    }
    ++worked_out_;
    return now_.emplace(chunk, chunk_facts(items)).first->second;
}

bool ChunkFactsKeeper::any_blends(const velmora_doc::page::ItemList& list) {
    bool found = false;
    each(list, [&found](std::size_t, auto, const ChunkFacts& facts) { found = found || facts.blends; });
    return found;
}

void ChunkFactsKeeper::next_render() {
    before_ = std::move(now_);
    // A moved-from map has unspecified contents, so it is cleared before reuse.
    now_.clear();
    held_before_ = std::move(held_now_);
    held_now_.clear();
}

}  // namespace velmora_render
