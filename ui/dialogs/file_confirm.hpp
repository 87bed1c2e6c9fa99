// The application dialogs as the framework meets them: the bodies of
// Preferences, Keyboard Shortcuts, Print and Export PDF, and what OK does in
// the dialogs that change application settings or move documents in and out
// (Preferences, Color Settings, New Workspace, Keyboard Shortcuts, Print,
// Export PDF, Place PDF, Import Options, Update Link, Unsaved Changes).
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Draws the body of an application dialog; false for any other kind.
bool app_dialog_body(DialogsApp& app, Dialog& dialog, float max_height);

// OK of an application dialog already taken out of the open-dialog slot;
// nothing for any other kind. Each of these closes whatever the outcome.
[[nodiscard]] std::optional<std::expected<base::json::Value, std::string>> confirm_app_dialog(DialogsApp& app,
                                                                                             const Dialog& dialog);

}  // namespace velmora_ui::dialogs
