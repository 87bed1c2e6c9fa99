// The three export commands on the sample document, judged by epubcheck,
// xmllint and zip tests, and their parameter and error paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/cancel.hpp"
#include "base/testing/json_testing.hpp"
#include "engine/cmd/modules.hpp"
#include "epub/tests/helpers.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"
#include "pdf/command.hpp"

namespace velmora_epub {
namespace {

using namespace velmora_epub::testing;
using base::json::testing::warnings_of;

// Runs the flowing EPUB, the fixed EPUB and the HTML export on one session, so an export that
// disturbed the document would also show in the next. An empty answer from `judged` means the
// checker had no complaint.
TEST(EpubCommand, SamplePackagesPassTheJudges) {
    velmora_engine::Session session = sample_session();
    // Taken before the first export and compared after the last, so a change by any of the three
    // is caught.
    const auto undo_before = session.active_doc()->revision;

    const auto flowing = session.execute("file.exportEpub", params_of(R"({"cover": true, "embedFonts": true})"));
    ASSERT_TRUE(flowing) << error_of(flowing);
    const auto epub = decoded(*flowing);
    // "bytes" must give the size of the decoded package, not the length of the text that carries
    // it in the answer.
    EXPECT_EQ(flowing->find("bytes")->as_u64(), epub.size());
    // The sample is expected to draw warnings in the flowing export, unlike in the fixed one
    // below.
    ASSERT_NE(flowing->find("warnings"), nullptr);
    EXPECT_EQ(judged("epub", epub), "");
    EXPECT_NE(entry(epub, "OEBPS/images/cover.png"), "");

    const auto fixed = session.execute("file.exportFixedEpub", params_of(R"({"fixedZavedu": false})"));
    ASSERT_TRUE(fixed) << error_of(fixed);
    const auto pages = decoded(*fixed);
    // The pages are images of the layout, and the sample fits its frames: nothing to warn of.
    if (const base::json::Value* warned = fixed->find("warnings")) {
        // Each warning is added as its own failure, so a broken run prints all of their texts and
        // not just a count.
        for (const base::json::Value& w : warned->as_array()) ADD_FAILURE() << w.as_string();
    }
    EXPECT_GE(fixed->find("pages")->as_u64(), 1U);
    EXPECT_NE(entry(pages, "OEBPS/page1.xhtml"), "");
    EXPECT_EQ(judged("epub", pages), "");

    // The title is a number on purpose: a parameter of the wrong type must not make the export
    // fail.
    const auto html = session.execute("file.exportHtml", params_of(R"({"title": 5, "language": "pt-BR"})"));
    ASSERT_TRUE(html) << error_of(html);
    const std::string page = html->find("text")->as_string();
    EXPECT_EQ(html->find("bytes")->as_u64(), page.size());
    EXPECT_NE(page.find("<html lang=\"pt-BR\">"), std::string::npos);
    // Font embedding was not asked for here, so the page must carry no font rules.
    EXPECT_EQ(page.find("@font-face"), std::string::npos);
    // The span only views `page`, which therefore has to stay alive and unchanged during the call.
    EXPECT_EQ(judged("html", std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size())), "");

    EXPECT_EQ(session.active_doc()->revision, undo_before) << "exports leave the document unchanged";
}

}  // namespace
}  // namespace velmora_epub

#include "compose/view/cache.hpp"
#include "pdf/export.hpp"
#include "pdf/flatten.hpp"

namespace velmora_epub {
namespace {

using namespace velmora_epub::testing;
using base::json::testing::warnings_of;

// A 2 × 2 RGB TIFF file, uncompressed.
std::vector<std::uint8_t> tiny_tiff() {
    // The header is 10 bytes long with the count of directory entries, which is 9 and must match
    // the number of `entry` calls below. The file is little-endian, as "II" says.
    std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
    // Appends one directory entry of 2 + 2 + 4 + 4 = 12 bytes, low byte first. A 16-bit value then
    // lands in the first two bytes of the value field, where TIFF expects it.
    const auto entry = [&t](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        for (int i = 0; i < 2; ++i) t.push_back(static_cast<std::uint8_t>(tag >> (8 * i)));
        for (int i = 0; i < 2; ++i) t.push_back(static_cast<std::uint8_t>(type >> (8 * i)));
        for (int i = 0; i < 4; ++i) t.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
        for (int i = 0; i < 4; ++i) t.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    entry(256, 3, 1, 2);
    entry(257, 3, 1, 2);
    // Three 16-bit values do not fit in the four bytes of the value field, so this entry holds an
    // offset. The directory ends at 10 + 9 × 12 = 118, and the four zero bytes after it bring the
    // position to 122.
    entry(258, 3, 3, 122);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    // The pixels start after the three 16-bit values at 122, so at 122 + 6 = 128. Adding or
    // removing an entry moves both offsets by 12.
    entry(273, 4, 1, 128);
    entry(277, 3, 1, 3);
    entry(278, 3, 1, 2);
    entry(279, 4, 1, 12);
    for (int i = 0; i < 4; ++i) t.push_back(0);
    for (int i = 0; i < 3; ++i) t.insert(t.end(), {8, 0});
    // 2 × 2 pixels of 3 channels make 12 bytes, the length given in the last entry. The values run
    // from 0 to 220, so they differ and fit in a byte.
    for (int i = 0; i < 12; ++i) t.push_back(static_cast<std::uint8_t>(i * 20));
    return t;
}

// A story with a footnote, an endnote and a table; a placed TIFF, a placed
// PDF page and a file no reader can show.
velmora_doc::Document mixed_fixture() {
    velmora_doc::Document doc = blank_document();
    // The text carries three private-use characters: two in the first paragraph and one that makes
    // up the whole second paragraph. The footnote, the endnote and the table are attached below.
    const auto story = text_frame(doc, {36, 36, 400, 300}, "Intro\xee\x80\x8a and\xee\x80\x8f\n\xee\x80\x89");
    velmora_doc::story::Story& s = *doc.story_mut(story);
    velmora_doc::story::ParaFormat format;
    velmora_doc::notes::Footnote note;
    note.id = 1;
    note.text = *velmora_doc::story::Story::with_text(0, "A footnote.", format);
    s.notes.set(0, base::Shared<velmora_doc::notes::Footnote>(note));
    // The same local note is filled again, so footnote and endnote both have id 1; they go into
    // separate containers.
    note.text = *velmora_doc::story::Story::with_text(0, "An endnote.", format);
    s.endnotes.set(0, base::Shared<velmora_doc::notes::Footnote>(note));
    velmora_doc::table::Table table;
    table.id = 1;
    table.rows = {{.height = 10, .mode = {}, .kind = velmora_doc::table::RowKind::Header},
                  {.height = 10, .mode = {}, .kind = velmora_doc::table::RowKind::Body}};
    table.columns = {{50}, {50}};
    // Two rows of two columns need exactly four cells.
    std::vector<velmora_doc::table::Cell> cells(4);
    for (std::size_t i = 0; i < 4; ++i) cells[i].text = *velmora_doc::story::Story::with_text(0, "cell", format);
    table.cells = cells;
    // Paragraph 1 is the second one, counted from zero. The number it is given must be the key
    // under which the table is stored in the next step.
    s.paras.update(1, [&](auto& e) { e.make_mut().table = 1; });
    s.tables.insert_or_assign(1, base::Shared<velmora_doc::table::Table>(table));

    graphic_frame(doc, {36, 320, 136, 420}, "scan.tif", "image/tiff", tiny_tiff());
    velmora_compose::cache::Cache cache;
    velmora_doc::Document page_source = blank_document();
    // Exporting a blank document yields a real PDF page to place, so the test needs no file on
    // disk.
    auto pdf = velmora_pdf::export_::export_pdf_with_report(page_source, cache, {});
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a document. The fallback to empty bytes below keeps a failed export
    // from being dereferenced.
    EXPECT_TRUE(pdf.has_value());
    graphic_frame(doc, {36, 440, 136, 540}, "drawing.pdf", "application/pdf", pdf ? pdf->bytes : std::vector<std::uint8_t>{});
    // The data begins like a BMP file but stops after four bytes, so it cannot be decoded.
    graphic_frame(doc, {36, 560, 136, 660}, "broken.bmp", "image/bmp", {'B', 'M', 1, 2});
    return doc;
}

// Checks that images are converted or left out with a warning, and that notes and table reach the
// chapter. Language and path are given as numbers and must count as absent: the language falls
// back to "en" and the package comes back in the answer. The empty title is a string and is kept.
TEST(EpubCommand, ConvertedImagesNotesAndTablePassEpubcheck) {
    velmora_engine::Session session = session_with(mixed_fixture());
    const auto answer = session.execute("file.exportEpub", params_of(R"({"language": 5, "path": 5, "title": ""})"));
    ASSERT_TRUE(answer) << error_of(answer);
    const auto bytes = decoded(*answer);
    ASSERT_FALSE(bytes.empty()) << "a path that is no string returns the bytes";
    // The whole list is compared, so the order matters too: the unreadable image is reported
    // before the missing alt texts, although it was placed last.
    EXPECT_EQ(warnings_of(*answer), (std::vector<std::string>{
                            "`broken.bmp` could not be read; left out",
                            "scan.tif: no alt text (Object Export Options); exported as decorative (alt=\"\")",
                            "drawing.pdf: no alt text (Object Export Options); exported as decorative (alt=\"\")"}));
    const std::string opf = entry(bytes, "OEBPS/content.opf");
    EXPECT_TRUE(opf.find("<dc:title></dc:title>") != std::string::npos);
    EXPECT_TRUE(opf.find("<dc:language>en</dc:language>") != std::string::npos);
    // The manifest may name neither source format, since both images have to be stored in a
    // converted form.
    EXPECT_EQ(opf.find("image/tiff"), std::string::npos) << opf;
    EXPECT_EQ(opf.find("application/pdf"), std::string::npos) << opf;
    EXPECT_EQ(opf.find("broken"), std::string::npos) << opf;
    const std::string chapter = entry(bytes, "OEBPS/content.xhtml");
    EXPECT_NE(chapter.find("A footnote."), std::string::npos);
    EXPECT_NE(chapter.find("An endnote."), std::string::npos);
    // The table's first row is of the header kind, which must come out as a table head.
    EXPECT_NE(chapter.find("<thead>"), std::string::npos);
    // The title is given empty on purpose here; epubcheck judges a titled copy.
    const auto titled = session.execute("file.exportEpub", params_of(R"({"title": "Mixed"})"));
    ASSERT_TRUE(titled) << error_of(titled);
    EXPECT_EQ(judged("epub", decoded(*titled)), "");

    const auto html = session.execute("file.exportHtml", params_of("{}"));
    ASSERT_TRUE(html) << error_of(html);
    const std::string page = html->find("text")->as_string();
    // Images in the HTML page are data URIs, so a TIFF that was not converted would show here.
    EXPECT_EQ(page.find("data:image/tiff"), std::string::npos);
    EXPECT_EQ(judged("html", std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size())), "");
}

// Covers a cover image of the wrong format, a cover image that does not exist, frames exported as
// pictures, and the margin such pictures need around an item.
TEST(EpubCommand, CoverErrorsAndItemsAsPictures) {
    velmora_doc::Document doc = blank_document();
    const auto a = frame_at(doc, {10, 10, 60, 60});
    const auto b = frame_at(doc, {100, 10, 160, 60});
    for (const auto id : {a, b}) {
        // Filled and marked for rasterizing, both frames must become pictures although they have
        // no content of their own.
        doc.item_mut(id)->fill.make_mut().swatch = "[Black]";
        doc.item_mut(id)->export_options.rasterize = true;
    }
    velmora_engine::Session session = session_with(doc);

    base::testing::ScratchFile gif(".gif");
    // The length is passed because the data holds zero bytes, at the first of which a plain C
    // string would end.
    gif.write(std::string_view("GIF89a\x01\x00\x01\x00", 10));
    base::testing::ScratchFile out(".epub");
    // The output path must be free before the export, otherwise the later check could not tell
    // that nothing was written.
    std::filesystem::remove(out.path());
    const auto refused = session.execute(
        "file.exportEpub",
        base::json::Value(base::json::Object{{"coverImage", gif.path().string()}, {"path", out.path().string()}}));
    EXPECT_EQ(error_of(refused), "the cover image must be a PNG or JPEG file");
    EXPECT_FALSE(std::filesystem::exists(out.path())) << "nothing is written";
    const auto missing = session.execute("file.exportEpub", params_of(R"({"coverImage": "/nonexistent/c.png"})"));
    EXPECT_EQ(error_of(missing), "/nonexistent/c.png: the file is missing");

    const auto answer = session.execute("file.exportEpub", params_of("{}"));
    ASSERT_TRUE(answer) << error_of(answer);
    const auto bytes = decoded(*answer);
    std::size_t pictures = 0;
    for (const auto& [name, data] : entries_of(bytes)) {
        // The hyphen after the id keeps item 1 from matching the pictures of item 12.
        if (name.starts_with(fmt::format("OEBPS/images/effects-{}-", a)) ||
            name.starts_with(fmt::format("OEBPS/images/effects-{}-", b))) {
            ++pictures;
            EXPECT_TRUE(data.starts_with("\x89PNG"));
        }
    }
    EXPECT_EQ(pictures, 2U);
    // `doc` still has the assets from before the export, so equal counts show that the pictures
    // were not added to the document in the session.
    EXPECT_EQ(session.active_doc()->doc->assets.size(), doc.assets.size()) << "the open document is not changed";

    // The picture's margin: shadow 1.6 × size + distance + 1, stroke or arrowheads, and 2.
    velmora_doc::item::Item item = *doc.item(a);
    item.effects.make_mut().drop_shadow.on = true;
    item.effects.make_mut().drop_shadow.size = 10;
    item.effects.make_mut().drop_shadow.distance = 5;
    item.stroke.make_mut().weight = 0;
    // With no stroke the sum is 1.6 × 10 + 5 + 1 = 22, and 2 more makes 24.
    EXPECT_DOUBLE_EQ(velmora_pdf::flatten::effect_margin(item, 2.0), 24.0);
    item.stroke.make_mut().weight = 1;
    item.stroke.make_mut().end = velmora_doc::item::Arrowhead::Simple;
    // The shadow is unchanged, so the stroke with its arrowhead accounts for the additional 5.5.
    EXPECT_DOUBLE_EQ(velmora_pdf::flatten::effect_margin(item, 2.0), 29.5);
}

// Which document fonts are packaged: the embedding bits of the font's OS/2
// table decide (restricted licence and bitmap-only refused; preview & print,
// editable and installable packaged), and a face out of a collection is
// refused whatever its bits say.
TEST(EpubCommand, FontsArePackagedByTheirEmbeddingPermissions) {
    namespace ft = velmora_fonts::testing;
    // One font to build and the outcome expected for it. `fs_type` is the value of the embedding
    // field written into the font.
    struct Case {
        const char* family;
        std::uint16_t fs_type;
        bool collection;
        bool packaged;
    };
    // "Fixture Mixed" sets both the restricted bit and the preview bit (2 + 4 = 6) and is still
    // packaged, so the more permissive bit decides. "Fixture Collected" has the same bits as
    // "Fixture Installable" and differs only in being in a collection.
    const Case cases[] = {
        {"Fixture Restricted", 0x0002, false, false}, {"Fixture Bitmap", 0x0200, false, false},
        {"Fixture Preview", 0x0004, false, true},     {"Fixture Editable", 0x0008, false, true},
        {"Fixture Mixed", 0x0006, false, true},       {"Fixture Installable", 0x0000, false, true},
        {"Fixture Collected", 0x0000, true, false},
    };
    velmora_doc::Document doc = blank_document();
    auto faces = std::make_shared<std::vector<velmora_fonts::fontdb::FacePtr>>();
    auto& styles = doc.styles.make_mut();
    for (const Case& c : cases) {
        ft::ByteVec bytes = ft::make_font({.family = c.family, .fs_type = c.fs_type});
        // A collection of a single font is enough: it is the container that must lead to the
        // refusal.
        if (c.collection) bytes = ft::make_collection({bytes});
        faces->push_back(velmora_fonts::fontdb::make_face(velmora_fonts::sfnt::FontData::owned(bytes),
                                                  velmora_fonts::fontdb::FontSource::compiled_in(), 0, c.family, "Regular", {}));
        // Each family gets a paragraph style that uses it, so that the document asks for the font.
        // Family and style name must equal those given to make_face.
        velmora_doc::styles::ParagraphStyle style{.name = std::string("Uses ") + c.family};
        style.chars.font_family = c.family;
        style.chars.font_style = "Regular";
        styles.paragraph.push_back(std::move(style));
    }
    const velmora_fonts::fontdb::ScopedFonts fonts(velmora_fonts::fontdb::FontDb::global(), faces);
    const auto [packaged, warnings] = command::fonts_to_embed(doc, fonts);
    for (const Case& c : cases) {
        // The families are looked up by name rather than by comparing list sizes, so other fonts
        // used by the blank document do not matter.
        const bool found = std::ranges::any_of(packaged, [&](const EmbeddedFont& f) { return f.family == c.family; });
        EXPECT_EQ(found, c.packaged) << c.family;
        const bool warned =
            std::ranges::any_of(warnings, [&](const std::string& w) { return w.find(c.family) != std::string::npos; });
        // A refused font must be named in a warning and a packaged one must not. The search is by
        // substring, so no family in the table may contain the name of another.
        EXPECT_EQ(warned, !c.packaged) << c.family;
    }
}

}  // namespace
}  // namespace velmora_epub

#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "images/codecs.hpp"
#include "render/cache_compositions.hpp"
#include "render/renderer.hpp"

namespace velmora_epub {
namespace {

using namespace velmora_epub::testing;
using base::json::testing::warnings_of;

// Sets VELMORA_RENDER_THREADS for the scope.
class RenderThreadsFor {
public:
    // Copies the old value into a string before setenv runs, since the pointer from getenv may no
    // longer be valid after the variable changes. The variable belongs to the whole process, so
    // the object must exist before the work that reads it.
    explicit RenderThreadsFor(const char* value) {
        if (const char* old = std::getenv("VELMORA_RENDER_THREADS")) before_ = old;
        setenv("VELMORA_RENDER_THREADS", value, 1);
    }
    // A variable that was not set before is removed again rather than left as an empty string.
    ~RenderThreadsFor() {
        if (before_)
            setenv("VELMORA_RENDER_THREADS", before_->c_str(), 1);
        else
            unsetenv("VELMORA_RENDER_THREADS");
    }

private:
    // Empty when the variable was not set, which is different from set to an empty value.
    std::optional<std::string> before_;
};

// Pages are encoded several at a time: with one render thread they go two by
// two, and five pages end on a batch of one. Each page keeps its own picture
// and text, in page order.
TEST(EpubCommand, FixedPagesKeepTheirOrderAcrossEncodingBatches) {
    // Declared before the session, so the setting is in force for all of its work and is restored
    // only after the session is gone.
    const RenderThreadsFor threads("1");
    velmora_engine::Session session = session_with(blank_document(5));
    // Page p gets its own text and its own frame top (36, 56, up to 116), so two swapped pages
    // would differ both in words and in pixels. Doubled braces are literal ones for fmt.
    for (int p = 0; p < 5; ++p) {
        const auto frame = session.execute(
            "frame.create", params_of(fmt::format(R"({{"spread": {}, "rect": [36, {}, 400, 300], "content": "text",
                                                     "text": "Page number {}"}})",
                                                  p, 36 + 20 * p, p + 1)));
        ASSERT_TRUE(frame) << error_of(frame);
    }
    const auto fixed = session.execute("file.exportFixedEpub", params_of("{}"));
    ASSERT_TRUE(fixed) << error_of(fixed);
    EXPECT_EQ(fixed->find("pages")->as_u64(), 5U);
    const auto package = decoded(*fixed);

    const velmora_doc::Document& doc = *session.active_doc()->doc;
    // The expected pictures come from a fresh cache and renderer and are made one page at a time,
    // independent of the export's batches.
    velmora_compose::cache::Cache cache;
    velmora_render::CacheCompositions compositions(cache);
    velmora_render::Renderer renderer;
    for (std::uint64_t p = 0; p < 5; ++p) {
        // Files and texts count pages from 1, while the renderer counts from 0.
        EXPECT_NE(entry(package, fmt::format("OEBPS/page{}.xhtml", p + 1)).find(fmt::format("Page number {}", p + 1)),
                  std::string::npos)
            << p;
        // The scale must be the export's own constant, or the two pictures would differ in size.
        const auto image = renderer.render_page(doc, compositions, p, false, command::kEpubScale,
                                                velmora_render::RenderOptions::page_default());
        ASSERT_TRUE(image);
        // The page's own pixels, in whichever lossless form of PNG is smallest.
        const std::vector<std::uint8_t> png = image->to_png();
        const std::string stored = entry(package, fmt::format("OEBPS/pages/p{}.png", p + 1));
        const auto page_pixels = velmora_images::codecs::decode_png(
            velmora_images::Bytes(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
        // Checked before the comparison, so that two failed decodings cannot pass as equal.
        ASSERT_TRUE(page_pixels) << p;
        // Decoded pixels are compared, because the package stores a smaller encoding whose bytes
        // differ from those of to_png.
        EXPECT_EQ(page_pixels, velmora_images::codecs::decode_png(png)) << p;
        EXPECT_LT(stored.size(), png.size()) << p;
    }
}

// The long commands stop early when the program is asked to end, and work
// again once it is not.
TEST(EpubCommand, LongWorkStopsWhenTheProgramIsEnding) {
    // Runs the commands twice on one session: first with the stop flag set, when each must fail
    // with the stop text, then with it cleared, when each must succeed.
    velmora_engine::Session session = sample_session();
    velmora_pdf::command::install(session);
    // mkdtemp replaces the X's in place and needs a writable buffer, hence the string. The
    // parameters for file.package must be built after that call, when the name is final.
    std::string folder = (std::filesystem::temp_directory_path() / "velmora-stop-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string package = R"({"dir": ")" + folder + R"(/package"})";
    const struct {
        const char* command;
        std::string params;
    } cases[] = {
        {"file.exportPdf", "{}"},   {"file.printBooklet", "{}"}, {"file.exportFixedEpub", "{}"},
        {"file.exportEpub", "{}"},  {"preflight.run", "{}"},     {"file.package", package},
        {"file.exportHtml", "{}"},  {"file.exportIdml", "{}"},
    };
    const auto revision = session.active_doc()->revision;
    // The flag is global and is set before any command starts, so the test covers a stop that is
    // already requested when the work begins.
    base::cancel::ENDING = true;
    for (const auto& c : cases) {
        const auto stopped = session.execute(c.command, params_of(c.params));
        ASSERT_FALSE(stopped) << c.command;
        // The text is checked so that a command failing for some other reason does not count as
        // stopped.
        EXPECT_NE(error_of(stopped).find(base::cancel::kStoppedText), std::string::npos) << error_of(stopped);
    }
    // Once the flag is cleared, the same session must still be usable; a stopped command may leave
    // nothing behind that blocks the next run.
    base::cancel::ENDING = false;
    EXPECT_EQ(session.active_doc()->revision, revision);
    for (const auto& c : cases) {
        const auto done = session.execute(c.command, params_of(c.params));
        EXPECT_TRUE(done) << c.command << ": " << error_of(done);
    }
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace velmora_epub

namespace velmora_epub {
namespace {

using namespace velmora_epub::testing;
using base::json::testing::warnings_of;

// pandoc's plain text of an HTML page or an EPUB package; none without pandoc.
std::optional<std::string> pandoc_text(std::string_view from, std::span<const std::uint8_t> bytes) {
    // No result means that the check cannot be made here, and the caller skips it instead of
    // failing.
    if (!base::testing::have_tool("pandoc")) return std::nullopt;
    base::testing::ScratchFile file(from == "epub" ? ".epub" : ".html");
    file.write(bytes);
    // Without wrapping, a paragraph stays on one line, so a phrase that the caller searches for is
    // not split by a line break.
    return base::testing::run_tool(fmt::format("pandoc -f {} -t plain --wrap=none {}", from, file.quoted()));
}


// What the flowing exports write of a layout that does not show all its text,
// told by their warnings and read back by pandoc: an overset story is written
// whole, a story of a parent page and an image without its file are left out,
// and each is said.
TEST(EpubCommand, FlowingExportsSayWhatTheyHoldBeyondTheLayoutAndWhatTheyLeaveOut) {
    velmora_doc::Document doc = blank_document();
    std::string long_text = "Opening words.";
    // Forty numbered paragraphs cannot fit in a frame 44 points high. "Closingword" stands at the
    // very end, so finding it in an export shows that the text was written through to its last
    // word.
    for (int i = 0; i < 40; ++i) long_text += fmt::format("\nParagraph {} of the body.", i);
    long_text += "\nClosingword";
    const auto overset = text_frame(doc, {36, 36, 300, 80}, long_text);
    (void)text_frame(doc, {36, 400, 300, 500}, "Short fitting note");
    // The result holds the new story's id in `second`, which is used below to check that warnings
    // do not show ids.
    const auto parent = doc.add_text_frame(velmora_doc::edit::SpreadRef::parent(0), {36, 700, 300, 740},
                                           doc.layers->front().id, "Running head", {});
    ASSERT_TRUE(parent);
    const auto gone = graphic_frame(doc, {320, 36, 400, 116}, "gone.png", "image/png", {});
    velmora_doc::Asset& lost = doc.assets.find_mut(std::get<velmora_doc::item::Graphic>(doc.item(gone)->content).asset)
                                   ->make_mut();
    // The asset has no data of its own and its link leads nowhere, so there is no source left to
    // read the image from.
    lost.link = "/nowhere/gone.png";
    // This image has valid data, so the only reason to leave it out is that it lies on a parent
    // page.
    graphic_frame(doc, {36, 750, 80, 780}, "logo.tif", "image/tiff", tiny_tiff(), velmora_doc::edit::SpreadRef::parent(0));
    // A frame the EPUB turns into a picture shows what the layout shows.
    const auto pictured =
        text_frame(doc, {320, 200, 420, 215}, "Pictured words run on\nand on\nuntil Hiddenword");
    // The frame is only 15 points high, so its last line is overset. Marked for rasterizing, it
    // becomes a picture in the EPUB, while the HTML export still writes its text.
    doc.item_mut(doc.story(pictured)->frames.front())->export_options.rasterize = true;
    velmora_engine::Session session = session_with(doc);

    const auto html = session.execute("file.exportHtml", params_of("{}"));
    ASSERT_TRUE(html) << error_of(html);
    const auto epub = session.execute("file.exportEpub", params_of("{}"));
    ASSERT_TRUE(epub) << error_of(epub);
    const std::string page = html->find("text")->as_string();
    const auto package = decoded(*epub);
    const std::span<const std::uint8_t> page_bytes(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());

    // `overset_at` is used as a byte offset into the text, while the warning counts characters.
    // Hence both the whole and the visible part are counted as UTF-8 and subtracted.
    const std::size_t tail = base::utf8::count_chars(long_text) -
                             base::utf8::count_chars(long_text.substr(0, *session.cache->get(*session.active_doc()->doc,
                                                                                              overset)->overset_at));
    // The two exports must agree on these warnings; where they differ, over the rasterized frame,
    // they are checked separately below.
    for (const auto& warnings : {warnings_of(*html), warnings_of(*epub)}) {
        const std::string all = fmt::format("{}", fmt::join(warnings, "\n"));
        EXPECT_NE(all.find(fmt::format("the story \u201C{}\u201D is overset on page 1: the {} characters the layout does "
                                       "not show are exported",
                                       velmora_engine::cmd::export_::first_words(long_text), tail)),
                  std::string::npos)
            << all;
        EXPECT_NE(all.find("the story \u201CRunning head\u201D on parent A-Parent is left out: parent pages are not "
                           "exported"),
                  std::string::npos)
            << all;
        EXPECT_NE(all.find("image `gone.png` is missing (/nowhere/gone.png) and was left out"), std::string::npos)
            << all;
        EXPECT_NE(all.find("image `logo.tif` on parent A-Parent is left out: parent pages are not exported"),
                  std::string::npos)
            << all;
        EXPECT_EQ(all.find("Short fitting note"), std::string::npos) << "the fitting story is not named";
        EXPECT_EQ(all.find(" s" + std::to_string(parent->second)), std::string::npos) << "no story is named by its id";
        // The five are the two overset stories, the parent page's story, the missing image and the
        // parent page's image. Warnings about alt text are left out of the count.
        EXPECT_EQ(std::ranges::count_if(warnings, [](const std::string& w) { return !w.contains("no alt text"); }), 5)
            << all;
    }
    // The shortened title is made with first_words, as the expected warning above does, so the
    // test does not depend on where the text is cut.
    const std::string pictured_overset = fmt::format(
        "the story \u201C{}\u201D is overset on page 1: ",
        velmora_engine::cmd::export_::first_words("Pictured words run on\nand on\nuntil Hiddenword"));
    EXPECT_THAT(warnings_of(*html), ::testing::Contains(::testing::StartsWith(pictured_overset + "the ")));
    EXPECT_THAT(warnings_of(*html), ::testing::Contains(::testing::EndsWith(" the layout does not show are exported")));
    // AllOf ties both ends to a single warning. The EPUB holds a picture of this frame, so the
    // hidden characters are reported as not printed instead of exported.
    EXPECT_THAT(warnings_of(*epub),
                ::testing::Contains(::testing::AllOf(::testing::StartsWith(pictured_overset),
                                                     ::testing::EndsWith(" characters are not printed"))));
    // The files hold what the warnings say.
    for (const auto& [from, bytes] : {std::pair{"html", page_bytes}, std::pair{"epub", std::span(package)}}) {
        const std::optional<std::string> text = pandoc_text(from, bytes);
        if (!text) continue;
        EXPECT_NE(text->find("Closingword"), std::string::npos) << from << ": the overset text is written";
        EXPECT_NE(text->find("Short fitting note"), std::string::npos) << from;
        EXPECT_EQ(text->find("Running head"), std::string::npos) << from << ": the parent page's story is not";
        // One comparison for both formats: the hidden word must be absent from the EPUB and
        // present in the HTML. The string_view makes it compare the text and not the pointers.
        EXPECT_EQ(text->find("Hiddenword") == std::string::npos, from == std::string_view("epub")) << from;
    }
    EXPECT_EQ(judged("epub", package), "");

    // A layout that shows everything gets no warning.
    velmora_doc::Document quiet = blank_document();
    text_frame(quiet, {36, 36, 300, 200}, "All of it shows");
    // A second session, so that nothing from the first document can reach these answers.
    velmora_engine::Session calm = session_with(quiet);
    const auto calm_html = calm.execute("file.exportHtml", params_of("{}"));
    ASSERT_TRUE(calm_html) << error_of(calm_html);
    // With nothing to report, the HTML answer must have no "warnings" key at all, not an empty
    // list.
    EXPECT_EQ(calm_html->find("warnings"), nullptr);
    const auto calm_epub = calm.execute("file.exportEpub", params_of("{}"));
    ASSERT_TRUE(calm_epub) << error_of(calm_epub);
    EXPECT_TRUE(warnings_of(*calm_epub).empty());
}

}  // namespace
}  // namespace velmora_epub
