// The older panel arrangement, shown while no docking layout is stored: a dock
// column with three fixed tabs (Properties, Pages, Layers), an icon column
// for the other panels, a flyout that shows one of them beside the column,
// and loose floating panel windows. `dock::show`, `flyout`, `floating` and
// `tab_menu` are declared with the window chrome.
#pragma once

#include <optional>
#include <string_view>

#include "ui/chrome.hpp"
#include "ui/panel_docking.hpp"

namespace velmora_ui::dock {

// Widths of the older dock and of its icon column (plain and grouped), in points.
inline constexpr float kOlderDockWidth = 253.0F;
inline constexpr float kIconColumnWidth = 37.0F;
inline constexpr float kIconGroupsWidth = 150.0F;
// Width of the flyout and its distance from the icon column's left edge.
inline constexpr float kFlyoutWidth = 256.0F;
inline constexpr float kFlyoutOffset = 262.0F;
// Distance the flyout's header must be dragged before the panel tears off.
inline constexpr float kTearOffDistance = 24.0F;

// A side panel at the region's end edge (the right one, the left one in a
// mirrored interface) that the user widens or narrows by dragging its inner
// edge (a grip 4 points wide inside the panel). Its width
// lives beside the interface context under `id`: `fallback` at first, kept
// between `least` and `most`. No drag starts while `blocked` (a modal or a
// popup is open).
struct SideLimits {
    float fallback = 0;
    float least = 0;
    float most = 0;
};
// Reports to the probe record, under "dock", the strip the dock took of the region: the part of the area
// `before` that is not left `after`.
void record_dock(const WindowRect& before, const WindowRect& after);
WindowRect take_resizable_end(UiRegion& region, std::string_view id, const SideLimits& limits, bool blocked);
// The width the side panel `id` has now: its fallback until the user has
// resized it.
[[nodiscard]] float side_width(std::string_view id, const SideLimits& limits);
inline constexpr SideLimits kOlderDockLimits{kOlderDockWidth, 220.0F, 420.0F};

// A 11-high strip in the header colour with a glyph at its right end.
void dock_header(std::string_view glyph);

// The catalogue row of a panel id, matched exactly.
[[nodiscard]] std::optional<panel_docking::PanelRow> panel_entry(std::string_view panel);

// What a click on an icon of the column does: raise the panel's floating
// window, or open or close the flyout. `drag_area` is the column's rectangle.
void icon_clicked(VelmoraApp& app, const WindowRect& drag_area, std::string_view panel, bool clicked);

// Puts a floating panel back (removes its older window, or docks it back).
void dock_panel(VelmoraApp& app, std::string_view panel);

// Floats the panel at (x, y) through the panel commands.
void float_panel(VelmoraApp& app, std::string_view panel, float x, float y);

// The flyout's top-left corner for the window's content rectangle.
[[nodiscard]] std::pair<float, float> flyout_position(const VelmoraApp& app, const WindowRect& content);

}  // namespace velmora_ui::dock
