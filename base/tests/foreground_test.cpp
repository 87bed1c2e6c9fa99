// Background work stands aside while work someone waits on is under way, and
// only background work does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "base/foreground.hpp"

namespace {

using namespace std::chrono_literals;

TEST(Foreground, BackgroundWorkWaitsWhileWaitedOnWorkRuns) {
    std::atomic<bool> passed{false};
    std::optional<base::foreground::Busy> busy;
    busy.emplace();
    EXPECT_TRUE(base::foreground::busy());
    std::thread background([&] {
        const base::foreground::Background marked;
        base::foreground::stand_aside();
        passed = true;
    });
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(passed.load()) << "went on while an export ran";
    // Work on a thread not marked goes on.
    std::atomic<bool> ordinary{false};
    std::thread other([&] {
        base::foreground::stand_aside();
        ordinary = true;
    });
    other.join();
    EXPECT_TRUE(ordinary.load());
    busy.reset();
    background.join();
    EXPECT_TRUE(passed.load());
    EXPECT_FALSE(base::foreground::busy());
}

TEST(Foreground, NothingWaitedOnLetsBackgroundWorkGoOn) {
    const base::foreground::Background marked;
    const auto started = std::chrono::steady_clock::now();
    base::foreground::stand_aside();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 50ms);
}

}  // namespace
