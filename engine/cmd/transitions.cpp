/*
 * Declares one command that sets page transitions, logged and undoable, and one that lists them
 * and sets neither flag.
 */
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::transitions {
namespace {

// Designated initializers must keep CommandSpec's member order, so enabled stands before record
// and undo; swapping them does not compile.
constexpr CommandSpec kTransitionsSpecs[] = {
    {.name = "page.transition",
     .label = "Page Transition",
     .params = "{pages?: [1-based] | spread? | all?: bool, kind: blinds|box|comb|cover|dissolve|fade|push|split|uncover|wipe|zoomIn|zoomOut|none, duration?: seconds (1), horizontal?: bool} — for interactive PDF",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "page.transitions",
     .label = "Page Transitions",
     .params = "{} → [{spread, kind, duration, horizontal}]",
     .enabled = &cmd::has_doc},
};

}  // namespace

std::span<const CommandSpec> specs() { return kTransitionsSpecs; }

}  // namespace velmora_engine::cmd::transitions
