/*
 * Publishes the hyperlink and bookmark commands as constant data for `specs()`. Each entry needs
 * an open document. The entries that change hyperlinks or bookmarks set both `record` and `undo`,
 * and the two lists set neither.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::interactive {
namespace {

// `hyperlink.goToSource` sets `record` without `undo`, as it moves the selection and leaves the
// content alone. Hyperlinks are addressed by `id` but bookmarks by `index`. Pages in these
// parameters count from 1, unlike the 0-based `page` of `button.set`.
constexpr CommandSpec kInteractiveSpecs[] = {
    {.name = "hyperlink.create",
     .label = "New Hyperlink…",
     .menu = menus::kMenuTypeHyperlinksCrossReferences,
     .params = "{url? | email? | page? (1-based), name?, ids?} — from the selected text, or the selected frames",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "hyperlink.delete",
     .label = "Delete Hyperlink",
     .params = "{id}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "hyperlink.list",
     .label = "Hyperlinks",
     .params = "{}",
     .enabled = &cmd::has_doc},
    {.name = "hyperlink.edit",
     .label = "Hyperlink Options…",
     .params = "{id, name?, url? | email? | page? (1-based)}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "hyperlink.goToSource",
     .label = "Go To Source",
     .params = "{id} — selects the hyperlink's text or frame",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "bookmark.rename",
     .label = "Rename Bookmark",
     .params = "{index, name}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "bookmark.add",
     .label = "New Bookmark",
     .params = "{name?, page? (1-based; default: current selection's page or 1)}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "bookmark.delete",
     .label = "Delete Bookmark",
     .params = "{index}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "bookmark.list",
     .label = "Bookmarks",
     .params = "{}",
     .enabled = &cmd::has_doc},
};

}  // namespace

// The span refers to the static table and copies nothing, so callers may keep it.
std::span<const CommandSpec> specs() { return kInteractiveSpecs; }

}  // namespace velmora_engine::cmd::interactive
