/*
 * Moves the active view over the stacked spreads by fitting, paging, zooming and panning, and
 * tells which spread, page or point is in view. A view's origin is the canvas point at the
 * top-left corner with the rotation undone, so half the window's width divided by the zoom leads
 * from the origin to the middle; much of the code rests on that sum. Layouts are rebuilt from the
 * document for each request and never kept. Moves that need the canvas's size wait for
 * app.canvas_rect, and a view not yet marked as fitted is fitted before it is paged to or zoomed
 * about a point.
 */
#include "ui/canvas/navigation.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/json/value.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {
namespace {

constexpr double kLeastZoom = 0.05;
constexpr double kMostZoom = 40.0;

// The order of the arguments matters: std::max returns its first one when the comparison fails, so
// a zoom that is not a number becomes 0.05. An infinite zoom becomes 40.
double clamp_zoom(double zoom) { return std::min(kMostZoom, std::max(kLeastZoom, zoom)); }

// A view the canvas has not shown yet is fitted first, as the canvas would fit
// it on showing it: what is asked of it now applies to that view and is not
// undone by the fit.
void fit_if_never_shown(CanvasApp& app) {
    const View* view = app.view();
    if (app.canvas_rect && (view == nullptr || !view->fitted)) fit_new_view(app, *app.canvas_rect);
}

}  // namespace

std::size_t slot_in_view(const layout::CanvasZavedu& zavedu, const View& view, const WindowRect& area) {
    const double centre_y = view.origin.y + (area.max_y - area.min_y) * 0.5 / view.zoom;
    // The slots stand one below the other, so their middles rise with their
    // index: the nearest is one of the two around the centre, the upper on a tie.
    const auto middle = [&](std::size_t i) { return (zavedu.slots[i].rect.y0 + zavedu.slots[i].rect.y1) / 2; };
    // The binary search is valid only while the middles rise with the index, so a layout that
    // places slots in another order would need the full scan below.
    const auto below = std::partition_point(zavedu.slots.begin(), zavedu.slots.end(), [&](const layout::SpreadSlot& s) {
        return (s.rect.y0 + s.rect.y1) / 2 < centre_y;
    });
    // k counts the slots whose middle lies above the centre: 0 means the centre is at or above the
    // first middle, the number of slots means it is below the last.
    const auto k = static_cast<std::size_t>(below - zavedu.slots.begin());
    if (k > 0 && k < zavedu.slots.size()) {
        const double above = centre_y - middle(k - 1);
        const double under = middle(k) - centre_y;
        // With middles at 400 and 1272 and the centre at 836, both distances are 436 and the upper
        // slot is taken. A distance that is not finite falls through to the scan, since comparing
        // it would tell nothing.
        if (std::isfinite(above) && std::isfinite(under)) return above <= under ? k - 1 : k;
    }
    if (k == zavedu.slots.size() && k > 0 && std::isfinite(centre_y - middle(k - 1))) return k - 1;
    if (k == 0 && !zavedu.slots.empty() && std::isfinite(middle(0) - centre_y)) return 0;
    // Sizes that are not numbers: every slot is measured.
    std::size_t best = 0;
    // The strict comparison in the loop keeps the earlier of equals and never accepts a distance
    // that is not a number. An empty layout also ends here with 0, so callers must check for slots
    // before they use the result as an index.
    double best_distance = INFINITY;
    for (std::size_t i = 0; i < zavedu.slots.size(); ++i) {
        const velmora_geom::Rect& r = zavedu.slots[i].rect;
        const double distance = std::abs((r.y0 + r.y1) / 2 - centre_y);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

void fit(CanvasApp& app, const WindowRect& area, std::string_view target) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const velmora_engine::Document& doc = *state->doc;
    const auto zavedu = layout::CanvasZavedu::of(doc, state->show_parents);
    if (zavedu.slots.empty()) return;
    const View* existing = app.view();
    // The slot is chosen by the view as it stands and by the canvas rectangle on record, not by
    // `area`, before anything is changed. Without either of them the first slot is fitted.
    const std::size_t chosen = existing != nullptr && app.canvas_rect
                                   ? slot_in_view(zavedu, *existing, *app.canvas_rect)
                                   : 0;
    const layout::SpreadSlot& slot = zavedu.slots[chosen];
    velmora_geom::Rect t = slot.rect;
    const double width = area.max_x - area.min_x;
    const double height = area.max_y - area.min_y;
    // The box starts as the chosen slot's and only grows, so it ends up enclosing every slot.
    if (target == "all") {
        for (const layout::SpreadSlot& other : zavedu.slots) {
            t.x0 = std::min(t.x0, other.rect.x0);
            t.y0 = std::min(t.y0, other.rect.y0);
            t.x1 = std::max(t.x1, other.rect.x1);
            t.y1 = std::max(t.y1, other.rect.y1);
        }
    } else if (target == "page") {
        const auto* spread = doc.spread(slot.spread);
        // A spread without pages has no page to fit: the view stays.
        if (spread != nullptr && spread->pages.empty()) return;
        if (spread != nullptr) {
            const double zoom = existing != nullptr ? existing->zoom : 0.0;
            // The page is the one under the middle of the window, judged by x alone; the y passed
            // on is just the slot's own middle. A zoom of 0 would divide by zero, so the origin's
            // x is used as it is then.
            const double x = (existing != nullptr ? existing->origin.x : 0.0) + (zoom != 0 ? width * 0.5 / zoom : 0.0);
            const velmora_geom::Point in_spread = slot.to_spread({x, (slot.rect.y0 + slot.rect.y1) / 2});
            // When no page lies at that x, the spread's first page is fitted. The index is valid
            // because a spread without pages has already returned.
            const auto& page = spread->pages[spread->page_at_x(in_spread.x).value_or(0)];
            t = slot.xf.transform_rect_bbox({page.x, 0, page.x + page.width, page.height});
        }
    } else if (target == "selection") {
        std::optional<velmora_geom::Rect> united;
        // Each selected item is looked up in the document spreads and then in the parents. One
        // whose spread has no slot in the layout on show is left out of the box.
        for (const auto id : state->selection.items) {
            std::optional<layout::SpreadRef> holder;
            std::vector<std::size_t> path;
            for (std::size_t i = 0; i < doc.spreads.size() && !holder; ++i)
                if (velmora_doc::edit::find_in(doc.spreads[i]->items, id, path)) holder = layout::SpreadRef::doc(i);
            for (std::size_t i = 0; i < doc.parents.size() && !holder; ++i)
                if (velmora_doc::edit::find_in(doc.parents[i]->items, id, path)) holder = layout::SpreadRef::parent(i);
            const layout::SpreadSlot* shown = holder ? zavedu.slot_of(*holder) : nullptr;
            const velmora_doc::item::Item* item = doc.item(id);
            if (shown == nullptr || item == nullptr) continue;
            const velmora_geom::Rect r = shown->xf.transform_rect_bbox(item->bounds());
            united = united ? velmora_geom::Rect{std::min(united->x0, r.x0), std::min(united->y0, r.y0),
                                                 std::max(united->x1, r.x1), std::max(united->y1, r.y1)}
                            : r;
        }
        // With nothing of the selection on show, the view keeps its zoom, origin and fitted mark.
        if (!united) return;
        const double h = united->height();
        // The margin is a twentieth of the longer side plus 1: a box of 200 by 100 gets 11 on each
        // side and becomes 222 by 122. The added 1 keeps a box without width or height from
        // causing a division by zero below.
        const double m = (std::isnan(h) ? united->width() : std::max(united->width(), h)) * 0.05 + 1;
        t = {united->x0 - m, united->y0 - m, united->x1 + m, united->y1 + m};
    }
    // The 80 is the 40 free points on both sides. An area of 1080 by 880 and a target of 1000 by
    // 1600 give 1 and 0.5, and the smaller one lets both directions fit. An area narrower than 80
    // gives a negative zoom, which the clamp raises to 0.05.
    double zoom_w = (width - 80) / t.width();
    double zoom_h = (height - 80) / t.height();
    double zoom = std::isnan(zoom_w) ? zoom_h : std::isnan(zoom_h) ? zoom_w : std::min(zoom_w, zoom_h);
    zoom = clamp_zoom(zoom);
    View& view = *app.view_mut();
    view.zoom = zoom;
    // The origin is worked out from the clamped zoom, so the target stays centred even when it
    // cannot fill the area or does not fit into it.
    view.origin = {(t.x0 + t.x1) / 2 - width * 0.5 / zoom, (t.y0 + t.y1) / 2 - height * 0.5 / zoom};
    view.fitted = true;
}

void fit_new_view(CanvasApp& app, const WindowRect& area) {
    const View* shown = app.view();
    // The request is copied out first because it is cleared before set_zoom runs. If the fit does
    // nothing, for example for want of slots, the function returns early and the request stays for
    // the next attempt.
    const std::optional<double> asked = shown != nullptr ? shown->zoom_asked : std::nullopt;
    fit(app, area, "spread");
    View* view = app.view_mut();
    if (view == nullptr || !view->fitted) return;
    view->zoom_asked.reset();
    // The view has to be marked as fitted by now, or set_zoom would only store the number again.
    // The mark also keeps zoom_at from starting another fit.
    if (asked) set_zoom(app, *asked);
}

void go_to_page(CanvasApp& app, std::size_t page) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || !app.canvas_rect) return;
    const auto rect = layout::CanvasZavedu::of(*state->doc, false).page_rect(*state->doc, page);
    if (!rect) return;
    const WindowRect area = *app.canvas_rect;
    // The fit has to come before the origin is set: it replaces both origin and zoom, and the
    // centring below divides by the zoom.
    fit_if_never_shown(app);
    View& view = *app.view_mut();
    // A page centred at x = 300 in a window 1000 wide at zoom 2 gives an origin of 300 - 250 = 50.
    view.origin = {(rect->x0 + rect->x1) / 2 - (area.max_x - area.min_x) * 0.5 / view.zoom,
                   (rect->y0 + rect->y1) / 2 - (area.max_y - area.min_y) * 0.5 / view.zoom};
}

std::optional<std::size_t> current_page(const CanvasApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    if (state == nullptr || view == nullptr || !app.canvas_rect) return std::nullopt;
    const velmora_engine::Document& doc = *state->doc;
    const auto zavedu = layout::CanvasZavedu::of(doc, state->show_parents);
    if (zavedu.slots.empty()) return std::nullopt;
    const layout::SpreadSlot& slot = zavedu.slots[slot_in_view(zavedu, *view, *app.canvas_rect)];
    // Parent pages have no absolute index, so 0 stands for all of them; current_parent_page tells
    // them apart.
    if (slot.spread.is_parent()) return 0;
    const WindowRect& area = *app.canvas_rect;
    const velmora_geom::Point centre{view->origin.x + (area.max_x - area.min_x) * 0.5 / view->zoom,
                                     view->origin.y + (area.max_y - area.min_y) * 0.5 / view->zoom};
    const std::size_t index = slot.spread.position();
    std::size_t page = doc.spreads[index]->page_at_x(slot.to_spread(centre).x).value_or(0);
    // The pages of the earlier spreads are added to the place within the spread: with spreads of
    // 1, 2 and 2 pages, the second page of the third is 1 + 1 + 2 = 4, counted from 0.
    for (std::size_t i = 0; i < index; ++i) page += doc.spreads[i]->pages.size();
    return page;
}

void zoom_at(CanvasApp& app, ScreenPoint point, double factor) {
    if (!app.canvas_rect || app.session.active_doc() == nullptr) return;
    fit_if_never_shown(app);
    View& view = *app.view_mut();
    Xf xf = Xf::of(view, *app.canvas_rect);
    // With the origin at zero and a zoom of 1, the transform undoes only the rotation and the
    // window offset, which leaves q in window points.
    xf.origin = {0, 0};
    xf.zoom = 1;
    // The point with the view's rotation undone, relative to the top-left corner.
    const CanvasPoint q = xf.to_canvas(point);
    // The origin is moved onto the canvas point under `point`, then back by the same window
    // distance at the new zoom. From origin 0 and zoom 1, q.x = 100 and a factor of 2 give 100 -
    // 50 = 50, and canvas x 100 still shows at (100 - 50) * 2 = 100.
    view.origin.x += q.x / view.zoom;
    view.origin.y += q.y / view.zoom;
    // Clamping before the way back keeps the point in place at the limits too; at zoom 40 a
    // further zoom in leaves the view where it is.
    view.zoom = clamp_zoom(factor * view.zoom);
    view.origin.x -= q.x / view.zoom;
    view.origin.y -= q.y / view.zoom;
}

void set_zoom(CanvasApp& app, double zoom) {
    if (const View* shown = app.view(); !app.canvas_rect || shown == nullptr || !shown->fitted) {
        // The canvas has not shown the document yet: its first fit, in the area it shows it in, gives the zoom.
        if (View* view = app.view_mut()) view->zoom_asked = zoom;
        return;
    }
    const View* view = app.view();
    const double current = view != nullptr ? view->zoom : 1.0;
    const WindowRect& area = *app.canvas_rect;
    // zoom_at multiplies, so the wanted zoom is passed as a ratio: going from 0.5 to 2 passes 4.
    // The clamping is left to zoom_at.
    zoom_at(app, {(area.min_x + area.max_x) * 0.5F, (area.min_y + area.max_y) * 0.5F}, zoom / current);
}

namespace {

// A point member of a view request: only an array of at least two elements
// counts; an element that is not a number is 0.
std::optional<std::array<double, 2>> view_request_pair(const base::json::Value& request, std::string_view key) {
    const base::json::Value* pair = request.find(key);
    if (pair == nullptr || !pair->is_array() || pair->as_array().size() < 2) return std::nullopt;
    const auto& items = pair->as_array();
    const auto number = [](const base::json::Value& v) { return v.is_number() ? v.as_f64() : 0.0; };
    return std::array<double, 2>{number(items[0]), number(items[1])};
}

// Shows the whole spread for a while and then returns to the earlier zoom at a chosen point.
// "start" stores the zoom and a return point, "move" changes that point, and any other phase goes
// back. A "move" or an end without a start changes nothing in the view.
void apply_power_zoom(CanvasApp& app, std::string_view phase, std::optional<std::array<double, 2>> at) {
    PowerZoom& power = app.power_zoom;
    if (phase == "move") {
        if (power.active && at) power.back = {(*at)[0], (*at)[1]};
        return;
    }
    if (phase == "start") {
        const View* view = app.view();
        if (app.session.active_doc() == nullptr || view == nullptr || !app.canvas_rect) return;
        const WindowRect& area = *app.canvas_rect;
        const CanvasPoint back =
            at ? CanvasPoint{(*at)[0], (*at)[1]}
               : Xf::of(*view, area).to_canvas({(area.min_x + area.max_x) * 0.5F, (area.min_y + area.max_y) * 0.5F});
        // The state is saved before the fit, which overwrites the zoom that is to be restored.
        power = PowerZoom{true, view->zoom, back};
        fit(app, area, "spread");
        return;
    }
    const PowerZoom ended = power;
    // The state is cleared before the checks, so an ending is used up even when there is no canvas
    // or view to restore.
    power = PowerZoom{};
    if (!ended.active || !app.canvas_rect) return;
    View* view = app.view_mut();
    if (view == nullptr) return;
    const WindowRect& area = *app.canvas_rect;
    // A point given with the ending wins over the last one from "start" or "move".
    const CanvasPoint p = at ? CanvasPoint{(*at)[0], (*at)[1]} : ended.back;
    view->zoom = ended.zoom;
    view->origin = {p.x - (area.max_x - area.min_x) * 0.5 / ended.zoom,
                    p.y - (area.max_y - area.min_y) * 0.5 / ended.zoom};
}

}  // namespace

void apply_view_request(CanvasApp& app, const base::json::Value& request) {
    if (!request.is_object()) return;
    // One request may hold several keys, and each step works on the view the step before it left
    // behind.
    if (const base::json::Value* phase = request.find("powerZoom"); phase != nullptr && phase->is_string())
        apply_power_zoom(app, phase->as_string(), view_request_pair(request, "at"));
    if (auto by = view_request_pair(request, "pan")) {
        if (View* view = app.view_mut()) {
            // The origin moves against the picture: in a view that is not turned, a pan of 30 at
            // zoom 2 lowers it by 15, and the picture moves 30 window points to the right.
            view->origin.x -= (*by)[0] / view->zoom;
            view->origin.y -= (*by)[1] / view->zoom;
        }
    }
    if (auto at = view_request_pair(request, "zoomAt")) {
        const View* view = app.view();
        if (app.session.active_doc() == nullptr || view == nullptr || !app.canvas_rect) return;
        const base::json::Value* factor = request.find("factor");
        const double by = factor != nullptr && factor->is_number() ? factor->as_f64() : 2.0;
        // The rotation is reduced on a copy, so the stored view keeps its own value.
        View turned = *view;
        turned.rotation %= 4;
        // The request names a canvas point but zoom_at takes a window point, so it is converted
        // first.
        zoom_at(app, Xf::of(turned, *app.canvas_rect).to_screen({(*at)[0], (*at)[1]}), by);
    }
}

// An index from here also proves that the view and the canvas rectangle exist. The callers below
// rely on this when they dereference both without a check of their own, so these conditions must
// not be loosened.
std::optional<std::size_t> current_slot(const CanvasApp& app, const layout::CanvasZavedu& zavedu) {
    const View* view = app.view();
    if (app.session.active_doc() == nullptr || view == nullptr || !app.canvas_rect || zavedu.slots.empty())
        return std::nullopt;
    return slot_in_view(zavedu, *view, *app.canvas_rect);
}

namespace {

// The canvas point at the middle of the canvas (the rotation turns about it).
CanvasPoint nav_view_middle(const View& view, const WindowRect& area) {
    return {view.origin.x + (area.max_x - area.min_x) * 0.5 / view.zoom,
            view.origin.y + (area.max_y - area.min_y) * 0.5 / view.zoom};
}

}  // namespace

std::optional<SpreadPage> current_spread_page(const CanvasApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    const auto zavedu = layout::CanvasZavedu::of(*state->doc, state->show_parents);
    const auto index = current_slot(app, zavedu);
    if (!index) return std::nullopt;
    const layout::SpreadSlot& slot = zavedu.slots[*index];
    const auto* spread = state->doc->spread(slot.spread);
    if (spread == nullptr) return std::nullopt;
    const CanvasPoint middle = nav_view_middle(*app.view(), *app.canvas_rect);
    const velmora_geom::Point at = slot.to_spread({middle.x, middle.y});
    return SpreadPage{slot.spread, spread->page_at_x(at.x).value_or(0)};
}

std::optional<std::pair<std::size_t, std::size_t>> current_parent_page(const CanvasApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || !state->show_parents) return std::nullopt;
    const auto zavedu = layout::CanvasZavedu::of(*state->doc, true);
    const auto index = current_slot(app, zavedu);
    if (!index) return std::nullopt;
    const layout::SpreadSlot& slot = zavedu.slots[*index];
    if (!slot.spread.is_parent() || slot.spread.position() >= state->doc->parents.size()) return std::nullopt;
    const CanvasPoint middle = nav_view_middle(*app.view(), *app.canvas_rect);
    // Only x decides the page; y is set to the slot's middle so that the point lies level with the
    // spread wherever the view is scrolled.
    const velmora_geom::Point at = slot.to_spread({middle.x, (slot.rect.y0 + slot.rect.y1) / 2});
    const auto& parent = *state->doc->parents[slot.spread.position()];
    return std::pair{static_cast<std::size_t>(slot.spread.position()), parent.page_at_x(at.x).value_or(0)};
}

std::optional<SpreadPoint> view_centre_point(const CanvasApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    const auto zavedu = layout::CanvasZavedu::of(*state->doc, state->show_parents);
    const auto index = current_slot(app, zavedu);
    if (!index) return std::nullopt;
    const layout::SpreadSlot& slot = zavedu.slots[*index];
    const CanvasPoint middle = nav_view_middle(*app.view(), *app.canvas_rect);
    return SpreadPoint{slot.spread, slot.to_spread({middle.x, middle.y})};
}

std::optional<SpreadPoint> drop_point(const CanvasApp& app, std::optional<ScreenPoint> point) {
    if (!app.canvas_rect) return std::nullopt;
    const WindowRect& area = *app.canvas_rect;
    // The comparisons are strict, so a point exactly on an edge still counts as on the canvas.
    if (!point || point->x < area.min_x || point->x > area.max_x || point->y < area.min_y || point->y > area.max_y)
        return view_centre_point(app);
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    if (state == nullptr || view == nullptr) return std::nullopt;
    const CanvasPoint at = Xf::of(*view, area).to_canvas(*point);
    const auto zavedu = layout::CanvasZavedu::of(*state->doc, state->show_parents);
    auto found = zavedu.spread_at({at.x, at.y});
    if (!found) return std::nullopt;
    return SpreadPoint{found->first, found->second};
}

// Asks the layout's spread_at for the spread at the middle, whereas view_centre_point goes by
// slot_in_view.
std::optional<ViewCentre> view_centre(const CanvasApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    if (state == nullptr || view == nullptr || !app.canvas_rect) return std::nullopt;
    const WindowRect& area = *app.canvas_rect;
    const Xf xf = Xf::of(*view, area);
    const CanvasPoint middle = xf.to_canvas({(area.min_x + area.max_x) * 0.5F, (area.min_y + area.max_y) * 0.5F});
    const auto zavedu = layout::CanvasZavedu::of(*state->doc, state->show_parents);
    auto found = zavedu.spread_at({middle.x, middle.y});
    if (!found) return std::nullopt;
    const auto& [spread, point] = *found;
    const auto index = static_cast<std::uint64_t>(spread.position());
    // A document spread is written as its bare index, such as 2, and a parent spread as an object,
    // such as {"kind": "parent", "index": 2}.
    base::json::Value reference = spread.is_parent()
                                      ? base::json::Value(base::json::Object{{"kind", "parent"}, {"index", index}})
                                      : base::json::Value(index);
    return ViewCentre{std::move(reference), point};
}

}  // namespace velmora_ui::canvas
