/*
 * Turns drags into live previews of transform commands, and single clicks into commands that
 * sample a colour or copy attributes. A press over a selection stores the centre and the press
 * point and sends Begin; a drag works out its parameters from that press, not from the previous
 * event, and sends a Preview; the release sends Commit. Scaling and rotating may be adjusted by
 * the snapping query, whose guides stay in `overlays_` until a later press, drag or release clears
 * them. The eyedropper keeps no state and decides from the items under the click, front to back.
 */
#include "tools/xform.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "base/json/value.hpp"
#include "tools/select.hpp"
#include "tools/snap.hpp"

namespace velmora_tools::xform {

using base::json::Object;

namespace {

constexpr double kXformDegrees = 180.0 / std::numbers::pi;

// A divisor no smaller in magnitude than 1e-6, its sign kept.
double xform_divisor(double v) {
    // A press level with the centre gives an arm of zero. Dividing by 1e-6 instead keeps the
    // factor finite: 3 / 1e-6 is 3,000,000. A negative zero counts as negative, and NaN or
    // infinity passes through unchanged.
    if (std::isfinite(v) && std::abs(v) < 1e-6) return std::signbit(v) ? -1e-6 : 1e-6;
    return v;
}

// The spread of the first selected item, or the first document spread.
SpreadRef xform_first_spread(const ToolContext& cx) {
    if (!cx.selection.items.empty())
        if (const auto loc = cx.doc->find(cx.selection.items.front())) return loc->spread;
    return velmora_doc::edit::SpreadRef::doc(0);
}

}  // namespace

std::pair<double, double> scale_stroke_pad(const velmora_doc::Document& doc,
                                           const velmora_doc::selection::Selection& selection) {
    return select::single_stroke_pad(doc, selection);
}

std::optional<std::pair<SpreadRef, Rect>> selection_spread_bounds(const velmora_doc::Document& doc,
                                                                 const std::vector<ItemId>& ids) {
    if (ids.empty()) return std::nullopt;
    std::optional<SpreadRef> spread;
    std::optional<Rect> box;
    for (const ItemId id : ids) {
        const auto loc = doc.find(id);
        const auto* item = doc.item(id);
        // A path longer than one step means the item sits inside another, so its box would be in
        // that parent's coordinates and could not be joined with boxes in spread coordinates.
        if (!loc || item == nullptr || loc->path.size() != 1) return std::nullopt;
        if (spread && !(*spread == loc->spread)) return std::nullopt;
        spread = loc->spread;
        const Rect b = item->bounds();
        if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1))
            return std::nullopt;
        box = box ? box->union_with(b) : b;
    }
    // Both optionals hold a value here: the list was not empty, and an item that fails a test has
    // already returned.
    return std::pair{*spread, *box};
}

std::vector<Action> XformTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    switch (event.phase) {
    case Phase::Down: {
        overlays_.clear();
        start_angle_.reset();
        const auto bounds = cx.selection_bounds();
        if (!bounds) return {};
        if (id_ == "rotate") start_angle_ = snap::reference_rotation(cx);
        dragging_ = true;
        // The centre is taken once, at the press, and in canvas coordinates. Bounds read again
        // during the drag could move with the preview and make the pivot drift.
        centre_ = bounds->center();
        press_ = event.pos;
        return {Begin{id_ == "scale" ? "Scale" : id_ == "rotate" ? "Rotate" : "Shear"}};
    }
    case Phase::Drag: {
        if (!dragging_) return {};
        overlays_.clear();
        const Point r = press_ - centre_;
        const Point c = event.pos - centre_;
        if (id_ == "scale") return {Preview{"transform.scale", scale_params(cx, event, r, c)}};
        if (id_ == "rotate") return {Preview{"transform.rotate", rotate_params(cx, event, r, c)}};
        // The angle comes from the sideways travel over the height of the arm. Pressing 40 below
        // the centre and dragging 40 to the right gives atan(40 / 40), 45 degrees. The arm counts
        // as at least 20, so a press near the centre line does not shear wildly.
        const double angle = std::atan((c.x - r.x) / std::max(std::abs(r.y), 20.0)) * kXformDegrees;
        return {Preview{"transform.shear", Object{{"angle", number_json(angle)}}}};
    }
    case Phase::Up:
        overlays_.clear();
        start_angle_.reset();
        // Without a drag no Begin was sent, so there is nothing to commit.
        if (!dragging_) return {};
        dragging_ = false;
        return {Commit{}};
    case Phase::Move:
    case Phase::DoubleClick: break;
    }
    return {};
}

base::json::Value XformTool::scale_params(const ToolContext& cx, const PointerEvent& event, Point r, Point c) {
    // The factor is the pointer's distance from the centre now over that at the press. Pressed at
    // (50, 20) and dragged to (100, 30), the factors are 2 and 1.5; with shift both become 2.
    // Shift uses magnitudes, so a constrained drag does not mirror, while a free drag across the
    // centre does.
    double sx = c.x / xform_divisor(r.x);
    double sy = c.y / xform_divisor(r.y);
    const bool shift = event.mods.shift;
    const bool x_dominant = std::abs(sx) >= std::abs(sy);
    if (shift) sx = sy = std::max(std::abs(sx), std::abs(sy));
    const bool snapping = cx.snap_to_guides || cx.snap_to_document_grid || cx.smart_guides;
    const auto located = snapping && std::isfinite(sx) && std::isfinite(sy)
                             ? selection_spread_bounds(*cx.doc, cx.selection.items)
                             : std::nullopt;
    // The box's sides are divisors further down, so a flat selection keeps the unsnapped factors.
    if (located && located->second.width() > 1e-9 && located->second.height() > 1e-9) {
        const Rect& b = located->second;
        const Point m = b.center();
        const Point s{b.width() * std::abs(sx), b.height() * std::abs(sy)};
        const Point pointer = cx.zavedu.to_spread(located->first, event.pos);
        SnapQuery query;
        query.spread = located->first;
        query.bounds = Rect{m.x - s.x / 2, m.y - s.y / 2, m.x + s.x / 2, m.y + s.y / 2};
        query.point = pointer;
        query.items = cx.selection.items;
        query.kind = SnapKind::Resize;
        const bool flag_x = !shift || x_dominant;
        const bool flag_y = !shift || !x_dominant;
        // The edge on the pointer's side of the centre is the one that snaps: the first flag is
        // the lower edge, the last the upper one. With shift just the dominant axis takes part,
        // and the other follows it.
        if (flag_x) query.x_edges = pointer.x < m.x ? SnapEdges{true, false, false} : SnapEdges{false, false, true};
        if (flag_y) query.y_edges = pointer.y < m.y ? SnapEdges{true, false, false} : SnapEdges{false, false, true};
        const auto [pad_x, pad_y] = scale_stroke_pad(*cx.doc, cx.selection);
        if (flag_x && std::isfinite(s.x + pad_x)) query.own_width = s.x + pad_x;
        if (flag_y && std::isfinite(s.y + pad_y)) query.own_height = s.y + pad_y;
        Snap snapped = snap::snap(cx, query);
        // Scaling is about the centre, so both edges move and an edge shift counts twice: a width
        // of 100 whose right edge snaps by 3 becomes 106. A match with another size is given
        // directly as a change of size and goes before the edges.
        const auto sized = [](double size, std::optional<double> change, SnapEdges edges, double d) {
            if (change) return size + *change;
            if (edges[2]) return size + 2 * d;
            if (edges[0]) return size - 2 * d;
            return size;
        };
        double width = sized(s.x, snapped.width, query.x_edges, snapped.dx);
        double height = sized(s.y, snapped.height, query.y_edges, snapped.dy);
        // Restores the proportions after the dominant axis has snapped: for a box of 200 by 100, a
        // width snapped to 300 makes the height 150.
        if (shift) {
            if (x_dominant)
                height = width / b.width() * b.height();
            else
                width = b.width() * height / b.height();
        }
        overlays_ = std::move(snapped.overlays);
        if (std::isfinite(width) && std::isfinite(height)) {
            const Rect shown{m.x - width / 2, m.y - height / 2, m.x + width / 2, m.y + height / 2};
            snap::lay_dimension_guides(overlays_, cx.zavedu.xf_of(located->first), query.bounds, shown, query.x_edges,
                                       query.y_edges, snapped.width, snapped.height);
            // A size snapped to nothing would give a factor of zero, so the unsnapped factors
            // stay. The sizes are magnitudes; copysign gives back the mirroring of the drag.
            if (std::abs(width) > 1e-9 && std::abs(height) > 1e-9) {
                sx = std::copysign(width / b.width(), sx);
                sy = std::copysign(height / b.height(), sy);
            }
        }
    }
    return Object{{"sx", number_json(sx)}, {"sy", number_json(sy)}};
}

base::json::Value XformTool::rotate_params(const ToolContext& cx, const PointerEvent& event, Point r, Point c) {
    // Canvas y runs downwards, so a clockwise drag gives a positive angle here and the command
    // takes the opposite sign: from (10, 0) to (0, 10) is 90, sent as -90. With shift it goes to
    // the nearest multiple of 45, so 50 is sent as -45.
    double a = (std::atan2(c.y, c.x) - std::atan2(r.y, r.x)) * kXformDegrees;
    double command = -a;
    if (event.mods.shift) {
        command = -std::round(a / 45) * 45;
    } else if (start_angle_) {
        if (const auto folded = snap::folded_rotation(*start_angle_ - a)) {
            const SpreadRef spread = xform_first_spread(cx);
            SnapQuery query;
            query.spread = spread;
            query.angle = *folded;
            query.items = cx.selection.items;
            query.bounds = {0, 0, 1, 1};
            query.radius = c.hypot();
            query.point = cx.zavedu.to_spread(spread, event.pos);
            query.kind = SnapKind::Rotate;
            Snap snapped = snap::snap(cx, query);
            // When nothing snaps, or the snapped angle gives no delta, the free rotation stands.
            if (snapped.angle)
                if (const auto delta = snap::rotation_command_delta(*start_angle_, *snapped.angle, -a)) command = *delta;
            overlays_ = std::move(snapped.overlays);
        }
    }
    // Adding 0.0 turns a negative zero into a plain zero, so an unmoved drag does not send -0.
    return Object{{"angle", number_json(command + 0.0)}};
}

// --- eyedropper ---------------------------------------------------------------------

namespace image_under {

namespace {

bool raster_media(std::string_view mime) {
    static constexpr std::array<std::string_view, 7> kRaster{"image/jpeg", "image/png",  "image/gif",
                                                             "image/webp", "image/tiff", "image/bmp",
                                                             "image/vnd.adobe.photoshop"};
    return std::ranges::find(kRaster, mime) != kRaster.end();
}

}  // namespace

Shown shows(const velmora_doc::Document& doc, const velmora_doc::item::Item& item, const Affine& enclosing,
            unsigned depth, Point p) {
    // The depth limit ends the recursion on very deeply nested groups.
    if (depth > 64 || item.hidden) return Shown::Miss;
    if (std::holds_alternative<velmora_doc::item::Group>(item.content)) {
        const Affine inner = enclosing * item.xf;
        const auto members = item.shown_children();
        // Later members lie on top, so the walk goes backwards and the first member that is not
        // missed decides for the group.
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            const Shown answer = shows(doc, **it, inner, depth + 1, p);
            if (answer != Shown::Miss) return answer;
        }
        return Shown::Miss;
    }
    const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item.content);
    // A shape without a fill lets the image behind it show through, so it does not count as
    // covering.
    if (graphic == nullptr && item.fill->swatch == "[None]") return Shown::Miss;
    const auto inverse = enclosing.inverse();
    if (!inverse || !velmora_doc::edit::item_hit(item, inverse->apply(p), 0)) return Shown::Miss;
    if (graphic == nullptr) return Shown::Covered;
    const auto* asset = doc.assets.find(graphic->asset);
    // An asset that is gone, or whose type is not in the raster list, still hides what lies below
    // it and so counts as covering.
    return asset != nullptr && raster_media((*asset)->mime) ? Shown::Image : Shown::Covered;
}

}  // namespace image_under

std::vector<Action> EyedropperTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    if (event.phase != Phase::Down) return {};
    const auto& selection = cx.selection;
    // With nothing selected there is nothing to apply attributes to, so the click selects the item
    // it hits.
    if (selection.items.empty() && !selection.text && !selection.cells) {
        const auto hit = cx.hit(event.pos);
        if (!hit) return {};
        return {Execute{"selection.set", Object{{"ids", base::json::Array{hit->second}}}}};
    }
    if (const auto at = cx.zavedu.spread_at(event.pos)) {
        if (const auto* spread = cx.doc->spread(at->first)) {
            const auto& layers = *cx.doc->layers;
            const auto layer_rank = [&](velmora_doc::ids::LayerId id) {
                for (std::size_t i = 0; i < layers.size(); ++i)
                    if (layers[i].id == id) return i;
                // An item on an unknown layer ranks with the last layer, the rearmost one.
                return layers.empty() ? std::size_t{0} : layers.size() - 1;
            };
            const auto layer_hidden = [&](velmora_doc::ids::LayerId id) {
                for (const auto& layer : layers)
                    if (layer.id == id) return !layer.visible;
                return false;
            };
            // Front to back: the first layer first, then the last item of each layer first.
            std::vector<const velmora_doc::item::Item*> order;
            for (const auto& shared : spread->items) order.push_back(&*shared);
            std::ranges::reverse(order);
            // The sort must be stable: the list was just reversed, and items of one layer have to
            // keep that front-to-back order.
            std::ranges::stable_sort(order, {}, [&](const velmora_doc::item::Item* item) { return layer_rank(item->layer); });
            for (const auto* item : order) {
                if (layer_hidden(item->layer)) continue;
                const auto shown = image_under::shows(*cx.doc, *item, Affine::identity(), 0, at->second);
                if (shown == image_under::Shown::Miss) continue;
                // Something opaque to sampling lies in front, so images further back are not
                // looked at and the click falls through to copying attributes.
                if (shown == image_under::Shown::Covered) break;
                Object params{{"at", point_json(at->second)}, {"spread", spread_json(at->first)}};
                if (cx.stroke_active) params.insert_or_assign("target", "stroke");
                return {Execute{"color.sample", std::move(params)}};
            }
        }
    }
    const auto hit = cx.hit(event.pos);
    if (!hit) return {};
    return {Execute{"object.matchAttributes", Object{{"from", hit->second}}}};
}

}  // namespace velmora_tools::xform
