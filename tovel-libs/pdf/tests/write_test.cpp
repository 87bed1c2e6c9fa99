/*
 * Tests the PDF writer from single numbers up to whole files: the allowed pairs of version and
 * profile, fonts refused or read, exceptions turned into errors, and the objects a finished
 * document holds. The document tests make a writer, draw on its pages, finish each page and then
 * the writer, and mostly search the raw bytes for dictionary text, which works because those
 * dictionaries stand uncompressed in the file. qpdf, pdfinfo and gs give a second opinion where
 * they are installed. A forbidden colour or a bad number met while drawing shows up as the error
 * of the writer's `finish`, not at the drawing call.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "base/utf8.hpp"

#include "tovel-libs/pdf/syntax.hpp"
#include "tovel-libs/pdf/tests/helpers.hpp"
#include "tovel-libs/pdf/write.hpp"

namespace {

constexpr std::uint32_t kWeightAxis = 0x77676874;  // "wght"

using namespace tovel_pdf;
using namespace tovel_pdf::write;
using tovel_pdf_testing::pdfinfo;
using tovel_pdf_testing::qpdf_accepts;
using tovel_pdf_testing::text_of;

// The configuration is dereferenced unchecked, so `profile` must be one that PDF 1.7 admits, such
// as A2b; the table in the next test shows A4f refused there.
Writer plain_writer(DocumentInfo info = {}, std::optional<ConformanceProfile> profile = std::nullopt) {
    WriterSettings settings;
    settings.configuration = *configuration(profile ? PdfVersion::V17 : PdfVersion::V17, profile);
    return Writer::new_with_language(settings, info, std::nullopt);
}

// Paints one fill per call, which the page-order test relies on when it counts fills. The fill is
// cleared afterwards, so a path drawn later with only a stroke set is not filled as well.
void draw_square(Surface& s, Paint paint) {
    s.set_fill(Fill{std::move(paint), 1.0f, FillRule::NonZero});
    s.draw_path(*PathBuilder::rect({10, 10, 60, 60}));
    s.set_fill(std::nullopt);
}

TEST(WriteConfiguration, ProfilesAdmitTheirVersions) {
    struct Case {
        PdfVersion version;
        std::optional<ConformanceProfile> profile;
        bool allowed;
    };
    const Case cases[] = {
        {PdfVersion::V17, std::nullopt, true},          {PdfVersion::V20, std::nullopt, true},
        {PdfVersion::V14, ConformanceProfile::A1b, true}, {PdfVersion::V15, ConformanceProfile::A1b, false},
        {PdfVersion::V17, ConformanceProfile::A2b, true}, {PdfVersion::V14, ConformanceProfile::A3b, true},
        {PdfVersion::V20, ConformanceProfile::A2b, false}, {PdfVersion::V20, ConformanceProfile::A4, true},
        {PdfVersion::V17, ConformanceProfile::A4f, false},
    };
    for (const Case& c : cases) {
        const auto got = configuration(c.version, c.profile);
        EXPECT_EQ(got.has_value(), c.allowed) << version_text(c.version);
        // `error()` may only be read when there is no value, so the kind is checked for refused
        // pairs alone.
        if (!got) {
            EXPECT_EQ(got.error().kind, WriteError::Kind::Configuration);
        }
    }
}

// Tries each limit at its last allowed value and one past it. None of the inputs is a real font,
// so the kind or text of the error tells which check stopped it.
TEST(WriteFont, SizeAndVariationLimits) {
    {
        // Exactly the limit passes the size check; all zeros is no font.
        const std::vector<std::uint8_t> zeros(kMaxFontBytes, 0);
        const auto got = font(zeros, 0);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, WriteError::Kind::FontUnreadable);
        EXPECT_EQ(got.error().text(), "font could not be read for embedding");
    }
    {
        // Each of the two buffers takes 512 MiB; the separate blocks free the first before this
        // one is made.
        const std::vector<std::uint8_t> one_more(kMaxFontBytes + 1, 0);
        const auto got = font(one_more, 0);
        ASSERT_FALSE(got);
        // The message spells out the limit in bytes, so a change of `kMaxFontBytes` has to be
        // followed here.
        EXPECT_EQ(got.error().text(), "font exceeds the 536870912-byte embedding limit");
    }
    const std::vector<std::uint8_t> empty;
    // The same axis 256 times over: repeats count towards the limit but are not refused for being
    // repeats.
    std::vector<std::pair<std::uint32_t, float>> coords(256, {kWeightAxis, 400.0f});
    // With 256 coordinates the call gets as far as the empty data. With 257, below, the
    // coordinates are refused first, so they are checked before the font is read.
    EXPECT_EQ(font(empty, 0, coords).error().kind, WriteError::Kind::FontUnreadable);
    coords.push_back({kWeightAxis, 400.0f});
    EXPECT_EQ(font(empty, 0, coords).error().text(),
              "font variation coordinates must be finite and number at most 256");
    // A single coordinate, well within the count, so only its not being finite can be the reason.
    const std::vector<std::pair<std::uint32_t, float>> nan{{kWeightAxis, std::nanf("")}};
    EXPECT_EQ(font(empty, 0, nan).error().kind, WriteError::Kind::BadVariation);
}

TEST(WriteFont, ReadsARealFace) {
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << "no DejaVu Sans";
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto got = font(bytes, 0);
    ASSERT_TRUE(got);
    EXPECT_GT(got->glyph_count(), 100u);
    // The em of DejaVu Sans, which differs from the 1000 common in CFF fonts, so an assumed
    // default would not pass.
    EXPECT_EQ(got->units_per_em(), 2048u);
    EXPECT_FALSE(font(bytes, 1)) << "a face index past the file";
}

// An error type of the test's own, made from a `WriteError` by keeping its text. It shows that
// `guard` reports a fault in the callback's error type and not as a `WriteError`.
struct GuardError {
    std::string text;
    explicit GuardError(const WriteError& e) : text(e.text()) {}
};

// `guard` hands a returned value through and turns whatever is thrown into an error: an exception
// gives its message, a thrown value of another type such as the 42 a fixed text.
TEST(WriteGuard, FaultsBecomeInternalErrors) {
    const auto passes = guard([]() -> std::expected<int, GuardError> { return 7; });
    EXPECT_EQ(*passes, 7);
    const auto thrown = guard([]() -> std::expected<int, GuardError> { throw std::runtime_error("boom"); });
    EXPECT_EQ(thrown.error().text, "PDF export failed internally: boom");
    const auto payload = guard([]() -> std::expected<int, GuardError> { throw 42; });
    EXPECT_EQ(payload.error().text, "PDF export failed internally: non-string panic payload");
    std::string long_text;
    for (int i = 0; i < 1000; ++i) long_text += "é";  // two bytes each
    for (int i = 0; i < 1000; ++i) long_text += "x";
    const auto cut = guard([&]() -> std::expected<int, GuardError> { throw std::runtime_error(long_text); });
    const std::string prefix = "PDF export failed internally: ";
    const std::string kept = cut.error().text.substr(prefix.size());
    EXPECT_EQ(base::utf8::count_chars(kept), 1024u);
    // The cut counts characters, not bytes: 1000 of "é" and 24 of "x" are 1024 characters in 2024
    // bytes. Cutting at 1024 bytes would have kept only 512 of "é".
    EXPECT_EQ(kept, long_text.substr(0, 2000 + 24));
}

// Reads a file of three pages as text to pin down its outer form: a plain cross-reference table
// with a trailer, no object streams, and document data both in the Info dictionary and as XMP.
// pdfinfo then has to read the same data back.
TEST(WriteDocument, SyntaxInvariantsAndMetadata) {
    DocumentInfo info;
    info.creator = "Ambrel Zavedu";
    info.producer = "Ambrel Zavedu";
    // Holds a letter outside ASCII as well as parentheses, which have a meaning of their own in a
    // PDF literal string.
    info.title = "Über (alles)";
    info.authors = {"Ann", "Bo"};
    info.created = PdfDateTime{2024, 2, 29, 13, 5, 9, 0, 0};
    Writer writer = plain_writer(info);
    for (int i = 0; i < 3; ++i) {
        Page page = writer.document().start_page({200, 100, Rect{5, 5, 195, 95}, std::nullopt});
        draw_square(page.surface(), Color{DeviceColor{Rgb{255, 0, 0}}});
        page.finish();
    }
    const auto bytes = std::move(writer).finish();
    ASSERT_TRUE(bytes);
    const std::string text = text_of(*bytes);
    EXPECT_TRUE(text.starts_with("%PDF-1.7\n"));
    const auto kids = text.find("/Kids[");
    ASSERT_NE(kids, std::string::npos);
    // `kids + 6` is the character right after "/Kids[". The cast is needed because `std::isdigit`
    // is undefined for a negative `char`.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[kids + 6]))) << "no space before the first page";
    // The newline before the number keeps "1 0 obj" from being found inside "11 0 obj".
    for (int n = 1; n < 8; ++n) EXPECT_NE(text.find(fmt::format("\n{} 0 obj", n)), std::string::npos);
    EXPECT_NE(text.find("\nxref\n0 "), std::string::npos);
    EXPECT_NE(text.find("trailer\n<</Size"), std::string::npos);
    EXPECT_NE(text.find("/Info "), std::string::npos);
    EXPECT_NE(text.find("/ID[<"), std::string::npos);
    EXPECT_EQ(text.find("ObjStm"), std::string::npos);
    EXPECT_EQ(text.find("/XRef"), std::string::npos);
    EXPECT_EQ(text.find("/PageMode"), std::string::npos);
    EXPECT_EQ(text.find("/OpenAction"), std::string::npos);
    EXPECT_NE(text.find("/Metadata "), std::string::npos);
    EXPECT_NE(text.find("<x:xmpmeta"), std::string::npos) << "XMP is not filtered";
    // All checks above work without a tool and have run by now; a failure among them still fails
    // the test in spite of the skip.
    if (!base::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf missing";
    EXPECT_TRUE(qpdf_accepts(*bytes));
    const std::string info_text = pdfinfo(*bytes);
    // pdfinfo pads its labels to a fixed column, so the run of spaces is part of what is searched
    // for.
    EXPECT_NE(info_text.find("Title:           Über (alles)"), std::string::npos) << info_text;
    // The two authors come back as one string joined by a comma and a space.
    EXPECT_NE(info_text.find("Author:          Ann, Bo"), std::string::npos) << info_text;
    EXPECT_NE(info_text.find("Pages:           3"), std::string::npos) << info_text;
}

// The same content with the same creation date is the same file, whenever it
// is written: the two files of each profile are written on either side of a
// change of the clock's second (PDF/A-2b embeds the sRGB output intent).
TEST(WriteDocument, SameContentSameBytes) {
    // The creation date is fixed, so the content and the profile are the only inputs that can tell
    // two results apart.
    auto make = [](std::optional<ConformanceProfile> profile) {
        DocumentInfo info;
        info.created = PdfDateTime{2020, 1, 1, 0, 0, 0, 0, 0};
        Writer writer = plain_writer(info, profile);
        Page page = writer.document().start_page({100, 100, std::nullopt, std::nullopt});
        draw_square(page.surface(), Color{DeviceColor{Luma{128}}});
        page.finish();
        return *std::move(writer).finish();
    };
    const std::vector<std::uint8_t> plain = make(std::nullopt), a2b = make(ConformanceProfile::A2b);
    const std::time_t second = std::time(nullptr);
    while (std::time(nullptr) == second) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(plain, make(std::nullopt));
    EXPECT_EQ(a2b, make(ConformanceProfile::A2b));
}

// Long streams are deflated beside the drawing of the next pages; the file
// must still hold every object where its cross-reference entry says and
// every page's content in page order.
TEST(WriteDocument, LongStreamsKeepObjectOffsetsAndPageOrder) {
    Writer writer = plain_writer();
    const int pages = 24;
    // Every third page gets a single square and the others 100 plus their index (100, 101, 1, 103,
    // 104, 1, …), so short streams follow long ones and two swapped long pages would show in their
    // counts.
    auto squares_on = [](int page) { return page % 3 == 2 ? 1 : 100 + page; };
    for (int i = 0; i < pages; ++i) {
        Page page = writer.document().start_page({200, 200, std::nullopt, std::nullopt});
        Surface& s = page.surface();
        if (i % 4 == 0) {
            // A long form stream, written while its page is still being drawn.
            s.push_opacity(0.5f);
            // These 120 fills go into the group's own form, not into the page's content, so they
            // are absent from the count at the end of the test.
            for (int k = 0; k < 120; ++k) draw_square(s, Color{DeviceColor{Luma{static_cast<std::uint8_t>(k)}}});
            s.pop();
        }
        for (int k = 0; k < squares_on(i); ++k) draw_square(s, Color{DeviceColor{Rgb{255, 0, 0}}});
        page.finish();
    }
    const auto bytes = std::move(writer).finish();
    ASSERT_TRUE(bytes);
    const std::string text = text_of(*bytes);
    // Searched from the end, where the table stands.
    const std::size_t xref = text.rfind("\nxref\n0 ");
    ASSERT_NE(xref, std::string::npos);
    // The searched text is 8 characters long, so this is the number after "0 ": the count of
    // entries, with object 0 included.
    const std::size_t count = std::stoul(text.substr(xref + 8));
    // `xref + 6` lies on the line "0 N", so the next newline ends that line and the entries start
    // right behind it.
    const std::size_t entries = text.find('\n', xref + 6) + 1;
    std::vector<std::size_t> offsets(count);
    // Entry 0 heads the list of free objects and has no offset to check.
    for (std::size_t n = 1; n < count; ++n) {
        // Each entry is exactly 20 bytes long and starts with a ten-digit offset, so entry `n` is
        // found by multiplying.
        offsets[n] = std::stoul(text.substr(entries + 20 * n, 10));
        EXPECT_EQ(text.substr(offsets[n], fmt::format("{} 0 obj\n", n).size()), fmt::format("{} 0 obj\n", n))
            << "object " << n;
    }
    // Written in turn: each page's content just before the page, the pages in order.
    std::size_t previous_page = 0;
    // The slash after "Page" keeps the "/Type/Pages" node of the page tree out.
    for (std::size_t at = text.find("<</Type/Page/"); at != std::string::npos; at = text.find("<</Type/Page/", at + 1)) {
        // "/Contents " is 10 characters long; the object number follows it.
        const std::size_t contents = std::stoul(text.substr(text.find("/Contents ", at) + 10));
        ASSERT_LT(contents, count);
        EXPECT_GT(offsets[contents], previous_page);
        // The dictionary follows the newline that ends its "N 0 obj" line. Searching back from `at
        // - 2` steps over that newline to the one before the header, so `header` is where the page
        // object begins.
        const std::size_t header = text.rfind('\n', at - 2) + 1;
        // "\nendobj\n" is 8 characters long, so the left side is the first byte after the content
        // object, which must be where the page object starts.
        EXPECT_EQ(text.find("\nendobj\n", offsets[contents]) + 8, header) << "the page after its content " << contents;
        previous_page = at;
    }
    if (!base::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf missing";
    ASSERT_TRUE(qpdf_accepts(*bytes));
    // qpdf's inflated form of the file names each page's content stream.
    base::testing::ScratchFile file(".pdf");
    file.write(*bytes);
    // qpdf's QDF form has its streams uncompressed and marks them with comments, which makes the
    // operators searchable.
    const auto qdf = base::testing::run_tool("qpdf --qdf --object-streams=disable " + file.quoted() + " -");
    ASSERT_TRUE(qdf);
    for (int i = 0; i < pages; ++i) {
        // In fmt the percent sign is an ordinary character, so both stay, as qpdf writes them.
        const std::string mark = fmt::format("%% Contents for page {}\n", i + 1);
        const std::size_t start = qdf->find(mark);
        ASSERT_NE(start, std::string::npos) << mark;
        const std::size_t end = qdf->find("endstream", start);
        const std::string content = qdf->substr(start, end - start);
        int squares = 0;  // one fill each
        // The search goes on one character later, so the newline that ends one `f` can also begin
        // the next match.
        for (std::size_t at = content.find("\nf\n"); at != std::string::npos; at = content.find("\nf\n", at + 1)) {
            ++squares;
        }
        EXPECT_EQ(squares, squares_on(i)) << "page " << i + 1;
    }
}

// An empty title has to count as none, and so do the author and keyword lists nobody filled in; an
// entry with an empty value would be found by these searches.
TEST(WriteDocument, EmptyTitleAndListsLeaveNoEntries) {
    DocumentInfo info;
    info.title = "";
    Writer writer = plain_writer(info);
    // A page finished without drawing anything is enough for a complete file.
    writer.document().start_page({100, 100, std::nullopt, std::nullopt}).finish();
    const std::string text = text_of(*std::move(writer).finish());
    EXPECT_EQ(text.find("/Title"), std::string::npos);
    EXPECT_EQ(text.find("/Author"), std::string::npos);
    EXPECT_EQ(text.find("/Keywords"), std::string::npos);
}

// The same square is tried in two colour spaces under one profile: device CMYK is refused, device
// RGB passes, in line with the sRGB output intent that this profile embeds.
TEST(WriteDocument, PdfA2bRefusesDeviceCmyk) {
    auto make = [](DeviceColor color) {
        Writer writer = plain_writer({}, ConformanceProfile::A2b);
        Page page = writer.document().start_page({100, 100, std::nullopt, std::nullopt});
        draw_square(page.surface(), Color{color});
        page.finish();
        return std::move(writer).finish();
    };
    const auto cmyk = make(Cmyk{0, 0, 0, 255});
    ASSERT_FALSE(cmyk);
    // The drawing calls go through without a sign; the refusal arrives here, with the kind
    // `Finish`.
    EXPECT_EQ(cmyk.error().kind, WriteError::Kind::Finish);
    const auto rgb = make(Rgb{0, 0, 0});
    ASSERT_TRUE(rgb);
    const std::string text = text_of(*rgb);
    EXPECT_NE(text.find("<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos);
    // The 1 does not name the part: PDF/A-2 uses the same output intent subtype as PDF/A-1.
    EXPECT_NE(text.find("/S/GTS_PDFA1"), std::string::npos);
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(qpdf_accepts(*rgb));
    }
}

// Puts most kinds of group and paint on one page and looks for the object each must leave behind.
// The pushes nest and each has its `pop` in reverse order, the transform's being the last before
// the page is finished.
TEST(WriteSurface, GroupsMasksGradientsAndSeparations) {
    Writer writer = plain_writer();
    Page page = writer.document().start_page({300, 300, std::nullopt, std::nullopt});
    Surface& s = page.surface();
    s.push_transform(Transform::translate(10, 10));
    s.push_blend_mode(BlendMode::Multiply);
    s.push_isolated();
    // The space in the name makes the file's name need an escape, "Spot#20Blue", as looked for
    // below.
    draw_square(s, Color{SeparationColor{std::string("Spot Blue"), Cmyk{255, 128, 0, 0}, 77}});
    s.pop();
    s.pop();
    s.push_opacity(0.5f);
    LinearGradient g;
    g.start = {0, 0};
    g.end = {100, 0};
    // The middle stop is only half opaque, so the gradient's opacity varies along with its colour.
    g.stops = {{Rgb{255, 0, 0}, 0.0f, 1.0f}, {Rgb{0, 0, 255}, 0.5f, 0.5f}, {Rgb{0, 255, 0}, 1.0f, 1.0f}};
    draw_square(s, g);
    s.pop();
    // The callback draws the mask on a surface of its own; what follows on `s` is seen through it
    // until the matching `pop`.
    s.push_luminosity_mask([](Surface& mask) { draw_square(mask, Color{DeviceColor{Luma{200}}}); });
    Stroke stroke{Color{SeparationColor{AllSeparations{}, Cmyk{255, 255, 255, 255}, 255}}};
    stroke.dash = Dash{{6, 3, 2, 6, 3, 2}, 0};
    s.set_stroke(stroke);
    s.draw_path(*PathBuilder::rect({0, 0, 100, 100}));
    s.set_stroke(std::nullopt);
    s.pop();
    // Ordinary tagged content gets an identifier, numbered from 0 on the page. The artifact below
    // gets none, yet still needs its `end_tagged`.
    const auto tagged = s.start_tagged({ContentTag::Kind::Other, std::nullopt});
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->mcid, 0u);
    s.end_tagged();
    EXPECT_FALSE(s.start_tagged({ContentTag::Kind::Artifact, ArtifactType::Page}));
    s.end_tagged();
    s.pop();
    page.finish();
    WriterSettings settings;
    settings.compress_content_streams = false;
    const auto bytes = std::move(writer).finish();
    ASSERT_TRUE(bytes);
    const std::string text = text_of(*bytes);
    // The isolated group is the one with "/I true"; the form without that key, searched for next,
    // is a group that is not isolated.
    EXPECT_NE(text.find("/Group<</Type/Group/S/Transparency/I true/CS/DeviceRGB>>"), std::string::npos);
    EXPECT_NE(text.find("/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>"), std::string::npos);
    EXPECT_NE(text.find("/BM/Multiply"), std::string::npos);
    EXPECT_NE(text.find("[/Separation/Spot#20Blue/DeviceCMYK"), std::string::npos);
    EXPECT_NE(text.find("[/Separation/All/DeviceCMYK"), std::string::npos);
    EXPECT_NE(text.find("/S/Luminosity"), std::string::npos);
    EXPECT_NE(text.find("/ShadingType 2"), std::string::npos);
    if (!base::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf missing";
    EXPECT_TRUE(qpdf_accepts(*bytes));
    if (base::testing::have_tool("gs")) {
        base::testing::ScratchFile file(".pdf");
        file.write(*bytes);
        // Ghostscript runs the page's operators and, told to stop on PDF errors, fails if one is
        // wrong. The nullpage device draws nothing, so only the exit status counts.
        EXPECT_TRUE(base::testing::run_tool("gs -q -dNOPAUSE -dBATCH -dPDFSTOPONERROR -sDEVICE=nullpage " + file.quoted()));
    }
}

// A mark's own blend mode and opacities go into its graphics state, with no
// group; a fill and a stroke that blend differently are two marks, and a
// gradient seen through its opacity mask blends as that masked group.
TEST(WriteSurface, MarksCarryTheirBlendModes) {
    Writer writer = plain_writer();
    Page page = writer.document().start_page({300, 300, std::nullopt, std::nullopt});
    Surface& s = page.surface();
    s.set_fill(Fill{Color{DeviceColor{Rgb{255, 0, 0}}}, 0.5f, FillRule::NonZero, BlendMode::Multiply});
    Stroke line{Color{DeviceColor{Rgb{0, 0, 255}}}};
    line.opacity = 0.25f;
    line.blend = BlendMode::Screen;
    s.set_stroke(line);
    // One path with both a fill and a stroke set. Their blend modes differ, so one graphics state
    // cannot serve both.
    s.draw_path(*PathBuilder::rect({10, 10, 60, 60}));
    s.set_stroke(std::nullopt);
    LinearGradient g;
    g.end = {100, 0};
    // The second stop is half opaque, which is what calls for an opacity mask.
    g.stops = {{Rgb{255, 0, 0}, 0.0f, 1.0f}, {Rgb{0, 0, 255}, 1.0f, 0.5f}};
    s.set_fill(Fill{g, 1.0f, FillRule::NonZero, BlendMode::Luminosity});
    s.draw_path(*PathBuilder::rect({100, 10, 200, 60}));
    s.set_fill(std::nullopt);
    s.push_transparency(BlendMode::Hue, 0.5f, false);
    draw_square(s, Color{DeviceColor{Luma{0}}});
    s.pop();
    page.finish();
    const auto bytes = std::move(writer).finish();
    ASSERT_TRUE(bytes);
    const std::string text = text_of(*bytes);
    // In a graphics state `ca` is the opacity of fills and `CA` that of strokes, so each mark's
    // state holds only the one it uses.
    EXPECT_NE(text.find("<</Type/ExtGState/BM/Multiply/ca 0.5>>"), std::string::npos);
    EXPECT_NE(text.find("<</Type/ExtGState/BM/Screen/CA 0.25>>"), std::string::npos);
    const std::size_t luminosity = text.find("/BM/Luminosity");
    ASSERT_NE(luminosity, std::string::npos);
    EXPECT_EQ(luminosity, text.rfind("/BM/Luminosity")) << "once: on the masked group, not again inside it";
    // The last graphics state before the blend mode is also the last one with a soft mask, so mask
    // and blend mode stand in the same dictionary.
    EXPECT_EQ(text.rfind("<</Type/ExtGState/SMask", luminosity), text.rfind("<</Type/ExtGState", luminosity));
    // A pushed group sets both opacities, unlike the single marks above.
    EXPECT_NE(text.find("<</Type/ExtGState/BM/Hue/CA 0.5/ca 0.5>>"), std::string::npos);
    // The two forms: the gradient's mask and its masked group, and the one group pushed.
    std::size_t forms = 0;
    for (std::size_t at = text.find("/Subtype/Form"); at != std::string::npos; at = text.find("/Subtype/Form", at + 1)) {
        ++forms;
    }
    EXPECT_EQ(forms, 3U);
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(qpdf_accepts(*bytes));
    }
}

TEST(WriteSurface, NonFiniteNumbersAreFaults) {
    Writer writer = plain_writer();
    Page page = writer.document().start_page({100, 100, std::nullopt, std::nullopt});
    // The NaN sits in the translation. Neither the push nor finishing the page reports it to the
    // caller; the writer's `finish` does.
    page.surface().push_transform(Transform::from_row(1, 0, 0, 1, std::nanf(""), 0));
    page.finish();
    const auto bytes = std::move(writer).finish();
    ASSERT_FALSE(bytes);
    EXPECT_NE(bytes.error().text().find("not finite"), std::string::npos);
}

// Numbers of every size and sign, ties of the fourth decimal among them, are
// written as printing them rounded to four decimals in fixed notation and
// dropping the trailing zeros writes them; so are numbers of hundredths.
TEST(WriteSyntax, NumbersAreTheirFixedFormOfFourDecimals) {
    // The reference the writer's faster or slower ways are measured against: round to four
    // decimals, print, then drop what is not needed.
    const auto fixed_form = [](double value) {
        const double rounded = std::round(value * 10000.0) / 10000.0;
        // Whole numbers below 1e15 fit a `long long` exactly and need no decimals; negative zero
        // becomes a plain "0" here too.
        if (rounded == std::trunc(rounded) && std::abs(rounded) < 1e15)
            return std::to_string(static_cast<long long>(rounded));
        // Ample even for the largest double, which has 309 digits before the point.
        char buffer[320];
        char* end = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 4).ptr;
        while (end[-1] == '0') --end;
        // The zeros go first and the point only after them, so "2000000000000000.0000" loses its
        // decimals and point but none of the zeros before the point.
        if (end[-1] == '.') --end;
        const std::string text(buffer, end);
        return text == "-0" ? std::string("0") : text;
    };
    // A fixed seed gives the same numbers in each run, so a failure can be repeated. It must not
    // be 0, which these shifts would never leave.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<double> values;
    // 24 scales of 400 values each: the smallest all round to zero, the largest pass 1e15, where
    // the whole-number branch above ends.
    for (int scale = -7; scale <= 16; ++scale) {
        for (int i = 0; i < 400; ++i) {
            const double unit = static_cast<double>(next() % 1000000) / 1000000.0;
            const double v = unit * std::pow(10.0, scale);
            values.push_back(i % 2 == 0 ? v : -v);
        }
    }
    for (long long units : {1LL, 5LL, 12345LL, 99999LL, 100000LL, 999999999999999LL, 1000000000000001LL}) {
        // Half a unit of the fourth decimal either way makes ties: 12345 and 0.5 give 1.23455,
        // which has to round to 1.2346.
        for (const double nudge : {-0.5, 0.0, 0.5}) {
            values.push_back((static_cast<double>(units) + nudge) / 10000.0);
            values.push_back(-(static_cast<double>(units) + nudge) / 10000.0);
        }
    }
    int differing = 0;
    for (const double v : values) {
        std::string out;
        ASSERT_TRUE(syntax::append_number(out, v));
        // Only the first five differences are printed, but all are counted, since the count goes
        // up before it is compared.
        if (out != fixed_form(v) && ++differing <= 5) ADD_FAILURE() << fmt::format("{:.17g}: {} for {}", v, out, fixed_form(v));
        // The same number of hundredths, written from them.
        const double hundredths = std::round(v * 100.0);
        // Below 1e12 hundredths the reference's scaling by 10000 stays under 1e14, well within the
        // whole numbers a double holds exactly.
        if (std::abs(hundredths) >= 1e12) continue;
        std::string decimal;
        syntax::append_decimal(decimal, static_cast<long long>(hundredths), 2);
        if (decimal != fixed_form(hundredths / 100.0) && ++differing <= 5)
            ADD_FAILURE() << fmt::format("{} hundredths: {} for {}", hundredths, decimal, fixed_form(hundredths / 100.0));
    }
    EXPECT_EQ(differing, 0);
}

TEST(WriteSyntax, NumbersNamesAndTextStrings) {
    std::string out;
    // Among the edge cases, -0.00001 rounds to zero and loses its sign, 0.00005 rounds up to
    // 0.0001, -0.99996 rounds to a bare -1, and 1e22 is written out in full, never with an
    // exponent.
    for (double v : {0.5, 12.0, -3.25, 1.0 / 3.0, -0.00001, -0.0, 0.00005, -0.99996, 1234.56789, -7.10,
                     999999999999999.0, 2e15, 2e15 + 0.5, 1e22}) {
        syntax::append_number(out, v);
        out += ' ';
    }
    EXPECT_EQ(out, "0.5 12 -3.25 0.3333 0 0 0.0001 -1 1234.5679 -7.1 999999999999999 2000000000000000 "
                   "2000000000000000.5 10000000000000000000000 ");
    std::string hex;
    // Four digits are a minimum, not a width: 0xA is padded to 000A, while 0x1ABCD keeps its five.
    for (const std::uint32_t id : {0U, 0xAU, 0x3FCU, 0xFFFFU, 0x1ABCDU}) {
        syntax::append_hex(hex, id, 4);
        hex += ' ';
    }
    EXPECT_EQ(hex, "0000 000A 03FC FFFF 1ABCD ");
    // The first slash is the name's own mark; a slash or "#" inside the text is escaped like the
    // space.
    EXPECT_EQ(syntax::name("A B/#"), "/A#20B#2F#23");
    EXPECT_EQ(syntax::text_string("a(b)"), "(a\\(b\\))");
    EXPECT_EQ(syntax::text_string("é"), "<FEFF00E9>");
    // The character lies beyond 16 bits, so UTF-16 needs a surrogate pair, D83D and DE00.
    EXPECT_EQ(syntax::text_string("😀"), "<FEFFD83DDE00>");
}

// A file's identifier: FNV-1a forwards and, from another offset, backwards
// (the values worked out apart from the writer); bytes above 0x7F count as
// unsigned, and an odd length meets in the middle.
TEST(WriteSyntax, HashOfBytesBothWays) {
    // Holds each byte value three times, zeros included, and one byte more: 769 in all, an odd
    // length.
    std::string mixed;
    for (int round = 0; round < 3; ++round)
        for (int c = 0; c < 256; ++c) mixed += static_cast<char>(c);
    mixed += '\xff';
    const std::pair<std::string, std::string_view> cases[] = {
        {"", "CBF29CE48422232584222325CBF29CE4"},
        {"a", "AF63DC4C8601EC8C789E3E398D3FF5FF"},
        {"%PDF-1.7\n", "3F8AF353E8D0FE5F322FC7960189B12C"},
        {mixed, "7E54BA943288C66E7400F6F99DB979E1"},
    };
    // Reports the length instead of the data, which is partly unprintable.
    for (const auto& [data, hash] : cases) EXPECT_EQ(syntax::hash_hex(data), hash) << data.size() << " bytes";
}

}  // namespace
