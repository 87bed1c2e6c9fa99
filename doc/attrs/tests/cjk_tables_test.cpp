// JSON forms of composite fonts and mojikumi tables.
#include <gtest/gtest.h>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/composite_font.hpp"
#include "doc/attrs/mojikumi.hpp"

namespace velmora_doc::cjk {
namespace {

using base::json::testing::compact;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;

// Covers a single font entry first, then a font holding a list of entries.
TEST(CompositeFontJson, EntriesAndFonts) {
    const std::string defaults =
        R"({"name":"","characters":"","family":"","style":"Regular","relativeSize":1.0,"horizontalScale":1.0,)"
        R"("verticalScale":1.0,"baselineShift":0.0,"scaleOption":true})";
    // An empty object is read and written again, so the text shows every default. Comparing text
    // also pins the key order and the number format, such as 1.0 rather than 1.
    EXPECT_EQ(reread<CompositeFontEntry>("{}"), defaults);
    auto two = read_json<CompositeFontEntry>(R"({"relativeSize": 2})");
    // The checks below dereference the result, so a failed read has to end the test here.
    ASSERT_TRUE(two);
    EXPECT_EQ(two->relative_size, 2.0);
    // An array fills the fields by position, and name is the first.
    EXPECT_EQ(read_json<CompositeFontEntry>(R"(["Kana"])")->name, "Kana");
    struct Case {
        std::string json, error;
    };
    // Booleans are strict: neither 1 nor "yes" is converted. The array case supplies valid values
    // for all nine fields, so the tenth element is its only error.
    const Case entries[] = {
        {R"({"scaleOption": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"scaleOption": "yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"style": null})", "invalid type: null, expected a string"},
        {"[\"\",\"\",\"\",\"\",1,1,1,0,true,1]", "invalid length 10, expected fewer elements in array"},
        {"3", "invalid type: integer `3`, expected struct CompositeFontEntry"},
    };
    for (const Case& c : entries) EXPECT_EQ(read_error<CompositeFontEntry>(c.json), c.error) << c.json;

    EXPECT_EQ(reread<CompositeFont>(R"({"name": "Mix"})"), R"({"name":"Mix","entries":[]})");
    // A missing "entries" reads as an empty list, as above, but an explicit null is rejected.
    EXPECT_EQ(read_error<CompositeFont>(R"({"entries": null})"), "invalid type: null, expected a sequence");
    EXPECT_EQ(read_error<CompositeFont>(R"(["a", [], 1])"), "invalid length 3, expected fewer elements in array");
    // Odd values are kept as read.
    auto odd = read_json<CompositeFont>(R"({"name": "Odd", "entries": [{"relativeSize": -3, "baselineShift": 500}]})");
    ASSERT_TRUE(odd);
    // The record is written once before the comparison because the input omits fields. The written
    // form has them all, and reading it again must not change it.
    EXPECT_EQ(reread<CompositeFont>(compact(*odd)), compact(*odd));
    // A negative size passes through, so code that uses these records cannot assume a range.
    EXPECT_EQ(odd->entries[0].relative_size, -3.0);
    EXPECT_EQ(read_error<std::vector<CompositeFont>>("{}"), "invalid type: map, expected a sequence");
}

// Tables follow the same reading rules as fonts; the rows add 16-bit integers and a list whose
// order matters.
TEST(MojikumiJson, TablesAndRows) {
    EXPECT_EQ(reread<MojikumiTable>("{}"), R"({"name":"","basedOn":"","overrides":[]})");
    // The integer 2 becomes 2.0 in a floating-point field, while targetClass stays an integer. A
    // minimum above the maximum, here 2 over 0, is accepted as read.
    EXPECT_EQ(reread<MojikumiAki>(R"({"targetClass": 3, "minimum": 2})"),
              R"({"targetClass":3,"sideClass":0,"after":false,"minimum":2.0,"desired":0.0,"maximum":0.0,)"
              R"("priority":0,"doesNotFloat":false})");
    // An unknown key is dropped on reading, so it is absent when the table is written back.
    EXPECT_EQ(reread<MojikumiTable>(R"({"name": "M", "other": 1})"), R"({"name":"M","basedOn":"","overrides":[]})");
    EXPECT_EQ(reread<MojikumiTable>(R"(["M", "Base"])"), R"({"name":"M","basedOn":"Base","overrides":[]})");
    struct Case {
        std::string json, error;
    };
    // 40000 is an integer but exceeds the i16 maximum of 32767, so it is a wrong value, whereas
    // 1.5 is a wrong type. An error inside a row is reported without the row's position, and the
    // type named is the innermost one, MojikumiAki for the last case.
    const Case cases[] = {
        {R"(["M", "B", [], 1])", "invalid length 4, expected fewer elements in array"},
        {R"({"overrides": [{"targetClass": 40000}]})", "invalid value: integer `40000`, expected i16"},
        {R"({"overrides": [{"priority": 1.5}]})", "invalid type: floating point `1.5`, expected i16"},
        {R"({"overrides": null})", "invalid type: null, expected a sequence"},
        {R"({"name": null})", "invalid type: null, expected a string"},
        {"1", "invalid type: integer `1`, expected struct MojikumiTable"},
        {R"({"overrides": [true]})", "invalid type: boolean `true`, expected struct MojikumiAki"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<MojikumiTable>(c.json), c.error) << c.json;
    // Rows keep their order, repeats included.
    const std::string rows = R"({"name":"M","basedOn":"","overrides":[)"
                             R"({"targetClass":1,"sideClass":2,"after":true,"minimum":0.0,"desired":0.5,"maximum":1.0,"priority":-3,"doesNotFloat":true},)"
                             R"({"targetClass":1,"sideClass":2,"after":true,"minimum":0.0,"desired":0.5,"maximum":1.0,"priority":-3,"doesNotFloat":true},)"
                             R"({"targetClass":0,"sideClass":0,"after":false,"minimum":0.0,"desired":0.0,"maximum":0.0,"priority":0,"doesNotFloat":false}]})";
    // The input already has every key in written order, so it must come back character for
    // character. Merging the two equal rows, sorting, or leaving out the all-default row would
    // each show up here.
    EXPECT_EQ(reread<MojikumiTable>(rows), rows);
}

}  // namespace
}  // namespace velmora_doc::cjk
