/*
 * Evaluates a gradient at a position and flattens it into plain stop lists. sample() does the
 * mixing; expanded_stops() and, on top of it, display_stops() call it for their extra stops, so a
 * change to its blend curve reaches both lists. sample() searches from the front and does not
 * sort, so stops must already be in ascending offset order.
 */
#include "color/gradient.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velmora_color::gradient {

namespace {

// The IEEE 754 total order of 32-bit floats as a signed integer key.
std::int32_t total_order_key(float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    // Negative floats sort backwards by their bits, so the lower 31 are flipped: -0 becomes -1,
    // just below +0 at 0.
    return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

}  // namespace

void Gradient::reverse() {
    const std::size_t n = stops.size();
    if (n == 0) return;
    std::vector<float> mirrored;
    mirrored.reserve(n - 1);
    // A midpoint belongs to the left stop of its segment, and reversal swaps the ends. Midpoints
    // 0.3, 0.6 and x therefore become 0.4, 0.7 and, for the new last stop, 0.5.
    for (std::size_t i = n - 1; i-- > 0;) mirrored.push_back(1 - stops[i].midpoint);
    std::reverse(stops.begin(), stops.end());
    for (std::size_t i = 0; i < n; ++i) {
        stops[i].offset = 1 - stops[i].offset;
        stops[i].midpoint = i < mirrored.size() ? mirrored[i] : 0.5f;
    }
}

void Gradient::sort() {
    std::stable_sort(stops.begin(), stops.end(), [](const GradientStop& a, const GradientStop& b) {
        return total_order_key(a.offset) < total_order_key(b.offset);
    });
}

Sample Gradient::sample(float t) const {
    if (stops.empty()) return {Color::rgb(0, 0, 0), 1.0f};
    if (stops.front().offset >= t) return {stops.front().color, stops.front().opacity};
    std::size_t right = 1;
    while (right < stops.size() && !(stops[right].offset >= t)) ++right;
    // Also reached by a NaN t, which fails each comparison above and so gets the last stop.
    if (right == stops.size()) return {stops.back().color, stops.back().opacity};

    const GradientStop& l = stops[right - 1];
    const GradientStop& r = stops[right];
    const float m = std::clamp(l.midpoint, 0.01f, 0.99f);
    const float u = (t - l.offset) / std::max(r.offset - l.offset, 1e-6f);
    // Two straight pieces that meet at one half on the midpoint: with m = 0.25, u = 0.125 gives
    // 0.25, u = 0.25 gives 0.5 and u = 0.625 gives 0.75.
    const float w = m > u ? u * 0.5f / m : (u - m) * 0.5f / (1 - m) + 0.5f;
    return {Color::lerp(l.color, r.color, w), l.opacity + (r.opacity - l.opacity) * w};
}

std::vector<ExpandedStop> Gradient::expanded_stops() const {
    std::vector<ExpandedStop> out;
    out.reserve(2 * stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const GradientStop& s = stops[i];
        out.push_back({s.offset, s.color, s.opacity});
        if (i + 1 < stops.size() && std::abs(s.midpoint - 0.5f) > 0.001f) {
            const float p = s.offset + s.midpoint * (stops[i + 1].offset - s.offset);
            const Sample at = sample(p);
            out.push_back({p, at.color, at.opacity});
        }
    }
    return out;
}

std::vector<ExpandedStop> Gradient::display_stops() const {
    const auto expanded = expanded_stops();
    std::vector<ExpandedStop> out;
    out.reserve(16 * expanded.size());
    for (std::size_t k = 0; k < expanded.size(); ++k) {
        out.push_back(expanded[k]);
        if (k + 1 == expanded.size()) break;
        const ExpandedStop& a = expanded[k];
        const ExpandedStop& b = expanded[k + 1];
        if (a.color.if_rgb() && b.color.if_rgb()) continue;
        if (!(b.offset - a.offset > 1e-4f)) continue;
        for (int j = 1; j <= 15; ++j) {
            // Sixteenths of the gap: between offsets 0 and 0.8 the stops fall at 0.05, 0.1 and so
            // on to 0.75.
            const float o = a.offset + static_cast<float>(j) * (b.offset - a.offset) * 0.0625f;
            const Sample at = sample(o);
            out.push_back({o, at.color, at.opacity});
        }
    }
    return out;
}

}  // namespace velmora_color::gradient
