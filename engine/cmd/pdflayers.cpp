/*
 * Describes two commands on the layers of placed PDFs and hands the table out through `specs()`.
 * The listing command leaves `record` and `undo` at their defaults, while the one that hides
 * layers sets both.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::pdflayers {
namespace {

constexpr CommandSpec kPdflayersSpecs[] = {
    {.name = "object.pdfLayers",
     .label = "Object Layers",
     .params = "{id?} → [{name, visible, default}] — the layers of the selected placed PDF",
     .enabled = &cmd::has_selection},
    {.name = "object.layerOptions",
     .label = "Object Layer Options…",
     .menu = menus::kMenuObject,
     .params = "{ids?, hidden: [layer name]} — layers of placed PDFs to hide ([] = the file's own settings)",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
};

}  // namespace

// Views static storage, so the result outlives the call.
std::span<const CommandSpec> specs() { return kPdflayersSpecs; }

}  // namespace velmora_engine::cmd::pdflayers
