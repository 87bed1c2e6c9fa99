#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::inspect {
namespace {

constexpr CommandSpec kInspectSpecs[] = {
    {.name = "document.inspect",
     .label = "Inspect Document",
     .params = "{} → pages, spreads, items, stories (with overset), styles, swatches, selection",
     .enabled = &cmd::has_doc},
    {.name = "app.links",
     .label = "Community & Project Links",
     .params = "{} → {discord, website, appPage, github, issues} (Ambrel Discord, website, Ambrel Zavedu page and repository)",
     .enabled = &cmd::always},
    {.name = "document.list",
     .label = "List Documents",
     .params = "{}",
     .enabled = &cmd::always},
    {.name = "tool.select",
     .label = "Select Tool",
     .params = "{tool: selection|directSelection|type|rectangleFrame|…}",
     .enabled = &cmd::always,
     .record = true},
    {.name = "tool.list",
     .label = "List Tools",
     .params = "{}",
     .enabled = &cmd::always},
    {.name = "document.history",
     .label = "History",
     .params = "{}",
     .enabled = &cmd::has_doc},
};

}  // namespace

std::span<const CommandSpec> specs() { return kInspectSpecs; }

}  // namespace velmora_engine::cmd::inspect
