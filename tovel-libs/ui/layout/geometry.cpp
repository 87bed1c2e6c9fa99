/*
 * Converts between a split's size rule and actual lengths, in both directions. split_rect turns
 * the rule into a first length, clamps it and cuts the rectangle into touching parts. It also
 * stores the clamped first length and the available length, which resized later needs to turn a
 * divider movement back into a rule, so resized only makes sense on a layout that split_rect
 * filled in. Both work in double and apply the same minimum clamp.
 */
#include "tovel-libs/ui/layout/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace tovel_ui::layout::geometry {

SplitSize SplitSize::with_value(float v) const {
    // The lambda takes the held alternative by value, so changing its number keeps the kind and
    // leaves this object untouched.
    return std::visit([v](auto kind) -> SplitSize {
        kind.value = v;
        return kind;
    }, static_cast<const variant&>(*this));
}

std::optional<SplitZavedu> split_rect(const Rect& rect, SplitAxis axis, const SplitSize& size, float gap, float min) {
    const bool corners_finite = std::isfinite(rect.min_x) && std::isfinite(rect.min_y) && std::isfinite(rect.max_x) &&
                                std::isfinite(rect.max_y);
    if (!corners_finite || rect.max_x < rect.min_x || rect.max_y < rect.min_y) return std::nullopt;
    // Finite corners can still be too far apart for a float, which makes the width or height
    // infinite.
    if (!std::isfinite(rect.width()) || !std::isfinite(rect.height())) return std::nullopt;
    if (!std::isfinite(gap) || gap < 0 || !std::isfinite(size.value()) || !std::isfinite(min) || min < 0) {
        return std::nullopt;
    }

    const bool horizontal = axis == SplitAxis::Horizontal;
    const float length = horizontal ? rect.width() : rect.height();
    // A gap longer than the rectangle shrinks to fit, leaving both parts with zero length.
    const float g = std::min(gap, length);
    const float available = length - g;

    const double a = available;
    const double wanted = std::visit(
        [a](const auto& kind) -> double {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, Ratio>) return static_cast<double>(kind.value) * a;
            else if constexpr (std::is_same_v<K, FixedFirst>) return kind.value;
            else return a - static_cast<double>(kind.value);
        },
        static_cast<const SplitSize::variant&>(size));
    // Capping the minimum at half keeps lo no greater than hi, as std::clamp requires. With 100
    // available and a minimum of 80, both bounds become 50 and the parts are equal.
    const double lo = std::min(static_cast<double>(min), a / 2);
    const double hi = a - lo;
    const auto first = static_cast<float>(std::clamp(wanted, lo, hi));

    SplitZavedu out;
    out.first_length = first;
    out.available_length = available;
    if (horizontal) {
        // Float addition can round past the far edge, so each cut is held to it. Neighbours share
        // the same cut value and therefore leave no seam.
        const float x1 = std::min(rect.min_x + first, rect.max_x);
        const float x2 = std::min(x1 + g, rect.max_x);
        out.first_rect = {rect.min_x, rect.min_y, x1, rect.max_y};
        out.divider_rect = {x1, rect.min_y, x2, rect.max_y};
        out.second_rect = {x2, rect.min_y, rect.max_x, rect.max_y};
    } else {
        const float y1 = std::min(rect.min_y + first, rect.max_y);
        const float y2 = std::min(y1 + g, rect.max_y);
        out.first_rect = {rect.min_x, rect.min_y, rect.max_x, y1};
        out.divider_rect = {rect.min_x, y1, rect.max_x, y2};
        out.second_rect = {rect.min_x, y2, rect.max_x, rect.max_y};
    }
    return out;
}

std::optional<SplitSize> SplitZavedu::resized(const SplitSize& size, float delta, float min) const {
    if (!std::isfinite(size.value()) || !std::isfinite(delta) || !std::isfinite(min) || min < 0) return std::nullopt;
    // Also keeps the Ratio case below from dividing by zero.
    if (!(available_length > 0)) return std::nullopt;
    const double a = available_length;
    const double lo = std::min(static_cast<double>(min), a / 2);
    const double hi = a - lo;
    // Starts from the clamped length, not the rule's own value. A FixedFirst of 500 laid out at
    // 240 moves to 230 on a delta of -10 at once, instead of first using up the excess.
    const double n = std::clamp(static_cast<double>(first_length) + delta, lo, hi);
    return std::visit(
        [a, n](const auto& kind) -> SplitSize {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, Ratio>) return Ratio{static_cast<float>(n / a)};
            else if constexpr (std::is_same_v<K, FixedFirst>) return FixedFirst{static_cast<float>(n)};
            else return FixedSecond{static_cast<float>(a - n)};
        },
        static_cast<const SplitSize::variant&>(size));
}

}  // namespace tovel_ui::layout::geometry
