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

#include "base/json/record.hpp"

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
    using base::json::field;
    using T = DropShadow;
    return base::json::record<T>("DropShadow", field("on", &T::on).or_default(),
                                 field("color", &T::color).or_default(), field("opacity", &T::opacity).or_default(),
                                 field("angle", &T::angle).or_default(),
                                 field("globalLight", &T::global_light).or_default().skip_if_false(),
                                 field("distance", &T::distance).or_default(), field("size", &T::size).or_default(),
                                 field("spread", &T::spread).or_default());
}

constexpr auto json_form(base::json::Tag<InnerShadow>) {
    using base::json::field;
    using T = InnerShadow;
    return base::json::record<T>("InnerShadow", field("on", &T::on).or_default(),
                                 field("color", &T::color).or_default(), field("opacity", &T::opacity).or_default(),
                                 field("angle", &T::angle).or_default(),
                                 field("globalLight", &T::global_light).or_default().skip_if_false(),
                                 field("distance", &T::distance).or_default(), field("size", &T::size).or_default(),
                                 field("choke", &T::choke).or_default());
}

constexpr auto json_form(base::json::Tag<OuterGlow>) {
    using base::json::field;
    using T = OuterGlow;
    return base::json::record<T>("OuterGlow", field("on", &T::on).or_default(),
                                 field("color", &T::color).or_default(), field("opacity", &T::opacity).or_default(),
                                 field("size", &T::size).or_default(), field("spread", &T::spread).or_default());
}

constexpr auto json_form(base::json::Tag<InnerGlow>) {
    using base::json::field;
    using T = InnerGlow;
    return base::json::record<T>("InnerGlow", field("on", &T::on).or_default(),
                                 field("color", &T::color).or_default(), field("opacity", &T::opacity).or_default(),
                                 field("size", &T::size).or_default(), field("choke", &T::choke).or_default(),
                                 field("center", &T::center).or_default());
}

constexpr auto json_form(base::json::Tag<GradientFeather>) {
    using base::json::field;
    using T = GradientFeather;
    return base::json::record<T>("GradientFeather", field("on", &T::on).or_default(),
                                 field("radial", &T::radial).or_default(), field("angle", &T::angle).or_default(),
                                 field("start", &T::start).or_default(), field("end", &T::end).or_default(),
                                 field("vector", &T::vector).skip_if_none());
}

constexpr auto json_form(base::json::Tag<DirectionalFeather>) {
    using base::json::field;
    using T = DirectionalFeather;
    return base::json::record<T>("DirectionalFeather", field("on", &T::on).or_default(),
                                 field("widths", &T::widths).or_default());
}

constexpr auto json_form(base::json::Tag<Bevel>) {
    using base::json::field;
    using T = Bevel;
    return base::json::record<T>(
        "Bevel", field("on", &T::on).or_default(), field("size", &T::size).or_default(),
        field("depth", &T::depth).or_default(), field("angle", &T::angle).or_default(),
        field("globalLight", &T::global_light).or_default(), field("highlight", &T::highlight).or_default(),
        field("highlightOpacity", &T::highlight_opacity).or_default(), field("shadow", &T::shadow).or_default(),
        field("shadowOpacity", &T::shadow_opacity).or_default());
}

constexpr auto json_form(base::json::Tag<Satin>) {
    using base::json::field;
    using T = Satin;
    return base::json::record<T>("Satin", field("on", &T::on).or_default(), field("color", &T::color).or_default(),
                                 field("opacity", &T::opacity).or_default(), field("angle", &T::angle).or_default(),
                                 field("distance", &T::distance).or_default(), field("size", &T::size).or_default(),
                                 field("invert", &T::invert).or_default());
}

constexpr auto json_form(base::json::Tag<Effects>) {
    using base::json::field;
    using T = Effects;
    return base::json::record<T>(
        "Effects", field("dropShadow", &T::drop_shadow).or_default(), field("feather", &T::feather).or_default(),
        field("innerShadow", &T::inner_shadow).or_default().skip_if(is_default),
        field("outerGlow", &T::outer_glow).or_default().skip_if(is_default),
        field("gradientFeather", &T::gradient_feather).or_default().skip_if(is_default),
        field("innerGlow", &T::inner_glow).or_default().skip_if(is_default),
        field("bevel", &T::bevel).or_default().skip_if(is_default),
        field("satin", &T::satin).or_default().skip_if(is_default),
        field("directionalFeather", &T::directional_feather).or_default().skip_if(is_default));
}
BASE_JSON_DECLARE_CODEC(Effects);

}  // namespace velmora_doc::item
