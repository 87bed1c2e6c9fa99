// Long work off the interface thread: a task runs on a worker of its own from
// an immutable snapshot of a document, reports how far it has come and checks
// its cancel flag often, while the window goes on drawing and the control port
// goes on answering. The frame loop collects what finished tasks answer and
// carries out their ends on the interface thread.
//
// A task that has run for half a second shows in the status bar with its
// progress and a Cancel button (Escape cancels too). Cancelling answers at
// once: the task's end runs with "cancelled", and whatever the worker still
// does is thrown away; output is committed only through `Work::claim_commit`,
// which a cancel that came first refuses, so a cancelled export never
// replaces the file at its path. A control request that starts a task gets
// its reply when the task ends or is cancelled; its client going away
// cancels the task.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json/value.hpp"
#include "base/progress.hpp"
#include "ui/control/control.hpp"

namespace velmora_ui {
class Frame;
class Repainter;
class VelmoraApp;
}  // namespace velmora_ui
namespace velmora_ui::dialogs {
struct Dialog;
}

namespace velmora_ui::background {

using Outcome = std::expected<base::json::Value, std::string>;

// The error text of a cancelled task.
inline constexpr std::string_view kCancelledText = "cancelled";
// What a print job cancelled before the spooler had it ends with, and the
// note on one cancelled after.
inline constexpr std::string_view kNothingPrinted = "cancelled; nothing was sent";
inline constexpr std::string_view kPrinterHasJob = "the printer already has the job";

// What a task's worker shares with the interface.
class Work {
public:
    // Counters the worker's steps report to (base::progress).
    base::progress::Counters progress;
    // The stop flag the worker's long work reads (base::cancel::ending).
    std::atomic<bool> stop{false};

    [[nodiscard]] bool cancelled() const { return state_.load() == kCancelled; }
    // Asks the work to stop; false when it had already committed its result.
    bool cancel();
    // The work makes its result visible (renames its output over the target):
    // false when it was cancelled first; afterwards a cancel comes too late.
    bool claim_commit();

    // The worker's answer, once it has one: the window is asked for a frame
    // at once, which carries out the task's end.
    void finish(Outcome outcome);
    [[nodiscard]] bool finished() const { return finished_.load(); }
    [[nodiscard]] std::optional<Outcome> take_outcome();

private:
    static constexpr int kRunning = 0;
    static constexpr int kCommitted = 1;
    static constexpr int kCancelled = 2;
    std::atomic<int> state_{kRunning};
    std::atomic<bool> finished_{false};
    std::mutex lock_;
    std::optional<Outcome> outcome_;
    friend class Runner;
    // Set before the worker starts; null until the window has drawn a frame.
    std::shared_ptr<Repainter> wake_;
};

// What a task is and what it holds up.
struct Spec {
    // "Exporting PDF": shown until the first progress report.
    std::string title;
    // "Exporting page": the progress line is "{steps} {done + 1} of {total}".
    std::string steps;
    // The serial number of the document it reads, and the file it writes.
    std::optional<std::uint64_t> document;
    std::optional<std::string> path;
};

// The worker's body, and the end carried out on the interface thread with
// the worker's outcome (or "cancelled"); what the end answers goes to the
// control request the task took over, if any.
using Body = std::function<Outcome(Work&)>;
using Finish = std::function<Outcome(VelmoraApp&, Outcome)>;
// Makes the body of a task that waited for its turn, from the session as it
// is when the turn comes; the error ends the task.
using Prepare = std::function<std::expected<Body, std::string>(VelmoraApp&)>;

struct Task {
    std::uint64_t id = 0;
    Spec spec;
    std::chrono::steady_clock::time_point began;
    std::shared_ptr<Work> work;
    Finish finish;
    std::optional<control::ReplySender> reply;
    std::shared_ptr<std::atomic<bool>> gone;
    // Tasks in turn on one document run one after another; `prepare` is set
    // while the task waits for its turn.
    bool in_turn = false;
    Prepare prepare;
    // A cancel asks the work to stop and the task ends with what the work
    // then answers (a print job: stopped, or already with the printer),
    // rather than at once as "cancelled".
    bool answers_cancel = false;
};

// The status bar's drawing of a task, kept for the window's report.
struct Shown {
    std::uint64_t task = 0;
    std::array<float, 4> bar{};     // left, top, width, height in window points
    std::array<float, 4> cancel{};  // the Cancel button
};

class Runner {
public:
    Runner() = default;
    // Cancels every task and waits for the workers.
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // How long a task runs before it shows.
    std::chrono::milliseconds show_after{500};

    // The control request being served (null between requests): a task
    // started meanwhile takes over its reply.
    void serving(control::ControlRequest* request);
    // Whether a task took over the reply of the request served last (once).
    bool took_reply();
    // Whether a task has answered its control request since the last call.
    bool answered();

    // Starts `body` on a worker; the task's id. Without a thread to run it on,
    // the body runs here and the end follows at the next step.
    std::uint64_t start(Spec spec, Body body, Finish finish);
    // The same for work that answers a cancel itself (Task::answers_cancel).
    std::uint64_t start_answering_cancel(Spec spec, Body body, Finish finish);
    // Starts a task in turn on the document `spec.document`: at once when no
    // earlier task in turn on it runs or waits, else once they have ended
    // (meanwhile it shows and cancels as any task). Its body is made when it
    // starts, so it reads what the tasks before it left.
    std::uint64_t start_in_turn(VelmoraApp& app, Spec spec, Prepare prepare, Finish finish);
    // Collects the outcomes of finished workers and carries out their ends;
    // cancels the tasks whose client has gone; asks for frames while tasks run.
    void step(VelmoraApp& app, Frame& frame);
    // Called from a task's end: the task `id` (started there) carries on its
    // work, and answers its control request in its place.
    void carry_on_in(std::uint64_t id) { carried_by_ = id; }
    // Cancels a task: its end runs now with "cancelled". False when it is not
    // running or had already committed its result (it then ends as it is).
    bool cancel(VelmoraApp& app, std::uint64_t id);
    // Cancels every task (the window closes).
    void cancel_all(VelmoraApp& app);
    // Waits until every task has ended and carries out the ends (tests; leaving).
    void wait_all(VelmoraApp& app);

    [[nodiscard]] const std::vector<Task>& tasks() const { return tasks_; }
    [[nodiscard]] bool busy() const { return !tasks_.empty(); }
    // The running task that writes `path`, or that reads the document `serial`.
    [[nodiscard]] const Task* writing(std::string_view path) const;
    [[nodiscard]] const Task* reading(std::uint64_t serial) const;
    // Whether a task is shown (it has run for `show_after`).
    [[nodiscard]] bool shown(const Task& task) const;
    // What the status bar says of a task: "Exporting page 412 of 10,000".
    [[nodiscard]] static std::string line(const Task& task);
    // The task's fraction done, 0 to 1.
    [[nodiscard]] static float fraction(const Task& task);

    // What the status bar drew last.
    std::optional<Shown> drawn;

private:
    [[nodiscard]] Task make_task(Spec spec, Finish finish);
    void spawn(Task& task, Body body);
    // Starts the waiting tasks whose turn has come.
    void begin_in_turn(VelmoraApp& app);
    void end(VelmoraApp& app, std::size_t index, Outcome outcome);
    void join_finished();

    std::vector<Task> tasks_;
    // Workers that still run or have not been joined (their tasks may have ended).
    std::vector<std::pair<std::shared_ptr<Work>, std::thread>> workers_;
    std::uint64_t next_id_ = 0;
    control::ControlRequest* serving_ = nullptr;
    std::optional<std::uint64_t> carried_by_;
    bool took_ = false;
    bool answered_ = false;
    // Wakes the window when a worker ends (taken at the first step).
    std::shared_ptr<Repainter> repainter_;
};

// Runs `command` with `params` on a worker, in a session of its own that
// holds the active document's snapshot (the interface's session is never
// reached from there): placing a file, for one, parses it and composes the
// flowed text while the window goes on. Such commands on one document run in
// turn, each from what the one before it installed (the files of one drop
// land one after another). When the command ends, the document it made is
// installed with its selection and undo entry, if the document is still the
// snapshot it started from. A place that ends after the user changed the
// document runs its insertion again on the document as it is now, as one
// undo step after the user's edits: on a worker again from a new snapshot,
// taking what the first worker read, decoded and imported (its composition
// of flowed text is made again), up to three times while the user goes on
// editing, then on the interface thread. A frame or text it was aimed at
// that has gone gives way to a new frame, and the answer's warnings say so.
// The task that carries on answers the control request. Any other command that
// changed its snapshot then installs nothing and fails, leaving the document
// as the user left it. A command that changes no
// document (Package) answers with kChangedBesideNote among its warnings when the
// document changed meanwhile. Output the command claims through
// base::commit is refused once the task was cancelled; a cancelled task
// leaves the document as it was. `then` carries out the command's own end
// (its answer for the request or the menu). None without an active document.
std::optional<Outcome> run_beside(VelmoraApp& app, std::string_view command, const base::json::Value& params, Spec spec,
                                  Finish then = {});

// "file.print" on a worker in a session of its own
// that holds the active document's snapshot: the PDF is made and handed to
// the spooler there while the window goes on, and the task answers the
// request when the spooler has the job. Cancel stops the PDF or the spooler
// while it can ("cancelled; nothing was sent"); a job the spooler already had
// is answered as sent, with "cancel": "the printer already has the job".
// The status line says how the job went: "“{title}” was sent to the
// printer", or "Couldn't print “{title}”: {what the spooler said}". The Print
// dialog's OK prints this way too. None without an active document.
std::optional<Outcome> print_beside(VelmoraApp& app, const base::json::Value& params);

// Runs `command`, which opens a document, on a worker in a session of its own
// that holds no document: an IDML package, for one, is read and its document
// built there while the window goes on. Opens run in turn, one after another
// in the order asked. When the command ends, the document it opened joins the
// interface's session as the active one, with the command's log entry, and
// the answer's "index" names it there; a cancelled or failed open adds
// nothing. `then` carries out the command's own end.
Outcome open_beside(VelmoraApp& app, std::string_view command, const base::json::Value& params, Spec spec,
                    Finish then = {});

// The warning of output a command beside the window made from a snapshot
// the user changed meanwhile.
inline constexpr std::string_view kChangedBesideNote =
    "the document changed while the command ran: its output holds the document as it was when it began";
// Adds `text` to the answer's "warnings" (made when missing).
void add_warning(base::json::Value& answer, std::string_view text);

// Escape pressed while a task shows (and no dialog is open) cancels the newest
// task; the key goes no further.
void escape_cancels(VelmoraApp& app, Frame& frame);

// Asks before a command that cannot run beside the tasks: "close" (the
// document `serial`, which a task reads) or "quit". Opens the "stopTask" dialog.
void ask_to_stop(VelmoraApp& app, std::string_view then, std::optional<std::uint64_t> serial = std::nullopt);
// The dialog's Stop: the tasks it names are cancelled, then the document is
// closed (as Close would, unsaved changes asked about) or the window closes.
std::expected<base::json::Value, std::string> confirm_stop(VelmoraApp& app, const dialogs::Dialog& dialog);

// A number with thousands separators: 10000 → "10,000".
[[nodiscard]] std::string grouped(std::uint64_t number);

}  // namespace velmora_ui::background
