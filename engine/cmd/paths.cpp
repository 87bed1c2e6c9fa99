/*
 * Describes six path and shape commands as constant data and hands the table out through
 * `specs()`. The entries share one availability check, `cmd::has_selection`, and each is marked
 * for both recording and undo. They differ in how they are reached: three carry a shortcut, and
 * `path.split` names no menu.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::paths {
namespace {

// Designated initialisers have to follow the order in which `CommandSpec` declares its fields,
// which is why `.shortcut` stands before `.name` here. A field left out, such as the shortcut of
// `object.pathfinder`, takes its default, so a new entry need list only what differs, in that same
// order.
constexpr CommandSpec kPathsSpecs[] = {
    {.shortcut = "Cmd+8",
     .name = "object.makeCompoundPath",
     .label = "Make Compound Path",
     .menu = menus::kMenuObjectPaths,
     .params = "{ids?} — one path from the selected paths (the backmost object's look); paths inside others become holes → {id}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+Shift+8",
     .name = "object.releaseCompoundPath",
     .label = "Release Compound Path",
     .menu = menus::kMenuObjectPaths,
     .params = "{ids?} — each subpath becomes its own object → {ids}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+O",
     .name = "type.createOutlines",
     .label = "Create Outlines",
     .menu = menus::kMenuType,
     .params = "{ids?} — text frames become compound paths of their glyphs (one per line and text colour, grouped when several, so Ungroup separates the lines) → {ids}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "object.pathfinder",
     .label = "Pathfinder",
     .menu = menus::kMenuObjectPathfinder,
     .params = "{op: add|subtract|intersect|exclude|minusBack, ids?} — combine the selected shapes into one, which keeps the frontmost object's look and content (a placed graphic stays in it); Subtract keeps the backmost → {id}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "object.gradientFeather",
     .label = "Gradient Feather",
     .menu = menus::kMenuObjectEffects,
     .params = "{on?: true, radial?, angle?, start?: opacity 0–100 (100), end?: (0), from?: [x,y], to?: [x,y] (spread coords: the Gradient Feather tool's drag), ids?}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "path.split",
     .label = "Split Path",
     .params = "{id, at: [x,y] (spread coords; the nearest point on the path)} — Scissors: an open path becomes two, a closed one opens there → {ids}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
};

}  // namespace

// Returning a span is cheap and allocates nothing; the array behind it has static storage, so
// callers may keep the view.
std::span<const CommandSpec> specs() { return kPathsSpecs; }

}  // namespace velmora_engine::cmd::paths
