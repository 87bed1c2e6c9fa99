// The real EPUB, HTML, IDML and PowerPoint writers on the background road:
// each answers as its command does on the interface thread, reports its
// progress, stops when asked, and its files read whole in other programs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/json/writer.hpp"
#include "base/progress.hpp"
#include "engine/cmd/file/exports.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/menus/menus.hpp"

// The formats' installers, declared here: their headers do not mix with the
// X11 headers other tests of this binary include.
namespace velmora_pdf::command {
void install(velmora_engine::Session& session);
}
namespace velmora_epub::command {
void install(velmora_engine::Session& session);
}
namespace velmora_pptx::command {
void install(velmora_engine::Session& session);
}

namespace {

using base::json::Object;
using base::json::Value;
namespace fs = std::filesystem;
namespace export_ = velmora_engine::cmd::export_;

// The stream is binary and the iterators skip no white space, so the string holds the exact bytes.
// A file that cannot be opened reads as an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The shell's `command -v` exits with 0 only when it finds the tool. The name goes into the shell
// line unquoted, so it must be a single plain word.
bool have(const char* tool) { return std::system(fmt::format("command -v {} > /dev/null 2>&1", tool).c_str()) == 0; }

struct Format {
    const char* command;
    // Written without the dot. Both EPUB rows share "epub", so within one run the second
    // overwrites the files of the first.
    const char* extension;
    // The bytes do not change between two runs (EPUB and PowerPoint stamp the time).
    bool same_bytes;
    // The independent check of the file; {} is its path.
    const char* check;
};
// Both tests walk this table. Each check has to begin with its program's name followed by a space,
// because that first word is looked up before the check is run.
constexpr Format kFormats[] = {
    {"file.exportEpub", "epub", false, "java -jar /usr/share/java/epubcheck.jar -q '{}' > /dev/null 2>&1"},
    {"file.exportFixedEpub", "epub", false, "java -jar /usr/share/java/epubcheck.jar -q '{}' > /dev/null 2>&1"},
    {"file.exportHtml", "html", true, "xmllint --html --noout '{}' 2> /dev/null"},
    {"file.exportIdml", "idml", true, "unzip -tq '{}' > /dev/null 2>&1"},
    {"file.exportPptx", "pptx", false, "unzip -tq '{}' > /dev/null 2>&1"},
};

struct Writers : ::testing::Test {
    // The lambda lets the installers add their commands to the session before the app takes it
    // over.
    velmora_ui::VelmoraApp app{[] {
                                   velmora_engine::Session session(velmora_engine::cmd::command_specs());
                                   velmora_pdf::command::install(session);
                                   velmora_epub::command::install(session);
                                   velmora_pptx::command::install(session);
                                   return session;
                               }(),
                               velmora_ui::Services{}};
    // The process id keeps test runs going on at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("velmora-background-exports-" + std::to_string(::getpid()));
    void SetUp() override {
        // Tests in one process share this path, as would a later process given the same id, so
        // each starts from an empty directory.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Both tests export this document, and the second dereferences the active document
        // unchecked. A failure here keeps the test body from running.
        ASSERT_TRUE(app.run("file.newSample", Value(Object{})));
    }
    void TearDown() override { fs::remove_all(dir); }
};

// The answer without its path (and the length of a file that stamps the
// time): the same for two files.
std::string without_path(Value answer, bool same_bytes) {
    // `answer` is a copy, so erasing fields leaves the caller's value whole. An answer that is not
    // an object is compared as it is.
    if (Object* fields = answer.if_object()) {
        fields->erase("path");
        if (!same_bytes) fields->erase("bytes");
    }
    return base::json::to_compact(answer).value_or("(not written)");
}

TEST_F(Writers, AnswerAsTheirCommandsAndTheirFilesReadWhole) {
    for (const Format& format : kFormats) {
        const fs::path here = dir / fmt::format("now.{}", format.extension);
        const fs::path there = dir / fmt::format("worker.{}", format.extension);
        auto direct = app.session.execute(format.command, Value(Object{{"path", here.string()}}));
        ASSERT_TRUE(direct) << format.command << ": " << direct.error().text();
        // The target already exists with other content, so the export has to replace it. The
        // temporary stream is closed at the end of this statement, before the export starts.
        std::ofstream(there, std::ios::binary) << "earlier bytes";
        Value answered;
        // The callback writes to `answered` by reference, so the task must end within this pass of
        // the loop.
        auto started = velmora_ui::menus::export_in_background(app, format.command, Value(Object{{"path", there.string()}}),
                                                               [&answered](Value result) -> velmora_ui::menus::Outcome {
                                                                   answered = result;
                                                                   return result;
                                                               });
        ASSERT_TRUE(started && *started) << format.command;
        ASSERT_EQ(app.tasks.tasks().size(), 1U) << format.command;
        // The answer, the status and the file are looked at only after this wait.
        app.tasks.wait_all(app);
        EXPECT_EQ(without_path(answered, format.same_bytes), without_path(*direct, format.same_bytes)) << format.command;
        EXPECT_EQ(app.ui.status, "Exported " + there.string()) << format.command;
        if (format.same_bytes) {
            EXPECT_EQ(read_all(there), read_all(here)) << format.command;
        }
        // For example, "unzip -tq '{}'" gives "unzip".
        const std::string tool(std::string_view(format.check).substr(0, std::string_view(format.check).find(' ')));
        // A missing tool skips only this check. Java being present says nothing about the jar,
        // which is looked for separately.
        if (have(tool.c_str()) && (tool != "java" || fs::exists("/usr/share/java/epubcheck.jar"))) {
            EXPECT_EQ(std::system(fmt::format(fmt::runtime(format.check), there.string()).c_str()), 0)
                << format.command << " judged by " << tool;
        }
    }
}

TEST_F(Writers, ReportProgressAndStopWhenAsked) {
    const velmora_engine::DocState& state = *app.session.active_doc();
    // Accepts the bytes and drops them, so the exports run in full without touching the disk.
    const export_::Write nowhere = [](const std::string&, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
        return {};
    };
    for (const Format& format : kFormats) {
        const Value params(Object{});
        const export_::Delivery* delivery = export_::delivery_of(format.command, params);
        ASSERT_NE(delivery, nullptr) << format.command;
        const velmora_engine::exporters::Request request{*state.doc, *app.session.cache, params};
        base::progress::Counters counters;
        {
            // The watch ends with this block, so the stopped run below adds nothing to the
            // counters.
            base::progress::Scope watch(&counters);
            ASSERT_TRUE(export_::run_export(*delivery, *app.session.exporters, request, nowhere)) << format.command;
        }
        EXPECT_GT(counters.total.load(), 0U) << format.command << " reports its steps";
        // Already set before the export begins, so no timing is involved. It is declared before
        // the scope that points to it and so outlives it; both end with the pass, leaving the next
        // format's first run unstopped.
        const std::atomic<bool> stop{true};
        base::cancel::RequestScope stopped(&stop);
        auto ended = export_::run_export(*delivery, *app.session.exporters, request, nowhere);
        ASSERT_FALSE(ended) << format.command << " stops when asked";
        // Any failure would satisfy the assertion above; the text shows that this one came from
        // the stop.
        EXPECT_NE(ended.error().text().find(base::cancel::kStoppedText), std::string::npos)
            << format.command << ": " << ended.error().text();
    }
}

}  // namespace
