/*
 * Lists the two commands that define and delete named lists, which paragraphs then join by name.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::lists {
namespace {

// Both rows alter the document and therefore set `record` and `undo`.
constexpr CommandSpec kListsSpecs[] = {
    {.name = "list.define",
     .label = "Define Lists…",
     .menu = menus::kMenuTypeBulletedAndNumberedLists,
     .params = "{name, continueAcrossStories?: true, rename?} — paragraphs join it with type.para {listType: numbers, listName}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "list.delete",
     .label = "Delete List",
     .params = "{name}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// The view stays valid because the table is static.
std::span<const CommandSpec> specs() { return kListsSpecs; }

}  // namespace velmora_engine::cmd::lists
