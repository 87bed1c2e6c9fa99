// Rectangle (the size of a frame to create), Unsaved Changes, Update Link and
// alerts: dialogs of a question or a message and at most two fields.
#pragma once

#include <string>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// The body of one of these kinds; false for any other kind.
bool message_dialog_body(DialogsApp& app, Dialog& dialog);

// The parameters of "frame.create" at Rectangle's OK.
[[nodiscard]] base::json::Value frame_size_params(const Dialog& dialog);

}  // namespace velmora_ui::dialogs
