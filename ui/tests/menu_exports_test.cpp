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

namespace {

using ui_test::compact;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;

velmora_engine::cmd::Result exports_pdf_stub(velmora_engine::Session&, const Value& p) {
    ui_test::record_call("file.exportPdf", p);
    return Value(Object{{"base64", "JVBERg=="}, {"pages", 2}, {"warnings", base::json::Array{}}});
}
velmora_engine::cmd::Result exports_text_stub(velmora_engine::Session&, const Value& p) {
    ui_test::record_call("file.exportText", p);
    return Value(Object{{"text", "plain"}});
}
velmora_engine::cmd::Result exports_epub_stub(velmora_engine::Session&, const Value& p) {
    ui_test::record_call("file.exportEpub", p);
    return Value(Object{{"base64", "UEs="}});
}
// A result that holds no content.
velmora_engine::cmd::Result exports_empty_stub(velmora_engine::Session&, const Value& p) {
    ui_test::record_call("file.exportIdml", p);
    return Value(Object{});
}

std::vector<velmora_engine::cmd::CommandSpec> exports_registry() {
    auto specs = velmora_engine::cmd::command_specs();
    std::vector<velmora_engine::cmd::CommandSpec> out(specs.begin(), specs.end());
    for (auto& spec : out) {
        if (spec.name == "file.exportPdf") spec.run = exports_pdf_stub;
        if (spec.name == "file.exportText") {
            spec.run = exports_text_stub;
            spec.enabled = nullptr;
        }
        if (spec.name == "file.exportEpub") spec.run = exports_epub_stub;
        if (spec.name == "file.exportIdml") spec.run = exports_empty_stub;
    }
    return out;
}

struct MenuExports : ::testing::Test {
    std::vector<velmora_engine::cmd::CommandSpec> specs = exports_registry();
    velmora_ui::VelmoraApp app{velmora_engine::Session(specs), velmora_ui::Services{}};
    std::vector<std::string> suggested;
    std::optional<std::string> picked = "/tmp/picked.out";
    std::map<std::string, std::string> files;

    void SetUp() override {
        ui_test::calls().log.clear();
        app.services.pick_save_path = [this](std::string_view name) {
            suggested.emplace_back(name);
            return picked;
        };
        app.services.write_file = [this](std::string_view path, std::string_view bytes)
            -> std::expected<void, std::string> {
            files[std::string(path)] = std::string(bytes);
            return {};
        };
    }
    void open(std::vector<std::size_t> spreads) {
        app.session.add_document(velmora_engine::DocState(ui_test::document_of(std::move(spreads), "Brochure")));
        app.session.set_active(app.session.docs.size() - 1);
    }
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
    EXPECT_EQ(last_params(), R"({"bleed":false,"flatten":"medium","tagged":true})");
    ASSERT_TRUE(app.run("app.exportPdf", json(R"({"path": "/tmp/out.pdf", "flatten": "low"})")));
    EXPECT_EQ(last_params(), R"({"bleed":true,"flatten":"low","tagged":true})");
    // Without members the export dialog opens instead.
    ASSERT_TRUE(app.run("app.exportPdf", Object{}));
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->id, "pdfExport");
}

TEST_F(MenuExports, NamesAndPickerAndNoDocument) {
    EXPECT_EQ(app.run("app.exportPdf", json(R"({"path": "/tmp/x.pdf"})")).error(), "no document");
    EXPECT_EQ(app.run("app.exportEpub", Object{}).error(), "no document");
    EXPECT_TRUE(suggested.empty());

    open({1, 1});
    ASSERT_TRUE(app.run("app.exportPdf", json(R"({"tagged": false})")));
    ASSERT_TRUE(app.run("app.exportEpub", Object{}));
    ASSERT_TRUE(app.run("app.exportPng", json(R"({"page": 1, "scale": 0.25})")));
    (void)app.run("app.exportIdml", Object{});
    EXPECT_EQ(suggested, (std::vector<std::string>{"Brochure.pdf", "Brochure.epub", "Brochure-p2.png", "Brochure.idml"}));

    // A cancelled picker: null, and no command ran.
    picked.reset();
    ui_test::calls().log.clear();
    auto cancelled = app.run("app.exportPdf", json(R"({"tagged": false})"));
    ASSERT_TRUE(cancelled);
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
    files["/tmp/keep.idml"] = "old";
    auto empty = app.run("app.exportIdml", json(R"({"path": "/tmp/keep.idml"})"));
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.error().find("no file content"), std::string::npos) << empty.error();
    EXPECT_EQ(files["/tmp/keep.idml"], "old");

    // Paths that arrive with a request stay inside the automation write root, before any command runs.
    {
        auto roots = velmora_engine::file_access::AutomationRoots::from_folders(std::nullopt, "/tmp");
        ASSERT_TRUE(roots);
        velmora_engine::file_access::Scope scope(std::make_shared<velmora_engine::file_access::AutomationRoots>(*roots));
        ui_test::calls().log.clear();
        auto refused = app.run("app.exportPdf", json(R"({"path": "/var/out.pdf"})"));
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with("automation path rejected")) << refused.error();
        EXPECT_TRUE(ui_test::calls().log.empty());
    }

    // The flattener preset is compared exactly.
    app.ui.flattener = "low";
    EXPECT_EQ(app.run("app.flattener", json(R"({"preset": "High"})")).error(), "unknown preset `High`");
    EXPECT_EQ(app.ui.flattener, "low");
    ASSERT_TRUE(app.run("app.flattener", json(R"({"preset": 3})")));
    EXPECT_EQ(app.ui.flattener, "");

    app.services.write_file = nullptr;
    EXPECT_EQ(app.run("app.exportPdf", json(R"({"path": "/tmp/x.pdf"})")).error(), "no writer");
}

}  // namespace
