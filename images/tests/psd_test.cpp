/*
 * Builds small Photoshop files byte by byte and checks what the PSD decoder makes of them:
 * colours, transparency, run-length rows and refusals. A test fills a PsdLayout, psd_bytes writes
 * it out in the order the format demands, and pixel reads one result from the decoded RGBA image.
 * The builder does not check its input, so a layout may describe a broken file that the decoder
 * has to refuse. One test compares fixture files with ImageMagick's reading of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/images.hpp"
#include "images/psd.hpp"
#include "images/tests/helpers.hpp"

namespace velmora_images::psd {
namespace {

using Buffer = std::vector<std::uint8_t>;

// Writes the low size bytes of v, highest first: 0x0102 with size 2 gives 01 02. Higher bytes are
// dropped silently.
void put_be(Buffer& out, std::uint64_t v, int size) {
    for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The defaults describe one 8-bit RGB pixel in a version 1 file, so a test names just the fields
// it is about. It still has to supply the samples.
struct PsdLayout {
    int version = 1;
    int channels = 3;
    std::uint32_t height = 1;
    std::uint32_t width = 1;
    int depth = 8;
    int mode = 3;
    Buffer colour_data;
    // The layer and mask section's bytes (after its length).
    Buffer layers;
    int compression = 0;
    // Samples are planar: the whole first channel, then the next. Run-length data starts with the
    // packed row lengths.
    Buffer data;
};

Buffer psd_bytes(const PsdLayout& s) {
    Buffer out{'8', 'B', 'P', 'S'};
    put_be(out, s.version, 2);
    out.insert(out.end(), 6, 0);
    put_be(out, s.channels, 2);
    put_be(out, s.height, 4);
    put_be(out, s.width, 4);
    put_be(out, s.depth, 2);
    put_be(out, s.mode, 2);
    // Written even when it is zero, because a reader finds each section by stepping over the one
    // before.
    put_be(out, s.colour_data.size(), 4);
    out.insert(out.end(), s.colour_data.begin(), s.colour_data.end());
    put_be(out, 0, 4);  // image resources
    // Version 2 files hold this length in 8 bytes; with the wrong width the sections after it
    // would be read from the wrong place.
    put_be(out, s.layers.size(), s.version == 2 ? 8 : 4);
    out.insert(out.end(), s.layers.begin(), s.layers.end());
    put_be(out, s.compression, 2);
    out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

// A layer and mask section whose layer information starts with `count`.
Buffer layer_info_count(std::int16_t count, bool psb = false) {
    Buffer out;
    put_be(out, 2, psb ? 8 : 4);
    put_be(out, static_cast<std::uint16_t>(count), 2);
    return out;
}

// x and y are not checked against the image, so callers assert that decoding succeeded and stay
// inside its size.
Buffer pixel(const RgbaImage& image, std::size_t x = 0, std::size_t y = 0) {
    const std::size_t at = (y * image.width + x) * 4;
    return Buffer(image.pixels.begin() + std::ptrdiff_t(at), image.pixels.begin() + std::ptrdiff_t(at + 4));
}

TEST(Psd, MatchesImageMagickForItsOwnFiles) {
    for (const char* name : {"rgb.psd", "cmyk.psd", "grey.psd", "rgb16.psd"}) {
        const auto expected = testing::convert_samples(name, "rgba", "[0]");
        // GTEST_SKIP returns from the test, so without convert none of the checks below run.
        if (!expected) GTEST_SKIP() << "ImageMagick's convert is not installed";
        const auto image = decode_rgba(testing::fixture(name));
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(testing::first_difference(image->pixels, *expected, 1), -1) << name;
        EXPECT_EQ(mime(testing::fixture(name)), "image/vnd.adobe.photoshop");
    }
}

// A negative layer count makes the first extra channel the transparency, with colours blended
// against white: 191 at alpha 128 gives (191 − 127) × 255 / 128 = 127.5, rounded to 128. CMYK
// samples are stored inverted, 255 meaning no ink.
TEST(Psd, PixelConversions) {
    struct Case {
        const char* what;
        PsdLayout layout;
        Buffer expected;
    } const cases[] = {
        {"matte removed from a half-transparent RGB pixel",
         {.channels = 4, .layers = layer_info_count(-1), .data = {191, 191, 191, 128}},
         {128, 128, 128, 128}},
        {"a positive layer count leaves the extra channel alone",
         {.channels = 4, .layers = layer_info_count(1), .data = {191, 191, 191, 128}},
         {191, 191, 191, 255}},
        {"a set bit of a bitmap is black", {.channels = 1, .depth = 1, .mode = 0, .data = {0x80}}, {0, 0, 0, 255}},
        {"16-bit grey 0x8000", {.channels = 1, .depth = 16, .mode = 1, .data = {0x80, 0x00}}, {128, 128, 128, 255}},
        {"duotone reads as grey", {.channels = 1, .mode = 8, .data = {77}}, {77, 77, 77, 255}},
        {"CMYK without ink is white",
         {.channels = 4, .mode = 4, .data = {255, 255, 255, 255}},
         {255, 255, 255, 255}},
        {"full cyan", {.channels = 4, .mode = 4, .data = {0, 255, 255, 255}}, {0, 255, 255, 255}},
        {"Lab white", {.channels = 3, .mode = 9, .data = {255, 128, 128}}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        const auto image = decode(psd_bytes(c.layout));
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(pixel(*image), c.expected) << c.what;
    }
}

TEST(Psd, IndexedPixelsComeFromThePaletteUntouchedByTheMatte) {
    // The palette is planar, 256 reds, then greens, then blues, so entry 5 sits at 5, 261 and 517.
    Buffer palette(768, 0);
    palette[5] = 10;
    palette[256 + 5] = 20;
    palette[512 + 5] = 30;
    const auto image =
        decode(psd_bytes({.channels = 2, .mode = 2, .colour_data = palette, .layers = layer_info_count(-1), .data = {5, 100}}));
    ASSERT_TRUE(image);
    // Taking out the matte would drive 10 down to 0, as it is below 255 − 100.
    EXPECT_EQ(pixel(*image), (Buffer{10, 20, 30, 100}));
    // One byte short of three full tables is refused, although entry 5 could still be looked up.
    palette.resize(767);
    EXPECT_FALSE(decode(psd_bytes({.channels = 1, .mode = 2, .colour_data = palette, .data = {5}})));
}

TEST(Psd, TransparencyFromAnLr16BlockAfterEmptyLayerInformation) {
    Buffer layers;
    put_be(layers, 0, 4);  // layer information: empty
    put_be(layers, 0, 4);  // global layer mask: empty
    for (char c : std::string("8BIMLr16")) layers.push_back(static_cast<std::uint8_t>(c));
    put_be(layers, 2, 4);
    put_be(layers, 0xFFFE, 2);  // −2
    EXPECT_EQ(layer_count(layers, false), -2);
    const auto image = decode(psd_bytes({.channels = 4, .layers = layers, .data = {0, 0, 0, 0}}));
    ASSERT_TRUE(image);
    // Alpha 0 shows that the block's count reached the decoder; otherwise the fourth channel would
    // be ignored and alpha would be 255.
    EXPECT_EQ(pixel(*image)[3], 0);
    // A signature that is not 8BIM or 8B64 ends the walk without a count.
    layers[8] = 'X';
    EXPECT_EQ(layer_count(layers, false), std::nullopt);
}

TEST(Psd, RunLengthRows) {
    // Two pixels of one grey channel: the row [9, 9] as a repeat.
    PsdLayout layout{.channels = 1, .width = 2, .mode = 1, .compression = 1};
    // The first two bytes are the row's packed length, 2. 0xFF is −1 as a signed byte and repeats
    // the next byte 1 + 1 times; 0xFE below is −2 and gives three bytes.
    layout.data = {0, 2, 0xFF, 9};
    const auto image = decode(psd_bytes(layout));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel(*image, 1), (Buffer{9, 9, 9, 255}));
    // The same row decoding to r + 1 bytes makes the file undecodable.
    layout.data = {0, 2, 0xFE, 9};
    EXPECT_FALSE(decode(psd_bytes(layout)));

    // 0x80 does nothing and is stepped over; 0x01 copies the next 1 + 1 bytes.
    EXPECT_EQ(unpack_bits(Buffer{0x80, 0x01, 1, 2}, 2), (Buffer{1, 2}));
    EXPECT_FALSE(unpack_bits(Buffer{0xFD}, 4));        // a repeat without its byte
    EXPECT_FALSE(unpack_bits(Buffer{0x03, 1, 2}, 4));  // a copy with too few bytes
    EXPECT_FALSE(unpack_bits(Buffer{0x00, 1}, 2));     // short of the expected length
}

TEST(Psd, HeaderLimits) {
    const Buffer row(30'001, 7);
    PsdLayout wide{.channels = 1, .width = 30'001, .mode = 1, .data = row};
    // Version 1 allows sides up to 30,000. Changing the version alone makes the same layout
    // decodable.
    EXPECT_FALSE(decode(psd_bytes(wide)));
    wide.version = 2;
    const auto large = decode(psd_bytes(wide));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 30'001u);

    // The sample data is long enough in all but the last case, so a refusal comes from the
    // property named.
    const struct {
        const char* what;
        PsdLayout layout;
    } refused[] = {
        {"version 3", {.version = 3, .data = {1, 2, 3}}},
        {"no channels", {.channels = 0, .data = {1}}},
        {"57 channels", {.channels = 57, .data = Buffer(57, 1)}},
        {"fewer channels than RGB needs", {.channels = 2, .data = {1, 2}}},
        {"zip compression", {.compression = 2, .data = {1, 2, 3}}},
        {"multichannel mode", {.channels = 3, .mode = 7, .data = {1, 2, 3}}},
        {"16-bit indexed", {.channels = 1, .depth = 16, .mode = 2, .colour_data = Buffer(768), .data = {1, 2}}},
        {"short raw data", {.data = {1, 2}}},
    };
    for (const auto& c : refused) EXPECT_FALSE(decode(psd_bytes(c.layout))) << c.what;

    PsdLayout empty{.height = 0, .width = 0, .data = {}};
    // The header's size is reported even when it is zero, while decoding such a file fails.
    EXPECT_EQ(pixel_size(psd_bytes(empty)), (PixelSize{0, 0}));
    EXPECT_FALSE(decode_rgba(psd_bytes(empty)));
}

}  // namespace
}  // namespace velmora_images::psd
