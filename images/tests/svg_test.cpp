#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/testing/tools.hpp"
#include "fonts/fontdb.hpp"
#include "images/images.hpp"
#include "images/svg.hpp"
#include "images/svg_process.hpp"

namespace velmora_images {
namespace {

using base::testing::ScratchFile;

// A drawing here is judged by what it shows, not by how soon it comes: on a
// machine busy with other work the helper may take longer than the budget the
// program gives it.
template <class Bytes>
auto drawn_svg(const Bytes& bytes, std::uint32_t largest_side) {
    return render_svg(bytes, largest_side, SvgBudget{.milliseconds = 120'000});
}

Bytes svg_bytes(const std::string& text) { return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }

// Shapes only, with their edges on whole pixels at 3000 × 1500.
const std::string kSvgShapes =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">)"
    R"(<rect x="10" y="10" width="30" height="20" fill="#ff0000"/>)"
    R"(<rect x="50" y="5" width="40" height="40" fill="#0000ff" fill-opacity="0.5"/>)"
    R"(<circle cx="25" cy="40" r="6" fill="#008000"/></svg>)";

std::string svg_text_doc(const std::string& family_attribute, const std::string& text = "Hamburgefonstiv") {
    return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="60">)"
                       R"(<text x="5" y="40" font-size="30" {}>{}</text></svg>)",
                       family_attribute, text);
}

TEST(Svg, SizesAndRenderSizes) {
    const auto tree = svg_tree(svg_bytes(kSvgShapes));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->width(), 100.0f);
    EXPECT_EQ(tree->height(), 50.0f);
    EXPECT_EQ(natural_size(svg_bytes(kSvgShapes)), (NaturalSize{75.0, 37.5}));
    for (const auto& [side, w, h] : {std::tuple{3000u, 3000u, 1500u}, std::tuple{2048u, 2048u, 1024u}, std::tuple{1u, 1u, 1u}}) {
        const auto image = drawn_svg(svg_bytes(kSvgShapes), side);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, w);
        EXPECT_EQ(image->height, h);
    }
    // Percent sizes fall back to the viewBox; units convert to CSS pixels.
    const auto percent = svg_tree(svg_bytes(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100%" viewBox="0 0 40 30"/>)"));
    ASSERT_TRUE(percent);
    EXPECT_EQ(percent->width(), 40.0f);
    const auto inches = svg_tree(svg_bytes(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1in" height="0.5in"/>)"));
    ASSERT_TRUE(inches);
    EXPECT_EQ(inches->width(), 96.0f);
    // Refused: not SVG, no size at all, broken XML.
    for (const std::string bad : {"<html><body>no svg</body></html>", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)",
                                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect)", ""}) {
        EXPECT_FALSE(svg_tree(svg_bytes(bad))) << bad;
        EXPECT_FALSE(drawn_svg(svg_bytes(bad), 100)) << bad;
    }
}

TEST(Svg, PixelsArePremultiplied) {
    const auto image = drawn_svg(svg_bytes(kSvgShapes), 100);
    ASSERT_TRUE(image);
    const auto px = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (std::size_t{y} * image->width + x) * 4;
        return std::vector<int>{image->pixels[i], image->pixels[i + 1], image->pixels[i + 2], image->pixels[i + 3]};
    };
    EXPECT_EQ(px(20, 20), (std::vector<int>{255, 0, 0, 255}));
    const auto blue = px(70, 25);
    EXPECT_EQ(blue[0], 0);
    EXPECT_NEAR(blue[2], 128, 1);
    EXPECT_EQ(blue[2], blue[3]);
    EXPECT_EQ(px(2, 2), (std::vector<int>{0, 0, 0, 0}));
}

// Pixels that differ by more than 2 in some channel.
int svg_differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
        for (int c = 0; c < 4; ++c) {
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 2) {
                ++n;
                break;
            }
        }
    }
    return n;
}

// Premultiplied pixels of a PNG file.
std::optional<RgbaImage> svg_png_premultiplied(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = decode_rgba(bytes);
    if (!image) return std::nullopt;
    for (std::size_t i = 0; i + 3 < image->pixels.size(); i += 4) {
        const unsigned a = image->pixels[i + 3];
        for (int c = 0; c < 3; ++c) image->pixels[i + c] = static_cast<std::uint8_t>((image->pixels[i + c] * a + 127) / 255);
    }
    return image;
}

TEST(Svg, ShapesMatchRsvgConvertAndImageMagick) {
    const auto ours = drawn_svg(svg_bytes(kSvgShapes), 600);
    ASSERT_TRUE(ours);
    ScratchFile svg(".svg");
    svg.write(kSvgShapes);
    if (base::testing::have_tool("rsvg-convert")) {
        ScratchFile png(".png");
        ASSERT_TRUE(base::testing::run_tool(fmt::format("rsvg-convert -w 600 -h 300 -o {} {}", png.quoted(), svg.quoted())));
        const auto theirs = svg_png_premultiplied(png.path());
        ASSERT_TRUE(theirs);
        ASSERT_EQ(theirs->width, 600u);
        EXPECT_EQ(svg_differing(ours->pixels, theirs->pixels), 0);
    }
    // ImageMagick's own renderer antialiases edges its own way: compared
    // away from the shapes' edges only.
    if (base::testing::have_tool("convert")) {
        ScratchFile png(".png");
        const auto done = base::testing::run_tool(fmt::format("convert -background none -density 576 MSVG:{} PNG32:{}",
                                                              svg.quoted(), png.quoted()));
        if (!done) GTEST_SKIP() << "ImageMagick has no MSVG renderer";
        const auto theirs = svg_png_premultiplied(png.path());
        ASSERT_TRUE(theirs);
        ASSERT_EQ(theirs->width, 600u);
        const auto at = [](const std::vector<std::uint8_t>& p, std::uint32_t x, std::uint32_t y) {
            const std::size_t i = (std::size_t{y} * 600 + x) * 4;
            return std::vector<int>{p[i], p[i + 1], p[i + 2], p[i + 3]};
        };
        // Inside the red and blue rectangles and the green circle, and outside everything.
        // (Its MSVG renderer ignores fill-opacity, so the half-transparent blue is left out.)
        for (const auto& [x, y] : {std::pair{120u, 120u}, std::pair{150u, 240u}, std::pair{10u, 290u},
                                   std::pair{590u, 10u}}) {
            const auto a = at(ours->pixels, x, y);
            const auto b = at(theirs->pixels, x, y);
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[c], b[c], 2) << x << "," << y;
        }
    }
}

// (Family names holding a number must be quoted in CSS: an unquoted
// Source Sans 3 is an invalid declaration, which is ignored.)
TEST(Svg, TextWithoutAFamilyIsSetInSourceSans3) {
    const auto plain = drawn_svg(svg_bytes(svg_text_doc("")), 300);
    const auto sans = drawn_svg(svg_bytes(svg_text_doc(R"(font-family="'Source Sans 3'")")), 300);
    const auto mono = drawn_svg(svg_bytes(svg_text_doc(R"(font-family="JetBrains Mono")")), 300);
    ASSERT_TRUE(plain && sans && mono);
    EXPECT_EQ(plain->pixels, sans->pixels);
    EXPECT_NE(plain->pixels, mono->pixels);
    // Some ink was drawn.
    EXPECT_TRUE(std::any_of(plain->pixels.begin(), plain->pixels.end(), [](std::uint8_t v) { return v != 0; }));
    // The generic families are the compiled-in ones.
    using Face = std::pair<std::string, std::string>;
    EXPECT_EQ(svg_font_for("serif", U'a'), (Face{"Source Serif 4", "Regular"}));
    EXPECT_EQ(svg_font_for("sans-serif", U'a'), (Face{"Source Sans 3", "Regular"}));
    EXPECT_EQ(svg_font_for("monospace", U'a'), (Face{"JetBrains Mono", "Regular"}));
    EXPECT_EQ(svg_font_for("No Such Family", U'a'), (Face{"Source Sans 3", "Regular"}));
}

TEST(Svg, SmallTextSvgsDrawAtThePlacedSizeOneAfterAnother) {
    // Typeset expressions: a few points of text, drawn 3000 pixels on their
    // longest side, so the text is thousands of pixels high.
    const std::string sum =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="27.08pt" height="13.68pt" viewBox="0 0 27.077 13.680">)"
        R"(<text x="1.2" y="9.84" font-family="'Source Serif 4'" font-size="12" font-style="italic">a</text>)"
        R"(<text x="10.5" y="9.84" font-family="'Source Serif 4'" font-size="12">+</text>)"
        R"(<text x="19.6" y="9.84" font-family="'Source Serif 4'" font-size="12" font-style="italic">b</text></svg>)";
    const std::string pi =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10.02pt" height="13.68pt" viewBox="0 0 10.020 13.680">)"
        R"(<text x="1.2" y="9.84" font-family="'Source Serif 4'" font-size="12" font-style="italic">&#960;</text></svg>)";
    const auto ink = [](const PremultipliedImage& image) {
        std::uint64_t sum = 0;
        for (std::size_t i = 3; i < image.pixels.size(); i += 4) sum += image.pixels[i];
        return sum;
    };
    const std::string line = svg_text_doc("");
    const std::string* const svgs[] = {&pi, &sum, &line};
    std::vector<PremultipliedImage> first;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < std::size(svgs); ++i) {
            const std::string* svg = svgs[i];
            const auto drawn = drawn_svg(svg_bytes(*svg), 3000);
            ASSERT_TRUE(drawn);
            // Some tenths of the area are ink, and each later drawing is the same.
            const std::uint64_t area = std::uint64_t{drawn->width} * drawn->height * 255;
            EXPECT_GT(ink(*drawn), area / 50) << round << " " << *svg;
            if (round == 0) {
                first.push_back(*drawn);
            } else {
                EXPECT_EQ(drawn->pixels, first[i].pixels) << *svg;
            }
        }
    }
}

TEST(Svg, FamilyPostScriptAndCharacterFallbacks) {
    auto& db = velmora_fonts::fontdb::FontDb::global();
    db.ensure_catalog();
    // Georgia where the font database has it, else the serif family.
    const auto georgia = svg_font_for("Georgia, serif", U'a');
    ASSERT_TRUE(georgia);
    EXPECT_EQ(georgia->first, db.has_family("Georgia") ? "Georgia" : "Source Serif 4");
    // A PostScript name selects exactly that face.
    const auto bold = svg_font_for("SourceSerif4-Bold", U'a');
    ASSERT_TRUE(bold);
    EXPECT_EQ(*bold, (std::pair<std::string, std::string>{"Source Serif 4", "Bold"}));
    const auto bold_text = drawn_svg(svg_bytes(svg_text_doc(R"(font-family="SourceSerif4-Bold")")), 300);
    const auto named_bold = drawn_svg(svg_bytes(svg_text_doc(R"(font-family="'Source Serif 4'" font-weight="bold")")), 300);
    const auto regular_text = drawn_svg(svg_bytes(svg_text_doc(R"(font-family="'Source Serif 4'")")), 300);
    ASSERT_TRUE(bold_text && named_bold && regular_text);
    const auto ink = [](const PremultipliedImage& image) {
        std::uint64_t sum = 0;
        for (std::size_t i = 3; i < image.pixels.size(); i += 4) sum += image.pixels[i];
        return sum;
    };
    EXPECT_EQ(bold_text->pixels, named_bold->pixels);
    EXPECT_GT(ink(*bold_text), ink(*regular_text) * 5 / 4);
    // A CJK character Source Sans 3 lacks comes from a face that has it, and
    // it is drawn.
    const auto cjk = svg_font_for("Source Sans 3", U'中');
    if (!cjk) GTEST_SKIP() << "no CJK face on this system";
    const auto fallback = db.scoped(0).fallback_for(U'中', 0, std::nullopt);
    ASSERT_TRUE(fallback);
    EXPECT_NE(cjk->first, "Source Sans 3");
    const auto drawn = drawn_svg(svg_bytes(svg_text_doc("", "中")), 300);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(std::any_of(drawn->pixels.begin(), drawn->pixels.end(), [](std::uint8_t v) { return v != 0; }));
    RecordProperty("svg_cjk_face", cjk->first);
    RecordProperty("database_cjk_face", fallback->family);
}

TEST(Svg, ReferencesToLocalFilesAreNotRead) {
    // A red PNG beside the SVG, referred to by absolute and relative paths.
    const std::vector<std::uint8_t> red = encode_png(4, 4, [](std::uint32_t, std::uint8_t* row) {
        for (int x = 0; x < 4; ++x) {
            row[4 * x] = 255;
            row[4 * x + 1] = 0;
            row[4 * x + 2] = 0;
            row[4 * x + 3] = 255;
        }
    });
    ScratchFile png(".png");
    png.write(red);
    for (const std::string& href : {png.path().string(), "file://" + png.path().string(), png.path().filename().string()}) {
        const std::string doc = fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                                            R"(width="10" height="10"><image x="0" y="0" width="10" height="10" xlink:href="{}"/></svg>)",
                                            href);
        const auto image = drawn_svg(svg_bytes(doc), 10);
        ASSERT_TRUE(image) << href;
        EXPECT_TRUE(std::all_of(image->pixels.begin(), image->pixels.end(), [](std::uint8_t v) { return v == 0; })) << href;
    }
}

}  // namespace
}  // namespace velmora_images
