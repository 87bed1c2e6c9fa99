/*
 * Runs the importer on a file name plus raw bytes and checks which reader's result comes back,
 * then checks which name endings count as text files. Each case's import is reduced to one string,
 * a first paragraph or an error text, so successes and failures share one table and one
 * comparison.
 */
#include <gtest/gtest.h>

#include "textimport/src/entry.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_textimport_test::bytes_of;
using velmora_textimport_test::docx_of;
using velmora_textimport_test::para_xml;
using velmora_textimport_test::paragraphs;

// Which reader took a file, told by what it made of it.
TEST(TextImportEntry, ChoosesTheReaderByNameThenContent) {
    const std::vector<std::uint8_t> word = docx_of(para_xml("from word"));
    const std::string word_bytes(word.begin(), word.end());
    struct Case {
        std::string_view name;
        std::string bytes;
        std::string outcome;  // the first paragraph, or the error text
    };
    // The name does not always decide: zipped Word bytes named .csv still import as Word, while
    // the same bytes named .xlsx fail. A space or a byte order mark before {\rtf1 leaves a .txt
    // file plain text, and the mark itself is dropped. In bad.txt the bytes FF and C0 each become
    // their own U+FFFD.
    const Case cases[] = {
        {"Report.DOCX", "{\\rtf1 x}", "error"},
        {"data.csv", word_bytes, "from word"},
        {"data.xlsx", word_bytes, "error"},
        {"notes.doc", "{\\rtf1 from rtf}", "from rtf"},
        {"notes.doc", "<ASCII-WIN>\r\nfrom tagged", "from tagged"},
        {"notes.doc", "plain words", "unsupported text file: legacy Word .doc (save it as .docx)"},
        {"letter.RTF", "not rtf", "can't read the file: not an RTF file"},
        {"x.txt", " {\\rtf1 x}", " {\\rtf1 x}"},
        {"x.txt", "\xEF\xBB\xBF{\\rtf1 x}", "{\\rtf1 x}"},
        {"x.txt", "<UNICODE-MAC>\nfrom tagged", "from tagged"},
        {"bad.txt", "a\xFF\xC0z", "a\uFFFD\uFFFDz"},
        {"", "", ""},
        {"doc", "x", "x"},
    };
    for (const Case& c : cases) {
        const auto imported = velmora_textimport::import(c.name, bytes_of(c.bytes));
        std::string outcome;
        // An expected outcome of "error" accepts any error text, but an import that succeeds still
        // yields its paragraph and fails the comparison.
        if (imported) outcome = paragraphs(imported->story).front();
        else outcome = c.outcome == "error" ? "error" : imported.error().text();
        EXPECT_EQ(outcome, c.outcome) << c.name << " " << c.bytes.substr(0, 20);
    }
    const auto damaged = velmora_textimport::import("Report.DOCX", bytes_of("{\\rtf1 x}"));
    ASSERT_FALSE(damaged.has_value());
    EXPECT_EQ(damaged.error().kind, velmora_textimport::ImportError::Kind::Unreadable);
    const auto empty = velmora_textimport::import("empty.txt", {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(paragraphs(empty->story), std::vector<std::string>{""});
    EXPECT_TRUE(empty->warnings.empty());
}

TEST(TextImportEntry, TextFileEndings) {
    for (std::string_view yes : {"SCAN.TXT", ".md", "a.text", "b.Rtf", "c.docx", "d.XLSX", "letter.DOC"}) {
        EXPECT_TRUE(velmora_textimport::is_text_file(yes)) << yes;
    }
    // Only the last ending counts, and it needs its dot, so "x.txt.png" and "txt" are both
    // refused.
    for (std::string_view no : {"letter.docm", "book.csv", "", "txt", "a.tagged", "x.txt.png"}) {
        EXPECT_FALSE(velmora_textimport::is_text_file(no)) << no;
    }
}

}  // namespace
