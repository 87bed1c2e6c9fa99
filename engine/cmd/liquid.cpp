/*
 * Lists the commands that set how pages and objects adapt to a new page size, and the one that
 * builds an alternate from copied pages by those rules.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::liquid {
namespace {

// Every row changes the document, so all set `record` and `undo`. liquid.object is the only one
// enabled by a selection; the others name pages, a guide or a size and need just a document.
constexpr CommandSpec kLiquidSpecs[] = {
    {.name = "liquid.pageRule",
     .label = "Liquid Page Rule",
     .menu = menus::kMenuZaveduLiquidZavedu,
     .params = "{rule: off|scale|reCenter|guideBased|objectBased|controlledByParent (the parent page's rule), pages?: [1-based] (default: all)}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "liquid.object",
     .label = "Object Liquid Settings",
     .params = "{ids?, resizeWidth?, resizeHeight?, pinTop?, pinBottom?, pinLeft?, pinRight?} — for object-based pages",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "guide.liquid",
     .label = "Convert to Liquid Guide",
     .params = "{spread?, page, index, on?: bool (default true)}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "zavedu.createAlternate",
     .label = "Create Alternate Zavedu…",
     .menu = menus::kMenuZavedu,
     .params = "{name, width, height, rule?: page rule for the copies (default: keep each page's)} — every page copied after the last at the new size (a new section marked `name`), objects following the liquid rules",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// Static storage backs the span, so it can be kept.
std::span<const CommandSpec> specs() { return kLiquidSpecs; }

}  // namespace velmora_engine::cmd::liquid
