#include <gtest/gtest.h>

#include "compose/flow/ruby.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose::ruby {
namespace {

using namespace flow_testing;

// Full-width "a", "b", "c" (one em each) and a bullet; no U+FE45.
shape::FaceRef ruby_face() {
    static const shape::FaceRef face =
        testing::fixture_face({{U'a', 1000}, {U'b', 1000}, {U'c', 1000}, {U'\u2022', 600}});
    return face;
}

PlacedGlyph base_glyph(std::uint32_t cluster, double x, std::uint32_t style = 0, double advance = 12) {
    PlacedGlyph g = glyph(cluster, 3, x, advance);
    g.face = ruby_face();
    g.x_scale = g.y_scale = 0.012;
    g.style = style;
    return g;
}

RunStyle ruby_style(std::optional<std::string> text, bool kenten = false) {
    RunStyle s;
    s.size = 12;
    s.ruby = std::move(text);
    s.kenten = kenten;
    return s;
}

std::vector<double> xs_after(const std::vector<PlacedGlyph>& glyphs, std::size_t from) {
    std::vector<double> out;
    for (std::size_t i = from; i < glyphs.size(); ++i) out.push_back(glyphs[i].x);
    return out;
}

TEST(Ruby, WideRubyIsCentredAndOverhangsBothSides) {
    const std::vector<RunStyle> styles{ruby_style("abc")};
    std::vector<PlacedGlyph> glyphs{base_glyph(0, 0)};
    annotate(testing::shaping_fonts(), styles, glyphs, false);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0], base_glyph(0, 0));  // the base never moves
    EXPECT_EQ(xs_after(glyphs, 1), (std::vector<double>{-3, 3, 9}));
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_NEAR(glyphs[i].y, -11.76, 1e-12);
        EXPECT_DOUBLE_EQ(glyphs[i].advance, 6);
        EXPECT_EQ(glyphs[i].cluster, 0u);
        EXPECT_EQ(glyphs[i].cluster_len, 0u);
        EXPECT_FALSE(glyphs[i].upright);  // Latin letters
    }
}

TEST(Ruby, NarrowRubyIsSpreadAndGroupsFollowTheRubyText) {
    // One ruby character over three base characters: equal space on both sides.
    std::vector<PlacedGlyph> three{base_glyph(0, 0), base_glyph(3, 12), base_glyph(6, 24)};
    annotate(testing::shaping_fonts(), std::vector<RunStyle>{ruby_style("a")}, three, false);
    EXPECT_EQ(xs_after(three, 3), (std::vector<double>{15}));

    // Two runs with the same ruby text share one group; a third with other text starts its own.
    const std::vector<RunStyle> styles{ruby_style("ab"), ruby_style("ab"), ruby_style("c"), ruby_style(std::nullopt)};
    std::vector<PlacedGlyph> glyphs{base_glyph(0, 0, 0), base_glyph(3, 12, 1), base_glyph(6, 24, 2),
                                    base_glyph(9, 36, 3), base_glyph(12, 48, 9)};
    annotate(testing::shaping_fonts(), styles, glyphs, false);
    // "ab" (12 wide) over 24: gap 6; "c" (6) over 12: gap 6; nothing for the plain run or the unknown style.
    EXPECT_EQ(xs_after(glyphs, 5), (std::vector<double>{3, 15, 27}));
    EXPECT_EQ(glyphs[7].cluster, 6u);
}

TEST(Ruby, EmphasisMarksSitOverTheirBases) {
    std::vector<RunStyle> styles{ruby_style(std::nullopt, true)};
    std::vector<PlacedGlyph> glyphs{base_glyph(0, 0), base_glyph(3, 12, 0, 0), base_glyph(6, 20)};
    annotate(testing::shaping_fonts(), styles, glyphs, false);
    ASSERT_EQ(glyphs.size(), 5u);  // the zero-advance base gets none
    auto& db = velmora_fonts::fontdb::FontDb::global();
    for (std::size_t i = 3; i < 5; ++i) {
        const PlacedGlyph& m = glyphs[i];
        const double centre = i == 3 ? 6 : 26;
        const auto outline = db.outline(*m.face, m.glyph);
        ASSERT_TRUE(outline && !outline->empty());
        const auto box = outline->bounding_box();
        // The ink is centred on the base's advance, its lower edge 0.92 × 12 above the baseline.
        EXPECT_NEAR(m.x + m.x_scale * (box.x0 + box.x1) / 2, centre, 1e-9);
        EXPECT_NEAR(m.y + m.y_scale * box.y1, -0.92 * 12, 1e-9);
        EXPECT_EQ(m.cluster_len, 0u);
    }
}

TEST(Ruby, VerticalMarksFallBackWhenTheFaceLacksThem) {
    const std::vector<RunStyle> styles{ruby_style(std::nullopt, true)};
    std::vector<PlacedGlyph> glyphs{base_glyph(0, 0)};
    const auto fonts = testing::shaping_fonts();
    annotate(fonts, styles, glyphs, true);
    ASSERT_EQ(glyphs.size(), 2u);
    const PlacedGlyph& mark = glyphs[1];
    if (fonts.fallback_for(U'\uFE45', ruby_face()->id, std::nullopt)) {
        // Another face draws the sesame dot, standing upright in vertical text.
        EXPECT_NE(mark.face, ruby_face());
        EXPECT_NE(mark.glyph, 0u);
        EXPECT_TRUE(mark.upright);
    } else {
        // No face has it: a bullet in the base's own face.
        EXPECT_EQ(mark.face, ruby_face());
        EXPECT_EQ(mark.glyph, ruby_face()->glyph_for(U'\u2022'));
    }
    EXPECT_TRUE(upright_char(U'\u3042'));
    EXPECT_FALSE(upright_char(U'a'));
    EXPECT_TRUE(upright_char(0x20000));
}

}  // namespace
}  // namespace velmora_compose::ruby
