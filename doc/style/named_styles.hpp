// Paragraph, character and object styles: named records in the style set's
// lists (styles.hpp), referred to everywhere by name. Paragraph and character
// styles resolve along their based-on chains (Styles::resolve_para and
// resolve_char); an object style is used as it stands, its `based_on` carried
// and written but never followed.
//
// Plain data: names are exact byte strings, never trimmed; a `based_on` or
// `next_style` naming no style is kept and written back as read.
//
// JSON: an object with the keys in field order; "name" always written, the
// optional names, fill, stroke, paragraph style and frame options only when
// set, "para" and "chars" always, "shortcut" only when not empty. Every key
// may be missing except the name of a paragraph or character style; null
// reads as not set for the optional fields and is a type error elsewhere.
// Also read from an array of the values in field order.
#pragma once

#include <optional>
#include <string>

#include "base/json/record_form.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/para_attrs.hpp"
#include "doc/item/fill.hpp"
#include "doc/item/frame_options.hpp"
#include "doc/item/stroke.hpp"

namespace velmora_doc::styles {

struct ParagraphStyle {
    std::string name;
    std::optional<std::string> based_on;
    // The style of the paragraph that follows one of this style.
    std::optional<std::string> next_style;
    attrs::ParaAttrs para;
    attrs::CharAttrs chars;  // for the text of its paragraphs
    std::string shortcut;    // empty: none
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

struct CharacterStyle {
    std::string name;
    std::optional<std::string> based_on;
    attrs::CharAttrs chars;
    std::string shortcut;
    friend bool operator==(const CharacterStyle&, const CharacterStyle&) = default;
};

// What an object style gives an item; an unset field gives nothing.
struct ObjectStyle {
    std::string name;
    std::optional<std::string> based_on;
    std::optional<item::Fill> fill;
    std::optional<item::Stroke> stroke;
    std::optional<std::string> paragraph_style;  // for the text of a text frame
    std::optional<item::TextFrameOptions> text_frame;
    friend bool operator==(const ObjectStyle&, const ObjectStyle&) = default;
};

constexpr auto json_form(base::json::Tag<ParagraphStyle>) {
    using namespace base::json;
    using S = ParagraphStyle;
    return record<S>("ParagraphStyle", field("name", &S::name), field("basedOn", &S::based_on).skip_if_none(),
                     field("nextStyle", &S::next_style).skip_if_none(), field("para", &S::para).or_default(),
                     field("chars", &S::chars).or_default(),
                     field("shortcut", &S::shortcut).or_default().skip_if_empty());
}
BASE_JSON_DECLARE_CODEC(ParagraphStyle);

constexpr auto json_form(base::json::Tag<CharacterStyle>) {
    using namespace base::json;
    using S = CharacterStyle;
    return record<S>("CharacterStyle", field("name", &S::name), field("basedOn", &S::based_on).skip_if_none(),
                     field("chars", &S::chars).or_default(),
                     field("shortcut", &S::shortcut).or_default().skip_if_empty());
}
BASE_JSON_DECLARE_CODEC(CharacterStyle);

constexpr auto json_form(base::json::Tag<ObjectStyle>) {
    using namespace base::json;
    using S = ObjectStyle;
    return record<S>("ObjectStyle", field("name", &S::name).or_default(), field("basedOn", &S::based_on).skip_if_none(),
                     field("fill", &S::fill).skip_if_none(), field("stroke", &S::stroke).skip_if_none(),
                     field("paragraphStyle", &S::paragraph_style).skip_if_none(),
                     field("textFrame", &S::text_frame).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(ObjectStyle);

}  // namespace velmora_doc::styles
