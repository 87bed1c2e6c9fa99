/*
 * Draws frames, shapes and lines by dragging. Press fixes a start point, snapped if snapping is
 * on; drag opens a gesture once and then sends a fresh preview for each event; release commits it,
 * or asks for a size when the pointer did not travel. start_ and last_ are canvas points, while
 * rect_ and the snapping work in the coordinates of the spread under start_. Arrow keys change the
 * grid counts during a box drag and replay the preview from the kept rect_ and spread_value_. The
 * free functions hold the geometry: they apply Shift and Alt, query the snapper and bend its
 * offsets to fit the constraint.
 */
#include "tools/frame.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "tools/catalog.hpp"
#include "tools/snap.hpp"

namespace velmora_tools::frame {
namespace {

// Within this of the press, an edge of a drawn box counts as held there.
constexpr double kHeldEdge = 1e-4;

// 1 carrying the sign bit of v: +1 for +0, -1 for -0.
double sign_of_drag(double v) { return std::copysign(1.0, v); }

// Rounds half away from zero.
double round_away(double v) { return std::round(v); }

// "Create {}" with the catalogue name less every trailing " Tool".
std::string create_label(std::string_view tool_id) {
    // "Rectangle Frame Tool" gives "Create Rectangle Frame"; an id missing from the catalogue
    // gives "Create Frame".
    const catalog::ToolInfo* row = catalog::tool_info(tool_id);
    std::string name = row != nullptr ? row->label : "Frame";
    constexpr std::string_view kSuffix = " Tool";
    while (name.ends_with(kSuffix)) name.erase(name.size() - kSuffix.size());
    return fmt::format("Create {}", name);
}

// Which edges of one axis move while a box is drawn from `s`: (min, max).
std::pair<bool, bool> drawn_edges(double lo, double hi, double s) {
    const bool lo_held = std::abs(lo - s) <= kHeldEdge;
    const bool hi_held = std::abs(hi - s) <= kHeldEdge;
    // With s at 100, a box from 100 to 160 gives (false, true) and one from 40 to 100 gives (true,
    // false). A box with no extent on this axis holds both edges, so neither moves.
    if (lo_held || hi_held) return {!lo_held, lo_held && !hi_held};
    // When neither edge lies at s, the nearer one counts as held, and a tie holds the minimum.
    const bool hold_min = std::abs(lo - s) <= std::abs(hi - s);
    return {!hold_min, hold_min};
}

// Moves the edges of one axis by a snap offset.
void move_drawn_edges(double& lo, double& hi, std::pair<bool, bool> moving, double delta) {
    if (!std::isfinite(delta)) return;
    const auto [min_moves, max_moves] = moving;
    if (min_moves && max_moves) {
        lo -= delta;
        hi += delta;
    } else if (min_moves) {
        lo += delta;
    } else if (max_moves) {
        hi += delta;
    }
}

}  // namespace

bool snapping_on(const ToolContext& cx) { return cx.snap_to_guides || cx.snap_to_document_grid || cx.smart_guides; }

std::pair<std::string_view, std::string_view> kind(std::string_view tool_id) {
    if (tool_id == "rectangle") return {"rectangle", "unassigned"};
    if (tool_id == "ellipse") return {"ellipse", "unassigned"};
    if (tool_id == "polygon") return {"polygon", "unassigned"};
    if (tool_id == "rectangleFrame") return {"rectangle", "graphic"};
    if (tool_id == "ellipseFrame") return {"ellipse", "graphic"};
    if (tool_id == "polygonFrame") return {"polygon", "graphic"};
    // Ids not listed above, not just "line", are drawn as a line.
    return {"line", "unassigned"};
}

std::pair<Rect, std::vector<Overlay>> snapped_drag_rect(const ToolContext& cx, const SpreadRef& spread, Mods mods,
                                                        Point start, Point pointer) {
    const Point e = pointer - start;
    Point d = e;
    if (mods.shift) {
        // The longer side sets the square and each axis keeps its own direction: a drag of (30,
        // -10) becomes (30, -30). An axis at +0 counts as positive, so (30, 0) becomes (30, 30).
        const double m = std::max(std::abs(d.x), std::abs(d.y));
        d = {m * sign_of_drag(d.x), m * sign_of_drag(d.y)};
    }
    Rect r = mods.alt ? Rect{start.x - std::abs(d.x), start.y - std::abs(d.y), start.x + std::abs(d.x),
                             start.y + std::abs(d.y)}
                      : Rect::from_points(start, start + d);
    if (!snapping_on(cx)) return {r, {}};

    std::pair<bool, bool> x_moving, y_moving;
    if (mods.alt) {
        // With Alt the start is the centre and neither edge lies on it, so drawn_edges cannot tell
        // which one moves. The edge on the pointer's side is taken instead, and an axis with no
        // travel offers none.
        x_moving = {std::abs(e.x) > 1e-9 && pointer.x < start.x, std::abs(e.x) > 1e-9 && pointer.x >= start.x};
        y_moving = {std::abs(e.y) > 1e-9 && pointer.y < start.y, std::abs(e.y) > 1e-9 && pointer.y >= start.y};
    } else {
        x_moving = drawn_edges(r.x0, r.x1, start.x);
        y_moving = drawn_edges(r.y0, r.y1, start.y);
    }
    const bool x_dominant = std::abs(e.x) >= std::abs(e.y);
    // Under Shift only the dominant axis may snap, because the other side is derived from it
    // below; two independent offsets could not both hold in a square. Equal travel counts as x
    // dominant.
    if (mods.shift) (x_dominant ? y_moving : x_moving) = {false, false};

    SnapQuery query;
    query.spread = spread;
    const double width = std::abs(r.x1 - r.x0);
    const double height = std::abs(r.y1 - r.y0);
    // The size is offered for matching only on an axis with a moving edge, since no other axis
    // could take up the offset.
    if ((x_moving.first || x_moving.second) && std::isfinite(width)) query.own_width = width;
    if ((y_moving.first || y_moving.second) && std::isfinite(height)) query.own_height = height;
    query.bounds = r;
    query.point = pointer;
    query.x_edges = {x_moving.first, false, x_moving.second};
    query.y_edges = {y_moving.first, false, y_moving.second};
    query.kind = SnapKind::Draw;
    Snap snapped = snap::snap(cx, query);
    move_drawn_edges(r.x0, r.x1, x_moving, snapped.dx);
    move_drawn_edges(r.y0, r.y1, y_moving, snapped.dy);

    // The snap changed one side only, so the square is rebuilt from it. From (0, 0), a drag of
    // (30, 20) gives a 30 by 30 box; an offset of 2 in x makes the width 32, and the height
    // follows to 32.
    if (mods.shift) {
        if (mods.alt) {
            const double edge = x_dominant ? (pointer.x >= start.x ? r.x1 : r.x0) : (pointer.y >= start.y ? r.y1 : r.y0);
            // The half side runs from the centre to the snapped edge: a centre at 100 and an edge
            // moved from 130 to 132 give 32, so the box spans 68 to 132.
            const double h = std::abs(edge - (x_dominant ? start.x : start.y));
            if (std::isfinite(h)) r = {start.x - h, start.y - h, start.x + h, start.y + h};
        } else if (x_dominant) {
            const double w = r.x1 - r.x0;
            if (std::isfinite(w)) {
                // The other side is measured from the start towards the pointer, so the start
                // stays a corner of the square.
                const double other = start.y + std::abs(w) * sign_of_drag(e.y);
                r.y0 = std::min(start.y, other);
                r.y1 = std::max(start.y, other);
            }
        } else {
            const double h = r.y1 - r.y0;
            if (std::isfinite(h)) {
                const double other = start.x + std::abs(h) * sign_of_drag(e.x);
                r.x0 = std::min(start.x, other);
                r.x1 = std::max(start.x, other);
            }
        }
    }
    return {r, std::move(snapped.overlays)};
}

namespace {

// The query that snaps the end of a line as a point.
SnapQuery line_end_query(const SpreadRef& spread, Point end) {
    SnapQuery query;
    query.spread = spread;
    query.bounds = Rect::from_point(end);
    query.point = end;
    query.x_edges = query.y_edges = {true, true, true};
    query.kind = SnapKind::Draw;
    return query;
}

}  // namespace

Point snap_shift_line(const ToolContext& cx, const SpreadRef& spread, std::vector<Overlay>& guides, Point start,
                      Point end) {
    SnapQuery query = line_end_query(spread, end);
    Snap first = snap::snap(cx, query);
    const double len = (end - start).hypot();
    if (len > 1e-9 && std::isfinite(len)) {
        const Point u = (end - start) / len;
        // Shift fixes the angle, so an offset on one axis is turned into a length along the line.
        // At 45 degrees an offset of 2 in x needs about 2.83 more length, which moves the end by
        // (2, 2).
        const double tx = first.dx / u.x;
        const double ty = first.dy / u.y;
        // A nearly vertical line cannot reach an x offset by growing, and the division above may
        // have given infinity or NaN; such a value is dropped here. The y test does the same for
        // nearly horizontal lines.
        const bool x_usable = std::isfinite(first.dx) && std::abs(first.dx) > 1e-9 && std::abs(u.x) > 1e-9 &&
                              std::isfinite(tx);
        const bool y_usable = std::isfinite(first.dy) && std::abs(first.dy) > 1e-9 && std::abs(u.y) > 1e-9 &&
                              std::isfinite(ty);
        std::optional<double> t;
        // One length can satisfy one axis only, so the smaller offset is chosen: 1 in x and 3 in y
        // uses tx.
        if (x_usable && y_usable) t = std::abs(first.dy) >= std::abs(first.dx) ? tx : ty;
        else if (x_usable) t = tx;
        else if (y_usable) t = ty;
        if (t && std::isfinite(len + *t)) {
            guides = std::move(first.overlays);
            return start + u * (len + *t);
        }
    }
    // Only when no position snap fits the angle is the length offered for matching, in a second
    // query. A position snap therefore takes precedence over an equal length.
    if (std::isfinite(len)) query.own_width = len;
    Snap second = snap::snap(cx, query);
    guides = std::move(second.overlays);
    if (!second.width || !std::isfinite(*second.width)) return end;
    const double w = *second.width;
    Point out = end;
    if (len > 1e-9 && std::isfinite(len) && std::isfinite(len + w) && len + w >= 0) {
        // With a length of 97 and an offset of 3, k is 100 / 97, and the end slides out along the
        // same direction to a length of 100.
        const double k = (len + w) / len;
        if (std::isfinite(k)) out = start + (end - start) * k;
    }
    // The guides are assigned before this call, which receives them; assigning them afterwards
    // would discard what it did to them.
    snap::lay_line_dimension(guides, cx.zavedu.xf_of(spread), start, out, end, w);
    return out;
}

Point snap_free_line(const ToolContext& cx, const SpreadRef& spread, std::vector<Overlay>& guides, Point start,
                     Point end) {
    const Point d = end - start;
    const double len = d.hypot();
    SnapQuery query = line_end_query(spread, end);
    if (std::isfinite(len)) query.own_width = len;
    Snap snapped = snap::snap(cx, query);
    guides = std::move(snapped.overlays);
    // Without a length match the end is free to take both offsets, each on its own axis.
    if (!snapped.width || !std::isfinite(*snapped.width)) {
        Point out = end;
        if (std::isfinite(snapped.dx)) out.x += snapped.dx;
        if (std::isfinite(snapped.dy)) out.y += snapped.dy;
        return out;
    }
    const double w = *snapped.width;
    const double matched = len + w;
    Point out = end;
    if (std::isfinite(snapped.dy) && std::abs(snapped.dy) > 1e-9) {
        out.y = end.y + snapped.dy;
        // The snapped y and the matched length both hold if x is solved from the right triangle.
        // With the start at (0, 0), a matched length of 100 and y snapped to 60, r is 6400 and x
        // becomes 80. If the length is shorter than the height, r is negative and x stays where
        // the pointer put it.
        const double r = matched * matched - (out.y - start.y) * (out.y - start.y);
        if (std::isfinite(matched) && matched >= 0 && std::isfinite(r) && r >= 0) {
            // The root gives a distance without a side; the drag supplies it, and a vertical drag
            // goes to the right.
            const double s = std::abs(d.x) > 1e-9 ? sign_of_drag(d.x) : 1.0;
            out.x = start.x + s * std::sqrt(r);
        }
    } else if (len > 1e-9 && std::isfinite(len) && std::isfinite(matched) && matched >= 0 &&
               std::isfinite(matched / len)) {
        // With no y snap the direction is kept and only the length changes.
        out = start + d * (matched / len);
    }
    snap::lay_line_dimension(guides, cx.zavedu.xf_of(spread), start, out, end, w);
    return out;
}

FrameTool::FrameTool(std::string_view tool_id) {
    const catalog::ToolInfo* row = catalog::tool_info(tool_id);
    tool_id_ = row != nullptr ? row->id : "rectangleFrame";
}

Action FrameTool::preview(const base::json::Value& spread, const Rect& rect) const {
    const auto [shape, content] = kind(tool_id_);
    base::json::Object params{{"spread", spread}, {"shape", shape}, {"content", content}, {"rect", rect_json(rect)}};
    // The product is taken in 64 bits so that two large 32-bit counts cannot wrap to a small
    // number. One cell is a plain frame; 2 by 1 is already a grid.
    if (std::uint64_t{cols_} * rows_ < 2) return Preview{"frame.create", std::move(params)};
    params.insert_or_assign("cols", std::uint64_t{cols_});
    params.insert_or_assign("rows", std::uint64_t{rows_});
    return Preview{"frame.grid", std::move(params)};
}

std::vector<Action> FrameTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    switch (event.phase) {
        case Phase::Down: return press(cx, event.pos);
        case Phase::Drag: return drag(cx, event);
        case Phase::Up: return release(cx);
        case Phase::Move:
        case Phase::DoubleClick: return {};
    }
    return {};
}

std::vector<Action> FrameTool::press(const ToolContext& cx, Point at) {
    start_ = at;
    if (const auto under = cx.zavedu.spread_at(at); under && snapping_on(cx)) {
        // The snapper works in spread coordinates, so its result is mapped back to the canvas
        // before it is kept. last_ stays the raw pointer position.
        const Point snapped = snap::snap_point(cx, under->first, under->second).first;
        start_ = cx.zavedu.xf_of(under->first).apply(snapped);
    }
    pressed_ = true;
    last_ = at;
    dragging_ = false;
    cols_ = rows_ = 1;
    // Until a box drag sets it again, an arrow key has no spread to preview on and cannot replay
    // the previous box.
    spread_value_.reset();
    return {};
}

std::vector<Action> FrameTool::drag(const ToolContext& cx, const PointerEvent& event) {
    if (!pressed_) return {};
    last_ = event.pos;
    // The threshold applies only until the drag has begun, so moving back close to the start still
    // updates the box.
    if (!dragging_ && (event.pos - start_).hypot() < cx.pixels(3.0)) return {};
    // The spread is looked up from the start, not the pointer, so a drag that wanders over another
    // spread keeps drawing on the first.
    const auto under = cx.zavedu.spread_at(start_);
    if (!under) return {};
    const auto& [spread, start] = *under;
    guides_.clear();
    std::vector<Action> out;
    if (!dragging_) {
        dragging_ = true;
        out.emplace_back(Begin{create_label(tool_id_)});
    }
    if (kind(tool_id_).first == "line") {
        Point end = cx.zavedu.to_spread(spread, event.pos);
        if (event.mods.shift) {
            const Point d = end - start;
            const double len = d.hypot();
            if (len >= 1e-9) {
                // The angle is rounded to a multiple of 45 degrees and the length kept: a drag of
                // (10, 8) lies at about 38.7 degrees, so k is 1 and the end lands near (9.06,
                // 9.06) from the start. Below 1e-9 there is no usable direction.
                const double k = round_away(std::atan2(d.y, d.x) / (std::numbers::pi / 4));
                end = start + Point{std::cos(k * std::numbers::pi / 4), std::sin(k * std::numbers::pi / 4)} * len;
            }
            if (snapping_on(cx)) end = snap_shift_line(cx, spread, guides_, start, end);
        } else if (snapping_on(cx)) {
            end = snap_free_line(cx, spread, guides_, start, end);
        }
        out.emplace_back(Preview{"line.create", base::json::Object{{"spread", spread_json(spread)},
                                                                   {"a", point_json(start)},
                                                                   {"b", point_json(end)}}});
        return out;
    }
    const Point p = cx.zavedu.to_spread(spread, event.pos);
    auto [rect, overlays] = snapped_drag_rect(cx, spread, event.mods, start, p);
    guides_ = std::move(overlays);
    rect_ = rect;
    // Kept for key, which has no pointer event from which to work out the box.
    spread_value_ = spread_json(spread);
    out.push_back(preview(*spread_value_, rect_));
    return out;
}

std::vector<Action> FrameTool::release(const ToolContext& cx) {
    guides_.clear();
    // The flags are copied before they are cleared, because they decide the answer: a drag
    // commits, a press without a drag opens the size dialog at the start point, and a release
    // without a press does nothing.
    const bool was_dragging = dragging_;
    const bool was_pressed = pressed_;
    dragging_ = pressed_ = false;
    if (was_dragging) return {Commit{}};
    if (!was_pressed) return {};
    const auto under = cx.zavedu.spread_at(start_);
    if (!under) return {};
    const auto [shape, content] = kind(tool_id_);
    return {Dialog{"frameSize", base::json::Object{{"spread", spread_json(under->first)},
                                                   {"shape", shape},
                                                   {"content", content},
                                                   {"x", number_json(under->second.x)},
                                                   {"y", number_json(under->second.y)},
                                                   {"width", 72.0},
                                                   {"height", 72.0}}}};
}

std::vector<Action> FrameTool::key(const ToolContext&, ToolKey key, Mods) {
    if (!dragging_ || kind(tool_id_).first == "line") return {};
    switch (key) {
        case ToolKey::ArrowUp: ++rows_; break;
        // Raising the count to at least 2 before subtracting keeps it at 1 or more and the
        // unsigned value from wrapping: 3 becomes 2, and 1 stays 1.
        case ToolKey::ArrowDown: rows_ = std::max<std::uint32_t>(rows_, 2) - 1; break;
        case ToolKey::ArrowLeft: cols_ = std::max<std::uint32_t>(cols_, 2) - 1; break;
        case ToolKey::ArrowRight: ++cols_; break;
        default: return {};
    }
    if (!spread_value_) return {};
    // The new grid is previewed at once, without waiting for the pointer to move.
    return {preview(*spread_value_, rect_)};
}

std::vector<Overlay> FrameTool::overlays(const ToolContext&) const {
    if (!dragging_ || !pressed_) return {};
    std::vector<Overlay> out = guides_;
    // The label measures from the start to the raw pointer, not rect_: a start at (100, 100) and a
    // pointer at (172.4, 150) read "W: 72 pt  H: 50 pt".
    const double w = std::abs(last_.x - start_.x);
    const double h = std::abs(last_.y - start_.y);
    out.emplace_back(overlay::Label{last_, fmt::format("W: {:.0f} pt  H: {:.0f} pt", w, h)});
    return out;
}

}  // namespace velmora_tools::frame
