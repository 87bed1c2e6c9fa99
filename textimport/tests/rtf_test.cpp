/*
 * Feeds RTF text to the importer and compares the story, styles, links and warnings that come
 * back. Most tests go through read_rtf, which also checks the story's own consistency; the tests
 * of refusal and cancellation call the importer directly because they need its error. Lists and
 * tables are flattened to strings by list_lines and grid_cells, so that one comparison covers a
 * whole structure and a failure prints it. The surrogate decoder and the list label parser are
 * also tested on their own. The one global state touched is the cancel flag, which its test sets
 * and clears again.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "textimport/src/rtf.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_doc::story::CharFormat;
using velmora_textimport_test::bytes_of;
using velmora_textimport_test::paragraphs;
using velmora_textimport_test::runs_of;

// The function returns a value, so the fatal ASSERT macros, which return nothing, can't be used
// here. A failed import is recorded and an empty result handed back, so the caller's comparisons
// still run. Checking the story here means that each input read through this function must also
// give a consistent story, not just the expected text.
velmora_textimport::Imported read_rtf(std::string_view text) {
    auto imported = velmora_textimport::rtf::import(bytes_of(text));
    EXPECT_TRUE(imported.has_value()) << text;
    if (!imported) return {};
    EXPECT_TRUE(imported->story.check().has_value()) << text;
    return std::move(*imported);
}

TEST(RtfReader, GroupsCarryCharacterFormats) {
    // The space after \b only ends the control word, while the space after the closing brace is
    // text, hence "bold plain". The \par at the end closes the paragraph without opening an empty
    // one.
    const auto imported = read_rtf("{\\rtf1\\ansi {\\b bold} plain\\par}");
    EXPECT_EQ(paragraphs(imported.story), std::vector<std::string>{"bold plain"});
    const auto runs = runs_of(imported.story);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, "bold");
    EXPECT_EQ(runs[0].second.over.font_style, "Bold");
    EXPECT_EQ(runs[0].second.style, "[None]");
    // A default CharFormat shows that closing the group dropped the bold again, with nothing left
    // over in the second run.
    EXPECT_EQ(runs[1].second, CharFormat());
    EXPECT_TRUE(imported.para_styles.empty() && imported.char_styles.empty() && imported.warnings.empty());

    struct Case {
        std::string_view input;
        std::optional<std::string> font_style;
        std::optional<double> size;
        bool underline = false;
    };
    // Sizes are in half points, so \fs24 gives 12.0, and \fs without a number takes the size away
    // again. Bold and italic combine into one style name whichever comes first in the name: \i\b
    // gives "Bold Italic". \plain clears underline, bold and size together.
    const Case cases[] = {
        {"{\\rtf1\\b x}", "Bold", {}},
        {"{\\rtf1\\b1\\b0 x}", {}, {}},
        {"{\\rtf1\\i\\b x}", "Bold Italic", {}},
        {"{\\rtf1\\i x}", "Italic", {}},
        {"{\\rtf1\\fs24 x}", {}, 12.0},
        {"{\\rtf1\\fs24\\fs x}", {}, {}},
        {"{\\rtf1\\ul\\b\\fs20\\plain x}", {}, {}},
        {"{\\rtf1\\ul\\ulnone\\ul x}", {}, {}, true},
    };
    for (const Case& c : cases) {
        const auto runs_read = runs_of(read_rtf(c.input).story);
        ASSERT_EQ(runs_read.size(), 1u) << c.input;
        EXPECT_EQ(runs_read[0].second.over.font_style, c.font_style) << c.input;
        EXPECT_EQ(runs_read[0].second.over.size, c.size) << c.input;
        // An underline that was never set and one set to false count as equal here.
        EXPECT_EQ(runs_read[0].second.over.underline.value_or(false), c.underline) << c.input;
    }
}

TEST(RtfReader, SpecialCharactersAndEscapes) {
    struct Case {
        std::string_view input;
        std::string text;
    };
    const Case cases[] = {
        {"{\\rtf1 a\\u8212?b}", "a\u2014b"},
        {"{\\rtf1\\uc0 a\\u8212 b}", "a\u2014b"},
        {"{\\rtf1\\uc2 a\\u8212 xyb}", "a\u2014b"},
        {"{\\rtf1\\uc2 a\\u8212\\'3f{\\b0}\r\nxb}", "a\u2014b"},
        {"{\\rtf1 \\u-4064?}", "\uF020"},
        {"{\\rtf1 \\u55357?\\u56832?}", "\U0001F600"},
        {"{\\rtf1 \\u56832?x}", "x"},
        {"{\\rtf1 \\'e9\\'80\\'81\\'zzx}", "\u00E9\u20AC\u0081x"},
        {"{\\rtf1 a\\tab b\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         "a\tb\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
        {"{\\rtf1 \\-\\_\\~\\\\\\{\\}\\|}", "\u00AD\u2011\u00A0\\{}"},
        {"{\\rtf1{\\fonttbl{\\f0 Times;}}{\\*\\generator x}{\\unknown kept}}", "kept"},
        {"{\\rtf1 a\\line b}", "a\u2028b"},
        {"{\\rtf1 a}}}} b{", "a b"},
        {"  {\\rtf1 x}", "  x"},
        // Characters in the markers' range are never marks (read_rtf checks the story).
        {"{\\rtf1 a\\u57359?\\u57357?\xEE\x80\x8A\\u57355?\\u57856?\\u57344?b}",
         "a\uFFFD\uFFFD\uFFFD\uFFFD\uE200\uFFFDb"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_rtf(c.input).story.text.str(), c.text) << c.input;
    const auto replaced = read_rtf("{\\rtf1 \\u57344?\xEE\x80\x84}").warnings;
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_TRUE(replaced[0].starts_with("2 private-use characters")) << replaced[0];
}

TEST(RtfReader, ParagraphsAndBreaks) {
    struct Case {
        std::string_view input;
        std::vector<std::string> paras;
    };
    // A page or column break leaves its mark at the end of the paragraph it closes and always
    // opens another, even at the end of the file. A last \par opens nothing, so two in a row after
    // a give one empty paragraph, not two. A backslash before a line break acts as \par.
    const Case cases[] = {
        {"{\\rtf1 a\\par b\\sect c\\\nd\\par}", {"a", "b", "c", "d"}},
        {"{\\rtf1 a\\page b}", {"a\xEE\x80\x84", "b"}},
        {"{\\rtf1 a\\page\\par}", {"a\xEE\x80\x84", ""}},
        {"{\\rtf1 a\\column}", {"a\xEE\x80\x82", ""}},
        {"{\\rtf1 a\\par\\par}", {"a", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(paragraphs(read_rtf(c.input).story), c.paras) << c.input;
}

TEST(RtfReader, PicturesWarnOnceAndNonRtfIsRefused) {
    // The second picture sits inside a \* group, and two pictures still give one warning.
    const auto imported = read_rtf("{\\rtf1 a{\\pict 0123}{\\*\\shppict{\\pict 4567}}b}");
    EXPECT_EQ(imported.story.text.str(), "ab");
    EXPECT_EQ(imported.warnings, std::vector<std::string>{"Pictures in the RTF file were not imported."});
    // The signature must be complete and come first: a byte order mark, an empty file, a keyword
    // cut short and a leading letter are all refused with the same message. Leading spaces are
    // accepted, as the cases of special characters show.
    for (std::string_view bad : {"\xEF\xBB\xBF{\\rtf1 x}", "", "{\\rt", "x{\\rtf1}"}) {
        const auto refused = velmora_textimport::rtf::import(bytes_of(bad));
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error().text(), "can't read the file: not an RTF file");
    }
}

TEST(RtfReader, StopsWhenTheProgramIsEnding) {
    const auto file = bytes_of("{\\rtf1 one\\par two\\par}");
    // The flag is global, so it is cleared right after the import and before the first assertion.
    // A failing ASSERT returns from the test at once and would otherwise leave the flag set for
    // the tests that follow.
    base::cancel::ENDING = true;
    const auto stopped = velmora_textimport::rtf::import(file);
    base::cancel::ENDING = false;
    ASSERT_FALSE(stopped);
    EXPECT_NE(stopped.error().text().find(base::cancel::kStoppedText), std::string::npos) << stopped.error().text();
    // The same text is read in full once the flag is clear, so the stop came from the flag and not
    // from the input.
    EXPECT_EQ(paragraphs(read_rtf("{\\rtf1 one\\par two\\par}").story), (std::vector<std::string>{"one", "two"}));
}

// Groups past the depth limit share the innermost state: a file of nothing
// but opening braces costs no state per brace, and text after deep groups
// still balances with their closing braces.
TEST(RtfReader, DeepGroupsShareTheirState) {
    // The \b group lies outside the deep braces, so "inner" must still be bold after 200,000
    // openings, and " after" must be unformatted once the same number of closings has been
    // matched. The \* group at the bottom checks that skipping a destination still works past the
    // depth limit and ends at its own brace.
    std::string deep = "{\\rtf1 {\\b ";
    deep += std::string(200'000, '{');
    deep += "{\\*\\skipped hidden}inner";
    deep += std::string(200'000, '}');
    deep += "} after}";
    const auto imported = read_rtf(deep);
    EXPECT_EQ(imported.story.text.str(), "inner after");
    const auto runs = runs_of(imported.story);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].second.over.font_style, "Bold");
    EXPECT_EQ(runs[1].second, CharFormat());
    // None of these million groups is closed; the text before them must survive the end of the
    // file.
    EXPECT_EQ(read_rtf("{\\rtf1 x" + std::string(1'000'000, '{')).story.text.str(), "x");
}

TEST(Utf16Units, PairsSurrogates) {
    // The calls build on each other, because a high surrogate is held until the next unit arrives.
    // 0xD83D returns nothing, then 0xDE00 completes it: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    // The next 0xDE00 finds nothing held and is dropped.
    velmora_textimport::Utf16Units units;
    EXPECT_EQ(units.push(0x41), U'A');
    EXPECT_EQ(units.push(0xD83D), std::nullopt);
    EXPECT_EQ(units.push(0xDE00), U'\U0001F600');
    EXPECT_EQ(units.push(0xDE00), std::nullopt);
    EXPECT_EQ(units.push(0xD83D), std::nullopt);
    // The held 0xD83D is discarded when a unit that is no low surrogate follows, and that unit
    // comes through itself. Nothing stays held afterwards, so the next 0xDE00 is again alone.
    // 0x110000 lies just past the last Unicode code point.
    EXPECT_EQ(units.push(0x42), U'B');
    EXPECT_EQ(units.push(0xDE00), std::nullopt);
    EXPECT_EQ(units.push(0x110000), std::nullopt);
}

TEST(RtfReader, HiddenTextIsLeftOutWithAWarning) {
    // Hiding ends in three ways here: with the group, at \v0 and at \plain. The second space after
    // \v is already hidden text, so "secret", " c" and "e" go and "abdf" remains. The three hidden
    // stretches share one warning.
    const auto imported = read_rtf("{\\rtf1 a{\\v secret}b\\v  c\\v0 d{\\plain\\v e\\plain f}\\par g}");
    EXPECT_EQ(paragraphs(imported.story), (std::vector<std::string>{"abdf", "g"}));
    EXPECT_EQ(imported.warnings, (std::vector<std::string>{std::string(velmora_textimport::rtf::kHiddenWarning)}));
    EXPECT_TRUE(read_rtf("{\\rtf1 plain}").warnings.empty());
}


TEST(RtfReader, HyperlinkFieldsKeepTheirTargets) {
    // As pandoc, LibreOffice and Word write them: the instruction in a
    // nested group or not, escaped backslashes, a link to a bookmark, and a
    // field that is no hyperlink.
    const auto imported = read_rtf(
        "{\\rtf1\\ansi Go {\\field{\\*\\fldinst{HYPERLINK \"https://pandoc.example/\"}}{\\fldrslt{\\ul here}}}, "
        "{\\field{\\*\\fldinst HYPERLINK \"file:///C:\\\\\\\\a\\\\\\\\b.txt\" }{\\fldrslt {\\cf2 there}}} and "
        "{\\field{\\*\\fldinst HYPERLINK \\\\l \"sec2\"}{\\fldrslt back}}"
        "{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}.\\par "
        "{\\*\\bkmkstart sec2}Section two{\\*\\bkmkend sec2}\\par}");
    EXPECT_EQ(paragraphs(imported.story), (std::vector<std::string>{"Go here, there and back3.", "Section two"}));
    using Link = std::pair<std::string, std::string>;
    // Backslashes in a target are escaped twice, once for RTF and once for the field instruction,
    // so four in the RTF text become one in the path. The bookmark is defined after the link to
    // it, so its place can be resolved only once the later text is read. The PAGE field keeps its
    // result, 3, but makes no link.
    EXPECT_EQ(velmora_textimport_test::link_texts(imported),
              (std::vector<Link>{{"here", "https://pandoc.example/"},
                                 {"there", "file:///C:\\a\\b.txt"},
                                 {"back", "place: Section two"}}));
    EXPECT_TRUE(imported.warnings.empty());
}


TEST(RtfReader, StyleSheetStylesApplyToParagraphsAndRuns) {
    const auto imported = read_rtf(
        "{\\rtf1\\ansi{\\stylesheet{\\s0\\fs24 Normal;}{\\s1\\sbasedon0\\snext0\\b\\fs32 heading 1;}"
        "{\\s2\\sbasedon0 Unused;}{\\*\\cs10\\additive\\i Emphasis;}{\\*\\ts11\\tsrowd Table Grid;}}"
        "\\pard\\plain\\s1\\b\\fs32 Title\\par\\pard\\plain\\s0 Body {\\cs10\\i word} end\\par}");
    EXPECT_EQ(paragraphs(imported.story), (std::vector<std::string>{"Title", "Body word end"}));
    EXPECT_EQ(velmora_textimport_test::para_styles(imported.story), (std::vector<std::string>{"heading 1", "Normal"}));
    std::vector<std::string> names;
    for (const auto& style : imported.para_styles) names.push_back(style.name + "<" + style.based_on.value_or("") + ">");
    // The order is that of the style sheet and not of first use: the heading is used first, yet
    // Normal, its base, precedes it.
    EXPECT_EQ(names, (std::vector<std::string>{"Normal<>", "heading 1<Normal>"})) << "unused styles are left out";
    EXPECT_EQ(imported.para_styles[1].chars.font_style, "Bold");
    EXPECT_EQ(imported.para_styles[1].chars.size, 16.0);
    ASSERT_EQ(imported.char_styles.size(), 1u);
    EXPECT_EQ(imported.char_styles[0].name, "Emphasis");
    EXPECT_EQ(imported.char_styles[0].chars.font_style, "Italic");
    const auto runs = runs_of(imported.story);
    // The run is looked up by its text, so the test doesn't depend on how the words around it are
    // split into runs. The assertion after it must be fatal, since the iterator is dereferenced
    // next.
    const auto word = std::ranges::find_if(runs, [](const auto& run) { return run.first == "word"; });
    ASSERT_NE(word, runs.end());
    EXPECT_EQ(word->second.style, "Emphasis");
}

// Writers without a style sheet (pandoc) mark headings by outline level only.
TEST(RtfReader, OutlineLevelsOfDefaultParagraphsMakeHeadings) {
    const auto plain = read_rtf("{\\rtf1\\ansi{\\pard \\outlinelevel0 \\b Prices\\par}{\\pard Body\\par}"
                                "{\\pard \\outlinelevel1 Sub\\par}{\\pard \\outlinelevel9 Body text\\par}}");
    EXPECT_EQ(paragraphs(plain.story), (std::vector<std::string>{"Prices", "Body", "Sub", "Body text"}));
    // Outline levels count from 0, so level 0 gives "Heading 1" and level 1 gives "Heading 2".
    // Level 9 stands for body text and leaves the paragraph on the basic style.
    EXPECT_EQ(velmora_textimport_test::para_styles(plain.story),
              (std::vector<std::string>{"Heading 1", "[Basic Paragraph]", "Heading 2", "[Basic Paragraph]"}));
    std::vector<std::string> names;
    for (const auto& style : plain.para_styles) names.push_back(style.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Heading 1", "Heading 2"}));
    EXPECT_EQ(plain.story.format_at(1).over.font_style, "Bold") << "the run keeps its own formatting";

    // A style of the sheet other than the default keeps its name; the default
    // style takes the heading, once, beside a sheet style of that name.
    const auto sheet = read_rtf("{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0 Title;}"
                                "{\\s2 Heading 1;}}\\pard\\s1\\outlinelevel0 A\\par"
                                "\\pard\\s0\\outlinelevel0 B\\par\\pard\\s2 C\\par}");
    EXPECT_EQ(velmora_textimport_test::para_styles(sheet.story),
              (std::vector<std::string>{"Title", "Heading 1", "Heading 1"}));
    names.clear();
    for (const auto& style : sheet.para_styles) names.push_back(style.name);
    // Normal is missing because B, its only paragraph, moved to the heading. B and C share one
    // "Heading 1" entry.
    EXPECT_EQ(names, (std::vector<std::string>{"Title", "Heading 1"}));
}

TEST(RtfReader, TablesNotesAndListsArriveAsSuch) {
    // As a word processor writes them: two rows of a table, a footnote with
    // its mark, an endnote, a bulleted list of two levels and a numbered list
    // that starts at 3; the labels are not text.
    const auto imported = read_rtf(
        "{\\rtf1\\ansi Before\\par"
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl Item\\cell Price\\cell\\row"
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl Tea\\cell 3.50\\cell\\row"
        "\\pard After{\\super\\chftn}{\\*\\footnote\\pard\\plain{\\super\\chftn} A note.}"
        " and{\\footnote\\ftnalt\\pard An endnote.}\\par"
        "\\pard\\li720\\fi-360{\\listtext\\'b7\\tab}Fruit\\par"
        "\\pard\\li1440\\fi-360{\\listtext o\\tab}Apple\\par"
        "\\pard\\li720\\fi-360{\\listtext 3.\\tab}Third\\par"
        "\\pard\\li720\\fi-360{\\listtext 4.\\tab}Fourth\\par"
        "\\pard Done\\par}");
    // U+E009, U+E00A and U+E00F hold the place of a table, a footnote and an endnote in the text.
    // The contents live in the story's tables, notes and endnotes. A table's mark forms a
    // paragraph of its own, which is why it takes up an index in the paragraph checks below.
    const std::string table_mark = "\xEE\x80\x89", note_mark = "\xEE\x80\x8A", endnote_mark = "\xEE\x80\x8F";
    EXPECT_EQ(paragraphs(imported.story),
              (std::vector<std::string>{"Before", table_mark, "After" + note_mark + " and" + endnote_mark, "Fruit",
                                        "Apple", "Third", "Fourth", "Done"}));
    ASSERT_EQ(imported.story.tables.size(), 1u);
    const auto& table = *imported.story.tables.begin()->table;
    ASSERT_EQ(table.row_count(), 2u);
    ASSERT_EQ(table.column_count(), 2u);
    std::vector<std::string> cells;
    for (const auto& cell : table.cells) cells.push_back(cell.text.text.str());
    EXPECT_EQ(cells, (std::vector<std::string>{"Item", "Price", "Tea", "3.50"}));
    ASSERT_EQ(imported.story.notes.size(), 1u);
    // The leading space follows a closing brace and is therefore text; in the endnote the space
    // only ends \pard. The \chftn mark inside the note adds no character.
    EXPECT_EQ(imported.story.notes[0]->text.text.str(), " A note.");
    ASSERT_EQ(imported.story.endnotes.size(), 1u);
    EXPECT_EQ(imported.story.endnotes[0]->text.text.str(), "An endnote.");

    using velmora_doc::attrs::ListType;
    // Indexes count the table's paragraph: 0 is "Before", 1 the table, 2 "After", and the list
    // runs from 3 to 6. Indents are in twentieths of a point, so \li720 gives 36.0 and \li1440
    // gives 72.0.
    const auto para = [&](std::size_t i) { return imported.story.paras[i]->para; };
    EXPECT_EQ(para(3).list_type, ListType::Bullets);
    EXPECT_EQ(para(3).bullet_char, "\u2022");
    EXPECT_EQ(para(3).left_indent, 36.0);
    EXPECT_EQ(para(4).bullet_char, "o");
    EXPECT_EQ(para(4).left_indent, 72.0);
    EXPECT_EQ(para(5).list_type, ListType::Numbers);
    EXPECT_EQ(para(5).number_expression, "^#.^t");
    EXPECT_EQ(para(5).start_at, base::json::Nullable<std::uint32_t>::set(3u));
    EXPECT_EQ(para(6).list_type, ListType::Numbers);
    EXPECT_FALSE(para(6).start_at.has_value()) << "4 follows 3";
    EXPECT_FALSE(para(7).list_type.has_value());
    EXPECT_TRUE(imported.warnings.empty());
}

// Each paragraph as "kind[@start] indent text": "P" for none, "LN" or "LB" for a list.
std::vector<std::string> list_lines(const velmora_doc::story::Story& story) {
    using velmora_doc::attrs::ListType;
    std::vector<std::string> out;
    const auto texts = paragraphs(story);
    // The texts and the story's paragraph formats run in parallel, one format for each text, so
    // one index serves both.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& para = story.paras[i]->para;
        const ListType kind = para.list_type.value_or(ListType::None);
        std::string line = kind == ListType::Numbers ? "LN" : kind == ListType::Bullets ? "LB" : "P";
        // The start value has two layers: the outer says whether the attribute is present, the
        // inner whether it holds a number. Both must be tested before the double dereference.
        if (para.start_at && *para.start_at) line += fmt::format("@{}", **para.start_at);
        if (kind == ListType::Numbers) line += " " + para.number_expression.value_or("") ;
        if (kind == ListType::Bullets) line += " " + para.bullet_char.value_or("");
        if (kind != ListType::None) line += fmt::format(" {}", para.left_indent.value_or(0.0));
        out.push_back(line + " " + texts[i]);
    }
    return out;
}

TEST(RtfReader, ListsComeFromTheListTables) {
    const std::string word = velmora_textimport_test::word_rtf_lists(true);
    const std::string_view text_edit = velmora_textimport_test::kTextEditRtf;
    const std::string pard1 = std::string(velmora_textimport_test::kWordListPard);
    const std::string body = "\\pard\\plain \\ltrpar\\ql \\li0\\ri0 ";
    using velmora_textimport_test::word_item;
    struct Case {
        std::string_view name;
        std::string rtf;
        std::vector<std::string> lines;
    };
    // Both forms of the Word file expect the same lines, so the difference between them must not
    // show in the result. "Build it" states its start of 4 because two items of the inner level
    // stand between it and item 3. In the labels-only case 4 follows 3 directly, so no start is
    // written. For the table only its mark appears, as the lines cover the outer story and not the
    // cells.
    const Case cases[] = {
        {"Word",
         word,
         {"P Steps:", "LN@3 ^#.^t 36 Open the box", "LN@1 ^#.^t 72 Check the parts", "LN ^#.^t 72 Count the screws",
          "LN@4 ^#.^t 36 Build it", "P Needs:", "LB \u2022 36 A screwdriver", "LB \u2022 36 Patience", "P Done."}},
        {"Word, list table first",
         velmora_textimport_test::word_rtf_lists(false),
         {"P Steps:", "LN@3 ^#.^t 36 Open the box", "LN@1 ^#.^t 72 Check the parts", "LN ^#.^t 72 Count the screws",
          "LN@4 ^#.^t 36 Build it", "P Needs:", "LB \u2022 36 A screwdriver", "LB \u2022 36 Patience", "P Done."}},
        {"TextEdit", std::string(text_edit), {"P Before", "LB \u2022 36 One", "LB \u2022 36 Two", "P After"}},
        // A list label in a table cell stays with the cell's paragraph.
        {"label in a cell",
         "{\\rtf1\\ansi \\trowd\\cellx2000\\pard\\intbl{\\listtext 1.\\tab}One\\par{\\listtext 2.\\tab}Two"
         "\\cell\\row\\pard After\\par}",
         {"P \uE009", "P After"}},
        // Without list tables the labels still make the list, first item included.
        {"labels only",
         "{\\rtf1\\ansi " + body + "{Steps:\\par }" + word_item("3.", "Open", pard1) + word_item("4.", "Close") + "}",
         {"P Steps:", "LN@3 ^#.^t 36 Open", "LN ^#.^t 36 Close"}},
    };
    for (const Case& c : cases) {
        const auto imported = read_rtf(c.rtf);
        EXPECT_EQ(list_lines(imported.story), c.lines) << c.name;
        EXPECT_TRUE(imported.warnings.empty()) << c.name;
    }
    // The second level's letters: the number style of the level.
    const auto imported = read_rtf(word);
    // Paragraph 2 is "Check the parts" on the inner level and paragraph 1 is "Open the box" on the
    // outer. The number style isn't part of the lines compared above, so it is checked separately.
    EXPECT_EQ(imported.story.paras[2]->para.number_style, velmora_doc::attrs::NumberStyle::LowerLetters);
    EXPECT_EQ(imported.story.paras[1]->para.number_style, velmora_doc::attrs::NumberStyle::Arabic);
}

// A table's cells at their grid positions, with the spans of merged cells:
// "r,c text" or "r,c text [rows x cols]".
std::vector<std::string> grid_cells(const velmora_doc::table::Table& table) {
    std::vector<std::string> out;
    const auto owners = table.owners();
    const std::size_t cols = table.column_count();
    // Positions run row by row: with four columns, position 6 is row 1, column 2. The cell list
    // uses the same index, so positions covered by a merged cell count too.
    for (std::size_t at = 0; at < owners.size(); ++at) {
        const std::size_t r = at / cols, c = at % cols;
        // Each position names the slot of the cell that owns it. A position owned by another slot
        // is covered by a merge and skipped, so a merged cell is listed once, at its top left.
        if (owners[at] != velmora_doc::table::Slot{r, c}) continue;
        const auto& cell = table.cells[at];
        std::string line = fmt::format("{},{} {}", r, c, cell.text.text.str());
        if (cell.row_span > 1 || cell.col_span > 1) line += fmt::format(" [{} x {}]", cell.row_span, cell.col_span);
        out.push_back(line);
    }
    return out;
}

TEST(RtfReader, MergedCellsAndUnevenRowsSitOnTheGridOfAllRows) {
    // Edges 2000, 3000, 4000, 6000 make four columns: the first row's merged
    // pair reaches over three, the second row's first cell merges down into
    // the third's, whose 2000–4000 cell spans two columns.
    const std::string_view rtf = velmora_textimport_test::kMergedRtf;
    const auto imported = read_rtf(rtf);
    ASSERT_EQ(imported.story.tables.size(), 1u);
    const auto& table = *imported.story.tables.begin()->table;
    EXPECT_EQ(table.row_count(), 3u);
    EXPECT_EQ(table.column_count(), 4u);
    // "Wide" ends at edge 4000 and so covers columns 0 to 2. There is no line for 2,0 because
    // "Tall" reaches down into it, and none for 2,2 because "EF" spans 2000 to 4000.
    EXPECT_EQ(grid_cells(table), (std::vector<std::string>{"0,0 Wide [1 x 3]", "0,3 Right", "1,0 Tall [2 x 1]", "1,1 B",
                                                           "1,2 C", "1,3 D", "2,1 EF [1 x 2]", "2,3 G"}));
    EXPECT_TRUE(table.check().has_value());
    EXPECT_TRUE(imported.warnings.empty());
}

TEST(RtfReader, CellsAreStoriesWithTheirRunsNotesAndLinks) {
    // Rows of uneven edges: the second cell of the first row sits in the
    // third grid column, and its link names that cell; a note in a cell
    // holds a web link; a link leads to a bookmark after the table.
    const auto imported = read_rtf(
        "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\*\\cs10\\additive\\b Strong;}}"
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl {\\b Na}{\\i me}\\cell {\\cs10 Value} "
        "{\\field{\\*\\fldinst HYPERLINK \"#far\"}{\\fldrslt far}}\\cell\\row"
        "\\trowd\\cellx1000\\cellx2000\\cellx4000\\pard\\intbl Tea\\cell 3.50\\cell Cake{\\super\\chftn}"
        "{\\*\\footnote\\pard\\plain\\chftn  Baked {\\field{\\*\\fldinst HYPERLINK \"https://n.example/\"}"
        "{\\fldrslt daily}}.}\\cell\\row"
        "\\pard{\\*\\bkmkstart far}Far{\\*\\bkmkend far}\\par}");
    ASSERT_EQ(imported.story.tables.size(), 1u);
    const auto& table = *imported.story.tables.begin()->table;
    // The edges of both rows together are 1000, 2000 and 4000, which makes three columns. "Name"
    // ends at 2000 and spans the first two, so the row's second cell lands in column 2.
    EXPECT_EQ(grid_cells(table), (std::vector<std::string>{"0,0 Name [1 x 2]", "0,2 Value far", "1,0 Tea", "1,1 3.50",
                                                           "1,2 Cake\uE00A"}));
    const auto name = runs_of(table.cells[0].text);
    ASSERT_EQ(name.size(), 2u);
    EXPECT_EQ(name[0].second.over.font_style, "Bold");
    EXPECT_EQ(name[1].second.over.font_style, "Italic");
    EXPECT_EQ(runs_of(table.cells[2].text)[0].second.style, "Strong");
    ASSERT_EQ(imported.char_styles.size(), 1u) << "a style used in a cell is kept";
    // Index 5 is row 1, column 2 of three columns: 1 * 3 + 2. Likewise index 2 above is the second
    // written cell of the first row, since index 1 is covered by the merge.
    const auto& cake = table.cells[5].text;
    ASSERT_EQ(cake.notes.size(), 1u);
    // Two spaces follow \chftn: the first ends the control word and the second is text.
    EXPECT_EQ(cake.notes[0]->text.text.str(), " Baked daily.");
    using Link = std::pair<std::string, std::string>;
    // Links inside a cell and inside a note of a cell are both found, the cell's first. The
    // bookmark stands after the table, so the first link can be resolved only after the table has
    // been read.
    EXPECT_EQ(velmora_textimport_test::link_texts(imported),
              (std::vector<Link>{{"far", "place: Far"}, {"daily", "https://n.example/"}}));
    EXPECT_TRUE(imported.warnings.empty());
}

TEST(RtfReader, WhatCellsAndNotesCannotCarryIsNamed) {
    const std::string lost_link = "1 hyperlinks in footnotes, endnotes or table cells kept their text but not their target.";
    struct Case {
        std::string_view name;
        std::string rtf;
        std::vector<std::string> paragraphs;
        std::vector<std::string> warnings;
    };
    // 1002 rows, one of 1000 cells: a grid of more cells than a table may hold.
    std::string huge = "{\\rtf1\\ansi ";
    // The 1001 single-cell rows and the last row of 1000 cells make a grid of 1002 * 1000 =
    // 1,002,000 positions, although only 2001 cells are written. The link in the last row is lost
    // with the table and must be counted too.
    for (int r = 0; r < 1001; ++r) huge += "\\trowd\\pard\\intbl x\\cell\\row";
    huge += "\\trowd\\pard\\intbl {\\field{\\*\\fldinst HYPERLINK \"https://h.example/\"}{\\fldrslt y}}\\cell";
    for (int c = 1; c < 1000; ++c) huge += "y\\cell ";
    huge += "\\row\\pard After\\par}";
    // The oversized table leaves no mark behind, so "After" is the only paragraph. A note inside a
    // note gives a warning while the outer note keeps its mark. Where two warnings apply, the one
    // about the table comes before the one about links.
    const Case cases[] = {
        {"a table too large",
         huge,
         {"After"},
         {std::string(velmora_textimport::rtf::kRtfTableWarning), lost_link}},
        {"a note in a note",
         "{\\rtf1\\ansi A{\\footnote\\pard B{\\footnote\\pard C}}\\par}",
         {"A\uE00A"},
         {std::string(velmora_textimport::rtf::kRtfNoteWarning)}},
        // No hyperlink names an endnote's text.
        {"a link in an endnote",
         "{\\rtf1\\ansi A{\\footnote\\ftnalt\\pard {\\field{\\*\\fldinst HYPERLINK \"https://e.example/\"}"
         "{\\fldrslt e}}}\\par}",
         {"A\uE00F"},
         {lost_link}},
        // A merged-away cell's text joins its first; its link does not.
        {"a link in a merged-away cell",
         "{\\rtf1\\ansi\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\pard\\intbl A\\cell "
         "{\\field{\\*\\fldinst HYPERLINK \"https://m.example/\"}{\\fldrslt B}}\\cell\\row\\pard\\par}",
         {"\uE009", ""},
         {lost_link}},
    };
    for (const Case& c : cases) {
        const auto imported = read_rtf(c.rtf);
        EXPECT_EQ(paragraphs(imported.story), c.paragraphs) << c.name;
        EXPECT_EQ(imported.warnings, c.warnings) << c.name;
        EXPECT_TRUE(imported.links.empty()) << c.name;
    }
    // Index 3 is the merged-away cell, so a case inserted before it would shift this lookup. The
    // texts of the two cells are joined as separate paragraphs of the first.
    const auto merged = read_rtf(cases[3].rtf);
    ASSERT_EQ(merged.story.tables.size(), 1u);
    EXPECT_EQ(grid_cells(*merged.story.tables.begin()->table), (std::vector<std::string>{"0,0 A\nB [1 x 2]"}));
}

TEST(RtfReader, NestedTablesAreTablesInTheirCellsAsDeepAsACellMayHoldOne) {
    // One cell at each of seven levels; the eighth level's two rows of two
    // cells come in as text, row by row, in the seventh level's cell.
    std::string rtf = "{\\rtf1\\ansi\\trowd\\cellx9000 ";
    // The innermost level is written first, because in RTF a nested table comes before the end of
    // the cell that holds it. Doubled braces are literal braces for fmt. The \nonesttables group
    // is meant for readers without nested tables; if its \par were read, extra paragraphs would
    // appear in the cells.
    for (const std::string_view row : {"a\\nestcell b", "c\\nestcell d"}) {
        rtf += fmt::format("\\pard\\intbl\\itap8 {}\\nestcell{{\\*\\nesttableprops\\trowd\\cellx500\\cellx1000\\nestrow}}"
                           "{{\\nonesttables\\par}}",
                           row);
    }
    // Levels 7 to 2 each close one cell and one row, which gives six nested tables; the final
    // \cell\row closes the outermost, the seventh.
    for (int level = 7; level >= 2; --level) {
        rtf += fmt::format("\\pard\\intbl\\itap{} \\nestcell{{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}}"
                           "{{\\nonesttables\\par}}",
                           level);
    }
    const auto imported = read_rtf(rtf + "\\pard\\intbl \\cell\\row\\pard After\\par}");
    EXPECT_EQ(paragraphs(imported.story), (std::vector<std::string>{"\uE009", "After"}));
    const velmora_doc::story::Story* story = &imported.story;
    std::size_t depth = 0;
    // Each pass steps into the only cell of the only table and ends at the first story without
    // one. The pointer refers into the imported result, which must stay alive until the last check
    // on it.
    while (story->tables.size() == 1) {
        const auto& table = *story->tables.begin()->table;
        ASSERT_EQ(table.cells.size(), 1u) << "level " << depth + 1;
        story = &table.cells[0].text;
        ++depth;
    }
    EXPECT_EQ(depth, velmora_textimport::kMaxTableDepth);
    // Within a row that came in as text, a tab separates the cells, and each row is a paragraph.
    EXPECT_EQ(paragraphs(*story), (std::vector<std::string>{"a\tb", "c\td"}));
    EXPECT_EQ(imported.warnings, (std::vector<std::string>{std::string(velmora_textimport::rtf::kRtfNestedTableWarning)}));
}

TEST(RtfReader, SymbolFontCharactersAreTheirUnicodeCharacters) {
    // The font table with entries in groups (one with a panose part) and
    // without; the symbol fonts' codes as letters, hex escapes and the
    // private-use characters Word and LibreOffice write, and a code written
    // as its Latin-1 character (\u218 for the Symbol font's "∨"); \plain
    // returns to the default font. Wingdings F027 has no Unicode counterpart.
    const auto imported = read_rtf(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\froman\\fcharset2{\\*\\panose 05050102010706020507}"
        "Symbol;}\\f2\\fnil\\fcharset2 Wingdings;}"
        "\\pard a {\\f1 a\\'b7\\u61537\\'3f\\u218?}{\\f2\\u61479?\\'fc}{\\f1\\plain a}.\\par}");
    // In order: the letter a gives alpha, \'b7 the bullet, and 61537, which is 0xF061, alpha
    // again, with \'3f skipped as its fallback. Then 218 gives the logical or, 61479 (0xF027)
    // nothing, and \'fc the check mark. The last a is plain because \plain dropped the font set
    // just before it.
    EXPECT_EQ(paragraphs(imported.story), (std::vector<std::string>{"a \u03B1\u2022\u03B1\u2228\u2713a."}));
    EXPECT_EQ(imported.warnings,
              (std::vector<std::string>{"1 symbol characters of the RTF file have no Unicode counterpart and were left out."}));
}

TEST(RtfReader, TrackedDeletionsAreAccepted) {
    // Deleted text goes; a deleted paragraph mark joins its paragraph to the
    // next; \plain ends a deletion as it ends any character formatting.
    const auto imported = read_rtf(
        "{\\rtf1\\ansi\\pard One {\\deleted\\revauth1 gone}two {\\deleted\\par}\\pard three\\par"
        "\\pard Four\\deleted  x\\plain  five\\par Six\\par}");
    // The two spaces after \deleted and after \plain split the same way: the first ends the
    // control word, the second is text. So " x" is deleted and " five" stays.
    EXPECT_EQ(paragraphs(imported.story), (std::vector<std::string>{"One two three", "Four five", "Six"}));
    // Deleted text before a mark that stays (as LibreOffice writes a deleted
    // paragraph mark) leaves its paragraph empty.
    EXPECT_EQ(paragraphs(read_rtf("{\\rtf1\\ansi{\\deleted Joined }\\par together.\\par}").story),
              (std::vector<std::string>{"", "together."}));
}

TEST(RtfReader, RowsWhoseEdgesMakeTooLargeAGridKeepTheirCellsAsWritten) {
    // 251 rows of 16 cells, each row with edges of its own: their grid of
    // 251 × 4016 would exceed a table's cells, so each row keeps its cells
    // side by side.
    std::string rtf = "{\\rtf1\\ansi ";
    for (int r = 0; r < 251; ++r) {
        rtf += "\\trowd";
        // The offset r + 1 runs from 1 to 251 and stays below the step of 256, so no two rows
        // share an edge. That gives 251 * 16 = 4016 different edges, and a grid of 251 * 4016 =
        // 1,008,016 positions.
        for (int c = 0; c < 16; ++c) rtf += "\\cellx" + std::to_string(r + 1 + c * 256);
        rtf += "\\pard\\intbl " + std::to_string(r);
        for (int c = 0; c < 16; ++c) rtf += "\\cell";
        rtf += "\\row\n";
    }
    const auto imported = read_rtf(rtf + "\\pard After\\par}");
    ASSERT_EQ(imported.story.tables.size(), 1u);
    const auto& table = *imported.story.tables.begin()->table;
    EXPECT_EQ(table.row_count(), 251u);
    EXPECT_EQ(table.column_count(), 16u);
    // This is the first cell of the last row, which holds the row number; the other 15 cells of
    // each row are empty. Finding it at 250 * 16 shows that the rows kept their own 16 columns.
    EXPECT_EQ(table.cells[250 * 16].text.text.str(), "250");
}

TEST(RtfLabels, NumbersAndBullets) {
    using velmora_doc::attrs::NumberStyle;
    // An empty number means that the label isn't read as a number, as for a bullet or an empty
    // label.
    struct Case {
        std::string_view label;
        std::optional<std::tuple<std::uint32_t, NumberStyle, std::string>> number;
    };
    // The pattern is the label with its number replaced by ^#, so "(iv)" gives 4 and "(^#)". A
    // lone "o" counts as a bullet and not as the fifteenth letter, while "b)" is read as letter 2.
    // The tab that ends the number expressions in the list tests isn't part of the pattern.
    const Case cases[] = {
        {"12.", std::tuple{12u, NumberStyle::Arabic, std::string("^#.")}},
        {"(iv)", std::tuple{4u, NumberStyle::LowerRoman, std::string("(^#)")}},
        {"XII.", std::tuple{12u, NumberStyle::UpperRoman, std::string("^#.")}},
        {"7", std::tuple{7u, NumberStyle::Arabic, std::string("^#")}},
        {"b)", std::tuple{2u, NumberStyle::LowerLetters, std::string("^#)")}},
        {"\u2022", std::nullopt},
        {"o", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = velmora_textimport::rtf::label_number(c.label);
        // This must be fatal: the expected number is dereferenced below whenever a number was
        // read.
        ASSERT_EQ(read.has_value(), c.number.has_value()) << c.label;
        if (read) {
            EXPECT_EQ(std::tuple(read->value, read->style, read->pattern), *c.number) << c.label;
        }
    }
}

}  // namespace

