/*
 * Turns document colours and fills into what the rasteriser paints with. set_fill_paint looks a
 * swatch up through DocView, then sets a linear gradient, a radial gradient or a flat colour on
 * the context; gradient stops and flat colours both pass through color_of, which applies the
 * separation and rich black views. screen_color brings plain RGB into the separation view by way
 * of a cached RGB to CMYK table. That table is shared between threads behind a mutex and rebuilt
 * when the active colour settings change.
 */
#include "render/paint.hpp"

#include <cmath>
#include <mutex>
#include <numbers>

#include "color/cms/cms.hpp"
#include "color/gradient.hpp"
#include "color/swatch.hpp"
#include "doc/item/fill.hpp"
#include "render/display_state.hpp"

namespace velmora_render {

namespace {

using velmora_color::Color;
using velmora_geom::Point;
using velmora_geom::Rect;

// NaN needs its own test, since std::clamp would hand it back unchanged.
float clamp_unit(float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); }

// The 8-bit level of a channel, halves away from zero.
float level_of(float x) { return std::round(clamp_unit(x) * 255.0f); }
// Snaps a channel to a value that 8 bits can hold: 0.5 * 255 = 127.5 rounds to 128, giving 128 /
// 255, about 0.502.
float quantised(float x) { return level_of(x) / 255.0f; }

// settings records what table was built for; both are read and replaced only under mutex.
struct TableCache {
    std::mutex mutex;
    std::optional<velmora_color::cms::ColorSettings> settings;
    std::shared_ptr<const CmykTable> table;
};

TableCache& table_cache() {
    static TableCache cache;
    return cache;
}

}  // namespace

// The separation view is tested first, so rich black has no effect while it is on. A colour
// already in CMYK keeps its own ink values there; others are converted. Ink is shown as its
// complement, so full ink gives 0 and no ink gives 1.
raster::Rgba color_of(const Color& color, float alpha) {
    const float a = level_of(alpha) / 255.0f;
    if (SEPARATION.on) {
        std::array<float, 4> k{};
        if (const Color::Cmyk* c = color.if_cmyk())
            k = {c->c, c->m, c->y, c->k};
        else
            k = color.to_cmyk_managed(velmora_color::cms::Intent::RelativeColorimetric);
        if (SEPARATION.plate == 4)
            return {quantised(1.0f - clamp_unit(k[0])), quantised(1.0f - clamp_unit(k[1])),
                    quantised(1.0f - clamp_unit(k[2])), a};
        // A plate number beyond 3 reads the last channel, which keeps the index inside the array.
        const float v = quantised(1.0f - clamp_unit(k[std::min<std::uint8_t>(SEPARATION.plate, 3)]));
        return {v, v, v, a};
    }
    // The small tolerances let a black that has picked up rounding errors still match.
    if (const Color::Cmyk* c = color.if_cmyk();
        RICH_BLACK && c != nullptr && c->c <= 0.001f && c->m <= 0.001f && c->y <= 0.001f && c->k >= 0.999f) {
        return {0.0f, 0.0f, 0.0f, a};
    }
    const std::array<float, 3> rgb = color.to_rgb();
    return {quantised(rgb[0]), quantised(rgb[1]), quantised(rgb[2]), a};
}

raster::Rgba screen_color(std::array<std::uint8_t, 3> rgb, std::uint8_t alpha) {
    if (!SEPARATION.on) return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, alpha / 255.0f};
    const std::array<float, 4> k = cmyk_in(*cmyk_table(), {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f});
    return color_of(Color::cmyk(k[0], k[1], k[2], k[3]), alpha / 255.0f);
}

// The lock is held while the table is built, so threads arriving together wait for one build
// instead of each making their own. Callers share ownership, so a table in use survives its
// replacement in the cache.
std::shared_ptr<const CmykTable> cmyk_table() {
    const velmora_color::cms::ColorSettings settings = velmora_color::cms::active_settings();
    TableCache& cache = table_cache();
    std::lock_guard lock(cache.mutex);
    if (cache.table && cache.settings == settings) return cache.table;
    const std::shared_ptr<const velmora_color::cms::Cms> engine = velmora_color::cms::active();
    auto table = std::make_shared<CmykTable>();
    table->entries.resize(CmykTable::kEntries);
    for (std::size_t i = 0; i < CmykTable::kEntries; ++i) {
        // The index counts in base 17 with blue fastest, 289 being 17 * 17. Entry 300 is red 300 /
        // 289 = 1, green 17 % 17 = 0 and blue 300 % 17 = 11, so the colour (1/16, 0, 11/16).
        // cmyk_in relies on this same order.
        const velmora_color::cms::Rgb3 rgb{float(i / 289) / 16.0f, float((i / 17) % 17) / 16.0f, float(i % 17) / 16.0f};
        table->entries[i] = engine->srgb_to_cmyk_in(
            engine->cmyk_space(), rgb, velmora_color::cms::Intent::RelativeColorimetric, engine->settings().bpc);
    }
    cache.settings = settings;
    cache.table = std::move(table);
    return cache.table;
}

// Interpolates between the eight grid points around the colour, each weighted by its closeness
// along the three axes; the weights add up to 1.
std::array<float, 4> cmyk_in(const CmykTable& table, std::array<float, 3> rgb) {
    std::array<std::size_t, 3> index{};
    std::array<float, 3> frac{};
    for (std::size_t c = 0; c < 3; ++c) {
        const float x = clamp_unit(rgb[c]) * 16.0f;
        // Capped at 15 so that a cell always has an upper neighbour: an input of 1.0 becomes index
        // 15 with fraction 1, not index 16.
        index[c] = std::min<std::size_t>(static_cast<std::size_t>(std::floor(x)), 15);
        frac[c] = x - float(index[c]);
    }
    std::array<float, 4> out{};
    for (std::size_t corner = 0; corner < 8; ++corner) {
        const std::size_t dr = corner >> 2 & 1;
        const std::size_t dg = corner >> 1 & 1;
        const std::size_t db = corner & 1;
        const std::size_t at = (index[0] + dr) * 289 + (index[1] + dg) * 17 + (index[2] + db);
        if (at >= table.entries.size()) continue;
        const float weight =
            (dr ? frac[0] : 1.0f - frac[0]) * (dg ? frac[1] : 1.0f - frac[1]) * (db ? frac[2] : 1.0f - frac[2]);
        if (weight == 0.0f) continue;
        for (std::size_t k = 0; k < 4; ++k) out[k] += weight * table.entries[at][k];
    }
    return out;
}

PaintSpec paint_of(const velmora_doc::item::Fill& fill) {
    return {fill.swatch, fill.tint, fill.gradient_angle, fill.gradient_vector};
}

// Returns false, with the context's paint left as it was, when the gradient has no stops or the
// swatch resolves to no colour. The tint is used for flat colours only; gradient stops carry their
// own opacity.
bool set_fill_paint(raster::RenderContext& ctx, const DocView& doc, const PaintSpec& spec, const Rect& box) {
    namespace sw = velmora_color::swatch;
    const sw::Swatch* swatch = doc.swatch(spec.swatch);
    if (swatch != nullptr) {
        if (const auto* g = std::get_if<sw::SwatchValue::Gradient>(&swatch->value.value)) {
            std::vector<raster::GradientStop> stops;
            for (const velmora_color::gradient::ExpandedStop& s : g->gradient.display_stops()) {
                stops.push_back({s.offset, color_of(s.color, s.opacity)});
            }
            if (stops.empty()) return false;
            const double w = box.width();
            const double h = box.height();
            const Point c = box.center();
            if (g->gradient.kind != velmora_color::gradient::GradientKind::Radial) {
                raster::LinearGradient linear;
                if (spec.gradient_vector) {
                    const auto& v = *spec.gradient_vector;
                    linear.start = {v[0], v[1]};
                    linear.end = {v[2], v[3]};
                } else {
                    const double a = spec.gradient_angle.value_or(0.0) * std::numbers::pi / 180.0;
                    // Half the box's extent along the gradient's direction, so that the end stops
                    // fall at the box's edges or corners. A 100 by 50 box gives 50 at 0 degrees,
                    // 25 at 90 and about 53 at 45.
                    double o = (std::abs(std::cos(a)) * w + std::abs(std::sin(a)) * h) / 2.0;
                    // A line has no extent across itself: width 0 and height 50 at 0 degrees give
                    // 0, and the longer side then supplies 25. The 0.001 covers a box that is a
                    // single point.
                    if (o <= 1e-9) o = std::max({w, h, 0.001}) / 2.0;
                    // The sine is negated so that positive angles turn towards smaller y.
                    const Point u{std::cos(a), -std::sin(a)};
                    linear.start = c - u * o;
                    linear.end = c + u * o;
                }
                linear.stops = std::move(stops);
                ctx.set_paint(std::move(linear));
                return true;
            }
            const double s0 = w > 1e-9 && h > 1e-9 ? h / w : 1.0;
            Point centre = c;
            double rx = 0.0;
            double ry = 0.0;
            if (spec.gradient_vector) {
                const auto& v = *spec.gradient_vector;
                centre = {v[0], v[1]};
                // Finds the ellipse with the box's proportions that passes through the vector's
                // end. In a 100 by 50 box s0 is 0.5, so an end 25 straight below the centre gives
                // rx = 25 / 0.5 = 50 and ry = 25.
                rx = std::sqrt((v[2] - v[0]) * (v[2] - v[0]) + ((v[3] - v[1]) / s0) * ((v[3] - v[1]) / s0));
                ry = s0 * rx;
            } else if (w > 1e-9 && h > 1e-9) {
                rx = w / 2.0;
                ry = h / 2.0;
            } else {
                rx = ry = std::max({w, h, 0.001}) / 2.0;
            }
            // Keeps the division below away from zero when the vector's two points coincide.
            rx = std::max(rx, 0.001);
            const double s = ry / rx;
            ctx.set_paint(raster::RadialGradient{centre, 0.0, centre, rx, std::move(stops)});
            // The gradient is set as a circle of radius rx and squeezed vertically about its
            // centre. With s = 0.5 and centre.y = 25, y = 25 stays put and y = 75 moves to 37.5 +
            // 12.5 = 50.
            ctx.set_paint_transform(velmora_geom::Affine::from_coeffs(1.0, 0.0, 0.0, s, 0.0, centre.y * (1.0 - s)));
            return true;
        }
    }
    const std::optional<Color> color = doc.resolve(spec.swatch, spec.tint);
    if (!color) return false;
    ctx.set_paint(color_of(*color, 1.0f));
    return true;
}

void DocView::index_swatches() {
    if (swatches == nullptr) {
        swatch_index.reset();
        return;
    }
    auto index = std::make_shared<std::unordered_map<std::string_view, const velmora_color::swatch::Swatch*>>();
    index->reserve(swatches->size());
    // The keys and pointers refer into the swatch list itself, so the index has to be rebuilt
    // after that list changes. try_emplace ignores later duplicates, which matches the first-match
    // scan in swatch.
    for (const velmora_color::swatch::Swatch& s : *swatches) index->try_emplace(s.name, &s);
    swatch_index = std::move(index);
}

const velmora_color::swatch::Swatch* DocView::swatch(std::string_view name) const {
    if (swatches == nullptr) return nullptr;
    if (swatch_index) {
        const auto found = swatch_index->find(name);
        return found == swatch_index->end() ? nullptr : found->second;
    }
    for (const velmora_color::swatch::Swatch& s : *swatches) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

std::optional<velmora_color::Color> DocView::resolve(std::string_view name, float tint) const {
    if (swatches == nullptr) return std::nullopt;
    return velmora_color::swatch::resolve([this](std::string_view wanted) { return swatch(wanted); }, name, tint);
}

velmora_doc::item::StrokeType DocView::stroke_kind(const velmora_doc::item::StrokeType& type) const {
    using velmora_doc::item::StrokeType;
    const StrokeType::Style* style = type.get_if<StrokeType::Style>();
    if (style == nullptr) return type;
    if (stroke_styles != nullptr) {
        for (const velmora_doc::item::StrokeStyleDef& def : *stroke_styles) {
            if (def.name != style->name) continue;
            // The search ends here instead of following the second reference, so styles that name
            // each other cannot cause a loop.
            if (def.kind.is<StrokeType::Style>()) break;
            return def.kind;
        }
    }
    return StrokeType{};
}

}  // namespace velmora_render
