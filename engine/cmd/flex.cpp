/*
 * Offers the commands for flex containers and keeps containers in step with the document.
 * `is_container` decides whether the container commands are available, `sync` lays containers out
 * again, and `drop_in_container` turns the place where an object was dropped into a place in its
 * container's order. That last one changes only the order of the children and lays nothing out
 * itself.
 */
#include <algorithm>
#include <cmath>
#include <compare>
#include <span>
#include <vector>

#include "doc/vars/flex_zavedu.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::flex {
namespace {

// Adding and converting accept any selection, while removing and setting options need a container
// in it. `flex.reorder` names its object by `id`, so an open document is enough.
constexpr CommandSpec kFlexSpecs[] = {
    {.name = "flex.add",
     .label = "Add to Flex Zavedu",
     .menu = menus::kMenuObjectFlexZavedu,
     .params = "{ids?} — the selected objects (top level, one spread) in a new Flex Zavedu container where they are; aligned objects get that direction, Auto size and Space Between, others a wrapping row of their width. One group or empty rectangle frame is converted instead (flex.convert) → {id}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "flex.convert",
     .label = "Convert to Flex Zavedu",
     .menu = menus::kMenuObjectFlexZavedu,
     .params = "{ids?} — a group (its objects) or a rectangle frame (with what is pasted into it) becomes a Flex Zavedu container → {id}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "flex.remove",
     .label = "Remove Flex Zavedu",
     .menu = menus::kMenuObjectFlexZavedu,
     .params = "{ids?} — the container goes; its objects stay where they are, grouped when there are several (a container with its own fill or stroke stays as a frame holding them) → {ids}",
     .enabled = &cmd::flex::is_container,
     .record = true,
     .undo = true},
    {.name = "flex.set",
     .label = "Flex Zavedu Options",
     .params = "{ids?, direction?: row|rowReverse|column|columnReverse, wrap?: bool, justify?: flexStart|center|flexEnd|spaceBetween|spaceAround|spaceEvenly, align?: start|center|end (across), cell?: 0..8 (the alignment grid, row by row from the top left: sets justification and alignment by direction), width?: auto|fixed|number, height?: auto|fixed|number, padding?: number|[top, left, bottom, right], gapH?, gapV?} → {changed}",
     .enabled = &cmd::flex::is_container,
     .record = true,
     .undo = true},
    {.name = "flex.reorder",
     .label = "Reorder in Flex Zavedu",
     .params = "{id (an object in a container), to?: index | by?: ±n} — its place in the container's order → {index}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kFlexSpecs; }

// One container among the selected items is enough, whatever else is selected. Ids that no longer
// resolve are passed over, and an object inside a container does not count as the container.
Availability is_container(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (state->selection.items.empty()) return std::unexpected("nothing selected");
    for (ItemId id : state->selection.items) {
        const auto* item = state->doc->item(id);
        if (item && item->flex) return {};
    }
    return std::unexpected("select a Flex Zavedu container");
}

void sync(Document& doc) {
    for (velmora_doc::SpreadList* list : {&doc.spreads, &doc.parents}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto& items = (*list)[i]->items;
            // Tested through read access first, so that only spreads holding a container are
            // opened for writing. Parent spreads are treated like ordinary ones.
            const bool needs_layout = std::any_of(items.begin(), items.end(), [](const auto& item) {
                return velmora_doc::flex::contains_flex(*item);
            });
            if (needs_layout) velmora_doc::flex::zavedu_all(list->mut(i).make_mut().items);
        }
    }
}

void drop_in_container(Document& doc, std::uint64_t id) {
    const auto loc = doc.find(id);
    // The path holds one index per level, from the spread's items down to the object. A single
    // index means a top-level object, which has no container.
    if (!loc || loc->path.size() < 2) return;
    // The direct parent: every step down to it must be a group.
    const velmora_doc::page::Spread* spread = doc.spread(loc->spread);
    const velmora_doc::item::Item* parent = nullptr;
    std::span<const base::Shared<velmora_doc::item::Item>> list(spread->items);
    // Stops one index short of the end: for the path {2, 0, 4}, `parent` ends as item 0 of the
    // group at 2, and 4 is the object's place in it.
    for (std::size_t k = 0; k + 1 < loc->path.size(); ++k) {
        if (loc->path[k] >= list.size()) return;
        parent = &*list[loc->path[k]];
        const auto* group = parent->group();
        if (!group) return;
        list = std::span(group->items.data(), group->items.size());
    }
    if (!parent || !parent->flex) return;
    // The walk above only reads, so an object outside a container returns before anything is
    // opened for writing. The writable parent is fetched by id, and its content is checked again
    // before use.
    velmora_doc::item::Item* holder = doc.item_mut(parent->id);
    auto* group = holder ? std::get_if<velmora_doc::item::Group>(&holder->content) : nullptr;
    const std::size_t at = loc->path.back();
    if (!holder || !holder->flex || !group || at >= group->items.size()) return;

    const auto direction = holder->flex->direction;
    auto& children = group->items;
    // Taken out before the search, or the object would be its own nearest neighbour at distance 0.
    // From here on, indexes count the remaining children.
    base::Shared<velmora_doc::item::Item> moved = children[at];
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
    const velmora_geom::Point c = moved->bounds().center();

    std::size_t index = 0;
    if (!children.empty()) {
        std::size_t nearest = 0;
        velmora_geom::Point n = children[0]->bounds().center();
        double best = std::hypot(n.x - c.x, n.y - c.y);
        for (std::size_t i = 1; i < children.size(); ++i) {
            const velmora_geom::Point centre = children[i]->bounds().center();
            const double distance = std::hypot(centre.x - c.x, centre.y - c.y);
            // Strictly less, so the earlier child wins a tie.
            if (std::strong_order(distance, best) < 0) {
                best = distance;
                nearest = i;
                n = centre;
            }
        }
        using velmora_doc::flex::FlexDirection;
        const bool horizontal = direction == FlexDirection::Row || direction == FlexDirection::RowReverse;
        const bool reverse = direction == FlexDirection::RowReverse || direction == FlexDirection::ColumnReverse;
        const double cm = horizontal ? c.x : c.y;
        const double nm = horizontal ? n.x : n.y;
        // The nearest child is chosen by distance in both directions, which finds the right line
        // in a wrapping container; the main axis then decides the side. In a row with centres 10,
        // 50 and 90, a drop at 60 is nearest to 50 and goes after it, at index 2. In a reversed
        // row with centres 90, 50 and 10, the same drop goes before 50, at index 1.
        const bool before = reverse ? nm <= cm : cm < nm;
        index = before ? nearest : nearest + 1;
    }
    index = std::min(index, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), std::move(moved));
}

}  // namespace velmora_engine::cmd::flex
