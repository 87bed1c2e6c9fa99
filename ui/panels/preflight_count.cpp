#include <chrono>
#include <future>
#include <mutex>

#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"
#include "engine/cmd/file/preflight.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/frame.hpp"
#include "ui/panels/panels.hpp"

namespace velmora_ui::panels {
namespace {

using Snapshot = base::Shared<velmora_doc::Document>;

// A count under way on another thread: the snapshot it checks (held, with its
// font scope and the cache, until it is done) and the count it will give.
struct PreflightJob {
    Snapshot snapshot;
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
std::uint64_t preflight_count_now(VelmoraApp& app, const velmora_engine::DocState& state, PreflightMemo& memo) {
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

bool preflight_same_session(const VelmoraApp& app, const std::weak_ptr<velmora_compose::cache::Cache>& session) {
    const auto& own = app.session.cache;
    return own && !session.owner_before(own) && !own.owner_before(session);
}

bool preflight_doc_open(const VelmoraApp& app, const std::weak_ptr<velmora_compose::cache::Cache>& session,
                        std::uint64_t serial) {
    if (!preflight_same_session(app, session)) return false;
    for (const velmora_engine::DocState& state : app.session.docs)
        if (state.serial == serial) return true;
    return false;
}

// Takes the count of a finished job into the memo, unless its document has been closed since.
void preflight_take_finished(const VelmoraApp& app, PreflightMemo& memo, std::optional<Snapshot>& dropped) {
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
void preflight_start(VelmoraApp& app, const velmora_engine::DocState& state, PreflightMemo& memo, Frame* frame) {
    PreflightJob job;
    job.snapshot = state.doc;
    job.session = app.session.cache;
    job.serial = state.serial;
    std::shared_ptr<Repainter> repainter = frame != nullptr ? frame->repainter() : nullptr;
    job.errors = std::async(std::launch::async, [snapshot = job.snapshot, scope = state.font_scope,
                                                 cache = app.session.cache, repainter = std::move(repainter)] {
        const std::uint64_t errors = preflight_error_count(
            velmora_engine::cmd::preflight::check_snapshot(*snapshot, scope.get(), *cache, kPreflightCountMinPpi));
        if (repainter) repainter->request_repaint();
        return errors;
    });
    memo.job = std::move(job);
    memo.waiting.reset();
}

}  // namespace

std::uint64_t preflight_errors(VelmoraApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return 0;
    PreflightMemo& memo = preflight_memo();
    const std::scoped_lock hold(memo.lock);
    if (memo.snapshot && memo.snapshot->ptr_eq(state->doc)) return memo.errors;
    return preflight_count_now(app, *state, memo);
}

std::uint64_t preflight_errors_settled(VelmoraApp& app, Frame* frame) {
    PreflightMemo& memo = preflight_memo();
    std::optional<Snapshot> dropped;  // freed outside the lock
    std::optional<Snapshot> replaced;
    const std::scoped_lock hold(memo.lock);
    preflight_take_finished(app, memo, dropped);
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return 0;
    if (memo.snapshot && memo.snapshot->ptr_eq(state->doc)) return memo.errors;
    if (!memo.snapshot || !preflight_same_session(app, memo.session) || memo.serial != state->serial || !app.session.cache) {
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

void release_preflight_count(const VelmoraApp& app) {
    PreflightMemo& memo = preflight_memo();
    std::optional<Snapshot> dropped;  // freed outside the lock
    std::optional<Snapshot> waiting;
    const std::scoped_lock hold(memo.lock);
    // An older snapshot of an open document stays: its count is shown while that document changes.
    if (!memo.snapshot || preflight_doc_open(app, memo.session, memo.serial)) return;
    dropped.swap(memo.snapshot);
    waiting.swap(memo.waiting);
}

}  // namespace velmora_ui::panels
