// Swatches: the named paints of a document. Everything that paints holds a
// swatch name and a tint, resolved into a colour here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/record_form.hpp"
#include "color/color.hpp"
#include "color/gradient.hpp"

namespace velmora_color::swatch {

enum class ColorType : std::uint8_t { Process, Spot };

struct SwatchValue {
    struct None {
        friend bool operator==(None, None) = default;
    };
    struct Paper {
        ::velmora_color::Color color;
        friend bool operator==(const Paper&, const Paper&) = default;
    };
    struct Registration {
        friend bool operator==(Registration, Registration) = default;
    };
    struct Color {
        ::velmora_color::Color color;
        ColorType color_type = ColorType::Process;
        friend bool operator==(const Color&, const Color&) = default;
    };
    struct Tint {
        std::string base;
        float tint = 1.0f;
        friend bool operator==(const Tint&, const Tint&) = default;
    };
    struct Gradient {
        gradient::Gradient gradient;
        friend bool operator==(const Gradient&, const Gradient&) = default;
    };
    using Variant = std::variant<None, Paper, Registration, Color, Tint, Gradient>;

    Variant value;

    friend bool operator==(const SwatchValue&, const SwatchValue&) = default;
};

struct Swatch {
    std::string name;
    SwatchValue value;
    bool locked = false;
    bool named = false;
    bool hidden = false;

    friend bool operator==(const Swatch&, const Swatch&) = default;
};

// The thirteen swatches of a new document.
std::vector<Swatch> default_swatches();
// The colour of a swatch name at a tint; nothing for "none", unknown names, a
// gradient without stops and chains of more than eight tint swatches.
std::optional<Color> resolve(const std::vector<Swatch>& swatches, std::string_view name, float tint);
// The same, each name looked up by `find` (the first swatch of that name, or null).
std::optional<Color> resolve(const std::function<const Swatch*(std::string_view)>& find, std::string_view name,
                             float tint);
// RGB mixed toward white, CMYK and gray inks scaled; the tint is clamped to 0..1.
Color apply_tint(const Color& color, float tint);
// "C={} M={} Y={} K={}" with each component times 100, rounded.
std::string cmyk_name(float c, float m, float y, float k);

constexpr auto json_form(base::json::Tag<ColorType>) {
    using base::json::value;
    return base::json::enumeration<ColorType>("ColorType", value("process", ColorType::Process),
                                              value("spot", ColorType::Spot));
}

constexpr auto json_form(base::json::Tag<SwatchValue::None>) {
    return base::json::unit_variant<SwatchValue::None>("SwatchValue::None");
}
constexpr auto json_form(base::json::Tag<SwatchValue::Paper>) {
    return base::json::struct_variant<SwatchValue::Paper>("SwatchValue::Paper",
                                                          base::json::field("color", &SwatchValue::Paper::color));
}
constexpr auto json_form(base::json::Tag<SwatchValue::Registration>) {
    return base::json::unit_variant<SwatchValue::Registration>("SwatchValue::Registration");
}
constexpr auto json_form(base::json::Tag<SwatchValue::Color>) {
    using base::json::field;
    return base::json::struct_variant<SwatchValue::Color>("SwatchValue::Color",
                                                          field("color", &SwatchValue::Color::color),
                                                          field("color_type", &SwatchValue::Color::color_type));
}
constexpr auto json_form(base::json::Tag<SwatchValue::Tint>) {
    using base::json::field;
    return base::json::struct_variant<SwatchValue::Tint>("SwatchValue::Tint", field("base", &SwatchValue::Tint::base),
                                                         field("tint", &SwatchValue::Tint::tint));
}
constexpr auto json_form(base::json::Tag<SwatchValue::Gradient>) {
    return base::json::struct_variant<SwatchValue::Gradient>(
        "SwatchValue::Gradient", base::json::field("gradient", &SwatchValue::Gradient::gradient));
}
constexpr auto json_form(base::json::Tag<SwatchValue::Variant>) {
    using base::json::alt;
    return base::json::internally_tagged<SwatchValue::Variant>(
        "SwatchValue", "kind", alt<SwatchValue::None>("none"), alt<SwatchValue::Paper>("paper"),
        alt<SwatchValue::Registration>("registration"), alt<SwatchValue::Color>("color"),
        alt<SwatchValue::Tint>("tint"), alt<SwatchValue::Gradient>("gradient"));
}
constexpr auto json_form(base::json::Tag<SwatchValue>) { return base::json::newtype(&SwatchValue::value); }
BASE_JSON_DECLARE_CODEC(SwatchValue);

constexpr auto json_form(base::json::Tag<Swatch>) {
    using base::json::field;
    return base::json::record<Swatch>("Swatch", field("name", &Swatch::name), field("value", &Swatch::value),
                                      field("locked", &Swatch::locked).or_default(),
                                      field("named", &Swatch::named).or_default(),
                                      field("hidden", &Swatch::hidden).or_default().skip_if_false());
}
BASE_JSON_DECLARE_CODEC(Swatch);

}  // namespace velmora_color::swatch
