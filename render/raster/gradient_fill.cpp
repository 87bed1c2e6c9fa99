/*
 * Draws a gradient in two stages: its stops are first sampled into a ramp of premultiplied
 * colours, then each pixel's offset along the gradient picks one entry of that ramp. ramp_source
 * decides which paints qualify and ramp_of builds the ramp from what it returns. fill_gradient
 * takes only the geometry from the paint and the colours and padding from the ramp, so the ramp
 * passed in has to come from a paint of equal stops and extend. With SSE2 it works on four pixels
 * at a time and leaves the rest of a row to a scalar loop; both index the ramp by the same rules.
 */
#include "render/raster/gradient_fill.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora_render::raster {

namespace {

float unit_of(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Equal centres and no start radius make the offset simply distance over end radius. The negated
// test also admits a NaN start radius, and a finite start centre implies a finite end centre
// because the two are equal.
bool is_concentric(const RadialGradient& g) {
    return g.start_center == g.end_center && !(g.start_radius > 0.0) && g.end_radius > 0.0 &&
           std::isfinite(g.end_radius) && g.start_center.is_finite();
}

// The step of offset t, or −1 beyond the ends of a gradient that does not pad.
inline int step_of(double t, bool pad) {
    // The negated comparison catches NaN along with negative offsets; NaN takes step 0 whether
    // padding or not, as it does in look_up4.
    if (!(t >= 0.0)) return pad || std::isnan(t) ? 0 : -1;
    if (t > 1.0) return pad ? kRampSteps - 1 : -1;
    // An offset of exactly 1 would give index 1024, one past the ramp, so it is held to 1023.
    return std::min(static_cast<int>(t * kRampSteps), kRampSteps - 1);
}

// Looks up four offsets, given as steps (kRampSteps per unit offset), in
// the ramp.
#if defined(__SSE2__)
inline void look_up4(__m128 steps, const GradientRamp& ramp, std::uint32_t* out) {
    const __m128 top = _mm_set1_ps(float(kRampSteps));
    // Beyond the ends: clamped when padding, else marked by −1.
    const __m128 below = _mm_cmplt_ps(steps, _mm_setzero_ps());
    const __m128 above = _mm_cmpgt_ps(steps, top);
    // Clamping comes before the conversion to integers, so every index is within the ramp even for
    // huge offsets. The maximum returns its second operand for NaN, which makes NaN step 0.
    __m128 clamped = _mm_min_ps(_mm_max_ps(steps, _mm_setzero_ps()), _mm_set1_ps(float(kRampSteps - 1)));
    alignas(16) std::int32_t k[4];
    alignas(16) std::int32_t outside[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(k), _mm_cvttps_epi32(clamped));
    // The comparisons give all-ones lanes, which read as −1 in the integers tested below.
    _mm_store_si128(reinterpret_cast<__m128i*>(outside), _mm_castps_si128(_mm_or_ps(below, above)));
    for (int i = 0; i < 4; ++i) {
        out[i] = !ramp.pad && outside[i] != 0 ? 0u : ramp.colours[static_cast<std::size_t>(k[i])];
    }
}
#endif

}  // namespace

// The returned source points at the stops inside the paint, so it must not outlive the paint.
std::optional<RampSource> ramp_source(const Paint& paint) {
    RampSource source;
    if (const LinearGradient* g = std::get_if<LinearGradient>(&paint)) {
        const velmora_geom::Point v = g->end - g->start;
        const double vv = velmora_geom::dot(v, v);
        // Coincident end points leave no direction to measure along; the negated test rejects a
        // NaN length too.
        if (!(vv > 0.0) || !std::isfinite(vv)) return std::nullopt;
        source = {&g->stops, g->extend};
    } else if (const RadialGradient* g = std::get_if<RadialGradient>(&paint); g != nullptr && is_concentric(*g)) {
        source = {&g->stops, g->extend};
    }
    // The pointer is still null here for paints that matched neither branch.
    if (source.stops == nullptr || source.stops->empty()) return std::nullopt;
    return source;
}

std::shared_ptr<const GradientRamp> ramp_of(const Paint& paint) {
    const std::optional<RampSource> source = ramp_source(paint);
    if (!source) return nullptr;
    const Extend extend = source->extend;
    // Stops in offset order (equal offsets keep their order), within 0..1.
    std::vector<GradientStop> stops = *source->stops;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
    for (GradientStop& s : stops) s.offset = unit_of(s.offset);
    auto ramp = std::make_shared<GradientRamp>();
    ramp->pad = extend == Extend::Pad;
    std::size_t next = 0;  // the first stop beyond the step's offset
    for (int k = 0; k < kRampSteps; ++k) {
        // Each step is sampled at its middle: step 512 stands for offset 512.5 / 1024, about
        // 0.5005. As t only grows, next never has to move back.
        const float t = (float(k) + 0.5f) / float(kRampSteps);
        while (next < stops.size() && !(t < stops[next].offset)) ++next;
        Rgba c;
        if (!ramp->pad && (t < stops.front().offset || t > stops.back().offset)) {
            ramp->colours[k] = 0;  // without padding, nothing beyond the end stops
            continue;
        }
        if (next == 0) {
            c = stops.front().color;
        } else if (next == stops.size()) {
            c = stops.back().color;
        } else {
            const GradientStop& l = stops[next - 1];
            const GradientStop& r = stops[next];
            // The loop above leaves l.offset <= t < r.offset, so the divisor is above zero even
            // where stops share an offset; such stops give a hard edge. With stops at 0.25 and
            // 0.75, t = 0.5 gives f = 0.5.
            const float f = (t - l.offset) / (r.offset - l.offset);
            c = {l.color.r + (r.color.r - l.color.r) * f, l.color.g + (r.color.g - l.color.g) * f,
                 l.color.b + (r.color.b - l.color.b) * f, l.color.a + (r.color.a - l.color.a) * f};
        }
        const float a = unit_of(c.a);
        // Colour is multiplied by the clamped alpha before rounding, so no channel exceeds the
        // alpha byte: alpha 0.5 with red 1 gives 128 for both.
        const auto level = [a](float v) { return static_cast<std::uint32_t>(unit_of(v) * a * 255.0f + 0.5f); };
        ramp->colours[k] = static_cast<std::uint32_t>(a * 255.0f + 0.5f) << 24 | level(c.r) << 16 | level(c.g) << 8 |
                           level(c.b);
    }
    return ramp;
}

bool fill_gradient(const Paint& paint, const GradientRamp& ramp, const velmora_geom::Affine& to_paint, int x0, int y0,
                   int width, int height, std::uint32_t* pixels) {
    const auto& m = to_paint.c;
    const bool pad = ramp.pad;
    const auto colour = [&ramp, pad](double t) -> std::uint32_t {
        const int k = step_of(t, pad);
        return k < 0 ? 0u : ramp.colours[static_cast<std::size_t>(k)];
    };
    if (const LinearGradient* g = std::get_if<LinearGradient>(&paint)) {
        // t(d) = grad · d + constant.
        const velmora_geom::Point v = g->end - g->start;
        const double vv = velmora_geom::dot(v, v);
        if (!(vv > 0.0) || !std::isfinite(vv)) return false;
        // The offset's change per device pixel in x, and below in y. For a gradient from (0, 0) to
        // (200, 0) under the identity, gx is 200 / 40000 = 0.005, so the pixel centre at 100.5 has
        // offset 0.5025 and takes step 514.
        const double gx = (m[0] * v.x + m[1] * v.y) / vv;
        const double gy = (m[2] * v.x + m[3] * v.y) / vv;
        const double constant = velmora_geom::dot(velmora_geom::Point{m[4], m[5]} - g->start, v) / vv;
        if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(constant)) return false;
        for (int j = 0; j < height; ++j) {
            const double row = gy * (y0 + j + 0.5) + constant;
            std::uint32_t* out = pixels + std::size_t(j) * width;
            int i = 0;
#if defined(__SSE2__)
            // In steps, from each pixel's own position: the same in every band.
            const __m128 step_x = _mm_set1_ps(float(gx * kRampSteps));
            const __m128 step_row = _mm_set1_ps(float(row * kRampSteps));
            for (; i + 4 <= width; i += 4) {
                const double x = x0 + i + 0.5;
                const __m128 xs = _mm_setr_ps(float(x), float(x + 1), float(x + 2), float(x + 3));
                look_up4(_mm_add_ps(_mm_mul_ps(xs, step_x), step_row), ramp, out + i);
            }
#endif
            // Finishes the last zero to three pixels of the row, or the whole row without SSE2.
            for (; i < width; ++i) out[i] = colour(gx * (x0 + i + 0.5) + row);
        }
        return true;
    }
    const RadialGradient* g = std::get_if<RadialGradient>(&paint);
    if (g == nullptr || !is_concentric(*g) || !to_paint.is_finite()) return false;
    const double scale = 1.0 / g->end_radius;
    for (int j = 0; j < height; ++j) {
        const double y = y0 + j + 0.5;
        // The part of the position relative to the centre that is constant along a row; only the x
        // terms are added per pixel.
        const double rx = m[2] * y + m[4] - g->start_center.x;
        const double ry = m[3] * y + m[5] - g->start_center.y;
        std::uint32_t* out = pixels + std::size_t(j) * width;
        int i = 0;
#if defined(__SSE2__)
        const __m128 m0 = _mm_set1_ps(float(m[0]));
        const __m128 m1 = _mm_set1_ps(float(m[1]));
        const __m128 base_x = _mm_set1_ps(float(rx));
        const __m128 base_y = _mm_set1_ps(float(ry));
        const __m128 steps = _mm_set1_ps(float(scale * kRampSteps));
        for (; i + 4 <= width; i += 4) {
            const double x = x0 + i + 0.5;
            const __m128 xs = _mm_setr_ps(float(x), float(x + 1), float(x + 2), float(x + 3));
            const __m128 px = _mm_add_ps(_mm_mul_ps(m0, xs), base_x);
            const __m128 py = _mm_add_ps(_mm_mul_ps(m1, xs), base_y);
            // Distance from the centre in paint space; times steps it becomes a ramp position, so
            // half the end radius lands on step 512.
            const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py)));
            look_up4(_mm_mul_ps(d, steps), ramp, out + i);
        }
#endif
        for (; i < width; ++i) {
            const double x = x0 + i + 0.5;
            const double px = m[0] * x + rx;
            const double py = m[1] * x + ry;
            out[i] = colour(std::sqrt(px * px + py * py) * scale);
        }
    }
    return true;
}

}  // namespace velmora_render::raster
