/*
 * Exports documents that carry a placed JPEG, PNG, TIFF, PDF or SVG and checks the resulting PDF
 * from outside, with pdfimages, pdftoppm and qpdf. Small builders make the graphic's bytes,
 * `placing` puts them in a frame on a one-page document, and the export's bytes and warnings are
 * then compared with what each kind of graphic should give. Tests that expect a refusal call
 * `export_pdf_with_report` themselves, so that they can read the error. Embedded profiles and the
 * rewriting of colour operators are also tested directly, without an export. Some checks are
 * skipped when a tool is absent, while others then fail on empty output.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "doc/document/assets.hpp"
#include "engine/sample/sample.hpp"
#include "images/images.hpp"
#include "images/tests/hostile_svg.hpp"
#include "pdf/graphic.hpp"
#include "pdf/jpeg_encode.hpp"
#include "pdf/placed_cmyk.hpp"
#include "pdf/tests/helpers.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using base::testing::run_tool;
using base::testing::ScratchFile;

// The scratch file's path is appended as the last argument, so options go in `command` and the
// result is what the tool prints. A tool that fails gives an empty string, not an error, which is
// why callers check the size before they index into the output.
std::string graphics_tool(const std::vector<std::uint8_t>& bytes, const std::string& command) {
    ScratchFile file(".pdf");
    file.write(bytes);
    return run_tool(command + " " + file.quoted()).value_or("");
}

// A file that can't be opened reads as an empty vector, the same as an empty file. Callers tell
// failure by emptiness or by comparing with the bytes they expect.
std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A document with one graphic frame placing `bytes` (a linked file when `link` is set).
velmora_doc::Document placing(std::vector<std::uint8_t> bytes, std::string name, std::string mime,
                              std::optional<std::string> link = std::nullopt, std::uint32_t w = 16,
                              std::uint32_t h = 16, velmora_geom::Rect frame = {72, 72, 272, 272}) {
    // The default frame runs from 72 to 272 both ways, a square of 200 pt. The pixel checks rest
    // on this: at 72 dpi one pixel is one point, so a 100 × 100 page fills the frame at 2 pixels a
    // unit and its centre falls on pixel (172, 172). Changing the frame moves the sampled pixels
    // of many tests.
    velmora_doc::Document doc = facing_pages(1);
    velmora_doc::Asset asset;
    asset.id = 900;
    asset.name = std::move(name);
    asset.mime = std::move(mime);
    asset.link = std::move(link);
    // These are the sizes the caller states; nothing here reads them from the bytes. They go to
    // the frame as well, so a caller has to pass the size the graphic has when upright, as the
    // turned JPEG does with 16 × 24.
    asset.pixels = std::pair{w, h};
    asset.bytes = base::Shared<std::vector<std::uint8_t>>(std::move(bytes));
    // The frame refers to the asset by the id that `insert_asset` returns, so the dereference
    // below needs the insertion to have succeeded. Empty `bytes` are inserted like others; that is
    // how the tests play a missing file.
    const auto id = velmora_doc::assets::insert_asset(doc.assets, std::move(asset));
    EXPECT_TRUE(id.has_value());
    EXPECT_TRUE(velmora_engine::sample::graphic_frame(doc, 0, frame, *id, w, h).has_value());
    return doc;
}

// The fill sets colour and alpha alike to 200, so the loop first makes each pixel opaque by
// writing bytes 3, 7, 11 and so on. Then the alpha of the first pixel alone is replaced: 255
// leaves the picture wholly opaque, and 128 makes one pixel in 256 translucent, enough to need a
// soft mask.
std::vector<std::uint8_t> png_of(std::uint8_t alpha_of_first) {
    velmora_images::RgbaImage image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    image.pixels[3] = alpha_of_first;
    return velmora_images::encode_png(image);
}

// The product wraps at 256 in the cast, so byte 36 is 252 and byte 37 is 3. The picture therefore
// varies from pixel to pixel and doesn't compress to a flat colour.
std::vector<std::uint8_t> jpeg_of() {
    std::vector<std::uint8_t> rgb(16 * 16 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    return export_::encode_jpeg(rgb, 16, 16, 90);
}

// The rows of `pdfimages -list` after its header.
std::vector<std::string> image_rows(const std::vector<std::uint8_t>& bytes) {
    // Only the heading, the dashed rule and empty lines are dropped, so each row left is one image
    // or one soft mask. Output of a failed tool gives no rows, and the size checks of the callers
    // then fail before a row is read.
    std::istringstream in(graphics_tool(bytes, "pdfimages -list"));
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("page") || line.starts_with("----") || line.empty()) continue;
        rows.push_back(line);
    }
    return rows;
}

// Compares whole words, so that "16" doesn't match "160" and "rgb" doesn't match a longer name.
// The column isn't looked at: a test that cares which column holds the word has to read the row by
// position.
bool row_has(const std::string& row, const std::string& word) {
    std::istringstream in(row);
    std::string w;
    while (in >> w) {
        if (w == word) return true;
    }
    return false;
}

// The same JPEG must come out unchanged whether image compression is on or off, since a second
// lossy pass would cost quality. The listing shows the encoding, and extracting the stream shows
// that the bytes themselves are the placed ones.
TEST(PdfImages, AJpegIsPassedThroughByteForByte) {
    const std::vector<std::uint8_t> jpeg = jpeg_of();
    for (const bool compress : {false, true}) {
        PdfOptions options = plain_options();
        options.compress_images = compress;
        const ExportReport report = exported(placing(jpeg, "photo.jpg", "image/jpeg"), options);
        expect_valid(report.bytes);
        const auto rows = image_rows(report.bytes);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(row_has(rows[0], "jpeg")) << rows[0];
        ScratchFile file(".pdf");
        file.write(report.bytes);
        // Named for this process: runs of the tests side by side would read each other's image.
        const std::filesystem::path out =
            std::filesystem::temp_directory_path() / ("velmora-pdfimages-j-" + std::to_string(::getpid()));
        ASSERT_TRUE(run_tool("pdfimages -j " + file.quoted() + " '" + out.string() + "'").has_value());
        // With -j, pdfimages writes a JPEG stream out as it is stored and numbers its files from
        // 000, hence the suffix. Equality with the input therefore compares the embedded stream,
        // not a decoded picture.
        EXPECT_EQ(read_all(out.string() + "-000.jpg"), jpeg);
        // Both passes of the loop use the same name. If the file stayed, a second pass that wrote
        // no JPEG would still find the first one's and succeed.
        std::filesystem::remove(out.string() + "-000.jpg");
    }
}

// JPEG has no alpha channel, so compression may only replace a PNG that is opaque throughout. One
// pixel with alpha 128 is enough to keep the picture in a lossless encoding, with its alpha beside
// it as a soft mask.
TEST(PdfImages, CompressingTurnsOpaquePngsIntoJpegsAndKeepsTransparency) {
    struct Case {
        std::uint8_t alpha;
        bool compress;
        const char* encoding;
        bool smask;
    };
    const Case cases[] = {
        {255, true, "jpeg", false},
        {128, true, "image", true},
        {255, false, "image", false},
    };
    for (const Case& c : cases) {
        PdfOptions options = plain_options();
        options.compress_images = c.compress;
        const ExportReport report = exported(placing(png_of(c.alpha), "art.png", "image/png"), options);
        expect_valid(report.bytes);
        const auto rows = image_rows(report.bytes);
        // pdfimages lists a soft mask as a row of its own after its picture. Alpha 128 thus gives
        // two rows, and alpha 255 gives one, which also shows that an opaque PNG gets no needless
        // mask.
        ASSERT_EQ(rows.size(), c.smask ? 2u : 1u);
        EXPECT_TRUE(row_has(rows[0], c.encoding)) << rows[0];
        if (c.smask) {
            EXPECT_TRUE(row_has(rows[1], "smask")) << rows[1];
        }
    }
}

// Covers two JPEGs under the same options: a CMYK one must stay in plain device CMYK, without a
// profile, while an RGB one must carry an ICC profile, since the output intent is CMYK.
TEST(PdfImages, PdfX4NeverInterpolatesAndKeepsCmykJpegsDeviceCmyk) {
    ScratchFile cmyk(".jpg");
    if (!run_tool("convert -size 8x8 xc:red -colorspace CMYK " + cmyk.quoted()).has_value()) GTEST_SKIP() << "no convert";
    PdfOptions options = plain_options();
    options.standard = Standard::PdfX4;
    const ExportReport report = exported(placing(read_all(cmyk.path()), "ink.jpg", "image/jpeg", std::nullopt, 8, 8), options);
    const auto rows = image_rows(report.bytes);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(row_has(rows[0], "cmyk")) << rows[0];
    EXPECT_TRUE(row_has(rows[0], "no")) << rows[0];  // interp
    // The whole file is searched, not just the image, so this also fails if another object of the
    // export uses an ICC based space.
    EXPECT_EQ(text_of(report.bytes).find("ICCBased"), std::string::npos);

    const ExportReport rgb = exported(placing(jpeg_of(), "photo.jpg", "image/jpeg"), options);
    const auto rgb_rows = image_rows(rgb.bytes);
    ASSERT_EQ(rgb_rows.size(), 1u);
    EXPECT_TRUE(row_has(rgb_rows[0], "icc")) << rgb_rows[0];
    EXPECT_FALSE(row_has(rgb_rows[0], "yes")) << rgb_rows[0];
}

TEST(PdfImages, CmykTiffsStayCmykUnlessPlanar) {
    ScratchFile chunky(".tif");
    ScratchFile planar(".tif");
    // The commands are chained, so "ok" is printed only if both convert and tiffcp succeeded.
    // tiffcp rewrites the same picture with each ink in a plane of its own, which makes the
    // storage layout the one difference between the two files.
    if (!run_tool("convert -size 8x8 xc:red -colorspace CMYK -depth 8 " + chunky.quoted() + " && tiffcp -p separate " +
                  chunky.quoted() + " " + planar.quoted() + " && echo ok")
             .value_or("")
             .starts_with("ok")) {
        GTEST_SKIP() << "no convert or tiffcp";
    }
    const ExportReport kept = exported(placing(read_all(chunky.path()), "ink.tif", "image/tiff", std::nullopt, 8, 8));
    const auto rows = image_rows(kept.bytes);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(row_has(rows[0], "cmyk")) << rows[0];
    EXPECT_TRUE(kept.warnings.empty());

    // The planar file still exports, but as RGB and with a warning. The warning lists several
    // possible causes in one text; here it is the planar layout that applies, as the chunky twin
    // above passes without a warning.
    const ExportReport converted = exported(placing(read_all(planar.path()), "flat.tif", "image/tiff", std::nullopt, 8, 8));
    EXPECT_NE(std::find(converted.warnings.begin(), converted.warnings.end(),
                        "flat.tif: converted to RGB (a CMYK TIFF that is planar, has premultiplied alpha, uses other "
                        "inks or is over 256 MiB)"),
              converted.warnings.end());
    const auto converted_rows = image_rows(converted.bytes);
    ASSERT_EQ(converted_rows.size(), 1u);
    EXPECT_TRUE(row_has(converted_rows[0], "rgb")) << converted_rows[0];

    // Prepress software writes 16 bits a sample: kept in CMYK as well.
    ScratchFile deep(".tif");
    // Asserts where the earlier step skips: convert has already made the first TIFF by now, so a
    // failure here is no longer a matter of a tool that isn't installed.
    ASSERT_TRUE(run_tool("convert -size 8x8 xc:red -colorspace CMYK -depth 16 " + deep.quoted()).has_value());
    const ExportReport sixteen = exported(placing(read_all(deep.path()), "deep.tif", "image/tiff", std::nullopt, 8, 8));
    const auto deep_rows = image_rows(sixteen.bytes);
    ASSERT_EQ(deep_rows.size(), 1u);
    EXPECT_TRUE(row_has(deep_rows[0], "cmyk")) << deep_rows[0];
    EXPECT_TRUE(sixteen.warnings.empty());
}

// No bytes at all means missing, and bytes that don't decode mean broken; the two are worded
// differently. The path appears in the text only when the asset has a link. Each list is compared
// whole, so a second warning about the same image would fail the test too.
TEST(PdfImages, MissingAndBrokenImagesAreSkippedWithAWarning) {
    const ExportReport missing = exported(placing({}, "gone.png", "image/png", "/photos/gone.png"));
    EXPECT_EQ(missing.warnings, std::vector<std::string>{"image `gone.png` is missing (/photos/gone.png) and was skipped"});
    const ExportReport unlinked = exported(placing({}, "gone.png", "image/png"));
    EXPECT_EQ(unlinked.warnings, std::vector<std::string>{"image `gone.png` is missing and was skipped"});
    const ExportReport broken = exported(placing({1, 2, 3, 4, 5}, "junk.png", "image/png"));
    EXPECT_EQ(broken.warnings, std::vector<std::string>{"image `junk.png` could not be decoded and was skipped"});
}

// A JPEG cut short is never passed on broken: what decoded is written again
// (qpdf finds nothing damaged), with a warning; one whose EXIF orientation
// turns it is written upright (its width and height exchanged).
TEST(PdfImages, DamagedAndTurnedJpegsAreWrittenAgainFromWhatDecoded) {
    // Width and height differ, so that exchanging them, as the turned picture below requires, can
    // be seen in the output.
    std::vector<std::uint8_t> rgb(24 * 16 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 5);
    const std::vector<std::uint8_t> whole = export_::encode_jpeg(rgb, 24, 16, 90);
    // Two thirds, in integer arithmetic: a file of 1000 bytes is cut to 666. The end marker and
    // the last part of the picture data are gone, while the start still decodes.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3));
    const ExportReport damaged = exported(placing(cut, "cut.jpg", "image/jpeg", std::nullopt, 24, 16));
    EXPECT_EQ(damaged.warnings, std::vector<std::string>{
                                    "cut.jpg: the JPEG file is damaged (it does not decode whole): what decoded was "
                                    "written"});
    // A file passed through would contain the last 64 bytes of the cut JPEG word for word. Their
    // absence, together with the unchanged 24 × 16 size checked below, shows that the picture was
    // encoded afresh and not cropped to what survived.
    EXPECT_EQ(text_of(damaged.bytes).find(std::string(cut.end() - 64, cut.end())), std::string::npos)
        << "the cut bytes are not in the file";
    expect_valid(damaged.bytes);
    if (base::testing::have_tool("pdfimages")) {
        const std::vector<std::string> rows = image_rows(damaged.bytes);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(row_has(rows[0], "24") && row_has(rows[0], "16")) << rows[0];
    }

    // Orientation 6 (turned a quarter clockwise): 16 pixels wide, 24 high.
    std::vector<std::uint8_t> turned(whole.begin(), whole.begin() + 2);
    const std::vector<std::uint8_t> exif = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                            0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    // The segment goes right after the two bytes that start a JPEG, and the rest follows
    // untouched. The stored picture is still 24 × 16, so an export that ignored the segment would
    // list 24 before 16.
    turned.insert(turned.end(), exif.begin(), exif.end());
    turned.insert(turned.end(), whole.begin() + 2, whole.end());
    const ExportReport upright = exported(placing(turned, "camera.jpg", "image/jpeg", std::nullopt, 16, 24));
    EXPECT_TRUE(upright.warnings.empty());
    expect_valid(upright.bytes);
    if (base::testing::have_tool("pdfimages")) {
        const std::vector<std::string> rows = image_rows(upright.bytes);
        ASSERT_EQ(rows.size(), 1u);
        // Read by position, because `row_has` would accept 16 and 24 in either order and so
        // couldn't tell the upright picture from the turned one.
        std::istringstream in(rows[0]);
        std::string page, num, type, width, height;
        in >> page >> num >> type >> width >> height;
        EXPECT_EQ(width, "16") << rows[0];
        EXPECT_EQ(height, "24") << rows[0];
    }
}

TEST(PdfImages, EmbeddedProfilesAreFoundInPngJpegAndTiff) {
    ScratchFile png(".png");
    ScratchFile jpg(".jpg");
    ScratchFile tif(".tif");
    bool made = true;
    for (const ScratchFile* f : {&png, &jpg, &tif}) {
        // After one failure the `&&` stops further runs of convert, and the test is skipped below.
        // The profile's existence is checked separately, since the assertions need files that
        // really contain it.
        made = made && run_tool("convert -size 4x4 xc:red -profile /usr/share/color/icc/colord/sRGB.icc " + f->quoted())
                           .has_value();
    }
    if (!made || !std::filesystem::exists("/usr/share/color/icc/colord/sRGB.icc")) GTEST_SKIP() << "no profile";
    for (const ScratchFile* f : {&png, &jpg, &tif}) {
        const auto profile = export_::embedded_icc(read_all(f->path()));
        ASSERT_TRUE(profile.has_value()) << f->path();
        ASSERT_GE(profile->size(), 20u);
        // Bytes 16 to 19 of an ICC profile's header name its colour space, padded with a blank to
        // four characters. The size check before this keeps the range within the vector. It proves
        // that a real profile was cut out of each container, not merely that some bytes were
        // found.
        EXPECT_EQ(std::string(profile->begin() + 16, profile->begin() + 20), "RGB ");
    }
    // A picture without a profile gives no value, so callers can tell "none" from an empty one.
    EXPECT_FALSE(export_::embedded_icc(png_of(255)).has_value());
}

// --- placed PDF pages -----------------------------------------------------------------

std::vector<std::uint8_t> small_pdf(const char* version) {
    // The strings become objects numbered from 1 in their order, so `4 0 R` is the content stream
    // in fourth place. Inserting one means renumbering the references. The page is a red square
    // with a margin of 10 units on each side, which puts the page's centre well inside the red.
    return base::testing::handmade_pdf(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources<<>>>>",
         "<</Length 26>>\nstream\n1 0 0 rg 10 10 80 80 re f\nendstream"},
        "", true, version);
}

// A page of one CMYK square, fit for a PDF/X-4 file.
std::vector<std::uint8_t> small_cmyk_pdf(const char* version) {
    return base::testing::handmade_pdf(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources<<>>>>",
         "<</Length 28>>\nstream\n0 1 1 0 k 10 10 80 80 re f\nendstream"},
        "", true, version);
}

// The trailing `echo ok` gives the shell a successful end even if qpdf returns a non-zero status,
// as it does for mere warnings. Whether it worked is told by the output file: without qpdf nothing
// is written, the result is empty and the caller skips.
std::vector<std::uint8_t> qpdf_made(const std::vector<std::uint8_t>& input, const std::string& arguments) {
    ScratchFile in(".pdf");
    ScratchFile out(".pdf");
    in.write(input);
    if (!run_tool("qpdf " + in.quoted() + " " + arguments + " " + out.quoted() + " ; echo ok").has_value()) return {};
    return read_all(out.path());
}

TEST(PdfPlaced, PagesOfPlacedFilesAreEmbeddedAsVectorContent) {
    const ExportReport report = exported(placing(small_pdf("1.4"), "red.pdf", "application/pdf", std::nullopt, 100, 100));
    expect_valid(report.bytes);
    EXPECT_TRUE(report.warnings.empty());
    // A form XObject holds drawing operators, so its presence shows that the page went in as
    // vectors and not as a picture of itself.
    EXPECT_NE(text_of(report.bytes).find("/Subtype/Form"), std::string::npos);
    // The page shows red where the placed square lies.
    const std::string colour = graphics_tool(report.bytes, "pdftoppm -r 72 -x 172 -y 172 -W 1 -H 1");
    // pdftoppm is asked for a region of one pixel and prints a binary PPM: a text header, then the
    // samples. The last three bytes are thus the pixel's red, green and blue, and this holds
    // however long the header is. The other pixel checks read it the same way.
    ASSERT_GE(colour.size(), 3u);
    const std::string pixel = colour.substr(colour.size() - 3);
    EXPECT_EQ(static_cast<unsigned char>(pixel[0]), 255);
    EXPECT_EQ(static_cast<unsigned char>(pixel[1]), 0);
}

TEST(PdfPlaced, RotatedPagesAreShownTurned) {
    // A 100 × 50 page whose left half is red, turned by /Rotate; placed in a
    // 50 × 100 (or, unturned, 100 × 50) frame at (72, 72).
    struct Case {
        int rotate;
        std::uint32_t w, h;
        int red_x, red_y, white_x, white_y;
    };
    // /Rotate turns clockwise, so at 90 the left half ends up on top: in the 50 × 100 frame red
    // covers y 72 to 122 and white 122 to 172, sampled at 80 and 160. Each row samples both
    // halves, since a page turned the wrong way would still have red somewhere.
    const Case cases[] = {
        {0, 100, 50, 80, 97, 160, 97},
        {90, 50, 100, 97, 80, 97, 160},
        {180, 100, 50, 160, 97, 80, 97},
        {270, 50, 100, 97, 160, 97, 80},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> page = base::testing::handmade_pdf(
            {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
             fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 50]/Rotate {}/Contents 4 0 R/Resources<<>>>>",
                         c.rotate),
             "<</Length 24>>\nstream\n1 0 0 rg 0 0 50 50 re f\nendstream"},
            "", true, "1.4");
        const ExportReport report = exported(placing(page, "turned.pdf", "application/pdf", std::nullopt, c.w, c.h,
                                                     {72, 72, 72.0 + c.w, 72.0 + c.h}));
        const auto pixel_at = [&](int x, int y) {
            const std::string ppm = graphics_tool(
                report.bytes, fmt::format("pdftoppm -r 72 -x {} -y {} -W 1 -H 1", x, y));
            return ppm.size() >= 3 ? std::string(ppm.end() - 3, ppm.end()) : std::string();
        };
        // The length is given because the colour contains zero bytes; without it the string would
        // end after \xFF and never equal three samples.
        EXPECT_EQ(pixel_at(c.red_x, c.red_y), std::string("\xFF\x00\x00", 3)) << c.rotate;
        EXPECT_EQ(pixel_at(c.white_x, c.white_y), std::string("\xFF\xFF\xFF", 3)) << c.rotate;
    }
}

TEST(PdfPlaced, EncryptedFilesAreCopiedDecryptedOrReportedUnreadable) {
    // An empty user password lets a reader open the file without asking, so its page can be
    // copied. The second file needs the password "user", which the export doesn't have, and ends
    // as a warning instead of a failed export.
    const std::vector<std::uint8_t> open = qpdf_made(small_pdf("1.4"), "--encrypt \"\" owner 256 --");
    const std::vector<std::uint8_t> locked = qpdf_made(small_pdf("1.4"), "--encrypt user owner 256 --");
    if (open.empty() || locked.empty()) GTEST_SKIP() << "no qpdf";
    const ExportReport opened = exported(placing(open, "open.pdf", "application/pdf", std::nullopt, 100, 100));
    expect_valid(opened.bytes);
    EXPECT_TRUE(opened.warnings.empty());
    // The output itself isn't encrypted, so the copied streams have to be decrypted on the way. If
    // they were copied as they stood the square would not draw, and the green sample below would
    // be the 255 of white paper instead of 0.
    EXPECT_EQ(text_of(opened.bytes).find("/Encrypt"), std::string::npos);
    const std::string colour = graphics_tool(opened.bytes, "pdftoppm -r 72 -x 172 -y 172 -W 1 -H 1");
    ASSERT_GE(colour.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(colour[colour.size() - 2]), 0);

    const ExportReport refused = exported(placing(locked, "locked.pdf", "application/pdf", std::nullopt, 100, 100));
    EXPECT_EQ(refused.warnings, std::vector<std::string>{"locked.pdf: can't read the placed PDF"});
}

TEST(PdfPlaced, NewerFilesAreDowngradedOrFailTheExport) {
    PdfOptions x4 = plain_options();
    x4.standard = Standard::PdfX4;
    velmora_compose::cache::Cache cache;
    // The PDF/X-4 export writes PDF 1.6, and a placed 1.7 file is accepted with a warning. The
    // placed square is already in CMYK, so the version is what this case puts to the test.
    const auto downgraded = export_::export_pdf_with_report(
        placing(small_cmyk_pdf("1.7"), "new.pdf", "application/pdf", std::nullopt, 100, 100), cache, x4);
    ASSERT_TRUE(downgraded.has_value()) << downgraded.error().text();
    EXPECT_NE(std::find(downgraded->warnings.begin(), downgraded->warnings.end(),
                        "new.pdf: a PDF 1.7 placed in a PDF 1.6 file, embedded as PDF 1.6"),
              downgraded->warnings.end());

    // Without a standard the export writes PDF 1.7, and a 2.0 file isn't relabelled like the 1.7
    // one above: the whole export fails, and the message tells the user which file to save again.
    const auto failed = export_::export_pdf_with_report(
        placing(small_pdf("2.0"), "next.pdf", "application/pdf", std::nullopt, 100, 100), cache, plain_options());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text(),
              "PDF writer error: a placed PDF is newer than the PDF 1.7 this export writes (next.pdf is PDF 2.0): save "
              "it as PDF 1.7 or older and place it again");
}

// Under PDF/X-4 a placed page's device RGB fills, strokes and 8-bit images are made CMYK through the colour
// settings, and no image interpolates; RGB the conversion doesn't reach refuses the label with the check's
// findings.
TEST(PdfPlaced, DeviceRgbOfAPlacedPageIsMadeCmykUnderPdfX4) {
    PdfOptions x4 = plain_options();
    x4.standard = Standard::PdfX4;
    velmora_compose::cache::Cache cache;
    // Covers the ways a page can name device RGB: the short operators `rg` and `RG`, a space
    // selected with `cs` and then set by `sc`, and an image with its own ColorSpace entry. A
    // conversion that handled just the short operators would leave the small green square and the
    // image in RGB.
    const std::string content = "1 0 0 rg 10 10 80 80 re f q 0 0 1 RG 2 w 5 5 m 95 5 l S Q "
                                "/DeviceRGB cs 0 1 0 sc 10 60 10 10 re f q 20 0 0 20 70 70 cm /Im0 Do Q";
    const std::vector<std::uint8_t> page = base::testing::handmade_pdf(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources<</XObject<</Im0 5 0 R>>>>>>",
         fmt::format("<</Length {}>>\nstream\n{}\nendstream", content.size(), content),
         "<</Type/XObject/Subtype/Image/Width 2/Height 1/ColorSpace/DeviceRGB/BitsPerComponent 8/Interpolate true"
         "/Length 6>>\nstream\n" + std::string("\xFF\x00\x00\x00\x00\xFF", 6) + "\nendstream"},
        "", true, "1.6");
    const auto converted = export_::export_pdf_with_report(
        placing(page, "rgb.pdf", "application/pdf", std::nullopt, 100, 100), cache, x4);
    ASSERT_TRUE(converted.has_value()) << converted.error().text();
    expect_valid(converted->bytes);
    EXPECT_EQ(text_of(converted->bytes).find("/Interpolate true"), std::string::npos);
    // This is a match on bytes, so it depends on the writer putting the filter right after the
    // colour space and writing the dictionary uncompressed. A change in key order would fail here
    // without the colour being wrong.
    EXPECT_NE(text_of(converted->bytes).find("/DeviceCMYK/Filter/FlateDecode"), std::string::npos);
    // Still red where the placed square lies, now printed in process inks.
    const std::string colour = graphics_tool(converted->bytes, "pdftoppm -r 72 -x 172 -y 172 -W 1 -H 1");
    ASSERT_GE(colour.size(), 3u);
    // Red that went through CMYK and back is no longer exactly 255, 0, 0, so the samples only have
    // to be clearly red: the first above 180, the second below 90.
    EXPECT_GT(static_cast<unsigned char>(colour[colour.size() - 3]), 180);
    EXPECT_LT(static_cast<unsigned char>(colour[colour.size() - 2]), 90);

    const std::string shaded = "/Sh0 sh";
    // The colours of a gradient sit in its shading dictionary and function, not in operands of the
    // content stream, and are not converted. The export must then refuse the PDF/X-4 label instead
    // of writing a file that breaks it.
    const std::vector<std::uint8_t> gradient = base::testing::handmade_pdf(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources<</Shading<</Sh0 <</ShadingType 2"
         "/ColorSpace/DeviceRGB/Coords[0 0 100 0]/Function<</FunctionType 2/Domain[0 1]/C0[1 0 0]/C1[0 0 1]/N 1>>>>"
         ">>>>>>",
         fmt::format("<</Length {}>>\nstream\n{}\nendstream", shaded.size(), shaded)},
        "", true, "1.6");
    const auto refused = export_::export_pdf_with_report(
        placing(gradient, "gradient.pdf", "application/pdf", std::nullopt, 100, 100), cache, x4);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(),
              "PDF writer error: the file isn't PDF/X-4: RGB gradients in gradient.pdf (its page 1) on page 1: under a "
              "CMYK output intent RGB needs an ICC profile");
}

// Under PDF/A-2b a placed page's device CMYK (fills, strokes, a nested form and an 8-bit image, one of them
// inverted by its decode array) is made RGB, and no image interpolates; the colour warning comes only when
// something was converted, and CMYK the conversion doesn't reach refuses the label with the check's findings.
TEST(PdfPlaced, DeviceCmykOfAPlacedPageIsMadeRgbUnderPdfA) {
    PdfOptions a2b = plain_options();
    a2b.standard = Standard::PdfA2b;
    velmora_compose::cache::Cache cache;
    const std::string content = "0 1 1 0 k 10 10 80 80 re f q 0 0 0 1 K 2 w 5 5 m 95 5 l S Q "
                                "/DeviceCMYK cs 1 0 1 0 sc 10 60 10 10 re f q 20 0 0 20 70 70 cm /Im0 Do Q "
                                "q 20 0 0 20 10 70 cm /Im1 Do Q /Fm0 Do";
    const std::string nested = "0 0 1 0 k 40 40 10 10 re f";
    // The image's Decode array runs from 1 to 0 and so inverts each sample: the second pixel,
    // stored as 00 FF FF FF, means full cyan and no other ink. Ignoring the array would make it
    // nearly black, which the cyan check below catches. Im1 is RGB already and must come through
    // as RGB. The form is the seventh object, reached only through `/Fm0 Do`, so its yellow shows
    // that conversion follows nested content.
    const std::vector<std::uint8_t> page = base::testing::handmade_pdf(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources<</XObject<</Im0 5 0 R/Im1 6 0 R"
         "/Fm0 7 0 R>>>>>>",
         fmt::format("<</Length {}>>\nstream\n{}\nendstream", content.size(), content),
         "<</Type/XObject/Subtype/Image/Width 2/Height 1/ColorSpace/DeviceCMYK/BitsPerComponent 8/Interpolate true"
         "/Decode[1 0 1 0 1 0 1 0]/Length 8>>\nstream\n" + std::string("\xFF\x00\x00\xFF\x00\xFF\xFF\xFF", 8) +
             "\nendstream",
         "<</Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceRGB/BitsPerComponent 8/Interpolate true"
         "/Length 3>>\nstream\n" + std::string("\x00\xFF\x00", 3) + "\nendstream",
         fmt::format("<</Type/XObject/Subtype/Form/BBox[0 0 100 100]/Length {}>>\nstream\n{}\nendstream",
                     nested.size(), nested)},
        "", true, "1.6");
    const auto converted = export_::export_pdf_with_report(
        placing(page, "cmyk.pdf", "application/pdf", std::nullopt, 100, 100), cache, a2b);
    ASSERT_TRUE(converted.has_value()) << converted.error().text();
    expect_valid(converted->bytes);
    EXPECT_NE(std::find(converted->warnings.begin(), converted->warnings.end(),
                        "PDF/A: CMYK colours were converted to RGB (no CMYK output intent profile is available yet)"),
              converted->warnings.end());
    if (base::testing::have_tool("qpdf")) {
        // qpdf's JSON spells out the object dictionaries even where the file packs them into
        // compressed object streams, in which a plain search of the bytes would find nothing.
        // GTS_PDFA1 marks the output intent that PDF/A needs.
        const std::string json = graphics_tool(converted->bytes, "qpdf --json --json-key=qpdf");
        EXPECT_EQ(json.find("DeviceCMYK"), std::string::npos);
        EXPECT_EQ(json.find("\"/Interpolate\": true"), std::string::npos);
        EXPECT_NE(json.find("GTS_PDFA1"), std::string::npos);
    }
    if (base::testing::have_tool("pdfimages")) {
        const std::vector<std::string> rows = image_rows(converted->bytes);
        ASSERT_EQ(rows.size(), 2u);
        for (const std::string& row : rows) EXPECT_TRUE(row_has(row, "rgb") && row_has(row, "no")) << row;
    }
    // Red where the placed square lies (0 1 1 0 k), cyan where the inverted image's second pixel is, yellow in
    // the nested form.
    const auto pixel = [&](int x, int y) {
        // Output that is too short gives -1 for each channel. Every colour below has at least one
        // lower bound, so a tool that failed can't pass as a dark pixel.
        const std::string colour =
            graphics_tool(converted->bytes, fmt::format("pdftoppm -r 72 -x {} -y {} -W 1 -H 1", x, y));
        return colour.size() >= 3 ? std::array<int, 3>{static_cast<unsigned char>(colour[colour.size() - 3]),
                                                       static_cast<unsigned char>(colour[colour.size() - 2]),
                                                       static_cast<unsigned char>(colour[colour.size() - 1])}
                                  : std::array<int, 3>{-1, -1, -1};
    };
    const std::array<int, 3> red = pixel(172, 172);
    EXPECT_GT(red[0], 180);
    EXPECT_LT(red[1], 90);
    // With 2 pixels a unit, (242, 112) is 85 across and 20 down, which is 80 up on the page of
    // 100. The image spans 70 to 90 both ways with two pixels side by side, so 85 lies in its
    // second one.
    const std::array<int, 3> cyan = pixel(242, 112);
    EXPECT_LT(cyan[0], 90);
    EXPECT_GT(cyan[1], 120);
    EXPECT_GT(cyan[2], 180);
    // (162, 182) is 45 across and 55 down, so 45 up: the middle of the form's square from 40 to
    // 50. The form is drawn last, over the red.
    const std::array<int, 3> yellow = pixel(162, 182);
    EXPECT_GT(yellow[0], 180);
    EXPECT_GT(yellow[1], 180);
    EXPECT_LT(yellow[2], 90);

    // A placed page in RGB alone converts nothing and says nothing about CMYK.
    const std::string green = "0 1 0 rg 0 0 100 100 re f";
    const std::vector<std::uint8_t> rgb_page = base::testing::handmade_pdf(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R>>",
         fmt::format("<</Length {}>>\nstream\n{}\nendstream", green.size(), green)},
        "", true, "1.6");
    const auto plain = export_::export_pdf_with_report(
        placing(rgb_page, "rgb.pdf", "application/pdf", std::nullopt, 100, 100), cache, a2b);
    ASSERT_TRUE(plain.has_value()) << plain.error().text();
    // The text after `<<` is evaluated only when the check fails, that is when there is a warning,
    // so `front()` isn't called on an empty list.
    EXPECT_TRUE(plain->warnings.empty()) << plain->warnings.front();

    const std::string shaded = "/Sh0 sh";
    const std::vector<std::uint8_t> gradient = base::testing::handmade_pdf(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources<</Shading<</Sh0 <</ShadingType 2"
         "/ColorSpace/DeviceCMYK/Coords[0 0 100 0]/Function<</FunctionType 2/Domain[0 1]/C0[1 0 0 0]/C1[0 0 1 0]/N 1>>"
         ">>>>>>>>",
         fmt::format("<</Length {}>>\nstream\n{}\nendstream", shaded.size(), shaded)},
        "", true, "1.6");
    const auto refused = export_::export_pdf_with_report(
        placing(gradient, "gradient.pdf", "application/pdf", std::nullopt, 100, 100), cache, a2b);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(),
              "PDF writer error: the file isn't PDF/A-2b: CMYK gradients in gradient.pdf (its page 1) on page 1: under "
              "an RGB output intent CMYK needs an ICC profile");
}

// A placed page that names a font without carrying its glyphs (Helvetica, not embedded), or whose
// transparency blends in the space the standard refuses (RGB under PDF/X-4, CMYK under PDF/A-2b), refuses
// the label, naming the file, its page, the frame, the page it is placed on and the font or group; without a
// standard the same file exports.
TEST(PdfPlaced, FontsAndGroupsOfAPlacedPageThatBreakAStandardAreNamed) {
    const std::string text = "BT /F1 24 Tf 10 40 Td (Hello) Tj ET";
    const std::vector<std::uint8_t> helvetica = base::testing::handmade_pdf(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>",
         fmt::format("<</Length {}>>\nstream\n{}\nendstream", text.size(), text),
         "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>"},
        "", true, "1.4");
    // Builds a page whose transparency group blends in the given space. The fill is grey and half
    // opaque, so the group's /CS is the one place where RGB or CMYK occurs, and a refusal can't
    // come from the fill's colour.
    const auto group_page = [](std::string_view space) {
        const std::string half = "/GS0 gs 0.5 g 10 10 80 80 re f";
        return base::testing::handmade_pdf(
            {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
             fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Group<</S/Transparency/CS/{}>>"
                         "/Resources<</ExtGState<</GS0<</ca 0.5>>>>>>>>",
                         space),
             fmt::format("<</Length {}>>\nstream\n{}\nendstream", half.size(), half)},
            "", true, "1.4");
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string_view file;
        Standard standard;
        std::string_view error;
    };
    // Helvetica is refused by both standards, as embedding doesn't depend on colour. The group is
    // paired with the space that clashes with each output intent: RGB under PDF/X-4 and CMYK under
    // PDF/A-2b.
    const Case cases[] = {
        {helvetica, "hello.pdf", Standard::PdfX4,
         "PDF writer error: the file isn't PDF/X-4: the font Helvetica isn't embedded in hello.pdf (its page 1, in the "
         "frame \u201CGreeting\u201D) on page 1: every font must be embedded"},
        {helvetica, "hello.pdf", Standard::PdfA2b,
         "PDF writer error: the file isn't PDF/A-2b: the font Helvetica isn't embedded in hello.pdf (its page 1, in the "
         "frame \u201CGreeting\u201D) on page 1: every font must be embedded"},
        {group_page("DeviceRGB"), "glass.pdf", Standard::PdfX4,
         "PDF writer error: the file isn't PDF/X-4: a transparency group blending in RGB in glass.pdf (its page 1, in "
         "the frame \u201CGreeting\u201D) on page 1: under a CMYK output intent RGB needs an ICC profile"},
        {group_page("DeviceCMYK"), "glass.pdf", Standard::PdfA2b,
         "PDF writer error: the file isn't PDF/A-2b: a transparency group blending in CMYK in glass.pdf (its page 1, "
         "in the frame \u201CGreeting\u201D) on page 1: under an RGB output intent CMYK needs an ICC profile"},
    };
    velmora_compose::cache::Cache cache;
    for (const Case& c : cases) {
        velmora_doc::Document doc = placing(c.bytes, std::string(c.file), "application/pdf", std::nullopt, 100, 100);
        // The error quotes the frame's name, so the graphic frame is given a known one. It is the
        // last item of the first spread because `placing` has just added it.
        doc.spread_mut(velmora_doc::edit::SpreadRef::doc(0))->items.back().make_mut().name = "Greeting";
        PdfOptions options = plain_options();
        options.standard = c.standard;
        const auto refused = export_::export_pdf_with_report(doc, cache, options);
        ASSERT_FALSE(refused.has_value()) << c.error;
        EXPECT_EQ(refused.error().text(), c.error);
        // The same document and the same cache are used again, this time without a standard. That
        // it exports shows the refusal above came from the label, and that the refused export left
        // nothing behind that hinders the next.
        const auto plain = export_::export_pdf_with_report(doc, cache, plain_options());
        ASSERT_TRUE(plain.has_value()) << plain.error().text();
        expect_valid(plain->bytes);
    }
}

TEST(PdfPlaced, TheColourOperatorsOfDeviceRgbBecomeCmyk) {
    // A stand-in conversion that shows which operands it was given.
    const export_::RgbToCmyk marked = [](float r, float g, float b) { return std::array<float, 4>{r, g, b, 0.5F}; };
    const std::string image = "BI /W 1 /H 1 /CS /RGB /BPC 8 ID " + std::string("\xFF\x00\x00", 3) + " EI";
    // In the second case `Q` ends the RGB space chosen after `q`, so the `0.2 sc` that follows
    // must keep its single operand. In the third, the stroking space is RGB while `/Cs1` fills,
    // which shows that the two are tracked apart. A stray closing parenthesis gives no value at
    // all, even though an `rg` before it could have been converted.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"1 0 0.5 rg 0 1 0 RG", " 1 0 0.5 0.5 k 0 1 0 0.5 K"},
        // A space chosen by name holds until Q restores the one before it.
        {"q /DeviceRGB cs 0 0 1 sc Q 0.2 sc", "q /DeviceCMYK cs 0 0 1 0.5 sc Q 0.2 sc"},
        {"/DeviceRGB CS 1 1 1 SCN /Cs1 cs 1 1 1 sc", " /DeviceCMYK CS 1 1 1 0.5 SCN /Cs1 cs 1 1 1 sc"},
        // Strings, inline images and operators with other operands pass as they are.
        {"(1 0 0 rg) Tj " + image + " 1 0 rg", "(1 0 0 rg) Tj " + image + " 1 0 rg"},
        {"1 0 0 rg )", std::nullopt},
    };
    for (const auto& [content, expected] : cases) EXPECT_EQ(export_::cmyk_content(content, marked), expected) << content;
}

TEST(PdfPlaced, SvgDrawingsAreEmbedded) {
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><rect x=\"0\" y=\"0\" width=\"100\" "
        "height=\"100\" fill=\"#0000ff\"/></svg>";
    // An SVG's 100 px are 75 pt at 96 px to the inch, hence the size given here.
    const ExportReport report = exported(
        placing(std::vector<std::uint8_t>(svg.begin(), svg.end()), "blue.svg", "image/svg+xml", std::nullopt, 75, 75));
    expect_valid(report.bytes);
    EXPECT_TRUE(report.warnings.empty());
    const std::string colour = graphics_tool(report.bytes, "pdftoppm -r 72 -x 150 -y 150 -W 1 -H 1");
    ASSERT_GE(colour.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(colour[colour.size() - 1]), 255);
    EXPECT_EQ(static_cast<unsigned char>(colour[colour.size() - 3]), 0);
    // The element is never closed, so the drawing can't be parsed; the export continues and leaves
    // one warning.
    const ExportReport broken = exported(placing({'<', 's', 'v', 'g', '>'}, "bad.svg", "image/svg+xml"));
    EXPECT_EQ(broken.warnings, std::vector<std::string>{"bad.svg: can't read the placed SVG"});
}

// Where the vector path would spoil a filter, a mask or a paint, the SVG goes
// in as an image drawn as the screen draws it, and the export says so: an
// erode filter keeps its margin white, a filter given in a style floods its
// frame green, a mask keeps its hole, a gradient whose last stops share an
// offset keeps its last band; a plain drawing, and one that defines a filter
// and a mask no element uses, stay vectors.
TEST(PdfPlaced, SvgsTheVectorPathWouldSpoilGoInAsImages) {
    const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">";
    struct Case {
        std::string name;
        std::string svg;
        std::array<int, 2> at;  // a pixel of the 200 pt frame at 72 dpi
        std::array<int, 3> colour;
        bool image;
    };
    // The frame shows 100 SVG units over 200 pixels from 72 on. Pixel (76, 76) is thus 2 units
    // from the edge, inside the 20 that erode removes. Pixel 262 is 95 units across, beyond the
    // stops at half way, where blue must hold. Pixel (175, 175) lies about 2 units from the centre
    // of a hole with radius 20. The last two rows guard the other side: text that merely mentions
    // filters or masks must not turn a drawing into an image.
    const Case cases[] = {
        {"erode.svg",
         head + "<filter id=\"e\"><feMorphology operator=\"erode\" radius=\"20\"/></filter>"
                "<rect width=\"100\" height=\"100\" fill=\"#000000\" filter=\"url(#e)\"/></svg>",
         {76, 76}, {255, 255, 255}, true},
        {"bands.svg",
         head + "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"50%\" "
                "stop-color=\"#00ff00\"/><stop offset=\"0.5\" stop-color=\"#0000ff\"/></linearGradient>"
                "<rect width=\"100\" height=\"100\" fill=\"url(#g)\"/></svg>",
         {262, 172}, {0, 0, 255}, true},
        {"flood.svg",
         head + "<filter id=\"f\"><feFlood flood-color=\"#00ff00\"/></filter>"
                "<rect width=\"100\" height=\"100\" fill=\"#0000ff\" style=\"opacity: 1; filter: url(#f)\"/></svg>",
         {172, 172}, {0, 255, 0}, true},
        {"hole.svg",
         head + "<mask id=\"m\" maskUnits=\"userSpaceOnUse\"><rect width=\"100\" height=\"100\" fill=\"white\"/>"
                "<circle cx=\"50\" cy=\"50\" r=\"20\" fill=\"black\"/></mask>"
                "<rect width=\"100\" height=\"100\" fill=\"#0000ff\" mask=\"url(#m)\"/></svg>",
         {175, 175}, {255, 255, 255}, true},
        {"plain.svg", head + "<rect width=\"100\" height=\"100\" fill=\"#0000ff\"/></svg>", {172, 172}, {0, 0, 255},
         false},
        {"unused.svg",
         head + "<filter id=\"f\" filterUnits=\"userSpaceOnUse\"><feFlood flood-color=\"#00ff00\"/></filter>"
                "<mask id=\"m\"><rect width=\"100\" height=\"100\" fill=\"black\"/></mask>"
                "<rect width=\"100\" height=\"100\" fill=\"#0000ff\" style=\"mask-type: alpha\" filter=\"none\"/></svg>",
         {172, 172}, {0, 0, 255}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportReport report =
            exported(placing(std::vector<std::uint8_t>(c.svg.begin(), c.svg.end()), c.name, "image/svg+xml",
                             std::nullopt, 75, 75));
        expect_valid(report.bytes);
        EXPECT_EQ(report.warnings.size(), c.image ? 1U : 0U);
        if (c.image && !report.warnings.empty()) {
            EXPECT_TRUE(report.warnings[0].starts_with(c.name + ": drawn as a 300 ppi image")) << report.warnings[0];
        }
        // Goes on with the next case instead of skipping the test, so the validity and the
        // warnings of each drawing are checked even without these tools.
        if (!base::testing::have_tool("pdftoppm") || !base::testing::have_tool("pdfimages")) continue;
        const std::vector<std::string> rows = image_rows(report.bytes);
        // One picture (with its soft mask) at the output resolution, or none.
        const auto pictures = std::count_if(rows.begin(), rows.end(), [](const std::string& r) {
            std::istringstream in(r);
            std::string page, num, type;
            in >> page >> num >> type;
            return type == "image";
        });
        // Only rows of type "image" are counted, because the soft mask of a drawn SVG has a row
        // too and would make the count two.
        EXPECT_EQ(pictures, c.image ? 1 : 0);
        if (c.image && !rows.empty()) {
            EXPECT_TRUE(row_has(rows[0], "300")) << rows[0];
        }
        const std::string colour =
            graphics_tool(report.bytes, fmt::format("pdftoppm -r 72 -x {} -y {} -W 1 -H 1", c.at[0], c.at[1]));
        ASSERT_GE(colour.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // A tolerance of 40 allows for small shifts in drawing and colour, yet keeps the
            // outcomes apart: an expected 255 accepts 215 and above, and an expected 0 accepts up
            // to 40.
            EXPECT_NEAR(static_cast<unsigned char>(colour[colour.size() - 3 + i]), c.colour[i], 40) << "channel " << i;
        }
    }
}

// An abort ends its process and can't be caught as an exception. That the test reaches its checks
// at all for both drawings therefore depends on the reader running in another process.
TEST(PdfPlaced, AnSvgThatMakesTheLibraryAbortIsLeftOutWithAWarning) {
    // Drawn by the helper process, which the library's abort ends; the export goes on.
    for (const std::string_view svg : {velmora_images::testing::kSvgHugeFontSize, velmora_images::testing::kSvgPanicsOnTile}) {
        SCOPED_TRACE(svg);
        const ExportReport report =
            exported(placing(std::vector<std::uint8_t>(svg.begin(), svg.end()), "hostile.svg", "image/svg+xml"));
        expect_valid(report.bytes);
        ASSERT_EQ(report.warnings.size(), 1u);
        // Only the start of the warning is compared; the rest tells how the reader ended and may
        // differ between the two drawings.
        EXPECT_TRUE(report.warnings[0].starts_with("hostile.svg: can't read the placed SVG (the SVG reader stopped"))
            << report.warnings[0];
    }
}

}  // namespace
