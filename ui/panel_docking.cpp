#include "ui/panel_docking.hpp"

#include <imgui.h>

#include <array>
#include <fmt/format.h>

#include "ui/app.hpp"
#include "ui/i18n/i18n.hpp"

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

void panel_menu(VelmoraApp& app, std::string_view panel) {
    using base::json::Object;
    const std::string float_label(i18n::tr(app.ui.language, "Float Panel"));
    if (ImGui::MenuItem(float_label.c_str())) (void)app.run("window.panel.float", Object{{"panel", std::string(panel)}});
    const std::string close_label(i18n::tr(app.ui.language, "Close Panel"));
    if (ImGui::MenuItem(close_label.c_str())) (void)app.run("window.panel.close", Object{{"panel", std::string(panel)}});
}

std::vector<std::pair<std::string, std::array<float, 2>>> sync_legacy(const tovel_ui::docking::model::Zavedu& layout) {
    std::vector<std::pair<std::string, std::array<float, 2>>> pairs;
    for (const tovel_ui::docking::model::Floating& window : layout.floating)
        for (const std::string& panel : window.panels) pairs.emplace_back(panel, std::array{window.rect[0], window.rect[1]});
    return pairs;
}

}  // namespace velmora_ui::panel_docking
