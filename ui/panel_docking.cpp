#include "ui/panel_docking.hpp"

#include <array>
#include <fmt/format.h>

#include "ui/app.hpp"

namespace velmora_ui::panel_docking {
namespace {

// The keys that always belong to the docking model.
constexpr std::array<std::string_view, 8> kDockingKeys{
    "window.panel.zavedu", "window.panel.move",     "window.panel.dock", "window.panel.float",
    "window.panel.close",  "window.panel.activate", "window.dockPanel",  "window.floatPanel",
};

}  // namespace

std::optional<std::string> close_visible(VelmoraApp& app) {
    // Without a docking layout the only panel that closes is the flyout.
    app.ui.open_panel.reset();
    return std::nullopt;
}

std::optional<std::expected<base::json::Value, std::string>> command(VelmoraApp& app, std::string_view key,
                                                                     const base::json::Value& /*params*/) {
    const bool own = std::ranges::find(kDockingKeys, key) != kDockingKeys.end();
    const bool with_layout = app.ui.docking.has_value() && (key == "window.panel" || key == "app.tablePanel");
    if (!own && !with_layout) return std::nullopt;
    // The docking model's own actions arrive with the docking layer.
    return std::unexpected(fmt::format("`{}` is not available yet", key));
}

}  // namespace velmora_ui::panel_docking
