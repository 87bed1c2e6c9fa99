#include "base/foreground.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/cancel.hpp"

namespace base::foreground {
namespace {

// The waits of background work; the count of waited-on work changes under its lock, so that
// no end of that work is missed between a look at the count and the wait.
struct Gate {
    std::mutex lock;
    std::condition_variable idle;
};

Gate& gate() {
    static Gate g;
    return g;
}

std::atomic<int> busy_count{0};
thread_local int background_depth = 0;

}  // namespace

Busy::Busy() {
    Gate& g = gate();
    const std::lock_guard hold(g.lock);
    busy_count.fetch_add(1, std::memory_order_relaxed);
}

Busy::~Busy() {
    Gate& g = gate();
    {
        const std::lock_guard hold(g.lock);
        busy_count.fetch_sub(1, std::memory_order_relaxed);
    }
    g.idle.notify_all();
}

Background::Background() { ++background_depth; }

Background::~Background() { --background_depth; }

bool busy() { return busy_count.load(std::memory_order_relaxed) > 0; }

void stand_aside() {
    if (background_depth == 0 || !busy()) return;
    Gate& g = gate();
    std::unique_lock hold(g.lock);
    // Looked at again now and then: a program ending wakes no one here.
    while (busy() && !base::cancel::ending()) g.idle.wait_for(hold, std::chrono::milliseconds(50));
}

}  // namespace base::foreground
