// The canvas of a pane, drawn every frame: its frame (canvas rectangle, input
// routing, scrollbars), the pasteboard, the spreads' shadows, the rendered
// texture, the spreads' outlines, bleed boxes and parent-page overlays.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>

#include "engine/document.hpp"
#include "geom/rect.hpp"
#include "ui/region.hpp"
#include "ui/state.hpp"

namespace velmora_ui {
class Frame;
}  // namespace velmora_ui

namespace velmora_ui::canvas {

class CanvasApp;

struct CanvasCache;

// The rectangles of the canvas frame within the available rectangle.
struct CanvasFrame {
    WindowRect physical;  // the document is clipped to it
    WindowRect logical;   // the view transform maps into it (turned for odd quarter turns)
    bool gutter = false;  // scrollbars along the right and bottom
    bool rulers = false;  // ruler band along the top and left
};
inline constexpr float kScrollbarWidth = 10;
inline constexpr float kRulerBand = 15;
inline constexpr float kThumbLeast = 18;

[[nodiscard]] CanvasFrame canvas_frame(const WindowRect& available, ScreenMode mode, bool has_document,
                                       std::uint8_t rotation, bool rulers_on);

// One scrollbar: the thumb along the track, and the view movement of one
// point of thumb movement (0: the thumb fills the track and does not move).
struct ScrollAxis {
    double visible = 0;
    double thumb_start = 0;
    double thumb_length = 0;
    double ratio = 0;
};
// Along one axis: the canvas's span and the content's span on the screen.
[[nodiscard]] ScrollAxis scroll_axis(double canvas_start, double canvas_end, double content_start,
                                     double content_end);

// The spread's bleed box in its coordinates; none without pages or bleed.
[[nodiscard]] std::optional<velmora_geom::Rect> bleed_box(const velmora_engine::Document& doc,
                                                          const velmora_doc::page::Spread& spread);
// The parent-page overlay of a document page in its spread's coordinates;
// none when the page asks for none or its parent is missing or empty.
[[nodiscard]] std::optional<velmora_geom::Rect> parent_overlay(const velmora_engine::Document& doc,
                                                               const velmora_doc::page::Page& page);

// A premultiplied colour as the window's painter takes it (straight alpha).
[[nodiscard]] std::uint32_t straight_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// Draws the texture of `cache`, just drawn blended in the quadrilateral `corners` (window points, clockwise
// from the top left), once more without blending over its opaque tiles, each part clipped to where only
// opaque texels are sampled; nothing when `frame` draws nothing so, or the quadrilateral is not upright.
void show_opaque_parts(const CanvasCache& cache, Frame& frame, ImDrawList& draw, const std::array<ImVec2, 4>& corners);

// The whole canvas of the active pane in `available`.
void show(CanvasApp& app, Frame& frame, const WindowRect& available);

}  // namespace velmora_ui::canvas
