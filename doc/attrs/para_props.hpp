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

constexpr auto json_form(base::json::Tag<ParaProps>) {
    using namespace base::json;
    using P = ParaProps;
    return record<P>(
        "ParaProps", field("align", &P::align).or_default(), field("direction", &P::direction).or_default(),
        field("leftIndent", &P::left_indent).or_default(), field("rightIndent", &P::right_indent).or_default(),
        field("firstLineIndent", &P::first_line_indent).or_default(),
        field("lastLineIndent", &P::last_line_indent).or_default(),
        field("spaceBefore", &P::space_before).or_default(), field("spaceAfter", &P::space_after).or_default(),
        field("dropCapLines", &P::drop_cap_lines).or_default(), field("dropCapChars", &P::drop_cap_chars).or_default(),
        field("dropCapStyle", &P::drop_cap_style).or_default(),
        field("dropCapAlignLeft", &P::drop_cap_align_left).or_default(),
        field("dropCapScaleDescenders", &P::drop_cap_scale_descenders).or_default(),
        field("nestedStyles", &P::nested_styles).or_default(), field("grepStyles", &P::grep_styles).or_default(),
        field("nestedLineStyles", &P::nested_line_styles).or_default(),
        field("gridAlign", &P::grid_align).or_default(), field("composer", &P::composer).or_default(),
        field("hyphenate", &P::hyphenate).or_default(), field("hyphMinWord", &P::hyph_min_word).or_default(),
        field("hyphAfterFirst", &P::hyph_after_first).or_default(),
        field("hyphBeforeLast", &P::hyph_before_last).or_default(), field("hyphLimit", &P::hyph_limit).or_default(),
        field("hyphZone", &P::hyph_zone).or_default(), field("hyphCapitalized", &P::hyph_capitalized).or_default(),
        field("hyphLastWord", &P::hyph_last_word).or_default(),
        field("hyphAcrossColumn", &P::hyph_across_column).or_default(),
        field("hyphWeight", &P::hyph_weight).or_default(), field("wordSpaceMin", &P::word_space_min).or_default(),
        field("wordSpaceDesired", &P::word_space_desired).or_default(),
        field("wordSpaceMax", &P::word_space_max).or_default(),
        field("letterSpaceMin", &P::letter_space_min).or_default(),
        field("letterSpaceDesired", &P::letter_space_desired).or_default(),
        field("letterSpaceMax", &P::letter_space_max).or_default(),
        field("glyphScaleMin", &P::glyph_scale_min).or_default(),
        field("glyphScaleDesired", &P::glyph_scale_desired).or_default(),
        field("glyphScaleMax", &P::glyph_scale_max).or_default(),
        field("autoLeading", &P::auto_leading).or_default(),
        field("singleWordJustify", &P::single_word_justify).or_default(),
        field("kashidas", &P::kashidas).or_default(),
        field("arabicJustification", &P::arabic_justification).or_default(),
        field("paragraphKashidaWidth", &P::paragraph_kashida_width),
        field("koreanCharBreaks", &P::korean_char_breaks).or_default(),
        field("keepWithNext", &P::keep_with_next).or_default(),
        field("keepLinesTogether", &P::keep_lines_together).or_default(),
        field("keepAllLines", &P::keep_all_lines).or_default(), field("keepFirst", &P::keep_first).or_default(),
        field("keepLast", &P::keep_last).or_default(), field("startParagraph", &P::start_paragraph).or_default(),
        field("spanColumns", &P::span_columns).or_default(),
        field("splitInsideGutter", &P::split_inside_gutter).or_default(),
        field("splitOutsideGutter", &P::split_outside_gutter).or_default(),
        field("ruleAbove", &P::rule_above).or_default(), field("ruleBelow", &P::rule_below).or_default(),
        field("tabs", &P::tabs).or_default(), field("listType", &P::list_type).or_default(),
        field("listName", &P::list_name).or_default(), field("startAt", &P::start_at),
        field("bulletChar", &P::bullet_char).or_default(), field("numberStyle", &P::number_style).or_default(),
        field("numberExpression", &P::number_expression).or_default(),
        field("listSeparator", &P::list_separator).or_default(),
        field("balanceRagged", &P::balance_ragged).or_default(),
        field("opticalMargin", &P::optical_margin).or_default(), field("kinsoku", &P::kinsoku),
        field("mojikumi", &P::mojikumi).or_default(), field("kinsokuType", &P::kinsoku_type).or_default(),
        field("kinsokuHang", &P::kinsoku_hang).or_default(), field("bunriKinshi", &P::bunri_kinshi).or_default(),
        field("rensuuji", &P::rensuuji).or_default(),
        field("treatIdeographicSpaceAsSpace", &P::treat_ideographic_space_as_space).or_default(),
        field("shadingOn", &P::shading_on).or_default(), field("shadingColor", &P::shading_color).or_default(),
        field("shadingTint", &P::shading_tint).or_default(),
        field("shadingOffsets", &P::shading_offsets).or_default(), field("borderOn", &P::border_on).or_default(),
        field("borderWeights", &P::border_weights).or_default(), field("borderColor", &P::border_color).or_default(),
        field("borderTint", &P::border_tint).or_default(), field("borderOffsets", &P::border_offsets).or_default());
}
BASE_JSON_DECLARE_CODEC(ParaProps);

}  // namespace velmora_doc::attrs
