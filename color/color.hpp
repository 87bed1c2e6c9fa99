// The colour value of the whole system: RGB, CMYK or gray, with 32-bit float
// components nominally 0..1 (CMYK 1 is full ink; gray holds the black ink k and
// shows as 1 - k). Nothing clamps or scales the components on reading.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json/record_form.hpp"

namespace velmora_color {

namespace cms {
class Intent;
}

enum class ColorModel : std::uint8_t { Rgb = 0, Cmyk = 1, Gray = 2 };

class Color {
public:
    // Components are zero when value-initialised (Rgb{}).
    struct Rgb {
        float r, g, b;
        friend bool operator==(const Rgb&, const Rgb&) = default;
    };
    struct Cmyk {
        float c, m, y, k;
        friend bool operator==(const Cmyk&, const Cmyk&) = default;
    };
    struct Gray {
        float k;
        friend bool operator==(const Gray&, const Gray&) = default;
    };
    using Variant = std::variant<Rgb, Cmyk, Gray>;

    Color() = default;  // RGB black
    Color(Rgb v) : value_(v) {}
    Color(Cmyk v) : value_(v) {}
    Color(Gray v) : value_(v) {}

    static Color rgb(float r, float g, float b) { return Rgb{r, g, b}; }
    static Color cmyk(float c, float m, float y, float k) { return Cmyk{c, m, y, k}; }
    static Color gray(float k) { return Gray{k}; }

    [[nodiscard]] ColorModel model() const { return static_cast<ColorModel>(value_.index()); }
    [[nodiscard]] const Variant& value() const { return value_; }
    [[nodiscard]] Variant& value() { return value_; }
    [[nodiscard]] const Rgb* if_rgb() const { return std::get_if<Rgb>(&value_); }
    [[nodiscard]] const Cmyk* if_cmyk() const { return std::get_if<Cmyk>(&value_); }
    [[nodiscard]] const Gray* if_gray() const { return std::get_if<Gray>(&value_); }

    // Hex text of 3, 6 or 8 digits with or without "#", or one of the names red,
    // green, blue, black, white (any ASCII case). Always RGB.
    static std::optional<Color> from_hex(std::string_view text);

    // Display sRGB through the active colour engine; plain sRGB RGB, device CMYK
    // and gray are answered from the fields alone.
    [[nodiscard]] std::array<float, 3> to_rgb() const;
    // Separation into the working CMYK space of the active engine.
    [[nodiscard]] std::array<float, 4> to_cmyk_managed(cms::Intent intent) const;
    // "#rrggbb" of the display colour.
    [[nodiscard]] std::string to_hex() const;
    // (b - a) * t + a per component; pairs with RGB go through display RGB.
    static Color lerp(const Color& a, const Color& b, float t);

    friend bool operator==(const Color&, const Color&) = default;

    // Tagged by "model": {"model": "rgb", "r": .., "g": .., "b": ..} or
    // ["rgb", r, g, b]; inside buffered content the model may be 0, 1 or 2.
    friend constexpr auto json_form(base::json::Tag<Color>) { return base::json::newtype(&Color::value_); }

private:
    Variant value_;
};

constexpr auto json_form(base::json::Tag<Color::Rgb>) {
    using base::json::field;
    return base::json::struct_variant<Color::Rgb>("Color::Rgb", field("r", &Color::Rgb::r), field("g", &Color::Rgb::g),
                                                  field("b", &Color::Rgb::b))
        .in_sequence_when_buffered();
}
constexpr auto json_form(base::json::Tag<Color::Cmyk>) {
    using base::json::field;
    return base::json::struct_variant<Color::Cmyk>("Color::Cmyk", field("c", &Color::Cmyk::c),
                                                   field("m", &Color::Cmyk::m), field("y", &Color::Cmyk::y),
                                                   field("k", &Color::Cmyk::k))
        .in_sequence_when_buffered();
}
constexpr auto json_form(base::json::Tag<Color::Gray>) {
    return base::json::struct_variant<Color::Gray>("Color::Gray", base::json::field("k", &Color::Gray::k))
        .in_sequence_when_buffered();
}
constexpr auto json_form(base::json::Tag<Color::Variant>) {
    using base::json::alt;
    return base::json::internally_tagged<Color::Variant>("Color", "model", alt<Color::Rgb>("rgb"),
                                                         alt<Color::Cmyk>("cmyk"), alt<Color::Gray>("gray"));
}
BASE_JSON_DECLARE_CODEC(Color);

}  // namespace velmora_color
