// The sixteen blend modes of PDF, by which an item's colours combine with what
// lies beneath it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/blend_mode.hpp"
#include "base/json/record_form.hpp"

namespace velmora_color::blend {

class BlendMode {
public:
    using Value = base::BlendMode;
    static constexpr Value Normal = Value::Normal;
    static constexpr Value Darken = Value::Darken;
    static constexpr Value Multiply = Value::Multiply;
    static constexpr Value ColorBurn = Value::ColorBurn;
    static constexpr Value Lighten = Value::Lighten;
    static constexpr Value Screen = Value::Screen;
    static constexpr Value ColorDodge = Value::ColorDodge;
    static constexpr Value Overlay = Value::Overlay;
    static constexpr Value SoftLight = Value::SoftLight;
    static constexpr Value HardLight = Value::HardLight;
    static constexpr Value Difference = Value::Difference;
    static constexpr Value Exclusion = Value::Exclusion;
    static constexpr Value Hue = Value::Hue;
    static constexpr Value Saturation = Value::Saturation;
    static constexpr Value Color = Value::Color;
    static constexpr Value Luminosity = Value::Luminosity;
    static constexpr std::size_t kCount = base::kBlendModeCount;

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

}  // namespace velmora_color::blend

namespace base {

// The JSON form of the mode itself, beside the enumeration's own namespace, where
// the record kit's lookup finds it.
constexpr auto json_form(json::Tag<BlendMode>) {
    using M = velmora_color::blend::BlendMode;
    using base::json::value;
    return base::json::enumeration<M::Value>(
        "BlendMode", value("Normal", M::Normal), value("Darken", M::Darken), value("Multiply", M::Multiply),
        value("ColorBurn", M::ColorBurn), value("Lighten", M::Lighten), value("Screen", M::Screen),
        value("ColorDodge", M::ColorDodge), value("Overlay", M::Overlay), value("SoftLight", M::SoftLight),
        value("HardLight", M::HardLight), value("Difference", M::Difference), value("Exclusion", M::Exclusion),
        value("Hue", M::Hue), value("Saturation", M::Saturation), value("Color", M::Color),
        value("Luminosity", M::Luminosity));
}

}  // namespace base
