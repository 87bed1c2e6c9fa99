// The package: slide size, relationship numbering, embedded font parts,
// core properties, media compression, slide names, and the XML escaper.
#include "pptx/tests/helpers.hpp"

namespace {

using namespace velmora_pptx;
using namespace velmora_pptx::testing;

// Writes a package of blank slides, all of the size given for the presentation as a whole. A
// failed write is reported here and gives an empty vector, so the caller's later checks fail
// instead of reading a missing value.
std::vector<std::uint8_t> written(std::size_t slide_count, std::vector<fonts::EmbeddedFont> fonts = {},
                                  std::vector<package::Media> media = {}, std::string_view title = "",
                                  double width = 612, double height = 792) {
    std::vector<package::Slide> slides(slide_count);
    for (auto& s : slides) {
        s.width = width;
        s.height = height;
    }
    auto bytes = package::write(std::nullopt, slides, media, fonts, title, "", width, height);
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

TEST(PptxPackage, SlideSizeIsHeldToOneTo56Inches) {
    struct Case {
        double points;
        std::int64_t emu;
    };
    // A point is 12700 EMU and an inch 914400. 5000 points would be 63500000 EMU and are held to
    // 56 inches, 51206400; zero is raised to one inch, and so is NaN, which an ordinary comparison
    // would let through.
    const Case cases[] = {{612, 612 * 12700}, {792, 792 * 12700}, {0, 914400}, {5000, 51206400},
                          {std::numeric_limits<double>::quiet_NaN(), 914400}};
    for (const Case& c : cases) EXPECT_EQ(package::slide_extent(c.points), c.emu) << c.points;
    const std::string pres = part(written(1), "ppt/presentation.xml");
    EXPECT_NE(pres.find("<p:sldSz cx=\"7772400\" cy=\"10058400\"/>"), std::string::npos) << pres;
}

TEST(PptxPackage, RelationshipsAndFontsAreNumberedInOrder) {
    const auto plain = written(2);
    const std::string rels = part(plain, "ppt/_rels/presentation.xml.rels");
    // The order fixes the ids: the master is rId1, the slides follow from rId2, and the four fixed
    // parts come after the last slide. With two slides these end at rId7, so the first font gets
    // rId8.
    const std::string kinds[] = {"slideMaster", "slide", "slide", "presProps", "viewProps", "theme", "tableStyles"};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const std::string expected = "Id=\"rId" + std::to_string(i + 1) +
                                     "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
                                     kinds[i] + "\"";
        EXPECT_NE(rels.find(expected), std::string::npos) << expected;
    }
    const std::string pres = part(plain, "ppt/presentation.xml");
    // Without fonts neither the attribute nor the list may appear, not even as an empty element.
    EXPECT_EQ(pres.find("embedTrueTypeFonts"), std::string::npos);
    EXPECT_EQ(pres.find("embeddedFontLst"), std::string::npos);
    // Slide ids start at 256, the lowest the format allows, and are separate from the relationship
    // ids beside them.
    EXPECT_NE(pres.find("<p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" r:id=\"rId3\"/>"), std::string::npos);

    fonts::EmbeddedFont font{"Body & Co", {}};
    font.styles[0] = std::vector<std::uint8_t>{1, 2, 3};
    // Slots 0 and 3 are filled and the two between left empty, to show that parts and
    // relationships are numbered by the styles present: rId8 and rId9, `font1` and `font2`, with
    // no gaps. The bytes are no real font, as the package copies them unread.
    font.styles[3] = std::vector<std::uint8_t>{4, 5};
    const auto with_font = written(2, {font});
    const std::string font_rels = part(with_font, "ppt/_rels/presentation.xml.rels");
    EXPECT_NE(font_rels.find("Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                             "font\" Target=\"fonts/font1.fntdata\""),
              std::string::npos)
        << font_rels;
    EXPECT_NE(font_rels.find("Id=\"rId9\""), std::string::npos);
    const std::string font_pres = part(with_font, "ppt/presentation.xml");
    EXPECT_NE(font_pres.find(" embedTrueTypeFonts=\"1\""), std::string::npos);
    EXPECT_NE(font_pres.find("<p:embeddedFontLst><p:embeddedFont><p:font typeface=\"Body &amp; Co\"/>"
                             "<p:regular r:id=\"rId8\"/><p:boldItalic r:id=\"rId9\"/></p:embeddedFont>"
                             "</p:embeddedFontLst>"),
              std::string::npos)
        << font_pres;
    EXPECT_EQ(part(with_font, "ppt/fonts/font2.fntdata"), std::string("\x04\x05"));
    EXPECT_EQ(judged("check", with_font), "");
}

TEST(PptxPackage, EntriesTitleMediaAndSlideNames) {
    std::vector<package::Slide> slides(2);
    slides[0].name = "";
    slides[1].name = "A-\"2\"";
    slides[0].xml = "<p:sp/>";
    // A hundred equal bytes would shrink well in either entry, so storing the PNG and deflating
    // the SVG must follow from the kind of media, not from the gain.
    const std::vector<package::Media> media = {{"image2.png", std::vector<std::uint8_t>(100, 7)},
                                               {"image3.svg", std::vector<std::uint8_t>(100, 'a')}};
    // A creation time of 0 is the Unix epoch, which gives the 1970 date below. The author holds
    // angle brackets to test escaping in the core properties.
    auto bytes = package::write(0, slides, media, {}, "", "Ann <A>", 612, 792);
    ASSERT_TRUE(bytes);
    auto archive = base::zip::Archive::open(*bytes);
    ASSERT_TRUE(archive);
    std::vector<std::string> names;
    for (const auto& e : archive->entries()) {
        names.push_back(e.name);
        if (e.name == "ppt/media/image2.png") {
            EXPECT_EQ(e.method, 0) << "raster media are stored";
        }
        if (e.name == "ppt/media/image3.svg") {
            EXPECT_EQ(e.method, 8) << "SVG is deflated";
        }
    }
    const std::vector<std::string> expected = {
        "[Content_Types].xml", "_rels/.rels", "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
        "ppt/presProps.xml", "ppt/viewProps.xml", "ppt/tableStyles.xml", "ppt/slideMasters/slideMaster1.xml",
        "ppt/slideMasters/_rels/slideMaster1.xml.rels", "ppt/slideLayouts/slideLayout1.xml",
        "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/theme/theme1.xml", "ppt/slides/slide1.xml",
        "ppt/slides/_rels/slide1.xml.rels", "ppt/slides/slide2.xml", "ppt/slides/_rels/slide2.xml.rels",
        "docProps/core.xml", "docProps/app.xml", "ppt/media/image2.png", "ppt/media/image3.svg"};
    // Compares the full list, so an extra, missing or moved part fails. Each slide is followed by
    // its relationships, and media come last.
    EXPECT_EQ(names, expected);
    const std::string core = part(*bytes, "docProps/core.xml");
    EXPECT_EQ(core.find("dc:title"), std::string::npos) << "an empty title writes none";
    EXPECT_NE(core.find("<dc:creator>Ann &lt;A&gt;</dc:creator>"), std::string::npos);
    EXPECT_NE(core.find(">1970-01-01T00:00:00Z</dcterms:created>"), std::string::npos) << core;
    // A slide with an empty name gets no `name` attribute; the second slide's quotes must be
    // escaped, since they would end the attribute early.
    EXPECT_NE(part(*bytes, "ppt/slides/slide1.xml").find("<p:cSld><p:spTree>"), std::string::npos);
    EXPECT_NE(part(*bytes, "ppt/slides/slide2.xml").find("<p:cSld name=\"A-&quot;2&quot;\">"), std::string::npos);
    EXPECT_EQ(judged("check", *bytes), "");
}

TEST(PptxPackage, CreationTimes) {
    EXPECT_EQ(package::w3c_time(1'700'000'000), "2023-11-14T22:13:20Z");
    // Times before 1970 need division that rounds down: -1 is second 86399 of the day before the
    // epoch, not second -1 of day zero.
    EXPECT_EQ(package::w3c_time(-1), "1969-12-31T23:59:59Z");
    // A leap day in a century year, which exists because 2000 is divisible by 400.
    EXPECT_EQ(package::w3c_time(951'782'400), "2000-02-29T00:00:00Z");
    // 400000000000 seconds reach past the year 14600, which would take five digits.
    EXPECT_TRUE(package::w3c_time(std::int64_t{400000000000}).starts_with("9999-")) << "the year is held to 9999";
}

TEST(PptxXml, EscapesKeepsAndDrops) {
    EXPECT_EQ(xml::esc("\"&'<>"), "&quot;&amp;&apos;&lt;&gt;");
    EXPECT_EQ(xml::esc("Plain words and spaces"), "Plain words and spaces");
    // Tab, newline and carriage return are the only control characters below the space that XML
    // 1.0 allows, so they pass unchanged.
    EXPECT_EQ(xml::esc("a\tb\nc\rd"), "a\tb\nc\rd");
    // U+0001, U+FFFF and U+FFFE cannot stand in XML 1.0 even when escaped, so they are dropped
    // without a replacement.
    EXPECT_EQ(xml::esc("x\x01y\xEF\xBF\xBFz\xEF\xBF\xBE"), "xyz");
    EXPECT_EQ(xml::esc("caf\xC3\xA9"), "caf\xC3\xA9");
    // The byte becomes U+FFFD. The literal is split because `b` is a hex digit and would otherwise
    // be read as part of the escape.
    EXPECT_EQ(xml::esc("a\xFF" "b"), "a\xEF\xBF\xBD" "b") << "a malformed byte would make the part unreadable";
}

TEST(PptxXml, LengthsInEmu) {
    struct Case {
        double points;
        std::int64_t emu;
    };
    // Rounds to the nearest EMU, alike on both sides of zero: 0.00003937 points are just under
    // half an EMU and give 0, 0.0000394 just over and give 1. Huge finite lengths are held to the
    // limit, but infinity gives 0.
    const Case cases[] = {{1, 12700},
                          {-1, -12700},
                          {0.00003937, 0},
                          {0.0000394, 1},
                          {-0.0000394, -1},
                          {1e300, 27'273'042'316'900},
                          {-1e300, -27'273'042'316'900},
                          {std::numeric_limits<double>::infinity(), 0}};
    for (const Case& c : cases) EXPECT_EQ(emu(c.points), c.emu) << c.points;
}

}  // namespace
