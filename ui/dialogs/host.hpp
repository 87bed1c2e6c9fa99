// The modal host: the open dialog drawn once per frame as a movable modal
// window (title, body, buttons), and what its buttons and keys do.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/dialogs/dialog.hpp"

struct ImGuiContext;

namespace velmora_ui::dialogs {

class DialogsApp;

// The modal's name in the toolkit, and the prefix of its body's scroll area.
inline constexpr const char* kDialogArea = "dialog";

// What a frame of the host did: OK or Cancel, with the dialog as it was
// handed to the confirmation or the cancellation.
enum class HostAction : std::uint8_t { none, ok, cancel };
struct HostFrame {
    HostAction action = HostAction::none;
    std::optional<Dialog> acted_on;
};

// Draws the open dialog, if any, and carries out the frame's OK or Cancel.
HostFrame show(DialogsApp& app, ImGuiContext* context);

}  // namespace velmora_ui::dialogs
