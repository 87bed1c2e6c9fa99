/*
 * Checks the RTF and plain text writers against expected strings. Small stories go through a
 * writer, and the result is compared as a whole or searched for a fragment where one property
 * matters. Two tests send a story of several chunks through the writers and work out the expected
 * output separately, from the source string, with replaced() doing the escapes. That holds only
 * because the offsets given to the story also cut the source string.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textimport/src/story_export.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_doc::story::CharFormat;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;
using velmora_textimport::export_::plain_text;
using velmora_textimport::export_::rtf;
using velmora_textimport_test::story_with;
using velmora_textimport_test::styled_document;

constexpr std::string_view kRtfHeader = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n";

// A document whose basic paragraph is 12 pt Minion Pro, left aligned.
velmora_doc::Document minion_document() {
    velmora_doc::Document doc = styled_document();
    // Only the basic paragraph style is changed, so text without overrides takes these values.
    // 12.0 points show up as \fs24 because RTF counts font size in half points.
    for (auto& style : doc.styles.make_mut().paragraph) {
        if (style.name != "[Basic Paragraph]") continue;
        style.chars.font_family = "Minion Pro";
        style.chars.size = 12.0;
        style.chars.font_style = "Regular";
    }
    return doc;
}

// A story of several chunks whose 400 paragraphs (none empty) hold the
// characters the writers treat one by one at changing offsets, also
// across chunk ends.
std::string long_text() {
    const std::string_view pieces[] = {"plain words ", "\\", "{", "}", "\t", "\u00E9", "\u2028", "\U0001F600",
                                       "\xEE\x80\x80", "\xEE\x80\x84", "\u20AC", "x", "0123456789abcdef-"};
    std::string text;
    for (std::size_t p = 0; p < 400; ++p) {
        if (p > 0) text += '\n';
        // Paragraphs take 3 to 25 pieces. The step of 5 shares no factor with the 13 pieces, so 13
        // in a row use each piece once. Paragraph 0 takes pieces 0, 5 and 10, which are the words,
        // é and €, 17 bytes together.
        for (std::size_t k = 0; k < 3 + p % 23; ++k) text += pieces[(p * 7 + k * 5) % std::size(pieces)];
    }
    return text;
}

Story story_of_raw(std::string_view text) {
    Story s(1);
    EXPECT_TRUE(s.insert_with_raw(0, text, velmora_doc::story::no_format()).has_value());
    return s;
}

// The text with each occurrence of a table entry's first text replaced by
// its second, read left to right.
std::string replaced(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string_view>> table) {
    std::string out;
    // Replacements go straight to out and are not scanned again, so a backslash brought in by \tab
    // isn't doubled. The first entry that matches wins, and its first text must not be empty,
    // since i would then stand still.
    for (std::size_t i = 0; i < text.size();) {
        bool hit = false;
        for (const auto& [from, to] : table) {
            if (text.substr(i).starts_with(from)) {
                out += to;
                i += from.size();
                hit = true;
                break;
            }
        }
        if (!hit) out += text[i++];
    }
    return out;
}

// The story with a 2 × 2 table of A, B / C, D after its text.
Story story_with_table(std::string_view text) {
    Story s = story_with(text);
    auto table = velmora_doc::table::Table::from_strings(1, {{"A", "B"}, {"C", "D"}}, ParaFormat(), CharFormat(), 100);
    EXPECT_TRUE(table.has_value());
    s.insert_table(s.text.size(), std::move(*table));
    return s;
}

// The four lines are the header, the font table, the paragraph and the closing brace. Without text
// there is no run group, but the paragraph still states its font and size before \par.
TEST(RtfWriter, EmptyParagraphGivesFourLines) {
    EXPECT_EQ(rtf(minion_document(), Story(1)),
              std::string(kRtfHeader) +
                  "{\\fonttbl{\\f0\\fnil Minion Pro;}}\n\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0\\plain\\f0\\fs24 \\par\n}");
}

TEST(RtfWriter, ParagraphAndRunProperties) {
    velmora_doc::Document doc = minion_document();
    doc.conditions.make_mut() = {{.name = "Hidden", .visible = false}, {.name = "Shown", .visible = true}};
    struct Case {
        std::string_view name;
        std::function<void(Story&)> edit;
        std::string expected;  // found in the output
    };
    // op is captured by value because the returned function is stored in a Case and runs after the
    // argument is gone.
    const auto chars = [](std::function<void(CharFormat&)> op) {
        return [op](Story& s) { s.format_chars(0, s.text.size(), op); };
    };
    const auto para = [](std::function<void(ParaFormat&)> op) {
        return [op](Story& s) { s.format_paras(0, 0, op); };
    };
    // Lengths are written in twips, 20 to the point, with halves rounded away from zero: 0.025 pt
    // is 0.5 twip and gives 1, -0.025 pt gives -1. Likewise a size of 10.25 pt is 20.5 half points
    // and gives \fs21. The indent fragments run on into the next control word, so that \li1 can't
    // be satisfied by \li10.
    const Case cases[] = {
        {"half a twip goes away from zero", para([](ParaFormat& f) { f.para.left_indent = 0.025; }), "\\li1\\ri0"},
        {"negative half twip", para([](ParaFormat& f) { f.para.left_indent = -0.025; }), "\\li-1\\ri0"},
        {"spacing, indents and alignment",
         para([](ParaFormat& f) {
             f.para.align = velmora_doc::attrs::Align::FullyJustified;
             f.para.right_indent = 1;
             f.para.first_line_indent = -2;
             f.para.space_before = 3;
             f.para.space_after = 4.5;
         }),
         "\\pard\\qj\\li0\\ri20\\fi-40\\sb60\\sa90"},
        {"semibold italic", chars([](CharFormat& f) { f.over.font_style = "SemiBold Italic"; }), "\\fs24\\b\\i x}"},
        {"black oblique", chars([](CharFormat& f) { f.over.font_style = "Black Oblique"; }), "\\fs24\\b\\i x}"},
        {"light", chars([](CharFormat& f) { f.over.font_style = "Light"; }), "\\fs24 x}"},
        {"underline, strike, superscript and size",
         chars([](CharFormat& f) {
             f.over.underline = true;
             f.over.strikethrough = true;
             f.over.position = velmora_doc::attrs::Position::OtSuperscript;
             f.over.size = 10.25;
         }),
         "\\fs21\\ul\\strike\\super x}"},
        {"subscript", chars([](CharFormat& f) { f.over.position = velmora_doc::attrs::Position::Subscript; }),
         "\\fs24\\sub x}"},
        {"hidden and visible conditions keep the run",
         chars([](CharFormat& f) { f.over.conditions = std::vector<std::string>{"Hidden", "Shown"}; }), " x}"},
        {"an unknown condition keeps the run",
         chars([](CharFormat& f) { f.over.conditions = std::vector<std::string>{"Other"}; }), " x}"},
        {"a hidden run is left out",
         chars([](CharFormat& f) { f.over.conditions = std::vector<std::string>{"Hidden"}; }),
         "\\plain\\f0\\fs24 \\par\n}"},
        {"a paragraph of deletions takes its own font",
         chars([](CharFormat& f) {
             // A deleted run must not even leave its font behind: the expected fragment closes the
             // font table right after Minion Pro, so an entry for Other would fail the test.
             f.over.change = velmora_doc::attrs::ChangeMark::Deleted;
             f.over.font_family = "Other";
         }),
         "{\\f0\\fnil Minion Pro;}}\n\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0\\plain\\f0\\fs24 \\par\n}"},
    };
    for (const Case& c : cases) {
        Story s = story_with("x");
        c.edit(s);
        const std::string out = rtf(doc, s);
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.name << "\n" << out;
    }
}

TEST(RtfWriter, TextEscapesMarkersAndTables) {
    const velmora_doc::Document doc = minion_document();
    // Cuts away what stands before the first run group; the paragraph's own \plain has no brace in
    // front and isn't found. Without a group the whole output comes back, which shows up in the
    // failure.
    const auto group_of = [&](const Story& s) {
        const std::string out = rtf(doc, s);
        const std::size_t open = out.find("{\\plain");
        return open == std::string::npos ? out : out.substr(open);
    };
    EXPECT_EQ(group_of(story_with("a{b}\\c\u00E9\tz\u2028\U0001F600\uFFFD")),
              "{\\plain\\f0\\fs24 a\\{b\\}\\\\c\\u233?\\tab z\\line \\u-10179?\\u-8704?\\u-3?}\\par\n}");
    // Three of the four markers come out as #. U+E004 is dropped, and the text of the note
    // inserted afterwards isn't written either.
    Story marked = story_with("p");
    (void)marked.insert_with_raw(1, "\xEE\x80\x80\xEE\x80\x87\xEE\x80\x88\xEE\x80\x84", velmora_doc::story::no_format());
    ASSERT_TRUE(marked.insert_note(0, "note", ParaFormat()).has_value());
    EXPECT_EQ(group_of(marked), "{\\plain\\f0\\fs24 p###}\\par\n}");
    const std::string tabled = rtf(doc, story_with_table("x"));
    EXPECT_NE(tabled.find(" A\\tab B\\line C\\tab D}"), std::string::npos) << tabled;
}

TEST(RtfWriter, LongStoryAcrossChunksAndRuns) {
    const std::string text = long_text();
    Story s = story_of_raw(text);
    // Without several chunks the test would say nothing about chunk ends, so it stops here.
    ASSERT_GT(s.text.chunk_count(), 3U);
    // Bold over several paragraphs and chunk ends.
    const std::size_t bold_from = s.adjust(5000);
    const std::size_t bold_to = s.adjust(9500);
    s.format_chars(bold_from, bold_to, [](CharFormat& f) { f.over.font_style = "Bold"; });
    const auto escaped = [](std::string_view part) {
        return replaced(part, {{"\\", "\\\\"}, {"{", "\\{"}, {"}", "\\}"}, {"\t", "\\tab "},
                               {"\u00E9", "\\u233?"}, {"\u2028", "\\line "}, {"\U0001F600", "\\u-10179?\\u-8704?"},
                               {"\xEE\x80\x80", "#"}, {"\xEE\x80\x84", ""}, {"\u20AC", "\\u8364?"}});
    };
    std::string expected = std::string(kRtfHeader) + "{\\fonttbl{\\f0\\fnil Minion Pro;}}\n";
    for (std::size_t from = 0; from <= text.size();) {
        // The last paragraph has no line feed: find() gives npos, min() turns it into the text's
        // size, and from = to + 1 then passes that size and ends the loop.
        const std::size_t to = std::min(text.find('\n', from), text.size());
        expected += "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0";
        // Clips the paragraph to the text before, inside and after the bold range. If that range
        // is 5000 to 9500, paragraph 0 at 0 to 17 gives {0, 17}, {5000, 17} and {9500, 17}; the
        // last two are reversed and skipped. Each part left is one group, so a chunk end inside a
        // run must not split it.
        const std::pair<std::size_t, std::size_t> parts[] = {
            {from, std::min(to, bold_from)}, {std::max(from, bold_from), std::min(to, bold_to)}, {std::max(from, bold_to), to}};
        for (std::size_t k = 0; k < 3; ++k) {
            if (parts[k].first >= parts[k].second) continue;
            expected += k == 1 ? "{\\plain\\f0\\fs24\\b " : "{\\plain\\f0\\fs24 ";
            expected += escaped(std::string_view(text).substr(parts[k].first, parts[k].second - parts[k].first)) + "}";
        }
        expected += "\\par\n";
        from = to + 1;
    }
    expected += "}";
    EXPECT_EQ(rtf(minion_document(), s), expected);
}

TEST(PlainWriter, LongStoryAcrossChunksAndDeletions) {
    const std::string text = long_text();
    Story s = story_of_raw(text);
    ASSERT_GT(s.text.chunk_count(), 3U);
    // Deletions short and long, one over several paragraphs and chunk ends:
    // their line feeds still end paragraphs.
    std::vector<std::pair<std::size_t, std::size_t>> gone;
    // Before adjusting, ranges are 1 to 29 bytes long and start 97 apart: 100 to 114, then 197 to
    // 221. They stay in order and apart, which the walk with kept_from relies on.
    for (std::size_t at = 100; at + 40 < 4000; at += 97) gone.emplace_back(s.adjust(at), s.adjust(at + at % 29 + 1));
    gone.emplace_back(s.adjust(4500), s.adjust(10'000));
    for (const auto& [from, to] : gone) {
        s.format_chars(from, to, [](CharFormat& f) { f.over.change = velmora_doc::attrs::ChangeMark::Deleted; });
    }
    // Both changes need to happen in one pass: the LF made from U+2028 would otherwise be taken
    // for a paragraph end and become CRLF.
    const auto written = [](std::string_view part) {
        return replaced(part, {{"\n", "\r\n"}, {"\u2028", "\n"}, {"\xEE\x80\x80", "#"}, {"\xEE\x80\x84", ""}});
    };
    const std::string_view all(text);
    std::string expected;
    std::size_t kept_from = 0;
    for (const auto& [from, to] : gone) {
        expected += written(all.substr(kept_from, from - kept_from));
        for (std::size_t i = from; i < to; ++i) {
            if (text[i] == '\n') expected += "\r\n";
        }
        kept_from = to;
    }
    expected += written(all.substr(kept_from));
    EXPECT_EQ(plain_text(s), expected);
}

TEST(PlainWriter, ParagraphsBreaksAndMarkers) {
    struct Case {
        std::string_view name;
        std::function<Story()> make;
        std::string expected;
    };
    // CRLF separates paragraphs and doesn't end them: "a\nb\n" has an empty third paragraph, so
    // its output stops after the second CRLF.
    const Case cases[] = {
        {"empty story", [] { return Story(1); }, ""},
        {"empty last paragraph adds only its separator", [] { return story_with("a\nb\n"); }, "a\r\nb\r\n"},
        {"forced line break is a lone LF", [] { return story_with("a\u2028b\tc\x01"); }, "a\nb\tc\x01"},
        {"page numbers, other markers dropped",
         [] {
             Story s = story_with("p");
             (void)s.insert_with_raw(1, "\xEE\x80\x80\xEE\x80\x87\xEE\x80\x88\xEE\x80\x84\xEE\x83\xBFq",
                                     velmora_doc::story::no_format());
             (void)s.insert_note(0, "note", ParaFormat());
             return s;
         },
         "p###q"},
        {"deletions left out, insertions kept",
         [] {
             Story s = story_with("keep gone new");
             // Bytes 5 to 10 are "gone " with its space, so one space is left between the kept
             // words.
             s.format_chars(5, 10, [](CharFormat& f) { f.over.change = velmora_doc::attrs::ChangeMark::Deleted; });
             s.format_chars(10, 13, [](CharFormat& f) { f.over.change = velmora_doc::attrs::ChangeMark::Inserted; });
             return s;
         },
         "keep new"},
        {"table flattened at its mark", [] { return story_with_table("x"); }, "x\r\nA\tB\r\nC\tD\r\n"},
        {"a broken marker sequence keeps the byte after it", [] { return story_of_raw("a\xEE\x80" "b"); },
         "a\xEE\x80" "b"},
        {"table mark without a table gives nothing",
         [] {
             Story s = story_with("y");
             (void)s.insert_with_raw(1, "\xEE\x80\x89", velmora_doc::story::no_format());
             return s;
         },
         "y"},
    };
    for (const Case& c : cases) EXPECT_EQ(plain_text(c.make()), c.expected) << c.name;
}

TEST(PlainWriter, CellParagraphsJoinWithSpaces) {
    Story s = story_with("");
    auto table = velmora_doc::table::Table::from_strings(1, {{"x\ny", "z"}}, ParaFormat(), CharFormat(), 100);
    ASSERT_TRUE(table.has_value());
    s.insert_table(0, std::move(*table));
    EXPECT_NE(plain_text(s).find("x y\tz"), std::string::npos) << plain_text(s);
    // The table has a single row, so the "|" passed in doesn't show. The line feed inside the
    // first cell becomes a space, not a new row.
    EXPECT_EQ(velmora_textimport::export_::table_text(*s.tables.begin()->table, "|"), "x y\tz");
}

}  // namespace
