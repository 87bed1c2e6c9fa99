#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/testing/tools.hpp"
#include "render/pdf/pdf_layers.hpp"
#include "render/pdf/pdf_page.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render::pdf_layers {
namespace {

using base::testing::ScratchFile;
using velmora_render::testing::Bitmap;
using velmora_render::testing::Px;

// Layers A, B and C in objects 12, 14 and 20, C off by default; each paints
// a square of its own colour (A red, B green, C blue) on a 300 × 100 page.
// `d` is the default configuration's body.
std::vector<std::uint8_t> layered_fixture(const std::string& d = "<</OFF[20 0 R]>>", const std::string& ocgs = "12 0 R 14 0 R 20 0 R",
                                          bool final_newline = true) {
    std::vector<std::string> objects(20, "null");
    objects[0] = fmt::format("<</Type/Catalog/Pages 2 0 R/OCProperties<</OCGs[{}]/D {}>>/PageMode/UseOC>>", ocgs, d);
    objects[1] = "<</Type/Pages/Kids[3 0 R]/Count 1>>";
    objects[2] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Contents 4 0 R"
                 "/Resources<</Properties<</A 12 0 R/B 14 0 R/C 20 0 R>>>>>>";
    objects[3] = testing::pdf_stream("/OC /A BDC 1 0 0 rg 0 0 100 100 re f EMC "
                                     "/OC /B BDC 0 1 0 rg 100 0 100 100 re f EMC "
                                     "/OC /C BDC 0 0 1 rg 200 0 100 100 re f EMC");
    objects[11] = "<</Type/OCG/Name(A)>>";
    objects[13] = "<</Type/OCG/Name(B)>>";
    objects[19] = "<</Type/OCG/Name(C)>>";
    return testing::handmade_pdf(objects, "", final_newline);
}

std::string layers_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::uint8_t> layers_read(const ScratchFile& file) {
    std::ifstream in(file.path(), std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PdfLayers, ListsLayersWithDefaults) {
    using List = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(pdf_layers(layered_fixture()), (List{{"A", true}, {"B", true}, {"C", false}}));
    // A base state of OFF shows only the layers listed under /ON.
    EXPECT_EQ(pdf_layers(layered_fixture("<</BaseState/OFF/ON[12 0 R]>>")), (List{{"A", true}, {"B", false}, {"C", false}}));
    // A layer given directly (not by reference) is left out.
    EXPECT_EQ(pdf_layers(layered_fixture("<<>>", "12 0 R <</Type/OCG/Name(D)>> 14 0 R")), (List{{"A", true}, {"B", true}}));
    EXPECT_TRUE(pdf_layers(testing::pages_pdf({{"/MediaBox[0 0 10 10]", ""}})).empty());
    EXPECT_TRUE(pdf_layers(std::vector<std::uint8_t>{'%', 'P', 'D', 'F'}).empty());
}

TEST(PdfLayers, AppendsTheCatalogUpdateByteForByte) {
    const auto source = layered_fixture();
    const auto variant = pdf_hide_layers(source, {"B"});
    ASSERT_TRUE(variant);
    ASSERT_GT(variant->size(), source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), variant->begin()));
    const std::string text = layers_text(source);
    const std::size_t previous = std::stoul(text.substr(text.rfind("startxref") + 10));
    const std::size_t object_at = source.size();
    const std::string catalog =
        "9999000 0 obj\n<</Type/Catalog/Pages 2 0 R/OCProperties<</OCGs[12 0 R 14 0 R 20 0 R]/D<</BaseState/ON/OFF[14 0 R]>>>>>>\nendobj\n";
    const std::string want = catalog + fmt::format("xref\n9999000 1\n{:010} 00000 n\r\ntrailer\n<</Size 9999001/Root 9999000 0 R/Prev {}>>\nstartxref\n{}\n%%EOF\n",
                                                   object_at, previous, object_at + catalog.size());
    EXPECT_EQ(layers_text(*variant).substr(source.size()), want);
    // C, off by default and not named, becomes visible.
    using List = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(pdf_layers(*variant), (List{{"A", true}, {"B", false}, {"C", true}}));

    // Names that match no layer still append an update, with nothing off.
    const auto none_off = pdf_hide_layers(source, {"Z", "b"});
    ASSERT_TRUE(none_off);
    EXPECT_NE(layers_text(*none_off).find("/OFF[]>>"), std::string::npos);

    // A file without a final line feed gets one before the new object.
    const auto bare = layered_fixture("<</OFF[20 0 R]>>", "12 0 R 14 0 R 20 0 R", false);
    ASSERT_NE(bare.back(), '\n');
    const auto fed = pdf_hide_layers(bare, {"A"});
    ASSERT_TRUE(fed);
    EXPECT_EQ(layers_text(*fed).substr(bare.size(), 15), "\n9999000 0 obj\n");
    EXPECT_NE(layers_text(*fed).find(fmt::format("{:010} 00000 n\r\n", bare.size() + 1)), std::string::npos);
}

TEST(PdfLayers, GivesNoneForFilesItCannotChange) {
    // No layers; a catalog without a /Pages reference; no readable startxref.
    EXPECT_FALSE(pdf_hide_layers(testing::pages_pdf({{"/MediaBox[0 0 10 10]", ""}}), {"A"}));
    auto direct_pages = layered_fixture();
    std::string text = layers_text(direct_pages);
    text.replace(text.find("/Pages 2 0 R/OCProperties"), 12, "/Pages<<>>  ");
    EXPECT_FALSE(pdf_hide_layers(std::vector<std::uint8_t>(text.begin(), text.end()), {"A"}));
    auto tail = layers_text(layered_fixture());
    tail.replace(tail.rfind("startxref") + 10, 1, "x");
    EXPECT_FALSE(pdf_hide_layers(std::vector<std::uint8_t>(tail.begin(), tail.end()), {"A"}));
    // A trailer whose /Size reaches past the update's object number.
    auto big = layered_fixture();
    std::string big_text = layers_text(big);
    big_text.replace(big_text.find("/Size 21"), 8, "/Size 9999500");
    EXPECT_FALSE(pdf_hide_layers(std::vector<std::uint8_t>(big_text.begin(), big_text.end()), {"A"}));

    if (!base::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    // An encrypted file, even one that opens with the empty password.
    ScratchFile plain(".pdf");
    plain.write(layered_fixture());
    ScratchFile locked(".pdf");
    ASSERT_TRUE(base::testing::run_tool("qpdf --encrypt '' owner 256 -- " + plain.quoted() + " " + locked.quoted()));
    const auto encrypted = layers_read(locked);
    EXPECT_EQ(pdf_layers(encrypted).size(), 3u);
    EXPECT_FALSE(pdf_hide_layers(encrypted, {"A"}));
}

// The colour pdftoppm draws at (x, y) of the first page at 72 pixels an inch.
std::optional<Px> layers_poppler_probe(const std::vector<std::uint8_t>& pdf, int x, int y) {
    ScratchFile in(".pdf");
    in.write(pdf);
    const auto ppm = base::testing::run_tool(fmt::format("pdftoppm -r 72 -x {} -y {} -W 1 -H 1 {}", x, y, in.quoted()));
    if (!ppm || ppm->size() < 3) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(ppm->data() + ppm->size() - 3);
    return Px{p[0], p[1], p[2], 255};
}

TEST(PdfLayers, VariantsPassQpdfAndHideTheLayerInPoppler) {
    if (!base::testing::have_tool("qpdf") || !base::testing::have_tool("pdftoppm")) {
        GTEST_SKIP() << "qpdf or pdftoppm is not installed";
    }
    ScratchFile classic(".pdf");
    classic.write(layered_fixture());
    ScratchFile streams(".pdf");
    ASSERT_TRUE(base::testing::run_tool("qpdf --object-streams=generate " + classic.quoted() + " " + streams.quoted()));
    for (const ScratchFile* file : {&classic, &streams}) {
        const auto source = layers_read(*file);
        ASSERT_EQ(layers_text(source).find("/XRef") != std::string::npos, file == &streams);
        const auto variant = pdf_hide_layers(source, {"B"});
        ASSERT_TRUE(variant);
        ScratchFile out(".pdf");
        out.write(*variant);
        ASSERT_TRUE(base::testing::run_tool("qpdf --check " + out.quoted())) << "qpdf --check failed";
        if (base::testing::have_tool("cmp")) {
            EXPECT_TRUE(base::testing::run_tool(fmt::format("cmp -n {} {} {}", source.size(), file->quoted(), out.quoted())))
                << "the variant does not start with the source's bytes";
        }
        EXPECT_EQ(layers_poppler_probe(source, 150, 50), (Px{0, 255, 0, 255}));
        EXPECT_EQ(layers_poppler_probe(*variant, 150, 50), (Px{255, 255, 255, 255}));
        EXPECT_EQ(layers_poppler_probe(*variant, 50, 50), (Px{255, 0, 0, 255}));
        EXPECT_EQ(layers_poppler_probe(*variant, 250, 50), (Px{0, 0, 255, 255}));
    }
    // The PNG of a page with hidden layers is drawn from the variant.
    const auto png = pdf_page_png(layered_fixture(), 0, 300, {"A"});
    ASSERT_TRUE(png);
    const auto image = velmora_images::decode_rgba(*png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels[(50 * 300 + 50) * 4 + 3], 0);
    EXPECT_EQ(image->pixels[(50 * 300 + 150) * 4 + 1], 255);
}

TEST(PdfLayers, LayeredKeepsOneVariantPerSourceAndNames) {
    reset_cache();
    const velmora_doc::Bytes source(layered_fixture());
    const auto first = layered(source, {"A", "B"});
    EXPECT_FALSE(first.ptr_eq(source));
    EXPECT_TRUE(layered(source, {"A", "B"}).ptr_eq(first));
    const auto reordered = layered(source, {"B", "A"});
    EXPECT_FALSE(reordered.ptr_eq(first));
    EXPECT_EQ(*reordered, *first);
    // A file without layers: the source itself.
    const velmora_doc::Bytes plain(testing::pages_pdf({{"/MediaBox[0 0 10 10]", ""}}));
    EXPECT_TRUE(layered(plain, {"A"}).ptr_eq(plain));
    EXPECT_EQ(cached_variants(), 3u);
    // More than 64 entries empty the cache at the next miss.
    for (int i = 0; i < 70; ++i) (void)layered(plain, {fmt::format("{}", i)});
    EXPECT_LE(cached_variants(), kMostVariants + 1);
    reset_cache();
    EXPECT_EQ(cached_variants(), 0u);
}

}  // namespace
}  // namespace velmora_render::pdf_layers
