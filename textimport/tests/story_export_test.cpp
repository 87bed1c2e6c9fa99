#include <gtest/gtest.h>

#include <functional>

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
    for (auto& style : doc.styles.make_mut().paragraph) {
        if (style.name != "[Basic Paragraph]") continue;
        style.chars.font_family = "Minion Pro";
        style.chars.size = 12.0;
        style.chars.font_style = "Regular";
    }
    return doc;
}

// The story with a 2 × 2 table of A, B / C, D after its text.
Story story_with_table(std::string_view text) {
    Story s = story_with(text);
    auto table = velmora_doc::table::Table::from_strings(1, {{"A", "B"}, {"C", "D"}}, ParaFormat(), CharFormat(), 100);
    EXPECT_TRUE(table.has_value());
    s.insert_table(s.text.size(), std::move(*table));
    return s;
}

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
    const auto chars = [](std::function<void(CharFormat&)> op) {
        return [op](Story& s) { s.format_chars(0, s.text.size(), op); };
    };
    const auto para = [](std::function<void(ParaFormat&)> op) {
        return [op](Story& s) { s.format_paras(0, 0, op); };
    };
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
    const auto group_of = [&](const Story& s) {
        const std::string out = rtf(doc, s);
        const std::size_t open = out.find("{\\plain");
        return open == std::string::npos ? out : out.substr(open);
    };
    EXPECT_EQ(group_of(story_with("a{b}\\c\u00E9\tz\u2028\U0001F600\uFFFD")),
              "{\\plain\\f0\\fs24 a\\{b\\}\\\\c\\u233?\\tab z\\line \\u-10179?\\u-8704?\\u-3?}\\par\n}");
    Story marked = story_with("p");
    (void)marked.insert_with_raw(1, "\xEE\x80\x80\xEE\x80\x87\xEE\x80\x88\xEE\x80\x84", velmora_doc::story::no_format());
    ASSERT_TRUE(marked.insert_note(0, "note", ParaFormat()).has_value());
    EXPECT_EQ(group_of(marked), "{\\plain\\f0\\fs24 p###}\\par\n}");
    const std::string tabled = rtf(doc, story_with_table("x"));
    EXPECT_NE(tabled.find(" A\\tab B\\line C\\tab D}"), std::string::npos) << tabled;
}

TEST(PlainWriter, ParagraphsBreaksAndMarkers) {
    struct Case {
        std::string_view name;
        std::function<Story()> make;
        std::string expected;
    };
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
             s.format_chars(5, 10, [](CharFormat& f) { f.over.change = velmora_doc::attrs::ChangeMark::Deleted; });
             s.format_chars(10, 13, [](CharFormat& f) { f.over.change = velmora_doc::attrs::ChangeMark::Inserted; });
             return s;
         },
         "keep new"},
        {"table flattened at its mark", [] { return story_with_table("x"); }, "x\r\nA\tB\r\nC\tD\r\n"},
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
    EXPECT_EQ(velmora_textimport::export_::table_text(*s.tables.begin()->table, "|"), "x y\tz");
}

}  // namespace
