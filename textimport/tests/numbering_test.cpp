/*
 * Builds small WordprocessingML numbering parts from strings, parses them, and checks the labels
 * and counters that come out. The helpers nest: level markup goes into an abstract list, list
 * instances point at that, and the whole is wrapped in a root element before parsing. Calls to
 * next() on one Numbering stand for successive paragraphs, so their order decides the expected
 * numbers. The last two tests check the bullet mapping and number parsing on their own.
 */
#include <gtest/gtest.h>

#include "textimport/src/docx_numbering.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_textimport::docx_numbering::bullet_char;
using velmora_textimport::docx_numbering::Numbering;
using velmora_textimport::docx_numbering::parse_u32;

// A parse failure is recorded but doesn't stop the test, which goes on with an empty Numbering.
Numbering numbering_of(std::string_view inner) {
    auto root = velmora_textimport::docx::parse(velmora_textimport_test::word_part("numbering", inner));
    EXPECT_TRUE(root) << root.error().text();
    return root ? Numbering::parse(*root) : Numbering{};
}

// The level index counts from 0, while %1 in the text names level 0. The text goes in unescaped.
std::string lvl(int index, std::string_view format, std::string_view text, std::string_view extra = "") {
    return "<w:lvl w:ilvl=\"" + std::to_string(index) + "\"><w:numFmt w:val=\"" + std::string(format) +
           "\"/><w:lvlText w:val=\"" + std::string(text) + "\"/>" + std::string(extra) + "</w:lvl>";
}

std::string num(std::string_view id, std::string_view abstract, std::string_view overrides = "") {
    return "<w:num w:numId=\"" + std::string(id) + "\"><w:abstractNumId w:val=\"" + std::string(abstract) + "\"/>" +
           std::string(overrides) + "</w:num>";
}

const std::string kTwoLevels = "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1.") +
                               lvl(1, "decimal", "%1.%2.") + "</w:abstractNum>";

// The numbers of a run of calls (0 for none).
std::vector<std::uint32_t> numbers(Numbering& numbering,
                                   const std::vector<std::pair<std::string_view, std::uint32_t>>& calls) {
    std::vector<std::uint32_t> out;
    for (const auto& [id, level] : calls) {
        // next() advances the counters, so each call counts as one more paragraph.
        const auto item = numbering.next(id, level);
        out.push_back(item ? item->second : 0);
    }
    return out;
}

TEST(DocxNumbering, CountersSharedOverriddenAndRestarted) {
    Numbering shared = numbering_of(kTwoLevels + num("1", "0") + num("2", "0") +
                                    num("3", "0", "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/></w:lvlOverride>"));
    // Lists 1 and 2 share the counter of abstract list 0 and give 1, 2, 3. List 3 overrides the
    // start and counts 5, 6 by itself, so list 1 resumes at 4. The unknown list 4 and level 9 give
    // no item.
    EXPECT_EQ(numbers(shared, {{"1", 0}, {"1", 0}, {"2", 0}, {"3", 0}, {"3", 0}, {"1", 0}, {"4", 0}, {"1", 9}}),
              (std::vector<std::uint32_t>{1, 2, 3, 5, 6, 4, 0, 0}));

    Numbering restart = numbering_of(kTwoLevels + num("1", "0"));
    // The level 0 item resets level 1, which therefore starts at 1 again.
    EXPECT_EQ(numbers(restart, {{"1", 1}, {"1", 0}, {"1", 1}}), (std::vector<std::uint32_t>{1, 1, 1}));
    Numbering first = numbering_of(kTwoLevels + num("1", "0"));
    // The very first paragraph at level 1 shows level 0's start value, which stays unset.
    EXPECT_EQ(first.next("1", 1)->first.number_expression, "1.^#.^t");
    EXPECT_EQ(first.next("1", 0)->second, 1u);

    Numbering keep = numbering_of("<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1.") +
                                  lvl(1, "decimal", "%2.", "<w:lvlRestart w:val=\"0\"/>") + "</w:abstractNum>" +
                                  num("1", "0"));
    // With lvlRestart 0, level 1 keeps counting across the level 0 item and reaches 2.
    EXPECT_EQ(numbers(keep, {{"1", 1}, {"1", 0}, {"1", 1}}), (std::vector<std::uint32_t>{1, 1, 2}));
}

TEST(DocxNumbering, LevelTextsAndFormats) {
    Numbering numbering = numbering_of(
        "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "upperRoman", "%1") +
        lvl(1, "decimal", "%1.%2^x", "<w:isLgl/><w:suff w:val=\"space\"/>") +
        lvl(2, "none", "(%1)", "<w:suff w:val=\"nothing\"/>") +
        lvl(3, "lowerLetter", std::string(70, 'a') + "%4") +
        lvl(4, "bullet", "o", "<w:lvlPicBulletId w:val=\"1\"/>") +
        "<w:lvl w:ilvl=\"5\"><w:pPr><w:ind w:firstLine=\"360\" w:hanging=\"720\" w:start=\"720\"/></w:pPr></w:lvl>"
        "<w:lvl w:ilvl=\"6\"><w:pPr><w:ind w:hanging=\"720\"/></w:pPr></w:lvl>" + lvl(7, "none", "%8") +
        lvl(8, "none", "") + "</w:abstractNum>" +
        num("1", "0"));
    (void)numbering.next("1", 0);
    (void)numbering.next("1", 0);
    const auto legal = numbering.next("1", 1);
    ASSERT_TRUE(legal);
    // isLgl turns the upper-roman II into 2, the level's own number becomes ^#, a literal ^ is
    // doubled, and the space suffix ends the expression.
    EXPECT_EQ(legal->first.number_expression, "2.^#^^x ");
    const auto blank = numbering.next("1", 2);
    EXPECT_EQ(blank->first.list_type, velmora_doc::attrs::ListType::Bullets);
    // Format none with literal text becomes a bullet whose text has the reference filled in, here
    // still in roman.
    EXPECT_EQ(blank->first.bullet_char, "(II)");
    EXPECT_EQ(blank->first.list_separator, "");
    const auto cut = numbering.next("1", 3);
    EXPECT_EQ(cut->first.number_style, velmora_doc::attrs::NumberStyle::LowerLetters);
    // The level text is cut to 64 characters, which drops the %4 after the 70 letters. The tab
    // suffix is added after the cut.
    EXPECT_EQ(cut->first.number_expression, std::string(64, 'a') + "^t");
    // A picture bullet comes out as a plain round bullet, not as its text "o".
    EXPECT_EQ(numbering.next("1", 4)->first.bullet_char, "\u2022");
    const auto indents = numbering.next("1", 5);
    // Indents are twentieths of a point: 360 gives 18. firstLine is used over hanging when both
    // are given; hanging alone is negative, so 720 gives -36.
    EXPECT_EQ(indents->first.first_line_indent, 18.0);
    EXPECT_EQ(indents->first.left_indent, 36.0);
    EXPECT_EQ(numbering.next("1", 6)->first.first_line_indent, -36.0);
    // A level of format none without literal text (headings' outline numbering) has no label.
    for (const std::uint32_t level : {7u, 8u}) {
        const auto unlabelled = numbering.next("1", level);
        ASSERT_TRUE(unlabelled);
        EXPECT_EQ(unlabelled->first.list_type, velmora_doc::attrs::ListType::None) << level;
        EXPECT_FALSE(unlabelled->first.bullet_char) << level;
    }
}

TEST(DocxNumbering, BulletCharacters) {
    struct Case {
        std::string_view text;
        std::optional<std::string> font;
        std::string_view bullet;
    };
    // Symbol characters map by font, and the font name may be in upper case. Text without a font
    // keeps its characters but loses line breaks, and empty text stays empty.
    const Case cases[] = {
        {"\xEF\x82\xB7", "Symbol", "\u2022"},      {"o", "Courier New", "\u25E6"},
        {"\xEF\x82\xA7", "Wingdings", "\u25AA"},   {"\xEF\x83\x98", "WINGDINGS 2", "\u27A2"},
        {"-", "Symbol", "\u2013"},                 {"\xEF\x80\xAD", std::nullopt, "\u2022"},
        {"\xE2\x80\x93", std::nullopt, "\u2013"},  {"a\r\nb", std::nullopt, "ab"},
        {"", "Symbol", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(bullet_char(c.text, c.font), c.bullet) << c.text;
}

// Out-of-range values go to the nearest bound, while absent or non-numeric text gives no value
// instead of 0.
TEST(DocxNumbering, NumbersAreClamped) {
    using O = std::optional<std::uint32_t>;
    EXPECT_EQ(parse_u32(std::nullopt), O());
    EXPECT_EQ(parse_u32(" 12 "), O(12));
    EXPECT_EQ(parse_u32("-3"), O(0));
    EXPECT_EQ(parse_u32("+99999999999"), O(4294967295u));
    EXPECT_EQ(parse_u32("x"), O());
}

}  // namespace
