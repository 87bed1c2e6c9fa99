/*
 * Tests the spacing steps of composition on glyphs from make_glyphs, with round widths that make
 * the sums easy to follow. apply_desired_spacing changes glyphs in place: their widths, hanging
 * amounts and break marks. distribute shares a line's surplus or shortage among word spaces,
 * letter spaces and glyph scales, and writes to two arrays parallel to the glyphs. tab_advance
 * works out how far a tab reaches from the stops, the text after it, the indent and the position.
 * Where a test sets nothing else, letters are 6 wide and the space width is 3.
 */
#include <gtest/gtest.h>

#include "compose/spacing.hpp"
#include "compose/tests/helpers.hpp"
#include "doc/attrs/para_props.hpp"

namespace velmora_compose {
namespace {

using testing::make_glyphs;
using velmora_doc::attrs::ParaProps;
using velmora_doc::attrs::TabAlign;
using velmora_doc::attrs::TabStop;

// Entry i tells whether a line may end after glyph i, where 0 means that it may not.
std::vector<std::uint8_t> marks_of(const std::vector<shape::Glyph>& glyphs) {
    std::vector<std::uint8_t> marks;
    for (const shape::Glyph& glyph : glyphs) {
        marks.push_back(glyph.may_break);
    }
    return marks;
}

TEST(DesiredSpacing, DefaultsLeaveGlyphsAsShaped) {
    auto glyphs = make_glyphs("ab c\u00a0d\u2002e");
    for (shape::Glyph& glyph : glyphs) {
        glyph.dx = 0.5;
        glyph.x_scale = 0.02;
    }
    const auto before = glyphs;
    apply_desired_spacing(glyphs, ParaProps{});
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_EQ(glyphs[i].advance, before[i].advance);
        EXPECT_EQ(glyphs[i].dx, before[i].dx);
        EXPECT_EQ(glyphs[i].x_scale, before[i].x_scale);
        EXPECT_EQ(glyphs[i].may_break, before[i].may_break);
    }
}

TEST(DesiredSpacing, WordLetterAndGlyphSettings) {
    ParaProps props;
    props.word_space_desired = 0.8;
    auto glyphs = make_glyphs("a b\u00a0c\u2002d");  // space width 3
    apply_desired_spacing(glyphs, props);
    // A desired word space of 0.8 takes away 0.2 of the space width 3, or 0.6. The change is
    // worked out from the space width and not from the glyph's own advance, so the no-break space,
    // 6 wide, also loses 0.6.
    EXPECT_DOUBLE_EQ(glyphs[1].advance, 3.0 - 0.6);
    EXPECT_DOUBLE_EQ(glyphs[3].advance, 6.0 - 0.6);  // no-break space: a word space too
    EXPECT_EQ(glyphs[5].advance, 6.0);               // en space keeps its width
    EXPECT_EQ(glyphs[0].advance, 6.0);

    // Back to 1.0, so that the space at index 3 shows that neither letter spacing nor glyph
    // scaling reaches it.
    props.word_space_desired = 1.0;
    props.letter_space_desired = 0.1;
    props.glyph_scale_desired = 0.5;
    auto letters = make_glyphs("abc d");
    letters[1].dx = 2.0;
    letters[1].x_scale = 0.02;
    letters[2].fixed_width = true;  // jidori: untouched
    apply_desired_spacing(letters, props);
    // The glyph is scaled first and the letter space added unscaled: 6 * 0.5 + 0.1 * 3 = 3.3.
    // Scaling the sum would give 3.15.
    EXPECT_DOUBLE_EQ(letters[0].advance, 0.3 + 3.0);
    EXPECT_DOUBLE_EQ(letters[1].advance, 0.3 + 3.0);
    EXPECT_DOUBLE_EQ(letters[1].dx, 1.0);
    EXPECT_DOUBLE_EQ(letters[1].x_scale, 0.01);
    EXPECT_EQ(letters[2].advance, 6.0);
    EXPECT_EQ(letters[3].advance, 3.0);
    EXPECT_DOUBLE_EQ(letters[4].advance, 0.3 + 3.0);  // the paragraph's last letter too
}

TEST(DesiredSpacing, IdeographicSpaceAndHanging) {
    ParaProps props;
    props.treat_ideographic_space_as_space = true;
    // After the name come, as these tests use them, the characters that may not begin a line,
    // those that may not end one, those not to be separated, and those that may hang.
    props.kinsoku = velmora_doc::cjk::Kinsoku{"test", "", "", "", "\u3001\u3002"};
    props.kinsoku_hang = velmora_doc::cjk::KinsokuHang::Regular;
    auto glyphs = make_glyphs("\u6f22\u3000\u5b57\u3002");
    // Widened before the call, because an ideographic space treated as a space takes its own
    // advance as its space width.
    glyphs[1].advance = 12.0;
    apply_desired_spacing(glyphs, props);
    EXPECT_TRUE(glyphs[1].ideographic_space);
    EXPECT_EQ(glyphs[1].space_width, 12.0);
    // The full stop may hang by its whole advance. The ideograph is not in the hanging list and
    // gets 0.
    EXPECT_EQ(glyphs[3].hang, 6.0);
    EXPECT_EQ(glyphs[0].hang, 0.0);
    props.kinsoku_hang = velmora_doc::cjk::KinsokuHang::None;
    auto unhung = make_glyphs("\u5b57\u3002");
    apply_desired_spacing(unhung, props);
    EXPECT_EQ(unhung[1].hang, 0.0);
}

TEST(DesiredSpacing, BreakMarks) {
    struct Case {
        std::string_view text;
        bool kinsoku;
        bool bunri_kinshi;
        bool rensuuji;
        std::vector<std::uint8_t> marks;
    };
    // A rule about the next character clears the mark of the glyph before it: in the first case
    // index 0 is cleared to keep the full stop off the line start. A pair of leaders loses the
    // break between them but keeps the one after, and "2019" loses its three inner breaks.
    const std::vector<Case> cases = {
        {"\u6f22\u3002\u5b57", true, false, false, {0, 2, 2}},      // not before the full stop
        {"\u6f22\uff08\u5b57", true, false, false, {2, 0, 2}},      // not after the parenthesis
        {"\u2026\u2026\u6f22", true, false, false, {0, 2, 2}},      // inseparable leaders
        {"\u2014\u2014a", false, true, false, {0, 2, 2}},           // bunri-kinshi
        {"\u2014\u2014a", false, false, false, {2, 2, 2}},
        {"2019", false, false, true, {0, 0, 0, 2}},                 // rensuuji
        {"2019", false, false, false, {2, 2, 2, 2}},
        {"\u00bd\u0663", false, false, true, {0, 2}},               // numbers beyond ASCII
    };
    for (const Case& c : cases) {
        ParaProps props;
        if (c.kinsoku) {
            props.kinsoku = velmora_doc::cjk::Kinsoku{"test", "\u3002", "\uff08", "\u2026", ""};
        }
        props.bunri_kinshi = c.bunri_kinshi;
        props.rensuuji = c.rensuuji;
        auto glyphs = make_glyphs(c.text);
        apply_desired_spacing(glyphs, props);
        EXPECT_EQ(marks_of(glyphs), c.marks) << c.text;
    }
    // A cleared mark is never set again.
    ParaProps props;
    // With empty lists this rule set clears nothing itself, so the 0 below can come only from the
    // glyph as passed in.
    props.kinsoku = velmora_doc::cjk::Kinsoku{"test", "", "", "", ""};
    auto glyphs = make_glyphs("\u6f22\u5b57");
    glyphs[0].may_break = 0;
    apply_desired_spacing(glyphs, props);
    EXPECT_EQ(glyphs[0].may_break, 0);
}

TEST(Distribute, WordSpacesFirstThenLettersThenScales) {
    ParaProps props;
    props.word_space_max = 1.5;  // space width 4: 2 pt per space
    const auto glyphs = make_glyphs("ab cd e", {.space_width = 4.0});
    const std::vector<std::size_t> spaces = {2, 5};
    {
        std::vector<double> extra(glyphs.size(), 0.0);
        std::vector<double> scales(glyphs.size(), 1.0);
        // Each space may grow by (1.5 - 1) * 4 = 2, which uses 4 of the 6 points. The remaining 2
        // go beyond that maximum, 1 to each space, which makes 3.
        distribute(glyphs, spaces, props, 6.0, extra, scales);
        // No letter or scale room: the rest goes to the spaces in equal parts.
        EXPECT_EQ(extra, std::vector<double>({0, 0, 3, 0, 0, 3, 0}));
        EXPECT_EQ(scales, std::vector<double>(glyphs.size(), 1.0));
    }
    props.letter_space_max = 0.05;
    props.glyph_scale_max = 1.1;
    {
        std::vector<double> extra(glyphs.size(), 0.0);
        std::vector<double> scales(glyphs.size(), 1.0);
        distribute(glyphs, spaces, props, 6.0, extra, scales);
        // The spaces take 4 points and four letters take 0.05 * 4 = 0.2 each, 0.8 together. That
        // leaves 1.2 for the glyph scales.
        const double expected_extra[] = {0.2, 0.2, 2, 0.2, 0.2, 2, 0};  // never after the last letter
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_NEAR(extra[i], expected_extra[i], 1e-12) << i;
            const bool letter = glyphs[i].ch != U' ';
            // Scaling five letters of width 6 up by a tenth would give 3.0 points. Only 1.2 is
            // needed, so 0.4 of the room is used: 0.24 per letter, a scale of 1.04.
            EXPECT_NEAR(scales[i], letter ? (0.6 * 1.2 / 3.0 + 6.0) / 6.0 : 1.0, 1e-12) << i;
        }
    }
}

TEST(Distribute, ShrinksOnlyAsFarAsAllowed) {
    ParaProps props;
    props.letter_space_min = -0.05;
    props.glyph_scale_min = 0.9;
    const auto glyphs = make_glyphs("ab cd e", {.space_width = 4.0});
    const std::vector<std::size_t> spaces = {2, 5};
    std::vector<double> extra(glyphs.size(), 0.0);
    std::vector<double> scales(glyphs.size(), 1.0);
    // Shrinking stops at the minima: 0.8 from each of two spaces, 0.2 from each of four letters
    // and 0.6 from each of five scaled glyphs make 5.4. The other 4.6 is left over, whereas a
    // surplus is pushed into the spaces.
    distribute(glyphs, spaces, props, -10.0, extra, scales);
    const double expected_extra[] = {-0.2, -0.2, -0.8, -0.2, -0.2, -0.8, 0};
    double removed = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_NEAR(extra[i], expected_extra[i], 1e-12) << i;
        // A scale changes the width by advance * (scale - 1), which must be added to the extra
        // space to get the whole change.
        removed -= extra[i] + glyphs[i].advance * (scales[i] - 1.0);
    }
    EXPECT_NEAR(scales[0], 0.9, 1e-12);
    EXPECT_NEAR(removed, 1.6 + 0.8 + 3.0, 1e-9);  // less than the 10 asked for
}

TEST(TabAdvance, Stops) {
    const std::vector<TabStop> left_stops = {{30, TabAlign::Left, "", ""}, {100, TabAlign::Left, "", ""}};
    // The stop at 30 is already passed, so the tab reaches from 40 to 100, and the index of that
    // stop comes back with it.
    EXPECT_EQ(tab_advance(left_stops, {}, 0, 40).advance, 60.0);
    EXPECT_EQ(tab_advance(left_stops, {}, 0, 40).stop, 1u);
    EXPECT_EQ(tab_advance({}, {}, 0, 40).advance, 32.0);  // the next multiple of 36
    EXPECT_EQ(tab_advance({}, {}, 0, 40).stop, std::nullopt);
    // A position exactly on a default stop moves on to the next one, 108, so the tab still has a
    // width.
    EXPECT_EQ(tab_advance({}, {}, 0, 72).advance, 36.0);
    const std::vector<TabStop> far = {{100, TabAlign::Left, "", ""}};
    EXPECT_EQ(tab_advance(far, {}, 50, 40).advance, 10.0);  // the indent comes first
    EXPECT_EQ(tab_advance(far, {}, 50, 40).stop, std::nullopt);
    // An indent of 20 lies behind the position 40 and no longer counts, so the stop at 100 is
    // used.
    EXPECT_EQ(tab_advance(far, {}, 20, 40).advance, 60.0);

    // A right stop at 200 followed by a 50 pt word (and a further tab): the word ends at 200.
    auto word = make_glyphs("abcd\tx");
    for (auto& glyph : word) {
        glyph.advance = 12.5;
    }
    const std::vector<TabStop> right = {{200, TabAlign::Right, "", ""}};
    // The text is measured up to the next tab, so x does not count: 200 - 40 - 50 = 110. A centre
    // stop takes off half the word, 25, which gives 135. From 190 the sum would be -40.
    EXPECT_EQ(tab_advance(right, word, 0, 40).advance, 110.0);
    const std::vector<TabStop> center = {{200, TabAlign::Center, "", ""}};
    EXPECT_EQ(tab_advance(center, word, 0, 40).advance, 135.0);
    EXPECT_EQ(tab_advance(right, word, 0, 190).advance, 0.0);  // never below 0
}

TEST(TabAdvance, DecimalStops) {
    const auto point = make_glyphs("12.5");
    const auto comma = make_glyphs("12,5");
    const std::vector<TabStop> on_point = {{100, TabAlign::Char, "", ""}};
    const std::vector<TabStop> on_comma = {{100, TabAlign::Char, "", ","}};
    // The text before the aligning character ends at the stop: 90 less two digits of 6. Where that
    // character does not occur, all four glyphs count, 24, as at a right stop.
    EXPECT_EQ(tab_advance(on_point, point, 0, 10).advance, 90.0 - 12.0);
    EXPECT_EQ(tab_advance(on_point, comma, 0, 10).advance, 90.0 - 24.0);
    EXPECT_EQ(tab_advance(on_comma, comma, 0, 10).advance, 90.0 - 12.0);
}

}  // namespace
}  // namespace velmora_compose
