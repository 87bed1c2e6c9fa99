/*
 * Checks the tagged text writer and reader, each alone and one against the other. Writer tests
 * format stories by byte range and compare the tagged text behind a fixed header. Reader tests
 * feed tagged strings to the importer and look at the paragraphs, styles, runs and warnings that
 * come back. One test sends a story through both, and another covers how the bytes are recognized
 * and decoded.
 */
#include <gtest/gtest.h>

#include <functional>

#include "textimport/src/tagged.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_doc::story::CharFormat;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;
using velmora_textimport_test::bytes_of;
using velmora_textimport_test::paragraphs;
using velmora_textimport_test::para_styles;
using velmora_textimport_test::runs_of;
using velmora_textimport_test::story_with;
using velmora_textimport_test::styled_document;

constexpr std::string_view kHeader = "<ASCII-WIN>\r\n<Version:7>\r\n";

// An empty range at the paragraph's start is enough: format_paras then touches that paragraph
// alone, so two calls can style neighbours differently.
void set_para_style(Story& story, std::size_t paragraph, const std::string& style) {
    const auto [from, to] = story.para_range(paragraph);
    story.format_paras(from, from, [&](ParaFormat& f) { f.style = style; });
}

void format_range(Story& story, std::size_t from, std::size_t to, const std::function<void(CharFormat&)>& op) {
    story.format_chars(from, to, op);
}

TEST(TaggedWriter, WritesTheDialect) {
    struct Case {
        std::string_view name;
        std::function<Story()> make;
        std::string expected;  // after the header
    };
    // Line ends stand between paragraphs, so the last one has none, yet each paragraph gets its
    // own ParaStyle tag, even when empty. Character codes go out per UTF-16 unit: U+1F600 needs
    // 0xD83D and 0xDE00, é just 0x00E9, while a tab stays as it is.
    const Case cases[] = {
        {"empty story", [] { return Story(1); }, "<ParaStyle:[Basic Paragraph]>"},
        {"two styled paragraphs, no final line end",
         [] {
             Story s = story_with("a\nb");
             set_para_style(s, 0, "Body");
             set_para_style(s, 1, "Head");
             return s;
         },
         "<ParaStyle:Body>a\r\n<ParaStyle:Head>b"},
        {"final line feed gives an empty last paragraph", [] { return story_with("a\n"); },
         "<ParaStyle:[Basic Paragraph]>a\r\n<ParaStyle:[Basic Paragraph]>"},
        {"style names lose < > :",
         [] {
             Story s = story_with("x");
             set_para_style(s, 0, "A:B<C>");
             return s;
         },
         "<ParaStyle:ABC>x"},
        {"escapes in text", [] { return story_with("<a>\\\tb"); },
         "<ParaStyle:[Basic Paragraph]>\\<a\\>\\\\\tb"},
        {"character escapes per UTF-16 unit", [] { return story_with("\u00E9\U0001F600\x7F\r"); },
         "<ParaStyle:[Basic Paragraph]><0x00E9><0xD83D><0xDE00><0x007F><0x000D>"},
        {"character style, font and size open and close in reverse order",
         [] {
             Story s = story_with("ab");
             format_range(s, 1, 2, [](CharFormat& f) {
                 f.style = "Em";
                 f.over.font_family = "Serif";
                 f.over.size = 10.5;
             });
             return s;
         },
         "<ParaStyle:[Basic Paragraph]>a<CharStyle:Em><cFont:Serif><cSize:10.500000>b<cSize:><cFont:><CharStyle:>"},
        {"tracked deletions and hidden conditional text leave no trace",
         [] {
             Story s = story_with("keep del hid odd");
             // Bytes 5 to 9 are "del ", 9 to 13 "hid " and 13 to 16 "odd". Of these only "odd"
             // survives, since a condition the document doesn't define doesn't hide text.
             format_range(s, 5, 9, [](CharFormat& f) { f.over.change = velmora_doc::attrs::ChangeMark::Deleted; });
             format_range(s, 9, 13, [](CharFormat& f) { f.over.conditions = std::vector<std::string>{"Hidden"}; });
             format_range(s, 13, 16, [](CharFormat& f) { f.over.conditions = std::vector<std::string>{"Unknown"}; });
             return s;
         },
         "<ParaStyle:[Basic Paragraph]>keep odd"},
        {"a paragraph of removed text keeps its tag",
         [] {
             Story s = story_with("gone\nx");
             // The range stops before the line feed at byte 4, so the paragraph break remains.
             format_range(s, 0, 4, [](CharFormat& f) { f.over.change = velmora_doc::attrs::ChangeMark::Deleted; });
             return s;
         },
         "<ParaStyle:[Basic Paragraph]>\r\n<ParaStyle:[Basic Paragraph]>x"},
        {"paragraphs without a format are Basic Paragraph",
         [] {
             Story s = story_with("a\nb\nc");
             set_para_style(s, 0, "Body");
             // Removes the formats of the second and third paragraphs but not their text, so the
             // writer has to fall back to a style by itself.
             s.paras.erase(1, 3);
             return s;
         },
         "<ParaStyle:Body>a\r\n<ParaStyle:[Basic Paragraph]>b\r\n<ParaStyle:[Basic Paragraph]>c"},
    };
    velmora_doc::Document doc = styled_document();
    doc.conditions.make_mut() = {{.name = "Hidden", .visible = false}, {.name = "Shown", .visible = true}};
    for (const Case& c : cases) {
        EXPECT_EQ(velmora_textimport::tagged::tagged_text(doc, c.make()), std::string(kHeader) + c.expected) << c.name;
    }
}

TEST(TaggedWriter, MarkerCharactersAreEscapes) {
    // A table mark, whether or not a table stands behind it, is written as its code.
    Story s = story_with("x");
    (void)s.insert_with_raw(1, "\xEE\x80\x89", velmora_doc::story::no_format());
    const std::string out = velmora_textimport::tagged::tagged_text(styled_document(), s);
    EXPECT_NE(out.find("x<0xE009>"), std::string::npos) << out;
}

// The export reads back: text, paragraph styles, character styles, fonts,
// sizes to six decimals; font names holding angle brackets or ending in a
// backslash no longer end their tags early.
TEST(TaggedText, WriterOutputReadsBack) {
    // Byte offsets used below: the first line feed is at 9, "bold" at 16 to 20, "big" at 21 to 24
    // and the space after it at 24 to 25. The non-ASCII characters come later, so up to there
    // bytes and characters agree.
    Story s = story_with("Title <1>\nplain bold big \u00E9\U0001F600 tail\n");
    set_para_style(s, 0, "Head:1");
    set_para_style(s, 1, "Body");
    format_range(s, 16, 20, [](CharFormat& f) {
        f.style = "Strong";
        f.over.font_family = "A>B";
        f.over.font_style = "Bold";
    });
    format_range(s, 21, 24, [](CharFormat& f) {
        f.over.font_family = "A<B";
        f.over.size = 10.1234567;
    });
    format_range(s, 24, 25, [](CharFormat& f) { f.over.font_family = "Trailing\\"; });
    const velmora_doc::Document doc = styled_document();
    const std::string tagged = velmora_textimport::tagged::tagged_text(doc, s);
    const velmora_textimport::Imported back = velmora_textimport::tagged::import(bytes_of(tagged));

    EXPECT_EQ(back.story.text.str(), s.text.str());
    EXPECT_EQ(para_styles(back.story), (std::vector<std::string>{"Head1", "Body", "[Basic Paragraph]"}));
    // The third is [Basic Paragraph]: the writer tags the empty last paragraph with that name, so
    // the reader reports it like the other two.
    ASSERT_EQ(back.para_styles.size(), 3u);
    EXPECT_EQ(back.para_styles[0].name, "Head1");
    ASSERT_EQ(back.char_styles.size(), 1u);
    EXPECT_EQ(back.char_styles[0].name, "Strong");
    EXPECT_TRUE(back.warnings.empty());

    const auto runs = runs_of(back.story);
    // The six runs are the text up to "bold", "bold", a space, "big", the space in the Trailing
    // font, and the rest. The first one spans a paragraph end, as a line feed alone doesn't split
    // a run.
    ASSERT_EQ(runs.size(), 6u) << tagged;
    EXPECT_EQ(runs[1].first, "bold");
    EXPECT_EQ(runs[1].second.style, "Strong");
    // A>B and A<B both come back as AB, so a font name holding such characters is not kept
    // exactly.
    EXPECT_EQ(runs[1].second.over.font_family, "AB");
    EXPECT_EQ(runs[1].second.over.font_style, "Bold");
    EXPECT_EQ(runs[2].first, " ");
    EXPECT_EQ(runs[3].first, "big");
    EXPECT_EQ(runs[3].second.over.font_family, "AB");
    // The tag holds 10.1234567 rounded to six decimals, so the exact comparison has to use the
    // rounded number.
    EXPECT_EQ(runs[3].second.over.size, 10.123457);
    EXPECT_EQ(runs[4].first, " ");
    EXPECT_EQ(runs[4].second.over.font_family, "Trailing");
}

velmora_textimport::Imported read_tagged(std::string_view text) {
    return velmora_textimport::tagged::import(bytes_of(text));
}

TEST(TaggedReader, ParagraphBreaksAndEscapes) {
    struct Case {
        std::string_view input;
        std::vector<std::string> paras;
    };
    // Blank lines right after the header are skipped, but a break after a ParaStyle tag leaves an
    // empty paragraph. CR, LF and CRLF each count as one break, so the two CRs after d enclose an
    // empty paragraph. A backslash at the very end is kept, one before a line feed is not. The
    // surrogates D83D and DE00 join even with a font tag between them. A lone surrogate, bad
    // digits or a code above 0x10FFFF gives no text, while 0x+41 is read as A.
    const Case cases[] = {
        {"<ASCII-WIN>\r\n<Version:7>\r\n\r\n\nab", {"ab"}},
        {"<ASCII-WIN>\r\n<ParaStyle:P>\r\nab", {"", "ab"}},
        {"a\nb\rc\r\nd\r\re", {"a", "b", "c", "d", "", "e"}},
        {"\\<\\>\\\\x\\", {"<>\\x\\"}},
        {"a\\\nb", {"a", "b"}},
        {"<0x00E9><0xD83D><cFont:F><0xDE00>", {"\u00E9\U0001F600"}},
        {"a<0xDE00><0xZZ><0x110000><0x><0x+><0x+41>b", {"aAb"}},
        {"<ASCII-WIN>\r\n<Version:7>\r\n", {""}},
        {"unclosed <tag", {"unclosed "}},
        {"a<0xE00F><0xE00A><0xE00D><0xE00B>b", {"a\uE00F\uE00A\uE00D\uE00Bb"}},
    };
    for (const Case& c : cases) {
        const auto imported = read_tagged(c.input);
        EXPECT_EQ(paragraphs(imported.story), c.paras) << c.input;
        // The message is evaluated only when the check fails, so error() isn't called on a good
        // result.
        EXPECT_TRUE(imported.story.check().has_value()) << c.input << ": " << imported.story.check().error().text();
    }
}

TEST(TaggedReader, DroppedTagsAreCountedOnce) {
    // Repeated tags count one by one, but a single warning carries the total. In the last input
    // three cColor tags and one pRuleAboveOn make four; the two header tags alone cause no
    // warning.
    const auto imported = read_tagged(
        "<ASCII-MAC><Version:7><DefineParaStyle:Body=<cSize:9>><cColor:Red><cColor:Blue><pRuleAboveOn:1>"
        "<cColor:>text<0x41><0X41>< ParaStyle:Body>");
    EXPECT_EQ(imported.warnings, (std::vector<std::string>{"6 formatting tag(s) not kept"}));
    EXPECT_EQ(read_tagged("<ASCII-WIN>\r\n<Version:7>").warnings, std::vector<std::string>{});
    const auto four = read_tagged("<cColor:A><cColor:B><cColor:C><pRuleAboveOn:1>x");
    EXPECT_EQ(four.warnings, (std::vector<std::string>{"4 formatting tag(s) not kept"}));
}

TEST(TaggedReader, StylesAndCharacterFormats) {
    // Style names lose surrounding spaces, font names keep them. The size "abc" sets nothing, so b
    // has no size, and tags with empty values end the overrides, which gives d the plain format.
    // The empty ParaStyle tag leaves f in Body, the style of the paragraph before it.
    const auto imported = read_tagged(
        "<DefineParaStyle:Body = x><ParaStyle: Head ><CharStyle: Em >a<cFont: Sans ><cSize:abc>b<cSize: 9.5 >c"
        "<CharStyle:><cFont:><cSize:>d\n<ParaStyle:Body>e\n<ParaStyle:>f\n<ParaStyle:Body>g");
    EXPECT_EQ(para_styles(imported.story), (std::vector<std::string>{"Head", "Body", "Body", "Body"}));
    std::vector<std::string> names;
    for (const auto& s : imported.para_styles) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Body", "Head"}));
    ASSERT_EQ(imported.char_styles.size(), 1u);
    EXPECT_EQ(imported.char_styles[0].name, "Em");
    const auto runs = runs_of(imported.story);
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0].first, "a");
    EXPECT_EQ(runs[0].second.style, "Em");
    EXPECT_EQ(runs[1].first, "b");
    EXPECT_EQ(runs[1].second.over.font_family, " Sans ");
    EXPECT_FALSE(runs[1].second.over.size.has_value());
    EXPECT_EQ(runs[2].first, "c");
    EXPECT_EQ(runs[2].second.over.size, 9.5);
    EXPECT_EQ(runs[3].second, CharFormat());
    // Sizes that are not finite never reach the story.
    const auto infinite = read_tagged("<cSize:inf>x<cSize:nan>y");
    for (const auto& [text, format] : runs_of(infinite.story)) EXPECT_FALSE(format.over.size.has_value()) << text;
}

TEST(TaggedReader, EncodingsAndDetection) {
    const std::string utf8 = "<ASCII-WIN>\r\n<ParaStyle:B>\u00E9";
    const std::vector<std::uint16_t> units = {0xFEFF, '<', 'U', 'N', 'I', 'C', 'O', 'D', 'E', '-', 'W', 'I', 'N',
                                              '>',    'x', 0xD83D, 0xDE00};
    std::string le;
    std::string be;
    // One list of units gives both byte orders: 0xFEFF becomes FF FE at the start of le and FE FF
    // at the start of be, the mark that tells a reader the order.
    for (const std::uint16_t u : units) {
        le += static_cast<char>(u & 0xFF);
        le += static_cast<char>(u >> 8);
        be += static_cast<char>(u >> 8);
        be += static_cast<char>(u & 0xFF);
    }
    le += 'z';  // an odd last byte is ignored
    for (const std::string& text : {le, be}) {
        EXPECT_TRUE(velmora_textimport::tagged::is_tagged(bytes_of(text)));
        EXPECT_EQ(read_tagged(text).story.text.str(), "x\U0001F600");
    }
    // Detection passes over repeated byte order marks and leading white space, U+3000 included,
    // but the header must then come first and in capitals.
    EXPECT_TRUE(velmora_textimport::tagged::is_tagged(bytes_of("\xEF\xBB\xBF\xEF\xBB\xBF" + utf8)));
    EXPECT_EQ(read_tagged("\xEF\xBB\xBF" + utf8).story.text.str(), "\u00E9");
    EXPECT_TRUE(velmora_textimport::tagged::is_tagged(bytes_of(" \t\r\n\u3000<ANSI-WIN>")));
    EXPECT_FALSE(velmora_textimport::tagged::is_tagged(bytes_of("<ascii-win>")));
    EXPECT_FALSE(velmora_textimport::tagged::is_tagged(bytes_of("x<ASCII-WIN>")));
    // An invalid byte decodes to U+FFFD instead of failing. The literal is in two parts because b
    // is a hex digit and would be read into the \xFF escape.
    EXPECT_EQ(velmora_textimport::tagged::decode(bytes_of("a\xFF" "b")), "a\uFFFDb");
}

TEST(TaggedReader, HeaderOnlyGivesOneEmptyBasicParagraph) {
    const auto imported = read_tagged("<ASCII-WIN>\r\n<Version:7>\r\n");
    EXPECT_EQ(paragraphs(imported.story), std::vector<std::string>{""});
    // The paragraph gets the default style although the input names none, and that style is then
    // missing from the list of imported ones.
    EXPECT_EQ(para_styles(imported.story), std::vector<std::string>{"[Basic Paragraph]"});
    EXPECT_TRUE(imported.para_styles.empty() && imported.char_styles.empty() && imported.warnings.empty());
    EXPECT_TRUE(imported.story.check().has_value());
}

}  // namespace
