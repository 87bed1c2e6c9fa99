// The sparse paragraph attributes: 80 attributes, each not set or set. Paragraph
// styles hold the attributes they set themselves and every paragraph holds its
// overrides in this form; style resolution lays them over the resolved
// `ParaProps` (para_props.hpp).
//
// Plain data: no value is ranged or checked (style, swatch, list and kinsoku
// names included).
//
// JSON: an object with exactly the attributes that are set, in declaration
// order, under their camelCase keys; {} for the empty record. Null reads as not
// set, except for the three attributes that can be set to none
// (`paragraphKashidaWidth`, `startAt`, `kinsoku`, three-state `Nullable`s that
// switch the property off whatever the style chain says): there null is "set
// to none", which is also how that state is written, so it survives a save and
// a reload.
// Also read from an array of the values in declaration order (at most 80;
// missing trailing values are not set). Unknown keys are skipped.
//
// This header holds the record's layout and its JSON form only, so that the
// many sources that hold attributes do not compile again when the editing
// helpers change: editing by key is para_edit.hpp, the operations built from
// the attribute table para_props.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record_form.hpp"
#include "doc/attrs/char_enums.hpp"
#include "doc/attrs/grep.hpp"
#include "doc/attrs/kinsoku.hpp"
#include "doc/attrs/nested.hpp"
#include "doc/attrs/para_enums.hpp"
#include "doc/attrs/rules.hpp"
#include "doc/attrs/tabs.hpp"

namespace velmora_doc::attrs {

// Four lengths in points, in the order top, left, bottom, right.
using SideValues = std::array<double, 4>;

// The attributes in declaration order; units and meanings as in `ParaProps`.
struct ParaAttrs {
    // Alignment, direction, indents and spacing
    std::optional<Align> align;
    std::optional<TextDirection> direction;
    std::optional<double> left_indent;
    std::optional<double> right_indent;
    std::optional<double> first_line_indent;
    std::optional<double> last_line_indent;
    std::optional<double> space_before;
    std::optional<double> space_after;
    // Drop caps
    std::optional<std::uint32_t> drop_cap_lines;
    std::optional<std::uint32_t> drop_cap_chars;
    std::optional<std::string> drop_cap_style;
    std::optional<bool> drop_cap_align_left;
    std::optional<bool> drop_cap_scale_descenders;
    // Nested, GREP and line styles
    std::optional<std::vector<NestedStyle>> nested_styles;
    std::optional<std::vector<GrepStyle>> grep_styles;
    std::optional<std::vector<NestedLineStyle>> nested_line_styles;
    // Grid and composer
    std::optional<GridAlign> grid_align;
    std::optional<Composer> composer;
    // Hyphenation
    std::optional<bool> hyphenate;
    std::optional<std::uint32_t> hyph_min_word;
    std::optional<std::uint32_t> hyph_after_first;
    std::optional<std::uint32_t> hyph_before_last;
    std::optional<std::uint32_t> hyph_limit;
    std::optional<double> hyph_zone;
    std::optional<bool> hyph_capitalized;
    std::optional<bool> hyph_last_word;
    std::optional<bool> hyph_across_column;
    std::optional<double> hyph_weight;
    // Justification
    std::optional<double> word_space_min;
    std::optional<double> word_space_desired;
    std::optional<double> word_space_max;
    std::optional<double> letter_space_min;
    std::optional<double> letter_space_desired;
    std::optional<double> letter_space_max;
    std::optional<double> glyph_scale_min;
    std::optional<double> glyph_scale_desired;
    std::optional<double> glyph_scale_max;
    std::optional<double> auto_leading;
    std::optional<Align> single_word_justify;
    // Arabic and Korean composition
    std::optional<bool> kashidas;
    std::optional<std::string> arabic_justification;
    base::json::Nullable<double> paragraph_kashida_width;
    std::optional<bool> korean_char_breaks;
    // Keeps and paragraph start
    std::optional<std::uint32_t> keep_with_next;
    std::optional<bool> keep_lines_together;
    std::optional<bool> keep_all_lines;
    std::optional<std::uint32_t> keep_first;
    std::optional<std::uint32_t> keep_last;
    std::optional<StartParagraph> start_paragraph;
    // Columns
    std::optional<SpanColumns> span_columns;
    std::optional<double> split_inside_gutter;
    std::optional<double> split_outside_gutter;
    // Rules and tabs
    std::optional<Rule> rule_above;
    std::optional<Rule> rule_below;
    std::optional<std::vector<TabStop>> tabs;
    // Lists and numbering
    std::optional<ListType> list_type;
    std::optional<std::string> list_name;
    base::json::Nullable<std::uint32_t> start_at;
    std::optional<std::string> bullet_char;
    std::optional<NumberStyle> number_style;
    std::optional<std::string> number_expression;
    std::optional<std::string> list_separator;
    // Line balancing and margins
    std::optional<bool> balance_ragged;
    std::optional<bool> optical_margin;
    // CJK composition
    base::json::Nullable<cjk::Kinsoku> kinsoku;
    std::optional<std::string> mojikumi;
    std::optional<std::string> kinsoku_type;
    std::optional<cjk::KinsokuHang> kinsoku_hang;
    std::optional<bool> bunri_kinshi;
    std::optional<bool> rensuuji;
    std::optional<bool> treat_ideographic_space_as_space;
    // Paragraph shading
    std::optional<bool> shading_on;
    std::optional<std::string> shading_color;
    std::optional<float> shading_tint;
    std::optional<SideValues> shading_offsets;
    // Paragraph border
    std::optional<bool> border_on;
    std::optional<SideValues> border_weights;
    std::optional<std::string> border_color;
    std::optional<float> border_tint;
    std::optional<SideValues> border_offsets;

    // The number of attributes that are set (set to none counts): 0 to 80.
    [[nodiscard]] std::size_t count() const;
    [[nodiscard]] bool is_empty() const { return count() == 0; }

    // Lays `overlay` over this record: every attribute set in `overlay` (set to
    // none included) replaces this one's whole; lists, rules, column spans and
    // kinsoku sets are never combined element by element.
    void merge(const ParaAttrs& overlay);

    friend bool operator==(const ParaAttrs&, const ParaAttrs&) = default;
};

// The JSON form comes from the attribute table of para_props.hpp, which needs
// ParaProps complete too; it is compiled in para_ops.cpp.
BASE_JSON_DECLARE_CODEC(ParaAttrs);

}  // namespace velmora_doc::attrs
