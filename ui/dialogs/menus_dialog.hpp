// The Menu Customization dialog: every item of the application menus with a
// box that shows or hides it, filtered by a search text. A change takes
// effect at once; the dialog itself applies nothing at OK.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// One menu item with what the search compares: its English path and label,
// lower-cased once.
struct MenuEntry {
    // "{path}/{label}": the key the hidden list holds.
    std::string key;
    std::string path;
    std::string label;
    std::string lowered_path;
    std::string lowered_label;
};

// One listed menu item as the body shows it.
struct MenuRow {
    std::string key;
    // "{path} › {label}", each part translated.
    std::string caption;
    bool shown = true;
};

// The entries of (menu path, label) pairs, in their order.
[[nodiscard]] std::vector<MenuEntry> menu_entries(const std::vector<std::pair<std::string, std::string>>& items);
// The positions of the entries listed for `query`, in menu order: all of them
// for an empty query, else those whose English path or label contains it,
// case ignored.
[[nodiscard]] std::vector<std::size_t> menu_matches(std::span<const MenuEntry> entries, std::string_view query);
// An entry as a row: its caption, and ticked unless `hidden` holds its key.
[[nodiscard]] MenuRow menu_row(std::string_view language, const MenuEntry& entry,
                               const std::vector<std::string>& hidden);
// The parameters of "window.hideMenuItem" when the box of `key` is set to `shown`.
[[nodiscard]] base::json::Value menu_toggle_params(std::string_view key, bool shown);

void menus_dialog(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
