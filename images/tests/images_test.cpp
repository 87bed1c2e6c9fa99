/*
 * Checks how image files are recognised by their bytes, decoded to RGBA and encoded as PNG.
 * Fixtures are decoded and compared with ImageMagick's reading of the same files, and those tests
 * skip themselves when its convert tool is missing. Damaged, oversized or unsupported input is
 * made by cutting or patching fixtures or from short literals, and has to give an empty result or,
 * for a cut JPEG, a partial picture. The PNG encoders are checked by decoding their output again
 * and comparing it with the image that went in.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "images/codecs.hpp"
#include "images/images.hpp"
#include "images/tests/helpers.hpp"

namespace velmora_images {
namespace {

using testing::convert_samples;
using testing::first_difference;
using testing::fixture;

// Takes a view so that zero bytes inside the text survive. With the `s` suffix "8BPS\x00\x01"
// arrives as 6 bytes; as a plain literal it would stop at the first zero, after 4.
std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

using namespace std::string_literals;

TEST(ImagesMime, RecognisesFilesByTheirFirstBytes) {
    // The closed comment puts `<svg` 4107 bytes into the file, and there it no longer makes the
    // file an SVG.
    const std::string long_comment = "<!--" + std::string(4100, 'x') + "--><svg/>";
    const std::string html = "<!DOCTYPE html><html><body><svg width='1'/></body></html>";
    struct Case {
        std::string bytes;
        std::string_view mime;
        bool svg;
    } const cases[] = {
        {"%PDF", "application/pdf", false},
        {"%PDF-1.7 truncated", "application/pdf", false},
        {"%PD", "application/octet-stream", false},
        {"8BPS\x00\x01"s, "image/vnd.adobe.photoshop", false},
        {"\xEF\xBB\xBF\n<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml", true},
        {"\xEF\xBB\xBF\xEF\xBB\xBF \t<svg/>", "image/svg+xml", true},
        {"<SVG/>", "application/octet-stream", false},
        {long_comment, "application/octet-stream", false},
        {html, "image/svg+xml", true},
        {"x<svg/>", "application/octet-stream", false},
        {"\x89PNG\r\n\x1a\n", "image/png", false},
        {"\xFF\xD8\xFF", "image/jpeg", false},
        {"\xFF\xD8\xFE", "application/octet-stream", false},
        {"GIF87a", "image/gif", false},
        {"GIF89a", "image/gif", false},
        {"GIF88a", "application/octet-stream", false},
        {"RIFF\x10\x00\x00\x00WEBPVP8L"s, "image/webp", false},
        {"RIFF\x10\x00\x00\x00WAVE"s, "application/octet-stream", false},
        {std::string("MM\x00\x2A", 4), "image/tiff", false},
        {std::string("II\x2A\x00", 4), "image/tiff", false},
        {std::string("II\x2B\x00", 4), "application/octet-stream", false},
        {"BM", "image/bmp", false},
        {"%!PS-Adobe-3.0 EPSF-3.0\n", "application/octet-stream", false},
        {"qoif", "application/octet-stream", false},
        {"P6\n1 1\n255\n", "application/octet-stream", false},
        {"", "application/octet-stream", false},
    };
    // Byte order marks, even two, and blanks may come before the markup, but a letter may not, and
    // the tag has to be lower case. An HTML page with an inline svg element counts as SVG as well.
    // Formats that mime does not name, such as EPS, QOI and PPM, share the fallback type with
    // empty input.
    for (const Case& c : cases) {
        const auto bytes = text_bytes(c.bytes);
        EXPECT_EQ(mime(bytes), c.mime) << c.bytes.substr(0, 40);
        EXPECT_EQ(is_svg(bytes), c.svg) << c.bytes.substr(0, 40);
    }
}

// Each fixture against ImageMagick's reading of it.
TEST(ImagesDecode, MatchesImageMagick) {
    struct Case {
        const char* name;
        int tolerance;
    } const cases[] = {
        {"rgb8.png", 0},       {"rgb16.png", 1},  {"grey_alpha.png", 0}, {"palette.png", 0},
        {"rgb.jpg", 2},        {"cmyk.jpg", 2},   {"transparent.gif", 0}, {"lossless.webp", 0},
        {"rgb8.tif", 0},       {"rgb16.tif", 1},  {"bits1.bmp", 0},       {"bits4.bmp", 0},
        {"bits8.bmp", 0},      {"bits24.bmp", 0}, {"bits32.bmp", 0},      {"palette4.tif", 0},
        {"palette8.tif", 0},
    };
    // Lossless files with up to 8 bits a channel must match exactly. The 16-bit ones may differ by
    // 1, where rounding down to 8 bits can go either way, and the JPEGs by 2, as decoders may
    // round differently.
    for (const Case& c : cases) {
        const auto expected = convert_samples(c.name, "rgba");
        if (!expected) GTEST_SKIP() << "ImageMagick's convert is not installed";
        const auto image = decode_rgba(fixture(c.name));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->width, 24u) << c.name;
        EXPECT_EQ(image->height, 16u) << c.name;
        // -1 also vouches for the buffer's length, since buffers of unequal size give 0.
        EXPECT_EQ(first_difference(image->pixels, *expected, c.tolerance), -1) << c.name;
        EXPECT_EQ(pixel_size(fixture(c.name)), (PixelSize{24, 16})) << c.name;
        EXPECT_EQ(natural_size(fixture(c.name)), (NaturalSize{24.0, 24.0 * 16 / 24})) << c.name;
    }
}

// A JPEG with an EXIF segment (big- or little-endian) whose orientation tag says `orientation`.
std::vector<std::uint8_t> with_orientation(const std::vector<std::uint8_t>& jpeg, std::uint8_t orientation,
                                           bool little) {
    // A minimal TIFF block of 26 bytes: a header pointing to offset 8, a count of one entry, the
    // 12-byte entry for tag 0x0112, and a zero offset for "no further directory". The orientation
    // is a 16-bit value at the start of a four-byte field, so it goes into the first byte in
    // little-endian order and into the second in big-endian order.
    std::vector<std::uint8_t> tiff =
        little ? std::vector<std::uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                           orientation, 0, 0, 0, 0, 0, 0, 0}
               : std::vector<std::uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                           0, orientation, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> segment = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // The segment's length counts its own two bytes but not the FF E1 marker: 6 + 26 + 2 = 34. It
    // is written high byte first whatever the byte order inside the block.
    const std::size_t length = segment.size() + 2;
    // The first two bytes are the JPEG's start marker, which has to stay in front; the new segment
    // follows it directly.
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Camera files come upright as their orientation tag says, as ImageMagick's
// -auto-orient turns them; the pixel size follows.
TEST(ImagesDecode, JpegsAreTurnedUprightByTheirOrientation) {
    if (!base::testing::have_tool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::vector<std::uint8_t> plain = fixture("rgb.jpg");
    EXPECT_FALSE(jpeg_turned(plain));
    for (const std::uint8_t orientation : {1, 2, 3, 4, 5, 6, 7, 8}) {
        for (const bool little : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "orientation " << int(orientation) << (little ? " II" : " MM"));
            const std::vector<std::uint8_t> bytes = with_orientation(plain, orientation, little);
            base::testing::ScratchFile file(".jpg");
            file.write(bytes);
            const auto out = base::testing::run_tool("convert " + file.quoted() + " -auto-orient -depth 8 rgba:-");
            ASSERT_TRUE(out);
            const auto image = decode_rgba(bytes);
            ASSERT_TRUE(image);
            // Orientations 5 to 8 include a quarter turn, so the 24 by 16 picture comes out 16 by
            // 24.
            const bool swapped = orientation >= 5;
            EXPECT_EQ(image->width, swapped ? 16u : 24u);
            EXPECT_EQ(pixel_size(bytes), (swapped ? PixelSize{16, 24} : PixelSize{24, 16}));
            // Orientation 1 means upright already, so a tag alone does not make a file count as
            // turned.
            EXPECT_EQ(jpeg_turned(bytes), orientation != 1);
            EXPECT_EQ(first_difference(image->pixels, std::vector<std::uint8_t>(out->begin(), out->end()), 2), -1);
        }
    }
}

// A JPEG cut short decodes as far as its data goes and is known to be damaged.
TEST(ImagesDecode, ATruncatedJpegDecodesWhatItHoldsAndIsDamaged) {
    const std::vector<std::uint8_t> whole = fixture("rgb.jpg");
    EXPECT_FALSE(jpeg_damaged(whole));
    // A file that is no JPEG is not reported as a damaged one.
    EXPECT_FALSE(jpeg_damaged(fixture("rgb8.png")));
    // Three quarters of the file keep the header and part of the picture data, so the full 24 by
    // 16 size is still known.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 3 / 4));
    EXPECT_TRUE(jpeg_damaged(cut));
    const auto image = decode_rgba(cut);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 24u);
    EXPECT_EQ(image->height, 16u);
}

TEST(ImagesDecode, GivesNoneForWhatItCannotDecode) {
    const std::vector<std::uint8_t> png = fixture("rgb8.png");
    const std::vector<std::vector<std::uint8_t>> broken = {
        {},
        text_bytes("%PDF-1.4\n"),
        text_bytes("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"),
        text_bytes("qoif\x00\x00\x00\x01\x00\x00\x00\x01\x04\x00"s),
        std::vector<std::uint8_t>(png.begin(), png.begin() + 60),  // cut inside the pixels
        text_bytes("BM"),
        text_bytes("GIF89a\x01"),
    };
    // A known signature is not enough: "BM" alone has a BMP type by mime but holds nothing to
    // decode. PDF and SVG are recognised too, yet decode_rgba gives none for them.
    for (const auto& bytes : broken) EXPECT_FALSE(decode_rgba(bytes)) << bytes.size();
    EXPECT_FALSE(pixel_size(text_bytes("%PDF-1.4\n")));
}

TEST(ImagesDecode, RefusesImagesPastTheBudgetBeforeAllocating) {
    // A PNG header claiming 30000 × 30000 pixels (3.6 GB of RGBA).
    std::vector<std::uint8_t> png = fixture("rgb8.png");
    // The width starts at byte 16 of a PNG and the height at byte 20, both high byte first; 00 00
    // 75 30 is 30000.
    for (int i = 0; i < 2; ++i) {
        png[16 + 4 * i] = 0;
        png[17 + 4 * i] = 0;
        png[18 + 4 * i] = 0x75;
        png[19 + 4 * i] = 0x30;
    }
    EXPECT_FALSE(decode_rgba(png));
    EXPECT_FALSE(codecs::fits(30000, 30000));
    // 16384 * 8192 is 2^27 pixels, or 512 MiB of RGBA, and still fits; one more row does not. An
    // image with a side of 0 is refused too.
    EXPECT_TRUE(codecs::fits(16384, 8192));
    EXPECT_FALSE(codecs::fits(16384, 8193));
    EXPECT_FALSE(codecs::fits(0, 5));
}

TEST(ImagesDecode, PngEncodingReadsBack) {
    RgbaImage image{3, 2, {}};
    // 3 * 2 pixels of 4 bytes make 24 values from 0 to 230, so the alphas differ from pixel to
    // pixel and must come back unchanged along with the colours.
    for (int i = 0; i < 24; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 10));
    const auto png = encode_png(image);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(mime(png), "image/png");
    EXPECT_EQ(decode_rgba(png), image);
}

// The small form is chosen by the pixels and gives them back unchanged:
// grey (colour type 0) for opaque greys, a palette (3) with its alphas for up
// to 256 colours, RGBA (6) past that.
TEST(ImagesDecode, SmallPngFormsReadBackUnchanged) {
    // Builds three rows and asks `pixel` for each colour by a running index that does not restart
    // at a new row.
    const auto filled = [](std::uint32_t width, auto pixel) {
        RgbaImage image{width, 3, {}};
        for (std::uint32_t i = 0; i < width * 3; ++i) {
            const std::array<std::uint8_t, 4> p = pixel(i);
            image.pixels.insert(image.pixels.end(), p.begin(), p.end());
        }
        return image;
    };
    // Keeps the low eight bits, so an index of 256 wraps to 0.
    const auto u8 = [](std::uint32_t v) { return static_cast<std::uint8_t>(v); };
    struct Case {
        const char* what;
        RgbaImage image;
        std::uint8_t colour_type;
    };
    // The cases sit on both sides of each choice. Alpha 254 is enough to rule out the grey form,
    // and the 256-pixel rows repeat exactly 256 colours, the most a palette holds. In the last
    // case green goes up after every 257 pixels, which makes 897 different colours over the 900
    // pixels.
    const Case cases[] = {
        {"opaque greys", filled(100, [&](std::uint32_t i) { return std::array{u8(i), u8(i), u8(i), u8(255)}; }), 0},
        {"a few colours, one translucent",
         filled(100, [&](std::uint32_t i) {
             return i % 7 == 0 ? std::array{u8(10), u8(200), u8(30), u8(128)} : std::array{u8(i % 5), u8(0), u8(9), u8(255)};
         }),
         3},
        {"a grey that is not opaque", filled(10, [&](std::uint32_t i) { return std::array{u8(i), u8(i), u8(i), u8(254)}; }), 3},
        {"256 colours", filled(256, [&](std::uint32_t i) { return std::array{u8(i % 256), u8(1), u8(2), u8(255)}; }), 3},
        {"257 colours", filled(300, [&](std::uint32_t i) { return std::array{u8(i % 257), u8(i / 257), u8(2), u8(255)}; }), 6},
    };
    for (const Case& c : cases) {
        const auto png = encode_png_lossless_small(c.image);
        ASSERT_GT(png.size(), 25U) << c.what;
        // The colour type follows the 8-byte signature, the chunk's length and name (4 each),
        // width and height (4 each) and the bit depth (1), which puts it at byte 25. The size
        // check above keeps this index in range.
        EXPECT_EQ(png[25], c.colour_type) << c.what;
        EXPECT_EQ(decode_rgba(png), c.image) << c.what;
    }
    // A 2 by 2 image needs 16 bytes of pixels; with only 3 the encoder gives an empty result.
    EXPECT_TRUE(encode_png_lossless_small(RgbaImage{2, 2, {0, 0, 0}}).empty());
}

}  // namespace
}  // namespace velmora_images
