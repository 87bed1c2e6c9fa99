/*
 * Builds the starting swatch list and turns a swatch name plus tint into a colour. The list
 * overload of resolve() only supplies a lookup; the other one follows tint swatches from name to
 * name, multiplying their tints, until it meets a swatch that holds a colour or has none.
 * apply_tint() then applies the product once, at the end, which is also where it is clamped.
 */
#include "color/swatch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/numeric.hpp"

namespace velmora_color::swatch {

namespace {

// How many tint swatches a resolution passes through at most.
constexpr int kMaxTintLinks = 8;

Swatch special(std::string name, SwatchValue::Variant value) {
    return Swatch{std::move(name), SwatchValue{std::move(value)}, true, true, false};
}

// The name is derived from the components, so process(0.15f, 1, 1, 0) is called "C=15 M=100 Y=100
// K=0".
Swatch process(float c, float m, float y, float k) {
    return Swatch{cmyk_name(c, m, y, k),
                  SwatchValue{SwatchValue::Color{Color::cmyk(c, m, y, k), ColorType::Process}}, false, false, false};
}

}  // namespace

std::string cmyk_name(float c, float m, float y, float k) {
    auto percent = [](float v) { return base::saturating_round<std::int32_t>(v * 100.0f); };
    return fmt::format("C={} M={} Y={} K={}", percent(c), percent(m), percent(y), percent(k));
}

std::vector<Swatch> default_swatches() {
    return {
        special("[None]", SwatchValue::None{}),
        special("[Registration]", SwatchValue::Registration{}),
        special("[Paper]", SwatchValue::Paper{Color::rgb(1, 1, 1)}),
        special("[Black]", SwatchValue::Color{Color::cmyk(0, 0, 0, 1), ColorType::Process}),
        process(1, 0, 0, 0),
        process(0, 1, 0, 0),
        process(0, 0, 1, 0),
        process(0, 1, 1, 0),
        process(1, 0, 1, 0),
        process(1, 1, 0, 0),
        process(0.15f, 1, 1, 0),
        process(0.75f, 0.05f, 1, 0),
        process(1, 0.9f, 0.1f, 0),
    };
}

Color apply_tint(const Color& color, float tint) {
    // Raised to 0 first, then lowered to 1: NaN stays NaN through std::clamp, so
    // spell out the order.
    float t = tint;
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    // At full tint the colour is returned untouched, since 1 - (1 - r) in floats need not give
    // back exactly r.
    if (std::abs(t - 1) < std::numeric_limits<float>::epsilon()) return color;
    if (const auto* v = color.if_rgb()) {
        // Moves each component toward 1: 0.2 at tint 0.5 becomes 1 - 0.5 * 0.8 = 0.6.
        return Color::rgb(1 - t * (1 - v->r), 1 - t * (1 - v->g), 1 - t * (1 - v->b));
    }
    if (const auto* v = color.if_cmyk()) return Color::cmyk(v->c * t, v->m * t, v->y * t, v->k * t);
    return Color::gray(color.if_gray()->k * t);
}

std::optional<Color> resolve(const std::vector<Swatch>& swatches, std::string_view name, float tint) {
    return resolve(
        [&](std::string_view wanted) -> const Swatch* {
            // Names match exactly, brackets included, and the first of several equal names wins.
            const auto it =
                std::find_if(swatches.begin(), swatches.end(), [&](const Swatch& s) { return s.name == wanted; });
            return it == swatches.end() ? nullptr : &*it;
        },
        name, tint);
}

std::optional<Color> resolve(const std::function<const Swatch*(std::string_view)>& find, std::string_view name,
                             float tint) {
    std::string_view wanted = name;
    float product = tint;
    // Nine lookups at most: eight tint swatches and the swatch they end on. The bound also ends a
    // chain that refers back to itself.
    for (int looked_up = 0; looked_up <= kMaxTintLinks; ++looked_up) {
        const Swatch* it = find(wanted);
        if (it == nullptr) return std::nullopt;
        const auto& value = it->value.value;
        if (std::holds_alternative<SwatchValue::None>(value)) return std::nullopt;
        // Paper ignores the tint collected so far.
        if (const auto* p = std::get_if<SwatchValue::Paper>(&value)) return p->color;
        if (std::holds_alternative<SwatchValue::Registration>(value)) {
            return apply_tint(Color::cmyk(1, 1, 1, 1), product);
        }
        if (const auto* c = std::get_if<SwatchValue::Color>(&value)) return apply_tint(c->color, product);
        if (const auto* g = std::get_if<SwatchValue::Gradient>(&value)) {
            if (g->gradient.stops.empty()) return std::nullopt;
            // A gradient stands in with its first stop in list order; that stop's opacity is
            // dropped.
            return apply_tint(g->gradient.stops.front().color, product);
        }
        // Tint is the one alternative left here. A new alternative in the variant needs its own
        // branch above, or std::get throws.
        const auto& t = std::get<SwatchValue::Tint>(value);
        // Asking for 0.5 of a 0.4 tint of "[Black]" gives 0.2, hence K 0.2.
        product *= t.tint;
        // This is a view into the swatch's own string, so what `find` returned must stay alive
        // through the next lookup.
        wanted = t.base;
    }
    // The ninth swatch looked up was again a tint swatch.
    return std::nullopt;
}

}  // namespace velmora_color::swatch
