// The fill of a page item (the paint inside its outline) and its text wrap
// (how it pushes away the text of other frames).
//
// Plain data: no range is tested on storing or reading (a tint outside 0 to 1,
// negative offsets or a swatch name that no swatch bears stay as read).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/json/record_form.hpp"

namespace velmora_doc::item {

// A fill names its paint by swatch; "[None]" paints nothing. The gradient
// fields act only when the swatch is a gradient swatch; a vector wins over an
// angle.
struct Fill {
    std::string swatch = "[None]";
    // Strength of the swatch, 1 = full.
    float tint = 1.0f;
    // Degrees counter-clockwise from the item's own x axis, for a linear
    // gradient without a vector.
    std::optional<double> gradient_angle;
    // The gradient's two points [x1, y1, x2, y2] in the item's own coordinates.
    std::optional<std::array<double, 4>> gradient_vector;
    bool overprint = false;

    // The empty fill (the same as a default-constructed one).
    [[nodiscard]] static Fill none() { return Fill{}; }
    // A plain fill in the named swatch at full tint; the name is not looked up.
    [[nodiscard]] static Fill from_swatch(std::string name);

    friend bool operator==(const Fill&, const Fill&) = default;
};

enum class WrapMode : std::uint8_t { None, BoundingBox, Contour, JumpObject, JumpToNextColumn };
enum class WrapSide : std::uint8_t { BothSides, RightSide, LeftSide, TowardsSpine, AwayFromSpine, LargestArea };

struct TextWrap {
    WrapMode mode = WrapMode::None;
    // How far the wrap area reaches beyond the item's bounds: top, left, bottom, right.
    std::array<double, 4> offsets{};
    // Text keeps inside the wrap area instead of flowing around it.
    bool invert = false;
    WrapSide side = WrapSide::BothSides;

    friend bool operator==(const TextWrap&, const TextWrap&) = default;
};

constexpr auto json_form(base::json::Tag<Fill>) {
    using base::json::field;
    return base::json::record<Fill>("Fill", field("swatch", &Fill::swatch).or_default(),
                                    field("tint", &Fill::tint).or_default(),
                                    field("gradientAngle", &Fill::gradient_angle).skip_if_none(),
                                    field("gradientVector", &Fill::gradient_vector).skip_if_none(),
                                    field("overprint", &Fill::overprint).or_default());
}
BASE_JSON_DECLARE_CODEC(Fill);

constexpr auto json_form(base::json::Tag<WrapMode>) {
    using base::json::value;
    using M = WrapMode;
    return base::json::enumeration<M>("WrapMode", value("none", M::None), value("boundingBox", M::BoundingBox),
                                      value("contour", M::Contour), value("jumpObject", M::JumpObject),
                                      value("jumpToNextColumn", M::JumpToNextColumn));
}

constexpr auto json_form(base::json::Tag<WrapSide>) {
    using base::json::value;
    using S = WrapSide;
    return base::json::enumeration<S>("WrapSide", value("bothSides", S::BothSides), value("rightSide", S::RightSide),
                                      value("leftSide", S::LeftSide), value("towardsSpine", S::TowardsSpine),
                                      value("awayFromSpine", S::AwayFromSpine), value("largestArea", S::LargestArea));
}

constexpr auto json_form(base::json::Tag<TextWrap>) {
    using base::json::field;
    return base::json::record<TextWrap>(
        "TextWrap", field("mode", &TextWrap::mode).or_default(), field("offsets", &TextWrap::offsets).or_default(),
        field("invert", &TextWrap::invert).or_default(), field("side", &TextWrap::side).or_default());
}
BASE_JSON_DECLARE_CODEC(TextWrap);

}  // namespace velmora_doc::item
