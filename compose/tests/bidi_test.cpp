/*
 * Checks the bidi code from shaped glyphs to the bracket forms shown, partly against the fribidi
 * command as an independent reference. On the usual path a sample is shaped, paragraph_text turns
 * its glyphs into the text the algorithm sees and records in them where their bytes lie, levels
 * gives one embedding level per byte of that text, and resolve_mirroring picks glyphs from those
 * levels. Calls keep this order because bidi_start and bidi_end read what paragraph_text recorded.
 * Tests that need fribidi are skipped where the tool is missing or fails.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "compose/bidi.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using velmora_doc::arabic::CharacterDirection;
using velmora_doc::attrs::CharAttrs;
using velmora_doc::attrs::TextDirection;

// Levels of each line of text by the fribidi command, one list per line; nothing without the tool.
std::optional<std::vector<std::vector<int>>> fribidi_levels(const std::vector<std::string>& lines, bool rtl) {
    // A missing tool gives nothing rather than an empty list, so that callers can skip instead of
    // fail.
    if (!velmora_fonts::testing::has_tool("fribidi")) return std::nullopt;
    velmora_fonts::testing::TempDir dir;
    const auto path = dir / "lines.txt";
    {
        // The inner block closes the stream, so that the lines are on disk before the tool reads
        // the file.
        std::ofstream out(path, std::ios::binary);
        for (const std::string& line : lines) out << line << '\n';
    }
    // Without the visual string a row of output holds only numbers, and without line breaking a
    // long line stays one row, so rows match input lines one to one.
    const auto output = velmora_fonts::testing::run_tool(std::string("fribidi --levels --novisual --nobreak ") +
                                                         (rtl ? "--rtl '" : "--ltr '") + path.string() + "'");
    if (!output) return std::nullopt;
    std::vector<std::vector<int>> result;
    std::istringstream in(*output);
    std::string row;
    while (std::getline(in, row)) {
        std::vector<int> levels;
        std::istringstream numbers(row);
        int level = 0;
        while (numbers >> level) levels.push_back(level);
        result.push_back(std::move(levels));
    }
    return result;
}

// The level of the character at a byte offset, from per-character levels.
int level_at(std::string_view text, std::size_t offset, const std::vector<int>& levels) {
    // The tool counts characters while glyphs carry byte offsets: offset 3, after a two-byte
    // letter and a space, is index 2. Past the end the result is -1, which equals no level and so
    // fails the comparison.
    const std::size_t index = base::utf8::count_chars(text.substr(0, offset));
    return index < levels.size() ? levels[index] : -1;
}

// Override offsets are in bytes and must ascend without overlap, because the runs built from them
// only move forward. A four-letter Hebrew word takes bytes 0 to 8.
struct BidiSample {
    std::string text;
    TextDirection direction = TextDirection::LeftToRight;
    // Character-direction overrides: (start, end, direction) over the text.
    std::vector<std::tuple<std::size_t, std::size_t, CharacterDirection>> overrides;
    // Changes only what is expected, not how the sample is shaped: the paragraph text must then
    // differ from the story's while the levels stay equal.
    bool substituted_digits = false;  // digits after Arabic letters are set as Arabic-Indic digits
};

// Two lines go to fribidi for a sample, its story text and its paragraph text. Our levels must
// equal those of the second; the first only tells whether the levels moved away from the plain
// story.
TEST(BidiLevels, AgreeWithFribidi) {
    const TextDirection L = TextDirection::LeftToRight;
    const TextDirection R = TextDirection::RightToLeft;
    const std::string he = "\u05e9\u05dc\u05d5\u05dd";          // a Hebrew word
    const std::string ar = "\u0645\u0631\u062d\u0628\u0627";    // an Arabic word
    const std::vector<BidiSample> samples = {
        {"plain English text", L},
        {"plain English text", R},
        {he + " " + he, L},
        {he + " " + he, R},
        {"abc " + he + " def", L},
        {"abc " + he + " def", R},
        {he + " abc " + he, L},
        {ar + " 123 " + ar, R, {}, true},
        {ar + " 12.5% " + ar, L, {}, true},
        {"price: " + he + " 1,234.50 $", L},
        {he + " (abc) " + he, R},
        {"abc (" + he + ") def", L},
        {he + " [1] " + he, L},
        {"a " + he + " (b) " + he + " c", L},
        {"trailing spaces " + he + "   ", L},
        {he + " trailing spaces   ", R},
        {"tab\t" + he + "\tend", L},
        {he + "\t123\tabc", R},
        {"x\u202b" + he + " abc\u202c y", L},
        {"x\u202eabc\u202c y", L},
        {he + " \u2066abc " + he + "\u2069 end", R},
        {"abc \u2067" + he + " 12\u2069 def", L},
        {"e\u0301t\u0301 " + he + "\u05b8 x", L},
        {ar + "\u064e " + ar, R},
        {"1 + 2 = 3 " + he, R},
        {"#" + he + "@" + ar + "!", L},
        {"mixed " + he + " 12 " + ar + " 34 end", L, {}, true},
        // Character-direction overrides wrap their text in explicit overrides.
        {"abc def ghi", L, {{4, 7, CharacterDirection::RightToLeft}}},
        {he + " " + he, R, {{0, 8, CharacterDirection::LeftToRight}}},
        {"ab cd ef", L, {{0, 2, CharacterDirection::RightToLeft}, {2, 5, CharacterDirection::LeftToRight}}},
    };
    ASSERT_EQ(samples.size(), 30u);
    std::vector<std::string> ltr_lines;
    std::vector<std::string> rtl_lines;
    struct Built {
        std::vector<shape::Glyph> glyphs;
        std::string para_text;
        std::vector<std::uint8_t> levels;
    };
    // Keeps the results of the first pass, since fribidi runs once per direction over all lines
    // and the comparison has to wait for both runs.
    std::vector<Built> built;
    for (const BidiSample& s : samples) {
        testing::ParaCase p(s.text);
        if (!s.overrides.empty()) {
            // Runs are pairs of length and attributes that cover the whole text, so gaps around
            // the overrides become plain runs: (4, 7) over the 11 bytes of "abc def ghi" gives
            // lengths 4, 3 and 4.
            std::vector<std::pair<std::size_t, CharAttrs>> runs;
            std::size_t at = 0;
            for (const auto& [from, to, direction] : s.overrides) {
                if (from > at) runs.push_back({from - at, {}});
                CharAttrs attrs;
                attrs.character_direction = direction;
                runs.push_back({to - from, attrs});
                at = to;
            }
            if (at < s.text.size()) runs.push_back({s.text.size() - at, {}});
            p.set_runs(runs);
        }
        Built b;
        b.glyphs = p.shape();
        // The text comes before the levels, which are counted over its bytes and not over the
        // story's: an override adds control characters that shift everything after them.
        b.para_text = bidi::paragraph_text(b.glyphs, s.text);
        b.levels = bidi::levels(b.para_text, s.direction);
        (s.direction == R ? rtl_lines : ltr_lines).push_back(s.text);
        (s.direction == R ? rtl_lines : ltr_lines).push_back(b.para_text);
        built.push_back(std::move(b));
    }
    const auto ltr = fribidi_levels(ltr_lines, false);
    const auto rtl = fribidi_levels(rtl_lines, true);
    if (!ltr || !rtl) GTEST_SKIP() << "no fribidi";
    std::size_t compared = 0;
    std::size_t ltr_row = 0;
    std::size_t rtl_row = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const BidiSample& s = samples[i];
        const Built& b = built[i];
        const auto& rows = s.direction == R ? *rtl : *ltr;
        // A reference, so that the step of two below moves on the row count of this sample's own
        // direction. Rows were written in sample order, story text first.
        std::size_t& row = s.direction == R ? rtl_row : ltr_row;
        const std::vector<int>& of_story = rows.at(row);
        const std::vector<int>& of_para_text = rows.at(row + 1);
        row += 2;
        bool differs_from_story = false;
        for (const shape::Glyph& g : b.glyphs) {
            // Glyphs without story text have no offset to look up in the story's levels.
            if (!g.stands_for_text()) continue;
            const int ours = b.levels.at(bidi::bidi_start(g));
            ++compared;
            EXPECT_EQ(ours, level_at(b.para_text, bidi::bidi_start(g), of_para_text))
                << "sample " << i << " at byte " << g.start;
            // One differing glyph is enough to mark the sample, and it is looked up by story
            // offset here, not by its place in the paragraph text.
            differs_from_story = differs_from_story || ours != level_at(s.text, g.start, of_story);
        }
        // The paragraph text differs from the story's on purpose in two ways: character-direction
        // overrides become explicit overrides (which change levels), and substituted digits stand
        // as the digits shown (Arabic-Indic digits after Arabic letters, at the same levels).
        EXPECT_EQ(b.para_text == s.text, s.overrides.empty() && !s.substituted_digits) << "sample " << i;
        // Both directions are checked: an override that changes no level fails just as a changed
        // level without an override does.
        EXPECT_EQ(differs_from_story, !s.overrides.empty()) << "sample " << i;
    }
    // Guards against passing on nothing, as would happen if shaping gave no glyphs that stand for
    // text.
    EXPECT_GT(compared, 400u);
}

// ASCII text in a left-to-right paragraph is all level 0; the same text with a
// left-to-right letter outside ASCII after it goes through the full algorithm
// and must agree on every ASCII byte.
TEST(BidiLevels, AsciiInLeftToRightParagraphs) {
    // Holds all 128 ASCII characters, built by loop because the first is a zero byte, which would
    // end a string literal converted to a string.
    std::string every;
    for (int c = 0; c < 0x80; ++c) every.push_back(static_cast<char>(c));
    const std::vector<std::string> samples = {
        every, "1 + 2 = 3", "12.5% of $3,000", "(a) [b] {c}", "tab\tend\n", "  spaces  ", "-1", "x\x01y\x7f",
    };
    for (const std::string& text : samples) {
        const auto fast = bidi::levels(text, TextDirection::LeftToRight);
        EXPECT_EQ(fast, std::vector<std::uint8_t>(text.size(), 0)) << text;
        // The added letter is left-to-right, so it cannot raise a level before it. Digits stay at
        // 0 too, as they follow no right-to-left character.
        const auto full = bidi::levels(text + "\u00e9", TextDirection::LeftToRight);
        // Levels count bytes, and the added letter takes two in UTF-8.
        ASSERT_EQ(full.size(), text.size() + 2);
        EXPECT_EQ(std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(text.size())), fast)
            << text;
        // A right-to-left paragraph still runs the algorithm.
        EXPECT_NE(bidi::levels(text, TextDirection::RightToLeft), fast) << text;
    }
}

CharAttrs direction_attrs(CharacterDirection direction) {
    CharAttrs a;
    a.character_direction = direction;
    return a;
}

// Ranges are byte positions in the paragraph text. A direction control takes three bytes in UTF-8,
// so in the third case "c" moves from byte 2 to 5, and "e", behind both controls, from 4 to 10.
TEST(BidiText, ClustersOverridesAndSourceCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::size_t, CharAttrs>> runs;
        std::string expected;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;  // per glyph
    };
    const Case cases[] = {
        {"a ligature gives its text once", "fi", {}, "fi", {{0, 2}}},
        {"a cluster of two glyphs shares one range", "x\u0301", {}, "x\u0301", {{0, 3}, {0, 3}}},
        {"a right-to-left run inside left-to-right text",
         "abcdef",
         {{2, {}}, {2, direction_attrs(CharacterDirection::RightToLeft)}, {2, {}}},
         "ab\u202ecd\u202cef",
         {{0, 1}, {1, 2}, {5, 6}, {6, 7}, {10, 11}, {11, 12}}},
        {"adjacent overrides close the first before opening the second",
         "abcd",
         {{2, direction_attrs(CharacterDirection::RightToLeft)}, {2, direction_attrs(CharacterDirection::LeftToRight)}},
         "\u202eab\u202c\u202dcd\u202c",
         {{3, 4}, {4, 5}, {11, 12}, {12, 13}}},
    };
    for (const Case& c : cases) {
        testing::ParaCase p(c.text);
        // A case without runs keeps the single run the paragraph starts with.
        if (!c.runs.empty()) p.set_runs(c.runs);
        auto glyphs = p.shape();
        EXPECT_EQ(bidi::paragraph_text(glyphs, c.text), c.expected) << c.name;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        // Readable only now, after paragraph_text has stored the ranges in these same glyphs.
        for (const shape::Glyph& g : glyphs) ranges.emplace_back(bidi::bidi_start(g), bidi::bidi_end(g));
        EXPECT_EQ(ranges, c.ranges) << c.name;
    }
    // A glyph standing for another character than its own contributes only that one: a substituted digit.
    std::vector<shape::Glyph> digit = testing::make_glyphs("1");
    // The story has one byte here, but the Arabic-Indic digit shown takes two, so the range ends
    // at 2.
    digit[0].text_ch = U'\u0661';
    EXPECT_EQ(bidi::paragraph_text(digit, "1"), "\u0661");
    EXPECT_EQ(bidi::bidi_end(digit[0]), 2u);
    // Glyphs standing for no text (list labels) contribute their character.
    std::vector<shape::Glyph> label = testing::make_glyphs("1");
    // With a length of zero the glyph takes nothing from the story, so the "x" passed below does
    // not appear in the result.
    label[0].len = 0;
    label[0].text_ch = U'\u2022';
    EXPECT_EQ(bidi::paragraph_text(label, "x"), "\u2022");
}

// Mirroring depends on the levels handed in, not on the direction a glyph was shaped in. An odd
// level shows the mirrored form, an even one the plain form, and repeated calls on the same glyphs
// must switch between the two without leaving a trace.
TEST(BidiText, MirroredGlyphsFollowTheResolvedDirection) {
    const auto face = testing::shaping_fonts().face("Source Serif 4", "Regular");
    const std::uint32_t open = face->glyph_for(U'(');
    const std::uint32_t close = face->glyph_for(U')');
    // "(" in right-to-left Hebrew text shows ")".
    const std::string text = "\u05d0 (\u05d1)";
    testing::ParaCase hebrew(text);
    auto glyphs = hebrew.shape();
    const std::string para_text = bidi::paragraph_text(glyphs, text);
    // The levels must be those of the glyphs' own paragraph text, as each glyph finds its level
    // through its recorded range.
    bidi::resolve_mirroring(glyphs, bidi::levels(para_text, TextDirection::RightToLeft));
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_EQ(glyphs[2].glyph, close);
    EXPECT_TRUE(glyphs[2].mirrored);
    EXPECT_EQ(glyphs[4].glyph, open);

    // Left-to-right shaped parentheses under a right-to-left override, and back.
    testing::ParaCase latin("(a)");
    latin.set_runs({{3, direction_attrs(CharacterDirection::RightToLeft)}});
    auto turned = latin.shape();
    // A copy from before any mirroring, to compare advances with after the glyphs are changed in
    // place.
    const std::vector<shape::Glyph> shaped = turned;
    const std::string wrapped = bidi::paragraph_text(turned, "(a)");
    bidi::resolve_mirroring(turned, bidi::levels(wrapped, TextDirection::LeftToRight));
    EXPECT_EQ(turned[0].glyph, close);
    EXPECT_EQ(turned[2].glyph, open);
    EXPECT_TRUE(turned[0].mirrored);
    // The advance moves by the scaled difference between the two bracket widths and is not
    // replaced by the new glyph's width, so whatever else shaping put into it is kept.
    EXPECT_DOUBLE_EQ(turned[0].advance, shaped[0].advance + (face->advance(close) - face->advance(open)) * shaped[0].x_scale);
    EXPECT_EQ(turned[1].glyph, shaped[1].glyph);  // no mirror of its own
    // Level 0 throughout undoes the mirroring, and the advance has to return to its shaped value
    // as well.
    bidi::resolve_mirroring(turned, std::vector<std::uint8_t>(wrapped.size(), 0));
    EXPECT_EQ(turned[0].glyph, open);
    EXPECT_FALSE(turned[0].mirrored);
    EXPECT_DOUBLE_EQ(turned[0].advance, shaped[0].advance);
    // Past the end of the levels a glyph is set back too.
    bidi::resolve_mirroring(turned, std::vector<std::uint8_t>(wrapped.size(), 1));
    bidi::resolve_mirroring(turned, {});
    EXPECT_EQ(turned[0].glyph, open);

    // A face without the mirrored character leaves the glyph as it is.
    std::vector<shape::Glyph> lone = testing::make_glyphs("(", {.face = testing::fixture_face({{U'(', 300}})});
    lone[0].glyph = 1;
    bidi::resolve_mirroring(lone, std::vector<std::uint8_t>{1});
    EXPECT_EQ(lone[0].glyph, 1u);
    EXPECT_FALSE(lone[0].mirrored);
}

// The character fribidi shows for each character of each line (the mirrored form
// where it mirrors one), by its visual string and logical-to-visual map.
std::optional<std::vector<std::vector<char32_t>>> fribidi_shown(const std::vector<std::string>& lines, bool rtl) {
    // Gives nothing under the same conditions as fribidi_levels.
    if (!velmora_fonts::testing::has_tool("fribidi")) return std::nullopt;
    velmora_fonts::testing::TempDir dir;
    const auto path = dir / "lines.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (const std::string& line : lines) out << line << '\n';
    }
    // The tool prints two rows per line, the visual string and then the map. Padding is off
    // because leading spaces would shift the visual string against the positions in the map.
    const auto output = velmora_fonts::testing::run_tool(std::string("fribidi --nopad --nobreak --ltov ") +
                                                         (rtl ? "--rtl '" : "--ltr '") + path.string() + "'");
    if (!output) return std::nullopt;
    std::vector<std::vector<char32_t>> result;
    std::istringstream in(*output);
    std::string visual;
    std::string map;
    // Both rows must be read for a line to count; a visual string without its map ends the loop.
    while (std::getline(in, visual) && std::getline(in, map)) {
        std::vector<char32_t> chars;
        // Decoded to characters because the map counts characters, not bytes.
        for (std::size_t at = 0; at < visual.size();) chars.push_back(base::utf8::decode(visual, at));
        std::vector<char32_t> shown;
        // Entry i of the map is the visual position of character i. Two Hebrew letters give the
        // map 1 0, so the first letter takes the second character of the visual string. A position
        // outside the string gives 0.
        std::istringstream numbers(map);
        std::size_t index = 0;
        while (numbers >> index) shown.push_back(index < chars.size() ? chars[index] : 0);
        result.push_back(std::move(shown));
    }
    return result;
}

// Brackets, whatever direction the shaper took for their segment, show the form
// the paragraph's resolved levels give them.
TEST(BidiText, BracketsShowAsFribidiShowsThem) {
    const TextDirection L = TextDirection::LeftToRight;
    const TextDirection R = TextDirection::RightToLeft;
    const std::string he = "\u05e9\u05dc\u05d5\u05dd";
    const std::string ar = "\u0645\u0631\u062d\u0628\u0627";
    struct Sample {
        std::string text;
        TextDirection direction;
    };
    const std::vector<Sample> samples = {
        {he + " (hello) world", L},
        {he + " (hello) world", R},
        {"hello (" + he + ") world", L},
        {"hello (" + he + ") world", R},
        {he + " [a] {b} <c>", L},
        {he + " [a] {b} <c>", R},
        {"(" + he + ")", L},
        {"(" + he + ")", R},
        {"(abc)", R},
        {"a (b " + he + ") c", L},
        {he + " (" + he + " abc) " + he, L},
        {he + " (" + he + " abc) " + he, R},
        {ar + " (x) y", L},
        {ar + " (x) y", R},
        {"x (" + ar + " [1]) y", L},
    };
    std::vector<std::string> ltr_lines;
    std::vector<std::string> rtl_lines;
    // One row per sample here, in sample order within its direction, which is what the two row
    // counters below rely on.
    for (const Sample& s : samples) (s.direction == R ? rtl_lines : ltr_lines).push_back(s.text);
    const auto ltr = fribidi_shown(ltr_lines, false);
    const auto rtl = fribidi_shown(rtl_lines, true);
    if (!ltr || !rtl) GTEST_SKIP() << "no fribidi";
    std::size_t ltr_row = 0;
    std::size_t rtl_row = 0;
    std::size_t compared = 0;
    for (const char* family : {"Source Serif 4", "DejaVu Sans"}) {
        // Both families are compared with the same fribidi output, so the counters start again.
        ltr_row = rtl_row = 0;
        for (const Sample& s : samples) {
            const std::vector<char32_t>& shown = s.direction == R ? rtl->at(rtl_row++) : ltr->at(ltr_row++);
            testing::ParaCase p(s.text);
            p.props.font_family = family;
            auto glyphs = p.shape();
            const std::string para_text = bidi::paragraph_text(glyphs, s.text);
            bidi::resolve_mirroring(glyphs, bidi::levels(para_text, s.direction));
            for (const shape::Glyph& g : glyphs) {
                // Without a face there is no glyph to look up for the expected character.
                if (!g.stands_for_text() || !g.face) continue;
                // No sample has overrides, so a character's index in the story is also its index
                // in fribidi's row.
                const std::size_t index = base::utf8::count_chars(std::string_view(s.text).substr(0, g.start));
                ASSERT_LT(index, shown.size()) << s.text;
                // ICU returns the character itself where it has no mirrored form; letters, digits
                // and spaces are left out this way and only brackets are counted.
                if (u_charMirror(static_cast<UChar32>(g.text_ch)) == static_cast<UChar32>(g.text_ch)) continue;
                ++compared;
                // Compares the glyph itself and not the mirrored mark, because the shaper may
                // already have chosen the right form.
                EXPECT_EQ(g.glyph, g.face->glyph_for(shown[index]))
                    << family << ": \"" << s.text << "\" " << (s.direction == R ? "rtl" : "ltr") << " at byte " << g.start;
            }
        }
    }
    // Counts brackets over both families, so that a run in which none was reached cannot pass.
    EXPECT_GT(compared, 40u);
}

}  // namespace
}  // namespace velmora_compose
