// The pointer's shape as the interface asks for it in a frame: widgets and
// the canvas name a shape; the window sets the nearest one the system has,
// once per frame. Also the interface's zoom factor, which glyphs drawn at the
// pointer undo so that they keep their size on the screen.
#pragma once

#include <cstdint>
#include <optional>

struct ImGuiContext;

namespace velmora_ui::kit {

enum class CursorShape : std::uint8_t {
    Default,
    Text,
    Crosshair,
    Move,
    ResizeHorizontal,
    ResizeVertical,
    ResizeNwSe,
    ResizeNeSw,
    ResizeColumn,
    Grab,
    Grabbing,
    PointingHand,
    ZoomIn,
    ZoomOut,
    Copy,
    Alias,
    NoDrop,
    NotAllowed,
    // No system cursor: the interface draws its own at the pointer.
    Hidden,
};

// Asks for a shape in this frame (the last ask wins).
void request_cursor(ImGuiContext* context, CursorShape shape);
// The shape asked for since the last call, forgetting it.
[[nodiscard]] std::optional<CursorShape> take_cursor(ImGuiContext* context);

// The interface's zoom factor (1 unless set).
[[nodiscard]] float ui_zoom(ImGuiContext* context);
void set_ui_zoom(ImGuiContext* context, float zoom);

}  // namespace velmora_ui::kit
