// Moving the view of the active document and telling what is in view.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/json/value.hpp"
#include "tools/layout.hpp"
#include "ui/canvas/xf.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::canvas {

namespace layout = velmora_tools::layout;

// Fits "page", "spread" (any other text too), "selection" or "all" into the
// rectangle, 40 points free on each side.
void fit(VelmoraApp& app, const WindowRect& area, std::string_view target);
// The slot whose vertical middle lies nearest the view centre's y (the
// earlier one of equals); 0 for a layout without slots.
[[nodiscard]] std::size_t slot_in_view(const layout::CanvasZavedu& zavedu, const View& view, const WindowRect& area);
// Centres the active view on a page (absolute index), keeping the zoom.
void go_to_page(VelmoraApp& app, std::size_t page);
// The absolute index of the page in view.
[[nodiscard]] std::optional<std::size_t> current_page(const VelmoraApp& app);
// Zooms by `factor` about a window point, which keeps showing the same canvas point.
void zoom_at(VelmoraApp& app, ScreenPoint point, double factor);
// Carries out a tool's view request on the active view: {"zoomAt": [x, y],
// "factor": f} zooms about a canvas point, {"pan": [dx, dy]} moves the view
// by window points. Anything else changes nothing.
void apply_view_request(VelmoraApp& app, const base::json::Value& request);
// The middle of the active canvas: the spread there (its reference as
// commands take it) and the point in that spread's coordinates.
struct ViewCentre {
    base::json::Value spread;
    velmora_geom::Point at;
};
[[nodiscard]] std::optional<ViewCentre> view_centre(const VelmoraApp& app);
// The active view's zoom becomes `zoom` (within 0.05 to 40), about the canvas centre.
void set_zoom(VelmoraApp& app, double zoom);

}  // namespace velmora_ui::canvas
