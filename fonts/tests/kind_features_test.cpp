/*
 * Checks the kind a face is given (file format and generic family) and the OpenType features read
 * from it. Real fonts go through `kind_face`, which builds a face directly from a file without a
 * database, while `kind::classify` is also called with bare values to test each rule alone.
 * Fixtures made from a compiled-in font cover what real files lack, such as a face without the
 * letter "l" or without feature tables. Where fontTools is installed, its reading of the same
 * files serves as the reference.
 */
#include <gtest/gtest.h>

#include "fonts/features.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/kind.hpp"
#include "fonts/text.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_fonts {
namespace {

using namespace velmora_fonts::testing;

// The face owns a copy of the file's bytes, and the family name is the caller's, not the font's.
// `read_file` turns a missing file into empty bytes, so tests on system fonts check that the path
// exists first.
fontdb::FacePtr kind_face(const std::filesystem::path& path, std::string family) {
    return fontdb::make_face(sfnt::FontData::owned(read_file(path)), fontdb::FontSource::system_file(path), 0,
                             std::move(family), "Regular", {});
}

TEST(FaceKinds, RealFonts) {
    struct Case {
        std::filesystem::path path;
        std::string family;
        std::uint8_t format;
        std::uint8_t generic;
    };
    // The plain TrueType files are expected to have format 0, the variable font 2 and the colour
    // font 3.
    const std::vector<Case> cases{
        // DejaVu Serif's PANOSE serif style is 6 (square): slab serif by the PANOSE rule.
        {kDejaVuSerif, "DejaVu Serif", 0, kind::kSlabSerif},
        {kDejaVuSans, "DejaVu Sans", 0, kind::kSansSerif},
        {kFontDataDir / "JetBrainsMono_400Regular.ttf", "JetBrains Mono", 0, kind::kMonospace},
        {kFontDataDir / "SourceSerif4_400Regular.ttf", "Source Serif 4", 0, kind::kSerif},
        // Noto Color Emoji's "post" table says fixed pitch: monospace comes first.
        {kNotoColorEmoji, "Noto Color Emoji", 3, kind::kMonospace},
        {kInterVariable, "Inter", 2, kind::kSansSerif},
    };
    for (const Case& c : cases) {
        // A missing system font drops only its own case; the compiled-in families' files in the
        // data folder are still checked.
        if (!std::filesystem::exists(c.path)) continue;
        const auto face = kind_face(c.path, c.family);
        ASSERT_TRUE(face) << c.family;
        EXPECT_EQ(face->kind().format, c.format) << c.family;
        EXPECT_EQ(face->kind().generic, c.generic) << c.family;
    }
}

TEST(FaceKinds, ClassificationRules) {
    // A PANOSE of zeros says nothing about the design, so the cases that use it are settled by the
    // other arguments.
    std::array<std::uint8_t, 10> panose{};
    // The fixed-pitch flag is stronger than the word "Serif" in the name.
    EXPECT_EQ(kind::classify(panose, 0, true, "Serif Thing"), kind::kMonospace);
    // The fourth PANOSE digit is the proportion, and 9 stands for monospaced; it wins over the
    // serif style in the second digit.
    EXPECT_EQ(kind::classify({2, 2, 0, 9}, 0, false, "X"), kind::kMonospace);
    // "Code" has to be a word of its own: "Source Code Pro" is monospace, but "Codex" on the next
    // line matches nothing and stays unknown.
    EXPECT_EQ(kind::classify(panose, 0, false, "Source Code Pro"), kind::kMonospace);
    EXPECT_EQ(kind::classify(panose, 0, false, "Codex"), kind::kUnknown);
    // For Latin text faces (first digit 2) the second digit is the serif style: 11 is a sans serif
    // and 6, in the next check, a square serif.
    EXPECT_EQ(kind::classify({2, 11}, 0, false, "X"), kind::kSansSerif);
    EXPECT_EQ(kind::classify({2, 6}, 0, false, "X"), kind::kSlabSerif);
    // Serif style 1 means "no fit", so PANOSE leaves the question open and family class 8, sans
    // serif, answers it.
    EXPECT_EQ(kind::classify({2, 1}, 8, false, "X"), kind::kSansSerif);  // falls through to the class
    // A first digit of 3 marks a handwritten face, whatever the digits after it say.
    EXPECT_EQ(kind::classify({3}, 0, false, "X"), kind::kScript);
    // With the class giving no answer the name decides, and "Brush" is recognised before "Serif".
    EXPECT_EQ(kind::classify(panose, 6, false, "Brush Serif"), kind::kScript);  // class 6 falls through
    EXPECT_EQ(kind::classify(panose, 0, false, "PT Sans Serif"), kind::kSansSerif);  // "sans" before "serif"
    EXPECT_EQ(kind::classify(panose, 0, false, "Roboto Slab"), kind::kSlabSerif);
}

TEST(FaceKinds, SerifTestOnTheLetterL) {
    for (const auto& [path, serif] : {std::pair{std::filesystem::path(kDejaVuSerif), true},
                                      std::pair{std::filesystem::path(kDejaVuSans), false}}) {
        if (!std::filesystem::exists(path)) continue;
        // The result is an optional, so an undecided face fails both comparisons: neither true nor
        // false equals an empty value.
        EXPECT_EQ(fontdb::has_serifs(*kind_face(path, "X")), serif) << path;
    }
    // Without "l" or "I" the test is undecided.
    auto tables = font_tables(compiled_font(kJetBrainsMono));
    // The outlines stay in the font, but with just "a" in the character map there is no way to
    // reach the letters that the test measures.
    tables[sfnt::tag("cmap")] = cmap_table({{U'a', 5}});
    const auto face = fontdb::make_face(sfnt::FontData::owned(assemble(tables)), fontdb::FontSource::compiled_in(), 0,
                                        "X", "Regular", {});
    EXPECT_EQ(fontdb::has_serifs(*face), std::nullopt);
}

TEST(FaceKinds, FamilyKindFromTheCatalogWithoutLoading) {
    VELMORA_REQUIRE_FILE(kDejaVuSerif);
    TempDir dir;
    // A link puts this one font alone into a folder, so the catalog does not have to read the
    // system's whole font collection.
    std::filesystem::create_symlink(kDejaVuSerif, dir / "serif.ttf");
    const auto db = fontdb::FontDb::with_font_dirs({dir.path()});
    const auto view = db->scoped(0);
    const auto kind = view.family_kind("DejaVu Serif");
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->first.generic, kind::kSlabSerif);
    EXPECT_TRUE(kind->second.has_value());
    // Shows that the answer above came from the catalog: asking for the kind must not load the
    // family as a side effect.
    EXPECT_FALSE(db->is_loaded("DejaVu Serif"));
    EXPECT_FALSE(view.family_kind("No Such Family"));
    EXPECT_EQ(view.family_kind("JetBrains Mono")->first.generic, kind::kMonospace);  // loaded
}

// `font_features` lists exactly the GSUB and GPOS feature tags fontTools reads.
TEST(FontFeatures, AgreeWithFontTools) {
    VELMORA_REQUIRE_FONTTOOLS();
    for (const std::filesystem::path& path :
         {std::filesystem::path(kDejaVuSans), kFontDataDir / "Inter_400Regular.ttf", kFontDataDir / "SourceSans3_400Regular.ttf",
          std::filesystem::path("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf")}) {
        if (!std::filesystem::exists(path)) continue;
        // Doubled braces become the single ones of Python's set comprehension, and {} takes the
        // font's path. A tag used by several scripts is printed once because the script gathers a
        // set.
        const auto out = run_fonttools(fmt::format(
            "from fontTools.ttLib import TTFont\n"
            "f = TTFont('{}')\n"
            "tags = set()\n"
            "for t in ('GSUB', 'GPOS'):\n"
            "    if t in f and f[t].table.FeatureList:\n"
            "        tags |= {{r.FeatureTag for r in f[t].table.FeatureList.FeatureRecord}}\n"
            "print(' '.join(sorted(tags)))\n",
            path.string()));
        // fontTools is known to be there at this point, so an empty result means that the script
        // itself failed.
        ASSERT_TRUE(out);
        // Both sides are sets, so the order of the features does not matter, but a tag that is
        // missing or extra on either side fails the test.
        std::set<std::string> expected;
        std::istringstream in(*out);
        for (std::string t; in >> t;) expected.insert(t);
        // fontTools shows tags without their padding spaces (" RQD" as "RQD").
        std::set<std::string> ours;
        for (const std::string& t : features::font_features(*kind_face(path, "X")).tags) {
            ours.insert(std::string(text::trim(t)));
        }
        EXPECT_EQ(ours, expected) << path;
    }
}

TEST(FontFeatures, StylisticSetNames) {
    const auto inter_face = kind_face(kFontDataDir / "Inter_400Regular.ttf", "Inter");
    ASSERT_TRUE(inter_face) << (kFontDataDir / "Inter_400Regular.ttf");
    const auto inter = features::font_features(*inter_face);
    // The keys are the numbers of the stylistic sets, so 1 belongs to "ss01". `at` throws for a
    // set without a name, which fails the test.
    EXPECT_EQ(inter.set_names.at(1), "Open digits");
    EXPECT_EQ(inter.set_names.at(3), "Round quotes & commas");
    EXPECT_EQ(features::font_features(*kind_face(kFontDataDir / "SourceSans3_400Regular.ttf", "S")).set_names.at(2),
              "Simple a g l");
    // A face without GSUB and GPOS has no features.
    auto tables = font_tables(compiled_font(kJetBrainsMono));
    // Both tables have to go, since either of them can list features.
    tables.erase(sfnt::tag("GSUB"));
    tables.erase(sfnt::tag("GPOS"));
    const auto bare = fontdb::make_face(sfnt::FontData::owned(assemble(tables)), fontdb::FontSource::compiled_in(), 0,
                                        "X", "Regular", {});
    const auto none = features::font_features(*bare);
    EXPECT_TRUE(none.tags.empty());
    EXPECT_TRUE(none.set_names.empty());
}

}  // namespace
}  // namespace velmora_fonts
