// The process-wide request to stop long work: set when the process is asked
// to end (SIGTERM), read by work that can take long (drawing placed files in
// helper processes), which then stops early and answers that it was cancelled.
#pragma once

#include <atomic>

namespace base::cancel {

// Lock-free, so a signal handler may set it.
inline std::atomic<bool> ENDING{false};
static_assert(std::atomic<bool>::is_always_lock_free);

[[nodiscard]] inline bool ending() { return ENDING.load(std::memory_order_relaxed); }

}  // namespace base::cancel
