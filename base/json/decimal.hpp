// Decimal numbers to the nearest double without a division: the digits, as an
// integer of up to 19 decimal digits, times a 128-bit approximation of the
// power of five that goes with the power of ten, the power of two being an
// exponent adjustment (Eisel and Lemire's method). The product's leading 55
// bits give the double's mantissa with two bits to round on; where the
// truncated product cannot tell which way a number rounds, the caller reads
// it the slow way.
#pragma once

#include <bit>
#include <cstdint>

namespace base::json::detail {

// 5^q scaled into [2^127, 2^128): truncated for q >= 0, and for q < 0 the
// leading 128 bits of a quotient 2^b / 5^-q plus one (so never below the
// reciprocal's true bits).
struct PowerOfFive {
    std::uint64_t high;
    std::uint64_t low;
};
inline constexpr int kLeastDecimalPower = -342;
inline constexpr int kGreatestDecimalPower = 308;
extern const PowerOfFive kPowersOfFive[kGreatestDecimalPower - kLeastDecimalPower + 1];

// digits * 10^power rounded to the nearest double, ties to even, into `out`;
// false where this cannot decide, or where the result is zero from non-zero
// digits or too large to be finite (the slow reading gives those their sign,
// or their error).
[[gnu::always_inline]] inline bool nearest_double(std::uint64_t digits, int power, double& out) {
    __extension__ using Wide = unsigned __int128;
    if (digits == 0) {
        out = 0.0;
        return true;
    }
    if (power < kLeastDecimalPower || power > kGreatestDecimalPower) return false;
    const int zeros = std::countl_zero(digits);
    const std::uint64_t w = digits << zeros;
    const PowerOfFive& five = kPowersOfFive[power - kLeastDecimalPower];
    const Wide first = static_cast<Wide>(w) * five.high;
    auto high = static_cast<std::uint64_t>(first >> 64);
    auto low = static_cast<std::uint64_t>(first);
    // The bits below the 55 kept all ones: the low half of the power may carry into them.
    constexpr std::uint64_t kBelowKept = 0x1FF;
    if ((high & kBelowKept) == kBelowKept) {
        const auto carry = static_cast<std::uint64_t>((static_cast<Wide>(w) * five.low) >> 64);
        low += carry;
        if (low < carry) ++high;
    }
    // Still all ones below: only powers whose approximation is exact (5^q
    // below 2^128, or its reciprocal from 5^-q below 2^64) decide.
    if (low == ~std::uint64_t{0} && (power < -27 || power > 55)) return false;
    const int top = static_cast<int>(high >> 63);
    const int shift = top + 9;
    std::uint64_t mantissa = high >> shift;
    // floor(power * log2(10)), exact over the table's range, plus the bias.
    int exponent = ((217706 * power) >> 16) + 63 + top - zeros + 1023;
    if (exponent <= 0) {
        // Below the normal range: shifted down to the subnormals' scale, then rounded.
        if (1 - exponent >= 64) return false;
        mantissa >>= 1 - exponent;
        mantissa += mantissa & 1;
        mantissa >>= 1;
        if (mantissa == 0) return false;
        // A subnormal that rounded up to the least normal number carries its bit 52 into the exponent field.
        out = std::bit_cast<double>(mantissa);
        return true;
    }
    // A product that lies exactly halfway between two doubles (only possible for
    // these powers, with an exact product) rounds to the even one.
    if (low <= 1 && power >= -4 && power <= 23 && (mantissa & 3) == 1 && (mantissa << shift) == high) {
        mantissa &= ~std::uint64_t{1};
    }
    mantissa += mantissa & 1;
    mantissa >>= 1;
    if (mantissa >= (std::uint64_t{2} << 52)) {
        mantissa = std::uint64_t{1} << 52;
        ++exponent;
    }
    if (exponent >= 0x7FF) return false;
    mantissa &= ~(std::uint64_t{1} << 52);
    out = std::bit_cast<double>((static_cast<std::uint64_t>(exponent) << 52) | mantissa);
    return true;
}

}  // namespace base::json::detail
