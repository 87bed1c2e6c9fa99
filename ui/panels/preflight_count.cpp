#include <mutex>

#include "doc/document/document.hpp"
#include "engine/cmd/file/preflight.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"

namespace velmora_ui::panels {
namespace {

// The last count and the snapshot it was found for. The memo holds the
// snapshot itself: a bare address could be reused by a later snapshot once
// this one is freed, and would then answer a stale count.
struct PreflightMemo {
    std::mutex lock;
    std::optional<base::Shared<velmora_doc::Document>> snapshot;
    std::uint64_t errors = 0;
};

PreflightMemo& preflight_memo() {
    static PreflightMemo memo;
    return memo;
}

// The lowest image resolution the count accepts, in pixels per inch.
constexpr double kPreflightCountMinPpi = 150;

}  // namespace

std::uint64_t preflight_errors(VelmoraApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return 0;
    PreflightMemo& memo = preflight_memo();
    const std::scoped_lock hold(memo.lock);
    if (memo.snapshot && memo.snapshot->ptr_eq(state->doc)) return memo.errors;
    base::Shared<velmora_doc::Document> snapshot = state->doc;
    std::uint64_t errors = 0;
    for (const auto& issue : velmora_engine::cmd::preflight::check(app.session, kPreflightCountMinPpi))
        if (issue.severity == "error") ++errors;
    memo.snapshot = std::move(snapshot);
    memo.errors = errors;
    return errors;
}

void release_preflight_count(const VelmoraApp& app) {
    PreflightMemo& memo = preflight_memo();
    std::optional<base::Shared<velmora_doc::Document>> dropped;  // freed outside the lock
    const std::scoped_lock hold(memo.lock);
    if (!memo.snapshot) return;
    for (const velmora_engine::DocState& state : app.session.docs)
        if (memo.snapshot->ptr_eq(state.doc)) return;
    dropped.swap(memo.snapshot);
}

}  // namespace velmora_ui::panels
