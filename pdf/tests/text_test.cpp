#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "base/utf8.hpp"

#include "engine/sample/sample.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"
#include "pdf/text.hpp"
#include "pdf/tests/helpers.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using base::testing::run_tool;
using base::testing::ScratchFile;

std::string tool_on(const std::vector<std::uint8_t>& bytes, const std::string& command) {
    ScratchFile file(".pdf");
    file.write(bytes);
    return run_tool(command + " " + file.quoted()).value_or("");
}

// A page of a PDF drawn by pdftoppm at 72 dpi (a pixel a point): its RGB pixels.
struct DrawnPage {
    int width = 0;
    int height = 0;
    std::string ppm;
    std::size_t data = 0;  // where the pixels start in `ppm`

    [[nodiscard]] std::array<int, 3> at(int x, int y) const {
        const std::size_t i = data + 3 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
        return {static_cast<unsigned char>(ppm[i]), static_cast<unsigned char>(ppm[i + 1]),
                static_cast<unsigned char>(ppm[i + 2])};
    }
    // Anything but white: the threshold antialiased edges pass.
    [[nodiscard]] bool inked(int x, int y) const {
        const auto [r, g, b] = at(x, y);
        return r < 230 || g < 230 || b < 230;
    }
};

// The file's first page at 72 dpi; none when pdftoppm gives no picture.
std::optional<DrawnPage> drawn_page(const std::vector<std::uint8_t>& bytes) {
    DrawnPage page;
    page.ppm = tool_on(bytes, "sh -c 'pdftoppm -r 72 \"$0\"'");
    int max = 0, consumed = 0;
    if (std::sscanf(page.ppm.c_str(), "P6 %d %d %d%n", &page.width, &page.height, &max, &consumed) != 3) return std::nullopt;
    page.data = static_cast<std::size_t>(consumed) + 1;
    if (page.ppm.size() < page.data + 3 * std::size_t(page.width) * std::size_t(page.height)) return std::nullopt;
    return page;
}

// Every font row of pdffonts reads "yes yes yes" (embedded, subset, unicode).
void expect_fonts_embedded(const std::string& fonts) {
    std::size_t rows = 0;
    std::istringstream in(fonts);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("name") || line.starts_with("----") || line.empty()) continue;
        ++rows;
        EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
    }
    EXPECT_GT(rows, 0u) << fonts;
}

velmora_doc::Document one_frame(std::string_view text, std::vector<std::string> styles = {}) {
    velmora_doc::Document doc = facing_pages(1);
    const auto layer = doc.layers->front().id;
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 400, 500}, layer, text,
                                   velmora_doc::story::ParaFormat{});
    EXPECT_TRUE(made.has_value());
    if (made && !styles.empty()) {
        velmora_doc::story::Story* story = doc.story_mut(made->second);
        for (std::size_t i = 0; i < styles.size() && i < story->paras.size(); ++i) {
            story->paras.update(i, [&](base::Shared<velmora_doc::story::ParaFormat>& f) { f.make_mut().style = styles[i]; });
        }
    }
    return doc;
}

TEST(PdfText, StoriesReachTheFileAsEmbeddedSubsetText) {
    const velmora_doc::Document doc = one_frame("Official fluffy waffles\nSecond paragraph");
    const ExportReport report = exported(doc);
    expect_valid(report.bytes);
    expect_fonts_embedded(tool_on(report.bytes, "pdffonts"));
    ScratchFile file(".pdf");
    file.write(report.bytes);
    const std::string got = run_tool("pdftotext " + file.quoted() + " -").value_or("");
    EXPECT_NE(got.find("Official fluffy waffles"), std::string::npos) << got;
    EXPECT_NE(got.find("Second paragraph"), std::string::npos) << got;
    for (std::size_t at = 0; at < got.size();) {
        const char32_t c = base::utf8::decode(got, at);
        EXPECT_FALSE(c >= 0xE000 && c <= 0xE1FF) << "private-use character in the text";
    }
}

TEST(PdfText, TheSampleExportsWithEveryFontEmbedded) {
    const velmora_doc::Document doc = velmora_engine::sample::magazine();
    const ExportReport report = exported(doc);
    expect_valid(report.bytes);
    expect_fonts_embedded(tool_on(report.bytes, "pdffonts"));
    // Tagged, the headline is found through the structure tree.
    PdfOptions options = plain_options();
    options.tagged = true;
    const ExportReport tagged = exported(doc, options);
    expect_valid(tagged.bytes);
    const std::string tree = tool_on(tagged.bytes, "pdfinfo -struct-text");
    EXPECT_NE(tree.find("Notes on the Grid"), std::string::npos) << tree.substr(0, 2000);
    // Table cells are table data cells of a table element.
    const std::size_t cell = tree.find("C62 M95 Y30 K25");
    ASSERT_NE(cell, std::string::npos) << tree.substr(0, 2000);
    const std::size_t table = tree.rfind("Table", cell);
    ASSERT_NE(table, std::string::npos);
    EXPECT_NE(tree.find("TD", table), std::string::npos);
    // Its header row's cells are header cells that head their columns, as Poppler reads the attributes.
    const std::string elements = tool_on(tagged.bytes, "pdfinfo -struct");
    const std::size_t start = elements.find("Table (block)");
    ASSERT_NE(start, std::string::npos) << elements.substr(0, 2000);
    const std::size_t header = elements.find("TR", start);
    const std::size_t body = elements.find("TR", header + 2);
    ASSERT_NE(body, std::string::npos);
    const std::string first_row = elements.substr(header, body - header);
    EXPECT_NE(first_row.find("TH:\n         /Scope /Column"), std::string::npos) << first_row;
    EXPECT_EQ(first_row.find("TD"), std::string::npos) << first_row;
    EXPECT_NE(elements.substr(body, 40).find("TD"), std::string::npos);
}

}  // namespace

namespace {

using velmora_compose::PlacedGlyph;

// A frame of one line whose glyphs are given; styles: 0 filled red, then the extras.
struct RunFixture {
    velmora_doc::Document doc = facing_pages(1);
    velmora_compose::ComposedStory story;
    velmora_compose::cache::Cache cache;

    RunFixture() {
        velmora_compose::RunStyle red;
        red.fill = "Red";
        red.stroke = "[None]";
        story.styles.push_back(red);
        story.frames.emplace_back();
        story.frames.front().lines.emplace_back();
        story.frames.front().lines.front().baseline = 100;
    }

    static PlacedGlyph glyph(const velmora_fonts::fontdb::FacePtr& face, std::uint32_t id, double x, double y = 0.0,
                             std::uint32_t style = 0) {
        PlacedGlyph g;
        g.face = velmora_fonts::fontdb::FaceRef::of(face);
        g.glyph = id;
        g.x = x;
        g.y = y;
        g.advance = 10;
        g.x_scale = g.y_scale = 12.0 / face->units_per_em;
        g.style = style;
        return g;
    }

    // The page content and warnings of the frame drawn alone.
    std::pair<std::string, std::vector<std::string>> draw(const std::vector<PlacedGlyph>& glyphs,
                                                          std::vector<std::uint8_t>* file = nullptr,
                                                          std::string_view text = "ABCD") {
        story.frames.front().lines.front().glyphs = velmora_compose::GlyphList(glyphs);
        PdfOptions options = plain_options();
        tovel_pdf::write::WriterSettings settings;
        settings.compress_content_streams = false;
        tovel_pdf::write::Writer writer = tovel_pdf::write::Writer::new_with_language(settings, {}, std::nullopt);
        export_::Exporter exporter(doc, cache, options, false, true, tovel_pdf::PdfVersion::V17);
        exporter.writer_document = &writer.document();
        {
            tovel_pdf::Page page = writer.document().start_page({});
            exporter.frame_text(page.surface(), story, story.frames.front(), text);
            page.finish();
        }
        auto bytes = std::move(writer).finish();
        EXPECT_TRUE(bytes.has_value());
        if (!bytes) return {};
        if (file != nullptr) *file = *bytes;
        std::vector<std::string> warnings = exporter.warnings;
        if (auto missing = exporter.missing_glyph_warning()) warnings.push_back(std::move(*missing));
        return {text_of(*bytes), warnings};
    }
};

std::size_t ops_in(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PdfRuns, RunsSplitAtMissingGlyphsAndBaselineShifts) {
    const velmora_fonts::fontdb::FacePtr& face = velmora_fonts::fontdb::last_resort_face();
    const std::uint32_t a = face->glyph_for(U'A');
    struct Case {
        double shift;
        bool missing;
        std::size_t text_runs;
    };
    // A B [C or the missing glyph] D, D shifted off the baseline by `shift`.
    const Case cases[] = {
        {0.0, false, 1}, {1e-6, false, 2}, {1e-7, false, 1}, {0.0, true, 2},
    };
    for (const Case& c : cases) {
        RunFixture fixture;
        const auto [content, warnings] = fixture.draw({RunFixture::glyph(face, a, 0), RunFixture::glyph(face, a + 1, 10),
                                                       RunFixture::glyph(face, c.missing ? 0 : a + 2, 20),
                                                       RunFixture::glyph(face, a + 3, 30, c.shift)});
        EXPECT_EQ(ops_in(content, "BT\n"), c.text_runs) << c.shift << " " << c.missing;
        // The missing glyph is painted as an outline: a filled path outside text.
        EXPECT_EQ(ops_in(content, "\nf\n") > 0, c.missing) << c.shift << " " << c.missing;
        EXPECT_TRUE(warnings.empty());
    }
}

TEST(PdfRuns, AMissingGlyphKeepsItsTextAndIsNamedWithItsPage) {
    const velmora_fonts::fontdb::FacePtr& face = velmora_fonts::fontdb::last_resort_face();
    const std::uint32_t a = face->glyph_for(U'A');
    RunFixture fixture;
    PlacedGlyph missing = RunFixture::glyph(face, 0, 20);
    missing.cluster = 2;
    missing.cluster_len = 1;
    PlacedGlyph d = RunFixture::glyph(face, a + 3, 30);
    d.cluster = 3;
    d.cluster_len = 1;
    std::vector<std::uint8_t> file;
    const auto [content, warnings] = fixture.draw({missing, d}, &file);
    // The missing glyph is written as text, mapped to "C".
    EXPECT_NE(content.find("[<0000>"), std::string::npos) << content;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("U+0043"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(" on page "), std::string::npos) << warnings[0];
    ScratchFile pdf(".pdf");
    pdf.write(file);
    if (const auto text = run_tool("pdftotext -enc UTF-8 " + pdf.quoted() + " - 2>/dev/null")) {
        EXPECT_NE(text->find("CD"), std::string::npos) << *text;
    }
}

TEST(PdfRuns, StrokeBehindAFillessRunShowsTheOuterHalf) {
    const velmora_fonts::fontdb::FacePtr& face = velmora_fonts::fontdb::last_resort_face();
    RunFixture fixture;
    velmora_compose::RunStyle outlined;
    outlined.fill = "[None]";
    outlined.stroke = "Red";
    outlined.stroke_weight = 1.5;
    outlined.stroke_behind_fill = true;
    fixture.story.styles.push_back(outlined);
    const auto [content, warnings] = fixture.draw({RunFixture::glyph(face, face->glyph_for(U'O'), 0, 0, 1)});
    // An even-odd clip around the glyphs, then the doubled stroke alone.
    EXPECT_NE(content.find("W* n"), std::string::npos);
    EXPECT_NE(content.find("3 w"), std::string::npos);
    EXPECT_NE(content.find("1 Tr"), std::string::npos);
}

TEST(PdfRuns, UnderlinesJoinAcrossRunsWhileTheGlyphsTouch) {
    const velmora_fonts::fontdb::FacePtr& face = velmora_fonts::fontdb::last_resort_face();
    velmora_compose::ComposedStory story;
    for (const char* fill : {"Red", "Blue"}) {
        velmora_compose::RunStyle s;
        s.fill = fill;
        s.underline = true;
        s.underline_color = "Red";
        s.underline_offset = 2;
        s.underline_weight = 1;
        story.styles.push_back(s);
    }
    velmora_compose::FrameText frame;
    frame.lines.emplace_back();
    frame.lines.back().baseline = 50;
    // Two runs of different styles touching, then a glyph 0.6 pt apart.
    frame.lines.back().glyphs = velmora_compose::GlyphList(
        {RunFixture::glyph(face, 5, 0, 0, 0), RunFixture::glyph(face, 6, 10, 0, 1), RunFixture::glyph(face, 7, 20.6, 0, 1)});
    frame.lines.emplace_back();
    frame.lines.back().baseline = 70;
    frame.lines.back().glyphs = velmora_compose::GlyphList({RunFixture::glyph(face, 5, 0, 0, 0)});
    const auto rules = text::text_rules(story, frame, true);
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_DOUBLE_EQ(rules[0].second.x0, 0.0);
    EXPECT_DOUBLE_EQ(rules[0].second.x1, 20.0);
    EXPECT_DOUBLE_EQ(rules[0].second.y0, 51.5);
    EXPECT_DOUBLE_EQ(rules[1].second.x0, 20.6);
    EXPECT_DOUBLE_EQ(rules[2].second.y0, 71.5);
    EXPECT_TRUE(text::text_rules(story, frame, false).empty());
}

TEST(PdfRuns, ACffTwoFaceIsDrawnAsOutlinesWithAWarning) {
    ScratchFile out(".otf");
    const std::string script =
        "from fontTools.fontBuilder import FontBuilder\n"
        "from fontTools.pens.t2CharStringPen import T2CharStringPen\n"
        "fb=FontBuilder(1000,isTTF=False);fb.setupGlyphOrder(['.notdef','A']);fb.setupCharacterMap({65:'A'})\n"
        "p=T2CharStringPen(500,None);p.moveTo((0,0));p.lineTo((500,0));p.lineTo((250,700));p.closePath()\n"
        "cs={'.notdef':p.getCharString(),'A':p.getCharString()}\n"
        "fb.setupCFF2(cs);fb.setupHorizontalMetrics({'.notdef':(500,0),'A':(500,0)})\n"
        "fb.setupHorizontalHeader(ascent=800,descent=-200);fb.setupNameTable({'familyName':'Tvar','styleName':'Bold'})\n"
        "fb.setupOS2();fb.setupPost();fb.save('" +
        out.path().string() + "')\n";
    if (!run_tool("/usr/bin/python3 -c \"" + script + "\" && echo ok").value_or("").starts_with("ok")) {
        GTEST_SKIP() << "fontTools missing";
    }
    std::ifstream in(out.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const velmora_fonts::fontdb::FacePtr face = velmora_fonts::fontdb::make_face(
        velmora_fonts::sfnt::FontData::owned(std::move(bytes)), velmora_fonts::fontdb::FontSource::compiled_in(), 0,
        "Tvar", "Bold", {});
    ASSERT_TRUE(face);
    RunFixture fixture;
    std::vector<std::uint8_t> file;
    const auto [content, warnings] = fixture.draw({RunFixture::glyph(face, 1, 0)}, &file);
    EXPECT_EQ(warnings, std::vector<std::string>{"font `Tvar Bold` could not be embedded; its text was drawn as outlines"});
    EXPECT_EQ(content.find("BT\n"), std::string::npos);
    EXPECT_NE(content.find("\nf\n"), std::string::npos);
    ScratchFile pdf(".pdf");
    pdf.write(file);
    const std::string fonts = run_tool("pdffonts " + pdf.quoted()).value_or("");
    EXPECT_EQ(fonts.find("Tvar"), std::string::npos) << fonts;
}

// 🎉 at 40 points from (20, 100) in the emoji face, whose glyphs are colour pictures only: an image at the
// glyph's place in its own colours, its character kept for text extraction, and no warning.
TEST(PdfRuns, ColourBitmapGlyphsAreImagesWithTheirText) {
    const velmora_fonts::fontdb::FacePtr face =
        velmora_fonts::fontdb::FontDb::global().scoped(0).fallback_for(U'\U0001F389', 0, std::nullopt);
    if (!face || face->family != "Noto Color Emoji") GTEST_SKIP() << "Noto Color Emoji is not installed";
    if (!base::testing::have_tool("pdftoppm") || !base::testing::have_tool("pdftotext")) GTEST_SKIP();
    RunFixture fixture;
    PlacedGlyph g = RunFixture::glyph(face, face->glyph_for(U'\U0001F389'), 20);
    g.x_scale = g.y_scale = 40.0 / face->units_per_em;
    g.advance = face->advance(g.glyph) * g.x_scale;
    g.cluster = 0;
    g.cluster_len = 4;
    std::vector<std::uint8_t> file;
    const auto [content, warnings] = fixture.draw({g}, &file, "\xF0\x9F\x8E\x89");
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // pdftotext needs an output name; "-" writes to standard output.
    const std::string text = tool_on(file, "sh -c 'pdftotext -q \"$0\" -'");
    EXPECT_NE(text.find("\xF0\x9F\x8E\x89"), std::string::npos) << text;
    const std::string images = tool_on(file, "pdfimages -list");
    EXPECT_NE(images.find("smask"), std::string::npos) << images;

    // The page at 72 dpi: colour inside the glyph's em box over the baseline, white around it.
    const std::optional<DrawnPage> page = drawn_page(file);
    ASSERT_TRUE(page);
    int warm = 0, cool = 0, outside = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            const auto [r, gr, b] = page->at(x, y);
            const bool inked = page->inked(x, y);
            const bool inside = x >= 20 && x <= 20 + g.advance + 1 && y >= 100 - 40 && y <= 100 + 12;
            if (inked && !inside) ++outside;
            if (inside && r > b + 80) ++warm;
            if (inside && b > r + 80) ++cool;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(warm, 20);
    EXPECT_GT(cool, 20);

    // Skewed 20°, the picture slants about its origin as the screen draws it: each row's ink moves right by
    // tan 20° for every point above the baseline, rows below it move left.
    const auto row_centres = [&](std::uint32_t style) {
        RunFixture run;
        velmora_compose::RunStyle skewed = run.story.styles.front();
        skewed.skew = 20.0;
        run.story.styles.push_back(skewed);
        PlacedGlyph h = g;
        h.style = style;
        std::vector<std::uint8_t> drawn;
        const auto [drawn_content, drawn_warnings] = run.draw({h}, &drawn, "\xF0\x9F\x8E\x89");
        EXPECT_TRUE(drawn_warnings.empty());
        const std::optional<DrawnPage> page = drawn_page(drawn);
        std::map<int, double> centres;  // row → mean x of its ink
        if (!page) return centres;
        for (int y = 50; y < 120 && y < page->height; ++y) {
            double sum = 0.0;
            int inked = 0;
            for (int x = 0; x < 200 && x < page->width; ++x) {
                if (page->inked(x, y)) {
                    sum += x;
                    ++inked;
                }
            }
            if (inked >= 4) centres[y] = sum / inked;
        }
        return centres;
    };
    const std::map<int, double> upright = row_centres(0), slanted = row_centres(1);
    ASSERT_GT(upright.size(), 20u);
    // The shift of each row against its height over the baseline, fitted by least squares (a row's mean
    // moves a little where its ink meets the picture's antialiased edge).
    double n = 0.0, sh = 0.0, ss = 0.0, shh = 0.0, shs = 0.0;
    for (const auto& [y, x] : upright) {
        const auto other = slanted.find(y);
        if (other == slanted.end()) continue;
        const double height = 100 - y, shift = other->second - x;
        n += 1.0;
        sh += height;
        ss += shift;
        shh += height * height;
        shs += height * shift;
    }
    ASSERT_GT(n, 20.0);
    const double slope = (n * shs - sh * ss) / (n * shh - sh * sh);
    EXPECT_NEAR(slope, std::tan(20.0 * std::numbers::pi / 180.0), 0.04);
    EXPECT_NEAR((ss - slope * sh) / n, 0.0, 1.5) << "the slant turns about the glyph's origin on the baseline";
}

// A face of sbix pictures is drawn as the CBDT face is: each glyph's picture in its own colours (red left
// half, green right half) at its place, its character kept for text extraction.
TEST(PdfRuns, SbixPicturesAreImagesWithTheirText) {
    if (!base::testing::have_tool("pdftoppm") || !base::testing::have_tool("pdftotext")) GTEST_SKIP();
    velmora_fonts::testing::TempDir dir;
    const auto path = dir / "sbix.ttf";
    if (!velmora_fonts::testing::write_sbix_font(path)) GTEST_SKIP() << "no python3 fontTools";
    const velmora_fonts::fontdb::FacePtr face = velmora_fonts::fontdb::make_face(
        velmora_fonts::sfnt::FontData::owned(velmora_fonts::testing::read_file(path)),
        velmora_fonts::fontdb::FontSource::compiled_in(), 0, "Fixture Sbix", "Regular", {});
    ASSERT_TRUE(face);
    RunFixture fixture;
    PlacedGlyph g = RunFixture::glyph(face, face->glyph_for(U'\U0001F600'), 20);
    g.x_scale = g.y_scale = 64.0 / face->units_per_em;  // the picture 32 × 16 points, its foot 2 under the baseline
    g.advance = 64;
    g.cluster = 0;
    g.cluster_len = 4;
    std::vector<std::uint8_t> file;
    const auto [content, warnings] = fixture.draw({g}, &file, "\xF0\x9F\x98\x80");
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const std::string text = tool_on(file, "sh -c 'pdftotext -q \"$0\" -'");
    EXPECT_NE(text.find("\xF0\x9F\x98\x80"), std::string::npos) << text;
    const std::optional<DrawnPage> page = drawn_page(file);
    ASSERT_TRUE(page);
    const auto pixel = [&](int x, int y) { return page->at(x, y); };
    // From x 16 to 48 and y 86 to 102 (8 px at 128 ppem is 4 points at 64).
    EXPECT_EQ(pixel(22, 94), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(42, 94), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(pixel(22, 80), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(pixel(52, 94), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace

// Justified Arabic opens kashidas inside its words; read back by Poppler every
// word comes out whole, the tatweels that stretch it standing for none of its
// text (a lam-alef ligature reads as its own character, one with the letters
// it joins once normalised).
TEST(PdfText, JustifiedArabicReadsBackInWholeWords) {
    constexpr const char* kNaskh = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";
    if (!std::filesystem::exists(kNaskh)) GTEST_SKIP() << "Noto Naskh Arabic is not installed";
    if (!base::testing::have_tool("pdftotext")) GTEST_SKIP() << "no pdftotext";
    const std::string text =
        "اللغة العربية هي أكثر اللغات السامية تحدثا وإحدى أكثر اللغات انتشارا في العالم يتحدثها أكثر من "
        "أربعمائة مليون نسمة ويتوزع متحدثوها في المنطقة المعروفة باسم الوطن العربي بالإضافة إلى العديد من "
        "المناطق الأخرى المجاورة";
    velmora_doc::Document doc = one_frame(text);
    velmora_doc::story::Story* story = doc.story_mut(doc.stories.at_index(0).id);
    story->direction = velmora_doc::attrs::TextDirection::RightToLeft;
    story->paras.update(0, [](base::Shared<velmora_doc::story::ParaFormat>& f) {
        velmora_doc::story::ParaFormat& format = f.make_mut();
        format.para.align = velmora_doc::attrs::Align::RightJustified;
        format.para.direction = velmora_doc::attrs::TextDirection::RightToLeft;
        format.chars.font_family = "Noto Naskh Arabic";
        format.chars.size = 14.0;
    });
    const ExportReport report = exported(doc);
    const std::string got = tool_on(report.bytes, "sh -c 'pdftotext -q -enc UTF-8 \"$0\" -'");
    // Poppler wraps right-to-left lines in embedding marks: they are no part of the words.
    std::string plain;
    for (std::size_t at = 0; at < got.size();) {
        const std::size_t from = at;
        const char32_t c = base::utf8::decode(got, at);
        if (!(c >= 0x202A && c <= 0x202E) && c != 0x200E && c != 0x200F) plain.append(got, from, at - from);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    const icu::UnicodeString normalized = nfkc->normalize(icu::UnicodeString::fromUTF8(plain), status);
    plain.clear();
    normalized.toUTF8String(plain);
    ASSERT_TRUE(U_SUCCESS(status));
    std::map<std::string, int> read;
    {
        std::istringstream words(plain);
        for (std::string w; words >> w;) ++read[w];
    }
    std::istringstream words(text);
    for (std::string w; words >> w;) EXPECT_GT(read[w]--, 0) << "\"" << w << "\" is not read back whole from:\n" << got;
}

// A hyphen the composer adds at a line's end stands for a soft hyphen, so that
// readers can join the word again; a hyphen of the text stays a hyphen.
TEST(PdfText, AddedHyphensStandForSoftHyphens) {
    velmora_doc::Document doc = facing_pages(1);
    const std::string text = "Extraordinarily well-known incomprehensibilities";
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 150, 500}, doc.layers->front().id,
                                   text, velmora_doc::story::ParaFormat{});
    ASSERT_TRUE(made.has_value());
    const ExportReport report = exported(doc);
    expect_valid(report.bytes);
    const std::string content = text_of(report.bytes);
    const std::size_t soft = count_of(content, "/ActualText<FEFF00AD>");
    EXPECT_GT(soft, 0u) << "no line of the narrow column ends at an added hyphen";
    if (!base::testing::have_tool("pdftotext")) return;
    const std::string got = tool_on(report.bytes, "sh -c 'pdftotext -q -enc UTF-8 \"$0\" -'");
    EXPECT_EQ(count_of(got, "\u00AD"), soft) << got;
    EXPECT_NE(got.find("well-"), std::string::npos) << got;
}
