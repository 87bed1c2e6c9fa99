#include "base/heap.hpp"

#include <thread>

namespace base {

void SettledCall::request() {
    {
        std::lock_guard guard(lock_);
        due_ = std::chrono::steady_clock::now() + settle_;
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
    }
    wake_.notify_one();
}

void SettledCall::run() {
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [&] { return due_.has_value(); });
        const auto due = *due_;
        if (wake_.wait_until(lock, due, [&] { return due_ != due; })) continue;  // moved on
        due_.reset();
        lock.unlock();
        action_();
        lock.lock();
    }
}

void trim_heap_soon() {
    static SettledCall* const trim = new SettledCall(
        [] {
            trim_own_heap();
            trim_heap();
        },
        std::chrono::milliseconds(500));
    trim->request();
}

}  // namespace base
