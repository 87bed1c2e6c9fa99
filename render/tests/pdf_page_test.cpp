/*
 * Tests counting, measuring and drawing PDF pages, against fixed numbers and against the output of
 * pdfinfo, pdftocairo and qpdf. Each test builds its own copy of one eight-page document in memory
 * and picks pages from it by zero-based index, so the tests share no state and may run in any
 * order. Where an external tool is involved, the document goes through a scratch file, and the
 * test is skipped if the tool is absent. Expected boxes are x, y, width and height with y running
 * down from the top of the visible page, while the PDF sources and pdfinfo count y upwards from
 * the bottom.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/testing/tools.hpp"
#include "images/images.hpp"
#include "render/images/placed.hpp"
#include "render/pdf/pdf_page.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

using base::testing::ScratchFile;
using testing::Bitmap;
using testing::pages_pdf;
using testing::Px;

// Three filled rectangles in PDF coordinates, y upwards: red over x 100 to 300 and y 100 to 400,
// blue over x 300 to 500 and y 500 to 700, green over 20 to 50 both ways. The pixel probes further
// down rely on these places.
const std::string kPdfPageMarks = "1 0 0 rg 100 100 200 300 re f 0 0 1 rg 300 500 200 200 re f 0 0.5 0 rg 20 20 30 30 re f";

// The pages the measuring tests read, in this order.
std::vector<std::uint8_t> pdf_page_fixture() {
    // Tests name these pages by position and also spell out the count of 8, so a page inserted in
    // the middle shifts the later cases, and one added at the end changes the count checks, the
    // pdfinfo range and the index used as out of range.
    return pages_pdf({
        {"/MediaBox[0 0 612 792]", kPdfPageMarks},                                  // 0 Letter
        {"/MediaBox[0 0 612 792]/Rotate 90", kPdfPageMarks},                        // 1 turned
        {"/MediaBox[0 0 300 400]/CropBox[10 10 290 390]", ""},                      // 2 inset crop
        {"/MediaBox[0 0 300 400]/TrimBox[-50 20 350 380]/ArtBox[30 40 130 90]", ""},  // 3 trim beyond media
        {"/MediaBox[0 0 300 400]/CropBox[50 50 50 300]", ""},                       // 4 zero-width crop
        {"/MediaBox[0 0 100 50]/UserUnit 2", "0 0 1 rg 50 0 50 50 re f"},           // 5 user unit
        {"/MediaBox[0 0 0.4 0.4]", ""},                                             // 6 tiny
        {"/MediaBox[0 0 100 50]", "1 0 0 rg 0 0 50 50 re f"},                       // 7 small
    });
}

TEST(PdfPage, CountsAndSizes) {
    const auto pdf = pdf_page_fixture();
    EXPECT_EQ(pdf_page_count(pdf), 8u);
    struct Case {
        std::uint32_t page;
        double width;
        double height;
    };
    const auto all = pdf_page_sizes(pdf);
    // Both ASSERTs must come before the loop, which indexes the list by page.
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 8u);
    // Page 1 swaps its sides for the quarter turn, page 2 measures its crop box (290 - 10 = 280),
    // and page 5 doubles 100 × 50 by its user unit. Page 4, whose crop box has no width, is
    // expected at A4 size in points, not at the 300 × 400 of its media box.
    for (const Case& c : {Case{0, 612, 792}, Case{1, 792, 612}, Case{2, 280, 380}, Case{3, 300, 400},
                          Case{4, 595.2756, 841.8898}, Case{5, 200, 100}, Case{6, 1, 1}, Case{7, 100, 50}}) {
        const auto size = pdf_page_size(pdf, c.page);
        ASSERT_TRUE(size) << c.page;
        EXPECT_NEAR(size->first, c.width, 1e-4) << c.page;
        EXPECT_NEAR(size->second, c.height, 1e-4) << c.page;
        // Compared exactly, unlike the two checks above: both functions must arrive at the same
        // doubles.
        EXPECT_EQ((*all)[c.page], *size) << "all sizes at once, page " << c.page;
    }
    // Index 8 is the first one past the end.
    EXPECT_FALSE(pdf_page_size(pdf, 8));
    EXPECT_FALSE(pdf_page_box(pdf, 8, "media"));
    EXPECT_FALSE(render_pdf_page(pdf, 8, 100));
    // The 0.4 pt page is recorded as one pixel a side.
    const auto tiny = pages_pdf({{"/MediaBox[0 0 0.4 0.4]", ""}});
    EXPECT_EQ(image_size(tiny), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
    // No page is passed here; the expected size is that of page 0.
    EXPECT_EQ(image_size(pdf), (std::pair<std::uint32_t, std::uint32_t>{612, 792}));
    const auto natural = natural_size(pdf, 5);
    ASSERT_TRUE(natural);
    EXPECT_EQ(*natural, (std::pair<double, double>{200, 100}));
}

TEST(PdfPage, Boxes) {
    const auto pdf = pdf_page_fixture();
    struct Case {
        std::uint32_t page;
        const char* box;
        PdfBox want;
    };
    // The y of a box is the visible box's top minus its own top. The art box of page 3 ends at 90
    // on a page 400 high, so y is 400 - 90 = 310; the media box of page 2 ends at 400 above a crop
    // top of 390, so y is -10.
    const Case cases[] = {
        // Turned pages keep their boxes.
        {1, "crop", {0, 0, 612, 792}},
        {1, "trim", {0, 0, 612, 792}},
        // Without /TrimBox, the visible box; "media" reaches beyond the crop.
        {2, "trim", {0, 0, 280, 380}},
        {2, "media", {-10, -10, 300, 400}},
        {2, "unknown", {0, 0, 280, 380}},
        // A trim box larger than the media box is cut to it.
        {3, "trim", {0, 20, 300, 360}},
        {3, "art", {30, 310, 100, 50}},
        {3, "bleed", {0, 0, 300, 400}},
        // The user unit scales every box.
        {5, "media", {0, 0, 200, 100}},
    };
    for (const Case& c : cases) {
        const auto box = pdf_page_box(pdf, c.page, c.box);
        ASSERT_TRUE(box) << c.page << " " << c.box;
        EXPECT_EQ(*box, c.want) << c.page << " " << c.box;
    }
}

// The numbers of a pdfinfo box line ("Page    1 CropBox:    0.00 …").
std::array<double, 4> pdf_page_info_box(const std::string& info, int page, const std::string& box) {
    const std::string key = fmt::format("Page {:>4} {}:", page, box);
    const auto at = info.find(key);
    // Numbers that are not found stay NaN, and EXPECT_NEAR fails on NaN, so a missing line cannot
    // pass for a match.
    std::array<double, 4> out{NAN, NAN, NAN, NAN};
    if (at == std::string::npos) return out;
    std::sscanf(info.c_str() + at + key.size(), "%lf %lf %lf %lf", &out[0], &out[1], &out[2], &out[3]);
    return out;
}

TEST(PdfPage, CountAndRawBoxesAgreeWithPdfinfo) {
    if (!base::testing::have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
    const auto pdf = pdf_page_fixture();
    ScratchFile file(".pdf");
    file.write(pdf);
    // The page range makes pdfinfo print its box lines page by page, with the page number that
    // pdf_page_info_box searches for.
    const auto info = base::testing::run_tool("pdfinfo -box -f 1 -l 8 " + file.quoted());
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("Pages:           8\n"), std::string::npos) << *info;
    // Pages with a visible box and no user unit: each box measured from the
    // crop box's top-left corner. (Poppler cuts the other boxes to the crop
    // box, we to the media box; the fixture's boxes lie within both.)
    for (const int page : {0, 1, 2, 3, 6, 7}) {
        // pdfinfo numbers pages from 1, our functions from 0.
        const auto v = pdf_page_info_box(*info, page + 1, "CropBox");
        for (const auto& [ours, theirs] : {std::pair{"media", "MediaBox"}, std::pair{"crop", "CropBox"},
                                           std::pair{"trim", "TrimBox"}, std::pair{"bleed", "BleedBox"},
                                           std::pair{"art", "ArtBox"}}) {
            const auto b = pdf_page_info_box(*info, page + 1, theirs);
            const auto box = pdf_page_box(pdf, page, ours);
            ASSERT_TRUE(box);
            // pdfinfo prints left, bottom, right, top. For the media box of page 2 this gives 0 -
            // 10 = -10, 390 - 400 = -10, 300 and 400, the same as in the Boxes test.
            const PdfBox want{b[0] - v[0], v[3] - b[3], b[2] - b[0], b[3] - b[1]};
            EXPECT_NEAR(box->x, want.x, 0.01) << page << " " << ours;
            EXPECT_NEAR(box->y, want.y, 0.01) << page << " " << ours;
            EXPECT_NEAR(box->width, want.width, 0.01) << page << " " << ours;
            EXPECT_NEAR(box->height, want.height, 0.01) << page << " " << ours;
        }
    }
}

TEST(PdfPage, RenderSizes) {
    const auto pdf = pdf_page_fixture();
    struct Case {
        std::uint32_t page;
        // The longer side asked for, in pixels. Page 0 at 3000 gives 612 × 3000 / 792 = 2318.18,
        // floored to 2318. Page 5 already measures 200 × 100 with its user unit, so the limit of 8
        // pixels a point makes it 1600 × 800.
        std::uint32_t side;
        int width;
        int height;
    };
    // Letter at 3000 is scaled by 3000 / 792; the 100 × 50 page stops at 8 pixels a point. The
    // scale is single precision and sides are floored: 792 × (100 / 792) is just under 100.
    for (const Case& c : {Case{0, 3000, 2318, 3000}, Case{1, 3000, 3000, 2318}, Case{7, 3000, 800, 400},
                          Case{5, 3000, 1600, 800}, Case{0, 100, 77, 99}}) {
        const auto pixmap = render_pdf_page(pdf, c.page, c.side);
        ASSERT_TRUE(pixmap) << c.page;
        EXPECT_EQ(pixmap->width, c.width) << c.page;
        EXPECT_EQ(pixmap->height, c.height) << c.page;
    }
    // The user unit enlarges the drawing with the page: the blue right half
    // reaches the right edge.
    const auto unit = render_pdf_page(pdf, 5, 400);
    ASSERT_TRUE(unit);
    const Bitmap u{unit->width, unit->height, unit->pixels};
    // The page is 400 × 200 here and its blue half starts at x = 50 × 2 × 2 = 200, so the probes
    // at 210 and 190 stand on either side of that edge. Unpainted paper is transparent, not white.
    EXPECT_EQ(u.at(390, 100), (Px{0, 0, 255, 255}));
    EXPECT_EQ(u.at(210, 100), (Px{0, 0, 255, 255}));
    EXPECT_EQ(u.at(190, 100), (Px{0, 0, 0, 0}));
    // decode_pixmap_page sends PDF pages here at 3000 pixels.
    const auto decoded = decode_pixmap_page(pdf, 1);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3000);
    EXPECT_EQ(decoded->height, 2318);
}

Bitmap pdf_page_bitmap(const raster::Pixmap& p) { return Bitmap{p.width, p.height, p.pixels}; }

// The largest channel difference over the common area.
int pdf_page_worst(const Bitmap& a, const Bitmap& b) {
    int worst = 0;
    // Only the overlap is compared, since the two renderers may differ by a pixel in size; the
    // caller checks the sizes separately.
    for (std::uint32_t y = 0; y < std::min(a.height, b.height); ++y) {
        for (std::uint32_t x = 0; x < std::min(a.width, b.width); ++x) {
            const Px p = a.at(x, y);
            const Px q = b.at(x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
        }
    }
    return worst;
}

TEST(PdfPage, PixelsMatchPdftocairo) {
    if (!base::testing::have_tool("pdftocairo")) GTEST_SKIP() << "pdftocairo is not installed";
    const auto pdf = pdf_page_fixture();
    ScratchFile file(".pdf");
    file.write(pdf);
    struct Case {
        std::uint32_t page;
        std::uint32_t side;
        // Pixels per point, which must equal the scale render_pdf_page picks for this page and
        // side: page 7 at 3000 is held to 8, not 30.
        double scale;
    };
    for (const Case& c : {Case{0, 3000, 3000.0 / 792.0}, Case{1, 1000, 1000.0 / 792.0}, Case{7, 3000, 8.0}}) {
        const auto ours = render_pdf_page(pdf, c.page, c.side);
        ASSERT_TRUE(ours);
        // With -singlefile, pdftocairo adds .png to the name it is given, so the picture lands
        // beside this scratch file and is removed by hand below.
        ScratchFile out("", "velmora-pdftocairo");
        // The -r option takes dots per inch, and a point is 1/72 inch: a scale of 8 becomes 576.
        // Without -transp the paper would come out white and differ from our transparent one.
        const std::string command = fmt::format("pdftocairo -png -transp -singlefile -r {} -f {} -l {} {} {}",
                                                72.0 * c.scale, c.page + 1, c.page + 1, file.quoted(), out.quoted());
        ASSERT_TRUE(base::testing::run_tool(command)) << command;
        const auto theirs = testing::premultiplied_png(out.path().string() + ".png");
        // Removed before the ASSERT, which would leave the test early and the picture behind.
        std::filesystem::remove(out.path().string() + ".png");
        ASSERT_TRUE(theirs) << command;
        EXPECT_LE(std::abs(int(theirs->width) - int(ours->width)), 1);
        EXPECT_LE(std::abs(int(theirs->height) - int(ours->height)), 1);
        EXPECT_LE(pdf_page_worst(pdf_page_bitmap(*ours), *theirs), 2) << "page " << c.page;
    }
    // A probe in the red rectangle of the Letter page and one outside every mark.
    const auto letter = render_pdf_page(pdf, 0, 792);
    ASSERT_TRUE(letter);
    const Bitmap b = pdf_page_bitmap(*letter);
    // At 792 pixels a point is one pixel, so PDF height 250 is row 792 - 250 = 542, well inside
    // the red rectangle.
    EXPECT_EQ(b.at(200, 792 - 250), (Px{255, 0, 0, 255}));
    EXPECT_EQ(b.at(5, 5), (Px{0, 0, 0, 0}));
}

TEST(PdfPage, PngOfThePage) {
    const auto pdf = pdf_page_fixture();
    const auto png = pdf_page_png(pdf, 7, 200, {});
    ASSERT_TRUE(png);
    const auto image = velmora_images::decode_rgba(*png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 200u);
    EXPECT_EQ(image->height, 100u);
    // The red square on the left half, nothing on the right.
    EXPECT_EQ(image->pixels[(50 * 200 + 50) * 4], 255);
    // Four bytes a pixel, rows from the top: this is the alpha of column 150 in row 50, where the
    // check before it reads the red of column 50.
    EXPECT_EQ(image->pixels[(50 * 200 + 150) * 4 + 3], 0);
}

TEST(PdfPage, UnreadableAndProtectedFilesGiveNone) {
    const std::vector<std::uint8_t> junk{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x'};
    EXPECT_FALSE(pdf_page_count(junk));
    EXPECT_FALSE(pdf_page_size(junk, 0));
    EXPECT_FALSE(pdf_page_sizes(junk));
    EXPECT_FALSE(render_pdf_page(junk, 0, 100));
    EXPECT_FALSE(image_size(junk));
    // Too short to hold even the four-byte %PDF marker.
    const std::vector<std::uint8_t> not_pdf{'%', 'P', 'D'};
    EXPECT_FALSE(pdf_page_count(not_pdf));

    // Placed after the checks on junk bytes, so those still run where qpdf is missing.
    if (!base::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    ScratchFile plain(".pdf");
    plain.write(pdf_page_fixture());
    ScratchFile locked(".pdf");
    ScratchFile open_lock(".pdf");
    // After --encrypt come the user password, the owner password and the key length; the bare --
    // ends them before the file names.
    ASSERT_TRUE(base::testing::run_tool("qpdf --encrypt secret owner 256 -- " + plain.quoted() + " " + locked.quoted()));
    ASSERT_TRUE(base::testing::run_tool("qpdf --encrypt '' owner 256 -- " + plain.quoted() + " " + open_lock.quoted()));
    // A file that cannot be opened reads as no bytes. The ASSERTs on qpdf come first, so the
    // refusals below are about a file qpdf has written.
    const auto read_file = [](const ScratchFile& f) {
        std::ifstream in(f.path(), std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto user_password = read_file(locked);
    EXPECT_FALSE(pdf_page_count(user_password));
    EXPECT_FALSE(render_pdf_page(user_password, 0, 100));
    // An empty user password opens.
    const auto empty_password = read_file(open_lock);
    EXPECT_EQ(pdf_page_count(empty_password), 8u);
    const auto pixmap = render_pdf_page(empty_password, 7, 100);
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->width, 100);
}

}  // namespace
}  // namespace velmora_render
