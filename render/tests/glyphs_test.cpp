#include <gtest/gtest.h>

#include <memory>

#include "fonts/fontdb.hpp"
#include "render/glyphs.hpp"

namespace velmora_render::glyphs {
namespace {

using velmora_fonts::fontdb::FontDb;

// The compiled-in faces only, so that results do not depend on the machine.
struct GlyphPreviewTest : ::testing::Test {
    std::unique_ptr<FontDb> db = FontDb::with_font_dirs({});
    velmora_fonts::fontdb::ScopedFonts fonts = db->scoped(0);
};

// Pixels of a rectangle with any coverage.
std::size_t inked(const Rendered& r, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    std::size_t n = 0;
    for (std::uint32_t y = y0; y < std::min(y1, r.height); ++y)
        for (std::uint32_t x = x0; x < std::min(x1, r.width); ++x) n += r.pixels[(std::size_t{y} * r.width + x) * 4 + 3] > 0;
    return n;
}

constexpr std::uint32_t kOpaqueRed = 0xFF0000FF;

TEST_F(GlyphPreviewTest, GridSizeAndCellPlaces) {
    const std::vector<std::uint32_t> letters{'A', 'B', 'C', 'D', 'E', 'F', 'G'};
    const Rendered r = glyph_grid(fonts, "Source Sans 3", "Regular", letters, 3, 40, kOpaqueRed);
    ASSERT_EQ(r.width, 120u);
    ASSERT_EQ(r.height, 120u);
    // Index 6 ("G") stands at column 0, row 2; the two cells after it are empty.
    EXPECT_GT(inked(r, 0, 80, 40, 120), 20u);
    EXPECT_EQ(inked(r, 40, 80, 120, 120), 0u);
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_GT(inked(r, 40 * (i % 3), 40 * (i / 3), 40 * (i % 3 + 1), 40 * (i / 3 + 1)), 20u) << i;
    // Centred in its cell: no ink at the cell's left and right edges.
    EXPECT_EQ(inked(r, 0, 80, 4, 120) + inked(r, 36, 80, 40, 120), 0u);
    // One solid colour, premultiplied: red only.
    for (std::size_t i = 0; i < r.pixels.size(); i += 4) {
        ASSERT_EQ(r.pixels[i + 1], 0);
        ASSERT_EQ(r.pixels[i + 2], 0);
        ASSERT_EQ(r.pixels[i], r.pixels[i + 3]);
    }
}

TEST_F(GlyphPreviewTest, GridLimitsAndGaps) {
    struct Case {
        std::vector<std::uint32_t> points;
        std::uint32_t columns, cell, width, height;
    };
    const Case cases[] = {
        {{'A', 'B', 'C'}, 0, 10, 10, 30},  // 0 columns is one
        {{'A', 'B'}, 2, 0, 1, 1},          // cell 0
        {{}, 4, 10, 40, 10},               // no code points: one empty row
        {{'A'}, 70'000, 2, 65'535, 2},     // the side is limited
    };
    for (const Case& c : cases) {
        const Rendered r = glyph_grid(fonts, "Source Sans 3", "Regular", c.points, c.columns, c.cell, kOpaqueRed);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.pixels.size(), std::size_t{4} * r.width * r.height);
    }
    // A character the face lacks leaves its cell empty.
    const std::vector<std::uint32_t> gap{'A', 0x4E00, 'A'};
    const Rendered r = glyph_grid(fonts, "Source Sans 3", "Regular", gap, 3, 40, kOpaqueRed);
    EXPECT_GT(inked(r, 0, 0, 40, 40), 0u);
    EXPECT_EQ(inked(r, 40, 0, 80, 40), 0u);
    EXPECT_GT(inked(r, 80, 0, 120, 40), 0u);
}

TEST_F(GlyphPreviewTest, TextLineSizes) {
    const Rendered wide = text_line(fonts, "Source Sans 3", "Regular", std::string(200, 'W'), 600, kOpaqueRed);
    EXPECT_EQ(wide.width, 2048u);
    EXPECT_EQ(wide.height, 512u);
    EXPECT_GT(inked(wide, 2000, 0, 2048, 512), 0u);  // clipped on the right, not cut short

    const Rendered empty = text_line(fonts, "Source Sans 3", "Regular", "", 20, kOpaqueRed);
    EXPECT_EQ(empty.width, 2u);
    EXPECT_EQ(empty.height, 20u);
    EXPECT_EQ(inked(empty, 0, 0, 2, 20), 0u);
    EXPECT_EQ(text_line(fonts, "Source Sans 3", "Regular", "Sample", 0, kOpaqueRed).height, 1u);

    // "Sample" at 30 pixels: as wide as it runs plus two; ink starts after the
    // one-pixel margin and sits around the middle.
    const Rendered sample = text_line(fonts, "Source Sans 3", "Regular", "Sample", 30, kOpaqueRed);
    EXPECT_GT(sample.width, 60u);
    EXPECT_LT(sample.width, 120u);
    EXPECT_GT(inked(sample, 0, 8, sample.width, 22), 50u);
    EXPECT_EQ(inked(sample, 0, 0, sample.width, 2), 0u);
}

TEST_F(GlyphPreviewTest, TextLineMissingCharacter) {
    const auto face = fonts.face("Source Sans 3", "Regular");
    const bool own_notdef = !FontDb::missing_box(*face).has_value();
    const Rendered a = text_line(fonts, "Source Sans 3", "Regular", "AA", 40, kOpaqueRed);
    const Rendered gap = text_line(fonts, "Source Sans 3", "Regular", "A\u4E00A", 40, kOpaqueRed);
    ASSERT_GT(gap.width, a.width);  // the missing character keeps its advance
    // Between the two letters: the face's own .notdef when it has one, else a gap.
    const double s = kLineEm * 40 / face->units_per_em;
    const auto x0 = static_cast<std::uint32_t>(1 + face->advance(face->glyph_for('A')) * s + 1);
    const auto x1 = static_cast<std::uint32_t>(1 + (face->advance(face->glyph_for('A')) + face->advance(0)) * s - 1);
    EXPECT_EQ(inked(gap, x0, 0, x1, 40) > 0, own_notdef);
}

// An emoji face's glyphs are pictures: the grid and the preview line draw them in their own colours (the
// Glyphs panel and the font menu show them), not in the preview's red and not blank.
TEST(GlyphPreviewColour, EmojiPicturesAreDrawnInTheirOwnColours) {
    const velmora_fonts::fontdb::ScopedFonts fonts = FontDb::global().scoped(0);
    const velmora_fonts::fontdb::FacePtr face = fonts.fallback_for(U'\U0001F389', 0, std::nullopt);
    if (!face || face->family != "Noto Color Emoji") GTEST_SKIP() << "Noto Color Emoji is not installed";
    // Pixels of a rectangle neither empty nor the preview's own red.
    const auto coloured = [](const Rendered& r, std::uint32_t x0, std::uint32_t x1) {
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < r.height; ++y)
            for (std::uint32_t x = x0; x < std::min(x1, r.width); ++x) {
                const std::uint8_t* p = &r.pixels[(std::size_t{y} * r.width + x) * 4];
                n += p[3] > 128 && (p[1] > 60 || p[2] > 60);
            }
        return n;
    };
    const std::vector<std::uint32_t> points{0x1F389, 0x1F600};
    const Rendered grid = glyph_grid(fonts, face->family, face->style, points, 2, 40, kOpaqueRed);
    ASSERT_EQ(grid.width, 80u);
    EXPECT_GT(coloured(grid, 0, 40), 200u);
    EXPECT_GT(coloured(grid, 40, 80), 200u);
    const Rendered line = text_line(fonts, face->family, face->style, "\xF0\x9F\x8E\x89\xF0\x9F\x98\x80", 30, kOpaqueRed);
    ASSERT_GT(line.width, 30u);
    EXPECT_GT(coloured(line, 0, line.width / 2), 100u);
    EXPECT_GT(coloured(line, line.width / 2, line.width), 100u);
}

}  // namespace
}  // namespace velmora_render::glyphs
