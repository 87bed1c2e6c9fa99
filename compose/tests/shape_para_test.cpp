/*
 * Shapes whole paragraphs through testing::ParaCase, which holds the text, styles, runs and
 * context that a test changes before it calls shape(). Most checks read back the glyphs and the
 * run style each one points to, which shows how overlays, drop caps, composite fonts and a run's
 * own formatting are layered. The rest cover characters that are not set as typed: hidden text,
 * note markers and upright groups in vertical text. Run lengths and glyph positions are in bytes.
 */
#include <gtest/gtest.h>

#include "compose/shape_para.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace velmora_compose::shape;
using velmora_doc::attrs::CharAttrs;
using velmora_doc::attrs::NestedStyle;
namespace until = velmora_doc::attrs::nested_until;

// Sets the fill alone. All other attributes stay as a default CharAttrs has them, so a test sees
// only which layer's fill won.
CharAttrs fill_attrs(std::string fill) {
    CharAttrs a;
    a.fill = std::move(fill);
    return a;
}

// The fill of each glyph's run style, one letter per glyph ("B" for "Blue", "-" for "[Black]").
std::string fills(const testing::ParaCase& p, const std::vector<Glyph>& glyphs) {
    std::string out;
    for (const Glyph& g : glyphs) {
        // The lookup by style index throws if a glyph points outside the run styles, so a wrong
        // index fails the test rather than reading a stray style.
        const std::string& fill = p.run_styles.at(g.style).fill;
        out.push_back(fill == "[Black]" ? '-' : fill[0]);
    }
    return out;
}

// The range 2 to 2 is the empty stretch before the line feed. For the second paragraph, start and
// end stay offsets into the whole text, 3 and 5, not 0 and 2.
TEST(ParagraphShaping, EmptyParagraphAndRange) {
    testing::ParaCase p("ab\ncd");
    EXPECT_TRUE(p.shape(2, 2).glyphs.empty());
    const ShapedPara second = p.shape(3, 5);
    EXPECT_EQ(second.start, 3u);
    EXPECT_EQ(second.end, 5u);
    EXPECT_EQ(testing::chars_of(second.glyphs), "cd");
}

TEST(ParagraphShaping, OverlaysUnderTheRunsOwnFormatting) {
    testing::ParaCase p("ab 12 cd 3");
    p.styles.styles = {{"Red", fill_attrs("Red")}, {"Green", fill_attrs("Green")}};
    p.grep = {{"Red", "\\d+"}};
    p.nested = {NestedStyle{"Green", true, 1, until::Words{}}};
    // The first run covers bytes 0 to 7 and the blue one 7 to 10. The digit at 9 also matches the
    // GREP style, yet stays blue.
    p.set_runs({{7, {}}, {3, fill_attrs("Blue")}});
    // Nested first word, GREP digits; the second run's own fill wins over both.
    EXPECT_EQ(fills(p, p.shape()), "GGGRR--BBB");
    // The caller's extra ranges count first, so later overlays win over them.
    p.extra = {{0, 7, "Green"}};
    // Without the nested style, green can come only from the extra range. It now shows at bytes 5
    // and 6 too, while the digits at 3 and 4 are still red.
    p.nested.clear();
    EXPECT_EQ(fills(p, p.shape()), "GGGRRGGBBB");
}

// Style names start with different letters because fills() shows only the first letter of each
// fill.
TEST(ParagraphShaping, DropCapStyle) {
    testing::ParaCase p("Once upon a time");
    p.styles.styles = {{"Cap", fill_attrs("Cap")}, {"Lead", fill_attrs("Lead")}};
    p.drop_cap_end = 1;
    p.drop_cap_style = "Cap";
    EXPECT_EQ(fills(p, p.shape()), "C---------------");
    // Nested styles follow the drop cap's.
    p.nested = {NestedStyle{"Lead", true, 1, until::Words{}}};
    // The lead style starts after the drop cap, at byte 1, and runs through the first word end, so
    // it takes "nce " up to byte 5.
    EXPECT_EQ(fills(p, p.shape()), "CLLLL-----------");
    // "[None]" adds no range and no nested style in front.
    p.drop_cap_style = "[None]";
    EXPECT_EQ(fills(p, p.shape()), "LLLLL-----------");
    // A nested style through one drop cap takes the drop-cap style's name.
    p.drop_cap_style = "Cap";
    // The first nested style asks for "Lead" up to the drop cap's end, but the letter comes out as
    // "Cap". The second then covers "nce" and stops before the space, at byte 4.
    p.nested = {NestedStyle{"Lead", true, 1, until::Dropcap{}}, NestedStyle{"Lead", false, 1, until::Words{}}};
    EXPECT_EQ(fills(p, p.shape()), "CLLL------------");
}

TEST(ParagraphShaping, CompositeFonts) {
    velmora_doc::cjk::CompositeFont mixed{"Mixed", {}};
    mixed.entries.push_back({"Latin", "", "Source Sans 3", "Regular", 1, 1, 1, 0, false});
    // This entry applies to the listed characters "1" and "2" only; the one above, with an empty
    // list, takes all others.
    mixed.entries.push_back({"Digits", "12", "Inter", "Regular", 2, 0.5, 1, 0.25, false});
    // The font may be named plainly or by its full path, and both must find the same composite.
    for (const char* family : {"Mixed", "CompositeFont/CompositeFont/Mixed"}) {
        testing::ParaCase p("a1b2");
        p.styles.composites = {mixed};
        p.props.font_family = family;
        const auto glyphs = p.shape();
        ASSERT_EQ(glyphs.size(), 4u) << family;
        EXPECT_EQ(glyphs[0].face->family, "Source Sans 3") << family;
        EXPECT_EQ(glyphs[1].face->family, "Inter") << family;
        EXPECT_EQ(glyphs[1].size, 24) << family;
        // The size doubles from 12 to 24, and the horizontal factor 0.5 then halves the width.
        EXPECT_DOUBLE_EQ(glyphs[1].x_scale, 24.0 / glyphs[1].face->units_per_em * 0.5) << family;
        // The shift is a share of the text's own size, 0.25 × 12 = 3. Measured on the doubled size
        // it would be 6.
        EXPECT_DOUBLE_EQ(glyphs[1].baseline_shift, 3) << family;
        EXPECT_EQ(glyphs[3].face->family, "Inter") << family;
    }
    // Without an entry for all other characters, those keep the composite's name: a substitute face.
    mixed.entries.erase(mixed.entries.begin());
    testing::ParaCase p("a1");
    p.styles.composites = {mixed};
    p.props.font_family = "Mixed";
    const auto glyphs = p.shape();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].face->family, "Source Sans 3");
    // The family alone does not show the substitution, since the face is the same one the removed
    // entry named; the flag on the run style does.
    EXPECT_TRUE(p.run_styles.at(glyphs[0].style).missing_font);
    EXPECT_EQ(glyphs[1].face->family, "Inter");
}

TEST(ParagraphShaping, CompositeScaleOptionCentresOnTheEmBox) {
    velmora_doc::cjk::CompositeFontEntry entry{"Big", "", "Inter", "Regular", 2, 1, 1.5, 0, true};
    velmora_doc::attrs::CharProps props;
    props.size = 10;
    const auto fonts = testing::shaping_fonts();
    const auto out = composite_props(fonts, props, &entry);
    const auto face = fonts.face("Inter", "Regular");
    const double a = face->ascent;
    const double d = face->descent;
    EXPECT_EQ(out.font_family, "Inter");
    EXPECT_DOUBLE_EQ(out.size, 20);
    EXPECT_DOUBLE_EQ(out.v_scale, 1.5);
    // The height grows from 10 to 10 × 2 × 1.5 = 30, and the shift brings the middle of the larger
    // box back to the old one. With ascent 800 and descent 200, the middles lie 3 and 9 above the
    // baseline, so the shift is -6.
    EXPECT_DOUBLE_EQ(out.baseline_shift, (10.0 - 30.0) * (a - d) / (2 * (a + d)));
    entry.relative_size = -3;  // factors are kept within [0.01, 100]
    EXPECT_DOUBLE_EQ(composite_props(fonts, props, &entry).size, 0.1);
    // Without an entry the properties come back unchanged.
    EXPECT_EQ(composite_props(fonts, props, nullptr), props);
}

TEST(ParagraphShaping, MarksJoinEqualRunsBefore) {
    testing::ParaCase p("x\u0301y");
    // The run boundary falls at byte 1, between the letter and its two-byte accent.
    p.set_runs({{1, {}}, {3, {}}});
    const auto joined = p.shape();
    ASSERT_GE(joined.size(), 2u);
    // The accent was shaped with its base letter: one cluster.
    EXPECT_EQ(joined[0].len, 3u);
    // The second glyph also starts at 0, so it belongs to the first cluster, whose three bytes are
    // counted on its first glyph.
    EXPECT_EQ(joined[1].start, 0u);
    // Runs that differ keep the accent apart.
    testing::ParaCase q("x\u0301y");
    q.set_runs({{1, {}}, {3, fill_attrs("Red")}});
    const auto apart = q.shape();
    EXPECT_EQ(apart[0].len, 1u);
    EXPECT_EQ(apart[1].start, 1u);
}

TEST(ParagraphShaping, HiddenText) {
    CharAttrs hidden;
    hidden.conditions = std::vector<std::string>{"Draft"};
    CharAttrs partly;
    partly.conditions = std::vector<std::string>{"Draft", "Final"};
    CharAttrs deleted;
    deleted.change = velmora_doc::attrs::ChangeMark::Deleted;
    testing::ParaCase p("ab|cd|e\nf");
    p.context.hidden_conditions = {"Draft"};
    // Text is hidden when its one condition is, and when it is marked deleted. The middle run
    // stays visible because "Final", its other condition, is not hidden.
    p.set_runs({{2, hidden}, {1, {}}, {2, partly}, {1, {}}, {3, deleted}});
    const auto glyphs = p.shape();
    // Hidden: zero-width word joiners standing for their characters; the line feed gives none.
    EXPECT_EQ(testing::chars_of(glyphs), "\u2060\u2060|cd|\u2060\u2060");
    // The typed characters are kept beside the joiners, so each glyph can still be traced to its
    // letter.
    EXPECT_EQ(testing::chars_of(glyphs, true), "ab|cd|ef");
    for (const Glyph& g : glyphs) {
        if (g.ch != U'\u2060') continue;
        EXPECT_EQ(g.advance, 0);
        EXPECT_EQ(g.ascent, 0);
        EXPECT_EQ(g.leading, 0);
        EXPECT_EQ(g.len, 1u);
        EXPECT_GT(g.size, 0);
        EXPECT_GT(g.space_width, 0);
    }
    // The skipped line feed is at byte 7; the last glyph must still point to "f" at 8.
    EXPECT_EQ(glyphs.back().start, 8u);
}

TEST(ParagraphShaping, NoteReferenceMarkers) {
    testing::ParaCase p("a\ue00ab\ue00f");
    p.styles.styles = {{"Ref", fill_attrs("Ref")}};
    p.context.footnote_style = "Ref";
    p.context.footnote_position = velmora_doc::attrs::Position::Superscript;
    // Numbers are keyed by the marker's byte offset. A marker takes three bytes, so the second one
    // is at 1 + 3 + 1 = 5.
    p.context.note_numbers = {{1, "7"}, {5, "iv"}};
    const auto glyphs = p.shape();
    // Only the footnote marker takes the footnote style; the two glyphs of the endnote number keep
    // the default fill.
    EXPECT_EQ(fills(p, glyphs), "-R---");
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_DOUBLE_EQ(glyphs[1].size, 12 * 0.583);  // superscript
    EXPECT_DOUBLE_EQ(glyphs[3].size, 12 * 0.583);  // an endnote marker is always superscript
    EXPECT_DOUBLE_EQ(glyphs[0].size, 12);
    EXPECT_EQ(glyphs[1].start, 1u);
    EXPECT_EQ(glyphs[4].len, 0u);  // "iv": two glyphs for one marker
    // Without a position the marker keeps the run's own.
    p.context.footnote_position.reset();
    EXPECT_DOUBLE_EQ(p.shape()[1].size, 12);
}

TEST(ParagraphShaping, TateChuYokoGroups) {
    testing::ParaCase p("\u5e7412\u6708");
    CharAttrs tcy;
    tcy.tate_chu_yoko = true;
    tcy.tate_chu_yoko_y_offset = 1;
    p.set_runs({{3, {}}, {2, tcy}, {3, {}}});
    const auto horizontal = p.shape();
    // The attribute has no effect in horizontal text. These glyphs also supply the natural digit
    // widths that the vertical checks below need.
    for (const Glyph& g : horizontal) EXPECT_FALSE(g.tcy.has_value());
    p.context.vertical = true;
    const auto glyphs = p.shape();
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_FALSE(glyphs[0].tcy.has_value());
    ASSERT_TRUE(glyphs[1].tcy.has_value());
    ASSERT_TRUE(glyphs[2].tcy.has_value());
    // The two digits share one em of the column, 12 / 2 = 6 each, whatever their natural widths.
    EXPECT_DOUBLE_EQ(glyphs[1].advance, 6);
    EXPECT_DOUBLE_EQ(glyphs[2].advance, 6);
    const double total = horizontal[1].advance + horizontal[2].advance;
    EXPECT_DOUBLE_EQ((*glyphs[1].tcy)[0], 6 + 1);
    EXPECT_DOUBLE_EQ((*glyphs[2].tcy)[0], 0 + 1);
    // Across the column the digits keep their natural widths and are centred as a group: the first
    // starts half the total width before the middle, the second one digit further on.
    EXPECT_DOUBLE_EQ((*glyphs[1].tcy)[1], -total / 2);
    EXPECT_DOUBLE_EQ((*glyphs[2].tcy)[1], -total / 2 + horizontal[1].advance);
    EXPECT_DOUBLE_EQ((*glyphs[1].tcy)[2], 12);
    EXPECT_EQ(glyphs[1].dx, 0);
}

}  // namespace
}  // namespace velmora_compose
