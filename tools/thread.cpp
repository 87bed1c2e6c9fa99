/*
 * Links text frames into threads: it locates the ports of selected frames on the canvas and turns
 * a click or drag with a loaded port into a "text.thread" or "text.unthread" command.
 * Loaded::click() returns the command together with the next loaded state and does not run it.
 * That state may hold a follow-up, which resolve() settles against the document as it stands after
 * the command. Commands are built for either port by the same pair helpers, so the direction of
 * the thread is decided in one place for new frames and one for existing ones.
 */
#include "tools/thread.hpp"

#include <algorithm>
#include <cmath>

#include "tools/frame.hpp"
#include "tools/snap.hpp"

namespace velmora_tools::thread {
namespace {

// How far along its edge each port's centre sits, in screen pixels.
constexpr double kInPortInset = 14.5;
constexpr double kOutPortInset = 12.0;
// Half the side of a port's hit box, in screen pixels.
constexpr double kPortReach = 6.25;

// The frame on a loaded side's far end: the next frame from the out-port,
// the previous one from the in-port.
std::optional<ItemId> neighbour_on_side(const velmora_doc::Document& doc, ItemId frame, std::uint8_t side) {
    return side == kOutPort ? doc.next_frame(frame) : doc.prev_frame(frame);
}

// The "text.thread" parameters that make a new frame join A's thread from a
// port, without the rectangle and spread.
base::json::Object new_frame_pair(const velmora_doc::Document& doc, ItemId a, std::uint8_t side) {
    // If P flows into A, a new frame from A's in-port gets {from: P}, which puts it between the
    // two. If A is first in its thread there is no P, and {to: A} puts the new frame ahead of it.
    if (side == kOutPort) return base::json::Object{{"from", a}};
    if (const auto before = doc.prev_frame(a)) return base::json::Object{{"from", *before}};
    return base::json::Object{{"to", a}};
}

// (from, to) for threading the existing frame B from A's port.
std::pair<ItemId, ItemId> existing_frame_pair(const velmora_doc::Document& doc, ItemId a, std::uint8_t side,
                                              ItemId b) {
    // The same rule with both ends named: from A's in-port the pair is (P, B) when P precedes A,
    // and (B, A) when nothing does.
    if (side == kOutPort) return {a, b};
    if (const auto before = doc.prev_frame(a)) return {*before, b};
    return {b, a};
}

bool finite_frame_rect(const Rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

}  // namespace

bool holds_text(const velmora_doc::item::Item* item) {
    return item != nullptr && std::holds_alternative<velmora_doc::item::TextFrame>(item->content);
}

std::optional<Point> port_center(const velmora_doc::Document& doc, const layout::CanvasZavedu& zavedu, ItemId id,
                                 std::uint8_t side, double zoom) {
    const auto loc = doc.find(id);
    const auto* item = doc.item(id);
    if (!loc || item == nullptr) return std::nullopt;
    // Applied from right to left: item to parent, parent to spread, spread to canvas.
    const Affine xf = zavedu.xf_of(loc->spread) * doc.parent_xf(*loc) * item->xf;
    const Rect box = item->path.bounds().value_or(Rect{});
    // Insets are in screen pixels, so they shrink in canvas units as the zoom grows. The floor
    // avoids a division by zero.
    const double per_pixel = 1.0 / std::max(zoom, 1e-9);
    // The out-port starts at the bottom right corner and moves up the right edge; the in-port
    // starts at the top left and moves down. Taking both corners through the transform keeps the
    // ports on the edges of a turned frame.
    const Point corner = side == kOutPort ? xf.apply({box.x1, box.y1}) : xf.apply({box.x0, box.y0});
    const Point toward = side == kOutPort ? xf.apply({box.x1, box.y0}) : xf.apply({box.x0, box.y1});
    const double edge = (toward - corner).hypot();
    // Written as a negated comparison so that a NaN length is caught too. An edge with no usable
    // length has no direction, so the corner itself is the answer.
    if (!(edge >= 1e-9) || !std::isfinite(edge)) return corner;
    const double inset = (side == kOutPort ? kOutPortInset : kInPortInset) * per_pixel;
    // At zoom 2 the out-port's inset is 12 / 2 = 6. On an edge of 100 it is used as it is; on an
    // edge of 8 the port stops at the middle, 4.
    return corner + (toward - corner) / edge * std::min(inset, edge / 2);
}

// Looks at selected text frames alone, in selection order. The out-port is tried first, so it wins
// where the two boxes of a small frame overlap. The box stays upright on the canvas even when the
// frame is turned.
std::optional<std::pair<ItemId, std::uint8_t>> port_at(const ToolContext& cx, Point p) {
    const double reach = cx.pixels(kPortReach);
    for (const ItemId id : cx.selection.items) {
        if (!holds_text(cx.doc->item(id))) continue;
        for (const std::uint8_t side : {kOutPort, kInPort}) {
            const auto centre = port_center(*cx.doc, cx.zavedu, id, side, cx.zoom);
            if (centre && std::abs(centre->x - p.x) <= reach && std::abs(centre->y - p.y) <= reach)
                return std::pair{id, side};
        }
    }
    return std::nullopt;
}

// Gives nothing when the frame has no neighbour on that side, as there is no link to cut.
std::optional<Execute> unthread_at_port(const velmora_doc::Document& doc, ItemId id, std::uint8_t side) {
    if (!holds_text(doc.item(id)) || !neighbour_on_side(doc, id, side)) return std::nullopt;
    return Execute{"text.unthread",
                   base::json::Object{{"frame", id}, {"side", side == kOutPort ? "after" : "before"}}};
}

std::optional<Rect> click_frame_rect(const velmora_doc::Document& doc, const SpreadRef& spread, Point p) {
    const auto* s = doc.spread(spread);
    if (s == nullptr) return std::nullopt;
    const auto on = s->page_at_x(p.x);
    if (!on) return std::nullopt;
    const auto& page = s->pages[*on];
    const auto columns = page.column_rects();
    if (columns.empty()) return std::nullopt;
    const Rect* nearest = nullptr;
    double best = 0;
    for (const Rect& column : columns) {
        // Horizontal distance, zero inside a column. With columns 50–150 and 170–270, x = 158 is 8
        // from the first and 12 from the second, so the first is taken. On a tie the earlier
        // column stays.
        const double distance = p.x < column.x0 ? column.x0 - p.x : p.x > column.x1 ? p.x - column.x1 : 0.0;
        if (nearest == nullptr || distance < best) {
            nearest = &column;
            best = distance;
        }
    }
    Rect out;
    // Across the page's width the frame takes the column's left and right edges. Beside the page
    // it starts at the click and borrows just the column's width. Only x is compared, so a click
    // above or below the page counts as on it.
    if (page.x <= p.x && p.x <= page.x + page.width) {
        out.x0 = nearest->x0;
        out.x1 = nearest->x1;
    } else {
        out.x0 = p.x;
        out.x1 = p.x + nearest->width();
    }
    out.y0 = p.y;
    // The frame reaches the column's bottom if at least 12 points remain, and is 72 high
    // otherwise. With the bottom at 700, a click at 688 gives 700, and one at 690 gives 762.
    out.y1 = nearest->y1 >= p.y + 12 ? nearest->y1 : p.y + 72;
    out.x1 = std::max(out.x1, out.x0 + 1);
    if (!finite_frame_rect(out)) return std::nullopt;
    return out;
}

std::optional<DraggedFrame> drag_frame(const ToolContext& cx, Point press, Point current) {
    const auto under = cx.zavedu.spread_at(press);
    if (!under) return std::nullopt;
    const auto& [spread, at] = *under;
    Point start = at;
    if (frame::snapping_on(cx)) start = snap::snap_point(cx, spread, at).first;
    const Point end = cx.zavedu.to_spread(spread, current);
    // Empty modifiers are passed because Shift means autoflow in click() and must not shape the
    // rectangle as well.
    auto [rect, overlays] = frame::snapped_drag_rect(cx, spread, Mods{}, start, end);
    return DraggedFrame{spread, rect, std::move(overlays)};
}

// Returns the state to use now, or nothing when the thread did not turn out as expected. Without a
// follow-up that is this same state, provided its frame still holds text.
std::optional<Loaded> Loaded::resolve(const velmora_doc::Document& doc) const {
    if (!holds_text(doc.item(frame))) return std::nullopt;
    if (!follow) return *this;
    const auto next = neighbour_on_side(doc, frame, side);
    if (!next || !holds_text(doc.item(*next))) return std::nullopt;
    switch (follow->expect) {
        case Follow::Expect::AnyFrame: break;
        // If A led to C and a new frame was to go between them, finding C still next to A means
        // that no frame was inserted, so there is nothing to load.
        case Follow::Expect::OtherThan:
            if (*next == follow->item) return std::nullopt;
            break;
        case Follow::Expect::Exactly:
            if (*next != follow->item) return std::nullopt;
            break;
    }
    // The neighbour is loaded on the same side and without a follow-up, so further clicks carry
    // the thread on in one direction.
    return Loaded{std::nullopt, *next, side};
}

std::pair<TargetKind, std::optional<ItemId>> Loaded::target(const ToolContext& cx, Point p) const {
    const auto hit = cx.hit(p);
    if (!hit) return {TargetKind::Empty, std::nullopt};
    const ItemId c = hit->second;
    const velmora_doc::Document& doc = *cx.doc;
    // Tested before check_thread(), because a click on the frame already linked to this port means
    // cutting that link. With no neighbour the optional is empty and equals no id.
    if (neighbour_on_side(doc, frame, side) == c) return {TargetKind::Unthread, c};
    const auto [from, to] = existing_frame_pair(doc, frame, side, c);
    return {doc.check_thread(from, to) ? TargetKind::Thread : TargetKind::NotAllowed, c};
}

std::optional<std::pair<Execute, Loaded>> Loaded::click(const ToolContext& cx, Mods mods, Point press,
                                                        Point current) const {
    const velmora_doc::Document& doc = *cx.doc;
    // Read before the command runs; resolve() needs the old neighbour to tell whether a new one
    // has taken its place.
    const auto before = neighbour_on_side(doc, frame, side);
    // After a new frame joins, the next event loads it: whatever frame now
    // stands where A's neighbour stood.
    const Follow new_frame_follow = before ? Follow{Follow::Expect::OtherThan, *before} : Follow{};
    std::optional<Execute> command;
    Follow follow_up;
    // Sets the command and its follow-up together, for a drawn frame and a clicked one alike.
    const auto new_frame = [&](const SpreadRef& spread, const Rect& rect) {
        base::json::Object params = new_frame_pair(doc, frame, side);
        params.insert_or_assign("rect", rect_json(rect));
        params.insert_or_assign("spread", spread_json(spread));
        command = Execute{"text.thread", std::move(params)};
        follow_up = new_frame_follow;
    };
    // A drag of 3 screen pixels or more makes a new frame whatever lies beneath it; target() is
    // asked for clicks alone.
    if ((current - press).hypot() >= cx.pixels(3.0)) {
        const auto dragged = drag_frame(cx, press, current);
        if (!dragged) return std::nullopt;
        new_frame(dragged->spread, dragged->rect);
    } else {
        const auto [kind, hit] = target(cx, current);
        switch (kind) {
            case TargetKind::Empty: {
                const auto under = cx.zavedu.spread_at(current);
                if (!under) return std::nullopt;
                const auto rect = click_frame_rect(doc, under->first, under->second);
                if (!rect) return std::nullopt;
                new_frame(under->first, *rect);
                break;
            }
            case TargetKind::Thread: {
                const auto [from, to] = existing_frame_pair(doc, frame, side, *hit);
                command = Execute{"text.thread", base::json::Object{{"from", from}, {"to", to}}};
                follow_up = Follow{Follow::Expect::Exactly, *hit};
                break;
            }
            // Returns at once, so Shift adds no autoflow here, and the port stays loaded on this
            // frame with nothing to follow.
            case TargetKind::Unthread:
                return std::pair{Execute{"text.unthread", base::json::Object{{"frame", frame},
                                                                             {"side", side == kOutPort ? "after"
                                                                                                       : "before"}}},
                                 Loaded{std::nullopt, frame, side}};
            case TargetKind::NotAllowed: return std::nullopt;
        }
    }
    if (!command) return std::nullopt;
    if (mods.shift) {
        // The parameters are copied, given the extra key and put back. Only "text.thread" commands
        // get this far.
        base::json::Value params = *command->params;
        params.as_object().insert_or_assign("autoflow", true);
        command->params = std::move(params);
    }
    // The state still names the old frame, since the new frame's id is not known until the command
    // has run.
    return std::pair{std::move(*command), Loaded{follow_up, frame, side}};
}

}  // namespace velmora_tools::thread
