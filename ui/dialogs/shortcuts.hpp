// The Keyboard Shortcuts dialog: every menu command and UI action with its
// shortcut, searchable; a shortcut recorded by pressing it, cleared, or put
// back to its default, each applied at once.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/input.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/dialogs/preferences.hpp"

namespace velmora_ui {
class Frame;
}  // namespace velmora_ui
namespace velmora_ui::dialogs {

class DialogsApp;

// One entry of the list: the command name or action key, its English label
// and its menu path ("File › Export", empty for UI actions).
struct ShortcutRow {
    std::string key;
    std::string label;
    std::string menu_path;
};

// The entries matching `query` (any letter case, in the English label or the
// key; all for an empty query), sorted by label with ties in source order:
// the commands that have a menu path or a default shortcut, then every UI action.
[[nodiscard]] std::vector<ShortcutRow> shortcut_rows(const DialogsApp& app, std::string_view query);

// Draws the body of a "keyboardShortcuts" dialog.
void keyboard_shortcuts(DialogsApp& app, Dialog& dialog);

// While the dialog records a shortcut: the first key press among `events`
// ends the recording (Escape without a change, Backspace alone clears the
// shortcut, any other key becomes it, through "window.setShortcut") and the
// result goes into "message". The index of the press taken, if any.
std::optional<std::size_t> record_shortcut(Dialog& dialog, std::span<const InputEvent> events,
                                           const CommandRunner& run);

// Once a frame, before the dialog is drawn: hands the frame's key presses to
// a recording Keyboard Shortcuts dialog and takes the one it used out of the
// frame, so that Escape or Return do not also close the dialog.
void shortcut_keys(DialogsApp& app, Frame& frame);

}  // namespace velmora_ui::dialogs
