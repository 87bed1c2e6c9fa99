// The PDF/X-4 check: its text checks and the device-RGB scan of pages.
#include <gtest/gtest.h>

#include "pdf/pdfx.hpp"
#include "pdf/tests/helpers.hpp"
#include "pdf/transitions.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using Bytes = std::vector<std::uint8_t>;

// Must match the checker's wording to the letter. rgb_messages picks its messages by this ending
// and cuts it off, so the expected texts below hold only the part before it.
constexpr std::string_view kMessageEnd = ": under a CMYK output intent RGB needs an ICC profile";

// `content` and `resources` are raw PDF syntax, pasted into the fixture as they stand. With `trim`
// false the page is written without a /TrimBox.
struct CheckPage {
    std::string content;
    std::string resources = "<<>>";
    bool trim = true;
};

// A file under a PDF/X output intent of `components` colours: catalog 1,
// pages 2, intent 3, profile 4, an RGB image 5 (10 × 20), an RGB image mask
// 6, an indexed RGB image 7, a form 8 that draws itself, then each page and
// its content.
Bytes check_fixture(const std::vector<CheckPage>& pages, int components = 4, std::string_view header = "%PDF-1.6") {
    // Position i in this list becomes object i + 1, and the references between the objects are
    // written out by hand, so a new fixed object belongs at the end. Object 2, the page tree,
    // stays empty until the page numbers are known.
    std::vector<std::string> objects{
        "<</Type/Catalog/Pages 2 0 R/OutputIntents[3 0 R]>>", "",
        "<</Type/OutputIntent/S/GTS_PDFX/DestOutputProfile 4 0 R>>",
        fmt::format("<</N {}/Length 4>>\nstream\nicc \nendstream", components),
        "<</Type/XObject/Subtype/Image/Width 10/Height 20/ColorSpace/DeviceRGB/BitsPerComponent 8/Length 0>>\n"
        "stream\n\nendstream",
        "<</Type/XObject/Subtype/Image/Width 1/Height 1/ImageMask true/ColorSpace/DeviceRGB/Length 0>>\n"
        "stream\n\nendstream",
        "<</Type/XObject/Subtype/Image/Width 2/Height 3/ColorSpace[/Indexed/DeviceRGB 0<000000>]"
        "/BitsPerComponent 8/Length 0>>\nstream\n\nendstream",
        "<</Type/XObject/Subtype/Form/BBox[0 0 1 1]/Resources<</XObject<</Self 8 0 R>>>>/Length 11>>\n"
        "stream\n/Self Do 1 g\nendstream"};
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Taken before the page is added, so it is the page's own number, and its content stream
        // is the next one. With eight fixed objects the first page is object 9 with content 10,
        // the second 11 and 12; the two push_back calls must keep this order.
        const std::size_t page = objects.size() + 1;
        kids += fmt::format("{} 0 R ", page);
        objects.push_back(fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]{}/Resources {}/Contents {} 0 R>>",
                                      pages[i].trim ? "/TrimBox[0 0 100 100]" : "", pages[i].resources, page + 1));
        objects.push_back(fmt::format("<</Length {}>>\nstream\n{}\nendstream", pages[i].content.size(), pages[i].content));
    }
    objects[1] = fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, pages.size());
    std::string out = std::string(header) + "\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is noted before the object is written, because the cross-reference table has
        // to point at the first byte of "n 0 obj".
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = out.size();
    // Each table entry has to be exactly 20 bytes long: ten digits, a space, five digits, a space,
    // a letter and a two-byte line end. That is why these lines end in \r\n. The count is one more
    // than the objects, as entry 0 heads the free list.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", objects.size() + 1);
    for (const std::size_t o : offsets) out += fmt::format("{:010} 00000 n\r\n", o);
    out += fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return Bytes(out.begin(), out.end());
}

// The device-RGB messages only.
std::vector<std::string> rgb_messages(const Bytes& bytes) {
    std::vector<std::string> out;
    // The fixture has no document information and no XMP metadata, which the check complains of as
    // well, so the device-RGB messages have to be picked out.
    for (const std::string& p : pdfx::check_pdfx4(bytes)) {
        if (p.ends_with(kMessageEnd)) out.push_back(p.substr(0, p.size() - kMessageEnd.size()));
    }
    return out;
}

// Compares whole messages, so a text that is only part of a message isn't found.
bool has(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Names for the fixture's objects 5 to 8. Being listed here doesn't make an image count as used:
// the tests below expect a message only for one that a page's content draws with Do.
const std::string kImages = "<</XObject<</Im 5 0 R/Mask 6 0 R/Ix 7 0 R/F 8 0 R>>>>";

TEST(CheckX4, TextChecks) {
    const auto v17 = pdfx::check_pdfx4(check_fixture({{"0 g"}}, 4, "%PDF-1.7"));
    EXPECT_TRUE(has(v17, "the PDF version must be 1.6 or lower"));
    const auto v14 = pdfx::check_pdfx4(check_fixture({{"0 g"}}, 4, "%PDF-1.4"));
    EXPECT_FALSE(has(v14, "the PDF version must be 1.6 or lower"));
    EXPECT_TRUE(has(v14, "the document information doesn't name PDF/X-4"));
    EXPECT_TRUE(has(v14, "the XMP metadata doesn't name PDF/X-4"));
    EXPECT_FALSE(has(v14, "no PDF/X output intent"));
    const auto one_trim = pdfx::check_pdfx4(check_fixture({{"0 g"}, {"0 g", "<<>>", false}}));
    EXPECT_TRUE(has(one_trim, "every page needs a trim box"));
    EXPECT_FALSE(has(v14, "every page needs a trim box"));
    // Without a PDF header there is no version to accept, so the version message is expected
    // beside the one about the unreadable file.
    const std::string junk = "not a pdf";
    const auto unreadable = pdfx::check_pdfx4(Bytes(junk.begin(), junk.end()));
    EXPECT_TRUE(has(unreadable, "the PDF version must be 1.6 or lower"));
    EXPECT_TRUE(has(unreadable, "the file couldn't be read to check its colour spaces"));
}

TEST(CheckX4, DeviceRgbFindings) {
    // An RGB intent: no device-RGB messages however much RGB there is.
    EXPECT_TRUE(rgb_messages(check_fixture({{"1 0 0 rg /Im Do", kImages}}, 3)).empty());
    // DefaultRGB covers fills, images, shadings and groups.
    EXPECT_TRUE(rgb_messages(check_fixture({{"1 0 0 rg /Im Do",
                                             "<</ColorSpace<</DefaultRGB[/ICCBased 4 0 R]>>/XObject<</Im 5 0 R>>>>"}}))
                    .empty());
    // An image mask is never reported, an indexed RGB image is; the form that
    // draws itself is scanned once.
    const auto found = rgb_messages(check_fixture({{"/Mask Do /Ix Do /F Do /DeviceRGB cs", kImages}}));
    EXPECT_EQ(found, (std::vector<std::string>{"an RGB image (object 7, 2 \u00D7 3 px) on page 1",
                                               "RGB fills or strokes on page 1"}));
    // The same image on pages 2, 5 and 9 gives one message.
    std::vector<CheckPage> pages(9, CheckPage{"0 g", kImages});
    // Indices 1, 4 and 8 are pages 2, 5 and 9. The other pages list the same image in their
    // resources without drawing it and stay out of the message.
    for (const std::size_t p : {1u, 4u, 8u}) pages[p].content = "/Im Do";
    EXPECT_EQ(rgb_messages(check_fixture(pages)),
              std::vector<std::string>{"an RGB image (object 5, 10 \u00D7 20 px) on pages 2, 5, 9"});
    // Twelve pages list ten and an ellipsis.
    const std::vector<CheckPage> twelve(12, CheckPage{"0 1 0 RG"});
    EXPECT_EQ(rgb_messages(check_fixture(twelve)),
              std::vector<std::string>{"RGB fills or strokes on pages 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, \u2026"});
}

// A PDF/X-4 export passes the check; an RGB image added afterwards in an
// update of its own is reported.
TEST(CheckX4, ExportThenAnRgbImage) {
    velmora_doc::Document doc = facing_pages(1);
    PdfOptions options = plain_options();
    options.standard = Standard::PdfX4;
    const ExportReport report = exported(doc, options);
    EXPECT_TRUE(pdfx::check_pdfx4(report.bytes).empty());
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();

    const auto trailer = transitions::last_trailer(report.bytes);
    ASSERT_TRUE(trailer);
    const auto pages = transitions::page_objects(report.bytes, *trailer);
    ASSERT_TRUE(pages && !pages->empty());
    const auto page = transitions::object(report.bytes, pages->front());
    ASSERT_TRUE(page);
    const std::string text = text_of(report.bytes);
    std::string body = text.substr(page->first, page->second - page->first);
    // /Size is one more than the highest object number in use, so it is the first free number for
    // the image, and the content stream takes the one after it.
    const std::uint64_t image = trailer->size;
    const std::uint64_t content = image + 1;
    // The page draws the image through a second content stream.
    const std::size_t contents_at = body.find("/Contents ");
    ASSERT_NE(contents_at, std::string::npos);
    const auto old_contents = transitions::int_after(body.substr(contents_at), "/Contents");
    ASSERT_TRUE(old_contents);
    // Replaces everything from "/Contents " up to and including the R of its reference with an
    // array. A reference to object 7 becomes [7 0 R n 0 R], where n is the new stream, so the
    // page's old content is still drawn first.
    body.replace(contents_at, body.find('R', contents_at) + 1 - contents_at,
                 fmt::format("/Contents[{} 0 R {} 0 R]", *old_contents, content));
    // Searched for after the replacement above, which may have moved it. "/Resources<<" is 12
    // characters long, so the insertion lands just inside the dictionary.
    const std::size_t resources = body.find("/Resources<<");
    ASSERT_NE(resources, std::string::npos);
    body.insert(resources + 12, fmt::format("/XObject<</Added {} 0 R>>", image));
    Bytes out = report.bytes;
    std::vector<std::pair<std::uint64_t, std::size_t>> offsets;
    // Notes where each object starts before writing it. The body goes between "obj" and "endobj"
    // as it is, so the new objects bring their own line breaks.
    auto append = [&](std::uint64_t n, const std::string& b) {
        offsets.emplace_back(n, out.size());
        const std::string obj = fmt::format("{} 0 obj{}endobj\n", n, b);
        out.insert(out.end(), obj.begin(), obj.end());
    };
    // The page is written again under its old number. A reader that takes the last table first
    // sees this one in place of the original.
    append(pages->front(), body);
    // 4 by 2 pixels of three bytes each make the 24 bytes of /Length.
    append(image, "\n<</Type/XObject/Subtype/Image/Width 4/Height 2/ColorSpace/DeviceRGB/BitsPerComponent 8/Length 24>>"
                  "\nstream\n" + std::string(24, 'x') + "\nendstream\n");
    append(content, "\n<</Length 28>>\nstream\nq 4 0 0 2 0 0 cm /Added Do Q\nendstream\n");
    std::sort(offsets.begin(), offsets.end());
    const std::size_t xref = out.size();
    std::string tail = "xref\n";
    // Each object gets a subsection of its own with one entry, as the numbers needn't be
    // consecutive. Sorting the pairs has put the numbers in rising order.
    for (const auto& [n, at] : offsets) tail += fmt::format("{} 1\n{:010} 00000 n\r\n", n, at);
    // /Prev leads to the table of the exported file, where the unchanged objects are still found.
    tail += fmt::format("trailer\n<</Size {}/Root {} 0 R/Info {} 0 R/Prev {}>>\nstartxref\n{}\n%%EOF\n", content + 1,
                        trailer->root, *trailer->info, trailer->startxref, xref);
    out.insert(out.end(), tail.begin(), tail.end());
    // Shows that the update is well formed, so that the finding below comes from the image and not
    // from a damaged file.
    EXPECT_TRUE(qpdf_clean(out));
    EXPECT_EQ(pdfx::check_pdfx4(out),
              std::vector<std::string>{fmt::format("an RGB image (object {}, 4 \u00D7 2 px) on page 1: under a CMYK "
                                                   "output intent RGB needs an ICC profile",
                                                   image)});
}

}  // namespace
