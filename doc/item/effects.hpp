// The transparency effects of a page item: drop shadow, basic feather, inner
// shadow, outer glow, gradient feather, inner glow, bevel and emboss, satin and
// directional feather.
//
// Plain data. A default-constructed record is that record's default (every
// effect off); `Effects{}` is the effects of a new item. No value is limited
// to a range on storing or reading: drawing and export clamp what they read.
// Colours are swatch names, resolved only by those that draw.
//
// Angles are in degrees, counter-clockwise from the rightward direction of the
// page, naming the direction the light comes from; opacities are fractions,
// spread and choke percentages, lengths points.
#pragma once

#include <array>
#include <concepts>
#include <optional>
#include <string>

#include "base/json/record_form.hpp"

namespace velmora_doc::item {

// A shadow cast outside the item, away from the light.
struct DropShadow {
    bool on = false;
    std::string color = "[Black]";
    float opacity = 0.75f;
    double angle = 135.0;
    // Use the document's global light angle in place of `angle`.
    bool global_light = false;
    double distance = 7.0;
    double size = 5.0;
    double spread = 0.0;

    friend bool operator==(const DropShadow&, const DropShadow&) = default;
};

// A shadow cast inside the item's outline.
struct InnerShadow {
    bool on = false;
    std::string color = "[Black]";
    float opacity = 0.75f;
    double angle = 135.0;
    bool global_light = false;
    double distance = 7.0;
    double size = 7.0;
    double choke = 0.0;

    friend bool operator==(const InnerShadow&, const InnerShadow&) = default;
};

// A glow of a colour around the outside of the item.
struct OuterGlow {
    bool on = false;
    std::string color = "[Black]";
    float opacity = 0.75f;
    double size = 7.0;
    double spread = 0.0;

    friend bool operator==(const OuterGlow&, const OuterGlow&) = default;
};

// A glow of a colour inside the item's outline.
struct InnerGlow {
    bool on = false;
    std::string color = "[Paper]";
    float opacity = 0.75f;
    double size = 7.0;
    double choke = 0.0;
    // The glow comes from the centre of the item rather than from its edges.
    bool center = false;

    friend bool operator==(const InnerGlow&, const InnerGlow&) = default;
};

// Fades the item's opacity along a linear or radial gradient.
struct GradientFeather {
    bool on = false;
    bool radial = false;
    // Direction of a linear gradient when `vector` is absent.
    double angle = 0.0;
    float start = 1.0f;
    float end = 0.0f;
    // Start x, start y, end x, end y in the item's own coordinates.
    std::optional<std::array<double, 4>> vector;

    friend bool operator==(const GradientFeather&, const GradientFeather&) = default;
};

// Fades the item towards each side over a width of its own.
struct DirectionalFeather {
    bool on = false;
    // Top, left, bottom, right.
    std::array<double, 4> widths{};

    friend bool operator==(const DirectionalFeather&, const DirectionalFeather&) = default;
};

// Bevel and emboss: a highlight and a shadow offset against each other along
// the direction of the light.
struct Bevel {
    bool on = false;
    double size = 7.0;
    double depth = 100.0;
    double angle = 120.0;
    bool global_light = true;
    std::string highlight = "[Paper]";
    float highlight_opacity = 0.75f;
    std::string shadow = "[Black]";
    float shadow_opacity = 0.75f;

    friend bool operator==(const Bevel&, const Bevel&) = default;
};

// Two copies of the item's shape shifted against each other; what exactly one
// of them covers is blurred and drawn in a colour.
struct Satin {
    bool on = false;
    std::string color = "[Black]";
    float opacity = 0.5f;
    double angle = 120.0;
    double distance = 7.0;
    double size = 7.0;
    bool invert = false;

    friend bool operator==(const Satin&, const Satin&) = default;
};

struct Effects {
    DropShadow drop_shadow;
    // Width of the basic feather in points; in use when above 0.
    double feather = 0.0;
    InnerShadow inner_shadow;
    OuterGlow outer_glow;
    GradientFeather gradient_feather;
    InnerGlow inner_glow;
    Bevel bevel;
    Satin satin;
    DirectionalFeather directional_feather;

    friend bool operator==(const Effects&, const Effects&) = default;
};

// Whether a record equals its type's default value, field by field: texts by
// their bytes, numbers exactly (−0.0 equals 0.0, a NaN equals nothing), an
// optional only when both are absent or both hold equal values.
template <class T>
    requires std::default_initializable<T> && std::equality_comparable<T>
[[nodiscard]] bool is_default(const T& x) {
    return x == T{};
}

// --- JSON forms ----------------------------------------------------------------
//
// Every field may be missing (it takes its default); the array form lists the
// fields in declaration order. The shadows leave "globalLight" out while it is
// false, the gradient feather leaves out an absent "vector", and the effects
// record writes a slot after "feather" only when it differs from its default.

constexpr auto json_form(base::json::Tag<DropShadow>) {
    using T = DropShadow;
    return base::json::defaulted_record<T>(
        "DropShadow", BASE_JSON_FIELD(T, on), BASE_JSON_FIELD(T, color), BASE_JSON_FIELD(T, opacity),
        BASE_JSON_FIELD(T, angle), BASE_JSON_FIELD(T, global_light).skip_if_false(), BASE_JSON_FIELD(T, distance),
        BASE_JSON_FIELD(T, size), BASE_JSON_FIELD(T, spread));
}

constexpr auto json_form(base::json::Tag<InnerShadow>) {
    using T = InnerShadow;
    return base::json::defaulted_record<T>(
        "InnerShadow", BASE_JSON_FIELD(T, on), BASE_JSON_FIELD(T, color), BASE_JSON_FIELD(T, opacity),
        BASE_JSON_FIELD(T, angle), BASE_JSON_FIELD(T, global_light).skip_if_false(), BASE_JSON_FIELD(T, distance),
        BASE_JSON_FIELD(T, size), BASE_JSON_FIELD(T, choke));
}

constexpr auto json_form(base::json::Tag<OuterGlow>) {
    using T = OuterGlow;
    return base::json::defaulted_record<T>("OuterGlow", BASE_JSON_FIELD(T, on), BASE_JSON_FIELD(T, color),
                                           BASE_JSON_FIELD(T, opacity), BASE_JSON_FIELD(T, size),
                                           BASE_JSON_FIELD(T, spread));
}

constexpr auto json_form(base::json::Tag<InnerGlow>) {
    using T = InnerGlow;
    return base::json::defaulted_record<T>("InnerGlow", BASE_JSON_FIELD(T, on), BASE_JSON_FIELD(T, color),
                                           BASE_JSON_FIELD(T, opacity), BASE_JSON_FIELD(T, size),
                                           BASE_JSON_FIELD(T, choke), BASE_JSON_FIELD(T, center));
}

constexpr auto json_form(base::json::Tag<GradientFeather>) {
    using T = GradientFeather;
    return base::json::defaulted_record<T>("GradientFeather", BASE_JSON_FIELD(T, on), BASE_JSON_FIELD(T, radial),
                                           BASE_JSON_FIELD(T, angle), BASE_JSON_FIELD(T, start),
                                           BASE_JSON_FIELD(T, end), BASE_JSON_FIELD(T, vector).skip_if_none());
}

constexpr auto json_form(base::json::Tag<DirectionalFeather>) {
    using T = DirectionalFeather;
    return base::json::defaulted_record<T>("DirectionalFeather", BASE_JSON_FIELD(T, on), BASE_JSON_FIELD(T, widths));
}

constexpr auto json_form(base::json::Tag<Bevel>) {
    using T = Bevel;
    return base::json::defaulted_record<T>(
        "Bevel", BASE_JSON_FIELD(T, on), BASE_JSON_FIELD(T, size), BASE_JSON_FIELD(T, depth), BASE_JSON_FIELD(T, angle),
        BASE_JSON_FIELD(T, global_light), BASE_JSON_FIELD(T, highlight), BASE_JSON_FIELD(T, highlight_opacity),
        BASE_JSON_FIELD(T, shadow), BASE_JSON_FIELD(T, shadow_opacity));
}

constexpr auto json_form(base::json::Tag<Satin>) {
    using T = Satin;
    return base::json::defaulted_record<T>(
        "Satin", BASE_JSON_FIELD(T, on), BASE_JSON_FIELD(T, color), BASE_JSON_FIELD(T, opacity),
        BASE_JSON_FIELD(T, angle), BASE_JSON_FIELD(T, distance), BASE_JSON_FIELD(T, size), BASE_JSON_FIELD(T, invert));
}

constexpr auto json_form(base::json::Tag<Effects>) {
    using T = Effects;
    return base::json::defaulted_record<T>(
        "Effects", BASE_JSON_FIELD(T, drop_shadow), BASE_JSON_FIELD(T, feather),
        BASE_JSON_FIELD(T, inner_shadow).skip_if(is_default), BASE_JSON_FIELD(T, outer_glow).skip_if(is_default),
        BASE_JSON_FIELD(T, gradient_feather).skip_if(is_default), BASE_JSON_FIELD(T, inner_glow).skip_if(is_default),
        BASE_JSON_FIELD(T, bevel).skip_if(is_default), BASE_JSON_FIELD(T, satin).skip_if(is_default),
        BASE_JSON_FIELD(T, directional_feather).skip_if(is_default));
}
BASE_JSON_DECLARE_CODEC(Effects);

}  // namespace velmora_doc::item
