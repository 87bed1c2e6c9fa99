#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/heap.hpp"

namespace heap_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the action saw: the times it ran.
struct Runs {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Clock::time_point> at;

    // Waits (5 s at most) until the action has run `count` times; how many times it had.
    std::size_t wait_for(std::size_t count) {
        std::unique_lock guard(lock);
        changed.wait_for(guard, 5s, [&] { return at.size() >= count; });
        return at.size();
    }
};

// Requests spread over half a second, each well within the settling time of
// the one before, run the action once, no sooner than the settling time after
// the last; a request after that runs it once more.
TEST(SettledCall, RunsOnceABurstOfRequestsHasSettled) {
    static Runs runs;
    constexpr auto kSettle = 300ms;
    // The call's thread outlives the test: the object lives as long as the process.
    static base::SettledCall* const call = new base::SettledCall(
        [] {
            std::lock_guard guard(runs.lock);
            runs.at.push_back(Clock::now());
            runs.changed.notify_all();
        },
        kSettle);
    Clock::time_point last;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) std::this_thread::sleep_for(50ms);
        call->request();
        last = Clock::now();
    }
    ASSERT_EQ(runs.wait_for(1), 1U);
    {
        std::lock_guard guard(runs.lock);
        EXPECT_GE(runs.at[0] - last, kSettle - 5ms) << "ran before the requests had settled";
    }
    call->request();
    // A second run of the burst would have come before this request's.
    EXPECT_EQ(runs.wait_for(2), 2U);
}

// The voluntary context switches of every thread of the process so far.
long long context_switches() {
    long long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) total += std::stoll(line.substr(24));
        }
    }
    return total;
}

// A burst of requests (one for each story an export composes) moves the time
// on without waking the call's thread for each: it sleeps until the time it
// knows and looks again.
TEST(SettledCall, ABurstOfRequestsDoesNotWakeItsThreadEachTime) {
    static Runs runs;
    static base::SettledCall* const call = new base::SettledCall(
        [] {
            std::lock_guard guard(runs.lock);
            runs.at.push_back(Clock::now());
            runs.changed.notify_all();
        },
        300ms);
    call->request();  // the thread started and waiting for its time
    std::this_thread::sleep_for(20ms);
    // Requests a little apart, as compositions end: 2,000 over some 100 ms,
    // waiting between them without sleeping (a sleep is a switch of its own).
    const long long before = context_switches();
    for (int i = 0; i < 2'000; ++i) {
        call->request();
        for (const auto until = Clock::now() + 50us; Clock::now() < until;) {
        }
    }
    const long long woken = context_switches() - before;
    EXPECT_LT(woken, 200) << "the call's thread was woken by the requests";
    EXPECT_EQ(runs.wait_for(1), 1U);
}

// Trims stay put off while any holder lives, nested or overlapping.
TEST(TrimsPutOff, HoldWhileAnyHolderLives) {
    EXPECT_FALSE(base::trims_put_off());
    {
        const base::TrimsPutOff outer;
        EXPECT_TRUE(base::trims_put_off());
        { const base::TrimsPutOff inner; }
        EXPECT_TRUE(base::trims_put_off()) << "the inner holder's end leaves the outer's hold";
    }
    EXPECT_FALSE(base::trims_put_off());
}

}  // namespace heap_test
