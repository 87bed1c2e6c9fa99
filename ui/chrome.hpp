// The bars and panels around the canvas. Each takes its strip from the
// region it is given; until the full application bar, control bar, tool
// panel and dock are built, these draw their least form: a status bar that
// shows the status message, an empty tool panel and an empty dock.
#pragma once

#include <string_view>

#include "ui/region.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::chrome {

// Height of the status bar, in points.
inline constexpr float kStatusBarHeight = 24.0F;

void app_bar(VelmoraApp& app, UiRegion& region);
void control_bar(VelmoraApp& app, UiRegion& region);
// The status message, every frame, as it stands, and the page popup.
void status_bar(VelmoraApp& app, UiRegion& region);
// Shown in the central area while no document is open.
void start_screen(VelmoraApp& app, const WindowRect& area);
// The tabs of the open documents; they take a strip from the top of the area.
void doc_tabs(VelmoraApp& app, WindowRect& area);

}  // namespace velmora_ui::chrome

namespace velmora_ui::toolbar {

// Width of the tool panel, in points.
inline constexpr float kToolPanelWidth = 40.0F;

void show(VelmoraApp& app, UiRegion& region);

}  // namespace velmora_ui::toolbar

namespace velmora_ui::dock {

// Width of the older dock with its icon column, as a fresh profile shows them, in points.
inline constexpr float kDockWidth = 253.0F + 37.0F;

void show(VelmoraApp& app, UiRegion& region);
void flyout(VelmoraApp& app);
void floating(VelmoraApp& app);
// The context menu of a dock tab: for "pages" the Pages panel's own menu and
// a separator first, then the entries every panel has.
void tab_menu(VelmoraApp& app, std::string_view panel);

}  // namespace velmora_ui::dock
