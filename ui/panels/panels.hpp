// What the panels and bars share about the selection: the text attributes at
// the text selection, a summary of the selected objects, and where colours go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "geom/corners.hpp"
#include "geom/rect.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::panels {

// The attributes at the text selection ("chars", "para", "paragraphStyle",
// "characterStyle", ...), asked of the session directly; nothing when no
// text is targeted or the query fails.
[[nodiscard]] std::optional<base::json::Value> text_attrs(VelmoraApp& app);

// A summary of the object selection of the active document.
struct SelInfo {
    std::size_t count = 0;
    // The first selected item.
    bool text_frame = false;
    std::uint32_t columns = 0;
    bool graphic_frame = false;
    std::string fill;
    float fill_tint = 1;
    std::string stroke;
    float stroke_tint = 1;
    double stroke_weight = 0;
    double opacity = 1;
    bool shadow = false;
    // The stroke type's kind ("solid", "dashed", "thinThin", ...).
    std::string stroke_type = "solid";
    // The union of the selected items' bounds; x measured from the left edge
    // of the page under the union's horizontal centre, y as the spread gives it.
    velmora_geom::Rect bounds;
    // "<text frame>", "<image>", "<group>", "<rectangle>", "<ellipse>",
    // "<polygon>", "<line>" or "<path>".
    std::string_view kind;
    bool is_text = false;
    bool is_graphic = false;
    velmora_geom::corners::CornerShape corner_shape = velmora_geom::corners::CornerShape::none;
    double corner_size = 0;
    bool locked = false;
};

// Nothing without an active document or a selected item.
[[nodiscard]] std::optional<SelInfo> sel_info(const VelmoraApp& app);

// Whether colours now go to text: a text selection or caret, or "formatting
// affects text" with a selected text frame.
[[nodiscard]] bool colors_affect_text(const VelmoraApp& app);

// The fill and stroke of the colour target, each a swatch name and a tint.
struct ColorTarget {
    std::string fill;
    float fill_tint = 1;
    std::string stroke;
    float stroke_tint = 1;
};
[[nodiscard]] std::optional<ColorTarget> color_target(VelmoraApp& app);

// The preflight error count of the active document, kept per document and
// revision so that asking every frame costs nothing; 0 without a document.
[[nodiscard]] std::uint64_t preflight_errors(VelmoraApp& app);

// Applies a swatch to the fill (or the stroke) of the colour target and
// remembers it for the colour shortcuts; the command's outcome.
std::expected<base::json::Value, std::string> apply_swatch(VelmoraApp& app, bool stroke, std::string_view name,
                                                           std::optional<float> tint);
// Keeps `name` as the colour or the gradient applied last.
void remember_swatch(VelmoraApp& app, std::string_view name);

}  // namespace velmora_ui::panels
