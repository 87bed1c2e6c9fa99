#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/task_pool.hpp"
#include "base/testing/cores.hpp"
#include "base/threads.hpp"

namespace task_pool_test {

using namespace std::chrono_literals;

// Jobs beyond the pool's size wait in the queue: all of them end, each result
// reaches its own future, and no more threads start than the pool's size.
TEST(TaskPool, RunsEveryJobOnAtMostItsThreads) {
    base::TaskPool pool(3, "test-pool");
    EXPECT_EQ(pool.thread_count(), 0U);  // none before the first job
    std::atomic<int> at_once{0};
    std::atomic<int> most_at_once{0};
    std::vector<std::future<std::pair<int, std::thread::id>>> results;
    for (int i = 0; i < 40; ++i) {
        auto result = pool.submit([&, i] {
            const int now = ++at_once;
            for (int seen = most_at_once.load(); seen < now && !most_at_once.compare_exchange_weak(seen, now);) {
            }
            // The first three wait (a while at most) to run side by side.
            for (const auto until = std::chrono::steady_clock::now() + 10s;
                 i < 3 && most_at_once.load() < 3 && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(1ms);
            --at_once;
            return std::pair{i * i, std::this_thread::get_id()};
        });
        ASSERT_TRUE(result.has_value());
        results.push_back(std::move(*result));
    }
    std::set<std::thread::id> workers;
    for (int i = 0; i < 40; ++i) {
        auto [square, worker] = results[static_cast<std::size_t>(i)].get();
        EXPECT_EQ(square, i * i);
        EXPECT_NE(worker, std::this_thread::get_id());
        workers.insert(worker);
    }
    EXPECT_EQ(pool.thread_count(), 3U);
    EXPECT_LE(workers.size(), 3U);
    EXPECT_EQ(most_at_once.load(), 3);
}

// A job's exception comes back through its future and the worker goes on.
TEST(TaskPool, AnExceptionReachesItsFuture) {
    base::TaskPool pool(1, "test-pool");
    auto failing = pool.submit([]() -> int { throw std::runtime_error("no"); });
    auto next = pool.submit([] { return std::string("yes"); });
    ASSERT_TRUE(failing && next);
    EXPECT_THROW(failing->get(), std::runtime_error);
    EXPECT_EQ(next->get(), "yes");
}

// The pool's end runs the jobs still queued before its threads stop.
TEST(TaskPool, EndingThePoolRunsWhatIsQueued) {
    std::atomic<int> ran{0};
    std::vector<std::future<void>> results;
    {
        base::TaskPool pool(2, "test-pool");
        for (int i = 0; i < 20; ++i) {
            auto result = pool.submit([&] {
                std::this_thread::sleep_for(1ms);
                ++ran;
            });
            ASSERT_TRUE(result.has_value());
            results.push_back(std::move(*result));
        }
    }
    EXPECT_EQ(ran.load(), 20);
    for (auto& result : results) EXPECT_EQ(result.wait_for(0s), std::future_status::ready);
}

// A batch pool's workers run as batch threads, an ordinary pool's as the
// thread that made it; the caller's own scheduling stays as it was.
TEST(TaskPool, BatchWorkersAreScheduledAsBatchThreads) {
    const int caller = sched_getscheduler(0);
    for (const auto& [workers, policy] : {std::pair{base::TaskPool::Workers::Ordinary, caller},
                                         std::pair{base::TaskPool::Workers::Batch, SCHED_BATCH}}) {
        base::TaskPool pool(2, "test-pool", workers);
        std::vector<std::future<int>> seen;
        for (int i = 0; i < 4; ++i) {
            auto result = pool.submit([] { return sched_getscheduler(0); });
            ASSERT_TRUE(result.has_value());
            seen.push_back(std::move(*result));
        }
        for (auto& s : seen) EXPECT_EQ(s.get(), policy);
    }
    EXPECT_EQ(sched_getscheduler(0), caller);
}

// A thread run as batch is scheduled so, with a higher nice value, alone: the thread that started it stays as
// it was.
TEST(TaskPool, RunAsBatchLowersTheCallingThreadOnly) {
    const int policy = sched_getscheduler(0);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    ASSERT_EQ(errno, 0);
    int batch_policy = -1;
    int batch_nice = 0;
    std::thread([&] {
        base::run_as_batch();
        batch_policy = sched_getscheduler(0);
        batch_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }).join();
    EXPECT_EQ(batch_policy, SCHED_BATCH);
    EXPECT_TRUE(batch_nice > nice || nice == 19) << batch_nice << " after " << nice;
    EXPECT_EQ(sched_getscheduler(0), policy);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), nice);
}

// Work spread over the cores counts those this process may run on: pinned
// to some (as `taskset` does), it takes no more threads than those.
TEST(Cores, CountTheCoresTheProcessMayRunOn) {
    const std::vector<int> cpus = base::usable_core_list();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(base::usable_cores(), cpus.size());
    for (const std::size_t pinned : {std::size_t{1}, std::size_t{2}}) {
        if (cpus.size() < pinned) continue;
        const base::testing::PinnedCores pin(pinned);
        ASSERT_TRUE(pin.pinned());
        EXPECT_EQ(base::usable_cores(), pinned);
        EXPECT_EQ(base::cores_up_to(8), pinned);
        EXPECT_EQ(base::cores_up_to(1), 1U);
        // A pool beside its caller leaves the caller a core: none on one core unless it must have some.
        EXPECT_EQ(base::workers_beside_caller(8), pinned - 1);
        EXPECT_EQ(base::workers_beside_caller(8, 2), 2U);
        EXPECT_EQ(base::workers_beside_caller(0), 0U);
    }
    EXPECT_EQ(base::usable_cores(), cpus.size());
}

}  // namespace task_pool_test
