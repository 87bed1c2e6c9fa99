// Giving the heap's free pages back to the system.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

// Hands what the allocator holds free back to the system. Under the address
// or thread sanitizer the heap is the sanitizer's: glibc's own allocator is
// never set up, and setting it up from two threads at once (as two trims can)
// reads arenas that do not exist yet, so there is nothing to give back.
inline void trim_heap() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer)
    malloc_trim(0);
#endif
#else
    malloc_trim(0);
#endif
#endif
}

// Runs an action once calls to `request` have stopped for `settle`: each call
// moves the time on, so a burst of calls runs it once, after the last. The
// action runs on a thread of its own, started by the first call; that thread
// outlives the object, which must live as long as the process.
class SettledCall {
public:
    SettledCall(std::function<void()> action, std::chrono::milliseconds settle)
        : action_(std::move(action)), settle_(settle) {}
    SettledCall(const SettledCall&) = delete;
    SettledCall& operator=(const SettledCall&) = delete;

    void request();

private:
    void run();

    std::function<void()> action_;
    std::chrono::milliseconds settle_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<std::chrono::steady_clock::time_point> due_;
    bool started_ = false;
};

// `trim_heap` once the frees that follow a large drop (a document closed, a
// long story's earlier composition let go) have settled: half a second after
// the last call, on a thread of its own.
void trim_heap_soon();

}  // namespace base
