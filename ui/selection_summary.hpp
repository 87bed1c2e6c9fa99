// What the bars, the panels and the dialogs read of the selection: a summary
// of the selected objects and the fill and stroke colours go to. Plain values,
// worked out by the panels (ui/panels/panels.hpp) and read by all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doc/item/stroke.hpp"
#include "geom/corners.hpp"
#include "geom/rect.hpp"

namespace velmora_ui::panels {

// A summary of the object selection of the active document: the bounds of the
// whole selection, and the kind and appearance of the first selected item.
struct SelInfo {
    std::string fill;
    std::string stroke;
    // The stroke type's kind ("solid", "dashed", "thinThin", ...).
    std::string stroke_type = "solid";
    double stroke_weight = 0;
    velmora_doc::item::StrokeAlign stroke_align = velmora_doc::item::StrokeAlign::Center;
    double opacity = 1;
    // The union of the selected items' bounds (grown by their strokes when the
    // dimensions include the stroke); x measured from the left edge of the
    // page under the union's horizontal centre, y as the spread gives it.
    velmora_geom::Rect bounds;
    std::size_t count = 0;
    // "<text frame>", "<image>", "<group>", "<rectangle>", "<ellipse>",
    // "<polygon>", "<line>" or "<path>".
    std::string_view kind;
    bool is_text = false;
    bool is_graphic = false;
    // The column count of a text frame.
    std::optional<std::uint32_t> columns;
    velmora_geom::corners::CornerShape corner_shape = velmora_geom::corners::CornerShape::none;
    double corner_size = 0;
    // "none", "boundingBox", "contour", "jumpObject" or "jumpToNextColumn".
    std::string_view wrap_mode = "none";
    std::array<double, 4> wrap_offsets{};
    bool wrap_invert = false;
    bool shadow = false;
    bool locked = false;
};

// The fill and stroke of the colour target, each a swatch name and a tint.
struct ColorTarget {
    std::string fill;
    float fill_tint = 1;
    std::string stroke;
    float stroke_tint = 1;
};

}  // namespace velmora_ui::panels
