/*
 * Lists the commands that create, report, refresh and cut the link between a parent story and its
 * copy, each available once a document is open.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::linked {
namespace {

// story.links only reports, so it sets neither `record` nor `undo`; the three rows that change a
// story set both. Fields must stay in the declaration order of CommandSpec.
constexpr CommandSpec kLinkedSpecs[] = {
    {.name = "story.placeAndLink",
     .label = "Place and Link",
     .menu = menus::kMenuEdit,
     .params = "{story (parent), rect, spread?} — a new frame whose story copies the parent and stays linked → {id, story}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "story.links",
     .label = "Linked Stories",
     .params = "{} → [{story, parent, outOfDate}]",
     .enabled = &cmd::has_doc},
    {.name = "story.updateLink",
     .label = "Update Link",
     .params = "{story? (default: every out-of-date linked story)} — the child takes the parent's current content (its own edits are replaced)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "story.unlink",
     .label = "Unlink",
     .params = "{story}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// The span points into static storage and needs no copy.
std::span<const CommandSpec> specs() { return kLinkedSpecs; }

}  // namespace velmora_engine::cmd::linked
