// JSON forms of tables, cells, strokes, rows, columns, options and the
// alternating patterns; the fill rule and the uniform alternating stroke.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/testing/json_testing.hpp"
#include "doc/story/tests/helpers.hpp"

namespace velmora_doc::table {
namespace {

using base::json::testing::compact;
using base::json::testing::expect_round_trip;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;
using base::json::testing::tree;

// The shortest story text these tests feed in: empty text with one paragraph and one character run
// of length 0. It leaves out "direction" and "rev", which reading fills in, so it is not the text
// that writing gives back.
const std::string kCellStory =
    R"({"id":0,"text":"","paras":[{"style":"[Basic Paragraph]"}],"chars":[{"len":0,"style":"[None]"}],"frames":[]})";
// What the writer makes of the story above: the same keys in the same order, then "direction" and
// "rev" with their defaults. The cell test compares whole strings, so a change to one of the two
// constants usually needs the same change in the other.
const std::string kCellStoryWritten =
    R"({"id":0,"text":"","paras":[{"style":"[Basic Paragraph]"}],"chars":[{"len":0,"style":"[None]"}],)"
    R"("frames":[],"direction":"leftToRight","rev":0})";

// A record can be given as an object by key or as an array by position. The array form here
// follows the order id, rows, columns, cells, options, style; the last two may be left off the
// end, the first four may not.
TEST(TableJson, TableRecord) {
    // A 1 by 1 table: one row of defaults, one column given as an array holding only its width of
    // 72, and one cell to match.
    const std::string rows = R"([{}])", columns = R"([[72]])", cells = "[{\"text\":" + kCellStory + "}]";
    auto table = read_json<Table>("[3," + rows + "," + columns + "," + cells + "]");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->id, 3u);
    EXPECT_EQ(table->options, TableOptions{});
    EXPECT_TRUE(table->style.empty());
    const std::string written = compact(*table);
    EXPECT_TRUE(written.ends_with(R"("repeatFooter":true}})")) << written;  // options last, no style
    // An empty style is left out of the text, as just checked; a set one comes after the options
    // and so ends the record.
    table->style = "[Basic Table]";
    EXPECT_TRUE(compact(*table).ends_with(R"("style":"[Basic Table]"})"));
    // When a required element is missing, the array form reports the length it got and the full
    // count of six, while the object form below names the missing key.
    EXPECT_EQ(read_error<Table>("[3," + rows + "," + columns + "]"),
              "invalid length 3, expected struct Table with 6 elements");
    // Here "{}" and the empty string fill the options and style places, so the trailing 1 is a
    // seventh element, and a surplus is refused rather than ignored.
    EXPECT_EQ(read_error<Table>("[3," + rows + "," + columns + "," + cells + ",{},\"\",1]"),
              "invalid length 7, expected fewer elements in array");
    // Empty rows and columns are no error to the reader; only the absent cells are.
    EXPECT_EQ(read_error<Table>(R"({"id": 1, "rows": [], "columns": []})"), "missing field `cells`");
    EXPECT_EQ(read_error<Table>("\"t\""), "invalid type: string \"t\", expected struct Table");
    // A repeated key takes its last value, so the id is 2, and the unknown key "note" is skipped
    // without an error.
    auto last_id = read_json<Table>(R"({"id": 1, "id": 2, "rows": [], "columns": [], "cells": [], "note": 1})");
    ASSERT_TRUE(last_id);
    EXPECT_EQ(last_id->id, 2u);

    // The initializer runs r0, c0, r1, c1, while the value tree sorts its keys, so 1, 2, 3, 4
    // appear as c0 2, c1 4, r0 1, r1 3.
    const CellRange range{1, 2, 3, 4};
    EXPECT_EQ(tree(range), R"({"c0":2,"c1":4,"r0":1,"r1":3})");
}

// The story is the one part of a cell that must be given; everything else has a default.
TEST(TableJson, Cells) {
    auto cell = read_json<Cell>("{\"text\":" + kCellStory + "}");
    ASSERT_TRUE(cell);
    EXPECT_EQ(*cell, Cell{});
    // Defaults are mostly written out, but four of the 14 fields are missing from this text
    // because they hold nothing of note: strokeDefined, strokePriorities, graphic and style.
    EXPECT_EQ(compact(*cell),
              R"({"rowSpan":1,"colSpan":1,"text":)" + kCellStoryWritten +
                  R"(,"fill":"[None]","fillTint":1.0,"insets":[4.0,4.0,4.0,4.0],"vj":"top","rotation":0.0,)"
                  R"("strokes":[{"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}},)"
                  R"({"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}},)"
                  R"({"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}},)"
                  R"({"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}}],)"
                  R"("borderOverrides":[false,false,false,false]})");
    // One entry that differs from the default is enough to have the whole array of four written,
    // so the position of each side is kept.
    Cell flags;
    flags.stroke_priorities = {0, 3, 0, 0};
    flags.stroke_defined = {false, false, true, false};
    const std::string written = compact(flags);
    EXPECT_NE(written.find(R"("strokeDefined":[false,false,true,false])"), std::string::npos);
    EXPECT_NE(written.find(R"("strokePriorities":[0,3,0,0])"), std::string::npos);
    expect_round_trip(flags);

    struct Case {
        std::string json, error;
    };
    // "(read)" is the result for input that reads without an error. A null graphic counts as
    // absent, but a null fill is refused. Keys are matched by case, so "RowSpan" is an unknown key
    // and is skipped. "[2, 1]" stops before the required story in third place, and "strokes" takes
    // exactly four entries: three and five both fail, with different messages.
    const Case cases[] = {
        {"{\"graphic\": null, \"style\": \"\", \"text\":" + kCellStory + "}", "(read)"},
        {"{\"RowSpan\": 4, \"text\":" + kCellStory + "}", "(read)"},
        {"[2, 1, " + kCellStory + "]", "(read)"},
        {"[2, 1]", "invalid length 2, expected struct Cell with 14 elements"},
        {"{}", "missing field `text`"},
        {"{\"fill\": null, \"text\":" + kCellStory + "}", "invalid type: null, expected a string"},
        {"{\"fillTint\": \"1\", \"text\":" + kCellStory + "}", "invalid type: string \"1\", expected f32"},
        {"{\"rowSpan\": 1.5, \"text\":" + kCellStory + "}", "invalid type: floating point `1.5`, expected u32"},
        {"{\"strokes\": [{}, {}, {}], \"text\":" + kCellStory + "}", "invalid length 3, expected an array of length 4"},
        {"{\"strokes\": [{}, {}, {}, {}, {}], \"text\":" + kCellStory + "}",
         "invalid length 5, expected fewer elements in array"},
        {"{\"strokes\": [{}, null, {}, {}], \"text\":" + kCellStory + "}",
         "invalid type: null, expected struct CellStroke"},
        {"{\"vj\": \"middle\", \"text\":" + kCellStory + "}",
         "unknown variant `middle`, expected one of `top`, `center`, `bottom`, `justify`"},
        {"1", "invalid type: integer `1`, expected struct Cell"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<Cell>(c.json), c.error) << c.json;
    // The cases above show only that these inputs read; the values are checked here. By position
    // the first element is the row span, and the misspelt key leaves it at its default of 1.
    auto spans = read_json<Cell>("[2, 1, " + kCellStory + "]");
    ASSERT_TRUE(spans);
    EXPECT_EQ(spans->row_span, 2u);
    auto skipped = read_json<Cell>("{\"RowSpan\": 4, \"text\":" + kCellStory + "}");
    EXPECT_EQ(skipped->row_span, 1u);
}

// Each reread reads the text and writes the result again, so the expected string is the normalized
// form, or the message after "error: ".
TEST(TableJson, StrokesRowsAndColumns) {
    EXPECT_EQ(reread<CellStroke>("{}"), R"({"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}})");
    // No field of a stroke is required, so an array may stop after the weight and the rest take
    // their defaults.
    EXPECT_EQ(reread<CellStroke>("[0.5]"), R"({"weight":0.5,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}})");
    EXPECT_EQ(tree(CellStroke::make_default()),
              R"({"color":"[Black]","kind":{"kind":"solid"},"tint":1.0,"weight":1.0})");
    // The absence of a stroke is expressed as a stroke of weight 0, not as a missing value.
    EXPECT_EQ(CellStroke::none().weight, 0.0);
    struct Case {
        std::string json, result;
    };
    // A kind may be a plain name or a map with that name as its single key and null as the value;
    // both are written back as the plain name. Two keys in the map are ambiguous and refused.
    // Names are matched by case, so "Footer" is unknown, and a number in quotes is not converted.
    const Case rows[] = {
        {"{}", R"({"height":3.0,"mode":"atLeast","kind":"body"})"},
        {R"({"height": 20})", R"({"height":20.0,"mode":"atLeast","kind":"body"})"},
        {R"([12.5, "exactly"])", R"({"height":12.5,"mode":"exactly","kind":"body"})"},
        {R"({"kind": {"footer": null}})", R"({"height":3.0,"mode":"atLeast","kind":"footer"})"},
        {R"({"kind": {"footer": null, "body": null}})",
         "error: invalid value: map, expected map with a single key"},
        {R"({"kind": "Footer"})", "error: unknown variant `Footer`, expected one of `header`, `body`, `footer`"},
        {R"({"height": "3"})", "error: invalid type: string \"3\", expected f64"},
        {R"([1, "atLeast", "body", 4])", "error: invalid length 4, expected fewer elements in array"},
        {"true", "error: invalid type: boolean `true`, expected struct Row"},
    };
    for (const Case& c : rows) EXPECT_EQ(reread<Row>(c.json), c.result) << c.json;
    // Unlike the height of a row, the width of a column has no default, so both the empty object
    // and the empty array fail.
    EXPECT_EQ(read_error<Column>("{}"), "missing field `width`");
    EXPECT_EQ(read_error<Column>("[]"), "invalid length 0, expected struct Column with 1 element");
    EXPECT_EQ(reread<Column>("[72]"), R"({"width":72.0})");
}

TEST(TableJson, Options) {
    const TableOptions defaults;
    // The four optional patterns and the borders of single sides are left out while unset. The
    // default space after the table is negative, -4.0.
    EXPECT_EQ(compact(defaults),
              R"({"direction":"leftToRight","border":{"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}},)"
              R"("spaceBefore":4.0,"spaceAfter":-4.0,"repeatHeader":true,"repeatFooter":true})");
    TableOptions left;
    // Setting one side writes all four places, with null for the unset ones; kLeft is index 1, so
    // the stroke stands second.
    left.borders[kLeft] = CellStroke{2.0, "Red", 1.0f, {}};
    EXPECT_NE(compact(left).find(R"("borders":[null,{"weight":2.0,"color":"Red","tint":1.0,"kind":{"kind":"solid"}},null,null])"),
              std::string::npos);
    // The loop below replaces the red left stroke too. Every side then holds a stroke of weight 0,
    // which must come back as a stroke and not turn into null.
    TableOptions all = left;
    all.space_before = -2;
    all.space_after = -7;
    for (auto& side : all.borders) side = CellStroke::none();
    all.alt_rows = AltFills{};
    all.column_strokes = AltStrokes{};
    expect_round_trip(all);
    expect_round_trip(defaults);

    // A null pattern reads as no pattern, and the key that is not given keeps its default of -4.0.
    auto spaced = read_json<TableOptions>(R"({"spaceBefore": 6, "altRows": null})");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->space_before, 6.0);
    EXPECT_EQ(spaced->space_after, -4.0);
    EXPECT_FALSE(spaced->alt_rows);
    auto rtl = read_json<TableOptions>(R"(["rightToLeft"])");
    ASSERT_TRUE(rtl);
    EXPECT_EQ(rtl->direction, attrs::TextDirection::RightToLeft);
    struct Case {
        std::string json, error;
    };
    // Null is accepted for a single side inside "borders", as the array case shows, but not for
    // "borders" as a whole or for "border". That array fills all 11 places, so only its twelfth
    // element is at fault.
    const Case cases[] = {
        {R"({"repeatHeader": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"spaceAfter": "4"})", "invalid type: string \"4\", expected f64"},
        {R"({"borders": null})", "invalid type: null, expected an array of length 4"},
        {R"({"border": null})", "invalid type: null, expected struct CellStroke"},
        {"[\"leftToRight\",{},[null,null,null,null],1,1,true,true,null,null,null,null,0]",
         "invalid length 12, expected fewer elements in array"},
        {"null", "invalid type: null, expected struct TableOptions"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<TableOptions>(c.json), c.error) << c.json;
}

// These counts are unsigned 32-bit integers, while colors and tints have defaults of their own:
// one row of black at tint 0.2, then one of "[None]".
TEST(TableJson, AlternatingFills) {
    EXPECT_EQ(compact(AltFills{}), R"({"first":1,"firstColor":"[Black]","firstTint":0.2,"next":1,)"
                                   R"("nextColor":"[None]","nextTint":1.0,"skipFirst":0,"skipLast":0})");
    auto two = read_json<AltFills>(R"({"first": 2, "firstColor": "Blue"})");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->first, 2u);
    EXPECT_EQ(two->first_tint, 0.2f);
    EXPECT_EQ(two->next_color, "[None]");
    auto array = read_json<AltFills>(R"([3, "Green"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->first, 3u);
    // An integer is fine where a float is expected, but the reverse does not hold: 2.0 is refused
    // as a count in the list below.
    EXPECT_EQ(read_json<AltFills>(R"({"firstTint": 1})")->first_tint, 1.0f);
    // Only the fact of an error is checked here, not its text. The last entry has nine elements
    // for a record of eight.
    for (const char* bad : {R"({"first": 1.5})", R"({"first": -1})", R"({"first": 2.0})", R"({"firstColor": null})",
                            R"({"firstTint": "0.5"})", "[1,\"a\",1,1,\"b\",1,0,0,9]"}) {
        EXPECT_NE(read_error<AltFills>(bad), "(read)") << bad;
    }
    EXPECT_EQ(read_error<AltStrokes>("1"), "invalid type: integer `1`, expected struct AltStrokes");

    // Ten body rows, first 2, next 1, skip 1 at the start and 2 at the end.
    AltFills fills;
    // With next left at 1 the period is 3, counted from row 1 after the skipped one. Rows 1 and 2
    // are first, 3 is next, 4 and 5 first, 6 next, 7 first, and rows 8 and 9 fall in the skipped
    // end.
    fills.first = 2;
    fills.skip_first = 1;
    fills.skip_last = 2;
    std::string pattern;
    for (std::uint64_t r = 0; r < 10; ++r) {
        // A skipped row gives no value at all, while a next row gives a value with the color
        // "[None]"; the letters keep the two apart.
        auto fill = fills.fill_at(r, 10);
        pattern += !fill ? '-' : fill->first == "[Black]" ? 'F' : 'N';
    }
    EXPECT_EQ(pattern, "-FFNFFNF--");
    // Counts at the 32-bit limit: the period is taken in 64 bits.
    AltFills huge;
    // In 32 bits, 4294967295 + 1 would wrap to 0 and leave a remainder by zero. With the full
    // period, row 5 lies well inside the first run.
    huge.first = std::numeric_limits<std::uint32_t>::max();
    huge.next = 1;
    EXPECT_EQ(huge.fill_at(5, 10)->first, "[Black]");
    // With both counts 0 there is no period to divide by; the result is still a value, the next
    // color, not an empty one.
    AltFills zero;
    zero.first = 0;
    zero.next = 0;
    EXPECT_EQ(zero.fill_at(3, 10)->first, "[None]");
}

// Patterns apply to body rows only, and are counted from the first body row, not from the top of
// the table.
TEST(TableJson, TableFillRule) {
    // Four rows by two columns. With the outer rows made header and footer, table rows 1 and 2 are
    // body rows 0 and 1.
    Table t = story::testing::plain_table(1, 4, 2);
    t.rows[0].kind = RowKind::Header;
    t.rows[3].kind = RowKind::Footer;
    t.options.alt_rows = AltFills{};
    t.options.alt_cols = AltFills{};
    // A color of its own for the column pattern shows which of the two patterns an answer came
    // from.
    t.options.alt_cols->first_color = "Col";
    EXPECT_FALSE(t.alternating_fill(0, 0));  // header
    EXPECT_FALSE(t.alternating_fill(3, 1));  // footer
    EXPECT_EQ(t.alternating_fill(1, 0)->first, "[Black]");  // body row 0: first appearance
    EXPECT_EQ(t.alternating_fill(2, 0)->first, "Col");      // body row 1 is "[None]": the column pattern
    EXPECT_FALSE(t.alternating_fill(2, 1));                  // column 1 is "[None]" too
    // Cells are stored row by row, so in two columns index 2 is row 1, column 0. That cell took
    // the row pattern's black above; a fill of its own switches the patterns off for it.
    t.cells[2].fill = "Own";
    EXPECT_FALSE(t.alternating_fill(1, 0));
}

// The result points at a member of the pattern itself, so the checks compare addresses and tell
// which of two equal strokes was chosen. A null pointer means that no single stroke serves all
// lines.
TEST(TableJson, UniformStroke) {
    AltStrokes s;
    EXPECT_EQ(s.uniform_stroke(), nullptr);
    // When the other count is 0, the stroke with a count covers every line.
    s.first = 2;
    EXPECT_EQ(s.uniform_stroke(), &s.first_stroke);
    s.first = 0;
    s.next = 3;
    EXPECT_EQ(s.uniform_stroke(), &s.next_stroke);
    s.first = 1;
    s.next = 1;
    EXPECT_EQ(s.uniform_stroke(), nullptr);  // 1 pt against 0.25 pt, both visible
    // Equal strokes make the pattern uniform although both counts are 1, and the first one is
    // returned.
    s.next_stroke = s.first_stroke;
    EXPECT_EQ(s.uniform_stroke(), &s.first_stroke);
    // A single skipped line is enough to break uniformity, even with equal strokes.
    s.skip_last = 1;
    EXPECT_EQ(s.uniform_stroke(), nullptr);
    s.skip_last = 0;
    // One stroke is invisible by its weight of 0, the other by its color "[None]". They differ as
    // records but draw the same nothing, so they count as uniform until the second gets a color.
    s.first_stroke = CellStroke{0.0, "[Black]", 1.0f, {}};
    s.next_stroke = CellStroke{2.0, "[None]", 1.0f, {}};
    EXPECT_EQ(s.uniform_stroke(), &s.first_stroke);
    s.next_stroke.color = "Red";
    EXPECT_EQ(s.uniform_stroke(), nullptr);
    // The dash lists agree in their first two entries and differ only in length, so the comparison
    // has to cover the whole list.
    s.first_stroke = CellStroke{1.0, "[Black]", 1.0f, item::StrokeType::dashed({4, 2})};
    s.next_stroke = CellStroke{1.0, "[Black]", 1.0f, item::StrokeType::dashed({4, 2, 1})};
    EXPECT_FALSE(s.first_stroke == s.next_stroke);
    // NaN is not equal to itself, so two strokes built alike are unequal here, and the uniform
    // result below cannot rest on equality.
    const double nan = std::nan("");
    s.first_stroke = CellStroke{nan, "[Black]", 1.0f, {}};
    s.next_stroke = CellStroke{nan, "[Black]", 1.0f, {}};
    EXPECT_FALSE(s.first_stroke == s.next_stroke);
    EXPECT_EQ(s.uniform_stroke(), &s.first_stroke);  // both invisible
}

}  // namespace
}  // namespace velmora_doc::table
