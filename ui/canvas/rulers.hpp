// Rulers along the top and left of the canvas: unit-aware major and minor
// ticks with labels, zero at the top-left corner of the spread in view,
// pointer markers, and a menu on each ruler that changes its unit.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "geom/units.hpp"
#include "ui/canvas/sketch.hpp"
#include "ui/region.hpp"

namespace velmora_ui::canvas {

class CanvasApp;

inline constexpr float kRulerThickness = 15;

// A unit as the rulers show it.
struct RulerUnit {
    velmora_geom::units::Unit unit;
    std::string_view name;   // JSON name
    std::string_view label;  // menu label
    double points = 1;       // points per unit
    double base = 72;        // base step in points
    std::array<int, 3> candidates{};  // subdivisions, 0 ends the list
};
[[nodiscard]] const std::array<RulerUnit, 11>& ruler_units();
[[nodiscard]] const RulerUnit& ruler_unit(velmora_geom::units::Unit unit);

// The step between major ticks (points) and the subdivisions of a step at a zoom.
struct RulerScale {
    double step = 72;
    int subdivisions = 1;
    friend bool operator==(const RulerScale&, const RulerScale&) = default;
};
[[nodiscard]] RulerScale ruler_scale(velmora_geom::units::Unit unit, double zoom);

// A tick's label: the whole number when within 1e-6 of one, else one decimal.
[[nodiscard]] std::string ruler_label(double value);

// The colours of the rulers: band, ticks, labels, pointer markers.
struct RulerColours {
    Rgba band{46, 46, 46, 255};
    Rgba ticks{154, 154, 154, 255};
    Rgba labels{216, 216, 216, 255};
    Rgba markers{163, 163, 163, 255};
};

// The bands, scales and pointer markers. `area` starts at the rulers'
// outer corner; `canvas` is the canvas rectangle inside them.
void draw_rulers(Sketch& sketch, const CanvasApp& app, const WindowRect& area, const WindowRect& canvas,
                 std::optional<ScreenPoint> pointer, const RulerColours& colours = {});

// Which ruler band holds a point: "horizontalUnits" (top), "verticalUnits" (left) or none.
[[nodiscard]] std::optional<std::string_view> ruler_at(const WindowRect& area, const WindowRect& canvas, ScreenPoint p);

// The units menu body of one ruler: eleven buttons, the current unit ticked.
void ruler_units_menu(CanvasApp& app, std::string_view key, velmora_geom::units::Unit current);

}  // namespace velmora_ui::canvas
