// The arithmetic the transforming edits share: baking a map into an item's
// outline, scaling items with or without their strokes, resizing
// flexible-layout containers, measuring transforms and the Transform panel's
// values, and the rectangles that aligning and scaling measure against.
#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"
#include "geom/decompose.hpp"

namespace velmora_engine::cmd::object {
namespace {

using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::Rect;

// Maps the two end points, held as x1, y1, x2, y2, through `local`. The new vector replaces the
// old one only if all four numbers are finite, so a vector is never left half mapped.
void bake_gradient_vector(std::optional<std::array<double, 4>>& vector, const Affine& local) {
    if (!vector) return;
    const Point a = local.apply({(*vector)[0], (*vector)[1]});
    const Point b = local.apply({(*vector)[2], (*vector)[3]});
    const std::array<double, 4> mapped{a.x, a.y, b.x, b.y};
    if (std::ranges::all_of(mapped, [](double v) { return std::isfinite(v); })) vector = mapped;
}

// X⁻¹ × M × X for an item with transform X; none when X can't be inverted.
std::optional<Affine> local_map_of(const Item& item, const Affine& m) {
    const auto inverse = item.xf.inverse();
    if (!inverse) return std::nullopt;
    // Read right to left: into the outer space by X, moved by M, back by X⁻¹. Baking this while
    // the item keeps X shows the same result as M × X. With X a scale by 2 and M a shift of 10,
    // the local map is a shift of 5.
    return *inverse * m * item.xf;
}

// Sets the transform unless the result would not be finite.
void set_xf_if_finite(Item& item, const Affine& xf) { (void)item.set_xf(xf); }

// Rounds to four decimals, halves away from zero.
double round_to_four_decimals(double v) { return std::round(v * 10000.0) / 10000.0; }

// JSON has no way to write NaN or infinity, so such a value becomes null.
base::json::Value finite_or_null(double v) { return std::isfinite(v) ? base::json::Value(v) : base::json::Value(); }

}  // namespace

EngineError singular_transform(std::string_view command) {
    return bad(command, "the object's transform can't be inverted");
}

// The item's transform stays untouched here, so `local` must be in the item's own space, as
// `local_map_of` builds it. A map in outer coordinates would be applied under the transform and
// land elsewhere.
void bake(Item& item, const Affine& local) {
    (void)item.set_path(item.path.transformed(local));
    // The paints are shared with the item's other versions: only one with a gradient vector changes.
    if (item.fill->gradient_vector) bake_gradient_vector(item.fill.make_mut().gradient_vector, local);
    if (item.stroke->gradient_vector) bake_gradient_vector(item.stroke.make_mut().gradient_vector, local);
}

// Applies `m`, given in the outer space, to the item. False means the transform has no inverse,
// and is returned before anything has changed.
bool scale_item(Item& item, const Affine& m, bool scale_strokes, double weight_factor) {
    // Baking reaches only the outline and gradient vectors, which would leave text and group
    // members at their old size, so these two kinds take the map in their transform.
    if (std::holds_alternative<velmora_doc::item::TextFrame>(item.content) ||
        std::holds_alternative<velmora_doc::item::Group>(item.content)) {
        set_xf_if_finite(item, m * item.xf);
        // The new transform enlarges strokes too, so keeping their look means dividing the stored
        // weights: at factor 2 a weight of 3 is stored as 1.5. The lower bound keeps the division
        // away from zero.
        if (!scale_strokes && weight_factor > 1e-9) scale_weights(item, 1.0 / weight_factor);
        return true;
    }
    const auto local = local_map_of(item, m);
    if (!local) return false;
    if (auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item.content)) {
        // The outline moves within the item's space, so the graphic's placement takes the same map
        // to stay aligned with its frame.
        const Affine placed = *local * graphic->xf;
        if (placed.is_finite()) graphic->xf = placed;
    }
    bake(item, *local);
    if (scale_strokes) {
        // Here the transform is unchanged and strokes would keep their weight, so scaling them is
        // an explicit product: 2 at factor 1.5 becomes 3.
        const double weight = item.stroke->weight * weight_factor;
        if (std::isfinite(weight)) item.stroke.make_mut().weight = weight;
    }
    return true;
}

// Walks nested groups with an explicit stack, so deep nesting doesn't use up the call stack. A
// group's own stroke is scaled as well as its members'. A weight whose product isn't finite is
// kept.
void scale_weights(Item& item, double factor) {
    std::vector<Item*> pending{&item};
    while (!pending.empty()) {
        Item* next = pending.back();
        pending.pop_back();
        const double weight = next->stroke->weight * factor;
        if (std::isfinite(weight)) next->stroke.make_mut().weight = weight;
        if (auto* group = std::get_if<velmora_doc::item::Group>(&next->content)) {
            for (auto& member : group->items) pending.push_back(&member.make_mut());
        }
    }
}

bool resize_container(Item& item, const Affine& m) {
    const auto local = local_map_of(item, m);
    if (!local) return false;
    const Rect before = item.path.bounds().value_or(Rect{});
    bake(item, *local);
    const Rect after = item.path.bounds().value_or(Rect{});
    if (!item.flex) return true;
    // Only a side that really changed stops sizing itself: going from 100 × 50 to 100 × 80 fixes
    // the height and leaves the width's mode alone. The margin ignores rounding noise from the
    // matrix product.
    if (std::fabs(after.width() - before.width()) > 1e-6) item.flex->width = velmora_doc::flex::FlexSize::Fixed;
    if (std::fabs(after.height() - before.height()) > 1e-6) item.flex->height = velmora_doc::flex::FlexSize::Fixed;
    return true;
}

// The pair is the enclosing map and the item's full map. Without `totals` the first is the
// identity, so the second is simply the item's own transform.
std::optional<std::pair<Affine, Affine>> measured_xf(const Document& doc, ItemId id, bool totals) {
    const auto loc = doc.find(id);
    if (!loc) return std::nullopt;
    const Item* item = doc.item(id);
    if (!item) return std::nullopt;
    const Affine enclosing = totals ? doc.parent_xf(*loc) : Affine::identity();
    return std::pair{enclosing, enclosing * item->xf};
}

base::json::Value values_json(const Affine& xf) {
    const auto values = velmora_geom::decompose::decompose(xf);
    double rotation = round_to_four_decimals(values.rotation);
    // Must follow the rounding: -179.99996 rounds to -180, which is then reported as 180, so one
    // direction has one value.
    if (rotation <= -180.0) rotation = 180.0;
    return base::json::Object{{"rotation", finite_or_null(rotation)},
                              {"scaleX", finite_or_null(round_to_four_decimals(values.sx * 100.0))},
                              {"scaleY", finite_or_null(round_to_four_decimals(values.sy * 100.0))},
                              {"shear", finite_or_null(round_to_four_decimals(values.shear))}};
}

// Ids that name no item are skipped; none is returned when no item was found.
std::optional<Rect> union_bounds(const Document& doc, std::span<const ItemId> ids) {
    std::optional<Rect> all;
    for (const ItemId id : ids) {
        const Item* item = doc.item(id);
        if (!item) continue;
        const Rect b = item->bounds();
        all = all ? all->union_with(b) : b;
    }
    return all;
}

std::optional<Rect> align_reference(const Document& doc, std::span<const ItemId> ids, std::string_view to,
                                    std::optional<ItemId> key) {
    if (ids.empty()) return std::nullopt;
    return align_reference(doc, union_bounds(doc, ids), ids.front(), to, key);
}

std::optional<Rect> align_reference(const Document& doc, const std::optional<Rect>& all, ItemId first,
                                    std::string_view to, std::optional<ItemId> key) {
    if (!all) return std::nullopt;
    const auto loc = doc.find(first);
    if (!loc) return std::nullopt;
    const auto* spread = doc.spread(loc->spread);
    if (!spread) return std::nullopt;
    if (to == "spread") return spread->bounds();
    if (to == "page" || to == "margins") {
        // The page is picked by the horizontal centre of the selection. Between or beyond pages,
        // the selection's own bounds serve as the reference.
        const auto page = spread->page_at_x(all->center().x);
        if (!page) return all;
        const auto& p = spread->pages[*page];
        if (to == "margins") return p.margin_rect();
        return Rect{p.x, 0.0, p.x + p.width, p.height};
    }
    if (to == "keyObject" && key) {
        if (const Item* item = doc.item(*key)) return item->bounds();
    }
    // Also reached for an unknown `to`, and for "keyObject" when the key is absent or no longer
    // names an item.
    return all;
}

}  // namespace velmora_engine::cmd::object
