/*
 * Draws text through the PDF writer and judges the finished files mostly by what outside readers
 * make of them: qpdf, pdffonts, pdftotext and pdftoppm. The usual path reads a font file, has
 * `write::font` parse it, shapes a string with HarfBuzz into glyphs whose advances are in ems,
 * draws them at a font size, finishes the page and then the writer, and hands the bytes to a tool
 * through a scratch file. Shaping uses the bytes and face index of the writer's own font, so both
 * sides mean the same glyph by an index. A test skips when the font it needs is not installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <hb.h>

#include "tovel-libs/pdf/tests/helpers.hpp"
#include "tovel-libs/pdf/write.hpp"

namespace {

using namespace tovel_pdf;
using namespace tovel_pdf::write;
using base::testing::run_tool;
using base::testing::ScratchFile;

// A path that cannot be opened gives an empty vector, not an error, because the iterator of a
// failed stream equals the end at once. Callers therefore check that the file exists first, or
// assert that the result is not empty.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The braces pick the vector's iterator-pair constructor; the inner `{}` is the end-of-stream
    // iterator.
    return {std::istreambuf_iterator<char>(in), {}};
}

// The text shaped with HarfBuzz as writer glyphs, one font size = 1.
std::vector<Glyph> shaped(const Font& font, const std::string& text) {
    // The blob only refers to the font's bytes (read-only mode, no destroy callback), so the font
    // has to outlive it. It does, since everything made from the blob is released before the
    // return.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.bytes().data()),
                                     static_cast<unsigned>(font.bytes().size()), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    // The writer font's own index selects the face, so for a collection such as the CJK .ttc the
    // glyph indices belong to the face that gets embedded.
    hb_face_t* face = hb_face_create(blob, font.index());
    hb_font_t* hb = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    // Offset 0 and length -1 add the whole string. Clusters are then UTF-8 byte offsets into
    // `text`, which is what the glyphs' text ranges are made of.
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
    // Shaping needs a direction, script and language; they are guessed here from the characters in
    // the buffer.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hb, buffer, nullptr, 0);
    unsigned n = 0;
    // Both arrays run in parallel, hold `n` entries and belong to the buffer, so they must be read
    // before it is destroyed.
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    std::vector<Glyph> out;
    // A new HarfBuzz font is scaled to the face's units per em, so advances come in font units and
    // dividing by `upem` makes them ems: 1024 of 2048 units is 0.5.
    const float upem = static_cast<float>(hb_face_get_upem(face));
    for (unsigned i = 0; i < n; ++i) {
        // A glyph's text ends where the next glyph's cluster starts, and the last one's at the end
        // of the string. Three CJK characters of three bytes each get 0..3, 3..6 and 6..9; a
        // ligature of "ffi" in "Office" would get 1..4. This needs clusters that rise, as in
        // left-to-right text; of two glyphs sharing a cluster the first gets an empty range.
        std::uint32_t end = i + 1 < n ? info[i + 1].cluster : static_cast<std::uint32_t>(text.size());
        // After shaping, `codepoint` holds the glyph index and no longer a Unicode value; indices
        // in these font formats fit 16 bits.
        out.push_back({static_cast<std::uint16_t>(info[i].codepoint), info[i].cluster, end,
                       static_cast<float>(pos[i].x_advance) / upem});
    }
    // Each object made above gives up its one reference here. HarfBuzz counts references, so the
    // face keeps its blob alive for as long as it needs it.
    hb_buffer_destroy(buffer);
    hb_font_destroy(hb);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

// One row of the embedding test: a font file, the face inside it, the UTF-8 text to draw and read
// back, and the kind of embedded font expected.
struct FaceCase {
    const char* path;
    // 0 for a file of one face; 1 is the second face of a collection.
    std::uint32_t index;
    const char* text;
    const char* type;  // pdffonts' type column
};

// Covers TrueType outlines, a CFF face inside a collection and a CFF face in a file of its own.
// The Latin texts hold "ffi", "ff", "fl" and "fi", which fonts often draw as one glyph for several
// characters, so the Unicode map has to give back whole sequences and not just single letters.
TEST(WriteText, FacesAreEmbeddedSubsetWithUnicodeMaps) {
    const FaceCase cases[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, "Official affine flow", "CID TrueType"},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text",
         "CID Type 0C (OT)"},
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 0, "Office fish", "CID Type 0C (OT)"},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.path);
        // The skip returns from the whole test, so the cases after a missing font are not run
        // either.
        if (!std::filesystem::exists(c.path)) GTEST_SKIP() << "font missing";
        const std::vector<std::uint8_t> data = file_bytes(c.path);
        auto font = write::font(data, c.index);
        ASSERT_TRUE(font.has_value());
        WriterSettings settings;
        Writer writer = Writer::new_with_language(settings, {}, std::nullopt);
        {
            // The page lives in a block of its own, so it is finished and gone before the writer
            // is moved from.
            Page page = writer.document().start_page({});
            page.surface().set_fill(Fill{Color{DeviceColor{Rgb{0, 0, 0}}}, 1.0f, FillRule::NonZero});
            const std::vector<Glyph> glyphs = shaped(*font, c.text);
            // The string has to be the one that was shaped, since the glyphs carry byte offsets
            // into it. The size 24 turns their advances from ems into page units.
            page.surface().draw_glyphs({72, 100}, glyphs, font->program(), c.text, 24);
            page.finish();
        }
        auto bytes = std::move(writer).finish();
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(tovel_pdf_testing::qpdf_accepts(*bytes));
        ScratchFile file(".pdf");
        file.write(*bytes);
        const std::string fonts = run_tool("pdffonts " + file.quoted()).value_or("");
        EXPECT_NE(fonts.find(c.type), std::string::npos) << fonts;
        // pdffonts prints its emb, sub and uni columns side by side, so three yes in a row mean
        // embedded, subset and with a Unicode map.
        EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << fonts;
        // The "-" sends the text to standard output. A failed run gives an empty string, which the
        // search below then reports.
        const std::string text = run_tool("pdftotext " + file.quoted() + " -").value_or("");
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
}

TEST(WriteText, CffTwoFacesAreRefused) {
    // A CFF2 face: made by fontTools when python3 has it.
    ScratchFile out(".otf");
    // The script is passed between double quotes on a shell command line, so it uses single quotes
    // throughout and holds no double quote of its own.
    const std::string script =
        "from fontTools.fontBuilder import FontBuilder\n"
        "from fontTools.pens.t2CharStringPen import T2CharStringPen\n"
        "fb=FontBuilder(1000,isTTF=False);fb.setupGlyphOrder(['.notdef','A']);fb.setupCharacterMap({65:'A'})\n"
        "p=T2CharStringPen(500,None);p.moveTo((0,0));p.lineTo((500,0));p.lineTo((250,700));p.closePath()\n"
        "cs={'.notdef':p.getCharString(),'A':p.getCharString()}\n"
        "fb.setupCFF2(cs);fb.setupHorizontalMetrics({'.notdef':(500,0),'A':(500,0)})\n"
        "fb.setupHorizontalHeader(ascent=800,descent=-200);fb.setupNameTable({'familyName':'T','styleName':'R'})\n"
        "fb.setupOS2();fb.setupPost();fb.save('" +
        out.path().string() + "')\n";
    // The "ok" is printed only when python3 exits with success, so a missing interpreter, a
    // missing module and a script that fails all end in the skip.
    if (!run_tool("/usr/bin/python3 -c \"" + script + "\" && echo ok").value_or("").starts_with("ok")) {
        GTEST_SKIP() << "fontTools missing";
    }
    const std::vector<std::uint8_t> data = file_bytes(out.path().string());
    // Empty data is also answered with `FontUnreadable`, so without this check the test could pass
    // with no CFF2 font read at all.
    ASSERT_FALSE(data.empty());
    const auto font = write::font(data, 0);
    ASSERT_FALSE(font.has_value());
    EXPECT_EQ(font.error().kind, WriteError::Kind::FontUnreadable);
}

}  // namespace

namespace {

// The glyph of "A" is drawn for "A" and then, twice over, for "7". A glyph has one entry in its
// font's Unicode map, so the later text cannot come from there and has to travel with the drawing
// itself.
TEST(WriteText, AGlyphWhoseTextDiffersFromItsMapCarriesActualText) {
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "font missing";
    const std::vector<std::uint8_t> data = file_bytes(path);
    auto font = tovel_pdf::write::font(data, 0);
    ASSERT_TRUE(font.has_value());
    const std::vector<tovel_pdf::Glyph> first = shaped(*font, "A");
    // One glyph exactly, covering byte 0..1, so `front()` below is valid.
    ASSERT_EQ(first.size(), 1u);
    // The same glyph standing for other text (a marker shown by a glyph),
    // then a second glyph sharing its range.
    std::vector<tovel_pdf::Glyph> second = first;
    // Pushing a vector's own element is allowed even when the vector has to grow.
    second.push_back(second.front());
    tovel_pdf::write::Writer writer =
        tovel_pdf::write::Writer::new_with_language(tovel_pdf::write::WriterSettings{}, {}, std::nullopt);
    {
        tovel_pdf::Page page = writer.document().start_page({});
        page.surface().set_fill(tovel_pdf::Fill{tovel_pdf::Color{tovel_pdf::DeviceColor{tovel_pdf::Rgb{0, 0, 0}}}, 1.0f,
                                                tovel_pdf::FillRule::NonZero});
        page.surface().draw_glyphs({72, 100}, first, font->program(), "A", 24);
        // The range 0..1 taken from "A" fits "7" as well, both being one byte long.
        page.surface().draw_glyphs({72, 200}, second, font->program(), "7", 24);
        page.finish();
    }
    auto bytes = std::move(writer).finish();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(tovel_pdf_testing::qpdf_accepts(*bytes));
    base::testing::ScratchFile file(".pdf");
    file.write(*bytes);
    const std::string text = base::testing::run_tool("pdftotext " + file.quoted() + " -").value_or("");
    EXPECT_NE(text.find("A"), std::string::npos) << text;
    EXPECT_NE(text.find("7"), std::string::npos) << text;
    // Three glyphs with the shape of A are on the page. Were the last two read through the font's
    // map, they would come out as "AA".
    EXPECT_EQ(text.find("AA"), std::string::npos) << text;
}


// A gap inside a word (a kashida's) parts it for Poppler unless the glyph before
// the gap counts the gap as its own; glyphs drawn as standing for no text read as
// nothing.
TEST(WriteText, RoomAGlyphCountsAsItsOwnKeepsAGappedWordWhole) {
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "font missing";
    if (!base::testing::have_tool("pdftotext")) GTEST_SKIP() << "no pdftotext";
    const std::vector<std::uint8_t> data = file_bytes(path);
    auto font = tovel_pdf::write::font(data, 0);
    ASSERT_TRUE(font.has_value());
    // The run without room shows that the gap is wide enough to part the word; only then does the
    // whole word in the second run prove anything.
    for (const bool room : {false, true}) {
        std::vector<tovel_pdf::Glyph> word = shaped(*font, "AB");
        // One glyph per letter, so the gap added to `word[0]` falls between A and B.
        ASSERT_EQ(word.size(), 2u);
        word[0].x_advance += 0.5f;  // half an em between the letters
        // In ems like the advance, and equal to what was added to it: the gap of 12 units at size
        // 24 is still drawn, but counts as part of the A.
        if (room) word[0].reader_space = 0.5f;
        const std::vector<tovel_pdf::Glyph> fill = shaped(*font, "C");
        tovel_pdf::write::Writer writer =
            tovel_pdf::write::Writer::new_with_language(tovel_pdf::write::WriterSettings{}, {}, std::nullopt);
        {
            tovel_pdf::Page page = writer.document().start_page({});
            page.surface().set_fill(tovel_pdf::Fill{tovel_pdf::Color{tovel_pdf::DeviceColor{tovel_pdf::Rgb{0, 0, 0}}},
                                                    1.0f, tovel_pdf::FillRule::NonZero});
            page.surface().draw_glyphs({72, 100}, word, font->program(), "AB", 24);
            // The last argument is the text the glyphs stand for; being empty, it leaves a C that
            // is inked but must not be read.
            page.surface().draw_glyphs_as({72, 200}, fill, font->program(), "C", 24, "");
            page.finish();
        }
        auto bytes = std::move(writer).finish();
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(tovel_pdf_testing::qpdf_accepts(*bytes));
        base::testing::ScratchFile file(".pdf");
        file.write(*bytes);
        const std::string text = base::testing::run_tool("pdftotext " + file.quoted() + " -").value_or("");
        // Comparing with `room` checks both directions: "AB" has to be found with it and missing
        // without it, and "A B" the other way round.
        EXPECT_EQ(text.find("AB") != std::string::npos, room) << text;
        EXPECT_EQ(text.find("A B") != std::string::npos, !room) << text;
        EXPECT_EQ(text.find('C'), std::string::npos) << text;
    }
}

}  // namespace

namespace {

// Dark pixels of a page drawn by Poppler in gray at 72 dpi.
std::size_t dark_pixels(const std::vector<std::uint8_t>& pdf) {
    // Given no output name, pdftoppm writes the image to standard output, one byte a pixel in
    // gray. A failed run leaves an empty string and a count of 0, which the caller has to rule
    // out.
    base::testing::ScratchFile file(".pdf");
    file.write(pdf);
    const std::string pgm = base::testing::run_tool("pdftoppm -gray -r 72 " + file.quoted()).value_or("");
    std::size_t n = 0;
    // The header ("P5\nW H\n255\n") is short; counting from after it.
    std::size_t at = 0;
    // Stops one past the third newline, on the first pixel; an output shorter than that stops at
    // its end.
    for (int lines = 0; lines < 3 && at < pgm.size(); ++at) {
        if (pgm[at] == '\n') ++lines;
    }
    // The cast matters where `char` is signed: white, 255, would otherwise be -1 and count as
    // dark.
    for (; at < pgm.size(); ++at) n += static_cast<unsigned char>(pgm[at]) < 128;
    return n;
}

// Draws the same letters at weight 100 and at weight 900 and compares the ink. If the location
// were ignored, both files would show the same outlines and the counts could not differ by more
// than a factor of two.
TEST(WriteText, AVariableFaceIsEmbeddedAtItsLocation) {
    const char* path = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "variable font missing";
    const std::vector<std::uint8_t> data = file_bytes(path);
    std::vector<std::size_t> darkness;
    for (const float weight : {100.0f, 900.0f}) {
        const std::pair<std::uint32_t, float> location[] = {{0x77676874, weight}};  // "wght"
        auto font = tovel_pdf::write::font(data, 0, std::span<const std::pair<std::uint32_t, float>>(location));
        ASSERT_TRUE(font.has_value());
        tovel_pdf::write::Writer writer =
            tovel_pdf::write::Writer::new_with_language(tovel_pdf::write::WriterSettings{}, {}, std::nullopt);
        {
            tovel_pdf::Page page = writer.document().start_page({});
            page.surface().set_fill(tovel_pdf::Fill{tovel_pdf::Color{tovel_pdf::DeviceColor{tovel_pdf::Rgb{0, 0, 0}}},
                                                    1.0f, tovel_pdf::FillRule::NonZero});
            // At size 72 and 72 dpi an em covers 72 pixels.
            page.surface().draw_glyphs({40, 200}, shaped(*font, "HHHHHH"), font->program(), "HHHHHH", 72);
            page.finish();
        }
        auto bytes = std::move(writer).finish();
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(tovel_pdf_testing::qpdf_accepts(*bytes));
        darkness.push_back(dark_pixels(*bytes));
    }
    // Rules out a failed rendering or an empty page: with 0 here, a single dark pixel in the other
    // file would satisfy the ratio.
    ASSERT_GT(darkness[0], 0u);
    EXPECT_GT(darkness[1], darkness[0] * 2) << darkness[0] << " " << darkness[1];
}

}  // namespace

namespace {

// Counts overlapping occurrences too, since the search goes on one past the start of each hit:
// "aa" is found twice in "aaa".
std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The glyphs of a line go into as few strings as its adjustments allow (one
// string between two adjustments), and each word still stands where the
// glyphs' advances put it, as Poppler reads the page.
TEST(WriteText, GlyphsBetweenAdjustmentsShareOneStringAndKeepTheirPlaces) {
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(path) || !base::testing::have_tool("pdftotext")) GTEST_SKIP() << "font or Poppler missing";
    const std::vector<std::uint8_t> data = file_bytes(path);
    auto font = tovel_pdf::write::font(data, 0);
    ASSERT_TRUE(font.has_value());
    const std::string text = "one two three four five";
    std::vector<tovel_pdf::Glyph> glyphs = shaped(*font, text);
    // Every space is set 0.25 em wider than the font has it: four adjustments.
    double expected_x = 72;
    // The first word starts at the drawing's origin. Each of the four spaces adds one more start,
    // five in all.
    std::vector<double> word_starts{expected_x};
    for (tovel_pdf::Glyph& g : glyphs) {
        if (text[g.text_start] == ' ') g.x_advance += 0.25f;
        // Works out the places apart from the writer: advance in ems times the size 24. Each
        // widened space moves what follows by 6 units, so the last word stands 24 units further
        // right than unadjusted text.
        expected_x += static_cast<double>(g.x_advance) * 24;
        // Noted after the space's advance is added, so this is the space's right edge, where the
        // next word begins.
        if (text[g.text_start] == ' ') word_starts.push_back(expected_x);
    }
    tovel_pdf::write::WriterSettings settings;
    // Uncompressed content lets the operators be searched for in the file's bytes.
    settings.compress_content_streams = false;
    tovel_pdf::write::Writer writer = tovel_pdf::write::Writer::new_with_language(settings, {}, std::nullopt);
    {
        tovel_pdf::Page page = writer.document().start_page({});
        page.surface().set_fill(tovel_pdf::Fill{tovel_pdf::Color{tovel_pdf::DeviceColor{tovel_pdf::Rgb{0, 0, 0}}}, 1.0f,
                                                tovel_pdf::FillRule::NonZero});
        page.surface().draw_glyphs({72, 100}, glyphs, font->program(), text, 24);
        page.finish();
    }
    auto bytes = std::move(writer).finish();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(tovel_pdf_testing::qpdf_accepts(*bytes));
    const std::string file_text(bytes->begin(), bytes->end());
    const std::size_t open = file_text.find("[<");
    // If no "[<" was found, this search starts past the end and fails too, so the one assertion
    // below covers both.
    const std::size_t close = file_text.find("]TJ", open);
    ASSERT_NE(close, std::string::npos);
    const std::string shown = file_text.substr(open, close - open);
    // No string follows another without an adjustment between them; the wider spaces are there.
    EXPECT_EQ(shown.find("><"), std::string::npos) << shown;
    // Numbers in a TJ array are thousandths of an em and are subtracted from the position, so 0.25
    // em more room is -250. The "<" ties each number to the string right after it.
    EXPECT_EQ(count_of(shown, "-250<"), 4u) << shown;

    ScratchFile file(".pdf");
    file.write(*bytes);
    const std::string boxes = run_tool("pdftotext -bbox " + file.quoted() + " -").value_or("");
    std::vector<double> found;
    // pdftotext writes one word element for each word it makes out. The 12 skipped characters are
    // the searched text itself, and `std::stod` stops at the closing quote.
    for (std::size_t at = boxes.find("<word xMin=\""); at != std::string::npos; at = boxes.find("<word xMin=\"", at + 1))
        found.push_back(std::stod(boxes.substr(at + 12)));
    // Also guards the indexing below: a word split or joined by a wrong gap would change the
    // count.
    ASSERT_EQ(found.size(), word_starts.size()) << boxes;
    // A word's box starts at its first glyph's ink, a little right of its origin.
    for (std::size_t w = 0; w < found.size(); ++w) {
        // The slack is smaller than the 6 units a single widened space adds, so a lost adjustment
        // puts the next word out of range.
        EXPECT_GE(found[w], word_starts[w] - 0.5) << "word " << w << "\n" << boxes;
        EXPECT_LT(found[w], word_starts[w] + 3.0) << "word " << w << "\n" << boxes;
    }
}

}  // namespace

// A page drawn apart from the document is added as the bytes the page drawn on
// the document would be: its fonts' objects, glyph widths, subsets and texts,
// its link. One whose glyph came to stand for another text meanwhile (a page
// added before it gave the glyph its text first) is refused, and drawn on the
// document instead.
TEST(WriteText, APageDrawnApartIsAddedAsDrawnInTurnUnlessItsGlyphsCameToStandForOtherText) {
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "font missing";
    const std::vector<std::uint8_t> data = file_bytes(path);
    auto font = tovel_pdf::write::font(data, 0);
    ASSERT_TRUE(font.has_value());
    const std::vector<tovel_pdf::Glyph> a = shaped(*font, "A");
    const std::vector<tovel_pdf::Glyph> b = shaped(*font, "B");
    const tovel_pdf::Fill black{tovel_pdf::Color{tovel_pdf::DeviceColor{tovel_pdf::Rgb{0, 0, 0}}}, 1.0f,
                                tovel_pdf::FillRule::NonZero};
    // Each page: the glyphs, the text they stand for.
    struct Drawn {
        // Points at `a` or `b` above, which outlive every use.
        const std::vector<tovel_pdf::Glyph>* glyphs;
        std::string text;
    };
    // The third page is the one that clashes, giving glyph A another text than the second page
    // does. The fourth repeats the first page's glyph and text, which the document already knows.
    const std::vector<Drawn> pages = {{&b, "B"}, {&a, "A"}, {&a, "7"}, {&b, "B"}};
    // Both ways of drawing go through this one function, so only the way a page reaches the
    // document can make the files differ. It finishes the surface but not the page, leaving room
    // to add links first.
    const auto draw = [&](tovel_pdf::Surface& surface, const Drawn& drawn) {
        surface.set_fill(black);
        surface.draw_glyphs({72, 100}, *drawn.glyphs, font->program(), drawn.text, 24);
        surface.finish();
    };
    const tovel_pdf::LinkAnnotation link{{10, 10, 50, 30}, std::string("https://example.com/"), "Site"};
    // Only the last page has a link. Each call makes a new vector, so callers may move the links
    // out of it.
    const auto links_of = [&](std::size_t page) {
        return page == 3 ? std::vector<tovel_pdf::LinkAnnotation>{link} : std::vector<tovel_pdf::LinkAnnotation>{};
    };
    const auto writer = [] {
        return tovel_pdf::write::Writer::new_with_language(tovel_pdf::write::WriterSettings{}, {}, std::nullopt);
    };
    tovel_pdf::write::Writer in_turn = writer();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        tovel_pdf::Page page = in_turn.document().start_page({});
        draw(page.surface(), pages[p]);
        for (tovel_pdf::LinkAnnotation& l : links_of(p)) page.add_link(std::move(l));
        page.finish();
    }
    const auto expected = std::move(in_turn).finish();
    ASSERT_TRUE(expected.has_value());

    // The first page on the document; the others drawn apart with the fonts
    // as they stood then (glyph A without a text yet).
    tovel_pdf::write::Writer apart = writer();
    tovel_pdf::Document& doc = apart.document();
    {
        tovel_pdf::Page page = doc.start_page({});
        draw(page.surface(), pages[0]);
        page.finish();
    }
    // Page 2 on a drawing of its own, as another thread's.
    tovel_pdf::ApartDrawing drawing(doc.settings());
    tovel_pdf::ApartDrawing other(doc.settings());
    // Taken once, after page 0 is finished and before another page is added, and shared by both
    // drawings.
    const std::shared_ptr<const tovel_pdf::ApartFonts> fonts = doc.apart_fonts();
    std::vector<tovel_pdf::ApartPage> drawn;
    for (std::size_t p = 1; p < pages.size(); ++p) {
        // Page `p` is stored at `p - 1`, since page 0 was drawn on the document itself.
        drawn.push_back((p == 2 ? other : drawing).start_page({}, fonts));
        draw(drawn.back().surface(), pages[p]);
        drawn.back().finish();
        // This only says that a page needs nothing but fonts from the document. It does not
        // foresee a clash of texts: page 2 passes here and is still refused by `add_apart` below.
        EXPECT_TRUE(drawn.back().addable()) << p;
    }
    // Page 2 took glyph A to stand for "7", its own text, but page 1 gave it "A" first.
    const std::vector<bool> added = {true, false, true};
    for (std::size_t p = 1; p < pages.size(); ++p) {
        std::vector<tovel_pdf::LinkAnnotation> links = links_of(p);
        const bool was_added = doc.add_apart(drawn[p - 1], links);
        EXPECT_EQ(was_added, added[p - 1]) << p;
        // A refused page is drawn again at once, before the next one is added, so the pages keep
        // their order.
        if (was_added) continue;
        tovel_pdf::Page page = doc.start_page({});
        draw(page.surface(), pages[p]);
        for (tovel_pdf::LinkAnnotation& l : links) page.add_link(std::move(l));
        page.finish();
    }
    const auto got = std::move(apart).finish();
    ASSERT_TRUE(got.has_value());
    // Byte for byte: object numbers, offsets and subsets must agree, even though three pages were
    // drawn apart and one of them was drawn twice.
    EXPECT_TRUE(*got == *expected);
    EXPECT_TRUE(tovel_pdf_testing::qpdf_accepts(*got));

    // A page that needs more of the document than its fonts is not addable.
    tovel_pdf::ApartPage grouped = drawing.start_page({}, fonts);
    grouped.surface().push_opacity(0.5f);
    // The same drawing as page 3, which was addable, so the opacity pushed before it is what makes
    // the difference.
    draw(grouped.surface(), pages[0]);
    grouped.finish();
    EXPECT_FALSE(grouped.addable());
}
