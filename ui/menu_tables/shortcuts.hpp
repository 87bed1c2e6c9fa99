// Keyboard shortcut texts ("Cmd+Alt+Shift+P", "Shift+F9", "/"): parsing,
// the display form with modifier glyphs, the recorded form, and the
// effective shortcut of each action key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-kit/input.hpp"

namespace velmora_ui {
struct UiState;
}

namespace velmora_ui::menus {

struct ParsedShortcut {
    Modifiers modifiers;  // "Cmd" sets `command`, "Ctrl" `ctrl`
    Key key = Key::A;
    friend bool operator==(const ParsedShortcut&, const ParsedShortcut&) = default;
};

// The shortcut a text names, or nothing when it names no key.
[[nodiscard]] std::optional<ParsedShortcut> parse_shortcut(std::string_view text);
// How shortcuts are shown: macOS's modifier glyphs, or the words of the other desktops, where the
// command key is Ctrl.
enum class ShortcutStyle { glyphs, words };
#ifdef __APPLE__
inline constexpr ShortcutStyle kPlatformShortcutStyle = ShortcutStyle::glyphs;
#else
inline constexpr ShortcutStyle kPlatformShortcutStyle = ShortcutStyle::words;
#endif
// The display form: modifier glyphs in the order ⌃⌥⇧⌘ then the key as written ("⌥⌘T"), or the
// modifiers' words in the order Shift, Ctrl, Alt ("Ctrl+Alt+T", "Shift+Ctrl+F11").
[[nodiscard]] std::string shortcut_text(std::string_view text, ShortcutStyle style = kPlatformShortcutStyle);
// The modifier a click is made with, as the platform names it ("⌥" or "Alt").
[[nodiscard]] std::string_view click_modifier_alt(ShortcutStyle style = kPlatformShortcutStyle);
// The text for a recorded key combination (Control is never written).
[[nodiscard]] std::string shortcut_string(const Modifiers& modifiers, Key key);
// The user's override of `key` (none when it is empty), else its default.
[[nodiscard]] std::optional<std::string> shortcut_of(const UiState& ui, std::string_view key);
// Every UI action, then every engine command, with its effective shortcut;
// those without one are left out.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> effective_shortcuts(const UiState& ui);

}  // namespace velmora_ui::menus
