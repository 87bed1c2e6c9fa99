/*
 * Declares the script command as constant data and hands it to the registry as a view.
 */
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::scripts {
namespace {

// Enabled through cmd::always, so running a script is not tied to an open document or a selection.
constexpr CommandSpec kScriptsSpecs[] = {
    {.name = "script.run",
     .label = "Run Script",
     .params = "{text} — command script lines (`command.id {json}`, JSON lines or a JSON array; `$N.path` refers to earlier results) → {results, steps}",
     .enabled = &cmd::always,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kScriptsSpecs; }

}  // namespace velmora_engine::cmd::scripts
