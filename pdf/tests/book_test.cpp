// Booklets and merging, judged with qpdf and Poppler.
#include <gtest/gtest.h>

#include "pdf/tests/helpers.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using export_::BookletKind;

using Half = std::optional<std::uint64_t>;
using SheetPlan = std::vector<std::pair<Half, Half>>;

// Each pair is one side of a sheet, left page then right, with an empty Half for a blank place.
// Saddle stitch rounds the count up to a multiple of four: 6 pages take 8 places, so indices 6 and
// 7 stay blank and give {none, 0} and {1, none}. Consecutive pairing pads the last pair alone, so
// 5 pages end in {4, none}.
TEST(Booklet, SheetOrder) {
    const Half none;
    struct Case {
        std::uint64_t pages;
        BookletKind kind;
        SheetPlan expected;
    };
    // 0-based pages: (8,1), (2,7), (6,3), (4,5) in 1-based terms, and so on.
    for (const Case& c : {
             Case{8, BookletKind::SaddleStitch, {{7, 0}, {1, 6}, {5, 2}, {3, 4}}},
             Case{6, BookletKind::SaddleStitch, {{none, 0}, {1, none}, {5, 2}, {3, 4}}},
             Case{1, BookletKind::SaddleStitch, {{none, 0}, {none, none}}},
             Case{4, BookletKind::SaddleStitch, {{3, 0}, {1, 2}}},
             Case{4, BookletKind::TwoUpConsecutive, {{0, 1}, {2, 3}}},
             Case{5, BookletKind::TwoUpConsecutive, {{0, 1}, {2, 3}, {4, none}}},
         }) {
        EXPECT_EQ(export_::booklet_sheets(c.pages, c.kind), c.expected) << c.pages;
    }
}

// The text with every run of spaces made one space.
std::string single_spaced(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // A space is dropped when the last character kept is a space too. A leading run therefore
        // still leaves one space, and line ends pass through unchanged.
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    }
    return out;
}

// The file's name goes last on the command line, so `command` has to be one that takes its file
// there and answers on standard output. A run without a result gives empty text, which callers
// must tell apart from a real answer.
std::string booklet_run(const std::vector<std::uint8_t>& bytes, const std::string& command) {
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    return base::testing::run_tool(command + " " + file.quoted()).value_or("");
}

// Width and height are taken from the pages separately: 400 x 600 and 500 x 500 give a half of 500
// x 600, so two halves make a sheet of 1000 x 600. The space between the halves is added to the
// width once, 1000 + 18 = 1018.
TEST(Booklet, SheetSizeFromTheLargestPage) {
    velmora_doc::Document doc = facing_pages(2);
    doc.spreads.update(0, [](auto& spread) {
        spread.make_mut().pages[0].width = 400;
        spread.make_mut().pages[0].height = 600;
    });
    doc.spreads.update(1, [](auto& spread) {
        spread.make_mut().pages[0].width = 500;
        spread.make_mut().pages[0].height = 500;
    });
    velmora_compose::cache::Cache cache;
    auto report = export_::export_booklet(doc, cache, {});
    ASSERT_TRUE(report) << report.error().text();
    EXPECT_EQ(report->pages, 2u);  // four pages' worth: (–, 1), (2, –)
    expect_valid(report->bytes);
    if (base::testing::have_tool("pdfinfo")) {
        EXPECT_NE(single_spaced(pdfinfo_of(report->bytes)).find("Page size: 1000 x 600 pts"), std::string::npos);
    }
    export_::BookletOptions wider;
    wider.space_between = 18;
    auto spaced = export_::export_booklet(doc, cache, wider);
    ASSERT_TRUE(spaced);
    if (base::testing::have_tool("pdfinfo")) {
        EXPECT_NE(single_spaced(pdfinfo_of(spaced->bytes)).find("Page size: 1018 x 600 pts"), std::string::npos);
    }
    // With no spreads there is no page to size a sheet by, so the export has to refuse and not
    // answer with an empty file.
    velmora_doc::Document empty = facing_pages(1);
    empty.spreads = velmora_doc::SpreadList{};
    EXPECT_EQ(export_::export_booklet(empty, cache, {}).error(), PdfError::nothing_to_export());
}

// An item across the spine is cut at the fold: with a gap between the halves
// the gap stays white.
TEST(Booklet, ItemOverTheSpineIsCutAtTheFold) {
    if (!base::testing::have_tool("pdftoppm")) GTEST_SKIP();
    velmora_doc::Document doc = facing_pages(3);
    place(doc, 1, rect_item(doc, {500, 100, 700, 200}, "Red"));
    velmora_compose::cache::Cache cache;
    export_::BookletOptions options;
    options.space_between = 100;
    auto report = export_::export_booklet(doc, cache, options);
    ASSERT_TRUE(report) << report.error().text();
    // Sheet 2 holds pages 2 and 3 (left and right of the spread).
    const std::string ppm = booklet_run(report->bytes, "pdftoppm -f 2 -l 2 -r 72");
    ASSERT_FALSE(ppm.empty());
    int width = 0, height = 0, max = 0, consumed = 0;
    // %n stores how many characters were read but isn't counted as a conversion, so three is the
    // full result. One white-space byte follows the header's last number, hence the + 1 to reach
    // the first pixel.
    ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &consumed), 3);
    const std::size_t data = static_cast<std::size_t>(consumed) + 1;
    auto red_at = [&](int x, int y) {
        const std::size_t at = data + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(x));
        // White paper is high in red as well, so a low green value is needed to tell the item's
        // red from the background.
        return static_cast<unsigned char>(ppm[at]) > 200 && static_cast<unsigned char>(ppm[at + 1]) < 60;
    };
    // At 72 dpi a pixel is a point: two halves of 612 and the gap of 100 make 1324. The item runs
    // from 500 to 700 across the fold at 612. Its left part stays at 500 to 612, the gap covers
    // 612 to 712, and the right part moves on by 100 to 712 to 800.
    EXPECT_EQ(width, 1324);
    EXPECT_TRUE(red_at(550, 150));
    EXPECT_FALSE(red_at(660, 150));  // the gap at the fold
    EXPECT_TRUE(red_at(760, 150));
}

TEST(Merge, PagesInOrderAndErrors) {
    const ExportReport three = exported(facing_pages(3));
    const ExportReport five = exported(facing_pages(5));
    std::vector<export_::MergeInput> inputs{{three.bytes, {}}, {five.bytes, {}}};
    for (int i = 0; i < 3; ++i) inputs[0].sizes.push_back({612, 792});
    for (int i = 0; i < 5; ++i) inputs[1].sizes.push_back({300, 400});
    // A page of no size is kept and not refused: it comes out as page 8, expected below at 1 x 1
    // points.
    inputs[1].sizes[4] = {0, 0};
    auto merged = export_::merge_pdfs(inputs, std::string("Book"));
    ASSERT_TRUE(merged) << merged.error().text();
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(qpdf_clean(*merged));
        EXPECT_EQ(booklet_run(*merged, "qpdf --show-npages"), "8\n");
        EXPECT_EQ(text_of(*merged).find("/Outlines"), std::string::npos);
    }
    if (base::testing::have_tool("pdfinfo")) {
        // The page range makes pdfinfo list a size for each page. Page 4 is the first page of the
        // second input, which shows that the inputs stay in order.
        const std::string info = single_spaced(pdfinfo_of(*merged, "-f 1 -l 8"));
        EXPECT_NE(info.find("Page 4 size: 300 x 400 pts"), std::string::npos) << info;
        EXPECT_NE(info.find("Page 8 size: 1 x 1 pts"), std::string::npos);
        EXPECT_NE(info.find("Title: Book"), std::string::npos);
        // Version 1.7, like its chapters, with XMP metadata and both dates.
        EXPECT_TRUE(text_of(*merged).starts_with("%PDF-1.7"));
        EXPECT_NE(info.find("ModDate:"), std::string::npos) << info;
        const std::string meta = pdfinfo_of(*merged, "-meta");
        EXPECT_NE(meta.find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Book</rdf:li>"), std::string::npos)
            << meta;
        EXPECT_NE(meta.find("<xmp:ModifyDate>"), std::string::npos) << meta;
    }
    // Not a PDF: the reader's complaint as a writer error.
    const std::vector<export_::MergeInput> junk{{{'n', 'o', 't', ' ', 'p', 'd', 'f'}, {{100, 100}}}};
    // The junk input is given a page size so that the merge gets as far as reading its bytes.
    // Without one it would count as nothing to export.
    const auto refused = export_::merge_pdfs(junk, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, PdfError::Kind::Write);
    EXPECT_TRUE(refused.error().text().starts_with("PDF writer error: ")) << refused.error().text();
    // No sizes anywhere, or an infinite size: nothing to export.
    const std::vector<export_::MergeInput> no_pages{{three.bytes, {}}};
    // The list of sizes decides which pages there are to merge: a readable file of three pages
    // with no sizes counts as empty.
    EXPECT_EQ(export_::merge_pdfs(no_pages, std::nullopt).error(), PdfError::nothing_to_export());
    const std::vector<export_::MergeInput> infinite{{three.bytes, {{INFINITY, 10}}}};
    EXPECT_EQ(export_::merge_pdfs(infinite, std::nullopt).error(), PdfError::nothing_to_export());
}

}  // namespace
