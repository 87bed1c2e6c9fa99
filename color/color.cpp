/*
 * Reads and writes colours as hex text, resolves RGB, CMYK and grey colours to RGB or CMYK, and
 * mixes two colours. to_rgb is the common step: it uses plain arithmetic while the flags in cms
 * allow it and asks the active engine otherwise. to_hex and the mixed-kind case of lerp build on
 * it, whereas to_cmyk_managed goes to the engine directly.
 */
#include "color/color.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/numeric.hpp"
#include "color/cms/cms.hpp"
#include "color/unicode_space.hpp"

namespace velmora_color {

namespace {

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::optional<float> hex_pair(char high, char low) {
    const auto h = hex_digit(high);
    const auto l = hex_digit(low);
    if (!h || !l) return std::nullopt;
    // The pair "80" gives 8 * 16 + 0 = 128, or about 0.502.
    return static_cast<float>(*h * 16 + *l) / 255.0f;
}

}  // namespace

std::optional<Color> Color::from_hex(std::string_view text) {
    std::string_view s = detail::trim_unicode_space(text);
    if (s.empty()) return std::nullopt;

    // Names are compared before the '#' is removed, so "#red" is not a name; it is read as three
    // digits and fails on 'r'.
    const std::string lower = base::ascii::lower(s);
    if (lower == "red") return rgb(1, 0, 0);
    if (lower == "green") return rgb(0, 128.0f / 255.0f, 0);
    if (lower == "blue") return rgb(0, 0, 1);
    if (lower == "black") return rgb(0, 0, 0);
    if (lower == "white") return rgb(1, 1, 1);

    if (s.front() == '#') s.remove_prefix(1);
    if (s.size() == 3) {
        std::array<float, 3> v{};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto d = hex_digit(s[i]);
            if (!d) return std::nullopt;
            // Multiplying by 17 doubles the digit: 8 becomes 136, which is 0x88, and f becomes
            // 255.
            v[i] = static_cast<float>(17 * *d) / 255.0f;
        }
        return rgb(v[0], v[1], v[2]);
    }
    if (s.size() == 6 || s.size() == 8) {
        // The alpha pair of an eight-digit text is ignored, not even checked.
        std::array<float, 3> v{};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto p = hex_pair(s[2 * i], s[2 * i + 1]);
            if (!p) return std::nullopt;
            v[i] = *p;
        }
        return rgb(v[0], v[1], v[2]);
    }
    return std::nullopt;
}

std::array<float, 3> Color::to_rgb() const {
    if (const auto* v = if_rgb()) {
        if (cms::RGB_IS_SRGB.load(std::memory_order_relaxed)) return {v->r, v->g, v->b};
        return cms::active()->display_rgb(*this);
    }
    if (const auto* v = if_cmyk()) {
        if (cms::CMYK_IS_DEVICE.load(std::memory_order_relaxed)) {
            // Black scales what each ink leaves over: c = 0.2 with k = 0.5 gives red 0.8 * 0.5 =
            // 0.4.
            return {(1 - v->c) * (1 - v->k), (1 - v->m) * (1 - v->k), (1 - v->y) * (1 - v->k)};
        }
        return cms::active()->display_rgb(*this);
    }
    // Only grey is left at this point. k is an amount of ink, so 0 is white and 1 is black.
    const float g = 1 - std::get<Gray>(value_).k;
    return {g, g, g};
}

std::array<float, 4> Color::to_cmyk_managed(cms::Intent intent) const {
    // Holding one engine for the whole call keeps the display conversion, CMYK space and settings
    // consistent with each other.
    const auto engine = cms::active();
    if (const auto* v = if_cmyk()) return {v->c, v->m, v->y, v->k};
    // Grey goes to the black ink alone and is not converted, so it never turns into a mix of four
    // inks.
    if (const auto* v = if_gray()) return {0, 0, 0, v->k};
    const auto srgb = engine->display_rgb(*this);
    return engine->srgb_to_cmyk_in(engine->cmyk_space(), srgb, intent, engine->settings().bpc);
}

std::string Color::to_hex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto rgb = to_rgb();
    std::string out = "#";
    for (float channel : rgb) {
        // NaN stays NaN through the clamp and rounds to 0.
        const auto byte = base::saturating_round<std::uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f);
        // High digit first: a channel of 0.2 scales to 51 and is written as "33".
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 15]);
    }
    return out;
}

// Mixes in the narrowest model both colours share: two greys stay grey, grey and CMYK mix as CMYK,
// and one RGB colour moves the mix to RGB. t is not clamped, so values outside 0..1 extrapolate.
Color Color::lerp(const Color& a, const Color& b, float t) {
    auto mix = [t](float x, float y) { return (y - x) * t + x; };
    auto as_cmyk = [](const Color& c) -> std::optional<Cmyk> {
        if (const auto* v = c.if_cmyk()) return *v;
        if (const auto* v = c.if_gray()) return Cmyk{0, 0, 0, v->k};
        return std::nullopt;
    };
    if (a.if_gray() && b.if_gray()) return gray(mix(a.if_gray()->k, b.if_gray()->k));
    if (!a.if_rgb() && !b.if_rgb()) {
        // as_cmyk always holds a value here, because neither colour is RGB.
        const Cmyk x = *as_cmyk(a);
        const Cmyk y = *as_cmyk(b);
        return cmyk(mix(x.c, y.c), mix(x.m, y.m), mix(x.y, y.y), mix(x.k, y.k));
    }
    const auto x = a.to_rgb();
    const auto y = b.to_rgb();
    return rgb(mix(x[0], y[0]), mix(x[1], y[1]), mix(x[2], y[2]));
}

}  // namespace velmora_color
