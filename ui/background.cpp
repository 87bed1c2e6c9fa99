#include "ui/background.hpp"

#include <imgui.h>
#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "engine/file_access.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/frame.hpp"
#include "ui/menus/menus.hpp"

namespace velmora_ui::background {
namespace {

// While a task runs, the window draws at least this often (its progress moves).
constexpr std::chrono::milliseconds kProgressFrame{100};

}  // namespace

bool Work::cancel() {
    int running = kRunning;
    if (state_.compare_exchange_strong(running, kCancelled)) {
        stop.store(true);
        return true;
    }
    return running == kCancelled;
}

bool Work::claim_commit() {
    int running = kRunning;
    return state_.compare_exchange_strong(running, kCommitted);
}

void Work::finish(Outcome outcome) {
    {
        std::lock_guard guard(lock_);
        outcome_ = std::move(outcome);
    }
    finished_.store(true);
}

std::optional<Outcome> Work::take_outcome() {
    std::lock_guard guard(lock_);
    return std::exchange(outcome_, std::nullopt);
}

std::string grouped(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

Runner::~Runner() {
    for (Task& task : tasks_) task.work->cancel();
    for (auto& [work, thread] : workers_)
        if (thread.joinable()) thread.join();
}

void Runner::serving(control::ControlRequest* request) {
    serving_ = request;
    if (request != nullptr) took_ = false;
}

bool Runner::took_reply() { return std::exchange(took_, false); }

std::uint64_t Runner::start(Spec spec, Body body, Finish finish) {
    Task task;
    task.id = ++next_id_;
    task.spec = std::move(spec);
    task.began = std::chrono::steady_clock::now();
    task.work = std::make_shared<Work>();
    task.finish = std::move(finish);
    if (serving_ != nullptr) {
        task.reply = std::move(serving_->reply);
        task.gone = serving_->gone;
        serving_ = nullptr;
        took_ = true;
    }
    std::shared_ptr<Work> work = task.work;
    try {
        std::thread worker([work, body = std::move(body)] { work->finish(body(*work)); });
        pthread_setname_np(worker.native_handle(), "velmora-task");
        workers_.emplace_back(work, std::move(worker));
    } catch (const std::system_error&) {
        work->finish(body(*work));  // no thread to spare: the work runs here
    }
    tasks_.push_back(std::move(task));
    return tasks_.back().id;
}

void Runner::end(VelmoraApp& app, std::size_t index, Outcome outcome) {
    Task task = std::move(tasks_[index]);
    tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(index));
    if (drawn && drawn->task == task.id) drawn.reset();
    Outcome answered = task.finish ? task.finish(app, std::move(outcome)) : std::move(outcome);
    if (task.reply) task.reply->send(control::wrap(std::move(answered)));
}

void Runner::join_finished() {
    std::erase_if(workers_, [](auto& entry) {
        if (!entry.first->finished()) return false;
        if (entry.second.joinable()) entry.second.join();
        return true;
    });
}

void Runner::step(VelmoraApp& app, Frame& frame) {
    for (std::size_t i = 0; i < tasks_.size();) {
        Task& task = tasks_[i];
        if (task.gone && task.gone->load() && task.work->cancel()) {
            end(app, i, std::unexpected(std::string(kCancelledText)));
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
    if (tasks_.empty()) return;
    // A task about to show has its bar drawn the moment it shows, not up to a progress frame later.
    std::chrono::milliseconds next = kProgressFrame;
    const auto now = std::chrono::steady_clock::now();
    for (const Task& task : tasks_)
        if (const auto shows = task.began + show_after; shows > now)
            next = std::min(next, std::chrono::ceil<std::chrono::milliseconds>(shows - now));
    frame.request_repaint_after(next);
}

bool Runner::cancel(VelmoraApp& app, std::uint64_t id) {
    const auto found = std::find_if(tasks_.begin(), tasks_.end(), [id](const Task& task) { return task.id == id; });
    if (found == tasks_.end() || !found->work->cancel()) return false;
    end(app, static_cast<std::size_t>(found - tasks_.begin()), std::unexpected(std::string(kCancelledText)));
    return true;
}

void Runner::cancel_all(VelmoraApp& app) {
    std::vector<std::uint64_t> ids;
    for (const Task& task : tasks_) ids.push_back(task.id);
    for (const std::uint64_t id : ids) (void)cancel(app, id);
}

void Runner::wait_all(VelmoraApp& app) {
    for (auto& [work, thread] : workers_)
        if (thread.joinable()) thread.join();
    while (!tasks_.empty()) {
        auto outcome = tasks_.front().work->take_outcome();
        end(app, 0, outcome ? std::move(*outcome) : std::unexpected(std::string(kCancelledText)));
    }
    workers_.clear();
}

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

bool Runner::shown(const Task& task) const { return std::chrono::steady_clock::now() - task.began >= show_after; }

std::string Runner::line(const Task& task) {
    const std::uint64_t total = task.work->progress.total.load();
    if (total == 0 || task.spec.steps.empty()) return task.spec.title;
    const std::uint64_t done = task.work->progress.done.load();
    return fmt::format("{} {} of {}", task.spec.steps, grouped(std::min(done + 1, total)), grouped(total));
}

float Runner::fraction(const Task& task) {
    const std::uint64_t total = task.work->progress.total.load();
    if (total == 0) return 0.0F;
    return static_cast<float>(std::min(task.work->progress.done.load(), total)) / static_cast<float>(total);
}

}  // namespace velmora_ui::background

namespace velmora_ui::background {

void ask_to_stop(VelmoraApp& app, std::string_view then, std::optional<std::uint64_t> serial) {
    base::json::Object fields{{"then", std::string(then)}};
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
    for (std::size_t i = 0; i < app.session.docs.size(); ++i)
        if (app.session.docs[i].serial == serial && app.tasks.reading(serial) == nullptr) menus::close_document(app, i);
    return base::json::Value();
}

void escape_cancels(VelmoraApp& app, Frame& frame) {
    if (app.dialog || app.tasks.tasks().empty()) return;
    // Escape closes an open menu or popup first.
    if (ImGui::GetCurrentContext() != nullptr && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
    const Task& newest = app.tasks.tasks().back();
    if (!app.tasks.shown(newest)) return;
    const std::vector<InputEvent> events = frame.events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto* press = std::get_if<KeyEvent>(&events[i]);
        if (press == nullptr || !press->pressed || press->repeat || press->key != Key::Escape) continue;
        const Modifiers& held = press->modifiers;
        if (held.command || held.alt || held.ctrl || held.shift) continue;
        frame.consume(i);
        (void)app.tasks.cancel(app, newest.id);
        return;
    }
}

}  // namespace velmora_ui::background

namespace velmora_ui::background {

std::optional<Outcome> run_beside(VelmoraApp& app, std::string_view command, const base::json::Value& params, Spec spec,
                                  Finish then) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    // What the command may read of the session, copied; the document shared.
    auto side = std::make_shared<velmora_engine::Session>(app.session.registry());
    side->prefs = app.session.prefs;
    side->cache = app.session.cache;
    side->hooks = app.session.hooks;
    side->exporters = app.session.exporters;
    side->book = app.session.book;
    side->link_hashes = app.session.link_hashes;
    side->source_fingerprints = app.session.source_fingerprints;
    side->docs.push_back(*state);
    side->active = 0;
    const base::Shared<velmora_engine::Document> snapshot = state->doc;
    const std::uint64_t serial = state->serial;
    spec.document = serial;
    auto body = [side, command = std::string(command), params,
                 roots = velmora_engine::file_access::current()](Work& work) -> Outcome {
        base::cancel::RequestScope stop(&work.stop);
        base::progress::Scope watch(&work.progress);
        velmora_engine::file_access::Scope confined(roots);
        auto result = side->execute(command, params);
        if (work.cancelled()) return std::unexpected(std::string(kCancelledText));
        if (!result) return std::unexpected(result.error().text());
        if (!work.claim_commit()) return std::unexpected(std::string(kCancelledText));
        return std::move(*result);
    };
    auto finish = [side, snapshot, serial, then = std::move(then)](VelmoraApp& done, Outcome outcome) -> Outcome {
        // Cancelled, the worker may still run: its session is not read.
        if (!outcome) return then ? then(done, std::move(outcome)) : outcome;
        const velmora_engine::DocState& made = side->docs.at(side->active.value_or(0));
        const auto live = std::find_if(done.session.docs.begin(), done.session.docs.end(),
                                       [serial](const velmora_engine::DocState& doc) { return doc.serial == serial; });
        if (!made.doc.ptr_eq(snapshot)) {
            if (live == done.session.docs.end() || !live->doc.ptr_eq(snapshot)) {
                Outcome refused = std::unexpected(std::string(
                    "the document changed while the command ran beside it: nothing was changed; run it again"));
                return then ? then(done, std::move(refused)) : refused;
            }
            live->doc = made.doc;
            live->selection = made.selection;
            live->history = made.history;
            live->revision = std::max(live->revision, made.revision);
            live->active_layer = made.active_layer;
            live->interaction.reset();
        }
        if (side->place_load) done.session.place_load = side->place_load;
        for (const auto& [name, value] : side->link_hashes) done.session.link_hashes.insert_or_assign(name, value);
        for (const auto& [name, value] : side->source_fingerprints)
            done.session.source_fingerprints.insert_or_assign(name, value);
        for (const auto& [name, value] : side->action_log.entries()) done.session.action_log.append(name, value);
        for (auto& request : side->ui_requests) done.session.ui_requests.push_back(std::move(request));
        done.after_engine();
        return then ? then(done, std::move(outcome)) : outcome;
    };
    app.tasks.start(std::move(spec), std::move(body), std::move(finish));
    return Outcome(base::json::Value(base::json::Object{{"running", true}}));
}

}  // namespace velmora_ui::background
