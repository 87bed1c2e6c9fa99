// The flexible-layout setting of a page item ("Flex Zavedu"): a group item
// that carries one is a flex container whose members are arranged in rows or
// columns, with padding, gaps, justification along the main axis and
// alignment across it; the container may size itself to its content.
//
// Plain data: the record keeps whatever numbers it is given and writes them
// back unchanged; the arrangement reads a negative or non-finite padding or
// gap as 0. Lengths are in the container's own coordinates (those of its path).
#pragma once

#include <cstdint>

#include "base/json/record_form.hpp"
#include "geom/sides.hpp"

namespace velmora_doc::flex {

// The main axis and the end at which the first member stands.
enum class FlexDirection : std::uint8_t { Row, RowReverse, Column, ColumnReverse };
// How free space is spread along the main axis, per line.
enum class FlexJustify : std::uint8_t { FlexStart, Center, FlexEnd, SpaceBetween, SpaceAround, SpaceEvenly };
// Position across the main axis: of each member in its line, and of the lines in the container.
enum class FlexAlign : std::uint8_t { Start, Center, End };
// Fixed keeps the container's extent on an axis; Auto makes it the content's extent plus the padding.
enum class FlexSize : std::uint8_t { Fixed, Auto };

struct FlexZavedu {
    FlexDirection direction = FlexDirection::Row;
    // Members may break into several lines along the main axis.
    bool wrap = false;
    FlexJustify justify = FlexJustify::FlexStart;
    FlexAlign align = FlexAlign::Start;
    FlexSize width = FlexSize::Fixed;
    FlexSize height = FlexSize::Fixed;
    // Inner margins: top, left, bottom, right.
    velmora_geom::Tlbr padding;
    // Between neighbours in a row, or between columns.
    double gap_h = 0.0;
    // Between neighbours in a column, or between rows.
    double gap_v = 0.0;

    friend bool operator==(const FlexZavedu&, const FlexZavedu&) = default;
};

constexpr auto json_form(base::json::Tag<FlexDirection>) {
    using base::json::value;
    using D = FlexDirection;
    return base::json::enumeration<D>("FlexDirection", value("row", D::Row), value("rowReverse", D::RowReverse),
                                      value("column", D::Column), value("columnReverse", D::ColumnReverse));
}

constexpr auto json_form(base::json::Tag<FlexJustify>) {
    using base::json::value;
    using J = FlexJustify;
    return base::json::enumeration<J>("FlexJustify", value("flexStart", J::FlexStart), value("center", J::Center),
                                      value("flexEnd", J::FlexEnd), value("spaceBetween", J::SpaceBetween),
                                      value("spaceAround", J::SpaceAround), value("spaceEvenly", J::SpaceEvenly));
}

constexpr auto json_form(base::json::Tag<FlexAlign>) {
    using base::json::value;
    using A = FlexAlign;
    return base::json::enumeration<A>("FlexAlign", value("start", A::Start), value("center", A::Center),
                                      value("end", A::End));
}

constexpr auto json_form(base::json::Tag<FlexSize>) {
    using base::json::value;
    return base::json::enumeration<FlexSize>("FlexSize", value("fixed", FlexSize::Fixed),
                                             value("auto", FlexSize::Auto));
}

// Every key may be missing (it takes its default) and every key is written.
constexpr auto json_form(base::json::Tag<FlexZavedu>) {
    using base::json::field;
    using T = FlexZavedu;
    return base::json::record<T>("FlexZavedu", field("direction", &T::direction).or_default(),
                                 field("wrap", &T::wrap).or_default(), field("justify", &T::justify).or_default(),
                                 field("align", &T::align).or_default(), field("width", &T::width).or_default(),
                                 field("height", &T::height).or_default(), field("padding", &T::padding).or_default(),
                                 field("gapH", &T::gap_h).or_default(), field("gapV", &T::gap_v).or_default());
}
BASE_JSON_DECLARE_CODEC(FlexZavedu);

}  // namespace velmora_doc::flex
