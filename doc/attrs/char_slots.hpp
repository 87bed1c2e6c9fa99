// The table of the 62 character attributes: each attribute's JSON key, its name
// for editing by key and its members in CharAttrs and CharProps. Only the
// sources that build the records' JSON forms and operations from it, and the
// tests that walk every attribute, include it; evaluating it is costly.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "doc/attrs/char_props.hpp"
#include "doc/attrs/slots.hpp"

namespace velmora_doc::attrs {

// The 62 attributes in declaration order, in both records: each slot's JSON key
// (`key`, camelCase), its name for editing by key (`name`, snake_case) and its
// members (`sparse`, `resolved`). The JSON forms of both records, count, merge,
// apply, delta, common and editing by key all come from this table.
#define VELMORA_CHAR_SLOT(member) VELMORA_ATTR_SLOT(CharAttrs, CharProps, member)
inline constexpr auto kCharAttrSlots = attr_slots<CharAttrs, CharProps>(
    VELMORA_CHAR_SLOT(font_family), VELMORA_CHAR_SLOT(font_style), VELMORA_CHAR_SLOT(size), VELMORA_CHAR_SLOT(leading),
    VELMORA_CHAR_SLOT(kerning), VELMORA_CHAR_SLOT(tracking), VELMORA_CHAR_SLOT(leading_aki),
    VELMORA_CHAR_SLOT(trailing_aki), VELMORA_CHAR_SLOT(tsume), VELMORA_CHAR_SLOT(jidori),
    VELMORA_CHAR_SLOT(character_alignment), VELMORA_CHAR_SLOT(leading_model), VELMORA_CHAR_SLOT(kenten_character),
    VELMORA_CHAR_SLOT(h_scale), VELMORA_CHAR_SLOT(v_scale), VELMORA_CHAR_SLOT(baseline_shift), VELMORA_CHAR_SLOT(skew),
    VELMORA_CHAR_SLOT(fill), VELMORA_CHAR_SLOT(fill_tint), VELMORA_CHAR_SLOT(stroke), VELMORA_CHAR_SLOT(stroke_tint),
    VELMORA_CHAR_SLOT(stroke_weight), VELMORA_CHAR_SLOT(stroke_behind_fill), VELMORA_CHAR_SLOT(capitalization),
    VELMORA_CHAR_SLOT(position), VELMORA_CHAR_SLOT(underline), VELMORA_CHAR_SLOT(strikethrough),
    VELMORA_CHAR_SLOT(underline_weight), VELMORA_CHAR_SLOT(underline_offset), VELMORA_CHAR_SLOT(underline_color),
    VELMORA_CHAR_SLOT(underline_tint), VELMORA_CHAR_SLOT(strikethrough_weight), VELMORA_CHAR_SLOT(strikethrough_offset),
    VELMORA_CHAR_SLOT(strikethrough_color), VELMORA_CHAR_SLOT(strikethrough_tint), VELMORA_CHAR_SLOT(glyph_form),
    VELMORA_CHAR_SLOT(ligatures), VELMORA_CHAR_SLOT(no_break), VELMORA_CHAR_SLOT(tate_chu_yoko),
    VELMORA_CHAR_SLOT(tate_chu_yoko_x_offset), VELMORA_CHAR_SLOT(tate_chu_yoko_y_offset), VELMORA_CHAR_SLOT(ruby),
    VELMORA_CHAR_SLOT(kenten), VELMORA_CHAR_SLOT(warichu), VELMORA_CHAR_SLOT(warichu_lines),
    VELMORA_CHAR_SLOT(warichu_size), VELMORA_CHAR_SLOT(warichu_line_spacing), VELMORA_CHAR_SLOT(warichu_alignment),
    VELMORA_CHAR_SLOT(warichu_chars_before_break), VELMORA_CHAR_SLOT(warichu_chars_after_break),
    VELMORA_CHAR_SLOT(digits), VELMORA_CHAR_SLOT(character_direction), VELMORA_CHAR_SLOT(allow_kashidas),
    VELMORA_CHAR_SLOT(diacritic_position), VELMORA_CHAR_SLOT(diacritic_x_offset), VELMORA_CHAR_SLOT(diacritic_y_offset),
    VELMORA_CHAR_SLOT(positional_form), VELMORA_CHAR_SLOT(language), VELMORA_CHAR_SLOT(otf_features),
    VELMORA_CHAR_SLOT(conditions), VELMORA_CHAR_SLOT(change), VELMORA_CHAR_SLOT(xml_tag));
#undef VELMORA_CHAR_SLOT

inline constexpr std::size_t kCharAttrCount = decltype(kCharAttrSlots)::size;
static_assert(kCharAttrCount == 62);

// The names that editing by key knows, in declaration order.
inline constexpr std::array<std::string_view, kCharAttrCount> kCharAttrNames = kCharAttrSlots.names();

// Calls fn(slot) for each attribute in declaration order.
template <class Fn>
constexpr void for_each_char_attr(Fn&& fn) {
    kCharAttrSlots.for_each(fn);
}

}  // namespace velmora_doc::attrs
