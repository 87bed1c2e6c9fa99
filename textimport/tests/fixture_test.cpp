// Files written by python-docx and openpyxl, read by our readers; LibreOffice
// reads the same Word file as an independent witness of the text order.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/testing/tools.hpp"
#include "textimport/src/docx.hpp"
#include "textimport/src/xlsx.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_textimport_test::FixtureFolder;

// Runs a fixture script of tests/data/make with the system's python (where
// Debian installs python-docx and openpyxl) and returns the file it wrote.
std::vector<std::uint8_t> made_fixture(const FixtureFolder& folder, std::string_view script, std::string_view name) {
    const std::filesystem::path out = folder.path() / name;
    // The script gets the output path as its one argument. The single quotes keep a path with
    // spaces together as one shell word.
    const std::string command = "/usr/bin/python3 '" VELMORA_TEST_DATA "/make/" + std::string(script) + "' '" +
                                out.string() + "'";
    // An ASSERT can't be used in a function that returns a value, so a failed script is recorded
    // here and the function carries on. The file is then missing, the stream yields no bytes, and
    // the caller's check for empty bytes ends the test.
    EXPECT_TRUE(base::testing::run_tool(command)) << command << " failed (scripts/setup installs its library)";
    std::ifstream in(out, std::ios::binary);
    // Stream buffer iterators copy each byte as it is. Formatted reading would skip bytes that
    // look like white space and damage the zip data.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WordFixture, PythonDocxFileImportsAndLibreOfficeAgreesOnTheOrder) {
    const FixtureFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const auto bytes = made_fixture(folder, "word_fixture.py", "report.docx");
    ASSERT_FALSE(bytes.empty());
    const auto imported = velmora_textimport::docx::import(bytes);
    ASSERT_TRUE(imported) << imported.error().text();
    const auto& story = imported->story;
    const std::vector<std::string> texts{"Annual Report", "The year in review.", "Highlights",
                                         "First bullet",  "Second bullet",       "Step one",
                                         "Step one detail", "Step two",          "\uE009",
                                         "Plain bold and italic words."};
    EXPECT_EQ(velmora_textimport_test::paragraphs(story), texts);
    const auto styles = velmora_textimport_test::para_styles(story);
    // Word's built-in styles keep the names the file gives them.
    EXPECT_EQ(styles[0], "heading 1");
    EXPECT_EQ(styles[1], "Normal");
    EXPECT_EQ(styles[3], "List Bullet");
    EXPECT_EQ(styles[6], "List Number 2");
    EXPECT_EQ(story.paras[3]->para.list_type, velmora_doc::attrs::ListType::Bullets);
    EXPECT_EQ(story.paras[5]->para.list_type, velmora_doc::attrs::ListType::Numbers);
    EXPECT_EQ(story.paras[6]->para.list_type, velmora_doc::attrs::ListType::Numbers);
    EXPECT_TRUE(imported->warnings.empty());
    // The import must also hand over the definitions of these styles, not just put their names on
    // paragraphs. Their order and any further styles don't matter here.
    std::vector<std::string> kept;
    for (const auto& style : imported->para_styles) kept.push_back(style.name);
    for (const std::string_view name : {"Normal", "heading 1", "heading 2", "List Bullet", "List Number 2"}) {
        EXPECT_NE(std::find(kept.begin(), kept.end(), name), kept.end()) << name;
    }
    const std::string all = story.text.str();
    // Neither word occurs in an earlier paragraph, so find lands in the last one. Adding 1 moves
    // from the word's first letter to inside the word, so the check doesn't depend on which format
    // applies at the edge between two runs.
    EXPECT_EQ(story.format_at(all.find("bold") + 1).over.font_style, "Bold");
    EXPECT_EQ(story.format_at(all.find("italic") + 1).over.font_style, "Italic");
    const velmora_doc::table::Table* table = velmora_textimport_test::table_of(story, 1);
    ASSERT_NE(table, nullptr);
    // Two rows of three cells, stored row by row: the header row first, then the row for "North".
    ASSERT_EQ(table->cells.size(), 6u);
    std::vector<std::string> cells;
    for (const auto& cell : table->cells) cells.push_back(cell.text.text.str());
    EXPECT_EQ(cells, (std::vector<std::string>{"Region", "Sales", "Share", "North", "120", "40%"}));

    // The skip comes this late so that the checks on our own reader still run on a machine without
    // these tools.
    if (!base::testing::have_tool("soffice") || !base::testing::have_tool("pdftotext")) {
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    }
    const std::string dir = folder.path().string();
    const auto converted = base::testing::run_tool(
        velmora_textimport_test::office_command(folder) + "--convert-to pdf --outdir '" + dir +
        "' '" + dir + "/report.docx' >/dev/null");
    ASSERT_TRUE(converted) << "soffice failed";
    // The final "-" makes pdftotext write to standard output, which run_tool hands back as the
    // text to search.
    const auto shown = base::testing::run_tool("pdftotext '" + dir + "/report.pdf' -");
    ASSERT_TRUE(shown);
    // Every text of our story, cells at the table's place, in LibreOffice's order.
    std::vector<std::string> order;
    // Nine of the ten texts are taken over and the table's paragraph is replaced by its six cells,
    // which gives fifteen strings to find in turn.
    for (const std::string& text : texts) {
        if (text == "\uE009") {
            order.insert(order.end(), cells.begin(), cells.end());
        } else if (!text.empty()) {
            order.push_back(text);
        }
    }
    // Each search starts where the last match ended, so text that appears too early doesn't count.
    // "Step one" shows why: once it is matched, "Step one detail" must be found after it, and the
    // same characters can't serve for both. Whatever lies between two matches, such as list labels
    // and line breaks, is passed over.
    std::size_t at = 0;
    for (const std::string& text : order) {
        const std::size_t found = shown->find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" missing or out of order in:\n" << *shown;
        at = found + text.size();
    }
}

TEST(WordFixture, LibreOfficeTableKeepsItsMergedCellsInTheirColumns) {
    // LibreOffice makes the input of this test, so nothing can be checked without it and the skip
    // comes first.
    if (!base::testing::have_tool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    const FixtureFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path().string();
    {
        // The stream lives in its own block so that it is flushed and closed before soffice opens
        // the file.
        std::ofstream html(folder.path() / "prices.html");
        // The merges make a grid of three by three: "Price" covers two columns of the first row,
        // and "Tea" covers the first column of the two rows below.
        html << "<html><body><h1>Prices</h1><table border=\"1\"><tr><td>Item</td><td colspan=\"2\">Price</td></tr>"
                "<tr><td rowspan=\"2\">Tea</td><td>small</td><td>large</td></tr><tr><td>2.00</td><td>3.00</td></tr>"
                "</table><p>After the table.</p></body></html>";
    }
    // The named input filter loads the page as a Writer text document, which can then be saved as
    // docx.
    const auto converted = base::testing::run_tool(
        velmora_textimport_test::office_command(folder) + "--infilter='HTML (StarWriter)' "
        "--convert-to docx --outdir '" + dir + "' '" + dir + "/prices.html' >/dev/null 2>&1");
    ASSERT_TRUE(converted) << "soffice failed";
    std::ifstream in(folder.path() / "prices.docx", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    const auto imported = velmora_textimport::docx::import(bytes);
    ASSERT_TRUE(imported) << imported.error().text();
    ASSERT_TRUE(imported->story.check());
    const velmora_doc::table::Table* table = velmora_textimport_test::table_of(imported->story, 1);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->column_count(), 3u);
    std::vector<std::string> cells;
    for (const auto& cell : table->cells) cells.push_back(cell.text.text.str());
    // A position covered by a merge still has a cell, with empty text. Index 2 lies under "Price"
    // and index 6 under "Tea"; without the latter, "2.00" would slide into the first column.
    EXPECT_EQ(cells, (std::vector<std::string>{"Item", "Price", "", "Tea", "small", "large", "", "2.00", "3.00"}));
    using velmora_doc::table::Region;
    // Each region reads as first row, first column, rows and columns covered: {0, 1, 1, 2} is
    // "Price" and {1, 0, 2, 1} is "Tea".
    EXPECT_EQ(table->regions(), (std::vector<Region>{{0, 1, 1, 2}, {1, 0, 2, 1}}));
    const auto texts = velmora_textimport_test::paragraphs(imported->story);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Prices");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "After the table."), texts.end());
}

// LibreOffice writes a row whose first cell holds a table with one \\cell
// more than the row defines; the row keeps its two columns.
TEST(WordFixture, LibreOfficeRtfOfANestedTableKeepsItsColumns) {
    if (!base::testing::have_tool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    const FixtureFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path().string();
    // Wraps any block content, a paragraph or a whole nested table, so the same helper builds
    // inner and outer cells.
    const auto cell = [](std::string_view inner) {
        return "<w:tc><w:tcPr><w:tcW w:w=\"4500\" w:type=\"dxa\"/></w:tcPr>" + std::string(inner) + "</w:tc>";
    };
    std::string inner = "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
    for (const auto& [a, b] : {std::pair{"In1", "In2"}, std::pair{"In3", "In4"}}) {
        inner += "<w:tr>" + cell(velmora_textimport_test::para_xml(a)) + cell(velmora_textimport_test::para_xml(b)) +
                 "</w:tr>";
    }
    // In WordprocessingML a cell must end with a paragraph, so an empty one follows the nested
    // table.
    inner += "</w:tbl><w:p/>";
    // The nested table sits in the second cell of the first row and in the first cell of the
    // second row, so both positions are tried.
    const std::string body = velmora_textimport_test::para_xml("Before") +
                             "<w:tbl><w:tblGrid><w:gridCol w:w=\"4500\"/><w:gridCol w:w=\"4500\"/></w:tblGrid><w:tr>" +
                             cell(velmora_textimport_test::para_xml("Outer A")) + cell(inner) + "</w:tr><w:tr>" +
                             cell(inner) + cell(velmora_textimport_test::para_xml("Outer D")) + "</w:tr></w:tbl>" +
                             velmora_textimport_test::para_xml("After");
    {
        // The package parts LibreOffice needs to open the file.
        const std::vector<std::uint8_t> docx = velmora_textimport_test::docx_of(
            body,
            {{"[Content_Types].xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/"
              "2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
              "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
              "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
              "</Types>"},
             {"_rels/.rels",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
              "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"}});
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before soffice reads it.
        std::ofstream(folder.path() / "nested.docx", std::ios::binary)
            .write(reinterpret_cast<const char*>(docx.data()), static_cast<std::streamsize>(docx.size()));
    }
    const auto converted = base::testing::run_tool(velmora_textimport_test::office_command(folder) +
                                                   "--convert-to 'rtf:Rich Text Format' --outdir '" + dir + "' '" +
                                                   dir + "/nested.docx' >/dev/null 2>&1");
    ASSERT_TRUE(converted) << "soffice failed";
    std::ifstream in(folder.path() / "nested.rtf", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    // This goes through the general entry, which picks the reader, while the Word tests above call
    // the docx reader directly.
    const auto imported = velmora_textimport::import("nested.rtf", bytes);
    ASSERT_TRUE(imported) << imported.error().text();
    ASSERT_TRUE(imported->story.check());
    // The story lists only its own outer table. Nested tables belong to the text of the cell that
    // holds them.
    ASSERT_EQ(imported->story.tables.size(), 1u);
    const velmora_doc::table::Table& table = *imported->story.tables.begin()->table;
    ASSERT_EQ(table.row_count(), 2u);
    EXPECT_EQ(table.column_count(), 2u);
    std::vector<std::string> cells;
    // A cell that holds a table is shown as "[table]", so the comparison checks where the nested
    // tables ended up and not what they contain.
    for (const auto& c : table.cells) {
        cells.push_back(c.text.tables.empty() ? c.text.text.str() : std::string("[table]"));
    }
    EXPECT_EQ(cells, (std::vector<std::string>{"Outer A", "[table]", "[table]", "Outer D"}));
}

TEST(SheetFixture, OpenpyxlFileAsRecordsAndAsATable) {
    const FixtureFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const auto bytes = made_fixture(folder, "sheet_fixture.py", "people.xlsx");
    ASSERT_FALSE(bytes.empty());
    using Rows = std::vector<std::vector<std::string>>;
    // No sheet is named here, and the rows that come back are those of the people sheet, not of
    // "Totals".
    const auto people = velmora_textimport::xlsx::records(bytes, std::nullopt);
    ASSERT_TRUE(people) << people.error().text();
    // Every value arrives as text, booleans as TRUE or FALSE. An empty field keeps its place, so
    // Bob's row still has five entries and his score stays in the last column.
    EXPECT_EQ(*people, (Rows{{"Name", "Age", "Member", "Joined", "Score"},
                             {"Ada", "36", "TRUE", "45292", "2.5"},
                             {"Bob", "3", "FALSE", "", "0"}}));
    const auto totals = velmora_textimport::xlsx::records(bytes, "Totals");
    ASSERT_TRUE(totals) << totals.error().text();
    // The number has 21 digits, more than a 64-bit integer can hold, and must come out in plain
    // digits without an exponent.
    EXPECT_EQ(*totals, (Rows{{"Total"}, {"100000000000000000000"}}));
    // An unknown sheet name is an error that quotes the name; the reader doesn't fall back to
    // another sheet.
    const auto missing = velmora_textimport::xlsx::records(bytes, "Sheet2");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "can't read the file: no worksheet \"Sheet2\"");

    const auto placed = velmora_textimport::xlsx::import(bytes);
    ASSERT_TRUE(placed) << placed.error().text();
    const velmora_doc::table::Table* table = velmora_textimport_test::table_of(placed->story, 1);
    ASSERT_NE(table, nullptr);
    // The table has four rows where the records had three. With five columns, cell 5 starts the
    // second row and is empty, and cell 10 starts the third row with "Ada": the table keeps a row
    // that the records leave out.
    EXPECT_EQ(table->rows.size(), 4u);
    EXPECT_EQ(table->columns.size(), 5u);
    EXPECT_EQ(table->cells[5].text.text.str(), "");
    EXPECT_EQ(table->cells[10].text.text.str(), "Ada");
}

}  // namespace
