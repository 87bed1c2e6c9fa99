/*
 * Checks glyph outlines, the cache that FontDb keeps of them, and colour pictures, against what
 * fontTools reads or writes or against shapes worked out by hand. Fonts are installed ones,
 * compiled-in ones, or small ones built into a temporary directory, and outline_face turns their
 * bytes into a face. Outlines are then taken straight from the face with font_outline, or through
 * a FontDb where the missing-glyph box or caching matters. Expected coordinates are in font units
 * with y growing downwards, so what stands above the baseline is negative.
 */
#include "fonts/outline.hpp"

#include <array>
#include <set>

#include <gtest/gtest.h>

#include "fonts/color_bitmap.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_fonts::fontdb {
namespace {

using namespace velmora_fonts::testing;

FacePtr outline_face(const ByteVec& bytes, std::vector<Variation> variations = {}) {
    return make_face(sfnt::FontData::owned(bytes), FontSource::compiled_in(), 0, "F", "Regular", std::move(variations));
}

// Every point of the glyph's "glyf" record, as fontTools reads it: x, y, on-curve.
std::vector<double> glyf_points(const std::filesystem::path& font, std::string_view glyph) {
    // Prints one flat list, three numbers a point. Bit 0 of a glyf flag marks an on-curve point,
    // so the other bits are masked off.
    const auto out = run_fonttools(fmt::format(
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont('{}')\n"
        "g = f['glyf']['{}']\n"
        "c, e, fl = g.getCoordinates(f['glyf'])\n"
        "print(' '.join('%d %d %d' % (x, y, fl[i] & 1) for i, (x, y) in enumerate(c)))\n",
        font.string(), glyph));
    // A failed run gives an empty list, which the caller has to reject before comparing.
    return out ? numbers_of(*out) : std::vector<double>{};
}

TEST(GlyphOutlines, AgreeWithTheGlyfTableYFlipped) {
    VELMORA_REQUIRE_FONTTOOLS();
    VELMORA_REQUIRE_FILE(kDejaVuSans);
    const FacePtr face = outline_face(read_file(kDejaVuSans));
    for (const auto& [c, name] : {std::pair{U'H', "H"}, std::pair{U'o', "o"}, std::pair{U'g', "g"}}) {
        const auto points = glyf_points(kDejaVuSans, name);
        ASSERT_FALSE(points.empty());
        std::set<std::pair<double, double>> on;
        std::set<std::pair<double, double>> off;
        // Font y grows upwards and outline y downwards, so a point (100, 700) is stored as (100,
        // -700).
        for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
            (points[i + 2] != 0 ? on : off).emplace(points[i], -points[i + 1]);
        }
        const Outline path = font_outline(*face, face->glyph_for(c));
        // Sets make the comparison independent of where a contour starts, of its direction and of
        // points visited twice.
        std::set<std::pair<double, double>> ends;
        std::set<std::pair<double, double>> controls;
        for (const velmora_geom::PathEl& el : path) {
            if (el.kind == velmora_geom::PathEl::Kind::QuadTo) controls.emplace(el.p[0].x, el.p[0].y);
            if (const auto* p = el.end_point()) ends.emplace(p->x, p->y);
        }
        // Each off-curve point is the control of one quadratic curve even where its ends are
        // implied, so these sets must match exactly, while the ends may hold extra points:
        // controls (0, 0) and (10, 20) in a row imply an end at (5, 10).
        EXPECT_EQ(controls, off) << name;
        // Our ends are the on-curve points plus the implied midpoints between two off-curve points.
        for (const auto& p : on) EXPECT_TRUE(ends.contains(p)) << name << " " << p.first << "," << p.second;
        EXPECT_EQ(path.elements().back().kind, velmora_geom::PathEl::Kind::ClosePath);
    }
}

TEST(GlyphOutlines, MissingGlyphBox) {
    VELMORA_REQUIRE_FONTTOOLS();
    TempDir dir;
    const auto font = dir / "empty-notdef.ttf";
    // A font built with fontTools whose missing glyph has no outline: advance 500, cap height 700.
    ASSERT_TRUE(run_fonttools(fmt::format(
        "from fontTools.fontBuilder import FontBuilder\n"
        "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
        "fb = FontBuilder(1000, isTTF=True)\n"
        "fb.setupGlyphOrder(['.notdef', 'space', 'H'])\n"
        "fb.setupCharacterMap({{32: 'space', 72: 'H'}})\n"
        "empty = TTGlyphPen(None).glyph()\n"
        "p = TTGlyphPen(None); p.moveTo((0, 0)); p.lineTo((0, 700)); p.lineTo((100, 700)); p.lineTo((100, 0)); p.closePath()\n"
        "fb.setupGlyf({{'.notdef': empty, 'space': TTGlyphPen(None).glyph(), 'H': p.glyph()}})\n"
        "fb.setupHorizontalMetrics({{'.notdef': (500, 0), 'space': (250, 0), 'H': (600, 0)}})\n"
        "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
        "fb.setupNameTable({{'familyName': 'Fixture Empty', 'styleName': 'Regular'}})\n"
        "fb.setupOS2(sCapHeight=700, sxHeight=500, usWinAscent=800, usWinDescent=200)\n"
        "fb.setupPost()\n"
        "fb.save('{}')\n",
        font.string())));
    const auto db = FontDb::with_font_dirs({});
    const FacePtr face = outline_face(read_file(font));
    ASSERT_TRUE(face);
    const OutlinePtr box = db->outline(*face, 0);
    // The outer contour is inset 50 from both sides of the 500 advance (x 50 to 450) and runs from
    // the baseline to the cap height; the inner one lies 50 further in (x 100 to 400, y -650 to
    // -50). They wind in opposite directions, which keeps the middle hollow under the non-zero
    // rule. Element order counts in the comparison.
    const Outline expected{
        velmora_geom::PathEl::move_to({50, -700}), velmora_geom::PathEl::line_to({450, -700}),
        velmora_geom::PathEl::line_to({450, 0}),   velmora_geom::PathEl::line_to({50, 0}),
        velmora_geom::PathEl::close_path(),        velmora_geom::PathEl::move_to({100, -650}),
        velmora_geom::PathEl::line_to({100, -50}), velmora_geom::PathEl::line_to({400, -50}),
        velmora_geom::PathEl::line_to({400, -650}), velmora_geom::PathEl::close_path()};
    EXPECT_EQ(*box, expected);
    // Compares the pointers, not the outlines: the second call must return the same object.
    EXPECT_EQ(db->outline(*face, 0), box);  // cached
    EXPECT_TRUE(db->outline(*face, face->glyph_for(U' '))->empty());  // a space is not a box
    const Outline h = *db->outline(*face, face->glyph_for(U'H'));
    EXPECT_EQ(h.bounding_box().y0, -700);  // 700 above the baseline is y −700
}

TEST(GlyphOutlines, OwnMissingGlyphAndInstances) {
    const FacePtr sans = outline_face(compiled_font(kSourceSansRegular));
    // This font draws its own glyph 0, so no box takes its place.
    EXPECT_FALSE(FontDb::missing_box(*sans));
    EXPECT_FALSE(font_outline(*sans, 0).empty());
    // A glyph number beyond the font's last gives an empty outline, not an error.
    EXPECT_TRUE(font_outline(*sans, 999'999).empty());
    if (!std::filesystem::exists(kInterVariable)) return;
    const ByteVec inter = read_file(kInterVariable);
    const FacePtr light = outline_face(inter, {{sfnt::tag("wght"), 300}});
    const FacePtr heavy = outline_face(inter, {{sfnt::tag("wght"), 900}});
    const auto db = FontDb::with_font_dirs({});
    const std::uint32_t glyph = light->glyph_for(U'l');
    EXPECT_NE(*db->outline(*light, glyph), *db->outline(*heavy, glyph));
    // Both instances share the font bytes and the glyph number, so two entries show that the cache
    // tells variations apart.
    EXPECT_EQ(db->cached_outline_count(), 2u);
}

TEST(GlyphOutlines, CacheIsEmptiedWholeWhenFull) {
    const FacePtr face = outline_face(compiled_font(kJetBrainsMono));
    const auto db = FontDb::with_font_dirs({});
    const OutlinePtr first = db->outline(*face, 1'000'000);  // no such glyph: empty, still cached
    // Together with the first call this makes exactly kMaxCachedOutlines entries, all under
    // different glyph numbers.
    for (std::uint32_t g = 1; g < kMaxCachedOutlines; ++g) (void)db->outline(*face, 1'000'000 + g);
    EXPECT_EQ(db->cached_outline_count(), kMaxCachedOutlines);
    // A hit on a full cache empties nothing; only the new glyph requested next does, leaving
    // itself as the single entry.
    EXPECT_EQ(db->outline(*face, 1'000'000), first);
    (void)db->outline(*face, 2'000'000);
    EXPECT_EQ(db->cached_outline_count(), 1u);
    EXPECT_TRUE(first->empty());  // callers keep what they hold
}

// A face of sbix pictures (the colour format of Apple's emoji) is read as a CBDT one is: the picture of
// the largest strike, in its own colours, placed in font units from its origin offset.
TEST(ColourBitmaps, SbixPicturesAreReadFromTheLargestStrike) {
    VELMORA_REQUIRE_FONTTOOLS();
    TempDir dir;
    const auto font = dir / "sbix.ttf";
    ASSERT_TRUE(write_sbix_font(font));
    const FacePtr face = outline_face(read_file(font));
    ASSERT_TRUE(face);
    EXPECT_TRUE(has_color_bitmaps(*face));
    const std::uint32_t glyph = face->glyph_for(U'\U0001F600');
    ASSERT_NE(glyph, 0u);
    const ColorBitmapPtr picture = color_bitmap(*face, glyph);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 64u);
    ASSERT_EQ(picture->height, 32u);
    // Pixels are four bytes each, row after row without padding: pixel(4, 10) starts at byte 4 *
    // (10 * 64 + 4) = 2576. The channels are widened to int so that a failure prints numbers
    // rather than characters.
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = picture->pixels.data() + 4 * (std::size_t(y) * picture->width + x);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(4, 10), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(60, 20), (std::array<int, 4>{0, 255, 0, 255}));
    // 8 font units a pixel at 128 ppem of 1,024 units: 8 px left of the origin, its foot 4 px under the baseline.
    EXPECT_DOUBLE_EQ(picture->x0, -64.0);
    // 64 pixels at 8 units are 512, and -64 + 512 = 448.
    EXPECT_DOUBLE_EQ(picture->x1, 448.0);
    EXPECT_DOUBLE_EQ(picture->y1, 32.0);
    // The top is the foot less the height: 32 - 32 * 8 = -224.
    EXPECT_DOUBLE_EQ(picture->y0, -224.0);
}

}  // namespace
}  // namespace velmora_fonts::fontdb
