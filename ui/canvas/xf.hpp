// The view transform: canvas points (64-bit, document points) to window
// points (32-bit) through a view and the canvas area, and back.
#pragma once

#include <cstdint>

#include "ui/view.hpp"

namespace velmora_ui {
struct WindowRect;
}

namespace velmora_ui::canvas {

struct ScreenPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct Xf {
    CanvasPoint origin;
    ScreenPoint top_left;
    double zoom = 1;
    ScreenPoint centre;
    std::uint8_t rotation = 0;

    // The transform of `view` over the canvas area `area`.
    static Xf of(const View& view, const WindowRect& area);

    [[nodiscard]] ScreenPoint to_screen(CanvasPoint p) const;
    [[nodiscard]] CanvasPoint to_canvas(ScreenPoint s) const;
};

}  // namespace velmora_ui::canvas
