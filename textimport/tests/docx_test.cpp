/*
 * Builds small Word packages in memory from XML strings, runs them through docx::import and checks
 * the resulting story, styles, notes, tables, links and warnings. Tests that expect success go
 * through import_ok, which also checks the story's own consistency; those that expect a failure
 * call docx::import directly and read the error text. Lengths in the XML are twentieths of a point
 * and font sizes are half-points, so expected values are the written numbers divided by 20 or by
 * 2. Two tests also reach below the importer, to style_lists and link_instruction. The tests share
 * one piece of mutable state, the program-wide cancel flag, which the test that sets it must clear
 * again.
 */
#include <gtest/gtest.h>

#include "base/cancel.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "textimport/src/docx.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_doc::attrs::Align;
using velmora_textimport::Imported;
using velmora_textimport::ImportedStyle;
using velmora_textimport_test::document_xml;
using velmora_textimport_test::docx_of;
using velmora_textimport_test::para_styles;
using velmora_textimport_test::para_xml;
using velmora_textimport_test::paragraphs;
using velmora_textimport_test::word_part;
using Parts = velmora_textimport_test::Parts;

// Imports a package made from the body XML plus optional extra parts, and records a test failure
// if the import or the story's own check fails. The error is read in the streamed message, which
// gtest evaluates only when the expectation has failed, so error() is not called on a success.
Imported import_ok(std::string_view body, const Parts& more = {}) {
    auto imported = velmora_textimport::docx::import(docx_of(body, more));
    EXPECT_TRUE(imported) << imported.error().text();
    // EXPECT_TRUE records a failure but doesn't leave the function, and ASSERT_TRUE can't be used
    // in a function that returns a value. This explicit return keeps the lines below from reading
    // a result that isn't there.
    if (!imported) return Imported{};
    const auto sound = imported->story.check();
    EXPECT_TRUE(sound) << sound.error().text();
    // The value lies inside the result object, so a plain return would copy it; the move hands
    // over its contents instead.
    return std::move(*imported);
}

// Keeps the order of the input, so a comparison with an expected list checks the order of the
// imported styles as well as which ones were kept.
std::vector<std::string> names_of(const std::vector<ImportedStyle>& styles) {
    std::vector<std::string> out;
    for (const ImportedStyle& style : styles) out.push_back(style.name);
    return out;
}

// Makes one style element. `inner` follows the name element, while `extra` goes into the start tag
// as further attributes and so must begin with a space, as in " w:default=\"1\"". Nothing is
// escaped: the arguments must already be valid XML text.
std::string style_xml(std::string_view type, std::string_view id, std::string_view name, std::string_view inner = "",
                      std::string_view extra = "") {
    return "<w:style w:type=\"" + std::string(type) + "\" w:styleId=\"" + std::string(id) + "\"" + std::string(extra) +
           "><w:name w:val=\"" + std::string(name) + "\"/>" + std::string(inner) + "</w:style>";
}

// The result can be passed straight to import_ok as its extra parts when the styles part is the
// only addition.
Parts styles_part(std::string_view inner) { return {{"word/styles.xml", word_part("styles", inner)}}; }

// Each case pairs the bytes of a package with the start of the message it must produce, from a
// file that is no archive at all to a single bad byte inside the text.
TEST(DocxImport, PackageFailures) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    const std::string rtf = "{\\rtf1 hello}";
    // The positions are offsets into the part. "<w:document><w:body>" is 12 + 8 = 20 characters,
    // so 20 is the end of the input, and 3 is where "</b>" starts after "<a>". Byte 186 counts the
    // markup that document_xml and para_xml put before the text, so a change to those helpers
    // moves it. The second case differs from the right part name only in its capital D, which
    // shows that the lookup is case-sensitive.
    const Case cases[] = {
        {std::vector<std::uint8_t>(rtf.begin(), rtf.end()), "can't read the file: invalid Zip archive: "},
        {velmora_textimport_test::zip_of({{"word/Document.xml", "<a/>"}}),
         "can't read the file: no word/document.xml (not a Word document)"},
        {velmora_textimport_test::zip_of({{"word/document.xml", word_part("document", "<w:p/>")}}),
         "can't read the file: no document body"},
        {velmora_textimport_test::zip_of({{"word/document.xml", "<w:document><w:body>"}}),
         "can't read the file: XML error at 20: unexpected end of input: <w:body> is not closed"},
        {docx_of("", {{"word/styles.xml", "<w:styles>"}}),
         "can't read the file: XML error at 10: unexpected end of input: <w:styles> is not closed"},
        {docx_of("", {{"word/footnotes.xml", "<a></b>"}}),
         "can't read the file: XML error at 3: end tag </b> does not match <a>"},
        {velmora_textimport_test::zip_of({{"word/document.xml", document_xml(para_xml("caf\xE9"))}}),
         "can't read the file: word/document.xml is not UTF-8 text: a bad byte (0xE9) at byte 186 of the part"},
    };
    for (const Case& c : cases) {
        const auto imported = velmora_textimport::docx::import(c.bytes);
        ASSERT_FALSE(imported) << c.message;
        // Compared as a prefix because the first case's message goes on after the colon with
        // further detail that the test leaves open.
        EXPECT_TRUE(imported.error().text().starts_with(c.message)) << imported.error().text();
    }
    // The main part is where the package's root relationship points.
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
        "core-properties\" Target=\"docProps/core.xml\"/><Relationship Id=\"rId2\" Type=\"http://schemas."
        "openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"/text/main.xml\"/>"
        "</Relationships>";
    // The relationship for the document is the second one, so it has to be chosen by its type and
    // not by its place. Its target starts with a slash, meaning from the package root. The styles
    // part is then found beside the main part, in text/, without a relationship of its own: "H"
    // resolves to "heading 1".
    const auto moved = velmora_textimport::docx::import(velmora_textimport_test::zip_of(
        {{"_rels/.rels", rels}, {"text/main.xml", document_xml(para_xml("moved", "<w:pStyle w:val=\"H\"/>"))},
         {"text/styles.xml", word_part("styles", style_xml("paragraph", "H", "heading 1"))}}));
    ASSERT_TRUE(moved) << moved.error().text();
    EXPECT_EQ(paragraphs(moved->story), std::vector<std::string>{"moved"});
    EXPECT_EQ(para_styles(moved->story), std::vector<std::string>{"heading 1"});
    // A list part that is not well formed only warns.
    const Imported listless = import_ok(para_xml("a"), {{"word/numbering.xml", "<w:numbering>"}});
    // This differs from word/styles.xml and word/footnotes.xml above, where XML that is not well
    // formed fails the whole import.
    EXPECT_EQ(listless.warnings.size(), 1u);
}

// The flag belongs to the whole program, not to one import, so it has to be set and cleared
// closely around the call under test.
TEST(DocxImport, StopsWhenTheProgramIsEnding) {
    const std::vector<std::uint8_t> file = docx_of(para_xml("one") + para_xml("two"));
    base::cancel::ENDING = true;
    auto stopped = velmora_textimport::docx::import(file);
    // Cleared before the first assertion: a failing ASSERT leaves the test at once, and a flag
    // still set would stop the imports of the tests that run after it.
    base::cancel::ENDING = false;
    ASSERT_FALSE(stopped);
    EXPECT_NE(stopped.error().text().find(base::cancel::kStoppedText), std::string::npos) << stopped.error().text();
    // The same bytes import normally once the flag is down, so the earlier failure came from the
    // flag and not from the file.
    EXPECT_TRUE(velmora_textimport::docx::import(file));
}

// With no styles part, the id "Heading1" has no definition to resolve to. Both paragraphs fall
// back to the built-in "[Basic Paragraph]", and no imported style is made up for the unknown id.
TEST(DocxImport, StylesWithoutAStylesPart) {
    const Imported imported = import_ok(para_xml("a", "<w:pStyle w:val=\"Heading1\"/>") + para_xml("b"));
    EXPECT_EQ(paragraphs(imported.story), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(para_styles(imported.story), (std::vector<std::string>{"[Basic Paragraph]", "[Basic Paragraph]"}));
    EXPECT_TRUE(imported.para_styles.empty() && imported.char_styles.empty());
}

TEST(DocxImport, DefaultStylesAndTheStyleFilter) {
    // The set covers the cases of the style filter: a chain A to B to C, a style D that nothing
    // uses, a loop between X and Y, a table style T, and a character style based on the default
    // character font. w:default="0" on Normal is not a default mark, so Normal has to be chosen as
    // the fallback without one.
    const Parts styles = styles_part(
        "<w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:after=\"160\"/></w:pPr></w:pPrDefault>"
        "<w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>" +
        style_xml("paragraph", "Normal", "Normal", "", " w:default=\"0\"") +
        style_xml("paragraph", "C", "C") + style_xml("paragraph", "B", "B", "<w:basedOn w:val=\"C\"/>") +
        style_xml("paragraph", "A", "A", "<w:basedOn w:val=\"B\"/>") +
        style_xml("paragraph", "D", "D", "<w:basedOn w:val=\"C\"/>") +
        style_xml("paragraph", "X", "X", "<w:basedOn w:val=\"Y\"/>") +
        style_xml("paragraph", "Y", "Y", "<w:basedOn w:val=\"X\"/>") +
        style_xml("table", "T", "Grid") +
        style_xml("character", "DefaultParagraphFont", "Default Paragraph Font") +
        style_xml("character", "Strong", "Strong", "<w:basedOn w:val=\"DefaultParagraphFont\"/><w:rPr><w:b/></w:rPr>"));
    const Imported imported =
        import_ok(para_xml("plain") + para_xml("a", "<w:pStyle w:val=\"A\"/>") +
                      para_xml("x", "<w:pStyle w:val=\"X\"/>") + para_xml("t", "<w:pStyle w:val=\"T\"/>") +
                      para_xml("s", "", "<w:rStyle w:val=\"Strong\"/>") +
                      para_xml("d", "", "<w:rStyle w:val=\"DefaultParagraphFont\"/>"),
                  styles);
    // T is a table style, so a paragraph that names it is treated like one without a style and
    // gets Normal. The last two paragraphs have just a run style, which leaves the paragraph style
    // at the default.
    EXPECT_EQ(para_styles(imported.story),
              (std::vector<std::string>{"Normal", "A", "X", "Normal", "Normal", "Normal"}));
    // Normal is used by every paragraph without a style; A's ancestors are kept in styles-part order.
    EXPECT_EQ(names_of(imported.para_styles), (std::vector<std::string>{"Normal", "C", "B", "A", "X", "Y"}));
    // Default Paragraph Font is used by a run and is the parent of Strong, yet it isn't imported
    // as a style. Strong still carries its name in based_on.
    EXPECT_EQ(names_of(imported.char_styles), std::vector<std::string>{"Strong"});
    EXPECT_EQ(imported.char_styles[0].based_on, "Default Paragraph Font");
    EXPECT_EQ(imported.char_styles[0].chars.font_style, "Bold");
    // The document's default size of 22 half-points is not copied into a character style, where it
    // would override the size of the paragraphs the style is applied in.
    EXPECT_FALSE(imported.char_styles[0].chars.size);
    // Document defaults go into parentless paragraph styles only.
    EXPECT_EQ(imported.para_styles[1].para.space_after, 8.0);
    EXPECT_EQ(imported.para_styles[1].chars.size, 11.0);
    EXPECT_FALSE(imported.para_styles[2].para.space_after);
    EXPECT_EQ(imported.para_styles[2].based_on, "C");
    std::vector<std::string> runs;
    for (const auto& run : imported.story.chars) runs.push_back(run->format().style);
    // Six paragraphs give three runs. Neighbouring text with the same format shares one run across
    // paragraph ends, so the first four paragraphs make the first "[None]". The run style
    // DefaultParagraphFont also arrives as "[None]".
    EXPECT_EQ(runs, (std::vector<std::string>{"[None]", "Strong", "[None]"}));
}

// A marked default beats the style called Normal even though Normal comes first in the part, and
// the earlier of two marked styles wins. A paragraph whose style id is not defined falls back to
// the same default as one without a style.
TEST(DocxImport, FirstMarkedDefaultStyleWins) {
    const Parts styles = styles_part(style_xml("paragraph", "Normal", "Normal") +
                                     style_xml("paragraph", "Body", "Body Text", "", " w:default=\"1\"") +
                                     style_xml("paragraph", "Other", "Other", "", " w:default=\"true\""));
    const Imported imported = import_ok(para_xml("a") + para_xml("b", "<w:pStyle w:val=\"Missing\"/>"), styles);
    EXPECT_EQ(para_styles(imported.story), (std::vector<std::string>{"Body Text", "Body Text"}));
}

TEST(DocxImport, Footnotes) {
    // The note "+1" is there to show that ids aren't matched loosely as numbers: it must not
    // replace note "1", whose text is checked below. Notes "-1" and "0" are defined so that
    // dropping references to them can't be explained by a missing note.
    const std::string note = [] {
        std::string out;
        for (const std::string_view id : {"-1", "0", "1", "2", "+1"}) {
            out += "<w:footnote w:id=\"" + std::string(id) + "\">" + para_xml("note " + std::string(id)) + "</w:footnote>";
        }
        return out;
    }();
    auto ref = [](std::string_view id) {
        return "<w:r><w:footnoteReference w:id=\"" + std::string(id) + "\"/></w:r>";
    };
    // Of the five references in the first paragraph, just 1 and 2 leave a mark: 0 and -1 are not
    // taken as real notes, and 3 has no definition. Note 1 is referred to a second time from the
    // table cell.
    const std::string body = "<w:p><w:r><w:t>x</w:t></w:r>" + ref("1") + ref("2") + ref("0") + ref("-1") + ref("3") +
                             "</w:p><w:tbl><w:tr><w:tc><w:p>" + ref("1") + "<w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    const Imported imported = import_ok(body, {{"word/footnotes.xml", word_part("footnotes", note)}});
    // The cell's reference is not counted here, because each story holds the notes whose marks
    // stand in its own text.
    ASSERT_EQ(imported.story.notes.size(), 2u);
    EXPECT_EQ(imported.story.notes[0]->text.text.str(), "note 1");
    EXPECT_EQ(imported.story.notes[1]->text.text.str(), "note 2");
    EXPECT_EQ(paragraphs(imported.story)[0], "x\uE00A\uE00A");
    const velmora_doc::table::Table* table = velmora_textimport_test::table_of(imported.story, 1);
    ASSERT_NE(table, nullptr);
    // A note referred to from a cell is the cell's note.
    EXPECT_EQ(table->cells[0].text.text.str(), "\uE00Ac");
    ASSERT_EQ(table->cells[0].text.notes.size(), 1u);
    EXPECT_EQ(table->cells[0].text.notes[0]->text.text.str(), "note 1");
}

// Each reference makes its own copy of the note's text, so a tiny body can ask for a huge story.
// The limit therefore has to count references and not note definitions.
TEST(DocxImport, FootnoteReferencesCountEveryCopyAgainstTheBudget) {
    // One note of 1 MiB of text, referred to `references` times from a body of a few bytes.
    const std::string note = "<w:footnote w:id=\"1\">" + para_xml(std::string(1 << 20, 'n')) + "</w:footnote>";
    const Parts notes{{"word/footnotes.xml", word_part("footnotes", note)}};
    const auto body_of = [](int references) {
        std::string body = "<w:p>";
        for (int i = 0; i < references; ++i) body += "<w:r><w:footnoteReference w:id=\"1\"/></w:r>";
        return body + "</w:p>";
    };
    // Three references make 3 MiB, under the 8 MiB limit, and one definition becomes three
    // separate notes. The 200 references below would make 200 MiB and must end in an error.
    const Imported few = import_ok(body_of(3), notes);
    EXPECT_EQ(few.story.notes.size(), 3u);

    const auto many = velmora_textimport::docx::import(docx_of(body_of(200), notes));
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().text(), "can't read the file: its footnote references would make more than 8 MiB of text");
}

TEST(DocxImport, BreaksRunsAndDirectProperties) {
    // One body covers direct properties and the inline elements of a run. It also holds values
    // that can't be read, such as a size of "abc" and an indent of "x", which must leave the
    // attribute unset and not fail the import.
    const std::string body =
        "<w:p><w:pPr><w:jc w:val=\"both\"/><w:ind w:hanging=\"360\" w:left=\"720\"/><w:spacing w:before=\"240\"/>"
        "</w:pPr><w:r><w:rPr><w:b/><w:i w:val=\"0\"/><w:sz w:val=\"21\"/><w:u w:val=\"none\"/>"
        "<w:rFonts w:hAnsi=\"Arial\"/><w:caps w:val=\"0\"/><w:vertAlign w:val=\"superscript\"/></w:rPr>"
        "<w:t>Hello</w:t><w:br/><w:t>World</w:t><w:tab/><w:softHyphen/><w:noBreakHyphen/><w:cr/>"
        "<w:br w:type=\"page\"/><w:t>after</w:t></w:r>"
        "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins><w:r><w:t>kept</w:t></w:r></w:ins>"
        "<w:hyperlink><w:r><w:t>!</w:t></w:r></w:hyperlink><w:bookmarkStart/></w:p>" +
        para_xml("b", "<w:jc w:val=\"left\"/><w:ind w:firstLine=\"720\" w:hanging=\"360\" w:start=\"20\"/>",
                 "<w:i/><w:sz w:val=\"abc\"/><w:u w:val=\"single\"/><w:caps/>") +
        para_xml("c", "", "<w:b w:val=\"false\"/>") + para_xml("", "<w:ind w:left=\"x\" w:start=\"40\"/>");
    const Imported imported = import_ok(body);
    // Four paragraph elements give five paragraphs, since the page break ends the first one after
    // its own mark, U+E004. Text inside w:del is gone, while text inside w:ins and w:hyperlink is
    // kept and joins the text around it.
    EXPECT_EQ(paragraphs(imported.story),
              (std::vector<std::string>{"Hello\u2028World\t\u00AD\u2011\uE004", "afterkept!", "b", "c", ""}));
    const auto& first = imported.story.paras[0]->para;
    EXPECT_EQ(first.align, Align::LeftJustified);
    // A hanging indent is a negative first-line indent: 360 twentieths make -18 points. The left
    // indent of 720 makes 36, and the space before of 240 makes 12.
    EXPECT_EQ(first.first_line_indent, -18.0);
    EXPECT_EQ(first.left_indent, 36.0);
    EXPECT_EQ(first.space_before, 12.0);
    // The page break ends its paragraph; the one after it keeps the same format.
    EXPECT_EQ(imported.story.paras[1]->para, first);
    const auto& second = imported.story.paras[2]->para;
    EXPECT_EQ(second.align, Align::Left);
    // Both firstLine and hanging are given here. firstLine wins, so the result is 720 / 20 = 36
    // and not -18. The left indent comes from w:start, the other name of w:left: 20 / 20 = 1.
    EXPECT_EQ(second.first_line_indent, 36.0);
    EXPECT_EQ(second.left_indent, 1.0);
    EXPECT_FALSE(imported.story.paras[3]->para.align);
    // w:left="x" can't be read, and its presence keeps w:start="40" from being used in its place,
    // so no indent is set.
    EXPECT_FALSE(imported.story.paras[4]->para.left_indent);

    const auto runs = imported.story.runs();
    const auto& bold = runs[0].run->format().over;
    // w:i with the value 0 is off, so the style is "Bold" and not a bold italic. The size of 21
    // half-points is 10.5 points, which shows that halves aren't rounded away.
    EXPECT_EQ(bold.font_style, "Bold");
    EXPECT_EQ(bold.size, 10.5);
    // An underline of "none" is stored as an explicit false, so it can switch off an underline
    // from a style. The switched-off w:caps, by contrast, leaves capitalization unset.
    EXPECT_EQ(bold.underline, false);
    EXPECT_EQ(bold.font_family, "Arial");
    EXPECT_FALSE(bold.capitalization);
    EXPECT_EQ(bold.position, velmora_doc::attrs::Position::Superscript);
    // The offset is found by searching for the letter, which works as long as no earlier text in
    // the story contains a 'b'. The search for 'c' further down depends on the same thing.
    const auto& italic = imported.story.format_at(imported.story.text.str().find('b') + 1).over;
    EXPECT_EQ(italic.font_style, "Italic");
    EXPECT_FALSE(italic.size);
    EXPECT_EQ(italic.underline, true);
    EXPECT_EQ(italic.capitalization, velmora_doc::attrs::Capitalization::AllCaps);
    // A switched-off w:b is not the same as no w:b at all: it sets the font style to "Regular",
    // which can undo the bold of a style.
    EXPECT_EQ(imported.story.format_at(imported.story.text.str().find('c') + 1).over.font_style, "Regular");
}

TEST(DocxImport, BlocksTablesAndContentControls) {
    // The table has no grid, and its rows have one and three cells, so the column count must come
    // from the wider row. The second cell paragraph holds a page break, and the last cell has its
    // paragraph inside a content control.
    const std::string table = "<w:tbl><w:tblPr/><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p>"
                              "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>y</w:t><w:br w:type=\"page\"/><w:t>z</w:t></w:r></w:p>"
                              "</w:tc></w:tr><w:tr><w:tc/><w:tc/><w:tc><w:sdt><w:sdtContent>" +
                              para_xml("s") + "</w:sdtContent></w:sdt></w:tc></w:tr></w:tbl>";
    // "c" is in a style with a left indent; the table's paragraphs take none of it.
    const Imported imported = import_ok("<w:sdt><w:sdtContent>" + para_xml("a") + para_xml("b") +
                                        "</w:sdtContent></w:sdt>" + para_xml("c", "<w:ind w:left=\"720\"/>") +
                                        table + "<w:tbl/>" + para_xml("d") + "<w:customXml>" + para_xml("lost") +
                                        "</w:customXml>");
    // The paragraph after the table is Word's own, not one more.
    EXPECT_EQ(paragraphs(imported.story), (std::vector<std::string>{"a", "b", "c", "\uE009", "d"}));
    EXPECT_EQ(imported.story.paras[2]->para.left_indent, 36.0);
    EXPECT_EQ(imported.story.paras[3]->para, velmora_doc::attrs::ParaAttrs());
    EXPECT_EQ(imported.story.paras[4]->para, velmora_doc::attrs::ParaAttrs());
    const velmora_doc::table::Table* made = velmora_textimport_test::table_of(imported.story, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->rows.size(), 2u);
    EXPECT_EQ(made->columns.size(), 3u);
    double width = 0;
    for (const auto& column : made->columns) width += column.width;
    // Checks the sum and not the single widths, and compares with a tolerance because adding up
    // fractions of a width can be off in the last digits.
    EXPECT_DOUBLE_EQ(width, 300.0);
    // The page break inside the cell becomes a plain paragraph end, so "y" and "z" are two
    // paragraphs without a break mark.
    EXPECT_EQ(made->cells[0].text.text.str(), "x\ny\nz");
    // Cells are stored row by row for the full grid, with the short first row filled up. Index 5
    // is row 1, column 2, since 1 * 3 + 2 = 5.
    EXPECT_EQ(made->cells[5].text.text.str(), "s");
    EXPECT_EQ(made->cells[0].text.chars[0]->format().over, velmora_doc::attrs::CharAttrs());

    const Imported empty = import_ok("");
    // Even an empty body gives one empty paragraph, so a story has a paragraph to work with.
    EXPECT_EQ(paragraphs(empty.story), std::vector<std::string>{""});
}

// Makes a cell with one paragraph. The cell properties are left out when empty, so that cells with
// and without a w:tcPr element are both covered.
std::string cell_xml(std::string_view text, std::string_view tc_pr = "") {
    std::string out = "<w:tc>";
    if (!tc_pr.empty()) out += "<w:tcPr>" + std::string(tc_pr) + "</w:tcPr>";
    return out + para_xml(text) + "</w:tc>";
}

TEST(DocxImport, TableCellsKeepTheirGridColumnsAndMerges) {
    // A price table: a heading spanning two columns, a label merged down two
    // rows, a cell wrapped in a content control, and a row that skips its
    // first grid column.
    const std::string span2 = "<w:gridSpan w:val=\"2\"/>";
    const std::string table =
        "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
        "<w:tr>" + cell_xml("Item") + cell_xml("Prices", span2) + "</w:tr>"
        "<w:tr>" + cell_xml("Tea", "<w:vMerge w:val=\"restart\"/>") +
        "<w:sdt><w:sdtPr/><w:sdtContent>" + cell_xml("small") + "</w:sdtContent></w:sdt>" + cell_xml("large") +
        "</w:tr>"
        "<w:tr>" + cell_xml("", "<w:vMerge/>") + cell_xml("2.00") + cell_xml("3.00") + "</w:tr>"
        "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" + cell_xml("total", span2) + "</w:tr></w:tbl>";
    const Imported imported = import_ok(table);
    const velmora_doc::table::Table* made = velmora_textimport_test::table_of(imported.story, 1);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->rows.size(), 4u);
    ASSERT_EQ(made->columns.size(), 3u);
    // A position covered by a merge or skipped by its row still has a cell, with empty text. That
    // keeps the index at row * 3 + column: "Tea" is 1 * 3 + 0 = 3 and "total" is 3 * 3 + 1 = 10.
    const std::vector<std::string> texts{"Item", "Prices", "", "Tea", "small", "large", "", "2.00", "3.00", "", "total", ""};
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(made->cells[i].text.text.str(), texts[i]) << i;
    using velmora_doc::table::Region;
    // A region is first row, first column, rows, columns. {0, 1, 1, 2} is "Prices" over two
    // columns, {1, 0, 2, 1} is "Tea" over two rows, and {3, 1, 1, 2} is "total", which starts in
    // column 1 because gridBefore skips column 0.
    EXPECT_EQ(made->regions(), (std::vector<Region>{{0, 1, 1, 2}, {1, 0, 2, 1}, {3, 1, 1, 2}}));
    EXPECT_TRUE(made->check());
}

TEST(DocxImport, DeletedParagraphMarksJoinTheirParagraphs) {
    // Accepting the changes: deleted text goes, inserted text stays, and a
    // paragraph whose mark is deleted runs on into the next (twice in a row
    // here); a note's paragraphs and a table end nothing of it.
    const std::string deleted_mark = "<w:rPr><w:del w:id=\"1\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"/></w:rPr>";
    const std::string body =
        para_xml("One ", deleted_mark) + para_xml("two ", deleted_mark) +
        "<w:p><w:r><w:t>three</w:t></w:r><w:del w:id=\"2\" w:author=\"A\"><w:r><w:delText> gone</w:delText></w:r>"
        "</w:del><w:ins w:id=\"3\" w:author=\"A\"><w:r><w:t> added</w:t></w:r></w:ins>"
        "<w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>" +
        para_xml("Four") + para_xml("Five", deleted_mark) + "<w:tbl><w:tr>" + cell_xml("cell") + "</w:tr></w:tbl>" +
        para_xml("Six");
    const std::string footnotes = word_part(
        "footnotes", "<w:footnote w:id=\"1\">" + para_xml("Note a", deleted_mark) + para_xml("b") + para_xml("c", deleted_mark) +
                         "</w:footnote>");
    const Imported imported = import_ok(body, {{"word/footnotes.xml", footnotes}});
    // "Five" has a deleted mark, but a table follows it, so there is no paragraph to join and it
    // stays whole. The order matters as well: "One " and "two " must be carried forward until
    // "three", the first paragraph whose mark still stands.
    EXPECT_EQ(paragraphs(imported.story),
              (std::vector<std::string>{"One two three added\uE00A", "Four", "Five", "\uE009", "Six"}));
    ASSERT_EQ(imported.story.notes.size(), 1u);
    // "Note a" joins "b" inside the note. The last paragraph, "c", has a deleted mark too but
    // stays within the note and doesn't pull in body text.
    EXPECT_EQ(paragraphs(imported.story.notes[0]->text), (std::vector<std::string>{"Note ab", "c"}));
}

TEST(DocxImport, EndnotesContentControlTextAndDropCapsArrive) {
    // Word keeps a drop cap in a framed paragraph of its own, ahead of the paragraph it belongs
    // to. The import has to join the two, so "D" and "rop cap." become one paragraph that carries
    // the drop cap as an attribute.
    const std::string body =
        "<w:p><w:pPr><w:framePr w:dropCap=\"drop\" w:lines=\"2\"/></w:pPr><w:r><w:t>D</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>rop cap.</w:t><w:endnoteReference w:id=\"2\"/></w:r></w:p>"
        "<w:p><w:r><w:t>See </w:t></w:r><w:sdt><w:sdtPr/><w:sdtContent><w:r><w:t>(Smith 2001)</w:t></w:r>"
        "</w:sdtContent></w:sdt><w:r><w:t>.</w:t><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
        // A drop cap with no paragraph after it stays a paragraph of its own.
        "<w:p><w:pPr><w:framePr w:dropCap=\"margin\"/></w:pPr><w:r><w:t>Z</w:t></w:r></w:p>";
    const std::string footnote = "<w:footnote w:id=\"1\"><w:p><w:r><w:t xml:space=\"preserve\">Cited in </w:t></w:r>"
                                 "<w:sdt><w:sdtContent><w:r><w:t>Jones</w:t></w:r></w:sdtContent></w:sdt></w:p></w:footnote>";
    const std::string endnotes = "<w:endnote w:type=\"separator\" w:id=\"-1\">" + para_xml("---") + "</w:endnote>"
                                 "<w:endnote w:id=\"2\">" + para_xml("The end note.") + "</w:endnote>";
    const Imported imported =
        import_ok(body, {{"word/footnotes.xml", word_part("footnotes", footnote)},
                         {"word/endnotes.xml", word_part("endnotes", endnotes)},
                         {"word/comments.xml", word_part("comments", "<w:comment w:id=\"0\"><w:p/></w:comment>")}});
    // Footnotes and endnotes have different marks, U+E00A and U+E00F, and go into separate lists.
    // The text in the inline content control stays in its place in the sentence.
    EXPECT_EQ(paragraphs(imported.story),
              (std::vector<std::string>{"Drop cap.\uE00F", "See (Smith 2001).\uE00A", "Z"}));
    const auto& drop = imported.story.paras[0]->para;
    // The two lines come from w:lines="2", and the one character is the length of the framed
    // paragraph's text, "D".
    EXPECT_EQ(drop.drop_cap_lines, 2u);
    EXPECT_EQ(drop.drop_cap_chars, 1u);
    EXPECT_FALSE(imported.story.paras[1]->para.drop_cap_lines);
    // The separator with id -1 is an entry of the endnotes part but not a note that the body
    // refers to, so one endnote remains.
    ASSERT_EQ(imported.story.endnotes.size(), 1u);
    EXPECT_EQ(imported.story.endnotes[0]->text.text.str(), "The end note.");
    ASSERT_EQ(imported.story.notes.size(), 1u);
    EXPECT_EQ(imported.story.notes[0]->text.text.str(), "Cited in Jones");
    EXPECT_EQ(imported.warnings, std::vector<std::string>{std::string(velmora_textimport::docx::kCommentWarning)});
}

TEST(DocxImport, PrivateUseTextNeverBecomesAMark) {
    // Icon-font characters in the markers' range (a page number, a page
    // break, a note mark) around a real footnote and table come in as U+FFFD,
    // with a warning; the story's records match its real marks.
    const std::string body =
        "<w:p><w:r><w:t>a\uE000 b\uE004 c\uE00A d\uE1FF e\uE200</w:t><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell\uE009</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    const Imported imported = import_ok(
        body, {{"word/footnotes.xml", word_part("footnotes", "<w:footnote w:id=\"1\">" + para_xml("real") + "</w:footnote>")}});
    // U+E1FF is replaced and U+E200 is kept, which fixes the upper end of the reserved range. The
    // one mark left at the end is the real footnote's. Had the typed U+E00A been kept, the text
    // would show two note marks for a single note.
    EXPECT_EQ(paragraphs(imported.story)[0], "a\uFFFD b\uFFFD c\uFFFD d\uFFFD e\uE200\uE00A");
    ASSERT_EQ(imported.story.notes.size(), 1u);
    EXPECT_EQ(imported.story.notes[0]->text.text.str(), "real");
    const velmora_doc::table::Table* table = velmora_textimport_test::table_of(imported.story, 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cells[0].text.text.str(), "cell\uFFFD");
    ASSERT_EQ(imported.warnings.size(), 1u);
    // Four characters are replaced in the body paragraph and one in the table cell, so the count
    // covers cell text too and is given in a single warning.
    EXPECT_TRUE(imported.warnings[0].starts_with("5 private-use characters")) << imported.warnings[0];
}

TEST(DocxImport, ImagesWarnOnceAlsoInAlternateContent) {
    // Three pictures in three forms, a drawing, an older w:pict and a drawing inside alternate
    // content, give a single warning between them.
    const std::string body = "<w:p><w:r><w:drawing/></w:r></w:p><w:p><w:r><w:pict/></w:r></w:p>"
                             "<w:p><w:r><mc:AlternateContent xmlns:mc=\"m\"><mc:Choice><w:drawing/></mc:Choice>"
                             "</mc:AlternateContent></w:r></w:p>";
    EXPECT_EQ(import_ok(body).warnings, std::vector<std::string>{std::string(velmora_textimport::docx::kImageWarning)});
    // A text box holding a picture, as LibreOffice writes one, is no more placed than a drawing.
    const std::string alternate = "<w:p><w:r><mc:AlternateContent xmlns:mc=\"m\"><mc:Choice><w:drawing/>"
                                  "</mc:Choice><mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent></w:r></w:p>";
    EXPECT_EQ(import_ok(alternate).warnings,
              std::vector<std::string>{std::string(velmora_textimport::docx::kImageWarning)});
    // Alternate content on its own is no sign of a picture: with an empty choice, no warning is
    // given.
    const std::string no_picture = "<w:p><w:r><mc:AlternateContent xmlns:mc=\"m\"><mc:Choice/></mc:AlternateContent>"
                                   "</w:r></w:p>";
    EXPECT_TRUE(import_ok(no_picture).warnings.empty());
}

TEST(DocxImport, CellsAreStoriesWithRunsListsNotesAndTables) {
    const std::string styles = style_xml("character", "Strong", "Strong", "<w:rPr><w:b/></w:rPr>");
    const std::string numbering = word_part(
        "numbering", "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
                     "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId "
                     "w:val=\"0\"/></w:num>");
    const std::string footnotes = word_part("footnotes", "<w:footnote w:id=\"1\">" + para_xml("Baked.") + "</w:footnote>");
    const std::string nested = "<w:tbl><w:tr>" + cell_xml("a") + cell_xml("b") + "</w:tr></w:tbl>";
    // The cells bring together what a body paragraph can hold: two runs with different formats, a
    // note, a numbered list and another table. The expectations below show that a cell's text goes
    // through the same import as the body's.
    const std::string body =
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:rPr><w:i/></w:rPr><w:t>Na</w:t></w:r><w:r><w:rPr><w:rStyle "
        "w:val=\"Strong\"/></w:rPr><w:t>me</w:t></w:r></w:p></w:tc>" + cell_xml("Value") + "</w:tr>"
        // A row in a content control, and one in custom XML.
        "<w:sdt><w:sdtPr/><w:sdtContent><w:tr>" + cell_xml("Tea") + cell_xml("3.50") + "</w:tr></w:sdtContent></w:sdt>"
        "<w:customXml><w:tr><w:tc><w:p><w:r><w:t>Cake</w:t><w:footnoteReference w:id=\"1\"/></w:r></w:p></w:tc>" +
        cell_xml("2.00") + "</w:tr></w:customXml>"
        "<w:tr><w:tc>" + para_xml("one", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
        para_xml("two", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") + "</w:tc><w:tc>" + nested +
        "<w:p/></w:tc></w:tr></w:tbl>";
    const Imported imported = import_ok(body, {{"word/styles.xml", word_part("styles", styles)},
                                               {"word/numbering.xml", numbering},
                                               {"word/footnotes.xml", footnotes}});
    const velmora_doc::table::Table* table = velmora_textimport_test::table_of(imported.story, 1);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->row_count(), 4u);
    ASSERT_EQ(table->column_count(), 2u);
    // Finds a cell by row and column in the row-by-row list of a two-column table. The return type
    // is written out because without it the lambda would return a copy of the whole story.
    const auto cell = [&](std::size_t r, std::size_t c) -> const velmora_doc::story::Story& {
        return table->cells[r * 2 + c].text;
    };
    EXPECT_EQ(paragraphs(cell(1, 0)), std::vector<std::string>{"Tea"});
    const auto runs = velmora_textimport_test::runs_of(cell(0, 0));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].second.over.font_style, "Italic");
    EXPECT_EQ(runs[1].second.style, "Strong");
    EXPECT_EQ(names_of(imported.char_styles), std::vector<std::string>{"Strong"}) << "a style used only in a cell stays";
    EXPECT_EQ(cell(2, 0).text.str(), "Cake\uE00A");
    ASSERT_EQ(cell(2, 0).notes.size(), 1u);
    EXPECT_EQ(cell(2, 0).notes[0]->text.text.str(), "Baked.");
    using velmora_doc::attrs::ListType;
    EXPECT_EQ(cell(3, 0).paras[0]->para.list_type, ListType::Numbers);
    EXPECT_EQ(cell(3, 0).paras[1]->para.list_type, ListType::Numbers);
    // The inner table belongs to the story of the cell that holds it, not to the body's story, in
    // the same way as the cell's note above.
    ASSERT_EQ(cell(3, 1).tables.size(), 1u);
    const auto& inner = *cell(3, 1).tables.begin()->table;
    EXPECT_EQ(inner.cells[1].text.text.str(), "b");
    EXPECT_TRUE(imported.warnings.empty());
}

TEST(DocxImport, TablesNestedBeyondTheLimitComeInAsText) {
    std::string table = "<w:tbl><w:tr>" + cell_xml("deep") + cell_xml("est") + "</w:tr></w:tbl>";
    // Wraps the innermost table kMaxTableDepth times, which gives one table more than the limit
    // allows. The empty paragraph after each inner table ends the cell, as Word requires.
    for (std::size_t level = 0; level < velmora_textimport::kMaxTableDepth; ++level) {
        table = "<w:tbl><w:tr><w:tc>" + table + "<w:p/></w:tc></w:tr></w:tbl>";
    }
    const Imported imported = import_ok(table);
    const velmora_doc::story::Story* story = &imported.story;
    std::size_t depth = 0;
    // Goes down through the first cell of each table and counts the levels until it reaches a
    // story without a table, which is where the innermost one was turned into text.
    while (!story->tables.empty()) {
        story = &story->tables.begin()->table->cells[0].text;
        ++depth;
    }
    EXPECT_EQ(depth, velmora_textimport::kMaxTableDepth);
    // The "\t" in this string is a tab: the two cells "deep" and "est" become one line with a tab
    // between them.
    EXPECT_EQ(paragraphs(*story)[0], "deep\test");
    EXPECT_EQ(imported.warnings, std::vector<std::string>{std::string(velmora_textimport::docx::kNestedTableWarning)});
}

TEST(DocxImport, SymbolCharactersMapToUnicode) {
    const auto sym = [](std::string_view font, std::string_view code) {
        return "<w:sym w:font=\"" + std::string(font) + "\" w:char=\"" + std::string(code) + "\"/>";
    };
    // The Symbol font's codes are accepted both in the private-use form (F061) and as plain codes
    // (0044), and font names match whatever their case. For an ordinary font the code is taken as
    // the Unicode character itself, so 00E9 gives "é".
    const std::string body = "<w:p><w:r>" + sym("Symbol", "F061") + sym("Symbol", "0044") + sym("Wingdings", "F0FC") +
                             sym("wingdings", "F04A") + sym("Times New Roman", "00E9") + sym("Wingdings", "F027") +
                             sym("Symbol", "F07F") + sym("Other", "F020") + sym("Symbol", "zz") + "</w:r></w:p>" +
                             // Text in the Symbol font as Word reads it: its codes as private-use
                             // characters or as themselves ("Ú" is how LibreOffice writes "∨");
                             // "`" has no counterpart.
                             "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Symbol\"/></w:rPr><w:t>p\u00DA\uF0B3`</w:t></w:r>"
                             "<w:r><w:t>p\u00DA</w:t></w:r></w:p>";
    const Imported imported = import_ok(body);
    EXPECT_EQ(paragraphs(imported.story)[0], "\u03B1\u0394\u2713\u263A\u00E9");
    // The mapping depends on the run's font: "p" and "Ú" become "π" and "∨" in the Symbol run,
    // while the same two letters in the next run stay as they are.
    EXPECT_EQ(paragraphs(imported.story)[1], "\u03C0\u2228\u2265p\u00DA");
    // Four of the five are w:sym elements: Wingdings F027, Symbol F07F, the unknown font's F020
    // and the unreadable code "zz". The fifth is the "`" in the Symbol text.
    EXPECT_EQ(imported.warnings,
              std::vector<std::string>{
                  "5 symbol characters of the Word file have no Unicode counterpart and were left out."});
}

// One list with three defined levels: decimal with its own indent, a bullet, and lower-case Roman.
// The bullet is written as the UTF-8 bytes of U+F0B7, a private-use code of the Symbol font, so it
// needs the font-aware mapping to arrive as an ordinary bullet, U+2022. Levels above 2 are
// deliberately absent.
const std::string kDecimalList = word_part(
    "numbering",
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
    "<w:lvlText w:val=\"%1.\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xEF\x82\xB7\"/><w:rPr>"
    "<w:rFonts w:ascii=\"Symbol\"/></w:rPr></w:lvl>"
    "<w:lvl w:ilvl=\"2\"><w:numFmt w:val=\"lowerRoman\"/><w:lvlText w:val=\"%3)\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");

// Makes a paragraph in the list above. `extra` adds further paragraph properties, such as an
// indent that competes with the level's own.
std::string list_para(std::string_view text, std::string_view level, std::string_view extra = "") {
    return para_xml(text, "<w:numPr><w:ilvl w:val=\"" + std::string(level) + "\"/><w:numId w:val=\"1\"/></w:numPr>" +
                              std::string(extra));
}

TEST(DocxImport, ListParagraphsCarryStartNumbersWhereTheyJump) {
    const std::string body = list_para("one", "0") + list_para("two", "0") + list_para("bullet", "1") +
                             para_xml("plain") + list_para("three", "0", "<w:ind w:left=\"0\"/>") +
                             list_para("", "0") + list_para("five", "0") + list_para("bad", "x") +
                             list_para("big", "9");
    const Imported imported = import_ok(body, {{"word/numbering.xml", kDecimalList}});
    std::vector<std::optional<std::uint32_t>> starts;
    for (const auto& format : imported.story.paras) {
        starts.push_back(format->para.start_at ? **format->para.start_at : std::optional<std::uint32_t>());
    }
    using O = std::optional<std::uint32_t>;
    // A start number is written just where the count doesn't follow from the paragraph before.
    // "three" comes after a bullet and a plain paragraph and so needs its 3. The empty paragraph
    // counts as item 4 but is given no number, so "five" needs its 5.
    EXPECT_EQ(starts, (std::vector<O>{O(), O(), O(), O(), 3u, O(), 5u, O(), O()}));
    const auto& one = imported.story.paras[0]->para;
    EXPECT_EQ(one.list_type, velmora_doc::attrs::ListType::Numbers);
    // The Word pattern "%1." becomes "^#.", with "^t" added for the tab between number and text.
    // The indents are those of the list level: 720 / 20 = 36 and -360 / 20 = -18.
    EXPECT_EQ(one.number_expression, "^#.^t");
    EXPECT_EQ(one.left_indent, 36.0);
    EXPECT_EQ(one.first_line_indent, -18.0);
    EXPECT_EQ(imported.story.paras[2]->para.bullet_char, "\u2022");
    // A direct indent wins over the list's.
    EXPECT_EQ(imported.story.paras[4]->para.left_indent, 0.0);
    // A level of "x" can't be read and level 9 has no definition. Both paragraphs keep their text
    // but are not list items.
    EXPECT_FALSE(imported.story.paras[7]->para.list_type);
    EXPECT_FALSE(imported.story.paras[8]->para.list_type);
}

TEST(DocxImport, ListsInheritedThroughStyles) {
    // "Base" names list 1 at level 2. "Heading 1" inherits both, while "Level" sets just its own
    // level 0 and must still take the list id from "Base", so the two values have to be looked up
    // separately along the chain.
    const Parts more{
        {"word/numbering.xml", kDecimalList},
        {"word/styles.xml",
         word_part("styles", style_xml("paragraph", "Base", "Base",
                                       "<w:pPr><w:numPr><w:ilvl w:val=\"2\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>") +
                                 style_xml("paragraph", "H1", "Heading 1", "<w:basedOn w:val=\"Base\"/>") +
                                 style_xml("paragraph", "Lvl", "Level", "<w:basedOn w:val=\"Base\"/><w:pPr><w:numPr>"
                                                                        "<w:ilvl w:val=\"0\"/></w:numPr></w:pPr>"))}};
    const Imported imported = import_ok(para_xml("h", "<w:pStyle w:val=\"H1\"/>") +
                                            para_xml("l", "<w:pStyle w:val=\"Lvl\"/>") +
                                            para_xml("n", "<w:pStyle w:val=\"H1\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr>"),
                                        more);
    EXPECT_EQ(imported.story.paras[0]->para.number_style, velmora_doc::attrs::NumberStyle::LowerRoman);
    EXPECT_EQ(imported.story.paras[1]->para.number_expression, "^#.^t");
    // The paragraph itself names the list but no level. The level 2 then comes from its style's
    // ancestor, so the number is lower-case Roman and not the decimal of level 0.
    EXPECT_EQ(imported.story.paras[2]->para.number_style, velmora_doc::attrs::NumberStyle::LowerRoman);

    // A chain longer than 32 styles loses what lies beyond.
    std::unordered_map<std::string, const velmora_textimport::docx::El*> chain;
    std::vector<velmora_textimport::docx::El> styles;
    // The map below holds pointers to these elements. Growing the vector would move them, so the
    // room is reserved first and the pointers are taken after the last element is in.
    styles.reserve(40);
    for (int i = 0; i < 40; ++i) {
        std::string inner = i == 39 ? "<w:pPr><w:numPr><w:numId w:val=\"7\"/></w:numPr></w:pPr>"
                                    : "<w:basedOn w:val=\"s" + std::to_string(i + 1) + "\"/>";
        auto el = velmora_textimport::docx::parse(style_xml("paragraph", "s" + std::to_string(i), "S", inner));
        ASSERT_TRUE(el);
        styles.push_back(std::move(*el));
    }
    for (int i = 0; i < 40; ++i) chain["s" + std::to_string(i)] = &styles[static_cast<std::size_t>(i)];
    const auto lists = velmora_textimport::docx::style_lists(chain);
    // The list is defined on s39, at the end of the chain. From s8 to s39 there are 32 styles,
    // exactly the limit, so s8 still finds it; s0 would have to walk through 40 and gets no entry.
    EXPECT_FALSE(lists.contains("s0"));
    EXPECT_TRUE(lists.contains("s8"));
    EXPECT_EQ(lists.at("s39").first, "7");
    // s39 names a list but no level, and the missing level is reported as unset and not as level
    // 0.
    EXPECT_FALSE(lists.at("s39").second);
}

TEST(DocxImport, HyperlinksKeepTheirTargets) {
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "hyperlink\" Target=\"https://example.com/a?b=1&amp;c=2\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "hyperlink\" Target=\"mailto:ann@example.com\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "styles\" Target=\"styles.xml\"/></Relationships>";
    const auto run = [](std::string_view text) { return "<w:r><w:t>" + std::string(text) + "</w:t></w:r>"; };
    // A complex field is spread over runs: a begin mark, the instruction, a separator, the text
    // shown, and an end mark. Only the shown text belongs in the story; the instruction supplies
    // the link's target.
    const auto field = [&](std::string_view instruction, std::string_view shown) {
        return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">" +
               std::string(instruction) + "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
               run(shown) + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    };
    // The body mixes the ways Word writes a link: by relationship id, by bookmark name, as a
    // complex field and as a simple field. The PAGE field is there to show that a field without a
    // target keeps its text "7" and makes no link.
    const std::string body =
        // A page break before the links: the line feed it gains moves every later offset.
        "<w:p>" + run("Intro") + "<w:r><w:br w:type=\"page\"/></w:r>" + run("See ") +
        "<w:hyperlink r:id=\"rId7\" xmlns:r=\"r\">" + run("the site") + "</w:hyperlink>" + run(", ") +
        "<w:hyperlink r:id=\"rId8\" xmlns:r=\"r\">" + run("Ann") + "</w:hyperlink>" + run(" and ") +
        "<w:hyperlink w:anchor=\"later\">" + run("below") + "</w:hyperlink>" + run(".") + "</w:p>" +
        "<w:p>" + field(" HYPERLINK \"http://field.example/\" \\o \"tip\" ", "a field") + run(" ") +
        "<w:fldSimple w:instr=\" HYPERLINK \\l &quot;later&quot; \">" + run("simple") + "</w:fldSimple>" +
        field(" PAGE ", "7") + "<w:hyperlink w:anchor=\"nowhere\">" + run("lost") + "</w:hyperlink>" +
        "<w:hyperlink w:anchor=\"innote\">" + run("to the note") + "</w:hyperlink>" +
        "<w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>" +
        "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"later\"/>" + run("Later text") + "<w:bookmarkEnd w:id=\"0\"/></w:p>" +
        // A table-of-contents entry: its page number leads to a bookmark set between paragraphs.
        "<w:p>" + run("Last, page ") + field(" PAGEREF last \\h ", "9") + "</w:p><w:bookmarkStart w:id=\"1\" w:name=\"last\"/>" +
        "<w:p>" + run("The last") + "</w:p><w:bookmarkEnd w:id=\"1\"/>";
    const std::string footnotes = word_part(
        "footnotes", "<w:footnote w:id=\"1\"><w:p><w:bookmarkStart w:id=\"5\" w:name=\"innote\"/>"
                         "<w:hyperlink r:id=\"rId7\" xmlns:r=\"r\">" + run("in a note") +
                         "</w:hyperlink></w:p></w:footnote>");
    // The note's link names a relationship of the notes part.
    const Imported imported = import_ok(body, {{"word/_rels/document.xml.rels", rels},
                                               {"word/_rels/footnotes.xml.rels", rels},
                                               {"word/footnotes.xml", footnotes}});
    using Link = std::pair<std::string, std::string>;
    // Links come in text order, with the note's link placed where its mark stands, before the "9"
    // of the last paragraph. The "&amp;" in the target is decoded to "&". The bookmark "last" lies
    // between two paragraphs and leads to the start of the one after it, "The last".
    EXPECT_EQ(velmora_textimport_test::link_texts(imported),
              (std::vector<Link>{{"the site", "https://example.com/a?b=1&c=2"},
                                 {"Ann", "mailto:ann@example.com"},
                                 {"below", "place: Later text"},
                                 {"a field", "http://field.example/"},
                                 {"simple", "place: Later text"},
                                 // A link to a bookmark in the note leads to where the note's mark stands.
                                 {"to the note", "place: \xEE\x80\x8A"},
                                 {"in a note", "https://example.com/a?b=1&c=2"},
                                 {"9", "place: The last"}}));
    // The footnote's link lies in the note's text, where its mark stands.
    ASSERT_EQ(imported.links[6].in.size(), 1u);
    EXPECT_EQ(imported.links[6].in[0], velmora_doc::hyperlink::StoryStep(velmora_doc::hyperlink::NoteStep{1}));
    // The link to a bookmark the file lacks is named; the one in the footnote is kept.
    const auto& warnings = imported.warnings;
    // The missing bookmark "nowhere" is counted and reported, so the lost target doesn't go
    // unnoticed, while the text "lost" stays in the paragraph.
    EXPECT_NE(std::ranges::find(warnings, "1 hyperlinks lead to bookmarks the file doesn't have: their text was kept "
                                          "without a link."),
              warnings.end());
    EXPECT_EQ(std::ranges::find(warnings, "1 hyperlinks in footnotes, endnotes or table cells kept their text but "
                                          "not their target."),
              warnings.end());
    EXPECT_EQ(paragraphs(imported.story)[1], "See the site, Ann and below.");
}

// Each instruction gives an address, a bookmark, both, or no target at all. The keyword is matched
// whatever its case, and the address may stand without quotes.
TEST(LinkInstruction, ReadsAddressAndBookmark) {
    struct Case {
        std::string_view instruction;
        std::optional<std::pair<std::string, std::string>> target;  // address, bookmark
    };
    using Target = std::pair<std::string, std::string>;
    // C++ escaping doubles the backslashes here. The field text "c:\\dir\\f.pdf" has pairs that
    // each stand for one backslash, giving c:\dir\f.pdf. The argument of \o is a tip and must be
    // skipped, or it would be taken for the address. An address that starts with "#" is a
    // bookmark, and "#" alone is no target. PAGEREF counts as a link only with the \h switch, so
    // "PAGEREF x" gives none.
    const Case cases[] = {
        {" HYPERLINK \"https://a.example/\" ", Target{"https://a.example/", ""}},
        {"hyperlink https://b.example/x", Target{"https://b.example/x", ""}},
        {"HYPERLINK \\l \"Intro\"", Target{"", "Intro"}},
        {"HYPERLINK \"doc.docx\" \\l \"part\" \\o \"a tip\"", Target{"doc.docx", "part"}},
        {"HYPERLINK \\o \"tip only\" \"c:\\\\dir\\\\f.pdf\"", Target{"c:\\dir\\f.pdf", ""}},
        {"HYPERLINK \"\\\\server\"", Target{"\\server", ""}},
        {"HYPERLINK \"#total\" ", Target{"", "total"}},
        {"HYPERLINK \"#\"", std::nullopt},
        {"PAGEREF x", std::nullopt},
        {" PAGEREF _Toc12 \\h ", Target{"", "_Toc12"}},
        {"REF \"a b\" \\p \\h", Target{"", "a b"}},
        {"PAGEREF \\h", std::nullopt},
        {"HYPERLINK", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = velmora_textimport::link_instruction(c.instruction);
        // Compares presence first and stops on a mismatch, so c.target can be dereferenced below
        // whenever a result was read.
        ASSERT_EQ(read.has_value(), c.target.has_value()) << c.instruction;
        if (read) {
            EXPECT_EQ(Target(read->url, read->bookmark), *c.target) << c.instruction;
        }
    }
}

}  // namespace
