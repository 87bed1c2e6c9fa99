/*
 * Pins down how the sparse character record is written to and read from JSON, and how it counts
 * and merges its attributes. Two hand-made records feed the golden-text, round-trip, count and
 * merge tests, so changing a fixture changes several expectations at once. Where a full record is
 * needed, a default `CharProps` goes through `CharProps::common`, which gives a `CharAttrs` with
 * every attribute set. Walking the slots with `for_each_char_attr` supplies the declaration order
 * that the array form follows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/char_slots.hpp"
#include "doc/attrs/edit_key.hpp"
#include "doc/attrs/tests/char_fixtures.hpp"

namespace {

using namespace velmora_doc::attrs;
using base::json::testing::compact;
using base::json::testing::parse_json;
using base::json::testing::reread;

// Sets eleven attributes, a number `CountAndIsEmpty` checks. `Merge` also relies on what is left
// out: `ruby` has to stay unset here, because adding it is expected to raise the merged count by
// exactly one.
CharAttrs mixed_fixture() {
    CharAttrs a;
    a.size = 10;
    a.leading = Leading::points(14);
    a.kerning = Kerning::manual(-20);
    // Automatic is a value in its own right: it counts as set and is written as `null`, whereas an
    // unset attribute leaves no key at all.
    a.leading_aki = AutoNumber::automatic();
    a.fill = "[Black]";
    a.fill_tint = 0.3f;
    a.underline_weight = 0.5;
    a.warichu_lines = 3;
    a.language = "English: USA";
    a.otf_features = std::vector<std::string>{};
    a.change = ChangeMark::Inserted;
    return a;
}

// Gathers values whose text is easy to get wrong: quotes, a backslash and a tab to escape, kana
// that stays unescaped, numbers that need an exponent, and an empty string inside a list.
CharAttrs text_fixture() {
    CharAttrs a;
    a.font_family = "Hiragino \"Mincho\" ProN";
    // Negative zero compares equal to zero, so only the written text, `-0.0`, can show that the
    // sign was kept.
    a.tracking = -0.0;
    a.baseline_shift = 1e21;
    a.skew = 1e-7;
    a.stroke_tint = 0.1f;
    a.ruby = "かんじ";
    a.conditions = std::vector<std::string>{"a\\b", "tab\t", ""};
    return a;
}

// The compact text is hashed to fingerprint story content: its bytes must not drift.
TEST(CharAttrs, CompactTextGoldenBytes) {
    EXPECT_EQ(compact(CharAttrs{}), "{}");
    // The float 0.3f must print as `0.3`, not with the extra digits of the double it widens to.
    EXPECT_EQ(compact(mixed_fixture()),
              R"({"size":10.0,"leading":{"kind":"points","value":14.0},"kerning":{"kind":"manual","value":-20.0},)"
              R"("leadingAki":null,"fill":"[Black]","fillTint":0.3,"underlineWeight":0.5,"warichuLines":3,)"
              R"("language":"English: USA","otfFeatures":[],"change":"inserted"})");
    EXPECT_EQ(compact(text_fixture()),
              R"({"fontFamily":"Hiragino \"Mincho\" ProN","tracking":-0.0,"baselineShift":1e21,"skew":1e-7,)"
              R"("strokeTint":0.1,"ruby":"かんじ","conditions":["a\\b","tab\t",""]})");
    // Every attribute set: the defaults of the resolved properties.
    const CharProps defaults;
    // One default record sets all 62 attributes, so this text pins each default value, each key
    // and their order; adding an attribute or changing a default has to be matched here.
    EXPECT_EQ(
        compact(CharProps::common(std::vector<const CharProps*>{&defaults})),
        R"({"fontFamily":"Source Serif 4","fontStyle":"Regular","size":12.0,"leading":{"kind":"auto"},)"
        R"("kerning":{"kind":"metrics"},"tracking":0.0,"leadingAki":null,"trailingAki":null,"tsume":0.0,"jidori":0,)"
        R"("characterAlignment":"baseline","leadingModel":"roman","kentenCharacter":"","hScale":1.0,"vScale":1.0,)"
        R"("baselineShift":0.0,"skew":0.0,"fill":"[Black]","fillTint":1.0,"stroke":"[None]","strokeTint":1.0,)"
        R"("strokeWeight":1.0,"strokeBehindFill":false,"capitalization":"normal","position":"normal",)"
        R"("underline":false,"strikethrough":false,"underlineWeight":null,"underlineOffset":null,)"
        R"("underlineColor":"","underlineTint":1.0,"strikethroughWeight":null,"strikethroughOffset":null,)"
        R"("strikethroughColor":"","strikethroughTint":1.0,"glyphForm":"","ligatures":true,"noBreak":false,)"
        R"("tateChuYoko":false,"tateChuYokoXOffset":0.0,"tateChuYokoYOffset":0.0,"ruby":"","kenten":false,)"
        R"("warichu":false,"warichuLines":2,"warichuSize":50.0,"warichuLineSpacing":0.0,"warichuAlignment":"auto",)"
        R"("warichuCharsBeforeBreak":1,"warichuCharsAfterBreak":1,"digits":"default","characterDirection":"default",)"
        R"("allowKashidas":true,"diacriticPosition":"default","diacriticXOffset":0.0,"diacriticYOffset":0.0,)"
        R"("positionalForm":"","language":"English: USA","otfFeatures":[],"conditions":[],"change":"none","xmlTag":""})");
}

TEST(CharAttrs, PrettyTextAndValueTree) {
    EXPECT_EQ(base::json::write_pretty(CharAttrs{}).value(), "{}");
    EXPECT_EQ(base::json::to_value(CharAttrs{}).value(), base::json::Value(base::json::Object{}));

    CharAttrs a;
    a.size = 10;
    a.fill = "Red";
    a.leading_aki = AutoNumber::automatic();
    a.otf_features = std::vector<std::string>{"liga"};
    // `fill` was assigned before `leading_aki` but is written after it: the text follows
    // declaration order, not the order of assignment.
    EXPECT_EQ(base::json::write_pretty(a).value(),
              "{\n  \"size\": 10.0,\n  \"leadingAki\": null,\n  \"fill\": \"Red\",\n  \"otfFeatures\": [\n    \"liga\"\n  ]\n}");
    // The value tree sorts its keys: "fill" before "size", unlike the texts.
    const base::json::Value tree = base::json::to_value(a).value();
    std::vector<std::string> keys;
    for (const auto& [key, value] : tree.as_object()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"fill", "leadingAki", "otfFeatures", "size"}));
    // 32-bit floats are widened in the tree, shortest at 32 bits in text.
    EXPECT_EQ(*base::json::to_value(mixed_fixture()).value().find("fillTint"), base::json::Value(0.3f));
}

TEST(CharAttrs, Reading) {
    struct Case {
        std::string_view text;
        // Picks the route `reread` takes; the same text can pass on one and fail on the other, as
        // the last rows for `position` and `kerning` show.
        bool buffered;
        std::string expected;
    };
    // One `null` here and 62 from the loop make 63 elements, one more than the record has
    // attributes.
    std::string nulls63 = "[null";
    for (int i = 1; i < 63; ++i) nulls63 += ",null";
    nulls63 += "]";
    // `leadingAki` is the seventh attribute, so the last `null` makes it automatic, while the six
    // before it leave their attributes unset.
    std::string aki_at_7 = "[null,null,null,null,null,null,null]";
    // Keys must match exactly, so `Size` and `font_family` are skipped as unknown. A `null` leaves
    // `fontFamily` unset but makes `leadingAki` automatic. An array fills attributes by position
    // and may stop early. In `[3,-5]` the 3 is the index of `manual` among `metrics`, `optical`,
    // `none`, `manual`, counted from 0, and is taken only when buffered.
    const Case cases[] = {
        {R"({})", false, "{}"},
        {R"([])", false, "{}"},
        {R"({"size":10,"Size":5,"font_family":"x"})", false, R"({"size":10.0})"},
        {R"({"leadingAki":null,"fontFamily":null})", false, R"({"leadingAki":null})"},
        {R"({"underlineOffset":-1.5,"strikethroughWeight":null})", false,
         R"({"underlineOffset":-1.5,"strikethroughWeight":null})"},
        {R"({"size":11})", false, R"({"size":11.0})"},
        {R"({"jidori":4294967295})", false, R"({"jidori":4294967295})"},
        {R"({"jidori":4294967296})", false, "error: invalid value: integer `4294967296`, expected u32"},
        {R"({"jidori":2.5})", false, "error: invalid type: floating point `2.5`, expected u32"},
        {R"({"jidori":-1})", false, "error: invalid value: integer `-1`, expected u32"},
        {R"({"underline":1})", false, "error: invalid type: integer `1`, expected a boolean"},
        {R"({"fill":5})", false, "error: invalid type: integer `5`, expected a string"},
        {R"({"otfFeatures":[]})", false, R"({"otfFeatures":[]})"},
        {R"({"otfFeatures":["liga",1]})", false, "error: invalid type: integer `1`, expected a string"},
        {R"({"conditions":"a"})", false, "error: invalid type: string \"a\", expected a sequence"},
        {R"({"fillTint":0.1})", false, R"({"fillTint":0.1})"},
        {R"({"fillTint":1e39})", false, "error: invalid value: floating point `1e39`, expected f32"},
        {R"({"kerning":{"kind":"bogus"}})", false,
         "error: unknown variant `bogus`, expected one of `metrics`, `optical`, `none`, `manual`"},
        {R"({"change":"Inserted"})", false,
         "error: unknown variant `Inserted`, expected one of `none`, `inserted`, `deleted`"},
        {R"(["Source Serif 4","Bold",10])", false, R"({"fontFamily":"Source Serif 4","fontStyle":"Bold","size":10.0})"},
        {aki_at_7, false, R"({"leadingAki":null})"},
        {nulls63, false, "error: invalid length 63, expected fewer elements in array"},
        {nulls63, true, "error: invalid length 63, expected 62 elements in sequence"},
        {R"("size")", false, "error: invalid type: string \"size\", expected struct CharAttrs"},
        {R"(null)", false, "error: invalid type: null, expected struct CharAttrs"},
        {R"({"position":{"otNumerator":{}}})", true, R"({"position":"otNumerator"})"},
        {R"({"position":{"otNumerator":{}}})", false, "error: invalid type: map, expected unit"},
        {R"({"kerning":[3,-5]})", true, R"({"kerning":{"kind":"manual","value":-5.0}})"},
        {R"({"kerning":[3,-5]})", false, "error: invalid type: integer `3`, expected variant identifier"},
    };
    for (const Case& c : cases) EXPECT_EQ(reread<CharAttrs>(c.text, c.buffered), c.expected) << c.text;

    // The full array reads every attribute in declaration order.
    const CharProps defaults;
    const CharAttrs all = CharProps::common(std::vector<const CharProps*>{&defaults});
    base::json::Array elements;
    // The tree sorts its keys, so each value is looked up by key to put the array in slot order.
    for_each_char_attr([&](const auto& slot) {
        elements.push_back(*base::json::to_value(all).value().find(slot.key));
    });
    EXPECT_EQ(base::json::read<CharAttrs>(base::json::Value(elements)).value(), all);
}

TEST(CharAttrs, JsonKeysAreTheCamelFormsOfTheNames) {
    std::vector<std::string> normalized;
    for_each_char_attr([&](const auto& slot) {
        EXPECT_EQ(camel(slot.name), slot.key);
        normalized.push_back(normalize_key(slot.name));
    });
    // `adjacent_find` compares neighbours only, so equal names have to be sorted together first.
    // Two attributes with the same normalized name could not be told apart by a key in that form.
    std::sort(normalized.begin(), normalized.end());
    EXPECT_EQ(std::adjacent_find(normalized.begin(), normalized.end()), normalized.end());
}

TEST(CharAttrs, RandomRecordsRoundTripThroughAllThreeWriters) {
    char_test::Random random(61);
    for (int i = 0; i < 300; ++i) base::json::testing::expect_round_trip(random.attrs());
    base::json::testing::expect_round_trip(mixed_fixture());
    base::json::testing::expect_round_trip(text_fixture());
}

TEST(CharAttrs, CountAndIsEmpty) {
    CharAttrs a;
    EXPECT_EQ(a.count(), 0u);
    EXPECT_TRUE(a.is_empty());
    a.leading_aki = AutoNumber::automatic();
    EXPECT_EQ(a.count(), 1u);
    EXPECT_FALSE(a.is_empty());
    EXPECT_EQ(mixed_fixture().count(), 11u);
    const CharProps defaults;
    EXPECT_EQ(CharProps::common(std::vector<const CharProps*>{&defaults}).count(), 62u);
}

TEST(CharAttrs, Merge) {
    CharAttrs base = mixed_fixture();
    base.conditions = std::vector<std::string>{"draft"};

    CharAttrs unchanged = base;
    unchanged.merge(CharAttrs{});
    EXPECT_EQ(unchanged, base);

    // Each value here is set, though some look empty: an empty list, an empty string and automatic
    // all replace what the base holds, instead of being taken for unset.
    CharAttrs over;
    over.conditions = std::vector<std::string>{};
    over.underline_weight = AutoNumber::automatic();
    over.kerning = Kerning(Kerning::Optical{});
    over.leading_aki = 2.5;
    over.ruby = "";
    CharAttrs merged = base;
    merged.merge(over);
    EXPECT_EQ(merged.conditions, std::vector<std::string>{});
    EXPECT_TRUE(merged.underline_weight.is_automatic());
    EXPECT_EQ(merged.kerning, Kerning(Kerning::Optical{}));
    EXPECT_EQ(*merged.leading_aki, 2.5);
    EXPECT_EQ(merged.ruby, "");
    EXPECT_EQ(merged.size, 10.0);  // not set in `over`: kept
    // Of the five attributes in `over`, four were already set in `base`; only `ruby` is new, so
    // the count goes from 12 to 13.
    EXPECT_EQ(merged.count(), base.count() + 1);
}

}  // namespace
