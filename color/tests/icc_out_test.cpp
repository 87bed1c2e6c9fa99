/*
 * Tests the ICC profile written for the built-in press model. The bytes are first read by hand
 * through small big-endian readers and the tag table, at fixed offsets into the header and the
 * lookup tables. Then LittleCMS opens the profile from memory, and the transicc tool reads it from
 * a file and is compared with the model in both directions. Other tests cover the cached bytes,
 * repeatable output and records that the writer refuses.
 */
#include "color/cms/icc_out.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <sstream>

#include "color/cms/generic.hpp"
#include "color/cms/lab.hpp"
#include "color/tests/helpers.hpp"

namespace {

namespace cms = velmora_color::cms;
namespace icc_out = velmora_color::cms::icc_out;

// ICC numbers are big-endian. The first byte is widened before its shift, as shifting a promoted
// int by 24 could reach the sign bit. The position plus 3 must lie inside the span.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
// The shift and the OR work on promoted ints, so the result is narrowed back to 16 bits.
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// The data of a tag, found through the tag table.
std::span<const std::uint8_t> tag_data(std::span<const std::uint8_t> profile, const char (&sig)[5]) {
    // The tag count follows the 128-byte header. Entries of 12 bytes come after it, each with
    // signature, offset and size, so entry 2 starts at 132 + 24 = 156.
    const std::uint32_t count = be32(profile, 128);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 132 + 12 * i;
        if (be32(profile, at) == icc_out::sig(sig)) {
            // The result is a view into the profile's bytes and must not outlive them.
            return profile.subspan(be32(profile, at + 4), be32(profile, at + 8));
        }
    }
    // An absent tag gives an empty span, so check the size before indexing.
    return {};
}

TEST(GenericCmykIcc, HeaderAndTags) {
    const auto bytes = icc_out::generic_cmyk_icc();
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(be32(bytes, 0), bytes.size());
    EXPECT_EQ(bytes.size() % 4, 0u);
    // Version 4.4: the first byte is the major number and the high half of the second the minor
    // one.
    EXPECT_EQ(be32(bytes, 8), 0x04400000u);
    EXPECT_EQ(be32(bytes, 12), icc_out::sig("prtr"));
    EXPECT_EQ(be32(bytes, 16), icc_out::sig("CMYK"));
    EXPECT_EQ(be32(bytes, 20), icc_out::sig("Lab "));
    // The fixed signature that an ICC header carries at this offset.
    EXPECT_EQ(be32(bytes, 36), icc_out::sig("acsp"));
    // The header's rendering intent, where 1 is relative colorimetric.
    EXPECT_EQ(be32(bytes, 64), 1u);
    // The order is part of the check, as entry i of the table must carry name i.
    const char* order[] = {"wtpt", "A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "desc", "cprt"};
    ASSERT_EQ(be32(bytes, 128), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        const std::uint32_t s = be32(bytes, 132 + 12 * i);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[132 + 12 * i]), 4), order[i]) << s;
    }

    // The first CMYK-to-Lab point is the paper: L 100, a 0, b 0.
    const auto a2b = tag_data(bytes, "A2B0");
    // Guards the reads at fixed offsets below.
    ASSERT_GT(a2b.size(), 68u);
    // These three bytes hold the input channels, the output channels and the grid points per
    // input.
    EXPECT_EQ(a2b[8], 4);
    EXPECT_EQ(a2b[9], 3);
    EXPECT_EQ(a2b[10], 9);
    // Lookup table size: 52 bytes of header, four input curves of two 16-bit entries, 9^4 = 6561
    // points of three values, and three output curves. The points therefore start at 52 + 16 = 68.
    EXPECT_EQ(a2b.size(), 52u + 4 * 2 * 2 + 6561u * 3 * 2 + 3 * 2 * 2);
    // In this 16-bit Lab encoding L 100 is 65280 (0xFF00) and a or b at 0 is 32768 (0x8000), so
    // full scale means L 100.39.
    EXPECT_EQ(be16(a2b, 68), 65280);
    EXPECT_EQ(be16(a2b, 70), 32768);
    EXPECT_EQ(be16(a2b, 72), 32768);

    // The Lab-to-CMYK point at L index 16, a and b index 8 (L 100.39, a 0, b 0) is no ink.
    const auto b2a = tag_data(bytes, "B2A0");
    // Here three input curves take 12 bytes, so the 17^3 = 4913 points of four inks start at 64.
    EXPECT_EQ(b2a.size(), 52u + 3 * 2 * 2 + 4913u * 4 * 2 + 4 * 2 * 2);
    // L varies slowest and b fastest: (16 * 17 + 8) * 17 + 8 is point 4768, times four values per
    // point.
    const std::size_t point = ((16 * 17 + 8) * 17 + 8) * 4;
    for (std::size_t ch = 0; ch < 4; ++ch) EXPECT_EQ(be16(b2a, 64 + 2 * (point + ch)), 0) << ch;
    // Solid black somewhere near L 0 takes black ink.
    EXPECT_GT(be16(b2a, 64 + 2 * 3), 30000);
}

TEST(GenericCmykIcc, BuiltOnceAndDeterministic) {
    const auto first = icc_out::generic_cmyk_icc();
    const auto second = icc_out::generic_cmyk_icc();
    // Compares addresses, not contents: both calls must return the same cached buffer.
    EXPECT_EQ(first.data(), second.data());
    const icc_out::DateTime when{2024, 5, 17, 8, 30, 0};
    const auto record = icc_out::generic_cmyk_record(*cms::generic::G(), when);
    const auto a = icc_out::write(record);
    const auto b = icc_out::write(record);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // Only the creation time differs from the cached bytes.
    ASSERT_EQ(a->size(), first.size());
    // The creation time fills bytes 24 to 35, so the comparison starts at 36. Year and day are
    // read from 24 and 28, with the month between them.
    EXPECT_TRUE(std::equal(a->begin() + 36, a->end(), first.begin() + 36));
    EXPECT_EQ(be16(*a, 24), 2024);
    EXPECT_EQ(be16(*a, 28), 17);
}

TEST(GenericCmykIcc, LittleCmsReadsItBack) {
    const auto bytes = icc_out::generic_cmyk_icc();
    cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    // ASSERT, because the calls below need an open profile.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(p), cmsSigOutputClass);
    EXPECT_EQ(cmsGetColorSpace(p), cmsSigCmykData);
    EXPECT_EQ(cmsGetPCS(p), cmsSigLabData);
    EXPECT_NEAR(cmsGetProfileVersion(p), 4.4, 1e-9);
    char text[128] = {};
    cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "Ambrel Zavedu Generic CMYK (SWOP-like)");
    EXPECT_TRUE(cmsIsTag(p, cmsSigCopyrightTag));
    // The first read, without a buffer, returns the tag's size, and the second fills a vector of
    // that size.
    auto raw = [&](cmsTagSignature sig) {
        std::vector<std::uint8_t> out(cmsReadRawTag(p, sig, nullptr, 0));
        cmsReadRawTag(p, sig, out.data(), static_cast<cmsUInt32Number>(out.size()));
        return out;
    };
    // All three intents must carry the same table, byte for byte, in either direction.
    EXPECT_EQ(raw(cmsSigAToB0Tag), raw(cmsSigAToB1Tag));
    EXPECT_EQ(raw(cmsSigAToB0Tag), raw(cmsSigAToB2Tag));
    EXPECT_EQ(raw(cmsSigBToA0Tag), raw(cmsSigBToA1Tag));
    EXPECT_EQ(raw(cmsSigBToA0Tag), raw(cmsSigBToA2Tag));
    cmsCloseProfile(p);
}

TEST(GenericCmykIcc, WriterRefusesInconsistentTables) {
    // Four inputs at 9 grid points with three outputs need 6561 * 3 = 19683 values, and only three
    // are given. The next record has no values at all, and the third has a language code of three
    // letters where the format holds two.
    EXPECT_FALSE(icc_out::write({.tags = {{icc_out::sig("A2B0"), icc_out::lut({1, 2, 3}, 4, 3, 9)}}}));
    EXPECT_FALSE(icc_out::write({.tags = {{icc_out::sig("A2B0"), icc_out::lut({}, 16, 3, 2)}}}));
    EXPECT_FALSE(icc_out::write({.tags = {{icc_out::sig("desc"), icc_out::LocalizedText{"eng", "US", "x"}}}}));
    // The table fits: 2^3 points times two outputs are 16 values. The text starts with a character
    // of four UTF-8 bytes, which needs a surrogate pair in the tag's UTF-16.
    const auto ok = icc_out::write({.tags = {{icc_out::sig("A2B0"), icc_out::lut(std::vector<std::uint16_t>(8 * 2), 3, 2, 2)},
                                             {icc_out::sig("desc"), icc_out::text("\xF0\x9F\x8E\xA8 Profile")}}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(be32(*ok, 0), ok->size());
}

// transicc, reading the profile as a file, agrees with the press model.
TEST(GenericCmykIcc, TransiccAgreesWithThePressModel) {
    using velmora_color::testing::have_tool;
    using velmora_color::testing::run_tool;
    using velmora_color::testing::TempFile;
    if (!have_tool("transicc")) GTEST_SKIP() << "transicc is not installed";
    const auto bytes = icc_out::generic_cmyk_icc();
    // Must stay in scope until the second tool run, as both runs read the profile from this path.
    TempFile file(".icc");
    file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    const auto& model = *cms::generic::G();
    std::ostringstream input;
    std::vector<std::array<float, 4>> inks;
    // Most of these amounts lie between the table's grid points, which are 0.125 apart, so
    // interpolation is tested too. The four loops give 81 mixes.
    for (float c : {0.0f, 0.3f, 0.75f}) {
        for (float m : {0.0f, 0.55f, 1.0f}) {
            for (float y : {0.0f, 0.2f, 0.9f}) {
                for (float k : {0.0f, 0.4f, 0.85f}) {
                    inks.push_back({c, m, y, k});
                    // transicc takes ink amounts in percent, in the same order as the list of
                    // inks.
                    input << 100 * c << ' ' << 100 * m << ' ' << 100 * y << ' ' << 100 * k << '\n';
                }
            }
        }
    }
    const auto output = run_tool("transicc -n -c0 -t1 -i'" + file.path().string() + "' -o'*Lab'", input.str());
    ASSERT_TRUE(output);
    std::istringstream lines(*output);
    float worst = 0;
    for (const auto& ink : inks) {
        cms::lab::Lab oracle{};
        ASSERT_TRUE(lines >> oracle[0] >> oracle[1] >> oracle[2]);
        const auto expected = model.to_lab_rel(ink[0], ink[1], ink[2], ink[3]);
        worst = std::max(worst, cms::lab::delta_e2000(expected, oracle));
    }
    // Wider than the bound for plain sRGB to Lab, to allow for interpolating between nine grid
    // points per ink.
    EXPECT_LT(worst, 1.0f);

    // And back: the separation of light and middle in-gamut colours reproduces
    // them (darker ones move with black-point compensation).
    std::ostringstream back_input;
    std::vector<cms::lab::Lab> colours;
    for (const auto& ink : inks) {
        const auto lab = model.to_lab_rel(ink[0], ink[1], ink[2], ink[3]);
        // Skips mixes above the ink limit, such as 0.75 + 1 + 0.9 + 0.85 = 3.5, which a separation
        // may not reproduce. Only the colours kept here are sent to the tool, so its lines match
        // this list and not the inks.
        if (ink[0] + ink[1] + ink[2] + ink[3] > 3.0f || lab[0] < 40) continue;
        colours.push_back(lab);
        back_input << lab[0] << ' ' << lab[1] << ' ' << lab[2] << '\n';
    }
    const auto separated = run_tool("transicc -n -c0 -t1 -i'*Lab' -o'" + file.path().string() + "'", back_input.str());
    ASSERT_TRUE(separated);
    std::istringstream cmyk_lines(*separated);
    float worst_back = 0;
    for (const auto& lab : colours) {
        std::array<float, 4> cmyk{};
        ASSERT_TRUE(cmyk_lines >> cmyk[0] >> cmyk[1] >> cmyk[2] >> cmyk[3]);
        // Percent back to 0..1. The returned inks may differ from the ones that made the colour,
        // so the model prints them again and the colours are compared.
        const auto again = model.to_lab_rel(cmyk[0] / 100, cmyk[1] / 100, cmyk[2] / 100, cmyk[3] / 100);
        worst_back = std::max(worst_back, cms::lab::delta_e2000(lab, again));
    }
    EXPECT_LT(worst_back, 3.0f);
}

}  // namespace
