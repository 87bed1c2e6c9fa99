// The requests to stop long work: the process-wide one, set when the process
// is asked to end (SIGTERM), and the one of the request being served on this
// thread, set when the control client that sent it has gone. Work that can
// take long (drawing placed files in helper processes, exports page by page,
// imports, the preflight, packaging, XML validation) reads them through
// ending(), then stops early and fails with kStoppedText.
#pragma once

#include <atomic>
#include <string_view>

namespace base::cancel {

// Lock-free, so a signal handler may set it.
inline std::atomic<bool> ENDING{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The stop flag of the request this thread is serving; null when none.
inline thread_local const std::atomic<bool>* REQUEST = nullptr;

[[nodiscard]] inline bool ending() {
    return ENDING.load(std::memory_order_relaxed) ||
           (REQUEST != nullptr && REQUEST->load(std::memory_order_relaxed));
}

// Serves one request on this thread: its stop flag counts as an end request
// until the scope closes (scopes nest).
class RequestScope {
public:
    explicit RequestScope(const std::atomic<bool>* stop) : outer_(REQUEST) { REQUEST = stop; }
    ~RequestScope() { REQUEST = outer_; }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    const std::atomic<bool>* outer_;
};

// Why work stopped early: the failure's text, or the end of it.
inline constexpr std::string_view kStoppedText = "stopped: the program is ending";

}  // namespace base::cancel
