#include "ui/canvas/xf.hpp"

#include "ui/app.hpp"

namespace velmora_ui::canvas {
namespace {

// The vector turned by k quarter turns (clockwise on the screen, y down).
ScreenPoint quarter_turns(ScreenPoint v, unsigned k) {
    switch (k % 4) {
        case 1: return {-v.y, v.x};
        case 2: return {-v.x, -v.y};
        case 3: return {v.y, -v.x};
        default: return v;
    }
}

}  // namespace

Xf Xf::of(const View& view, const WindowRect& area) {
    return Xf{view.origin, {area.min_x, area.min_y}, view.zoom,
              {(area.min_x + area.max_x) * 0.5F, (area.min_y + area.max_y) * 0.5F}, view.rotation};
}

ScreenPoint Xf::to_screen(CanvasPoint p) const {
    ScreenPoint s{top_left.x + static_cast<float>(zoom * (p.x - origin.x)),
                  top_left.y + static_cast<float>(zoom * (p.y - origin.y))};
    if (rotation % 4 != 0) {
        const ScreenPoint turned = quarter_turns({s.x - centre.x, s.y - centre.y}, rotation);
        s = {centre.x + turned.x, centre.y + turned.y};
    }
    return s;
}

CanvasPoint Xf::to_canvas(ScreenPoint s) const {
    if (rotation % 4 != 0) {
        const ScreenPoint turned = quarter_turns({s.x - centre.x, s.y - centre.y}, 4 - rotation % 4);
        s = {centre.x + turned.x, centre.y + turned.y};
    }
    return {origin.x + static_cast<double>(s.x - top_left.x) / zoom,
            origin.y + static_cast<double>(s.y - top_left.y) / zoom};
}

}  // namespace velmora_ui::canvas
