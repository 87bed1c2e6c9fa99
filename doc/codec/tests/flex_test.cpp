/*
 * Covers the JSON form of the flex layout record and its four enums. Defaults, missing keys and
 * positional arrays are checked first, then the enum names against their numeric order, then the
 * errors for refused input. Unlike a record that omits default values, this one writes all nine
 * keys every time, so one constant serves as the complete default text.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/testing/json_testing.hpp"
#include "doc/flex/flex.hpp"

namespace {

using namespace velmora_doc::flex;
using base::json::testing::compact;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;

constexpr std::string_view kDefaultFlex =
    R"({"direction":"row","wrap":false,"justify":"flexStart","align":"start","width":"fixed","height":"fixed",)"
    R"("padding":[0.0,0.0,0.0,0.0],"gapH":0.0,"gapV":0.0})";

TEST(FlexJson, MissingKeysTakeTheirDefaultsAndEveryKeyIsWritten) {
    EXPECT_EQ(compact(FlexZavedu{}), kDefaultFlex);
    for (bool buffered : {false, true}) {
        EXPECT_EQ(read_json<FlexZavedu>("{}", buffered), FlexZavedu{});
        EXPECT_EQ(read_json<FlexZavedu>("[]", buffered), FlexZavedu{});
    }

    FlexZavedu auto_width;
    // Only the width changes: height has the same enum type but its own key, so it stays fixed.
    // The unknown "other" is skipped along with its array.
    auto_width.width = FlexSize::Auto;
    EXPECT_EQ(read_json<FlexZavedu>(R"({"width": "auto", "other": [1]})"), auto_width);

    FlexZavedu wrapping_column;
    wrapping_column.direction = FlexDirection::Column;
    wrapping_column.wrap = true;
    // Two elements fill direction and wrap, the first two fields; the other seven keep their
    // defaults.
    EXPECT_EQ(read_json<FlexZavedu>(R"(["column", true])"), wrapping_column);

    // The later of two equal keys counts; integers read as floats; values are kept as given.
    EXPECT_EQ(reread<FlexZavedu>(R"({"gapH": 1, "gapH": 2.5, "gapV": -3, "padding": [1, 2, 3, 4]})"),
              R"({"direction":"row","wrap":false,"justify":"flexStart","align":"start","width":"fixed",)"
              R"("height":"fixed","padding":[1.0,2.0,3.0,4.0],"gapH":2.5,"gapV":-3.0})");
}

TEST(FlexJson, EveryNameReadsAndWritesBackInDeclarationOrder) {
    const std::string_view directions[] = {"row", "rowReverse", "column", "columnReverse"};
    // The list position must equal the enumerator's numeric value, so "column" at index 2 has to
    // read as the value 2. Reordering the enum without reordering its names, or the other way
    // round, fails here.
    for (std::size_t i = 0; i < std::size(directions); ++i) {
        const std::string text = "\"" + std::string(directions[i]) + "\"";
        EXPECT_EQ(static_cast<std::size_t>(read_json<FlexDirection>(text).value()), i);
        EXPECT_EQ(reread<FlexDirection>(text), text);
    }
    const std::string_view justs[] = {"flexStart", "center", "flexEnd", "spaceBetween", "spaceAround", "spaceEvenly"};
    for (std::size_t i = 0; i < std::size(justs); ++i) {
        const std::string text = "\"" + std::string(justs[i]) + "\"";
        // These names are checked in the reading direction only; the text is not written back as
        // it is for the directions.
        EXPECT_EQ(static_cast<std::size_t>(read_json<FlexJustify>(text).value()), i);
    }
    // The object form with a null value is accepted for an enum on its own too, and comes back as
    // the bare string.
    EXPECT_EQ(reread<FlexAlign>(R"({"end": null})"), R"("end")");
    EXPECT_EQ(reread<FlexSize>(R"("auto")"), R"("auto")");
}

TEST(FlexJson, RefusedForms) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // The first array has ten elements for nine fields, all nine valid, so the length alone is at
    // fault. Names must match exactly: "ROW", "Row" and the hyphenated "space-between" all fail.
    // The wording depends on the number of names: with two it reads "expected `fixed` or `auto`",
    // with three or more "expected one of".
    const Case cases[] = {
        {R"(["row", false, "flexStart", "start", "fixed", "fixed", [0, 0, 0, 0], 0, 0, 1])",
         "invalid length 10, expected fewer elements in array"},
        {R"({"padding": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"padding": 4})", "invalid type: integer `4`, expected an array of length 4"},
        {R"({"wrap": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"gapV": "1"})", "invalid type: string \"1\", expected f64"},
        {"5", "invalid type: integer `5`, expected struct FlexZavedu"},
        {R"({"direction": "ROW"})",
         "unknown variant `ROW`, expected one of `row`, `rowReverse`, `column`, `columnReverse`"},
        {R"({"direction": "Row"})",
         "unknown variant `Row`, expected one of `row`, `rowReverse`, `column`, `columnReverse`"},
        {R"({"justify": "space-between"})",
         "unknown variant `space-between`, expected one of `flexStart`, `center`, `flexEnd`, `spaceBetween`, "
         "`spaceAround`, `spaceEvenly`"},
        {R"({"align": "middle"})", "unknown variant `middle`, expected one of `start`, `center`, `end`"},
        {R"({"height": "Auto"})", "unknown variant `Auto`, expected `fixed` or `auto`"},
    };
    // Every case is read as the whole record, so an error inside a field must surface with its own
    // message and no field name added.
    for (const Case& c : cases) EXPECT_EQ(read_error<FlexZavedu>(c.text), c.error) << c.text;
}

}  // namespace
