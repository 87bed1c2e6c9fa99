// The Menu Customization dialog: every item of the application menus with a
// box that shows or hides it, filtered by a search text. A change takes
// effect at once; the dialog itself applies nothing at OK.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::dialogs {

// One listed menu item.
struct MenuRow {
    // "{path}/{label}": the key the hidden list holds.
    std::string key;
    // "{path} › {label}", each part translated.
    std::string caption;
    bool shown = true;
};

// The items listed for `query`, in menu order: all of them for an empty
// query, else those whose English path or label contains it, case ignored.
[[nodiscard]] std::vector<MenuRow> menu_rows(std::string_view language, std::string_view query,
                                             const std::vector<std::pair<std::string, std::string>>& items,
                                             const std::vector<std::string>& hidden);
// The parameters of "window.hideMenuItem" when the box of `key` is set to `shown`.
[[nodiscard]] base::json::Value menu_toggle_params(std::string_view key, bool shown);

void menus_dialog(VelmoraApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
