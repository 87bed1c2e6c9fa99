/*
 * Declares the commands that move the selection through the stacking order, into and out of
 * containers and along a group, together with the shape conversion. The table is constant data,
 * and specs() returns a view of it for the registry to copy.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::select {
namespace {

// The stacking commands ask for a document, while the container, group and shape commands ask for
// a selection to start from. In the shortcuts, ] goes up and [ goes down, and adding Shift jumps
// to the end of the stack. object.convertShape is the one entry marked for undo, as it changes
// objects; the others are recorded but leave no undo step. Designated initialisers must follow the
// declaration order of the CommandSpec fields, so a new field has to be slotted in at its place.
constexpr CommandSpec kSelectSpecs[] = {
    {.shortcut = "Cmd+Alt+Shift+]",
     .name = "select.firstAbove",
     .label = "First Object Above",
     .menu = menus::kMenuObjectSelect,
     .params = "{} — the frontmost object on the spread (layers included)",
     .enabled = &cmd::has_doc,
     .record = true},
    {.shortcut = "Cmd+Alt+]",
     .name = "select.nextAbove",
     .label = "Next Object Above",
     .menu = menus::kMenuObjectSelect,
     .params = "{}",
     .enabled = &cmd::has_doc,
     .record = true},
    {.shortcut = "Cmd+Alt+[",
     .name = "select.nextBelow",
     .label = "Next Object Below",
     .menu = menus::kMenuObjectSelect,
     .params = "{}",
     .enabled = &cmd::has_doc,
     .record = true},
    {.shortcut = "Cmd+Alt+Shift+[",
     .name = "select.lastBelow",
     .label = "Last Object Below",
     .menu = menus::kMenuObjectSelect,
     .params = "{} — the backmost object on the spread",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "select.container",
     .label = "Container",
     .menu = menus::kMenuObjectSelect,
     .params = "{} — the group or frame holding the selection",
     .enabled = &cmd::has_selection,
     .record = true},
    {.name = "select.content",
     .label = "Content",
     .menu = menus::kMenuObjectSelect,
     .params = "{} — the graphic in a frame, or the first object in a group",
     .enabled = &cmd::has_selection,
     .record = true},
    {.name = "select.nextInGroup",
     .label = "Next Object in Group",
     .menu = menus::kMenuObjectSelect,
     .params = "{}",
     .enabled = &cmd::has_selection,
     .record = true},
    {.name = "select.previousInGroup",
     .label = "Previous Object in Group",
     .menu = menus::kMenuObjectSelect,
     .params = "{}",
     .enabled = &cmd::has_selection,
     .record = true},
    {.name = "object.convertShape",
     .label = "Convert Shape",
     .menu = menus::kMenuObjectConvertShape,
     .params = "{to: rectangle|roundedRectangle|beveledRectangle|inverseRoundedRectangle|ellipse|triangle|polygon|line|orthogonalLine|openPath|closedPath, ids?}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
};

}  // namespace

// The array has static storage, so the returned view stays valid after the call.
std::span<const CommandSpec> specs() { return kSelectSpecs; }

}  // namespace velmora_engine::cmd::select
