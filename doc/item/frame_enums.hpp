// Enumerations of the text-frame options that other records reuse: the
// first-baseline rule (footnote options) and vertical justification (table
// cells).
#pragma once

#include <cstdint>

#include "base/json/record.hpp"

namespace velmora_doc::item {

// How the first baseline of frame text is placed.
enum class FirstBaseline : std::uint8_t { Ascent, CapHeight, Leading, XHeight, Fixed, EmboxHeight };

// Vertical justification of frame or cell text.
enum class VerticalJustification : std::uint8_t { Top, Center, Bottom, Justify };

constexpr auto json_form(base::json::Tag<FirstBaseline>) {
    using namespace base::json;
    return enumeration<FirstBaseline>("FirstBaseline", value("ascent", FirstBaseline::Ascent),
                                      value("capHeight", FirstBaseline::CapHeight),
                                      value("leading", FirstBaseline::Leading),
                                      value("xHeight", FirstBaseline::XHeight), value("fixed", FirstBaseline::Fixed),
                                      value("emboxHeight", FirstBaseline::EmboxHeight));
}

constexpr auto json_form(base::json::Tag<VerticalJustification>) {
    using namespace base::json;
    return enumeration<VerticalJustification>(
        "VerticalJustification", value("top", VerticalJustification::Top),
        value("center", VerticalJustification::Center), value("bottom", VerticalJustification::Bottom),
        value("justify", VerticalJustification::Justify));
}

}  // namespace velmora_doc::item
