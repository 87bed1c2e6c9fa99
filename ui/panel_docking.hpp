// Panels as the control port and the menus reach them.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "tovel-libs/ui/docking/model.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::panel_docking {

// Closes the panel that is showing (the flyout beside the icon column);
// the error text of the docking action that failed, else nothing.
std::optional<std::string> close_visible(VelmoraApp& app);

// The docking actions: the outcome of a key the docking model claims (its
// own keys always; "window.panel" and "app.tablePanel" while a docking
// layout is kept), nothing for any other key.
std::optional<std::expected<base::json::Value, std::string>> command(VelmoraApp& app, std::string_view key,
                                                                     const base::json::Value& params);

// The common context-menu entries of a panel tab, each run through the application's door.
void panel_menu(VelmoraApp& app, std::string_view panel);

// The places of floating panels for the older UI state keys: the floating
// windows in layout order, each panel in window order with its window's top-left corner.
[[nodiscard]] std::vector<std::pair<std::string, std::array<float, 2>>> sync_legacy(
    const tovel_ui::docking::model::Zavedu& layout);

}  // namespace velmora_ui::panel_docking
