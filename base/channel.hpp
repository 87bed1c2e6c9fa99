// A small unbounded channel between threads: any number of senders (copies
// of one Sender), one receiver. Sending never blocks; it fails once the
// receiver is gone. The receiver learns when every sender is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace base {

namespace channel_detail {

template <class T>
struct State {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver = true;
};

}  // namespace channel_detail

// Why a receive gave no value.
enum class RecvFailure : unsigned char {
    Empty,         // nothing waiting (or the wait timed out); senders remain
    Disconnected,  // nothing waiting and every sender is gone
};

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) { attach(); }
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { detach(); }

    // Queues the value; false (the value is dropped) when the receiver is gone.
    bool send(T value) {
        if (!state_) return false;
        {
            std::lock_guard guard(state_->lock);
            if (!state_->receiver) return false;
            state_->queue.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }

    // Gives up this sending end now (as its destruction would).
    void reset() {
        detach();
        state_.reset();
    }

private:
    void attach() {
        if (!state_) return;
        std::lock_guard guard(state_->lock);
        ++state_->senders;
    }
    void detach() {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard guard(state_->lock);
            last = --state_->senders == 0;
        }
        if (last) state_->ready.notify_all();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The oldest waiting value, without waiting.
    std::variant<T, RecvFailure> try_recv() {
        std::lock_guard guard(state_->lock);
        return take_locked();
    }

    // The oldest value, waiting at most `timeout` for one.
    template <class Rep, class Period>
    std::variant<T, RecvFailure> recv_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock guard(state_->lock);
        state_->ready.wait_for(guard, timeout,
                               [&] { return !state_->queue.empty() || state_->senders == 0; });
        return take_locked();
    }

private:
    std::variant<T, RecvFailure> take_locked() {
        if (!state_->queue.empty()) {
            T value = std::move(state_->queue.front());
            state_->queue.pop_front();
            return value;
        }
        return state_->senders == 0 ? RecvFailure::Disconnected : RecvFailure::Empty;
    }
    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard guard(state_->lock);
            state_->receiver = false;
            dropped.swap(state_->queue);  // values die outside the lock
        }
        state_.reset();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

// A new channel: its first sending end and its receiving end.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace base
