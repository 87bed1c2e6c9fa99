// How far long work has come, for whoever watches it: work that goes step by
// step (an export page by page) reports each step through report(), and the
// watcher installed on this thread (a background task's counters) sees it.
// Without a watcher a report costs one load of a thread-local pointer.
#pragma once

#include <atomic>
#include <cstdint>

namespace base::progress {

// The counters a watcher reads from another thread.
struct Counters {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
};

// The counters of the work this thread is doing; null when nobody watches.
inline thread_local Counters* WATCHED = nullptr;

// `done` of `total` steps are finished.
inline void report(std::uint64_t done, std::uint64_t total) {
    if (WATCHED == nullptr) return;
    WATCHED->total.store(total, std::memory_order_relaxed);
    WATCHED->done.store(done, std::memory_order_relaxed);
}

// Watches this thread's work through `counters` until the scope closes (scopes nest).
class Scope {
public:
    explicit Scope(Counters* counters) : outer_(WATCHED) { WATCHED = counters; }
    ~Scope() { WATCHED = outer_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Counters* outer_;
};

}  // namespace base::progress
