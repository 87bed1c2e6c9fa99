// A fixed set of worker threads fed from one queue. Each job handed over runs
// on the next free worker and its result (or its exception) comes back
// through a future. Threads start as jobs arrive, never more than the pool's
// size, and live as long as the pool; the pool's end runs the jobs still
// queued and joins its threads.
//
// A pool that serves one thread's sequential work (an export's writer, which
// hands over each stream to deflate and each frame to set out) may run its
// workers as batch threads: a job handed over then wakes a worker without
// taking the core from the thread handing it over. On a machine with fewer
// cores than busy threads an ordinary worker, just woken, would run first,
// and the thread the whole work waits on would wait for a core at each job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/semaphore.hpp"

namespace base {

// Whether a pool that has `started` of at most `limit` workers, with `busy`
// jobs running or queued besides the one being handed over, starts another for
// it: when every worker started has a job.
[[nodiscard]] inline bool wants_worker(std::size_t started, std::size_t limit, std::size_t busy) {
    return started < limit && busy >= started;
}

// Gives the calling thread a smaller share of a core than the threads a person waits on, where the two share
// one: batch scheduling (SCHED_BATCH, behind them at each wake-up) and a higher nice value. For work whose
// answer no one is waiting for yet (what follows the part a window shows, guesses for the next edit). It
// needs no privilege; where the system refuses, the thread stays as it was. It cannot be undone.
void run_as_batch();

class TaskPool {
public:
    enum class Workers : std::uint8_t {
        Ordinary,  // scheduled as the threads that hand them jobs
        Batch,     // batch threads (SCHED_BATCH), behind those threads at each wake-up
    };

    // At most `threads` workers (at least one), named `name` for debuggers
    // (the system keeps 15 bytes of it).
    TaskPool(std::size_t threads, std::string name, Workers workers = Workers::Ordinary);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues `job`, to be called once on a worker; the future of its result,
    // or none when the pool has no thread and the system can start none (the
    // job is then dropped and the caller does the work itself).
    template <class Job>
    std::optional<std::future<std::invoke_result_t<Job&>>> submit(Job job) {
        std::packaged_task<std::invoke_result_t<Job&>()> task(std::move(job));
        auto result = task.get_future();
        if (!post(std::move_only_function<void()>(std::move(task)))) return std::nullopt;
        return result;
    }

    // The workers started so far.
    [[nodiscard]] std::size_t thread_count() const;

private:
    bool post(std::move_only_function<void()> job);
    void work();

    const std::size_t limit_;
    const std::string name_;
    const Workers workers_;
    mutable std::mutex mutex_;
    // One count for each job queued, and one for each worker once the pool
    // ends. (A condition variable's signal may wait for the workers woken
    // before to run: a thread handing over jobs to batch workers on busy
    // cores would wait for them at each job.)
    Semaphore ready_;
    std::deque<std::move_only_function<void()>> queue_;
    std::size_t running_ = 0;  // jobs taken from the queue and not yet ended
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace base
