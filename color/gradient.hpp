// Gradients: colour stops with midpoints, and a kind that tells the painting code
// which geometry to apply.
#pragma once

#include <cstdint>
#include <vector>

#include "base/json/record_form.hpp"
#include "color/color.hpp"

namespace velmora_color::gradient {

enum class GradientKind : std::uint8_t { Linear, Radial, Freeform };

struct GradientStop {
    float offset = 0;
    Color color;
    float opacity = 1.0f;
    // Where, within the segment to the next stop, the two colours mix half and half.
    float midpoint = 0.5f;

    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A stop after midpoint expansion: consecutive ones interpolate linearly.
struct ExpandedStop {
    float offset = 0;
    Color color;
    float opacity = 1.0f;

    friend bool operator==(const ExpandedStop&, const ExpandedStop&) = default;
};

struct Sample {
    Color color;
    float opacity = 1.0f;

    friend bool operator==(const Sample&, const Sample&) = default;
};

struct Gradient {
    GradientKind kind = GradientKind::Linear;
    std::vector<GradientStop> stops;

    // Mirrors the gradient: stops in reverse order at 1 - offset, each segment
    // keeping its blend point mirrored.
    void reverse();
    // Stable sort by offset under the IEEE total order (-0 before +0).
    void sort();

    // The colour and opacity at a position.
    [[nodiscard]] Sample sample(float t) const;
    // The stops with each uneven midpoint turned into an extra stop.
    [[nodiscard]] std::vector<ExpandedStop> expanded_stops() const;
    // The expanded stops with 15 intermediate stops between neighbours that are
    // not both RGB and lie more than 1e-4 apart.
    [[nodiscard]] std::vector<ExpandedStop> display_stops() const;

    friend bool operator==(const Gradient&, const Gradient&) = default;
};

constexpr auto json_form(base::json::Tag<GradientKind>) {
    using base::json::value;
    return base::json::enumeration<GradientKind>("GradientKind", value("Linear", GradientKind::Linear),
                                                 value("Radial", GradientKind::Radial),
                                                 value("Freeform", GradientKind::Freeform));
}

constexpr auto json_form(base::json::Tag<GradientStop>) {
    using base::json::field;
    return base::json::record<GradientStop>("GradientStop", field("offset", &GradientStop::offset),
                                            field("color", &GradientStop::color),
                                            field("opacity", &GradientStop::opacity).or_default(),
                                            field("midpoint", &GradientStop::midpoint).or_default());
}
BASE_JSON_DECLARE_CODEC(GradientStop);

constexpr auto json_form(base::json::Tag<Gradient>) {
    using base::json::field;
    return base::json::record<Gradient>("Gradient", field("kind", &Gradient::kind), field("stops", &Gradient::stops));
}
BASE_JSON_DECLARE_CODEC(Gradient);

}  // namespace velmora_color::gradient
