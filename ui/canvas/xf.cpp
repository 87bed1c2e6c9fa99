/*
 * Maps canvas points to window points and back for a view that may be turned in quarter steps.
 * `to_screen` scales from the view's origin and then turns about the centre of the canvas area;
 * `to_canvas` undoes both in the opposite order. `affine` expresses the same mapping as one matrix
 * for offscreen images.
 */
#include "ui/canvas/xf.hpp"

#include "ui/region.hpp"

namespace velmora_ui::canvas {
namespace {

// The vector turned by k quarter turns (clockwise on the screen, y down).
ScreenPoint quarter_turns(ScreenPoint v, unsigned k) {
    // One turn takes (1, 0), pointing right, to (0, 1), pointing down.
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
    // The origin is subtracted in 64-bit before narrowing to float, so points far out on the
    // canvas keep their precision.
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
        // The remaining turns complete the circle: a rotation of 1 is undone by 3 more.
        const ScreenPoint turned = quarter_turns({s.x - centre.x, s.y - centre.y}, 4 - rotation % 4);
        s = {centre.x + turned.x, centre.y + turned.y};
    }
    return {origin.x + static_cast<double>(s.x - top_left.x) / zoom,
            origin.y + static_cast<double>(s.y - top_left.y) / zoom};
}

ScreenPoint Xf::unrotate_delta(ScreenPoint d) const { return quarter_turns(d, 4 - rotation % 4); }

velmora_geom::Affine Xf::affine(double scale, ScreenPoint offset) const {
    using velmora_geom::Affine;
    // Unrotated screen point: top-left + zoom × (p − origin).
    Affine m = Affine::from_coeffs(zoom, 0, 0, zoom, top_left.x - zoom * origin.x, top_left.y - zoom * origin.y);
    if (rotation % 4 != 0) {
        const double cx = centre.x;
        const double cy = centre.y;
        // The quarter turn about the centre, as exact coefficients.
        static constexpr double kTurnCos[4] = {1, 0, -1, 0};
        static constexpr double kTurnSin[4] = {0, 1, 0, -1};
        const double c = kTurnCos[rotation % 4];
        const double s = kTurnSin[rotation % 4];
        // The last two terms keep the centre fixed under the turn.
        const Affine turn = Affine::from_coeffs(c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy);
        // `m` only scales and moves so far, with its cross terms 0, so each turned coefficient is
        // a single product.
        m = Affine::from_coeffs(turn.c[0] * m.c[0], turn.c[1] * m.c[0], turn.c[2] * m.c[3], turn.c[3] * m.c[3],
                                turn.apply({m.c[4], m.c[5]}).x, turn.apply({m.c[4], m.c[5]}).y);
    }
    // The offset is taken off before scaling: at scale 2 and offset 10, screen position 15 lands
    // on pixel 10.
    return Affine::from_coeffs(scale * m.c[0], scale * m.c[1], scale * m.c[2], scale * m.c[3],
                               scale * (m.c[4] - offset.x), scale * (m.c[5] - offset.y));
}

}  // namespace velmora_ui::canvas
