/*
 * Translates pointer and key events into lists of actions; the tools here change neither the
 * document nor the view themselves. A press stores where a gesture began, drags report progress
 * against that start, and the release ends it, so most handlers depend on events coming in the
 * order Down, Drag, Up. Canvas points are turned into spread coordinates through the layout in the
 * context before they go into item and placing commands. The page tool has the most state: its hit
 * tests serve the press, the hover, the cursor and the overlays alike.
 */
#include "tools/nav.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/json/value.hpp"
#include "doc/text/story_order.hpp"
#include "geom/units.hpp"

namespace velmora_tools::nav {

using base::json::Array;
using base::json::Object;

// --- hand ---------------------------------------------------------------------------

std::vector<Action> HandTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    const Point p = event.pos;
    switch (event.phase) {
    case Phase::Down:
        dragging_ = true;
        start_ = p;
        if (!event.mods.alt) return {};
        // Alt is read at the press alone: letting go of it during the drag does not end the power
        // zoom, which runs until the release sends "end".
        power_ = true;
        return {View{Object{{"powerZoom", "start"}, {"at", point_json(p)}}}};
    case Phase::Drag:
        if (power_) return {View{Object{{"powerZoom", "move"}, {"at", point_json(p)}}}};
        // The canvas scrolls by each pan, so the pointer measured in canvas
        // coordinates stays relative to the press.
        if (dragging_) return {View{Object{{"pan", point_json((p - start_) * cx.zoom)}}}};
        return {};
    case Phase::Up:
        dragging_ = false;
        if (!power_) return {};
        power_ = false;
        return {View{Object{{"powerZoom", "end"}, {"at", point_json(p)}}}};
    case Phase::Move:
    case Phase::DoubleClick: break;
    }
    return {};
}

// --- zoom ---------------------------------------------------------------------------

std::vector<Action> ZoomTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    const Point p = event.pos;
    switch (event.phase) {
    case Phase::Down:
        press_ = p;
        start_zoom_ = cx.zoom;
        // State 0 is a press that may still turn out to be a click, 1 a drag that is zooming, and
        // 2 a finished gesture, in which drags are ignored.
        state_ = 0;
        return {};
    case Phase::Drag: {
        if (state_ == 2) return {};
        // The canvas distance times the present zoom gives screen pixels. Using the starting zoom
        // instead would skew the distance as soon as the drag has changed the scale.
        const double h = (p.x - press_.x) * cx.zoom;
        // Written as a negated >= so that a NaN distance also counts as no drag. Once state 1 is
        // reached the threshold no longer applies, so the pointer can come back to the press and
        // restore the starting zoom.
        if (state_ != 1 && !(std::abs(h) >= 3)) return {};
        state_ = 1;
        // Equal distances multiply the zoom equally: 150 pixels to the right give about 2.72 times
        // the starting zoom, 150 to the left about 0.37 times.
        const double target = std::clamp(start_zoom_ * std::exp(h / 150), kLeastZoom, kGreatestZoom);
        // The factor is relative to the present zoom, not the starting one: with a target of 2.72
        // and a zoom already at 2, it is 1.36. The lower limit on the divisor keeps a zero zoom
        // from dividing.
        return {View{Object{{"zoomAt", point_json(press_)}, {"factor", number_json(target / std::max(cx.zoom, 1e-9))}}}};
    }
    case Phase::Up: {
        const std::uint8_t was = state_;
        state_ = 2;
        // A drag that has zoomed must not zoom again as a click. A purely vertical drag never
        // leaves state 0, so its release still counts as one.
        if (was == 1) return {};
        return {View{Object{{"zoomAt", point_json(p)}, {"factor", event.mods.alt ? 0.5 : 2.0}}}};
    }
    case Phase::Move:
    case Phase::DoubleClick: break;
    }
    return {};
}

// --- place gun ----------------------------------------------------------------------

std::vector<Action> PlaceGun::pointer(const ToolContext& cx, const PointerEvent& event) {
    switch (event.phase) {
    case Phase::Down:
        dragging_ = true;
        press_ = current_ = event.pos;
        return {};
    case Phase::Drag:
        current_ = event.pos;
        return {};
    case Phase::Up: {
        if (!dragging_) return {};
        dragging_ = false;
        // The spread comes from the press, so a drag that ends over another spread is still
        // measured in the coordinates of the one it began on.
        const auto at = cx.zavedu.spread_at(press_);
        if (!at) return {};
        const Point pressed = at->second;
        // A movement under 3 pixels is a click and first tries to fill the frame under it. If no
        // item is hit, or its content is neither unassigned nor graphic, control falls through and
        // places at the point with a tiny rectangle.
        if (velmora_geom::distance(event.pos, press_) < cx.pixels(3.0)) {
            if (const auto hit = cx.hit(press_)) {
                const auto* item = cx.doc->item(hit->second);
                if (item != nullptr && (std::holds_alternative<velmora_doc::item::Unassigned>(item->content) ||
                                        std::holds_alternative<velmora_doc::item::Graphic>(item->content)))
                    return {Execute{"place.drop", Object{{"frame", hit->second}}}};
            }
        }
        Point released = cx.zavedu.to_spread(at->first, event.pos);
        // A NaN coordinate falls back to the pressed one, which leaves the rectangle without
        // extent on that axis. Such a release has also failed the click test above, since a
        // comparison with NaN is false.
        if (std::isnan(released.x)) released.x = pressed.x;
        if (std::isnan(released.y)) released.y = pressed.y;
        const Rect rect{std::min(pressed.x, released.x), std::min(pressed.y, released.y),
                        std::max(pressed.x, released.x), std::max(pressed.y, released.y)};
        return {Execute{"place.drop", Object{{"spread", spread_json(at->first)},
                                             {"x", number_json(pressed.x)},
                                             {"y", number_json(pressed.y)},
                                             {"rect", rect_json(rect)}}}};
    }
    case Phase::Move:
    case Phase::DoubleClick: break;
    }
    return {};
}

std::vector<Action> PlaceGun::key(const ToolContext&, ToolKey key, Mods) {
    if (key == ToolKey::Escape) return {SetTool{"selection"}};
    return {};
}

std::vector<Overlay> PlaceGun::overlays(const ToolContext&) const {
    if (!dragging_) return {};
    // The corners are sorted because the pointer may be on any side of the press. The marquee
    // stays in canvas coordinates, unlike the rectangle sent on release.
    return {overlay::Marquee{Rect{std::min(press_.x, current_.x), std::min(press_.y, current_.y),
                                  std::max(press_.x, current_.x), std::max(press_.y, current_.y)}}};
}

// --- gap ----------------------------------------------------------------------------

std::vector<Action> GapTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    switch (event.phase) {
    case Phase::Down:
        dragging_ = false;
        if (const auto at = cx.zavedu.spread_at(event.pos)) {
            spread_ = at->first;
            // The transform is kept from the press, so all moves of one drag are measured in the
            // same coordinates as at_.
            xf_ = cx.zavedu.xf_of(at->first);
            at_ = at->second;
        }
        return {};
    case Phase::Drag: {
        if (!spread_) return {};
        const auto inverse = xf_.inverse();
        const Point d = (inverse ? inverse->apply(event.pos) : event.pos) - at_;
        std::vector<Action> out;
        if (!dragging_) {
            // Comparing a spread length with a canvas length works here because the layout's
            // transforms turn and shift but do not scale.
            if (d.hypot() < cx.pixels(2.0)) return {};
            // Begin goes out once, in the same list as the first preview and ahead of it. After
            // that the threshold is skipped, so moving back near the press still updates the
            // preview.
            dragging_ = true;
            out.emplace_back(Begin{"Move Gap"});
        }
        // The offsets are totals from the press, not steps since the last event, and "at" stays
        // the pressed point throughout.
        out.emplace_back(Preview{"gap.move", Object{{"spread", spread_json(*spread_)},
                                                    {"at", point_json(at_)},
                                                    {"dx", number_json(d.x)},
                                                    {"dy", number_json(d.y)}}});
        return out;
    }
    case Phase::Up:
        // Cleared before the drag check, so a plain click also leaves no spread behind for a later
        // drag event.
        spread_.reset();
        if (!dragging_) return {};
        dragging_ = false;
        return {Commit{}};
    case Phase::Move:
    case Phase::DoubleClick: break;
    }
    return {};
}

// --- content conveyor ---------------------------------------------------------------

std::vector<Action> ConveyorTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    if (event.phase != Phase::Down) return {};
    // Without placer_ a press collects the item under it; with placer_ it places on the nearest
    // spread, and Alt sets "keep". Both act on the press itself, so there is no drag state to
    // hold.
    if (!placer_) {
        const auto hit = cx.hit(event.pos);
        if (!hit) return {};
        return {Execute{"conveyor.collect", Object{{"ids", Array{hit->second}}}}};
    }
    const auto at = cx.zavedu.spread_at(event.pos);
    if (!at) return {};
    return {Execute{"conveyor.place", Object{{"spread", spread_json(at->first)},
                                             {"x", number_json(at->second.x)},
                                             {"y", number_json(at->second.y)},
                                             {"keep", event.mods.alt}}}};
}

// --- type on a path -----------------------------------------------------------------

std::vector<Action> PathTypeTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    if (event.phase != Phase::Up) return {};
    const auto hit = cx.hit(event.pos);
    if (!hit) return {};
    const auto* item = cx.doc->item(hit->second);
    if (item == nullptr || !std::holds_alternative<velmora_doc::item::Unassigned>(item->content)) return {};
    // The command comes before the tool switch in the list. Items with content other than
    // unassigned are left alone and the tool stays as it is.
    return {Execute{"type.onPath", Object{{"id", hit->second}}}, SetTool{"type"}};
}

}  // namespace velmora_tools::nav

// --- page tool ----------------------------------------------------------------------

namespace velmora_tools::nav {

namespace {

velmora_doc::item::ObjectLiquid page_tool_flags(const velmora_doc::item::Item& item) {
    if (item.liquid) return *item.liquid;
    velmora_doc::item::ObjectLiquid flags;
    // An item without liquid settings of its own is treated as free to change in both width and
    // height; the pins keep their default values.
    flags.resize_width = flags.resize_height = true;
    return flags;
}

// The first page whose canvas box holds the point (right and bottom edges open).
std::optional<std::uint64_t> page_tool_page_under(const ToolContext& cx, Point p) {
    const std::size_t count = cx.doc->page_count();
    for (std::uint64_t n = 0; n < count; ++n) {
        const auto box = cx.zavedu.page_rect(*cx.doc, n);
        // Where two unturned facing pages meet at x = 0, the half-open test picks the right-hand
        // one, so a point on the shared edge belongs to a single page.
        if (box && box->x0 <= p.x && p.x < box->x1 && box->y0 <= p.y && p.y < box->y1) return n;
    }
    return std::nullopt;
}

const char* page_tool_rule_name(velmora_doc::page::LiquidRule rule) {
    using R = velmora_doc::page::LiquidRule;
    switch (rule) {
    case R::Off: return "Off";
    case R::Scale: return "Scale";
    case R::ReCenter: return "Re-center";
    case R::GuideBased: return "Guide-Based";
    case R::ObjectBased: return "Object-Based";
    case R::ControlledByParent: break;
    }
    return "Controlled by Parent";
}

}  // namespace

// Tells whether the object-based rule governs a page, either as its own rule or through the parent
// page it follows. The lookup goes one step up: a parent page that is itself controlled by a
// parent gives false, as does a parent id that matches no spread.
bool object_based(const velmora_doc::Document& doc, std::uint64_t page) {
    using R = velmora_doc::page::LiquidRule;
    const auto* p = doc.page_at(page);
    if (p == nullptr) return false;
    if (p->liquid == R::ObjectBased) return true;
    if (p->liquid != R::ControlledByParent || !p->parent) return false;
    for (std::size_t i = 0; i < doc.parents.size(); ++i) {
        const auto& spread = *doc.parents[i];
        if (spread.id != *p->parent) continue;
        if (spread.pages.empty()) return false;
        const auto& pages = spread.pages;
        // A right-hand page follows the last page of the parent spread and other pages the first.
        // A parent spread with a single page serves both sides.
        const auto& followed = pages.size() == 1                                       ? pages.front()
                               : p->side == velmora_doc::page::PageSide::Right ? pages.back()
                                                                                       : pages.front();
        return followed.liquid == R::ObjectBased;
    }
    return false;
}

// Gives the one selected item whose pins and size controls are shown, provided it lies on the
// selected page and that page is object-based. Hit testing and drawing both start here, so a
// control cannot be clicked when this gives none. The box and page rectangle are canvas boxes.
std::optional<LiquidTarget> PageTool::liquid_target(const ToolContext& cx) const {
    const auto& sel = cx.selection;
    if (!sel.page || sel.items.size() != 1 || !object_based(*cx.doc, *sel.page)) return std::nullopt;
    const ItemId id = sel.items.front();
    if (velmora_doc::notes::page_of_item(*cx.doc, id) != sel.page) return std::nullopt;
    const auto loc = cx.doc->find(id);
    const auto* item = cx.doc->item(id);
    const auto page = cx.zavedu.page_rect(*cx.doc, *sel.page);
    if (!loc || item == nullptr || !page) return std::nullopt;
    const auto located = cx.doc->locate_page(*sel.page);
    const Affine xf = located ? cx.zavedu.xf_of(SpreadRef::doc(located->first)) : Affine::identity();
    return LiquidTarget{id, xf.transform_rect_bbox(item->bounds()), page_tool_flags(*item), *page};
}

std::optional<LiquidControl> PageTool::control_at(const ToolContext& cx, Point p) const {
    const auto target = liquid_target(cx);
    if (!target) return std::nullopt;
    const double z = std::max(cx.zoom, 1e-9);
    const Rect& b = target->box;
    // The first four spots are the pins, 14 pixels outside the top, right, bottom and left edges;
    // then come width and height, 10 pixels from the centre. Page_tool_control_flag depends on
    // this side order. Dividing by the zoom fixes the size on screen: at zoom 2 a pin stands 7
    // units off and answers within 3.
    const Point c = b.center();
    const std::array<Point, 6> spots{Point{c.x, b.y0 - 14 / z}, Point{b.x1 + 14 / z, c.y}, Point{c.x, b.y1 + 14 / z},
                                     Point{b.x0 - 14 / z, c.y}, Point{c.x + 10 / z, c.y}, Point{c.x, c.y - 10 / z}};
    for (std::size_t i = 0; i < spots.size(); ++i) {
        if (velmora_geom::distance(spots[i], p) > 6 / z) continue;
        const auto kind = i < 4 ? LiquidControlKind::Pin : i == 4 ? LiquidControlKind::Width : LiquidControlKind::Height;
        return LiquidControl{target->item, target->flags, kind, static_cast<std::uint8_t>(i < 4 ? i : 0)};
    }
    return std::nullopt;
}

std::optional<std::pair<std::uint64_t, std::uint8_t>> PageTool::handle_at(const ToolContext& cx, Point p) const {
    if (!cx.selection.page) return std::nullopt;
    const auto box = cx.zavedu.page_rect(*cx.doc, *cx.selection.page);
    if (!box) return std::nullopt;
    const double g = cx.pixels(5.0);
    // Handles are numbered in rows from the top left, so h % 3 is the column and h / 3, an integer
    // division, the row. Handle 5 is the middle of the right edge; 4 would be the centre and is
    // skipped. On a very small page, where the reaches overlap, the lowest number wins.
    for (std::uint8_t h = 0; h < 9; ++h) {
        if (h == 4) continue;
        const double hx = box->x0 + 0.5 * (h % 3) * (box->x1 - box->x0);
        const double hy = box->y0 + 0.5 * (h / 3) * (box->y1 - box->y0);
        if (std::abs(hx - p.x) <= g && std::abs(hy - p.y) <= g) return std::pair{*cx.selection.page, h};
    }
    return std::nullopt;
}

namespace {

// The command key and current value of a liquid control.
std::pair<const char*, bool> page_tool_control_flag(const LiquidControl& control) {
    const auto& f = control.flags;
    if (control.kind == LiquidControlKind::Width) return {"resizeWidth", f.resize_width};
    if (control.kind == LiquidControlKind::Height) return {"resizeHeight", f.resize_height};
    switch (control.side) {
    case 0: return {"pinTop", f.pin_top};
    case 1: return {"pinRight", f.pin_right};
    case 2: return {"pinBottom", f.pin_bottom};
    default: break;
    }
    return {"pinLeft", f.pin_left};
}

Cursor page_tool_handle_cursor(std::uint8_t handle) {
    switch (handle) {
    case 0:
    case 8: return Cursor::ResizeNwSe;
    case 1:
    case 7: return Cursor::ResizeV;
    case 2:
    case 6: return Cursor::ResizeNeSw;
    default: break;
    }
    return Cursor::ResizeH;
}

}  // namespace

std::vector<Action> PageTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    const Point p = event.pos;
    switch (event.phase) {
    case Phase::Down: {
        // Handles are tried before controls and pages. They reach a few pixels beyond the page, so
        // a press just outside it can still start a resize instead of clearing the selection.
        if (const auto handle = handle_at(cx, p)) {
            const auto* page = cx.doc->page_at(handle->first);
            if (page == nullptr) return {};
            page_ = handle->first;
            handle_ = handle->second;
            press_ = current_ = p;
            // The size at the press is the base for the whole drag. Adding the full pointer
            // movement to the page's present size would count earlier movement again.
            start_size_ = {page->width, page->height};
            // The drag state is 0 for a resize that the release will cancel, 1 for one it will
            // commit, and 2 for no resize. Alt makes the difference.
            drag_ = event.mods.alt ? 1 : 0;
            return {Begin{"Resize Page"}};
        }
        if (const auto control = control_at(cx, p)) {
            const auto [key, value] = page_tool_control_flag(*control);
            // A control is a toggle: the opposite of its present value is sent at once, and no
            // resize starts.
            return {Execute{"liquid.object", Object{{"ids", Array{control->item}}, {key, !value}}}};
        }
        const auto& sel = cx.selection;
        const auto n = page_tool_page_under(cx, p);
        if (!n) {
            if (sel.page || !sel.items.empty())
                return {Execute{"zavedu.selectPage", Object{{"page", nullptr}, {"ids", Array{}}}}};
            return {};
        }
        std::vector<ItemId> ids;
        // An item joins the selection only when the page is object-based and the item lies on that
        // same page; otherwise the press selects the page with an empty id list.
        if (object_based(*cx.doc, *n))
            if (const auto hit = cx.hit(p); hit && velmora_doc::notes::page_of_item(*cx.doc, hit->second) == n)
                ids.push_back(hit->second);
        if (sel.page == n && sel.items == ids) return {};
        Array list;
        for (const ItemId id : ids) list.push_back(id);
        // Page indices count from 0 here but go out counting from 1, so the first page is sent as
        // 1.
        return {Execute{"zavedu.selectPage", Object{{"page", *n + 1}, {"ids", std::move(list)}}}};
    }
    case Phase::Drag: {
        if (drag_ == 2) return {};
        current_ = p;
        // Alt pressed at any drag event sticks: releasing it later in the drag does not bring
        // state 0 back.
        if (event.mods.alt) drag_ = 1;
        const auto located = cx.doc->locate_page(page_);
        const Affine xf = located ? cx.zavedu.xf_of(SpreadRef::doc(located->first)) : Affine::identity();
        const double a = xf.c[0], b = xf.c[1], c = xf.c[2], d = xf.c[3];
        const double det = a * d - b * c;
        const Point delta = current_ - press_;
        // Undoes the linear part of the spread's transform by Cramer's rule. With one quarter turn
        // a, b, c, d are 0, 1, -1, 0 and det is 1, so a move of 10 down the canvas becomes dx 10
        // and dy 0.
        const double dx = (d * delta.x - c * delta.y) / det;
        const double dy = (-b * delta.x + a * delta.y) / det;
        const auto [w0, h0] = start_size_;
        const int column = handle_ % 3;
        const int row = handle_ / 3;
        // On the left column a move to the left is negative but widens the page, hence the sign.
        // The middle column leaves the width alone, as the middle row does the height.
        const double dw = column == 0 ? -dx : column == 2 ? dx : 0;
        const double dh = row == 0 ? -dy : row == 2 ? dy : 0;
        double w = std::max(w0 + dw, 1.0);
        double h = std::max(h0 + dh, 1.0);
        // Shift keeps the proportions. Edge handles use their own axis, while corners take the
        // factor further from 1: a 600 by 800 page dragged to 660 by 800 has factors 1.1 and 1,
        // and becomes 660 by 880.
        if (event.mods.shift) {
            const double fw = w / w0;
            const double fh = h / h0;
            double f = 0;
            if (handle_ == 1 || handle_ == 7)
                f = fh;
            else if (handle_ == 3 || handle_ == 5)
                f = fw;
            else
                f = std::abs(fh - 1) > std::abs(fw - 1) ? fh : fw;
            w = std::max(w0 * f, 1.0);
            h = std::max(h0 * f, 1.0);
        }
        // The anchor is the handle opposite the dragged one: dragging 8, the bottom right, anchors
        // 0, the top left, and dragging 3 anchors 5.
        return {Preview{"zavedu.pageSize", Object{{"pages", Array{page_ + 1}},
                                                   {"width", number_json(w)},
                                                   {"height", number_json(h)},
                                                   {"anchor", 8 - handle_}}}};
    }
    case Phase::Up: {
        if (drag_ == 2) return {};
        const bool keep = drag_ == 1 || event.mods.alt;
        drag_ = 2;
        if (keep) return {Commit{}};
        return {Cancel{}};
    }
    case Phase::Move: {
        const auto control = control_at(cx, p);
        // Hovering sends no action; it stores what the overlays need for the tip, with -1 for no
        // control.
        hover_kind_ = !control ? -1 : static_cast<std::int64_t>(control->kind);
        hover_side_ = control ? control->side : 0;
        hover_point_ = p;
        return {};
    }
    case Phase::DoubleClick: {
        const auto n = page_tool_page_under(cx, p);
        if (!n) return {};
        const auto* page = cx.doc->page_at(*n);
        if (page == nullptr) return {};
        return {Dialog{"cmd:zavedu.pageSize", Object{{"page", *n + 1},
                                                     {"width", number_json(page->width)},
                                                     {"height", number_json(page->height)}}}};
    }
    }
    return {};
}

Cursor PageTool::cursor(const ToolContext& cx, Point at, Mods) const {
    // During a resize the cursor keeps the shape of the grabbed handle even when the pointer is no
    // longer over it.
    if (drag_ != 2) return page_tool_handle_cursor(handle_);
    if (control_at(cx, at)) return Cursor::Hand;
    if (const auto handle = handle_at(cx, at)) return page_tool_handle_cursor(handle->second);
    return Cursor::Arrow;
}

std::vector<Overlay> PageTool::overlays(const ToolContext& cx) const {
    std::vector<Overlay> out;
    if (!cx.selection.page) return out;
    const auto box = cx.zavedu.page_rect(*cx.doc, *cx.selection.page);
    const auto* page = cx.doc->page_at(*cx.selection.page);
    if (!box || page == nullptr) return out;
    out.emplace_back(overlay::Bounds{*box});
    // The caption names the page's own rule, so a page that is object-based through its parent
    // reads "Controlled by Parent" while still showing pins.
    out.emplace_back(overlay::Caption{{box->x0, box->y0 - cx.pixels(6.0)}, page_tool_rule_name(page->liquid)});
    if (const auto target = liquid_target(cx)) {
        const auto& f = target->flags;
        out.emplace_back(overlay::LiquidPins{.resize_width = f.resize_width,
                                             .resize_height = f.resize_height,
                                             .pins = {f.pin_top, f.pin_right, f.pin_bottom, f.pin_left},
                                             .rect = target->box,
                                             .page = target->page});
        if (hover_kind_ != -1) {
            LiquidControl hovered{target->item, f, static_cast<LiquidControlKind>(hover_kind_),
                                  static_cast<std::uint8_t>(hover_side_)};
            // The flag is looked up in the present target rather than stored with the hover, so
            // the text can change after a click without the pointer moving.
            const bool on = page_tool_control_flag(hovered).second;
            const char* text = nullptr;
            switch (hovered.kind) {
            case LiquidControlKind::Pin:
                text = on ? "Object is pinned relative to the page edge. Click to release."
                          : "Click to pin the object relative to the page edge.";
                break;
            case LiquidControlKind::Width:
                text = on ? "The object changes width as the page changes width. Click to lock the object width."
                          : "The object's width is locked. Click to let the object change width as the page changes "
                            "width.";
                break;
            case LiquidControlKind::Height:
                text = on ? "The object changes height as the page changes height. Click to lock the object height."
                          : "The object's height is locked. Click to let the object change height as the page "
                            "changes height.";
                break;
            }
            out.emplace_back(overlay::Tip{hover_point_, text});
        }
    }
    if (drag_ != 2) {
        using velmora_geom::units::format_measure_prec;
        out.emplace_back(overlay::Label{current_, "W: " + format_measure_prec(page->width, cx.units, 3) + "\nH: " +
                                                      format_measure_prec(page->height, cx.units, 3)});
    }
    return out;
}

}  // namespace velmora_tools::nav
