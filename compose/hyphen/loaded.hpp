// Built-in hyphenation data held in memory between first use and release.
//
// The data is loaded on first use (by one thread; the others wait for it) and
// shared by every reader that takes it. Releasing drops only the process-wide
// hold: a reader keeps what it took for as long as it reads, the memory goes
// when the last reader lets go, and the next use loads the data again.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace velmora_compose::hyphen {

template <class T>
class Loaded {
public:
    using Load = T (*)();

    explicit Loaded(Load load) : load_(load) {}

    [[nodiscard]] std::shared_ptr<const T> get() {
        std::lock_guard guard(lock_);
        if (!held_) held_ = std::make_shared<const T>(load_());
        return held_;
    }

    // Drops the hold; the data itself goes with its last reader, outside the lock.
    void release() {
        std::shared_ptr<const T> dropped;
        std::lock_guard guard(lock_);
        dropped.swap(held_);
    }

    [[nodiscard]] bool held() {
        std::lock_guard guard(lock_);
        return held_ != nullptr;
    }

private:
    std::mutex lock_;
    Load load_;
    std::shared_ptr<const T> held_;
};

}  // namespace velmora_compose::hyphen
