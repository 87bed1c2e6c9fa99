// Tab stops of a paragraph.
//
// The list keeps the order in which it was given; the composer takes the first
// stop in list order that lies beyond the pen, so nothing here sorts it.
#pragma once

#include <cstdint>
#include <string>

#include "base/json/record_form.hpp"

namespace velmora_doc::attrs {

enum class TabAlign : std::uint8_t {
    Left,    // the text after the tab starts at the stop
    Center,  // is centred on the stop
    Right,   // ends at the stop
    Char,    // its first alignment character sits at the stop
};

struct TabStop {
    double position = 0;  // points from the edge the paragraph's indents are measured from
    TabAlign align = TabAlign::Left;
    std::string leader;    // text set in the gap the tab opens; empty for none
    std::string align_on;  // for `Char` stops: its first character; empty means U+002E

    // The character a `Char` stop aligns on: the first character of `align_on`,
    // or the full stop when it is empty.
    [[nodiscard]] char32_t alignment_char() const;

    friend bool operator==(const TabStop&, const TabStop&) = default;
};

constexpr auto json_form(base::json::Tag<TabAlign>) {
    using namespace base::json;
    return enumeration<TabAlign>("TabAlign", value("left", TabAlign::Left), value("center", TabAlign::Center),
                                 value("right", TabAlign::Right), value("char", TabAlign::Char));
}

constexpr auto json_form(base::json::Tag<TabStop>) {
    using namespace base::json;
    return record<TabStop>("TabStop", field("position", &TabStop::position),
                           field("align", &TabStop::align).or_default(),
                           field("leader", &TabStop::leader).or_default().skip_if_empty(),
                           field("alignOn", &TabStop::align_on).or_default().skip_if_empty());
}
BASE_JSON_DECLARE_CODEC(TabStop);

}  // namespace velmora_doc::attrs
