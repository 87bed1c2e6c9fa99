// The body of the open dialog, chosen by its kind alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// What the switch draws for a kind.
enum class BodyKind : std::uint8_t {
    // Nothing: a kind without a body.
    none,
    // The generic form of a "cmd:" dialog.
    command_form,
    // The kind's own body.
    own,
};

// The body of a kind, by exact comparison of the whole kind id.
[[nodiscard]] BodyKind body_of(std::string_view kind);
// Every kind with a body of its own.
[[nodiscard]] std::span<const std::string_view> own_body_kinds();

// Draws the body of `dialog` into the current layout region; `max_height` is
// what the host leaves for it, `ui_scale` the interface's scale factor.
void dialog_body(DialogsApp& app, Dialog& dialog, float max_height, float ui_scale);

// The string elements of an array field, in order; others are skipped.
[[nodiscard]] std::vector<std::string> field_strings(const Dialog& dialog, std::string_view key);

}  // namespace velmora_ui::dialogs
