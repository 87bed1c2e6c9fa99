/*
 * Checks how a font is assigned to a script group, how the families are ordered for a menu, and
 * how a font file is put together. The classification tests build bytes with `grouped_font`, open
 * them again through `classify_bytes` and compare the group and the localised name. Together the
 * cases fix the precedence of the evidence: "meta" tags, then name hints backed by code pages,
 * then the code pages alone, and the character map last. The real CJK collection is a cross-check
 * that is skipped where the file is not installed.
 */
#include "fonts/group.hpp"

#include <gtest/gtest.h>

#include "fonts/face.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_fonts::group {
namespace {

using namespace velmora_fonts::testing;

// Builds a "meta" table with one data map. The header takes 16 bytes and the single record 12, so
// the text starts at 16 + 12 = 28, the offset written into the record.
ByteVec meta_table(std::string_view dlng) {
    ByteVec t;
    append32(t, 1);
    append32(t, 0);
    append32(t, 0);
    append32(t, 1);
    append32(t, sfnt::tag("dlng"));
    append32(t, 28);
    append32(t, static_cast<std::uint32_t>(dlng.size()));
    t.insert(t.end(), dlng.begin(), dlng.end());
    return t;
}

// JetBrains Mono under another name, with the given code pages and "meta" table.
ByteVec grouped_font(std::string family, std::uint32_t code_pages, std::string_view dlng = {},
                     std::vector<NameRec> names = {}) {
    // The finished font is taken apart again because `FixtureFont` has no field for code pages.
    // Bytes 78 and 82 of "OS/2" hold the two code page words; the second is cleared so that only
    // `code_pages` speaks.
    auto tables = font_tables(make_font({.family = std::move(family), .extra_names = std::move(names)}));
    put32(tables[sfnt::tag("OS/2")], 78, code_pages);
    put32(tables[sfnt::tag("OS/2")], 82, 0);
    if (!dlng.empty()) tables[sfnt::tag("meta")] = meta_table(dlng);
    return assemble(tables);
}

// The bytes must open as a font, since the result of `open` is dereferenced unchecked. `family` is
// handed in rather than read from the font, so a test can pair any name with any tables.
std::pair<FontGroup, std::optional<std::string>> classify_bytes(const ByteVec& bytes, std::string_view family) {
    const auto font = sfnt::Font::open(bytes, 0);
    return classify(*font, family);
}

// Bits of the first "OS/2" code page word: 0 is Latin 1, 17 Japanese, 18 Simplified Chinese and 20
// Traditional Chinese. Bit 19, Korean, is written out where it is used.
constexpr std::uint32_t kLatin1 = 1;
constexpr std::uint32_t kJapanese = 1u << 17;
constexpr std::uint32_t kSimplified = 1u << 18;
constexpr std::uint32_t kTraditional = 1u << 20;

TEST(FontGroup, MetaLanguageTags) {
    // Tags match without regard to case, surrounding spaces or "_" for "-", as " ZH_hk " shows.
    // The first tag in the list does not simply win: "Kore,Hans" gives Simplified Chinese.
    const std::vector<std::pair<std::string_view, std::optional<FontGroup>>> cases{
        {"Jpan, Hani", FontGroup::Japanese}, {"zh-Hant", FontGroup::ChineseTraditional},
        {"zh-TW", FontGroup::ChineseTraditional}, {"zh", FontGroup::ChineseSimplified},
        {"ko", FontGroup::Korean}, {"ja", FontGroup::Japanese}, {"en, ja", FontGroup::Japanese},
        {" ZH_hk ", FontGroup::ChineseTraditional}, {"Kore,Hans", FontGroup::ChineseSimplified},
        {"Latn, Cyrl", std::nullopt}, {"", std::nullopt}};
    for (const auto& [list, expected] : cases) {
        const ByteVec meta = meta_table(list);
        EXPECT_EQ(meta_group(meta, sfnt::tag("dlng")), expected) << list;
        // The table holds no "slng" map, so asking for it must give nothing even when "dlng" names
        // a language.
        EXPECT_EQ(meta_group(meta, sfnt::tag("slng")), std::nullopt);
    }
}

TEST(FontGroup, DeclaredBeforeCovered) {
    struct Case {
        std::string family;
        std::uint32_t code_pages;
        std::string_view dlng;
        FontGroup expected;
    };
    // A suffix in the name counts only if the code pages support it: "SC" picks Simplified over
    // Japanese, while "KR" without bit 19 is ignored. With no usable hint, Japanese comes before
    // Simplified when both bits are set.
    const std::vector<Case> cases{
        {"Fixture Mincho", kLatin1 | kSimplified, "Jpan,Hani", FontGroup::Japanese},  // "meta" wins
        {"Fixture SC", kJapanese | kSimplified, "", FontGroup::ChineseSimplified},
        {"Fixture KR", kJapanese | kSimplified, "", FontGroup::Japanese},  // KR is not among its code pages
        {"Fixture", kJapanese | kSimplified, "", FontGroup::Japanese},
        {"Fixture HC", kSimplified | kTraditional, "", FontGroup::ChineseTraditional},
        {"Fixture_TC", kTraditional, "", FontGroup::ChineseTraditional},
        {"Fixture", kLatin1, "", FontGroup::Western},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_bytes(grouped_font(c.family, c.code_pages, c.dlng), c.family).first, c.expected) << c.family;
    }
    // Declared Western: the character map is not probed even when it has kanji.
    auto tables = font_tables(grouped_font("Fixture", kLatin1));
    tables[sfnt::tag("cmap")] = cmap_table({{0x4E00, 3}});
    EXPECT_EQ(classify_bytes(assemble(tables), "Fixture").first, FontGroup::Western);
    // Nothing declared: the first probe the map has decides.
    tables = font_tables(grouped_font("Fixture", 0));
    // Both a Han character and a Hangul syllable are mapped, and Korean is expected, so Hangul has
    // to be probed before U+4E00.
    tables[sfnt::tag("cmap")] = cmap_table({{0x4E00, 3}, {0xAC00, 4}});
    EXPECT_EQ(classify_bytes(assemble(tables), "Fixture").first, FontGroup::Korean);
    tables[sfnt::tag("cmap")] = cmap_table({{0x4E00, 3}});
    EXPECT_EQ(classify_bytes(assemble(tables), "Fixture").first, FontGroup::ChineseSimplified);
}

TEST(FontGroup, LocalisedNames) {
    const std::vector<NameRec> korean_same{{1, "Fixture Gothic", 0x0412}};
    // The Korean record (language 0x0412) decides nothing but the group here: its text equals the
    // family name, so no separate localised name is returned.
    EXPECT_EQ(classify_bytes(grouped_font("Fixture Gothic", 1u << 19, "", korean_same), "Fixture Gothic"),
              std::pair(FontGroup::Korean, std::optional<std::string>()));
    // ID 16 is preferred to ID 1 for the localised name, and the spaces around it are trimmed.
    const std::vector<NameRec> japanese{{16, "  フィクスチャ明朝 ", 0x0411}, {1, "別名", 0x0411}};
    EXPECT_EQ(classify_bytes(grouped_font("Fixture Mincho", kJapanese, "", japanese), "Fixture Mincho"),
              std::pair(FontGroup::Japanese, std::optional<std::string>("フィクスチャ明朝")));
    // A Mac-platform Japanese name declares the group.
    const std::vector<NameRec> mac{{1, "Fixture", 11, 1}};
    // On platform 1 the language number 11 means Japanese. The code pages are zero, so they cannot
    // be what yields the group.
    EXPECT_EQ(classify_bytes(grouped_font("Fixture", 0, "", mac), "Fixture").first, FontGroup::Japanese);
}

TEST(FontGroup, RealCjkFaces) {
    VELMORA_REQUIRE_FILE(kNotoSansCjk);
    const ByteVec bytes = read_file(kNotoSansCjk);
    // One entry for each of the first five faces, in file order; the last two faces both count as
    // Traditional Chinese.
    const std::vector<FontGroup> expected{FontGroup::Japanese, FontGroup::Korean, FontGroup::ChineseSimplified,
                                          FontGroup::ChineseTraditional, FontGroup::ChineseTraditional};
    for (std::uint32_t i = 0; i < expected.size(); ++i) {
        const auto font = sfnt::Font::open(bytes, i);
        ASSERT_TRUE(font);
        const auto family = fontdb::name(*font, {16, 1}).value();
        EXPECT_EQ(classify(*font, family).first, expected[i]) << family;
    }
}

TEST(FontGroup, AssembledFileLayout) {
    // The tags are given out of order and two lengths are not multiples of four, so both the
    // sorting and the padding are exercised.
    const auto file = sfnt({{sfnt::tag("zzzz"), ByteVec(1, 7)}, {sfnt::tag("aaaa"), ByteVec(5, 1)},
                            {sfnt::tag("mmmm"), ByteVec(8, 2)}});
    ASSERT_TRUE(file);
    // The header and three records take 12 + 3 × 16 = 60 bytes. "aaaa" has 5 bytes padded to 8,
    // "mmmm" starts at 68, and "zzzz" starts at 76 with 1 byte padded to 4, which ends the file at
    // 80.
    EXPECT_EQ(file->size(), 80u);
    EXPECT_EQ(sfnt::be16(file->data() + 4), 3);   // numTables
    // The largest power of two not above 3 tables is 2, so this is 2 × 16 = 32, the selector is
    // log2(2) = 1, and the shift is 3 × 16 − 32 = 16.
    EXPECT_EQ(sfnt::be16(file->data() + 6), 32);  // searchRange
    EXPECT_EQ(sfnt::be16(file->data() + 8), 1);   // entrySelector
    EXPECT_EQ(sfnt::be16(file->data() + 10), 16); // rangeShift
    const std::array<std::pair<std::string_view, std::uint32_t>, 3> records{{{"aaaa", 60}, {"mmmm", 68}, {"zzzz", 76}}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sfnt::be32(file->data() + 12 + 16 * i), sfnt::tag(records[i].first));
        EXPECT_EQ(sfnt::be32(file->data() + 12 + 16 * i + 8), records[i].second);
    }
    const auto font = sfnt::Font::open(*file, 0);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->table(sfnt::tag("mmmm"))->size(), 8u);
}

TEST(FontGroup, MenuOrderAndSearch) {
    std::vector<FamilyInfo> families{
        {"Zeta Mincho", std::string("あ明朝"), FontGroup::Japanese},
        {"Beta Gothic", std::string("ん明朝"), FontGroup::Japanese},
        {"zulu", std::nullopt, FontGroup::Western},
        {"Hangul Sans", std::nullopt, FontGroup::Korean},
        {"Alpha", std::nullopt, FontGroup::Western},
        {"alpha", std::nullopt, FontGroup::Western},
    };
    // Groups come first, Western before Japanese before Korean. With false, the Japanese families
    // are ordered by their localised names, so "あ明朝" puts Zeta Mincho ahead of Beta Gothic.
    sort_for_menu(families, false);
    std::vector<std::string> order;
    for (const FamilyInfo& f : families) order.push_back(f.family);
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha", "zulu", "Zeta Mincho", "Beta Gothic", "Hangul Sans"}));
    // With true the English names order the group instead, which moves Beta Gothic up to index 3,
    // the first place after the three Western families.
    sort_for_menu(families, true);
    EXPECT_EQ(families[3].family, "Beta Gothic");
    EXPECT_TRUE(families[0].matches(""));
    EXPECT_TRUE(families[3].matches("gothic"));
    EXPECT_TRUE(families[3].matches("ん明"));
    EXPECT_FALSE(families[3].matches("mincho"));
}

}  // namespace
}  // namespace velmora_fonts::group
