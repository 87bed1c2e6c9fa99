// Placing graphics, PDF pages and layout pages, the place cursor, snippets,
// the object library and the content conveyor.
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/testing/json_testing.hpp"
#include "base/testing/tools.hpp"
#include "compose/flow/compose.hpp"
#include "doc/text/story_order.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/place/library.hpp"
#include "engine/cmd/place/place_text.hpp"
#include "format/format.hpp"
#include "geom/shapes.hpp"
#include "helpers.hpp"
#include "images/images.hpp"
#include "images/tests/crashing_helper.hpp"
#include "images/tiff.hpp"
#include "render/renderer.hpp"

namespace engine_cmd_test {
namespace {

namespace fs = std::filesystem;
using base::json::Object;

// Makes a solid, opaque picture, the same in each row, so tests that care about size or decoding
// needn't keep image files. The encoder hands the callback a row number, unused here, and a buffer
// for one row; the callback must fill 4 bytes for each of the `w` pixels, in the order red, green,
// blue, alpha.
std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h) {
    return velmora_images::encode_png(w, h, [w](std::uint32_t, std::uint8_t* out) {
        for (std::uint32_t x = 0; x < w; ++x) {
            out[4 * x] = 200;
            out[4 * x + 1] = 40;
            out[4 * x + 2] = 40;
            out[4 * x + 3] = 255;
        }
    });
}

// A PDF whose pages have the given media boxes (width, height) and, when
// given, one trim box [llx lly urx ury] on every page.
std::vector<std::uint8_t> pdf_of(const std::vector<std::pair<double, double>>& pages,
                                 std::optional<std::array<double, 4>> trim = std::nullopt) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    // Notes where the object begins before appending it, so the offset points at its "N 0 obj"
    // line. The number is the count of offsets so far, which means the order of calls numbers the
    // objects: the catalog is 1, the page tree 2 and the pages follow from 3. The references
    // written as "2 0 R" below rely on that order.
    auto object = [&](std::string body) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // The pages aren't written yet, so their numbers are foretold: page index 0 becomes object 3,
    // index 1 object 4. Another object written between the tree and the pages would make these
    // references wrong.
    for (std::size_t i = 0; i < pages.size(); ++i) kids += fmt::format("{} 0 R ", 3 + i);
    object(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    for (const auto& [w, h] : pages) {
        std::string extra;
        if (trim) extra = fmt::format(" /TrimBox [{} {} {} {}]", (*trim)[0], (*trim)[1], (*trim)[2], (*trim)[3]);
        object(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}]{} >>", w, h, extra));
    }
    // Taken before the table is appended, since `startxref` has to give the byte offset of the
    // word `xref` itself.
    const std::size_t xref = out.size();
    // The table counts one entry more than there are objects, because entry 0 heads the list of
    // free objects. PDF wants entries of exactly 20 bytes, hence the ten padded digits and the
    // blank before the line end.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    for (const std::size_t at : offsets) out += fmt::format("{:010} 00000 n \n", at);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
    return {out.begin(), out.end()};
}

// Builds the parameters by which a command takes a file as Base64 in place of a path. The key
// `name` is left out when empty, so the command falls back on a name of its own; the test of PNG
// widths below relies on that and finds "image".
Value b64(const std::vector<std::uint8_t>& bytes, std::string_view name = "") {
    Object o{{"base64", Value(cmd::file::base64_encode(bytes))}};
    if (!name.empty()) o.insert_or_assign("name", Value(std::string(name)));
    return Value(std::move(o));
}

// Returns the parameters with one key set, so calls can be nested to set several: `with(with(p,
// "x", ...), "y", ...)`.
Value with(Value params, std::string_view key, Value value) { return cmd::with_param(params, key, std::move(value)); }

// Null both when the item doesn't exist and when it holds something other than a graphic, so a
// test can tell a filled frame from an empty one by this pointer alone.
const velmora_doc::item::Graphic* graphic_of(const Session& s, std::uint64_t id) {
    const auto* item = s.active_doc()->doc->item(id);
    return item ? std::get_if<velmora_doc::item::Graphic>(&item->content) : nullptr;
}

// Reads through the item pointer without a check: the id must be one the active document holds, as
// it is when it comes straight from a successful command.
velmora_geom::Rect outline_of(const Session& s, std::uint64_t id) {
    return s.active_doc()->doc->item(id)->bounds();
}

// Makes a frame through the command, as a user would, and returns its id. `rect` is spliced into
// the JSON as it stands, so it must be a JSON array of left, top, right, bottom. A failure is
// recorded and gives 0, and the test runs on. Tests below rely on the new frame being left
// selected.
std::uint64_t frame_at(Session& s, std::string_view rect, std::string_view content = "graphic") {
    auto made = s.execute("frame.create", json(fmt::format(R"({{"rect": {}, "content": "{}"}})", rect, content)));
    EXPECT_TRUE(made) << error_text(made);
    return made ? made->find("id")->as_u64() : 0;
}

// The process id in the name keeps test programs running at the same time out of one another's
// files. Within one process the same name gives the same directory, and an existing one is no
// error. The caller removes it at the end.
fs::path scratch_dir(std::string_view name) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("velmora-place-{}-{}", name, ::getpid());
    fs::create_directories(dir);
    return dir;
}

TEST(PlaceTest, GraphicsPdfPagesAndFrames) {
    Session s = session_with_document();
    // The three pages differ in size, so the stored size shows which page an asset was made from.
    const auto pdf3 = pdf_of({{1000, 500}, {300, 200}, {100, 100}});

    // No source: the dialog is asked for and nothing changes.
    const auto before = s.active_doc()->doc;
    auto none = s.execute("file.place", json("{}"));
    ASSERT_TRUE(none) << error_text(none);
    EXPECT_TRUE(none->is_null());
    // The command succeeds with null, and the request for the dialog waits in the session's list
    // for the interface to take up.
    ASSERT_EQ(s.ui_requests.size(), 1u);
    EXPECT_EQ(std::get<velmora_engine::tooling::DialogRequest>(s.ui_requests[0]).kind, "place");
    // Compares the handles, not the contents: the very same document object must still be there,
    // which is stricter than finding an equal one. The refusals below are held to the same test.
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));

    struct Refused {
        Value params;
        std::string error;
    };
    // `pdfPage` counts from 1, so with three pages both 0 and 4 lie outside. The names for
    // `pdfCrop` are matched by case, so "Trim" is unknown while "trim" is accepted further down.
    // The SVG is well formed but 0 by 0 in size. An empty `error` marks a row whose wording isn't
    // compared.
    const std::vector<Refused> refused = {
        {with(b64(pdf3, "a.pdf"), "pdfPage", Value(4)), "invalid parameters for `file.place`: the PDF has 3 page(s)"},
        {with(b64(pdf3, "a.pdf"), "pdfPage", Value(0)), "invalid parameters for `file.place`: the PDF has 3 page(s)"},
        {with(b64(pdf3, "a.pdf"), "pdfCrop", Value("Trim")),
         "invalid parameters for `file.place`: unknown pdfCrop `Trim` (crop, trim, bleed, art, media)"},
        {b64(std::vector<std::uint8_t>{'<', 's', 'v', 'g', ' ', 'x', 'm', 'l', 'n', 's', '=', '"', 'h', '"', ' ', 'w', 'i',
                                       'd', 't', 'h', '=', '"', '0', '"', ' ', 'h', 'e', 'i', 'g', 'h', 't', '=', '"', '0',
                                       '"', '/', '>'},
             "zero.svg"),
         "invalid parameters for `file.place`: unsupported or corrupt image"},
        {b64(std::vector<std::uint8_t>{1, 2, 3}, "junk.png"),
         "invalid parameters for `file.place`: unsupported or corrupt image"},
        {b64(std::vector<std::uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, "old.doc"),
         "invalid parameters for `file.place`: unsupported text file: legacy Word .doc (save it as .docx)"},
        {json(R"({"path": "/nonexistent/velmora/x.png"})"), ""},
    };
    for (const auto& row : refused) {
        auto r = s.execute("file.place", row.params);
        ASSERT_FALSE(r) << row.error;
        // The text for a path that doesn't exist is left open; such a row still has to be refused
        // and to leave the document untouched.
        if (!row.error.empty()) {
            EXPECT_EQ(error_text(r), row.error);
        }
        EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    }

    // pdfPage 2.0 is not an integer: page 1 is placed.
    auto first = s.execute("file.place", with(b64(pdf3, "a.pdf"), "pdfPage", Value(2.0)));
    ASSERT_TRUE(first) << error_text(first);
    const auto* asset = s.active_doc()->doc->assets.find(first->find("asset")->as_u64());
    ASSERT_NE(asset, nullptr);
    // An asset counts its page from 0 where the parameter counts from 1, so page 1 is stored as 0.
    EXPECT_EQ((*asset)->page, 0u);
    EXPECT_EQ((*asset)->name, "a.pdf");
    // Placing leaves the new frame selected. The steps below clear the selection when the next
    // placement is to start with nothing selected.
    EXPECT_EQ(s.active_doc()->selection.items, std::vector<std::uint64_t>{first->find("id")->as_u64()});

    // A 1000 × 500 page filling a 100 × 100 frame: the larger scale, centred.
    const std::uint64_t frame = frame_at(s, "[0, 0, 100, 100]");
    auto filled = s.execute("file.place", with(b64(pdf3, "a.pdf"), "frame", Value(frame)));
    ASSERT_TRUE(filled) << error_text(filled);
    const auto* g = graphic_of(s, frame);
    ASSERT_NE(g, nullptr);
    // The scales that fit are 100/1000 = 0.1 across and 100/500 = 0.2 down. Filling takes the
    // larger, 0.2, so the page is drawn 200 by 100. The 100 too many across are split between both
    // sides, which puts its left edge at -50 and its top at 0.
    EXPECT_DOUBLE_EQ(g->xf.c[0], 0.2);
    EXPECT_DOUBLE_EQ(g->xf.c[4], -50.0);
    EXPECT_DOUBLE_EQ(g->xf.c[5], 0.0);
    // The frame keeps its outline although the page is drawn wider: what sticks out is cropped by
    // the frame, not added to it.
    EXPECT_EQ(outline_of(s, frame), (velmora_geom::Rect{0, 0, 100, 100}));
    // The same file twice keeps one asset.
    EXPECT_EQ(filled->find("asset")->as_u64(), first->find("asset")->as_u64());

    // Pages 1 and 2: two assets over one buffer.
    auto second = s.execute("file.place", with(b64(pdf3, "a.pdf"), "pdfPage", Value(2)));
    ASSERT_TRUE(second) << error_text(second);
    const auto* page2 = s.active_doc()->doc->assets.find(second->find("asset")->as_u64());
    // Looked up afresh, because the earlier pointer was taken from the document as it stood before
    // the commands since then.
    asset = s.active_doc()->doc->assets.find(first->find("asset")->as_u64());
    ASSERT_NE(page2, nullptr);
    EXPECT_NE((*page2)->id, (*asset)->id);
    EXPECT_EQ((*page2)->page, 1u);
    // For a PDF the size in `pixels` is that of the page in points, here the second page's 300 by
    // 200.
    EXPECT_EQ((*page2)->pixels, (std::pair<std::uint32_t, std::uint32_t>{300, 200}));
    // Two assets made from one file share the same buffer, so placing many pages of a large PDF
    // doesn't multiply its bytes in memory.
    EXPECT_TRUE((*page2)->bytes.ptr_eq((*asset)->bytes));

    // With nothing selected the next placement has to make a frame of its own, whose width can
    // then be measured.
    s.active_doc()->selection = {};
    // Widths of new frames on 612 pt pages; Base64 without a name is "image";
    // pdfCrop on a PNG is ignored.
    auto wide = s.execute("file.place", with(b64(png_of(2000, 10)), "pdfCrop", Value("Trim")));
    ASSERT_TRUE(wide) << error_text(wide);
    const auto wide_box = outline_of(s, wide->find("id")->as_u64());
    // A picture 2000 pixels wide is brought down to 0.6 of the page width: 612 × 0.6 = 367.2. The
    // product isn't exact in binary, hence the small tolerance.
    EXPECT_NEAR(wide_box.x1 - wide_box.x0, 367.2, 1e-9);
    EXPECT_EQ(s.active_doc()->doc->assets.find(wide->find("asset")->as_u64())->get().name, "image");
    s.active_doc()->selection = {};
    auto narrow = s.execute("file.place", b64(png_of(100, 10)));
    ASSERT_TRUE(narrow) << error_text(narrow);
    const auto narrow_box = outline_of(s, narrow->find("id")->as_u64());
    // At 100 pixels the picture is below that limit of 367.2, so it keeps its size, one point to a
    // pixel.
    EXPECT_DOUBLE_EQ(narrow_box.x1 - narrow_box.x0, 100.0);

    s.active_doc()->selection = {};
    // A trim box (10, 20, 50, 60) from the top-left at scale 0.5.
    const auto trimmed = pdf_of({{100, 100}}, std::array<double, 4>{10, 20, 60, 80});
    // `width` is the width of the whole page, not of the cropped part: 50 for a page 100 wide
    // gives the scale 0.5.
    auto crop = s.execute("file.place", json(fmt::format(
        R"({{"base64": "{}", "name": "t.pdf", "pdfCrop": "trim", "width": 50, "x": 200, "y": 300}})",
        cmd::file::base64_encode(trimmed))));
    ASSERT_TRUE(crop) << error_text(crop);
    const std::uint64_t cropped = crop->find("id")->as_u64();
    // The trim box is 60 - 10 = 50 wide and 80 - 20 = 60 high, so at half scale the frame measures
    // 25 by 30. Its top left corner stands at the point asked for, (200, 300).
    EXPECT_EQ(outline_of(s, cropped), (velmora_geom::Rect{200, 300, 225, 330}));
    // The page's own corner lies outside the frame, up and to the left by the scaled crop offset:
    // 200 - 10 × 0.5 = 195 and 300 - 20 × 0.5 = 290. PDF measures upward, so the offset from the
    // top is 100 - 80 = 20.
    EXPECT_DOUBLE_EQ(graphic_of(s, cropped)->xf.c[4], 195.0);
    EXPECT_DOUBLE_EQ(graphic_of(s, cropped)->xf.c[5], 290.0);
}

// The bytes of a PNG chunk with its length and CRC.
void png_chunk(std::vector<std::uint8_t>& out, std::string_view kind, const std::vector<std::uint8_t>& body) {
    // PNG stores its numbers with the highest byte first; the cast keeps the low 8 bits of the
    // shifted value. For 13 the bytes are 0, 0, 0, 13.
    const auto be32 = [&out](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // The length counts the body alone, without the four letters of the kind or the checksum.
    be32(static_cast<std::uint32_t>(body.size()));
    // The checksum covers the kind and the body but not the length, so both are gathered first and
    // then serve as the output and as the checksum's input.
    std::vector<std::uint8_t> crc_input(kind.begin(), kind.end());
    crc_input.insert(crc_input.end(), body.begin(), body.end());
    out.insert(out.end(), crc_input.begin(), crc_input.end());
    // The CRC-32 that PNG prescribes starts from all ones and is inverted at the end. Leaving out
    // either step gives another number, and a reader that checks it would reject the chunk before
    // the test's real subject is reached.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : crc_input) {
        crc ^= b;
        // One bit at a time, lowest first. `0u - (crc & 1u)` is all ones when the lowest bit is
        // set and 0 when it isn't, so the polynomial is mixed in just for a set bit, without a
        // branch. Unsigned arithmetic makes the wraparound well defined.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    be32(crc ^ 0xFFFFFFFFu);
}

// A PNG whose header says w × h pixels of RGBA and whose image data is a stub.
std::vector<std::uint8_t> png_header_only(std::uint32_t w, std::uint32_t h) {
    // The fixed signature of 8 bytes that opens a PNG; chunks follow it, the header first and the
    // end chunk last.
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    for (const std::uint32_t v : {w, h}) {
        for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    // 8 bits a channel and colour type 6, which is RGBA, then the standard compression and filter
    // methods and no interlacing. With width and height that makes the 13 bytes a PNG header has
    // to have.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    // Four bytes can't hold the pixels the header speaks of. This lets a test claim a picture of
    // 400 million pixels without ever allocating one.
    png_chunk(out, "IDAT", {0x78, 0x9C, 0x03, 0x00});
    png_chunk(out, "IEND", {});
    return out;
}

// A JPEG cut short (made by ImageMagick, then truncated) is drawn as far as
// it decodes, and placing it says so; the whole file places without a word.
TEST(PlaceTest, ADamagedJpegIsPlacedWithAWarning) {
    if (!base::testing::have_tool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    base::testing::ScratchFile file(".jpg");
    // The file is made anew by the tool at each run, so no fixed bytes can be expected; the test
    // compares how the whole and the shortened file are received.
    ASSERT_TRUE(base::testing::run_tool("convert -size 48x32 plasma: -quality 90 " + file.quoted()));
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<std::uint8_t> whole{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::uint8_t> cut = whole;
    // Keeping two thirds leaves the header and the first part of the picture, so there is
    // something to decode before the data runs out.
    cut.resize(whole.size() * 2 / 3);
    Session s = session_with_document();
    auto fine = s.execute("file.place", with(with(b64(whole, "whole.jpg"), "x", Value(10)), "y", Value(10)));
    ASSERT_TRUE(fine) << error_text(fine);
    // A clean placement has no `warnings` key at all, rather than an empty list; the other tests
    // look for the key in the same way.
    EXPECT_EQ(fine->find("warnings"), nullptr);
    auto placed = s.execute("file.place", with(with(b64(cut, "cut.jpg"), "x", Value(10)), "y", Value(10)));
    ASSERT_TRUE(placed) << error_text(placed);
    ASSERT_NE(placed->find("warnings"), nullptr);
    EXPECT_EQ(placed->find("warnings")->as_array()[0].as_string(),
              "cut.jpg: the JPEG file is damaged (cut short or corrupt): only what decodes is shown");
}

// Whatever can't be drawn is still placed: the command succeeds and adds a warning. The same
// reason then has to turn up in three places, the reply, the `bad` mark in the list of links and
// the preflight report, while a drawable file appears in none of them.
TEST(PlaceTest, AFileThatCanNeverBeDrawnIsPlacedWithAWarningAndListedAsBad) {
    // Cut in half, the file is still placed, but its image data no longer decodes.
    std::vector<std::uint8_t> truncated = png_of(64, 64);
    truncated.resize(truncated.size() / 2);
    // The flood lies at (200, 200), outside the filter's region of 100 by 100, so the tile step is
    // given an empty input. The reader stops on it, and the placement has to come through that
    // with a warning.
    const std::string tile = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)svg"
                             R"svg(<filter id="f" filterUnits="userSpaceOnUse" x="0" y="0" width="100" height="100">)svg"
                             R"svg(<feFlood x="200" y="200" width="10" height="10" result="a"/>)svg"
                             R"svg(<feOffset in="a" dx="1" result="b"/><feTile in="b"/></filter>)svg"
                             R"svg(<rect width="100" height="100" filter="url(#f)"/></svg>)svg";
    // One file with the name it is placed under. `reason` is the beginning of the explanation
    // expected, so a longer text after it doesn't matter.
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string reason;  // empty: drawn
    };
    // The last file is sound. It shows that the checks can also come out negative and that the
    // trouble with the files before doesn't carry over to it.
    const std::vector<Case> cases = {
        {"huge.png", png_header_only(20'000, 20'000), "at 20000 × 20000 pixels it is larger than an image can be drawn"},
        {"cut.png", truncated, "its image data can't be decoded (damaged or cut short)"},
        {"tile.svg", {tile.begin(), tile.end()}, "the SVG reader stopped"},
        {"fine.png", png_of(8, 8), ""},
    };
    Session s = session_with_document();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto placed = s.execute("file.place", with(with(b64(c.bytes, c.name), "x", Value(10)), "y", Value(10)));
        ASSERT_TRUE(placed) << error_text(placed);
        const Value* warnings = placed->find("warnings");
        // Checks both directions at once: a warning where a reason is given, none where it is
        // empty.
        EXPECT_EQ(warnings != nullptr, !c.reason.empty());
        if (warnings != nullptr) {
            const std::string warning = warnings->as_array()[0].as_string();
            EXPECT_TRUE(warning.starts_with(c.name + " can't be drawn: " + c.reason)) << warning;
        }
        auto listed = s.execute("links.list", json("{}"));
        ASSERT_TRUE(listed);
        // Points into `listed`, which outlives it within the loop body. It stays null when the
        // file's entry has no `bad` key.
        const Value* bad = nullptr;
        for (const Value& entry : listed->as_array()) {
            // Matched by asset id, not by position, so other entries in the list can't be mistaken
            // for this file's.
            if (entry.find("asset")->as_u64() == placed->find("asset")->as_u64()) bad = entry.find("bad");
        }
        EXPECT_EQ(bad != nullptr, !c.reason.empty());
        // Each placing fills the frame selected, the one placed before.
        auto preflight = s.execute("preflight.run", json("{}"));
        ASSERT_TRUE(preflight) << error_text(preflight);
        // The report is searched as flat text, so the test doesn't depend on how its entries are
        // nested. If writing it failed the text would be empty, and the rows with a reason would
        // fail.
        const std::string found = base::json::to_compact(*preflight).value_or("");
        EXPECT_EQ(found.find(fmt::format("Can't draw graphic: {}: {}", c.name, c.reason)) != std::string::npos,
                  !c.reason.empty())
            << found;
    }
}

TEST(PlaceTest, APdfPageWhoseHelperCrashesIsPlacedWithAWarningAndItsDocumentSavesAndOpens) {
    const fs::path dir = scratch_dir("crash");
    const auto crash = pdf_of({{211, 101}, {311, 151}});
    const auto fresh = pdf_of({{213, 103}});
    // The part of the warning that is the same wherever it turns up; the file's name and its page,
    // counted from 1, are put before it.
    const std::string crashed = "can't be drawn: the PDF reader stopped (Segmentation fault); the frame shows it crossed out";
    Session s = session_with_document();
    // Drawn well while the helper works: saved in a document of its own.
    auto drawn = s.execute("file.place", with(with(b64(fresh, "fresh.pdf"), "x", Value(10)), "y", Value(10)));
    ASSERT_TRUE(drawn) << error_text(drawn);
    using Texts = std::vector<std::string>;
    EXPECT_EQ(base::json::testing::warnings_of(*drawn), Texts{});
    // Saved before the crashing helper is put in, so this document comes from a time when its page
    // could be drawn. It is opened again further down, with the helper crashing.
    const std::string fresh_document = (dir / "fresh.velmora").string();
    ASSERT_TRUE(s.execute("file.save", json(fmt::format(R"({{"path": "{}"}})", fresh_document))));

    const velmora_images::testing::CrashingHelper crashing("pdfpage 0 ");
    ASSERT_TRUE(crashing.installed());
    ASSERT_TRUE(s.execute("file.new", json("{}")));
    std::uint64_t assets[2] = {};
    // The two pages go to different points, x = 10 and x = 20, so the second gets a frame of its
    // own instead of going into the first one's. Both ids are kept to tell the entries apart
    // below.
    for (std::uint32_t page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        auto placed = s.execute("file.place", with(with(with(b64(crash, "crash.pdf"), "pdfPage", Value(page)), "x",
                                                        Value(10.0 * page)), "y", Value(10)));
        ASSERT_TRUE(placed) << error_text(placed);
        assets[page - 1] = placed->find("asset")->as_u64();
        // Compares the whole list of warnings, so page 2 may not bring one, nor page 1 a second.
        EXPECT_EQ(base::json::testing::warnings_of(*placed), page == 1 ? Texts{"crash.pdf, page 1 " + crashed} : Texts{});
    }
    auto listed = s.execute("links.list", json("{}"));
    ASSERT_TRUE(listed);
    for (const Value& entry : listed->as_array()) {
        // The mark belongs to a page's asset and not to the file: both come from the same bytes,
        // yet page 1 alone is marked.
        const bool first = entry.find("asset")->as_u64() == assets[0];
        EXPECT_EQ(entry.find("bad") != nullptr, first) << base::json::to_compact(entry).value_or("");
    }
    auto preflight = s.execute("preflight.run", json("{}"));
    ASSERT_TRUE(preflight) << error_text(preflight);
    const std::string found = base::json::to_compact(*preflight).value_or("");
    EXPECT_NE(found.find("Can't draw graphic: crash.pdf, page 1: the PDF reader stopped (Segmentation fault)"),
              std::string::npos)
        << found;
    EXPECT_EQ(found.find("crash.pdf, page 2"), std::string::npos) << found;

    // Saved, opened again and saved again; the page that can't be drawn is named at each opening, and so is one
    // that drew before but whose helper now crashes.
    const std::string crash_document = (dir / "crash.velmora").string();
    ASSERT_TRUE(s.execute("file.save", json(fmt::format(R"({{"path": "{}"}})", crash_document))));
    for (const auto& [path, warning] : {std::pair{crash_document, "crash.pdf, page 1 " + crashed},
                                        std::pair{fresh_document, "fresh.pdf, page 1 " + crashed}}) {
        SCOPED_TRACE(path);
        auto opened = s.execute("file.open", json(fmt::format(R"({{"path": "{}"}})", path)));
        ASSERT_TRUE(opened) << error_text(opened);
        // Exactly one warning at each opening. In the document with two pages it is for page 1,
        // and page 2 stays out of it.
        EXPECT_EQ(base::json::testing::warnings_of(*opened), Texts{warning});
        // One asset for each placed page: two in the document with both pages, one in the other. A
        // page that can't be drawn keeps its asset through saving and opening.
        EXPECT_EQ(s.active_doc()->doc->assets.size(), path == crash_document ? 2u : 1u);
        // Without a path the document goes back to the file it was opened from. Saving must work
        // though a graphic in it can't be drawn.
        ASSERT_TRUE(s.execute("file.save", json("{}")));
    }
    // Packaged with an IDML copy, its placed file in Links/: the IDML package opens naming the page too.
    ASSERT_TRUE(s.execute("file.open", json(fmt::format(R"({{"path": "{}"}})", crash_document))));
    const fs::path packaged = dir / "package";
    auto package = s.execute("file.package", json(fmt::format(R"({{"dir": "{}", "idml": true}})", packaged.string())));
    ASSERT_TRUE(package) << error_text(package);
    std::optional<fs::path> idml;
    // The test doesn't assume what the package calls its IDML file, so it is found by its
    // extension; with none, `idml` stays empty and the check below stops the test.
    for (const auto& entry : fs::directory_iterator(packaged))
        if (entry.path().extension() == ".idml") idml = entry.path();
    ASSERT_TRUE(idml);
    auto from_idml = s.execute("file.openIdml", json(fmt::format(R"({{"path": "{}"}})", idml->string())));
    ASSERT_TRUE(from_idml) << error_text(from_idml);
    const Texts idml_warnings = base::json::testing::warnings_of(*from_idml);
    // Searched for instead of compared with the whole list, because reading IDML may bring
    // warnings of its own.
    EXPECT_NE(std::find(idml_warnings.begin(), idml_warnings.end(), "crash.pdf, page 1 " + crashed), idml_warnings.end())
        << base::json::to_compact(*from_idml).value_or("");
    // The same file once more, this time handed over as bytes: that way of opening has to give the
    // same single warning.
    std::ifstream in(crash_document, std::ios::binary);
    const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(in), {}};
    auto from_bytes = s.execute("file.openBytes", b64(saved, "crash.velmora"));
    ASSERT_TRUE(from_bytes) << error_text(from_bytes);
    EXPECT_EQ(base::json::testing::warnings_of(*from_bytes), Texts{"crash.pdf, page 1 " + crashed});
    // With an error code given, `remove_all` reports trouble there instead of throwing, so a
    // failed clean-up can't fail the test.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// A placed PDF shown with some of its layers hidden is drawn from a copy of its
// own; when the helper can't draw that copy, the canvas shows the crossed box,
// and the Links panel's list and preflight name the file the user placed, until
// it is drawn as placed again.
TEST(PlaceTest, APdfWithHiddenLayersWhoseCopyCantBeDrawnIsNamedUnderItsLink) {
    Session s = session_with_document();
    auto placed = s.execute("file.place", with(with(b64(three_layer_pdf("hidden layers, crashing"), "layers.pdf"), "x",
                                                    Value(10)), "y", Value(10)));
    ASSERT_TRUE(placed) << error_text(placed);
    EXPECT_EQ(base::json::testing::warnings_of(*placed), std::vector<std::string>{}) << "drawn as placed";
    const std::uint64_t asset = placed->find("asset")->as_u64();
    const std::uint64_t frame = placed->find("id")->as_u64();
    // Asks the list of links and the preflight report whether the file is named as undrawable. The
    // two must agree, which is checked at each call, so a caller gets one answer for both. It can
    // be asked again after each change, as it reads the session afresh.
    const auto named = [&] {
        auto listed = s.execute("links.list", json("{}"));
        EXPECT_TRUE(listed);
        bool bad = false;
        for (const Value& entry : listed->as_array())
            bad = bad || (entry.find("asset")->as_u64() == asset && entry.find("bad") != nullptr);
        auto preflight = s.execute("preflight.run", json("{}"));
        EXPECT_TRUE(preflight) << error_text(preflight);
        const std::string found = base::json::to_compact(*preflight).value_or("");
        const bool flagged =
            found.find("Can't draw graphic: layers.pdf, page 1: the PDF reader stopped (Segmentation fault)") !=
            std::string::npos;
        EXPECT_EQ(bad, flagged) << found;
        return bad && flagged;
    };
    // The starting point: as placed, with the helper still working, the file is named nowhere.
    EXPECT_FALSE(named());

    // Put in after the placement, so the page as placed has already been drawn well. What fails
    // from here on is the copy that hiding a layer calls for.
    const velmora_images::testing::CrashingHelper crashing("pdfpage 0 ");
    ASSERT_TRUE(crashing.installed());
    ASSERT_TRUE(s.execute("object.layerOptions", json(fmt::format(R"({{"ids": [{}], "hidden": ["A"]}})", frame))));
    velmora_render::Renderer renderer;
    velmora_render::NoCompositions none;
    velmora_render::RenderOptions canvas = velmora_render::RenderOptions::page_default();
    // Draws as on the canvas, not as for print. The page is rendered before the lists are asked,
    // so the attempt to draw the copy lies behind them.
    canvas.printing = false;
    ASSERT_TRUE(renderer.render_page(*s.active_doc()->doc, none, 0, false, 1.0, canvas));
    EXPECT_TRUE(named());
    // Shown with all its layers again, it draws as placed, and nothing names it.
    ASSERT_TRUE(s.execute("edit.undo", json("{}")));
    ASSERT_TRUE(renderer.render_page(*s.active_doc()->doc, none, 0, false, 1.0, canvas));
    EXPECT_FALSE(named());
}

TEST(PlaceTest, SixteenBitCmykTiffIsDecodedForDisplay) {
    if (!base::testing::have_tool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    base::testing::ScratchFile tiff(".tif");
    // 16 bits a channel in CMYK and uncompressed, a form that needs reducing to 8 bits before it
    // can be shown.
    ASSERT_TRUE(base::testing::run_tool(fmt::format("convert -size 6x4 xc:'cmyk(0,255,255,0)' -colorspace CMYK "
                                                    "-depth 16 -compress none '{}'",
                                                    tiff.path().string())));
    std::ifstream in(tiff.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(velmora_images::is_cmyk_tiff(bytes));
    const auto rgba = velmora_images::decode_rgba(bytes);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->width, 6u);
    // Full magenta and yellow: red.
    EXPECT_EQ((std::vector<std::uint8_t>(rgba->pixels.begin(), rgba->pixels.begin() + 4)),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));
    // The inks are also to be had unconverted, 4 bytes a pixel in the order cyan, magenta, yellow,
    // black. The full value of 16 bits becomes 255, so magenta and yellow read 255 and the others
    // 0.
    const auto inks = velmora_images::decode_cmyk_tiff(bytes);
    ASSERT_TRUE(inks);
    EXPECT_EQ((std::vector<std::uint8_t>(inks->cmyk.begin(), inks->cmyk.begin() + 4)),
              (std::vector<std::uint8_t>{0, 255, 255, 0}));

    Session s = session_with_document();
    auto placed = s.execute("file.place", with(b64(bytes, "inks.tif"), "x", Value(10)));
    ASSERT_TRUE(placed) << error_text(placed);
    // `find` gives a null pointer when the key isn't there, and that counts as false.
    EXPECT_FALSE(placed->find("warnings"));
}

// Naming a target outright doesn't override its kind: a text frame and a group are both refused,
// with the same message, and the document handle stays the same.
TEST(PlaceTest, TextFramesAndGroupsAreNotFilled) {
    Session s = session_with_document();
    const std::uint64_t text = frame_at(s, "[0, 0, 100, 100]", "text");
    const std::uint64_t a = frame_at(s, "[200, 0, 250, 50]");
    const std::uint64_t b = frame_at(s, "[300, 0, 350, 50]");
    auto group = s.execute("object.group", json(fmt::format(R"({{"ids": [{}, {}]}})", a, b)));
    ASSERT_TRUE(group) << error_text(group);
    const auto before = s.active_doc()->doc;
    for (const std::uint64_t target : {text, group->find("id")->as_u64()}) {
        auto r = s.execute("file.place", with(b64(png_of(10, 10)), "frame", Value(target)));
        EXPECT_EQ(error_text(r),
                  "invalid parameters for `file.place`: place into a graphic or empty frame (not a group or text frame)");
        EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    }
}

TEST(PlaceTest, APointMakesAFrameAndOnlyAnEmptySelectedFrameIsFilled) {
    Session s = session_with_document();
    // Counts the items at the top level of the first spread. It goes through the session at each
    // call, because commands change the active document between calls.
    const auto frames_on_spread = [&] { return s.active_doc()->doc->spreads[0]->items.size(); };
    // Gives 0 for a failed command, a value the checks below treat as no frame at all.
    const auto id_of = [](const cmd::Result& r) { return r ? r->find("id")->as_u64() : 0; };

    // A selected empty frame receives a placement given no point.
    const std::uint64_t empty = frame_at(s, "[0, 0, 100, 100]");
    // Counted with the empty frame already there. The placement that follows fills that frame and
    // so adds nothing to the count.
    const std::size_t start = frames_on_spread();
    EXPECT_EQ(id_of(s.execute("file.place", b64(png_of(10, 10), "a.png"))), empty);
    ASSERT_NE(graphic_of(s, empty), nullptr);
    // Now that it shows a graphic, the next placement makes its own frame.
    const std::uint64_t next = id_of(s.execute("file.place", b64(png_of(20, 10), "b.png")));
    EXPECT_NE(next, 0u);
    EXPECT_NE(next, empty);
    // The first picture was 10 wide and the second 20, so a width of 10 shows that the second
    // didn't replace it.
    EXPECT_EQ(graphic_of(s, empty)->size[0], 10.0);

    // Ten placements at ten points make ten frames, each where it was asked,
    // though each leaves its frame selected; so does one with an empty frame selected.
    const std::uint64_t waiting = frame_at(s, "[400, 400, 450, 450]");
    std::set<std::uint64_t> placed;
    for (int i = 0; i < 10; ++i) {
        // The first round asks for the point (0, 0), which must count as a point given and not as
        // none.
        auto r = s.execute("file.place", json(fmt::format(R"({{"base64": "{}", "name": "p{}.png", "x": {}, "y": {}}})",
                                                          cmd::file::base64_encode(png_of(10, 10)), i, 20 * i, 30 * i)));
        ASSERT_TRUE(r) << error_text(r);
        placed.insert(id_of(r));
        const auto box = outline_of(s, id_of(r));
        EXPECT_DOUBLE_EQ(box.x0, 20.0 * i);
        EXPECT_DOUBLE_EQ(box.y0, 30.0 * i);
        // After the first placement the empty frame is selected, so the second one meets the very
        // case where a frame could be filled. The point it was given has to win.
        if (i == 0) s.active_doc()->selection.items = {waiting};
    }
    // A set keeps an id once, so ten entries mean ten different frames.
    EXPECT_EQ(placed.size(), 10u);
    EXPECT_FALSE(placed.contains(waiting));
    // The frame that was selected during the second placement is still without content.
    EXPECT_TRUE(std::holds_alternative<velmora_doc::item::Unassigned>(s.active_doc()->doc->item(waiting)->content));
    // Twelve more than at the start: the frame for "b.png", the empty one at (400, 400) and the
    // ten placed at points.
    EXPECT_EQ(frames_on_spread(), start + 12);
}

TEST(PlaceTest, AFileLargerThanAnAssetIsRefusedUnread) {
    Session s = session_with_document();
    const fs::path dir = scratch_dir("large");
    const fs::path big = dir / "big.png";
    {
        // Opening the stream creates an empty file, and the braces close it before its size is
        // changed.
        std::ofstream out(big, std::ios::binary);
    }
    // One byte over the limit, the smallest size that has to be refused.
    fs::resize_file(big, velmora_format::MAX_ASSET_BYTES + 1);  // sparse: nothing is written
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // `ru_maxrss` is the highest memory use of the process so far and never goes down. Reading the
    // file into memory would push it up by about 1 GiB, while the check below allows 64 MiB for
    // everything else.
    const long peak_before = usage.ru_maxrss;
    auto r = s.execute("file.place", Value(Object{{"path", Value(big.string())}}));
    ::getrusage(RUSAGE_SELF, &usage);
    EXPECT_EQ(error_text(r), big.string() + ": larger than 1024 MiB");
    EXPECT_LT(usage.ru_maxrss - peak_before, 64L * 1024);  // kilobytes
    fs::remove_all(dir);
}

// Puts a rectangle on a spread of the document.
void put_rect(velmora_engine::Document& doc, std::uint64_t spread, velmora_geom::Rect rect, bool hidden = false) {
    // `rect` is in the coordinates of the spread, not of a page. The item takes a new id from the
    // document and goes on its first layer. The ASSERT checks end this helper and not the calling
    // test, which notices a failed insertion by its own counts.
    auto item = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Rectangle,
                                              velmora_geom::shapes::rectangle(rect));
    ASSERT_TRUE(item.has_value());
    item->hidden = hidden;
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(spread), std::move(*item), std::nullopt));
}

TEST(PlaceTest, LayoutPages) {
    // Page 1 alone; pages 2 and 3 side by side, only page 3 with an object
    // (one straddling both, centred on page 3). Page 1 has a hidden object too.
    auto other = velmora_engine::Document::make(velmora_doc::build::NewDocument{.pages = 3});
    ASSERT_TRUE(other.has_value());
    // Page 1 makes up the first spread and pages 2 and 3 the second, so the index 1 given to
    // `put_rect` below means the pair.
    ASSERT_EQ(other->spreads.size(), 2u);
    put_rect(*other, 0, {100, 100, 200, 150});
    put_rect(*other, 0, {50, 50, 80, 80}, true);
    // Runs from 500 to 900 across the edge between the pages at 612. Its centre, 700, lies beyond
    // the edge, so it belongs to page 3 and leaves page 2 without an object.
    put_rect(*other, 1, {500, 100, 900, 150});
    put_rect(*other, 1, {700, 300, 800, 350});
    const auto bytes = cmd::file::to_bytes(*other);
    ASSERT_FALSE(bytes.empty());

    Session s = session_with_document();
    auto one = s.execute("file.place", with(b64(bytes, "other.velmora"), "x", Value(500)));
    ASSERT_TRUE(one) << error_text(one);
    // Without a page number page 1 is taken. It has two rectangles, and the hidden one is left
    // out, so one item arrives.
    EXPECT_EQ(one->find("items")->as_u64(), 1u);
    const std::uint64_t placed = one->find("id")->as_u64();
    // `x` without `y` places as if neither were given.
    EXPECT_EQ(outline_of(s, placed), (velmora_geom::Rect{100, 100, 200, 150}));
    EXPECT_EQ(s.active_doc()->doc->spreads.front()->items.size(), 1u);

    // The point says where the top left corner of the placed page goes, not that of its objects.
    // The line break within the raw string is plain white space to JSON.
    auto third = s.execute("file.place", json(fmt::format(R"({{"base64": "{}", "name": "o.velmora", "zaveduPage": 3,
        "x": 10, "y": 20}})", cmd::file::base64_encode(bytes))));
    ASSERT_TRUE(third) << error_text(third);
    EXPECT_EQ(third->find("items")->as_u64(), 2u);
    const auto* group = s.active_doc()->doc->item(third->find("id")->as_u64());
    ASSERT_NE(group, nullptr);
    // Several objects come in as one group, and the id returned is the group's; the single object
    // above came in without one.
    EXPECT_TRUE(group->is_group());
    // Page 3 starts at x = 612 on its spread, so 500 to 900 becomes -112 to 288 on the page, and
    // the asked x = 10 is added. Downward the objects reach from 100 to 350, which y = 20 moves to
    // 120 and 370.
    EXPECT_EQ(group->bounds(), (velmora_geom::Rect{10 - 112, 120, 10 + 288, 370}));

    struct Refused {
        std::uint64_t page;
        std::string error;
    };
    // Page 2 is refused though an object reaches into it, since that object's centre is on page 3.
    // The extension in capitals shows that the kind of file is told without regard to case.
    for (const auto& row : std::vector<Refused>{
             {4, "invalid parameters for `file.place`: the document has 3 page(s)"},
             {0, "invalid parameters for `file.place`: the document has 3 page(s)"},
             {2, "invalid parameters for `file.place`: page 2 has no objects"}}) {
        auto r = s.execute("file.place", with(b64(bytes, "other.VELMORA"), "zaveduPage", Value(row.page)));
        EXPECT_EQ(error_text(r), row.error);
    }
    // An IDML package named in capitals is read as one; its only page is empty.
    EXPECT_EQ(error_text(s.execute("file.place", b64(idml_package(), "FLYER.IDML"))),
              "invalid parameters for `file.place`: page 1 has no objects");
    // `rfind` with position 0 can match at the start alone, so this checks how the message begins
    // and leaves open the reason that follows it.
    EXPECT_EQ(error_text(s.execute("file.place", b64(std::vector<std::uint8_t>{'P', 'K', 3, 4}, "bad.idml"))).rfind(
                  "invalid parameters for `file.place`: not an IDML package: ", 0),
              0u);
}

// Follows the place cursor through its states. Loading puts the asset into the document and picks
// the place tool; dropping makes or fills a frame, empties the cursor and goes back to the
// selection tool. Choosing another tool, or a drop whose asset is gone, empties it too.
TEST(PlaceTest, PlaceCursor) {
    Session s = session_with_document();
    EXPECT_EQ(error_text(s.execute("place.drop", json(R"({"x": 1, "y": 1})"))),
              "invalid parameters for `place.drop`: nothing loaded in the place cursor");

    auto loaded = s.execute("place.load", b64(png_of(400, 200), "wide.png"));
    ASSERT_TRUE(loaded) << error_text(loaded);
    // Compares the whole reply, so a field added or left out would show. The asset id isn't fixed
    // and is taken from the reply itself.
    EXPECT_EQ(*loaded, json(fmt::format(R"({{"asset": {}, "name": "wide.png", "width": 400, "height": 200, "loaded": true}})",
                                        loaded->find("asset")->as_u64())));
    EXPECT_EQ(s.tool->id(), "placeGun");

    // A 100 × 100 drag fits the graphic proportionally at its corner.
    auto dragged = s.execute("place.drop", json(R"({"rect": [10, 10, 110, 110], "x": 10, "y": 10})"));
    ASSERT_TRUE(dragged) << error_text(dragged);
    // The scales are 100/400 = 0.25 and 100/200 = 0.5. Fitting takes the smaller, where filling a
    // frame takes the larger, so the graphic becomes 100 by 50 and the frame ends at 60, not at
    // the 110 dragged to.
    EXPECT_EQ(outline_of(s, dragged->find("id")->as_u64()), (velmora_geom::Rect{10, 10, 110, 60}));
    EXPECT_EQ(s.tool->id(), "selection");
    EXPECT_EQ(error_text(s.execute("place.drop", json(R"({"x": 1, "y": 1})"))),
              "invalid parameters for `place.drop`: nothing loaded in the place cursor");

    // A 2 × 50 drag is a click: full size at the point.
    ASSERT_TRUE(s.execute("place.load", b64(png_of(400, 200), "wide.png")));
    auto clicked = s.execute("place.drop", json(R"({"rect": [5, 5, 7, 55], "x": 5, "y": 5})"));
    ASSERT_TRUE(clicked) << error_text(clicked);
    // At full size 400 by 200 from (5, 5) reaches (405, 205). The drag was 50 high but just 2
    // wide, and one short side is enough to make it a click.
    EXPECT_EQ(outline_of(s, clicked->find("id")->as_u64()), (velmora_geom::Rect{5, 5, 405, 205}));

    // Another tool empties the cursor.
    ASSERT_TRUE(s.execute("place.load", b64(png_of(4, 2))));
    s.set_tool("type");
    EXPECT_FALSE(s.place_load);

    // A crop box shapes a click, not a drop onto a frame.
    s.active_doc()->selection = {};
    const auto trimmed = pdf_of({{100, 100}}, std::array<double, 4>{10, 20, 60, 80});
    // `loadCursor` makes `file.place` load the cursor instead of making a frame, here together
    // with a crop.
    auto gun = s.execute("file.place", json(fmt::format(R"({{"base64": "{}", "name": "t.pdf", "pdfCrop": "trim",
        "loadCursor": true}})", cmd::file::base64_encode(trimmed))));
    ASSERT_TRUE(gun) << error_text(gun);
    EXPECT_NE(gun->find("loaded"), nullptr);
    auto click = s.execute("place.drop", json(R"({"x": 0, "y": 0})"));
    ASSERT_TRUE(click) << error_text(click);
    // Without a width the crop box keeps its own size: 60 - 10 = 50 by 80 - 20 = 60.
    EXPECT_EQ(outline_of(s, click->find("id")->as_u64()), (velmora_geom::Rect{0, 0, 50, 60}));
    const std::uint64_t frame = frame_at(s, "[0, 300, 100, 400]");
    s.set_tool("placeGun");
    // With nothing selected, the `frame` given to the drop is what names the target.
    s.active_doc()->selection = {};
    ASSERT_TRUE(s.execute("file.place", json(fmt::format(R"({{"base64": "{}", "name": "t.pdf", "pdfCrop": "trim",
        "loadCursor": true}})", cmd::file::base64_encode(trimmed)))));
    auto into = s.execute("place.drop", json(fmt::format(R"({{"frame": {}}})", frame)));
    ASSERT_TRUE(into) << error_text(into);
    // The whole page of 100 by 100 fills the frame of 100 by 100 at scale 1 with its top at 300.
    // Had the crop box counted, the page's corner would lie above the frame's.
    EXPECT_DOUBLE_EQ(graphic_of(s, frame)->xf.c[0], 1.0);
    EXPECT_DOUBLE_EQ(graphic_of(s, frame)->xf.c[5], 300.0);

    // Undoing the load leaves the cursor naming an asset that is gone.
    ASSERT_TRUE(s.execute("place.load", b64(png_of(3, 3), "gone.png")));
    // Loading is a step that can be undone, as it adds the asset to the document. The cursor
    // belongs to the session and isn't rolled back with it.
    ASSERT_TRUE(s.execute("edit.undo", json("{}")));
    EXPECT_EQ(error_text(s.execute("place.drop", json("{}"))),
              "invalid parameters for `place.drop`: the loaded graphic is no longer in the document");
    // The failed drop empties the cursor as well, so the error doesn't come back with each further
    // click.
    EXPECT_FALSE(s.place_load);
}

// Two frames, a paragraph style and a swatch the target lacks, selected.
Session snippet_source() {
    // Gives a session whose selection is ready to be exported. The library test uses it too, where
    // the number of selected objects goes into a name.
    Session s = session_with_document();
    frame_at(s, "[100, 100, 200, 150]");
    frame_at(s, "[150, 200, 300, 260]");
    auto edited = s.edit([](velmora_engine::Document& doc, velmora_engine::Selection& sel)
                             -> std::expected<bool, velmora_engine::EngineError> {
        auto& styles = doc.styles_mut();
        // A copy of an existing style with a new name, so its other fields are already such as the
        // document accepts. Being a copy, it also stays valid while the list it came from grows.
        // The swatch below is made in the same way.
        auto style = styles.paragraph.back();
        style.name = "Snip Body";
        styles.paragraph.push_back(style);
        auto swatch = doc.swatches->back();
        swatch.name = "Snip Red";
        // The list of swatches is shared between states of the document; `make_mut` gives one that
        // may be changed without touching the others.
        doc.swatches.make_mut().push_back(swatch);
        // Emptied first, since making the frames left a selection behind, then filled in the order
        // of the spread. The snippet test counts on that order for its ids.
        sel = {};
        for (const auto& item : doc.spreads.front()->items) sel.items.push_back(item->id);
        return true;
    });
    EXPECT_TRUE(edited.has_value());
    return s;
}

TEST(PlaceTest, Snippets) {
    Session source = snippet_source();
    auto exported = source.execute("snippet.export", json("{}"));
    ASSERT_TRUE(exported) << error_text(exported);
    // Keeps just the bytes as parameters, so the same snippet can be placed several times with
    // different positions.
    const Value snippet = Value(Object{{"base64", *exported->find("base64")}});

    Session s = session_with_document();
    auto back = s.execute("snippet.place", snippet);
    ASSERT_TRUE(back) << error_text(back);
    const auto& ids = back->find("ids")->as_array();
    ASSERT_EQ(ids.size(), 2u);
    // Without a point the objects go back to where they stood in the source document.
    EXPECT_EQ(outline_of(s, ids[0].as_u64()), (velmora_geom::Rect{100, 100, 200, 150}));
    EXPECT_EQ(outline_of(s, ids[1].as_u64()), (velmora_geom::Rect{150, 200, 300, 260}));
    EXPECT_EQ(s.active_doc()->selection.items, (std::vector<std::uint64_t>{ids[0].as_u64(), ids[1].as_u64()}));
    // Counted after the first placement, which may bring in the style and the swatch. The later
    // placements are measured against these numbers.
    const auto styles = s.active_doc()->doc->styles->paragraph.size();
    const auto swatches = s.active_doc()->doc->swatches->size();

    auto moved = s.execute("snippet.place", with(with(snippet, "x", Value(100)), "y", Value(50)));
    ASSERT_TRUE(moved) << error_text(moved);
    // The point is for the top left corner of the objects taken together, which was (100, 100).
    // Going to (100, 50) moves them up by 50.
    EXPECT_EQ(outline_of(s, moved->find("ids")->as_array()[0].as_u64()), (velmora_geom::Rect{100, 50, 200, 100}));
    auto lone_x = s.execute("snippet.place", with(snippet, "x", Value(100)));
    ASSERT_TRUE(lone_x) << error_text(lone_x);
    // An `x` without a `y` is passed over, and the objects keep their old position.
    EXPECT_EQ(outline_of(s, lone_x->find("ids")->as_array()[0].as_u64()), (velmora_geom::Rect{100, 100, 200, 150}));
    // Styles and swatches came once.
    EXPECT_EQ(s.active_doc()->doc->styles->paragraph.size(), styles);
    EXPECT_EQ(s.active_doc()->doc->swatches->size(), swatches);

    // An empty first spread.
    const auto empty = cmd::file::to_bytes(one_page_document());
    EXPECT_EQ(error_text(s.execute("snippet.place", b64(empty))),
              "invalid parameters for `snippet.place`: the snippet is empty");
}

// Goes through the library from creating it to closing it, then the conveyor, which needs no file.
// Both take what is selected or named and place it again later, and the same session serves for
// both.
TEST(PlaceTest, LibraryAndConveyor) {
    Session s = snippet_source();
    const fs::path dir = scratch_dir("library");
    const fs::path file = dir / "Library.vmlib";

    EXPECT_EQ(error_text(s.execute("library.list", json("{}"))),
              "command `library.list` is not available right now: no library open");
    ASSERT_TRUE(s.execute("library.new", Value(Object{{"path", Value(file.string())}})));
    {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A new library is written to its file at once, before anything is added, and in the
        // indented form.
        EXPECT_EQ(text, "{\n  \"items\": []\n}");
    }
    // Names: the count, the kind, the label.
    auto three = s.execute("library.add", json("{}"));
    ASSERT_TRUE(three) << error_text(three);
    // The first object of the selection, kept for use alone here and again for the conveyor at the
    // end.
    const std::uint64_t first = s.active_doc()->selection.items.front();
    s.active_doc()->selection.items = {first};
    ASSERT_TRUE(s.execute("library.add", json("{}")));
    ASSERT_TRUE(s.execute("library.add", json(R"({"name": "Logo", "description": "the mark"})")));
    auto listed = s.execute("library.list", json("{}"));
    ASSERT_TRUE(listed) << error_text(listed);
    const std::size_t count = s.active_doc()->doc->spreads.front()->items.size();
    // With several objects the name is their number, as in "2 objects"; a single one is named
    // after its kind, and a name given outright wins. The index is the position in the order of
    // adding.
    EXPECT_EQ(*listed, json(fmt::format(R"([{{"index": 0, "name": "{} objects", "description": ""}},
        {{"index": 1, "name": "rectangle", "description": ""}}, {{"index": 2, "name": "Logo", "description": "the mark"}}])",
                                        count)));
    // The file follows every change and reads back.
    auto reopened = s.execute("library.open", Value(Object{{"path", Value(file.string())}}));
    // Nothing was saved by hand, so finding three items in the file shows that adding writes them.
    ASSERT_TRUE(reopened) << error_text(reopened);
    EXPECT_EQ(reopened->find("items")->as_u64(), 3u);
    auto compact = s.execute("library.json", json("{}"));
    ASSERT_TRUE(compact) << error_text(compact);
    // The same content without the white space that the file on disk has.
    EXPECT_TRUE(compact->find("json")->as_string().starts_with(R"({"items":[{"name":")"));

    // Three items have the indexes 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(error_text(s.execute("library.place", json(R"({"index": 3})"))), "invalid parameters for `library.place`: no item 3");
    // A number in quotes isn't converted: it counts as no index at all.
    EXPECT_EQ(error_text(s.execute("library.place", json(R"({"index": "1"})"))),
              "invalid parameters for `library.place`: `index` required");
    auto placed = s.execute("library.place", json(R"({"index": 1, "x": 0, "y": 0})"));
    ASSERT_TRUE(placed) << error_text(placed);
    EXPECT_EQ(outline_of(s, placed->find("ids")->as_array()[0].as_u64()).x0, 0.0);
    ASSERT_TRUE(s.execute("library.remove", json(R"({"index": 0})")));
    // Removing the first item moved the others down, so they now have 0 and 1, and the index 2 no
    // longer exists.
    EXPECT_EQ(error_text(s.execute("library.remove", json(R"({"index": 2})"))),
              "invalid parameters for `library.remove`: no item 2");

    // Reading rules.
    struct Text {
        std::string json;
        std::string error;  // empty: reads
    };
    // Fields that aren't known, such as `tags`, are passed over, and a list may stand for an
    // object when its values come in the order of the fields, as in the third row. What a snippet
    // holds isn't examined here: "x" reads. Errors give the place where reading stopped; in the
    // first row column 40 is the brace that closes the item without a description.
    const std::vector<Text> texts = {
        {R"({"items": [{"name": "a", "snippet": "x"}]})",
         "invalid parameters for `library.open`: not a library: missing field `description` at line 1 column 40"},
        {R"({"items": [{"name": "a", "description": "", "snippet": "x", "tags": [1]}], "v": 2})", ""},
        {R"([[["a", "b", "c"]]])", ""},
        {R"([])", "invalid parameters for `library.open`: not a library: invalid length 0, expected struct Library with 1 element at line 1 column 2"},
        {R"({"items": [{"name": 5, "description": "", "snippet": ""}]})", "*invalid type: integer `5`, expected a string"},
        {R"({"items": [], "items": []})", "*duplicate field `items`"},
        {R"({"items": [})", "*at line 1 column"},
    };
    for (const auto& row : texts) {
        // `json` gives the library's text directly, so no file is needed for these rows.
        auto r = s.execute("library.open", Value(Object{{"json", Value(row.json)}}));
        if (row.error.empty()) {
            EXPECT_TRUE(r) << row.json << ": " << error_text(r);
        } else if (row.error.front() == '*') {
            EXPECT_NE(error_text(r).find(row.error.substr(1)), std::string::npos) << error_text(r);
        } else {
            EXPECT_EQ(error_text(r), row.error);
        }
    }
    ASSERT_TRUE(s.execute("library.close", json("{}")));
    EXPECT_EQ(error_text(s.execute("library.add", json("{}"))), "invalid parameters for `library.add`: no library open");

    // The conveyor.
    Session fresh = velmora_engine::new_session();
    // A new session that hasn't opened a document can still be asked, and its conveyor is empty.
    EXPECT_EQ(*fresh.execute("conveyor.list", json("{}")), json("[]"));
    const auto before = s.active_doc()->selection;
    // The same object named three times makes three entries: the conveyor doesn't drop duplicates.
    auto collected = s.execute("conveyor.collect", json(fmt::format(R"({{"ids": [{}, {}, {}]}})", first, first, first)));
    ASSERT_TRUE(collected) << error_text(collected);
    EXPECT_EQ(collected->find("count")->as_u64(), 3u);
    // Collecting by id leaves the user's selection as it was.
    EXPECT_EQ(s.active_doc()->selection, before);
    EXPECT_EQ(*s.execute("conveyor.list", json("{}")), json(R"(["rectangle", "rectangle", "rectangle"])"));
    // An index beyond the entries gets the same answer as a conveyor that holds nothing, though
    // three entries are on it.
    EXPECT_EQ(error_text(s.execute("conveyor.place", json(R"({"index": 7})"))),
              "invalid parameters for `conveyor.place`: the conveyor is empty");
    ASSERT_TRUE(s.execute("conveyor.place", json(R"({"keep": true})")));
    EXPECT_EQ(s.conveyor.size(), 3u);
    // The text "true" isn't the boolean, so it counts as not given. Placing then takes the entry
    // off, and three become two.
    ASSERT_TRUE(s.execute("conveyor.place", json(R"({"keep": "true"})")));
    EXPECT_EQ(s.conveyor.size(), 2u);
    ASSERT_TRUE(s.execute("conveyor.clear", json("{}")));
    EXPECT_EQ(error_text(s.execute("conveyor.place", json("{}"))),
              "invalid parameters for `conveyor.place`: the conveyor is empty");
    fs::remove_all(dir);
}

// Where a composition put the story, frame by frame: each line's text
// range, extent and baseline, each table fragment's rows with their tops
// and heights.
std::vector<std::string> composed_places(const velmora_engine::Document& doc, velmora_doc::ids::StoryId story) {
    // Composes from scratch with the default options, so the result depends on the document alone
    // and two documents can be compared by it.
    const auto composed = velmora_compose::compose_story(doc, story, velmora_compose::ComposeOptions{});
    const std::string text = doc.story(story)->text.str();
    std::vector<std::string> out;
    for (std::size_t f = 0; f < composed.frames.size(); ++f) {
        const auto& frame = composed.frames[f];
        out.push_back(fmt::format("frame {}: {}-{}", f, frame.start, frame.end));
        // Written as text, so a mismatch shows in the test's output which frame or line differs.
        // Positions are rounded to a thousandth, which keeps tiny differences of calculation out
        // of the comparison.
        for (const auto& line : frame.lines)
            out.push_back(fmt::format("  line {:?} x {:.3f}-{:.3f} at {:.3f}",
                                      text.substr(line.start, line.end - line.start), line.x0, line.x1, line.baseline));
        for (const auto& frag : frame.tables) {
            // A row set again at the top of a later fragment is marked "again", so a repeated
            // heading can't pass for a row of the table proper.
            for (const auto& row : frag.cells.rows())
                out.push_back(fmt::format("  row {}{} top {:.3f} height {:.3f}", row.row, row.repeated ? " again" : "",
                                          row.top, row.cells->height));
        }
    }
    return out;
}

// A Word table placed with autoflow is set as adding one page at a time,
// each time composed afresh, sets it: the same pages, frames, lines and
// rows. Its first rows are tall and the rest short, so that pages reckoned
// from the first rows are too many and the spare ones go again.
TEST(PlaceTest, AWordTablePlacedWithAutoflowIsSetAsPageByPage) {
    std::string body = "<w:p><w:r><w:t>Price list</w:t></w:r></w:p><w:tbl>";
    for (int r = 0; r < 90; ++r) {
        body += "<w:tr>";
        for (int c = 0; c < 2; ++c) {
            body += "<w:tc>";
            // Rows 0 to 29 have four paragraphs in a cell and rows 30 to 89 one. An estimate from
            // the first rows thus takes the later ones for about four times their height.
            for (int line = 0; line < (r < 30 ? 4 : 1); ++line)
                body += fmt::format("<w:p><w:r><w:t>row {} cell {}</w:t></w:r></w:p>", r, c);
            body += "</w:tc>";
        }
        body += "</w:tr>";
    }
    body += "</w:tbl><w:p><w:r><w:t>Prices may change.</w:t></w:r></w:p>";
    const auto docx = docx_bytes(body, "");

    // Page by page: the file placed without autoflow, then a page with a
    // frame threaded on at a time until the story fits.
    Session by_hand = session_with_document();
    auto overset = by_hand.execute("file.place", b64(docx, "prices.docx"));
    ASSERT_TRUE(overset) << error_text(overset);
    ASSERT_TRUE(overset->find("overset")->as_bool());
    const std::uint64_t story = overset->find("story")->as_u64();
    // A copy to work on. The loop changes it directly, without commands, and the session's own
    // document stays as placed.
    velmora_engine::Document expected = *by_hand.active_doc()->doc;
    std::uint64_t pages_by_hand = 0;
    while (cmd::place_text::fit(expected, story).overset) {
        // Ends the test if the story never fits, where the loop would otherwise add pages for
        // ever.
        ASSERT_LT(pages_by_hand, 100u);
        const auto last = expected.story(story)->frames.back();
        // The page that holds the last frame of the thread, so the new page goes right behind the
        // end of the text. In the next round the frame just added is the last one.
        const std::uint64_t page = *velmora_doc::notes::page_of_item(expected, last);
        ASSERT_TRUE(expected.insert_pages(page, 1, expected.page_at(page)->parent));
        // Looked up after the insertion, because a new page can move pages from one spread to
        // another. The pair is the spread's index and the page's index within it.
        const auto at = *expected.locate_page(page + 1);
        auto made = expected.add_text_frame(velmora_doc::edit::SpreadRef::doc(at.first),
                                            expected.spreads[at.first]->pages[at.second].margin_rect(),
                                            expected.layers->front().id, "", velmora_doc::story::ParaFormat{});
        ASSERT_TRUE(made);
        // The new frame is made on its own and then joined to the end of the thread, which lets
        // the story run on into it.
        ASSERT_TRUE(expected.thread(last, made->first));
        ++pages_by_hand;
    }
    // Makes sure the table runs over several pages; on one or two the comparison would say little.
    ASSERT_GE(pages_by_hand, 3u);

    Session s = session_with_document();
    auto placed = s.execute("file.place", with(b64(docx, "prices.docx"), "autoflow", Value(true)));
    ASSERT_TRUE(placed) << error_text(placed);
    EXPECT_FALSE(placed->find("overset")->as_bool());
    EXPECT_EQ(placed->find("pagesAdded")->as_u64(), pages_by_hand);
    // A reference into the session's current document. It isn't used after the undo below, where
    // the document is asked for again.
    const velmora_engine::Document& doc = *s.active_doc()->doc;
    const std::uint64_t flowed = placed->find("story")->as_u64();
    EXPECT_EQ(doc.page_count(), expected.page_count());
    EXPECT_EQ(doc.story(flowed)->frames.size(), expected.story(story)->frames.size());
    // Compares lines and rows with their positions, so the same number of pages with other breaks
    // would still fail. The two stories live in different documents, hence the separate ids.
    EXPECT_EQ(composed_places(doc, flowed), composed_places(expected, story));

    // One undo step takes the whole placement back.
    ASSERT_TRUE(s.execute("edit.undo", json("{}")));
    EXPECT_EQ(s.active_doc()->doc->page_count(), 1u);
    EXPECT_EQ(s.active_doc()->doc->story(flowed), nullptr);
}

}  // namespace
}  // namespace engine_cmd_test

namespace engine_cmd_test {
namespace {

TEST(PlaceTest, StylesOfAWordProcessorFile) {
    Session s = session_with_document();
    // Gives the document a style that the file has too, which is what makes "Heading 1" a conflict
    // below.
    ASSERT_TRUE(s.edit([](velmora_engine::Document& doc, velmora_engine::Selection&)
                           -> std::expected<bool, velmora_engine::EngineError> {
        auto& styles = doc.styles_mut();
        auto style = styles.paragraph.back();
        style.name = "Heading 1";
        styles.paragraph.push_back(style);
        return true;
    }));
    const std::string ns = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
    // The smallest Word file the test needs, made in memory: the text and the styles. The braces
    // end the writer before the bytes are taken from the sink, and `finish` must have run by then,
    // as a zip's directory stands at its end.
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        ASSERT_TRUE(zip.add("word/document.xml",
                            "<w:document " + ns + "><w:body>"
                            R"(<w:p><w:pPr><w:pStyle w:val="H1"/></w:pPr><w:r><w:t>a</w:t></w:r></w:p>)"
                            R"(<w:p><w:pPr><w:pStyle w:val="Q"/></w:pPr><w:r><w:rPr><w:rStyle w:val="E"/></w:rPr>)"
                            R"(<w:t>b</w:t></w:r></w:p></w:body></w:document>)"));
        ASSERT_TRUE(zip.add("word/styles.xml",
                            "<w:styles " + ns + ">"
                            R"(<w:style w:type="paragraph" w:styleId="H1"><w:name w:val="Heading 1"/></w:style>)"
                            R"(<w:style w:type="paragraph" w:styleId="Q"><w:name w:val="Quote"/></w:style>)"
                            R"(<w:style w:type="character" w:styleId="E"><w:name w:val="Emphasis"/></w:style>)"
                            "</w:styles>"));
        ASSERT_TRUE(zip.finish());
    }
    const std::vector<std::uint8_t> bytes = std::move(sink).take();
    auto listed = s.execute("place.styles", b64(bytes, "letter.docx"));
    ASSERT_TRUE(listed) << error_text(listed);
    // Collects one of the reply's lists of names. The reply has one for paragraph styles, one for
    // character styles and one for names found on both sides.
    const auto names = [&](std::string_view key) {
        std::vector<std::string> out;
        for (const auto& v : listed->find(key)->as_array()) out.push_back(v.as_string());
        return out;
    };
    const auto paragraph = names("paragraph");
    const auto character = names("character");
    // The text refers to styles by id, "Q" and "E", while the reply gives the names looked up in
    // the styles part, "Quote" and "Emphasis".
    EXPECT_NE(std::ranges::find(paragraph, "Quote"), paragraph.end());
    EXPECT_NE(std::ranges::find(character, "Emphasis"), character.end());
    // Compared in full: "Quote" is new to the document and must not be listed as a conflict.
    EXPECT_EQ(names("conflicts"), std::vector<std::string>{"Heading 1"});

    auto legacy = s.execute("place.styles", b64(std::vector<std::uint8_t>{0xD0, 0xCF, 0x11, 0xE0}, "old.doc"));
    EXPECT_EQ(error_text(legacy).rfind("invalid parameters for `place.styles`: unsupported text file: ", 0), 0u)
        << error_text(legacy);
}


// Covers three kinds of link: to a web address, to a mail address and to a bookmark in the same
// file. The first two get their targets from the relationships part by id, the third names its
// bookmark directly.
TEST(PlaceTest, AWordFilesHyperlinksBecomeTheDocumentsHyperlinks) {
    const std::string ns = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
                           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    const std::string rel_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        // The bookmark stands after a page break, so its text is set on the second page.
        ASSERT_TRUE(zip.add("word/document.xml",
                            "<w:document " + ns + "><w:body>"
                            R"(<w:p><w:hyperlink r:id="rId1"><w:r><w:t>site</w:t></w:r></w:hyperlink>)"
                            R"(<w:r><w:t xml:space="preserve"> </w:t></w:r>)"
                            R"(<w:hyperlink r:id="rId2"><w:r><w:t>mail</w:t></w:r></w:hyperlink>)"
                            R"(<w:r><w:t xml:space="preserve"> </w:t></w:r>)"
                            R"(<w:hyperlink w:anchor="end"><w:r><w:t>onward</w:t></w:r></w:hyperlink></w:p>)"
                            R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)"
                            R"(<w:p><w:bookmarkStart w:id="0" w:name="end"/><w:r><w:t>The end</w:t></w:r></w:p>)"
                            "</w:body></w:document>"));
        // Ties the ids used in the text to their targets. The link to the bookmark has no entry
        // here, since it stays inside the file.
        ASSERT_TRUE(zip.add("word/_rels/document.xml.rels",
                            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                            R"(<Relationship Id="rId1" Type=")" + rel_type +
                                R"(" Target="https://example.org/" TargetMode="External"/>)"
                                R"(<Relationship Id="rId2" Type=")" +
                                rel_type + R"(" Target="mailto:desk@example.org" TargetMode="External"/>)"
                                           "</Relationships>"));
        ASSERT_TRUE(zip.finish());
    }
    Session s = session_with_document();
    // With autoflow the text after the page break gets a page of its own, so the bookmark has a
    // second page to lie on.
    auto placed = s.execute("file.place", with(b64(std::move(sink).take(), "links.docx"), "autoflow", Value(true)));
    ASSERT_TRUE(placed) << error_text(placed);
    const std::uint64_t story = placed->find("story")->as_u64();
    auto listed = s.execute("hyperlink.list", json("{}"));
    ASSERT_TRUE(listed) << error_text(listed);
    // The links give their source as start and end within this text, so cutting it there shows
    // whether the right words were linked.
    const std::string text = s.active_doc()->doc->story(story)->text.str();
    std::vector<std::string> seen;
    for (const Value& link : listed->as_array()) {
        const Value* source = link.find("source");
        const Value* dest = link.find("dest");
        ASSERT_EQ(source->find("story")->as_u64(), story);
        const std::size_t start = source->find("start")->as_u64();
        const std::size_t end = source->find("end")->as_u64();
        const Value* value = dest->find("value");
        // The value of a destination is text for an address and a number for a page, so its kind
        // is asked before it is read.
        seen.push_back(fmt::format("{} → {} {} ({})", text.substr(start, end - start), dest->find("kind")->as_string(),
                                   value->is_string() ? std::string(value->as_string()) : std::to_string(value->as_u64()),
                                   link.find("name")->as_string()));
    }
    // The mail address comes without its "mailto:". The page is stored counted from 0, so the
    // second page has the value 1 while its name says "Page 2".
    EXPECT_EQ(seen, (std::vector<std::string>{"site → url https://example.org/ (https://example.org/)",
                                              "mail → email desk@example.org (desk@example.org)",
                                              "onward → page 1 (Page 2)"}));
}

}  // namespace
}  // namespace engine_cmd_test
