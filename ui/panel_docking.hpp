// Panels as the control port and the menus reach them.
#pragma once

#include <optional>
#include <string>

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::panel_docking {

// Closes the panel that is showing (the flyout beside the icon column);
// the error text of the docking action that failed, else nothing.
std::optional<std::string> close_visible(VelmoraApp& app);

}  // namespace velmora_ui::panel_docking
