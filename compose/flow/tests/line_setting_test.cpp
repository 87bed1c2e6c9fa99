/*
 * Checks where the baselines and glyphs of set lines land: leading, grid, justification, hyphens,
 * tabs and kashidas. Some tests compose a real document and read its lines back, which covers the
 * frame's options as well. Others build a paragraph from synthetic glyphs with synthetic() and
 * pass it straight to set_line_glyphs(), mostly through set_all(), so that positions can be worked
 * out by hand. The last test shapes Arabic text with a real face and holds the kashidas against
 * Unicode's joining data.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unicode/uchar.h>

#include "base/utf8.hpp"

#include "compose/flow/compose.hpp"
#include "compose/flow/line_setting.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::attrs::Align;
using velmora_doc::item::FirstBaseline;

const std::string kWords =
    "Sing in me, Muse, and through me tell the story of that man skilled in all ways of contending, the wanderer, "
    "harried for years on end, after he plundered the stronghold on the proud height of Troy.";

TEST(LineSetting, LeadingFirstBaselineAndTheBottomTolerance) {
    Document doc = blank_document();
    auto [frame, story] = add_frame(doc, {36, 36, 236, 536}, kWords);
    change_paras(doc, story, [](auto& f) { f.chars.leading = velmora_doc::attrs::Leading::points(24); });
    auto& options = frame_options(doc, frame);
    options.first_baseline = FirstBaseline::Fixed;
    options.first_baseline_min = 0;
    auto lines = all_lines(compose_checked(doc, story));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_DOUBLE_EQ(lines[0].baseline, 36.0);  // exactly at the column top
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_DOUBLE_EQ(lines[i].baseline - lines[i - 1].baseline, 24.0);

    frame_options(doc, frame).first_baseline = FirstBaseline::Leading;
    lines = all_lines(compose_checked(doc, story));
    EXPECT_DOUBLE_EQ(lines[0].baseline, 60.0);  // one leading below

    // A first baseline exactly 0.01 below the column bottom still fits; 0.011 does not.
    frame_options(doc, frame).first_baseline = FirstBaseline::Fixed;
    // The column ends at 536. 36 + 500.01 gives 536.01, which is still accepted; 36 + 500.011 is
    // past the tolerance, so no line is set and the story is overset from its first byte.
    frame_options(doc, frame).first_baseline_min = 500.01;
    auto composed = compose_checked(doc, story);
    ASSERT_FALSE(composed.frames[0].lines.empty());
    EXPECT_DOUBLE_EQ(composed.frames[0].lines[0].baseline, 536.01);
    frame_options(doc, frame).first_baseline_min = 500.011;
    composed = compose_checked(doc, story);
    EXPECT_TRUE(composed.frames[0].lines.empty());
    EXPECT_EQ(composed.overset_at, 0u);
}

TEST(LineSetting, GridSnapsWithItsTolerance) {
    // A baseline moves down to the next grid line, as 12.5 goes to 24, unless it is past a line by
    // a hair: 36.0000005 stays at 36 instead of going to 48.
    const struct {
        double baseline;
        double expected;
    } cases[] = {{30.000001, 36}, {36.0000005, 36}, {36, 36}, {0, 0}, {12.5, 24}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(snap_to_grid(c.baseline, {0, 12}), c.expected) << c.baseline;

    Document doc = blank_document();
    // The frame's top, 40, is no multiple of 18, so a grid counted from the frame would fail the
    // check below.
    auto [frame, story] = add_frame(doc, {36, 40, 236, 536}, kWords);
    frame_options(doc, frame).baseline_grid = std::pair{0.0, 18.0};
    change_paras(doc, story, [](auto& f) { f.para.grid_align = velmora_doc::attrs::GridAlign::AllLines; });
    // std::remainder measures to the nearest multiple, so a baseline slightly under a grid line
    // gives a small negative number and not nearly 18.
    for (const Line& line : all_lines(compose_checked(doc, story)))
        EXPECT_NEAR(std::remainder(line.baseline, 18.0), 0.0, 1e-9) << line.baseline;  // the grid counts from the page top
}

TEST(LineSetting, JustifiedLastLinesAndFullJustification) {
    Document doc = blank_document();
    auto [frame, story] = add_frame(doc, {36, 36, 236, 536}, kWords);
    change_paras(doc, story, [](auto& f) { f.para.align = Align::LeftJustified; });
    auto lines = all_lines(compose_checked(doc, story));
    ASSERT_GE(lines.size(), 3u);
    // The text is a single paragraph, so only the very last line is exempt from filling the width
    // up to 236.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_NEAR(lines[i].text_end_x, 236.0, 0.01) << i;
    EXPECT_LT(lines.back().text_end_x, 230.0);  // the last line set to the left

    change_paras(doc, story, [](auto& f) { f.para.align = Align::FullyJustified; });
    lines = all_lines(compose_checked(doc, story));
    EXPECT_NEAR(lines.back().text_end_x, 236.0, 0.01);
}

// A line of synthetic glyphs of a prepared paragraph.
PreparedPara synthetic(std::string_view text, velmora_doc::attrs::ParaProps props, testing::GlyphStyle style = {}) {
    PreparedPara para;
    para.props = std::move(props);
    para.items = testing::make_glyphs(text, style);
    // Holds one flag for each item, in step with `items`; all false means the paragraph offers no
    // hyphenation point.
    para.hyphenate_after.assign(para.items.size(), false);
    para.end = text.size();
    para.styles.resize(1);
    return para;
}

// Sets all the items as one line starting at x 0. With `last_line` false a justified paragraph
// fills `available`, where a last line could stay short. The input points to `para` only during
// the call, so a temporary may be passed.
LineGlyphs set_all(const PreparedPara& para, double available, bool last_line = false) {
    LineGlyphsInput in;
    in.para = &para;
    in.last = in.next = para.items.size();
    in.last_line = last_line;
    in.start_x = 0;
    in.available = available;
    in.line_x1 = available;
    return set_line_glyphs(in);
}

// A line broken at a hyphenation point ends in a hyphen standing for no
// text, and each item's shift raises or lowers its glyph; the paragraph's
// own items stay as they were for the next line set from them.
TEST(LineSetting, HyphenAndShiftsOfALine) {
    const PreparedPara para = synthetic("ab cd", {});
    const LineGlyphs plain = set_all(para, 100);
    const std::vector<double> no_shifts(5, 0.0);
    // One shift for each of the five items. A shift is subtracted from y, so 2.0 raises the "b"
    // and -1.5 lowers the "c".
    const std::vector<double> some_shifts{0.0, 2.0, 0.0, -1.5, 0.0};
    const struct {
        bool hyphenated;
        const std::vector<double>* shifts;
    } cases[] = {{true, &no_shifts}, {false, &some_shifts}, {true, &some_shifts}};
    for (const auto& c : cases) {
        const std::vector<double>& shifts = *c.shifts;
        LineGlyphsInput in;
        in.para = &para;
        in.last = in.next = para.items.size();
        in.available = in.line_x1 = 100;
        in.hyphenated = c.hyphenated;
        in.shifts = shifts;
        const LineGlyphs set = set_line_glyphs(in);
        ASSERT_EQ(set.glyphs.size(), plain.glyphs.size() + (c.hyphenated ? 1 : 0)) << c.hyphenated;
        for (std::size_t i = 0; i < plain.glyphs.size(); ++i)
            EXPECT_DOUBLE_EQ(set.glyphs[i].y, plain.glyphs[i].y - shifts[i]) << c.hyphenated << " " << i;
        if (c.hyphenated) {
            // The hyphen's cluster is the end of the text, byte 5, with length 0, so it claims
            // none of the paragraph's characters.
            EXPECT_EQ(set.glyphs.back().cluster, 5u);
            EXPECT_EQ(set.glyphs.back().cluster_len, 0u);
            EXPECT_GT(set.text_end_x, plain.text_end_x);
        }
        EXPECT_EQ(set_all(para, 100).glyphs, plain.glyphs) << c.hyphenated;
    }
}

TEST(LineSetting, OverfullLinesCompressAndRightTabsStopJustification) {
    velmora_doc::attrs::ParaProps props;
    props.align = Align::LeftJustified;
    // The negative minimum is what lets letters move closer together; the text has no spaces that
    // could shrink instead.
    props.letter_space_min = -0.5;
    // No word space: the line is compressed by letter spacing instead of overflowing.
    auto set = set_all(synthetic("abcdefghij", props), 57);
    EXPECT_NEAR(set.text_end_x, 57.0, 1e-9);

    // With spaces the line is justified; a right-aligned tab stop turns that off.
    props.letter_space_min = 0;
    set = set_all(synthetic("ab cd ef", props), 60);
    EXPECT_NEAR(set.text_end_x, 60.0, 1e-9);
    EXPECT_GT(set.word_space, 1.0);
    // The same kind of text now has 80 to fill but ends at the stop at 40, and its word space
    // stays at 1, so nothing was stretched.
    props.tabs = {velmora_doc::attrs::TabStop{.position = 40, .align = velmora_doc::attrs::TabAlign::Right}};
    set = set_all(synthetic("ab\tcd ef", props), 80);
    EXPECT_DOUBLE_EQ(set.word_space, 1.0);
    EXPECT_NEAR(set.text_end_x, 40.0, 1e-9);  // "cd ef" ends at the stop
    // The tab and the spaces are invisible; their clusters still count their bytes.
    EXPECT_FALSE(set.glyphs[2].visible);
    EXPECT_EQ(set.glyphs[2].cluster_len, 1u);
}

TEST(LineSetting, KashidasOpenGapsFilledWithTatweels) {
    // Beh, seen, meem with a tatweel in the face; the shaper allows one in front of seen and meem.
    const auto face = testing::fixture_face({{0x0628, 500}, {0x0633, 500}, {0x0645, 500}, {0x0640, 250}, {U' ', 250}});
    testing::GlyphStyle style;
    style.face = face;
    style.letter = 6;
    velmora_doc::attrs::ParaProps props;
    props.align = Align::LeftJustified;
    props.word_space_max = 1.0;  // the spaces take nothing
    PreparedPara para = synthetic("\u0628\u0633\u0645 \u0628\u0633\u0645", props, style);
    for (auto& g : para.items)
        if (g.ch == 0x0633 || g.ch == 0x0645) g.shaper_flags = shape::kSafeToInsertTatweel;
    // Each word is three letters of 6, and the space takes 3, which makes 39. With 5.5 opened in
    // each word, the first runs from 0 to 23.5, the space to 26.5 and the second word to 50.
    const auto set = set_all(para, 50);
    // One position per word, after the seen (preferred); 50 − 39 = 11 free, 5.5 each.
    std::vector<PlacedGlyph> tatweels;
    // The text itself has no tatweel, so a glyph with this number was put in by the line setting.
    for (const auto& g : set.glyphs)
        if (g.glyph == face->glyph_for(0x0640)) tatweels.push_back(g);
    ASSERT_EQ(tatweels.size(), 2u);
    for (const auto& t : tatweels) {
        EXPECT_EQ(t.cluster_len, 0u);
        // The gap comes from moving the letters after it, so the tatweel must not advance the line
        // a second time.
        EXPECT_EQ(t.advance, 0.0);
        // The glyph is stretched to the gap's 5.5 plus 0.2 at either side, so it overlaps both
        // letters. That is why it starts at 11.8, although the seen ends at 12.
        EXPECT_NEAR(t.x_scale * face->advance(face->glyph_for(0x0640)), 5.5 + 0.4, 1e-9);
    }
    // The first tatweel sits in the gap in front of the first meem.
    EXPECT_NEAR(tatweels[0].x, 12 - 0.2, 1e-9);
    EXPECT_NEAR(set.glyphs[2].x, 12 + 5.5, 1e-9);
    EXPECT_NEAR(set.text_end_x, 50.0, 1e-9);
}

TEST(LineSetting, HjLevels) {
    // The level is 0 within 0.8 to 1.33, with a small tolerance, and grows with the distance
    // outside: 1.4 is 0.07 over and gives 1, 1.5 is 0.17 over and gives 2, 1.7 is 0.37 over and
    // gives 3. Below the range, 0.75 gives 1 and 0.5 gives 3.
    const struct {
        double ratio;
        std::uint8_t level;
    } cases[] = {{1.0, 0}, {1.33 + 1e-7, 0}, {1.4, 1}, {1.5, 2}, {1.7, 3}, {0.75, 1}, {0.5, 3}};
    for (const auto& c : cases) EXPECT_EQ(hj_level(c.ratio, 0.8, 1.33), c.level) << c.ratio;
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

using namespace flow_testing;

// Joining types by character from Unicode's ArabicShaping.txt (the unicode-data package), with
// the marks and format characters it leaves out transparent as its header says; empty when the
// file is missing.
std::map<char32_t, char> unicode_joining_types() {
    std::map<char32_t, char> out;
    std::ifstream in("/usr/share/unicode/ArabicShaping.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Fields are split at semicolons: the first is the code point in hexadecimal, the third
        // the joining type. A line such as "0628; NAME; D; GROUP" maps 0x0628 to 'D'.
        const auto first = line.find(';');
        const auto second = line.find(';', first + 1);
        const auto third = line.find(';', second + 1);
        if (third == std::string::npos) continue;
        const std::string type = line.substr(second + 1, third - second - 1);
        const auto letter = type.find_first_not_of(' ');
        if (letter == std::string::npos) continue;
        out[static_cast<char32_t>(std::stoul(line.substr(0, first), nullptr, 16))] = type[letter];
    }
    return out;
}

TEST(LineSetting, KashidasJoinTheLettersOfRightToLeftWords) {
    const auto types = unicode_joining_types();
    auto& db = testing::shaping_db();
    if (types.empty() || !std::filesystem::exists(testing::kNaskhArabic)) GTEST_SKIP() << "no joining data or Arabic face";
    // Characters the file does not list get their type from the general category: marks and format
    // characters are transparent ('T'), the others, such as a space, do not join ('U').
    const auto joining = [&](char32_t c) {
        if (const auto it = types.find(c); it != types.end()) return it->second;
        const auto category = U_GET_GC_MASK(static_cast<UChar32>(c));
        return (category & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK)) != 0 ? 'T' : 'U';
    };
    const std::string text =
        "اللغة العربية هي أكثر اللغات السامية تحدثا وإحدى أكثر اللغات انتشارا في العالم يتحدثها أكثر من "
        "أربعمائة مليون نسمة ويتوزع متحدثوها في المنطقة المعروفة باسم الوطن العربي";
    Document doc = blank_document();
    auto [frame, story] = add_frame(doc, {72, 72, 272, 472}, text);
    doc.story_mut(story)->direction = velmora_doc::attrs::TextDirection::RightToLeft;
    change_paras(doc, story, [](auto& f) {
        f.para.align = Align::RightJustified;
        f.para.direction = velmora_doc::attrs::TextDirection::RightToLeft;
        f.chars.font_family = "Noto Naskh Arabic";
        f.chars.size = 14.0;
    });
    const ComposedStory composed = compose_with_db(doc, *doc.story(story), frame_specs(doc, story), {}, db);
    // One glyph can stand for several characters, such as a ligature or a letter with its marks,
    // so the cluster's bytes are decoded into a list.
    const auto chars_of = [&](const PlacedGlyph& g) {
        std::vector<char32_t> out;
        std::size_t at = g.cluster;
        while (at < g.cluster + g.cluster_len) out.push_back(base::utf8::decode(text, at));
        return out;
    };
    std::size_t tatweels = 0;
    for (const Line& line : all_lines(composed)) {
        // Glyphs without text or without advance are left out, so neither the tatweels nor marks
        // set over a letter can be taken for a gap's neighbour.
        std::vector<PlacedGlyph> letters;
        for (const PlacedGlyph& g : line.glyphs)
            if (g.cluster_len > 0 && g.advance > 0) letters.push_back(g);
        for (const PlacedGlyph& t : line.glyphs) {
            if (t.cluster_len != 0 || t.glyph != t.face->glyph_for(0x0640)) continue;
            ++tatweels;
            // Takes off the 0.2 by which the tatweel overlaps each neighbour, which gives the
            // edges of the gap itself.
            const double gap_start = t.x + 0.2;
            const double gap_end = t.x + t.x_scale * t.face->advance(t.glyph) - 0.2;
            // The letter right of the gap comes first in the text, the one left of it next.
            const auto right = std::find_if(letters.begin(), letters.end(),
                                            [&](const PlacedGlyph& g) { return std::abs(g.x - gap_end) < 0.05; });
            const auto left = std::find_if(letters.begin(), letters.end(), [&](const PlacedGlyph& g) {
                return std::abs(g.x + g.advance - gap_start) < 0.05;
            });
            ASSERT_TRUE(right != letters.end() && left != letters.end()) << "a tatweel at " << t.x << " between letters";
            // Clusters that meet without a byte between them rule out a space, so the gap cannot
            // lie between two words.
            EXPECT_EQ(right->cluster + right->cluster_len, left->cluster) << "the two letters follow in one word";
            // Transparent characters do not affect joining, so the last other character before the
            // gap and the first one after it decide. The earlier letter must join on both sides
            // ('D'); the later one only has to join back, so 'R' will do as well.
            auto before = chars_of(*right);
            while (!before.empty() && joining(before.back()) == 'T') before.pop_back();
            auto after = chars_of(*left);
            std::erase_if(after, [&](char32_t c) { return joining(c) == 'T'; });
            ASSERT_FALSE(before.empty() || after.empty());
            EXPECT_EQ(joining(before.back()), 'D') << "U+" << std::hex << std::uint32_t(before.back()) << " joins on";
            EXPECT_TRUE(joining(after.front()) == 'D' || joining(after.front()) == 'R')
                << "U+" << std::hex << std::uint32_t(after.front()) << " joins back";
        }
    }
    // Without this count the test would pass even if no kashida had been set, since the checks
    // above run once for each tatweel found.
    EXPECT_GT(tatweels, 4u);
}

}  // namespace
}  // namespace velmora_compose
