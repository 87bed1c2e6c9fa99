// The sixteen blend modes of PDF, by which an item's colours combine with what
// lies beneath it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json/record.hpp"

namespace velmora_color::blend {

class BlendMode {
public:
    enum Value : std::uint8_t {
        Normal,
        Darken,
        Multiply,
        ColorBurn,
        Lighten,
        Screen,
        ColorDodge,
        Overlay,
        SoftLight,
        HardLight,
        Difference,
        Exclusion,
        Hue,
        Saturation,
        Color,
        Luminosity,
    };
    static constexpr std::size_t kCount = 16;

    constexpr BlendMode() = default;
    constexpr BlendMode(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // Free text matched against the display names after lower-casing ASCII
    // letters and removing spaces, hyphens and underscores on both sides.
    static std::optional<BlendMode> parse(std::string_view text);
    // The display name: "Normal", "Color Burn", ...
    [[nodiscard]] std::string_view label() const;
    // The JSON text: "Normal", "ColorBurn", ...
    [[nodiscard]] std::string_view json_name() const;

    // A JSON string ("Multiply"), or {"Multiply": null}.
    friend constexpr auto json_form(base::json::Tag<BlendMode>) { return base::json::newtype(&BlendMode::value_); }

private:
    Value value_ = Normal;
};

constexpr auto json_form(base::json::Tag<BlendMode::Value>) {
    using M = BlendMode;
    using base::json::value;
    return base::json::enumeration<M::Value>(
        "BlendMode", value("Normal", M::Normal), value("Darken", M::Darken), value("Multiply", M::Multiply),
        value("ColorBurn", M::ColorBurn), value("Lighten", M::Lighten), value("Screen", M::Screen),
        value("ColorDodge", M::ColorDodge), value("Overlay", M::Overlay), value("SoftLight", M::SoftLight),
        value("HardLight", M::HardLight), value("Difference", M::Difference), value("Exclusion", M::Exclusion),
        value("Hue", M::Hue), value("Saturation", M::Saturation), value("Color", M::Color),
        value("Luminosity", M::Luminosity));
}

}  // namespace velmora_color::blend
