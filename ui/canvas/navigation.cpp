#include "ui/canvas/navigation.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/app.hpp"

namespace velmora_ui::canvas {
namespace {

constexpr double kLeastZoom = 0.05;
constexpr double kMostZoom = 40.0;

double clamp_zoom(double zoom) { return std::min(kMostZoom, std::max(kLeastZoom, zoom)); }

}  // namespace

std::size_t slot_in_view(const layout::CanvasZavedu& zavedu, const View& view, const WindowRect& area) {
    const double centre_y = view.origin.y + (area.max_y - area.min_y) * 0.5 / view.zoom;
    std::size_t best = 0;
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

void fit(VelmoraApp& app, const WindowRect& area, std::string_view target) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const velmora_engine::Document& doc = *state->doc;
    const auto zavedu = layout::CanvasZavedu::of(doc, state->show_parents);
    if (zavedu.slots.empty()) return;
    const View* existing = app.view();
    const std::size_t chosen = existing != nullptr && app.canvas_rect
                                   ? slot_in_view(zavedu, *existing, *app.canvas_rect)
                                   : 0;
    const layout::SpreadSlot& slot = zavedu.slots[chosen];
    velmora_geom::Rect t = slot.rect;
    const double width = area.max_x - area.min_x;
    const double height = area.max_y - area.min_y;
    if (target == "all") {
        for (const layout::SpreadSlot& other : zavedu.slots) {
            t.x0 = std::min(t.x0, other.rect.x0);
            t.y0 = std::min(t.y0, other.rect.y0);
            t.x1 = std::max(t.x1, other.rect.x1);
            t.y1 = std::max(t.y1, other.rect.y1);
        }
    } else if (target == "page") {
        if (const auto* spread = doc.spread(slot.spread); spread != nullptr && !spread->pages.empty()) {
            const double zoom = existing != nullptr ? existing->zoom : 0.0;
            const double x = (existing != nullptr ? existing->origin.x : 0.0) + (zoom != 0 ? width * 0.5 / zoom : 0.0);
            const velmora_geom::Point in_spread = slot.to_spread({x, (slot.rect.y0 + slot.rect.y1) / 2});
            const auto& page = spread->pages[spread->page_at_x(in_spread.x).value_or(0)];
            t = slot.xf.transform_rect_bbox({page.x, 0, page.x + page.width, page.height});
        }
    } else if (target == "selection") {
        // Items carry no geometry in this document model: nothing to fit.
        return;
    }
    double zoom_w = (width - 80) / t.width();
    double zoom_h = (height - 80) / t.height();
    double zoom = std::isnan(zoom_w) ? zoom_h : std::isnan(zoom_h) ? zoom_w : std::min(zoom_w, zoom_h);
    zoom = clamp_zoom(zoom);
    View& view = *app.view_mut();
    view.zoom = zoom;
    view.origin = {(t.x0 + t.x1) / 2 - width * 0.5 / zoom, (t.y0 + t.y1) / 2 - height * 0.5 / zoom};
    view.fitted = true;
}

void go_to_page(VelmoraApp& app, std::size_t page) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || !app.canvas_rect) return;
    const auto rect = layout::CanvasZavedu::of(*state->doc, false).page_rect(*state->doc, page);
    if (!rect) return;
    const WindowRect area = *app.canvas_rect;
    View& view = *app.view_mut();
    view.origin = {(rect->x0 + rect->x1) / 2 - (area.max_x - area.min_x) * 0.5 / view.zoom,
                   (rect->y0 + rect->y1) / 2 - (area.max_y - area.min_y) * 0.5 / view.zoom};
}

std::optional<std::size_t> current_page(const VelmoraApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    if (state == nullptr || view == nullptr || !app.canvas_rect) return std::nullopt;
    const velmora_engine::Document& doc = *state->doc;
    const auto zavedu = layout::CanvasZavedu::of(doc, state->show_parents);
    if (zavedu.slots.empty()) return std::nullopt;
    const layout::SpreadSlot& slot = zavedu.slots[slot_in_view(zavedu, *view, *app.canvas_rect)];
    if (slot.spread.is_parent()) return 0;
    const WindowRect& area = *app.canvas_rect;
    const velmora_geom::Point centre{view->origin.x + (area.max_x - area.min_x) * 0.5 / view->zoom,
                                     view->origin.y + (area.max_y - area.min_y) * 0.5 / view->zoom};
    const std::size_t index = slot.spread.position();
    std::size_t page = doc.spreads[index]->page_at_x(slot.to_spread(centre).x).value_or(0);
    for (std::size_t i = 0; i < index; ++i) page += doc.spreads[i]->pages.size();
    return page;
}

void zoom_at(VelmoraApp& app, ScreenPoint point, double factor) {
    if (!app.canvas_rect || app.session.active_doc() == nullptr) return;
    View& view = *app.view_mut();
    Xf xf = Xf::of(view, *app.canvas_rect);
    xf.origin = {0, 0};
    xf.zoom = 1;
    // The point with the view's rotation undone, relative to the top-left corner.
    const CanvasPoint q = xf.to_canvas(point);
    view.origin.x += q.x / view.zoom;
    view.origin.y += q.y / view.zoom;
    view.zoom = clamp_zoom(factor * view.zoom);
    view.origin.x -= q.x / view.zoom;
    view.origin.y -= q.y / view.zoom;
}

void set_zoom(VelmoraApp& app, double zoom) {
    if (!app.canvas_rect) return;
    const View* view = app.view();
    const double current = view != nullptr ? view->zoom : 1.0;
    const WindowRect& area = *app.canvas_rect;
    zoom_at(app, {(area.min_x + area.max_x) * 0.5F, (area.min_y + area.max_y) * 0.5F}, zoom / current);
}

namespace {

std::optional<std::array<double, 2>> view_request_pair(const base::json::Value& request, std::string_view key) {
    const base::json::Value* pair = request.find(key);
    if (pair == nullptr || !pair->is_array() || pair->as_array().size() != 2) return std::nullopt;
    const auto& items = pair->as_array();
    if (!items[0].is_number() || !items[1].is_number()) return std::nullopt;
    const std::array<double, 2> out{items[0].as_f64(), items[1].as_f64()};
    if (!std::isfinite(out[0]) || !std::isfinite(out[1])) return std::nullopt;
    return out;
}

}  // namespace

void apply_view_request(VelmoraApp& app, const base::json::Value& request) {
    if (!app.canvas_rect || app.session.active_doc() == nullptr || !request.is_object()) return;
    if (auto at = view_request_pair(request, "zoomAt")) {
        const base::json::Value* factor = request.find("factor");
        if (factor == nullptr || !factor->is_number()) return;
        const double by = factor->as_f64();
        if (!std::isfinite(by) || by <= 0) return;
        const Xf xf = Xf::of(*app.view_mut(), *app.canvas_rect);
        zoom_at(app, xf.to_screen({(*at)[0], (*at)[1]}), by);
    } else if (auto by = view_request_pair(request, "pan")) {
        View& view = *app.view_mut();
        view.origin.x -= (*by)[0] / view.zoom;
        view.origin.y -= (*by)[1] / view.zoom;
    }
}

std::optional<ViewCentre> view_centre(const VelmoraApp& app) {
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
    base::json::Value reference = spread.is_parent()
                                      ? base::json::Value(base::json::Object{{"kind", "parent"}, {"index", index}})
                                      : base::json::Value(index);
    return ViewCentre{std::move(reference), point};
}

}  // namespace velmora_ui::canvas
