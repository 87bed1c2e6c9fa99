// The transient drawings of the current interaction: the power-zoom frame
// and the overlays the current tool returns (marquees, lines, smart guides,
// dimensions, labels, transform boxes, tags, hints, liquid-layout pins).
#pragma once

#include <optional>
#include <string_view>

#include "engine/tooling.hpp"
#include "ui/canvas/sketch.hpp"
#include "ui/region.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {

class CanvasApp;

inline constexpr Rgba kOverlayAccent{0, 200, 83, 255};
inline constexpr Rgba kOverlayLabelBack{63, 63, 63, 230};
inline constexpr Rgba kOverlayLabelText{255, 255, 255, 255};
inline constexpr Rgba kTransformBlue{79, 153, 255, 255};
inline constexpr Rgba kLiquidColour{178, 88, 18, 255};
inline constexpr Rgba kPowerZoomColour{230, 40, 40, 255};

// The area the view returns to when a power zoom ends, while one is under way.
void draw_power_zoom(Sketch& sketch, const PowerZoom& zoom, const std::optional<WindowRect>& canvas, const Xf& xf);

// One overlay; texts of tags and hints are translated into `language`.
void draw_overlay(Sketch& sketch, const Xf& xf, const velmora_engine::tooling::Overlay& overlay,
                  std::string_view language);

void draw_liquid_pins(Sketch& sketch, const Xf& xf, const velmora_engine::tooling::overlay::LiquidPins& pins);

// The power-zoom frame, then the current tool's overlays in list order.
void draw_tool_overlays(Sketch& sketch, const CanvasApp& app, const Xf& xf);

}  // namespace velmora_ui::canvas
