// The dock until the application's own panel docking lands: a stored, valid
// docking layout ("docking" of the UI state) drawn by the docking surface in a
// side panel at the right edge, with bodies that only name their panel. The
// surface's actions are applied to the layout and stored back. Without such a
// layout the empty dock strip is drawn as before.
#pragma once

#include <optional>
#include <string>

#include "tovel-libs/ui/docking/model.hpp"
#include "ui/region.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::dock_stand_in {

// Width of the dock while it draws a docking layout, in points.
inline constexpr float kWidth = 310.0F;
// The surface's identifier.
inline constexpr const char* kSurfaceId = "velmora-panel-docking";

// The stored layout when it reads and is valid.
[[nodiscard]] std::optional<tovel_ui::docking::model::Zavedu> stored_layout(const VelmoraApp& app);
// A panel's tab title: its catalogue label in the interface language, else its id.
[[nodiscard]] std::string title(const VelmoraApp& app, const std::string& panel);

void show(VelmoraApp& app, UiRegion& region);

}  // namespace velmora_ui::dock_stand_in
