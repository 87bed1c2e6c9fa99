/*
 * Turns the state of the pointer into what the canvas shows and passes on. Nothing is remembered
 * between calls: the cursor choice and the task bar anchor depend on their arguments alone, while
 * the pasteboard limit is read from the session's tool and active document each time. The badge
 * goes into a sketch the caller supplies, in screen points.
 */
#include "ui/canvas/pointer.hpp"

#include <algorithm>
#include <cmath>

#include "engine/session.hpp"
#include "tools/layout.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {

using velmora_engine::tooling::Cursor;

Cursor canvas_cursor_kind(const PointerState& s, const std::function<Cursor()>& tool_cursor) {
    if (s.grab) return Cursor::HandGrab;
    // While text is being typed, Space is a character, so Alt announces the pan instead; once a
    // press is held, Space counts again.
    if (!s.wants_text || s.down) return s.space ? Cursor::Hand : tool_cursor();
    return s.alt ? Cursor::Hand : tool_cursor();
}

velmora_engine::tooling::Point on_pasteboard(const CanvasApp& app, velmora_engine::tooling::Point p) {
    if (app.session.tool && (app.session.tool->id() == "hand" || app.session.tool->id() == "zoom")) return p;
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return p;
    const velmora_geom::Rect board = velmora_tools::layout::CanvasZavedu::of(*state->doc, state->show_parents).bounds;
    const auto keep = [](double v, double low, double high) {
        // std::clamp would hand a NaN straight back, so a NaN coordinate goes to the middle of the
        // board instead.
        return std::isnan(v) ? (low + high) / 2 : std::clamp(v, low, high);
    };
    return {keep(p.x, board.x0, board.x1), keep(p.y, board.y0, board.y1)};
}

void draw_cursor_badge(Sketch& sketch, Cursor kind, ScreenPoint p) {
    if (kind != Cursor::LoadedText && kind != Cursor::ThreadLink && kind != Cursor::Unthread) return;
    constexpr Rgba kBack{63, 63, 63, 230};
    constexpr Rgba kInk{255, 255, 255, 255};
    sketch.fill_rect({p.x + 12, p.y + 12}, {p.x + 32, p.y + 28}, kBack, 3);
    const ScreenPoint c{p.x + 22, p.y + 20};
    if (kind == Cursor::LoadedText) {
        sketch.line({c.x - 6, c.y - 4}, {c.x + 6, c.y - 4}, kInk, 1.5F);
        sketch.line({c.x - 6, c.y}, {c.x + 6, c.y}, kInk, 1.5F);
        sketch.line({c.x - 6, c.y + 4}, {c.x + 2, c.y + 4}, kInk, 1.5F);
        return;
    }
    // The boxes are 9 wide: at 2.5 they overlap by 4 like chain links, at 4.75 a gap of 0.5 parts
    // them for the slash.
    const float off = kind == Cursor::ThreadLink ? 2.5F : 4.75F;
    for (const float dx : {-off, off})
        sketch.stroke_rect({c.x + dx - 4.5F, c.y - 3}, {c.x + dx + 4.5F, c.y + 3}, kInk, 1.5F, false, 3);
    if (kind == Cursor::Unthread) sketch.line({c.x + 2, c.y - 6}, {c.x - 2, c.y + 6}, kInk, 1.5F);
}

std::optional<ScreenBox> task_bar_anchor(const std::optional<ScreenBox>& anchor, const WindowRect& canvas,
                                         ScreenMode mode) {
    if (!anchor || mode == ScreenMode::Preview || mode == ScreenMode::Presentation) return std::nullopt;
    const ScreenBox& a = *anchor;
    // Touching an edge counts as inside, and a partly visible anchor is returned whole, not
    // clipped.
    if (a[1].y >= canvas.min_y && a[0].y <= canvas.max_y && a[0].x <= canvas.max_x && a[1].x >= canvas.min_x)
        return anchor;
    return std::nullopt;
}

}  // namespace velmora_ui::canvas
