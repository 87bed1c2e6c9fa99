#include "ui/panel_docking.hpp"

#include <imgui.h>

#include "ui/app.hpp"
#include "ui/i18n/i18n.hpp"

namespace velmora_ui::panel_docking {

std::optional<std::string> close_visible(VelmoraApp& app) {
    // Without a docking layout the only panel that closes is the flyout.
    app.ui.open_panel.reset();
    return std::nullopt;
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
