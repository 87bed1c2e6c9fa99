/*
 * Checks how the paragraph attribute record ParaAttrs is read from and written to JSON. A fully
 * filled record from the shared fixtures is written as an object, turned into the array form and
 * split into single-key objects, and each form has to read back to the same values. The remaining
 * tests cover the difference between not set and set to none, the accepted and refused inputs with
 * their messages, and numbers JSON cannot hold. The key list kKeys ties these forms together, so
 * its order has to follow the declaration order of the record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/para_attrs.hpp"
#include "para_fixtures.hpp"

namespace {

using namespace velmora_doc::attrs;
using base::json::Nullable;
using base::json::testing::compact;
using base::json::testing::read_json;

// The 80 JSON keys in declaration order, written out independently of the code.
const char* const kKeys[] = {
    "align", "direction", "leftIndent", "rightIndent", "firstLineIndent", "lastLineIndent", "spaceBefore",
    "spaceAfter", "dropCapLines", "dropCapChars", "dropCapStyle", "dropCapAlignLeft", "dropCapScaleDescenders",
    "nestedStyles", "grepStyles", "nestedLineStyles", "gridAlign", "composer", "hyphenate", "hyphMinWord",
    "hyphAfterFirst", "hyphBeforeLast", "hyphLimit", "hyphZone", "hyphCapitalized", "hyphLastWord",
    "hyphAcrossColumn", "hyphWeight", "wordSpaceMin", "wordSpaceDesired", "wordSpaceMax", "letterSpaceMin",
    "letterSpaceDesired", "letterSpaceMax", "glyphScaleMin", "glyphScaleDesired", "glyphScaleMax", "autoLeading",
    "singleWordJustify", "kashidas", "arabicJustification", "paragraphKashidaWidth", "koreanCharBreaks",
    "keepWithNext", "keepLinesTogether", "keepAllLines", "keepFirst", "keepLast", "startParagraph", "spanColumns",
    "splitInsideGutter", "splitOutsideGutter", "ruleAbove", "ruleBelow", "tabs", "listType", "listName", "startAt",
    "bulletChar", "numberStyle", "numberExpression", "listSeparator", "balanceRagged", "opticalMargin", "kinsoku",
    "mojikumi", "kinsokuType", "kinsokuHang", "bunriKinshi", "rensuuji", "treatIdeographicSpaceAsSpace",
    "shadingOn", "shadingColor", "shadingTint", "shadingOffsets", "borderOn", "borderWeights", "borderColor",
    "borderTint", "borderOffsets"};
// The loops below index this list up to 79, so a key lost from it stops the build instead of
// reading past the end.
static_assert(std::size(kKeys) == 80);

// The array form of a record: its values in declaration order (null where the
// object form has no key).
base::json::Value as_array(const base::json::Value& object) {
    // The array form has no keys, so position alone says which attribute a value belongs to. A
    // null has to hold the place of a missing key, or every later value would shift to the wrong
    // attribute.
    base::json::Array out;
    for (const char* key : kKeys) {
        const base::json::Value* v = object.find(key);
        out.push_back(v != nullptr ? *v : base::json::Value());
    }
    return base::json::Value(std::move(out));
}

TEST(ParaAttrs, EveryAttributeRoundTripsInAllForms) {
    const ParaAttrs full = para_test::full_attrs();
    // The rest of the test needs every attribute to be set: an attribute absent from the fixture
    // would have no key in the tree, and the lookups further down dereference the result without a
    // check.
    ASSERT_EQ(full.count(), 80u);
    base::json::testing::expect_round_trip(full);

    // Keys in declaration order in both text layouts, whatever the order of setting.
    const std::string text = compact(full);
    // Each search starts where the previous key was found, so a key written out of order is not
    // found and the assertion names it.
    std::size_t at = 0;
    for (const char* key : kKeys) {
        const std::size_t found = text.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    auto pretty = base::json::write_pretty(full);
    ASSERT_TRUE(pretty);
    // The two layouts differ in white space, so both are parsed and written compactly before they
    // are compared.
    auto reparsed = base::json::to_compact(base::json::testing::parse_json(*pretty));
    EXPECT_EQ(*reparsed, *base::json::to_compact(base::json::testing::parse_json(text)));

    // The array form reads as the same record.
    auto tree = base::json::to_value(full);
    ASSERT_TRUE(tree);
    auto from_array = base::json::read<ParaAttrs>(as_array(*tree));
    ASSERT_TRUE(from_array) << from_array.error().text();
    EXPECT_EQ(*from_array, full);

    // Each attribute alone also round-trips, and writes exactly its own key.
    for (std::size_t i = 0; i < 80; ++i) {
        base::json::Object one;
        one.insert_or_assign(kKeys[i], *tree->find(kKeys[i]));
        auto single = base::json::read<ParaAttrs>(base::json::Value(one));
        ASSERT_TRUE(single) << kKeys[i];
        EXPECT_EQ(single->count(), 1u) << kKeys[i];
        // Position 0 means that the text opens with this key, so nothing is written ahead of it.
        EXPECT_EQ(compact(*single).find(std::string("{\"") + kKeys[i] + "\":"), 0u) << kKeys[i];
        base::json::testing::expect_round_trip(*single);
    }
}

TEST(ParaAttrs, SetToNoneSurvivesWriteAndRead) {
    // These three attributes have three states: not set, set to none, and set to a value. None
    // counts as set and is written as null, which is why count() is 3 here and not 0.
    ParaAttrs none;
    none.paragraph_kashida_width = Nullable<double>::none();
    none.start_at = Nullable<std::uint32_t>::none();
    none.kinsoku = Nullable<velmora_doc::cjk::Kinsoku>::none();
    EXPECT_EQ(none.count(), 3u);
    EXPECT_EQ(compact(none), R"({"paragraphKashidaWidth":null,"startAt":null,"kinsoku":null})");
    base::json::testing::expect_round_trip(none);

    auto back = read_json<ParaAttrs>(R"({"startAt": null, "kinsoku": null, "paragraphKashidaWidth": null})").value();
    EXPECT_TRUE(back.start_at.is_none());
    EXPECT_TRUE(back.kinsoku.is_none());
    EXPECT_TRUE(back.paragraph_kashida_width.is_none());

    // Missing stays not set; a value is a value; null in the array form is none too.
    auto three = read_json<ParaAttrs>(R"({"kinsoku": {}, "startAt": 4})").value();
    EXPECT_FALSE(three.paragraph_kashida_width.has_value());
    // An empty object is a value, a Kinsoku with empty texts, and must not be taken for none.
    EXPECT_EQ(three.kinsoku, Nullable<velmora_doc::cjk::Kinsoku>(std::optional(velmora_doc::cjk::Kinsoku{})));
    EXPECT_EQ(three.start_at, Nullable<std::uint32_t>(std::optional(4u)));
    // kinsoku is the 65th key, so the array ends right after it. The nulls leave the plain
    // attributes not set, while the three nullable ones become none, which makes the result equal
    // to the record above.
    base::json::Array elements(65);  // through `kinsoku`, all null
    auto from_array = base::json::read<ParaAttrs>(base::json::Value(elements)).value();
    EXPECT_EQ(from_array, none);

    ParaAttrs only_start;
    only_start.start_at = Nullable<std::uint32_t>::none();
    EXPECT_EQ(compact(only_start), R"({"startAt":null})");
    EXPECT_FALSE(read_json<ParaAttrs>(R"({"kinsoku": "HardKinsoku"})").has_value());
    EXPECT_FALSE(read_json<ParaAttrs>(R"({"startAt": -1})").has_value());
}

TEST(ParaAttrs, ReadingCases) {
    EXPECT_TRUE(read_json<ParaAttrs>("{}").value().is_empty());
    EXPECT_TRUE(read_json<ParaAttrs>("[]").value().is_empty());
    // For a plain attribute null means not set, so nothing is left in the record.
    EXPECT_TRUE(read_json<ParaAttrs>(R"({"align": null, "leftIndent": null})").value().is_empty());
    // Reading a record takes only the exact camelCase key. The snake_case spelling is an unknown
    // key and is skipped without an error.
    EXPECT_TRUE(read_json<ParaAttrs>(R"({"left_indent": 12})").value().is_empty());
    EXPECT_EQ(compact(ParaAttrs{}), "{}");
    EXPECT_EQ(base::json::write_pretty(ParaAttrs{}).value(), "{}");

    auto indent = read_json<ParaAttrs>(R"({"leftIndent": 12, "unknown": [1, {"x": null}]})").value();
    EXPECT_EQ(indent.count(), 1u);
    EXPECT_EQ(indent.left_indent, 12.0);
    // A whole number is accepted for a floating point attribute; the reverse is refused below,
    // even for 7.0.
    EXPECT_EQ(read_json<ParaAttrs>(R"({"leftIndent": 7})").value().left_indent, 7.0);
    // The largest value a u32 holds; one more is among the refused inputs.
    EXPECT_EQ(read_json<ParaAttrs>(R"({"hyphMinWord": 4294967295})").value().hyph_min_word, 4294967295u);

    auto tint = read_json<ParaAttrs>(R"({"shadingTint": 0.3})").value();
    EXPECT_EQ(tint.shading_tint, 0.3f);
    // The tint is a float and is written with the digits a float needs. Widened to double first it
    // would come out as 0.30000001192092896.
    EXPECT_EQ(compact(tint), R"({"shadingTint":0.3})");

    // A short array is accepted, and the attributes past its end stay not set.
    auto center = read_json<ParaAttrs>(R"(["center"])").value();
    EXPECT_EQ(center.count(), 1u);
    EXPECT_EQ(center.align, Align::Center);

    // Set in the opposite order to the declaration, to show that the writer does not follow the
    // order of setting. The integer 3 is stored as a double and so is written as 3.0.
    ParaAttrs two;
    two.space_before = 3;
    two.align = Align::Right;
    EXPECT_EQ(compact(two), R"({"align":"right","spaceBefore":3.0})");

    struct Bad { const char* json; const char* error; };
    const Bad bad[] = {
        {R"({"hyphMinWord": 7.0})", "invalid type: floating point `7.0`, expected u32"},
        {R"({"hyphMinWord": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"hyphMinWord": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"borderWeights": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"hyphenate": "yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"("align")", "invalid type: string \"align\", expected struct ParaAttrs"},
    };
    for (const Bad& b : bad) EXPECT_EQ(read_json<ParaAttrs>(b.json).error(), b.error) << b.json;
    // One element more than there are attributes is an error, even though all of them are null.
    base::json::Array too_long(81);
    EXPECT_EQ(base::json::read<ParaAttrs>(base::json::Value(too_long)).error().text(),
              "invalid length 81, expected fewer elements in array");
}

TEST(ParaAttrs, NonFiniteNumberFailsTheWrite) {
    // A number that is not finite never reaches a file: writing fails instead of
    // putting a null where no reader would take it back.
    ParaAttrs a;
    a.left_indent = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(base::json::write_compact(a).has_value());
    // Building the value tree fails too, so the number cannot slip through by way of a tree that
    // is written later.
    EXPECT_FALSE(base::json::to_value(a).has_value());
}

}  // namespace
