// The stroke of a page item or an object style: the swatch that paints the
// outline, its weight and stroke type, where it lies, caps, joins, arrowheads,
// the gap colour of non-solid types, overprinting and gradient placement.
//
// Plain data: nothing is clamped or checked on storing or reading; those who
// draw clamp what they read. A default-constructed stroke is the default
// stroke ("[Black]", weight 1, solid); `Stroke::none()` is the stroke of an
// item without one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/json/record_form.hpp"
#include "doc/item/stroke_type.hpp"

namespace velmora_doc::item {

// Where the line lies relative to the path.
enum class StrokeAlign : std::uint8_t { Center, Inside, Outside };
// Shape of the line ends.
enum class Cap : std::uint8_t { Butt, Round, Projecting };
// Shape of the corners.
enum class Join : std::uint8_t { Miter, Round, Bevel };
// The arrowhead at one end of an open path; the shapes are velmora_doc::arrow's.
enum class Arrowhead : std::uint8_t {
    None,
    SimpleWide,
    Simple,
    Triangle,
    TriangleWide,
    Barbed,
    Curved,
    Circle,
    CircleSolid,
    Square,
    SquareSolid,
    Bar,
};

struct Stroke {
    std::string swatch = "[Black]";
    float tint = 1.0f;
    double weight = 1.0;
    StrokeType type;
    StrokeAlign align = StrokeAlign::Center;
    Cap cap = Cap::Butt;
    Join join = Join::Miter;
    double miter_limit = 4.0;
    Arrowhead start = Arrowhead::None;
    Arrowhead end = Arrowhead::None;
    std::string gap_swatch = "[None]";
    float gap_tint = 1.0f;
    bool overprint = false;
    bool gap_overprint = false;
    // Degrees; used when the swatch is a gradient.
    std::optional<double> gradient_angle;
    // Start x, start y, end x, end y in the item's own coordinates.
    std::optional<std::array<double, 4>> gradient_vector;

    // The default stroke with the swatch "[None]".
    [[nodiscard]] static Stroke none();

    friend bool operator==(const Stroke&, const Stroke&) = default;
};

constexpr auto json_form(base::json::Tag<StrokeAlign>) {
    using base::json::value;
    return base::json::enumeration<StrokeAlign>("StrokeAlign", value("center", StrokeAlign::Center),
                                                value("inside", StrokeAlign::Inside),
                                                value("outside", StrokeAlign::Outside));
}
constexpr auto json_form(base::json::Tag<Cap>) {
    using base::json::value;
    return base::json::enumeration<Cap>("Cap", value("butt", Cap::Butt), value("round", Cap::Round),
                                        value("projecting", Cap::Projecting));
}
constexpr auto json_form(base::json::Tag<Join>) {
    using base::json::value;
    return base::json::enumeration<Join>("Join", value("miter", Join::Miter), value("round", Join::Round),
                                         value("bevel", Join::Bevel));
}
constexpr auto json_form(base::json::Tag<Arrowhead>) {
    using base::json::value;
    using A = Arrowhead;
    return base::json::enumeration<A>(
        "Arrowhead", value("none", A::None), value("simpleWide", A::SimpleWide), value("simple", A::Simple),
        value("triangle", A::Triangle), value("triangleWide", A::TriangleWide), value("barbed", A::Barbed),
        value("curved", A::Curved), value("circle", A::Circle), value("circleSolid", A::CircleSolid),
        value("square", A::Square), value("squareSolid", A::SquareSolid), value("bar", A::Bar));
}

constexpr auto json_form(base::json::Tag<Stroke>) {
    return base::json::defaulted_record<Stroke>(
        "Stroke", BASE_JSON_FIELD(Stroke, swatch), BASE_JSON_FIELD(Stroke, tint), BASE_JSON_FIELD(Stroke, weight),
        BASE_JSON_FIELD(Stroke, type), BASE_JSON_FIELD(Stroke, align), BASE_JSON_FIELD(Stroke, cap),
        BASE_JSON_FIELD(Stroke, join), BASE_JSON_FIELD(Stroke, miter_limit), BASE_JSON_FIELD(Stroke, start),
        BASE_JSON_FIELD(Stroke, end), BASE_JSON_FIELD(Stroke, gap_swatch), BASE_JSON_FIELD(Stroke, gap_tint),
        BASE_JSON_FIELD(Stroke, overprint), BASE_JSON_FIELD(Stroke, gap_overprint).skip_if_false(),
        BASE_JSON_FIELD(Stroke, gradient_angle).skip_if_none(),
        BASE_JSON_FIELD(Stroke, gradient_vector).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(Stroke);

}  // namespace velmora_doc::item
