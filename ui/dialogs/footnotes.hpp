// The Footnote Options dialog: its two pages and the parameters of
// "footnote.options" made from its fields.
#pragma once

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// The options to send; a measurement that does not read is left out, so the
// document keeps its value.
[[nodiscard]] base::json::Value footnote_options_params(const Dialog& dialog);

// Draws the body.
void footnote_options(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
