// Cross-reference formats expanded into text; attributes of tags; cleaned
// paragraph text.
#include <gtest/gtest.h>

#include "doc/story/xref.hpp"
#include "helpers.hpp"

namespace velmora_doc::xref {
namespace {

using story::testing::ch;

// Every field has a different value, so a tag filled from the wrong one shows. The colon in
// para_text is where the partial paragraph is cut.
XrefValues sample_values() {
    XrefValues v;
    v.para_text = "Part One: Beginnings";
    v.para_num = "3.";
    v.page_num = "7";
    v.anchor_name = "Opening";
    v.chap_num = "2";
    v.file_name = "Book";
    return v;
}

TEST(XrefExpand, BuiltInFormats) {
    const std::string expected[] = {
        "\u201C3. Part One: Beginnings\u201D on page 7",
        "\u201C3. Part One: Beginnings\u201D",
        "\u201CPart One: Beginnings\u201D on page 7",
        "\u201CPart One: Beginnings\u201D",
        "3. on page 7",
        "3.",
        "\u201COpening\u201D on page 7",
        "\u201COpening\u201D",
        "page 7",
        "\u201CPart One\u201D on page 7",
        "\u201CPart One\u201D",
    };
    const auto formats = default_formats();
    // The loop pairs formats with expected texts by position, so a format added or moved in
    // default_formats() needs the same change here.
    ASSERT_EQ(formats.size(), std::size(expected));
    for (std::size_t i = 0; i < formats.size(); ++i) {
        EXPECT_EQ(expand(formats[i].definition, sample_values()), expected[i]) << formats[i].name;
    }

    // Without a paragraph number both paragraph blocks give the text alone;
    // without a colon the partial paragraph is the whole text.
    XrefValues plain;
    // para_num stays empty, and the space that follows a number must go with it: no blank after
    // the opening quote.
    plain.para_text = "Introduction";
    plain.page_num = "7";
    EXPECT_EQ(expand(formats[0].definition, plain), "\u201CIntroduction\u201D on page 7");
    EXPECT_EQ(expand(formats[2].definition, plain), "\u201CIntroduction\u201D on page 7");
    EXPECT_EQ(expand(formats[10].definition, plain), "\u201CIntroduction\u201D");
}

TEST(XrefExpand, TagsAndLiteralText) {
    const XrefValues v = sample_values();
    struct Case {
        const char* definition;
        std::string result;
    };
    // Spaces and slashes around a tag's name do not count, but its case does. partialPara stops
    // before the delimiter unless includeDelim is "true", and gives the whole paragraph when the
    // delimiter is empty, missing or unterminated. A straight quote opens at the start or after
    // white space, "(" or "[", and closes elsewhere. An unclosed "<" also skips this curling: "a"
    // keeps its straight quotes although the tag before it became 7.
    const Case cases[] = {
        {"<pageNum/>|<pageNum>|< pageNum />|<pageNum //>", "7|7|7|7"},
        {"<PageNum /> and <pagenum>", "<PageNum /> and <pagenum>"},  // case matters
        {"<> </> < >", "<> </> < >"},                              // no name: copied
        {"<chapNum />-<fileName />", "2-Book"},
        {"<partialPara delim=\":\" includeDelim=\"true\" />", "Part One:"},
        {"<partialPara delim=\"\" />", "Part One: Beginnings"},
        {"<partialPara />", "Part One: Beginnings"},
        {"<partialPara delim=\": />", "Part One: Beginnings"},  // unterminated value
        {"<partialPara delim=\"One\" />", "Part "},
        // An unclosed "<" ends the expansion; the rest stays as written.
        {"\"a\" <pageNum /> <pageNum", "\"a\" 7 <pageNum"},
        {"a > b", "a > b"},
        {"\"word\" (\"x\") [\"y\"]\t\"z\"", "\u201Cword\u201D (\u201Cx\u201D) [\u201Cy\u201D]\t\u201Cz\u201D"},
        {"\"\"", "\u201C\u201D"},
        {"it's \u00A0\"q\"", "it's \u00A0\u201Cq\u201D"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(c.definition, v), c.result) << c.definition;

    // Quotes that come in with a value are curled too, not just those written in the format.
    XrefValues quoted;
    quoted.para_text = "say \"hi\"";
    EXPECT_EQ(expand("<paraText />", quoted), "say \u201Chi\u201D");
}

TEST(XrefExpand, Attributes) {
    const std::string tag = "partialPara delim=\":\" includeDelim=\"false\"";
    EXPECT_EQ(attr(tag, "delim"), std::optional<std::string>(":"));
    EXPECT_EQ(attr(tag, "includeDelim"), std::optional<std::string>("false"));
    EXPECT_EQ(attr(tag, "missing"), std::nullopt);
    // The name is matched as plain text, so it is also found at the end of a longer name. "delim"
    // does not hit includeDelim above only because of the capital D.
    EXPECT_EQ(attr("xdelim=\"q\"", "delim"), std::optional<std::string>("q"));
    EXPECT_EQ(attr("delim=\"q", "delim"), std::nullopt);
    // Name, equals sign and quote must stand together without spaces.
    EXPECT_EQ(attr("delim = \"q\"", "delim"), std::nullopt);
}

TEST(XrefClean, MarksTabsAndWhiteSpace) {
    // Markers vanish, the inner tab becomes a space, and white space at the ends goes even where a
    // marker stood outside it.
    EXPECT_EQ(clean(ch(0xE00B) + "\t Intro" + ch(0xE00A) + "\tduction\u2028 " + ch(0xE009)), "Intro duction");
    EXPECT_EQ(clean("a\nb"), "a\nb");
    // E000 and E1FF are the first and last code points dropped here. A newline goes at the ends,
    // though it stays between words.
    EXPECT_EQ(clean(" " + ch(0xE000) + ch(0xE1FF) + "\u2028\n " + ch(0xE150)), "");
    EXPECT_EQ(clean(ch(0xE200) + "x"), ch(0xE200) + "x");  // beyond the marker range
}

}  // namespace
}  // namespace velmora_doc::xref
