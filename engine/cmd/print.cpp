/*
 * Declares the printing commands as a constant table, which specs() exposes without copying it.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::print {
namespace {

// Listing printers is enabled without a document, while printing needs one. Designated
// initializers must follow the member order of CommandSpec, so shortcut has to stand before name.
constexpr CommandSpec kPrintSpecs[] = {
    {.name = "file.printers",
     .label = "Printers",
     .params = "{} → {printers: [names], default}",
     .enabled = &cmd::always},
    {.shortcut = "Cmd+P",
     .name = "file.print",
     .label = "Print…",
     .menu = menus::kMenuFile,
     .params = "{printer?, copies?: 1, pages?: \"1-3,5\", spreads?, marks?, bleed?, dryRun?: bool (export and preview submission without printing)} → {printer, copies, pages, command, bytes}",
     .enabled = &cmd::has_doc,
     .record = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kPrintSpecs; }

}  // namespace velmora_engine::cmd::print
