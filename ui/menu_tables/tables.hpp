// The menu layer's static tables: the UI actions (the actions the interface
// carries out itself) and the menus of the menu bar with their entries.
#pragma once

#include <optional>
#include <span>
#include <string_view>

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

}  // namespace velmora_ui::menus
