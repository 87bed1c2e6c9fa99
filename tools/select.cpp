/*
 * SelectionTool is a state machine over drag_: a press hit-tests in a fixed order and stores a
 * gesture, drags turn that gesture into Preview actions, and the release commits it or sends a
 * selection command. The free functions before it do the hit tests and the resize geometry and
 * keep no state. Pointer positions arrive in canvas coordinates while the transform commands work
 * in spread coordinates, so boxes and offsets pass through the slot's transform in between.
 * Outside direct mode a text port can be loaded; loaded_ then takes the pointer events ahead of
 * selection until a click uses it up or Escape drops it.
 */
#include "tools/select.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/frame.hpp"

namespace velmora_tools::select {
namespace {

// Degrees per radian, as the rotate drag measures.
constexpr double kRotateDragDegrees = 57.29577951308232;
// The colour of type-on-path brackets of an item whose layer is not found.
constexpr tooling::Rgb kBracketBlue = {43, 154, 255};

// The eight handle positions of a box, clockwise from the top-left.
std::array<Point, 8> handle_points(const Rect& b) {
    // The order fixes the handle numbers used in the resize code: even numbers are corners, 1 and
    // 5 the top and bottom middles, 3 and 7 the right and left middles.
    const double mx = (b.x0 + b.x1) / 2;
    const double my = (b.y0 + b.y1) / 2;
    return {Point{b.x0, b.y0}, {mx, b.y0}, {b.x1, b.y0}, {b.x1, my},
            Point{b.x1, b.y1}, {mx, b.y1}, {b.x0, b.y1}, {b.x0, my}};
}

// Opposite handles are four apart and share a cursor, hence the remainder by 4: handle 2 at the
// top right and handle 6 at the bottom left both give ResizeNeSw.
Cursor resize_cursor(std::uint8_t handle) {
    switch (handle % 4) {
        case 0: return Cursor::ResizeNwSe;
        case 1: return Cursor::ResizeV;
        case 2: return Cursor::ResizeNeSw;
        default: return Cursor::ResizeH;
    }
}

// A double click can arrive as a press with a click count of 2 or as its own phase, and both are
// accepted. With drag_counts a drag event that carries a count of 2 is accepted as well. A count
// of 3 or more is refused in either form.
bool is_double_click(const PointerEvent& e, bool drag_counts) {
    const bool pressed = e.phase == Phase::Down || (drag_counts && e.phase == Phase::Drag);
    return (pressed && e.clicks == 2) || (e.phase == Phase::DoubleClick && e.clicks < 3);
}

// The result points into the document's own layer list, so it must not be kept past a change to
// that list. It is null when no layer has the id, and callers have to allow for that.
const velmora_doc::Layer* layer_named(const velmora_doc::Document& doc, velmora_doc::ids::LayerId id) {
    const auto& layers = *doc.layers;
    const auto found = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.id == id; });
    return found == layers.end() ? nullptr : &*found;
}

// The box of a rectangle's corners through the inverse of a transform.
Rect unmapped_box(const Affine& xf, const Rect& r) {
    // The result is the bounding box of the mapped corners, so on a slot turned by a quarter a 100
    // by 40 canvas box becomes 40 by 100. Without an inverse the box comes back unchanged.
    const auto inverse = xf.inverse();
    return inverse ? inverse->transform_rect_bbox(r) : r;
}

bool is_selected(const ToolContext& cx, ItemId id) {
    return std::find(cx.selection.items.begin(), cx.selection.items.end(), id) != cx.selection.items.end();
}

base::json::Value ids_json(const std::vector<ItemId>& ids) {
    base::json::Array out;
    for (const ItemId id : ids) out.push_back(id);
    return out;
}

Execute select_items(std::vector<ItemId> ids) {
    return Execute{"selection.set", base::json::Object{{"ids", ids_json(ids)}}};
}

// The spread of the first selected item, document spread 0 when it cannot be found.
SpreadRef first_selected_spread(const ToolContext& cx) {
    if (!cx.selection.items.empty()) {
        if (const auto loc = cx.doc->find(cx.selection.items.front())) return loc->spread;
    }
    return SpreadRef::doc(0);
}

// The slot's linear part inverted, applied to a canvas vector.
Point canvas_delta_to_spread(const layout::CanvasZavedu& zavedu, const SpreadRef& spread, Point v) {
    return zavedu.delta_to_spread(spread, v);
}

// The two lines of one type-on-path bracket at distance `at`, its short line
// pointing toward the path point at `toward`.
void push_bracket(std::vector<Overlay>& out, const PathTypeInfo& info, double at, double toward, double zoom,
                  tooling::Rgb color) {
    const auto placed = info.warp.at(at);
    if (!placed) return;
    const Point m = info.xf.apply(placed->point);
    // The path's direction is found by mapping a second point, one unit along the tangent, and
    // subtracting. The bracket therefore follows the item's rotation and scale, which the bare
    // angle in path coordinates would miss.
    const Point d = info.xf.apply(placed->point + Point{std::cos(placed->angle), std::sin(placed->angle)}) - m;
    const double length = std::max(d.hypot(), 1e-9);
    // Dividing by the zoom keeps the bracket's size on screen constant: at zoom 2 each half is 4.5
    // canvas units long. The floors here and on the length prevent a division by zero for a
    // collapsed transform or a zero zoom.
    const Point n = Point{-d.y, d.x} / length * (9.0 / std::max(zoom, 1e-9));
    out.emplace_back(overlay::Line{m - n, m + n, color, false});
    const auto ahead = info.warp.at(toward);
    if (!ahead) return;
    const Point direction = velmora_geom::normalized_or_zero(info.xf.apply(ahead->point) - m);
    const Point from = m + n;
    out.emplace_back(overlay::Line{from, from + direction * (5.4 / std::max(zoom, 1e-9)), color, false});
}

// The horizontal or vertical edges of an axis for `finish_snapped_resize`.
void move_resized_edges(double& lo, double& hi, std::array<bool, 2> moving, double delta) {
    if (!std::isfinite(delta)) return;
    // With both edges moving the box grows evenly: 10 to 30 with a delta of 2 becomes 8 to 32.
    // With the low edge alone it becomes 12 to 30. With neither, the axis is left alone.
    if (moving[0] && moving[1]) {
        lo -= delta;
        hi += delta;
    } else if (moving[0]) {
        lo += delta;
    } else if (moving[1]) {
        hi += delta;
    }
}

// Rebuilds a box at a new size anchored as a handle's drag anchors it: the
// edge opposite the dragged one stays, a middle handle stays centred.
Rect anchored_box(const Rect& start, std::uint8_t handle, double width, double height) {
    // Sizes may be negative, which leaves the box flipped past its fixed edge. For a start box of
    // 0 to 100 by 0 to 50, handle 3 at 150 by 75 keeps the left edge, giving x from 0 to 150, and
    // centres the height, giving y from -12.5 to 62.5.
    const EdgeFlags f = resize_edge_flags(handle);
    const Point c = start.center();
    Rect out = start;
    if (f.left) {
        out.x0 = start.x1 - width;
    } else if (f.right) {
        out.x1 = start.x0 + width;
    } else {
        out.x0 = c.x - width / 2;
        out.x1 = c.x + width / 2;
    }
    if (f.top) {
        out.y0 = start.y1 - height;
    } else if (f.bottom) {
        out.y1 = start.y0 + height;
    } else {
        out.y0 = c.y - height / 2;
        out.y1 = c.y + height / 2;
    }
    return out;
}

Rect centred_box(Point c, double width, double height) {
    return {c.x - width / 2, c.y - height / 2, c.x + width / 2, c.y + height / 2};
}

// The innermost item of a hit top-level item under a point in its spread's
// coordinates: inside groups, the frontmost member that the point hits.
ItemId innermost_hit(const velmora_doc::Document& doc, ItemId top, Point p, double tolerance) {
    const auto* current = doc.item(top);
    if (current == nullptr) return top;
    // The bound ends the descent even when groups are nested deeper than the document's limit.
    // Each pass steps one group down, and the loop leaves early at an item that is not a group.
    for (std::size_t depth = 0; depth <= velmora_doc::item::kMaxGroupDepth; ++depth) {
        const auto* group = current->group();
        if (group == nullptr) break;
        const auto inverse = current->xf.inverse();
        if (!inverse) break;
        const Point own = inverse->apply(p);
        const velmora_doc::item::Item* found = nullptr;
        // Members are walked from last to first because the last one is in front, and the first
        // match ends the search.
        for (auto it = group->items.rbegin(); it != group->items.rend() && found == nullptr; ++it) {
            if (!(*it)->hidden && velmora_doc::edit::item_hit(**it, own, tolerance)) found = &**it;
        }
        // A point that meets the group but none of its visible members selects the group itself.
        if (found == nullptr) break;
        current = found;
        // Members are placed in their group's coordinates, so the next level has to start from the
        // point already mapped into this group.
        p = own;
    }
    return current->id;
}

}  // namespace

// --- hit-testing ----------------------------------------------------------------------

std::optional<std::uint8_t> handle_at(const ToolContext& cx, Point p) {
    const auto box = cx.selection_bounds();
    if (!box) return std::nullopt;
    const double t = cx.pixels(5.0);
    const auto points = handle_points(*box);
    // The reach is a square of 5 pixels to each side of a handle. On a box so small that the
    // squares overlap, the lowest handle number wins, so the top-left corner comes before the
    // others.
    for (std::uint8_t h = 0; h < 8; ++h) {
        if (std::abs(points[h].x - p.x) <= t && std::abs(points[h].y - p.y) <= t) return h;
    }
    return std::nullopt;
}

std::optional<Point> rotate_zone(const ToolContext& cx, Point p) {
    const auto box = cx.selection_bounds();
    if (!box) return std::nullopt;
    const Rect& b = *box;
    // Points inside the box or on its edge never rotate, which leaves them free for moving the
    // selection.
    if (b.x0 <= p.x && p.x <= b.x1 && b.y0 <= p.y && p.y <= b.y1) return std::nullopt;
    const double near = cx.pixels(5.0);
    const double far = cx.pixels(18.0);
    for (const Point corner : {Point{b.x0, b.y0}, Point{b.x1, b.y0}, Point{b.x1, b.y1}, Point{b.x0, b.y1}}) {
        const double d = velmora_geom::distance(corner, p);
        // The ring starts where a handle's reach ends along the axes. On the diagonal the two
        // overlap: 4 pixels out both ways is about 5.7 from the corner, inside the ring and inside
        // the handle's square. Callers must therefore try handle_at first, as press and cursor do.
        if (near < d && d <= far) return b.center();
    }
    return std::nullopt;
}

namespace {

// Whether a selected item may set type on a path. A selection far larger than
// the document's text frames (thousands of shapes) is answered from the
// frames, which every story lists, so that a frame's pointer and overlays cost
// the smaller of the two, not a look-up of every selected item.
bool selection_may_hold_path_type(const ToolContext& cx) {
    constexpr std::size_t kFewSelected = 64;
    const velmora_doc::Document& doc = *cx.doc;
    const std::size_t selected = cx.selection.items.size();
    // A true result means only that it is worth looking: for a small selection that is not empty
    // it is given unchecked, so callers still test each item themselves.
    if (selected <= kFewSelected) return selected > 0;
    std::size_t frames = 0;
    for (const auto& entry : doc.stories) frames += entry.value->frames.size();
    // With at least as many frames as selected items the scan would save nothing, so the caller is
    // sent on to the selection. With 5000 shapes selected and 20 frames in the stories, the 20
    // frames are read instead.
    if (frames >= selected) return true;
    for (const auto& entry : doc.stories)
        for (const ItemId frame : entry.value->frames) {
            const auto* item = doc.item(frame);
            const auto* text = item == nullptr ? nullptr : std::get_if<velmora_doc::item::TextFrame>(&item->content);
            // This finds path type anywhere in the stories, selected or not, so it can say true
            // for a selection that has none, but it does not miss a frame listed in a story.
            if (text != nullptr && text->options.path) return true;
        }
    return false;
}

}  // namespace

std::optional<PathTypeInfo> path_type_of(const ToolContext& cx, ItemId id) {
    const auto* item = cx.doc->item(id);
    const auto* text = item == nullptr ? nullptr : std::get_if<velmora_doc::item::TextFrame>(&item->content);
    if (text == nullptr || !text->options.path) return std::nullopt;
    const auto parent = cx.item_canvas_xf(id);
    if (!parent) return std::nullopt;
    velmora_geom::BezierPath path;
    for (const auto& sub : item->path.subpaths) sub.to_bezpath_into(path);
    const auto& options = *text->options.path;
    // The transform goes from the path's own coordinates to the canvas, while start and end stay
    // distances along the untransformed path. Code that turns a pointer position into a distance
    // has to go back through the inverse first.
    PathTypeInfo info{velmora_geom::warp::PathWarp(path, options.flip), *parent * item->xf, options.start, 0};
    const double total = info.warp.total();
    // A missing end and a NaN end both mean the full length. Another value is capped at that
    // length: on a path of 300, an end of 400 becomes 300 and an end of 120 stays.
    info.end = options.end ? (std::isnan(*options.end) ? total : std::min(*options.end, total)) : total;
    return info;
}

std::optional<std::pair<ItemId, std::uint8_t>> bracket_at(const ToolContext& cx, Point p) {
    if (!selection_may_hold_path_type(cx)) return std::nullopt;
    const double t = cx.pixels(9.0);
    for (const ItemId id : cx.selection.items) {
        const auto* item = cx.doc->item(id);
        // Brackets of a locked item cannot be grabbed, although overlays still draws them.
        if (item == nullptr || item->locked) continue;
        // Only type on a path has brackets: other items are not looked up again.
        const auto* text = std::get_if<velmora_doc::item::TextFrame>(&item->content);
        if (text == nullptr || !text->options.path) continue;
        const auto info = path_type_of(cx, id);
        if (!info) continue;
        // The second value of the result is 1 for the end bracket and 0 for the start. The end is
        // tested first, so it is the one taken when both lie within reach, as on a very short
        // range of type.
        for (const std::uint8_t which : {std::uint8_t{1}, std::uint8_t{0}}) {
            const auto placed = info->warp.at(which == 1 ? info->end : info->start);
            if (placed && velmora_geom::distance(info->xf.apply(placed->point), p) <= t) return std::pair{id, which};
        }
    }
    return std::nullopt;
}

std::optional<AnchorHit> anchor_at_in(const ToolContext& cx, const std::vector<ItemId>& ids, Point p) {
    const double t = cx.pixels(5.0);
    for (const ItemId id : ids) {
        const auto* item = cx.doc->item(id);
        const auto parent = cx.item_canvas_xf(id);
        if (item == nullptr || !parent) continue;
        const Affine xf = *parent * item->xf;
        const auto& subpaths = item->path.subpaths;
        for (std::size_t s = 0; s < subpaths.size(); ++s) {
            const auto& anchors = subpaths[s].anchors;
            for (std::size_t i = 0; i < anchors.size(); ++i) {
                const auto& a = anchors[i];
                // The anchor is tested before its direction handles, so a handle drawn close to
                // its anchor does not take the press. Items, subpaths and anchors are searched in
                // order and the first match is returned, not the nearest.
                if (velmora_geom::distance(xf.apply(a.p), p) <= t) return AnchorHit{id, s, i, std::nullopt};
                // A direction handle that coincides with its anchor counts as absent; without this
                // test such a handle could be picked although there is nothing separate to see.
                if (velmora_geom::distance(a.in, a.p) > 1e-9 && velmora_geom::distance(xf.apply(a.in), p) <= t)
                    return AnchorHit{id, s, i, gesture::HandlePart::In};
                if (velmora_geom::distance(a.out, a.p) > 1e-9 && velmora_geom::distance(xf.apply(a.out), p) <= t)
                    return AnchorHit{id, s, i, gesture::HandlePart::Out};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::pair<SpreadRef, Point>> anchor_spread_point(const velmora_doc::Document& doc, ItemId id,
                                                               std::size_t subpath, std::size_t index) {
    const auto loc = doc.find(id);
    const auto* item = doc.item(id);
    // The indexes may come from an earlier look at the path, so both are checked against the
    // present one before use.
    if (!loc || item == nullptr || subpath >= item->path.subpaths.size()) return std::nullopt;
    const auto& anchors = item->path.subpaths[subpath].anchors;
    if (index >= anchors.size()) return std::nullopt;
    return std::pair{loc->spread, (doc.parent_xf(*loc) * item->xf).apply(anchors[index].p)};
}

// --- resizing -----------------------------------------------------------------------

EdgeFlags resize_edge_flags(std::uint8_t handle) {
    // A corner handle sets two flags and a middle handle one: 0 gives left and top, 3 gives right
    // alone. Left and right are never set together, nor top and bottom, and the resize code
    // depends on that.
    const std::uint8_t h = handle % 8;
    return EdgeFlags{.left = h == 0 || h == 6 || h == 7,
                     .right = h == 2 || h == 3 || h == 4,
                     .top = h == 0 || h == 1 || h == 2,
                     .bottom = h == 4 || h == 5 || h == 6};
}

Rect resize_rect(const Rect& start, std::uint8_t handle, Mods mods, Point p) {
    const EdgeFlags f = resize_edge_flags(handle);
    const std::uint8_t h = handle % 8;
    Rect box = start;
    // Dragged edges go straight to the pointer, even beyond the opposite edge. The width or height
    // then turns negative and stays so, which is how a flip is carried through to the command.
    if (f.left) box.x0 = p.x;
    if (f.right) box.x1 = p.x;
    if (f.top) box.y0 = p.y;
    if (f.bottom) box.y1 = p.y;
    const Point c = start.center();
    if (mods.alt) {
        // About the centre the size is twice the pointer's signed distance from it. For a box from
        // 0 to 100 with the right edge dragged to 120, that is 2 * (120 - 50) = 140, so the box
        // runs from -20 to 120. An axis the handle does not move keeps its size.
        const double width = f.left ? 2 * (c.x - p.x) : f.right ? 2 * (p.x - c.x) : start.width();
        const double height = f.top ? 2 * (c.y - p.y) : f.bottom ? 2 * (p.y - c.y) : start.height();
        box = centred_box(c, width, height);
    }
    // A start box without width or height has no proportions to keep, and the scale factors below
    // would divide by zero.
    if (mods.shift && start.width() > 1e-9 && start.height() > 1e-9) {
        const double sx = box.width() / start.width();
        const double sy = box.height() / start.height();
        // One factor scales both axes. A middle handle uses the axis it drags; a corner uses the
        // factor of larger magnitude with its sign, so factors of 1.5 and -2 give -2 and both axes
        // flip.
        double k = 0;
        if (h == 3 || h == 7) k = sx;
        else if (h == 1 || h == 5) k = sy;
        else k = std::abs(sx) > std::abs(sy) ? sx : sy;
        const double width = k * start.width();
        const double height = k * start.height();
        box = mods.alt ? centred_box(c, width, height) : anchored_box(start, h, width, height);
    }
    return box;
}

bool drives_x(std::uint8_t handle, const Rect& start, Point a, Point b) {
    const std::uint8_t h = handle % 8;
    if (h == 3 || h == 7) return true;
    if (h == 1 || h == 5) return false;
    if (start.width() <= 1e-9 || start.height() <= 1e-9) return true;
    // Movement is weighed against the size of the box. On a box 200 wide and 50 high, a drag of 20
    // across and 10 down is 0.1 against 0.2, so the height drives although the pointer went
    // further sideways.
    return std::abs((b.x - a.x) / start.width()) > std::abs((b.y - a.y) / start.height());
}

std::pair<double, double> single_stroke_pad(const velmora_doc::Document& doc,
                                            const velmora_doc::selection::Selection& selection) {
    // The padding is how much wider and taller the visible box is than the plain one. It is
    // defined for one item only; a larger selection gets none.
    if (selection.items.size() != 1) return {0, 0};
    const auto* item = doc.item(selection.items.front());
    if (item == nullptr) return {0, 0};
    const Rect inner = item->bounds();
    const Rect outer = item->visible_bounds();
    // A negative or non-finite difference counts as no padding, so it cannot shrink or spoil the
    // size used for matching.
    const auto pad = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
    return {pad(outer.width() - inner.width()), pad(outer.height() - inner.height())};
}

Rect finish_snapped_resize(const Rect& start, std::uint8_t handle, const Rect& proposed, Mods mods, bool x_drives,
                           std::array<bool, 2> x_edges, std::array<bool, 2> y_edges, const Snap& snapped) {
    const bool sized = start.width() > 1e-9 && start.height() > 1e-9;
    if (!mods.alt) {
        Rect box = proposed;
        // Away from the centre mode the snap offset is added to the edges being dragged, and the
        // opposite edges stay put.
        move_resized_edges(box.x0, box.x1, x_edges, snapped.dx);
        move_resized_edges(box.y0, box.y1, y_edges, snapped.dy);
        if (mods.shift && sized) {
            // Proportions are restored after the snap, from the driving axis alone, so the snapped
            // edge holds its place and the other axis follows it.
            const double v = x_drives ? box.width() / start.width() : box.height() / start.height();
            if (std::isfinite(v)) box = anchored_box(start, handle, v * start.width(), v * start.height());
        }
        return box;
    }
    // About the centre: a snapped edge moves both, so the size grows by twice the offset.
    const auto change = [](std::optional<double> size, std::array<bool, 2> edges, double delta) {
        // A matched size is an amount to add to the proposed size, not the final size, and it goes
        // before an edge offset.
        if (size && std::isfinite(*size)) return *size;
        if (!std::isfinite(delta) || edges[0] == edges[1]) return 0.0;
        // The sign depends on the edge: a left edge snapped by -3 moves outward and adds 6, while
        // a right edge snapped by -3 moves inward and takes 6 away.
        return edges[1] ? 2 * delta : -2 * delta;
    };
    double width = proposed.width() + change(snapped.width, x_edges, snapped.dx);
    double height = proposed.height() + change(snapped.height, y_edges, snapped.dy);
    if (mods.shift && sized) {
        if (x_drives) {
            // The side that follows is worked out from the start proportions: a 100 by 50 box
            // whose snapped width is 140 gets a height of 70.
            const double h = width * start.height() / start.width();
            if (std::isfinite(h)) height = h;
        } else {
            const double w = height * start.width() / start.height();
            if (std::isfinite(w)) width = w;
        }
    }
    if (!std::isfinite(width) || !std::isfinite(height)) return proposed;
    return centred_box(start.center(), width, height);
}

Point spread_delta_to_canvas(const Affine& slot_xf, Point v) { return slot_xf.apply_vector(v); }

// --- the tool ---------------------------------------------------------------------------

std::vector<Action> SelectionTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    if (!direct_) {
        // Has to come before the plain port press below: the second press of a double click is
        // also a Down on the port and would load it instead of unlinking it.
        if (is_double_click(event, false)) {
            if (const auto port = thread::port_at(cx, event.pos)) {
                drag_ = gesture::Idle{};
                loaded_.reset();
                if (auto command = thread::unthread_at_port(*cx.doc, port->first, port->second))
                    return {std::move(*command)};
                return {};
            }
        }
        // The document may have changed since the port was loaded, so it is looked up again at
        // each event. An empty result unloads it, and the event goes on as ordinary selection.
        if (loaded_) loaded_ = loaded_->resolve(*cx.doc);
        if (event.phase == Phase::Down || event.phase == Phase::DoubleClick) {
            if (const auto port = thread::port_at(cx, event.pos)) {
                loaded_ = thread::Loaded{std::nullopt, port->first, port->second};
                // Leaving the gesture idle matters for the release of this same click:
                // loaded_pointer finds no recorded press and ignores it, so the port is not used
                // up by the click that loaded it.
                drag_ = gesture::Idle{};
                return {};
            }
        }
        if (loaded_) return loaded_pointer(cx, event);
    }
    if (is_double_click(event, true)) {
        // A double click on something that holds no text falls through and is handled like any
        // other event of its phase.
        if (const auto hit = cx.hit(event.pos); hit && thread::holds_text(cx.doc->item(hit->second))) {
            const auto under = cx.zavedu.spread_at(event.pos);
            // The caret point is given in the coordinates of the spread under the pointer; off the
            // spreads the canvas point is sent as it is.
            const Point at = under ? under->second : event.pos;
            drag_ = gesture::Idle{};
            return {SetTool{"type"},
                    Execute{"text.placeCaret", base::json::Object{{"frame", hit->second}, {"point", point_json(at)}}}};
        }
    }
    switch (event.phase) {
        case Phase::Down: return press(cx, event);
        case Phase::Drag: return dragged(cx, event);
        case Phase::Up: return released(cx, event);
        case Phase::Move:
        case Phase::DoubleClick: return {};
    }
    return {};
}

std::vector<Action> SelectionTool::loaded_pointer(const ToolContext& cx, const PointerEvent& event) {
    switch (event.phase) {
        case Phase::Down:
        // A press is only recorded here. What it does is settled on release, when it is known
        // whether the pointer was clicked or dragged out to a frame.
        case Phase::DoubleClick: drag_ = gesture::LoadedPress{event.pos, event.pos}; return {};
        case Phase::Drag:
            if (auto* press = std::get_if<gesture::LoadedPress>(&drag_)) press->current = event.pos;
            return {};
        case Phase::Move: return {};
        case Phase::Up: break;
    }
    const auto* press = std::get_if<gesture::LoadedPress>(&drag_);
    if (press == nullptr) {
        drag_ = gesture::Idle{};
        return {};
    }
    // Copied out first, because press points into drag_ and the next line destroys what it points
    // to.
    const Point from = press->press;
    drag_ = gesture::Idle{};
    auto clicked = loaded_->click(cx, event.mods, from, event.pos);
    // A click that yields no command leaves the port loaded, so the user can try another place.
    if (!clicked) return {};
    auto& [command, next] = *clicked;
    // Holding alt without shift while threading carries on with the next port, so several frames
    // can be linked in a row. Other commands, and threading without alt, unload it.
    const bool chain = command.command == "text.thread" && event.mods.alt && !event.mods.shift;
    if (chain) loaded_ = next;
    else loaded_.reset();
    return {std::move(command)};
}

std::vector<Action> SelectionTool::press(const ToolContext& cx, const PointerEvent& event) {
    pending_toggle_.reset();
    const Point p = event.pos;
    // With shift held the brackets are passed over, so the press reaches the anchor, handle and
    // item tests below.
    if (!event.mods.shift) {
        if (const auto bracket = bracket_at(cx, p)) {
            drag_ = gesture::Bracket{bracket->first, bracket->second == 1};
            return {Begin{"Move Bracket"}};
        }
    }
    if (direct_) {
        if (const auto hit = anchor_at_in(cx, cx.selection.items, p)) {
            // An anchor whose item has no place on a spread still starts a drag, but with no
            // spread stored anchor_step does not snap and sends the movement unconverted.
            const auto located = anchor_spread_point(*cx.doc, hit->item, hit->subpath, hit->index);
            drag_ = gesture::Anchor{located ? std::optional(located->first) : std::nullopt,
                                    hit->item,
                                    hit->subpath,
                                    hit->index,
                                    located ? located->second : Point{},
                                    hit->part,
                                    p};
            return {Begin{hit->part ? "Move Direction Handle" : "Move Anchor"}};
        }
    } else {
        const auto handle = handle_at(cx, p);
        // The ring for rotating is tried only where no handle was hit, since the two areas overlap
        // near the corners.
        if (!handle) {
            if (const auto pivot = rotate_zone(cx, p)) {
                const Point v = p - *pivot;
                // Stores the pointer's angle about the pivot, so that the rotation starts at zero
                // wherever in the ring it was pressed.
                drag_ = gesture::Rotate{snap::reference_rotation(cx), *pivot, std::atan2(v.y, v.x)};
                return {Begin{"Rotate"}};
            }
        } else if (const auto box = cx.selection_bounds(); box && !cx.selection.items.empty()) {
            if (const auto loc = cx.doc->find(cx.selection.items.front())) {
                const layout::SpreadSlot* slot = cx.zavedu.slot_of(loc->spread);
                const int turns = slot != nullptr ? slot->quarter_turns : 0;
                // Handles are numbered as seen on the canvas, and a quarter turn shifts the
                // numbering by two. With one turn, canvas handle 0 gives -2, which becomes 6, the
                // bottom left in the spread. The added 8 is needed because the remainder of a
                // negative number is negative in C++.
                const auto stored = static_cast<std::uint8_t>(((*handle - 2 * turns) % 8 + 8) % 8);
                const Rect start = unmapped_box(cx.zavedu.xf_of(loc->spread), *box);
                drag_ = gesture::Resize{loc->spread, stored, p, start};
                return {Begin{"Resize"}};
            }
        }
    }
    const auto hit = cx.hit(p);
    if (event.mods.shift && event.mods.cmd && !hit) {
        if (const auto parent = cx.hit_parent_on_page(p)) {
            // The press counts as being on an item, so if the drag goes on it moves whatever is
            // selected by then instead of drawing a marquee.
            drag_ = gesture::Press{p, true};
            return {Execute{"zavedu.overrideParentItems",
                            base::json::Object{{"page", std::uint64_t{parent->first}},
                                               {"ids", ids_json({parent->second})}}}};
        }
    }
    if (!hit) {
        drag_ = gesture::Press{p, false};
        // Empty canvas clears the selection at once, before it is known whether a marquee follows.
        // With shift the selection stays, so that the marquee can add to it.
        if (event.mods.shift) return {};
        return {select_items({})};
    }
    // Direct selection takes the item itself, inside its groups; the plain
    // tool takes the top-level item.
    ItemId id = hit->second;
    if (direct_) id = innermost_hit(*cx.doc, id, cx.zavedu.to_spread(hit->first, p), cx.hit_tolerance());
    else id = cx.doc->top_level_of(id).value_or(id);
    drag_ = gesture::Press{p, true};
    if (event.mods.shift) {
        if (is_selected(cx, id)) {
            // Taking a selected item out waits for the release. Doing it now would drop the item
            // from a shift drag that is about to move the selection.
            pending_toggle_ = id;
            return {};
        }
        return {Execute{"selection.toggle", base::json::Object{{"id", id}}}};
    }
    // Pressing one item of a larger selection leaves the selection whole, so that a drag moves all
    // of it.
    if (is_selected(cx, id)) return {};
    return {Execute{"selection.set", base::json::Object{{"ids", ids_json({id})}, {"content", direct_}}}};
}

std::vector<Action> SelectionTool::dragged(const ToolContext& cx, const PointerEvent& event) {
    if (auto* press = std::get_if<gesture::Press>(&drag_)) {
        // Below 3 pixels of travel the press is still a click, so a slight tremor of the hand
        // neither moves an item nor starts a marquee.
        if ((event.pos - press->at).hypot() < cx.pixels(3.0)) return {};
        pending_toggle_.reset();
        // The press point is copied because both assignments to drag_ below replace the gesture
        // that press points into.
        const Point at = press->at;
        if (!press->on_item || cx.selection.items.empty()) {
            drag_ = gesture::Marquee{at, event.pos};
            return {};
        }
        // The bounds and ids are taken once, at the start of the move. Previews shift the
        // selection on screen, and later steps must still measure from where it began.
        gesture::Move move{first_selected_spread(cx), cx.selection_visible_bounds(), cx.selection.items, at};
        drag_ = move;
        std::vector<Action> out{Begin{event.mods.alt ? "Duplicate" : "Move"}};
        // The event that passes the threshold already yields a preview, so the selection does not
        // lag one event behind the pointer.
        for (Action& step : move_step(cx, event, move)) out.push_back(std::move(step));
        return out;
    }
    if (auto* marquee = std::get_if<gesture::Marquee>(&drag_)) {
        marquee->current = event.pos;
        return {};
    }
    if (const auto* move = std::get_if<gesture::Move>(&drag_)) return move_step(cx, event, gesture::Move(*move));
    if (const auto* resize = std::get_if<gesture::Resize>(&drag_)) return resize_step(cx, event, *resize);
    if (const auto* rotate = std::get_if<gesture::Rotate>(&drag_)) return rotate_step(cx, event, *rotate);
    if (const auto* anchor = std::get_if<gesture::Anchor>(&drag_)) return anchor_step(cx, event, *anchor);
    if (const auto* bracket = std::get_if<gesture::Bracket>(&drag_)) {
        const auto info = path_type_of(cx, bracket->item);
        // A transform that flattens the item has no usable inverse, so the pointer cannot be
        // brought back onto the path and the bracket stays where it is.
        if (!info || std::abs(info->xf.determinant()) < 1e-12) return {};
        const auto inverse = info->xf.inverse();
        if (!inverse) return {};
        const double at = info->warp.nearest(inverse->apply(event.pos));
        return {Preview{"type.pathOptions", base::json::Object{{"id", bracket->item},
                                                               {bracket->end ? "end" : "start", number_json(at)}}}};
    }
    return {};
}

std::vector<Action> SelectionTool::move_step(const ToolContext& cx, const PointerEvent& event,
                                             const gesture::Move& move) {
    overlays_.clear();
    // The offset runs from the press, not from the previous event, so each preview describes the
    // whole move and can replace the one before it.
    Point d = event.pos - move.press;
    bool x_locked = false;
    bool y_locked = false;
    if (event.mods.shift) {
        // Shift keeps the axis with the larger movement. Equal movement on both axes takes the
        // else branch and stays vertical.
        if (std::abs(d.x) > std::abs(d.y)) {
            d.y = 0;
            y_locked = true;
        } else {
            d.x = 0;
            x_locked = true;
        }
    }
    const auto under = cx.zavedu.spread_at(event.pos);
    const SpreadRef target = under ? under->first : move.spread;
    const layout::SpreadSlot* target_slot = cx.zavedu.slot_of(target);
    // The locks were chosen on canvas axes but snapping works on those of the spread. On a spread
    // turned by an odd number of quarters, canvas x is spread y, so the locks change places.
    if (target_slot != nullptr && target_slot->quarter_turns % 2 == 1) std::swap(x_locked, y_locked);

    const Affine source_xf = cx.zavedu.xf_of(move.spread);
    const Point s = canvas_delta_to_spread(cx.zavedu, move.spread, d);
    const bool other_spread = target != move.spread;
    Point offset = s;
    std::optional<Rect> start_box;
    if (move.start_bounds) {
        start_box = unmapped_box(source_xf, *move.start_bounds);
        if (other_spread) {
            const Point corner = source_xf.apply(start_box->origin() + s);
            // Across spreads the offset is the difference between the corner's coordinates in the
            // two spreads. With unturned, unscaled slots at canvas x 0 and 1000, a box at x 50
            // moved by 1020 lands at canvas 1070, which is 70 in the target, so dx is 20.
            offset = cx.zavedu.to_spread(target, corner) - start_box->origin();
        }
    }
    if (!event.mods.cmd && start_box && frame::snapping_on(cx)) {
        SnapQuery query;
        query.spread = target;
        query.bounds = {start_box->x0 + offset.x, start_box->y0 + offset.y, start_box->x1 + offset.x,
                        start_box->y1 + offset.y};
        query.point = cx.zavedu.to_spread(target, event.pos);
        query.items = move.ids;
        // When copying, the originals stay in place, so the listed items are marked to be kept for
        // the snap.
        query.keep_listed_selected = event.mods.alt;
        // A locked axis offers no edges and its snap offset is ignored below, so a snap cannot
        // pull the move off its line.
        query.x_edges = x_locked ? SnapEdges{} : SnapEdges{true, true, true};
        query.y_edges = y_locked ? SnapEdges{} : SnapEdges{true, true, true};
        query.kind = SnapKind::Move;
        Snap snapped = snap::snap(cx, query);
        if (!x_locked && std::isfinite(snapped.dx)) offset.x += snapped.dx;
        if (!y_locked && std::isfinite(snapped.dy)) offset.y += snapped.dy;
        overlays_ = std::move(snapped.overlays);
    }
    base::json::Object params{{"dx", number_json(offset.x)}, {"dy", number_json(offset.y)}, {"copy", event.mods.alt}};
    if (other_spread) params.insert_or_assign("toSpread", spread_json(target));
    return {Preview{"transform.move", std::move(params)}};
}

std::vector<Action> SelectionTool::resize_step(const ToolContext& cx, const PointerEvent& event,
                                               const gesture::Resize& resize) {
    const Point p = cx.zavedu.to_spread(resize.spread, event.pos);
    const Rect proposed = resize_rect(resize.start, resize.handle, event.mods, p);
    // Distributing needs more than one item. It uses the proposed box as it is, with no snapping
    // and no guides.
    const bool distribute = event.mods.space && cx.selection.items.size() > 1;
    Rect box = proposed;
    if (!distribute && frame::snapping_on(cx)) {
        const EdgeFlags f = resize_edge_flags(resize.handle);
        std::array<bool, 2> x_edges{f.left, f.right};
        std::array<bool, 2> y_edges{f.top, f.bottom};
        const bool x_drives = drives_x(resize.handle, resize.start, cx.zavedu.to_spread(resize.spread, resize.press), p);
        // With proportions held, one axis follows the other, so only the driving axis may snap.
        // Snaps on both could ask for two different scales.
        if (event.mods.shift) (x_drives ? y_edges : x_edges) = {false, false};
        const auto [pad_x, pad_y] = single_stroke_pad(*cx.doc, cx.selection);
        SnapQuery query;
        query.spread = resize.spread;
        // Size matching uses the width and height with the stroke included. They are handed over
        // below only for an axis the handle moves, so a middle handle cannot match on the other
        // axis.
        const double own_width = std::abs(proposed.width()) + pad_x;
        const double own_height = std::abs(proposed.height()) + pad_y;
        if ((x_edges[0] || x_edges[1]) && std::isfinite(own_width)) query.own_width = own_width;
        if ((y_edges[0] || y_edges[1]) && std::isfinite(own_height)) query.own_height = own_height;
        query.bounds = proposed;
        query.point = p;
        query.items = cx.selection.items;
        query.x_edges = {x_edges[0], false, x_edges[1]};
        query.y_edges = {y_edges[0], false, y_edges[1]};
        query.kind = SnapKind::Resize;
        Snap snapped = snap::snap(cx, query);
        box = finish_snapped_resize(resize.start, resize.handle, proposed, event.mods, x_drives, x_edges, y_edges,
                                    snapped);
        overlays_ = std::move(snapped.overlays);
        snap::lay_dimension_guides(overlays_, cx.zavedu.xf_of(resize.spread), proposed, box, query.x_edges,
                                   query.y_edges, snapped.width, snapped.height);
    } else {
        overlays_.clear();
    }
    return {Preview{"transform.resize", base::json::Object{{"from", rect_json(resize.start)},
                                                           {"to", rect_json(box)},
                                                           {"content", event.mods.cmd},
                                                           {"distribute", distribute}}}};
}

std::vector<Action> SelectionTool::rotate_step(const ToolContext& cx, const PointerEvent& event,
                                               const gesture::Rotate& rotate) {
    overlays_.clear();
    const Point v = event.pos - rotate.pivot;
    // This can be off by a whole turn where atan2 wraps: from 170 to -170 degrees it gives -340
    // rather than 20. Both stand for the same rotation.
    double a = (std::atan2(v.y, v.x) - rotate.start_angle) * kRotateDragDegrees;
    if (event.mods.shift) {
        // The steps of 45 degrees count from the start of the drag, not from the item's own angle:
        // a drag of 50 gives 45 whatever the item's rotation was.
        a = std::round(a / 45) * 45;
    } else if (rotate.reference) {
        // The pointer's angle and rotation_of have opposite signs, so the item's angle under the
        // drag is the reference minus a.
        if (const auto folded = snap::folded_rotation(*rotate.reference - a)) {
            const SpreadRef spread = first_selected_spread(cx);
            SnapQuery query;
            query.spread = spread;
            query.angle = *folded;
            query.radius = v.hypot();
            query.point = cx.zavedu.to_spread(spread, event.pos);
            query.items = cx.selection.items;
            query.bounds = {0, 0, 1, 1};
            query.kind = SnapKind::Rotate;
            Snap snapped = snap::snap(cx, query);
            if (snapped.angle) {
                // Turns the snapped absolute angle back into a drag angle. With a reference of 30
                // and a of -58 the item would stand at 88; a snap to 90 gives a delta of 60, so a
                // becomes -60 and the command receives 60. Passing -a keeps the whole turns of the
                // drag.
                if (const auto delta = snap::rotation_command_delta(*rotate.reference, *snapped.angle, -a)) a = -*delta;
            }
            overlays_ = std::move(snapped.overlays);
        }
    }
    // Subtracting from 0.0 sends a plain zero for an angle of zero, where a bare minus sign would
    // give negative zero.
    return {Preview{"transform.rotate", base::json::Object{{"angle", number_json(0.0 - a)}}}};
}

std::vector<Action> SelectionTool::anchor_step(const ToolContext& cx, const PointerEvent& event,
                                               const gesture::Anchor& anchor) {
    Point d = event.pos - anchor.press;
    // Whole anchors snap and direction handles follow the pointer freely. An anchor without a
    // spread has no coordinates to snap in.
    if (!anchor.handle && anchor.spread) {
        const Point moved = anchor.point + cx.zavedu.delta_to_spread(*anchor.spread, d);
        SnapQuery query;
        query.spread = *anchor.spread;
        query.bounds = Rect::from_point(moved);
        query.point = moved;
        query.x_edges = query.y_edges = {true, true, true};
        query.items = {anchor.item};
        query.kind = SnapKind::Point;
        Snap snapped = snap::snap(cx, query);
        // The snap answers in spread units while d is still a canvas movement, so the offset is
        // mapped to the canvas before being added. The sum is converted back once, below.
        const Point extra = spread_delta_to_canvas(cx.zavedu.xf_of(*anchor.spread), {snapped.dx, snapped.dy});
        if (extra.is_finite()) d += extra;
        overlays_ = std::move(snapped.overlays);
    }
    // The command moves by spread units: on a turned spread the canvas
    // movement is turned back first.
    const Point sent = anchor.spread ? cx.zavedu.delta_to_spread(*anchor.spread, d) : d;
    base::json::Object params{{"id", anchor.item},
                              {"anchors", base::json::Array{base::json::Array{std::uint64_t{anchor.subpath},
                                                                              std::uint64_t{anchor.index}}}},
                              {"dx", number_json(sent.x)},
                              {"dy", number_json(sent.y)}};
    if (anchor.handle) params.insert_or_assign("handle", *anchor.handle == gesture::HandlePart::In ? "in" : "out");
    return {Preview{"path.moveAnchors", std::move(params)}};
}

std::vector<Action> SelectionTool::released(const ToolContext& cx, const PointerEvent& event) {
    const auto toggle = pending_toggle_;
    pending_toggle_.reset();
    overlays_.clear();
    // The tool goes idle before any of the returns below, whatever gesture was running; ended
    // holds the old gesture for the rest of the method.
    SelectDrag ended = std::exchange(drag_, gesture::Idle{});
    if (std::holds_alternative<gesture::Press>(ended)) {
        // The pointer never passed the drag threshold, as dragged clears the pending toggle there,
        // so this was a shift click and the item now leaves the selection.
        if (toggle) return {Execute{"selection.toggle", base::json::Object{{"id", *toggle}}}};
        return {};
    }
    if (const auto* marquee = std::get_if<gesture::Marquee>(&ended)) {
        const Rect r = Rect::from_points(marquee->press, marquee->current);
        std::vector<ItemId> ids;
        for (const layout::SpreadSlot& slot : cx.zavedu.slots) {
            const auto* spread = cx.doc->spread(slot.spread);
            if (spread == nullptr) continue;
            for (const auto& shared : spread->items) {
                const auto& item = *shared;
                if (item.locked || item.hidden) continue;
                // An item whose layer is not found is still eligible; a layer excludes its items
                // only when it is known to be hidden or locked.
                if (const auto* layer = layer_named(*cx.doc, item.layer); layer && (!layer->visible || layer->locked))
                    continue;
                const Rect box = slot.xf.transform_rect_bbox(item.bounds());
                // Partial overlap is enough, but touching is not: a box ending at x 10 is left out
                // by a marquee starting at x 10. The test uses the canvas bounding box, so a
                // rotated item can be caught by an empty corner of its box.
                if (box.x0 < r.x1 && r.x0 < box.x1 && box.y0 < r.y1 && r.y0 < box.y1) ids.push_back(item.id);
            }
        }
        return {Execute{"selection.set", base::json::Object{{"ids", ids_json(ids)}, {"add", event.mods.shift}}}};
    }
    if (std::holds_alternative<gesture::Move>(ended) || std::holds_alternative<gesture::Resize>(ended) ||
        std::holds_alternative<gesture::Rotate>(ended) || std::holds_alternative<gesture::Bracket>(ended) ||
        std::holds_alternative<gesture::Anchor>(ended))
        return {Commit{}};
    return {};
}

std::vector<Action> SelectionTool::key(const ToolContext& cx, ToolKey key, Mods mods) {
    // Comes before the test for an empty selection, so a port can be unloaded with nothing
    // selected. The selection survives this Escape, and another one clears it.
    if (key == ToolKey::Escape && loaded_) {
        loaded_.reset();
        drag_ = gesture::Idle{};
        return {Cancel{}};
    }
    if (cx.selection.items.empty()) return {};
    switch (key) {
        case ToolKey::Escape: return {select_items({})};
        case ToolKey::Backspace:
        case ToolKey::Delete: return {Execute{"edit.clear", base::json::Object{}}};
        case ToolKey::ArrowUp:
        case ToolKey::ArrowDown:
        case ToolKey::ArrowLeft:
        case ToolKey::ArrowRight: break;
        default: return {};
    }
    // Shift makes the step ten times as long: an increment of 1 moves by 10.
    const double step = cx.doc->settings->keyboard_increment * (mods.shift ? 10 : 1);
    Point d{};
    if (key == ToolKey::ArrowUp) d.y = -step;
    if (key == ToolKey::ArrowDown) d.y = step;
    if (key == ToolKey::ArrowLeft) d.x = -step;
    if (key == ToolKey::ArrowRight) d.x = step;
    return {Execute{"transform.move",
                    base::json::Object{{"dx", number_json(d.x)}, {"dy", number_json(d.y)}, {"copy", mods.alt}}}};
}

Cursor SelectionTool::cursor(const ToolContext& cx, Point at, Mods) const {
    // Follows the order of press, brackets first. Hovering is tested only while idle, so passing
    // over a bracket during another drag does not change the cursor.
    if ((std::holds_alternative<gesture::Idle>(drag_) && bracket_at(cx, at)) ||
        std::holds_alternative<gesture::Bracket>(drag_))
        return Cursor::PathBracket;
    if (direct_) return Cursor::ArrowHollow;
    // Resolved into a local because this method is const; loaded_ itself is refreshed by the next
    // pointer event.
    if (const auto loaded = loaded_ ? loaded_->resolve(*cx.doc) : std::nullopt) {
        if (thread::port_at(cx, at)) return Cursor::LoadedText;
        const auto [kind, hit] = loaded->target(cx, at);
        switch (kind) {
            case thread::TargetKind::Thread: return Cursor::ThreadLink;
            case thread::TargetKind::Unthread: return Cursor::Unthread;
            case thread::TargetKind::NotAllowed: {
                const auto under = cx.hit(at);
                // Over the frame whose own port is loaded the pointer keeps the loaded cursor,
                // although that frame is no target either.
                return under && under->second == loaded->frame ? Cursor::LoadedText : Cursor::NotAllowed;
            }
            case thread::TargetKind::Empty: return Cursor::LoadedText;
        }
    }
    if (std::holds_alternative<gesture::Move>(drag_)) return Cursor::Move;
    if (const auto* resize = std::get_if<gesture::Resize>(&drag_)) return resize_cursor(resize->handle);
    if (std::holds_alternative<gesture::Rotate>(drag_)) return Cursor::Rotate;
    if (const auto handle = handle_at(cx, at)) return resize_cursor(*handle);
    if (rotate_zone(cx, at)) return Cursor::Rotate;
    return Cursor::Arrow;
}

std::vector<Overlay> SelectionTool::overlays(const ToolContext& cx) const {
    // Brackets are drawn while the tool rests or while one of them is dragged; during the other
    // gestures they are left out.
    if (std::holds_alternative<gesture::Idle>(drag_) || std::holds_alternative<gesture::Bracket>(drag_)) {
        std::vector<Overlay> out;
        if (!selection_may_hold_path_type(cx)) return out;
        for (const ItemId id : cx.selection.items) {
            const auto info = path_type_of(cx, id);
            if (!info) continue;
            const auto* item = cx.doc->item(id);
            const auto* layer = item != nullptr ? layer_named(*cx.doc, item->layer) : nullptr;
            const tooling::Rgb color = layer != nullptr ? layer->color : kBracketBlue;
            // Each short line points into the range of type: the start bracket toward the end and
            // the end bracket back toward the start. Keeping the aimed point at least one unit
            // away gives a direction even when start and end coincide.
            push_bracket(out, *info, info->start, std::max(info->start + 1, info->end), cx.zoom, color);
            push_bracket(out, *info, info->end, std::min(info->start, info->end - 1), cx.zoom, color);
        }
        return out;
    }
    if (const auto* marquee = std::get_if<gesture::Marquee>(&drag_))
        return {overlay::Marquee{Rect::from_points(marquee->press, marquee->current)}};
    if (const auto* press = std::get_if<gesture::LoadedPress>(&drag_)) {
        // Uses the same 3 pixels as the ordinary drag, so a click that places a loaded port does
        // not flash a frame outline.
        if ((press->current - press->press).hypot() < cx.pixels(3.0)) return {};
        auto dragged = thread::drag_frame(cx, press->press, press->current);
        if (!dragged) return {};
        const Affine xf = cx.zavedu.xf_of(dragged->spread);
        std::vector<Overlay> out{overlay::Marquee{Rect::from_points(xf.apply(dragged->rect.origin()),
                                                                    xf.apply({dragged->rect.x1, dragged->rect.y1}))}};
        for (Overlay& o : dragged->overlays) out.push_back(std::move(o));
        return out;
    }
    // Nothing has moved yet during a press; the gestures that reach the last line show the
    // overlays left by their latest step.
    if (std::holds_alternative<gesture::Press>(drag_)) return {};
    return overlays_;
}

}  // namespace velmora_tools::select
