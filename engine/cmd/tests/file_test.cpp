// The document file commands run by name with JSON parameters, on files in a
// scratch folder: new, presets, open, open bytes, save, save as, save a copy,
// revert, serialise, close, activate and the recovery commands.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "compose/hyphen/hyphen.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "base/base64.hpp"
#include "base/testing/tools.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "engine/recovery.hpp"
#include "base/zip/reader.hpp"
#include "format/format.hpp"
#include "geom/shapes.hpp"

namespace engine_cmd_test {
namespace {

namespace fs = std::filesystem;
namespace file = velmora_engine::cmd::file;

// `mkdtemp` replaces the X's in the string's own buffer, so the pattern has to be a modifiable
// string. The result is made canonical because the tests compare paths and messages as text, and
// `/tmp` may be a symbolic link. On failure the path is empty.
fs::path scratch_folder(std::string_view stem) {
    std::string pattern = "/tmp/" + std::string(stem) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return fs::canonical(pattern);
}

// Binary mode keeps the bytes exact for comparing one file with another. A missing file gives an
// empty vector.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Documents are compared in these tests by their pretty JSON, which makes a difference readable in
// the failure message. A document that can't be written as JSON gives the marker text.
std::string document_json(const velmora_engine::Document& doc) { return doc.to_pretty_json().value_or("<unwritable>"); }

// Builds the one-member parameter object most commands here take. The recovery tests pass "dir" as
// the key.
Value with_path(const fs::path& path, std::string_view key = "path") {
    return Value(base::json::Object{{std::string(key), path.string()}});
}

// Each test gets a fresh session and a fresh scratch folder. TearDown runs before the members are
// destroyed, so the folder goes while the session still exists.
class FileCommandTest : public ::testing::Test {
protected:
    void SetUp() override { dir = scratch_folder("velmora-file"); }
    void TearDown() override {
        // With an error code, a failed removal doesn't throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A one-page document saved at `name` in the scratch folder, then closed.
    fs::path saved_document(std::string_view name) {
        // A session of its own makes the file, so the test's session `s` starts with no documents,
        // an empty action log and its untitled numbering at the start.
        Session maker = velmora_engine::new_session();
        EXPECT_TRUE(maker.execute("file.new", json(R"({"title": "Saved"})")));
        const fs::path path = dir / name;
        EXPECT_TRUE(maker.execute("file.save", with_path(path)));
        return path;
    }

    Session s = velmora_engine::new_session();
    // Empty until SetUp has run, and empty afterwards if no scratch folder could be made.
    fs::path dir;
};

// Holds the command table to its order as well as its contents: row i is compared with spec i, so
// a command added or moved in the table needs the same change here.
TEST(FileCommandTableTest, RowsFollowTheTable) {
    struct Row {
        const char* name;
        const char* label;
        std::vector<std::string_view> menu;
        const char* shortcut;
        const char* unavailable;  // the reason without a document; null: always available
        bool record, undo;
    };
    const Row rows[] = {
        {"file.new", "Document…", {"File", "New"}, "Cmd+N", nullptr, true, false},
        {"file.newSample", "Sample Document", {"Help"}, nullptr, nullptr, true, false},
        {"file.presets", "Document Presets", {}, nullptr, nullptr, false, false},
        {"file.open", "Open…", {"File"}, "Cmd+O", nullptr, true, false},
        {"file.openBytes", "Open Bytes", {}, nullptr, nullptr, true, false},
        {"file.save", "Save", {"File"}, "Cmd+S", "no document open", true, false},
        {"file.saveAs", "Save As…", {"File"}, "Cmd+Shift+S", "no document open", true, false},
        {"file.saveACopy", "Save a Copy…", {"File"}, nullptr, "no document open", true, false},
        {"file.revert", "Revert", {"File"}, nullptr, "no document open", true, false},
        {"file.recovery.list", "Recovery Data", {}, nullptr, nullptr, false, false},
        {"file.recovery.save", "Save Recovery Data", {}, nullptr, nullptr, true, false},
        {"file.recovery.open", "Recover Documents", {}, nullptr, nullptr, true, false},
        {"file.serialize", "Serialize", {}, nullptr, "no document open", false, false},
        {"file.close", "Close", {"File"}, "Cmd+W", "no document open", true, false},
        {"file.activate", "Activate Document", {}, nullptr, "no document open", true, false},
        {"snippet.export", "Export Selection as Snippet", {"File", "Export"}, nullptr, "no document open", false, false},
        {"place.styles", "Import Options: Styles", {}, nullptr, "no document open", false, false},
        {"snippet.place", "Place Snippet", {}, nullptr, "no document open", true, true},
        {"place.load", "Load Place Cursor", {}, nullptr, "no document open", true, true},
        {"place.drop", "Place Loaded Graphic", {}, nullptr, "no document open", true, true},
        {"file.place", "Place…", {"File"}, "Cmd+D", "no document open", true, true},
    };
    const auto specs = file::specs();
    // Stops the test when the counts differ, since the loop indexes `rows` by the position in
    // `specs`.
    ASSERT_EQ(specs.size(), std::size(rows));
    // A session without documents, in which the commands that need one must give their reason.
    Session none = velmora_engine::new_session();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const auto& spec = specs[i];
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(spec.name, row.name);
        EXPECT_EQ(spec.label, row.label);
        EXPECT_EQ(std::vector<std::string_view>(spec.menu.begin(), spec.menu.end()), row.menu);
        // A null shortcut in the row stands for a command with none, and is turned into an empty
        // optional for the comparison.
        EXPECT_EQ(spec.shortcut, row.shortcut ? std::optional<std::string_view>(row.shortcut) : std::nullopt);
        auto available = spec.enabled(none);
        // Turns both sides into text: "ok" for an available command and the reason for an
        // unavailable one.
        EXPECT_EQ(available ? std::string("ok") : available.error(), row.unavailable ? row.unavailable : "ok");
        EXPECT_EQ(spec.record, row.record);
        EXPECT_EQ(spec.undo, row.undo);
        EXPECT_NE(spec.run, nullptr);
    }
    const std::pair<const char*, const char*> texts[] = {
        {"file.new",
         "{preset?: \"Letter\"|\"A4\"|…, width?, height?, pages?, facingPages?, columns?, gutter?, margins?: "
         "number|{top,bottom,inside,outside}, bleed?, title?}"},
        {"file.newSample", "{} — a multi-page magazine sample"},
        {"file.presets", "{}"},
        {"file.open",
         "{path} — .velmora or .idml; the fonts in a `Document Fonts` folder beside it load first → {index, "
         "documentFonts: faces loaded, warnings: font files skipped (and, for .idml, package parts missing)}"},
        {"file.openBytes", "{name, base64} — Ambrel Zavedu JSON or an IDML package"},
        {"file.save", "{path?}"},
        {"file.saveAs", "{path}"},
        {"file.saveACopy", "{path} — writes the document without changing which file it is or its unsaved state"},
        {"file.revert", "{} — back to the last saved version (not undoable)"},
        {"file.recovery.list",
         "{dir?} → [{uid, path, title, saved}] unsaved documents left by a crash (default: the session's recovery "
         "folder)"},
        {"file.recovery.save",
         "{dir?} — write every unsaved document to the recovery folder (the app does this on a timer)"},
        {"file.recovery.open", "{dir?} — reopen documents left in the recovery folder (unsaved)"},
        {"file.serialize", "{} → {base64, bytes} the .velmora file"},
        {"file.close", "{index?}"},
        {"file.activate", "{index}"},
    };
    // The parameter texts are looked up by name through `find_command`, so this also shows that
    // these commands are registered. The result is used without a null check: a name that isn't
    // registered would crash the test.
    for (const auto& [name, text] : texts) EXPECT_EQ(cmd::find_command(name)->params, text) << name;
}

TEST_F(FileCommandTest, NewDocumentsFromPresetsAndParameters) {
    struct Case {
        const char* params;
        double width, height;
        std::uint64_t pages;
        std::uint32_t columns;
        double margin_top, margin_outside;
        bool facing;
    };
    // The largest accepted values are here: 9999 pages, 216 columns and a width of 15552 pt, which
    // is 216 inches at 72 pt each. The Web preset has no facing pages unless they are asked for,
    // and the preset name "a4" is found in lower case.
    const Case cases[] = {
        {"{}", 612, 792, 1, 1, 36, 36, true},
        {R"({"preset": "a4"})", 595.2756, 841.8898, 1, 1, 36, 36, true},
        {R"({"preset": "Web 1920 × 1080", "facingPages": true})", 1920, 1080, 1, 1, 36, 36, true},
        {R"({"preset": "Web 1920 × 1080"})", 1920, 1080, 1, 1, 36, 36, false},
        {R"({"pages": 9999})", 612, 792, 9999, 1, 36, 36, true},
        {R"({"columns": 216, "width": 15552})", 15552, 792, 1, 216, 36, 36, true},
        {R"({"margins": {"top": 10, "bottom": 11, "inside": 12, "outside": 13}})", 612, 792, 1, 1, 10, 13, true},
        {R"({"margins": 10, "bleed": 9})", 612, 792, 1, 1, 10, 10, true},
    };
    // The documents pile up in one session, so the row number is also the document's index. The
    // checks after the loop rely on this.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        auto r = s.execute("file.new", json(c.params));
        ASSERT_TRUE(r) << error_text(r);
        // A new document goes to the end of the list, and the reply gives its index there.
        EXPECT_EQ(*r->find("index"), Value(static_cast<std::uint64_t>(s.docs.size() - 1)));
        EXPECT_EQ(*r->find("pages"), Value(c.pages)) << "the reply says how many pages it made";
        const auto& doc = *s.docs.back().doc;
        // Sizes given in millimetres aren't exact in points, hence the tolerance: A4's 210 mm is
        // 210 / 25.4 × 72 = 595.2756.
        EXPECT_NEAR(doc.settings->page_width, c.width, 1e-3);
        EXPECT_NEAR(doc.settings->page_height, c.height, 1e-3);
        EXPECT_EQ(doc.page_count(), c.pages);
        EXPECT_EQ(doc.settings->facing_pages, c.facing);
        const auto& page = *doc.page_at(0);
        EXPECT_EQ(page.columns.count, c.columns);
        EXPECT_EQ(page.margins.top, c.margin_top);
        EXPECT_EQ(page.margins.outside, c.margin_outside);
        // A new document counts as unchanged although it has no file yet.
        EXPECT_FALSE(s.docs.back().dirty());
        EXPECT_FALSE(s.docs.back().path);
    }
    EXPECT_EQ(s.docs[0].title(), "Untitled-1");
    EXPECT_EQ(s.docs[1].title(), "Untitled-2");
    // Document 1 comes from the A4 preset, which brings its own ruler units along with its size.
    EXPECT_EQ(s.docs[1].doc->settings->horizontal_units, velmora_geom::units::Unit::millimeters);
    // Document 7 is the row with "bleed": 9, and the single number is used for all four sides.
    EXPECT_EQ(s.docs[7].doc->settings->bleed, (std::array<double, 4>{9, 9, 9, 9}));
    EXPECT_EQ(*s.active, s.docs.size() - 1);
}

// Each field of a new document just outside its range, or of the wrong
// kind, is refused by name with its range; nothing is made.
TEST_F(FileCommandTest, NewDocumentFieldsOutsideTheirRangesAreRefused) {
    struct Case {
        const char* params;
        const char* refusal;
    };
    // Whole-number fields answer in two ways: 0 pages is a number outside the range, while -1, 3.5
    // and "12" aren't accepted as whole numbers at all. For margins, an object with `top` alone
    // gets the general message, but one with `side` in place of `outside` is told which name is
    // missing. The value 1e39 is more than a float can hold and still gets the ordinary range
    // message.
    const Case cases[] = {
        {R"({"pages": 10000})", "pages out of range (1 to 9999)"},
        {R"({"pages": 0})", "pages out of range (1 to 9999)"},
        {R"({"pages": 3.5})", "pages must be a whole number (1 to 9999)"},
        {R"({"pages": -1})", "pages must be a whole number (1 to 9999)"},
        {R"({"pages": "12"})", "pages must be a whole number (1 to 9999)"},
        {R"({"columns": 217})", "columns out of range (1 to 216)"},
        {R"({"columns": 0})", "columns out of range (1 to 216)"},
        {R"({"gutter": -0.5})", "column gutter out of range (0 to 15552 pt)"},
        {R"({"gutter": 15553})", "column gutter out of range (0 to 15552 pt)"},
        {R"({"gutter": "NaN"})", "column gutter must be a number (0 to 15552 pt)"},
        {R"({"margins": 15553})", "margin out of range (0 to 15552 pt)"},
        {R"({"margins": {"top": -1, "bottom": 0, "inside": 0, "outside": 0}})", "top margin out of range (0 to 15552 pt)"},
        {R"({"margins": {"top": 10}})", "margins must be a number or an object of top, bottom, inside and outside"},
        {R"({"margins": {"top": 1, "bottom": 1, "inside": 1, "side": 1}})", "margins: missing `outside`"},
        {R"({"bleed": -0.01})", "bleed out of range (0 to 15552 pt)"},
        {R"({"bleed": 1e39})", "bleed out of range (0 to 15552 pt)"},
        {R"({"facingPages": "no"})", "facingPages must be true or false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // Counted before the call, so that a refused command which still added a document would
        // show.
        const std::size_t open = s.docs.size();
        // The whole message is compared, including the prefix that names the command.
        EXPECT_EQ(error_text(s.execute("file.new", json(c.params))),
                  fmt::format("invalid parameters for `file.new`: {}", c.refusal));
        EXPECT_EQ(s.docs.size(), open);
    }
}

TEST_F(FileCommandTest, NewDocumentTitlesCountEveryCallAndSizesAreChecked) {
    ASSERT_TRUE(s.execute("file.new", json(R"({"title": "Brochure"})")));
    // An empty title that is given is kept as it is; an "Untitled" name is for calls without a
    // title.
    ASSERT_TRUE(s.execute("file.new", json(R"({"title": ""})")));
    EXPECT_EQ(error_text(s.execute("file.new", json(R"({"width": 0})"))),
              "invalid parameters for `file.new`: page size out of range (0 < size ≤ 216 in)");
    // Half a point over the limit of 216 × 72 = 15552 pt, a width that the table of accepted sizes
    // includes.
    EXPECT_EQ(error_text(s.execute("file.new", json(R"({"height": 15552.5})"))),
              "invalid parameters for `file.new`: page size out of range (0 < size ≤ 216 in)");
    // The preset's name has a multiplication sign, so the letter x doesn't match it. Ignoring the
    // letter case doesn't make the lookup any looser than that.
    EXPECT_EQ(error_text(s.execute("file.new", json(R"({"preset": "Web 1920 x 1080"})"))),
              "invalid parameters for `file.new`: unknown preset `Web 1920 x 1080`");
    ASSERT_TRUE(s.execute("file.new", Value()));
    ASSERT_EQ(s.docs.size(), 3u);
    EXPECT_EQ(s.docs[0].title(), "Brochure");
    EXPECT_EQ(s.docs[1].title(), "");
    // The calls counted are "Brochure", the empty title, the two refused sizes and this one, which
    // makes five.
    EXPECT_EQ(s.docs[2].title(), "Untitled-5");  // two refused sizes counted; the unknown preset not
}

// Reads an expected text from the test data folder. A missing file reads as empty, so the
// comparison with it fails instead of passing unnoticed.
std::string golden(std::string_view name) {
    std::ifstream in(fs::path(VELMORA_TEST_DATA) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(FileCommandTest, NewDocumentMatchesItsGoldenJson) {
    ASSERT_TRUE(s.execute("file.new", json(R"({"preset": "A5", "pages": 3, "title": "Fixture"})")));
    // A copy, so that clearing the creation time leaves the session's document alone.
    velmora_engine::Document doc = *s.docs[0].doc;
    // Checked before it is cleared: the golden file can't hold the time, but it has to be set.
    EXPECT_GT(doc.created, 0);
    doc.created = 0;  // the clock's
    EXPECT_EQ(document_json(doc), golden("new_a5.json"));
}

TEST_F(FileCommandTest, AFixtureFileOpensAndSavesBackToTheSameDocument) {
    // The test saves over the file it opens, so it works on a copy and leaves the test data
    // unchanged.
    const fs::path fixture = dir / "letter.velmora";
    fs::copy_file(fs::path(VELMORA_TEST_DATA) / "letter.velmora", fixture);
    ASSERT_TRUE(s.execute("file.open", with_path(fixture)));
    EXPECT_EQ(document_json(*s.docs[0].doc), golden("letter.json"));
    EXPECT_EQ(s.docs[0].title(), "letter.velmora");
    ASSERT_TRUE(s.execute("file.save", Value()));
    ASSERT_TRUE(s.execute("file.close", Value()));
    // The first open reads the stored fixture; this one reads what the save has just written. Both
    // must give the same JSON.
    ASSERT_TRUE(s.execute("file.open", with_path(fixture)));
    EXPECT_EQ(document_json(*s.docs[0].doc), golden("letter.json"));
}

TEST_F(FileCommandTest, PresetsListTheSeventeenSizes) {
    auto r = s.execute("file.presets", Value());
    ASSERT_TRUE(r);
    const auto& list = r->as_array();
    ASSERT_EQ(list.size(), 17u);
    // The compact form has its keys in alphabetical order and writes whole sizes with a decimal
    // part, as in 792.0.
    EXPECT_EQ(*base::json::to_compact(list[0]),
              R"({"height":792.0,"intent":"print","name":"Letter","units":"picas","width":612.0})");
    EXPECT_EQ(list[5].find("name")->as_string(), "A4");
    EXPECT_EQ(list[5].find("units")->as_string(), "millimeters");
    // Index 16 is the last of the 17, so the order is checked at the start, in the middle and at
    // the end.
    EXPECT_EQ(list[16].find("name")->as_string(), "Tablet 1024 × 1366");
    EXPECT_EQ(list[16].find("intent")->as_string(), "mobile");
    EXPECT_TRUE(s.action_log.empty());  // not recorded
}

TEST_F(FileCommandTest, OpeningTheSameFileTwiceGivesTwoIndependentDocuments) {
    const fs::path path = saved_document("issue.velmora");
    auto first = s.execute("file.open", with_path(path));
    ASSERT_TRUE(first) << error_text(first);
    EXPECT_EQ(*first, json(R"({"index": 0, "documentFonts": 0, "warnings": []})"));
    ASSERT_TRUE(s.execute("file.open", with_path(path)));
    ASSERT_EQ(s.docs.size(), 2u);
    // The path doesn't tell the two documents apart, but the serial does.
    EXPECT_EQ(s.docs[0].path, s.docs[1].path);
    EXPECT_NE(s.docs[0].serial, s.docs[1].serial);
    EXPECT_EQ(s.docs[1].title(), "issue.velmora");
    EXPECT_FALSE(s.docs[1].dirty());
    // The edit goes to the active document, the one opened last. The other must keep both its
    // clean state and its blend space.
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")));
    EXPECT_TRUE(s.docs[1].dirty());
    EXPECT_FALSE(s.docs[0].dirty());
    EXPECT_EQ(s.docs[0].doc->settings->blend_space, velmora_doc::BlendSpace::Cmyk);
}

TEST_F(FileCommandTest, OpenRefusals) {
    const fs::path path = saved_document("ok.velmora");
    // The copy holds a valid document under an InDesign name, so the refusal must come from the
    // extension, in capitals here, and not from the content.
    fs::copy_file(path, dir / "Layout.INDD");
    struct Case {
        Value params;
        std::string error;
    };
    const std::string indesign =
        "InDesign documents (.indd) and templates (.indt) can't be opened yet. In InDesign, choose File ▸ Export… ▸ "
        "InDesign Markup (IDML) and open the .idml in Ambrel Zavedu.";
    // A path that isn't a string is treated as a missing one. "Story.IDML" doesn't exist: it is
    // not refused as a foreign kind and gets the plain file error.
    const Case cases[] = {
        {Value(), "invalid parameters for `file.open`: missing `path`"},
        {json(R"({"path": 7})"), "invalid parameters for `file.open`: missing `path`"},
        {with_path(dir / "Layout.INDD"), (dir / "Layout.INDD").string() + ": " + indesign},
        {with_path(dir / "Story.IDML"), (dir / "Story.IDML").string() + ": No such file or directory"},
        {with_path(dir / "missing.velmora"), (dir / "missing.velmora").string() + ": No such file or directory"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_text(s.execute("file.open", c.params)), c.error);
    std::ofstream(dir / "junk.velmora") << "not a zip";
    // Just the start is compared, because what follows is the reader's own reason.
    EXPECT_TRUE(error_text(s.execute("file.open", with_path(dir / "junk.velmora"))).starts_with("not a Velmora document: "));
    EXPECT_TRUE(s.docs.empty());
    // Neither ".." nor ".indd" has an extension by the path rules: a leading dot belongs to the
    // name. They must not be taken for InDesign files, while "a/b.indt" must be.
    EXPECT_EQ(file::foreign_document("..").has_value(), false);
    EXPECT_EQ(file::foreign_document(".indd").has_value(), false);
    EXPECT_EQ(file::foreign_document("a/b.indt").has_value(), true);
}

TEST_F(FileCommandTest, DocumentFontsBesideTheFile) {
    const fs::path path = saved_document("fonts.velmora");
    // Only a text file in the folder: nothing loads, nothing is said.
    fs::create_directory(dir / "document fonts");
    std::ofstream(dir / "document fonts" / "readme.txt") << "fonts go here";
    auto quiet = s.execute("file.open", with_path(path));
    ASSERT_TRUE(quiet);
    EXPECT_EQ(*quiet, json(R"({"index": 0, "documentFonts": 0, "warnings": []})"));
    // Without fonts no scope is set up: the document's number stays 0 and the session holds no
    // handle for it.
    EXPECT_EQ(s.docs[0].doc->font_scope, 0u);
    EXPECT_FALSE(s.docs[0].font_scope);
    // A damaged font in the folder found by its name in another letter case.
    std::ofstream(dir / "document fonts" / "broken.otf") << "not a font";
    auto warned = s.execute("file.open", with_path(path));
    ASSERT_TRUE(warned);
    // The warning uses the folder's standard name, whatever letter case it has on disk.
    EXPECT_EQ(*warned->find("warnings"), json(R"(["Document Fonts: broken.otf: not a font Velmora can read"])"));
    EXPECT_EQ(*warned->find("documentFonts"), Value(std::uint64_t{0}));
}

TEST_F(FileCommandTest, OpenIdml) {
    const std::vector<std::uint8_t> package = idml_package();
    // The package lists a story that it doesn't contain. The import succeeds without it and says
    // so in a warning.
    const Value expected = json(
        R"({"index": 0, "documentFonts": 0, "warnings": ["Stories/Story_gone.xml: listed in designmap.xml but )"
        R"(missing from the package; its contents were not imported"]})");
    auto r = s.execute("file.openIdml", Value(base::json::Object{{"base64", file::base64_encode(package)}}));
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(*r, expected);
    EXPECT_EQ(s.active, std::optional<std::size_t>(0));
    EXPECT_EQ(s.docs[0].doc->title, "Flyer");
    EXPECT_EQ(s.docs[0].doc->page_count(), 1u);
    // A document from bytes has no file of its own, so there is no path to save back to.
    EXPECT_FALSE(s.docs[0].path);

    // From a file, by file.open, and from bytes, by file.openBytes with a name.
    {
        // The inner block closes the stream, so the package is completely written before
        // `file.open` reads it.
        std::ofstream out(dir / "Flyer.idml", std::ios::binary);
        out.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    }
    auto opened = s.execute("file.open", with_path(dir / "Flyer.idml"));
    ASSERT_TRUE(opened) << error_text(opened);
    // The document made from the bytes is still open at index 0, so this one gets index 1.
    EXPECT_EQ(*opened->find("index"), Value(std::uint64_t{1}));
    EXPECT_FALSE(s.docs[1].path);  // saving asks for a place: the package is never overwritten
    auto bytes = s.execute("file.openBytes",
                           Value(base::json::Object{{"name", "Named"}, {"base64", file::base64_encode(package)}}));
    ASSERT_TRUE(bytes) << error_text(bytes);
    // The given name replaces the title from the package, which is "Flyer" when no name is given,
    // as above.
    EXPECT_EQ(s.docs[2].doc->title, "Named");
    EXPECT_EQ(s.active, std::optional<std::size_t>(2));

    EXPECT_EQ(error_text(s.execute("file.openIdml", Value())),
              "invalid parameters for `file.openIdml`: missing `path` or `base64`");
    // An empty string is present but decodes to no bytes, so it gets past the parameter check and
    // fails as a package. The first 34 characters are enough to show that; the rest is the Zip
    // reader's.
    EXPECT_EQ(error_text(s.execute("file.openIdml", json(R"({"base64": ""})"))).substr(0, 34),
              "not an IDML package: invalid Zip a");
    EXPECT_EQ(s.docs.size(), 3u);
}

TEST_F(FileCommandTest, OpenBytes) {
    const fs::path path = saved_document("bytes.velmora");
    const std::string encoded = file::base64_encode(file_bytes(path));
    base::json::Object params{{"name", "From Mail"}, {"base64", encoded}};
    auto r = s.execute("file.openBytes", Value(params));
    ASSERT_TRUE(r) << error_text(r);
    // Unlike the reply of `file.open`, this one has no `documentFonts`: bytes have no folder
    // beside them.
    EXPECT_EQ(*r, json(R"({"index": 0, "warnings": []})"));
    EXPECT_FALSE(s.docs[0].path);
    EXPECT_EQ(s.docs[0].title(), "From Mail");

    EXPECT_EQ(error_text(s.execute("file.openBytes", json(R"({"name": "x"})"))).substr(0, 24), "not a Velmora document: ");
    // The name is looked at before the bytes: the content is empty, yet the message is about
    // "old.indt".
    EXPECT_EQ(error_text(s.execute("file.openBytes", json(R"({"name": "old.indt", "base64": ""})"))).substr(0, 9),
              "old.indt:");
    // An IDML package goes to the IDML command.
    std::vector<std::uint8_t> idml = {'P', 'K', 3, 4};
    idml.resize(30, 0);
    // With two bytes of extra field the media type starts at 30 + 8 + 2 = 40. Code that ignored
    // the extra length would look for it at 38 and miss it.
    idml[28] = 2;  // two bytes of extra field
    for (char c : std::string_view("mimetype")) idml.push_back(static_cast<std::uint8_t>(c));
    idml.push_back(0);
    idml.push_back(0);
    for (char c : std::string_view("application/vnd.adobe.indesign-idml-package")) idml.push_back(static_cast<std::uint8_t>(c));
    base::json::Object package{{"base64", file::base64_encode(idml)}};
    // The error comes from the IDML reader, which shows where the bytes were sent.
    EXPECT_TRUE(error_text(s.execute("file.openBytes", Value(package)))
                    .starts_with("not an IDML package: invalid Zip archive: "))
        << error_text(s.execute("file.openBytes", Value(package)));
    // One byte shorter, the media type is cut off and no longer matches, so the same bytes go to
    // the reader for the program's own documents.
    idml.pop_back();
    base::json::Object short_package{{"base64", file::base64_encode(idml)}};
    EXPECT_TRUE(error_text(s.execute("file.openBytes", Value(short_package))).starts_with("not a Velmora document"));
    EXPECT_EQ(s.docs.size(), 1u);
}

// A document file whose one image entry is damaged (its CRC-32 spoiled); the
// entry's name in `entry`.
std::vector<std::uint8_t> file_with_damaged_image(std::string& entry) {
    velmora_engine::Document doc = one_page_document();
    velmora_doc::Asset asset;
    // Ids are taken from the document, which moves its counter past them. A document whose counter
    // is behind its ids is refused when saved.
    asset.id = doc.take_id();
    asset.name = "photo.png";
    asset.mime = "image/png";
    // The content isn't a real picture; these tests look at how the entry is stored and never draw
    // it.
    asset.bytes = velmora_doc::Bytes(std::vector<std::uint8_t>(2000, 7));
    doc.assets.insert_or_assign(asset.id, asset);
    namespace item = velmora_doc::item;
    item::Item frame = item::Item::make(doc.take_id(), doc.layers->front().id, item::Shape::Rectangle,
                                        velmora_geom::shapes::rectangle({0, 0, 100, 100}))
                           .value();
    frame.content = item::Graphic{.asset = asset.id, .size = {10, 10}};
    EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(frame), std::nullopt));
    // Saved as a good file first and damaged afterwards in the bytes, since the save itself writes
    // a correct checksum.
    auto bytes = velmora_format::save(doc).value();
    entry = fmt::format("assets/{}.png", asset.id);
    auto archive = base::zip::Archive::open(bytes).value();
    // `find` gives a pointer into the entry list, so the difference is the entry's position. The
    // loop below uses it to count headers.
    const std::size_t index = static_cast<std::size_t>(archive.find(entry) - archive.entries().data());
    // The central headers follow the last entry's data; walk them to this entry's CRC-32.
    std::size_t at = bytes.size() - 22;
    at = bytes[at + 16] | (bytes[at + 17] << 8) | (bytes[at + 18] << 16) | (std::size_t{bytes[at + 19]} << 24);
    for (std::size_t k = 0; k < index; ++k) {
        // A central header has 46 fixed bytes followed by the name, the extra field and the
        // comment, whose lengths are at offsets 28, 30 and 32. With a name of 12 bytes and nothing
        // else, the next header is 58 bytes further on.
        at += 46 + (bytes[at + 28] | (bytes[at + 29] << 8)) + (bytes[at + 30] | (bytes[at + 31] << 8)) +
              (bytes[at + 32] | (bytes[at + 33] << 8));
    }
    // The CRC-32 starts at offset 16 of the header. XOR with a value other than zero is certain to
    // change the byte, while the image data itself stays as it was.
    bytes[at + 16] ^= 0x5A;
    return bytes;
}

// The entry as stored in a file.
std::vector<std::uint8_t> stored_entry_of(std::span<const std::uint8_t> file, const std::string& entry) {
    // Gives the entry in its raw stored form, so a damaged one can be compared between files. It
    // returns an empty vector if the archive can't be opened, the entry is missing or the reading
    // fails.
    auto archive = base::zip::Archive::open(file);
    if (!archive || archive->find(entry) == nullptr) return {};
    auto raw = archive->read_raw(*archive->find(entry), 1 << 20);
    return raw ? raw->data : std::vector<std::uint8_t>{};
}

TEST_F(FileCommandTest, EveryOpenReportsADamagedImageAndSavingKeepsIt) {
    std::string entry;
    const auto damaged = file_with_damaged_image(entry);
    const fs::path path = dir / "damaged.velmora";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                static_cast<std::streamsize>(damaged.size()));
    // True for a successful reply with exactly one warning, and that one naming the damaged entry.
    // A refused command gives false.
    const auto names_entry = [&](const cmd::Result& r) {
        if (!r) return false;
        const Value* warnings = r->find("warnings");
        return warnings != nullptr && warnings->is_array() && warnings->as_array().size() == 1 &&
               warnings->as_array()[0].as_string().find(entry) != std::string::npos;
    };
    auto opened = s.execute("file.open", with_path(path));
    EXPECT_TRUE(names_entry(opened)) << (opened ? base::json::to_compact(*opened).value_or("") : error_text(opened));
    base::json::Object bytes_params{{"name", "Mail"}, {"base64", file::base64_encode(damaged)}};
    EXPECT_TRUE(names_entry(s.execute("file.openBytes", Value(bytes_params))));

    // Saving writes the damaged entry back as it was; so does the next save.
    s.set_active(0);
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")));
    ASSERT_TRUE(s.execute("file.save", Value()));
    // The stored bytes are compared, so an image dropped, replaced or packed anew by the save
    // would show.
    EXPECT_EQ(stored_entry_of(file_bytes(path), entry), stored_entry_of(damaged, entry));
    // Revert is unavailable while there are no changes, so the document is edited once more first.
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "cmyk"})")));
    // The file saved above still holds the damaged entry, so reading it again must give the same
    // warning.
    EXPECT_TRUE(names_entry(s.execute("file.revert", Value())));
    // This document has now gone through a save and a revert, so the damaged entry has to survive
    // more than one round.
    ASSERT_TRUE(s.execute("file.save", with_path(dir / "again.velmora")));
    EXPECT_EQ(stored_entry_of(file_bytes(dir / "again.velmora"), entry), stored_entry_of(damaged, entry));
}

TEST_F(FileCommandTest, SaveFailuresNameThePathOnce) {
    ASSERT_TRUE(s.execute("file.new", Value()));
    // The comparison is exact, so a path put in front twice, by the command and by the file layer,
    // would fail here.
    EXPECT_EQ(error_text(s.execute("file.save", with_path("/"))), "/: not a file path");
    EXPECT_EQ(error_text(s.execute("file.saveACopy", with_path(dir / "none" / "x.velmora"))),
              (dir / "none" / "x.velmora").string() + ": No such file or directory");
}

TEST_F(FileCommandTest, Base64ParametersAreCappedBeforeDecoding) {
    // The `\n` is a JSON escape inside the raw string, so the decoder gets a real line break. It
    // must skip this and accept the padding, although the eight letters already make up the six
    // bytes "ABCDEF".
    const Value params = json(R"({"base64": "QUJD\nREVG==", "other": 5})");
    // The limit is inclusive: six bytes pass a limit of 6 and are refused with a limit of 5.
    EXPECT_EQ(*file::base64_param(params, "base64", "file.openBytes", 6), (std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 'E', 'F'}));
    EXPECT_EQ(error_text(std::unexpected(file::base64_param(params, "base64", "file.openBytes", 5).error())),
              "invalid parameters for `file.openBytes`: `base64` holds 6 bytes, more than the 5 a document may hold");
    // A member that isn't a string, or isn't there, gives no bytes and no error. It is left to the
    // caller to treat the empty result as a refusal.
    EXPECT_TRUE(file::base64_param(params, "other", "file.openBytes", 0)->empty());
    EXPECT_TRUE(file::base64_param(params, "missing", "file.openBytes", 0)->empty());
    // Takes the URL alphabet without padding. The last three characters `-_8` have the values 62,
    // 63 and 60, whose bits give 0xFB and 0xFF with two zero bits left over.
    EXPECT_EQ(file::base64_decode("Zm9v-_8"), (std::vector<std::uint8_t>{'f', 'o', 'o', 0xFB, 0xFF}));
}

TEST_F(FileCommandTest, SaveSaveAsAndSaveACopy) {
    ASSERT_TRUE(s.execute("file.new", Value()));
    // `file.saveAs` without a path gives this same text, which names `file.save`. Saving a copy
    // has a message of its own.
    const std::string never = "invalid parameters for `file.save`: missing `path` (document has never been saved)";
    EXPECT_EQ(error_text(s.execute("file.save", Value())), never);
    EXPECT_EQ(error_text(s.execute("file.saveAs", Value())), never);
    EXPECT_EQ(error_text(s.execute("file.saveACopy", Value())), "invalid parameters for `file.saveACopy`: missing `path`");

    // An .idml name gets an IDML package, which opens again as one.
    for (const std::string_view command : {"file.saveACopy", "file.saveAs"}) {
        // The capital extension shows that the IDML form is chosen in any letter case.
        const fs::path idml = dir / (std::string(command) + ".IDML");
        auto written = s.execute(command, with_path(idml));
        ASSERT_TRUE(written) << error_text(written);
        auto opened = s.execute("file.openIdml", with_path(idml));
        EXPECT_TRUE(opened) << command << ": " << error_text(opened);
        if (opened) {
            ASSERT_TRUE(s.execute("file.close", Value()));
        }
        ASSERT_EQ(s.docs.size(), 1u);
        // Opening and closing the package moved the active index, so it goes back to the document
        // under test for the next command.
        s.active = 0;
    }
    EXPECT_EQ(s.docs[0].title(), "file.saveAs.IDML");
    EXPECT_FALSE(s.docs[0].dirty());

    const fs::path first = dir / "first.velmora";
    auto saved = s.execute("file.saveAs", with_path(first));
    ASSERT_TRUE(saved) << error_text(saved);
    EXPECT_EQ(saved->find("path")->as_string(), first.string());
    // The reported size must be that of the file on disk.
    EXPECT_EQ(saved->find("bytes")->as_u64(), fs::file_size(first));
    EXPECT_EQ(s.docs[0].title(), "first.velmora");
    EXPECT_FALSE(s.docs[0].dirty());
    EXPECT_EQ(cmd::find_command("file.revert")->enabled(s).error(), "no changes since the last save");

    // An edit and its undo leave no unsaved changes; the edit alone does.
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")));
    EXPECT_TRUE(s.docs[0].dirty());
    ASSERT_TRUE(s.execute("edit.undo", Value()));
    EXPECT_FALSE(s.docs[0].dirty());
    ASSERT_TRUE(s.execute("edit.redo", Value()));
    EXPECT_TRUE(s.docs[0].dirty());

    // A copy leaves the document as it was: path, title and unsaved state.
    const fs::path copy = dir / "copy.velmora";
    ASSERT_TRUE(s.execute("file.saveACopy", with_path(copy)));
    EXPECT_TRUE(s.docs[0].dirty());
    EXPECT_EQ(s.docs[0].path, first);
    EXPECT_EQ(s.docs[0].title(), "first.velmora");
    // The copy is read back to show that it holds the unsaved edit, while the document's own file
    // is still the older version.
    auto reread = file::from_bytes(file_bytes(copy));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->settings->blend_space, velmora_doc::BlendSpace::Rgb);

    // Save writes back to its own file; a new path moves the document there.
    const auto before = file_bytes(first);
    ASSERT_TRUE(s.execute("file.save", Value()));
    EXPECT_NE(file_bytes(first), before);
    EXPECT_FALSE(s.docs[0].dirty());
    // Saving records the current revision as the saved one.
    EXPECT_EQ(s.docs[0].saved_revision, s.docs[0].revision);
    const fs::path second = dir / "second.velmora";
    ASSERT_TRUE(s.execute("file.saveAs", with_path(second)));
    EXPECT_EQ(s.docs[0].title(), "second.velmora");
    // One document saved to two paths gives the same bytes, so nothing in the file may depend on
    // its name or on the moment of saving.
    EXPECT_EQ(file_bytes(first), file_bytes(second));
    // The one step left is the blend space edit, which can still be undone after two saves.
    EXPECT_TRUE(s.docs[0].history->undo.size() == 1);  // saving keeps the history
}

// A document saved right after an edit, before its cross-reference index is
// built, ends with the file's pages those of the saved document, every anchor
// it has; one saved and closed at once, and its session ended, settles nothing
// past them.
TEST_F(FileCommandTest, SavedCrossReferencePagesAreThoseOfTheSavedDocument) {
    s.add_document(DocState(fixture_document("text.json")));
    ASSERT_TRUE(s.execute("story.setText", json(R"({"story": 21, "text": "Target words here\nSecond target"})")));
    ASSERT_TRUE(s.execute("story.setText", json(R"({"story": 25, "text": "See more\nother"})")));
    // The reference goes in at the text position, so a place in story 25 is selected before each
    // insert. Story 21 holds the two paragraphs referred to.
    ASSERT_TRUE(s.execute("text.select", json(R"({"story": 25, "anchor": 4})")));
    ASSERT_TRUE(s.execute("xref.insert", json(R"({"paragraph": "Target"})")));
    ASSERT_TRUE(s.execute("xref.list", json("{}")));  // the index of this snapshot is built
    ASSERT_TRUE(s.execute("text.select", json(R"({"story": 25, "anchor": 2})")));
    // This insert makes a new snapshot of the document, which the index built by `xref.list`
    // doesn't cover. The next check makes sure of that; otherwise the save wouldn't meet the case
    // being tested.
    ASSERT_TRUE(s.execute("xref.insert", json(R"({"paragraph": "Second"})")));
    ASSERT_FALSE(s.cache->xref_index_built(*s.active_doc()->doc));
    const fs::path file = dir / "xrefs.vmd";
    ASSERT_TRUE(s.execute("file.save", with_path(file)));
    // The pages are settled after the save command has returned, so the test has to wait before it
    // reads them.
    s.saved_xref_pages->wait_for_settling();
    const auto kept = s.saved_xref_pages->of(file);
    ASSERT_TRUE(kept);
    // One anchor for each of the two references. A result from the older index would have just the
    // first.
    EXPECT_EQ(kept->anchors.size(), 2u);
    EXPECT_EQ(kept->anchors, s.cache->xref_index(*s.active_doc()->doc)->anchors);

    {
        // The session ends with this block, right after the save and the close and without waiting
        // for the pages. The test passes if the session can be destroyed in that state.
        Session quitting = velmora_engine::new_session();
        quitting.add_document(DocState(*s.active_doc()->doc));
        ASSERT_TRUE(quitting.execute("text.select", json(R"({"story": 25, "anchor": 1})")));
        ASSERT_TRUE(quitting.execute("xref.insert", json(R"({"paragraph": "Target"})")));
        ASSERT_TRUE(quitting.execute("file.save", with_path(dir / "quitting.vmd")));
        ASSERT_TRUE(quitting.execute("file.close", json("{}")));
    }
}

TEST_F(FileCommandTest, AFailedSaveKeepsTheFileAndTheUnsavedState) {
    ASSERT_TRUE(s.execute("file.new", Value()));
    const fs::path path = dir / "kept.velmora";
    ASSERT_TRUE(s.execute("file.save", with_path(path)));
    // The file as last saved well; each failure below must leave exactly these bytes.
    const auto good = file_bytes(path);

    // A document the reader would refuse (its id counter behind its ids) is not written.
    const auto consistent = s.docs[0].doc;
    auto broken = s.edit([](velmora_engine::Document& d, velmora_engine::Selection&)
                             -> std::expected<void, velmora_engine::EngineError> {
        // The next id must be above every id in use. Setting it to 1 breaks this without touching
        // the content.
        d.next_id = 1;
        return {};
    });
    ASSERT_TRUE(broken);
    const std::string refused = error_text(s.execute("file.save", Value()));
    EXPECT_TRUE(refused.starts_with(path.string() + ": not saved, the document could not be opened again: ")) << refused;
    EXPECT_EQ(file_bytes(path), good);
    EXPECT_TRUE(s.docs[0].dirty());
    // Checked before the call too, so that the check after it can't be answered by a file from
    // earlier.
    EXPECT_FALSE(fs::exists(dir / "copy.velmora"));
    EXPECT_FALSE(s.execute("file.saveACopy", with_path(dir / "copy.velmora")));
    EXPECT_FALSE(fs::exists(dir / "copy.velmora"));
    // Serialising it says so too, rather than answering bytes no reader takes.
    EXPECT_EQ(error_text(s.execute("file.serialize", Value())),
              "not serialised, the document could not be opened again: next_id behind existing ids");

    // A write that fails leaves the file as it was and the document unsaved.
    s.docs[0].doc = consistent;
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")));
    const std::string unwritable = error_text(s.execute("file.save", with_path(dir / "no-such-folder" / "x.velmora")));
    EXPECT_TRUE(unwritable.starts_with((dir / "no-such-folder" / "x.velmora").string() + ": ")) << unwritable;
    EXPECT_TRUE(s.docs[0].dirty());
    // The failed save had a new path, and the document must not take it over.
    EXPECT_EQ(s.docs[0].path, path);
    EXPECT_EQ(file_bytes(path), good);
    EXPECT_EQ(fs::directory_iterator(dir)->path(), path);  // no temporary file left behind
}

TEST_F(FileCommandTest, RevertBringsBackTheFileAndForgetsTheHistory) {
    const fs::path path = saved_document("revert.velmora");
    // This untitled document takes index 0 and the opened file index 1, so both reasons for an
    // unavailable revert can be checked in one session.
    ASSERT_TRUE(s.execute("file.new", Value()));
    ASSERT_TRUE(s.execute("file.open", with_path(path)));
    EXPECT_EQ(cmd::find_command("file.revert")->enabled(s).error(), "no changes since the last save");
    s.set_active(0);
    EXPECT_EQ(cmd::find_command("file.revert")->enabled(s).error(), "the document has never been saved");
    // Calls the function directly. Through `execute`, the availability check would answer first
    // and the command's own refusal would not be seen.
    EXPECT_EQ(error_text(cmd::file::file_revert(s, Value())),
              "invalid parameters for `file.revert`: the document has never been saved");
    s.set_active(1);
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")));
    const auto serial = s.docs[1].serial;
    const auto revision = s.docs[1].revision;
    auto r = s.execute("file.revert", Value());
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(*r, json(fmt::format(R"({{"path": "{}", "warnings": []}})", path.string())));
    EXPECT_EQ(*s.active, 1u);
    EXPECT_EQ(s.docs[1].serial, serial);
    // Reverting counts as a further change: the revision goes up by one and doesn't return to an
    // earlier number, while the serial shows that it is still the same open document.
    EXPECT_EQ(s.docs[1].revision, revision + 1);
    EXPECT_TRUE(s.docs[1].history->undo.empty());
    EXPECT_FALSE(s.docs[1].dirty());
    EXPECT_EQ(s.docs[1].doc->settings->blend_space, velmora_doc::BlendSpace::Cmyk);
    EXPECT_EQ(error_text(s.execute("edit.undo", Value())), "command `edit.undo` is not available right now: nothing to undo");

    // A file that is gone: the reader's error, the edited document stays.
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")));
    // With the file gone the read fails, and the command must not have given up the edited
    // document by then.
    fs::remove(path);
    EXPECT_EQ(error_text(s.execute("file.revert", Value())), path.string() + ": No such file or directory");
    EXPECT_EQ(s.docs[1].doc->settings->blend_space, velmora_doc::BlendSpace::Rgb);
}

TEST_F(FileCommandTest, SerializeWritesThePreviewFreeDocument) {
    // Called directly with no document open, to reach the check inside the command.
    EXPECT_EQ(error_text(cmd::file::serialize(s, Value())), "no active document");
    ASSERT_TRUE(s.execute("file.new", json(R"({"title": "Wire"})")));
    const auto before = s.docs[0].doc;
    auto r = s.execute("file.serialize", Value());
    ASSERT_TRUE(r);
    const auto bytes = file::base64_decode(r->find("base64")->as_string());
    // `bytes` is the size of the decoded file, not the length of the base64 text.
    EXPECT_EQ(r->find("bytes")->as_u64(), bytes.size());
    auto doc = file::from_bytes(bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(document_json(*doc), document_json(*before));
    // The same shared document must still be in place: serialising must not swap it, even for an
    // equal copy.
    EXPECT_TRUE(s.docs[0].doc.ptr_eq(before));

    // During a data-merge preview the stashed document is the one written.
    auto previewed = *before;
    previewed.title = "Record 3";
    // Sets up by hand what a preview leaves in the session: the real document in the stash, the
    // filled-in one in its place and the record number.
    s.docs[0].preview_stash = before;
    s.docs[0].doc = base::Shared<velmora_engine::Document>(std::move(previewed));
    s.docs[0].merge_preview = 3;
    auto during = s.execute("file.serialize", Value());
    ASSERT_TRUE(during);
    EXPECT_EQ(file::from_bytes(file::base64_decode(during->find("base64")->as_string()))->title, "Wire");
    EXPECT_EQ(s.docs[0].merge_preview, 3u);  // not ended: the command carries no flag
}

TEST_F(FileCommandTest, CloseAndActivate) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.execute("file.new", Value()));
    EXPECT_EQ(*s.active, 2u);
    // An index past the end isn't an error: the reply is an empty value and the active document
    // stays. Closing treats such an index in the same way.
    EXPECT_EQ(*s.execute("file.activate", json(R"({"index": 7})")), Value());
    EXPECT_EQ(*s.active, 2u);
    ASSERT_TRUE(s.execute("file.activate", json(R"({"index": -1})")));  // not an index: 0
    EXPECT_EQ(*s.active, 0u);
    ASSERT_TRUE(s.execute("file.activate", json(R"({"index": 2})")));
    EXPECT_EQ(*s.execute("file.close", json(R"({"index": 9})")), Value());
    EXPECT_EQ(s.docs.size(), 3u);
    ASSERT_TRUE(s.execute("file.close", json(R"({"index": 0})")));
    ASSERT_EQ(s.docs.size(), 2u);
    // Document 2 was active. With the first one closed the others move down by one, and index 0 is
    // active, which is now "Untitled-2".
    EXPECT_EQ(*s.active, 0u);
    EXPECT_EQ(s.docs[0].title(), "Untitled-2");
    // A changed document closes without a question.
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")));
    ASSERT_TRUE(s.execute("file.close", Value()));
    ASSERT_TRUE(s.execute("file.close", Value()));
    EXPECT_TRUE(s.docs.empty());
    // Closing the last document leaves no active index at all, instead of one that points at
    // nothing.
    EXPECT_FALSE(s.active);
}

TEST_F(FileCommandTest, AScriptedRoundTripGivesTheSameDocument) {
    ASSERT_TRUE(s.execute("file.new", json(R"({"preset": "A5", "pages": 3, "columns": 2, "title": "Round"})")));
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")));
    ASSERT_TRUE(s.execute("document.preferences", json(R"({"grid": {"subdivisions": 4}, "pasteboard": [10, 20]})")));
    // Taken before the save, so the reopened document is compared with the state in memory and not
    // with something already read from the file.
    const std::string edited = document_json(*s.docs[0].doc);
    const fs::path path = dir / "round.velmora";
    ASSERT_TRUE(s.execute("file.save", with_path(path)));
    ASSERT_TRUE(s.execute("file.close", Value()));
    ASSERT_TRUE(s.execute("file.open", with_path(path)));
    EXPECT_EQ(document_json(*s.docs[0].doc), edited);
}

TEST_F(FileCommandTest, RecoveryCommands) {
    for (const char* name : {"file.recovery.list", "file.recovery.save", "file.recovery.open"}) {
        // The session has no recovery folder and none is given. All three commands answer under
        // the shared name `file.recovery`.
        EXPECT_EQ(error_text(s.execute(name, Value())),
                  "invalid parameters for `file.recovery`: no recovery folder (give `dir`)")
            << name;
    }
    // A folder that doesn't exist is the normal state when nothing was left behind, so the answer
    // is an empty list and not an error.
    EXPECT_EQ(*s.execute("file.recovery.list", with_path(dir / "nothing", "dir")), json("[]"));
    const fs::path folder = dir / "rescue";
    ASSERT_TRUE(s.execute("file.new", json(R"({"title": "Draft"})")));
    // A new document without edits has nothing to rescue and isn't written. After the edit below
    // the same call saves one.
    EXPECT_EQ(*s.execute("file.recovery.save", with_path(folder, "dir")), json(R"({"saved": 0})"));
    ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")));
    EXPECT_EQ(*s.execute("file.recovery.save", with_path(folder, "dir")), json(R"({"saved": 1})"));
    auto listed = s.execute("file.recovery.list", with_path(folder, "dir"));
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->as_array().size(), 1u);
    const Value& entry = listed->as_array()[0];
    // The entry is identified by the document's serial. Its path is null because the draft has
    // never been saved to a file.
    EXPECT_EQ(entry.find("uid")->as_u64(), s.docs[0].serial);
    EXPECT_EQ(entry.find("title")->as_string(), "Draft");
    EXPECT_TRUE(entry.find("path")->is_null());

    Session later = velmora_engine::new_session();
    auto opened = later.execute("file.recovery.open", with_path(folder, "dir"));
    ASSERT_TRUE(opened) << error_text(opened);
    EXPECT_EQ(*opened, json(R"({"opened": [0]})"));
    // Recovered documents come back as unsaved, so the user still has to choose where to save
    // them.
    EXPECT_TRUE(later.docs[0].dirty());
    EXPECT_EQ(document_json(*later.docs[0].doc), document_json(*s.docs[0].doc));
}

// Every road that makes a document starts loading the hyphenation data beside it, so that the new document's
// first composition (its first frame) does not load it.
TEST_F(FileCommandTest, EveryNewDocumentLoadsTheHyphenationDataAhead) {
    const std::vector<std::uint8_t> package = idml_package();
    const struct {
        const char* command;
        Value params;
    } roads[] = {
        {"file.new", Value(base::json::Object{})},
        {"file.openIdml", Value(base::json::Object{{"base64", file::base64_encode(package)}})},
    };
    for (const auto& road : roads) {
        // The hyphenation data is shared by the whole process, so it is dropped before each
        // command. Otherwise data loaded by an earlier one would hide a command that doesn't load
        // it.
        velmora_compose::hyphen::release_loaded_data();
        ASSERT_FALSE(velmora_compose::hyphen::english_data_loaded()) << road.command;
        ASSERT_TRUE(s.execute(road.command, road.params)) << road.command;
        // The loading runs in the background, so the test looks every 5 ms. The 30 seconds are
        // just a limit for a failing run; a good one goes on as soon as the data is there.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!velmora_compose::hyphen::english_data_loaded() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(velmora_compose::hyphen::english_data_loaded()) << road.command;
    }
}

// A run killed between its edits and a save: the next run reopens the unsaved
// document from the recovery folder the killed run left.
TEST_F(FileCommandTest, AKilledRunsUnsavedDocumentIsRecovered) {
    const fs::path root = dir / "Recovery";
    const fs::path expected_json = dir / "expected.json";
    // A hyphenation load an earlier test's file.new started on a thread may hold its lock at the
    // fork, and the child's own file.new would then wait for it forever: it is finished first.
    velmora_compose::hyphen::release_loaded_data();
    // A real process is needed, since the test is about a run that ends without any of its
    // cleanup.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child must not return into the test framework, or the remaining tests would run twice.
    // Its ways out are `_exit` and the kill signal, and the codes 2 and 3 tell the parent which
    // part failed.
    if (child == 0) {
        Session run = velmora_engine::new_session();
        // Both runs ask for their folder under the same root, which is how the next one can find
        // what this one left.
        auto own = velmora_engine::recovery::run_dir(root);
        if (!own) ::_exit(2);
        run.recovery_dir = *own;
        bool ok = run.execute("file.new", json(R"({"title": "Killed"})")).has_value() &&
                  run.execute("edit.transparencyBlendSpace", json(R"({"space": "rgb"})")).has_value() &&
                  run.execute("file.recovery.save", Value()).has_value();
        // The stream is a temporary and closes here, so the text has been handed to the system
        // before the process is killed.
        std::ofstream(expected_json) << document_json(*run.docs[0].doc);
        if (!ok) ::_exit(3);
        ::kill(::getpid(), SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Requires the kill itself: a child that left early with an exit code fails here, and the
    // status is printed.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    Session next = velmora_engine::new_session();
    auto own = velmora_engine::recovery::run_dir(root);
    ASSERT_TRUE(own);
    next.recovery_dir = *own;
    // No `dir` is given, so the command works from the session's own recovery folder, set just
    // above.
    auto opened = next.execute("file.recovery.open", Value());
    ASSERT_TRUE(opened) << error_text(opened);
    ASSERT_EQ(next.docs.size(), 1u);
    EXPECT_TRUE(next.docs[0].dirty());
    EXPECT_EQ(next.docs[0].title(), "Killed");
    std::ifstream in(expected_json);
    EXPECT_EQ(document_json(*next.docs[0].doc), std::string(std::istreambuf_iterator<char>(in), {}));
}

// A ZIP archive of the given entries, the first stored as OpenDocument and EPUB files store their mimetype.
std::vector<std::uint8_t> archive_of(std::vector<std::pair<std::string, std::string>> entries) {
    // The sink is declared outside the block, so the writer is finished and gone before the bytes
    // are moved out.
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            base::zip::EntryOptions options;
            // Stored without compression, the content of the first entry can be read directly from
            // the start of the file, where its media type is looked for.
            if (i == 0) options.method = base::zip::Method::Stored;
            EXPECT_TRUE(zip.add(entries[i].first, entries[i].second, options));
        }
        EXPECT_TRUE(zip.finish());
    }
    return std::move(sink).take();
}

// A file of a kind the program does not read is named for what it is, with
// what to do, wherever it is placed or opened; a damaged picture is still
// called one.
TEST_F(FileCommandTest, FilesOfKindsNotReadAreNamedForWhatTheyAre) {
    const auto odf = [](std::string type) {
        return archive_of({{"mimetype", "application/vnd.oasis.opendocument." + type}, {"content.xml", "<office:document-content/>"}});
    };
    // The length comes from the terminating zero, which is fine for these signatures as none of
    // them contains a zero byte.
    const auto bytes_of = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* name;
        const char* said;
    };
    // The archives differ in what they hold: a media type in the first entry, the parts of an
    // Office file, or neither, which leaves a plain ZIP. The last row has the start of a PNG
    // signature, so it must be reported as a bad image and not as an unknown kind.
    const Case cases[] = {
        {odf("text"), "letter.odt", "OpenDocument text files are not read; save it as Word or RTF"},
        {odf("text-template"), "letter.ott", "OpenDocument text files are not read; save it as Word or RTF"},
        {odf("spreadsheet"), "prices.ods", "OpenDocument spreadsheets are not read; save it as an Excel workbook (.xlsx)"},
        {odf("presentation"), "talk.odp", "OpenDocument presentations are not read; export it as PDF and place the PDF"},
        {odf("graphics"), "plan.odg", "OpenDocument drawings are not read; export it as PDF or SVG"},
        {archive_of({{"mimetype", "application/epub+zip"}, {"OEBPS/content.opf", "<package/>"}}), "book.epub",
         "EPUB books are not read; place their text as Word or RTF"},
        {archive_of({{"[Content_Types].xml", "<Types/>"}, {"ppt/presentation.xml", "<p:presentation/>"}}), "talk.pptx",
         "PowerPoint presentations are not read; export it as PDF and place the PDF"},
        {archive_of({{"notes.txt", "hello"}}), "notes.zip", "ZIP archives are not read; unpack it and place the files it holds"},
        {bytes_of("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 old"), "prices.xls",
         "legacy Office files (.doc, .xls, .ppt) are not read; save it as .docx or .xlsx, or export it as PDF"},
        {bytes_of("OTTO and tables"), "face.otf",
         "font files are not placed; put it in the Document Fonts folder beside the document to use it"},
        {bytes_of("\x1F\x8B\x08 deflated"), "pictures.tar.gz", "compressed archives are not read; unpack it and place the files it holds"},
        {bytes_of("\x89PNG damaged"), "broken.png", "unsupported or corrupt image"},
    };
    // Placing needs an open document; without one the command would be unavailable and its message
    // about the file wouldn't be reached.
    ASSERT_TRUE(s.execute("file.new", json("{}")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value params(base::json::Object{{"base64", Value(base::base64_encode(c.bytes))}, {"name", Value(c.name)}});
        const auto before = s.active_doc()->doc;
        EXPECT_EQ(error_text(s.execute("file.place", params)), fmt::format("invalid parameters for `file.place`: {}", c.said));
        // The document must be the very same object after the refusal, so a change that was made
        // and then taken back would fail too.
        EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    }
    // Opened: the file's name and what it is.
    const std::size_t open = s.docs.size();
    // Opening puts the file's name in front of the same sentence, where placing puts the name of
    // the command.
    EXPECT_EQ(error_text(s.execute("file.openBytes", Value(base::json::Object{{"base64", Value(base::base64_encode(odf("text")))},
                                                                          {"name", Value("letter.odt")}}))),
              "letter.odt: OpenDocument text files are not read; save it as Word or RTF");
    const base::testing::ScratchFile odt(".odt");
    {
        // The block closes nothing itself: the output stream is a temporary that ends with its
        // statement, so the file is complete when it is opened below.
        const auto bytes = odf("text");
        std::ofstream(odt.path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // From disk the message begins with the full path, while bytes have just the name they were
    // given.
    EXPECT_EQ(error_text(s.execute("file.open", Value(base::json::Object{{"path", Value(odt.path().string())}}))),
              odt.path().string() + ": OpenDocument text files are not read; save it as Word or RTF");
    EXPECT_EQ(s.docs.size(), open);
}

}  // namespace
}  // namespace engine_cmd_test
