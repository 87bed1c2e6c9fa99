// Threads the shell starts beside the window (picker runs, print senders,
// control connections) that are always joined: a finished one when the next
// starts, the rest when the set ends, so the process never ends while one of
// them still runs.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora {

class JoinedThreads {
public:
    JoinedThreads() = default;
    JoinedThreads(const JoinedThreads&) = delete;
    JoinedThreads& operator=(const JoinedThreads&) = delete;
    ~JoinedThreads() { join_all(); }

    // Runs `body` on a thread of the set, named `name` (at most 15 bytes);
    // false when the system could make no thread, or the set is joining.
    bool start(std::function<void()> body, const char* name) {
        std::lock_guard held(lock_);
        if (joining_) return false;
        reap_finished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([body = std::move(body), done] {
                body();
                done->store(true);
            });
            if (name != nullptr) pthread_setname_np(thread.native_handle(), name);
            threads_.push_back({std::move(thread), std::move(done)});
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // Waits for every thread of the set; none starts afterwards.
    void join_all() {
        std::list<Entry> left;
        {
            std::lock_guard held(lock_);
            joining_ = true;
            left = std::move(threads_);
        }
        for (Entry& entry : left) {
            if (!entry.thread.joinable()) continue;
            // The set's last owner let go of it on one of its own threads: that one ends by itself.
            if (entry.thread.get_id() == std::this_thread::get_id())
                entry.thread.detach();
            else
                entry.thread.join();
        }
    }

    // The threads started and not joined yet.
    [[nodiscard]] std::size_t count() {
        std::lock_guard held(lock_);
        return threads_.size();
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void reap_finished() {
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex lock_;
    std::list<Entry> threads_;
    bool joining_ = false;
};

}  // namespace velmora
