/*
 * Tests which face stands in for a character: by language, for emoji, for characters that no font
 * maps, and among faces already loaded. Each fixture fills a temporary directory with fonts first,
 * then opens a FontDb on it and builds the catalog; lookups run through a view of scope 0, which
 * has no document fonts. Differences in bytes_read() reveal whether a lookup had to read a file.
 * The second fixture compares two databases over the same files to show that loading a face for
 * the interface leaves document lookups as they were.
 */
#include <gtest/gtest.h>

#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"
#include "fonts/tovel.hpp"

namespace velmora_fonts::fontdb {
namespace {

using namespace velmora_fonts::testing;

// A Han character used in both Japanese and Chinese, so several families can answer and the
// language tag has to choose.
constexpr char32_t kKanji = U'\u6F22';
constexpr char32_t kEmoji = U'\U0001F600';
constexpr char32_t kNobody = U'\U00013002';  // no fixture font maps it

// A catalog of the system's CJK collection and emoji font, and two fixture fonts that map
// otherwise unmapped characters, padded to just within and just past the 40 MiB read limit.
class FallbackFaces : public ::testing::Test {
protected:
    void SetUp() override {
        // The system fonts are linked, not copied, and left out when not installed. Tests that
        // depend on one of them require the file themselves.
        if (std::filesystem::exists(kNotoSansCjk)) std::filesystem::create_symlink(kNotoSansCjk, dir / "cjk.ttc");
        if (std::filesystem::exists(kNotoColorEmoji)) std::filesystem::create_symlink(kNotoColorEmoji, dir / "emoji.ttf");
        const auto padded = [&](std::string name, std::string family, char32_t c, std::uint64_t size) {
            // The small font gets a character map with one entry and is then stretched with zero
            // bytes. The padding lies after the tables, so the offsets in the table directory stay
            // valid and the font still opens.
            auto tables = font_tables(make_font({.family = std::move(family)}));
            tables[sfnt::tag("cmap")] = cmap_table({{c, 5}});
            write_file(dir / name, assemble(tables));
            std::filesystem::resize_file(dir / name, size);
        };
        // 40 × 1024 × 1024 = 41,943,040, so the first file sits exactly on the limit and the
        // second is one byte past it. Each maps its own character, which tells the two apart in a
        // lookup.
        padded("within.ttf", "Fixture Within", U'\U00013000', 41'943'040);
        padded("beyond.ttf", "Fixture Beyond", U'\U00013001', 41'943'041);
        db = FontDb::with_font_dirs({dir.path()});
        db->ensure_catalog();
    }

    // Members are destroyed in reverse order, so the database goes before the directory it reads
    // from. Keep dir declared first.
    TempDir dir;
    std::unique_ptr<FontDb> db;
};

TEST_F(FallbackFaces, KanjiByLanguage) {
    VELMORA_REQUIRE_FILE(kNotoSansCjk);
    const ScopedFonts v = db->scoped(0);
    // The second argument is the id of a face to leave out, and 0 is passed when there is none.
    const FacePtr ja = v.fallback_for(kKanji, 0, "ja-JP");
    ASSERT_TRUE(ja);
    const auto& chain = japanese_chain();
    EXPECT_NE(std::find(chain.begin(), chain.end(), ja->family), chain.end()) << ja->family;
    // Which family of the chain answers depends on the build: with the IPAex fonts compiled in,
    // the Mincho face comes ahead of the installed ones.
    if (!japanese_document_fonts().empty()) {
        EXPECT_EQ(ja->family, "IPAexMincho");
    }
    const FacePtr tc = v.fallback_for(kKanji, 0, "zh-Hant");
    ASSERT_TRUE(tc);
    EXPECT_EQ(tc->family, "Noto Sans CJK TC");
    EXPECT_EQ(v.fallback_for(kKanji, 0, "zh-TW")->family, "Noto Sans CJK SC");  // not "zh-Hant": Simplified
    EXPECT_EQ(v.fallback_for(U'\uAC00', 0, "ja")->family, "Noto Sans CJK KR");  // Hangul: the Korean list
    // The excluded face is never returned.
    EXPECT_NE(v.fallback_for(kKanji, tc->id, "zh-Hant"), tc);
}

TEST_F(FallbackFaces, EmojiLoadsItsFontOnce) {
    VELMORA_REQUIRE_FILE(kNotoColorEmoji);
    const ScopedFonts v = db->scoped(0);
    // Read after SetUp has built the catalog, so the difference below counts this lookup alone.
    const std::uint64_t before = db->bytes_read();
    const FacePtr emoji = v.fallback_for(kEmoji, 0, std::nullopt);
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->family, "Noto Color Emoji");
    EXPECT_EQ(db->bytes_read() - before, std::filesystem::file_size(kNotoColorEmoji));
    const std::uint64_t after = db->bytes_read();
    // The second lookup returns the very same face object, and the unchanged counter shows that
    // the file was not opened again.
    EXPECT_EQ(v.fallback_for(kEmoji, 0, std::nullopt), emoji);
    EXPECT_EQ(db->bytes_read(), after);
}

TEST_F(FallbackFaces, UncoveredCharactersAreSearchedOnceWithoutReadingFiles) {
    const ScopedFonts v = db->scoped(0);
    const std::uint64_t before = db->bytes_read();
    // The answer is a null face and not a face that would draw a missing-glyph box.
    EXPECT_FALSE(v.fallback_for(kNobody, 0, std::nullopt));
    // The catalog's coverage shows that no file maps it: nothing is read, the first time either.
    EXPECT_EQ(db->bytes_read(), before);
    EXPECT_FALSE(v.fallback_for(kNobody, 0, std::nullopt));
    EXPECT_EQ(db->bytes_read(), before);
    // White space and controls never start a system search (a loaded face may still answer).
    for (const char32_t c : {U'\t', U'\u00A0', U'\u3000', U'\u0085'}) (void)v.fallback_for(c, 0, std::nullopt);
    EXPECT_EQ(db->bytes_read(), before);
}

TEST_F(FallbackFaces, FilesPast40MiBAreNeverRead) {
    const ScopedFonts v = db->scoped(0);
    std::uint64_t before = db->bytes_read();
    const FacePtr within = v.fallback_for(U'\U00013000', 0, std::nullopt);
    ASSERT_TRUE(within);
    EXPECT_EQ(within->family, "Fixture Within");
    // The difference equals the full padded length, so the file is read whole and a size exactly
    // at the limit is still accepted.
    EXPECT_EQ(db->bytes_read() - before, 41'943'040u);
    before = db->bytes_read();
    // This character is mapped by the larger file alone, so a null answer means that file was
    // passed over for its size, without a partial read.
    EXPECT_FALSE(v.fallback_for(U'\U00013001', 0, std::nullopt));
    EXPECT_EQ(db->bytes_read(), before);
    EXPECT_FALSE(db->is_loaded("Fixture Beyond"));
}

TEST_F(FallbackFaces, LoadedFacesAndChains) {
    const ScopedFonts v = db->scoped(0);
    // Among loaded faces Source Sans 3 comes first, upright before italic, nearest 400 first.
    const FacePtr a = v.loaded_fallback(U'a', 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->family, "Source Sans 3");
    EXPECT_EQ(a->style, "Regular");
    // Leaving out Regular moves on to the next upright style. An italic of weight 400 would be
    // nearer in weight, but slant is compared first.
    EXPECT_EQ(v.loaded_fallback(U'a', a->id)->style, "SemiBold");
    EXPECT_FALSE(v.loaded_fallback(kNobody, 0));
    const auto& chain = japanese_chain();
    // Guards the subtraction below, which would wrap around on a shorter list as sizes are
    // unsigned. Counting from the end keeps the check independent of how many families stand at
    // the head of the chain.
    ASSERT_GE(chain.size(), 11u);
    EXPECT_EQ(chain.back(), "Source Han Sans JP");
    EXPECT_EQ(chain[chain.size() - 11], "Hiragino Mincho ProN");
}

// Two fixture families that map one character, and a character only the second maps.
class InterfaceFaces : public ::testing::Test {
protected:
    static constexpr char32_t kBoth = U'\U00013010';
    static constexpr char32_t kSecondOnly = U'\U00013011';

    void SetUp() override {
        const auto fixture = [&](std::string name, std::string family, std::vector<std::pair<char32_t, std::uint32_t>> map) {
            auto tables = font_tables(make_font({.family = std::move(family)}));
            tables[sfnt::tag("cmap")] = cmap_table(map);
            write_file(dir / name, assemble(tables));
        };
        // The document font comes first by file name and by family name, and it is the one
        // expected to answer for the shared character.
        fixture("a-document.ttf", "Fixture Document", {{kBoth, 5}});
        fixture("b-interface.ttf", "Fixture Interface", {{kBoth, 5}, {kSecondOnly, 6}});
    }

    // Each call gives a separate database over the same files, so what one loads does not show in
    // another.
    [[nodiscard]] std::unique_ptr<FontDb> fresh() const {
        auto db = FontDb::with_font_dirs({dir.path()});
        db->ensure_catalog();
        return db;
    }

    TempDir dir;
};

TEST_F(InterfaceFaces, AreNoDocumentFallback) {
    // One database never loads an interface face and the other does so before any document lookup;
    // both must then give the same answers.
    const auto plain = fresh();
    const auto shown = fresh();
    const std::uint64_t generation = shown->generation();
    const FacePtr ui = shown->interface_face("Fixture Interface", "Regular");
    ASSERT_TRUE(ui);
    EXPECT_EQ(ui->family, "Fixture Interface");
    EXPECT_EQ(shown->interface_face("Fixture Interface", "Regular"), ui);  // loaded once
    EXPECT_FALSE(shown->interface_face("Fixture Missing", "Regular"));
    EXPECT_FALSE(shown->is_loaded("Fixture Interface"));
    EXPECT_EQ(shown->generation(), generation);  // no scope's families changed

    // A document's lookups give the same faces whether or not the interface loaded its face first.
    const auto lookups = [](FontDb& db) {
        const ScopedFonts v = db.scoped(0);
        // A missing face becomes the word "none", so it can be compared in the list like a family
        // name.
        const auto family = [](const FacePtr& f) { return f ? f->family : std::string("none"); };
        return std::vector<std::string>{
            family(v.loaded_fallback(kBoth, 0)),
            family(v.fallback_for(kBoth, 0, std::nullopt)),
            family(v.face("Fixture Interface", "Regular")),
            family(v.fallback_for(kBoth, 0, std::nullopt)),
            family(v.fallback_for(kSecondOnly, 0, std::nullopt)),
        };
    };
    // In order: no loaded face maps the shared character; the search then loads the document font;
    // asking by name loads the interface font as a document face; the shared character still goes
    // to the document font although both are now loaded; the last character has one possible
    // owner. The order matters, since each lookup may load faces that the next one sees.
    const std::vector<std::string> expected{"none", "Fixture Document", "Fixture Interface", "Fixture Document",
                                            "Fixture Interface"};
    EXPECT_EQ(lookups(*plain), expected);
    EXPECT_EQ(lookups(*shown), expected);
}

}  // namespace
}  // namespace velmora_fonts::fontdb
