// Exports from the File menu: destination, command parameters, content and
// writing, over stand-in export commands.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/cmd/registry.hpp"
#include "engine/file_access.hpp"
#include "helpers.hpp"
#include "ui/menus/menus.hpp"
#include "ui/imports.hpp"

namespace {

using ui_test::compact;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;

// Answers with fixed content whatever the document holds, so the two pages in the result come from
// here and not from the open document.
velmora_engine::cmd::Result exports_pdf_stub(velmora_engine::Session&, const Value& p) {
    ui_test::record_call("file.exportPdf", p);
    return Value(Object{{"base64", "JVBERg=="}, {"pages", 2}, {"warnings", base::json::Array{}}});
}
// Gives its content as "text" rather than "base64", so the export has to accept both kinds of
// result.
velmora_engine::cmd::Result exports_text_stub(velmora_engine::Session&, const Value& p) {
    ui_test::record_call("file.exportText", p);
    return Value(Object{{"text", "plain"}});
}
// Supplies some content so that the export succeeds. The tests look at the parameters recorded
// here.
velmora_engine::cmd::Result exports_epub_stub(velmora_engine::Session&, const Value& p) {
    ui_test::record_call("file.exportEpub", p);
    return Value(Object{{"base64", "UEs="}});
}
// A result that holds no content.
velmora_engine::cmd::Result exports_empty_stub(velmora_engine::Session&, const Value& p) {
    ui_test::record_call("file.exportXml", p);
    return Value(Object{});
}

// Stand-ins that record their parameters under their own name.
template <const char* Name>
velmora_engine::cmd::Result exports_recorded(velmora_engine::Session&, const Value& p) {
    ui_test::record_call(Name, p);
    // One result serves all the recorded commands: base64 for saving and swatches, files and dir
    // for packaging. The two entries in files are what the status line later counts.
    return Value(Object{{"base64", "QUJD"}, {"files", base::json::Array{1, 2}}, {"dir", "/tmp/pack"}});
}
// Named arrays are needed because a string literal cannot be a template argument. Each array gives
// exports_recorded its own instance, which records under that name.
constexpr char kSaveAs[] = "file.saveAs";
constexpr char kSave[] = "file.save";
constexpr char kSaveACopy[] = "file.saveACopy";
constexpr char kSerialize[] = "file.serialize";
constexpr char kPackage[] = "file.package";
constexpr char kPlace[] = "file.place";
constexpr char kPlaceStyles[] = "place.styles";
constexpr char kPlaceAndLink[] = "story.placeAndLink";
constexpr char kSwatchSave[] = "swatch.save";

// Copies the engine's command table and swaps the handlers of the file commands by name. Other
// entries keep their handlers, so frame.create and selection.set really change the document in
// these tests.
std::vector<velmora_engine::cmd::CommandSpec> exports_registry() {
    auto specs = velmora_engine::cmd::command_specs();
    std::vector<velmora_engine::cmd::CommandSpec> out(specs.begin(), specs.end());
    for (auto& spec : out) {
        if (spec.name == "file.exportPdf") spec.run = exports_pdf_stub;
        if (spec.name == "file.exportText") {
            spec.run = exports_text_stub;
            // Without its enabled check the command can run whatever the document or the selection
            // is like. PDF and EPUB keep theirs.
            spec.enabled = nullptr;
        }
        if (spec.name == "file.exportEpub") spec.run = exports_epub_stub;
        if (spec.name == "file.exportXml") {
            spec.run = exports_empty_stub;
            spec.enabled = nullptr;
        }
        const std::pair<std::string_view, velmora_engine::cmd::Handler> recorded[] = {
            {kSaveAs, exports_recorded<kSaveAs>},         {kSave, exports_recorded<kSave>},
            {kSaveACopy, exports_recorded<kSaveACopy>},   {kSerialize, exports_recorded<kSerialize>},
            {kPackage, exports_recorded<kPackage>},       {kPlace, exports_recorded<kPlace>},
            {kPlaceStyles, exports_recorded<kPlaceStyles>}, {kPlaceAndLink, exports_recorded<kPlaceAndLink>},
            {kSwatchSave, exports_recorded<kSwatchSave>},
        };
        for (const auto& [name, run] : recorded)
            if (spec.name == name) {
                spec.run = run;
                spec.enabled = nullptr;
            }
    }
    return out;
}

// Holds an app over the replaced commands, with file services that work in memory. specs must stay
// above app, because members are initialised in the order of their declaration and the session is
// built from it. Setting picked to empty plays a cancelled picker, and files holds what was
// written, by path.
struct MenuExports : ::testing::Test {
    std::vector<velmora_engine::cmd::CommandSpec> specs = exports_registry();
    velmora_ui::VelmoraApp app{velmora_engine::Session(specs), velmora_ui::Services{}};
    std::vector<std::string> suggested;
    std::optional<std::string> picked = "/tmp/picked.out";
    std::map<std::string, std::string> files;

    void SetUp() override {
        // The call log is shared by all tests, so it is emptied before each one.
        ui_test::calls().log.clear();
        // Records the suggested name even when the answer is a cancel, so a test can tell a
        // cancelled picker from one that was not asked.
        app.services.pick_save_path = [this](std::string_view name) {
            suggested.emplace_back(name);
            return picked;
        };
        // Replaces what an earlier write left under the same path and reports success. A test that
        // needs a failing write has to change the service.
        app.services.write_file = [this](std::string_view path, std::string_view bytes)
            -> std::expected<void, std::string> {
            files[std::string(path)] = std::string(bytes);
            return {};
        };
    }
    // Takes the number of pages in each spread, so {1, 1} gives two pages. The title Brochure is
    // what suggested file names are built from.
    void open(std::vector<std::size_t> spreads) {
        app.session.add_document(velmora_engine::DocState(ui_test::document_of(std::move(spreads), "Brochure")));
        app.session.set_active(app.session.docs.size() - 1);
    }
    // Lists the recorded commands in order, each as its name, a space and its compact parameters.
    std::vector<std::string> ran() const {
        std::vector<std::string> out;
        for (const auto& [name, params] : ui_test::calls().log) out.push_back(name + " " + params);
        return out;
    }
    // Gives an empty string when nothing was recorded, so a comparison fails instead of reading an
    // empty log.
    std::string last_params() const {
        return ui_test::calls().log.empty() ? std::string() : ui_test::calls().log.back().second;
    }
};

TEST_F(MenuExports, PdfWithAPathWritesThereWithItsMembers) {
    open({1, 1});
    app.ui.flattener = "medium";
    auto done = app.run("app.exportPdf", json(R"({"path": "/tmp/out.pdf", "bleed": false})"));
    ASSERT_TRUE(done) << done.error();
    EXPECT_TRUE(suggested.empty());
    EXPECT_EQ(compact(*done), R"({"bytes":4,"pages":2,"path":"/tmp/out.pdf","warnings":[]})");
    EXPECT_EQ(files["/tmp/out.pdf"], "%PDF");
    // The path stays with the menu command and is not passed on. The given bleed is kept, flatten
    // comes from the UI setting, and tagged is true by default.
    EXPECT_EQ(last_params(), R"({"bleed":false,"flatten":"medium","tagged":true})");
    ASSERT_TRUE(app.run("app.exportPdf", json(R"({"path": "/tmp/out.pdf", "flatten": "low"})")));
    // A flatten value in the request wins over the UI's "medium", and bleed, no longer given, is
    // back to true.
    EXPECT_EQ(last_params(), R"({"bleed":true,"flatten":"low","tagged":true})");
    // Without members the export dialog opens instead.
    ASSERT_TRUE(app.run("app.exportPdf", Object{}));
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->id, "pdfExport");
}

TEST_F(MenuExports, NamesAndPickerAndNoDocument) {
    // The missing document is reported before a picker opens, with or without a path in the
    // request.
    EXPECT_EQ(app.run("app.exportPdf", json(R"({"path": "/tmp/x.pdf"})")).error(), "no document");
    EXPECT_EQ(app.run("app.exportEpub", Object{}).error(), "no document");
    EXPECT_TRUE(suggested.empty());

    open({1, 1});
    // One member is enough to skip the export dialog. As it is not a path, the picker is asked.
    ASSERT_TRUE(app.run("app.exportPdf", json(R"({"tagged": false})")));
    ASSERT_TRUE(app.run("app.exportEpub", Object{}));
    // The page index counts from 0 while the file name counts from 1, so page 1 becomes
    // "Brochure-p2.png".
    ASSERT_TRUE(app.run("app.exportPng", json(R"({"page": 1, "scale": 0.25})")));
    // The IDML package is written on a worker: it goes where nothing can be written.
    picked = "/nonexistent-velmora-folder/picked.idml";
    (void)app.run("app.exportIdml", Object{});
    // Waits for the worker, so that the failed write is over before the next steps go on. The
    // suggested name was recorded all the same.
    app.tasks.wait_all(app);
    picked = "/tmp/picked.out";
    EXPECT_EQ(suggested, (std::vector<std::string>{"Brochure.pdf", "Brochure.epub", "Brochure-p2.png", "Brochure.idml"}));

    // A cancelled picker: null, and no command ran.
    picked.reset();
    // Empties the log so that the check below covers the cancelled export alone.
    ui_test::calls().log.clear();
    auto cancelled = app.run("app.exportPdf", json(R"({"tagged": false})"));
    ASSERT_TRUE(cancelled);
    // A cancel counts as success with a null value, so callers must not take a successful result
    // to mean that a file was written.
    EXPECT_TRUE(cancelled->is_null());
    EXPECT_TRUE(ui_test::calls().log.empty());

    // The page check of PNG comes first.
    EXPECT_EQ(app.run("app.exportPng", json(R"({"page": 3, "scale": 1})")).error(),
              "no page 3 (the document has 2 pages, indices are 0-based)");
}

TEST_F(MenuExports, CommandParametersOfTheByteExports) {
    open({1});
    struct Case {
        const char* path;
        const char* format;
    };
    // The ending is compared without regard to case, so .TXT gives txt. It must match as a whole:
    // .text does not count as txt and gives rtf.
    for (const Case& c : {Case{"/tmp/a.TXT", "txt"}, Case{"/tmp/a.rtf", "rtf"}, Case{"/tmp/a.text", "rtf"}}) {
        auto done = app.run("app.exportText", Object{{"path", c.path}});
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(last_params(), fmt::format(R"({{"format":"{}"}})", c.format)) << c.path;
        EXPECT_EQ(files[c.path], "plain");
    }
    ASSERT_TRUE(app.run("app.exportEpub", json(R"({"path": "/tmp/a.epub", "cover": false})")));
    EXPECT_EQ(last_params(), R"({"cover":true})");
}

TEST_F(MenuExports, FailuresWriteNothing) {
    open({1});
    // A result without content fails and leaves the file as it was.
    files["/tmp/keep.xml"] = "old";
    auto empty = app.run("app.exportXml", json(R"({"path": "/tmp/keep.xml"})"));
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.error().find("no file content"), std::string::npos) << empty.error();
    EXPECT_EQ(files["/tmp/keep.xml"], "old");

    // Paths that arrive with a request stay inside the automation write root, before any command runs.
    {
        // Sets /tmp as the write root and gives no folder for the first argument.
        auto roots = velmora_engine::file_access::AutomationRoots::from_folders(std::nullopt, "/tmp");
        ASSERT_TRUE(roots);
        // The limit holds as long as this object lives, so the enclosing block ends it before the
        // checks that follow.
        velmora_engine::file_access::Scope scope(std::make_shared<velmora_engine::file_access::AutomationRoots>(*roots));
        ui_test::calls().log.clear();
        auto refused = app.run("app.exportPdf", json(R"({"path": "/var/out.pdf"})"));
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with("automation path rejected")) << refused.error();
        // An empty log shows that the path was refused before the export command ran, not just
        // before the file was written.
        EXPECT_TRUE(ui_test::calls().log.empty());
    }

    // The flattener preset is compared exactly.
    app.ui.flattener = "low";
    EXPECT_EQ(app.run("app.flattener", json(R"({"preset": "High"})")).error(), "unknown preset `High`");
    EXPECT_EQ(app.ui.flattener, "low");
    // A preset that is not text is accepted and clears the setting, whereas unknown text is an
    // error and keeps the old one.
    ASSERT_TRUE(app.run("app.flattener", json(R"({"preset": 3})")));
    EXPECT_EQ(app.ui.flattener, "");

    app.services.write_file = nullptr;
    EXPECT_EQ(app.run("app.exportPdf", json(R"({"path": "/tmp/x.pdf"})")).error(), "no writer");
}

// --- Open, place and save ----------------------------------------------------

TEST_F(MenuExports, SavingAsksForAPathOrDownloads) {
    open({1});
    // Never saved: Save is Save As.
    auto saved = app.run("app.save", Value());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(suggested, std::vector<std::string>{"Brochure.velmora"});
    EXPECT_EQ(ran(), std::vector<std::string>{R"(file.saveAs {"path":"/tmp/picked.out"})"});

    // With a download function both hand the document over without a picker; Save a Copy still asks.
    std::vector<std::pair<std::string, std::string>> downloads;
    // The lambda holds a reference to downloads, so the list has to outlive the calls made below.
    app.services.download = [&downloads](std::string_view name, std::string_view bytes) {
        downloads.emplace_back(name, bytes);
    };
    suggested.clear();
    ui_test::calls().log.clear();
    ASSERT_TRUE(app.run("app.save", Value()));
    ASSERT_TRUE(app.run("app.saveDialog", Value()));
    EXPECT_TRUE(suggested.empty());
    ASSERT_EQ(downloads.size(), 2U);
    // The name is the one the picker would have suggested, and the bytes are the content of the
    // recorded result.
    EXPECT_EQ(downloads[0], (std::pair<std::string, std::string>{"Brochure.velmora", "ABC"}));
    ASSERT_TRUE(app.run("app.saveCopyDialog", Value()));
    EXPECT_EQ(suggested, std::vector<std::string>{"Brochure copy.velmora"});
    EXPECT_EQ(ran().back(), R"(file.saveACopy {"path":"/tmp/picked.out"})");
    // With a download there is no chosen folder, so file.saveAs receives the bare file name as its
    // path.
    EXPECT_EQ(ran().at(1), R"(file.saveAs {"path":"Brochure.velmora"})");

    ASSERT_TRUE(app.run("app.packageDialog", Value()));
    app.tasks.wait_all(app);  // packaged beside the window
    EXPECT_EQ(suggested.back(), "Brochure Folder");
    // Both the count and the folder come from the command's result, not from the picked path,
    // which was /tmp/picked.out.
    EXPECT_EQ(app.ui.status, "Packaged 2 files into /tmp/pack");
}

TEST_F(MenuExports, PlacingChoosesItsPathByTheEnding) {
    open({1});
    std::string chosen;
    // Refers to chosen instead of copying it, so a later assignment changes what the picker
    // answers.
    app.services.pick_file = [&chosen](std::string_view) { return std::optional<std::string>(chosen); };
    chosen = "/tmp/Letter.DOCX";
    ASSERT_TRUE(app.run("app.placeWithOptions", Value()));
    // The dialog appears after the styles have been read on a worker, so checking without this
    // wait could come too early.
    app.tasks.wait_all(app);  // its styles read beside the window
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->id, "importOptions");
    // The upper-case ending still counts as DOCX. The last command read the styles; the file is
    // not placed before the dialog is answered.
    EXPECT_EQ(ran().back(), R"(place.styles {"path":"/tmp/Letter.DOCX"})");
    chosen = "/tmp/Letter.doc";
    ASSERT_TRUE(app.run("app.placeWithOptions", Value()));
    app.tasks.wait_all(app);  // placed beside the window
    // A .doc file has no options step and goes straight to file.place.
    EXPECT_EQ(ran().back(), R"(file.place {"path":"/tmp/Letter.doc"})");

    app.services.pick_file = nullptr;
    EXPECT_EQ(app.run("app.graphicCell", Value()).error(), "needs a file picker");
}

TEST_F(MenuExports, PlaceAndLinkNeedsATextFrameFirst) {
    open({1});
    auto graphic = app.run("frame.create", json(R"({"rect": [10, 10, 50, 50], "content": "graphic"})"));
    auto text = app.run("frame.create", json(R"({"rect": [72, 72, 216, 144], "content": "text"})"));
    ASSERT_TRUE(graphic && text);
    // The order matters: the graphic frame comes first, so the command refuses although a text
    // frame is selected too.
    ASSERT_TRUE(app.run("selection.set", Object{{"ids", base::json::Array{*graphic->find("id"), *text->find("id")}}}));
    EXPECT_EQ(app.run("app.placeAndLink", Value()).error(), "select a text frame");
    ASSERT_TRUE(app.run("selection.set", Object{{"ids", base::json::Array{*text->find("id")}}}));
    ASSERT_TRUE(app.run("app.placeAndLink", Value()));
    const std::string call = ran().back();
    EXPECT_TRUE(call.starts_with("story.placeAndLink ")) << call;
    // The linked frame is the selected one moved by 24 in both directions: 72 becomes 96, 216
    // becomes 240 and 144 becomes 168. Its size is unchanged.
    EXPECT_NE(call.find(R"("rect":[96.0,96.0,240.0,168.0])"), std::string::npos) << call;
    EXPECT_NE(call.find(R"("spread":{"index":0,"kind":"doc"})"), std::string::npos) << call;
}

TEST_F(MenuExports, SwatchesGoToTheGivenPathInsideTheWriteRoot) {
    open({1});
    auto saved = app.run("app.saveSwatches", json(R"({"path": "/tmp/s.ase"})"));
    ASSERT_TRUE(saved) << saved.error();
    // A path in the request replaces the picker, so no name is suggested.
    EXPECT_TRUE(suggested.empty());
    EXPECT_EQ(compact(*saved), R"({"bytes":3,"path":"/tmp/s.ase"})");
    EXPECT_EQ(files["/tmp/s.ase"], "ABC");
    auto roots = velmora_engine::file_access::AutomationRoots::from_folders(std::nullopt, "/tmp");
    ASSERT_TRUE(roots);
    // Made after the first save and kept to the end of the test, so that it limits the second save
    // alone.
    velmora_engine::file_access::Scope scope(std::make_shared<velmora_engine::file_access::AutomationRoots>(*roots));
    ui_test::calls().log.clear();
    EXPECT_TRUE(app.run("app.saveSwatches", json(R"({"path": "/var/s.ase"})")).error().starts_with("automation path rejected"));
    EXPECT_TRUE(ui_test::calls().log.empty());
}

// Without a picker that answers at once, the platform's own picker is asked
// for a swatch file for the active document.
TEST_F(MenuExports, LoadingSwatchesAsksThePlatformPickerForThisDocument) {
    open({1});
    std::vector<velmora_ui::ImportRequest> asked;
    // Neither the fixture nor this test has set a picker for opening files at this point. The
    // command still succeeds, and no request is made.
    EXPECT_TRUE(app.run("app.loadSwatches", Object{}));
    app.services.pick_file_async = [&](const velmora_ui::ImportRequest& request) { asked.push_back(request); };
    ASSERT_TRUE(app.run("app.loadSwatches", Object{}));
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].kind, "swatches");
    // The request names its document by serial, which ties it to that document rather than to a
    // position in the list.
    EXPECT_EQ(asked[0].target, app.session.active_doc()->serial);
    // Asking is all that happens here. No recorded command runs, since no file has been chosen
    // yet.
    EXPECT_TRUE(ui_test::calls().log.empty());
}

}  // namespace
