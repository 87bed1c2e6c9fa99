// The Export PDF dialog's OK over the real PDF export: the file picked in the
// save picker is written, and an independent checker reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/testing/pdf_files.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/pdf_export.hpp"
#include "ui/menus/menus.hpp"
#include "ui/menus/openers.hpp"

// The PDF export's installer, declared here: the PDF headers do not mix with
// the X11 headers other tests of this binary include.
namespace velmora_pdf::command {
void install(velmora_engine::Session& session);
}

namespace {

using base::json::Object;
using base::json::Value;

TEST(PdfExportDialogOk, WritesThePickedFile) {
    velmora_engine::Session session(velmora_engine::cmd::command_specs());
    velmora_pdf::command::install(session);
    velmora_ui::VelmoraApp app(std::move(session), velmora_ui::Services{});
    ASSERT_TRUE(app.run("file.new", Value(Object{{"pages", Value(2)}})).has_value());

    const std::filesystem::path path = std::filesystem::temp_directory_path() / "velmora_pdf_export_dialog.pdf";
    std::filesystem::remove(path);
    app.services.pick_save_path = [&](std::string_view) -> std::optional<std::string> { return path.string(); };
    app.services.write_file = [](std::string_view where, std::string_view bytes) -> std::expected<void, std::string> {
        std::ofstream out{std::string(where), std::ios::binary};
        out << bytes;
        if (!out) return std::unexpected(std::string("not written"));
        return {};
    };
    velmora_ui::dialogs::open_pdf_export(app);
    ASSERT_TRUE(app.dialog.has_value());
    app.dialog->set_field("marksCrop", Value(true));
    auto done = velmora_ui::dialogs::confirm(app);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(done->find("path")->as_string(), path.string());
    app.tasks.wait_all(app);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(app.ui.pdf_export.marks_crop);
    if (std::system("command -v qpdf > /dev/null 2>&1") == 0) {
        const std::string check = "qpdf --check '" + path.string() + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
    std::filesystem::remove(path);
}

// The real export on its worker: cancelled while it writes pages, the file at
// the path keeps its bytes; run again to the end, qpdf reads the file whole.
TEST(PdfExportInBackground, CancelKeepsTheFileAndAFinishedRunIsWhole) {
    velmora_engine::Session session(velmora_engine::cmd::command_specs());
    velmora_pdf::command::install(session);
    velmora_ui::VelmoraApp app(std::move(session), velmora_ui::Services{});
    ASSERT_TRUE(app.run("file.new", Value(Object{{"pages", Value(400)}})).has_value());
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "velmora_pdf_background.pdf";
    std::ofstream(path, std::ios::binary) << "earlier bytes";

    ASSERT_TRUE(velmora_ui::menus::export_pdf(app, Value(Object{{"path", path.string()}})));
    ASSERT_EQ(app.tasks.tasks().size(), 1U);
    const velmora_ui::background::Task& task = app.tasks.tasks().front();
    // Some pages are written, most are still to come.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (task.work->progress.done.load() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(task.work->progress.total.load(), 400U);
    EXPECT_TRUE(app.tasks.cancel(app, task.id));
    app.tasks.wait_all(app);
    std::ifstream kept(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier bytes");

    ASSERT_TRUE(velmora_ui::menus::export_pdf(app, Value(Object{{"path", path.string()}})));
    app.tasks.wait_all(app);
    if (std::system("command -v qpdf > /dev/null 2>&1") == 0) {
        const std::string check = "qpdf --check '" + path.string() + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
    EXPECT_EQ(app.ui.status, "Exported " + path.string());
    std::filesystem::remove(path);
}

// An export the dialog started that fails once its file was chosen (on the worker) opens the dialog again with
// the options it was confirmed with and the reason above them, and writes nothing: PDF/X-4 and PDF/A-2b refused
// for a placed page whose font isn't embedded (each thing refused on a line of its own, with what to do), a
// folder that isn't there. With another dialog open by then, that dialog stays and the status line says it.
TEST(PdfExportDialogOk, AFailedExportOpensTheDialogAgainWithTheReason) {
    velmora_engine::Session session(velmora_engine::cmd::command_specs());
    velmora_pdf::command::install(session);
    velmora_ui::VelmoraApp app(std::move(session), velmora_ui::Services{});
    ASSERT_TRUE(app.run("file.new", Value(Object{{"pages", Value(1)}})).has_value());
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora_pdf_export_refused";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string text = "BT /F1 24 Tf 10 40 Td (Hello) Tj ET";
    const std::vector<std::uint8_t> hello = base::testing::handmade_pdf(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>",
         "<</Length " + std::to_string(text.size()) + ">>\nstream\n" + text + "\nendstream",
         "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>"},
        "", true, "1.4");
    const std::filesystem::path placed = folder / "hello.pdf";
    std::ofstream(placed, std::ios::binary).write(reinterpret_cast<const char*>(hello.data()),
                                                  static_cast<std::streamsize>(hello.size()));
    auto place = app.run("file.place", Value(Object{{"path", placed.string()}, {"x", 72}, {"y", 72}, {"width", 100}}));
    ASSERT_TRUE(place.has_value()) << place.error();

    struct Case {
        std::string_view preset;
        std::filesystem::path target;
        std::vector<std::string> said;
        bool other_dialog = false;
    };
    const Case cases[] = {
        {"PDF/X-4", folder / "x4.pdf",
         {"The PDF wasn't exported: it doesn't meet PDF/X-4.\n\u2022 The font Helvetica isn't embedded in hello.pdf "
          "(its page 1",
          ": every font must be embedded.\nNothing was written. Change what is named and export again, or choose None "
          "as the Standard to export without the label."}},
        {"PDF/A-2b", folder / "a2b.pdf",
         {"The PDF wasn't exported: it doesn't meet PDF/A-2b.\n\u2022 The font Helvetica isn't embedded in hello.pdf"}},
        {"Desktop Printing", folder / "missing" / "plain.pdf",
         {"The PDF couldn't be saved as \u201C" + (folder / "missing" / "plain.pdf").string() +
          "\u201D: No such file or directory. Choose another folder or name and export again."}},
        {"PDF/X-4", folder / "later.pdf", {"The PDF wasn't exported: it doesn't meet PDF/X-4. \u2022 The font Helvetica"},
         true},
    };
    for (const Case& c : cases) {
        const std::string where(c.preset);
        app.ui.status.clear();
        app.services.pick_save_path = [&](std::string_view) -> std::optional<std::string> { return c.target.string(); };
        velmora_ui::dialogs::open_pdf_export(app);
        ASSERT_TRUE(app.dialog.has_value());
        app.dialog->set_field("preset", Value(std::string(c.preset)));
        velmora_ui::dialogs::apply_pdf_preset(*app.dialog, c.preset);
        app.dialog->set_field("pages", Value("1"));
        app.dialog->set_field("marksPageInfo", Value(true));
        const Value confirmed = app.dialog->fields;
        auto started = velmora_ui::dialogs::confirm(app);
        ASSERT_TRUE(started.has_value()) << where << ": " << started.error();
        if (c.other_dialog) velmora_ui::dialogs::open(app, velmora_ui::dialogs::Dialog::create("newWorkspace", Value(Object{})));
        app.tasks.wait_all(app);
        EXPECT_FALSE(std::filesystem::exists(c.target)) << where;
        ASSERT_TRUE(app.dialog.has_value()) << where << ": " << app.ui.status;
        if (c.other_dialog) {
            EXPECT_EQ(app.dialog->id, "newWorkspace") << where;
            for (const std::string& said : c.said) EXPECT_NE(app.ui.status.find(said), std::string::npos) << app.ui.status;
            velmora_ui::dialogs::cancel(app);
            continue;
        }
        ASSERT_EQ(app.dialog->id, "pdfExport") << where;
        const std::string refusal = app.dialog->s("refusal");
        for (const std::string& said : c.said) EXPECT_NE(refusal.find(said), std::string::npos) << where << ": " << refusal;
        EXPECT_EQ(app.ui.status, refusal.substr(0, refusal.find('\n'))) << where;
        Value kept = app.dialog->fields;
        kept.as_object().erase("refusal");
        EXPECT_EQ(kept, confirmed) << where;
        velmora_ui::dialogs::cancel(app);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
