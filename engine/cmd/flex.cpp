#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::flex {
namespace {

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

}  // namespace velmora_engine::cmd::flex
