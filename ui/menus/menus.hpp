// The menu layer: the static tables of UI actions and menus, the activation
// that every way of choosing an action shares, and the dispatcher of the UI
// actions (the actions the interface carries out itself).
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/value.hpp"

namespace velmora_ui {
class VelmoraApp;
}
namespace velmora_ui::dialogs {
struct Dialog;
}

namespace velmora_ui::menus {

// One UI action: its key, English label, default shortcut and parameter text.
struct UiAction {
    std::string_view key;
    std::string_view label;
    std::optional<std::string_view> shortcut;
    std::string_view params;
};

// The 135 UI actions, in table order.
[[nodiscard]] std::span<const UiAction> ui_actions();
// The row whose key is exactly `key`, or null.
[[nodiscard]] const UiAction* find_ui_action(std::string_view key);

// One menu of the menu bar: its title and its entry strings as stored
// ("ui:app.save", "cmd:file.close|Label|{json}", "-", ">Submenu", "<").
struct MenuDef {
    std::string_view name;
    std::span<const std::string_view> entries;
};

// The nine menus in menu-bar order.
[[nodiscard]] std::span<const MenuDef> menu_table();

using Outcome = std::expected<base::json::Value, std::string>;

// Carries out an action key with its parameters as choosing it in a menu
// would: with null parameters, a command that needs input opens its form
// instead. The outcome is not reported.
void activate(VelmoraApp& app, std::string_view key, const base::json::Value& params);

// Asks to close the document at `index` (default the active one): one with
// unsaved changes opens the Unsaved Changes dialog, any other is closed.
void close_document(VelmoraApp& app, std::optional<std::size_t> index);

// Runs a UI action; nothing when the key is not one (the caller then hands
// it to the engine).
std::optional<Outcome> run_ui(VelmoraApp& app, std::string_view key, const base::json::Value& params);

// The page as a PNG file: `page` (0-based, default the page in view), `scale`
// (default 2) and `path` (else the save picker is asked). Its outcome holds
// `path`, `width` and `height`, or null when no path was chosen.
Outcome export_png(VelmoraApp& app, const base::json::Value& params);

}  // namespace velmora_ui::menus
