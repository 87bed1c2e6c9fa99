/*
 * Checks how the text frame options record is read from JSON text and written back as compact
 * text. The first test fixes the written defaults, the second follows one record from loosely
 * written input to its fields, its text and back to an equal value, and the third lists inputs
 * that must fail together with the exact message. The nested path record goes through the same
 * steps, both inside the options and on its own. The tests share no state but the constant default
 * text, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/testing/json_testing.hpp"
#include "doc/item/frame_options.hpp"

namespace {

using namespace velmora_doc::item;
using base::json::testing::compact;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;

// Holds the twenty keys in the order the writer gives them, without the closing brace, which the
// test adds. The keys "baselineGrid" and "path" are absent because a default record leaves both
// unset.
constexpr std::string_view kFrameOptionsDefaultText =
    R"({"columns":1,"columnsKind":"fixedNumber","gutter":12.0,"columnWidth":0.0,"balanceColumns":false,)"
    R"("inset":[0.0,0.0,0.0,0.0],"verticalJustification":"top","vjParagraphSpacingLimit":0.0,)"
    R"("firstBaseline":"ascent","firstBaselineMin":0.0,"ignoreWrap":false,"autoSize":"off","autoSizeRef":4,)"
    R"("columnRule":false,"columnRuleWeight":1.0,"columnRuleColor":"[Black]","columnRuleTint":1.0,)"
    R"("columnRuleOffset":0.0,"columnRuleTopInset":0.0,"columnRuleBottomInset":0.0)";

TEST(TextFrameOptionsJson, EmptyFormsGiveTheDefaultWithTwentyKeys) {
    for (std::string_view text : {"{}", "[]"}) {
        // No field is required, so an empty array is accepted just like an empty object. Both
        // values of the flag must give the same record.
        for (bool buffered : {false, true}) EXPECT_EQ(read_json<TextFrameOptions>(text, buffered), TextFrameOptions{});
    }
    // Compares the whole text, so a new key, a moved key or a changed number form such as 12
    // instead of 12.0 fails here.
    EXPECT_EQ(compact(TextFrameOptions{}), std::string(kFrameOptionsDefaultText) + "}");
}

TEST(TextFrameOptionsJson, ValuesAreKeptAsReadAndWrittenBack) {
    // The input mixes forms on purpose: integers for floating point fields, an unknown key, and an
    // enum value given as a one-key object holding null.
    auto options = read_json<TextFrameOptions>(
        R"({"inset": [1, 2, 3, 4], "columns": 300, "autoSizeRef": 9, "columnRuleTint": 0.3, "vertical": true,)"
        R"( "columnsKind": "fixedWidth", "baselineGrid": [0, 12], "path": {}, "firstBaseline": {"fixed": null}})");
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->inset, (std::array<double, 4>{1, 2, 3, 4}));
    // 300 does not fit in eight bits, so this also shows that the column count is wider than the
    // auto size reference, which refuses 256 below.
    EXPECT_EQ(options->columns, 300u);
    EXPECT_EQ(options->auto_size_ref, 9);
    EXPECT_EQ(options->columns_kind, ColumnsKind::FixedWidth);
    EXPECT_EQ(options->first_baseline, FirstBaseline::Fixed);
    EXPECT_EQ(options->baseline_grid, std::make_pair(0.0, 12.0));
    // An empty object still sets the path, with its default values. That differs from leaving the
    // key out, which keeps the path unset.
    EXPECT_EQ(options->path, PathType{});
    const std::string text = compact(*options);
    EXPECT_NE(text.find(R"("columns":300,"columnsKind":"fixedWidth")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("inset":[1.0,2.0,3.0,4.0])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("columnRuleTint":0.3,)"), std::string::npos) << text;
    // The old "vertical" key is not kept.
    EXPECT_EQ(text.find("vertical\""), std::string::npos) << text;
    // The two optional keys come last, so the text ends with two braces, one for the path and one
    // for the options. The path has no "end" key because that value is unset.
    EXPECT_NE(text.find(R"("baselineGrid":[0.0,12.0],"path":{"start":0.0,"flip":false,"align":"baseline"}})"),
              std::string::npos)
        << text;
    EXPECT_EQ(read_json<TextFrameOptions>(text), *options);

    // Null for an optional key reads without error, and zero columns is kept, not raised to one.
    EXPECT_EQ(read_json<TextFrameOptions>(R"({"path": null, "baselineGrid": null, "columns": 0})")->columns, 0u);
    // The written keys follow the order of the record, not of the input, and a null "end" is left
    // out.
    EXPECT_EQ(reread<PathType>(R"({"end": null, "align": "center", "flip": true})"),
              R"({"start":0.0,"flip":true,"align":"center"})");
    // Array elements fill the fields in order, start and then end, and the rest keep their
    // defaults.
    EXPECT_EQ(reread<PathType>(R"([5, 20.5])"), R"({"start":5.0,"end":20.5,"flip":false,"align":"baseline"})");
}

TEST(TextFrameOptionsJson, RefusedValues) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // Integers are judged by form and range: 2.0 is refused although it is whole, 4294967296 is
    // one past the largest 32-bit value, and 256 is one past the largest 8-bit value. Messages for
    // unknown variants list the accepted names in order, so adding an enum value changes the text
    // expected here.
    const Case cases[] = {
        {R"({"inset": 5})", "invalid type: integer `5`, expected an array of length 4"},
        {R"({"inset": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"baselineGrid": [12]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"columns": 2.0})", "invalid type: floating point `2.0`, expected u32"},
        {R"({"columns": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"columns": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"autoSizeRef": 256})", "invalid value: integer `256`, expected u8"},
        {R"({"columnRuleColor": 1})", "invalid type: integer `1`, expected a string"},
        {R"({"verticalJustification": "middle"})",
         "unknown variant `middle`, expected one of `top`, `center`, `bottom`, `justify`"},
        {R"({"columnsKind": "auto"})",
         "unknown variant `auto`, expected one of `fixedNumber`, `fixedWidth`, `flexibleWidth`"},
        {R"({"firstBaseline": "xheight"})",
         "unknown variant `xheight`, expected one of `ascent`, `capHeight`, `leading`, `xHeight`, `fixed`, "
         "`emboxHeight`"},
        {R"({"autoSize": "on"})",
         "unknown variant `on`, expected one of `off`, `heightOnly`, `widthOnly`, `heightAndWidth`, "
         "`heightAndWidthProportionally`"},
        {R"({"path": {"align": "top"}})",
         "unknown variant `top`, expected one of `baseline`, `ascender`, `descender`, `center`"},
        {R"({"path": 1})", "invalid type: integer `1`, expected struct PathType"},
        {"null", "invalid type: null, expected struct TextFrameOptions"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<TextFrameOptions>(c.text), c.error) << c.text;
}

}  // namespace
