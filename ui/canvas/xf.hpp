// The view transform: canvas points (64-bit, document points) to window
// points (32-bit) through a view and the canvas area, and back.
#pragma once

#include <cstdint>

#include "geom/affine.hpp"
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
    // A screen movement with the view's rotation undone: divided by the zoom
    // it is a canvas movement.
    [[nodiscard]] ScreenPoint unrotate_delta(ScreenPoint d) const;
    // Canvas points to the pixels of an offscreen image whose top-left
    // corner sits at the screen point `offset`, `scale` pixels per screen
    // point; all in 64-bit.
    [[nodiscard]] velmora_geom::Affine affine(double scale, ScreenPoint offset) const;
};

}  // namespace velmora_ui::canvas
