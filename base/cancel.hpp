// The process-wide request to stop long work: set when the process is asked
// to end (SIGTERM), read by work that can take long (drawing placed files in
// helper processes, exports page by page, imports, the preflight, packaging,
// XML validation), which then stops early and fails with kStoppedText.
#pragma once

#include <atomic>
#include <string_view>

namespace base::cancel {

// Lock-free, so a signal handler may set it.
inline std::atomic<bool> ENDING{false};
static_assert(std::atomic<bool>::is_always_lock_free);

[[nodiscard]] inline bool ending() { return ENDING.load(std::memory_order_relaxed); }

// Why work stopped early: the failure's text, or the end of it.
inline constexpr std::string_view kStoppedText = "stopped: the program is ending";

}  // namespace base::cancel
