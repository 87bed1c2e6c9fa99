// The transform commands: move (with copy and to another spread), resize,
// rotate, scale, shear and flip about the targets' centre, the Transform
// panel's values and geometry, its read-out, clearing transformations,
// Transform Again and Step and Repeat.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <variant>

#include <fmt/format.h>

#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"
#include "geom/decompose.hpp"

namespace velmora_engine::cmd::object {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::Rect;

// Turns degrees into radians. Parameters and panel values in this code are in degrees, while the
// standard trigonometric functions take radians.
constexpr double kDegToRad = std::numbers::pi / 180.0;
// One ceiling used at three points of Step and Repeat: for `count`, `rows` and `columns` singly,
// for the product of rows and columns, and for the total number of items created with group
// contents included.
constexpr std::uint64_t kMostRepeats = 1000;
// Largest distance, per axis and in either direction, that a generated copy may lie from its
// original; the limit itself is still accepted.
constexpr double kMostRepeatOffset = 1000000000.0;

Value ids_json(std::span<const ItemId> ids) {
    Array out;
    out.reserve(ids.size());
    for (const ItemId id : ids) out.emplace_back(std::uint64_t{id});
    return Value(std::move(out));
}

EngineError no_item_error(ItemId id) { return EngineError::from(velmora_doc::DocError::no_such_item(id)); }

// Moves the translation of the item's transform; fails rather than write a
// number that is not finite.
std::expected<void, EngineError> translate_item(Item& item, Point by) {
    Affine xf = item.xf;
    // Adding to the translation has the same effect as multiplying by a translation from the left,
    // so the item moves along its parent's axes and not along its own rotated or scaled ones.
    xf.c[4] += by.x;
    xf.c[5] += by.y;
    if (auto set = item.set_xf(xf); !set) return std::unexpected(EngineError::doc(set.error().text()));
    return {};
}

std::expected<void, EngineError> set_transform(Item& item, const Affine& xf) {
    if (auto set = item.set_xf(xf); !set) return std::unexpected(EngineError::doc(set.error().text()));
    return {};
}

// Reference point fractions of a box: column ref mod 3, row min(ref div 3, 2).
Point reference_fractions(std::uint64_t ref) {
    // Maps 0 to 8 onto a three by three grid read row by row: 0 gives (0, 0), 4 gives (0.5, 0.5)
    // and 5 gives (1, 0.5). Numbers above 8 stay in the last row while the column keeps cycling,
    // so 10 gives (0.5, 1).
    const double column = static_cast<double>(ref % 3) * 0.5;
    const double row = static_cast<double>(std::min<std::uint64_t>(ref / 3, 2)) * 0.5;
    return {column, row};
}

Point reference_point(const Rect& box, std::uint64_t ref) {
    const Point f = reference_fractions(ref);
    return {box.x0 + f.x * box.width(), box.y0 + f.y * box.height()};
}

// Rotate, shear and flip: translate(c) × M × translate(−c) on every target
// that names an item, c the centre of their bounds.
Result apply_about_center(Session& session, const std::vector<ItemId>& ids, const Affine& m) {
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto box = union_bounds(doc, ids);
        // Without bounds there is no centre to turn about, so the command succeeds with a null
        // result and changes no item.
        if (!box) return Value();
        // The centre is shared by the whole set, so several targets turn or mirror as one
        // arrangement. It is taken once, before the loop, because the bounds shift as soon as the
        // first item is changed.
        const Point c = box->center();
        const Affine about = Affine::translate(c) * m * Affine::translate({-c.x, -c.y});
        for (const ItemId id : ids) {
            Item* item = doc.item_mut(id);
            if (!item) continue;
            if (auto set = set_transform(*item, about * item->xf); !set) return std::unexpected(set.error());
        }
        return Value();
    });
}

// Reshapes one item by a map in its parent's coordinates, as resizing and
// the Transform panel's geometry do: groups through their transform,
// containers by `resize_container`, everything else baked.
std::expected<void, EngineError> reshape_item(Item& item, const Affine& m, std::string_view command) {
    // Containers are tested first because they have their own resizing, which takes precedence
    // over both the group case and baking.
    if (item.flex) {
        if (!resize_container(item, m)) return std::unexpected(singular_transform(command));
        return {};
    }
    if (item.group()) return set_transform(item, m * item.xf);
    const auto inverse = item.xf.inverse();
    if (!inverse) return std::unexpected(singular_transform(command));
    // The map is given in the parent's coordinates but baked in the item's own, hence the
    // conjugation: applying item.xf after the baked map equals applying m after item.xf. With an
    // item.xf that doubles and an m that shifts by 10, the baked shift is 5. This needs an
    // inverse, so a singular transform is refused above.
    bake(item, *inverse * m * item.xf);
    return {};
}

// --- Transform panel -------------------------------------------------------------

struct PanelValues {
    // An empty field means that the item keeps its present value. Rotation and shear are in
    // degrees.
    std::optional<double> rotation;
    std::optional<double> shear;
    // Scales are percentages, so 100 stands for a factor of 1; they are divided by 100 before
    // being compared with the decomposed factors.
    std::optional<double> scale_x;
    std::optional<double> scale_y;
};

// The linear part composed from scales, a rotation and a shear (degrees).
Affine composed_linear(double sx, double sy, double rotation, double shear) {
    // The sign is turned round, as in `transform_rotate`, so that both commands agree on
    // direction: a rotation of 90 sends the x axis to (0, -1).
    const double phi = -rotation * kDegToRad;
    const double k = std::tan(shear * kDegToRad);
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    // Scaling acts first, then the shear, then the rotation. With sx 2, sy 1, no rotation and a
    // shear of 45, k is 1 and the coefficients are (2, 0, 1, 1). `transform_values_edit` relies on
    // this order when it scales along the item's own axes.
    return Affine::from_coeffs(sx * c, sx * s, sy * (k * c - s), sy * (k * s + c), 0, 0);
}

// Drops the translation, so that comparing two transforms by their linear parts is not disturbed
// by where the item lies.
Affine linear_of(const Affine& m) { return Affine::from_coeffs(m.c[0], m.c[1], m.c[2], m.c[3], 0, 0); }

Result transform_values_edit(Session& session, const std::vector<ItemId>& ids, std::uint64_t ref,
                             const PanelValues& values) {
    const bool totals = session.prefs.transformations_are_totals;
    const bool scale_strokes = session.prefs.scale_strokes;
    constexpr std::string_view kCommand = "transform.set";
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (const ItemId id : ids) {
            // Yields a pair: p, a map from the parent's coordinates into the space in which the
            // values are measured, and m, the transform whose rotation, shear and scales are read
            // there. The edit below is worked out in that space and brought back through the
            // inverse of p.
            const auto measured = measured_xf(doc, id, totals);
            const auto loc = doc.find(id);
            if (!measured || !loc) return std::unexpected(no_item_error(id));
            const auto& [p, m] = *measured;
            const Affine enclosing = doc.parent_xf(*loc);
            const Item& before = *doc.item(id);
            // An item whose path has no bounds falls back to a default box, so the reference point
            // is still defined.
            const Rect outline = before.path.bounds().value_or(Rect{});
            // The box is that of the outline carried through the item's own transform and the
            // enclosing one, so the point starts out in the outermost coordinates. It has to be
            // computed before the item is changed below.
            Point r = reference_point((enclosing * before.xf).transform_rect_bbox(outline), ref);
            const auto p_inverse = p.inverse();
            const auto enclosing_inverse = enclosing.inverse();
            if (!p_inverse || !enclosing_inverse) return std::unexpected(singular_transform(kCommand));
            // When values are not totals, the edit is worked out relative to the parent, so the
            // reference point is brought back into the parent's coordinates first.
            if (!totals) r = enclosing_inverse->apply(r);

            const auto d = velmora_geom::decompose::decompose(m);
            // Takes rotation and shear from the request where given and from the item otherwise.
            // The scales stay at their present values here and are handled in a second step.
            const Affine wanted =
                composed_linear(d.sx, d.sy, values.rotation.value_or(d.rotation), values.shear.value_or(d.shear));
            const auto present_inverse = linear_of(m).inverse();
            if (!present_inverse) return std::unexpected(singular_transform(kCommand));
            const Affine around_r_from = Affine::translate({-r.x, -r.y});
            // Undoes the present linear part, applies the wanted one and holds r fixed. Since
            // delta times the linear part of m gives `wanted`, the result hits the requested
            // angles exactly instead of adding to the old ones.
            const Affine delta = Affine::translate(r) * wanted * *present_inverse * around_r_from;
            Item& item = *doc.item_mut(id);
            // Carries delta from the measuring space back to the parent's coordinates, then
            // applies it after the item's own transform.
            if (auto set = set_transform(item, *p_inverse * delta * p * item.xf); !set) {
                return std::unexpected(set.error());
            }
            // With no scale requested, the new transform is the whole edit and the outline is left
            // as it is.
            if (!values.scale_x && !values.scale_y) continue;
            // Along the item's own axes, so that the panel then shows the
            // percentages asked for (rotation and shear stay).
            const double fx = values.scale_x ? (*values.scale_x / 100.0) / d.sx : 1.0;
            // The factor is relative to the present scale: an item at 0.5 asked to show 150
            // percent needs 1.5 / 0.5 = 3. An axis without a request gets 1 and keeps its size.
            const double fy = values.scale_y ? (*values.scale_y / 100.0) / d.sy : 1.0;
            const auto wanted_inverse = wanted.inverse();
            if (!wanted_inverse) return std::unexpected(singular_transform(kCommand));
            // Puts the scaling innermost: `along` times `wanted` equals `wanted` times the scale.
            // The factors therefore multiply sx and sy alone, which leaves rotation and shear
            // untouched, and r stays fixed again.
            const Affine along = Affine::translate(r) * wanted * Affine::scale(fx, fy) * *wanted_inverse * around_r_from;
            // Handed over with the stroke preference, the last argument is the geometric mean of
            // the two axis factors, since they may differ: 4 and 1 give 2. The absolute value
            // keeps the root defined when one axis is mirrored.
            if (!scale_item(item, *p_inverse * along * p, scale_strokes, std::sqrt(std::fabs(fx * fy)))) {
                return std::unexpected(singular_transform(kCommand));
            }
        }
        return Value();
    });
}

Result transform_geometry_edit(Session& session, const std::vector<ItemId>& ids, const Value& params,
                               std::uint64_t ref) {
    const bool include_stroke = session.prefs.dimensions_include_stroke;
    constexpr std::string_view kCommand = "transform.set";
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto geometric = union_bounds(doc, ids);
        if (!geometric) return Value();
        const Rect g = *geometric;
        // From here on b is the box the user's numbers refer to and g the box of the outlines.
        // They are equal unless the preference counts strokes into dimensions.
        Rect b = g;
        if (include_stroke) {
            std::optional<Rect> visible;
            for (const ItemId id : ids) {
                if (const Item* item = doc.item(id)) {
                    visible = visible ? visible->union_with(item->visible_bounds()) : item->visible_bounds();
                }
            }
            b = visible.value_or(g);
        }
        // A missing width or height keeps the present one. The floor of 0.01 turns zero and
        // negative requests into a tiny positive size, so the box can neither collapse nor mirror.
        const double w = std::max(number_of(params, "width").value_or(b.width()), 0.01);
        const double h = std::max(number_of(params, "height").value_or(b.height()), 0.01);
        const Point f = reference_fractions(ref);
        const Point r = reference_point(b, ref);
        // Places the new box so that the reference point stays where it was. A box from 0 to 100
        // widened to 200 about its middle has r.x 50 and x0 = 50 - 0.5 * 200 = -50, so it spans
        // -50 to 150.
        double x0 = r.x - f.x * w;
        double y0 = r.y - f.y * h;
        if (const auto x = number_of(params, "x")) {
            double page_x = 0.0;
            if (const auto loc = doc.find(ids.front())) {
                const auto* spread = doc.spread(loc->spread);
                // The x value is measured from the left edge of a page: the one under the middle
                // of the box, on the spread of the first target. If no page is found there, the
                // spread's own origin serves.
                if (const auto page = spread->page_at_x(b.center().x)) page_x = spread->pages[*page].x;
            }
            x0 += page_x + *x - r.x;
        }
        // Unlike x, the y value gets no page offset. It is the wanted position of the reference
        // point, so the box shifts by the difference from the present one.
        if (const auto y = number_of(params, "y")) y0 += *y - r.y;
        // Turns the wanted box back into outline edges by keeping the stroke margins constant.
        // With g from 10 to 110, b from 8 to 112 and a width of 204 held at the left, the outline
        // goes from 10 to 210: the factor is 2, not 204 / 104.
        const double gx0 = x0 + (g.x0 - b.x0);
        const double gy0 = y0 + (g.y0 - b.y0);
        // When the margins use up the requested size, the outline still keeps 0.01, so its right
        // edge cannot pass its left one.
        const double gx1 = std::max(x0 + w - (b.x1 - g.x1), gx0 + 0.01);
        const double gy1 = std::max(y0 + h - (b.y1 - g.y1), gy0 + 0.01);
        // The lower bound on the divisor keeps the factor finite for outlines without extent, such
        // as a straight vertical line.
        const double sx = (gx1 - gx0) / std::max(g.width(), 1e-9);
        const double sy = (gy1 - gy0) / std::max(g.height(), 1e-9);
        // Sends g onto the new outline box: g.x0 lands on gx0 and g.x1 on gx1, and likewise for y.
        // The one map serves the whole set, so the targets keep their relative arrangement.
        const Affine t = Affine::from_coeffs(sx, 0, 0, sy, gx0 - g.x0 * sx, gy0 - g.y0 * sy);
        for (const ItemId id : ids) {
            Item* item = doc.item_mut(id);
            if (!item) continue;
            if (auto done = reshape_item(*item, t, kCommand); !done) return std::unexpected(done.error());
        }
        return Value();
    });
}

Result transform_values(Session& session, const std::vector<ItemId>& ids, const Value& params) {
    PanelValues values{number_of(params, "rotation"), number_of(params, "shear"), number_of(params, "scaleX"),
                       number_of(params, "scaleY")};
    // The tangent grows without bound towards 90 degrees; at 85 it is about 11.4.
    if (values.shear) values.shear = std::clamp(*values.shear, -85.0, 85.0);
    // Compared by absolute value, so negative percentages, which mirror, are accepted. A scale
    // near zero would leave a transform that cannot be inverted.
    if ((values.scale_x && std::fabs(*values.scale_x) < 0.01) ||
        (values.scale_y && std::fabs(*values.scale_y) < 0.01)) {
        return std::unexpected(bad("transform.set", "scale too small"));
    }
    // Without `ref`, rotation, shear and scale work about the centre (4), whereas the geometry
    // half of `transform_set` defaults to the first corner (0).
    return transform_values_edit(session, ids, count_of(params, "ref").value_or(4), values);
}

// --- Step and Repeat ----------------------------------------------------------------

std::expected<double, EngineError> step_repeat_delta(const Value& params, std::string_view key) {
    const Value* v = params.is_object() ? params.find(key) : nullptr;
    // The default applies to an absent key alone; a value that is present but not a finite number
    // is an error.
    if (!v) return 12.0;
    if (!v->is_number() || !std::isfinite(v->as_f64())) {
        return std::unexpected(bad("edit.stepAndRepeat", fmt::format("`{}` must be a finite number", key)));
    }
    return v->as_f64();
}

std::expected<std::uint64_t, EngineError> step_repeat_count(const Value& params, std::string_view key) {
    const Value* v = params.is_object() ? params.find(key) : nullptr;
    if (!v) return 1;
    // The value has to be stored as an unsigned integer. Other kinds, negative numbers among them,
    // are refused and not converted.
    if (v->kind() != base::json::Kind::U64) {
        return std::unexpected(bad("edit.stepAndRepeat", fmt::format("`{}` must be an integer", key)));
    }
    const std::uint64_t n = v->as_u64();
    if (n < 1 || n > kMostRepeats) {
        return std::unexpected(
            bad("edit.stepAndRepeat", fmt::format("`{}` must be between 1 and {}", key, kMostRepeats)));
    }
    return n;
}

std::expected<void, EngineError> check_repeat_offset(Point offset) {
    // Tests the finished product, not the step, because a modest step can still grow too large. A
    // dx of 2000000 passes up to copy 500, exactly at the limit, and fails at 501.
    const auto fits = [](double v) { return std::isfinite(v) && std::fabs(v) <= kMostRepeatOffset; };
    if (fits(offset.x) && fits(offset.y)) return {};
    // The limit is spelled again as an integer so that the message prints it without a decimal
    // point. It has to be kept equal to kMostRepeatOffset.
    return std::unexpected(bad("edit.stepAndRepeat", fmt::format("generated offsets must stay between -{} and {}",
                                                                 std::uint64_t{1000000000}, std::uint64_t{1000000000})));
}

std::expected<std::vector<Point>, EngineError> repeat_offsets(const Value& params) {
    const auto dx = step_repeat_delta(params, "dx");
    if (!dx) return std::unexpected(dx.error());
    const auto dy = step_repeat_delta(params, "dy");
    if (!dy) return std::unexpected(dy.error());
    const bool has_rows = params.is_object() && params.find("rows");
    const bool has_columns = params.is_object() && params.find("columns");
    std::vector<Point> offsets;
    // Both keys select the grid and neither selects the simple row of copies; one alone is
    // ambiguous. In grid mode `count` is not read.
    if (has_rows != has_columns) {
        return std::unexpected(bad("edit.stepAndRepeat", "`rows` and `columns` must be provided together"));
    }
    if (!has_rows) {
        const auto count = step_repeat_count(params, "count");
        if (!count) return std::unexpected(count.error());
        // Counts from 1 because offset zero is the original. Multiplying, rather than adding step
        // upon step, keeps rounding errors from piling up.
        for (std::uint64_t i = 1; i <= *count; ++i) {
            const Point offset{static_cast<double>(i) * *dx, static_cast<double>(i) * *dy};
            if (auto fits = check_repeat_offset(offset); !fits) return std::unexpected(fits.error());
            offsets.push_back(offset);
        }
        return offsets;
    }
    const auto rows = step_repeat_count(params, "rows");
    if (!rows) return std::unexpected(rows.error());
    const auto columns = step_repeat_count(params, "columns");
    if (!columns) return std::unexpected(columns.error());
    // Cannot overflow, since both factors have already been limited to kMostRepeats.
    if (*rows * *columns > kMostRepeats) {
        return std::unexpected(bad("edit.stepAndRepeat", fmt::format("`rows` × `columns` must not exceed {}", kMostRepeats)));
    }
    for (std::uint64_t r = 0; r < *rows; ++r) {
        for (std::uint64_t c = 0; c < *columns; ++c) {
            // The first cell is the original itself. Two rows of three columns thus give five
            // offsets, and a grid of one by one gives an empty list.
            if (r == 0 && c == 0) continue;
            const Point offset{static_cast<double>(c) * *dx, static_cast<double>(r) * *dy};
            if (auto fits = check_repeat_offset(offset); !fits) return std::unexpected(fits.error());
            offsets.push_back(offset);
        }
    }
    return offsets;
}

// The targets step and repeat copies: each once, found somewhere, and not
// inside another target (a selected group carries its selected members).
std::vector<std::pair<ItemId, velmora_doc::edit::ItemLoc>> repeat_targets(const Document& doc,
                                                                         const std::vector<ItemId>& ids) {
    std::vector<std::pair<ItemId, velmora_doc::edit::ItemLoc>> found;
    std::set<ItemId> seen;
    for (const ItemId id : ids) {
        // Keeps the first mention of a repeated id, so a target listed twice is copied once and
        // the given order is preserved.
        if (!seen.insert(id).second) continue;
        if (auto loc = doc.find(id)) found.emplace_back(id, std::move(*loc));
    }
    std::vector<std::pair<ItemId, velmora_doc::edit::ItemLoc>> kept;
    for (const auto& [id, loc] : found) {
        const bool inside_another = std::ranges::any_of(found, [&](const auto& other) {
            const auto& path = other.second.path;
            // A target is inside another when the other's path is a strictly shorter beginning of
            // its own on the same spread: [2] contains [2, 0]. Demanding strictly shorter keeps a
            // target from matching itself, and it has to be tested first because std::equal reads
            // as many elements of the second path as the first one has.
            return other.second.spread == loc.spread && path.size() < loc.path.size() &&
                   std::equal(path.begin(), path.end(), loc.path.begin());
        });
        if (!inside_another) kept.emplace_back(id, loc);
    }
    return kept;
}

}  // namespace

Result transform_move(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const Point by{number_of(params, "dx").value_or(0.0), number_of(params, "dy").value_or(0.0)};
    const bool copy = bool_param(params, "copy").value_or(false);
    std::optional<velmora_doc::edit::SpreadRef> to_spread;
    if (const Value* v = params.is_object() ? params.find("toSpread") : nullptr) {
        // A `toSpread` that does not read as a spread reference is ignored, and the items stay on
        // their spreads.
        if (auto ref = base::json::read<velmora_doc::edit::SpreadRef>(*v)) to_spread = *ref;
    }
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        std::vector<ItemId> moving = *ids;
        if (copy) {
            // A snapshot to copy from, so that the copies already inserted into doc cannot
            // influence the ones that follow.
            const Document source = doc;
            std::vector<CopyOrder> orders;
            for (const ItemId id : *ids) {
                const auto loc = source.find(id);
                // Copies are made at offset zero, on top of their originals; the loop shared with
                // plain moves then shifts them. Ids that are not found are left out here, while a
                // plain move reports them as errors.
                if (loc) orders.push_back({id, to_spread.value_or(loc->spread), {0.0, 0.0}});
            }
            auto made = duplicate_each(doc, source, orders);
            if (!made) return std::unexpected(made.error());
            moving = std::move(*made);
            // The copies become the selection. `transform_again` depends on this: after an entry
            // with `copy` it continues with whatever is selected.
            sel = Selection{};
            sel.items = moving;
        } else if (to_spread) {
            for (const ItemId id : moving) {
                const auto loc = doc.find(id);
                // Changes the spread of top-level items alone. Members nested in another item, and
                // items already on the wanted spread, stay in place and are merely shifted below.
                if (!loc || loc->path.size() != 1 || loc->spread == *to_spread) continue;
                auto removed = remove_item_keep_story(doc, id);
                if (!removed) return std::unexpected(removed.error());
                // The removed item is copied back in under the same id, which is why the loop
                // below can look it up again by that id.
                auto inserted = doc.insert_item(*to_spread, Item(**removed), std::nullopt);
                if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
            }
        }
        for (const ItemId id : moving) {
            Item* item = doc.item_mut(id);
            if (!item) return std::unexpected(no_item_error(id));
            if (item->locked) continue;
            if (auto moved = translate_item(*item, by); !moved) return std::unexpected(moved.error());
        }
        if (!copy) {
            // Runs as a separate pass, once the whole set has been shifted. Copies are not dropped
            // into containers.
            for (const ItemId id : moving) flex::drop_in_container(doc, id);
        }
        return Value(Object{{"ids", ids_json(moving)}, {"moved", Value(std::uint64_t{moving.size()})}});
    });
}

Result transform_resize(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "transform.resize";
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const auto from = rect_param(params, "from");
    if (!from) return std::unexpected(bad(kCommand, "missing from"));
    const auto to = rect_param(params, "to");
    if (!to) return std::unexpected(bad(kCommand, "missing to"));
    const bool content = bool_param(params, "content").value_or(false);
    const bool distribute = bool_param(params, "distribute").value_or(false);
    const auto& [fx0, fy0, fx1, fy1] = *from;
    const auto& [tx0, ty0, tx1, ty1] = *to;
    // The source rectangle's sides are divisors below, so a side close to zero is refused.
    if (std::fabs(fx1 - fx0) < 1e-9 || std::fabs(fy1 - fy0) < 1e-9) {
        return std::unexpected(bad(kCommand, "degenerate source rect"));
    }
    const auto at_least = [](double factor) {
        // Dragging an edge onto its opposite would give a factor of zero and a transform without
        // inverse. The factor is held at 0.001 and keeps its sign, so a mirrored resize stays
        // mirrored.
        return std::fabs(factor) < 0.001 ? std::copysign(0.001, factor) : factor;
    };
    const double sx = at_least((tx1 - tx0) / (fx1 - fx0));
    const double sy = at_least((ty1 - ty0) / (fy1 - fy0));
    // Carries `from` onto `to`. With x from 10 to 110 going to 50 to 250, sx is 2 and the
    // translation 50 - 2 * 10 = 30, so 10 lands on 50 and 110 on 250.
    const Affine m = Affine::from_coeffs(sx, 0, 0, sy, tx0 - sx * fx0, ty0 - sy * fy0);
    const bool scale_strokes = session.prefs.scale_strokes;
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (const ItemId id : *ids) {
            Item* item = doc.item_mut(id);
            if (!item) return std::unexpected(no_item_error(id));
            if (item->locked) continue;
            // Spreads the items without changing their size: just the centre follows the map.
            // Under a factor of 2 and a translation of 30, a centre at 60 goes to 150 and the item
            // moves by 90. This mode wins when `content` is set as well.
            if (distribute) {
                const Point c = item->bounds().center();
                const Point image = m.apply(c);
                if (auto moved = translate_item(*item, {image.x - c.x, image.y - c.y}); !moved) {
                    return std::unexpected(moved.error());
                }
            } else if (content) {
                if (!scale_item(*item, m, scale_strokes, std::sqrt(std::fabs(sx * sy)))) {
                    return std::unexpected(singular_transform(kCommand));
                }
            } else {
                if (auto done = reshape_item(*item, m, kCommand); !done) return std::unexpected(done.error());
                auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item->content);
                // The frame has just been reshaped, so a graphic with a fitting is fitted again to
                // the new outline. This must come after `reshape_item`, and when fitting yields
                // nothing the old placement stays.
                if (graphic && !item->flex) {
                    const Rect frame = item->path.bounds().value_or(Rect{});
                    if (auto fitted = graphic->fitted(frame, graphic->auto_fit)) graphic->xf = *fitted;
                }
            }
        }
        return Value(Object{{"resized", Value(std::uint64_t{ids->size()})}});
    });
}

Result transform_rotate(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const double alpha = -number_of(params, "angle").value_or(0.0) * kDegToRad;
    const double c = std::cos(alpha);
    const double s = std::sin(alpha);
    return apply_about_center(session, *ids, Affine::from_coeffs(c, s, -s, c, 0, 0));
}

Result transform_shear(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const double angle = std::clamp(number_of(params, "angle").value_or(0.0), -85.0, 85.0);
    // Shifts points sideways in proportion to their height from the centre: at 45 degrees the
    // tangent is 1, so a point 10 units off moves by 10.
    return apply_about_center(session, *ids, Affine::from_coeffs(1, 0, std::tan(angle * kDegToRad), 1, 0, 0));
}

Result transform_flip(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    // Whatever is not exactly "vertical", a missing axis included, mirrors left to right.
    const bool vertical = str_param(params, "axis") == std::optional<std::string_view>("vertical");
    return apply_about_center(session, *ids, vertical ? Affine::scale(1, -1) : Affine::scale(-1, 1));
}

Result transform_scale(Session& session, const Value& params) {
    const double sx = number_of(params, "sx").value_or(1.0);
    // A lone `sx` scales evenly. These are plain factors with 1 for no change, unlike the
    // percentages of `transform_set`.
    const double sy = number_of(params, "sy").value_or(sx);
    if (std::fabs(sx) < 1e-4 || std::fabs(sy) < 1e-4) return std::unexpected(bad("transform.scale", "scale too small"));
    const bool scale_strokes = session.prefs.scale_strokes;
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return session.edit([&](Document& doc, Selection&) -> Result {
        const Point c = union_bounds(doc, *ids).value_or(Rect{}).center();
        // Scaling that keeps c in place: with c.x 100 and sx 1.5 the translation is -50, and 100 *
        // 1.5 - 50 is 100 again.
        const Affine m = Affine::from_coeffs(sx, 0, 0, sy, c.x - sx * c.x, c.y - sy * c.y);
        for (const ItemId id : *ids) {
            Item* item = doc.item_mut(id);
            if (!item) continue;
            if (!scale_item(*item, m, scale_strokes, std::sqrt(std::fabs(sx * sy)))) {
                return std::unexpected(singular_transform("transform.scale"));
            }
        }
        return Value();
    });
}

Result clear_transformations(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (const ItemId id : *ids) {
            Item* item = doc.item_mut(id);
            if (!item || item->is_group()) continue;
            const Point c = item->bounds().center();
            const Point p = item->path.bounds().value_or(Rect{}).center();
            // Replaces the transform by a bare translation that holds the centre. If the bounds
            // are centred on (300, 200) and the untransformed path on (50, 50), the translation is
            // (250, 150). Both centres must be read before the transform is overwritten.
            if (auto set = set_transform(*item, Affine::translate({c.x - p.x, c.y - p.y})); !set) {
                return std::unexpected(set.error());
            }
        }
        return Value();
    });
}

Result transform_set(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const auto has = [&](std::string_view key) { return params.is_object() && params.find(key) != nullptr; };
    const bool values = has("rotation") || has("shear") || has("scaleX") || has("scaleY");
    const bool geometry = has("x") || has("y") || has("width") || has("height");
    if (values) {
        // Values go first, as an edit of their own, so the geometry step measures the boxes after
        // rotation and scaling. An error here ends the command before the geometry is touched.
        Result done = transform_values(session, *ids, params);
        if (!done || !geometry) return done;
    }
    return transform_geometry_edit(session, *ids, params, count_of(params, "ref").value_or(0));
}

Result transform_info(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    if (ids->empty()) return std::unexpected(bad("transform.info", "nothing selected"));
    const bool totals = session.prefs.transformations_are_totals;
    // The read-out describes the first target alone, even when several are selected, and uses the
    // same measurement as `transform_values_edit`, so what is shown is what can be set.
    const auto measured = measured_xf(*state->doc, ids->front(), totals);
    if (!measured) return std::unexpected(bad("transform.info", "no such object"));
    Value result = values_json(measured->second);
    const Item* item = state->doc->item(ids->front());
    if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item->content)) {
        // With totals on, the content's values include the frame's transform; otherwise they are
        // relative to the frame.
        const Affine placed = totals ? measured->second * graphic->xf : graphic->xf;
        result.if_object()->insert_or_assign("content", values_json(placed));
    }
    return result;
}

// Replays journal entries by calling their handlers directly: no
// availability check, no undo entry, no recording. When a replayed handler
// fails, the command fails and the dispatcher puts back the document and
// selection as they were before it, the edits of the entries replayed before
// included: a failed Transform Again leaves nothing behind.
Result transform_again(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "transform.again";
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    // A copy, so the replay walks a fixed list whatever the called handlers do to the session's
    // journal.
    const TransformJournal kept = session.transform_journal;
    if (kept.entries.empty()) return std::unexpected(bad(kCommand, "no transform to repeat"));
    // By default just the latest entry is replayed; `sequence` starts from the oldest. With four
    // entries that means starting at index 3 or at 0, and reporting 1 or 4 as repeated.
    const std::size_t first = true_param(params, "sequence") ? 0 : kept.entries.size() - 1;
    std::vector<std::vector<ItemId>> groups;
    if (true_param(params, "individually")) {
        // One group per item makes the handlers run once per item, so a rotation turns each about
        // its own centre instead of the common one.
        for (const ItemId id : *ids) groups.push_back({id});
    } else {
        groups.push_back(*ids);
    }
    const Registry registry = session.registry();
    auto replay = [&]() -> std::expected<void, EngineError> {
        for (std::size_t i = first; i < kept.entries.size(); ++i) {
            const auto& [name, entry_params] = kept.entries[i];
            const CommandSpec* spec = cmd::find_in(registry, name);
            if (!spec || !spec->run) return std::unexpected(bad(kCommand, "unknown transform"));
            for (const auto& group_ids : groups) {
                // The ids stored in the entry are replaced by the present targets; the other
                // recorded parameters are used as they were.
                Result done = spec->run(session, with_param(entry_params, "ids", ids_json(group_ids)));
                if (!done) return std::unexpected(done.error());
            }
            if (true_param(entry_params, "copy")) {
                const DocState* state = session.active_doc();
                if (!state) return std::unexpected(EngineError::no_document());
                // After a copying entry, the following ones continue with the selection that its
                // handler left, taken as a single group.
                groups = {state->selection.items};
            }
        }
        return {};
    };
    const auto replayed = replay();
    // Put back before the result is checked, so the journal is the same after success and failure
    // and the command can be repeated again.
    session.transform_journal = kept;
    if (!replayed) return std::unexpected(replayed.error());
    return Value(Object{{"repeated", Value(std::uint64_t{kept.entries.size() - first})}});
}

Result step_and_repeat(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "edit.stepAndRepeat";
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const auto offsets = repeat_offsets(params);
    if (!offsets) return std::unexpected(offsets.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto kept = repeat_targets(*state->doc, *ids);
    if (kept.empty()) return std::unexpected(bad(kCommand, "nothing to repeat"));
    // Collects the ids of the targets together with those of their nested contents, because
    // copying a group creates its members too.
    std::set<ItemId> items;
    for (const auto& [id, loc] : kept) {
        state->doc->item(id)->walk([&](const Item& each) { items.insert(each.id); });
    }
    // 300 collected items and 4 offsets would make 1200 and are refused, although 4 copies alone
    // is a small number. The check comes before the edit, so a refusal changes nothing.
    if (items.size() * offsets->size() > kMostRepeats) {
        return std::unexpected(bad(
            kCommand, fmt::format("a single command may create at most {} items, including group contents", kMostRepeats)));
    }
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        // Later copies are made from the state before the edit, not from a document that already
        // holds earlier copies.
        const Document source = doc;
        std::vector<CopyOrder> orders;
        orders.reserve(offsets->size() * kept.size());
        // Finishes one offset for the whole set of targets before starting the next, so the orders
        // run copy by copy rather than item by item.
        for (const Point offset : *offsets) {
            for (const auto& [id, loc] : kept) orders.push_back({id, loc.spread, offset});
        }
        auto made = duplicate_each(doc, source, orders);
        if (!made) return std::unexpected(made.error());
        const std::vector<ItemId>& copies = *made;
        sel = Selection{};
        // Originals and copies end up selected together, originals first, while the reply lists
        // the new ids alone.
        for (const auto& [id, loc] : kept) sel.items.push_back(id);
        sel.items.insert(sel.items.end(), copies.begin(), copies.end());
        return Value(Object{{"created", Value(std::uint64_t{copies.size()})}, {"ids", ids_json(copies)}});
    });
}

}  // namespace velmora_engine::cmd::object
