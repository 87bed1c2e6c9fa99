/*
 * Converts colours between sRGB, XYZ and Lab with fixed formulas and measures the difference
 * between two Lab colours. srgb_to_lab decodes to linear light, applies a matrix and compands the
 * ratios to white; lab_to_srgb goes back by way of lab_to_xyz and xyz_to_srgb, which clamps,
 * encodes and snaps at the end. delta_e2000 stands apart from that path and widens its inputs to
 * double. No function keeps state, so they can be called in any order and from any thread.
 */
#include "color/cms/lab.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora_color::cms::lab {

// The cube root and the straight line meet at kEpsilon, where both give about 0.2069. The line
// yields 16/116 at t = 0, which makes L come out as 0 for black.
float lab_f(float t) {
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0f) / 116.0f;
}

// Negative input takes the linear branch, so pow never sees a negative base, which would give NaN.
// The same holds for srgb_encode, whose threshold is this one divided by 12.92.
float srgb_decode(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float srgb_encode(float v) {
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

Lab srgb_to_lab(const Rgb& rgb) {
    const float r = srgb_decode(rgb[0]);
    const float g = srgb_decode(rgb[1]);
    const float b = srgb_decode(rgb[2]);
    // Each matrix row adds up to the matching white component (0.96422, 1.0, 0.82521), so equal r,
    // g and b give a and b of 0 up to rounding, and white gives L 100.
    const float x = 0.4360747f * r + 0.3850649f * g + 0.1430804f * b;
    const float y = 0.2225045f * r + 0.7168786f * g + 0.0606169f * b;
    const float z = 0.0139322f * r + 0.0971045f * g + 0.7141733f * b;
    const float fx = lab_f(x / kWhiteX);
    const float fy = lab_f(y);
    const float fz = lab_f(z / kWhiteZ);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

Xyz lab_to_xyz(const Lab& lab) {
    const float fy = (lab[0] + 16.0f) / 116.0f;
    const float fx = fy + lab[1] / 500.0f;
    const float fz = fy - lab[2] / 200.0f;
    auto inverse = [](float f) {
        const float cube = f * f * f;
        // The branch is chosen on the cubed value because lab_f switches on t, not on f(t).
        return cube > kEpsilon ? cube : (116.0f * f - 16.0f) / kKappa;
    };
    // L of 8 is the same switch point seen from the L side. L = 50 gives fy = 66/116 and y of
    // about 0.184.
    const float y = lab[0] > 8.0f ? fy * fy * fy : lab[0] / kKappa;
    return {kWhiteX * inverse(fx), y, kWhiteZ * inverse(fz)};
}

Rgb xyz_to_linear_srgb(const Xyz& xyz) {
    const float x = xyz[0], y = xyz[1], z = xyz[2];
    return {
        3.133856f * x - 1.6168667f * y - 0.4906146f * z,
        -0.9787684f * x + 1.9161415f * y + 0.033454f * z,
        0.0719453f * x - 0.2289914f * y + 1.4052427f * z,
    };
}

Rgb xyz_to_srgb(const Xyz& xyz) {
    const Rgb linear = xyz_to_linear_srgb(xyz);
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        // NaN stays NaN through clamp; it is mapped to 0 below by the snap.
        float v = srgb_encode(std::clamp(linear[i], 0.0f, 1.0f));
        // Removes rounding residue from the matrices, so white and black survive a round trip as
        // exactly 1 and 0.
        if (v > 0.99999f) v = 1.0f;
        // Written as a negated comparison because NaN fails every comparison; v < 0.000001f would
        // let NaN through.
        if (!(v >= 0.000001f)) v = 0.0f;
        out[i] = v;
    }
    return out;
}

Rgb lab_to_srgb(const Lab& lab) { return xyz_to_srgb(lab_to_xyz(lab)); }

namespace {

double pow7(double x) {
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

}  // namespace

float delta_e2000(const Lab& lab1, const Lab& lab2) {
    constexpr double kPi = std::numbers::pi;
    constexpr double kPow25_7 = 6103515625.0;
    auto deg = [](double rad) { return rad * 180.0 / kPi; };
    auto rad = [](double d) { return d * kPi / 180.0; };

    const double l1 = lab1[0], a1 = lab1[1], b1 = lab1[2];
    const double l2 = lab2[0], a2 = lab2[1], b2 = lab2[2];

    const double c1 = std::hypot(a1, b1);
    const double c2 = std::hypot(a2, b2);
    const double c_mean = (c1 + c2) / 2.0;
    const double c_mean7 = pow7(c_mean);
    // g nears 0.5 for weak chroma and 0 for strong chroma; at a mean chroma of 25 it is about
    // 0.146. It stretches a before chroma and hue are computed again.
    const double g = 0.5 * (1.0 - std::sqrt(c_mean7 / (c_mean7 + kPow25_7)));
    const double a1p = (1.0 + g) * a1;
    const double a2p = (1.0 + g) * a2;
    const double c1p = std::hypot(a1p, b1);
    const double c2p = std::hypot(a2p, b2);

    auto hue = [&](double ap, double b) {
        if (ap == 0.0 && b == 0.0) return 0.0;
        double h = deg(std::atan2(b, ap));
        if (h < 0.0) h += 360.0;
        // Adding 360 to a tiny negative angle can round to exactly 360, which this folds back to
        // 0.
        if (h >= 360.0) h -= 360.0;
        return h;
    };
    const double h1p = hue(a1p, b1);
    const double h2p = hue(a2p, b2);

    const double dlp = l2 - l1;
    const double dcp = c2p - c1p;
    double dhp = 0.0;
    double h_mean = h1p + h2p;
    const double cp_product = c1p * c2p;
    // If either colour is neutral its hue is 0, so the hue difference stays 0 and the sum kept in
    // h_mean is simply the other colour's hue.
    if (cp_product != 0.0) {
        dhp = h2p - h1p;
        // Takes the shorter way round the circle: hues 350 and 10 differ by -340, which becomes
        // 20, and their mean below becomes (360 - 360) / 2 = 0, not 180.
        if (dhp > 180.0) dhp -= 360.0;
        else if (dhp < -180.0) dhp += 360.0;
        // Hues exactly opposite (a difference of 180 up to rounding) take the
        // plain mean, as the published test data expect.
        if (std::abs(h1p - h2p) <= 180.0 + 1e-9) h_mean = (h1p + h2p) / 2.0;
        else if (h1p + h2p < 360.0) h_mean = (h1p + h2p + 360.0) / 2.0;
        else h_mean = (h1p + h2p - 360.0) / 2.0;
    }
    const double d_hp = 2.0 * std::sqrt(cp_product) * std::sin(rad(dhp / 2.0));

    const double l_mean = (l1 + l2) / 2.0;
    const double cp_mean = (c1p + c2p) / 2.0;
    const double t = 1.0 - 0.17 * std::cos(rad(h_mean - 30.0)) + 0.24 * std::cos(rad(2.0 * h_mean)) +
                     0.32 * std::cos(rad(3.0 * h_mean + 6.0)) - 0.20 * std::cos(rad(4.0 * h_mean - 63.0));
    const double hue_offset = (h_mean - 275.0) / 25.0;
    const double d_theta = 30.0 * std::exp(-hue_offset * hue_offset);
    const double cp_mean7 = pow7(cp_mean);
    const double rc = 2.0 * std::sqrt(cp_mean7 / (cp_mean7 + kPow25_7));
    const double l50 = (l_mean - 50.0) * (l_mean - 50.0);
    const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sc = 1.0 + 0.045 * cp_mean;
    const double sh = 1.0 + 0.015 * cp_mean * t;
    const double rt = -std::sin(rad(2.0 * d_theta)) * rc;

    const double tl = dlp / sl;
    const double tc = dcp / sc;
    const double th = d_hp / sh;
    const double total = tl * tl + tc * tc + th * th + rt * tc * th;
    // The rotation term rt can be negative, so the sum is floored at 0 to keep rounding from
    // handing sqrt a negative number.
    return static_cast<float>(std::sqrt(std::max(total, 0.0)));
}

}  // namespace velmora_color::cms::lab
