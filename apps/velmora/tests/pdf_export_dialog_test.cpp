// The Export PDF dialog's OK over the real PDF export: the file picked in the
// save picker is written, and an independent checker reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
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

}  // namespace
