/*
 * Checks how EPS files are recognised, sized and turned into images. Small files built from
 * bounding box comments and a short PostScript program go through natural_size, eps_proxy and
 * decode_rgba, and the results are compared by size, by pixel or byte for byte. A program made of
 * plain rectangle fills is painted at 8 pixels a point, while other programs give a placeholder
 * drawn at about 2, so for a known box the width alone tells the two apart. A DOS file with a TIFF
 * preview gives back that TIFF instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/tools.hpp"
#include "images/eps.hpp"
#include "images/images.hpp"
#include "images/tests/helpers.hpp"

namespace velmora_images::eps {
namespace {

using Buffer = std::vector<std::uint8_t>;

// `box` may hold several comment lines joined by newlines. Nothing is added to `program`, so an
// empty one makes a file that paints nothing.
Buffer eps_text(const std::string& box, const std::string& program) {
    const std::string text = "%!PS-Adobe-3.0 EPSF-3.0\n" + box + "\n" + program + "\n%%EOF\n";
    return {text.begin(), text.end()};
}

// A DOS EPS file: the 30-byte header, the PostScript section, then the TIFF.
Buffer dos_eps(const Buffer& postscript, const Buffer& tiff, bool tiff_length = true) {
    Buffer out{0xC5, 0xD0, 0xD3, 0xC6};
    // Header fields are stored low byte first: 30 becomes 1E 00 00 00. Four signature bytes, six
    // such fields and two closing bytes make the 30 bytes after which the PostScript starts.
    const auto put = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(30);
    put(std::uint32_t(postscript.size()));
    // Offset and length of a Windows metafile section, both 0 as the file has none.
    put(0);
    put(0);
    put(std::uint32_t(30 + postscript.size()));
    put(tiff_length ? std::uint32_t(tiff.size()) : 0);
    // FFFF in the checksum's place says that the header carries no checksum.
    out.push_back(0xFF);
    out.push_back(0xFF);
    out.insert(out.end(), postscript.begin(), postscript.end());
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

// Rows run from the top and pixels take four bytes each. Nothing checks the range, so x and y must
// lie inside the image.
std::array<std::uint8_t, 4> at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(Eps, PaintsRectangleFills) {
    const Buffer file = eps_text("%%BoundingBox: 0 0 100 50", "0 0 1 setrgbcolor\n10 10 20 20 rectfill");
    // mime does not name EPS, yet decode_rgba below reads the same bytes.
    EXPECT_EQ(mime(file), "application/octet-stream");
    EXPECT_EQ(natural_size(file), (NaturalSize{100.0, 50.0}));
    const auto proxy = eps_proxy(file);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->width, 100.0);
    EXPECT_EQ(proxy->height, 50.0);
    EXPECT_EQ(mime(proxy->bytes), "image/png");
    const auto image = decode_rgba(file);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 800u);
    ASSERT_EQ(image->height, 400u);
    std::size_t blue = 0;
    for (std::uint32_t y = 0; y < 400; ++y) {
        for (std::uint32_t x = 0; x < 800; ++x) {
            // PostScript counts y from the bottom and the image from the top. At 8 pixels a point
            // the square from 10 to 30 covers columns 80 to 239, and rows (50 - 30) * 8 = 160 up
            // to (50 - 10) * 8 = 320, the last excluded.
            const bool inside = x >= 80 && x < 240 && y >= 160 && y < 320;
            const auto p = at(*image, x, y);
            if (inside) {
                ASSERT_EQ(p, (std::array<std::uint8_t, 4>{0, 0, 255, 255})) << x << "," << y;
                ++blue;
            } else {
                // Unpainted pixels must be fully transparent; their colour is left open.
                ASSERT_EQ(p[3], 0) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(blue, 160u * 160u);
}

TEST(Eps, BoundingBoxLines) {
    struct Case {
        std::string comments;
        std::optional<BoundingBox> box;
    } const cases[] = {
        {"%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0 0 611.5 791.5", BoundingBox{0, 0, 611.5, 791.5}},
        {"%%BoundingBox: 10 10 10 50", std::nullopt},
        {"%%BoundingBox: 1 2 3 4 5", std::nullopt},
        {"%%BoundingBox: 1 2 30 40 pt", BoundingBox{1, 2, 30, 40}},
        {"%%BoundingBox: (atend)\n%%BoundingBox: -5 -5 5 5\r", BoundingBox{-5, -5, 5, 5}},
        {" %%BoundingBox: 0 0 5 5", std::nullopt},
        {"%%BoundingBox: 0 0 inf 5", std::nullopt},
        {"%%BoundingBox: -1e308 0 1e308 5", std::nullopt},
        {"%%BoundingBox: .5 +0 1.e1 5E0", BoundingBox{0.5, 0, 10, 5}},
    };
    // The high-resolution box wins over the plain one, and "(atend)" gives way to a later line.
    // Trailing text such as "pt" is ignored, but a fifth number spoils the line, as do a leading
    // space, a box without width and an infinite value. -1e308 to 1e308 is refused although both
    // ends are finite, because the width of 2e308 overflows a double.
    for (const Case& c : cases) {
        EXPECT_EQ(bounding_box(eps_text(c.comments, "")), c.box) << c.comments;
    }
    EXPECT_FALSE(eps_proxy(eps_text("%%BoundingBox: 10 10 10 50", "")));
    EXPECT_FALSE(natural_size(eps_text("%%BoundingBox: 10 10 10 50", "")));
}

TEST(Eps, Recognition) {
    const std::string no_epsf = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n";
    EXPECT_FALSE(is_eps(Buffer(no_epsf.begin(), no_epsf.end())));
    EXPECT_TRUE(is_eps(Buffer{0xC5, 0xD0, 0xD3, 0xC6}));
    EXPECT_FALSE(is_eps(Buffer{0xC5, 0xD0, 0xD3}));
    // Here "EPSF" starts at byte 74, too far along to count as part of the header line.
    std::string late = "%!PS-Adobe-3.0" + std::string(60, ' ') + "EPSF";
    EXPECT_FALSE(is_eps(Buffer(late.begin(), late.end())));
}

TEST(Eps, PlaceholderForAnythingOutsideTheSubset) {
    const std::string box = "%%BoundingBox: 0 0 100 50";
    struct Case {
        const char* program;
        bool painted;
    } const cases[] = {
        {"0 0 1 setrgbcolor 10 10 20 20 rectfill", true},
        {"/rf { rectfill } def 0 0 10 10 rf", true},
        {"/rf { rectfill } bind def gsave 0 0 10 10 rf grestore showpage", true},
        {"/f { moveto } def /f { rectfill } def 0 0 10 10 f", true},
        {"0 0 1 0 setcmykcolor 0.5 setgray 0 0 10 10 rectfill", true},
        {"0 0 moveto 0 0 10 10 rectfill", false},
        {"/rf { 1 rectfill } def 0 0 10 10 rf", false},
        {"/n 5 def 0 0 10 10 rectfill", false},
        {"0 0 10 rectfill", false},
        {"1 0 0 setrgbcolor", false},
        {"0 0 nan 10 rectfill", false},
        {"[ 0 0 10 10 rectfill", false},
        {"", false},
    };
    // Procedures pass when they hold only known operators, and a second `def` of a name replaces
    // the first. One unsupported token, a missing operand or a program without a fill loses the
    // whole painting. decode_rgba gives an image either way: 100 points become 800 pixels when
    // painted and 200 as a placeholder.
    for (const Case& c : cases) {
        const auto image = decode_rgba(eps_text(box, c.program));
        ASSERT_TRUE(image) << c.program;
        if (c.painted) {
            EXPECT_EQ(image->width, 800u) << c.program;
        } else {
            // The placeholder: twice the box in pixels, grey with a border.
            EXPECT_EQ(image->width, 200u) << c.program;
            EXPECT_EQ(image->height, 100u) << c.program;
            EXPECT_EQ(at(*image, 0, 0), (std::array<std::uint8_t, 4>{150, 150, 150, 255}));
            EXPECT_EQ(at(*image, 100, 10), (std::array<std::uint8_t, 4>{228, 228, 228, 255}));
        }
    }
    // Colours: setcmykcolor and setgray.
    const auto cmyk = decode_rgba(eps_text(box, "0 1 0 0.5 setcmykcolor 0 0 100 50 rectfill"));
    ASSERT_TRUE(cmyk);
    // Full magenta leaves no green, and half black takes red and blue to 127.5, rounded to 128.
    EXPECT_EQ(at(*cmyk, 5, 5), (std::array<std::uint8_t, 4>{128, 0, 128, 255}));
    const auto invalid = std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n\xff 0 0 1 1 rectfill\n");
    const auto grey = decode_rgba(Buffer(invalid.begin(), invalid.end()));
    ASSERT_TRUE(grey);
    // The stray FF byte leads to the placeholder: 2 pixels for a box of 1 point.
    EXPECT_EQ(grey->width, 2u);
}

TEST(Eps, PlaceholderSizes) {
    const struct {
        const char* box;
        std::uint32_t width;
        std::uint32_t height;
    } cases[] = {
        {"%%BoundingBox: 0 0 100 2000", 200, 4000},
        {"%%HiResBoundingBox: 0 0 0.5 0.5", 2, 2},
        {"%%BoundingBox: 0 0 3000 5", 4000, 10},
    };
    // Each side is doubled and then limited on its own, so proportions may change: 3000 by 5 would
    // be 6000 by 10 but becomes 4000 by 10. Half a point still gives 2 pixels.
    for (const auto& c : cases) {
        const auto image = decode_rgba(eps_text(c.box, "showpage"));
        ASSERT_TRUE(image) << c.box;
        EXPECT_EQ(image->width, c.width) << c.box;
        EXPECT_EQ(image->height, c.height) << c.box;
    }
}

TEST(Eps, DosFileWithTiffPreview) {
    const Buffer tiff = testing::fixture("rgb8.tif");
    const Buffer postscript = eps_text("%%BoundingBox: 0 0 100 50", "0 0 100 50 rectfill");
    const auto proxy = eps_proxy(dos_eps(postscript, tiff));
    ASSERT_TRUE(proxy);
    // The size comes from the PostScript section's bounding box even though the bytes are the
    // TIFF's.
    EXPECT_EQ(proxy->width, 100.0);
    if (base::testing::have_tool("cmp")) {
        const base::testing::ScratchFile out(".tif");
        out.write(proxy->bytes);
        EXPECT_TRUE(base::testing::run_tool("cmp " + out.quoted() + " '" + testing::fixture_path("rgb8.tif") + "'"));
    }
    EXPECT_EQ(proxy->bytes, tiff);
    // Without a TIFF length the PostScript section is painted.
    const auto painted = eps_proxy(dos_eps(postscript, tiff, false));
    ASSERT_TRUE(painted);
    EXPECT_EQ(mime(painted->bytes), "image/png");
    EXPECT_EQ(pixel_size(painted->bytes), (PixelSize{800, 400}));
}

}  // namespace
}  // namespace velmora_images::eps
