/*
 * Pins the JSON form of the complete paragraph record: the default behind each key, what the
 * reader accepts or refuses, and that written records read back equal. An object is matched by
 * camelCase key and an array by position in declaration order, and both forms fill what is absent
 * from the defaults. The last test joins the two forms by rebuilding the array from the written
 * object through the attribute name list. The count of 80 recurs in these checks and must move
 * with the attributes.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/edit_key.hpp"
#include "doc/attrs/para_props.hpp"
#include "para_fixtures.hpp"

namespace {

using namespace velmora_doc::attrs;
using base::json::testing::read_json;

TEST(ParaProps, DefaultsTable) {
    // Each key with the compact JSON text of its default value (32-bit floats as
    // a value tree widens them).
    const std::map<std::string, std::string> expected{
        {"align", R"("left")"}, {"direction", R"("leftToRight")"}, {"leftIndent", "0.0"}, {"rightIndent", "0.0"},
        {"firstLineIndent", "0.0"}, {"lastLineIndent", "0.0"}, {"spaceBefore", "0.0"}, {"spaceAfter", "0.0"},
        {"dropCapLines", "0"}, {"dropCapChars", "0"}, {"dropCapStyle", R"("")"}, {"dropCapAlignLeft", "true"},
        {"dropCapScaleDescenders", "false"}, {"nestedStyles", "[]"}, {"grepStyles", "[]"},
        {"nestedLineStyles", "[]"}, {"gridAlign", R"("none")"}, {"composer", R"("paragraph")"},
        {"hyphenate", "true"}, {"hyphMinWord", "5"}, {"hyphAfterFirst", "2"}, {"hyphBeforeLast", "2"},
        {"hyphLimit", "3"}, {"hyphZone", "36.0"}, {"hyphCapitalized", "true"}, {"hyphLastWord", "true"},
        {"hyphAcrossColumn", "true"}, {"hyphWeight", "0.5"}, {"wordSpaceMin", "0.8"}, {"wordSpaceDesired", "1.0"},
        {"wordSpaceMax", "1.33"}, {"letterSpaceMin", "0.0"}, {"letterSpaceDesired", "0.0"},
        {"letterSpaceMax", "0.0"}, {"glyphScaleMin", "1.0"}, {"glyphScaleDesired", "1.0"}, {"glyphScaleMax", "1.0"},
        {"autoLeading", "1.2"}, {"singleWordJustify", R"("fullyJustified")"}, {"kashidas", "true"},
        {"arabicJustification", R"("")"}, {"paragraphKashidaWidth", "null"}, {"koreanCharBreaks", "false"},
        {"keepWithNext", "0"}, {"keepLinesTogether", "false"}, {"keepAllLines", "false"}, {"keepFirst", "2"},
        {"keepLast", "2"}, {"startParagraph", R"("anywhere")"}, {"spanColumns", R"({"kind":"single"})"},
        {"splitInsideGutter", "6.0"}, {"splitOutsideGutter", "0.0"},
        {"ruleAbove", R"({"color":"Text Color","columnWidth":true,"leftIndent":0.0,"offset":0.0,"on":false,)"
                      R"("rightIndent":0.0,"tint":1.0,"weight":1.0})"},
        {"ruleBelow", R"({"color":"Text Color","columnWidth":true,"leftIndent":0.0,"offset":0.0,"on":false,)"
                      R"("rightIndent":0.0,"tint":1.0,"weight":1.0})"},
        {"tabs", "[]"}, {"listType", R"("none")"}, {"listName", R"("")"}, {"startAt", "null"},
        {"bulletChar", "\"\u2022\""}, {"numberStyle", R"("arabic")"}, {"numberExpression", R"("^#.^t")"},
        {"listSeparator", R"("\t")"}, {"balanceRagged", "false"}, {"opticalMargin", "false"}, {"kinsoku", "null"},
        {"mojikumi", R"("")"}, {"kinsokuType", R"("")"}, {"kinsokuHang", R"("none")"}, {"bunriKinshi", "false"},
        {"rensuuji", "true"}, {"treatIdeographicSpaceAsSpace", "false"}, {"shadingOn", "false"},
        {"shadingColor", R"("[Black]")"}, {"shadingTint", "0.20000000298023224"},
        {"shadingOffsets", "[0.0,0.0,0.0,0.0]"}, {"borderOn", "false"}, {"borderWeights", "[1.0,1.0,1.0,1.0]"},
        {"borderColor", R"("[Black]")"}, {"borderTint", "1.0"}, {"borderOffsets", "[0.0,0.0,0.0,0.0]"},
    };
    // A map drops a repeated key silently, so this catches a duplicated or forgotten row before
    // the comparison starts.
    ASSERT_EQ(expected.size(), 80u);
    auto tree = base::json::to_value(ParaProps::defaults());
    ASSERT_TRUE(tree);
    const base::json::Object& members = tree->as_object();
    // Equal sizes, together with finding each expected key below, rule out a key the table does
    // not know.
    EXPECT_EQ(members.size(), 80u);
    for (const auto& [key, text] : expected) {
        const base::json::Value* v = members.find(key);
        // Must stop the test here, since the pointer is dereferenced next.
        ASSERT_NE(v, nullptr) << key;
        EXPECT_EQ(base::json::to_compact(*v).value(), text) << key;
    }
    // The size counts bytes: U+2022 takes three in UTF-8.
    EXPECT_EQ(ParaProps::defaults().bullet_char.size(), 3u);
    // The field is a 32-bit float, so it matches `0.2f`; widened to double it is the
    // 0.20000000298023224 of the table.
    EXPECT_EQ(ParaProps::defaults().shading_tint, 0.2f);
}

TEST(ParaProps, ReadsWithDefaults) {
    EXPECT_EQ(read_json<ParaProps>("{}").value(), ParaProps{});
    EXPECT_EQ(read_json<ParaProps>("[]").value(), ParaProps{});
    ParaProps center;
    center.align = Align::Center;
    // Unknown keys are skipped whatever their value. `left_indent` is one of them, as the key is
    // `leftIndent`, so the indent stays 0 and the record differs from the defaults in `align`
    // alone.
    EXPECT_EQ(read_json<ParaProps>(R"({"align": "center", "left_indent": 5, "zzz": [null]})").value(), center);
    // Null means none for an optional attribute. A plain one such as `leftIndent` refuses null, as
    // the table of bad inputs shows.
    EXPECT_EQ(read_json<ParaProps>(R"({"startAt": null})").value().start_at, std::nullopt);
    EXPECT_EQ(read_json<ParaProps>(R"({"startAt": 3})").value().start_at, 3u);
    // An empty object is a present Kinsoku with its own defaults, not none.
    EXPECT_EQ(read_json<ParaProps>(R"({"kinsoku": {}})").value().kinsoku, velmora_doc::cjk::Kinsoku{});
    ParaProps three;
    three.align = Align::Right;
    three.direction = TextDirection::RightToLeft;
    three.left_indent = 9;
    // A short array fills the first attributes in order, here three, and the rest keep their
    // defaults.
    EXPECT_EQ(read_json<ParaProps>(R"(["right", "rightToLeft", 9])").value(), three);

    struct Bad { const char* json; const char* error; };
    // The error texts are compared whole, so rewording a reader message means changing these rows.
    // In the third row the valid `align` does not rescue the record from the bad `hyphenate`.
    const Bad bad[] = {
        {R"({"startAt": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"startAt": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"hyphenate": "true", "align": "center"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"leftIndent": null})", "invalid type: null, expected f64"},
        {"true", "invalid type: boolean `true`, expected struct ParaProps"},
    };
    for (const Bad& b : bad) EXPECT_EQ(read_json<ParaProps>(b.json).error(), b.error) << b.json;
    base::json::Array too_long(81);
    EXPECT_FALSE(base::json::read<ParaProps>(base::json::Value(too_long)).has_value());
}

TEST(ParaProps, RoundTripsInAllFormsAndAsArray) {
    // The full record matters for the array check below: its neighbouring values differ, for
    // example indents of 12.5 and -3, where the defaults would hide a swap because both are 0.
    const ParaProps full = para_test::full_props();
    base::json::testing::expect_round_trip(full);
    base::json::testing::expect_round_trip(ParaProps{});

    // The array of the 80 values in declaration order reads as the same record.
    auto text = base::json::write_compact(full);
    ASSERT_TRUE(text);
    auto object = base::json::testing::parse_json(*text);
    const auto names = para_attribute_names();
    base::json::Array values;
    // The array takes its order from the name list, not from the object. Each name in camel form
    // has to be a key that the writer produced, because the found pointer is dereferenced
    // directly.
    for (std::string_view name : names) values.push_back(*object.find(camel(name)));
    // Equality holds if the name list and the positional reader use the same order; moving an
    // attribute in one of them alone breaks it.
    EXPECT_EQ(base::json::read<ParaProps>(base::json::Value(values)).value(), full);
}

}  // namespace
