// The modal host: the open dialog drawn once per frame as a movable modal
// window (title, body, buttons), and what its buttons and keys do.
#pragma once

struct ImGuiContext;

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::dialogs {

// The modal's name in the toolkit, and the prefix of its body's scroll area.
inline constexpr const char* kDialogArea = "dialog";

// Draws the open dialog, if any, and carries out the frame's OK or Cancel.
void show(VelmoraApp& app, ImGuiContext* context);

}  // namespace velmora_ui::dialogs
