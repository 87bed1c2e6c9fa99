// Four lengths, one per side of a rectangle, in one of the two side orders the
// document uses. Cell insets, paragraph shading and border offsets and flexible
// layout padding are held top, left, bottom, right (`Tlbr`); the page insets of
// data-merge tiling are held top, right, bottom, left (`Trbl`). The two are
// distinct types so that handing one where the other belongs does not compile;
// convert with `to_tlbr` / `to_trbl`.
//
// JSON: an array of exactly four numbers in the type's own order ("an array of
// length 4" in errors). Equality compares numerically (-0 equals 0, a NaN
// equals nothing).
#pragma once

#include <array>

#include "base/json/record_form.hpp"

namespace velmora_geom {

// Top, left, bottom, right.
struct Tlbr {
    std::array<double, 4> values{};

    [[nodiscard]] static constexpr Tlbr of(double top, double left, double bottom, double right) {
        return Tlbr{{top, left, bottom, right}};
    }
    [[nodiscard]] constexpr double top() const { return values[0]; }
    [[nodiscard]] constexpr double left() const { return values[1]; }
    [[nodiscard]] constexpr double bottom() const { return values[2]; }
    [[nodiscard]] constexpr double right() const { return values[3]; }

    friend constexpr bool operator==(const Tlbr&, const Tlbr&) = default;
};

// Top, right, bottom, left.
struct Trbl {
    std::array<double, 4> values{};

    [[nodiscard]] static constexpr Trbl of(double top, double right, double bottom, double left) {
        return Trbl{{top, right, bottom, left}};
    }
    [[nodiscard]] constexpr double top() const { return values[0]; }
    [[nodiscard]] constexpr double right() const { return values[1]; }
    [[nodiscard]] constexpr double bottom() const { return values[2]; }
    [[nodiscard]] constexpr double left() const { return values[3]; }

    friend constexpr bool operator==(const Trbl&, const Trbl&) = default;
};

[[nodiscard]] constexpr Tlbr to_tlbr(const Trbl& s) { return Tlbr::of(s.top(), s.left(), s.bottom(), s.right()); }
[[nodiscard]] constexpr Trbl to_trbl(const Tlbr& s) { return Trbl::of(s.top(), s.right(), s.bottom(), s.left()); }

constexpr auto json_form(base::json::Tag<Tlbr>) { return base::json::newtype(&Tlbr::values); }
constexpr auto json_form(base::json::Tag<Trbl>) { return base::json::newtype(&Trbl::values); }

}  // namespace velmora_geom
