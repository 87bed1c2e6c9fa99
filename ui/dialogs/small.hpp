// The single-purpose dialogs of a few fields: New Workspace, Go to Page,
// Ruby, Polygon Settings and Create Table.
#pragma once


#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// The body of one of these kinds; false for any other kind.
bool small_dialog_body(DialogsApp& app, Dialog& dialog);

// The parameters of "tool.polygonSettings" at OK.
[[nodiscard]] base::json::Value polygon_settings_params(const Dialog& dialog);

}  // namespace velmora_ui::dialogs
