/*
 * Checks the workbook reader on zip files put together in memory. Helpers turn cells into rows,
 * rows into a sheet and sheets into the parts of a workbook, which zip_of packs for the call under
 * test. The tests go from single cell values and references to import(), which places a sheet as a
 * table in a story, and records(), which returns a header row and data rows as text.
 */
#include <gtest/gtest.h>

#include "textimport/src/xlsx.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_textimport::xlsx::cell_ref;
using velmora_textimport::xlsx::records;
using velmora_textimport_test::Parts;
using velmora_textimport_test::zip_of;
using Rows = std::vector<std::vector<std::string>>;

constexpr std::string_view kSheetNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// ref, v and type go into the XML unescaped, so they must hold no markup characters. An empty ref
// leaves out the r attribute, and the reader then has to place the cell by counting.
std::string cell(std::string_view ref, std::string_view v, std::string_view type = "") {
    std::string out = "<c";
    if (!ref.empty()) out += " r=\"" + std::string(ref) + "\"";
    if (!type.empty()) out += " t=\"" + std::string(type) + "\"";
    return out + "><v>" + std::string(v) + "</v></c>";
}

std::string sheet_of(const std::vector<std::string>& rows) {
    std::string out = "<worksheet " + std::string(kSheetNs) + "><sheetData>";
    for (const std::string& row : rows) out += "<row>" + row + "</row>";
    return out + "</sheetData></worksheet>";
}

// A workbook of the named sheets, each with its part.
Parts workbook_of(const std::vector<std::pair<std::string, std::string>>& sheets, std::string_view shared = "") {
    std::string book = "<workbook " + std::string(kSheetNs) +
                       " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    Parts parts;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        book += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        // The second sheet's target is absolute and the others are relative to xl/, so reading
        // "Other" further down also covers the form with a leading slash.
        rels += "<Relationship Id=\"rId" + n + "\" Target=\"" + (i == 1 ? "/xl/" : "") + "worksheets/sheet" + n +
                ".xml\"/>";
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml", sheets[i].second);
    }
    parts.emplace_back("xl/workbook.xml", book + "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
    if (!shared.empty()) parts.emplace_back("xl/sharedStrings.xml", "<sst " + std::string(kSheetNs) + ">" + std::string(shared) + "</sst>");
    return parts;
}

// The texts of the placed table, row by row.
Rows table_texts(const velmora_doc::story::Story& story) {
    const velmora_doc::table::Table* table = velmora_textimport_test::table_of(story, 1);
    Rows out;
    // A missing table gives no rows, so the comparison fails instead of reading through null.
    if (table == nullptr) return out;
    for (std::size_t r = 0; r < table->rows.size(); ++r) {
        auto& row = out.emplace_back();
        for (std::size_t c = 0; c < table->columns.size(); ++c) {
            row.push_back(table->cells[r * table->columns.size() + c].text.text.str());
        }
    }
    return out;
}

TEST(XlsxCells, ValuesOfEveryKind) {
    const std::vector<std::string> shared{"zero", "one"};
    struct Case {
        std::string xml;
        std::string text;
    };
    // A cell of type s holds an index into shared: " +1 " is read as 1 and gives "one", while 2 is
    // past the end and x is no number, so both give an empty text. Numbers come out without an
    // exponent and rounded to ten decimals: 1e20 is spelled out and 0.00000000001 becomes 0. A str
    // value that looks like a number is treated as one, so 007 gives 7.
    const Case cases[] = {
        {cell("", "1", "s"), "one"},         {cell("", " +1 ", "s"), "one"},   {cell("", "2", "s"), ""},
        {cell("", "x", "s"), ""},            {"<c t=\"s\"/>", ""},             {cell("", "1", "b"), "TRUE"},
        {cell("", "0", "b"), "FALSE"},       {"<c t=\"b\"/>", "FALSE"},        {cell("", "3"), "3"},
        {cell("", "3.0", "n"), "3"},         {cell("", "-0"), "0"},            {cell("", "2.5"), "2.5"},
        {cell("", "1e20"), "100000000000000000000"}, {cell("", "0.00000000001"), "0"},
        {cell("", "45292"), "45292"},        {cell("", "0.30000000000000004"), "0.3"},
        {cell("", "0.3333333333333333"), "0.3333333333"}, {cell("", "007", "str"), "7"},
        {cell("", "Total", "str"), "Total"}, {cell("", "#N/A", "e"), "#N/A"},
        {"<c t=\"inlineStr\"><is><r><t>a</t></r><r><t> b</t></r></is></c>", "a b"},
        {"<c t=\"inlineStr\"/>", ""},        {"<c/>", ""},
    };
    for (const Case& c : cases) {
        const auto el = velmora_textimport::docx::parse(c.xml);
        ASSERT_TRUE(el) << c.xml;
        EXPECT_EQ(velmora_textimport::xlsx::value(*el, shared), c.text) << c.xml;
    }
}

TEST(XlsxCells, References) {
    using P = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
    // Results are (row, column) counted from zero. In AA10 the row is 10 - 1 = 9 and the column 1
    // * 26 + 1 - 1 = 26.
    EXPECT_EQ(cell_ref("A1"), P({0, 0}));
    EXPECT_EQ(cell_ref("AA10"), P({9, 26}));
    EXPECT_EQ(cell_ref("b3"), P({2, 1}));
    EXPECT_EQ(cell_ref("A+2"), P({1, 0}));
    // Refused are dollar signs, a row below 1, a missing row or column, and letters after the row.
    // The long reference has a column too large for 64 bits.
    for (const std::string_view bad : {"$A$1", "A0", "5", "A1B", "A", "", "A-1", "AAAAAAAAAAAAAAAAAAAAAAAA1"}) {
        EXPECT_EQ(cell_ref(bad), P()) << bad;
    }
}

TEST(XlsxImport, TheFirstSheetAsATable) {
    // C3 and E4 make a 2 × 3 table; cells without a usable reference take their place by counting.
    const auto placed = velmora_textimport::xlsx::import(zip_of(workbook_of(
        {{"One", sheet_of({"", "", cell("C3", "tl") + cell("D3", "", "str"), cell("E4", "br", "str")})},
         {"Two", sheet_of({cell("A1", "other", "str")})}})));
    ASSERT_TRUE(placed) << placed.error().text();
    // The table covers the filled cells, rows 3 to 4 and columns C to E, so the empty rows and
    // columns before C3 are not placed.
    EXPECT_EQ(table_texts(placed->story), (Rows{{"tl", "", ""}, {"", "", "br"}}));
    EXPECT_TRUE(placed->warnings.empty());
    EXPECT_EQ(velmora_textimport_test::paragraphs(placed->story), (std::vector<std::string>{"\uE009", ""}));

    // Without a workbook part the reader still finds sheet1.xml by its path. $A$1 can't be used as
    // a reference, so b follows a in column B; D2 can, and leaves a gap of two columns after c.
    const auto counted = velmora_textimport::xlsx::import(zip_of({{"xl/worksheets/sheet1.xml",
                                         sheet_of({cell("", "a", "str") + cell("$A$1", "b", "str"),
                                                   cell("", "c", "str") + cell("D2", "d", "str")})}}));
    ASSERT_TRUE(counted) << counted.error().text();
    EXPECT_EQ(table_texts(counted->story), (Rows{{"a", "b", "", ""}, {"c", "", "", "d"}}));
    const velmora_doc::table::Table* table = velmora_textimport_test::table_of(counted->story, 1);
    double width = 0;
    for (const auto& column : table->columns) width += column.width;
    EXPECT_DOUBLE_EQ(width, 288.0);

    // A sheet without filled cells is not an error here: it gives a warning and a table of one
    // empty cell, whereas records() fails on an empty sheet.
    const auto empty = velmora_textimport::xlsx::import(zip_of({{"xl/worksheets/sheet1.xml", sheet_of({cell("A1", "", "str")})}}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->warnings, std::vector<std::string>{"the worksheet is empty"});
    EXPECT_EQ(table_texts(empty->story), (Rows{{""}}));

    const auto missing = velmora_textimport::xlsx::import(zip_of({{"xl/worksheets/sheet2.xml", sheet_of({})}}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "can't read the file: no xl/worksheets/sheet1.xml (not an Excel workbook)");
}

TEST(XlsxImport, WideAndLongSheetsArePlacedInPart) {
    std::string wide;
    // The cells carry no reference, so counting gives 1200 columns. With 101 rows both limits are
    // passed, and the warning on columns comes first.
    for (int c = 0; c < 1200; ++c) wide += cell("", "1");
    std::vector<std::string> rows(101, wide);
    const auto placed = velmora_textimport::xlsx::import(zip_of({{"xl/worksheets/sheet1.xml", sheet_of(rows)}}));
    ASSERT_TRUE(placed) << placed.error().text();
    EXPECT_EQ(placed->warnings, (std::vector<std::string>{"only the first 1000 columns were placed",
                                                          "only the first 100 rows were placed"}));
    const velmora_doc::table::Table* table = velmora_textimport_test::table_of(placed->story, 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns.size(), 1000u);
    EXPECT_EQ(table->rows.size(), 100u);
}

TEST(XlsxRecords, HeaderAndDataRows) {
    const Parts book = workbook_of(
        {{"Sheet1", sheet_of({cell("A1", "0", "s") + cell("B1", "Qty", "str"), cell("A2", "", "str"),
                              cell("A3", "x", "str") + cell("B3", "2") + cell("D3", "note", "str"),
                              cell("C5", "far", "str")})},
         {"Other", sheet_of({cell("B2", "h", "str"), cell("B3", "v", "str")})}},
        "<si><t>Name</t></si>");
    const auto rows = records(zip_of(book), std::nullopt);
    ASSERT_TRUE(rows) << rows.error().text();
    // Row 2 has no text and row 4 doesn't exist, so neither gives a record. Name and Qty fix two
    // columns; text further right follows them without its gap, so D3 and C5 both end up third.
    EXPECT_EQ(*rows, (Rows{{"Name", "Qty"}, {"x", "2", "note"}, {"", "", "far"}}));
    const auto other = records(zip_of(book), "Other");
    ASSERT_TRUE(other) << other.error().text();
    // Column A holds nothing in this sheet, so the header starts at B2 and each record has one
    // value.
    EXPECT_EQ(*other, (Rows{{"h"}, {"v"}}));
}

TEST(XlsxRecords, Failures) {
    std::string header;
    for (int c = 0; c < 201; ++c) header += cell("", "h", "str");
    Parts no_rels = workbook_of({{"Sheet1", sheet_of({cell("A1", "a", "str")})}});
    // Taking out only the relationships leaves the sheet list intact, so the failure must come
    // from the missing link between a sheet's name and its part.
    std::erase_if(no_rels, [](const auto& part) { return part.first == "xl/_rels/workbook.xml.rels"; });
    struct Case {
        Parts parts;
        std::optional<std::string_view> sheet;
        std::string message;
    };
    const Case cases[] = {
        {workbook_of({{"Sheet1", sheet_of({cell("A1", "a", "str")})}}), "Sheet2", "no worksheet \"Sheet2\""},
        {workbook_of({{"Sheet1", sheet_of({header})}}), std::nullopt, "the sheet has 201 columns; the limit is 200"},
        {{{"xl/worksheets/sheet1.xml", sheet_of({cell("A1", "a", "str")})}}, std::nullopt,
         "no xl/workbook.xml (not an Excel workbook)"},
        {workbook_of({}), std::nullopt, "the workbook has no sheets"},
        {no_rels, std::nullopt, "no workbook relationships"},
        {workbook_of({{"Sheet1", sheet_of({})}}), std::nullopt, "the worksheet is empty"},
    };
    for (const Case& c : cases) {
        const auto rows = records(zip_of(c.parts), c.sheet);
        // Stops the test if a call succeeds, because error() may be read only from a failed
        // result.
        ASSERT_FALSE(rows) << c.message;
        EXPECT_EQ(rows.error().text(), "can't read the file: " + c.message);
    }
}

}  // namespace
