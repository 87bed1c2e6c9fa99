// Panels as the control port and the menus reach them.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"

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

}  // namespace velmora_ui::panel_docking
