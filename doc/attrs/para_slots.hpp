// The table of the 80 paragraph attributes: each attribute's JSON key, its name
// for editing by key and its members in ParaAttrs and ParaProps. Only the
// sources that build the records' JSON forms and operations from it include
// it; evaluating it is costly.
#pragma once

#include "doc/attrs/para_props.hpp"
#include "doc/attrs/slots.hpp"

namespace velmora_doc::attrs {

// The 80 attributes in declaration order, in both records: each slot's JSON key
// (camelCase), its name for editing by key (snake_case) and its members. The
// JSON forms of both records, count, merge, apply, delta, common and editing
// by key all come from this table.
#define VELMORA_PARA_SLOT(member) VELMORA_ATTR_SLOT(ParaAttrs, ParaProps, member)
inline constexpr auto kParaAttrSlots = attr_slots<ParaAttrs, ParaProps>(
    // Alignment, direction, indents and spacing
    VELMORA_PARA_SLOT(align), VELMORA_PARA_SLOT(direction), VELMORA_PARA_SLOT(left_indent),
    VELMORA_PARA_SLOT(right_indent), VELMORA_PARA_SLOT(first_line_indent), VELMORA_PARA_SLOT(last_line_indent),
    VELMORA_PARA_SLOT(space_before), VELMORA_PARA_SLOT(space_after),
    // Drop caps
    VELMORA_PARA_SLOT(drop_cap_lines), VELMORA_PARA_SLOT(drop_cap_chars), VELMORA_PARA_SLOT(drop_cap_style),
    VELMORA_PARA_SLOT(drop_cap_align_left), VELMORA_PARA_SLOT(drop_cap_scale_descenders),
    // Nested, GREP and line styles
    VELMORA_PARA_SLOT(nested_styles), VELMORA_PARA_SLOT(grep_styles), VELMORA_PARA_SLOT(nested_line_styles),
    // Grid and composer
    VELMORA_PARA_SLOT(grid_align), VELMORA_PARA_SLOT(composer),
    // Hyphenation
    VELMORA_PARA_SLOT(hyphenate), VELMORA_PARA_SLOT(hyph_min_word), VELMORA_PARA_SLOT(hyph_after_first),
    VELMORA_PARA_SLOT(hyph_before_last), VELMORA_PARA_SLOT(hyph_limit), VELMORA_PARA_SLOT(hyph_zone),
    VELMORA_PARA_SLOT(hyph_capitalized), VELMORA_PARA_SLOT(hyph_last_word), VELMORA_PARA_SLOT(hyph_across_column),
    VELMORA_PARA_SLOT(hyph_weight),
    // Justification
    VELMORA_PARA_SLOT(word_space_min), VELMORA_PARA_SLOT(word_space_desired), VELMORA_PARA_SLOT(word_space_max),
    VELMORA_PARA_SLOT(letter_space_min), VELMORA_PARA_SLOT(letter_space_desired), VELMORA_PARA_SLOT(letter_space_max),
    VELMORA_PARA_SLOT(glyph_scale_min), VELMORA_PARA_SLOT(glyph_scale_desired), VELMORA_PARA_SLOT(glyph_scale_max),
    VELMORA_PARA_SLOT(auto_leading), VELMORA_PARA_SLOT(single_word_justify),
    // Arabic and Korean composition
    VELMORA_PARA_SLOT(kashidas), VELMORA_PARA_SLOT(arabic_justification), VELMORA_PARA_SLOT(paragraph_kashida_width),
    VELMORA_PARA_SLOT(korean_char_breaks),
    // Keeps and paragraph start
    VELMORA_PARA_SLOT(keep_with_next), VELMORA_PARA_SLOT(keep_lines_together), VELMORA_PARA_SLOT(keep_all_lines),
    VELMORA_PARA_SLOT(keep_first), VELMORA_PARA_SLOT(keep_last), VELMORA_PARA_SLOT(start_paragraph),
    // Columns
    VELMORA_PARA_SLOT(span_columns), VELMORA_PARA_SLOT(split_inside_gutter), VELMORA_PARA_SLOT(split_outside_gutter),
    // Rules and tabs
    VELMORA_PARA_SLOT(rule_above), VELMORA_PARA_SLOT(rule_below), VELMORA_PARA_SLOT(tabs),
    // Lists and numbering
    VELMORA_PARA_SLOT(list_type), VELMORA_PARA_SLOT(list_name), VELMORA_PARA_SLOT(start_at),
    VELMORA_PARA_SLOT(bullet_char), VELMORA_PARA_SLOT(number_style), VELMORA_PARA_SLOT(number_expression),
    VELMORA_PARA_SLOT(list_separator),
    // Line balancing and margins
    VELMORA_PARA_SLOT(balance_ragged), VELMORA_PARA_SLOT(optical_margin),
    // CJK composition
    VELMORA_PARA_SLOT(kinsoku), VELMORA_PARA_SLOT(mojikumi), VELMORA_PARA_SLOT(kinsoku_type),
    VELMORA_PARA_SLOT(kinsoku_hang), VELMORA_PARA_SLOT(bunri_kinshi), VELMORA_PARA_SLOT(rensuuji),
    VELMORA_PARA_SLOT(treat_ideographic_space_as_space),
    // Paragraph shading
    VELMORA_PARA_SLOT(shading_on), VELMORA_PARA_SLOT(shading_color), VELMORA_PARA_SLOT(shading_tint),
    VELMORA_PARA_SLOT(shading_offsets),
    // Paragraph border
    VELMORA_PARA_SLOT(border_on), VELMORA_PARA_SLOT(border_weights), VELMORA_PARA_SLOT(border_color),
    VELMORA_PARA_SLOT(border_tint), VELMORA_PARA_SLOT(border_offsets));
#undef VELMORA_PARA_SLOT
static_assert(decltype(kParaAttrSlots)::size == 80);

}  // namespace velmora_doc::attrs
