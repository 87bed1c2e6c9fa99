/*
 * Describes the menu commands for a page's editable copies of parent page items in one constant
 * table, which specs() hands out as a span.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::overrides {
namespace {

// Being enabled takes only an open document and no selection, because the page comes as a
// parameter, counted from 0. All entries are marked for recording and undo.
constexpr CommandSpec kOverridesSpecs[] = {
    {.shortcut = "Cmd+Alt+Shift+L",
     .name = "zavedu.overrideParentItems",
     .label = "Override All Parent Page Items",
     .menu = menus::kMenuZaveduPages,
     .params = "{page (0-based), ids?: parent items (default: all on the page's parent page)} → {ids} the page's editable copies",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "zavedu.removeOverrides",
     .label = "Remove All Local Overrides",
     .menu = menus::kMenuZaveduPages,
     .params = "{page (0-based)} — deletes the page's overridden copies; the parent items show again",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "zavedu.detachAll",
     .label = "Detach All Objects from Parent",
     .menu = menus::kMenuZaveduPages,
     .params = "{page (0-based)} — the page's overridden copies become ordinary items",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// The span refers to static storage, so callers may keep it.
std::span<const CommandSpec> specs() { return kOverridesSpecs; }

}  // namespace velmora_engine::cmd::overrides
