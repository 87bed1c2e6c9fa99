// The object, file and utility dialogs as the framework meets them: their
// bodies (Place PDF, Object Layer Options, Color Settings, Import Options,
// Frame Fitting Options, Generate QR Code, the small single-field dialogs,
// Rectangle, Unsaved Changes, Update Link, alerts, Menu Customization and
// the Colour Picker), what OK does in those that set up page objects, and
// the helpers their bodies share.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Draws the body of one of these dialogs; false for any other kind.
bool object_dialog_body(DialogsApp& app, Dialog& dialog);

// OK of the dialogs that create or set up page objects (Rectangle, Frame
// Fitting Options, Polygon Settings, Object Layer Options, Generate QR Code,
// Colour Picker), already taken out of the open-dialog slot; nothing for any
// other kind. Each runs its one command and closes whatever the outcome.
[[nodiscard]] std::optional<std::expected<base::json::Value, std::string>> confirm_object_dialog(DialogsApp& app,
                                                                                                Dialog& dialog);

// A combo box under `id`, `width` points wide, showing `shown` while closed;
// its list offers `labels`, an entry drawn selected where `selected` says.
// It is a stop of the dialog's Tab order under `id` (Up and Down step it while it
// holds the focus). The index of the entry clicked, or stepped to, this frame.
std::optional<std::size_t> choice_combo(Dialog& dialog, std::string_view id, std::string_view shown,
                                        std::span<const std::string> labels,
                                        const std::function<bool(std::size_t)>& selected, float width);

// A label in the proportional (or the semibold) interface font at `size` points.
void sized_label(std::string_view text, float size, bool semibold = false);

// A count as the confirmations convert numbers: truncated toward zero,
// negative and not-a-number give 0, too large saturates.
[[nodiscard]] std::uint64_t confirm_count(double value);

}  // namespace velmora_ui::dialogs
