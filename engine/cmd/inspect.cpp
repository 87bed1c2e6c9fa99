/*
 * Publishes the commands that inspect documents, tools and project links, and runs the two tool
 * commands here. `select_tool` and `list_tools` both fetch their callbacks from
 * `tooling::tool_catalog()` and answer with an error when the one they need is empty. A chosen
 * tool is checked against the catalogue before it reaches the session.
 */
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

#include <fmt/format.h>

namespace velmora_engine::cmd::inspect {
namespace {

// The current tool: a catalogue id or "placeGun" ("selection" without one).
Result select_tool(Session& session, const base::json::Value& params) {
    const tooling::ToolCatalog catalog = tooling::tool_catalog();
    // The callback must be tested before it is called below; an empty one ends the command before
    // the parameters are looked at.
    if (!catalog.accepts) return std::unexpected(EngineError::doc("`tool.select` is not available yet"));
    std::string id = "selection";
    // Parameters that are no object, a missing `tool` and a null `tool` all leave the default; any
    // other non-string is an error.
    if (const base::json::Value* given = params.is_object() ? params.find("tool") : nullptr;
        given != nullptr && !given->is_null()) {
        if (!given->is_string()) return std::unexpected(bad("tool.select", "`tool` must be a tool id"));
        id = given->as_string();
    }
    // The default id goes through this check too.
    if (!catalog.accepts(id)) return std::unexpected(bad("tool.select", fmt::format("unknown tool `{}`", id)));
    session.set_tool(id);
    // Answers the id of the tool the session now holds, or the requested id if it holds none.
    return base::json::Value(base::json::Object{{"tool", session.tool ? session.tool->id() : id}});
}

// The catalogue's tool groups.
Result list_tools(Session&, const base::json::Value&) {
    const tooling::ToolCatalog catalog = tooling::tool_catalog();
    if (!catalog.groups) return std::unexpected(EngineError::doc("`tool.list` is not available yet"));
    return catalog.groups();
}

// `tool.select` is recorded but sets no `undo`: it changes the session's tool, not a document.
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
     .run = &select_tool,
     .record = true},
    {.name = "tool.list",
     .label = "List Tools",
     .params = "{}",
     .enabled = &cmd::always,
     .run = &list_tools},
    {.name = "document.history",
     .label = "History",
     .params = "{}",
     .enabled = &cmd::has_doc},
};

}  // namespace

std::span<const CommandSpec> specs() { return kInspectSpecs; }

}  // namespace velmora_engine::cmd::inspect
