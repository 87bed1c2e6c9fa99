// The data-merge commands: sources and their files, placeholders and their
// upkeep, filling records, preview and merged documents.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doc/document/assets.hpp"
#include "engine/cmd/datamerge/datamerge.hpp"
#include "engine/cmd/datamerge/datamerge_fill.hpp"
#include "engine/cmd/file/file.hpp"
#include "helpers.hpp"

namespace engine_cmd_test {
namespace {

namespace fs = std::filesystem;
namespace dm = velmora_engine::cmd::datamerge;
using velmora_doc::datamerge::PlaceholderAnchor;
using velmora_doc::datamerge::PlaceholderRole;
using velmora_engine::ItemId;

// A PNG of 2 × 1 pixels.
constexpr std::uint8_t kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00,
    0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xc0, 0xf0, 0x9f, 0x01, 0x00, 0x07, 0xff,
    0x01, 0xff, 0x01, 0x7f, 0x89, 0xa7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// mkdtemp replaces the six X's in place, so the pattern has to be a writable string that ends in
// them, not a literal. If no directory can be made, the result is an empty path. canonical
// resolves symlinks: where /tmp is itself a link, the tests can still compare these paths as
// strings with those the engine stores. The tests remove their directory themselves, at their end.
fs::path dm_scratch(std::string_view stem) {
    std::string pattern = "/tmp/" + std::string(stem) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return fs::canonical(pattern);
}

// Replaces the file if it exists, which the update and tracking tests use to change a source after
// it was read. Binary mode keeps "\n" and the PNG bytes as they are, so sizes can be counted from
// the literals. The stream closes on return, so the next command sees the whole file.
void dm_write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Value path_of(const std::string& path) { return Value(base::json::Object{{"path", path}}); }

// The encoder takes raw bytes, hence the cast from char. The view's own length is used, so zero
// bytes in the text would be encoded too.
std::string b64(std::string_view text) {
    return cmd::file::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A session on the text fixture: story 21 "Hello world" in frame 20, an empty
// frame 23, story 25 in frame 24; one page, facing pages.
struct Fixture {
    Session s = velmora_engine::new_session();
    Fixture() { s.add_document(DocState(fixture_document("text.json"))); }
    cmd::Result run(std::string_view name, std::string_view params = "{}") { return s.execute(name, json(params)); }
    cmd::Result call(std::string_view name, const Value& params) { return s.execute(name, params); }
    // Looks up the active document at the time of the call. After a `data.merge` that succeeds
    // this is the merged document, and a test that wants the template again has to call
    // `set_active(0)` first. Editing commands can put another document in place, so take the
    // reference anew after an edit rather than keeping it.
    const velmora_engine::Document& doc() const { return *s.active_doc()->doc; }
    const velmora_doc::datamerge::DataMerge& merge() const { return *doc().data_merge; }
    std::string text(velmora_engine::StoryId id) const { return doc().story(id)->text.str(); }
    // ASSERT_TRUE returns from this helper alone: when a select fails, the failure is recorded but
    // the calling test runs on. The default name ends in .csv, and the extension matters, since it
    // can settle the delimiter.
    void select_csv(std::string_view csv, std::string_view name = "people.csv") {
        Value params(base::json::Object{{"bytes", b64(csv)}, {"name", std::string(name)}});
        auto r = call("data.source.select", params);
        ASSERT_TRUE(r) << error_text(r);
    }
    // Gives the new placeholder's id, or 0 when the command failed. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    std::uint64_t add(std::string_view params) {
        auto r = run("data.placeholder.add", params);
        EXPECT_TRUE(r) << params << ": " << error_text(r);
        return r ? r->find("id")->as_u64() : 0;
    }
};

// --- sources --------------------------------------------------------------------------

TEST(DataMergeSources, SelectingFromBytes) {
    Fixture f;
    // Bytes come without a file name, so `name` must be passed with them. With neither bytes nor
    // path, the error asks for one of the two instead.
    EXPECT_EQ(error_text(f.call("data.source.select", Value(base::json::Object{{"bytes", b64("a,b\n")}}))),
              "invalid parameters for `data.source.select`: missing `name`");
    EXPECT_EQ(error_text(f.run("data.source.select", "{}")),
              "invalid parameters for `data.source.select`: pass path or bytes");
    EXPECT_EQ(error_text(f.run("data.source.select", R"({"bytes": "", "name": "x.csv", "delimiter": "pipe"})")),
              "invalid parameters for `data.source.select`: unknown delimiter \"pipe\"");

    // `next_id` holds the last id given out: the first source gets before + 1, and the counter
    // then stands at before + 1 itself.
    const std::uint64_t before = f.doc().next_id;
    auto first = f.call("data.source.select",
                       Value(base::json::Object{{"bytes", b64("Name,Town\nAnn,Oslo\n")}, {"name", "people.tsv"}}));
    ASSERT_TRUE(first) << error_text(first);
    // The name's extension splits by tab: one field holding the comma.
    EXPECT_EQ(*first, json(R"({"fields": [{"name": "Name,Town", "kind": "text"}], "records": 1, "warnings": []})"));
    EXPECT_EQ(f.merge().sources.front().id, before + 1);
    EXPECT_EQ(f.merge().sources.front().delimiter, velmora_doc::datamerge::Delimiter::Tab);

    // Replaces the source in place rather than adding one. The last row has three cells for two
    // fields: it is kept, giving two rows, and the surplus cell is reported as one warning.
    f.select_csv("@Photo,Name\na.png,Ann\nb.png,Bo,extra\n");
    ASSERT_EQ(f.merge().sources.size(), 1u);
    EXPECT_EQ(f.merge().sources.front().id, before + 1);  // the first source's id is kept
    EXPECT_EQ(f.doc().next_id, before + 1);
    EXPECT_EQ(f.merge().sources.front().rows.size(), 2u);
    EXPECT_EQ(f.merge().sources.front().warnings.size(), 1u);
    EXPECT_FALSE(f.merge().sources.front().path);

    // A source made from bytes has no path to read again. This differs from having no source,
    // which is the error expected further down, after the removal.
    EXPECT_EQ(error_text(f.run("data.source.update")),
              "invalid parameters for `data.source.update`: this source has no file to update");
    EXPECT_EQ(*f.run("data.source.remove"), Value());
    EXPECT_TRUE(f.merge().sources.empty());
    // Removing when there is no source succeeds and gives null, just as the first removal did.
    EXPECT_EQ(*f.run("data.source.remove"), Value());
    EXPECT_EQ(error_text(f.run("data.source.update")),
              "invalid parameters for `data.source.update`: select a data source");
}

TEST(DataMergeSources, FilesUpdateAndKinds) {
    Fixture f;
    const fs::path dir = dm_scratch("dm-files");
    dm_write(dir / "list.csv", "Name\nAnn\n");
    // The content is no workbook at all, so the refusal expected below has to come from the
    // extension.
    dm_write(dir / "old.xls", "whatever");
    dm_write(dir / "rows.json", "Name;Age\nAnn;3\n");
    EXPECT_EQ(error_text(f.call("data.source.select", path_of(((dir / "old.xls").string())))),
              "invalid parameters for `data.source.select`: xls workbooks are not supported");
    EXPECT_EQ(error_text(f.call("data.source.select", path_of(((dir / "none.csv").string())))),
              "invalid parameters for `data.source.select`: " + (dir / "none.csv").string() + ": the file is missing");
    // A sparse file past the cap is refused by its size, before it is read.
    { std::ofstream(dir / "huge.csv"); }
    // resize_file needs an existing file, hence the empty one made just before. The size is
    // 268,435,456 + 1 bytes, one past the cap, and the file is extended without the test writing
    // that much data.
    fs::resize_file(dir / "huge.csv", (std::uintmax_t{256} << 20) + 1);
    EXPECT_EQ(error_text(f.call("data.source.select", path_of((dir / "huge.csv").string()))),
              "invalid parameters for `data.source.select`: " + (dir / "huge.csv").string() +
                  ": the file is larger than 256 MiB");
    // `data.fields` can look into a file before a source is selected. The .json extension gets no
    // special reading here, and the semicolon is found as the delimiter without being named:
    // "Name;Age" gives two fields.
    auto json_rows = f.call("data.fields", path_of(((dir / "rows.json").string())));
    ASSERT_TRUE(json_rows) << error_text(json_rows);
    EXPECT_EQ(json_rows->as_array().size(), 2u);  // read as delimited text

    auto selected = f.call("data.source.select", path_of(((dir / "list.csv").string())));
    ASSERT_TRUE(selected) << error_text(selected);
    EXPECT_EQ(f.merge().sources.front().name, "list.csv");
    ASSERT_TRUE(f.merge().sources.front().fingerprint);
    // Same path, new content. The update has to read the file again and renew both the rows and
    // the fingerprint.
    dm_write(dir / "list.csv", "Name\nAnn\nBo\n");
    auto updated = f.run("data.source.update");
    ASSERT_TRUE(updated) << error_text(updated);
    EXPECT_EQ(updated->find("records")->as_u64(), 2u);
    // "Name\nAnn\nBo\n" is 5 + 4 + 3 = 12 bytes; the list as first selected had 9. A fingerprint
    // left over from the select would fail here.
    EXPECT_EQ(f.merge().sources.front().fingerprint->size, 12u);
    EXPECT_EQ(f.merge().sources.front().status, velmora_doc::datamerge::SourceStatus::Ok);
    fs::remove_all(dir);
}

TEST(DataMergeSources, SpreadsheetSheets) {
    constexpr std::string_view kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // Wraps rows in the least XML a worksheet needs. The namespace is declared on the root
    // element, as it is for the workbook.
    auto sheet = [&](std::string_view rows) {
        return "<worksheet " + std::string(kNs) + "><sheetData>" + std::string(rows) + "</sheetData></worksheet>";
    };
    base::zip::MemorySink sink;
    {
        // The writer works on the sink by reference, so it gets its own scope: it is finished and
        // gone before the sink is moved from. `finish` must come last, because a zip archive ends
        // with its directory of entries.
        base::zip::Writer zip(sink);
        EXPECT_TRUE(zip.add("xl/workbook.xml",
                            "<workbook " + std::string(kNs) +
                                " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                                "<sheet name=\"First\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "<sheet name=\"People\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"));
        // A sheet is found in two steps: its name in the workbook gives an r:id, and the
        // relationship of that id gives the path of the part. "People" leads to rId2 and so to
        // sheet2.xml.
        EXPECT_TRUE(zip.add("xl/_rels/workbook.xml.rels",
                            std::string_view("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                             "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                                             "<Relationship Id=\"rId2\" Target=\"worksheets/sheet2.xml\"/></Relationships>")));
        EXPECT_TRUE(zip.add("xl/worksheets/sheet1.xml", sheet("<row><c t=\"str\"><v>x</v></c></row>")));
        // The first row is the header. The 42 has no type attribute, which makes it a number in
        // the sheet, while the other cells are strings.
        EXPECT_TRUE(zip.add("xl/worksheets/sheet2.xml",
                            sheet("<row><c t=\"str\"><v>Name</v></c><c t=\"str\"><v>#Code</v></c></row>"
                                  "<row><c t=\"str\"><v>Ann</v></c><c><v>42</v></c></row>")));
        EXPECT_TRUE(zip.finish());
    }
    const auto bytes = std::move(sink).take();
    Fixture f;
    // The bytes may be passed under `base64` as well as `bytes`. "People" is the second sheet;
    // reading the first by mistake would give a single field "x" and no records.
    auto r = f.call("data.source.select", Value(base::json::Object{{"base64", cmd::file::base64_encode(bytes)},
                                                                   {"name", "book.xlsx"}, {"sheet", "People"}}));
    ASSERT_TRUE(r) << error_text(r);
    // The leading # makes the field a QR field and is not part of its name. In the same way an @
    // marks an image field.
    EXPECT_EQ(*r, json(R"({"fields": [{"name": "Name", "kind": "text"}, {"name": "Code", "kind": "qr"}],
                           "records": 1, "warnings": []})"));
    EXPECT_EQ(f.merge().sources.front().sheet, "People");
    // Rows hold the records without the header, and cells are strings: the number 42 is stored as
    // "42".
    EXPECT_EQ(f.merge().sources.front().rows, (std::vector<std::vector<std::string>>{{"Ann", "42"}}));
}

TEST(DataMergeSources, FieldsCountTheirUses) {
    Fixture f;
    EXPECT_EQ(*f.run("data.fields"), json("[]"));
    f.select_csv("Name,#Code\nAnn,1\n");
    // Two placeholders in different stories name the same field, so its count below is 2. "Code"
    // is listed with 0 rather than left out.
    f.add(R"({"field": "Name", "story": 21, "at": 0})");
    f.add(R"({"field": "Name", "story": 25, "at": 0})");
    EXPECT_EQ(*f.run("data.fields"), json(R"([{"name": "Name", "kind": "text", "uses": 2},
                                              {"name": "Code", "kind": "qr", "uses": 0}])"));
    const auto before = f.doc().to_pretty_json();
    // The csv passed here is looked at instead of the selected source. Its "Name" counts 0 uses,
    // although two placeholders in the document have a field of that name.
    EXPECT_EQ(*f.run("data.fields", R"({"csv": "Name\nx\n"})"), json(R"([{"name": "Name", "kind": "text", "uses": 0}])"));
    // Asking for fields is a read: the document's JSON must be the same as before, with the
    // selected source still in it.
    EXPECT_EQ(f.doc().to_pretty_json(), before);
    EXPECT_EQ(error_text(f.run("data.fields", R"({"rows": {}})")),
              "invalid parameters for `data.fields`: rows must be an array");
    EXPECT_EQ(error_text(f.run("data.fields", R"({"csv": 3})")),
              "invalid parameters for `data.fields`: csv must be a string");
}

TEST(DataMergeSources, OpeningAndSavingTrackTheFile) {
    const fs::path dir = dm_scratch("dm-track");
    // Two folders of the same layout, so that the document and its list can later be moved from a
    // to b with their relative path unchanged.
    fs::create_directories(dir / "a" / "data");
    fs::create_directories(dir / "b" / "data");
    dm_write(dir / "a" / "data" / "list.csv", "Name\nAnn\n");
    Fixture f;
    auto selected =
        f.call("data.source.select", path_of(((dir / "a" / "data" / "list.csv").string())));
    ASSERT_TRUE(selected);
    // Saving gives the document a folder, and with it the source a path relative to that folder.
    // Both are stored, which lets the file be found after a move.
    ASSERT_TRUE(f.call("file.save", path_of(((dir / "a" / "doc.velmora").string()))));
    EXPECT_EQ(f.merge().sources.front().relative_path, "data/list.csv");

    // Opens in a new session, so nothing remembered by the first one can affect the status. The
    // source is returned as a copy because the session ends with the lambda. The document is not
    // saved again, so later calls still read the fingerprint from the first save.
    auto open = [&](const fs::path& path) {
        Session s = velmora_engine::new_session();
        auto r = s.execute("file.open", path_of(path.string()));
        EXPECT_TRUE(r) << error_text(r);
        return s.active_doc()->doc->data_merge->sources.front();
    };
    EXPECT_EQ(open(dir / "a" / "doc.velmora").status, velmora_doc::datamerge::SourceStatus::Ok);
    // Touched since it was read.
    dm_write(dir / "a" / "data" / "list.csv", "Name\nAnn\nBo\n");
    // The saved fingerprint belongs to the 9-byte list, and the file now has 12 bytes.
    EXPECT_EQ(open(dir / "a" / "doc.velmora").status, velmora_doc::datamerge::SourceStatus::Modified);

    // Moved along with the document: found beside it.
    fs::copy_file(dir / "a" / "doc.velmora", dir / "b" / "doc.velmora");
    // rename leaves nothing at the old absolute path, so the list can be reached from the copied
    // document by the relative path alone.
    fs::rename(dir / "a" / "data" / "list.csv", dir / "b" / "data" / "list.csv");
    const auto moved = open(dir / "b" / "doc.velmora");
    // The status is Ok even though this list is the 12-byte one and the document was saved with
    // the 9-byte one: being found beside the document is what counts here. The absolute path is
    // rewritten to the new place.
    EXPECT_EQ(moved.status, velmora_doc::datamerge::SourceStatus::Ok);
    EXPECT_EQ(moved.path, (dir / "b" / "data" / "list.csv").string());

    // Gone.
    fs::remove(dir / "b" / "data" / "list.csv");
    EXPECT_EQ(open(dir / "b" / "doc.velmora").status, velmora_doc::datamerge::SourceStatus::Missing);
    fs::remove_all(dir);

    // The relative path can also lead upward. From /p/q the way to /p/data/list.csv is one step up
    // and then down into data.
    velmora_engine::Document doc = fixture_document("text.json");
    velmora_doc::datamerge::DataSource source;
    source.path = "/p/data/list.csv";
    doc.data_merge.make_mut().sources.push_back(source);
    dm::refresh_relative_paths(doc, "/p/q/doc.velmora");
    EXPECT_EQ(doc.data_merge->sources.front().relative_path, "../data/list.csv");
}

// --- placeholders -----------------------------------------------------------------------

TEST(DataMergePlaceholders, WhereTheyGo) {
    Fixture f;
    EXPECT_EQ(error_text(f.run("data.placeholder.add", R"({"field": "Name", "story": 21})")),
              "invalid parameters for `data.placeholder.add`: select a data source");
    f.select_csv("Name,@Photo,#Code,Site\nAnn,a.png,x,example.com\n");
    // Offsets 6 to 11 cover "world" in "Hello world". A hyperlink placeholder marks existing text
    // and inserts no token, so it takes an `end` as well as an `at`.
    const std::uint64_t later = f.add(R"({"field": "Site", "story": 21, "at": 6, "role": "hyperlink", "end": 11})");
    // A text selection over "Hello": the token goes before it, later placeholders move.
    f.s.active_doc()->selection.text = velmora_doc::selection::TextSel{.story = 21, .anchor = 5, .focus = 0};
    // The selection runs backwards, from 5 to 0, and the token goes to its lower end, not to the
    // anchor. "<<Name>>" is 8 long, so it takes 0 to 8 and the hyperlink moves from 6–11 to 14–19.
    const std::uint64_t token = f.add(R"({"field": "Name"})");
    EXPECT_EQ(f.text(21), "<<Name>>Hello world");
    const auto& list = f.merge().placeholders;
    ASSERT_EQ(list.size(), 2u);
    // The list keeps the order in which placeholders were added, not their order in the text: the
    // new token stands first in the story but second here.
    EXPECT_EQ(list[1].id, token);
    EXPECT_EQ(list[1].anchor, (PlaceholderAnchor{PlaceholderAnchor::Text{21, 0, 8}}));
    EXPECT_EQ(list[0].id, later);
    EXPECT_EQ(list[0].anchor, (PlaceholderAnchor{PlaceholderAnchor::Text{21, 14, 19}}));

    // A hyperlink over the selection leaves the text alone.
    f.s.active_doc()->selection.text = velmora_doc::selection::TextSel{.story = 25, .anchor = 0, .focus = 6};
    // Story and range both come from the selection: 0 to 6 is the word "Second".
    f.add(R"({"field": "Site", "role": "hyperlink"})");
    EXPECT_EQ(f.merge().placeholders.back().anchor, (PlaceholderAnchor{PlaceholderAnchor::Text{25, 0, 6}}));
    EXPECT_EQ(f.text(25), "Second story\nwith two paragraphs");

    // A frame selected: an image field binds to it and labels it.
    f.s.active_doc()->selection = velmora_engine::Selection{};
    // Two frames are selected and no role is given. The first in the list, 23, is taken, and the
    // field's @ decides for the image role.
    f.s.active_doc()->selection.items = {23, 20};
    f.add(R"({"field": "Photo"})");
    EXPECT_EQ(f.merge().placeholders.back().role, PlaceholderRole::Image);
    EXPECT_EQ(f.doc().item(23)->label, "<<Photo>>");

    // The frames are still selected while these run. That is why a plain "Name" without a role is
    // refused: a text field on a frame could be meant in more than one way, while an image field
    // was accepted above without one.
    const std::pair<const char*, const char*> failures[] = {
        {R"({"field": "Name"})", "say which role to use on this frame"},
        {R"({"field": "Name", "item": 23, "role": "text"})", "text placeholders go in a story"},
        {R"({"field": "Code", "story": 21, "role": "qr"})", "image and qr placeholders bind to a frame"},
        {R"({"field": "Name", "role": "link"})", "unknown role \"link\""},
        {R"({"field": "Nope", "story": 21})", "unknown field \"Nope\""},
        {R"({"field": "Code", "item": 999})", "no object with id 999"},
        {R"({"field": "Name", "story": 999})", "no story"},
        {R"({"story": 21})", "missing `field`"},
    };
    for (const auto& [params, message] : failures) {
        EXPECT_EQ(error_text(f.run("data.placeholder.add", params)),
                  std::string("invalid parameters for `data.placeholder.add`: ") + message)
            << params;
    }
    // With the selection emptied there is no story, item or selection left to place the field in.
    f.s.active_doc()->selection = velmora_engine::Selection{};
    EXPECT_EQ(error_text(f.run("data.placeholder.add", R"({"field": "Code"})")),
              "invalid parameters for `data.placeholder.add`: select text or a frame");

    // Removing the source keeps the placeholders.
    const std::size_t count = f.merge().placeholders.size();
    // Placeholders refer to fields by name, so they can outlive the source and serve again with
    // the next one that has such fields.
    ASSERT_TRUE(f.run("data.source.remove"));
    EXPECT_EQ(f.merge().placeholders.size(), count);
}

TEST(DataMergePlaceholders, KeptInStepWithEdits) {
    Fixture f;
    f.select_csv("Name,@Photo\nAnn,a.png\n");
    // The token goes in at 6 and takes 6 to 14. The offsets below build on this.
    const std::uint64_t id = f.add(R"({"field": "Name", "story": 21, "at": 6})");
    EXPECT_EQ(f.text(21), "Hello <<Name>>world");
    // Searches by id each time, since an edit may move a placeholder or drop it from the list. No
    // value means it was dropped.
    auto anchor = [&]() -> std::optional<PlaceholderAnchor> {
        for (const auto& ph : f.merge().placeholders) {
            if (ph.id == id) return ph.anchor;
        }
        return std::nullopt;
    };
    // Typing before the token: the placeholder follows it.
    ASSERT_TRUE(f.run("story.replaceRange", R"({"story": 21, "start": 0, "end": 0, "text": "Oh "})"));
    // "Oh " is three long, so 6–14 becomes 9–17.
    EXPECT_EQ(anchor(), (PlaceholderAnchor{PlaceholderAnchor::Text{21, 9, 17}}));
    // A copy pasted after it: the placeholder stays.
    ASSERT_TRUE(f.run("story.replaceRange", R"({"story": 21, "start": 22, "end": 22, "text": "<<Name>>"})"));
    // The story was 22 long, so the copy went to its very end. The token still stands at 9 to 17,
    // and the second one does not matter while the recorded place holds.
    EXPECT_EQ(anchor(), (PlaceholderAnchor{PlaceholderAnchor::Text{21, 9, 17}}));
    ASSERT_TRUE(f.run("edit.undo"));
    // A copy pasted before it: the token moved and now occurs twice.
    ASSERT_TRUE(f.run("story.replaceRange", R"({"story": 21, "start": 0, "end": 0, "text": "<<Name>>"})"));
    // The real token now stands at 17 to 25 and the copy at 0 to 8; nothing at 9 to 17 matches any
    // more. With two candidates the placeholder is dropped rather than tied to one of them by
    // chance.
    EXPECT_FALSE(anchor());
    ASSERT_TRUE(f.run("edit.undo"));
    EXPECT_TRUE(anchor());
    // Deleting one letter of the token drops it in the same edit.
    ASSERT_TRUE(f.run("story.replaceRange", R"({"story": 21, "start": 11, "end": 12, "text": ""})"));
    // Offset 11 is the N in "Oh Hello <<Name>>", which leaves "<<ame>>". No whole token remains to
    // move to.
    EXPECT_FALSE(anchor());
    ASSERT_TRUE(f.run("edit.undo"));

    // A frame deleted and brought back.
    const std::uint64_t frame = f.add(R"({"field": "Photo", "item": 23})");
    // Deleting the frame drops the placeholder bound to it in the same step, so one undo brings
    // back both, the placeholder with its old id.
    ASSERT_TRUE(f.run("edit.clear", R"({"ids": [23]})"));
    EXPECT_TRUE(std::ranges::none_of(f.merge().placeholders, [&](const auto& p) { return p.id == frame; }));
    ASSERT_TRUE(f.run("edit.undo"));
    EXPECT_TRUE(std::ranges::any_of(f.merge().placeholders, [&](const auto& p) { return p.id == frame; }));

    // Two placeholders of one field: damaging one moves it onto the other.
    const std::uint64_t second = f.add(R"({"field": "Name", "story": 21, "at": 0})");
    EXPECT_EQ(f.text(21), "<<Name>>Oh Hello <<Name>>world");
    // Offset 2 is the N of the token at the start, the one `second` belongs to. The other token
    // shifts from 17–25 to 16–24 and is now the sole "<<Name>>" in the story, so `second` is moved
    // onto it.
    ASSERT_TRUE(f.run("story.replaceRange", R"({"story": 21, "start": 2, "end": 3, "text": ""})"));
    std::vector<PlaceholderAnchor> anchors;
    for (const auto& ph : f.merge().placeholders) {
        // The image placeholder on frame 23 is in the same list and has to be left out of the
        // comparison.
        if (ph.role == PlaceholderRole::Text) anchors.push_back(ph.anchor);
    }
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[0], anchors[1]);
    // Removing one deletes its token text; later placeholders move left.
    ASSERT_TRUE(f.call("data.placeholder.remove", Value(base::json::Object{{"id", second}})));
    // `second` was on the surviving token at 16 to 24, so that is the text removed. The damaged
    // "<<ame>>" is ordinary text by now and stays.
    EXPECT_EQ(f.text(21), "<<ame>>Oh Hello world");
    EXPECT_EQ(error_text(f.run("data.placeholder.remove", R"({"id": 12345})")),
              "invalid parameters for `data.placeholder.remove`: no placeholder");
    EXPECT_EQ(error_text(f.run("data.placeholder.remove", "{}")),
              "invalid parameters for `data.placeholder.remove`: missing `id`");
}

// --- filling ------------------------------------------------------------------------------

struct FillFixture {
    velmora_engine::Document doc = fixture_document("text.json");
    velmora_doc::datamerge::MergeOptions options;
    std::vector<velmora_doc::datamerge::DataField> fields;

    void text(velmora_engine::StoryId story, std::string_view text) { ASSERT_TRUE(doc.set_story_text(story, text)); }
    // Puts the placeholder straight into the document without the add command, so no source is
    // needed and nothing inserts a token or checks the range. The offsets given must fit the text
    // the test has set.
    void placeholder(std::string field, PlaceholderRole role, PlaceholderAnchor::Kind anchor) {
        doc.data_merge.make_mut().placeholders.push_back({doc.take_id(), 0, std::move(field), role, {std::move(anchor)}});
    }
    // Fills `doc` itself, not a copy: text tokens are gone after one call, while placeholders on
    // frames can be filled again with another row. As no items are copied, the map sends ids to
    // themselves. The context points to the options and maps, which have to live until `fill_row`
    // returns.
    dm::fill::FillResult fill(std::vector<std::string> row, std::optional<std::string> folder = std::nullopt,
                              std::uint32_t record = 1) {
        const auto maps = dm::fill::identity_map(doc.spreads);
        dm::fill::FillContext ctx{.record = record, .options = &options, .maps = &maps, .source_folder = folder};
        return dm::fill::fill_row(doc, fields, row, ctx);
    }
};

TEST(DataMergeFill, TextTokensAndTypedTokens) {
    FillFixture f;
    f.fields = {{"A", {}}, {"B", {}}, {"c", {}}};
    // Two tokens have placeholders; the rest is typed text. The <<B>> behind the unclosed "<<x "
    // is still a token. "<<>>" has no name, "<<C>>" does not match field "c" because case counts,
    // and "<<A\n>>" is broken by a line end, so these three stay as written.
    f.text(21, "<<A>> and <<B>>, <<x <<B>> <<>> <<C>> <<A\n>>");
    f.placeholder("A", PlaceholderRole::Text, PlaceholderAnchor::Text{21, 0, 5});
    f.placeholder("B", PlaceholderRole::Text, PlaceholderAnchor::Text{21, 10, 15});
    f.text(25, "<<B>>");
    auto result = f.fill({"alpha"});  // a short row: B is empty
    EXPECT_EQ(f.doc.story(21)->text.str(), "alpha and , <<x  <<>> <<C>> <<A\n>>");
    EXPECT_EQ(f.doc.story(25)->text.str(), "");
    // Cells missing at the end of a short row are no cause for a warning with text fields.
    EXPECT_TRUE(result.warnings.empty());
}

TEST(DataMergeFill, LineBreaksInAFieldAreForcedLineBreaks) {
    FillFixture f;
    f.fields = {{"A", {}}, {"B", {}}};
    f.text(21, "<<A>>|<<B>>");
    f.placeholder("A", PlaceholderRole::Text, PlaceholderAnchor::Text{21, 0, 5});
    // Field A is filled through its placeholder and B through a typed token, so both ways are
    // covered. "\r\n" counts as one break, not two, and a break at the end of a value is kept.
    f.fill({"one\ntwo\r\nthree\rfour", "x\n"});
    const auto& story = *f.doc.story(21);
    EXPECT_EQ(story.text.str(), "one\u2028two\u2028three\u2028four|x\u2028");
    // "\n" separates paragraphs in a story. Had the breaks been left as they were, one cell would
    // have split the paragraph.
    EXPECT_EQ(story.paragraph_count(), 1u);
}

TEST(DataMergeFill, LinksClassifiedAndCarried) {
    using velmora_doc::hyperlink::Email;
    using velmora_doc::hyperlink::Url;
    // Spaces around a value are trimmed, yet one inside it still leaves a Url. A mailto: value
    // stays a Url, while a bare address becomes an Email. Of the values with a colon, those
    // starting with HTTPS: and mailto: give links here; "example.com:8080" gives none.
    const std::pair<const char*, std::optional<velmora_doc::HyperlinkDest>> links[] = {
        {" example.com ", Url{"example.com"}},
        {"a b", Url{"a b"}},
        {"ann@example.com", Email{"ann@example.com"}},
        {"HTTPS://x.org", Url{"HTTPS://x.org"}},
        {"mailto:ann@x.org", Url{"mailto:ann@x.org"}},
        {"javascript:alert(1)", std::nullopt},
        {"example.com:8080", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, dest] : links) EXPECT_EQ(dm::fill::classify_link(text), dest) << text;

    FillFixture f;
    f.fields = {{"N", {}}, {"U", {}}};
    // The first <<N>> has a placeholder and the second is typed. "see" lies at 6 to 9, the second
    // token at 10 to 15, and the text ends at 20.
    f.text(21, "<<N>> see <<N>> here");
    f.placeholder("N", PlaceholderRole::Text, PlaceholderAnchor::Text{21, 0, 5});
    f.placeholder("U", PlaceholderRole::Hyperlink, PlaceholderAnchor::Text{21, 0, 5});    // exactly a token
    f.placeholder("U", PlaceholderRole::Hyperlink, PlaceholderAnchor::Text{21, 6, 9});    // after a token
    f.placeholder("U", PlaceholderRole::Hyperlink, PlaceholderAnchor::Text{21, 6, 20});   // holds a token
    f.placeholder("U", PlaceholderRole::Hyperlink, PlaceholderAnchor::Item{23});
    // "Annabel" is two longer than "<<N>>", so an end moves by 2 for each token before or inside
    // the range: 0–5 becomes 0–7, 6–9 becomes 8–11, and 6–20 becomes 8–24.
    f.fill({"Annabel", "example.com"});
    EXPECT_EQ(f.doc.story(21)->text.str(), "Annabel see Annabel here");
    ASSERT_EQ(f.doc.hyperlinks->size(), 4u);
    using velmora_doc::hyperlink::TextSource;
    EXPECT_EQ((*f.doc.hyperlinks)[0].source, (velmora_doc::HyperlinkSource{TextSource{21, 0, 7}}));
    EXPECT_EQ((*f.doc.hyperlinks)[1].source, (velmora_doc::HyperlinkSource{TextSource{21, 8, 11}}));
    EXPECT_EQ((*f.doc.hyperlinks)[2].source, (velmora_doc::HyperlinkSource{TextSource{21, 8, 24}}));
    EXPECT_EQ((*f.doc.hyperlinks)[3].name, "example.com");
}

TEST(DataMergeFill, ImagesAndQrCodes) {
    const fs::path dir = dm_scratch("dm-images");
    dm_write(dir / "pic.png", std::string_view(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng));
    dm_write(dir / "empty.png", "");
    FillFixture f;
    f.fields = {{"P", velmora_doc::datamerge::DataFieldKind::Image}, {"Q", velmora_doc::datamerge::DataFieldKind::Qr}};
    f.placeholder("P", PlaceholderRole::Image, PlaceholderAnchor::Item{23});
    f.placeholder("Q", PlaceholderRole::Qr, PlaceholderAnchor::Item{20});

    // The cell holds a bare file name, which is looked up in the folder of the data source.
    auto first = f.fill({"pic.png", "https://example.com"}, dir.string());
    EXPECT_TRUE(first.missing.empty());
    const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&f.doc.item(23)->content);
    ASSERT_TRUE(graphic);
    EXPECT_EQ(graphic->size, (std::array<double, 2>{2, 1}));
    const auto* asset = f.doc.assets.find(graphic->asset);
    ASSERT_TRUE(asset);
    // The link is the full path found, not the text of the cell; the name is the file name alone.
    EXPECT_EQ((*asset)->link, (dir / "pic.png").string());
    EXPECT_EQ((*asset)->name, "pic.png");
    // Frame 20 held text before. The QR role turns the item itself into a group with the code as
    // its single child, so its id stays valid for the fills that follow.
    const auto* qr = f.doc.item(20)->group();
    ASSERT_TRUE(qr);
    ASSERT_EQ(qr->items.size(), 1u);
    EXPECT_EQ(qr->items.front()->name, "QR code: https://example.com");

    // The same file again: one asset.
    f.fill({"pic.png", "x"}, dir.string());
    EXPECT_EQ(f.doc.assets.size(), 1u);

    // An empty file is passed over; nothing readable empties the frame.
    auto missing = f.fill({"empty.png", ""}, dir.string(), 4);
    // The file exists but is empty, and it is reported like one that is not there. An empty QR
    // cell gives a warning but no entry in this list, which is for images.
    ASSERT_EQ(missing.missing.size(), 1u);
    EXPECT_EQ(missing.missing[0].path, "empty.png");
    EXPECT_TRUE(std::holds_alternative<velmora_doc::item::Unassigned>(f.doc.item(23)->content));
    EXPECT_EQ(missing.warnings, (std::vector<std::string>{"Record 4, field P: missing image empty.png.",
                                                          "Record 4, field Q: the QR cell is empty."}));

    // Without links the asset keeps no path.
    f.options.link_images = false;
    // No folder is passed this time, so the cell has to hold a full path.
    f.fill({(dir / "pic.png").string(), "y"});
    const auto* unlinked = std::get_if<velmora_doc::item::Graphic>(&f.doc.item(23)->content);
    ASSERT_TRUE(unlinked);
    EXPECT_FALSE((*f.doc.assets.find(unlinked->asset))->link);
    fs::remove_all(dir);
}

// A text frame that takes an image or a QR code leaves its story's thread
// (a story left with no frame goes), so the filled document reads back.
TEST(DataMergeFill, TextFramesTakingPicturesLeaveTheirThreads) {
    const fs::path dir = dm_scratch("dm-thread");
    dm_write(dir / "pic.png", std::string_view(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng));
    struct Case {
        PlaceholderRole role;
        const char* value;
        ItemId frame;
        std::vector<ItemId> frames_left;  // of story 21 ("Hello world" in 20 and 22)
        // False when the case takes frame 24 from it: the story then has no frame left and is
        // removed.
        bool story_25_kept;              // its only frame is 24
    };
    // The missing image is included because it, too, ends the frame's life as a text frame: the
    // frame is emptied, not left with its old story.
    const Case cases[] = {
        {PlaceholderRole::Qr, "https://example.com", 20, {22}, true},
        {PlaceholderRole::Image, "pic.png", 22, {20}, true},
        {PlaceholderRole::Image, "missing.png", 20, {22}, true},
        {PlaceholderRole::Qr, "x", 24, {20, 22}, false},
    };
    for (const Case& c : cases) {
        // A new document per case, since filling changes it for good.
        FillFixture f;
        f.fields = {{"F", c.role == PlaceholderRole::Qr ? velmora_doc::datamerge::DataFieldKind::Qr
                                                        : velmora_doc::datamerge::DataFieldKind::Image}};
        f.placeholder("F", c.role, PlaceholderAnchor::Item{c.frame});
        f.fill({c.value}, dir.string());
        // The document's own consistency check. It would catch a story that still lists a frame
        // which no longer holds it.
        const auto checked = f.doc.check();
        EXPECT_TRUE(checked) << c.value << ": " << (checked ? "" : checked.error().text());
        EXPECT_FALSE(std::holds_alternative<velmora_doc::item::TextFrame>(f.doc.item(c.frame)->content)) << c.value;
        EXPECT_EQ(f.doc.story(21)->frames, c.frames_left) << c.value;
        EXPECT_EQ(f.doc.story(25) != nullptr, c.story_25_kept) << c.value;
    }
    fs::remove_all(dir);
}

// A group that takes a QR code lets go of the text frames it held.
TEST(DataMergeMerge, AGroupTakingAQrCodeLetsGoOfItsTextFrames) {
    Fixture f;
    // Frame 24 carries story 25, so the group holds that story's one frame. The code takes the
    // place of the group's content, and the story must go along with it.
    auto grouped = f.run("object.group", R"({"ids": [23, 24]})");
    ASSERT_TRUE(grouped) << error_text(grouped);
    const std::uint64_t group = grouped->find("id")->as_u64();
    f.select_csv("Q\nhello\n");
    f.add(fmt::format(R"({{"field": "Q", "item": {}, "role": "qr"}})", group));
    auto merged = f.run("data.merge");
    ASSERT_TRUE(merged) << error_text(merged);
    const auto checked = f.doc().check();
    EXPECT_TRUE(checked) << (checked ? "" : checked.error().text());
    // Looks for the text in the merged document, which is the active one now, rather than relying
    // on an id: no story may still hold it.
    for (const auto& [id, story] : f.doc().stories) EXPECT_NE(story->text.str(), "Second story\nwith two paragraphs");
}

TEST(DataMergeFill, CopiedThreadSharesOneStory) {
    // Frames 20 and 22 are threaded: one story.
    const velmora_engine::Document tmpl = fixture_document("text.json");
    velmora_engine::Document merged = tmpl;
    dm::fill::Maps maps;
    // The same maps serve both copies. The first copy records which new story stands for the old
    // one, and the second finds it there and joins it instead of making another.
    for (const ItemId id : {20u, 22u}) {
        ASSERT_TRUE(dm::fill::copy_item(merged, tmpl, *tmpl.item(id), velmora_doc::edit::SpreadRef::doc(0), 0, 0, maps));
    }
    const auto story = maps.stories.at(std::get<velmora_doc::item::TextFrame>(tmpl.item(20)->content).story);
    // The new frames are listed in the order they were copied, which is the order of the thread in
    // the template.
    EXPECT_EQ(merged.story(story)->frames, (std::vector<ItemId>{maps.items.at(20), maps.items.at(22)}));
}

// --- options, preview, merge ---------------------------------------------------------------

TEST(DataMergeOptions, ReadAndChecked) {
    Fixture f;
    // 4294967296 is 2^32, one more than fits in 32 bits. It is refused, not wrapped round to 0.
    const std::pair<const char*, const char*> failures[] = {
        {R"({"insets": [1, 2, 3]})", "insets need four numbers"},
        {R"({"fitting": "centerContent"})", "unknown fitting \"centerContent\""},
        {R"({"records": "some"})", "unknown records value \"some\""},
        {R"({"perPage": "two"})", "unknown perPage value \"two\""},
        {R"({"arrange": "spiral"})", "unknown arrange value \"spiral\""},
        {R"({"one": -1})", "one must be a record number"},
        {R"({"one": 4294967296})", "one is too large"},
        {R"({"limit": 4294967296})", "limit is too large"},
        {R"({"limit": "2"})", "limit must be a number"},
        {R"({"rowSpacing": "2"})", "rowSpacing must be a number"},
    };
    for (const auto& [params, message] : failures) {
        EXPECT_EQ(error_text(f.run("data.options", params)), std::string("invalid parameters for `data.options`: ") + message);
    }
    // "yes" is not a boolean, and `center` simply stays false. The numeric options above are
    // stricter and refuse a string.
    auto set = f.run("data.options", R"({"limit": 3, "center": "yes", "insets": [1, 2, 3, 4.5]})");
    ASSERT_TRUE(set);
    // The answer lists the complete options, so it also pins down the defaults of those not
    // passed.
    EXPECT_EQ(*set, json(R"({"records": "all", "one": 1, "range": "", "perPage": "single", "arrange": "rows",
                            "insets": [1.0, 2.0, 3.0, 4.5], "columnSpacing": 0.0, "rowSpacing": 0.0,
                            "fitting": "fitProportionally", "center": false, "linkImages": true, "limit": 3})"));
    EXPECT_EQ(f.merge().options.limit, 3u);
    // Null takes the limit away again; it is not a type error like the string above.
    ASSERT_TRUE(f.run("data.options", R"({"limit": null})"));
    EXPECT_FALSE(f.merge().options.limit);
}

TEST(DataMergePreview, FillsTheStashedTemplate) {
    Fixture f;
    EXPECT_EQ(error_text(f.run("data.preview")), "invalid parameters for `data.preview`: select a data source");
    f.select_csv("Name\nr1\nr2\nr3\nr4\nr5\n");
    f.add(R"({"field": "Name", "story": 21, "at": 0})");
    // Holds on to the template by its shared pointer, so that ptr_eq can later show that this very
    // document is put back, not an equal copy.
    const auto tmpl = f.s.active_doc()->doc;
    // Record numbers start at 1 and are clamped to the source: 0 becomes 1, and 99 becomes 5, the
    // last.
    EXPECT_EQ(*f.run("data.preview", R"({"record": 0})"), json(R"({"record": 1})"));
    EXPECT_EQ(f.text(21), "r1Hello world");
    EXPECT_EQ(*f.run("data.preview", R"({"record": 99})"), json(R"({"record": 5})"));
    // The text would still read "r1" if the second preview had filled the document on show, whose
    // token is already gone.
    EXPECT_EQ(f.text(21), "r5Hello world");
    ASSERT_TRUE(f.run("data.preview", R"({"record": 3})"));
    EXPECT_EQ(f.text(21), "r3Hello world");
    EXPECT_EQ(f.s.active_doc()->merge_preview, 3u);
    // An edit that fails keeps the preview as it was.
    const auto shown = f.s.active_doc()->doc;
    // A move this far is refused. The preview must not have been given up before the edit was
    // known to succeed.
    EXPECT_FALSE(f.run("transform.move", R"({"ids": [20], "dx": 1e308, "dy": 0})"));
    EXPECT_TRUE(f.s.active_doc()->doc.ptr_eq(shown));
    EXPECT_EQ(f.s.active_doc()->merge_preview, 3u);
    EXPECT_TRUE(f.s.active_doc()->preview_stash && f.s.active_doc()->preview_stash->ptr_eq(tmpl));
    ASSERT_TRUE(f.run("data.preview.stop"));
    EXPECT_TRUE(f.s.active_doc()->doc.ptr_eq(tmpl));
    EXPECT_FALSE(f.s.active_doc()->merge_preview);
    EXPECT_EQ(*f.run("data.preview.stop"), Value());  // nothing to stop
}

// An edit during a preview ends it and edits the unfilled template: its undo
// gives back that template, never the record's text, and its redo the edit.
TEST(DataMergePreview, AnEditEndsItAndItsUndoGivesBackTheTemplate) {
    Fixture f;
    f.select_csv("Name\nr1\nr2\n");
    f.add(R"({"field": "Name", "story": 21, "at": 0})");
    const auto tmpl = f.s.active_doc()->doc;
    const std::string unfilled = f.text(21);
    for (const char* params : {R"({"center": true})", "[[1]]"}) {  // a change, and none
        ASSERT_TRUE(f.run("data.preview", R"({"record": 2})"));
        ASSERT_EQ(f.text(21), "r2Hello world");
        // Counted while the preview is on, so the check below shows whether the command itself
        // added an undo step.
        const std::size_t undo = f.s.active_doc()->history->undo.size();
        ASSERT_TRUE(f.run("data.options", params));
        EXPECT_FALSE(f.s.active_doc()->merge_preview);
        EXPECT_EQ(f.text(21), unfilled);
        const auto edited = f.s.active_doc()->doc;
        // The preview has ended in this case too, although the options are as they were.
        if (f.s.active_doc()->history->undo.size() == undo) continue;  // nothing changed, nothing to undo
        ASSERT_TRUE(f.run("edit.undo"));
        EXPECT_EQ(f.s.active_doc()->doc->to_pretty_json(), tmpl->to_pretty_json()) << params;
        ASSERT_TRUE(f.run("edit.redo"));
        EXPECT_EQ(f.s.active_doc()->doc->to_pretty_json(), edited->to_pretty_json()) << params;
        // Puts the template back, so that the next round starts from the same document.
        ASSERT_TRUE(f.run("edit.undo"));
    }
}

TEST(DataMergeMerge, OneCopyPerRecord) {
    Fixture f;
    // A two-page template: an item on each page.
    ASSERT_TRUE(f.run("zavedu.pages.insert", R"({"count": 1})"));
    f.select_csv("Name,@Pic\nr1,\nr2,\nr3,\nr4,\nr5,\nr6,\nr7,\n");
    f.add(R"({"field": "Name", "story": 21, "at": 0})");
    f.add(R"({"field": "Pic", "item": 23})");
    const std::size_t template_index = *f.s.active;
    // Records 5, 6 and 7 of a two-page template: 3 × 2 = 6 pages.
    auto merged = f.run("data.merge", R"({"records": "range", "range": "5-7"})");
    ASSERT_TRUE(merged) << error_text(merged);
    EXPECT_EQ(merged->find("records")->as_u64(), 3u);
    EXPECT_EQ(merged->find("pages")->as_u64(), 6u);
    // An empty image cell counts as missing, with an empty path. The records keep their numbers
    // from the source, 5 to 7, and are not counted from 1 within the range.
    EXPECT_EQ(*merged->find("missingImages"), json(R"([{"record": 5, "field": "Pic", "path": ""},
        {"record": 6, "field": "Pic", "path": ""}, {"record": 7, "field": "Pic", "path": ""}])"));
    EXPECT_NE(*f.s.active, template_index);
    const auto& doc = f.doc();
    EXPECT_EQ(doc.title, "Text fixture merged");
    EXPECT_TRUE(doc.data_merge->placeholders.empty());
    EXPECT_EQ(doc.page_count(), 6u);
    // Each record's story holds its name.
    std::vector<std::string> firsts;
    // The template's other stories are copied as well, so those ending in "Hello world" are picked
    // out. Their order must follow the order of the records.
    for (const auto& [id, story] : doc.stories) {
        if (story->text.str().ends_with("Hello world")) firsts.push_back(story->text.str());
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"r5Hello world", "r6Hello world", "r7Hello world"}));
    // The template is unchanged.
    EXPECT_EQ(f.s.docs[template_index].doc->page_count(), 2u);
    EXPECT_EQ(f.s.docs[template_index].doc->story(21)->text.str(), "<<Name>>Hello world");
}

TEST(DataMergeMerge, TiledRecords) {
    Fixture f;
    // Set directly on the document. Several records on a page need facing pages off, as the error
    // at the end of this test says.
    f.s.active_doc()->doc.make_mut().settings.make_mut().facing_pages = false;
    f.select_csv("Name\n1\n2\n3\n4\n5\n6\n7\n");
    // Keep only frame 23 (200 × 200 at 36, 400): four fit on a page.
    ASSERT_TRUE(f.run("edit.clear", R"({"ids": [20, 22, 24]})"));
    // Brings the frame from y 400 up to 36. Two frames and a gap of 10 then need 200 + 10 + 200 =
    // 410 each way from the corner at 36, 36.
    ASSERT_TRUE(f.run("transform.move", R"({"ids": [23], "dx": 0, "dy": -364})"));
    // A link on the frame gives one hyperlink for each record placed, so the hyperlinks can be
    // counted below to prove that all seven were.
    ASSERT_TRUE(f.run("data.placeholder.add", R"({"field": "Name", "item": 23, "role": "hyperlink"})"));
    auto merged = f.run("data.merge", R"({"perPage": "multiple", "columnSpacing": 10, "rowSpacing": 10})");
    ASSERT_TRUE(merged) << error_text(merged);
    // Four records go on the first page and the other three on the second.
    EXPECT_EQ(merged->find("pages")->as_u64(), 2u);
    const auto& doc = f.doc();
    ASSERT_EQ(doc.page_count(), 2u);
    // Copies the first page and takes over the second's id, x and side, which are bound to differ.
    // Everything else about the two pages has to be equal.
    EXPECT_EQ(*doc.page_at(1), ([&] {
        auto page = *doc.page_at(0);
        page.id = doc.page_at(1)->id;
        page.x = doc.page_at(1)->x;
        page.side = doc.page_at(1)->side;
        return page;
    }()));
    EXPECT_EQ(doc.hyperlinks->size(), 7u);

    // The merge made its result active; index 0 is the template.
    f.s.set_active(0);
    f.s.active_doc()->doc.make_mut().settings.make_mut().facing_pages = true;
    EXPECT_EQ(error_text(f.run("data.merge", R"({"perPage": "multiple"})")),
              "invalid parameters for `data.merge`: multiple records on a page need one page with facing pages off");
}

TEST(DataMergeMerge, SourcesWarningsAndLimits) {
    Fixture f;
    EXPECT_EQ(error_text(f.run("data.merge")),
              "invalid parameters for `data.merge`: select a data source or pass csv or rows");
    // The parameter is refused whatever its value, even 0, and not silently ignored.
    EXPECT_EQ(error_text(f.run("data.merge", R"({"spread": 0, "csv": "a\n1\n"})")),
              "invalid parameters for `data.merge`: the spread parameter has been removed");
    // A placeholder on a parent page is reported once per merge.
    velmora_engine::Document& doc = f.s.active_doc()->doc.make_mut();
    // The pair's second part is the id of the new story, used below to place a hyperlink over the
    // 8 characters of "<<Name>>".
    auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::parent(0), {0, 0, 100, 100}, 1, "<<Name>>", {});
    ASSERT_TRUE(frame);
    f.select_csv("Name\na\nb\nc\n");
    ASSERT_TRUE(f.call("data.placeholder.add",
                      Value(base::json::Object{{"field", "Name"}, {"story", frame->second}, {"at", 0}, {"end", 8}, {"role", "hyperlink"}})));
    auto merged = f.run("data.merge");
    ASSERT_TRUE(merged) << error_text(merged);
    // Three records are merged, but the warning appears once, not three times.
    EXPECT_EQ(*merged->find("warnings"), json(R"(["A parent-page placeholder was left unfilled."])"));
    f.s.set_active(0);

    // A header and 10,000 records on a one-page template make 10,000 pages, one over the limit.
    // The csv passed with the command is used in place of the selected source.
    std::string many = "n\n";
    for (int i = 0; i < 10'000; ++i) many += "x\n";
    EXPECT_EQ(error_text(f.call("data.merge", Value(base::json::Object{{"csv", many}}))),
              "invalid parameters for `data.merge`: the merge would make 10000 pages; the limit is 9999");

    // A merge during a preview merges the unfilled template.
    f.add(R"({"field": "Name", "story": 21, "at": 0})");
    ASSERT_TRUE(f.run("data.preview", R"({"record": 2})"));
    ASSERT_TRUE(f.run("data.merge", R"({"records": "one", "one": 3})"));
    // "c" is the third record. Filling from the preview of record 2 would have left "b", since no
    // token was there any more.
    EXPECT_EQ(f.text(21), "cHello world");
}

TEST(DataMergeMerge, FileStatusWarnings) {
    const fs::path dir = dm_scratch("dm-status");
    dm_write(dir / "list.csv", "Name\nAnn\n");
    Fixture f;
    ASSERT_TRUE(f.call("data.source.select", path_of(((dir / "list.csv").string()))));
    // The rows were stored in the document when the source was selected, so the merge can go on
    // without the file and gives a warning instead of an error.
    fs::remove(dir / "list.csv");
    auto merged = f.run("data.merge");
    ASSERT_TRUE(merged) << error_text(merged);
    EXPECT_EQ(*merged->find("warnings"), json(R"(["The data file is missing. This merge used the cached rows."])"));
    // Index 0 is the template: the status found during the merge is noted there as well, not just
    // reported in the warnings.
    EXPECT_EQ(f.s.docs[0].doc->data_merge->sources.front().status, velmora_doc::datamerge::SourceStatus::Missing);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace engine_cmd_test
