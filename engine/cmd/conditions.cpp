/*
 * Describes the conditional text commands in a constant table that specs() hands out as a span.
 * Conditions are addressed by name throughout.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::conditions {
namespace {

// condition.apply works on selected text and so asks for has_text, where the others ask for
// has_doc. condition.list is the one row without `record` and `undo`. In condition.options the new
// name goes in `to`, because `name` already says which condition is meant.
constexpr CommandSpec kConditionsSpecs[] = {
    {.name = "condition.list",
     .label = "Conditions",
     .params = "{} → [{name, color, visible}]",
     .enabled = &cmd::has_doc},
    {.name = "condition.new",
     .label = "New Condition…",
     .menu = menus::kMenuWindowTypeTablesConditionalText,
     .params = "{name, color?: [r, g, b], visible?} → {name}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "condition.options",
     .label = "Condition Options…",
     .params = "{name, to?: new name, color?: [r, g, b], visible?: bool}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "condition.delete",
     .label = "Delete Condition",
     .params = "{name} — the text it was applied to stays (shown)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "condition.apply",
     .label = "Apply Condition",
     .params = "{name, on?: bool (default true), only?: bool (remove the others)} — to the selected text; `name: null` with `only` removes all",
     .enabled = &cmd::has_text,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kConditionsSpecs; }

}  // namespace velmora_engine::cmd::conditions
