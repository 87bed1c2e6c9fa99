// Split geometry: dividing a rectangle into two parts and a divider by a
// split's size rule, and turning a divider movement back into a rule of the
// same kind. Lengths are interface points in 32-bit floats.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

namespace tovel_ui::layout::geometry {

// A rectangle by its minimum and maximum corners.
struct Rect {
    float min_x = 0;
    float min_y = 0;
    float max_x = 0;
    float max_y = 0;
    [[nodiscard]] float width() const { return max_x - min_x; }
    [[nodiscard]] float height() const { return max_y - min_y; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Horizontal: the parts lie side by side (the width is divided); Vertical:
// one above the other.
enum class SplitAxis : std::uint8_t { Horizontal, Vertical };

// The first part's share of the available length.
struct Ratio {
    float value = 0;
    friend bool operator==(const Ratio&, const Ratio&) = default;
};
// The first part's length in points.
struct FixedFirst {
    float value = 0;
    friend bool operator==(const FixedFirst&, const FixedFirst&) = default;
};
// The second part's length in points; the first takes the rest.
struct FixedSecond {
    float value = 0;
    friend bool operator==(const FixedSecond&, const FixedSecond&) = default;
};

// How a split shares the length along its axis.
struct SplitSize : std::variant<Ratio, FixedFirst, FixedSecond> {
    using variant::variant;
    SplitSize() : variant(Ratio{0.5F}) {}

    [[nodiscard]] float value() const {
        return std::visit([](const auto& kind) { return kind.value; }, static_cast<const variant&>(*this));
    }
    // The same kind with another value.
    [[nodiscard]] SplitSize with_value(float v) const;
};

// One split laid out: the three rectangles tile the input along the axis in
// the order first, divider, second, each over the full extent across it.
struct SplitZavedu {
    Rect first_rect;
    Rect divider_rect;
    Rect second_rect;
    float first_length = 0;      // along the axis, after clamping
    float available_length = 0;  // the length along the axis minus the divider

    // The rule of the kind of `size` that moves this layout's divider by
    // `delta`; nothing when it cannot move (no available length, a value that
    // is not finite, a negative `min`).
    [[nodiscard]] std::optional<SplitSize> resized(const SplitSize& size, float delta, float min) const;
};

// Divides `rect` along `axis` by `size` with a divider `gap` thick, each part
// getting at least `min` when the space allows and an equal share when it
// does not; nothing for a rectangle, gap, size or minimum that cannot be laid out.
[[nodiscard]] std::optional<SplitZavedu> split_rect(const Rect& rect, SplitAxis axis, const SplitSize& size, float gap,
                                                    float min);

}  // namespace tovel_ui::layout::geometry
