/*
 * Checks editing a ParaAttrs record one attribute at a time, by name and JSON value. set_json
 * finds the attribute from a loosely spelled key, reads the value strictly and either stores it or
 * returns an error that leaves the record alone. set_json_over does the same, except that an
 * object given for a paragraph rule is laid over the rule in the current ParaProps, so fields left
 * out keep their present values. The helpers turn results into message texts, which lets the tests
 * compare exact wording.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/edit_key.hpp"
#include "doc/attrs/para_edit.hpp"
#include "doc/attrs/para_props.hpp"
#include "para_fixtures.hpp"

namespace {

using namespace velmora_doc::attrs;
using base::json::Nullable;
using base::json::testing::parse_json;

// The names are in declaration order, because the first test compares them with
// para_attribute_names() index by index.
const char* const kNames[] = {
    "align", "direction", "left_indent", "right_indent", "first_line_indent", "last_line_indent", "space_before",
    "space_after", "drop_cap_lines", "drop_cap_chars", "drop_cap_style", "drop_cap_align_left",
    "drop_cap_scale_descenders", "nested_styles", "grep_styles", "nested_line_styles", "grid_align", "composer",
    "hyphenate", "hyph_min_word", "hyph_after_first", "hyph_before_last", "hyph_limit", "hyph_zone",
    "hyph_capitalized", "hyph_last_word", "hyph_across_column", "hyph_weight", "word_space_min",
    "word_space_desired", "word_space_max", "letter_space_min", "letter_space_desired", "letter_space_max",
    "glyph_scale_min", "glyph_scale_desired", "glyph_scale_max", "auto_leading", "single_word_justify", "kashidas",
    "arabic_justification", "paragraph_kashida_width", "korean_char_breaks", "keep_with_next",
    "keep_lines_together", "keep_all_lines", "keep_first", "keep_last", "start_paragraph", "span_columns",
    "split_inside_gutter", "split_outside_gutter", "rule_above", "rule_below", "tabs", "list_type", "list_name",
    "start_at", "bullet_char", "number_style", "number_expression", "list_separator", "balance_ragged",
    "optical_margin", "kinsoku", "mojikumi", "kinsoku_type", "kinsoku_hang", "bunri_kinshi", "rensuuji",
    "treat_ideographic_space_as_space", "shading_on", "shading_color", "shading_tint", "shading_offsets",
    "border_on", "border_weights", "border_color", "border_tint", "border_offsets"};

// An empty string means success, so a test can compare with "" and still see the message when an
// edit fails unexpectedly.
std::string set_error(ParaAttrs& a, std::string_view key, std::string_view json) {
    auto r = set_json(a, key, parse_json(json));
    return r ? std::string() : r.error().text();
}

// The message repeats the key exactly as the caller typed it, while the suggested name is given in
// camelCase.
std::string did_you_mean(std::string_view key, std::string_view name) {
    return "unknown attribute `" + std::string(key) + "`; did you mean `" + std::string(name) + "`?";
}

TEST(ParaEdit, NameTable) {
    const auto names = para_attribute_names();
    ASSERT_EQ(names.size(), 80u);
    for (std::size_t i = 0; i < 80; ++i) EXPECT_EQ(names[i], kNames[i]);
}

TEST(ParaEdit, EveryNameSetsItsAttributeFromItsJsonValue) {
    // Setting each attribute from the value tree of the full record, by its
    // snake_case name, rebuilds that record; null then clears each one.
    const ParaAttrs full = para_test::full_attrs();
    // The keys of this tree are camelCase, so each snake_case name goes through camel() to find
    // its value, while set_json receives the name unchanged.
    const base::json::Value tree = base::json::to_value(full).value();
    ParaAttrs built;
    for (const char* name : kNames) {
        ASSERT_TRUE(set_json(built, name, *tree.find(camel(name)))) << name;
    }
    EXPECT_EQ(built, full);
    // A default constructed JSON value is null, and null removes the attribute from the record.
    for (const char* name : kNames) ASSERT_TRUE(set_json(built, name, base::json::Value())) << name;
    EXPECT_TRUE(built.is_empty());

    // Null also clears an attribute set to none: it is then not set.
    ParaAttrs none;
    // In a whole record null means none for these two attributes, but through set_json it means
    // not set. After both edits the record has to be empty, not merely without values.
    none.start_at = Nullable<std::uint32_t>::none();
    none.kinsoku = Nullable<velmora_doc::cjk::Kinsoku>::none();
    ASSERT_TRUE(set_json(none, "start_at", base::json::Value()));
    ASSERT_TRUE(set_json(none, "kinsoku", base::json::Value()));
    EXPECT_TRUE(none.is_empty());
}

TEST(ParaEdit, KeySpellings) {
    // Letter case and underscores are ignored wherever they stand, so even l_e_f_t_indent names
    // leftIndent.
    for (const char* key : {"leftIndent", "left_indent", "LEFT_INDENT", "l_e_f_t_indent", "LeftIndent", "left__indent"}) {
        ParaAttrs a;
        ASSERT_EQ(set_error(a, key, "12"), "") << key;
        EXPECT_EQ(a.left_indent, 12.0) << key;
        EXPECT_EQ(a.count(), 1u);
    }
    for (const char* key : {"Rule_Above", "ruleabove"}) {
        ParaAttrs a;
        ASSERT_EQ(set_error(a, key, R"({"on": true})"), "");
        // set_json builds the rule from the given fields alone, so everything except on has its
        // default value.
        EXPECT_EQ(a.rule_above, (Rule{true}));
    }
}

TEST(ParaEdit, ValueForms) {
    struct Case { const char* key; const char* json; bool ok; };
    // Values are not converted between types: "12" is no number, 1 is no boolean and 3.0 is no
    // u32. A whole number is still accepted where a double is expected.
    const Case cases[] = {
        {"hyph_min_word", "3", true},
        {"hyph_min_word", "2.5", false},
        {"hyph_min_word", "-1", false},
        {"hyph_min_word", "3.0", false},
        {"left_indent", R"("12")", false},
        {"left_indent", "12", true},
        {"left_indent", "1.5", true},
        {"shading_tint", "0.3", true},
        {"shading_offsets", "[1, 2, 3]", false},
        {"shading_offsets", "[1, 2, 3, 4, 5]", false},
        {"shading_offsets", "[1, 2, 3, 4]", true},
        {"hyphenate", "1", false},
        {"list_name", "3", false},
        {"list_name", R"("")", true},
        {"direction", R"("rightToLeft")", true},
        {"kinsoku_hang", R"({"regular": null})", true},
        {"kinsoku", "{}", true},
        {"kinsoku", R"("HardKinsoku")", false},
        {"start_at", "4294967295", true},
        {"start_at", "4294967296", false},
        {"tabs", R"([{"position": 1}, [2]])", true},
        {"tabs", R"({"position": 1})", false},
        {"span_columns", R"({"kind": "span", "columns": 2})", true},
        {"number_style", R"("roman")", false},
    };
    for (const Case& c : cases) {
        ParaAttrs a;
        // This value is there to be damaged: after a failed edit it must still be 99 and be the
        // only attribute set. Without it, a failure that cleared the record would go unnoticed.
        a.left_indent = 99;
        const std::string error = set_error(a, c.key, c.json);
        EXPECT_EQ(error.empty(), c.ok) << c.key << " " << c.json << ": " << error;
        if (!c.ok) {
            // The prefix is the key as it was passed in, not the canonical name.
            EXPECT_TRUE(error.starts_with(std::string(c.key) + ": ")) << error;
            EXPECT_EQ(a.count(), 1u) << "a failed edit must leave the record unchanged";
            EXPECT_EQ(a.left_indent, 99.0);
        }
    }
    ParaAttrs a;
    EXPECT_EQ(set_error(a, "hyph_min_word", "2.5"), "hyph_min_word: invalid type: floating point `2.5`, expected u32");
    EXPECT_EQ(set_error(a, "Shading_Offsets", "[1]"), "Shading_Offsets: invalid length 1, expected an array of length 4");
    // Zero is an ordinary value here, distinct both from none and from not set.
    ASSERT_EQ(set_error(a, "start_at", "0"), "");
    EXPECT_EQ(a.start_at, Nullable<std::uint32_t>(std::optional(0u)));
    ASSERT_EQ(set_error(a, "shading_tint", "0.3"), "");
    EXPECT_EQ(a.shading_tint, 0.3f);
}

TEST(ParaEdit, UnknownKeys) {
    ParaAttrs a;
    a.align = Align::Right;
    EXPECT_EQ(set_error(a, "algn", "\"left\""), did_you_mean("algn", "align"));
    // Unlike underscores, a space in the key is not ignored, so this is an unknown key that only
    // earns a suggestion.
    EXPECT_EQ(set_error(a, " align", "\"left\""), did_you_mean(" align", "align"));
    // The key is one letter away from both wordSpaceMin and wordSpaceMax; the expected suggestion
    // is wordSpaceMax.
    EXPECT_EQ(set_error(a, "word_space_mix", "1"), did_you_mean("word_space_mix", "wordSpaceMax"));
    // Several names contain this word, as they do in the next two cases, and the first of them in
    // declaration order is suggested: spaceBefore ahead of spaceAfter, the inside gutter ahead of
    // the outside one, shading ahead of border.
    EXPECT_EQ(set_error(a, "space", "1"), did_you_mean("space", "spaceBefore"));
    EXPECT_EQ(set_error(a, "gutter", "1"), did_you_mean("gutter", "splitInsideGutter"));
    EXPECT_EQ(set_error(a, "color", "1"), did_you_mean("color", "shadingColor"));
    // When no name is close enough, the message lists all of them in declaration order.
    EXPECT_EQ(set_error(a, "FontFamly", "1"), "unknown attribute `FontFamly`; the attributes are: align, direction, "
                                              "leftIndent, rightIndent, firstLineIndent, lastLineIndent, spaceBefore, "
                                              "spaceAfter, dropCapLines, dropCapChars, dropCapStyle, dropCapAlignLeft, "
                                              "dropCapScaleDescenders, nestedStyles, grepStyles, nestedLineStyles, "
                                              "gridAlign, composer, hyphenate, hyphMinWord, hyphAfterFirst, "
                                              "hyphBeforeLast, hyphLimit, hyphZone, hyphCapitalized, hyphLastWord, "
                                              "hyphAcrossColumn, hyphWeight, wordSpaceMin, wordSpaceDesired, "
                                              "wordSpaceMax, letterSpaceMin, letterSpaceDesired, letterSpaceMax, "
                                              "glyphScaleMin, glyphScaleDesired, glyphScaleMax, autoLeading, "
                                              "singleWordJustify, kashidas, arabicJustification, "
                                              "paragraphKashidaWidth, koreanCharBreaks, keepWithNext, "
                                              "keepLinesTogether, keepAllLines, keepFirst, keepLast, startParagraph, "
                                              "spanColumns, splitInsideGutter, splitOutsideGutter, ruleAbove, "
                                              "ruleBelow, tabs, listType, listName, startAt, bulletChar, numberStyle, "
                                              "numberExpression, listSeparator, balanceRagged, opticalMargin, kinsoku, "
                                              "mojikumi, kinsokuType, kinsokuHang, bunriKinshi, rensuuji, "
                                              "treatIdeographicSpaceAsSpace, shadingOn, shadingColor, shadingTint, "
                                              "shadingOffsets, borderOn, borderWeights, borderColor, borderTint, "
                                              "borderOffsets");
    // None of the failed edits above may have touched the one attribute set at the start.
    EXPECT_EQ(a.count(), 1u);
    EXPECT_EQ(a.align, Align::Right);
}

TEST(ParaEdit, SetJsonOverRules) {
    ParaProps current;
    // Every field gets a value of its own choosing, so that a field dropped or swapped during the
    // merge shows up in the comparison.
    current.rule_above = Rule{true, 2, "Red", 0.3f, false, 4, 5, 6};
    current.rule_below = Rule{false, 7};
    ParaAttrs a;
    ASSERT_TRUE(set_json_over(a, "ruleAbove", parse_json(R"({"weight": 9})"), current));
    // Only the weight changes, from 2 to 9. The attribute was not set in the record before, so the
    // other fields can only have come from the current properties.
    EXPECT_EQ(a.rule_above, (Rule{true, 9, "Red", 0.3f, false, 4, 5, 6}));
    // An empty object changes no field but still sets the attribute, to a copy of the current
    // rule.
    ASSERT_TRUE(set_json_over(a, "rule_below", parse_json("{}"), current));
    EXPECT_EQ(a.rule_below, current.rule_below);

    ParaAttrs b;
    // An unknown field in a rule object is an error here, whereas reading a whole record skips
    // unknown keys.
    auto column = set_json_over(b, "rule_above", parse_json(R"({"column_width": true})"), current);
    ASSERT_FALSE(column);
    EXPECT_EQ(column.error().text(), "rule_above: unknown rule field `column_width`");
    // With two unknown fields the one reported is alpha, the first in alphabetical order, although
    // zeta is written first.
    auto two = set_json_over(b, "rule_above", parse_json(R"({"zeta": 1, "alpha": 2})"), current);
    EXPECT_EQ(two.error().text(), "rule_above: unknown rule field `alpha`");
    auto typed = set_json_over(b, "ruleAbove", parse_json(R"({"on": 1})"), current);
    EXPECT_EQ(typed.error().text(), "ruleAbove: invalid type: integer `1`, expected a boolean");
    // All three failures together must leave the record empty, without a half merged rule.
    EXPECT_TRUE(b.is_empty());

    // Null clears; other keys and non-object values behave as set_json.
    ASSERT_TRUE(set_json_over(a, "ruleBelow", base::json::Value(), current));
    EXPECT_FALSE(a.rule_below.has_value());
    // The first element of the array form is the boolean on, so 1 is refused.
    EXPECT_FALSE(set_json_over(a, "ruleBelow", parse_json("[1]"), current));
    // The array form is not laid over the current rule: the result has the default weight and not
    // the 7 from the current properties.
    ASSERT_TRUE(set_json_over(a, "ruleBelow", parse_json("[true]"), current));
    EXPECT_EQ(a.rule_below, Rule{true});
    // Attributes other than the two rules ignore the current properties and take the same path as
    // set_json, including its suggestions for unknown keys.
    ASSERT_TRUE(set_json_over(a, "span_columns", parse_json(R"({"kind": "single"})"), current));
    EXPECT_EQ(set_json_over(a, "algn", parse_json("1"), current).error().text(), did_you_mean("algn", "align"));
}

}  // namespace
