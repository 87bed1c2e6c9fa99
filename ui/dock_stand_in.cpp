/*
 * Draws the stored docking layout as a side panel and writes the user's changes back. On each call
 * show reads app.ui.docking into a local layout, hands it to the docking surface, and applies the
 * actions the surface reports to that local layout. The stored JSON is replaced when at least one
 * action took effect. If no layout is stored, or it does not read or validate, control passes to
 * dock::show instead.
 */
#include "ui/dock_stand_in.hpp"

#include <imgui.h>

#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/json.hpp"
#include "tovel-libs/ui/docking/surface.hpp"
#include "ui/app.hpp"
#include "ui/chrome.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menus/menu_tree.hpp"

namespace velmora_ui::dock_stand_in {
namespace {

namespace surface = tovel_ui::docking::surface;

// Bodies that name their panel.
class NamingBodies : public surface::DockContent {
public:
    explicit NamingBodies(const VelmoraApp& app) : app_(app) {}
    void body(ImGuiContext*, const std::string& panel) override {
        ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + 8, ImGui::GetCursorPosY() + 8));
        ImGui::TextUnformatted(title(app_, panel).c_str());
    }

private:
    // Held by reference, so the object must not outlive the app; show keeps it on the stack for
    // one call.
    const VelmoraApp& app_;
};

}  // namespace

std::optional<tovel_ui::docking::model::Zavedu> stored_layout(const VelmoraApp& app) {
    if (!app.ui.docking) return std::nullopt;
    auto layout = base::json::read<tovel_ui::docking::model::Zavedu>(app.ui.docking->value);
    // A value can read correctly and still fail validate, and callers see both failures as no
    // layout at all.
    if (!layout || !layout->validate()) return std::nullopt;
    return std::move(*layout);
}

std::string title(const VelmoraApp& app, const std::string& panel) {
    for (const auto& [id, label] : menus::panel_catalog())
        if (id == panel) return std::string(i18n::tr(app.ui.language, label));
    // A panel missing from the catalogue shows its raw id, untranslated.
    return panel;
}

void show(VelmoraApp& app, UiRegion& region) {
    std::optional<tovel_ui::docking::model::Zavedu> layout = stored_layout(app);
    if (!layout) {
        dock::show(app, region);
        return;
    }
    // Taken only once the layout is known to be usable, because dock::show must receive the region
    // whole.
    const WindowRect strip = region.take_right(kWidth);
    ImGuiContext* context = ImGui::GetCurrentContext();
    surface::DockStyle style = surface::DockStyle::from_ui(context);
    const std::string_view language = app.ui.language;
    // Each label serves as its own lookup key, so the translation replaces the text it was found
    // by.
    for (std::string* text : {&style.float_label, &style.close_label, &style.move_label, &style.panels_label,
                              &style.resize_label, &style.resize_window_label})
        *text = std::string(i18n::tr(language, *text));
    NamingBodies bodies(app);
    const surface::DockArea area{kSurfaceId, {}, std::nullopt};

    ImGui::SetCursorScreenPos(ImVec2(strip.min_x, strip.min_y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("##dock-stand-in", ImVec2(strip.width(), strip.height()), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // ImGui takes the window padding when the child begins, so the zero padding is popped at once
    // and does not reach windows begun later.
    ImGui::PopStyleVar();
    const surface::DockOutput out = area.show_customized(
        context, *layout, style, [&](const std::string& panel) { return title(app, panel); },
        [](const std::string&) { return tovel_ui::docking::model::Permissions{}; },
        [](const std::string&) { return surface::PanelLimits{}; }, bodies);
    ImGui::EndChild();

    bool changed = false;
    for (const tovel_ui::docking::model::Action& action : out.actions)
        changed = layout->apply(action).has_value() || changed;
    if (!changed) return;
    if (auto written = base::json::to_value(*layout)) app.ui.docking->value = std::move(*written);
}

}  // namespace velmora_ui::dock_stand_in
