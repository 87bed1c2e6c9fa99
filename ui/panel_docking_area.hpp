// The docking area of the window: the stored docking layout drawn by the
// docking surface in a dock at the right edge, its floating windows, and the
// icon rail beside the dock for closed (and, while the dock is collapsed,
// docked) panels. Whatever the user does on the surface comes back as
// "window.panel.zavedu" commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tovel-libs/ui/docking/surface.hpp"
#include "ui/region.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::panel_docking {

// The surface's identifier.
inline constexpr const char* kSurfaceId = "velmora-panel-docking";
// Width of the dock: the default and its bounds, in points.
inline constexpr float kDockDefaultWidth = 310.0F;
inline constexpr float kDockMinWidth = 220.0F;
inline constexpr float kDockMaxWidth = 720.0F;
// Width of the icon rail and size of its icons, in points.
inline constexpr float kIconRailWidth = 38.0F;
inline constexpr float kIconRailIcon = 28.0F;

// What the docking surface shows for the application's panels.
class PanelContent final : public tovel_ui::docking::surface::DockContent {
public:
    explicit PanelContent(VelmoraApp& app) : app_(app) {}
    void body(ImGuiContext* ui, const std::string& panel) override;
    tovel_ui::docking::surface::WidgetText label(ImGuiContext* ui, const std::string& panel, std::string_view title,
                                                 float font, tovel_ui::Color32 color) override;
    tovel_ui::docking::surface::WidgetText action_label(ImGuiContext* ui, std::string_view text, float font,
                                                        tovel_ui::Color32 color) override;

private:
    VelmoraApp& app_;
};

// A panel's title: its catalogue label in the interface language, else the id translated.
[[nodiscard]] std::string title(const VelmoraApp& app, const std::string& panel);

// Draws the docking area when a valid layout is stored; false (and nothing
// drawn) otherwise, after dropping a stored layout that is not valid.
bool show(VelmoraApp& app, UiRegion& region);

// The panels the icon rail offers, in catalogue order: the closed ones, and
// the docked ones while the dock is collapsed.
[[nodiscard]] std::vector<std::string_view> rail_panels(const VelmoraApp& app);

// The icon rail at the right edge of the region.
void icon_rail(VelmoraApp& app, UiRegion& region);

}  // namespace velmora_ui::panel_docking

namespace velmora_ui::dock {

// Draws a panel's body by its id; an id that is no panel draws the Info panel.
void panel_body(VelmoraApp& app, std::string_view panel);

}  // namespace velmora_ui::dock
