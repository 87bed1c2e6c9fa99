// A counting semaphore on the system's own (POSIX) semaphore.
//
// The standard library's counting semaphore (libstdc++ of GCC 12) can lose a wakeup: a release
// that finds the count above zero wakes no one, while an acquirer whose
// exchange just failed goes to sleep on the zero it read, and sleeps on with
// jobs waiting (a pool's end then waited for such a worker for ever).
// `sem_post` wakes a waiter whenever there is one.
#pragma once

#include <semaphore.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <ctime>

namespace base {

class Semaphore {
public:
    explicit Semaphore(unsigned count = 0) noexcept { sem_init(&sem_, 0, count); }
    ~Semaphore() { sem_destroy(&sem_); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void release(std::ptrdiff_t update = 1) noexcept {
        for (std::ptrdiff_t i = 0; i < update; ++i) sem_post(&sem_);
    }
    void acquire() noexcept {
        while (sem_wait(&sem_) != 0 && errno == EINTR) {
        }
    }
    // Whether a count was taken within `wait`.
    template <class Rep, class Period>
    [[nodiscard]] bool try_acquire_for(std::chrono::duration<Rep, Period> wait) noexcept {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() + until.tv_nsec;
        until.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
        until.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        while (true) {
            if (sem_clockwait(&sem_, CLOCK_MONOTONIC, &until) == 0) return true;
            if (errno != EINTR) return false;
        }
    }

private:
    sem_t sem_{};
};

}  // namespace base
