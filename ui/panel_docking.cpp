#include "ui/panel_docking.hpp"

#include "ui/app.hpp"

namespace velmora_ui::panel_docking {

std::optional<std::string> close_visible(VelmoraApp& app) {
    // Without a docking layout the only panel that closes is the flyout.
    app.ui.open_panel.reset();
    return std::nullopt;
}

}  // namespace velmora_ui::panel_docking
