/*
 * Runs long commands as tasks on worker threads and brings their results back to the interface. A
 * task's body runs on a worker and leaves its outcome in a shared Work; step(), called with the
 * window's frame, finds finished work, runs the task's finish and sends the reply it held. Work's
 * state leaves running once, either to cancelled or to committed, which settles a cancel that
 * races with the output. Commands beside the window run in a copied session, and their finish
 * merges the result into the live one, comparing document pointers to see whether the user edited
 * meanwhile.
 */
#include "ui/background.hpp"

#include <imgui.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/commit.hpp"
#include "engine/cmd/place/place_memo.hpp"
#include "engine/file_access.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/menus/menus.hpp"

namespace velmora_ui::background {
namespace {

// While a task runs, the window draws at least this often (its progress moves).
constexpr std::chrono::milliseconds kProgressFrame{100};

// A test hook: while the file VELMORA_TEST_HOLD_TASKS names exists, a task's worker waits before its
// work begins (until it is cancelled), so that a test sees the task running, its progress bar, its
// Cancel and the window beside it however fast the machine does the work.
void hold_for_tests(const Work& work) {
    const char* const held = std::getenv("VELMORA_TEST_HOLD_TASKS");
    if (held == nullptr || *held == '\0') return;
    std::error_code error;
    // The error_code form keeps a failed lookup from throwing, since an exception leaving a
    // thread's function ends the process.
    while (!work.stop.load() && std::filesystem::exists(held, error))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

// True means the work is cancelled, now or by an earlier call; false means it had claimed its
// output first and will run to its end. `stop` is raised only after the state is won, so committed
// work is never interrupted halfway through its output by this call.
bool Work::cancel() {
    int running = kRunning;
    if (state_.compare_exchange_strong(running, kCancelled)) {
        stop.store(true);
        return true;
    }
    // A failed exchange writes the state it found into `running`, so this tells a repeated cancel
    // (true) from a committed work (false).
    return running == kCancelled;
}

// Succeeds once. A second call finds kCommitted and returns false, just as after a cancel, so a
// caller that may ask again has to remember its first success, as beside_body() does.
bool Work::claim_commit() {
    int running = kRunning;
    return state_.compare_exchange_strong(running, kCommitted);
}

void Work::finish(Outcome outcome) {
    {
        std::lock_guard guard(lock_);
        outcome_ = std::move(outcome);
    }
    // Raised after the outcome is stored: whoever sees finished() must find the outcome there. The
    // wake comes last, so the frame it causes sees both.
    finished_.store(true);
    if (wake_) wake_->request_repaint();
}

std::optional<Outcome> Work::take_outcome() {
    std::lock_guard guard(lock_);
    // Taking leaves nothing behind. A second taker gets an empty optional, which step() and
    // wait_all() turn into the cancelled text.
    return std::exchange(outcome_, std::nullopt);
}

std::string grouped(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the count of digits left, itself included, is a
        // multiple of three. For 1234567 that is at i = 1 (6 left) and i = 4 (3 left), giving
        // 1,234,567; `i > 0` keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// Cancels first so that the joins are short, then waits for each worker, because destroying a
// joinable std::thread ends the process. Committed work ignores the cancel and is waited for in
// full. No finish runs and no reply is sent from here.
Runner::~Runner() {
    for (Task& task : tasks_) task.work->cancel();
    for (auto& [work, thread] : workers_)
        if (thread.joinable()) thread.join();
}

void Runner::serving(control::ControlRequest* request) {
    serving_ = request;
    // Null ends the serving but leaves `took_` alone, so took_reply() can still be asked
    // afterwards whether a task kept the request's reply.
    if (request != nullptr) took_ = false;
}

// Reading the flag clears it, as in answered() below, so each event is reported to one asker.
bool Runner::took_reply() { return std::exchange(took_, false); }

bool Runner::answered() { return std::exchange(answered_, false); }

Task Runner::make_task(Spec spec, Finish finish) {
    Task task;
    task.id = ++next_id_;
    task.spec = std::move(spec);
    task.began = std::chrono::steady_clock::now();
    task.work = std::make_shared<Work>();
    // Empty until the first step() has fetched the repainter; a task made before that finishes
    // without waking the window.
    task.work->wake_ = repainter_;
    task.finish = std::move(finish);
    // The first task made while a request is served takes over its reply and answers it when it
    // ends. `serving_` is cleared so that a second task from the same request doesn't reach for a
    // reply already moved away.
    if (serving_ != nullptr) {
        task.reply = std::move(serving_->reply);
        task.gone = serving_->gone;
        serving_ = nullptr;
        took_ = true;
    }
    return task;
}

void Runner::spawn(Task& task, Body body) {
    // The worker holds its own share of the Work, since a cancelled task leaves the list while its
    // body may still be running.
    std::shared_ptr<Work> work = task.work;
    try {
        std::thread worker([work, body = std::move(body)] {
            hold_for_tests(*work);
            work->finish(body(*work));
        });
        // Linux allows thread names of 15 characters and refuses longer ones; this one has 12.
        pthread_setname_np(worker.native_handle(), "velmora-task");
        workers_.emplace_back(work, std::move(worker));
    } catch (const std::system_error&) {
        work->finish(body(*work));  // no thread to spare: the work runs here
    }
}

std::uint64_t Runner::start(Spec spec, Body body, Finish finish) {
    Task task = make_task(std::move(spec), std::move(finish));
    spawn(task, std::move(body));
    tasks_.push_back(std::move(task));
    return tasks_.back().id;
}

std::uint64_t Runner::start_answering_cancel(Spec spec, Body body, Finish finish) {
    Task task = make_task(std::move(spec), std::move(finish));
    // cancel() then asks the work to stop but leaves the task listed, and step() ends it with what
    // the body answers. Printing needs this, as only its worker knows whether the job had already
    // gone out.
    task.answers_cancel = true;
    spawn(task, std::move(body));
    tasks_.push_back(std::move(task));
    return tasks_.back().id;
}

std::uint64_t Runner::start_in_turn(VelmoraApp& app, Spec spec, Prepare prepare, Finish finish) {
    Task task = make_task(std::move(spec), std::move(finish));
    task.in_turn = true;
    task.prepare = std::move(prepare);
    tasks_.push_back(std::move(task));
    // Read before begin_in_turn(), which runs prepare callbacks that get the whole application;
    // afterwards the last task in the list need not be this one.
    const std::uint64_t id = tasks_.back().id;
    begin_in_turn(app);
    return id;
}

// Starts each waiting task that has no earlier in-turn task on the same document. With tasks on
// documents 7, 7 and 9, the first and third begin and the second waits until the first is removed.
// Tasks without a document compare equal, so they wait for one another too.
void Runner::begin_in_turn(VelmoraApp& app) {
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        if (!tasks_[i].prepare) continue;
        const auto before = tasks_.begin() + static_cast<std::ptrdiff_t>(i);
        const bool waits = std::any_of(tasks_.begin(), before, [&](const Task& earlier) {
            return earlier.in_turn && earlier.spec.document == tasks_[i].spec.document;
        });
        if (waits) continue;
        // An empty `prepare` marks a task as started, here and in wait_all(), so it is taken out
        // before it runs.
        const Prepare prepare = std::exchange(tasks_[i].prepare, nullptr);
        auto body = prepare(app);
        // A failed prepare finishes the work with its error instead of ending the task here; the
        // next step() then ends it the usual way, with its finish and its reply.
        if (body)
            spawn(tasks_[i], std::move(*body));
        else
            tasks_[i].work->finish(std::unexpected(std::move(body.error())));
    }
}

void Runner::end(VelmoraApp& app, std::size_t index, Outcome outcome) {
    // The task leaves the list before its finish runs. The finish may start new tasks, which can
    // move the list's elements, and a later round of a place on the same document would otherwise
    // find this one ahead of it.
    Task task = std::move(tasks_[index]);
    tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(index));
    if (drawn && drawn->task == task.id) drawn.reset();
    // Dropped first, so that what is found after the finish was set by this finish.
    carried_by_.reset();
    Outcome answered = task.finish ? task.finish(app, std::move(outcome)) : std::move(outcome);
    // A finish may pass its job to a new task. The reply and its `gone` flag then move to that
    // task and nothing is sent yet. If the new task is no longer listed, the reply is sent from
    // here after all.
    if (const auto carried = std::exchange(carried_by_, std::nullopt)) {
        const auto by = std::find_if(tasks_.begin(), tasks_.end(), [&](const Task& t) { return t.id == *carried; });
        if (by != tasks_.end()) {
            by->reply = std::move(task.reply);
            by->gone = std::move(task.gone);
            return;
        }
    }
    if (task.reply) {
        task.reply->send(control::wrap(std::move(answered)));
        answered_ = true;
    }
}

void Runner::join_finished() {
    std::erase_if(workers_, [](auto& entry) {
        // A worker still running is skipped, so the join below waits for no more than a thread's
        // last moments and doesn't stall the window.
        if (!entry.first->finished()) return false;
        if (entry.second.joinable()) entry.second.join();
        return true;
    });
}

void Runner::step(VelmoraApp& app, Frame& frame) {
    if (!repainter_) repainter_ = frame.repainter();
    for (std::size_t i = 0; i < tasks_.size();) {
        Task& task = tasks_[i];
        // When the asker has gone, nobody wants the result and the task is cancelled. If the work
        // has already committed, cancel() refuses and the task goes on to end normally below.
        if (task.gone && task.gone->load() && task.work->cancel()) {
            end(app, i, std::unexpected(std::string(kCancelledText)));
            // end() erased the element at `i`, so the next task now has this index and `task` no
            // longer refers to anything; hence no increment.
            continue;
        }
        if (task.work->finished()) {
            auto outcome = task.work->take_outcome();
            end(app, i, outcome ? std::move(*outcome) : std::unexpected(std::string(kCancelledText)));
            continue;
        }
        ++i;
    }
    join_finished();
    // Comes after the ends above, so a task whose predecessor has just ended begins in this same
    // step.
    begin_in_turn(app);
    if (tasks_.empty()) return;
    // A task about to show has its bar drawn the moment it shows, not up to a progress frame later.
    std::chrono::milliseconds next = kProgressFrame;
    const auto now = std::chrono::steady_clock::now();
    // A task due to show in 39.2 ms gives 40, less than the 100 ms progress frame, so the window
    // draws then. Rounding up matters: a frame drawn too early would find the task not yet shown.
    for (const Task& task : tasks_)
        if (const auto shows = task.began + show_after; shows > now)
            next = std::min(next, std::chrono::ceil<std::chrono::milliseconds>(shows - now));
    frame.request_repaint_after(next);
}

bool Runner::cancel(VelmoraApp& app, std::uint64_t id) {
    const auto found = std::find_if(tasks_.begin(), tasks_.end(), [id](const Task& task) { return task.id == id; });
    // False when the task is unknown or already committed; in both cases nothing changes.
    if (found == tasks_.end() || !found->work->cancel()) return false;
    if (found->answers_cancel) return true;  // ended by step() with what the work answers
    // The task ends now, without waiting for its worker. The thread stays in `workers_` until the
    // body returns, so a finish called with this error must not read what the worker may still
    // use.
    end(app, static_cast<std::size_t>(found - tasks_.begin()), std::unexpected(std::string(kCancelledText)));
    return true;
}

void Runner::cancel_all(VelmoraApp& app) {
    // The ids are copied first, because each cancel can erase from `tasks_` and run a finish that
    // adds to it.
    std::vector<std::uint64_t> ids;
    for (const Task& task : tasks_) ids.push_back(task.id);
    for (const std::uint64_t id : ids) (void)cancel(app, id);
}

void Runner::wait_all(VelmoraApp& app) {
    // The workers of tasks that have ended (cancelled) are waited for too.
    do {
        for (auto& [work, thread] : workers_)
            if (thread.joinable()) thread.join();
        workers_.clear();
        // Every task that had started has finished (an end may start more):
        // their ends let the tasks that wait their turn begin.
        std::vector<std::uint64_t> started;
        // A task with a `prepare` has had no worker and so has no outcome; ending it here would
        // report it as cancelled before it ran. The list is a snapshot, so tasks started by the
        // ends below are left to the next round, which joins their workers first.
        for (const Task& task : tasks_)
            if (!task.prepare) started.push_back(task.id);
        for (const std::uint64_t id : started) {
            const auto found = std::find_if(tasks_.begin(), tasks_.end(), [id](const Task& task) { return task.id == id; });
            if (found == tasks_.end()) continue;
            auto outcome = found->work->take_outcome();
            end(app, static_cast<std::size_t>(found - tasks_.begin()),
                outcome ? std::move(*outcome) : std::unexpected(std::string(kCancelledText)));
        }
        begin_in_turn(app);
    } while (!tasks_.empty() || !workers_.empty());
}

// Waiting tasks count as well. The pointer leads into `tasks_` and holds until a task is added or
// ends, as does that of reading().
const Task* Runner::writing(std::string_view path) const {
    for (const Task& task : tasks_)
        if (task.spec.path && *task.spec.path == path) return &task;
    return nullptr;
}

const Task* Runner::reading(std::uint64_t serial) const {
    for (const Task& task : tasks_)
        if (task.spec.document == serial) return &task;
    return nullptr;
}

// Counted from when the task was made, so time spent waiting its turn counts too, and a task that
// ends sooner never shows.
bool Runner::shown(const Task& task) const { return std::chrono::steady_clock::now() - task.began >= show_after; }

std::string Runner::line(const Task& task) {
    const std::uint64_t total = task.work->progress.total.load();
    if (total == 0 || task.spec.steps.empty()) return task.spec.title;
    const std::uint64_t done = task.work->progress.done.load();
    // Names the step in progress, not the last one done: with 3 of 12 done it reads "4 of 12". The
    // minimum keeps it at "12 of 12" once all are done.
    return fmt::format("{} {} of {}", task.spec.steps, grouped(std::min(done + 1, total)), grouped(total));
}

float Runner::fraction(const Task& task) {
    const std::uint64_t total = task.work->progress.total.load();
    // No total is known yet, which would divide by zero. Otherwise this is the part completed, so
    // 3 of 12 gives 0.25 while line() already says 4.
    if (total == 0) return 0.0F;
    return static_cast<float>(std::min(task.work->progress.done.load(), total)) / static_cast<float>(total);
}

}  // namespace velmora_ui::background

namespace velmora_ui::background {

void ask_to_stop(VelmoraApp& app, std::string_view then, std::optional<std::uint64_t> serial) {
    base::json::Object fields{{"then", std::string(then)}};
    // "uid" carries the document's serial, and confirm_stop() reads it back under that name.
    // Without it, and with a `then` other than "quit", confirming does nothing.
    if (serial) fields.insert_or_assign("uid", *serial);
    dialogs::open(app, dialogs::Dialog::create("stopTask", base::json::Value(std::move(fields))));
}

std::expected<base::json::Value, std::string> confirm_stop(VelmoraApp& app, const dialogs::Dialog& dialog) {
    if (dialog.s("then") == "quit") {
        app.tasks.cancel_all(app);
        app.quit_requested = true;
        return base::json::Value();
    }
    const base::json::Value* uid = dialog.fields.find("uid");
    if (uid == nullptr || !uid->is_number()) return base::json::Value();
    const std::uint64_t serial = uid->as_u64();
    while (const Task* task = app.tasks.reading(serial)) {
        if (!app.tasks.cancel(app, task->id)) break;
    }
    // A task that had already committed can't be cancelled, so the document stays open while such
    // a task still reads it.
    for (std::size_t i = 0; i < app.session.docs.size(); ++i)
        if (app.session.docs[i].serial == serial && app.tasks.reading(serial) == nullptr) menus::close_document(app, i);
    return base::json::Value();
}

void escape_cancels(VelmoraApp& app, Frame& frame) {
    // The open dialog, or a file picker of the window's own, takes Escape.
    if (app.dialog || !app.picks.shown.empty() || app.tasks.tasks().empty()) return;
    // Escape closes an open menu or popup first.
    if (ImGui::GetCurrentContext() != nullptr && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
    const Task& newest = app.tasks.tasks().back();
    // While no bar is shown for the newest task, Escape is left to whoever else wants it, so it
    // can't stop work the user hasn't been shown.
    if (!app.tasks.shown(newest)) return;
    const std::vector<InputEvent> events = frame.events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto* press = std::get_if<KeyEvent>(&events[i]);
        // Only a fresh press counts. A held key repeats, and each repeat could otherwise cancel
        // one more task.
        if (press == nullptr || !press->pressed || press->repeat || press->key != Key::Escape) continue;
        const Modifiers& held = press->modifiers;
        if (held.command || held.alt || held.ctrl || held.shift) continue;
        // The press is used up even if the cancel comes too late, so it doesn't also act on
        // something else. The loop stops here: one press, one task.
        frame.consume(i);
        (void)app.tasks.cancel(app, newest.id);
        return;
    }
}

}  // namespace velmora_ui::background

namespace velmora_ui::background {

void add_warning(base::json::Value& answer, std::string_view text) {
    base::json::Object* fields = answer.if_object();
    if (fields == nullptr) return;
    base::json::Value* listed = fields->find("warnings");
    // An existing list is added to. A missing "warnings", or one that isn't an array, is replaced
    // by a new list holding this text.
    if (listed != nullptr && listed->is_array())
        listed->as_array().emplace_back(std::string(text));
    else
        fields->insert_or_assign("warnings", base::json::Value(base::json::Array{base::json::Value(std::string(text))}));
}

namespace {

// What a command beside the window started from: its session and the snapshot.
struct Beside {
    std::shared_ptr<velmora_engine::Session> side;
    // The document as the worker got it. Results are compared with it by pointer and not by
    // content, to see whether the command or the user changed the document.
    base::Shared<velmora_engine::Document> snapshot;
};

// The session a command beside the window runs in: what the command may read
// of the interface's session, copied; the document `state` shared, if any.
std::shared_ptr<velmora_engine::Session> beside_session(const velmora_engine::Session& session,
                                                        const velmora_engine::DocState* state) {
    auto side = std::make_shared<velmora_engine::Session>(session.registry());
    side->prefs = session.prefs;
    side->cache = session.cache;
    side->hooks = session.hooks;
    side->exporters = session.exporters;
    side->book = session.book;
    side->link_hashes = session.link_hashes;
    side->source_fingerprints = session.source_fingerprints;
    // Without a state the session starts with no documents, as open_beside() needs. With one, the
    // copy becomes its single document, at index 0, whatever its index in the interface's session.
    if (state != nullptr) {
        side->docs.push_back(*state);
        side->active = 0;
    }
    return side;
}

// The worker's run of `command` in `side`: it stops when the task is
// cancelled, reports its progress to the task, reaches the files `roots`
// grant, and claims its output only while the task is not cancelled.
Body beside_body(std::shared_ptr<velmora_engine::Session> side, std::string command, base::json::Value params,
                 std::shared_ptr<const velmora_engine::file_access::AutomationRoots> roots) {
    return [side = std::move(side), command = std::move(command), params = std::move(params),
            roots = std::move(roots)](Work& work) -> Outcome {
        base::cancel::RequestScope stop(&work.stop);
        base::progress::Scope watch(&work.progress);
        velmora_engine::file_access::Scope confined(roots);
        bool claimed = false;
        const std::function<bool()> claim = [&work, &claimed] {
            // claim_commit() succeeds only once, but the command may pass the gate for several
            // outputs; the first success is remembered so the later ones pass too.
            claimed = claimed || work.claim_commit();
            return claimed;
        };
        base::commit::Scope gate(&claim);
        auto result = side->execute(command, params);
        // Asked before the error, because a command that was stopped fails with some error of its
        // own, and the user should read that it was cancelled.
        if (work.cancelled()) return std::unexpected(std::string(kCancelledText));
        if (!result) return std::unexpected(result.error().text());
        // A command that never passed the gate claims here. From then on cancel() is refused, so a
        // result that is about to be merged can't also be reported as cancelled.
        if (!claimed && !work.claim_commit()) return std::unexpected(std::string(kCancelledText));
        return std::move(*result);
    };
}

// What a command beside the window left for the interface's session besides
// its document: the link and source records, its log entries, its requests.
void take_over_beside(VelmoraApp& app, velmora_engine::Session& side) {
    // The worker's records win over those of the same name; other records of the interface's
    // session stay.
    for (const auto& [name, value] : side.link_hashes) app.session.link_hashes.insert_or_assign(name, value);
    for (const auto& [name, value] : side.source_fingerprints)
        app.session.source_fingerprints.insert_or_assign(name, value);
    for (const auto& [name, value] : side.action_log.entries()) app.session.action_log.append(name, value);
    for (auto& request : side.ui_requests) app.session.ui_requests.push_back(std::move(request));
    side.ui_requests.clear();
}

// A place beside the window ended after the user changed its document: the
// place runs again on the document `serial` as it is now, taking what the
// worker read, decoded or imported from `memo`, as one undo step after the
// user's edits. None when the document has gone.
std::optional<Outcome> place_again(VelmoraApp& app, std::uint64_t serial, const base::json::Value& params,
                                   const std::shared_ptr<velmora_engine::cmd::file::PlaceMemo>& memo,
                                   const std::shared_ptr<const velmora_engine::file_access::AutomationRoots>& roots) {
    velmora_engine::Session& session = app.session;
    const auto live = std::find_if(session.docs.begin(), session.docs.end(),
                                   [serial](const velmora_engine::DocState& doc) { return doc.serial == serial; });
    if (live == session.docs.end()) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(live - session.docs.begin());
    const std::optional<std::size_t> shown = session.active;
    // The command works on the active document, which may be another one by now. The user's choice
    // is put back afterwards, and the memo is lent for this one command.
    session.set_active(index);
    session.place_memo = memo;
    Outcome placed = [&]() -> Outcome {
        velmora_engine::file_access::Scope confined(roots);
        auto result = session.execute("file.place", params);
        if (!result) return std::unexpected(result.error().text());
        return std::move(*result);
    }();
    session.place_memo.reset();
    if (shown) session.set_active(*shown);
    return placed;
}

}  // namespace

std::optional<Outcome> print_beside(VelmoraApp& app, const base::json::Value& params) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    auto side = beside_session(app.session, state);
    // The spooler is fed from the worker itself: nothing is handed back to the window.
    if (side->hooks.submit_print_here) side->hooks.submit_print = side->hooks.submit_print_here;
    // What the spooler said when it refused the job, for the status line.
    auto refused = std::make_shared<std::optional<std::string>>();
    // This changes the side session's own copy of the hooks. The wrapper passes the spooler's
    // answer on unchanged and keeps its refusal text in `refused`, which is shared because both
    // the worker and the finish need it after this function has returned.
    if (auto submit = side->hooks.submit_print) {
        side->hooks.submit_print = [submit = std::move(submit), refused](std::span<const std::uint8_t> bytes,
                                                                         const velmora_engine::PrintJob& job) {
            auto sent = submit(bytes, job);
            if (!sent) *refused = sent.error();
            return sent;
        };
    }
    auto body = [side, params](Work& work) -> Outcome {
        base::cancel::RequestScope stop(&work.stop);
        auto printed = side->execute("file.print", params);
        // A cancel is reported by how far the job got. If printing failed after it, nothing was
        // printed; if it succeeded all the same, the answer stays a success and gains a "cancel"
        // note that the printer has the job.
        if (!printed && work.cancelled()) return std::unexpected(std::string(kNothingPrinted));
        if (!printed) return std::unexpected(printed.error().text());
        if (work.cancelled() && printed->is_object())
            printed->as_object().insert_or_assign("cancel", std::string(kPrinterHasJob));
        return std::move(*printed);
    };
    const base::json::Value* dry = params.is_object() ? params.find("dryRun") : nullptr;
    // Just an explicit boolean true in "dryRun" counts as a dry run, and its finish then doesn't
    // claim that anything was sent.
    const bool sends = !(dry != nullptr && dry->is_bool() && dry->as_bool());
    auto finish = [side, refused, sends, title = state->doc->title](VelmoraApp& done, Outcome outcome) -> Outcome {
        if (!outcome) {
            if (outcome.error() == kNothingPrinted)
                done.ui.status = outcome.error();
            else if (*refused)
                done.ui.status = fmt::format("Couldn't print \u201c{}\u201d: {}", title, **refused);
            else
                done.ui.status = done.shown(outcome.error());
            return outcome;
        }
        take_over_beside(done, *side);
        if (const base::json::Value* late = outcome->find("cancel"); late != nullptr && late->is_string())
            done.ui.status = late->as_string();
        else if (sends)
            done.ui.status = fmt::format("\u201c{}\u201d was sent to the printer", title);
        return outcome;
    };
    Spec spec{"Printing", "", state->serial, std::nullopt};
    // Not queued behind other tasks: the side session already holds the document as it is now, so
    // later edits don't reach this print.
    app.tasks.start_answering_cancel(std::move(spec), std::move(body), std::move(finish));
    return Outcome(base::json::Value());
}

namespace {

// How many times a place that the user's edits overtook runs again on a
// worker before it lands on the interface thread.
constexpr int kPlaceRounds = 3;

// run_beside's task on the document `serial`. A place's later rounds take
// `memo`, what its first round kept.
std::uint64_t beside_in_turn(VelmoraApp& app, std::uint64_t serial, const std::string& command,
                             const base::json::Value& params, Spec spec, Finish then,
                             std::shared_ptr<velmora_engine::cmd::file::PlaceMemo> memo, int round,
                             std::shared_ptr<const velmora_engine::file_access::AutomationRoots> roots) {
    auto began = std::make_shared<std::optional<Beside>>();
    // A place keeps what it read and decoded, should it have to run again.
    const bool placing = command == "file.place";
    if (placing && !memo) memo = std::make_shared<velmora_engine::cmd::file::PlaceMemo>();
    // Runs when the task's turn comes, so the command starts from the document as earlier tasks
    // and edits left it. It is looked up by serial because indexes shift when documents open or
    // close.
    auto prepare = [began, serial, memo, command, params, roots](VelmoraApp& app) -> std::expected<Body, std::string> {
        const auto live = std::find_if(app.session.docs.begin(), app.session.docs.end(),
                                       [serial](const velmora_engine::DocState& doc) { return doc.serial == serial; });
        if (live == app.session.docs.end()) return std::unexpected(std::string("the document was closed before it ran"));
        auto side = beside_session(app.session, &*live);
        side->place_memo = memo;
        *began = Beside{side, live->doc};
        return beside_body(side, command, params, roots);
    };
    auto finish = [began, serial, placing, command, params, roots, memo, round, spec,
                   then = std::move(then)](VelmoraApp& done, Outcome outcome) mutable -> Outcome {
        // Cancelled, the worker may still run: its session is not read.
        if (!outcome || !*began) return then ? then(done, std::move(outcome)) : outcome;
        const auto& [side, snapshot] = **began;
        const velmora_engine::DocState& made = side->docs.at(side->active.value_or(0));
        const auto live = std::find_if(done.session.docs.begin(), done.session.docs.end(),
                                       [serial](const velmora_engine::DocState& doc) { return doc.serial == serial; });
        // A closed document counts as changed; the branches below then tell the two apart.
        const bool changed = live == done.session.docs.end() || !live->doc.ptr_eq(snapshot);
        // The command made a new version. If the live document is still the snapshot, it takes
        // that version. If not, a place runs again and any other command is refused, so the user's
        // edits are never overwritten.
        if (!made.doc.ptr_eq(snapshot)) {
            if (changed && placing && live != done.session.docs.end()) {
                // The user's edits stay; the place lands on them.
                for (const auto& [name, value] : side->link_hashes) done.session.link_hashes.insert_or_assign(name, value);
                // The log entries and requests are left out here, because the repeated place
                // produces its own.
                for (const auto& [name, value] : side->source_fingerprints)
                    done.session.source_fingerprints.insert_or_assign(name, value);
                // Rounds 0 and 1 hand over to rounds 1 and 2. After round 2, 3 < 3 fails and the
                // place runs on the interface thread, so steady editing can't put it off forever.
                // It does so at once if the memo isn't filled, too.
                if (round + 1 < kPlaceRounds && memo->filled()) {
                    done.tasks.carry_on_in(beside_in_turn(done, serial, command, params, std::move(spec),
                                                          std::move(then), memo, round + 1, roots));
                    // `then` now belongs to the next round, and end() moves the reply there, so
                    // this outcome reaches nobody.
                    return outcome;
                }
                auto again = place_again(done, serial, params, memo, roots);
                if (!again) again = std::unexpected(std::string("the document was closed while the file was placed"));
                done.after_engine();
                return then ? then(done, std::move(*again)) : *again;
            }
            if (changed) {
                Outcome refused = std::unexpected(std::string(
                    "the document changed while the command ran beside it: nothing was changed; run it again"));
                return then ? then(done, std::move(refused)) : refused;
            }
            // Document, selection, history and layer are taken together because they describe the
            // same version; a selection or an undo history from the old one might not fit.
            live->doc = made.doc;
            done.made_beside = reinterpret_cast<std::uintptr_t>(&*made.doc);
            live->selection = made.selection;
            live->history = made.history;
            // The revision never goes back: with 12 live and 11 from the worker it stays 12.
            live->revision = std::max(live->revision, made.revision);
            live->active_layer = made.active_layer;
            live->interaction.reset();
        } else if (changed && live != done.session.docs.end()) {
            // The command changed nothing itself, but its answer describes a document the user has
            // since edited, so the result stands with a note.
            add_warning(*outcome, kChangedBesideNote);
        }
        // An image loaded into the place cursor takes the place gun with it.
        if (side->place_load) {
            done.session.set_tool("placeGun");
            done.session.place_load = side->place_load;
        }
        take_over_beside(done, *side);
        done.after_engine();
        return then ? then(done, std::move(outcome)) : outcome;
    };
    Spec shown = spec;
    return app.tasks.start_in_turn(app, std::move(shown), std::move(prepare), std::move(finish));
}

}  // namespace

std::optional<Outcome> run_beside(VelmoraApp& app, std::string_view command, const base::json::Value& params, Spec spec,
                                  Finish then) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    // The serial is what puts this task in turn behind others on the same document and lets
    // reading() find it.
    spec.document = state->serial;
    // The files the command may reach are those of now, when the request or the menu asked for it.
    (void)beside_in_turn(app, state->serial, std::string(command), params, std::move(spec), std::move(then), nullptr, 0,
                         velmora_engine::file_access::current());
    return Outcome(base::json::Value(base::json::Object{{"running", true}}));
}

Outcome open_beside(VelmoraApp& app, std::string_view command, const base::json::Value& params, Spec spec,
                    Finish then) {
    // No open document is being read, so none is held up. Openings still run one after another, as
    // tasks without a document share a turn.
    spec.document.reset();
    auto side = std::make_shared<std::shared_ptr<velmora_engine::Session>>();
    auto prepare = [side, command = std::string(command), params,
                    roots = velmora_engine::file_access::current()](VelmoraApp& app) -> std::expected<Body, std::string> {
        *side = beside_session(app.session, nullptr);
        return beside_body(*side, command, params, roots);
    };
    auto finish = [side, then = std::move(then)](VelmoraApp& done, Outcome outcome) -> Outcome {
        // Cancelled, the worker may still run: its session is not read.
        if (outcome && *side) {
            velmora_engine::Session& opened = **side;
            std::optional<std::size_t> index;
            // Each document is moved into the interface's session. With several, the index
            // reported is that of the last one added.
            for (velmora_engine::DocState& state : opened.docs) index = done.session.add_document(std::move(state));
            opened.docs.clear();
            opened.active.reset();
            // The index must be the one in the interface's session; the worker's session counted
            // its documents from its own start.
            if (base::json::Object* fields = outcome->if_object(); fields != nullptr && index)
                fields->insert_or_assign("index", static_cast<std::uint64_t>(*index));
            take_over_beside(done, opened);
            done.after_engine();
        }
        return then ? then(done, std::move(outcome)) : outcome;
    };
    app.tasks.start_in_turn(app, std::move(spec), std::move(prepare), std::move(finish));
    // Says that the task was accepted, not that the file opened; success or failure arrives
    // through `then`.
    return Outcome(base::json::Value(base::json::Object{{"running", true}}));
}

}  // namespace velmora_ui::background
