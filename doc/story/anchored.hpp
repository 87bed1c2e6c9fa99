// Anchored objects: page items held in a story at U+E00E marks, with their
// placement against the text.
//
// AnchorPosition is internally tagged by "kind" ("inline", "aboveLine",
// "custom"); its payload keys keep their underscores ("y_offset",
// "space_before", ...). Every payload key is written, every one optional on
// reading; also ["custom", x_relative, ...].
//
// AnchoredObject: {"item": ..., "position": ...}; "item" required, a missing
// "position" is inline at offset 0; also [item, position].
#pragma once

#include <cstdint>
#include <variant>

#include "base/json/record_form.hpp"
#include "doc/item/item.hpp"

namespace velmora_doc::anchored {

// What the offsets of a custom position are measured from.
enum class AnchorRelative : std::uint8_t { Anchor, TextFrame, ColumnEdge, PageMargin, PageEdge };

enum class AnchorAlign : std::uint8_t { Left, Center, Right };

struct Inline {
    double y_offset = 0.0;
    friend bool operator==(const Inline&, const Inline&) = default;
};

struct AboveLine {
    AnchorAlign align = AnchorAlign::Left;
    double space_before = 0.0;
    double space_after = 0.0;
    friend bool operator==(const AboveLine&, const AboveLine&) = default;
};

struct Custom {
    AnchorRelative x_relative = AnchorRelative::Anchor;
    AnchorRelative y_relative = AnchorRelative::Anchor;
    double x_offset = 0.0;
    double y_offset = 0.0;
    std::uint8_t object_point = 0;  // reference-point index
    std::uint8_t ref_point = 0;     // reference-point index
    bool keep_within_column = false;
    friend bool operator==(const Custom&, const Custom&) = default;
};

// The default position is inline at offset 0.
using AnchorPosition = std::variant<Inline, AboveLine, Custom>;

struct AnchoredObject {
    item::Item item;
    AnchorPosition position;

    // The record given to an anchored-object mark that arrives without one:
    // a rectangle item of id 0 on layer 0 whose outline is the empty
    // rectangle at the origin, placed inline.
    static AnchoredObject make_default();

    friend bool operator==(const AnchoredObject&, const AnchoredObject&) = default;
};

constexpr auto json_form(base::json::Tag<AnchorRelative>) {
    using namespace base::json;
    return enumeration<AnchorRelative>("AnchorRelative", value("anchor", AnchorRelative::Anchor),
                                       value("textFrame", AnchorRelative::TextFrame),
                                       value("columnEdge", AnchorRelative::ColumnEdge),
                                       value("pageMargin", AnchorRelative::PageMargin),
                                       value("pageEdge", AnchorRelative::PageEdge));
}

constexpr auto json_form(base::json::Tag<AnchorAlign>) {
    using namespace base::json;
    return enumeration<AnchorAlign>("AnchorAlign", value("left", AnchorAlign::Left),
                                    value("center", AnchorAlign::Center), value("right", AnchorAlign::Right));
}

constexpr auto json_form(base::json::Tag<Inline>) {
    using namespace base::json;
    return struct_variant<Inline>("AnchorPosition::Inline", field("y_offset", &Inline::y_offset).or_default());
}

constexpr auto json_form(base::json::Tag<AboveLine>) {
    using namespace base::json;
    return struct_variant<AboveLine>("AnchorPosition::AboveLine", field("align", &AboveLine::align).or_default(),
                                     field("space_before", &AboveLine::space_before).or_default(),
                                     field("space_after", &AboveLine::space_after).or_default());
}

constexpr auto json_form(base::json::Tag<Custom>) {
    using namespace base::json;
    return struct_variant<Custom>(
        "AnchorPosition::Custom", field("x_relative", &Custom::x_relative).or_default(),
        field("y_relative", &Custom::y_relative).or_default(), field("x_offset", &Custom::x_offset).or_default(),
        field("y_offset", &Custom::y_offset).or_default(), field("object_point", &Custom::object_point).or_default(),
        field("ref_point", &Custom::ref_point).or_default(),
        field("keep_within_column", &Custom::keep_within_column).or_default());
}

constexpr auto json_form(base::json::Tag<AnchorPosition>) {
    using namespace base::json;
    return internally_tagged<AnchorPosition>("AnchorPosition", "kind", alt<Inline>("inline"),
                                             alt<AboveLine>("aboveLine"), alt<Custom>("custom"));
}
BASE_JSON_DECLARE_CODEC(AnchorPosition);

constexpr auto json_form(base::json::Tag<AnchoredObject>) {
    using namespace base::json;
    return record<AnchoredObject>("AnchoredObject", field("item", &AnchoredObject::item),
                                  field("position", &AnchoredObject::position).or_default());
}
BASE_JSON_DECLARE_CODEC(AnchoredObject);

}  // namespace velmora_doc::anchored
