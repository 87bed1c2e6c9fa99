/*
 * Tests how character properties become shaping features, and how a stretch of text becomes
 * positioned glyphs. The feature tests compare the textual form of the list that features() builds
 * and vertical_features() extends. The shaping tests mostly go through segment_glyphs, which runs
 * shape_segment over a whole string, and compare the result with a second shaping or with values
 * worked out from the font face. Offsets and lengths count UTF-8 bytes of the story text, and
 * several expected numbers rest on the default size of 12 points.
 */
#include <gtest/gtest.h>

#include "compose/shape_segment.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace velmora_compose::shape;
using velmora_doc::attrs::CharProps;
using velmora_doc::attrs::Kerning;
using velmora_doc::attrs::Position;

// The range passed on is the whole of text, so glyph starts count from 0. A replacement changes
// what is shown, while starts and lengths still refer to text.
std::vector<Glyph> segment_glyphs(std::string_view text, const CharProps& props, bool vertical = false,
                                  std::optional<std::string_view> replacement = std::nullopt) {
    const auto fonts = testing::shaping_fonts();
    std::vector<Glyph> out;
    shape_segment(text, 0, text.size(), replacement, props, fonts.face(props.font_family, props.font_style), {}, 0, out,
                  vertical);
    return out;
}

TEST(SegmentFeatures, FromTheProperties) {
    struct Case {
        const char* name;
        void (*set)(CharProps&);
        const char* expected;
    };
    // In the feature list a bare tag or a plus sign gives 1 and a minus sign gives 0. "xx" and
    // "-ab" are too short to be tags and are dropped. So is the last entry, although it is four
    // bytes long in UTF-8: a byte count alone would let it through.
    const Case cases[] = {
        {"defaults", [](CharProps&) {}, ""},
        {"kerning none", [](CharProps& p) { p.kerning = Kerning::None{}; }, "kern=0;"},
        {"manual kerning", [](CharProps& p) { p.kerning = Kerning::manual(20); }, "kern=0;"},
        {"optical kerning keeps the font's", [](CharProps& p) { p.kerning = Kerning::Optical{}; }, ""},
        {"tracking turns ligatures off", [](CharProps& p) { p.tracking = 10; }, "liga=0;clig=0;"},
        {"tracking within 1e-9 is none", [](CharProps& p) { p.tracking = 1e-10; }, ""},
        {"ligatures off", [](CharProps& p) { p.ligatures = false; }, "liga=0;clig=0;"},
        {"all caps", [](CharProps& p) { p.capitalization = velmora_doc::attrs::Capitalization::AllCaps; }, "case=1;"},
        {"OpenType all small caps",
         [](CharProps& p) { p.capitalization = velmora_doc::attrs::Capitalization::OpenTypeAllSmallCaps; },
         "smcp=1;c2sc=1;"},
        {"OpenType numerator", [](CharProps& p) { p.position = Position::OtNumerator; }, "numr=1;"},
        {"synthesized superscript adds nothing", [](CharProps& p) { p.position = Position::Superscript; }, ""},
        {"JIS04 form", [](CharProps& p) { p.glyph_form = "JIS04Form"; }, "jp04=1;"},
        {"unknown glyph form", [](CharProps& p) { p.glyph_form = "NLCForm"; }, ""},
        {"feature list",
         [](CharProps& p) { p.otf_features = {"+ss01", "-liga", "onum", "xx", "-ab", "ab\u00e9"}; },
         "ss01=1;liga=0;onum=1;"},
        {"medial form", [](CharProps& p) { p.positional_form = "Medial"; }, "isol=0;init=0;medi=1;fina=0;"},
        {"isolated form", [](CharProps& p) { p.positional_form = "Isolated"; }, "isol=1;init=0;medi=0;fina=0;"},
        {"unknown positional form", [](CharProps& p) { p.positional_form = "Automatic"; }, ""},
        {"in table order",
         [](CharProps& p) {
             // Assigned in another order than the expected text, which shows that the order comes
             // from features() and not from the setters.
             p.otf_features = {"dlig"};
             p.kerning = Kerning::None{};
             p.positional_form = "Final";
             p.ligatures = false;
         },
         "kern=0;liga=0;clig=0;dlig=1;isol=0;init=0;medi=0;fina=1;"},
    };
    for (const Case& c : cases) {
        CharProps props;
        c.set(props);
        const FeatureList list = features(props);
        EXPECT_EQ(list.text, c.expected) << c.name;
        // One semicolon ends each setting in the text, so a feature added to one form and not to
        // the other fails here.
        EXPECT_EQ(list.settings.size(), std::count(list.text.begin(), list.text.end(), ';')) << c.name;
        for (const auto& setting : list.settings) {
            // Start 0 and the largest 32-bit end make a setting cover the whole text, whatever its
            // length.
            EXPECT_EQ(setting.start, 0u);
            EXPECT_EQ(setting.end, 0xFFFFFFFFu);
        }
    }
}

TEST(SegmentFeatures, VerticalKanaOnlyWhenHorizontalKanaIsOn) {
    CharProps props;
    props.ligatures = false;
    EXPECT_EQ(vertical_features(features(props), props).text, "liga=0;clig=0;");
    props.otf_features = {"hkna"};
    // The vertical settings are appended and nothing is removed, so hkna stands first as 1 and
    // then as 0, before vkna=1. Without hkna, as above, the text comes back unchanged.
    EXPECT_EQ(vertical_features(features(props), props).text, "liga=0;clig=0;hkna=1;hkna=0;vkna=1;");
}

TEST(SegmentShaping, TrackingSplitsLigaturesAndSpacesClusters) {
    CharProps props;  // Source Serif 4 has an "fi" ligature
    const auto plain = segment_glyphs("fi", props);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].len, 2u);
    props.tracking = 10;
    const auto tracked = segment_glyphs("fi", props);
    ASSERT_EQ(tracked.size(), 2u);
    // Tracking turns ligatures off, so they must be off here too, or f and i would be one glyph
    // and there would be nothing to compare. What remains is the tracking itself: 10 thousandths
    // of 12 points, or 0.12, on both glyphs, the last one included.
    CharProps untracked;
    untracked.ligatures = false;
    const auto apart = segment_glyphs("fi", untracked);
    ASSERT_EQ(apart.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(tracked[i].advance, apart[i].advance + 10.0 / 1000 * 12, 1e-9);
        EXPECT_EQ(tracked[i].len, 1u);
    }
}

TEST(SegmentShaping, SoftHyphenHasNoAdvanceAndMetricsAreInPoints) {
    CharProps props;
    props.size = 20;
    // The two scales differ from 1 and from each other, so that a value multiplied by the wrong
    // one shows up. For a face of 1000 units per em, k would be 0.02, x_scale 0.04 and y_scale
    // 0.01.
    props.h_scale = 2;
    props.v_scale = 0.5;
    const auto glyphs = segment_glyphs("a\u00adb", props);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[1].ch, U'\u00ad');
    EXPECT_EQ(glyphs[1].advance, 0);
    // The soft hyphen keeps its two bytes though it takes no room, which is why the b after it
    // starts at byte 3.
    EXPECT_EQ(glyphs[1].len, 2u);
    const auto face = testing::shaping_fonts().face(props.font_family, props.font_style);
    const double k = 20 / face->units_per_em;
    EXPECT_DOUBLE_EQ(glyphs[0].x_scale, k * 2);
    EXPECT_DOUBLE_EQ(glyphs[0].y_scale, k * 0.5);
    EXPECT_DOUBLE_EQ(glyphs[0].advance, face->advance(glyphs[0].glyph) * k * 2);
    EXPECT_DOUBLE_EQ(glyphs[0].ascent, face->ascent * k * 0.5);
    // Unlike the ascent, typo_ascent and the leading follow the size alone: v_scale does not halve
    // them.
    EXPECT_DOUBLE_EQ(glyphs[0].typo_ascent, face->typo_ascent * k);
    EXPECT_DOUBLE_EQ(glyphs[0].space_width, face->advance(face->glyph_for(U' ')) * k * 2);
    EXPECT_DOUBLE_EQ(glyphs[0].leading, 1.2 * 20);
    EXPECT_EQ(glyphs[2].start, 3u);
}

TEST(SegmentShaping, SubRunsInVerticalText) {
    struct Case {
        const char* text;
        bool tate_chu_yoko;
        std::vector<SubRun> expected;
    };
    // A sub-run is a byte range and whether it stands upright. Ideographs take three bytes each,
    // so the first case turns at byte 6 and ends at 9, after three letters. In the last case the
    // joiner also takes three bytes and stays with the ideograph, so the letter begins at 6.
    const Case cases[] = {
        {"\u6f22\u5b57abc", false, {{0, 6, true}, {6, 9, false}}},
        {"\u6f22\u5b57abc", true, {{0, 9, false}}},
        {"e\u0301\u6f22", false, {{0, 3, false}, {3, 6, true}}},  // the accent stays with its letter
        {"\u6f22\u0301a", false, {{0, 5, true}, {5, 6, false}}},  // and with an ideograph
        {"\u6f22\u200da", false, {{0, 6, true}, {6, 7, false}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sub_runs(c.text, true, c.tate_chu_yoko), c.expected) << c.text;
    }
    // Horizontal text is not split: three bytes and one make a single run of four, not upright.
    EXPECT_EQ(sub_runs("\u6f22a", false, false), (std::vector<SubRun>{{0, 4, false}}));
}

TEST(SegmentShaping, UprightGlyphsTakeTheEmBox) {
    VELMORA_REQUIRE_FILE(testing::kSansCjk);
    CharProps props;
    props.font_family = "Noto Sans CJK JP";
    const auto glyphs = segment_glyphs("\u6f22a", props, true);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_TRUE(glyphs[0].upright);
    EXPECT_FALSE(glyphs[1].upright);
    const auto face = testing::shaping_fonts().face(props.font_family, props.font_style);
    const double k = 12 / face->units_per_em;
    // An upright glyph is measured by the face's em box. The bottom edge changes sign, so a box
    // that reaches below the baseline gives a positive descent.
    EXPECT_DOUBLE_EQ(glyphs[0].ascent, face->em_box().top * k);
    EXPECT_DOUBLE_EQ(glyphs[0].descent, -face->em_box().bottom * k);
    EXPECT_NEAR(glyphs[0].advance, 12.0, 1e-9);  // one em down the column
}

TEST(SegmentShaping, ReplacementTextStandsForTheStretch) {
    CharProps props;
    const auto glyphs = segment_glyphs("3", props, false, "\u0663");
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].ch, U'3');
    EXPECT_EQ(glyphs[0].text_ch, U'\u0663');
    // The length is that of the 3 in the story, one byte, and not the two bytes of the digit that
    // replaces it.
    EXPECT_EQ(glyphs[0].len, 1u);
    EXPECT_FALSE(shown_for_mark(glyphs[0])) << "a substituted digit is the story's own character";
    // A marker replaced by a page number: every glyph maps to the marker, and
    // shows, and is seen by the composition rules as, its own character.
    const auto number = segment_glyphs("\ue000", props, false, "12");
    ASSERT_EQ(number.size(), 2u);
    // The first glyph takes all three bytes of the marker and the second takes none, so the
    // lengths still add up to the stretch. Both start at 0, which shows that an equal start alone
    // does not make a cluster.
    EXPECT_EQ(number[0].len, 3u);
    EXPECT_EQ(number[1].len, 0u);
    EXPECT_EQ(number[1].start, 0u);
    EXPECT_EQ(number[0].ch, U'1');
    EXPECT_EQ(number[1].ch, U'2');
    EXPECT_EQ(number[1].text_ch, U'2');
    EXPECT_TRUE(shown_for_mark(number[0]) && shown_for_mark(number[1]));
    EXPECT_FALSE(same_cluster(number[0], number[1]));
    // The "fi" ligature of the shown text says that it joins characters; so do a
    // base and its mark, and no line ends between the two.
    const auto joined = segment_glyphs("\ue00c", props, false, "fi x\u0301");
    // Five shown characters give four glyphs: f and i join into one, while x and its accent stay
    // two because Unicode has no composed character for them.
    ASSERT_EQ(joined.size(), 4u);
    EXPECT_EQ(joined[0].ch, U'f');
    EXPECT_NE(joined[0].shaper_flags & kShownCharsJoined, 0);
    EXPECT_EQ(joined[1].ch, U' ');
    EXPECT_EQ(joined[1].shaper_flags & kShownCharsJoined, 0);
    EXPECT_TRUE(same_cluster(joined[2], joined[3]));
    EXPECT_EQ(joined[2].may_break, 0);
    EXPECT_NE(joined[3].shaper_flags & kShownCharsJoined, 0);
}

TEST(SegmentShaping, DiacriticOffsetsMoveMarksOnly) {
    CharProps props;
    props.diacritic_y_offset = 2000;  // clamped to one em
    props.diacritic_x_offset = -100;
    const auto moved = segment_glyphs("x\u0301", props);
    const auto plain = segment_glyphs("x\u0301", CharProps{});
    ASSERT_EQ(moved.size(), plain.size());
    ASSERT_EQ(moved.size(), 2u);
    const auto face = testing::shaping_fonts().face(props.font_family, props.font_style);
    // The offsets apply to glyphs that the face classes as marks. A font without that class for
    // the accent would otherwise fail below with a misleading message.
    ASSERT_TRUE(face->glyph_is_mark(moved[1].glyph));
    // Offsets are in thousandths of an em. The 2000 is cut to 1000, which at 12 points takes 12
    // from dy, and -100 takes 1.2 from dx. A positive vertical offset thus lowers dy, while a
    // horizontal one keeps its sign.
    EXPECT_DOUBLE_EQ(moved[1].dy, plain[1].dy - 12.0);
    EXPECT_DOUBLE_EQ(moved[1].dx, plain[1].dx - 1.2);
    EXPECT_DOUBLE_EQ(moved[0].dy, plain[0].dy);
}

}  // namespace
}  // namespace velmora_compose
