/*
 * Checks how ICC profile bytes are read, registered under a name, refused, and used to convert
 * colours to and from sRGB. Helpers build the input in memory, either through Little CMS with a
 * hand-written description tag or byte by byte, and the tests feed it to register_icc,
 * decode_description or IccProfile::from_bytes. Registered profiles go into one process-wide list
 * that no test here empties. The assertions therefore look at the end of that list, count a single
 * name or compare before and after, and do not expect an exact size.
 */
#include "color/cms/icc.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "color/cms/cms.hpp"
#include "color/cms/icc_out.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_TEST_ASAN 1
#endif
#ifdef VELMORA_TEST_ASAN
// From the sanitizer runtime's allocator interface.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

using namespace std::string_literals;

namespace {

namespace cms = velmora_color::cms;
using cms::CmsError;
using cms::Intent;
using cms::ProfileKind;
using cms::icc::IccProfile;
using Bytes = std::vector<std::uint8_t>;

// Takes over the profile handle and closes it, so callers must not use it afterwards. The first
// save call gets no buffer and only reports the size; the second fills a buffer of exactly that
// size.
Bytes save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    return out;
}

// A multiLocalizedUnicodeType tag holding one English text (UTF-16 code units given).
Bytes mluc(const std::u16string& text, const char* language = "en") {
    // Type signature, four reserved bytes, a record count of 1 and a record size of 12, all
    // big-endian as ICC requires.
    Bytes b = {'m', 'l', 'u', 'c', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 12};
    b.push_back(static_cast<std::uint8_t>(language[0]));
    b.push_back(static_cast<std::uint8_t>(language[1]));
    b.insert(b.end(), {'U', 'S'});
    // The record stores its length in bytes, not characters: "Ok" is two UTF-16 units and gives 4.
    const auto length = static_cast<std::uint32_t>(2 * text.size());
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(length >> s));
    // The text starts at 28, counted from the start of the tag: 16 header bytes plus the one
    // 12-byte record.
    b.insert(b.end(), {0, 0, 0, 28});
    for (char16_t u : text) {
        b.push_back(static_cast<std::uint8_t>(u >> 8));
        b.push_back(static_cast<std::uint8_t>(u));
    }
    return b;
}

// An sRGB-like profile whose description tag is given raw (or left out).
Bytes rgb_profile(const std::optional<Bytes>& description) {
    // Writing a null tag deletes the description that Little CMS put in. Only then is the raw one
    // added, so passing nullopt yields a profile with no description at all, and malformed text
    // reaches the code under test without Little CMS encoding it first.
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsWriteTag(p, cmsSigProfileDescriptionTag, nullptr);
    if (description) {
        cmsWriteRawTag(p, cmsSigProfileDescriptionTag, description->data(),
                       static_cast<cmsUInt32Number>(description->size()));
    }
    return save(p);
}

Bytes gray_profile(const std::u16string& description) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile keeps its own copy of the curve, so the caller's one is freed here.
    cmsFreeToneCurve(curve);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, nullptr);
    const Bytes desc = mluc(description);
    cmsWriteRawTag(p, cmsSigProfileDescriptionTag, desc.data(), static_cast<cmsUInt32Number>(desc.size()));
    return save(p);
}

std::optional<Bytes> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives nullopt instead of empty bytes, so the caller can skip it and not try
    // to register nothing.
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Keeps the order of cms::profiles(), which lets tests read the newest registration from the back.
std::vector<std::string> listed_user_names() {
    std::vector<std::string> names;
    for (const auto& info : cms::profiles()) {
        if (!info.builtin) names.push_back(info.name);
    }
    return names;
}

TEST(IccProfile, DescriptionIsTrimmedOfNulsAndWhiteSpace) {
    // The s suffix matters: it keeps the two trailing NULs in the string, where a plain literal
    // would end at the first one.
    const auto info = cms::register_icc(rgb_profile(mluc(u"  Studio RGB \t\0\0"s)));
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(*info, (cms::ProfileInfo{"Studio RGB", ProfileKind::Rgb, false}));
    const auto all = cms::profiles();
    // Six built-in profiles come first, so one registration makes at least seven. More are
    // possible when other tests ran earlier in the same process.
    ASSERT_GE(all.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(all[i].builtin);
    EXPECT_EQ(all[0].name, "sRGB IEC61966-2.1");
    EXPECT_EQ(all[5], (cms::ProfileInfo{"Device CMYK (uncalibrated)", ProfileKind::Cmyk, true}));
    EXPECT_EQ(all.back().name, "Studio RGB");
}

TEST(IccProfile, DescriptionForms) {
    using cms::icc::decode_description;
    // textType, textDescriptionType (ASCII, else Unicode), and mluc preferring English.
    const Bytes text = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'P', 'l', 'a', 'i', 'n', 0};
    // The decoder hands back the text with its trailing NUL; trimming is left to registration.
    EXPECT_EQ(decode_description(text), "Plain\0"s);
    // The ASCII count of 4 includes the closing NUL, which this form does drop. The eight zeros
    // that follow are the Unicode language code and a Unicode count of 0.
    const Bytes desc_ascii = {'d', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 4, 'A', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(decode_description(desc_ascii), "Abc");
    // The ASCII part is a lone NUL (count 1), so the decoder falls through to the Unicode part
    // with its two units.
    const Bytes desc_unicode = {'d', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                0,   0,   0,   0,   0, 0, 0, 2, 0, 'O', 0, 'k'};
    EXPECT_EQ(decode_description(desc_unicode), "Ok");
    // Two 12-byte records after the 16-byte header put the text at offset 40. German "X" takes 2
    // bytes there and English "En" 4 bytes at 42. English wins although its record comes second.
    Bytes two = {'m', 'l', 'u', 'c', 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 12,
                 'd', 'e', 'D', 'E', 0, 0, 0, 2, 0, 0, 0, 40, 'e', 'n', 'U', 'S', 0, 0, 0, 4, 0, 0, 0, 42,
                 0,   'X', 0,   'E', 0,   'n'};
    EXPECT_EQ(decode_description(two), "En");
    // A lone high surrogate becomes U+FFFD; a record pointing outside the tag is refused.
    EXPECT_EQ(decode_description(mluc(u"a\xD800")), "a\xEF\xBF\xBD");
    // Byte 39 is the low byte of the English record's offset. Moving it from 42 to 200 points past
    // the 46-byte tag, and the whole tag is refused even though the German record is still intact.
    two[39] = 200;
    EXPECT_EQ(decode_description(two), std::nullopt);
    EXPECT_EQ(decode_description(Bytes{'c', 'u', 'r', 'v', 0, 0, 0, 0}), std::nullopt);
}

TEST(IccProfile, SameNameReplacesAndMovesToTheEnd) {
    ASSERT_TRUE(cms::register_icc(rgb_profile(mluc(u"Replace Me"))));
    // The profile in between is what makes the move visible: without it, replacing in place would
    // also leave the name last.
    ASSERT_TRUE(cms::register_icc(rgb_profile(mluc(u"Other Profile"))));
    ASSERT_TRUE(cms::register_icc(rgb_profile(mluc(u"Replace Me"))));
    const auto names = listed_user_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Replace Me"), 1);
    EXPECT_EQ(names.back(), "Replace Me");
}

TEST(IccProfile, UntitledProfilesAreNamedByKind) {
    const auto first = cms::register_icc(rgb_profile(std::nullopt));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Untitled Rgb profile");
    // This text is not empty, but nothing is left after trimming, so it gets the same fallback
    // name and replaces the first profile.
    ASSERT_TRUE(cms::register_icc(rgb_profile(mluc(u" \0 "s))));
    const auto names = listed_user_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Untitled Rgb profile"), 1);
}

// Each refusal must carry its exact message and leave the list untouched. The gray case also bears
// a built-in name, yet the grayscale message is expected, so the kind is judged before the name.
TEST(IccProfile, RefusedProfiles) {
    struct Case {
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        {rgb_profile(mluc(u"Display P3")), "unsupported: Display P3 clashes with a built-in profile name"},
        {gray_profile(u"Display P3"), "unsupported: grayscale profiles can't be working spaces yet"},
        {save(cmsCreateLab4Profile(nullptr)), "unsupported: profile colour space Lab is not RGB, CMYK or Gray"},
        {save(cmsCreateXYZProfile()), "unsupported: profile colour space XYZ is not RGB, CMYK or Gray"},
    };
    const auto before = cms::profiles();
    for (const auto& c : cases) {
        const auto result = cms::register_icc(c.bytes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), c.message);
    }
    EXPECT_EQ(cms::profiles(), before);

    // Letter case makes a different name.
    const auto lower = cms::register_icc(rgb_profile(mluc(u"display p3")));
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->name, "display p3");
}

TEST(IccProfile, InvalidBytesAreRefusedWithTheEnginesDescription) {
    // 200 bytes of the letter A are longer than an ICC header but lack its "acsp" signature.
    const auto garbage = cms::register_icc(Bytes(200, 0x41));
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().kind, CmsError::Kind::InvalidProfile);
    EXPECT_TRUE(garbage.error().text().starts_with("invalid ICC profile: ")) << garbage.error().text();
    EXPECT_FALSE(cms::register_icc(Bytes{}));

    // One byte over the limit is enough for a refusal.
    Bytes huge(cms::icc::kMaxProfileBytes + 1, 0);
    const auto too_big = cms::register_icc(huge);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().kind, CmsError::Kind::InvalidProfile);
}

#ifdef VELMORA_TEST_ASAN
// Largest single allocation since the last reset. It is atomic because the hook runs on whichever
// thread allocates.
std::atomic<std::size_t> g_largest_allocation{0};
void note_allocation(const volatile void*, std::size_t size) {
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
    // this size is stored or another thread has stored one at least as large. The hook must not
    // allocate, as that would call it again.
    std::size_t seen = g_largest_allocation.load();
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
    }
}
void note_free(const volatile void*) {}
#endif

// A display profile whose lut16 table asks for a 255^3 grid of 3 outputs
// (about 99 MB) while the file holds only a few bytes of it.
Bytes crafted_huge_table_profile() {
    Bytes b(128, 0);
    // Writes big-endian through unchecked indexing, so the buffer must already reach at + 4.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // The tag data follows the 128-byte header, the 4-byte tag count and one 12-byte directory
    // entry, so it starts at 144.
    const std::size_t tag_at = 128 + 4 + 12;
    // 52 bytes of lut16 header, 12 bytes for three input tables of two 16-bit entries, and 64
    // bytes of grid data. That makes 128, and the whole file 272 bytes.
    const std::size_t tag_size = 52 + 3 * 2 * 2 + 64;
    put32(8, 0x02100000);
    put32(12, cms::icc_out::sig("mntr"));
    put32(16, cms::icc_out::sig("RGB "));
    put32(20, cms::icc_out::sig("XYZ "));
    put32(36, cms::icc_out::sig("acsp"));
    // The D50 illuminant as 16.16 fixed point, for example 0xF6D6 / 65536 is about 0.9642.
    put32(68, 0x0000F6D6);
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    // Must come before the writes below, since until now the buffer ends with the header at byte
    // 128.
    b.resize(tag_at + tag_size, 0);
    put32(128, 1);
    put32(132, cms::icc_out::sig("A2B0"));
    put32(136, static_cast<std::uint32_t>(tag_at));
    put32(140, static_cast<std::uint32_t>(tag_size));
    put32(tag_at, cms::icc_out::sig("mft2"));
    b[tag_at + 8] = 3;    // inputs
    b[tag_at + 9] = 3;    // outputs
    b[tag_at + 10] = 255; // grid points
    // A step of 16 bytes is four matrix elements, which lands on the diagonal of the 3x3 matrix;
    // 0x00010000 is 1.0.
    for (int i = 0; i < 3; ++i) put32(tag_at + 12 + 16 * i, 0x00010000);  // identity matrix
    b[tag_at + 49] = 2;   // input entries
    b[tag_at + 51] = 2;   // output entries
    // Written last, when the final length is known, so the header's size field agrees with the
    // data.
    put32(0, static_cast<std::uint32_t>(b.size()));
    return b;
}

TEST(IccProfile, CraftedHugeTableIsRefusedWithoutTheAllocation) {
#ifdef VELMORA_TEST_ASAN
    // Static, so the hooks are installed once even if the test is repeated in one process.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(note_allocation, note_free) != 0;
    ASSERT_TRUE(hooked);
    // Forgets earlier allocations, so the limit is checked only against what happens from here on.
    g_largest_allocation = 0;
#endif
    const auto result = cms::register_icc(crafted_huge_table_profile());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, CmsError::Kind::Unsupported);
#ifdef VELMORA_TEST_ASAN
    EXPECT_LE(g_largest_allocation.load(), cms::icc::kMaxAllocationBytes + 64);
#endif
}

TEST(IccProfile, CmykProfilePadsMissingChannelsAndClampsOutput) {
    const auto bytes = cms::icc_out::generic_cmyk_icc();
    // Without a name of its own the profile takes the one in its description tag.
    const auto profile = IccProfile::from_bytes(std::nullopt, bytes);
    ASSERT_TRUE(profile) << profile.error().text();
    EXPECT_EQ((*profile)->name(), "Ambrel Zavedu Generic CMYK (SWOP-like)");
    EXPECT_EQ((*profile)->kind(), ProfileKind::Cmyk);
    EXPECT_TRUE((*profile)->usable());
    // Three values given to a four-channel profile must convert exactly like the same three
    // followed by 0.
    const std::array<float, 3> three = {0.2f, 0.5f, 0.1f};
    const std::array<float, 4> padded = {0.2f, 0.5f, 0.1f, 0};
    const auto a = (*profile)->to_srgb(three, Intent::RelativeColorimetric);
    const auto b = (*profile)->to_srgb(padded, Intent::RelativeColorimetric);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    const auto back = (*profile)->from_srgb({0.3f, 0.6f, 0.9f}, Intent::Perceptual);
    ASSERT_TRUE(back);
    for (float v : *back) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST(IccProfile, BuiltinRgbProfiles) {
    for (auto name : {cms::kSrgbName, cms::kDisplayP3Name, cms::kProPhotoName, cms::kAdobeRgbName}) {
        const auto p = cms::icc::builtin_rgb(name);
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->name(), name);
        EXPECT_TRUE(p->usable());
        // White stays white, black stays black.
        const auto white = p->to_srgb(std::array<float, 3>{1, 1, 1}, Intent::RelativeColorimetric);
        const auto black = p->to_srgb(std::array<float, 3>{0, 0, 0}, Intent::RelativeColorimetric);
        ASSERT_TRUE(white && black);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR((*white)[i], 1.0f, 2e-3f) << name;
            EXPECT_NEAR((*black)[i], 0.0f, 2e-3f) << name;
        }
    }
    // The lookup is case-sensitive and returns null for a name it does not know.
    EXPECT_EQ(cms::icc::builtin_rgb("Display p3"), nullptr);
    // Pure P3 red lies outside sRGB; its sRGB green component clips to 0.
    const auto p3 = cms::icc::builtin_rgb(cms::kDisplayP3Name);
    const auto red = p3->to_srgb(std::array<float, 3>{1, 0, 0}, Intent::RelativeColorimetric);
    ASSERT_TRUE(red);
    // Exact comparison works here because clipping yields exactly 1 and 0, not values near them.
    EXPECT_EQ((*red)[0], 1.0f);
    EXPECT_EQ((*red)[1], 0.0f);
}

// Depends on what the machine has installed: absent files are passed over, but a file that is
// present must register.
TEST(IccProfile, RealProfilesFromTheSystemRegister) {
    const std::filesystem::path root = "/usr/share/color/icc";
    const char* files[] = {"colord/AdobeRGB1998.icc", "colord/BestRGB.icc", "colord/sRGB.icc",
                           "ghostscript/default_cmyk.icc", "ghostscript/ps_cmyk.icc", "compatibleWithAdobeRGB1998.icc"};
    int found = 0;
    for (const char* file : files) {
        const auto bytes = read_file(root / file);
        if (!bytes) continue;
        ++found;
        const auto info = cms::register_icc(*bytes);
        ASSERT_TRUE(info) << file << ": " << info.error().text();
        EXPECT_FALSE(info->name.empty());
        const auto names = listed_user_names();
        EXPECT_EQ(names.back(), info->name) << file;
        // The expected kind is taken from the file name, which contains "cmyk" for the two CMYK
        // profiles.
        const bool cmyk_file = std::string_view(file).find("cmyk") != std::string_view::npos;
        EXPECT_EQ(info->kind, cmyk_file ? ProfileKind::Cmyk : ProfileKind::Rgb) << file;
    }
    // Skipping returns at once, so the two refusal checks below run only if at least one listed
    // file was found.
    if (found == 0) GTEST_SKIP() << "no ICC profiles installed under " << root;
    // colord describes its ProPhoto profile by our built-in name.
    if (const auto prophoto = read_file(root / "colord/ProPhotoRGB.icc")) {
        const auto result = cms::register_icc(*prophoto);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "unsupported: ProPhoto RGB clashes with a built-in profile name");
    }
    if (const auto gray = read_file(root / "ghostscript/sgray.icc")) {
        const auto result = cms::register_icc(*gray);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "unsupported: grayscale profiles can't be working spaces yet");
    }
}

}  // namespace
