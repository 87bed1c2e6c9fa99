#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>

#include "base/cancel.hpp"
#include "base/foreground.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"
#include "engine/cmd/file/preflight.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/panels/panels.hpp"

namespace velmora_ui::panels {
namespace {

using Snapshot = base::Shared<velmora_doc::Document>;

// A count under way on another thread: the snapshot it checks (held, with its
// font scope and the cache, until it is done) and the count it will give.
struct PreflightJob {
    std::optional<Snapshot> snapshot;  // let go of once its document is closed
    std::weak_ptr<velmora_compose::cache::Cache> session;
    std::uint64_t serial = 0;
    std::future<std::uint64_t> errors;
};

// The last count and the snapshot it was found for. The memo holds the
// snapshot itself: a bare address could be reused by a later snapshot once
// this one is freed, and would then answer a stale count.
struct PreflightMemo {
    std::mutex lock;
    std::optional<Snapshot> snapshot;
    // The document the snapshot belongs to: its session (known by the session's
    // composition cache, which no later session shares) and serial number.
    std::weak_ptr<velmora_compose::cache::Cache> session;
    std::uint64_t serial = 0;
    std::uint64_t errors = 0;
    // The newer snapshot of that document waiting to stand still, and since when.
    std::optional<Snapshot> waiting;
    std::chrono::steady_clock::time_point waiting_since;
    std::optional<PreflightJob> job;

    // Waits for a count under way (the process's end: it uses the cache and the fonts).
    ~PreflightMemo() {
        if (job && job->errors.valid()) job->errors.wait();
    }
};

PreflightMemo& preflight_memo() {
    static PreflightMemo memo;
    return memo;
}

// The lowest image resolution the count accepts, in pixels per inch.
constexpr double kPreflightCountMinPpi = 150;

std::uint64_t preflight_error_count(const std::vector<velmora_engine::cmd::preflight::Issue>& issues) {
    std::uint64_t errors = 0;
    for (const auto& issue : issues)
        if (issue.severity == "error") ++errors;
    return errors;
}

// Checks the active document's snapshot here and now (the memo's lock held).
std::uint64_t preflight_count_now(PanelsApp& app, const velmora_engine::DocState& state, PreflightMemo& memo) {
    Snapshot snapshot = state.doc;
    const std::uint64_t errors =
        preflight_error_count(velmora_engine::cmd::preflight::check(app.session, kPreflightCountMinPpi));
    memo.snapshot = std::move(snapshot);
    memo.session = app.session.cache;
    memo.serial = state.serial;
    memo.errors = errors;
    memo.waiting.reset();
    return errors;
}

bool preflight_same_session(const PanelsApp& app, const std::weak_ptr<velmora_compose::cache::Cache>& session) {
    const auto& own = app.session.cache;
    return own && !session.owner_before(own) && !own.owner_before(session);
}

bool preflight_doc_open(const PanelsApp& app, const std::weak_ptr<velmora_compose::cache::Cache>& session,
                        std::uint64_t serial) {
    if (!preflight_same_session(app, session)) return false;
    for (const velmora_engine::DocState& state : app.session.docs)
        if (state.serial == serial) return true;
    return false;
}

// Takes the count of a finished job into the memo, unless its document has been closed since.
void preflight_take_finished(const PanelsApp& app, PreflightMemo& memo, std::optional<Snapshot>& dropped) {
    if (!memo.job || memo.job->errors.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    PreflightJob job = std::move(*memo.job);
    memo.job.reset();
    const std::uint64_t errors = job.errors.get();
    if (!preflight_doc_open(app, job.session, job.serial)) {
        dropped = std::move(job.snapshot);
        return;
    }
    dropped = std::exchange(memo.snapshot, std::move(job.snapshot));
    memo.session = job.session;
    memo.serial = job.serial;
    memo.errors = errors;
}

// Starts checking the active document's snapshot on another thread; a frame is asked for when it is done.
void preflight_start(PanelsApp& app, const velmora_engine::DocState& state, PreflightMemo& memo, Frame* frame) {
    PreflightJob job;
    job.snapshot = state.doc;
    job.session = app.session.cache;
    job.serial = state.serial;
    std::shared_ptr<Repainter> repainter = frame != nullptr ? frame->repainter() : nullptr;
    // What the count reads is let go of as soon as it is done, not when its
    // answer is taken: nothing may take it once the document is closed.
    job.errors = std::async(std::launch::async, [snapshot = state.doc, scope = state.font_scope,
                                                 cache = app.session.cache, closed = state.closed,
                                                 repainter = std::move(repainter)]() mutable {
        // No one waits on the count: it stands aside while an export or the like is under way,
        // and stops between stories once its document is closed.
        const base::foreground::Background background;
        const base::cancel::RequestScope stops_when(closed.get());
        std::uint64_t errors = 0;
        bool closed_meanwhile = false;
        {
            const Snapshot doc = std::move(snapshot);
            const auto font_scope = std::move(scope);
            const auto compositions = std::move(cache);
            errors = preflight_error_count(velmora_engine::cmd::preflight::check_snapshot(
                *doc, font_scope.get(), *compositions, kPreflightCountMinPpi));
            // Closed meanwhile: what the count composed of it after the close goes, as closing let the rest go.
            if (closed->load(std::memory_order_relaxed)) {
                compositions->forget_compositions_of(*doc);
                closed_meanwhile = true;
            }
        }
        // The closed document's last copy may have been this one: what it
        // held is handed back to the system, as closing hands back the rest.
        if (closed_meanwhile) velmora_engine::give_back_memory();
        if (repainter) repainter->request_repaint();
        return errors;
    });
    memo.job = std::move(job);
    memo.waiting.reset();
}

}  // namespace

std::uint64_t preflight_errors(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return 0;
    PreflightMemo& memo = preflight_memo();
    const std::scoped_lock hold(memo.lock);
    if (memo.snapshot && memo.snapshot->ptr_eq(state->doc)) return memo.errors;
    return preflight_count_now(app, *state, memo);
}

std::uint64_t preflight_errors_settled(PanelsApp& app, Frame* frame) {
    PreflightMemo& memo = preflight_memo();
    std::optional<Snapshot> dropped;  // freed outside the lock
    std::optional<Snapshot> replaced;
    const std::scoped_lock hold(memo.lock);
    preflight_take_finished(app, memo, dropped);
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return 0;
    if (memo.snapshot && memo.snapshot->ptr_eq(state->doc)) return memo.errors;
    if (!memo.snapshot || !preflight_same_session(app, memo.session) || memo.serial != state->serial || !app.session.cache) {
        // Another document is checked at once, on another thread (a large one composes every story), once a
        // count under way has ended: none until then, nothing of the document before it.
        if (app.session.cache) {
            if (!memo.job) preflight_start(app, *state, memo, frame);
            return 0;
        }
        if (memo.job) memo.job->errors.wait();  // it uses the cache the count below uses too
        preflight_take_finished(app, memo, replaced);
        if (memo.snapshot && memo.snapshot->ptr_eq(state->doc)) return memo.errors;
        return preflight_count_now(app, *state, memo);
    }
    // Typing in the document: the count of its last settled snapshot until it stands still.
    if (memo.job) return memo.errors;
    const auto now = std::chrono::steady_clock::now();
    if (!memo.waiting || !memo.waiting->ptr_eq(state->doc)) {
        replaced = std::exchange(memo.waiting, state->doc);
        memo.waiting_since = now;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - memo.waiting_since);
    if (waited >= kPreflightSettle) {
        preflight_start(app, *state, memo, frame);
    } else if (frame != nullptr) {
        frame->request_repaint_after(kPreflightSettle - waited);
    }
    return memo.errors;
}

void release_preflight_count(const PanelsApp& app) {
    PreflightMemo& memo = preflight_memo();
    // Freed outside the lock.
    std::optional<Snapshot> dropped;
    std::optional<Snapshot> waiting;
    std::optional<Snapshot> counted;
    std::optional<PreflightJob> finished;
    const std::scoped_lock hold(memo.lock);
    // An older snapshot of an open document stays: its count is shown while that document changes.
    if (!preflight_doc_open(app, memo.session, memo.serial)) {
        dropped.swap(memo.snapshot);
        waiting.swap(memo.waiting);
    }
    // A count of a closed document: nothing will take its answer, so the
    // snapshot it holds goes now, and the job once it is done (a count
    // still under way is not waited for: it lets go of its own copy itself).
    if (memo.job && !preflight_doc_open(app, memo.job->session, memo.job->serial)) {
        counted.swap(memo.job->snapshot);
        if (memo.job->errors.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            finished = std::move(memo.job);
            memo.job.reset();
        }
    }
}

void end_preflight_count(const PanelsApp& app) {
    PreflightMemo& memo = preflight_memo();
    // Freed outside the lock.
    std::optional<Snapshot> counted;
    std::optional<Snapshot> waiting;
    std::optional<PreflightJob> job;
    const std::scoped_lock hold(memo.lock);
    if (memo.job && memo.job->errors.valid()) memo.job->errors.wait();
    if (memo.job && (preflight_same_session(app, memo.job->session) || memo.job->session.expired())) {
        job = std::move(memo.job);
        memo.job.reset();
    }
    if (preflight_same_session(app, memo.session) || memo.session.expired()) {
        counted.swap(memo.snapshot);
        waiting.swap(memo.waiting);
    }
}

}  // namespace velmora_ui::panels
