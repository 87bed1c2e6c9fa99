// The Find/Change dialog: the parameters of its text and object searches,
// the buttons of its body (which run at once and report in "status"), and
// its body.
#pragma once

#include <cstdint>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// "find", "change", "grep", "caseSensitive", "wholeWord", "scope" and, when
// the dialog has one, "story" as it stands.
[[nodiscard]] base::json::Value find_change_params(const Dialog& dialog);
// "fill" and "kind" when chosen; an empty object finds every item.
[[nodiscard]] base::json::Value find_object_params(const Dialog& dialog);

// The buttons of the body.
enum class FindButton : std::uint8_t { next, change_all, count, find_objects, change_objects };
// Runs a button's command and writes its outcome into "status".
void find_change_press(DialogsApp& app, Dialog& dialog, FindButton button);
// The search mode buttons: "Text", "GREP" and "Object".
enum class FindMode : std::uint8_t { text, grep, object };
void find_change_mode(DialogsApp& app, Dialog& dialog, FindMode mode);
// Sets a field of the search domain, dropping the remembered search when it changes.
void find_change_set(DialogsApp& app, Dialog& dialog, std::string_view key, base::json::Value value);

// Draws the body.
void find_change_dialog(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
