// Fixed-formula colour conversions used wherever no ICC profile is involved:
// sRGB, CIE XYZ and CIELAB (all relative to the D50 white), and the CIEDE2000
// colour difference. Pure functions on 32-bit floats.
#pragma once

#include <array>

namespace velmora_color::cms::lab {

// L (0..100), a, b: CIE 1976 L*a*b* relative to the D50 white.
using Lab = std::array<float, 3>;
// CIE XYZ with the D50 white at (0.96422, 1.0, 0.82521).
using Xyz = std::array<float, 3>;
// Non-linear sRGB components, nominally 0..1.
using Rgb = std::array<float, 3>;

inline constexpr float kWhiteX = 0.96422f;
inline constexpr float kWhiteY = 1.0f;
inline constexpr float kWhiteZ = 0.82521f;
inline constexpr float kEpsilon = 0.008856452f;  // 216/24389
inline constexpr float kKappa = 903.2963f;       // 24389/27

// The CIELAB companding function f(t).
float lab_f(float t);

// sRGB curve: decoding to linear light and encoding back.
float srgb_decode(float v);
float srgb_encode(float v);

// Inputs are not clamped.
Lab srgb_to_lab(const Rgb& rgb);
// Components clamped into 0..1, snapped to exactly 0 and 1 near the ends.
Rgb lab_to_srgb(const Lab& lab);
Rgb xyz_to_srgb(const Xyz& xyz);
// The first step of xyz_to_srgb: linear-light sRGB, neither clamped nor
// encoded (so not finite where the conversion is not).
Rgb xyz_to_linear_srgb(const Xyz& xyz);
// The inverse of the CIELAB formula with the D50 white.
Xyz lab_to_xyz(const Lab& lab);

// CIEDE2000 with kL = kC = kH = 1, evaluated in 64-bit floats.
float delta_e2000(const Lab& lab1, const Lab& lab2);

}  // namespace velmora_color::cms::lab
