/*
 * Builds small TIFF files in memory and checks how palette and CMYK images are recognised, decoded
 * and refused. Tests give tiff_bytes a map of tags and one strip of samples; it adds the strip's
 * offset and length and lays out header, directory, outlying values and strip. palette_tags
 * supplies tags for one-row colour-mapped images whose colours follow from their index, so
 * expected pixels can be worked out by hand. Fixture files cover other cases, partly against
 * ImageMagick's reading.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "images/images.hpp"
#include "images/tests/helpers.hpp"
#include "images/tiff.hpp"

namespace velmora_images {
namespace {

using Buffer = std::vector<std::uint8_t>;

// A little-endian classic TIFF with one strip; each tag is (type, values).
struct TiffTag {
    // 3 is SHORT, 2 bytes a value, and 4 is LONG, 4 bytes a value.
    std::uint16_t type = 3;
    std::vector<std::uint32_t> values;
};

void put_le(Buffer& out, std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// tags is taken by value because the strip's own entries are added to it. The map keeps the tags
// in ascending order, as TIFF requires of a directory.
Buffer tiff_bytes(std::map<std::uint16_t, TiffTag> tags, const Buffer& strip) {
    Buffer out{'I', 'I', 42, 0};
    put_le(out, 8, 4);
    // Values that do not fit in an entry go after the directory; the strip last.
    tags[273] = {4, {0}};
    tags[279] = {4, {std::uint32_t(strip.size())}};
    // A 2-byte entry count, 12 bytes an entry and a 4-byte link to the next directory: ten tags
    // give 126, so outlying values start at 8 + 126 = 134.
    const std::size_t directory = 2 + 12 * tags.size() + 4;
    std::size_t extra_at = 8 + directory;
    Buffer extra;
    Buffer entries;
    std::size_t strip_entry = 0;
    for (const auto& [tag, t] : tags) {
        const int size = t.type == 3 ? 2 : 4;
        put_le(entries, tag, 2);
        put_le(entries, t.type, 2);
        put_le(entries, t.values.size(), 4);
        // Tag, type and count are already written, so this is where the 4-byte value field begins.
        if (tag == 273) strip_entry = entries.size();
        // The field holds one LONG or two SHORTs. Three SHORTs take 6 bytes, so they go to extra
        // and the field holds their file offset.
        if (t.values.size() * size <= 4) {
            Buffer inline_value;
            for (std::uint32_t v : t.values) put_le(inline_value, v, size);
            // Short values sit at the start of the field; zeros fill it up so that the entry keeps
            // its 12 bytes.
            inline_value.resize(4, 0);
            entries.insert(entries.end(), inline_value.begin(), inline_value.end());
        } else {
            put_le(entries, extra_at + extra.size(), 4);
            for (std::uint32_t v : t.values) put_le(extra, v, size);
        }
    }
    const std::size_t strip_at = extra_at + extra.size();
    // The strip follows extra, whose size is known only after the loop, so its offset is patched
    // in here. This relies on tag 273 being stored inline.
    for (int i = 0; i < 4; ++i) entries[strip_entry + i] = static_cast<std::uint8_t>(strip_at >> (8 * i));
    put_le(out, tags.size(), 2);
    out.insert(out.end(), entries.begin(), entries.end());
    // A next-directory offset of zero ends the chain.
    put_le(out, 0, 4);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

std::map<std::uint16_t, TiffTag> palette_tags(std::uint32_t width, std::uint32_t bits, std::size_t colours) {
    std::vector<std::uint32_t> map(3 * colours, 0);
    // Colour i: red i × 0x1100, green 0xFF00 − that, blue 0x4000.
    for (std::size_t i = 0; i < colours; ++i) {
        // Wraps at 16 bits: i = 16 gives 0x11000, kept as 0x1000. The low byte stays 0, so the
        // value is at most 0xFF00 and the green below cannot underflow.
        map[i] = std::uint32_t(i * 0x1100 % 0x10000);
        map[colours + i] = 0xFF00 - map[i];
        // The low byte tells two conversions to 8 bits apart: the high byte is 0x40, while 0x40FF
        // / 257 = 64.7 would round to 0x41. The test below expects 0x40.
        map[2 * colours + i] = 0x40FF;
    }
    return {{256, {3, {width}}}, {257, {3, {1}}}, {258, {3, {bits}}}, {259, {3, {1}}},
            {262, {3, {3}}},     {277, {3, {1}}}, {278, {3, {1}}},    {320, {3, map}}};
}

TEST(TiffPalette, OneBitIndicesMostSignificantBitFirst) {
    // Ten one-bit pixels need two bytes; the last six bits are padding.
    const Buffer file = tiff_bytes(palette_tags(10, 1, 2), {0b1010'0000, 0b0100'0000});
    const auto palette = palette_tiff(file);
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->bits, 1);
    EXPECT_EQ(palette->colours.size(), 2u);
    EXPECT_EQ(pixel_size(file), (PixelSize{10, 1}));
    const auto image = decode_rgba(file);
    ASSERT_TRUE(image);
    const std::array<std::uint8_t, 4> first{0x00, 0xFF, 0x40, 255};
    const std::array<std::uint8_t, 4> second{0x11, 0xEE, 0x40, 255};
    const int bits[10] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    for (int x = 0; x < 10; ++x) {
        const auto& want = bits[x] != 0 ? second : first;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), image->pixels.begin() + 4 * x)) << x;
    }
}

TEST(TiffPalette, RefusedShapes) {
    // Photometric stored as LONG: a palette, but not decoded by the palette path.
    auto tags = palette_tags(2, 8, 256);
    tags[262] = {4, {3}};
    const Buffer long_photometric = tiff_bytes(tags, {1, 2});
    EXPECT_TRUE(palette_tiff(long_photometric));
    EXPECT_FALSE(decode_palette_tiff(long_photometric));

    // A 4-bit file with a 256-entry map, an 8-bit one with 16 entries.
    EXPECT_FALSE(palette_tiff(tiff_bytes(palette_tags(2, 4, 256), {0x12})));
    // The map must hold 3 × 2^bits values: 768 for 8 bits, where 16 colours give 48.
    EXPECT_FALSE(palette_tiff(tiff_bytes(palette_tags(2, 8, 16), {1, 2})));
    // Not a palette file at all.
    EXPECT_FALSE(palette_tiff(testing::fixture("rgb8.tif")));
}

TEST(TiffCmyk, SamplesAsImageMagickReadsThem) {
    // 16-bit samples are rounded by our formula, ImageMagick's may differ by one.
    for (const auto& [name, tolerance] : {std::pair{"cmyk8.tif", 0}, std::pair{"cmyk16.tif", 1}}) {
        EXPECT_TRUE(is_cmyk_tiff(testing::fixture(name))) << name;
        const auto raster = decode_cmyk_tiff(testing::fixture(name));
        ASSERT_TRUE(raster) << name;
        EXPECT_FALSE(raster->alpha);
        const auto expected = testing::convert_samples(name, "cmyk");
        // Skipping returns from the test, so without convert the second file and the checks after
        // the loop are not reached.
        if (!expected) GTEST_SKIP() << "ImageMagick's convert is not installed";
        ASSERT_EQ(raster->cmyk.size(), expected->size()) << name;
        for (std::size_t i = 0; i < expected->size(); ++i) {
            ASSERT_LE(std::abs(int(raster->cmyk[i]) - int((*expected)[i])), tolerance) << name << " sample " << i;
        }
    }
    EXPECT_FALSE(is_cmyk_tiff(testing::fixture("rgb8.tif")));
    EXPECT_FALSE(decode_cmyk_tiff(testing::fixture("rgb8.tif")));
}

TEST(TiffCmyk, InkSetOtherThanCmykIsRefused) {
    // Recognition and decoding differ here: the file counts as CMYK, but its ink set makes the
    // decoder refuse it.
    EXPECT_TRUE(is_cmyk_tiff(testing::fixture("inkset2.tif")));
    EXPECT_FALSE(decode_cmyk_tiff(testing::fixture("inkset2.tif")));
}

TEST(TiffCmyk, SixteenBitSamplesAndOpaqueAlpha) {
    // One pixel of five 16-bit samples: four inks and, through value 2 in tag 338, an unassociated
    // alpha.
    const std::map<std::uint16_t, TiffTag> tags = {
        {256, {3, {1}}}, {257, {3, {1}}}, {258, {3, {16, 16, 16, 16, 16}}}, {259, {3, {1}}},
        {262, {3, {5}}}, {277, {3, {5}}}, {278, {3, {1}}},                  {338, {3, {2}}}};
    Buffer strip;
    // Going to 8 bits divides by 257 and rounds: 32768 gives 127.5, so 128, and 128 gives 0.498,
    // so 0.
    for (std::uint32_t v : {65535u, 32768u, 128u, 0u, 65535u}) put_le(strip, v, 2);
    const auto raster = decode_cmyk_tiff(tiff_bytes(tags, strip));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->cmyk, (Buffer{255, 128, 0, 0}));
    EXPECT_FALSE(raster->alpha);  // 255 everywhere

    Buffer translucent = strip;
    // The fifth sample is bytes 8 and 9. Low byte first they now read 0x8000, which becomes 128.
    translucent[8] = 0;
    translucent[9] = 0x80;
    const auto with_alpha = decode_cmyk_tiff(tiff_bytes(tags, translucent));
    ASSERT_TRUE(with_alpha && with_alpha->alpha);
    EXPECT_EQ(*with_alpha->alpha, (Buffer{128}));

    // Associated alpha is refused.
    auto associated = tags;
    // The strip is the opaque one decoded above, so this tag alone causes the refusal.
    associated[338] = {3, {1}};
    EXPECT_FALSE(decode_cmyk_tiff(tiff_bytes(associated, strip)));
}

}  // namespace
}  // namespace velmora_images
