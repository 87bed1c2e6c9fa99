// Records with every paragraph attribute holding a value other than its
// default, for the round-trip and operation tests.
#pragma once

#include <cmath>

#include "doc/attrs/kinsoku_sets.hpp"
#include "doc/attrs/para_props.hpp"

namespace para_test {

using namespace velmora_doc::attrs;

// The delta test applies this record to the defaults, takes the difference and expects exactly
// this record back with a count of 80. A field left out, or set to its default, breaks that test,
// so a new attribute needs a line here.
inline ParaAttrs full_attrs() {
    ParaAttrs a;
    a.align = Align::AwayFromSpine;
    a.direction = TextDirection::RightToLeft;
    a.left_indent = 12.5;
    a.right_indent = -3;
    a.first_line_indent = 0.1;
    // Equality is exact: a comparison with a tolerance would treat this as the default 0.0 and
    // drop it from a delta.
    a.last_line_indent = 1e-12;
    a.space_before = 1e300;
    a.space_after = 6;
    a.drop_cap_lines = 3;
    // 2^32 - 1, the largest 32-bit unsigned value; a round trip through a signed 32-bit number
    // would lose it.
    a.drop_cap_chars = 4294967295u;
    a.drop_cap_style = "Drop \"Cap\"";
    a.drop_cap_align_left = false;
    a.drop_cap_scale_descenders = true;
    a.nested_styles = {{NestedStyle{"Bold", false, 0, nested_until::Chars{":;"}}, NestedStyle{}}};
    // The raw string ends at the first `)"`, so the pattern is `\d+(\.` and its group stays open.
    a.grep_styles = {{GrepStyle{"Num", R"(\d+(\.)"}}};
    a.nested_line_styles = {{NestedLineStyle{"Caps", 2}}};
    a.grid_align = GridAlign::FirstLineOnly;
    a.composer = Composer::SingleLine;
    a.hyphenate = false;
    a.hyph_min_word = 7;
    a.hyph_after_first = 3;
    a.hyph_before_last = 4;
    // Zero is a real setting here, as the default is 3, so zero cannot stand for unset.
    a.hyph_limit = 0;
    a.hyph_zone = 18;
    a.hyph_capitalized = false;
    a.hyph_last_word = false;
    a.hyph_across_column = false;
    a.hyph_weight = 0.25;
    a.word_space_min = 0.7;
    a.word_space_desired = 0.9;
    a.word_space_max = 1.5;
    a.letter_space_min = -0.05;
    a.letter_space_desired = 0.01;
    a.letter_space_max = 0.1;
    a.glyph_scale_min = 0.97;
    a.glyph_scale_desired = 1.01;
    a.glyph_scale_max = 1.03;
    a.auto_leading = 1.25;
    a.single_word_justify = Align::Center;
    a.kashidas = false;
    a.arabic_justification = "naskh";
    a.paragraph_kashida_width = std::optional<double>(2.5);
    a.korean_char_breaks = true;
    a.keep_with_next = 2;
    a.keep_lines_together = true;
    a.keep_all_lines = true;
    a.keep_first = 1;
    a.keep_last = 3;
    a.start_paragraph = StartParagraph::NextOddPage;
    a.span_columns = span_columns::Split{3};
    a.split_inside_gutter = 4;
    a.split_outside_gutter = 2;
    // Positional values: on, weight, color, tint, column width, offset, left indent, right indent.
    a.rule_above = Rule{true, 0.5, "Red", 0.3f, false, 2, 1, -1};
    a.rule_below = Rule{true, 3, "", 0.7f, true, -4, 0, 0};
    // The stops are out of position order on purpose of the tests: 200 must still come before 100
    // afterwards, so sorting them would break equality.
    a.tabs = {{TabStop{200, TabAlign::Char, ".", ","}, TabStop{100, TabAlign::Right, "", ""}}};
    a.list_type = ListType::Numbers;
    a.list_name = "Figures";
    // A start of 0 is a value, distinct from none, which is the default.
    a.start_at = std::optional<std::uint32_t>(0u);
    a.bullet_char = "\u25A0";
    a.number_style = NumberStyle::LowerRoman;
    a.number_expression = "(^#)^t";
    a.list_separator = "^>";
    a.balance_ragged = true;
    a.optical_margin = true;
    a.kinsoku = std::optional<velmora_doc::cjk::Kinsoku>(velmora_doc::cjk::named_kinsoku("HardKinsoku"));
    a.mojikumi = "Mojikumi 1";
    a.kinsoku_type = "pushInFirst";
    a.kinsoku_hang = velmora_doc::cjk::KinsokuHang::Force;
    a.bunri_kinshi = true;
    a.rensuuji = false;
    a.treat_ideographic_space_as_space = true;
    a.shading_on = true;
    a.shading_color = "Blue";
    a.shading_tint = 0.3f;
    a.shading_offsets = SideValues{1, 2, 3, 4};
    a.border_on = true;
    // The four sides differ, so a swapped pair shows up as a mismatch.
    a.border_weights = SideValues{0.25, 0.5, 0.75, 1e-7};
    a.border_color = "Green";
    a.border_tint = 0.55f;
    a.border_offsets = SideValues{-1, -2, -3, -4};
    return a;
}

// The defaults with every attribute of `full_attrs` applied.
inline ParaProps full_props() {
    ParaProps p;
    p.apply(full_attrs());
    return p;
}

}  // namespace para_test
