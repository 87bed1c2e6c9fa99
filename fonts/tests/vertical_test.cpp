/*
 * Checks the em box, the vertical glyph metrics and the line metrics against known numbers. Fonts
 * for the em-box cases are made by taking a compiled-in font apart, patching its OS/2, cmap or
 * BASE table and assembling it again, so that a chosen rule decides the result. Vertical origins
 * and advances are compared with what fontTools reads from the same file, and the shaper's output
 * is then compared with the callbacks. A font without vertical tables covers the one-em defaults,
 * and the last test includes input that does not open.
 */
#include "fonts/vertical.hpp"

#include <gtest/gtest.h>

#include "base/numeric.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_fonts::vertical {
namespace {

using namespace velmora_fonts::testing;

fontdb::FacePtr vertical_face(const ByteVec& bytes, std::uint32_t index = 0) {
    return fontdb::make_face(sfnt::FontData::owned(bytes), fontdb::FontSource::compiled_in(), index, "F", "Regular", {});
}

// JetBrains Mono with a given OS/2: version, cap height, typographic ascender and descender, code pages.
ByteVec em_font(std::uint16_t version, std::int16_t cap, std::int16_t ascender, std::int16_t descender,
                std::uint32_t code_pages, bool drop_h = false) {
    auto tables = font_tables(compiled_font(kJetBrainsMono));
    ByteVec& os2 = tables[sfnt::tag("OS/2")];
    put16(os2, 0, version);
    put16(os2, 68, static_cast<std::uint16_t>(ascender));
    put16(os2, 70, static_cast<std::uint16_t>(descender));
    put32(os2, 78, code_pages);
    put32(os2, 82, 0);
    // The cap height field exists from OS/2 version 2 on, so `cap` has no effect for version 1.
    if (version >= 2) put16(os2, 88, static_cast<std::uint16_t>(cap));
    // Leaves a cmap that maps just 'a', so that em_box cannot measure an 'H' in place of a missing
    // cap height.
    if (drop_h) tables[sfnt::tag("cmap")] = cmap_table({{U'a', 5}});
    // em_box tries BASE before OS/2, so a table left over from the source font would hide the
    // values patched above.
    tables.erase(sfnt::tag("BASE"));
    return assemble(tables);
}

// A "BASE" table with a horizontal axis whose scripts give "idtp" and "ideo" values.
ByteVec base_table(const std::vector<std::tuple<std::string, std::optional<std::int16_t>, std::optional<std::int16_t>>>& scripts) {
    // Offsets in this format count from the start of the table that holds them. Those not yet
    // known are written as 0 and patched with put16 once their target is about to be appended.
    ByteVec t;
    append32(t, 0x00010000);
    append16(t, 8);  // horizontal axis
    append16(t, 0);
    // Axis at 8: tag list at +4, script list after it.
    append16(t, 4);
    // The tag list at +4 takes 2 + 2 * 4 = 10 bytes, which puts the script list at +14.
    append16(t, 14);
    append16(t, 2);
    // The position of a tag here is its coordinate slot in every script below: 0 for "ideo", 1 for
    // "idtp".
    append32(t, sfnt::tag("ideo"));
    append32(t, sfnt::tag("idtp"));
    const std::size_t list = t.size();  // 8 + 14
    append16(t, static_cast<std::uint16_t>(scripts.size()));
    std::vector<std::size_t> record_at;
    for (const auto& s : scripts) {
        append32(t, sfnt::tag(std::get<0>(s)));
        record_at.push_back(t.size());
        append16(t, 0);
    }
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        put16(t, record_at[i], static_cast<std::uint16_t>(t.size() - list));
        const std::size_t script = t.size();
        append16(t, 6);
        append16(t, 0);
        append16(t, 0);
        const std::size_t values = t.size();
        append16(t, 0);
        append16(t, 2);
        append16(t, 0);
        append16(t, 0);
        // The values header is 4 bytes plus two 2-byte offsets, so the first coordinate written
        // lands at 8. A missing one keeps offset 0, which base_em_box takes as absent.
        const auto coord = [&](std::size_t slot, std::optional<std::int16_t> v) {
            if (!v) return;
            put16(t, values + 4 + 2 * slot, static_cast<std::uint16_t>(t.size() - values));
            append16(t, 1);
            append16(t, static_cast<std::uint16_t>(*v));
        };
        // The tuple holds "idtp" before "ideo", the reverse of the slots, so its last element goes
        // to slot 0.
        coord(0, std::get<2>(scripts[i]));
        coord(1, std::get<1>(scripts[i]));
        (void)script;
    }
    return t;
}

constexpr std::uint32_t kLatin = 1;
// The Japanese bit of the OS/2 code page range. It is the sole difference between the two 880/-120
// cases below, where it decides whether the typographic ascender and descender are used.
constexpr std::uint32_t kJapaneseCodePage = 1u << 17;

TEST(IdeographicEmBox, TableOfCases) {
    struct Case {
        const char* what;
        ByteVec font;
        fontdb::EmBox expected;
    };
    auto with_base = [](const ByteVec& font, const ByteVec& base) {
        auto tables = font_tables(font);
        tables[sfnt::tag("BASE")] = base;
        return assemble(tables);
    };
    // Also the starting point of the BASE cases: without BASE it gives 850/-150, so another result
    // shows that BASE took precedence.
    const ByteVec latin = em_font(4, 700, 800, -200, kLatin);
    // The last value of an expected box is false for the built-in fallback and true otherwise.
    // Ascender 900 and descender -200 span 1100 units, not one em of 1000, so the cap height
    // decides: (700 + 1000) / 2 = 850. With "ideo" alone the top is -120 + 1000 = 880. In the last
    // case "hani" ranks first, but its top is not above its bottom (-100 and -100), so "kana" is
    // used, ahead of "latn".
    const std::vector<Case> cases{
        {"Latin cap height 700", latin, {850, -150, true}},
        {"no cap height, no H", em_font(1, 0, 800, -200, kLatin, true), {880, -120, false}},
        {"Japanese 880/-120", em_font(1, 0, 880, -120, kJapaneseCodePage, true), {880, -120, true}},
        {"Western 880/-120", em_font(1, 0, 880, -120, kLatin, true), {880, -120, false}},
        {"CJK 900/-200", em_font(4, 700, 900, -200, kJapaneseCodePage), {850, -150, true}},
        {"BASE hani", with_base(latin, base_table({{"hani", 880, -120}})), {880, -120, true}},
        {"BASE ideo only", with_base(latin, base_table({{"hani", std::nullopt, -120}})), {880, -120, true}},
        {"BASE kana after bad hani",
         with_base(latin, base_table({{"latn", 700, -300}, {"kana", 870, -130}, {"hani", -100, -100}})),
         {870, -130, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(vertical_face(c.font)->em_box(), c.expected) << c.what;
}

TEST(VerticalMetrics, NotoCjkAgreesWithVmtxAndVorg) {
    VELMORA_REQUIRE_FONTTOOLS();
    VELMORA_REQUIRE_FILE(kNotoSansCjk);
    const auto face = vertical_face(read_file(kNotoSansCjk));
    const std::u32string text = U"あ。「漢g";
    std::string script = fmt::format(
        "from fontTools.ttLib import TTCollection\n"
        "f = TTCollection('{}').fonts[0]\n"
        "cmap = f.getBestCmap(); vorg = f['VORG']\n"
        "for c in [{}]:\n"
        "    g = cmap[c]\n"
        "    print(f.getGlyphID(g), f['vmtx'][g][0], vorg.VOriginRecords.get(g, vorg.defaultVertOriginY))\n",
        kNotoSansCjk, fmt::join(std::vector<std::uint32_t>(text.begin(), text.end()), ","));
    // The script prints three numbers per character: glyph id, vmtx advance and VORG origin.
    // Character i therefore starts at numbers[3 * i].
    const auto out = run_fonttools(script);
    ASSERT_TRUE(out);
    const auto numbers = numbers_of(*out);
    ASSERT_EQ(numbers.size(), 3 * text.size());
    const VerticalFuncs funcs(*face);
    std::string utf8;
    for (const char32_t c : text) base::utf8::append(utf8, c);
    const auto glyphs = shape_vertical(*face, utf8, {}, identity_map, {});
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto glyph = static_cast<std::uint32_t>(numbers[3 * i]);
        EXPECT_EQ(face->glyph_for(text[i]), glyph);
        EXPECT_EQ(funcs.metrics().advance(glyph), numbers[3 * i + 1]);
        EXPECT_EQ(funcs.metrics().origin(glyph), numbers[3 * i + 2]);
        // The shaper's y axis points up, so moving down the column is a negative advance.
        EXPECT_EQ(funcs.advance_height(glyph), -numbers[3 * i + 1]);
        EXPECT_EQ(funcs.origin(glyph).second, numbers[3 * i + 2]);
    }
    ASSERT_EQ(glyphs.size(), text.size());
    // Without positioning adjustments a glyph sits at its vertical origin: offsets 0, 0.
    for (const std::size_t i : {std::size_t{0}, std::size_t{3}}) {
        EXPECT_EQ(glyphs[i].x_offset, 0) << i;
        EXPECT_EQ(glyphs[i].y_offset, 0) << i;
    }
    // Looked up by the shaped glyph id, not the nominal one, because shaping may substitute a
    // vertical form.
    for (const ShapedGlyph& g : glyphs) {
        EXPECT_EQ(g.y_advance, funcs.advance_height(g.glyph_id));
        EXPECT_FALSE(g.rtl);
        EXPECT_FALSE(g.safe_to_insert_tatweel);
    }
}

TEST(VerticalMetrics, WithoutVmtxOneEm) {
    const auto face = vertical_face(compiled_font(kJetBrainsMono));
    const VerticalFuncs funcs(*face);
    EXPECT_EQ(funcs.advance_height(face->glyph_for(U'a')), -1000);
    const std::uint32_t g = face->glyph_for(U'a');
    EXPECT_EQ(funcs.origin(g).first, base::saturating_round<std::int32_t>(face->advance(g) / 2));
    // With neither VORG nor vmtx, the origin falls back to the em-box top.
    EXPECT_EQ(funcs.origin(g).second, base::saturating_round<std::int32_t>(face->em_box().top));
    const auto glyphs = shape_vertical(*face, "ab", {}, identity_map, {});
    ASSERT_EQ(glyphs.size(), 2u);
    for (const ShapedGlyph& glyph : glyphs) EXPECT_EQ(glyph.y_advance, -1000);
    EXPECT_EQ(glyphs[1].cluster, 1u);
    EXPECT_TRUE(shape_vertical(*face, "", {}, identity_map, {}).empty());
    // Upright right-to-left text stays one top-to-bottom run in the shaper's order.
    const auto hebrew = shape_vertical(*face, "AB", {}, all_caps_map, {});
    EXPECT_EQ(hebrew[0].glyph_id, face->glyph_for(U'A'));
}

TEST(LineMetrics, FromTheDefaultInstance) {
    const ByteVec bytes = compiled_font(kSourceSansRegular);
    const auto m = line_metrics(bytes, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->units_per_em, 1000);
    EXPECT_GT(m->ascent, 0);
    EXPECT_LT(m->descent, 0);
    // Index 1 lies past the one font in this file, and ten zero bytes are no font at all; both
    // give an empty result, not default metrics.
    EXPECT_FALSE(line_metrics(bytes, 1));
    EXPECT_FALSE(line_metrics(ByteVec(10, 0), 0));
}

}  // namespace
}  // namespace velmora_fonts::vertical
