// What OK and Cancel do with the open dialog, and opening a dialog in place
// of the open one.
#pragma once

#include <expected>
#include <string>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// OK of the open dialog: its result, or an error text.
std::expected<base::json::Value, std::string> confirm(DialogsApp& app);
// Cancel of the open dialog: undoes a live preview, drops the find context of
// Find/Change and the pending PDF import.
void cancel(DialogsApp& app);
// Opens `dialog` in place of the open one, which gives way as on Cancel
// (its preview undone, the find context dropped) except that a pending PDF
// import stays for the dialog that places it.
void open(DialogsApp& app, Dialog dialog);

// The value the generic form sends for one dialog field; nothing for a blank text.
[[nodiscard]] std::optional<base::json::Value> form_parameter(const base::json::Value& field);

}  // namespace velmora_ui::dialogs
