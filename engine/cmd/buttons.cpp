/*
 * Describes the commands for buttons and PDF form fields as one constant table, which specs()
 * hands out as a span. Rows that change objects are tied to a selection, while the two listings
 * need just an open document.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::buttons {
namespace {

// button.clear and form.clear carry the same label, so a command must be told apart by `name`; of
// the two, button.clear alone has a menu. The listings leave `record` and `undo` at their
// defaults, and the other four set both.
constexpr CommandSpec kButtonsSpecs[] = {
    {.name = "button.set",
     .label = "Convert to Button",
     .menu = menus::kMenuObjectInteractive,
     .params = "{ids?, action: page|firstPage|lastPage|nextPage|previousPage|url|none, page?, url?} — the selected objects act on release in interactive PDF",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "button.clear",
     .label = "Convert to Object",
     .menu = menus::kMenuObjectInteractive,
     .params = "{ids?}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "form.set",
     .label = "Convert to Form Field",
     .menu = menus::kMenuObjectInteractive,
     .params = "{ids?, kind: textField|checkBox|comboBox|listBox|signature, name?, value?, options?: [string], multiline?, required?, fontSize?} — interactive PDF form fields",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "form.clear",
     .label = "Convert to Object",
     .params = "{ids?} — no longer a form field",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "form.list",
     .label = "Form Fields",
     .params = "{} → [{id, kind, name, value, options}]",
     .enabled = &cmd::has_doc},
    {.name = "button.list",
     .label = "Buttons",
     .params = "{} → [{id, name, action}]",
     .enabled = &cmd::has_doc},
};

}  // namespace

std::span<const CommandSpec> specs() { return kButtonsSpecs; }

}  // namespace velmora_engine::cmd::buttons
