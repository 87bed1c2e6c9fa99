// "object.gradient": gives the fill or stroke of items a gradient, or edits
// the one they have. A gradient is never edited in place: the command works
// out the gradient an item should have and points its paint at a swatch that
// holds exactly that, making a hidden unnamed gradient swatch when none does.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "color/swatch.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/reach.hpp"

namespace velmora_engine::cmd::style {

using base::json::Object;
using base::json::Value;
using velmora_color::gradient::Gradient;
using velmora_color::gradient::GradientKind;
using velmora_color::gradient::GradientStop;
using velmora_color::swatch::Swatch;
using velmora_color::swatch::SwatchValue;

namespace {

// Works out a gradient for each targeted item and makes the item's fill or stroke name a swatch
// holding it. The parameters are first parsed into a GradientRequest; then, inside one session
// edit, each item starts from its present gradient or a default, takes the requested changes, and
// gets a swatch through gradient_swatch_for. Direction is kept on the item's paint and not in the
// swatch, so items with different angles can share one swatch. Swatches are tied to paints by name
// alone, which is why a new one needs a name that is still free.
constexpr std::string_view kGradientCommand = "object.gradient";

// A stop's percentage key: a number clamped to 0..100 and taken as a
// fraction; the default when absent or not a number.
float gradient_percent(const Value& stop, std::string_view key, double fallback) {
    const Value* given = stop.find(key);
    // A key of the wrong type is not an error; it counts as absent.
    const double percent = given && given->is_number() ? given->as_f64() : fallback;
    // A NaN never reaches a document: it takes the default.
    const double clamped = std::isnan(percent) ? fallback : std::clamp(percent, 0.0, 100.0);
    // For example 250 is clamped to 100 and gives 1.0, -5 gives 0.0, and 50 gives 0.5. The
    // fallback is in percent as well, so it passes through the same division.
    return static_cast<float>(clamped / 100.0);
}

std::expected<std::vector<GradientStop>, EngineError> gradient_stops_param(const base::json::Array& given) {
    // Checked before the reserve below, so the allocation is bounded by the limit and not by the
    // input.
    if (given.size() > velmora_engine::reach::kMostGradientStops) {
        return std::unexpected(bad(kGradientCommand, fmt::format("too many stops ({}, at most {})", given.size(),
                                                                 velmora_engine::reach::kMostGradientStops)));
    }
    std::vector<GradientStop> stops;
    stops.reserve(given.size());
    for (const Value& element : given) {
        const Value* color_value = element.is_object() ? element.find("color") : nullptr;
        // An element that is not an object, or has no `color`, yields an empty error text. That
        // empty text is the sign for the general message below, while a message from read_color is
        // passed on as it is.
        const auto color = color_value ? read_color(*color_value) : std::unexpected(std::string());
        if (!color) {
            return std::unexpected(bad(kGradientCommand, color.error().empty() ? "a stop needs a color" : color.error()));
        }
        GradientStop stop;
        // Stops without a `location` all land at 0. The list keeps its input order here;
        // apply_gradient sorts it later.
        stop.offset = gradient_percent(element, "location", 0);
        stop.color = *color;
        stop.opacity = gradient_percent(element, "opacity", 100);
        // The midpoint is held away from both ends in a second clamp, after the percentage one: 5
        // becomes 0.05 and then 0.13, and 100 becomes 0.87.
        stop.midpoint = std::clamp(gradient_percent(element, "midpoint", 50), 0.13f, 0.87f);
        stops.push_back(stop);
    }
    // An empty `stops` array therefore fails, whereas leaving the key out keeps the stops the item
    // already has.
    if (stops.size() < 2) return std::unexpected(bad(kGradientCommand, "a gradient needs at least two stops"));
    return stops;
}

// White to black, linear: what an item without a gradient starts from.
Gradient default_gradient() {
    Gradient gradient;
    gradient.kind = GradientKind::Linear;
    gradient.stops = {GradientStop{0.0f, velmora_color::Color::rgb(1, 1, 1), 1.0f, 0.5f},
                      GradientStop{1.0f, velmora_color::Color::rgb(0, 0, 0), 1.0f, 0.5f}};
    return gradient;
}

// Returns null for a swatch of another kind. The pointer reaches into the swatch itself, so it
// must not be used after the swatch list has grown.
const Gradient* gradient_of(const Swatch& swatch) {
    const auto* value = std::get_if<SwatchValue::Gradient>(&swatch.value.value);
    return value ? &value->gradient : nullptr;
}

// What the command was asked, read before the document is touched.
struct GradientRequest {
    // In this struct an empty optional means "leave as the item has it", which is different from a
    // default value.
    std::optional<GradientKind> kind;
    std::optional<std::vector<GradientStop>> stops;
    bool reverse = false;
    std::optional<double> angle;
    bool stroke = false;
    // The two ends of a drag count only as a pair; apply_gradient ignores one without the other.
    std::optional<Point> from;
    std::optional<Point> to;
};

// Unknown words for `kind` and `target` are errors, while a `stops` that is not an array or an
// `angle` that is not a finite number is read as absent.
std::expected<GradientRequest, EngineError> gradient_request(const Value& params) {
    GradientRequest request;
    if (const auto kind = str_param(params, "kind")) {
        if (*kind == "linear") {
            request.kind = GradientKind::Linear;
        } else if (*kind == "radial") {
            request.kind = GradientKind::Radial;
        } else {
            return std::unexpected(bad(kGradientCommand, fmt::format("unknown kind {}", *kind)));
        }
    }
    if (const Value* stops = params.find("stops"); stops && stops->is_array()) {
        auto read = gradient_stops_param(stops->as_array());
        if (!read) return std::unexpected(read.error());
        request.stops = std::move(*read);
    }
    request.reverse = true_param(params, "reverse");
    if (const Value* angle = params.find("angle"); angle && angle->is_number() && std::isfinite(angle->as_f64())) {
        request.angle = angle->as_f64();
    }
    if (const auto target = str_param(params, "target")) {
        if (*target == "stroke") {
            request.stroke = true;
        } else if (*target != "fill") {
            return std::unexpected(bad(kGradientCommand, fmt::format("unknown target {}", *target)));
        }
    }
    request.from = point_param(params, "from");
    request.to = point_param(params, "to");
    return request;
}

// The swatch an item's paint should name for `result`, appending a new
// hidden unnamed gradient swatch when none holds it.
std::string gradient_swatch_for(Document& doc, const std::string& current, const Swatch* start,
                                const Gradient& result) {
    // Tested before the search, so an item whose gradient does not change keeps its own swatch
    // even when an earlier one holds an equal gradient. `start` is either null or known to hold a
    // gradient, which makes the dereference valid.
    if (start && *gradient_of(*start) == result) return current;
    // The search also finds swatches appended for earlier items of the same command: three items
    // with plain fills and the same request end up sharing one new swatch.
    for (const Swatch& swatch : *doc.swatches) {
        const Gradient* held = gradient_of(swatch);
        if (held && *held == result) return swatch.name;
    }
    const std::string name = velmora_doc::styles::Styles::unique_name(
        [&](std::string_view candidate) { return doc.swatch(candidate) != nullptr; }, "Gradient");
    // Growing the list can move its elements, so swatch pointers taken before this call, `start`
    // among them, must not be used afterwards. The name is returned as a string for that reason.
    doc.swatches.make_mut().push_back(Swatch{
        .name = name, .value = {SwatchValue::Gradient{result}}, .locked = false, .named = false, .hidden = true});
    return name;
}

// The drag's two spread points in the item's own space, or none when the
// item is not on a spread, its transform cannot be inverted or the points
// (mapped) lie on each other.
std::optional<std::array<double, 4>> gradient_drag_vector(const Document& doc, ItemId id, const Point& from,
                                                          const Point& to) {
    const auto loc = doc.find(id);
    const velmora_doc::item::Item* item = doc.item(id);
    if (!loc || !item) return std::nullopt;
    // The product maps the item's space to the spread, so its inverse takes the drag points the
    // other way. For an item shifted by (100, 50) with an identity parent, a drag from (100, 50)
    // to (200, 50) becomes {0, 0, 100, 0}.
    const auto inverse = (doc.parent_xf(*loc) * item->xf).inverse();
    if (!inverse) return std::nullopt;
    const velmora_geom::Point a = inverse->apply(velmora_geom::Point{from.x, from.y});
    const velmora_geom::Point b = inverse->apply(velmora_geom::Point{to.x, to.y});
    // Written as a negated "greater than" so that a NaN distance is refused too; a plain "less or
    // equal" would let it through.
    if (!(std::hypot(b.x - a.x, b.y - a.y) > 1e-6)) return std::nullopt;
    return std::array<double, 4>{a.x, a.y, b.x, b.y};
}

}  // namespace

// Reports the gradient in percentages, the same units the stops are given in.
Value gradient_json(std::string_view swatch, const Gradient& gradient) {
    base::json::Array stops;
    stops.reserve(gradient.stops.size());
    for (const GradientStop& stop : gradient.stops) {
        Object out;
        // Rounded to one decimal place, which also hides the noise of widening a float: 0.3333
        // gives 33.3. Opacity and midpoint are rounded to whole percents, so 0.456 gives 46.
        // Feeding the reply back in may thus describe a slightly different gradient.
        out.insert_or_assign("location", Value(std::round(static_cast<double>(stop.offset) * 1000.0) / 10.0));
        out.insert_or_assign("color", Value(stop.color.to_hex()));
        out.insert_or_assign("opacity", Value(std::round(static_cast<double>(stop.opacity) * 100.0)));
        out.insert_or_assign("midpoint", Value(std::round(static_cast<double>(stop.midpoint) * 100.0)));
        stops.emplace_back(std::move(out));
    }
    Object result;
    result.insert_or_assign("swatch", Value(std::string(swatch)));
    result.insert_or_assign("kind", Value(gradient.kind == GradientKind::Radial ? "radial" : "linear"));
    result.insert_or_assign("stops", Value(std::move(stops)));
    return Value(std::move(result));
}

// The request and the targets are both settled before the edit opens, so a bad parameter changes
// nothing.
Result apply_gradient(Session& session, const Value& params) {
    auto request = gradient_request(params);
    if (!request) return std::unexpected(request.error());
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());

    return session.edit([&](Document& doc, Selection&) -> Result {
        Value result;
        for (const ItemId id : *ids) {
            const velmora_doc::item::Item* item = doc.item(id);
            if (!item) continue;
            // Copied, since the name is still needed after the swatch list and the item may have
            // changed.
            const std::string current = request->stroke ? item->stroke->swatch : item->fill->swatch;
            const Swatch* found = doc.swatch(current);
            // A missing swatch and one without a gradient are handled alike: both leave `start`
            // null, and the item begins from the default gradient.
            const Swatch* start = found && gradient_of(*found) ? found : nullptr;
            // A copy, so the changes below never touch the swatch that other items may be using.
            Gradient gradient = start ? *gradient_of(*start) : default_gradient();
            if (request->kind) gradient.kind = *request->kind;
            if (request->stops) {
                gradient.stops = *request->stops;
                gradient.sort();
            }
            // Comes after the new stops are set and sorted, so a request with both `stops` and
            // `reverse` reverses the given stops and not the item's old ones.
            if (request->reverse) gradient.reverse();
            const std::string name = gradient_swatch_for(doc, current, start, gradient);

            std::optional<std::array<double, 4>> vector;
            // Worked out per item because each has its own transform. When no vector results, the
            // paint is still changed but keeps whatever vector it had, unless an angle clears it.
            if (request->from && request->to) vector = gradient_drag_vector(doc, id, *request->from, *request->to);
            velmora_doc::item::Item* changed = doc.item_mut(id);
            // Generic because fill and stroke are different types that share these fields.
            auto paint = [&](auto& target) {
                target.swatch = name;
                target.tint = 1.0f;
                if (request->angle) {
                    target.gradient_angle = *request->angle;
                    // An angle drops the stored vector, and this must come before the vector is
                    // set below: with both an angle and a usable drag, the paint ends up with
                    // both. A drag alone leaves the old angle in place.
                    target.gradient_vector.reset();
                }
                if (vector) target.gradient_vector = *vector;
            };
            if (request->stroke) {
                paint(changed->stroke.make_mut());
            } else {
                paint(changed->fill.make_mut());
            }
            // Only the first item found is described, even when later ones got other gradients. If
            // no target exists in the document the result stays null.
            if (result.is_null()) result = gradient_json(name, gradient);
        }
        return result;
    });
}

}  // namespace velmora_engine::cmd::style
