// The JSON forms of table styles and the alternating records they set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/style/tests/helpers.hpp"

namespace velmora_doc::styles {
namespace {

using base::json::testing::compact;
using base::json::testing::expect_round_trip;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;

// A style record holds only what it sets. Unset fields are left out of the text, so that a style
// can be told apart from one that sets a default value explicitly.
TEST(TableStyles, JsonForms) {
    // The name is the exception: it is written even when empty, and its absence is no error.
    EXPECT_EQ(reread<TableStyle>("{}"), R"({"name":""})");
    EXPECT_EQ(compact(AltFillsAttrs{}), "{}");
    // Presence decides, not the value: a skip count set to 0 is written, since it differs from one
    // that was never set.
    EXPECT_EQ(compact(AltStrokesAttrs{.skip_first = 0}), R"({"skipFirst":0})");
    // A nested stroke appears only when something in it is set, so "nextStroke" is missing here.
    EXPECT_EQ(compact(AltStrokesAttrs{.next = 2, .first_stroke = {.tint = 0.5f}}),
              R"({"next":2,"firstStroke":{"tint":0.5}})");

    // Every one of the 20 fields is set, so the round trip covers the whole record. Several values
    // look like nothing, such as the false flags and the space of 0.0, and would be lost if the
    // writer tested values instead of presence. Only two of the four borders are given; the others
    // stay empty.
    TableStyle full{.name = "Full",
                    .based_on = "Base",
                    .header_same_as_body = false,
                    .footer_same_as_body = true,
                    .left_column_same_as_body = false,
                    .right_column_same_as_body = true,
                    .header = "H",
                    .body = "B",
                    .footer = "F",
                    .left_column = "L",
                    .right_column = "R",
                    .border = table::CellStroke{},
                    .borders = {CellStrokeAttrs{}, CellStrokeAttrs{.weight = 2.0}},
                    .alt_rows = table::AltFills{},
                    .row_fills = {.first = 2},
                    .column_fills = {.next_tint = 0.5f},
                    .row_strokes = {.first_stroke = {.kind = item::StrokeType::dashed({1, 1})}},
                    .column_strokes = {.skip_last = 4},
                    .space_before = 0.0,
                    .space_after = -4.0};
    expect_round_trip(full);
    const std::string text = compact(full);
    EXPECT_TRUE(text.starts_with(R"({"name":"Full","basedOn":"Base","headerSameAsBody":false,"footerSameAsBody":true,)"
                                 R"("leftColumnSameAsBody":false,"rightColumnSameAsBody":true,"header":"H","body":"B",)"
                                 R"("footer":"F","leftColumn":"L","rightColumn":"R","border":{)"))
        << text;
    // One border with content brings out all four, the empty ones as "{}". The "altRows" record,
    // in contrast, is a complete pattern and is written with its defaults.
    EXPECT_NE(text.find(R"("borders":[{},{"weight":2.0},{},{}],"altRows":{"first":1,)"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(R"("columnStrokes":{"skipLast":4},"spaceBefore":0.0,"spaceAfter":-4.0})")) << text;

    // In the array form a null keeps an optional place unset, so later fields can be reached: the
    // seventh element is the header style. Elements missing at the end are unset too.
    auto from_array = read_json<TableStyle>(R"(["A",null,true,null,null,null,"h"])");
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(*from_array, (TableStyle{.name = "A", .header_same_as_body = true, .header = "h"}));
    // Four nulls lead to the eighth place, skipLast, and the three next fields and skipFirst stay
    // unset.
    EXPECT_EQ(read_json<AltFillsAttrs>(R"([1,"c",0.5,null,null,null,null,7])").value(),
              (AltFillsAttrs{.first = 1, .first_color = "c", .first_tint = 0.5f, .skip_last = 7}));
    // Arrays nest: the third element is a stroke, itself given by position with only its weight.
    EXPECT_EQ(read_json<AltStrokesAttrs>(R"([null,3,[1.5]])").value(),
              (AltStrokesAttrs{.next = 3, .first_stroke = {.weight = 1.5}}));

    struct Case {
        std::string text;
        std::string error;
    };
    // The borders array and the nested attribute records refuse null, although an optional scalar
    // in an array accepts it. 4294967296 is one more than the largest 32-bit count. The long array
    // has 21 elements for 20 fields, while "[]" reads because nothing is required.
    const std::vector<Case> cases{
        {R"({"borders":[{},{},{}]})", "invalid length 3, expected an array of length 4"},
        {R"({"borders":null})", "invalid type: null, expected an array of length 4"},
        {R"({"rowFills":null})", "invalid type: null, expected struct AltFillsAttrs"},
        {R"({"columnStrokes":"x"})", "invalid type: string \"x\", expected struct AltStrokesAttrs"},
        {R"({"rowFills":{"first":-1}})", "invalid value: integer `-1`, expected u32"},
        {R"({"rowFills":{"skipLast":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"rowStrokes":{"first":1.5}})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"name":null})", "invalid type: null, expected a string"},
        {R"({"headerSameAsBody":"yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"(["",null,null,null,null,null,null,null,null,null,null,null,[{},{},{},{}],null,{},{},{},{},null,null,0])",
         "invalid length 21, expected fewer elements in array"},
        {"[]", "(read)"},
        {"5", "invalid type: integer `5`, expected struct TableStyle"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<TableStyle>(c.text), c.error) << c.text;
    // Elements are read from left to right, so the 2 in the place of a color fails before the
    // surplus ninth element is noticed. The next check has fitting types throughout and therefore
    // reaches the length error.
    EXPECT_EQ(read_error<AltFillsAttrs>("[1,2,3,4,5,6,7,8,9]"), "invalid type: integer `2`, expected a string");
    EXPECT_EQ(read_error<AltFillsAttrs>(R"([1,"a",1,1,"b",1,1,1,1])"),
              "invalid length 9, expected fewer elements in array");
    EXPECT_EQ(read_error<AltStrokesAttrs>("[1,1,{},{},1,1,1]"), "invalid length 7, expected fewer elements in array");
    EXPECT_EQ(read_error<AltStrokesAttrs>("true"), "invalid type: boolean `true`, expected struct AltStrokesAttrs");
}

}  // namespace
}  // namespace velmora_doc::styles
