// Moving the view of the active document and telling what is in view.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/json/fwd.hpp"
#include "base/json/held.hpp"
#include "tools/layout.hpp"
#include "ui/canvas/xf.hpp"

namespace velmora_ui::canvas {

class CanvasApp;

namespace layout = velmora_tools::layout;

// Fits "page", "spread" (any other text too), "selection" or "all" into the
// rectangle, 40 points free on each side.
void fit(CanvasApp& app, const WindowRect& area, std::string_view target);
// Fits the active view the first time the canvas shows it, then gives it the
// zoom asked for it before, if any.
void fit_new_view(CanvasApp& app, const WindowRect& area);
// The slot whose vertical middle lies nearest the view centre's y (the
// earlier one of equals); 0 for a layout without slots.
[[nodiscard]] std::size_t slot_in_view(const layout::CanvasZavedu& zavedu, const View& view, const WindowRect& area);
// Centres the active view on a page (absolute index), keeping the zoom.
void go_to_page(CanvasApp& app, std::size_t page);
// The absolute index of the page in view.
[[nodiscard]] std::optional<std::size_t> current_page(const CanvasApp& app);
// Zooms by `factor` about a window point, which keeps showing the same canvas point.
void zoom_at(CanvasApp& app, ScreenPoint point, double factor);
// Carries out a view request of a tool or command on the active view, its
// keys in this order: {"powerZoom": "start" | "move" | other, "at": [x, y]}
// (other texts end the power zoom), {"pan": [dx, dy]} in window points,
// {"zoomAt": [x, y], "factor": f} about a canvas point (f 2 when missing).
// A point member is used only as an array of at least two elements; an
// element that is not a number counts 0.
void apply_view_request(CanvasApp& app, const base::json::Value& request);
// The index of the slot in view of `zavedu` (the active document's layout);
// none without a view, a canvas or slots.
[[nodiscard]] std::optional<std::size_t> current_slot(const CanvasApp& app, const layout::CanvasZavedu& zavedu);
// The spread in view and the page within it under the view centre.
struct SpreadPage {
    layout::SpreadRef spread;
    std::size_t page = 0;
};
[[nodiscard]] std::optional<SpreadPage> current_spread_page(const CanvasApp& app);
// In Edit Parents mode only: the parent spread in view (its index) and its page there.
[[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> current_parent_page(const CanvasApp& app);
// Where a file dropped at `point` lands: the nearest spread and the point in
// its coordinates; the view centre's spread without a point or for a point
// outside the canvas (its edges are inside).
struct SpreadPoint {
    layout::SpreadRef spread;
    velmora_geom::Point at;
};
[[nodiscard]] std::optional<SpreadPoint> drop_point(const CanvasApp& app, std::optional<ScreenPoint> point);
// The middle of the active canvas: the spread there (its reference as
// commands take it) and the point in that spread's coordinates.
struct ViewCentre {
    base::json::Held spread;
    velmora_geom::Point at;
};
[[nodiscard]] std::optional<ViewCentre> view_centre(const CanvasApp& app);
// The same as a spread reference: the slot in view and the view centre in its spread's coordinates.
[[nodiscard]] std::optional<SpreadPoint> view_centre_point(const CanvasApp& app);
// The active view's zoom becomes `zoom` (within 0.05 to 40), about the canvas
// centre; for a view the canvas has not shown yet, once the canvas has fitted it.
void set_zoom(CanvasApp& app, double zoom);

}  // namespace velmora_ui::canvas
