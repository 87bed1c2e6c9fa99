// The pointer over the canvas: which cursor it shows, the badge beside the
// pointer for loading and threading text, and where the task bar follows the
// selection.
#pragma once

#include <functional>
#include <optional>

#include "engine/tooling.hpp"
#include "ui/canvas/sketch.hpp"
#include "ui/region.hpp"
#include "ui/state.hpp"

namespace velmora_ui::canvas {

class CanvasApp;

// What decides the cursor besides the tool.
struct PointerState {
    bool wants_text = false;  // the tool takes typed text now
    bool down = false;        // a press that began on the canvas is held
    bool grab = false;        // an Alt pan is under way or the middle button is held
    bool space = false;
    bool alt = false;
};

// The cursor kind: the hand while panning (grabbing) or about to pan, else
// the tool's own (asked only then).
[[nodiscard]] velmora_engine::tooling::Cursor canvas_cursor_kind(
    const PointerState& state, const std::function<velmora_engine::tooling::Cursor()>& tool_cursor);

// The badge beside the pointer for the loaded-text, thread and unthread cursors.
void draw_cursor_badge(Sketch& sketch, velmora_engine::tooling::Cursor kind, ScreenPoint p);

// A canvas point for the current tool, kept within the pasteboard of the
// active document's spreads (the area the canvas scrolls over): a drag past
// its edge moves or sizes as far as the edge, never to a place no document
// can hold. The view tools (hand, zoom) get the point as it is.
[[nodiscard]] velmora_engine::tooling::Point on_pasteboard(const CanvasApp& app, velmora_engine::tooling::Point p);

// The anchor the task bar is placed by this frame: none in preview and
// presentation or when the anchor lies wholly outside the canvas.
[[nodiscard]] std::optional<ScreenBox> task_bar_anchor(const std::optional<ScreenBox>& anchor,
                                                       const WindowRect& canvas, ScreenMode mode);

}  // namespace velmora_ui::canvas
