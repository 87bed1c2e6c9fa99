// The menu tree: the menus' entry strings parsed into items, and the label
// and default shortcut of an action key.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/value.hpp"

namespace velmora_ui::menus {

struct Item {
    struct Separator {};
    struct Submenu {
        std::string name;
        std::vector<Item> children;
    };
    struct Command {
        std::string label;
        std::string key;
        base::json::Value params;  // null when the entry gives none
        std::optional<std::string> shortcut;  // the default, never a user's override
    };
    std::variant<Separator, Submenu, Command> data;

    [[nodiscard]] const Command* command() const { return std::get_if<Command>(&data); }
    [[nodiscard]] const Submenu* submenu() const { return std::get_if<Submenu>(&data); }
    [[nodiscard]] bool separator() const { return std::holds_alternative<Separator>(data); }
};

// The item for an action key: a UI action's label and shortcut first, then
// the engine command's; an unknown key is labelled with itself.
[[nodiscard]] Item cmd_item(std::string_view key, base::json::Value params);
// Label and default shortcut of a UI action, or nothing when `key` is not one.
[[nodiscard]] std::optional<std::pair<std::string_view, std::optional<std::string_view>>> ui_label(std::string_view key);
// Parses a list of entry strings into items. Never fails: malformed entries degrade.
[[nodiscard]] std::vector<Item> parse_entries(std::span<const std::string_view> entries);
// The nine menus, each its name and parsed entries, in menu-bar order.
[[nodiscard]] std::vector<std::pair<std::string, std::vector<Item>>> menu_tree();
// Every command item of the menus as (menu path, untranslated label), in
// menu order; the path is the menu name and any submenu names joined by "/".
[[nodiscard]] std::vector<std::pair<std::string, std::string>> all_menu_items();
// The panels (identifier, label) the Panels submenu lists, in catalogue order.
[[nodiscard]] std::span<const std::pair<std::string_view, std::string_view>> panel_catalog();
// The built-in workspaces, in order.
[[nodiscard]] std::span<const std::string_view> builtin_workspaces();

}  // namespace velmora_ui::menus
