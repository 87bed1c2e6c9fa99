// Float-to-integer conversions without undefined behaviour.
//
// A plain cast of NaN or of a value outside the target's range is undefined in
// C++. These helpers give the one defined answer the system uses everywhere:
// NaN becomes 0 and values beyond the range saturate at the nearest bound.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace base {

// Truncates toward zero, saturating; NaN gives 0.
template <std::integral T, std::floating_point F>
constexpr T saturating_cast(F value) {
    if (std::isnan(value)) return 0;
    // The bounds as floats: the lower one is exact (a power of two or zero); the
    // upper one, max + 1, is a power of two and exact too.
    constexpr F lower = static_cast<F>(std::numeric_limits<T>::min());
    constexpr F upper = static_cast<F>(std::numeric_limits<T>::max() / 2 + 1) * F(2);
    if (value <= lower) return std::numeric_limits<T>::min();
    if (value >= upper) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Rounds half away from zero, saturating; NaN gives 0.
template <std::integral T, std::floating_point F>
constexpr T saturating_round(F value) {
    if (std::isnan(value)) return 0;
    return saturating_cast<T>(std::round(value));
}

}  // namespace base
