// Long work on workers: exports, placing and packaging from a snapshot with
// progress, Cancel at every stage (the file at the path keeps its bytes, the
// package's folder and the document stay as they were), the snapshot rule,
// control requests answered when their task ends, and the commands that ask first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/cancel.hpp"
#include "base/progress.hpp"
#include "engine/cmd/file/package.hpp"
#include "engine/exporters.hpp"
#include "engine/cmd/longdoc/book.hpp"
#include "engine/file_access.hpp"
#include "format/format.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/menus/menus.hpp"
#include "ui/menus/openers.hpp"
#include "ui/pickers.hpp"
#include "ui/tests/drawn_words.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::compact;
using ui_test::Fixture;
using ui_test::json;
using ui_test::Object;
using ui_test::Value;
using ui_test::Wire;
namespace fs = std::filesystem;

// Bounds the waits on gates, on running tasks and on client replies. A wait that runs out returns
// and leaves the next expectation to fail. The gate uses the same bound on the worker's side, so a
// held worker that nobody releases goes on by itself after twenty seconds.
constexpr auto kPatience = std::chrono::seconds(20);

// Holds the stand-in exporter at one stage ("begin", "page:N", "made") until released.
struct Gate {
    // Guards the three values below, which the test thread and a worker share. Tests set hold_at
    // without it when they do so before starting the task that reads it; once a task has used the
    // gate, a test that sets it again takes the lock.
    std::mutex lock;
    // Serves both directions: the worker announces the stage it reached and the test announces the
    // release. Each side waits with its own predicate, so a wake meant for the other side does no
    // harm.
    std::condition_variable changed;
    std::string hold_at;
    // Holds the stage at which a worker was actually held, not a history of stages passed. Waiting
    // for a stage other than hold_at therefore runs into the time limit.
    std::string reached;
    // Stays true once set, so later tasks run straight through the same stage. With three dropped
    // files that each pass "parsed", the first is held and, after one release, the next ones are
    // not. Holding again needs this reset or a new gate.
    bool released = false;

    // Called on the worker. Stages other than hold_at return at once; at hold_at it records the
    // stage, wakes the test and sleeps. The wait gives up the lock while sleeping, which is what
    // lets release() get in.
    void pass(const std::string& stage) {
        std::unique_lock held(lock);
        if (stage != hold_at) return;
        reached = stage;
        changed.notify_all();
        changed.wait_for(held, kPatience, [this] { return released; });
    }
    // Returns true also when the worker got there before this call, because the predicate is
    // checked first and `reached` keeps its value. False means the time limit ran out, so callers
    // assert the result before they cancel or edit anything.
    bool wait_for(const std::string& stage) {
        std::unique_lock held(lock);
        return changed.wait_for(held, kPatience, [&] { return reached == stage; });
    }
    void release() {
        std::lock_guard held(lock);
        released = true;
        changed.notify_all();
    }
};

// An exporter of four pages under `name` ("pdf" by default) that reports each
// page, stops when asked and writes what it read of the snapshot.
void install_stand_in(velmora_ui::VelmoraApp& app, Gate& gate, const std::string& name = "pdf") {
    // The exporter keeps a reference to the gate, so the gate has to outlive every task that may
    // run it. The harnesses see to that by waiting for their tasks before their members are
    // destroyed.
    app.session.exporters->add(name, [&gate](const velmora_engine::exporters::Request& request)
                                          -> std::expected<velmora_engine::exporters::Exported, velmora_engine::EngineError> {
        // Held here, the task has started but has not reported a page. A cancel made now is
        // noticed by the check at the top of the loop for page 0.
        gate.pass("begin");
        constexpr std::uint64_t kPages = 4;
        for (std::uint64_t page = 0; page < kPages; ++page) {
            // Checked before each page, not after the gate. Cancelled while held at "page:2", the
            // exporter finishes that step and stops when it comes to page 3.
            if (base::cancel::ending())
                return std::unexpected(velmora_engine::EngineError::doc(std::string(base::cancel::kStoppedText)));
            // Reports the pages already finished, counting from zero. At page 2 of 4 that is two
            // done, which the task shows as "Exporting page 3 of 4" with a fraction of 0.5.
            base::progress::report(page, kPages);
            gate.pass("page:" + std::to_string(page));
        }
        // No cancel check follows this stage, so an export cancelled here still returns complete
        // bytes. The cases that hold at "made" thus depend on the task dropping a finished result,
        // not on the exporter stopping.
        gate.pass("made");
        // Writes the document's next_id into the bytes, so the file itself tells which state was
        // exported. If the snapshot had 9 and an edit raised the live document to 10, the file
        // must read "%PDF next_id=9".
        const std::string text = "%PDF next_id=" + std::to_string(request.doc.next_id);
        // The three parts are the file's bytes, the warnings and a report object. The warning and
        // the page count come back in the reply to a control request, next to the path and the
        // number of bytes.
        return velmora_engine::exporters::Exported{std::vector<std::uint8_t>(text.begin(), text.end()), {"a warning"},
                                                   Object{{"pages", kPages}}};
    });
}

// A file that cannot be opened gives an empty string rather than an error, so a missing target
// shows up as a mismatch with the expected text. Binary mode keeps the bytes as they are on disk.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own holding "out.pdf" with earlier bytes.
struct Folder {
    // The process id keeps test processes that run side by side apart. Within one process every
    // Folder has the same path, so two must not be alive at once: the second would delete what the
    // first holds.
    fs::path dir = fs::path(testing::TempDir()) / ("velmora-background-" + std::to_string(::getpid()));
    fs::path target = dir / "out.pdf";
    Folder() {
        // Clears what an earlier run with the same process id may have left behind, since the
        // tests compare the complete list of names in the folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before any task looks at it.
        std::ofstream(target, std::ios::binary) << "earlier bytes";
    }
    ~Folder() { fs::remove_all(dir); }
    // Lists one level, in whatever order the file system gives. Callers compare a single name or
    // the count, so the order does not matter to them; a comparison of several names would need
    // sorting.
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
        return out;
    }
};

// Steps frames until no task runs (or the patience runs out), then waits for the tasks' ends.
void step_until_idle(velmora_ui::VelmoraApp& app, ui_test::TestFrame& frame) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // Ends are carried out by logic(), so the loop has to keep drawing frames and cannot just
    // sleep. The short pause leaves the processor to the worker.
    while (app.tasks.busy() && std::chrono::steady_clock::now() < until) {
        app.logic(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Still needed after the loop: busy() can turn false as soon as a task is cancelled, while its
    // worker is still on its way out. Without this wait a test could read the folder too early.
    app.tasks.wait_all(app);
}

// The fixture's application with one open document, a gated "pdf" exporter and a folder to write
// into. The gate and the folder are destroyed before the application in the base class, which is
// why the destructor below has to end the tasks first.
struct Harness : Fixture {
    Gate gate;
    Folder folder;
    Harness() {
        open({4});
        install_stand_in(app, gate);
    }
    ~Harness() {
        // Runs also when a failed assertion leaves a test early with the worker still held.
        // Releasing before waiting matters: the other way round, the wait would last until the
        // worker's own time limit ran out.
        gate.release();
        app.tasks.wait_all(app);
    }
    // The installed exporter refers to this object's gate; a copy would leave it referring to the
    // original.
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;
    void settle() { step_until_idle(app, frame); }
    Value export_params() const { return Object{{"path", folder.target.string()}}; }

    // The one task, held at its gate, cancelled: the status says nothing was written (at once, before
    // the worker is let go, when `at_once`), and once the worker ends the target keeps its earlier
    // bytes and no temporary file is left.
    void expect_cancel_keeps_the_file(const std::string& where, bool at_once = false) {
        // A failed assertion here returns from this helper only. The calling test goes on, and the
        // harness's destructor still lets the worker out.
        ASSERT_EQ(app.tasks.tasks().size(), 1U) << where;
        EXPECT_TRUE(app.tasks.cancel(app, app.tasks.tasks().front().id)) << where;
        // Checks that the task no longer counts as running although its worker is still held at
        // the gate.
        if (at_once) {
            EXPECT_FALSE(app.tasks.busy()) << "the cancel answers at once: " << where;
        }
        // Read before the release, so the message has to come from the cancel itself and not from
        // the worker's end.
        EXPECT_EQ(app.ui.status, "Export cancelled; nothing was written") << where;
        gate.release();
        // Only after the worker has really ended can the folder be judged, because until then it
        // could still write or remove a file.
        settle();
        EXPECT_EQ(read_all(folder.target), "earlier bytes") << where;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"out.pdf"}) << "no temporary file is left: " << where;
    }
};

TEST(Background, CancelAtEveryStageKeepsTheFileAsItWas) {
    // The stages cover a task that has just begun, the first page, a page in the middle, and
    // finished bytes that are not yet written.
    for (const std::string stage : {"begin", "page:0", "page:2", "made"}) {
        // A new harness for each stage, because a released gate does not hold again and the
        // cancelled task belongs to the earlier application.
        Harness h;
        h.gate.hold_at = stage;
        auto started = velmora_ui::menus::export_pdf(h.app, h.export_params());
        ASSERT_TRUE(started) << started.error();
        // Without this wait the cancel could arrive before the worker had got to the stage, and
        // the case would test something else than its name says.
        ASSERT_TRUE(h.gate.wait_for(stage)) << stage;
        h.expect_cancel_keeps_the_file(stage, true);
    }
}

TEST(Background, CommitAndCancelExcludeEachOther) {
    // Exactly one of the two may win, and the order of the calls decides. A cancel that comes
    // first sets the stop flag and makes the later claim fail, so nothing is written.
    velmora_ui::background::Work cancelled_first;
    EXPECT_TRUE(cancelled_first.cancel());
    EXPECT_TRUE(cancelled_first.stop.load());
    EXPECT_FALSE(cancelled_first.claim_commit()) << "a cancelled task commits nothing";
    // The other order: once the commit is claimed, cancel() returns false and must leave the stop
    // flag unset. Otherwise work that is already being written would be told to stop halfway.
    velmora_ui::background::Work committed_first;
    EXPECT_TRUE(committed_first.claim_commit());
    EXPECT_FALSE(committed_first.cancel()) << "a cancel after the commit comes too late";
    EXPECT_FALSE(committed_first.stop.load());
}

// Every export of the menus and the port takes the same road: the command,
// how it is started, and the exporter it runs.
struct Road {
    const char* command;
    // Kept apart from the command because one command can run different exporters: file.exportEpub
    // runs "epub", and with the extra member it runs "epubFixed".
    const char* exporter;
    // Through the File menu's action, else as the port starts it.
    const char* action = nullptr;
    // Its value is set to true. Null means the parameters are passed on as they are.
    const char* extra = nullptr;  // a member the command's parameters add
};
// Entries with an action go through the application's run(); those without one start their command
// directly in the background. Some commands appear both ways, so that each start is covered.
constexpr Road kRoads[] = {
    {"file.exportPdf", "pdf", "app.exportPdf"},
    {"file.exportEpub", "epub", "app.exportEpub"},
    {"file.exportFixedEpub", "epubFixed", "app.exportFixedEpub"},
    {"file.exportEpub", "epubFixed", nullptr, "fixedZavedu"},
    {"file.exportHtml", "html", "app.exportHtml"},
    {"file.exportPptx", "pptx", "app.exportPptx"},
    {"file.exportHtml", "html"},
};

std::expected<Value, std::string> start_road(Fixture& f, const Road& road, const Value& params) {
    Value given = params;
    // Works on a copy, so the caller's parameters stay unchanged. A road with an extra member
    // needs parameters that are an object.
    if (road.extra != nullptr) given.as_object().insert_or_assign(road.extra, true);
    if (road.action != nullptr) return f.app.run(road.action, std::move(given));
    // The result has two layers. An empty outer value means the command was not taken as
    // background work, which is reported here as an error; the inner one carries the start's own
    // success or failure.
    auto started = velmora_ui::menus::export_in_background(f.app, road.command, given);
    if (!started) return std::unexpected(std::string("did not start in the background"));
    return *started;
}

TEST(Background, EveryExportCancelledAtEveryStageKeepsTheFileAsItWas) {
    for (const Road& road : kRoads) {
        for (const std::string stage : {"begin", "page:0", "page:2", "made"}) {
            const std::string where = std::string(road.action != nullptr ? road.action : road.command) + " at " + stage;
            Harness h;
            install_stand_in(h.app, h.gate, road.exporter);
            h.gate.hold_at = stage;
            auto started = start_road(h, road, h.export_params());
            ASSERT_TRUE(started) << where << ": " << started.error();
            ASSERT_TRUE(h.gate.wait_for(stage)) << where;
            // Leaves out the check on busy(), but the status is still compared before the worker
            // is released.
            h.expect_cancel_keeps_the_file(where);
        }
    }
}

TEST(Background, EveryExportWritesTheSnapshotItStartedFrom) {
    for (const Road& road : kRoads) {
        const std::string where = road.action != nullptr ? road.action : road.command;
        Harness h;
        install_stand_in(h.app, h.gate, road.exporter);
        // By page 1 the exporter has been handed its request, so an edit made now falls after the
        // snapshot was taken and before the bytes are built.
        h.gate.hold_at = "page:1";
        // Has to be read before the start and the edit, since the edit raises it by one in the
        // live document.
        const std::uint64_t before = h.app.session.active_doc()->doc->next_id;
        ASSERT_TRUE(start_road(h, road, h.export_params())) << where;
        ASSERT_TRUE(h.gate.wait_for("page:1")) << where;
        ASSERT_TRUE(h.app.run("test.touch", Object{}));
        h.gate.release();
        h.settle();
        // The number from before the edit shows that the worker read its own snapshot. The status
        // check that follows makes sure the user is told the file is older than the document.
        EXPECT_EQ(read_all(h.folder.target), "%PDF next_id=" + std::to_string(before)) << where;
        EXPECT_NE(h.app.ui.status.find("the document changed while it was exported"), std::string::npos)
            << where << ": " << h.app.ui.status;
    }
}

// The book's chapters as files, exported by stand-in chapter writers that
// hold at "chapter:N" and "merged".
struct BookHarness : Harness {
    // Names the book but is not written to disk. That is why the folder is expected to hold three
    // files: two chapters and out.pdf.
    fs::path book_file = folder.dir / "book.vmbook";
    // Numbers the chapters in the order the hook is called. It is atomic because the hook runs on
    // a worker while the harness belongs to the test thread.
    std::atomic<int> exported{0};
    BookHarness() {
        velmora_engine::cmd::book::Book book;
        book.path = book_file.string();
        book.folder = folder.dir;
        book.file = book_file;
        for (const char* name : {"one.velmora", "two.velmora"}) {
            // The chapters are saved as real document files, so that the book export has something
            // it can load by name from the book's folder.
            auto bytes = velmora_format::save(ui_test::document_of({1}));
            EXPECT_TRUE(bytes);
            std::ofstream(folder.dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
            book.documents.emplace_back(name);
        }
        // Installed after the chapter files exist and the list of names is complete; the local
        // book is moved from and not used again.
        app.session.book = std::move(book);
        app.session.hooks.export_chapter_pdf = [this](const velmora_engine::Document&, std::string_view)
            -> std::expected<velmora_engine::ChapterPdf, velmora_engine::EngineError> {
            // The number before the increment, so the first chapter is 0 and passes the stage
            // "chapter:0".
            const int n = exported++;
            gate.pass("chapter:" + std::to_string(n));
            // Comes after the gate, so a cancel made while a chapter is held stops in that same
            // chapter and not in the next one.
            if (base::cancel::ending())
                return std::unexpected(velmora_engine::EngineError::doc(std::string(base::cancel::kStoppedText)));
            // Two bytes for each chapter, 'c' and its digit, and one page of 100 by 100. Two
            // chapters make "c0" and "c1", which add up to 4 bytes and 2 pages in the reply below.
            // A single digit is enough for up to ten chapters.
            return velmora_engine::ChapterPdf{{'c', static_cast<std::uint8_t>('0' + n)}, {{100, 100}}};
        };
        app.session.hooks.merge_pdfs = [this](std::span<const velmora_engine::ChapterPdf> chapters, std::string_view)
            -> std::expected<std::vector<std::uint8_t>, velmora_engine::EngineError> {
            // As with the single export, no cancel check follows. A book cancelled at "merged"
            // still gets its joined bytes, and the target is kept by the task not committing them.
            gate.pass("merged");
            std::vector<std::uint8_t> joined;
            // Appends in the order given, so "c0c1" in the file also shows that the chapters were
            // not swapped.
            for (const auto& chapter : chapters) joined.insert(joined.end(), chapter.bytes.begin(), chapter.bytes.end());
            return joined;
        };
    }
};

TEST(Background, BookExportRunsOnAWorkerAndCancelsAtEveryStage) {
    for (const std::string stage : {"chapter:0", "chapter:1", "merged"}) {
        BookHarness h;
        h.gate.hold_at = stage;
        auto started = velmora_ui::menus::export_in_background(h.app, "book.exportPdf", h.export_params());
        ASSERT_TRUE(started && *started) << stage;
        ASSERT_TRUE(h.gate.wait_for(stage)) << stage;
        if (stage == "chapter:1") {
            // Chapter index 1 is the second one: one chapter is done and the line names the one in
            // work.
            EXPECT_EQ(velmora_ui::background::Runner::line(h.app.tasks.tasks().front()), "Exporting chapter 2 of 2");
        }
        EXPECT_TRUE(h.app.tasks.cancel(h.app, h.app.tasks.tasks().front().id)) << stage;
        h.gate.release();
        h.settle();
        EXPECT_EQ(read_all(h.folder.target), "earlier bytes") << stage;
        // A temporary file left by the cancelled export would make this four.
        EXPECT_EQ(h.folder.names().size(), 3U) << "the two chapters and out.pdf: " << stage;
    }
    // Let through, the joined chapters replace the file; the port's request is answered with the pages.
    BookHarness h;
    Wire wire(h.app);
    auto roots = velmora_engine::file_access::AutomationRoots::from_folders(h.folder.dir, h.folder.dir);
    ASSERT_TRUE(roots) << roots.error();
    const auto earlier_roots = velmora_engine::file_access::configured();
    // The roots are one setting for the whole process, so the earlier ones are kept and put back
    // by the guard that follows. Being a destructor, it also runs when an assertion returns early;
    // otherwise later tests would inherit this folder's limits.
    velmora_engine::file_access::configure(std::make_shared<const velmora_engine::file_access::AutomationRoots>(*roots));
    struct Restore {
        std::shared_ptr<const velmora_engine::file_access::AutomationRoots> roots;
        ~Restore() { velmora_engine::file_access::configure(roots); }
    } restore{earlier_roots};
    const std::size_t exporting =
        wire.send("engine.execute", Object{{"command", "book.exportPdf"}, {"params", h.export_params()}});
    // The first frame takes the request from the port and starts its task. No stage is held in
    // this harness, so settling then runs the export to its end.
    h.app.logic(h.frame);
    h.settle();
    const auto answered = wire.answer(exporting);
    ASSERT_TRUE(answered);
    ASSERT_NE(answered->find("result"), nullptr) << compact(*answered);
    // The reply has to be complete: 4 bytes from "c0c1", 2 pages from two chapters of one page
    // each, the path as given and no warnings.
    EXPECT_EQ(compact(*answered->find("result")),
              R"({"bytes":4,"pages":2,"path":")" + h.folder.target.string() + R"(","warnings":[]})");
    EXPECT_EQ(read_all(h.folder.target), "c0c1");
}

TEST(Background, ExportFormsOfTheMenusStartTheirTaskAndClose) {
    Harness h;
    install_stand_in(h.app, h.gate, "html");
    // Holding at the last stage keeps the first export alive, so its path is still taken when the
    // form is confirmed a second time.
    h.gate.hold_at = "made";
    h.app.dialog = velmora_ui::dialogs::Dialog::create("cmd:file.exportHtml",
                                                       Value(Object{{"path", h.folder.target.string()}}));
    // Confirming a dialog whose id starts with "cmd:" runs the command named after it, with the
    // dialog's fields as parameters.
    auto confirmed = velmora_ui::dialogs::confirm(h.app);
    ASSERT_TRUE(confirmed) << confirmed.error();
    EXPECT_FALSE(h.app.dialog) << "the form closes once its export has started";
    ASSERT_TRUE(h.gate.wait_for("made"));
    EXPECT_EQ(h.app.tasks.tasks().size(), 1U);
    // A second export to the same path keeps the form open with the reason.
    h.app.dialog = velmora_ui::dialogs::Dialog::create("cmd:file.exportHtml",
                                                       Value(Object{{"path", h.folder.target.string()}}));
    // The refused start must leave both the dialog and the first task alone: the form stays with
    // the reason in its status, so the user can choose another path.
    EXPECT_FALSE(velmora_ui::dialogs::confirm(h.app));
    ASSERT_TRUE(h.app.dialog);
    EXPECT_NE(h.app.dialog->s("status").find("is running"), std::string::npos) << h.app.dialog->s("status");
    h.gate.release();
    h.settle();
    EXPECT_EQ(read_all(h.folder.target), "%PDF next_id=" + std::to_string(h.app.session.active_doc()->doc->next_id));
}

TEST(Background, ExportWritesTheSnapshotItStartedFrom) {
    Harness h;
    h.gate.hold_at = "page:1";
    const std::uint64_t before = h.app.session.active_doc()->doc->next_id;
    ASSERT_TRUE(velmora_ui::menus::export_pdf(h.app, h.export_params()));
    ASSERT_TRUE(h.gate.wait_for("page:1"));
    // The user edits while the export runs.
    ASSERT_TRUE(h.app.run("test.touch", Object{}));
    // Makes sure the edit really reached the live document; without it, the old number in the file
    // would prove nothing.
    EXPECT_EQ(h.app.session.active_doc()->doc->next_id, before + 1);
    h.gate.release();
    h.settle();
    EXPECT_EQ(read_all(h.folder.target), "%PDF next_id=" + std::to_string(before)) << "the edit does not reach the file";
    EXPECT_NE(h.app.ui.status.find("the document changed while it was exported"), std::string::npos) << h.app.ui.status;
}

TEST(Background, ProgressShowsAfterHalfASecondWithTheStepsDone) {
    Harness h;
    h.gate.hold_at = "page:2";
    ASSERT_TRUE(velmora_ui::menus::export_pdf(h.app, h.export_params()));
    ASSERT_TRUE(h.gate.wait_for("page:2"));
    // Refers into the runner's own list, so it is used only while the worker is held and the task
    // stays listed.
    const velmora_ui::background::Task& task = h.app.tasks.tasks().front();
    EXPECT_FALSE(h.app.tasks.shown(task)) << "not before half a second";
    // While it runs the window draws at least every 100 ms, and the frame in which it shows is asked for.
    h.app.tasks.show_after = std::chrono::seconds(10);
    // Cleared before each step, so that the value read afterwards was asked for by that step. With
    // showing put off by ten seconds, what remains is the steady pace of 100 ms.
    h.frame.soonest_repaint.reset();
    h.app.tasks.step(h.app, h.frame);
    EXPECT_EQ(h.frame.soonest_repaint, std::chrono::milliseconds(100));
    // Sets the moment of showing about 80 ms ahead. For a task that began 250.7 ms ago the floor
    // gives 250, so show_after becomes 330 ms and 79.3 ms remain. Rounding down keeps the
    // remainder from exceeding 80, and being under 100 it must win over the steady pace.
    h.app.tasks.show_after =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::steady_clock::now() - task.began) +
        std::chrono::milliseconds(80);
    h.frame.soonest_repaint.reset();
    h.app.tasks.step(h.app, h.frame);
    ASSERT_TRUE(h.frame.soonest_repaint.has_value());
    EXPECT_LE(*h.frame.soonest_repaint, std::chrono::milliseconds(80));
    // With no delay the task counts as shown at once, however short it has run.
    h.app.tasks.show_after = std::chrono::milliseconds(0);
    EXPECT_TRUE(h.app.tasks.shown(task));
    EXPECT_EQ(velmora_ui::background::Runner::line(task), "Exporting page 3 of 4");
    EXPECT_FLOAT_EQ(velmora_ui::background::Runner::fraction(task), 0.5F);
    const Value report = h.result("ui.inspect");
    // No frame has been drawn through ui_frame here, so the bar and the Cancel button have no
    // boxes yet and are reported as null, although the task counts as shown.
    EXPECT_EQ(compact(*report.find("tasks")),
              R"([{"bar":null,"cancel":null,"line":"Exporting page 3 of 4","path":")" + h.folder.target.string() +
                  R"(","shown":true}])");
    h.gate.release();
    h.settle();
    EXPECT_EQ(read_all(h.folder.target), "%PDF next_id=" + std::to_string(h.app.session.active_doc()->doc->next_id));
    // Groups of three are counted from the right, so the first group may be shorter: 1234567
    // becomes 1,234,567, and 412 gets no comma.
    EXPECT_EQ(velmora_ui::background::grouped(10000), "10,000");
    EXPECT_EQ(velmora_ui::background::grouped(412), "412");
    EXPECT_EQ(velmora_ui::background::grouped(1234567), "1,234,567");
}

TEST(Background, EscapeCancelsTheTaskShown) {
    Harness h;
    h.gate.hold_at = "page:0";
    // Escape concerns the task that is shown, so the delay is removed before the export starts.
    h.app.tasks.show_after = std::chrono::milliseconds(0);
    ASSERT_TRUE(velmora_ui::menus::export_pdf(h.app, h.export_params()));
    ASSERT_TRUE(h.gate.wait_for("page:0"));
    // The only event of this frame, hence index 0 in the list of consumed events checked below.
    h.frame.input = {velmora_ui::KeyEvent{.key = velmora_ui::Key::Escape, .pressed = true}};
    h.app.logic(h.frame);
    EXPECT_FALSE(h.app.tasks.busy());
    ASSERT_FALSE(h.frame.consumed.empty());
    EXPECT_EQ(h.frame.consumed.front(), 0U) << "the key goes no further";
    h.gate.release();
    h.settle();
    EXPECT_EQ(read_all(h.folder.target), "earlier bytes");
}


TEST(Background, ControlRequestIsAnsweredWhenItsTaskEnds) {
    Harness h;
    // Requests of the port write inside the automation roots only.
    auto roots = velmora_engine::file_access::AutomationRoots::from_folders(h.folder.dir, h.folder.dir);
    ASSERT_TRUE(roots) << roots.error();
    const auto earlier_roots = velmora_engine::file_access::configured();
    // Set before the request is sent and put back by the guard below, also when an assertion ends
    // the test early.
    velmora_engine::file_access::configure(std::make_shared<const velmora_engine::file_access::AutomationRoots>(*roots));
    struct Restore {
        std::shared_ptr<const velmora_engine::file_access::AutomationRoots> roots;
        ~Restore() { velmora_engine::file_access::configure(roots); }
    } restore{earlier_roots};
    h.gate.hold_at = "page:1";
    Wire wire(h.app);
    // The number returned identifies the request, so its answer can be looked up later, apart from
    // those of other requests.
    const std::size_t exporting = wire.send(
        "engine.execute", Object{{"command", "file.exportPdf"}, {"params", h.export_params()}});
    h.app.logic(h.frame);
    ASSERT_TRUE(h.gate.wait_for("page:1"));
    // Not answering must not hold up the port either: the next request is sent and answered while
    // this one is still open.
    EXPECT_FALSE(wire.answer(exporting)) << "no reply while the export runs";
    // Meanwhile other requests are answered.
    const std::size_t inspect = wire.send("ui.inspect");
    h.app.logic(h.frame);
    EXPECT_TRUE(wire.answer(inspect));
    // The client's next request after the task's answer is answered before the frame draws what the task did.
    h.app.follow_up_wait = std::chrono::seconds(20);  // the other thread is surely in time
    // Both values are written by the client's thread and read by the test only after join(), so
    // they need no lock.
    std::optional<Value> answered;
    std::optional<Value> report;
    // Plays the client: it waits for the export's answer and at once sends its next request. It
    // runs on its own thread because the test thread has to draw the frames that produce those
    // answers.
    std::thread client([&] {
        auto got = wire.replies[exporting].recv_for(kPatience);
        if (auto* value = std::get_if<Value>(&got)) answered = std::move(*value);
        // The wait is long enough that a missing answer means the request was left waiting, not
        // that the machine was slow.
        got = wire.from_client("document.inspect").recv_for(std::chrono::seconds(20));
        if (auto* value = std::get_if<Value>(&got)) report = std::move(*value);
        (void)wire.from_client("ui.inspect");  // waits for the frame: the frame's waits end
    });
    h.gate.release();
    // The loop draws without pauses and stops when the task has ended. The frame that carries out
    // that end should also serve the client's follow-up request.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (h.app.tasks.busy() && std::chrono::steady_clock::now() < until) h.app.logic(h.frame);
    // Has to come before the checks on `report` and `answered`, which the client's thread fills
    // in.
    client.join();
    EXPECT_TRUE(report) << "the next request waited for another frame";
    // Back to a short wait, so that the frames drawn from here on are not held up for a client
    // that sends nothing more.
    h.app.follow_up_wait = std::chrono::milliseconds(2);
    h.settle();
    ASSERT_TRUE(answered);
    ASSERT_NE(answered->find("result"), nullptr) << compact(*answered);
    // The byte count is taken from the file on disk, so the reply is checked against what was
    // really written.
    EXPECT_EQ(compact(*answered->find("result")),
              R"({"bytes":)" + std::to_string(read_all(h.folder.target).size()) + R"(,"pages":4,"path":")" +
                  h.folder.target.string() + R"(","warnings":["a warning"]})");

    // A client that goes away cancels its export: nothing is written.
    Gate& gate = h.gate;
    {
        // Gets the gate ready for a second export. If `released` stayed true, the worker would run
        // through without stopping; the cleared `reached` makes the next wait see the new stage
        // only. The lock is needed because the gate has already been shared with a worker.
        std::lock_guard held(gate.lock);
        gate.hold_at = "page:0";
        gate.reached.clear();
        gate.released = false;
    }
    // The first export replaced the file, so the earlier bytes are put back; otherwise the last
    // check could not tell a kept file from a rewritten one.
    std::ofstream(h.folder.target, std::ios::binary) << "earlier bytes";
    const std::size_t abandoned = wire.send(
        "engine.execute", Object{{"command", "file.exportPdf"}, {"params", h.export_params()}});
    h.app.logic(h.frame);
    ASSERT_TRUE(gate.wait_for("page:0"));
    // Marks the client as gone. Nothing happens until the next frame, in which logic() sees the
    // mark and cancels the task that belongs to the request.
    wire.gone[abandoned]->store(true);
    h.app.logic(h.frame);
    EXPECT_FALSE(h.app.tasks.busy());
    const auto cancelled = wire.answer(abandoned);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(compact(*cancelled), R"({"error":"cancelled","ok":false})");
    gate.release();
    h.settle();
    EXPECT_EQ(read_all(h.folder.target), "earlier bytes");
}

// Counts the frames other threads ask for.
struct CountingRepainter final : velmora_ui::Repainter {
    // Atomic because the requests come from worker threads while the test thread reads the count.
    std::atomic<int> asked{0};
    void request_repaint() override { ++asked; }
};

TEST(Background, AWorkerThatEndsAsksTheWindowForAFrameAtOnce) {
    Harness h;
    auto wake = std::make_shared<CountingRepainter>();
    h.frame.wake = wake;
    // One frame before the export starts lets the application take over the frame's repainter, so
    // that a worker has something to call.
    h.app.logic(h.frame);
    h.gate.hold_at = "page:1";
    ASSERT_TRUE(velmora_ui::menus::export_pdf(h.app, h.export_params()));
    ASSERT_TRUE(h.gate.wait_for("page:1"));
    ASSERT_TRUE(h.app.tasks.busy());
    // Read while the worker is held, so that requests made before the release do not count.
    const int before = wake->asked.load();
    h.gate.release();
    // The task's end is carried out by the frame the worker asks for, not by
    // the next frame of the progress bar's pace.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // Calls no logic(), so an increase cannot come from a frame drawn on this thread. The loop
    // gives up after the time limit and leaves the expectation below to report it.
    while (wake->asked.load() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(wake->asked.load(), before) << "the worker ended without asking for a frame";
    h.settle();
    EXPECT_FALSE(h.app.tasks.busy());
}

TEST(Background, CloseAndQuitAskBeforeStoppingAnExport) {
    Harness h;
    h.gate.hold_at = "page:0";
    ASSERT_TRUE(velmora_ui::menus::export_pdf(h.app, h.export_params()));
    ASSERT_TRUE(h.gate.wait_for("page:0"));
    // A second export to the same path is refused while the first runs.
    EXPECT_FALSE(velmora_ui::menus::export_pdf(h.app, h.export_params()));
    EXPECT_EQ(h.app.tasks.tasks().size(), 1U);

    // Set for one frame only; left on, each later frame would bring the same request to close
    // again.
    h.frame.close_request = true;
    h.app.logic(h.frame);
    h.frame.close_request = false;
    EXPECT_FALSE(h.frame.closed);
    ASSERT_TRUE(h.app.dialog);
    EXPECT_EQ(h.app.dialog->id, "stopTask");
    // The dialog remembers what was interrupted, so that stopping the task can go on to it. Here
    // that is quitting; the case below arrives at the same dialog by closing the document.
    EXPECT_EQ(h.app.dialog->s("then"), "quit");
    velmora_ui::dialogs::cancel(h.app);
    EXPECT_TRUE(h.app.tasks.busy()) << "Cancel leaves the export running";

    velmora_ui::menus::close_document(h.app, std::nullopt);
    ASSERT_TRUE(h.app.dialog);
    EXPECT_EQ(h.app.dialog->id, "stopTask");
    EXPECT_EQ(h.app.session.docs.size(), 1U) << "nothing is closed before the user answers";
    (void)velmora_ui::dialogs::confirm(h.app);
    // The answer stops the task while its worker is still held, so it does not depend on how far
    // the export had got.
    EXPECT_FALSE(h.app.tasks.busy()) << "Stop cancels it";
    h.gate.release();
    h.settle();
    EXPECT_EQ(read_all(h.folder.target), "earlier bytes");
}

// A command that edits the document while its client gives up on it (the
// connection answered "timeout" meanwhile).
std::atomic<bool>* g_given_up = nullptr;
// Makes the edit first and then raises the flag, so the client disappears after the document has
// changed but before the command returns. A check made before running the command would miss this.
velmora_engine::cmd::Result edit_given_up(velmora_engine::Session& s, const Value&) {
    auto edited = s.edit([](velmora_engine::Document& d, velmora_engine::Selection&)
                             -> std::expected<void, velmora_engine::EngineError> {
        d.next_id += 100;
        return {};
    });
    if (g_given_up != nullptr) g_given_up->store(true);
    if (!edited) return std::unexpected(edited.error());
    return Value();
}

TEST(Background, RequestGivenUpWhileItRanLeavesTheDocumentAsItWas) {
    // Static, so the table of commands outlives the session built over it.
    static const velmora_engine::cmd::CommandSpec specs[] = {{.name = "test.late", .run = edit_given_up, .undo = true}};
    velmora_ui::VelmoraApp app{velmora_engine::Session(specs), velmora_ui::Services{}};
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    app.session.set_active(0);
    ui_test::TestFrame frame;
    Wire wire(app);
    const std::uint64_t before = app.session.active_doc()->doc->next_id;
    const std::size_t given_up = wire.send("engine.execute", Object{{"command", "test.late"}});
    // The flag belongs to the wire; the global pointer is set for this single frame and cleared
    // right after it, so that the second request runs with a client that still waits.
    g_given_up = wire.gone[given_up].get();
    app.logic(frame);
    g_given_up = nullptr;
    // Both the content and the history have to be back: an undo entry left behind would keep the
    // document marked as changed.
    EXPECT_EQ(app.session.active_doc()->doc->next_id, before);
    EXPECT_FALSE(app.session.active_doc()->dirty()) << "the edit is undone, its history with it";
    // A request whose client waits keeps its edit.
    (void)wire.send("engine.execute", Object{{"command", "test.late"}});
    app.logic(frame);
    // Exactly one step of 100 over the start, so the first, abandoned edit has left nothing
    // behind.
    EXPECT_EQ(app.session.active_doc()->doc->next_id, before + 100);
}

// A print command whose spooler submission is handed over to the interface.
std::shared_ptr<velmora_ui::ServiceLink> g_link;
// Atomic because the test sets these while the handed-over job reads them on another thread.
std::atomic<bool> g_spooler_answers{false};
std::atomic<bool> g_spooler_fails{false};
velmora_engine::cmd::Result print_handed_over(velmora_engine::Session&, const Value&) {
    // Fails the command unless the application is serving control requests and takes submissions.
    // An answer with the copies therefore also shows that both were switched on while the command
    // ran.
    if (!g_link->serving_control.load() || !g_link->takes_submissions.load())
        return std::unexpected(velmora_engine::EngineError::doc("not handed over"));
    // The job waits until the test lets the spooler answer, but hand_over returns at once. The
    // command's result is thus ready long before the reply may be sent.
    g_link->hand_over([]() -> std::expected<void, std::string> {
        while (!g_spooler_answers.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (g_spooler_fails.load()) return std::unexpected(std::string("the spooler failed"));
        return {};
    });
    return Value(Object{{"copies", 1}});
}

TEST(Background, PrintRequestWaitsForTheSpoolerInItsOwnConnectionOnly) {
    static const velmora_engine::cmd::CommandSpec specs[] = {{.name = "test.print", .run = print_handed_over}};
    velmora_ui::VelmoraApp app{velmora_engine::Session(specs), velmora_ui::Services{}};
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    app.session.set_active(0);
    g_link = app.link;
    ui_test::TestFrame frame;
    Wire wire(app);
    for (const bool fails : {false, true}) {
        // Reset before the request is sent; a value left from the first round would let the second
        // job finish at once.
        g_spooler_answers = false;
        g_spooler_fails = fails;
        const std::size_t printing = wire.send("engine.execute", Object{{"command", "test.print"}});
        app.logic(frame);
        EXPECT_FALSE(wire.answer(printing)) << "the spooler has not answered yet";
        const std::size_t inspect = wire.send("ui.inspect");
        app.logic(frame);
        EXPECT_TRUE(wire.answer(inspect)) << "another request is answered meanwhile";
        g_spooler_answers = true;
        app.tasks.wait_all(app);
        const auto answered = wire.answer(printing);
        ASSERT_TRUE(answered);
        // If the job fails, the command's own result is dropped and the client gets the spooler's
        // text, worded as an error of `file.print` although the command here is "test.print".
        EXPECT_EQ(compact(*answered), fails ? R"({"error":"invalid parameters for `file.print`: the spooler failed","ok":false})"
                                            : R"({"ok":true,"result":{"copies":1}})");
    }
    // Lets go of the application's link, which would otherwise stay in the global after the
    // application is gone.
    g_link.reset();
}

// A stand-in "file.print" whose PDF takes until the test lets it go (or the
// task is asked to stop), on whatever thread runs it.
std::atomic<bool> g_pdf_done{false};
std::atomic<bool> g_pdf_on_window{false};
// Written on the test thread before a request is sent and compared by the command, which records
// whether it ran on that same thread.
std::thread::id g_window_thread;
velmora_engine::cmd::Result print_slowly(velmora_engine::Session&, const Value&) {
    g_pdf_on_window = std::this_thread::get_id() == g_window_thread;
    // Ends in one of two ways: the test says the PDF is done, or the task is asked to stop. The
    // second round leaves the first flag false, so it can end only through the cancel.
    while (!g_pdf_done.load()) {
        if (base::cancel::ending())
            return std::unexpected(velmora_engine::EngineError::doc(std::string(base::cancel::kStoppedText)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Value(Object{{"pages", 2}});
}

TEST(Background, APrintRequestMakesItsPdfBesideTheWindowAndCancelSaysNothingWasSent) {
    static const velmora_engine::cmd::CommandSpec specs[] = {{.name = "file.print", .run = print_slowly}};
    velmora_ui::VelmoraApp app{velmora_engine::Session(specs), velmora_ui::Services{}};
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    app.session.set_active(0);
    g_window_thread = std::this_thread::get_id();
    ui_test::TestFrame frame;
    Wire wire(app);
    for (const bool cancel : {false, true}) {
        g_pdf_done = false;
        const std::size_t printing = wire.send("engine.execute", Object{{"command", "file.print"}});
        app.logic(frame);
        EXPECT_FALSE(wire.answer(printing)) << "the PDF is still being made";
        const std::size_t inspect = wire.send("ui.inspect");
        app.logic(frame);
        EXPECT_TRUE(wire.answer(inspect)) << "the window answers meanwhile";
        ASSERT_EQ(app.tasks.tasks().size(), 1u);
        if (cancel) {
            EXPECT_TRUE(app.tasks.cancel(app, app.tasks.tasks().front().id));
        } else {
            g_pdf_done = true;
        }
        app.tasks.wait_all(app);
        const auto answered = wire.answer(printing);
        ASSERT_TRUE(answered);
        // A cancelled print has its own wording, since what matters to the user is that nothing
        // reached the printer; the status line shows the same text.
        EXPECT_EQ(compact(*answered), cancel ? R"({"error":"cancelled; nothing was sent","ok":false})"
                                             : R"({"ok":true,"result":{"pages":2}})");
        EXPECT_FALSE(g_pdf_on_window.load());
        if (cancel) {
            EXPECT_EQ(app.ui.status, "cancelled; nothing was sent");
        }
    }
}

}  // namespace

namespace {

// A stand-in "file.place" that holds at "parsed" and then adds seven to the
// document's next id, with an undo entry.
Gate* g_place_gate = nullptr;
// The order matters: hold, check for a cancel, then edit. A cancel made while it is held ends the
// command before it has changed anything.
velmora_engine::cmd::Result place_held(velmora_engine::Session& s, const Value&) {
    if (g_place_gate != nullptr) g_place_gate->pass("parsed");
    if (base::cancel::ending())
        return std::unexpected(velmora_engine::EngineError::doc(std::string(base::cancel::kStoppedText)));
    auto edited = s.edit([](velmora_engine::Document& d, velmora_engine::Selection&)
                             -> std::expected<void, velmora_engine::EngineError> {
        // Seven, where the touch command adds one, so that the sum tells which edits landed: 7 is
        // the place alone, 8 is both and 14 is two places.
        d.next_id += 7;
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return Value(Object{{"placed", true}});
}
velmora_engine::cmd::Result touch_beside(velmora_engine::Session& s, const Value&) {
    auto edited = s.edit([](velmora_engine::Document& d, velmora_engine::Selection&)
                             -> std::expected<void, velmora_engine::EngineError> {
        d.next_id += 1;
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return Value();
}

// A stand-in "place.styles" that holds at "styles" and answers two paragraph styles.
velmora_engine::cmd::Result styles_held(velmora_engine::Session&, const Value&) {
    if (g_place_gate != nullptr) g_place_gate->pass("styles");
    if (base::cancel::ending())
        return std::unexpected(velmora_engine::EngineError::doc(std::string(base::cancel::kStoppedText)));
    return json(R"({"paragraph": ["Body", "Heading"], "character": [], "conflicts": ["Body"]})");
}

// An application over a session of its own commands, with one document, whose stand-ins hold at the gate
// published at PUBLISHED while it lives.
struct GatedApp {
    // The members are built in this order and destroyed in reverse. The wire is set up over the
    // application, and the gate goes before the application does, so tasks have to be finished
    // before any of them is destroyed.
    velmora_ui::VelmoraApp app;
    ui_test::TestFrame frame;
    Gate gate;
    Wire wire{app};
    // A reference to the global pointer itself, not to the gate, so that the destructor can clear
    // the same pointer the constructor set.
    Gate*& published;
    std::uint64_t before = 0;
    GatedApp(velmora_engine::cmd::Registry registry, velmora_engine::Document document, Gate*& at)
        : app{velmora_engine::Session(std::move(registry)), velmora_ui::Services{}}, published(at) {
        app.session.add_document(velmora_engine::DocState(std::move(document)));
        app.session.set_active(0);
        before = app.session.active_doc()->doc->next_id;
        published = &gate;
    }
    ~GatedApp() {
        // First ends the tasks, then clears the pointer, since a worker may still be reading it.
        // Calling finish() again after a derived class or a test has done so is harmless: the gate
        // stays released and no task is left to wait for.
        finish();
        published = nullptr;
    }
    // Lets the held stand-ins go on and waits for every task: a harness whose members the tasks use calls
    // it in its own destructor, before those members go.
    void finish() {
        gate.release();
        app.tasks.wait_all(app);
    }
    GatedApp(const GatedApp&) = delete;
    GatedApp& operator=(const GatedApp&) = delete;
    void settle() { step_until_idle(app, frame); }
};

struct PlaceHarness : GatedApp {
    static constexpr velmora_engine::cmd::CommandSpec kSpecs[] = {
        {.name = "file.place", .run = place_held, .record = true, .undo = true},
        {.name = "place.styles", .run = styles_held},
        {.name = "test.touch", .run = touch_beside, .undo = true}};
    // Holds at "parsed" by default; a test that wants another stage changes it before it starts
    // the command.
    PlaceHarness() : GatedApp(kSpecs, ui_test::document_of({1}), g_place_gate) { gate.hold_at = "parsed"; }
    std::size_t place() {
        const std::size_t sent = wire.send(
            "engine.execute", Object{{"command", "file.place"}, {"params", Object{{"path", "/tmp/table.docx"}}}});
        app.logic(frame);
        EXPECT_TRUE(gate.wait_for("parsed"));
        return sent;
    }
};

}  // namespace

TEST(Background, PlacingRunsBesideTheWindowAndInstallsItsResult) {
    PlaceHarness h;
    const std::size_t placing = h.place();
    ASSERT_EQ(h.app.tasks.tasks().size(), 1U);
    EXPECT_EQ(velmora_ui::background::Runner::line(h.app.tasks.tasks().front()), "Placing table.docx");
    EXPECT_FALSE(h.wire.answer(placing)) << "no reply while the file is placed";
    const std::size_t inspect = h.wire.send("ui.inspect");
    h.app.logic(h.frame);
    EXPECT_TRUE(h.wire.answer(inspect)) << "other requests are answered meanwhile";
    // The worker has its own session, so its edit cannot show here until the end of the task
    // installs it.
    EXPECT_EQ(h.app.session.active_doc()->doc->next_id, h.before) << "nothing is installed before it ends";
    h.gate.release();
    h.settle();
    const auto answered = h.wire.answer(placing);
    ASSERT_TRUE(answered);
    EXPECT_EQ(compact(*answered), R"({"ok":true,"result":{"placed":true}})");
    EXPECT_EQ(h.app.session.active_doc()->doc->next_id, h.before + 7);
    EXPECT_TRUE(h.app.session.active_doc()->dirty());
    // The result is installed as an edit with its undo entry and also logged as an action, as if
    // the command had run on the interface thread.
    EXPECT_FALSE(h.app.session.active_doc()->history->undo.empty()) << "the place can be undone";
    ASSERT_FALSE(h.app.session.action_log.empty());
    EXPECT_EQ(h.app.session.action_log.back().first, "file.place");
}

TEST(Background, CancelledOrOvertakenPlacingLeavesTheDocumentAsItWas) {
    {
        PlaceHarness h;
        const std::size_t placing = h.place();
        EXPECT_TRUE(h.app.tasks.cancel(h.app, h.app.tasks.tasks().front().id));
        h.gate.release();
        h.settle();
        h.app.tasks.wait_all(h.app);
        const auto answered = h.wire.answer(placing);
        ASSERT_TRUE(answered);
        EXPECT_EQ(compact(*answered), R"({"error":"cancelled","ok":false})");
        // Together with dirty() this shows that the cancelled place left neither a change nor a
        // mark of one.
        EXPECT_EQ(h.app.session.active_doc()->doc->next_id, h.before);
        EXPECT_FALSE(h.app.session.active_doc()->dirty());
        EXPECT_NE(h.app.ui.status.find("cancelled; the document is as it was"), std::string::npos) << h.app.ui.status;
    }
    {
        // The user edits while the file is placed: the edit stays and the place lands on it, one undo step
        // after it.
        PlaceHarness h;
        const std::size_t placing = h.place();
        ASSERT_TRUE(h.app.run("test.touch", Object{}));
        h.gate.release();
        h.settle();
        const auto answered = h.wire.answer(placing);
        ASSERT_TRUE(answered);
        EXPECT_EQ(compact(*answered), R"({"ok":true,"result":{"placed":true}})");
        // The place began before the touch, yet both count: 1 from the edit and 7 from the place.
        // Installing the worker's result as a whole document would give 7 and lose the user's
        // edit.
        EXPECT_EQ(h.app.session.active_doc()->doc->next_id, h.before + 1 + 7);
        // Two separate entries, so one undo takes back the place and leaves the user's own edit.
        EXPECT_EQ(h.app.session.active_doc()->history->undo.size(), 2U);
    }
}

namespace {

// The roads a file takes into the document from the interface: File › Place…
// and Place with options through the picker, and a file dropped on the window.
struct PlaceRoad {
    const char* name;
    std::function<std::expected<Value, std::string>(velmora_ui::VelmoraApp&)> start;
};
// The drop brings its own path, while the other two get theirs from the picker. The names differ,
// so the test below compares only the beginning of the task's line.
const PlaceRoad kPlaceRoads[] = {
    {"File > Place", [](velmora_ui::VelmoraApp& app) { return app.run("app.placeDialog", Object{}); }},
    {"Place with options", [](velmora_ui::VelmoraApp& app) { return app.run("app.placeWithOptions", Object{}); }},
    {"a drop", [](velmora_ui::VelmoraApp& app) { return app.open_dropped_at("/tmp/table.docx", std::nullopt); }},
};

}  // namespace

TEST(Background, PlacingFromTheMenusAndDropsRunsBesideTheWindow) {
    for (const PlaceRoad& road : kPlaceRoads) {
        for (const bool cancelled : {false, true}) {
            const std::string where = std::string(road.name) + (cancelled ? ", cancelled" : "");
            PlaceHarness h;
            h.app.services.pick_file = [](std::string_view) { return std::optional<std::string>("/tmp/photo.png"); };
            auto started = road.start(h.app);
            ASSERT_TRUE(started) << where << ": " << started.error();
            ASSERT_TRUE(h.gate.wait_for("parsed")) << where;
            ASSERT_EQ(h.app.tasks.tasks().size(), 1U) << where;
            // rfind with position 0 can match only at the start, so this checks that the line
            // begins with "Placing ".
            EXPECT_EQ(velmora_ui::background::Runner::line(h.app.tasks.tasks().front()).rfind("Placing ", 0), 0U) << where;
            // The interface goes on answering while the file is placed.
            const std::size_t inspect = h.wire.send("ui.inspect");
            h.app.logic(h.frame);
            EXPECT_TRUE(h.wire.answer(inspect)) << where;
            EXPECT_EQ(h.app.session.active_doc()->doc->next_id, h.before) << "nothing installed yet: " << where;
            if (cancelled) {
                EXPECT_TRUE(h.app.tasks.cancel(h.app, h.app.tasks.tasks().front().id)) << where;
            }
            h.gate.release();
            h.settle();
            h.app.tasks.wait_all(h.app);
            // Seven when the place lands and nothing when it is cancelled, the same for each road.
            EXPECT_EQ(h.app.session.active_doc()->doc->next_id, h.before + (cancelled ? 0 : 7)) << where;
            EXPECT_EQ(h.app.session.active_doc()->dirty(), !cancelled) << where;
            if (cancelled) {
                EXPECT_NE(h.app.ui.status.find("cancelled; the document is as it was"), std::string::npos)
                    << where << ": " << h.app.ui.status;
            }
        }
    }
}

// Place with options reads a Word or RTF file's styles beside the window: the
// window goes on drawing, with the task's progress and Cancel, and the Import
// Options dialog opens once the styles are in, never after a cancel.
TEST(Background, PlaceWithOptionsReadsTheStylesBesideTheWindow) {
    for (const bool cancelled : {false, true}) {
        const std::string where = cancelled ? "cancelled" : "read";
        PlaceHarness h;
        kit_test::GuiContext gui;
        // One complete frame: logic() carries out task ends and requests, ui_frame() draws, and
        // both have to lie between the toolkit's begin and end.
        const auto draw = [&] {
            gui.begin_frame();
            h.app.logic(h.frame);
            h.app.ui_frame(h.frame);
            gui.end_frame();
        };
        draw();  // installs the fonts and the theme
        h.app.tasks.show_after = std::chrono::milliseconds(0);
        // Replaces the harness's usual "parsed", because the styles are read before any file is
        // placed.
        h.gate.hold_at = "styles";
        h.app.services.pick_file = [](std::string_view) { return std::optional<std::string>("/tmp/Report.docx"); };
        ASSERT_TRUE(h.app.run("app.placeWithOptions", Object{})) << where;
        ASSERT_TRUE(h.gate.wait_for("styles")) << where;
        ASSERT_EQ(h.app.tasks.tasks().size(), 1U) << where;
        EXPECT_EQ(velmora_ui::background::Runner::line(h.app.tasks.tasks().front()),
                  "Reading the styles of Report.docx");
        for (int i = 0; i < 3; ++i) draw();
        // Set by drawing, so it needs real frames and not just logic(); a task within its delay
        // would not be drawn either.
        ASSERT_TRUE(h.app.tasks.drawn) << "the status bar drew the task with its Cancel: " << where;
        EXPECT_EQ(h.app.tasks.drawn->task, h.app.tasks.tasks().front().id) << where;
        EXPECT_FALSE(h.app.dialog) << where;
        if (cancelled) {
            EXPECT_TRUE(h.app.tasks.cancel(h.app, h.app.tasks.tasks().front().id)) << where;
        }
        h.gate.release();
        h.settle();
        h.app.tasks.wait_all(h.app);
        if (cancelled) {
            EXPECT_FALSE(h.app.dialog) << "a cancel opens no dialog";
            EXPECT_EQ(h.app.ui.status, "Reading the styles of Report.docx was cancelled");
        } else {
            ASSERT_TRUE(h.app.dialog);
            EXPECT_EQ(h.app.dialog->id, "importOptions");
            EXPECT_EQ(compact(*h.app.dialog->fields.find("styles")), R"(["Body","Heading"])");
            EXPECT_EQ(compact(*h.app.dialog->fields.find("conflicts")), R"(["Body"])");
        }
        // Holds in both cases: reading the styles only fills the dialog, and the document stays as
        // it is until the options are confirmed.
        EXPECT_EQ(h.app.session.active_doc()->doc->next_id, h.before) << where;
    }
}

TEST(Background, FilesOfOneDropArePlacedOneAfterAnother) {
    PlaceHarness h;
    // Each call puts a task in the list. The first is stopped at the gate, so the other two are
    // still waiting when the list is checked.
    for (const char* name : {"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"}) (void)h.app.open_dropped_at(name, std::nullopt);
    ASSERT_TRUE(h.gate.wait_for("parsed"));
    ASSERT_EQ(h.app.tasks.tasks().size(), 3U) << "the later two wait their turn";
    EXPECT_EQ(velmora_ui::background::Runner::line(h.app.tasks.tasks()[2]), "Placing c.png");
    // The second is cancelled while it waits: the others land.
    EXPECT_TRUE(h.app.tasks.cancel(h.app, h.app.tasks.tasks()[1].id));
    h.gate.release();
    h.settle();
    h.app.tasks.wait_all(h.app);
    // Two places of seven. The third file has to start from the document the first one left; from
    // the original snapshot it would end at 7.
    EXPECT_EQ(h.app.session.active_doc()->doc->next_id, h.before + 14) << "each place starts from the one before it";
    EXPECT_EQ(h.app.session.active_doc()->history->undo.size(), 2U);
}

namespace {

// "file.package" as the engine has it, over stand-ins for the lists it reads;
// the preflight holds at "preflight" and the PDF at "pdf".
Gate* g_package_gate = nullptr;
velmora_engine::cmd::Result preflight_held(velmora_engine::Session&, const Value&) {
    // Comes before any file of the package is made, so a cancel here tests the earliest point. The
    // empty list of issues lets the package go on once it is released.
    if (g_package_gate != nullptr) g_package_gate->pass("preflight");
    return Value(Object{{"issues", base::json::Array{}}});
}
// Answers both the fonts and the links, so the real package command finds nothing to collect
// beyond the document itself.
velmora_engine::cmd::Result empty_list(velmora_engine::Session&, const Value&) { return Value(base::json::Array{}); }

// The requests of the port write inside `dir` only, until the scope closes.
struct ConfinedTo {
    // Initialized before the constructor's body runs, so it holds the setting from before this
    // scope and not the new one.
    std::shared_ptr<const velmora_engine::file_access::AutomationRoots> earlier = velmora_engine::file_access::configured();
    explicit ConfinedTo(const fs::path& dir) {
        auto roots = velmora_engine::file_access::AutomationRoots::from_folders(dir, dir);
        EXPECT_TRUE(roots) << roots.error();
        // If the folder is not accepted, the setting stays as it was; the expectation above has
        // already recorded the failure.
        if (roots)
            velmora_engine::file_access::configure(
                std::make_shared<const velmora_engine::file_access::AutomationRoots>(*roots));
    }
    ~ConfinedTo() { velmora_engine::file_access::configure(earlier); }
    ConfinedTo(const ConfinedTo&) = delete;
    ConfinedTo& operator=(const ConfinedTo&) = delete;
};

struct PackageHarness : GatedApp {
    // The package command is the engine's own; the commands it calls are replaced, so that the
    // result depends on the document alone.
    static constexpr velmora_engine::cmd::CommandSpec kSpecs[] = {
        {.name = "file.package", .run = velmora_engine::cmd::package::package, .record = true},
        {.name = "font.list", .run = empty_list},
        {.name = "links.list", .run = empty_list},
        {.name = "preflight.run", .run = preflight_held},
        {.name = "test.touch", .run = touch_beside, .undo = true}};
    Folder folder;
    // Built from `folder`, so it has to be declared after it. The document's title is "Kit" as
    // well, which is where the names of the files in it come from.
    fs::path kit = folder.dir / "Kit";
    PackageHarness() : GatedApp(kSpecs, ui_test::document_of({1}, "Kit"), g_package_gate) {
        app.services.pick_save_path = [this](std::string_view) { return std::optional<std::string>(kit.string()); };
        app.session.hooks.export_chapter_pdf = [this](const velmora_engine::Document&, std::string_view)
            -> std::expected<velmora_engine::ChapterPdf, velmora_engine::EngineError> {
            // Held here, the package has come to its PDF. This stage is reached by a request that
            // asks for one.
            gate.pass("pdf");
            return velmora_engine::ChapterPdf{{'%', 'P', 'D', 'F'}, {}};
        };
        // What the folder held before: the package's own names with earlier bytes.
        fs::create_directories(kit);
        // The folder starts with files under the very names the package writes. Keeping it as it
        // was therefore means keeping their contents, not just adding no new files.
        for (const char* name : {"Kit.velmora", "Kit.idml", "Instructions.txt"})
            std::ofstream(kit / name, std::ios::binary) << "earlier " << name;
    }
    // The folder and the path are destroyed before the base class's destructor runs, and tasks
    // still use them, so they have to end here.
    ~PackageHarness() { finish(); }
    PackageHarness(const PackageHarness&) = delete;
    PackageHarness& operator=(const PackageHarness&) = delete;
    [[nodiscard]] std::vector<std::string> held() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(kit)) {
            const std::string name = fs::relative(entry.path(), kit).string();
            // A file is listed with its contents, for example "Kit.idml=earlier Kit.idml", and a
            // folder by name only. Comparing two such lists finds changed bytes as well as added
            // or missing names.
            out.push_back(entry.is_regular_file() ? name + "=" + read_all(entry.path()) : name);
        }
        // The file system promises no order, so two listings of the same folder could differ
        // without this.
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST(Background, PackageRunsBesideTheWindowAndACancelLeavesTheFolderAsItWas) {
    // File › Package… holds at the preflight, before anything is made; the
    // port's package with its PDF also once every other file is made.
    const std::pair<bool, std::string> cases[] = {{true, "preflight"}, {false, "preflight"}, {false, "pdf"}};
    for (const auto& [menu, stage] : cases) {
        const std::string where = std::string(menu ? "File > Package" : "the port") + " at " + stage;
        PackageHarness h;
        const ConfinedTo confined(h.folder.dir);
        const std::vector<std::string> earlier = h.held();
        h.gate.hold_at = stage;
        // Stays empty for the menu, which has no client waiting; the checks on the reply are
        // skipped then.
        std::optional<std::size_t> request;
        if (menu) {
            auto started = h.app.run("app.packageDialog", Object{});
            ASSERT_TRUE(started) << where << ": " << started.error();
        } else {
            // Asks for the PDF, without which the "pdf" stage would not be reached and the wait
            // below would run out.
            request = h.wire.send("engine.execute", Object{{"command", "file.package"},
                                                           {"params", Object{{"dir", h.kit.string()}, {"pdf", true}}}});
            h.app.logic(h.frame);
        }
        ASSERT_TRUE(h.gate.wait_for(stage)) << where;
        ASSERT_EQ(h.app.tasks.tasks().size(), 1U) << where;
        EXPECT_EQ(velmora_ui::background::Runner::line(h.app.tasks.tasks().front()), "Packaging Kit") << where;
        const std::size_t inspect = h.wire.send("ui.inspect");
        h.app.logic(h.frame);
        EXPECT_TRUE(h.wire.answer(inspect)) << "the interface answers while it packages: " << where;
        if (request) {
            EXPECT_FALSE(h.wire.answer(*request)) << where;
        }
        // A second package into the same folder is refused meanwhile.
        EXPECT_FALSE(h.app.run("app.packageDialog", Object{})) << where;
        EXPECT_TRUE(h.app.tasks.cancel(h.app, h.app.tasks.tasks().front().id)) << where;
        EXPECT_EQ(h.app.ui.status, "Package cancelled; the folder is as it was") << where;
        h.gate.release();
        h.settle();
        // Compared only after the worker has ended, and against contents too: overwritten files
        // would be as wrong as new ones.
        EXPECT_EQ(h.held(), earlier) << where;
        if (request) {
            const auto answered = h.wire.answer(*request);
            ASSERT_TRUE(answered) << where;
            EXPECT_EQ(compact(*answered), R"({"error":"cancelled","ok":false})") << where;
        }
    }
}

TEST(Background, PackageHoldsTheSnapshotItStartedFrom) {
    PackageHarness h;
    h.gate.hold_at = "preflight";
    ASSERT_TRUE(h.app.run("app.packageDialog", Object{}));
    ASSERT_TRUE(h.gate.wait_for("preflight"));
    ASSERT_TRUE(h.app.run("test.touch", Object{}));
    h.gate.release();
    h.settle();
    // The note in brackets tells the user that the package is older than the document on screen.
    // It appears because of the touch made while the preflight was held.
    EXPECT_EQ(h.app.ui.status, "Packaged 3 files into " + h.kit.string() + " (" +
                                   std::string(velmora_ui::background::kChangedBesideNote) + ")");
    const std::string saved = read_all(h.kit / "Kit.velmora");
    // The span points into `saved`, which has to stay alive and unchanged while the document is
    // loaded.
    auto packaged = velmora_format::load(std::span(reinterpret_cast<const std::uint8_t*>(saved.data()), saved.size()));
    ASSERT_TRUE(packaged) << packaged.error().text();
    EXPECT_EQ(packaged->next_id, h.before) << "the edit made meanwhile does not reach the package";
    EXPECT_EQ(h.app.session.active_doc()->doc->next_id, h.before + 1) << "the edit stays";
    EXPECT_NE(read_all(h.kit / "Instructions.txt").find("Package report: Kit"), std::string::npos);
}

namespace {

// A stand-in "file.place" that loads an image into the place cursor, as the
// engine's does for an image placed from the menus.
velmora_engine::cmd::Result load_cursor_beside(velmora_engine::Session& s, const Value&) {
    // Changes the session, not the document: the tool and the loaded cursor. Both are set on the
    // worker's session and have to be carried over to the window's when the task ends.
    s.set_tool("placeGun");
    s.place_load = velmora_engine::cmd::file::PlaceCursor{std::nullopt, 42, 10, 10};
    return Value(Object{{"loaded", true}});
}

}  // namespace

TEST(Background, AnImageLoadedBesideTheWindowTakesThePlaceGunWithIt) {
    static const velmora_engine::cmd::CommandSpec specs[] = {{.name = "file.place", .run = load_cursor_beside}};
    velmora_ui::VelmoraApp app{velmora_engine::Session(specs), velmora_ui::Services{}};
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    app.session.set_active(0);
    app.services.pick_file = [](std::string_view) { return std::optional<std::string>("/tmp/photo.png"); };
    ASSERT_TRUE(app.run("app.placeDialog", Object{}));
    // No frame is drawn here, so waiting for the tasks must itself install what they brought back.
    app.tasks.wait_all(app);
    ASSERT_TRUE(app.session.place_load);
    EXPECT_EQ(app.session.place_load->asset, 42U);
    ASSERT_TRUE(app.session.tool);
    EXPECT_EQ(app.session.tool->id(), "placeGun");
}

namespace {

// A stand-in "file.openIdml" that holds at "parsed" and then opens a one-page
// document titled after the file; "broken" in the path fails it.
Gate* g_open_gate = nullptr;
velmora_engine::cmd::Result open_held(velmora_engine::Session& s, const Value& params) {
    const Value* path = params.find("path");
    // A missing path, or one that is not a string, becomes an empty string, so the checks below
    // need no special case.
    const std::string file = path != nullptr && path->is_string() ? path->as_string() : std::string();
    if (g_open_gate != nullptr) g_open_gate->pass("parsed");
    // Checked before the document is added, so a cancelled open leaves no tab even in the worker's
    // own session.
    if (base::cancel::ending())
        return std::unexpected(velmora_engine::EngineError::doc(std::string(base::cancel::kStoppedText)));
    if (file.find("broken") != std::string::npos)
        return std::unexpected(velmora_engine::EngineError::doc("the package is damaged"));
    // The title is the file's name without folder and ending, so "/tmp/Big.idml" opens as "Big"
    // and the tests can recognize the tab.
    const std::size_t index =
        s.add_document(velmora_engine::DocState(ui_test::document_of({1}, fs::path(file).stem().string())));
    return Value(Object{{"index", std::uint64_t{index}}, {"warnings", base::json::Array{}}});
}
// "file.open" as the engine's: an .idml path goes to "file.openIdml".
velmora_engine::cmd::Result open_by_path(velmora_engine::Session& s, const Value& params) {
    // Passes the parameters on unchanged. Only the inner command is marked for the log, which is
    // why the tests expect "file.openIdml" there for this road too.
    return s.execute("file.openIdml", params);
}

struct OpenHarness : GatedApp {
    static constexpr velmora_engine::cmd::CommandSpec kSpecs[] = {
        {.name = "file.openIdml", .run = open_held, .record = true},
        {.name = "file.open", .run = open_by_path},
        {.name = "test.touch", .run = touch_beside, .undo = true}};
    // The document already open is titled "Earlier", so a list of titles shows both that it stayed
    // and where the new one came in.
    OpenHarness() : GatedApp(kSpecs, ui_test::document_of({1}, "Earlier"), g_open_gate) {
        gate.hold_at = "parsed";
        app.services.pick_file = [](std::string_view) { return std::optional<std::string>("/tmp/Big.idml"); };
    }
    [[nodiscard]] std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const velmora_engine::DocState& state : app.session.docs) out.push_back(state.doc->title);
        return out;
    }
};

// The roads an IDML package takes into the window: File › Open…, a drop, the
// command's form, and the port's three ways to ask (its reply comes when the
// open ends).
struct OpenRoad {
    const char* name;
    // Returns the number of the request when the port asked, and nothing when the interface did,
    // since only the port gets a reply.
    std::function<std::optional<std::size_t>(OpenHarness&)> start;
};
const OpenRoad kOpenRoads[] = {
    {"File > Open",
     [](OpenHarness& h) {
         EXPECT_TRUE(h.app.run("app.openDialog", Object{}));
         return std::optional<std::size_t>();
     }},
    {"a drop",
     [](OpenHarness& h) {
         EXPECT_TRUE(h.app.open_dropped_at("/tmp/Big.idml", std::nullopt));
         return std::optional<std::size_t>();
     }},
    {"the Open IDML form",
     [](OpenHarness& h) {
         h.app.dialog = velmora_ui::dialogs::Dialog::create("cmd:file.openIdml", Value(Object{{"path", "/tmp/Big.idml"}}));
         EXPECT_TRUE(velmora_ui::dialogs::confirm(h.app));
         EXPECT_FALSE(h.app.dialog) << "the form closes once the open has started";
         return std::optional<std::size_t>();
     }},
    {"the port's file.openIdml",
     [](OpenHarness& h) {
         const std::size_t sent = h.wire.send(
             "engine.execute", Object{{"command", "file.openIdml"}, {"params", Object{{"path", "/tmp/Big.idml"}}}});
         // The request waits in the port until a frame takes it, so the open has not started
         // before this line.
         h.app.logic(h.frame);
         return std::optional(sent);
     }},
    {"the port's file.open",
     [](OpenHarness& h) {
         const std::size_t sent = h.wire.send(
             "engine.execute", Object{{"command", "file.open"}, {"params", Object{{"path", "/tmp/Big.idml"}}}});
         h.app.logic(h.frame);
         return std::optional(sent);
     }},
    {"the port's app.open",
     [](OpenHarness& h) {
         const std::size_t sent = h.wire.send("app.open", Object{{"path", "/tmp/Big.idml"}});
         h.app.logic(h.frame);
         return std::optional(sent);
     }},
};

// A platform picker shown beside the window: it remembers what was asked and
// answers, from a thread of its own, when the test says.
struct LaterPicker {
    std::vector<velmora_ui::PickAsk> asked;
    // Runs parallel to `asked`: the answer with index n belongs to the question with index n.
    std::vector<std::function<void(velmora_ui::PickResolve)>> answers;
    bool shows = true;

    void install(velmora_ui::VelmoraApp& app) {
        app.services.pick_later = [this](const velmora_ui::PickAsk& ask,
                                         std::function<void(velmora_ui::PickResolve)> answered) {
            // Returning false says that no picker was shown. Nothing is stored then, so that
            // question cannot be answered later.
            if (!shows) return false;
            asked.push_back(ask);
            answers.push_back(std::move(answered));
            return true;
        };
        // A road that still asked a picker on the interface thread would come here.
        app.services.pick_file = [](std::string_view kind) {
            // Fails the test instead of giving a path, so a road that falls back to the blocking
            // picker is noticed and not quietly served.
            ADD_FAILURE() << "the open picker was asked on the interface thread for " << kind;
            return std::optional<std::string>();
        };
        app.services.pick_save_path = [](std::string_view name) {
            ADD_FAILURE() << "the save picker was asked on the interface thread for " << name;
            return std::optional<std::string>();
        };
    }
    void answer(std::size_t which, std::optional<std::string> path) {
        // Answers from another thread, as a platform picker would, but joins it, so the answer has
        // been handed in when this returns. It takes effect in the next frame. `which` must be the
        // index of a question already asked.
        std::thread([&, which, path] { answers.at(which)([path] { return path; }); }).join();
    }
    // Answers with the window's own picker in its place.
    void answer_in_window(std::size_t which, velmora_ui::InWindowPick pick) {
        std::thread([&, which, pick] { answers.at(which)([pick] { return velmora_ui::PickAnswer(pick); }); }).join();
    }
};

velmora_engine::cmd::Result picker_activate(velmora_engine::Session& session, const Value& params) {
    // Expects an "index" in its parameters. The picker's answer uses this command to bring back
    // the document the question was asked for.
    session.set_active(params.find("index")->as_u64());
    return Value();
}

// The application of the harness with the one command a picker's answer runs before its work.
struct PickerHarness {
    static constexpr velmora_engine::cmd::CommandSpec kSpecs[] = {{.name = "file.activate", .run = picker_activate}};
    velmora_ui::VelmoraApp app{velmora_engine::Session(kSpecs), velmora_ui::Services{}};
    ui_test::TestFrame frame;
    Gate gate;
    Folder folder;
    PickerHarness() {
        open({4});
        install_stand_in(app, gate);
    }
    // Does not release the gate, because the tests of this harness hold no stage; the wait keeps
    // the gate and the folder alive until the exporter is done.
    ~PickerHarness() { app.tasks.wait_all(app); }
    PickerHarness(const PickerHarness&) = delete;
    PickerHarness& operator=(const PickerHarness&) = delete;
    void open(std::vector<std::size_t> pages) {
        app.session.add_document(velmora_engine::DocState(ui_test::document_of(std::move(pages))));
        // The newest document becomes the active one, which lets a test change the active document
        // while a picker is open.
        app.session.set_active(app.session.docs.size() - 1);
    }
    void settle() { step_until_idle(app, frame); }
};

TEST(Background, APickerBesideTheWindowStartsTheExportWhenItAnswers) {
    PickerHarness h;
    LaterPicker picker;
    picker.install(h.app);
    const Value given = Object{{"tagged", true}};
    // Asked: nothing runs while the picker is open, frames go on.
    auto asked = h.app.run("app.exportPdf", given);
    ASSERT_TRUE(asked) << asked.error();
    // A null value says that the question was asked and nothing is done yet; the outcome comes
    // with the picker's answer.
    EXPECT_TRUE(asked->is_null());
    ASSERT_EQ(picker.asked.size(), 1U);
    EXPECT_TRUE(picker.asked[0].save);
    EXPECT_TRUE(picker.asked[0].suggested.ends_with(".pdf")) << picker.asked[0].suggested;
    h.app.logic(h.frame);
    EXPECT_TRUE(h.app.tasks.tasks().empty());
    // Counts the question as open until a frame has handled its answer, and a cancel has to bring
    // it back to zero as well.
    EXPECT_EQ(velmora_ui::pickers::open_count(h.app), 1U);
    // A cancel starts nothing.
    picker.answer(0, std::nullopt);
    h.app.logic(h.frame);
    EXPECT_TRUE(h.app.tasks.tasks().empty());
    EXPECT_EQ(velmora_ui::pickers::open_count(h.app), 0U);
    EXPECT_EQ(read_all(h.folder.target), "earlier bytes");

    // Chosen while another document is active: the export is of the document it was asked for.
    ASSERT_TRUE(h.app.run("app.exportPdf", given));
    // The serial names the document itself, while an index could mean another one after tabs are
    // opened or closed.
    const std::uint64_t asked_for = h.app.session.active_doc()->serial;
    h.open({1});
    picker.answer(1, h.folder.target.string());
    h.app.logic(h.frame);
    ASSERT_EQ(h.app.tasks.tasks().size(), 1U) << h.app.ui.status;
    // The second document was active when the answer came. The export has switched back to the
    // first one, where the user asked for it.
    EXPECT_EQ(h.app.session.active_doc()->serial, asked_for);
    h.settle();
    EXPECT_TRUE(read_all(h.folder.target).starts_with("%PDF next_id=")) << read_all(h.folder.target);

    // Its document closed before the answer: nothing runs.
    std::ofstream(h.folder.target, std::ios::binary) << "earlier bytes";
    ASSERT_TRUE(h.app.run("app.exportPdf", given));
    // Index 0 is the document the question was asked for. The other one is still open, and the
    // file must not be written from it instead.
    h.app.session.close_document(0);
    picker.answer(2, h.folder.target.string());
    h.app.logic(h.frame);
    EXPECT_TRUE(h.app.tasks.tasks().empty());
    EXPECT_EQ(h.app.ui.status, "Nothing was done with the chosen file: its document has closed");
    EXPECT_EQ(read_all(h.folder.target), "earlier bytes");

    // A picker the platform does not show (control traffic is served) leaves nothing waiting.
    picker.shows = false;
    // The request itself still succeeds, and no question may stay open, because no answer will
    // come for it.
    EXPECT_TRUE(h.app.run("app.exportPdf", given));
    EXPECT_EQ(velmora_ui::pickers::open_count(h.app), 0U);
}

// Every road of the menus that asks for a file asks the picker beside the
// window and runs nothing before it answers.
TEST(Background, EveryMenuRoadAsksThePickerBesideTheWindow) {
    struct Asking {
        const char* action;
        bool save;
        // Compared for the save roads too, where it has to be empty.
        const char* kind;  // of an open picker
    };
    constexpr Asking kAsking[] = {
        {"app.saveDialog", true, ""},       {"app.saveCopyDialog", true, ""}, {"app.packageDialog", true, ""},
        {"app.saveSwatches", true, ""},     {"app.exportPng", true, ""},      {"app.exportIdml", true, ""},
        {"app.exportEpub", true, ""},       {"app.exportHtml", true, ""},     {"app.exportText", true, ""},
        {"app.openDialog", false, "open"},  {"app.placeDialog", false, "place"},
        {"app.placeWithOptions", false, "place"}, {"app.graphicCell", false, "place"},
        {"app.loadSwatches", false, "swatches"},
    };
    for (const Asking& road : kAsking) {
        Fixture f;
        f.open({1});
        LaterPicker picker;
        picker.install(f.app);
        auto asked = f.app.run(road.action, Object{});
        ASSERT_TRUE(asked) << road.action << ": " << asked.error();
        ASSERT_EQ(picker.asked.size(), 1U) << road.action;
        EXPECT_EQ(picker.asked[0].save, road.save) << road.action;
        EXPECT_EQ(picker.asked[0].kind, road.kind) << road.action;
        EXPECT_TRUE(f.app.tasks.tasks().empty()) << road.action;
        // The log holds the commands run so far. It has to be empty both while the picker is open
        // and after a cancel, so a road may not do part of its work in advance.
        EXPECT_TRUE(ui_test::calls().log.empty()) << road.action << " ran " << ui_test::calls().log.front().first;
        picker.answer(0, std::nullopt);
        f.app.logic(f.frame);
        EXPECT_TRUE(ui_test::calls().log.empty()) << road.action << ": a cancel runs nothing";
        EXPECT_EQ(velmora_ui::pickers::open_count(f.app), 0U) << road.action;
    }
    // The Export PDF dialog's OK closes the dialog and asks too; the export starts with the answer.
    PickerHarness h;
    LaterPicker picker;
    picker.install(h.app);
    velmora_ui::dialogs::open_pdf_export(h.app);
    ASSERT_TRUE(h.app.dialog);
    ASSERT_TRUE(velmora_ui::dialogs::confirm(h.app));
    EXPECT_FALSE(h.app.dialog);
    ASSERT_EQ(picker.asked.size(), 1U);
    EXPECT_TRUE(picker.asked[0].save);
    EXPECT_TRUE(h.app.tasks.tasks().empty());
    picker.answer(0, h.folder.target.string());
    h.app.logic(h.frame);
    // One frame after the answer the export has to be listed as a task, which is checked before
    // settling lets it finish.
    EXPECT_EQ(h.app.tasks.tasks().size(), 1U) << h.app.ui.status;
    h.settle();
    EXPECT_TRUE(read_all(h.folder.target).starts_with("%PDF")) << read_all(h.folder.target);
}

// The application drawn into a toolkit context of its own, with the
// platform's picker answering with the window's own picker.
struct OwnPickerHarness {
    PickerHarness h;
    kit_test::GuiContext gui;
    LaterPicker picker;
    Wire wire{h.app};
    OwnPickerHarness() {
        // Comes before the first frame, so that no question can reach a picker other than this
        // one.
        picker.install(h.app);
        draw();  // installs the fonts and the theme
    }
    void draw() {
        gui.begin_frame();
        h.app.logic(h.frame);
        h.app.ui_frame(h.frame);
        gui.end_frame();
    }
    // A frame with the primary button going down at the box's middle, then one with it released.
    void click(const std::array<float, 4>& box) {
        // A box is left, top, width and height. For {100, 40, 60, 20} the pointer goes to (130,
        // 50).
        ImGui::GetIO().MousePos = ImVec2(box[0] + box[2] / 2, box[1] + box[3] / 2);
        ImGui::GetIO().MouseDown[0] = true;
        draw();
        // The release needs a frame of its own: the toolkit compares the button's state between
        // frames, and within one frame the press would be lost.
        ImGui::GetIO().MouseDown[0] = false;
        draw();
    }
    void press_escape() {
        ImGuiIO& io = ImGui::GetIO();
        // Maps Escape to slot 300 and marks that slot as down in one step, since the assignment
        // yields 300. The same slot is cleared after a frame, so the key counts as pressed once.
        io.KeysDown[io.KeyMap[ImGuiKey_Escape] = 300] = true;
        draw();
        io.KeysDown[300] = false;
        draw();
    }
    // Needs a picker that is already on screen, because it takes the first of the list without
    // looking whether there is one.
    velmora_ui::picker_window::State& shown() { return h.app.picks.shown.front().state; }
};

// In Arabic the window's own picker draws its title, field and buttons in Arabic; only the folder's path and
// entries and the suggested name stay as they are.
TEST(Background, TheWindowsOwnPickerSpeaksTheInterfaceLanguage) {
    OwnPickerHarness o;
    o.h.app.ui.language = "ar";
    (void)velmora_ui::pickers::ask_save(o.h.app, "Report.pdf", [](velmora_ui::VelmoraApp&, const std::string&) {
        return velmora_ui::pickers::Outcome(Value());
    });
    o.picker.answer_in_window(0, velmora_ui::InWindowPick{true, false, {}, "Report.pdf"});
    // The answer is taken up by a frame and drawn in the frames after it, so a few are drawn
    // before the window is looked at.
    for (int i = 0; i < 3; ++i) o.draw();
    ASSERT_EQ(o.h.app.picks.shown.size(), 1U);
    // Gathers the words that may stay in Latin letters: the folder's path, the suggested name and
    // the entries found there. They depend on the machine, so they are read from the picker
    // itself.
    std::string owned = o.shown().folder.string() + " Report.pdf";
    for (const velmora_ui::picker_window::Entry& entry : o.shown().entries) owned += " " + entry.name;
    // The words are views into `owned`, which must not change from here on.
    const std::vector<std::string_view> words = ui_test::latin_words(owned);
    // The toolkit takes a window's identity from the part after "###", so it is found by its
    // ticket whatever language its title is in.
    const ImGuiWindow* picker = ImGui::FindWindowByName(
        ("###velmora-picker-" + std::to_string(o.h.app.picks.shown.front().ticket)).c_str());
    ASSERT_NE(picker, nullptr);
    std::vector<std::string> english;
    for (const std::string& text : ui_test::drawn_texts(picker))
        for (std::string_view word : ui_test::english_words("ar", text))
            if (std::ranges::find(words, word) == words.end()) english.push_back(text);
    EXPECT_TRUE(english.empty()) << ::testing::PrintToString(english);
}

// The window's own picker is drawn frame after frame beside the window:
// menus open and the control port answers while it is open, and its answer
// runs the work once, or nothing when it is cancelled.
TEST(Background, TheWindowsOwnPickerIsDrawnBesideTheWindowAndItsAnswerRunsTheWorkOnce) {
    enum class Way { Save, Cancel, Escape, CloseButton };
    for (const Way way : {Way::Save, Way::Cancel, Way::Escape, Way::CloseButton}) {
        const std::string where = "way " + std::to_string(static_cast<int>(way));
        OwnPickerHarness o;
        // Collects each path the work was run with, so the checks can tell one run from none and
        // from two.
        std::vector<std::string> ran;
        (void)velmora_ui::pickers::ask_save(o.h.app, "Report.pdf", [&ran](velmora_ui::VelmoraApp&, const std::string& path) {
            ran.push_back(path);
            return velmora_ui::pickers::Outcome(Value());
        });
        ASSERT_EQ(o.picker.asked.size(), 1U) << where;
        o.picker.answer_in_window(0, velmora_ui::InWindowPick{true, false, {}, "Report.pdf"});
        for (int i = 0; i < 3; ++i) o.draw();
        ASSERT_EQ(o.h.app.picks.shown.size(), 1U) << where;
        EXPECT_EQ(velmora_ui::pickers::open_count(o.h.app), 1U) << where;
        EXPECT_EQ(o.shown().name, "Report.pdf") << where;
        // The third number of the box is its width; zero would mean that the button was not drawn.
        EXPECT_GT(o.shown().choose[2], 0) << "drawn with its buttons: " << where;

        // The control port answers, and a menu of the window opens by a click, while it is open.
        const std::size_t inspect = o.wire.send("ui.inspect");
        o.draw();
        const std::optional<Value> report = o.wire.answer(inspect);
        ASSERT_TRUE(report) << where;
        const Value* listed = report->find("result") != nullptr ? report->find("result")->find("pickers") : nullptr;
        ASSERT_NE(listed, nullptr) << where;
        ASSERT_EQ(listed->as_array().size(), 1U) << where;
        EXPECT_EQ(listed->as_array()[0].find("name")->as_string(), "Report.pdf") << where;
        const auto file_menu = std::find_if(o.h.app.menu_bar_boxes.begin(), o.h.app.menu_bar_boxes.end(),
                                            [](const auto& box) { return box.name == "File"; });
        ASSERT_NE(file_menu, o.h.app.menu_bar_boxes.end()) << where;
        // Opening a menu of the main window shows that the picker does not block what lies beside
        // it. The menu is closed again, since it would get in the way of the clicks that follow.
        o.click(file_menu->rect);
        EXPECT_FALSE(o.h.app.menu_item_boxes.empty()) << "the File menu opened beside the picker: " << where;
        o.click(file_menu->rect);  // and closes again
        EXPECT_TRUE(ran.empty()) << where;

        // Moves the picker into the test's folder, so that saving does not touch the folder it
        // happened to open in.
        velmora_ui::picker_window::enter(o.shown(), o.h.folder.dir);
        switch (way) {
            case Way::Save: o.click(o.shown().choose); break;
            case Way::Cancel: o.click(o.shown().cancel); break;
            case Way::Escape:
                // A spot 20 to the right and 40 below the window's corner, away from its controls
                // at the edge. Without the focus this click gives, Escape would not go to the
                // picker.
                o.click({o.shown().window[0] + 20, o.shown().window[1] + 40, 1, 1});  // gives it the keyboard
                o.press_escape();
                break;
            case Way::CloseButton:
                // The title bar's close button at its right end.
                o.click({o.shown().window[0] + o.shown().window[2] - 16, o.shown().window[1] + 2, 8, 8});
                break;
        }
        for (int i = 0; i < 3; ++i) o.draw();
        EXPECT_TRUE(o.h.app.picks.shown.empty()) << where;
        EXPECT_EQ(velmora_ui::pickers::open_count(o.h.app), 0U) << where;
        if (way == Way::Save) {
            // The whole list is compared, so a second run of the work would fail as well as a
            // wrong path.
            EXPECT_EQ(ran, std::vector<std::string>{(o.h.folder.dir / "Report.pdf").string()}) << where;
        } else {
            EXPECT_TRUE(ran.empty()) << where << " ran " << (ran.empty() ? "" : ran.front());
        }
    }
}

// Asked from an open dialog, the window's own picker lies over it: it takes
// the clicks and Escape, and its answer fills the dialog's field.
TEST(Background, TheWindowsOwnPickerAskedFromADialogLiesOverIt) {
    OwnPickerHarness o;
    velmora_ui::dialogs::open_pdf_export(o.h.app);
    ASSERT_TRUE(o.h.app.dialog);
    o.draw();
    // Ties the answer to the open dialog: the function gets that dialog along with the path and
    // writes into its field.
    velmora_ui::pickers::ask_for_dialog(o.h.app, *o.h.app.dialog, velmora_ui::PickAsk{false, "any", {}},
                                        [](velmora_ui::VelmoraApp&, velmora_ui::dialogs::Dialog& asked,
                                           const std::string& path) { asked.set_field("picked", Value(path)); });
    o.picker.answer_in_window(0, velmora_ui::InWindowPick{false, false, {}, {}});
    for (int i = 0; i < 3; ++i) o.draw();
    ASSERT_EQ(o.h.app.picks.shown.size(), 1U);
    velmora_ui::picker_window::enter(o.shown(), o.h.folder.dir);
    o.draw();
    // Escape reaches the picker, not the dialog beneath it: a cancel of the picker alone.
    o.click({o.shown().window[0] + 20, o.shown().window[1] + 40, 1, 1});
    o.press_escape();
    ASSERT_TRUE(o.h.app.dialog);
    EXPECT_TRUE(o.h.app.picks.shown.empty());
    // No field at all, which is stricter than an empty one: a cancel must not run the function.
    EXPECT_EQ(o.h.app.dialog->fields.find("picked"), nullptr);

    // Asked again: a click on a file and on Open fill the field.
    velmora_ui::pickers::ask_for_dialog(o.h.app, *o.h.app.dialog, velmora_ui::PickAsk{false, "any", {}},
                                        [](velmora_ui::VelmoraApp&, velmora_ui::dialogs::Dialog& asked,
                                           const std::string& path) { asked.set_field("picked", Value(path)); });
    // The second question, so index 1; the first one was used up by the cancel.
    o.picker.answer_in_window(1, velmora_ui::InWindowPick{false, false, {}, {}});
    o.draw();
    velmora_ui::picker_window::enter(o.shown(), o.h.folder.dir);
    o.draw();
    // Puts the name in directly instead of clicking the entry, as the place of an entry in the
    // list depends on what else is drawn.
    o.shown().name = "out.pdf";
    o.click(o.shown().choose);
    for (int i = 0; i < 2; ++i) o.draw();
    ASSERT_TRUE(o.h.app.dialog);
    const Value* picked = o.h.app.dialog->fields.find("picked");
    ASSERT_NE(picked, nullptr);
    // The folder entered and the name together give the complete path, the same one the folder's
    // helper names as its target.
    EXPECT_EQ(picked->as_string(), o.h.folder.target.string());
}

// A chosen path that is not valid UTF-8 would name another file once converted: refused with a notice.
TEST(Background, APickedPathThatIsNotUtf8IsRefused) {
    // In UTF-8 the letter é is the two bytes C3 A9, so this path comes back unchanged.
    EXPECT_EQ(velmora_ui::pickers::usable_path("/home/a/\xc3\xa9t\xc3\xa9.velmora"), "/home/a/\xc3\xa9t\xc3\xa9.velmora");
    // E9 alone is é in Latin-1. In UTF-8 it would begin a sequence of three bytes, and the "t"
    // after it cannot continue one, so the path is refused.
    auto refused = velmora_ui::pickers::usable_path("/home/a/\xe9t\xe9.velmora");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The chosen file was not used: its path is not valid UTF-8");
}

}  // namespace

TEST(Background, OpeningAnIdmlPackageRunsBesideTheWindow) {
    for (const OpenRoad& road : kOpenRoads) {
        for (const bool cancelled : {false, true}) {
            const std::string where = std::string(road.name) + (cancelled ? ", cancelled" : "");
            OpenHarness h;
            const std::optional<std::size_t> request = road.start(h);
            ASSERT_TRUE(h.gate.wait_for("parsed")) << where;
            ASSERT_EQ(h.app.tasks.tasks().size(), 1U) << where;
            EXPECT_EQ(velmora_ui::background::Runner::line(h.app.tasks.tasks().front()), "Opening Big.idml") << where;
            const std::size_t inspect = h.wire.send("ui.inspect");
            h.app.logic(h.frame);
            EXPECT_TRUE(h.wire.answer(inspect)) << "other requests are answered meanwhile: " << where;
            if (request) {
                EXPECT_FALSE(h.wire.answer(*request)) << "no reply while it opens: " << where;
            }
            // The document is added in the worker's session, so the window must not show a tab
            // before the task has ended.
            EXPECT_EQ(h.titles(), std::vector<std::string>{"Earlier"}) << "no tab before it ends: " << where;
            if (cancelled) {
                EXPECT_TRUE(h.app.tasks.cancel(h.app, h.app.tasks.tasks().front().id)) << where;
                EXPECT_EQ(h.app.ui.status, "Opening Big.idml was cancelled; no document was opened") << where;
            }
            // Releases the gate and waits for the open; the frames drawn after it handle whatever
            // is left for the interface.
            h.finish();
            h.settle();
            if (cancelled) {
                EXPECT_EQ(h.titles(), std::vector<std::string>{"Earlier"}) << where;
                EXPECT_EQ(h.app.session.active, std::optional<std::size_t>(0)) << where;
                // A cancelled open leaves no entry in the log, so replaying the log would not open
                // the file either.
                EXPECT_TRUE(h.app.session.action_log.empty()) << where;
            } else {
                EXPECT_EQ(h.titles(), (std::vector<std::string>{"Earlier", "Big"})) << where;
                EXPECT_EQ(h.app.session.active, std::optional<std::size_t>(1)) << "the new tab is active: " << where;
                ASSERT_FALSE(h.app.session.action_log.empty()) << where;
                EXPECT_EQ(h.app.session.action_log.back().first, "file.openIdml") << where;
            }
            EXPECT_EQ(h.app.session.docs.front().doc->next_id, h.before) << "the open document is untouched: " << where;
            if (request) {
                const auto answered = h.wire.answer(*request);
                ASSERT_TRUE(answered) << where;
                // Index 1 is the place after "Earlier". The document was added in another session,
                // so the reply has to give the index in the window's own.
                EXPECT_EQ(compact(*answered), cancelled ? R"({"error":"cancelled","ok":false})"
                                                        : R"({"ok":true,"result":{"index":1,"warnings":[]}})")
                    << "the index names the tab in the window's session: " << where;
            }
        }
    }
}

// While a package opens the frame loop goes on: the status bar draws the task,
// the Edit menu opens at a click, and a click on the status bar's Cancel stops
// the open, leaving no new tab.
TEST(Background, TheWindowGoesOnWhileAPackageOpensAndItsCancelOpensNothing) {
    OpenHarness h;
    kit_test::GuiContext gui;
    const auto draw = [&] {
        gui.begin_frame();
        h.app.logic(h.frame);
        h.app.ui_frame(h.frame);
        gui.end_frame();
    };
    const auto click = [&](const std::array<float, 4>& box) {
        // The pointer gets a frame of its own before the press, so the toolkit already knows what
        // lies under it when the button goes down.
        ImGui::GetIO().MousePos = ImVec2(box[0] + box[2] / 2, box[1] + box[3] / 2);
        draw();
        ImGui::GetIO().MouseDown[0] = true;
        draw();
        ImGui::GetIO().MouseDown[0] = false;
        draw();
    };
    draw();  // installs the fonts and the theme
    h.app.tasks.show_after = std::chrono::milliseconds(0);
    ASSERT_TRUE(h.app.run("app.openDialog", Object{}));
    ASSERT_TRUE(h.gate.wait_for("parsed"));
    for (int i = 0; i < 3; ++i) draw();
    ASSERT_TRUE(h.app.tasks.drawn) << "the status bar draws the open with its Cancel";
    const auto edit = std::find_if(h.app.menu_bar_boxes.begin(), h.app.menu_bar_boxes.end(),
                                   [](const velmora_ui::VelmoraApp::MenuBox& box) { return box.name == "Edit"; });
    ASSERT_NE(edit, h.app.menu_bar_boxes.end());
    click(edit->rect);
    EXPECT_FALSE(h.app.menu_item_boxes.empty()) << "the Edit menu opens while the package is read";
    click(edit->rect);  // and closes again
    // Clicking through the menu must not have ended the open, or the click on Cancel below would
    // prove nothing.
    ASSERT_TRUE(h.app.tasks.busy()) << "the open still runs";
    ASSERT_TRUE(h.app.tasks.drawn);
    // Uses the box recorded when the status bar was last drawn, so the click falls where the user
    // sees the button.
    click(h.app.tasks.drawn->cancel);
    EXPECT_FALSE(h.app.tasks.busy()) << "the click on Cancel stops the open";
    h.finish();
    for (int i = 0; i < 2; ++i) draw();
    EXPECT_EQ(h.titles(), std::vector<std::string>{"Earlier"});
    EXPECT_FALSE(h.app.dialog) << "a cancel opens no alert";
}

TEST(Background, PackagesOpenInTheOrderAskedAndAFailureOpensNothing) {
    OpenHarness h;
    h.gate.hold_at.clear();
    for (const char* name : {"/tmp/First.idml", "/tmp/broken.idml", "/tmp/Second.idml"})
        (void)h.app.open_dropped_at(name, std::nullopt);
    h.settle();
    // The damaged file in the middle adds no tab and does not stop the one after it, and the order
    // asked for is kept.
    EXPECT_EQ(h.titles(), (std::vector<std::string>{"Earlier", "First", "Second"}));
    // The last one opened is active: index 2 after "Earlier" and "First". The failure in between
    // takes up no index.
    EXPECT_EQ(h.app.session.active, std::optional<std::size_t>(2));
    ASSERT_TRUE(h.app.dialog) << "the failure is an alert";
    EXPECT_EQ(h.app.dialog->s("title"), "Can't Open the File");
    EXPECT_EQ(h.app.dialog->s("file"), "broken.idml");
}
