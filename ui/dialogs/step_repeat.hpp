// The Step and Repeat dialog: its body with the live preview, and the
// parameters of "edit.stepAndRepeat" made from its fields.
#pragma once

#include <expected>
#include <string>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Fills the missing counts with "1" and the missing offsets with 12 points in
// the document's ruler units (picas without a document).
void seed_step_and_repeat(const DialogsApp& app, Dialog& dialog);

// Draws the body of a "cmd:edit.stepAndRepeat" dialog and keeps its live preview.
void step_and_repeat_dialog(DialogsApp& app, Dialog& dialog);

// {"count", "dx", "dy"}, or {"rows", "columns", "dx", "dy"} for a grid; or
// the error of the first field that does not read.
[[nodiscard]] std::expected<base::json::Value, std::string> step_and_repeat_params(const DialogsApp& app,
                                                                                  const Dialog& dialog);

}  // namespace velmora_ui::dialogs
