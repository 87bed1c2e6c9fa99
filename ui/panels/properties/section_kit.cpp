/*
 * Gives the properties sections their language, unit, divider, popup handling and panel opening.
 * Nothing is kept here between calls: values are read from the app each time, and popup state
 * lives in ImGui. The popup helper depends on call order, since it takes its place from the item
 * submitted just before it. Opening a panel goes through a command, which is skipped when that
 * panel is already the open one.
 */
#include "ui/panels/properties/section_kit.hpp"

#include <imgui_internal.h>

#include <cfloat>

#include "engine/session.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::properties {

namespace detail {

std::string_view language(const PanelsApp& app) { return app.ui.language; }

velmora_geom::units::Unit doc_unit(const PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    return state != nullptr ? state->doc->settings->horizontal_units : velmora_geom::units::Unit::points;
}

void separator() {
    advance(8);
    widgets::rule();
}

bool toggled_popup(const char* id, bool clicked, float min_width) {
    const ImGuiID popup = ImGui::GetID(id);
    const ImVec2 under(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
    if (clicked) {
        if (ImGui::IsPopupOpen(popup, 0)) {
            ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
        } else {
            ImGui::OpenPopupEx(popup);
        }
    }
    // Leaves before the position and size are set, because ImGui would otherwise apply them to
    // whatever window begins next.
    if (!ImGui::IsPopupOpen(popup, 0)) return false;
    ImGui::SetNextWindowPos(under);
    ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0), ImVec2(FLT_MAX, FLT_MAX));
    return ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                          ImGuiWindowFlags_NoSavedSettings);
}

}  // namespace detail

void show_panel(PanelsApp& app, std::string_view panel) {
    if (app.ui.open_panel && *app.ui.open_panel == panel) return;
    (void)app.run("window.panel", base::json::Object{{"panel", std::string(panel)}});
}

void show_typography_panel(PanelsApp& app) { show_panel(app, "typography"); }

// Room of 300 gives 292; room of 50 gives the floor of 60.
float quick_width(float available) { return std::max(available - 8.0F, 60.0F); }

}  // namespace velmora_ui::panels::properties
