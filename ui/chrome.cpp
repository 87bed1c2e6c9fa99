#include "ui/chrome.hpp"

#include <imgui.h>

#include "ui/app.hpp"
#include "ui/panel_docking.hpp"
#include "ui/panels/pages.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme.hpp"

namespace velmora_ui {

namespace chrome {

void control_bar(VelmoraApp&, UiRegion&) {}

}  // namespace chrome

namespace dock {

void show(VelmoraApp&, UiRegion& region) {
    const WindowRect strip = region.take_right(kDockWidth);
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(strip.min_x, strip.min_y), ImVec2(strip.max_x, strip.max_y),
                                              kit::to_imgui(theme::Tokens::get(ImGui::GetCurrentContext()).panel));
}

void flyout(VelmoraApp&) {}

void floating(VelmoraApp&) {}

void tab_menu(VelmoraApp& app, std::string_view panel) {
    if (panel == "pages") {
        panels::pages::panel_menu(app);
        ImGui::Separator();
    }
    panel_docking::panel_menu(app, panel);
}

}  // namespace dock

}  // namespace velmora_ui
