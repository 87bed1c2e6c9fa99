/*
 * Turns the natural widths of a row of tabs into the widths to draw. The fit function tries the
 * mildest answer first: natural widths, then a lone tab cut to the strip, then all tabs squeezed,
 * and last some tabs hidden behind a button. Both squeezing cases go through squeeze, which cleans
 * its inputs again because it can also be called on its own.
 */
#include "tovel-libs/ui/tabs.hpp"

#include <algorithm>
#include <cmath>

namespace tovel_ui::tabs {
namespace {

constexpr float kTabsLimit = 1'000'000.0F;

// Infinity becomes 0 like NaN, not the limit; -5 becomes 0 and 2,000,000 becomes 1,000,000.
float tabs_sanitised(float v) { return std::isfinite(v) ? std::clamp(v, 0.0F, kTabsLimit) : 0.0F; }

float tabs_width_at(std::span<const float> widths, std::size_t index) {
    return index < widths.size() ? tabs_sanitised(widths[index]) : 0.0F;
}

}  // namespace

std::vector<std::pair<std::size_t, float>> squeeze(std::span<const float> widths, std::span<const std::size_t> indices,
                                                   float available, float min_width) {
    available = tabs_sanitised(available);
    min_width = tabs_sanitised(min_width);
    float hi = min_width;
    double sum = 0;
    for (std::size_t i : indices) {
        const float w = tabs_width_at(widths, i);
        hi = std::max(hi, w);
        sum += w;
    }
    float cap = hi;
    // Bisects for the largest common cap that still fits: widths 30 and 200 in 150 with a minimum
    // of 40 settle at 120, as 30 + 120 = 150. If even the minimums are too wide, lo never moves.
    if (sum > available) {
        float lo = min_width;
        for (int step = 0; step < 32; ++step) {
            const float mid = lo + (hi - lo) / 2;
            double capped = 0;
            for (std::size_t i : indices) capped += std::min(tabs_width_at(widths, i), mid);
            if (capped <= available) lo = mid;
            else hi = mid;
        }
        cap = lo;
    }
    std::vector<std::pair<std::size_t, float>> out;
    out.reserve(indices.size());
    float left = available;
    for (std::size_t i : indices) {
        // The remaining width cuts later tabs, down to 0, when the cap alone would overrun the
        // strip.
        const float w = std::min({tabs_width_at(widths, i), cap, left});
        out.emplace_back(i, w);
        left = std::max(0.0F, left - w);
    }
    return out;
}

Fit fit(std::span<const float> widths, std::size_t active, float available, float min_width, float button_width) {
    available = tabs_sanitised(available);
    min_width = tabs_sanitised(min_width);
    // Capping the button at the strip's width keeps space below from going under 0.
    button_width = std::min(tabs_sanitised(button_width), available);
    Fit out;
    const std::size_t n = widths.size();
    if (n == 0) return out;

    double natural = 0;
    double minimums = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float w = tabs_width_at(widths, i);
        natural += w;
        minimums += std::min(w, min_width);
    }
    if (natural <= available) {
        for (std::size_t i = 0; i < n; ++i) out.visible.emplace_back(i, tabs_width_at(widths, i));
        return out;
    }
    if (n == 1) {
        out.visible.emplace_back(0, available);
        return out;
    }
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    if (available >= minimums) {
        out.visible = squeeze(widths, all, available, min_width);
        return out;
    }

    const float space = available - button_width;
    const std::size_t kept_active = std::min(active, n - 1);
    std::vector<bool> stays(n, false);
    stays[kept_active] = true;
    // The active tab is counted first, so it stays even where its minimum exceeds space.
    double total = std::min(tabs_width_at(widths, kept_active), min_width);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == kept_active) continue;
        const float capped = std::min(tabs_width_at(widths, i), min_width);
        // A tab that does not fit is skipped without ending the search, so a narrower one after it
        // may still stay.
        if (total + capped <= space) {
            stays[i] = true;
            total += capped;
        }
    }
    std::vector<std::size_t> staying;
    for (std::size_t i = 0; i < n; ++i) {
        if (stays[i]) staying.push_back(i);
        else out.hidden.push_back(i);
    }
    out.visible = squeeze(widths, staying, space, min_width);
    out.button_width = out.hidden.empty() ? 0.0F : button_width;
    return out;
}

}  // namespace tovel_ui::tabs
