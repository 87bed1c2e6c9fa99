/*
 * Declares the commands that create, inspect, switch, rename and release multi-state objects, as
 * constant data that specs() exposes to the registry.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::states {
namespace {

// Each entry is gated on a selection, including those that accept an explicit `id`. states.list is
// the one plain query; states.show is marked for record and undo like the edits, so switching the
// visible state counts as a document change. In states.show the state is picked by index or by
// name, while states.rename needs the index because its name is the new one.
constexpr CommandSpec kStatesSpecs[] = {
    {.name = "states.create",
     .label = "Convert Selection to Multi-State Object",
     .menu = menus::kMenuWindowInteractiveObjectStates,
     .params = "{ids? (default: the selection; one group's objects or several objects become states)} → {id, states}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "states.list",
     .label = "Object States",
     .params = "{id?} → {states, active}",
     .enabled = &cmd::has_selection},
    {.name = "states.show",
     .label = "Show State",
     .params = "{id?, index? | name?}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "states.rename",
     .label = "State Options",
     .params = "{id?, index, name}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "states.release",
     .label = "Release State to Objects",
     .params = "{id?} — back to a plain group (every state shows)",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kStatesSpecs; }

}  // namespace velmora_engine::cmd::states
