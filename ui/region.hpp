// Rectangles of the window, and the region the interface lays its bars,
// panels and central area into.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora_ui {

// A rectangle in window points.
struct WindowRect {
    float min_x = 0;
    float min_y = 0;
    float max_x = 0;
    float max_y = 0;
    [[nodiscard]] float width() const { return max_x - min_x; }
    [[nodiscard]] float height() const { return max_y - min_y; }
    [[nodiscard]] bool contains(float x, float y) const { return x >= min_x && x < max_x && y >= min_y && y < max_y; }
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// What is left of the window for the interface: each bar or panel takes a
// strip from one of its edges (never more than there is), and the central
// area gets the rest. In a right-to-left interface the chrome is mirrored:
// the side a reader starts from (`take_start`) is the right edge.
struct UiRegion {
    WindowRect available;
    bool mirrored = false;

    WindowRect take_start(float width) { return mirrored ? take_right(width) : take_left(width); }
    WindowRect take_end(float width) { return mirrored ? take_left(width) : take_right(width); }

    WindowRect take_top(float height) {
        const float cut = std::min(available.max_y, available.min_y + std::max(height, 0.0F));
        const WindowRect strip{available.min_x, available.min_y, available.max_x, cut};
        available.min_y = cut;
        return strip;
    }
    WindowRect take_bottom(float height) {
        const float cut = std::max(available.min_y, available.max_y - std::max(height, 0.0F));
        const WindowRect strip{available.min_x, cut, available.max_x, available.max_y};
        available.max_y = cut;
        return strip;
    }
    WindowRect take_left(float width) {
        const float cut = std::min(available.max_x, available.min_x + std::max(width, 0.0F));
        const WindowRect strip{available.min_x, available.min_y, cut, available.max_y};
        available.min_x = cut;
        return strip;
    }
    WindowRect take_right(float width) {
        const float cut = std::max(available.min_x, available.max_x - std::max(width, 0.0F));
        const WindowRect strip{cut, available.min_y, available.max_x, available.max_y};
        available.max_x = cut;
        return strip;
    }
};

// A rectangle split side by side at `fraction` of its width, with a divider
// of `divider` points between the halves: left, divider, right. Nothing when
// the rectangle is not finite or too narrow for the divider.
struct SideBySide {
    WindowRect left;
    WindowRect divider;
    WindowRect right;
};

[[nodiscard]] inline std::optional<SideBySide> split_side_by_side(const WindowRect& r, float fraction, float divider) {
    for (float v : {r.min_x, r.min_y, r.max_x, r.max_y, fraction, divider})
        if (!std::isfinite(v)) return std::nullopt;
    const float room = r.width() - divider;
    if (room <= 0 || r.height() <= 0) return std::nullopt;
    const float split = r.min_x + room * std::clamp(fraction, 0.0F, 1.0F);
    return SideBySide{{r.min_x, r.min_y, split, r.max_y},
                      {split, r.min_y, split + divider, r.max_y},
                      {split + divider, r.min_y, r.max_x, r.max_y}};
}

}  // namespace velmora_ui
