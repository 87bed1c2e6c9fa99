/*
 * Builds single font faces from raw sfnt bytes and checks what each one reports: weight, slant,
 * metrics, character coverage, embedding permissions and names. Most tests go through face_from,
 * which hands the bytes to make_face at collection index 0; a null FacePtr means they were
 * refused. Fixtures are compiled-in fonts taken whole, fonts made by make_font, or compiled-in
 * fonts split into tables, edited and assembled again. The last test touches a registry shared
 * with other tests, so it compares against a count taken beforehand.
 */
#include "fonts/face.hpp"

#include <gtest/gtest.h>

#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_fonts::fontdb {
namespace {

using namespace velmora_fonts::testing;

// The family is passed as "Fixture" whatever the bytes' own name table says, and the style is the
// caller's word alone. A test can therefore pair a font with a style that contradicts it and see
// which of the two wins.
FacePtr face_from(const ByteVec& bytes, std::vector<Variation> variations = {}, std::string style = "Regular") {
    return make_face(sfnt::FontData::owned(bytes), FontSource::compiled_in(), 0, "Fixture", std::move(style),
                     std::move(variations));
}

TEST(FontFaceNames, NormKeepsLettersAndDigitsInLowerCase) {
    // Separators vanish instead of collapsing into one, so "Semi-Bold Italic" and "semibold
    // italic" end up as the same key. Letters outside ASCII are kept and lowered too.
    EXPECT_EQ(norm("Semi-Bold Italic"), "semibolditalic");
    EXPECT_EQ(norm("semibold  italic"), "semibolditalic");
    EXPECT_EQ(norm("W3 Ünïcode_Σ"), "w3ünïcodeσ");
    EXPECT_EQ(norm("İ"), "i\u0307");  // full lower-case mapping: one letter becomes two characters
}

TEST(FontFaceNames, StyleWordsGiveWeightAndSlant) {
    // Compound words have to win over the words inside them: "Extra Light" holds "Light" and
    // "ExtraBold" holds "Bold", so trying the short word first would give 300 and 700 instead of
    // 200 and 800. Words that say nothing about weight, such as "Condensed", are passed over, and
    // an empty style counts as 400.
    const std::vector<std::pair<std::string_view, float>> weights{
        {"Extra Light", 200}, {"UltraLight Italic", 200}, {"SemiBold", 600}, {"Demi Bold", 600},
        {"ExtraBold", 800},   {"Hairline", 100},          {"Thin", 100},     {"Light", 300},
        {"Medium", 500},      {"Bold Condensed", 700},    {"Black", 900},    {"Heavy", 900},
        {"Regular", 400},     {"", 400}};
    for (const auto& [style, weight] : weights) EXPECT_EQ(style_weight(style), weight) << style;
    // The short form "it" counts as a word of its own, in either case. "Iterative" begins with the
    // same letters and must stay upright, so a plain prefix or substring match would be wrong.
    for (const std::string_view s : {"Italic", "Bold Oblique", "it", "IT"}) EXPECT_TRUE(style_italic(s)) << s;
    for (const std::string_view s : {"Regular", "Iterative", "Roman"}) EXPECT_FALSE(style_italic(s)) << s;
}

TEST(FontFace, CompiledInFaceAnswersItsQueries) {
    const FacePtr face = face_from(compiled_font(kSourceSansRegular));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->units_per_em, 1000);
    EXPECT_EQ(face->weight, 400);
    EXPECT_FALSE(face->italic);
    // Descent is reported as a positive distance, unlike the usually negative descender stored in
    // a font's own tables.
    EXPECT_GT(face->ascent, 0);
    EXPECT_GT(face->descent, 0);
    EXPECT_GT(face->cap_height, 500);
    EXPECT_LT(face->x_height, face->cap_height);
    EXPECT_TRUE(face->covers(U'A'));
    EXPECT_FALSE(face->covers(U'\u4E00'));
    EXPECT_NE(face->glyph_for(U'A'), 0u);
    EXPECT_EQ(face->glyph_for(U'\u4E00'), 0u);
    EXPECT_GT(face->advance(face->glyph_for(U'M')), 0);
    // An sfnt font counts its glyphs in 16 bits, so 999,999 lies past the end of the font. With
    // 1000 units per em the fallback advance is 1000 / 2 = 500.
    EXPECT_EQ(face->advance(999'999), 500);  // no such glyph: half an em
    EXPECT_TRUE(face->glyph_is_mark(face->glyph_for(U'\u0301')));
    EXPECT_FALSE(face->glyph_is_mark(face->glyph_for(U'a')));
    EXPECT_EQ(face->postscript_name(), "SourceSans3-Regular");
    EXPECT_FALSE(face->added());
    const auto chars = face->chars();
    ASSERT_FALSE(chars.empty());
    EXPECT_TRUE(std::is_sorted(chars.begin(), chars.end()));
    // Comparing neighbours is enough to prove that no character is listed twice, because the list
    // was just shown to be sorted.
    EXPECT_EQ(std::adjacent_find(chars.begin(), chars.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
              chars.end());
    for (const auto& [c, g] : chars) {
        EXPECT_NE(g, 0u);
        // The comparison with covers() stops at U+FFFF; for characters above that, the loop
        // requires just a non-zero glyph.
        if (c <= 0xFFFF) {
            EXPECT_TRUE(face->covers(c));
        }
    }
}

TEST(FontFace, WeightAndSlantFollowVariationsThenTheFont) {
    const ByteVec font = compiled_font(kJetBrainsMono);
    struct Case {
        std::vector<Variation> variations;
        std::string style;
        float weight;
        bool italic;
    };
    // A "wght" setting beats the style words, so 650 wins over "Light". With variations but no
    // "wght" the style words decide, so "Bold Condensed" gives 700; with no variations the font's
    // own class decides, so "Black" stays 400. Slant works alike: a "slnt" or "ital" setting
    // overrides the word "Italic", and a value close to zero, such as 0.05 or 0.2, counts as
    // upright.
    const std::vector<Case> cases{
        {{{sfnt::tag("wght"), 650}}, "Light Italic", 650, true},
        {{{sfnt::tag("wdth"), 80}}, "Bold Condensed", 700, false},
        {{}, "Black", 400, false},  // no variations: the OS/2 weight class
        {{{sfnt::tag("slnt"), -12}}, "Regular", 400, true},
        {{{sfnt::tag("slnt"), 0.05f}}, "Italic", 400, false},
        {{{sfnt::tag("ital"), 1}}, "Regular", 400, true},
        {{{sfnt::tag("ital"), 0.2f}, {sfnt::tag("ital"), 1}}, "Regular", 400, false},  // the first setting counts
        // Without a "wght" axis to bound it, a weight setting keeps to the weight scale.
        {{{sfnt::tag("wght"), 1e30f}}, "Regular", 1000, false},
        {{{sfnt::tag("wght"), -1e30f}}, "Regular", 1, false},
    };
    for (const Case& c : cases) {
        // The same font bytes serve every case, so differences in the results can come from the
        // variations and the style alone.
        const FacePtr face = face_from(font, c.variations, c.style);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->weight, c.weight) << c.style;
        EXPECT_EQ(face->italic, c.italic) << c.style;
    }
}

TEST(FontFace, TableDefaults) {
    // Units per em read as 0 become 1.
    EXPECT_EQ(face_from(make_font({.family = "Fixture", .units_per_em = 0}))->units_per_em, 1);

    // No declared cap height and no H, I, E or T: 0.72 of the ascent.
    auto tables = font_tables(compiled_font(kJetBrainsMono));
    // Just the version number is overwritten and the table keeps its length, so a reader must go
    // by the version and not by whether bytes are present at the later fields.
    put16(tables[sfnt::tag("OS/2")], 0, 1);  // version 1 has no cap height or x-height
    // The new map holds "a" alone, so there is no capital letter left whose outline could be
    // measured for the cap height.
    tables[sfnt::tag("cmap")] = cmap_table({{U'a', 5}});
    const FacePtr bare = face_from(assemble(tables));
    ASSERT_TRUE(bare);
    EXPECT_DOUBLE_EQ(bare->cap_height, 0.72 * bare->ascent);
    EXPECT_FALSE(bare->covers(U'A'));
    EXPECT_TRUE(bare->covers(U'a'));

    // Without a character map nothing is covered or listed.
    tables.erase(sfnt::tag("cmap"));
    // The edited OS/2 table is still in the set. A missing character map does not make the face
    // unusable; it just leaves every lookup without a glyph.
    const FacePtr no_cmap = face_from(assemble(tables));
    ASSERT_TRUE(no_cmap);
    EXPECT_TRUE(no_cmap->chars().empty());
    EXPECT_FALSE(no_cmap->covers(U'a'));
    EXPECT_EQ(no_cmap->glyph_for(U'a'), 0u);
}

TEST(FontFace, EmbeddingPermissions) {
    struct Case {
        std::uint16_t fs_type;
        bool restricted;
        bool bitmap_only;
    };
    // In the OS/2 fsType field 0x0002 is restricted, 0x0004 preview and print, 0x0008 editable and
    // 0x0200 bitmap only. In 0x0006 the restricted bit stands beside a more permissive one, and
    // the permissive one wins. In 0x0202 restricted stands without such a bit, so both answers are
    // true.
    for (const Case c : {Case{0x0002, true, false}, Case{0x0006, false, false}, Case{0x0008, false, false},
                         Case{0x0202, true, true}, Case{0x0000, false, false}}) {
        const FacePtr face = face_from(make_font({.family = "Fixture", .fs_type = c.fs_type}));
        EXPECT_EQ(face->restricted_licence(), c.restricted) << c.fs_type;
        EXPECT_EQ(face->bitmap_only(), c.bitmap_only) << c.fs_type;
    }
    auto tables = font_tables(compiled_font(kJetBrainsMono));
    // Without an OS/2 table there is no permission field to read, so neither limit applies, and
    // the weight falls back to 400.
    tables.erase(sfnt::tag("OS/2"));
    const FacePtr no_os2 = face_from(assemble(tables));
    ASSERT_TRUE(no_os2);
    EXPECT_FALSE(no_os2->restricted_licence());
    EXPECT_FALSE(no_os2->bitmap_only());
    EXPECT_EQ(no_os2->weight, 400);
}

TEST(FontFace, RefusedBytesAndIndexes) {
    // Three bytes cannot even hold the four-byte version tag at the start of an sfnt font.
    EXPECT_FALSE(face_from(ByteVec{1, 2, 3}));
    // A plain font file has a single face at index 0, so index 1 is refused and not taken as 0.
    EXPECT_FALSE(make_face(sfnt::FontData::owned(compiled_font(kJetBrainsMono)), FontSource::compiled_in(), 1, "F", "R", {}));
}

TEST(FontFace, InstancesAndFileFaces) {
    VELMORA_REQUIRE_FILE(kInterVariable);
    const ByteVec bytes = read_file(kInterVariable);
    const FacePtr regular = make_face(sfnt::FontData::owned(bytes), FontSource::system_file(kInterVariable), 0,
                                      "Inter", "Regular", {});
    // Building the instance from the first face's data and source lets the two share one copy of
    // the bytes, which same_bytes confirms below.
    const FacePtr bold = make_face(regular->data, regular->source, 0, "Inter", "Regular {wght:700}",
                                   {{sfnt::tag("wght"), 700}});
    ASSERT_TRUE(regular && bold);
    EXPECT_TRUE(regular->data.same_bytes(bold->data));
    EXPECT_TRUE(regular->location.empty());
    // An instance holds one coordinate for each axis of the font, although the variation list
    // named just "wght". The default face keeps an empty location instead.
    ASSERT_EQ(bold->location.size(), regular->axis_count());
    EXPECT_TRUE(regular->postscript_name().has_value());
    EXPECT_FALSE(bold->postscript_name().has_value());  // an instance has no PostScript name of its own
    EXPECT_TRUE(regular->added().has_value());
    // Both faces read the same tables, so a wider M shows that advances follow the instance's
    // location.
    EXPECT_GT(bold->advance(bold->glyph_for(U'M')), regular->advance(regular->glyph_for(U'M')));
}

TEST(FaceRef, RegistersEachFaceOnce) {
    const FacePtr face = face_from(compiled_font(kInterRegular));
    const FacePtr other = face_from(compiled_font(kInterRegular));
    // Equal bytes still make two distinct faces with rising ids; identity belongs to the face
    // object, not to its content.
    EXPECT_GT(other->id, face->id);
    const std::size_t before = registered_face_count();
    const FaceRef a = FaceRef::of(face);
    const FaceRef b = FaceRef::of(face);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.get(), face.get());
    // The count rises by one for two calls: making the face had not registered it, the first of()
    // did, and the second found it there.
    EXPECT_EQ(registered_face_count(), before + 1);
    EXPECT_TRUE(a);
    EXPECT_FALSE(FaceRef{});
    EXPECT_NE(FaceRef{}, a);
}

}  // namespace
}  // namespace velmora_fonts::fontdb
