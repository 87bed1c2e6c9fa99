// The resolved paragraph properties: the 80 paragraph attributes, every one with
// a value. Style resolution starts from the defaults (a default-constructed
// record) and applies the style chain's `ParaAttrs` and then the paragraph's
// overrides; the composer, the exporters and the commands read this form.
//
// Three properties stay optional when resolved: `paragraph_kashida_width`,
// `start_at` and `kinsoku`.
//
// JSON: an object with all 80 keys (null for an absent optional property); read
// from an object in which missing keys take the defaults, or from an array of
// at most 80 values in declaration order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/attrs/para_attrs.hpp"

namespace velmora_doc::attrs {

struct ParaProps {
    // Alignment, direction, indents and spacing (lengths in points)
    Align align = Align::Left;
    TextDirection direction = TextDirection::LeftToRight;
    double left_indent = 0.0;
    double right_indent = 0.0;
    double first_line_indent = 0.0;
    double last_line_indent = 0.0;
    double space_before = 0.0;
    double space_after = 0.0;
    // Drop caps
    std::uint32_t drop_cap_lines = 0;  // lines the drop cap spans
    std::uint32_t drop_cap_chars = 0;  // characters set as drop cap
    std::string drop_cap_style;        // character style name
    bool drop_cap_align_left = true;
    bool drop_cap_scale_descenders = false;
    // Nested, GREP and line styles, in order
    std::vector<NestedStyle> nested_styles;
    std::vector<GrepStyle> grep_styles;
    std::vector<NestedLineStyle> nested_line_styles;
    // Grid and composer
    GridAlign grid_align = GridAlign::None;
    Composer composer = Composer::Paragraph;
    // Hyphenation
    bool hyphenate = true;
    std::uint32_t hyph_min_word = 5;     // shortest word that may be hyphenated, in letters
    std::uint32_t hyph_after_first = 2;  // fewest letters before a hyphen
    std::uint32_t hyph_before_last = 2;  // fewest letters after a hyphen
    std::uint32_t hyph_limit = 3;        // most consecutive hyphenated lines
    double hyph_zone = 36.0;             // points
    bool hyph_capitalized = true;
    bool hyph_last_word = true;
    bool hyph_across_column = true;
    double hyph_weight = 0.5;  // 0 to 1
    // Justification (fractions: 1 is 100 %)
    double word_space_min = 0.8;
    double word_space_desired = 1.0;
    double word_space_max = 1.33;
    double letter_space_min = 0.0;
    double letter_space_desired = 0.0;
    double letter_space_max = 0.0;
    double glyph_scale_min = 1.0;
    double glyph_scale_desired = 1.0;
    double glyph_scale_max = 1.0;
    double auto_leading = 1.2;  // of the type size
    Align single_word_justify = Align::FullyJustified;
    // Arabic and Korean composition
    bool kashidas = true;
    std::string arabic_justification;
    std::optional<double> paragraph_kashida_width;  // none: no preset width
    bool korean_char_breaks = false;
    // Keeps and paragraph start
    std::uint32_t keep_with_next = 0;  // lines of the next paragraph kept with this one
    bool keep_lines_together = false;
    bool keep_all_lines = false;
    std::uint32_t keep_first = 2;
    std::uint32_t keep_last = 2;
    StartParagraph start_paragraph = StartParagraph::Anywhere;
    // Columns
    SpanColumns span_columns = span_columns::Single{};
    double split_inside_gutter = 6.0;
    double split_outside_gutter = 0.0;
    // Rules and tabs
    Rule rule_above;
    Rule rule_below;
    std::vector<TabStop> tabs;
    // Lists and numbering
    ListType list_type = ListType::None;
    std::string list_name;
    std::optional<std::uint32_t> start_at;  // none: continue the numbering
    std::string bullet_char = "\u2022";
    NumberStyle number_style = NumberStyle::Arabic;
    std::string number_expression = "^#.^t";
    std::string list_separator = "\t";
    // Line balancing and margins
    bool balance_ragged = false;
    bool optical_margin = false;
    // CJK composition
    std::optional<cjk::Kinsoku> kinsoku;
    std::string mojikumi;
    std::string kinsoku_type;
    cjk::KinsokuHang kinsoku_hang = cjk::KinsokuHang::None;
    bool bunri_kinshi = false;
    bool rensuuji = true;
    bool treat_ideographic_space_as_space = false;
    // Paragraph shading
    bool shading_on = false;
    std::string shading_color = "[Black]";
    float shading_tint = 0.2f;
    SideValues shading_offsets{0.0, 0.0, 0.0, 0.0};
    // Paragraph border
    bool border_on = false;
    SideValues border_weights{1.0, 1.0, 1.0, 1.0};
    std::string border_color = "[Black]";
    float border_tint = 1.0f;
    SideValues border_offsets{0.0, 0.0, 0.0, 0.0};

    // The default properties (the same as a default-constructed record).
    static ParaProps defaults() { return ParaProps{}; }

    // Sets every property that `attrs` sets to a copy of its value; set to none
    // makes an optional property absent.
    void apply(const ParaAttrs& attrs);

    // The attributes that take this record to `to`: every property whose value
    // differs (exactly: floats without tolerance, so a NaN always differs) is
    // set to `to`'s value, set to none where `to` has none.
    [[nodiscard]] ParaAttrs delta(const ParaProps& to) const;

    // The attributes on whose values all the records agree, each set to that
    // value (set to none for an absent optional property); nothing for no
    // records. For one record every attribute is set.
    [[nodiscard]] static ParaAttrs common(std::span<const std::reference_wrapper<const ParaProps>> records);

    // The label of a bulleted paragraph: the bullet without line feeds and
    // carriage returns, then the expanded separator pattern.
    [[nodiscard]] std::string bullet_label() const;

    friend bool operator==(const ParaProps&, const ParaProps&) = default;
};

BASE_JSON_DECLARE_CODEC(ParaProps);

// The operations of the table (para_ops.cpp); slots.hpp defines the class.
class AttrTable;
const AttrTable& para_attr_table();


}  // namespace velmora_doc::attrs
