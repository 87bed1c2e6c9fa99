// The font registry: run fonts of static and variable faces, English names,
// glyph look-ups, the Embedded OpenType files and the embedding refusals.
#include "pptx/tests/helpers.hpp"

#include <filesystem>

#include "fonts/tests/helpers.hpp"

namespace {

using namespace velmora_pptx;
using velmora_fonts::fontdb::FacePtr;
namespace ft = velmora_fonts::testing;

constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Takes `bytes` by value and moves them into owned font data, so a caller may pass a temporary, or
// keep using its own copy as the collection test does with `plain`. `index` picks a face within a
// collection, and `variations` sets the axes of a variable font.
FacePtr face_of(std::vector<std::uint8_t> bytes, std::string family, std::string style, std::uint32_t index = 0,
                std::vector<velmora_fonts::fontdb::Variation> variations = {}) {
    return velmora_fonts::fontdb::make_face(velmora_fonts::sfnt::FontData::owned(std::move(bytes)),
                                            velmora_fonts::fontdb::FontSource::compiled_in(), index, std::move(family),
                                            std::move(style), std::move(variations));
}

// A TrueType font made from the compiled-in mono font with these names, in
// this record order, and this fsType.
std::vector<std::uint8_t> named_font(const std::vector<ft::NameRec>& records, std::uint16_t fs_type = 0) {
    // Only the `name` table and one field of `OS/2` are changed below; outlines, metrics and
    // character map stay those of the mono font. Two fonts made here therefore differ in nothing
    // but their names and fsType.
    auto tables = ft::font_tables(ft::compiled_font(ft::kJetBrainsMono));
    ft::ByteVec head;
    ft::ByteVec strings;
    ft::append16(head, 0);
    ft::append16(head, static_cast<std::uint16_t>(records.size()));
    // Where the strings begin: 6 header bytes plus 12 for each record, so three records put them
    // at byte 42.
    ft::append16(head, static_cast<std::uint16_t>(6 + 12 * records.size()));
    for (const ft::NameRec& r : records) {
        const auto units = base::utf8::to_utf16(r.text);
        ft::append16(head, r.platform);
        ft::append16(head, 1);
        ft::append16(head, r.language);
        ft::append16(head, r.id);
        ft::append16(head, static_cast<std::uint16_t>(units.size() * 2));
        // The offset counts from the start of the string storage, so it must be taken before this
        // record's text is appended. The length above is in bytes, two for each UTF-16 unit.
        ft::append16(head, static_cast<std::uint16_t>(strings.size()));
        for (const std::uint16_t u : units) ft::append16(strings, u);
    }
    head.insert(head.end(), strings.begin(), strings.end());
    tables[velmora_fonts::sfnt::tag("name")] = head;
    // fsType sits at byte 8 of `OS/2`, after the version, average width, weight class and width
    // class, two bytes each.
    ft::put16(tables[velmora_fonts::sfnt::tag("OS/2")], 8, fs_type);
    return ft::assemble(tables);
}

// Reads four bytes from `at`, which must all lie inside `b`. The top byte is widened to unsigned
// before its shift, because shifting a promoted int by 24 could reach the sign bit.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

TEST(PptxFonts, RegularAndBoldOfOneFamilyShareAnEntry) {
    if (!std::filesystem::exists(ft::kDejaVuSans) || !std::filesystem::exists(kDejaVuBold)) GTEST_SKIP();
    const FacePtr regular = face_of(ft::read_file(ft::kDejaVuSans), "DejaVu Sans", "Book");
    const FacePtr bold = face_of(ft::read_file(kDejaVuBold), "DejaVu Sans", "Bold");
    ASSERT_TRUE(regular && bold);
    fonts::Fonts registry;
    EXPECT_EQ(registry.use_face(regular), (fonts::RunFont{"DejaVu Sans", false, false}));
    EXPECT_EQ(registry.use_face(bold), (fonts::RunFont{"DejaVu Sans", true, false}));
    // Using a face a second time must not add an entry: the count below stays at two.
    registry.use_face(regular);
    EXPECT_EQ(registry.used().size(), 2U);
    auto [embedded, refused] = registry.embedded();
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(embedded.size(), 1U);
    // Style slots run regular, bold, italic, bold italic. The two faces fill slots 0 and 1 of one
    // family entry, and the other two stay empty.
    ASSERT_TRUE(embedded[0].styles[0] && embedded[0].styles[1]);
    EXPECT_FALSE(embedded[0].styles[2] || embedded[0].styles[3]);

    // The Embedded OpenType header, then the font file byte for byte.
    const std::vector<std::uint8_t>& eot = *embedded[0].styles[0];
    const std::vector<std::uint8_t> file = ft::read_file(ft::kDejaVuSans);
    EXPECT_EQ(le32(eot, 0), eot.size());
    EXPECT_EQ(le32(eot, 4), file.size());
    EXPECT_EQ(le32(eot, 8), 0x00020001U);
    EXPECT_EQ(eot[34] | (eot[35] << 8), 0x504C);
    EXPECT_EQ(le32(eot, 28), 400U) << "usWeightClass";
    // An assertion and not an expectation, since the comparison below steps back `file.size()`
    // bytes from the end of `eot` and would leave the buffer if it were shorter.
    ASSERT_GT(eot.size(), file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), eot.end() - static_cast<std::ptrdiff_t>(file.size())));
    const auto family = base::utf8::to_utf16("DejaVu Sans");
    // The field's length is in bytes: 11 UTF-16 units for "DejaVu Sans" give 22.
    EXPECT_EQ(eot[82] | (eot[83] << 8), family.size() * 2) << "the family name field follows the header";

    // The package lists one entry with both styles.
    std::vector<package::Slide> slides(1);
    // With one slide the master takes rId1, the slide rId2 and the four fixed parts rId3 to rId6,
    // so the fonts start at rId7.
    auto bytes = package::write(std::nullopt, slides, {}, embedded, "", "", 612, 792);
    ASSERT_TRUE(bytes);
    const std::string pres = velmora_pptx::testing::part(*bytes, "ppt/presentation.xml");
    EXPECT_NE(pres.find("<p:embeddedFont><p:font typeface=\"DejaVu Sans\"/><p:regular r:id=\"rId7\"/>"
                        "<p:bold r:id=\"rId8\"/></p:embeddedFont>"),
              std::string::npos)
        << pres;
}

TEST(PptxFonts, RefusalsByFlavourAndLicence) {
    struct Case {
        std::uint16_t fs_type;
        bool embeds;
    };
    // In 0x0006 the restricted bit 0x0002 is joined by the preview and print bit 0x0004, and the
    // more permissive one wins. The bitmap-only bit 0x0200 refuses the font alone as well as with
    // 0x0002.
    const Case cases[] = {{0x0002, false}, {0x0200, false}, {0x0202, false}, {0x0004, true},
                          {0x0006, true},  {0x0008, true},  {0, true}};
    for (const Case& c : cases) {
        // Each case has its own registry, since all the fonts share one family and style and a
        // second one would be taken for the face already used.
        fonts::Fonts registry;
        registry.use_face(face_of(named_font({{1, "Fixture"}, {2, "Regular"}}, c.fs_type), "Fixture", "Regular"));
        auto [embedded, refused] = registry.embedded();
        EXPECT_EQ(embedded.size(), c.embeds ? 1U : 0U) << c.fs_type;
        if (!c.embeds) {
            EXPECT_EQ(refused, std::vector<std::string>{"Fixture Regular (its licence forbids embedding)"}) << c.fs_type;
        }
    }
    // CFF flavour, a face of a collection and a variable instance are not plain TrueType.
    std::vector<std::uint8_t> otto = named_font({{1, "Cff"}, {2, "Regular"}});
    // Only the four-byte version tag is overwritten. The tables remain those of a font that embeds
    // in the cases above, and fsType is 0, so the refusal can come only from the flavour.
    otto[0] = 'O';
    otto[1] = 'T';
    otto[2] = 'T';
    otto[3] = 'O';
    const auto plain = named_font({{1, "Pair"}, {2, "Regular"}});
    fonts::Fonts registry;
    registry.use_face(face_of(otto, "Cff", "Regular"));
    // Index 1 selects the second of two identical fonts. Each would embed as a file of its own;
    // being part of a collection is what rules it out.
    registry.use_face(face_of(ft::make_collection({plain, plain}), "Pair", "Regular", 1));
    if (std::filesystem::exists(ft::kInterVariable)) {
        registry.use_face(face_of(ft::read_file(ft::kInterVariable), "Inter", "SemiBold", 0,
                                  {{velmora_fonts::sfnt::tag("wght"), 600}}));
    }
    // Refusals come in the order the faces were used, which the indices below rely on. There are
    // two or three, depending on whether the Inter file is installed.
    const auto refused = registry.embedded().second;
    ASSERT_GE(refused.size(), 2U);
    EXPECT_EQ(refused[0], "Cff Regular (not a TrueType font)");
    EXPECT_EQ(refused[1], "Pair Regular (not a TrueType font)");
    if (refused.size() == 3) {
        EXPECT_EQ(refused[2], "Inter SemiBold (not a TrueType font)");
    }
}

TEST(PptxFonts, RunFontsFromNamesAndInstances) {
    struct Case {
        const char* subfamily;
        bool bold;
        bool italic;
    };
    // The fonts differ only in subfamily, with the same weight class throughout, so bold and
    // italic must be read from the words: "SemiBold" counts as bold, "Medium" does not, and
    // "Oblique" counts as italic.
    const Case cases[] = {{"SemiBold Italic", true, true}, {"Oblique", false, true}, {"Medium", false, false}};
    for (const Case& c : cases) {
        fonts::Fonts registry;
        const auto run = registry.use_face(face_of(named_font({{1, "Fam"}, {2, c.subfamily}}), "Fam", c.subfamily));
        EXPECT_EQ(run, (fonts::RunFont{"Fam", c.bold, c.italic})) << c.subfamily;
    }
    // The English record wins over a French one before it; alone, the French one is used.
    const auto french_first = face_of(named_font({{1, "Famille", 0x040C}, {1, "Family", 0x0409}, {2, "Regular"}}),
                                      "x", "Regular");
    // The face was given the family "x", so this answer can only come from the name records.
    EXPECT_EQ(fonts::english(*french_first, 1), "Family");
    const auto french_only = face_of(named_font({{1, "Famille", 0x040C}, {2, "Regular"}}), "x", "Regular");
    EXPECT_EQ(fonts::english(*french_only, 1), "Famille");
    // No record with name id 5 was written, which gives no value and not an empty string.
    EXPECT_EQ(fonts::english(*french_only, 5), std::nullopt);

    // Two faces giving one run font: only the first is used.
    fonts::Fonts registry;
    const auto first = face_of(named_font({{1, "Same"}, {2, "Bold"}}), "Same", "Bold");
    registry.use_face(first);
    registry.use_face(face_of(named_font({{1, "Same"}, {2, "Bold"}}), "Same", "Bold"));
    ASSERT_EQ(registry.used().size(), 1U);
    EXPECT_EQ(registry.used()[0].second, first);

    // Returns instead of skipping, because the checks above have already run and a skip would mark
    // the whole test as skipped.
    if (!std::filesystem::exists(ft::kInterVariable)) return;
    const auto inter = ft::read_file(ft::kInterVariable);
    const auto semibold = face_of(inter, "Inter", "SemiBold", 0, {{velmora_fonts::sfnt::tag("wght"), 600}});
    const auto bold = face_of(inter, "Inter", "Bold", 0, {{velmora_fonts::sfnt::tag("wght"), 700}});
    ASSERT_TRUE(semibold && bold);
    ASSERT_FALSE(semibold->variations.empty());
    // Unlike the static SemiBold above, a SemiBold instance keeps its weight in the family name
    // and leaves the bold flag unset. The Bold instance stays in the plain "Inter" family and
    // carries the flag.
    EXPECT_EQ(registry.use_face(semibold), (fonts::RunFont{"Inter SemiBold", false, false}));
    EXPECT_EQ(registry.use_face(bold), (fonts::RunFont{"Inter", bold->weight >= 650, false}));
}

TEST(PptxFonts, GlyphLookUpsAndTheLowestCharacter) {
    auto tables = ft::font_tables(ft::compiled_font(ft::kJetBrainsMono));
    // Glyph 5 is shared by U+0041 and U+00C0, so the reverse look-up has to choose, and the lower
    // character wins. Glyph 99 and the letter Z are left unmapped for the failing look-ups.
    tables[velmora_fonts::sfnt::tag("cmap")] = ft::cmap_table({{U'A', 5}, {U'B', 6}, {U'\u00C0', 5}});
    const auto face = face_of(ft::assemble(tables), "Map", "Regular");
    ASSERT_TRUE(face);
    fonts::Fonts registry;
    EXPECT_EQ(registry.char_of(*face, 5), U'A');
    EXPECT_EQ(registry.char_of(*face, 99), std::nullopt);
    EXPECT_EQ(registry.glyph(*face, U'B'), 6U);
    EXPECT_EQ(registry.glyph(*face, U'Z'), std::nullopt);
    EXPECT_TRUE(registry.advance(*face, U'A').has_value());
    // The advance is looked up by character, so one without a glyph has no width at all, not a
    // width of zero.
    EXPECT_EQ(registry.advance(*face, U'Z'), std::nullopt);
}

TEST(PptxFonts, NameFieldsAreCut) {
    std::vector<std::uint8_t> buffer;
    fonts::utf16_name(buffer, "Ab");
    // Two zero bytes of padding, the length in bytes as a little-endian 16-bit number, then the
    // text in UTF-16LE.
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0, 0, 4, 0, 'A', 0, 'b', 0}));
    buffer.clear();
    fonts::utf16_name(buffer, std::string(40000, 'x'));
    // 40000 units would need 80000 bytes, more than the 16-bit length can state. The text is cut
    // to 32767 units, 65534 bytes, the largest even number that fits, so no unit is halved.
    EXPECT_EQ(buffer[2] | (buffer[3] << 8), 65534);
    EXPECT_EQ(buffer.size(), 4U + 2 * 32767U);
}

}  // namespace
