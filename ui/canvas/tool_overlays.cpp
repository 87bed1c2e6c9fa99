/*
 * Draws the temporary marks of an interaction over the canvas, turning canvas coordinates into
 * screen points through `Xf` and issuing the shapes to a `Sketch`. The entry point draws the
 * power-zoom frame, then hands each overlay of the session to a visitor that picks the drawing by
 * the overlay's type. Only positions and extents pass through the transform; line widths, handles,
 * paddings and text sizes are screen lengths, so they look the same at every zoom. Nothing is
 * remembered between calls, and what is issued later is meant to lie over what came before, which
 * is why fills precede outlines and text.
 */
#include "ui/canvas/tool_overlays.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {
namespace {

namespace overlay = velmora_engine::tooling::overlay;
using velmora_geom::Point;
using velmora_geom::Rect;

// An alpha of 30 out of 255 is about 12 %, so the page stays readable under the marquee.
constexpr Rgba kMarqueeFill{9, 16, 30, 30};
constexpr Rgba kMarqueeDashes{200, 200, 200, 255};

ScreenPoint overlay_screen(const Xf& xf, Point p) { return xf.to_screen({p.x, p.y}); }

// The screen box of two canvas corners, ordered.
ScreenBox overlay_box(const Xf& xf, const Rect& r) {
    // The corners are sorted after the transform, so a rectangle with x0 > x1 still yields its top
    // left first. Callers rely on that order for edge middles and for offsets that must point
    // outwards.
    const ScreenPoint a = overlay_screen(xf, {r.x0, r.y0});
    const ScreenPoint b = overlay_screen(xf, {r.x1, r.y1});
    return {ScreenPoint{std::min(a.x, b.x), std::min(a.y, b.y)}, ScreenPoint{std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Tool colours carry no alpha; they are drawn fully opaque.
Rgba overlay_rgb(const velmora_engine::tooling::Rgb& c) { return {c[0], c[1], c[2], 255}; }

// A text in a rounded box: 11 points (wrapped at `wrap` when above 0), padding 5 and 3.
void overlay_label(Sketch& sketch, ScreenPoint top_left, const std::string& text, float wrap = 0) {
    // Measured with the same size and wrap as the drawing below, or the text would not fit its
    // box. A text of 40 × 13 gets a box of 50 × 19. An empty text still gets its box.
    const ScreenPoint size = sketch.text_size(text, 11, wrap);
    sketch.fill_rect(top_left, {top_left.x + size.x + 10, top_left.y + size.y + 6}, kOverlayLabelBack, 3);
    if (!text.empty()) sketch.text({top_left.x + 5, top_left.y + 3}, text, 11, kOverlayLabelText, wrap);
}

void overlay_handle(Sketch& sketch, ScreenPoint c, float half, Rgba outline) {
    const auto sq = square_at(c, half);
    sketch.fill_rect(sq[0], sq[1], {255, 255, 255, 255});
    sketch.stroke_rect(sq[0], sq[1], outline, 1, true);
}

}  // namespace

void draw_power_zoom(Sketch& sketch, const PowerZoom& zoom, const std::optional<WindowRect>& canvas, const Xf& xf) {
    // Written as !(zoom > 0) so that a NaN is turned away together with zero and negative values
    // before the divisions.
    if (!zoom.active || !canvas || !(zoom.zoom > 0)) return;
    // Window lengths divided by the zoom give canvas lengths: 800 points at zoom 2 show 400 canvas
    // units, which reach 200 to each side of `back`.
    const double w = canvas->width() / zoom.zoom;
    const double h = canvas->height() / zoom.zoom;
    const ScreenBox box =
        overlay_box(xf, Rect{zoom.back.x - w / 2, zoom.back.y - h / 2, zoom.back.x + w / 2, zoom.back.y + h / 2});
    sketch.stroke_rect(box[0], box[1], kPowerZoomColour, 1.5F);
}

void draw_liquid_pins(Sketch& sketch, const Xf& xf, const overlay::LiquidPins& pins) {
    const ScreenBox f = overlay_box(xf, pins.rect);
    const ScreenBox p = overlay_box(xf, pins.page);
    const ScreenPoint c{(f[0].x + f[1].x) / 2, (f[0].y + f[1].y) / 2};
    sketch.dashed({f[0].x, c.y}, {f[1].x, c.y}, kLiquidColour, 1, 3, 3);
    sketch.dashed({c.x, f[0].y}, {c.x, f[1].y}, kLiquidColour, 1, 3, 3);
    // `mids`, `outer` and `free` share one order, top, right, bottom, left, which is also how
    // `pins.pins` is indexed. Changing it in one of them would join the wrong sides.
    const std::array<ScreenPoint, 4> mids{ScreenPoint{c.x, f[0].y}, ScreenPoint{f[1].x, c.y}, ScreenPoint{c.x, f[1].y},
                                          ScreenPoint{f[0].x, c.y}};
    for (const ScreenPoint m : mids) sketch.disc(m, 3.5F, kLiquidColour);
    // The page's edges at the frame's own centre lines, so a pin's line runs straight out even
    // when the frame is off the page's centre.
    const std::array<ScreenPoint, 4> outer{ScreenPoint{c.x, p[0].y}, ScreenPoint{p[1].x, c.y}, ScreenPoint{c.x, p[1].y},
                                           ScreenPoint{p[0].x, c.y}};
    const std::array<ScreenPoint, 4> free{ScreenPoint{c.x, f[0].y - 14}, ScreenPoint{f[1].x + 14, c.y},
                                          ScreenPoint{c.x, f[1].y + 14}, ScreenPoint{f[0].x - 14, c.y}};
    for (std::size_t side = 0; side < 4; ++side) {
        // A pinned side is tied to the page edge and ends in a filled dot; a free side gets a
        // hollow ring 14 points outside the frame.
        if (pins.pins[side]) {
            sketch.line(mids[side], outer[side], kLiquidColour, 1.5F);
            sketch.disc(outer[side], 4, kLiquidColour);
        } else {
            sketch.circle(free[side], 4, kLiquidColour, 1.5F);
        }
    }
    const auto padlock = [&](ScreenPoint centre, bool open) {
        const ScreenPoint b0{centre.x - 4, centre.y - 3};
        const ScreenPoint b1{centre.x + 4, centre.y + 3};
        sketch.fill_rect({b0.x - 1, b0.y - 1}, {b1.x + 1, b1.y + 1}, {255, 255, 255, 255}, 1);
        sketch.fill_rect(b0, b1, kLiquidColour, 1);
        // Opening shifts the whole shackle 3 points right: its feet then stand at +0.4 and +5.6
        // from the centre, the right one beyond the body, which ends at +4.
        const float sx = centre.x + (open ? 3.0F : 0.0F);
        std::vector<ScreenPoint> shackle;
        for (int i = 0; i <= 8; ++i) {
            // Half an ellipse in eight steps: i = 0 is the left foot, i = 4 the top, 3 points
            // above the body, and i = 8 the right foot.
            const double a = i * std::numbers::pi / 8;
            shackle.push_back({static_cast<float>(sx - 2.6 * std::cos(a)), static_cast<float>(b0.y - 3 * std::sin(a))});
        }
        sketch.polyline(std::move(shackle), kLiquidColour, 1.3F);
    };
    // An open padlock means that the dimension may change. The width's sits on the horizontal
    // centre line, the height's on the vertical one.
    padlock({c.x + 10, c.y + 2}, pins.resize_width);
    padlock({c.x, c.y - 8}, pins.resize_height);
}

void draw_overlay(Sketch& sketch, const Xf& xf, const velmora_engine::tooling::Overlay& any,
                  std::string_view language) {
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            // `T` has lost its const and reference, without which no comparison here would match.
            // The chain has no final else, so an overlay type not listed compiles and draws
            // nothing.
            if constexpr (std::is_same_v<T, overlay::Marquee>) {
                const ScreenBox b = overlay_box(xf, o.rect);
                sketch.fill_rect(b[0], b[1], kMarqueeFill);
                const ScreenPoint tl = b[0];
                const ScreenPoint tr{b[1].x, b[0].y};
                const ScreenPoint br = b[1];
                const ScreenPoint bl{b[0].x, b[1].y};
                sketch.dashed(tl, tr, kMarqueeDashes, 1, 3, 3);
                sketch.dashed(tr, br, kMarqueeDashes, 1, 3, 3);
                sketch.dashed(br, bl, kMarqueeDashes, 1, 3, 3);
                sketch.dashed(bl, tl, kMarqueeDashes, 1, 3, 3);
            } else if constexpr (std::is_same_v<T, overlay::Path>) {
                // A tool's track (the pencil's): drawn like a line overlay.
                const Rgba colour = overlay_rgb(o.color);
                std::vector<ScreenPoint> run;
                const auto flush = [&] {
                    // Writing i + 1 < size() rather than subtracting keeps an empty run from
                    // wrapping around. The dash pattern is issued afresh for each segment.
                    for (std::size_t i = 0; o.dashed && i + 1 < run.size(); ++i)
                        sketch.dashed(run[i], run[i + 1], colour, 1, 3, 3);
                    if (!o.dashed && run.size() >= 2) sketch.polyline(run, colour, 1);
                    run.clear();
                };
                // The tolerance is in canvas units and shrinks as the zoom grows: 0.125 at zoom 2.
                // The floor of 0.01 caps it at 25 and prevents a division by zero.
                o.path.flatten(0.25 / std::max(xf.zoom, 0.01), [&](const velmora_geom::PathEl& el) {
                    // A new subpath first draws the one before it; otherwise a stroke would join
                    // the two.
                    if (el.kind == velmora_geom::PathEl::Kind::MoveTo) flush();
                    if (el.kind == velmora_geom::PathEl::Kind::ClosePath) {
                        // Closing repeats the first point but does not draw yet; the next MoveTo
                        // or the last flush does.
                        if (!run.empty()) run.push_back(run.front());
                        return;
                    }
                    run.push_back(overlay_screen(xf, el.p[0]));
                });
                // No MoveTo follows the last subpath, so it is drawn here.
                flush();
            } else if constexpr (std::is_same_v<T, overlay::Line>) {
                const ScreenPoint a = overlay_screen(xf, o.from);
                const ScreenPoint b = overlay_screen(xf, o.to);
                if (o.dashed) {
                    sketch.dashed(a, b, overlay_rgb(o.color), 1, 3, 3);
                } else {
                    sketch.line(a, b, overlay_rgb(o.color), 1);
                }
            } else if constexpr (std::is_same_v<T, overlay::Label>) {
                const ScreenPoint p = overlay_screen(xf, o.at);
                // The offset keeps the label 14 points right of and below its anchor. This text is
                // shown as it comes, while captions and tips are translated.
                overlay_label(sketch, {p.x + 14, p.y + 14}, o.text);
            } else if constexpr (std::is_same_v<T, overlay::Guide>) {
                sketch.line(overlay_screen(xf, o.from), overlay_screen(xf, o.to), kOverlayAccent, 1);
            } else if constexpr (std::is_same_v<T, overlay::Dimension>) {
                const ScreenPoint a = overlay_screen(xf, o.from);
                const ScreenPoint b = overlay_screen(xf, o.to);
                sketch.line(a, b, kOverlayAccent, 1);
                // The label's top left corner, not its centre, lies on the middle of the line.
                overlay_label(sketch, {(a.x + b.x) / 2, (a.y + b.y) / 2}, o.text);
            } else if constexpr (std::is_same_v<T, overlay::Bounds>) {
                const ScreenBox b = overlay_box(xf, o.rect);
                sketch.stroke_rect(b[0], b[1], kTransformBlue, 1);
                const float mx = (b[0].x + b[1].x) / 2;
                const float my = (b[0].y + b[1].y) / 2;
                // The four corners and four edge middles, without the centre; drawn after the
                // outline, their white squares cover it.
                for (const ScreenPoint h : {ScreenPoint{b[0].x, b[0].y}, ScreenPoint{mx, b[0].y}, ScreenPoint{b[1].x, b[0].y},
                                            ScreenPoint{b[0].x, my}, ScreenPoint{b[1].x, my}, ScreenPoint{b[0].x, b[1].y},
                                            ScreenPoint{mx, b[1].y}, ScreenPoint{b[1].x, b[1].y}})
                    overlay_handle(sketch, h, 3.5F, kTransformBlue);
            } else if constexpr (std::is_same_v<T, overlay::Caption>) {
                // Translated before measuring, since the box must fit the words actually shown.
                const std::string text(i18n::tr(language, o.text));
                const ScreenPoint size = sketch.text_size(text, 10);
                const ScreenPoint p = overlay_screen(xf, o.at);
                // The box stands on its anchor and grows upwards: a text of 50 × 12 at (100, 80)
                // gets a box from (100, 64) to (158, 80), with the text at (104, 66).
                const ScreenPoint tl{p.x, p.y - size.y - 4};
                const ScreenPoint br{p.x + size.x + 8, p.y};
                sketch.fill_rect(tl, br, kOverlayLabelBack, 2);
                sketch.stroke_rect(tl, br, kTransformBlue, 1, true, 2);
                if (!text.empty()) sketch.text({tl.x + 4, tl.y + 2}, text, 10, kOverlayLabelText);
            } else if constexpr (std::is_same_v<T, overlay::Tip>) {
                const ScreenPoint p = overlay_screen(xf, o.at);
                overlay_label(sketch, {p.x + 14, p.y + 14}, std::string(i18n::tr(language, o.text)), 260);
            } else if constexpr (std::is_same_v<T, overlay::LiquidPins>) {
                draw_liquid_pins(sketch, xf, o);
            }
        },
        any);
}

void draw_tool_overlays(Sketch& sketch, const CanvasApp& app, const Xf& xf) {
    draw_power_zoom(sketch, app.power_zoom, app.canvas_rect, xf);
    for (const auto& o : app.session.overlays(app.view_info())) draw_overlay(sketch, xf, o, app.ui.language);
}

}  // namespace velmora_ui::canvas
